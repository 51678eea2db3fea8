// Parameter blocks of a plain job for the tests: colour and white on a garment, 600 dpi,
// one white pass, PackBits rows.
#pragma once

#include <cstring>
#include <string>

#include "testkit/colourtables.h"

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

// Points the block at tables of a generated driver folder (testkit::WriteColourTables) that fit
// its planes: the calibration of its form (with or without white) and a colour LUT with one channel per plane, and ink
// limits that the ink stage accepts (what the job setup would give).
inline void UseGeneratedTables(QDImgProcessParam& p, const QDPlatenParam& platen) {
  if (p.InkLevelResult < 1.0f) p.InkLevelResult = 1.0f;
  if (p.InkLimitResult <= 0) p.InkLimitResult = 300;
  if (p.Highlight < 1 || p.Highlight > 13) p.Highlight = 1;
  const std::string folder = "C:\\Windows\\System32\\spool\\drivers\\x64\\3\\";
  const int channels =
      4 + ((platen.SpecialInkSet == 1 || platen.SpecialInkSet == 2) ? 2 : 0) + (p.WhiteInkUsed != 0 ? 1 : 0);
  SetName(p.ColourLutPath, sizeof p.ColourLutPath, folder + kq::testkit::LutFileNameFor(channels));
  SetName(p.CalibrationTablePath, sizeof p.CalibrationTablePath,
          folder + (p.WhiteInkUsed != 0 ? "KQV6PTN_WCMY.qdc" : "KQV6PTC_PT.qdc"));
}

}  // namespace kq::raster::testing
