// The colour and ink stages opened from the parameter blocks over a generated driver folder and
// run on RowSet rows.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "colour/colour_stage.h"
#include "testkit/colourtables.h"
#include "testkit/hostroot.h"

namespace kq::raster {
namespace {

constexpr const char* kFolder = "C:\\Windows\\System32\\spool\\drivers\\x64\\3\\";

void SetPath(char (&field)[260], const std::string& name) {
  std::memset(field, 0, sizeof field);
  const std::string path = kFolder + name;
  std::memcpy(field, path.data(), path.size());
}

struct Blocks {
  QDPlatenParam platen{};
  QDImgProcessParam param{};
  Blocks(bool white, const char* lut, const char* qdc) {
    param.WhiteInkUsed = white ? 1 : 0;
    platen.InkSet = white ? 2 : 0;
    SetPath(param.ColourLutPath, lut);
    SetPath(param.CalibrationTablePath, qdc);
    SetPath(param.ImproveTablePath, "KQV6PTN.qdia");
    param.InkLimitResult = 300;
    param.InkLevelResult = 1.0f;
    param.WhiteAmount = 200;
    param.WhiteRowAmount = 200;
    param.WhiteScale = 65280;
    param.WhiteStepScale = 6528;
    param.WhiteUnits = 1;
    param.Highlight = 5;
  }
};

TEST(ColourStage, GeneratedFolderSeparatesARecognisableImage) {
  kq::testkit::TempHostRoot root;
  kq::testkit::WriteColourTables(root.DriverFolder());
  for (bool white : {false, true}) {
    SCOPED_TRACE(white);
    Blocks b(white, white ? "KQV6PTN_WCMY.qdl" : "KQV6PTN_CO.qdl", white ? "KQV6PTN_WCMY.qdc" : "KQV6PTC_PT.qdc");
    b.param.Contrast = 10, b.param.Saturation = 20, b.param.Brightness = 5;
    const int n = white ? 5 : 4, width = 5;
    auto cc = OpenColourConverter(b.param, b.platen, n);
    ASSERT_TRUE(cc.ok()) << cc.code();
    auto inks = OpenInkGenerator(b.param, 4, width);
    ASSERT_TRUE(inks.ok()) << inks.code();
    auto set = RowSet::Create(1, width, n, 4, true);
    ASSERT_NE(set, nullptr);
    // Paper white, black, cyan, red, mid grey.
    const std::uint8_t rgb[] = {255, 255, 255, 0, 0, 0, 0, 255, 255, 255, 0, 0, 128, 128, 128};
    ASSERT_TRUE(FilterColourRow(inks.value().get(), 0, rgb, width).ok());
    const Status s =
        ConvertColourRow(cc.value().get(), rgb, nullptr, nullptr, width, set->row(0), 0, 0, 0, inks.value().get(), 0);
    ASSERT_TRUE(s.ok()) << s.code();
    const RasterRow& r = set->row(0);
    auto at = [&](int plane, int x) { return r.Samples(plane)[x]; };
    for (int p = 0; p < 4; ++p) EXPECT_EQ(at(p, 0), 0) << "paper white plane " << p;
    EXPECT_GT(at(0, 1), 40000);  // black is mostly K
    EXPECT_GT(at(2, 2), 50000);  // cyan
    EXPECT_LT(at(3, 2), 2000);
    EXPECT_GT(at(3, 3), 40000);  // red: magenta and yellow
    EXPECT_GT(at(1, 3), 40000);
    EXPECT_LT(at(2, 3), 2000);
    EXPECT_GT(at(0, 4) + at(1, 4) + at(2, 4) + at(3, 4), 20000);  // grey takes some ink
    if (white) {
      EXPECT_EQ(at(4, 0), 0);  // no white under paper white
      for (int x = 1; x < width; ++x) EXPECT_GT(at(4, x), 20000) << x;
    }
    EXPECT_TRUE(CloseColourConverter(std::move(cc.value())).ok());
  }
  EXPECT_EQ(CloseColourConverter(nullptr).code(), -901);
  RasterRow row(4, 4, 2, true);
  EXPECT_EQ(ConvertColourRow(nullptr, nullptr, nullptr, nullptr, 1, row, 0, 0, 0, nullptr, 0).code(), -902);
  EXPECT_EQ(FilterColourRow(nullptr, 0, nullptr, 0).code(), -543);
}

// Colours met before take their earlier result: rows of many colours (more than the memo holds,
// repeats near and far, paper white, the white marker) give what they give through the path
// that makes every pixel afresh (an all-255 mask changes nothing but takes that path); a second
// ink generator on the same converter and scratch gets its own results, a row that the filter did not keep
// as it is converted still follows the kept row, and a row of new colours only (after which the
// memo stands aside for a few stretches) changes nothing either.
TEST(ColourStage, RepeatedColoursGiveTheirFreshResult) {
  kq::testkit::TempHostRoot root;
  kq::testkit::WriteColourTables(root.DriverFolder());
  for (bool white : {false, true}) {
    SCOPED_TRACE(white);
    Blocks b(white, white ? "KQV6PTN_WCMY.qdl" : "KQV6PTN_CO.qdl", white ? "KQV6PTN_WCMY.qdc" : "KQV6PTC_PT.qdc");
    const int n = white ? 5 : 4, width = 1500;
    auto cc = OpenColourConverter(b.param, b.platen, n);
    ASSERT_TRUE(cc.ok()) << cc.code();
    auto inks = OpenInkGenerator(b.param, 4, width);
    b.param.InkLimitResult = 120;
    b.param.WhiteAmount = 100;
    auto other = OpenInkGenerator(b.param, 4, width);
    ASSERT_TRUE(inks.ok() && other.ok());
    auto scratch = ColourScratch::Make(inks.value().get());
    ASSERT_NE(scratch, nullptr);
    auto set = RowSet::Create(2, width, n, 4, true);
    std::vector<std::uint8_t> rgb(std::size_t(width) * 3), opaque(width, 255);
    std::uint32_t noise = 7;
    for (int y = 0; y < 6; ++y) {
      SCOPED_TRACE(y);
      for (int x = 0; x < width; ++x) {
        noise = noise * 1664525u + 1013904223u;
        std::uint8_t* p = &rgb[std::size_t(x) * 3];
        const int kind = y == 3 ? 3 : (x / 7 + y) % 5;
        const std::uint8_t v = static_cast<std::uint8_t>(noise >> 24);
        p[0] = kind == 0 ? 255 : kind == 1 ? 254 : v;
        p[1] = kind == 0 ? 255 : kind == 1 ? 254 : static_cast<std::uint8_t>(kind == 2 ? v : noise >> 16);
        p[2] = kind == 0 ? 255 : kind == 1 ? 254 : static_cast<std::uint8_t>(kind == 4 ? x : noise >> 8);
      }
      const InkGenerator* g = (y % 3 == 2 ? other : inks).value().get();
      ASSERT_TRUE(FilterColourRow(const_cast<InkGenerator*>(g), 1, rgb.data(), width).ok());
      if (y == 5) rgb[std::size_t{3} * 700] ^= 1;  // the converted row differs from the kept one
      ASSERT_TRUE(ConvertColourRow(cc.value().get(), rgb.data(), nullptr, nullptr, width, set->row(0), 0, y, 0, g, 1,
                                   scratch.get())
                      .ok());
      ASSERT_TRUE(
          ConvertColourRow(cc.value().get(), rgb.data(), opaque.data(), nullptr, width, set->row(1), 0, y, 0, g, 1)
              .ok());
      for (int p = 0; p < n; ++p)
        for (int x = 0; x < width; ++x)
          ASSERT_EQ(set->row(0).Samples(p)[x], set->row(1).Samples(p)[x]) << "plane " << p << " pixel " << x;
    }
  }
}

TEST(ColourStage, PlaneFileRowsFillTheRingRow) {
  kq::testkit::TempHostRoot root;
  kq::testkit::WriteColourTables(root.DriverFolder());
  Blocks b(false, "KQV6PTN_CO.qdl", "KQV6PTC_PT.qdc");
  auto inks = OpenInkGenerator(b.param, 4, 4);
  ASSERT_TRUE(inks.ok());
  RasterRow row(4, 4, 4, true);
  const std::uint8_t file[8] = {255, 255, 255, 255, 0, 55, 155, 255};  // C, M, Y, K per pixel
  ASSERT_TRUE(FillColourRowFromPlaneFile(inks.value().get(), file, 2, row, 1).ok());
  EXPECT_FALSE(row.blank);
  EXPECT_EQ(row.Samples(kSlotC)[1], 0);
  // Without the curve option: (255 - byte) x 256.
  EXPECT_EQ(row.Samples(kSlotC)[2], 255 * 256);
  EXPECT_EQ(row.Samples(kSlotM)[2], 200 * 256);
  EXPECT_EQ(row.Samples(kSlotY)[2], 100 * 256);
  EXPECT_EQ(row.Samples(kSlotK)[2], 0);
  ASSERT_TRUE(FillColourRowFromPlaneFile(inks.value().get(), nullptr, 2, row, 1).ok());
  EXPECT_TRUE(row.blank);
  EXPECT_EQ(row.Samples(kSlotC)[2], 0);
  EXPECT_EQ(FillColourRowFromPlaneFile(nullptr, file, 2, row, 0).code(), -66);
  EXPECT_EQ(FillColourRowFromPlaneFile(inks.value().get(), file, 2, row, 3).code(), -66);
}

TEST(ColourStage, OpenFailuresCarryTheirCodes) {
  kq::testkit::TempHostRoot root;
  kq::testkit::WriteColourTables(root.DriverFolder());
  Blocks b(false, "KQV6PTN_CO.qdl", "KQV6PTC_PT.qdc");
  SetPath(b.param.ColourLutPath, "missing.qdl");
  EXPECT_EQ(OpenColourConverter(b.param, b.platen, 4).code(), -701);
  SetPath(b.param.CalibrationTablePath, "missing.qdc");
  EXPECT_EQ(OpenInkGenerator(b.param, 4, 8).code(), -102);
  // A path field filled to the end without a terminator is read as it stands and not beyond.
  std::memset(b.param.ColourLutPath, 'A', sizeof b.param.ColourLutPath);
  EXPECT_EQ(OpenColourConverter(b.param, b.platen, 4).code(), -701);
}

}  // namespace
}  // namespace kq::raster
