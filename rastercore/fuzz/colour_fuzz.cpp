// Fuzz target of the colour and ink stages' table readers. The first input byte picks the reader
// (calibration in both forms, gamma, improve, chroma, colour LUT for 4..7 channels, white
// table); the rest is written as the table file below a private host root and read. A table
// that opens is then used: interpolated, adjusted, or looked up over a spread of colours.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "colour/calibration.h"
#include "colour/chroma.h"
#include "colour/colour_lut.h"
#include "colour/improve.h"
#include "colour/white_table.h"
#include "platform/host.h"
#include "testkit/fuzz.h"

namespace {

constexpr const char* kPath = "C:\\input.table";

}  // namespace

namespace kq::raster::fuzz {
// Reader kinds of the first input byte (modulo the count).
enum Kind { kCalibration, kCalibrationWhite, kGamma, kImprove, kChroma, kLut4, kLut5, kLut6, kLut7, kWhite, kKinds };
}  // namespace kq::raster::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kq::raster;
  if (size == 0) return 0;
  const int kind = data[0] % fuzz::kKinds;
  {
    std::ofstream f(kq::fuzz::PrivateRoot("colour") / "input.table", std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
  }
  switch (kind) {
    case fuzz::kCalibration:
    case fuzz::kCalibrationWhite: {
      auto file = std::make_unique<CalibrationFile>();
      if (ReadCalibrationFile(kPath, kind == fuzz::kCalibrationWhite, *file).ok()) {
        Curve4081 out;
        for (auto& c : file->colour) {
          ApplyGamma(c, 0.1);
          ExpandCurve(c, out, 100);
          NormaliseCurve(out);
        }
      }
      break;
    }
    case fuzz::kGamma: {
      GammaFile g;
      if (ReadGammaFile(kPath, g).ok()) {
        Curve256 c;
        for (int i = 0; i < 256; ++i) c[i] = static_cast<std::uint16_t>(i * 256);
        for (double v : g.gamma) ApplyGamma(c, v);
      }
      break;
    }
    case fuzz::kImprove: {
      auto curve = OpenImproveCurve(kPath, static_cast<int>(size % 45));
      if (curve.ok()) {
        std::uint16_t grid[4 * kGridNodes] = {};
        auto lut = ColourLut::FromGrid(grid, 4, false);
        std::uint16_t c[256];
        for (int i = 0; i < 256; ++i) c[i] = curve.value()->curve[i];
        if (lut) (void)lut->ApplyImprove(c);
      }
      break;
    }
    case fuzz::kChroma: {
      static std::uint16_t grid[5 * kGridNodes];
      for (int v = 0; v < 5 * kGridNodes; ++v) grid[v] = static_cast<std::uint16_t>((v * 7919) % 4081);
      auto lut = ColourLut::FromGrid(grid, 5, (size & 1) != 0);
      if (lut) (void)lut->ApplyChroma(1 + static_cast<int>(size % 40), kPath);
      break;
    }
    case fuzz::kLut4:
    case fuzz::kLut5:
    case fuzz::kLut6:
    case fuzz::kLut7: {
      const int n = 4 + (kind - fuzz::kLut4);
      auto opened = ColourLut::Open(kPath, n, false);
      if (opened.ok()) {
        const auto& lut = opened.value();
        std::uint16_t out[kMaxChannels];
        for (int r = 0; r < 256; r += 51)
          for (int g = 0; g < 256; g += 17)
            for (int b = 0; b < 256; b += 15) lut->LookUp(r, g, b, out);
        lut->LookUp(255, 255, 255, out);
        (void)lut->ApplyTone(1 + static_cast<int>(size % 40));
      }
      break;
    }
    case fuzz::kWhite: {
      auto table = WhiteTable::Open(kPath);
      if (table.ok())
        for (int r = 0; r < 256; r += 15)
          for (int g = 0; g < 256; g += 15)
            for (int b = 0; b < 256; b += 51) (void)table.value()->CachedPercentage(r, g, b);
      break;
    }
    default: break;
  }
  return 0;
}
