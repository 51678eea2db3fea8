// Dot density of flat planes and a regression fixture of a gradient, for every diffusion type.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "halftone/halftoner.h"
#include "page.h"
#include "testkit/hostroot.h"
#include "testkit/qdbh.h"

namespace kq::raster {
namespace {

// Halftones `rows` rows of a 5-plane page (K, Y, C, M, white) the way the band pipeline does
// (ranges 0-1, 2-3 and the white plane) and returns the output rows of `plane`.
std::vector<std::vector<uint8_t>> Halftone(int type, int width, int rows, int plane,
                                           const std::vector<std::vector<uint16_t>>& samples) {
  const bool twoBit = type == 3 || type == 5;
  const int bytes = ((width + 7) / 8) * (twoBit ? 2 : 1);
  auto in = RowSet::Create(1, width, 5, 4, true);
  auto out = RowSet::Create(1, bytes, 5, 4, false);
  const GroupRecord groups[1] = {MakeGroupRecord(0, 0, 0, 4, -1)};
  auto opened = OpenHalftoner(type, 0, 0, width, 5, 4, 0, "", 1, groups);
  EXPECT_EQ(opened.code(), 0);
  if (!opened.ok()) return {};
  Halftoner* h = opened.value().get();
  std::vector<std::vector<uint8_t>> result;
  for (int y = 0; y < rows; ++y) {
    for (int p = 0; p < 5; ++p)
      for (int x = 0; x < width; ++x)
        in->row(0).Samples(p)[x] = samples[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
    EXPECT_TRUE(HalftoneRow(h, in->row(0), out->row(0), 0, 1).ok());
    EXPECT_TRUE(HalftoneRow(h, in->row(0), out->row(0), 2, 3).ok());
    EXPECT_TRUE(HalftoneRow(h, in->row(0), out->row(0), 4, 4).ok());
    const uint8_t* b = out->row(0).Bytes(plane);
    result.emplace_back(b, b + bytes);
  }
  EXPECT_TRUE(CloseHalftoner(std::move(opened.value())).ok());
  return result;
}

// Ink of one output row set relative to full ink: set bits for one-bit rows; for two-bit rows
// the dot values of the levels in the high-resolution white file (1,023 for the largest dot;
// 660 and 320 for K, 680 and 340 for white).
double Ink(const std::vector<std::vector<uint8_t>>& rows, bool twoBit, int dots, int plane) {
  const double v2 = plane == 4 ? 680 : 660, v1 = plane == 4 ? 340 : 320;
  double sum = 0;
  for (const auto& row : rows) {
    for (int i = 0; i < dots; ++i) {
      if (twoBit) {
        const int level = (row[static_cast<std::size_t>(i / 4)] >> (6 - 2 * (i % 4))) & 3;
        sum += (level == 3 ? 1023 : level == 2 ? v2 : level == 1 ? v1 : 0) / 1023.0;
      } else {
        sum += (row[static_cast<std::size_t>(i / 8)] >> (7 - i % 8)) & 1;
      }
    }
  }
  return sum / (static_cast<double>(dots) * static_cast<double>(rows.size()));
}

class HalftoneDensity : public testing::Test {
 protected:
  void SetUp() override { testkit::WriteQdbhFiles(root_.DriverFolder()); }
  testkit::TempHostRoot root_;
};

TEST_F(HalftoneDensity, FlatPlanesPrintTheirLevel) {
  constexpr int kWidth = 256, kRows = 128;
  for (int type : {1, 2, 3, 5, 6}) {
    for (double level : {0.05, 0.1, 0.25, 0.5, 0.75, 0.9}) {
      SCOPED_TRACE(testing::Message() << "type " << type << " level " << level);
      const auto sample = static_cast<uint16_t>(level * 65280);
      std::vector<std::vector<uint16_t>> samples(kRows, std::vector<uint16_t>(kWidth, sample));
      for (int plane : {0, 4}) {
        const bool twoBit = (type == 3) || (type == 5 && plane != 4);
        const double ink = Ink(Halftone(type, kWidth, kRows, plane, samples), twoBit, kWidth, plane);
        EXPECT_NEAR(ink, level, 0.01) << "plane " << plane;
      }
    }
  }
}

// FNV-1a over the output rows.
uint64_t Fingerprint(const std::vector<std::vector<uint8_t>>& rows) {
  uint64_t h = 0xCBF29CE484222325ull;
  for (const auto& row : rows)
    for (uint8_t b : row) h = (h ^ b) * 0x100000001B3ull;
  return h;
}

// With KQ_HALFTONE_DUMP set to a folder, the gradient outputs are written there as PGM images
// (one pixel per dot, black for ink) so that a person can look at them.
void Dump(const char* name, const std::vector<std::vector<uint8_t>>& rows, bool twoBit, int dots) {
  const char* dir = std::getenv("KQ_HALFTONE_DUMP");
  if (dir == nullptr) return;
  FILE* f = std::fopen((std::string(dir) + "/" + name + ".pgm").c_str(), "wb");
  if (f == nullptr) return;
  std::fprintf(f, "P5 %d %zu 255\n", dots, rows.size());
  for (const auto& row : rows) {
    for (int i = 0; i < dots; ++i) {
      const int level = twoBit ? (row[static_cast<std::size_t>(i / 4)] >> (6 - 2 * (i % 4))) & 3
                               : 3 * ((row[static_cast<std::size_t>(i / 8)] >> (7 - i % 8)) & 1);
      std::fputc(255 - level * 85, f);
    }
  }
  std::fclose(f);
}

TEST_F(HalftoneDensity, GradientMatchesItsReviewedOutput) {
  // A 64 x 64 ramp from empty at the top left to full at the bottom right. The fingerprints are
  // of outputs that were looked at as images once; any change of the engines shows here.
  constexpr int kSize = 64;
  std::vector<std::vector<uint16_t>> ramp(kSize, std::vector<uint16_t>(kSize));
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) ramp[y][x] = static_cast<uint16_t>((x + y) * 65280 / (2 * kSize - 2));
  struct Case {
    int type;
    int plane;
    uint64_t fingerprint;
  };
  const Case cases[] = {
      {1, 0, 11964393288111024648ull}, {2, 0, 12898894918047401125ull}, {3, 0, 764695648582361785ull},
      {5, 0, 764695648582361785ull},   {5, 4, 9459683724896291824ull},  {6, 0, 6759283579441415260ull},
      {6, 4, 7765922017983691885ull},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " plane " << c.plane);
    const bool twoBit = c.type == 3 || (c.type == 5 && c.plane != 4);
    const auto rows = Halftone(c.type, kSize, kSize, c.plane, ramp);
    Dump(("gradient_type" + std::to_string(c.type) + "_plane" + std::to_string(c.plane)).c_str(), rows, twoBit, kSize);
    EXPECT_EQ(Fingerprint(rows), c.fingerprint) << std::hex << Fingerprint(rows);
  }
}

}  // namespace
}  // namespace kq::raster
