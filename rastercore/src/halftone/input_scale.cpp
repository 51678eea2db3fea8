// The input scale of the parameter-file diffusion, computed from its rule at build time.
#include "diffusion_tables.h"

namespace kq::raster::halftone {
namespace {

constexpr std::array<uint16_t, kFullSample + 1> MakeInputScale() {
  std::array<uint16_t, kFullSample + 1> table{};
  for (uint32_t s = 0; s <= kFullSample; ++s) table[s] = InputScaleRule(s);
  return table;
}

}  // namespace

constinit const std::array<uint16_t, kFullSample + 1> kInputScale = MakeInputScale();

}  // namespace kq::raster::halftone
