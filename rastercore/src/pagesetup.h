// Everything that the writers and row senders of one page read: the block copies as amended at
// open, the print mode and the host's SetupMode. Immutable once the page is open.
#pragma once

#include <cstdint>

#include "jobsetup.h"
#include "rastercore/rastercore.h"

namespace kq::raster {

struct PageSetup {
  QDImgProcessParam param{};
  QDPlatenParam platen{};
  PrintMode mode{};
  std::uint32_t setupMode = 0;
  // ColourPlanes is 4 (K, Y, C, M), 6 with special inks; TotalPlanes adds the white plane.
  int colourPlanes = 4;
  int totalPlanes = 4;
  int halftoneRowBytes = 0;
};

}  // namespace kq::raster
