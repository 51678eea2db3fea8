// Constant tables of the two error-diffusion families, shared read-only by every engine.
//
// The 256x256 sources are stored row by row (entry [row * 256 + column]). The tables are
// generated once by make_tables.py beside this file and committed as diffusion_tables.cpp; the
// input scale is computed by its rule when the library is built.
#pragma once

#include <array>
#include <cstdint>

namespace kq::raster::halftone {

// Threshold source of the parameter-file diffusion: values -256..255.
extern const int16_t kThresholdSource[65536];
// Permission source of the parameter-file diffusion: values 0..255; small values allow the
// second-chance dot.
extern const int16_t kPermissionSource[65536];
// Seeds of the error lines: entries 0-255 between -45 and 6, the rest 0. The randomised-threshold
// family seeds its lines and empty samples from entries 0-255.
extern const int16_t kDiffusionSeeds[1024];
inline constexpr int kRandomisedSeedCount = 256;
// Threshold offsets of the randomised-threshold family: values 2..222.
extern const uint8_t kThresholdOffsets[4096];

// Largest plane sample the diffusion engines take; larger samples are treated as this one.
inline constexpr uint16_t kFullSample = 65280;
// Input scale of the parameter-file diffusion: sample 0..65,280 to the working range 0..1023,
// s * 1023 / 65,280 rounded half up.
extern const std::array<uint16_t, kFullSample + 1> kInputScale;

constexpr uint16_t InputScaleRule(uint32_t s) {
  return static_cast<uint16_t>((2u * 1023u * s + 65280u) / (2u * 65280u));
}

}  // namespace kq::raster::halftone
