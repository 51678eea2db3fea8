// The Improve file (.qdia): five 256-entry curves on the 0..1,020 scale (index x 4 is the
// identity) for the improve levels 0, 10, 20, 30 and 40.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "colour/calibration.h"
#include "result.h"

namespace kq::raster {

struct ImproveCurve {
  Curve256 curve;
};

// Reads the file at path and blends its curves for level: -501 (cannot open), -502 (wrong header,
// or a curve value above 1,023, which would leave the byte range once divided by 4), -503 (short
// read) or -505 (no memory).
Result<std::unique_ptr<const ImproveCurve>> OpenImproveCurve(std::string_view path, int level);

// Maps each of the three bytes of count pixels through the curve into three 16-bit values.
// -504 for a missing curve or buffer.
Status ApplyImproveCurve(const ImproveCurve* curve, const std::uint8_t* rgb, std::uint16_t* out, std::size_t count);

}  // namespace kq::raster
