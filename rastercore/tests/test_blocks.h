// Parameter blocks of a plain job for the tests: colour and white on a garment, 600 dpi,
// one white pass, PackBits rows.
#pragma once

#include <cstring>
#include <string>

#include "rastercore/rastercore.h"

namespace kq::raster::testing {

inline QDPlatenParam PlainPlaten() {
  QDPlatenParam p;
  std::memset(&p, 0, sizeof p);
  p.InkSet = 2;
  p.CompressionMode = 1;
  p.CompressionThreshold = 99;
  p.Copies = 1;
  p.WhitePasses = 1;
  return p;
}

inline QDImgProcessParam PlainParam() {
  QDImgProcessParam p;
  std::memset(&p, 0, sizeof p);
  p.WhiteInkUsed = 1;
  p.WhiteAmount = 200;
  p.WhiteDitherMode = 2;
  p.ColourTolerance = 1;
  p.HalftoneType = 6;
  return p;
}

inline void SetName(char* field, std::size_t size, const std::string& text) {
  std::memset(field, 0, size);
  text.copy(field, std::min(size, text.size()));
}

}  // namespace kq::raster::testing
