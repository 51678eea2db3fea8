// The page the page and colour benchmarks print: a driver folder of generated tables, the
// parameter blocks of a 1,200 x 1,200 dpi page with white, halftone type 6 and PackBits rows,
// and the bands of a photograph-like picture.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "rastercore/rastercore.h"
#include "test_blocks.h"
#include "testkit/colourtables.h"
#include "testkit/hostroot.h"
#include "testkit/qdbh.h"
#include "testkit/tables.h"

namespace kq::bench {

using Bytes = std::vector<std::uint8_t>;
constexpr int kBandRows = 64;

struct Machine {
  kq::testkit::TempHostRoot root;
  Machine() {
    kq::testkit::WriteAutoSettingFiles(root.DriverFolder());
    kq::testkit::WriteColourTables(root.DriverFolder());
    kq::testkit::WriteQdbhFiles(root.DriverFolder());
  }
};

inline Machine& TheMachine() {
  static Machine m;
  return m;
}

inline void Blocks(int width, int height, QDPlatenParam* platen, QDImgProcessParam* param) {
  *platen = kq::raster::testing::PlainPlaten();
  *param = kq::raster::testing::PlainParam();
  platen->PlatenWidth = width;
  platen->PlatenLength = height;
  param->ResolutionXCode = 3;
  param->ResolutionYCode = 3;
  param->HalftoneType = 6;
  param->ChokeX = param->ChokeY = 2;
  param->OutputLayout = 2;
  kq::raster::testing::UseGeneratedTables(*param, *platen);
}

// Band y of a photograph-like picture: smooth gradients in each channel with a little sensor
// noise, so that almost every pixel brings a colour of its own.
inline Bytes PhotoBand(int width, int y) {
  Bytes b(static_cast<std::size_t>(width) * kBandRows * 3);
  std::uint32_t noise = 12345u + static_cast<std::uint32_t>(y);
  for (int r = 0; r < kBandRows; ++r)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c) {
        noise = noise * 1664525u + 1013904223u;
        const double row = y + r;
        const double v = 128 + 80 * std::sin(x * (0.0011 + 0.0004 * c) + row * 0.0017 * (c + 1)) +
                         40 * std::cos((x + 2 * row) * 0.00031 * (3 - c)) + static_cast<int>(noise >> 29) - 4;
        b[(static_cast<std::size_t>(r) * width + x) * 3 + c] = static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
      }
  return b;
}

// The photograph's eight different bands, so that a colour comes back only 512 rows later.
inline std::vector<Bytes> PhotoBands(int width) {
  std::vector<Bytes> bands;
  for (int y = 0; y < 8 * kBandRows; y += kBandRows) bands.push_back(PhotoBand(width, y));
  return bands;
}

}  // namespace kq::bench
