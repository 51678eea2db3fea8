// The colour stage's row paths: table with run reuse and the white marker, grey, simple, special
// inks, and the open sequence with its adjustments.
#include <gtest/gtest.h>

#include <random>
#include <thread>

#include "colour/colour_converter.h"
#include "testkit/colourtables.h"
#include "testkit/hostroot.h"

namespace kq::raster {
namespace {

// The Windows form of the folder that TempHostRoot::DriverFolder() returns: tables written there
// are opened through this path.
constexpr const char* kFolder = "C:\\Windows\\System32\\spool\\drivers\\x64\\3\\";

// Owns the sample buffers behind a PlaneRow. They start as 0xBEEF, above the 4,080 of full ink, so
// a sample the converter leaves alone cannot pass for a result. row.plane points into data, so a
// copied Planes would still write to the buffers of the one it was copied from.
struct Planes {
  Planes(int planes, int samples) : data(planes, std::vector<std::uint16_t>(samples, 0xBEEF)) {
    row.planes = planes;
    row.samples = samples;
    for (int p = 0; p < planes; ++p) row.plane[p] = data[p].data();
  }
  std::vector<std::vector<std::uint16_t>> data;
  PlaneRow row;
};

// Builds a converter over a random grid. Modulo 4,081 keeps the nodes within 0 to 4,080, and
// random nodes make a look-up at the wrong place give a wrong value. The fixed seed repeats the
// same grid in each run, so a failure can be reproduced.
std::unique_ptr<ColourConverter> Converter(int n, bool white, bool grey, unsigned seed = 5) {
  std::mt19937 rng(seed);
  std::vector<std::uint16_t> grid(std::size_t(n) * kGridNodes);
  for (auto& v : grid) v = static_cast<std::uint16_t>(rng() % 4081);
  return ColourConverter::FromLut(ColourLut::FromGrid(grid.data(), n, false), white, grey);
}

TEST(ConvertRow, TablePathWithRunsEqualsOneLookUpPerPixel) {
  auto cc = Converter(7, false, false);
  // Runs of equal pixels, then a change back to an earlier colour.
  const std::vector<std::uint8_t> rgb = {10,  20, 30, 10, 20, 30, 10,  20,  30,  255, 0, 17,
                                         255, 0,  17, 10, 20, 30, 254, 254, 254, 0,   0, 0};
  // 24 bytes make 8 pixels. The planes are two samples wider because the row is written from
  // sample 2, so pixel x lands in sample 2 + x.
  const int count = static_cast<int>(rgb.size() / 3);
  Planes out(7, count + 2);
  ASSERT_EQ(cc->ConvertRow(rgb.data(), nullptr, nullptr, count, out.row, 2, 0, false, nullptr, 0).code(), 0);
  for (int x = 0; x < count; ++x) {
    std::uint16_t want[7];
    const std::size_t at = 3 * static_cast<std::size_t>(x);
    cc->lut()->LookUp(rgb[at], rgb[at + 1], rgb[at + 2], want);
    for (int c = 0; c < 7; ++c) EXPECT_EQ(out.data[c][2 + x], want[c]) << "pixel " << x << " plane " << c;
  }
  // The planes are cleared over the whole width, the samples before first included.
  for (int c = 0; c < 7; ++c) EXPECT_EQ(out.data[c][0], 0);
}

// The marker is 254 in all three channels. The 255 pixel between two markers checks that neither
// the marker's result nor a run carries over to its neighbour.
TEST(ConvertRow, WhiteMarkerColourGivesOnlyWhite) {
  auto cc = Converter(5, true, false);
  const std::uint8_t rgb[] = {254, 254, 254, 255, 255, 255, 254, 254, 254};
  Planes out(5, 3);
  ASSERT_EQ(cc->ConvertRow(rgb, nullptr, nullptr, 3, out.row, 0, 0, false, nullptr, 0).code(), 0);
  std::uint16_t paper[5];
  cc->lut()->LookUp(255, 255, 255, paper);
  for (int x : {0, 2}) {
    for (int c = 0; c < 4; ++c) EXPECT_EQ(out.data[c][x], 0);
    EXPECT_EQ(out.data[4][x], 4080);
  }
  for (int c = 0; c < 5; ++c) EXPECT_EQ(out.data[c][1], paper[c]);  // 255 goes through the table
  // Without white the marker is an ordinary colour.
  auto plain = Converter(4, false, false);
  Planes out4(4, 1);
  ASSERT_EQ(plain->ConvertRow(rgb, nullptr, nullptr, 1, out4.row, 0, 0, false, nullptr, 0).code(), 0);
  std::uint16_t want[4];
  plain->lut()->LookUp(254, 254, 254, want);
  for (int c = 0; c < 4; ++c) EXPECT_EQ(out4.data[c][0], want[c]);
}

TEST(ConvertRow, GreyPathWithoutCurves) {
  auto cc = Converter(4, false, true);
  // The grey value is (3r + 6g + b) / 10 in whole numbers, and K is its complement times 16. For
  // 100, 200, 50 this is 1,550 / 10 = 155, so K = 100 x 16 = 1,600. For pure red 76.5 is cut to
  // 76, which gives 179 x 16 = 2,864.
  struct Case {
    std::uint8_t r, g, b;
    std::uint16_t k;
  } cases[] = {
      {255, 255, 255, 0},
      {0, 0, 0, 4080},
      {100, 200, 50, (255 - (300 + 1200 + 50) / 10) * 16},  // grey 155
      {255, 0, 0, (255 - 76) * 16},                         // grey 765 / 10 = 76
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.r) << "," << int(c.g) << "," << int(c.b));
    const std::uint8_t rgb[] = {c.r, c.g, c.b};
    Planes out(4, 1);
    ASSERT_EQ(cc->ConvertRow(rgb, nullptr, nullptr, 1, out.row, 0, 0, false, nullptr, 0).code(), 0);
    EXPECT_EQ(out.data[0][0], c.k);
    // Grey is printed with K alone, so the 0xBEEF in the other planes must have been cleared.
    for (int p = 1; p < 4; ++p) EXPECT_EQ(out.data[p][0], 0);
  }
}

TEST(ConvertRow, SimplePathThresholds) {
  // The expected values follow k = 255 - max(r, g, b), then c = 255 - r - k and likewise m from g
  // and y from b. A value of 128 or more prints full ink, 4,080, and a lower one prints nothing.
  // The pair 127 and 128 sits on both sides of that threshold: k is 128 for the first and 127 for
  // the second.
  struct Case {
    std::uint8_t r, g, b;
    std::uint16_t k, y, c, m, white;
  } cases[] = {
      {255, 255, 255, 0, 0, 0, 0, 4080},      // k 0 < 128: white printed
      {0, 0, 0, 4080, 0, 0, 0, 0},            // k 255
      {0, 255, 255, 0, 0, 4080, 0, 4080},     // cyan 255
      {200, 100, 100, 0, 0, 0, 0, 4080},      // k 55, c 0, m 100, y 100: all below 128
      {100, 0, 255, 0, 0, 4080, 4080, 4080},  // k 0, c 155, m 255, y 0
      {127, 127, 127, 4080, 0, 0, 0, 0},      // k 128
      {128, 128, 128, 0, 0, 0, 0, 4080},      // k 127
  };
  auto white = Converter(5, true, false);
  auto plain = Converter(4, false, false);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.r) << "," << int(c.g) << "," << int(c.b));
    const std::uint8_t rgb[] = {c.r, c.g, c.b};
    Planes out(5, 1);
    // The eighth argument selects the simple path, which is why the random table behind these
    // converters has no influence on the result.
    ASSERT_EQ(white->ConvertRow(rgb, nullptr, nullptr, 1, out.row, 0, 0, true, nullptr, 0).code(), 0);
    EXPECT_EQ(out.data[0][0], c.k);
    EXPECT_EQ(out.data[1][0], c.y);
    EXPECT_EQ(out.data[2][0], c.c);
    EXPECT_EQ(out.data[3][0], c.m);
    EXPECT_EQ(out.data[4][0], c.white);
    Planes out4(4, 1);
    ASSERT_EQ(plain->ConvertRow(rgb, nullptr, nullptr, 1, out4.row, 0, 0, true, nullptr, 0).code(), 0);
    EXPECT_EQ(out4.data[2][0], c.c);
  }
}

TEST(ConvertRow, SpecialRowOverridesPlanes4And5) {
  auto cc = Converter(7, false, false);
  const std::uint8_t rgb[] = {30, 60, 90, 30, 60, 90};
  // Two bytes per pixel, the first for plane 4 and the second for plane 5. They are scaled by 16,
  // so 255 becomes 4,080, and they replace what the table gave. Plane 6 keeps its table value.
  const std::uint8_t special[] = {0, 255, 17, 3};
  Planes out(7, 2);
  ASSERT_EQ(cc->ConvertRow(rgb, nullptr, special, 2, out.row, 0, 0, false, nullptr, 0).code(), 0);
  EXPECT_EQ(out.data[4][0], 0);
  EXPECT_EQ(out.data[5][0], 4080);
  EXPECT_EQ(out.data[4][1], 17 * 16);
  EXPECT_EQ(out.data[5][1], 3 * 16);
  std::uint16_t want[7];
  cc->lut()->LookUp(30, 60, 90, want);
  EXPECT_EQ(out.data[6][1], want[6]);
}

TEST(ConvertRow, RefusesRowsOutsideThePlanes) {
  auto cc = Converter(4, false, false);
  // Four pixels, enough for the largest count below, so the refusals come from the three-sample
  // planes and the null pointer: 0 + 4 and 2 + 2 both pass 3.
  const std::uint8_t rgb[12] = {};
  Planes out(4, 3);
  EXPECT_EQ(cc->ConvertRow(rgb, nullptr, nullptr, 4, out.row, 0, 0, false, nullptr, 0).code(), -902);
  EXPECT_EQ(cc->ConvertRow(rgb, nullptr, nullptr, 2, out.row, 2, 0, false, nullptr, 0).code(), -902);
  EXPECT_EQ(cc->ConvertRow(nullptr, nullptr, nullptr, 1, out.row, 0, 0, false, nullptr, 0).code(), -902);
  // Without a table only the simple path converts.
  auto none = ColourConverter::FromLut(nullptr, false, false);
  EXPECT_EQ(none->ConvertRow(rgb, nullptr, nullptr, 1, out.row, 0, 0, false, nullptr, 0).code(), -719);
  // The simple path works from the RGB bytes alone, so a missing table is no error here. The grey
  // path below is refused like the table path.
  EXPECT_EQ(none->ConvertRow(rgb, nullptr, nullptr, 1, out.row, 0, 0, true, nullptr, 0).code(), 0);
  auto greyNone = ColourConverter::FromLut(nullptr, false, true);
  EXPECT_EQ(greyNone->ConvertRow(rgb, nullptr, nullptr, 1, out.row, 0, 0, false, nullptr, 0).code(), -719);
}

TEST(ConvertRow, FourThreadsGiveTheSingleThreadResult) {
  auto cc = Converter(7, false, false, 77);
  const int width = 300, rows = 64;
  std::mt19937 rng(3);
  std::vector<std::uint8_t> band(std::size_t(width) * rows * 3);
  // One byte in seven is new and the others repeat the same channel of the pixel before. New bytes
  // fall at 0, 7, 14 and 21, that is in pixels 0, 2, 4 and 7, so runs of two or three equal pixels
  // arise and the run reuse is exercised in all threads.
  for (std::size_t i = 0; i < band.size(); ++i)
    band[i] = static_cast<std::uint8_t>(i % 7 == 0 ? rng() : band[i > 2 ? i - 3 : 0]);
  // Converts rows from up to, but not including, to. Plane p of row r starts at (r x 7 + p) x
  // width, so different rows write to separate memory and the threads need no lock for out. A
  // failed ASSERT leaves this lambda, not the test.
  auto run = [&](std::vector<std::uint16_t>& out, int from, int to) {
    for (int r = from; r < to; ++r) {
      PlaneRow row;
      row.planes = 7;
      row.samples = width;
      for (int p = 0; p < 7; ++p) row.plane[p] = &out[(std::size_t(r) * 7 + p) * width];
      ASSERT_EQ(cc->ConvertRow(&band[std::size_t(r) * width * 3], nullptr, nullptr, width, row, 0, r, false, nullptr, 0)
                    .code(),
                0);
    }
  };
  std::vector<std::uint16_t> single(std::size_t(width) * rows * 7), quad(single.size());
  run(single, 0, rows);
  std::thread t1([&] { run(quad, rows / 4, rows / 2); });
  std::thread t2([&] { run(quad, rows / 2, 3 * rows / 4); });
  std::thread t3([&] { run(quad, 3 * rows / 4, rows); });
  // The calling thread converts the first quarter while the other three run. The joins must come
  // before the comparison, which reads what they wrote.
  run(quad, 0, rows / 4);
  t1.join(), t2.join(), t3.join();
  EXPECT_EQ(single, quad);
}

// ---- open --------------------------------------------------------------------------------

TEST(ColourOpen, GeneratedDriverFolderOpensEveryCombination) {
  // The root has to outlive the opens below, as the files behind kFolder live in it.
  kq::testkit::TempHostRoot root;
  kq::testkit::WriteColourTables(root.DriverFolder());
  for (const auto& name : kq::testkit::LutFileNames()) {
    SCOPED_TRACE(name);
    ColourSettings s;
    s.lutPath = std::string(kFolder) + name;
    const int n = kq::testkit::LutChannelsOfName(name);
    // The channel count comes from the file name. Five and seven are the counts that include a
    // white plane, and the settings must agree with it.
    s.whiteInkUsed = n == 5 || n == 7;
    auto opened = ColourConverter::Open(s, n);
    ASSERT_EQ(opened.code(), 0);
    const auto& cc = opened.value();
    // A recognisable separation: paper white takes no colour ink, black takes K.
    Planes out(n, 2);
    const std::uint8_t rgb[] = {255, 255, 255, 0, 0, 0};
    ASSERT_EQ(cc->ConvertRow(rgb, nullptr, nullptr, 2, out.row, 0, 0, false, nullptr, 0).code(), 0);
    for (int c = 0; c < 4; ++c) EXPECT_EQ(out.data[c][0], 0);
    EXPECT_GT(out.data[0][1], 3000);
  }
}

TEST(ColourOpen, SharedLowResolutionTableRefusesSpecialInks) {
  // The 600-dpi colour table is written without special-ink planes; a special-ink job there
  // asks for 6 channels and the table kind does not match.
  kq::testkit::TempHostRoot root;
  kq::testkit::WriteColourTables(root.DriverFolder());
  ColourSettings s;
  s.lutPath = std::string(kFolder) + "KQV6PTN_CO.qdl";
  s.specialInkSet = 1;
  // The file exists, so -704 reports the mismatch between the six channels asked for and the
  // table's own count, not a missing file.
  EXPECT_EQ(ColourConverter::Open(s, 6).code(), -704);
  s.lutPath = std::string(kFolder) + "KQV6PTN_WCMY.qdl";
  // specialInkSet is still 1 here, so the request is for four colours, two special inks and white:
  // 7 channels.
  s.whiteInkUsed = true;
  EXPECT_EQ(ColourConverter::Open(s, 7).code(), -704);
}

TEST(ColourOpen, AdjustmentFailuresEndTheOpen) {
  kq::testkit::TempHostRoot root;
  kq::testkit::WriteColourTables(root.DriverFolder());
  // The base settings name files that exist. The failing rows set one adjustment each, so the code
  // tells which step ended the open; the first row runs all three together. A null improve or
  // chroma keeps the base path.
  ColourSettings base;
  base.lutPath = std::string(kFolder) + "KQV6PTN_CO.qdl";
  base.improvePath = std::string(kFolder) + "KQV6PTN.qdia";
  base.chromaPath = std::string(kFolder) + "KQV6PT.qdcp";
  struct Case {
    const char* what;
    int contrast, saturation, brightness;
    const char* improve;
    const char* chroma;
    std::int32_t expected;
  } cases[] = {
      {"all three", 20, 15, 25, nullptr, nullptr, 0},
      {"improve missing", 10, 0, 0, "none.qdia", nullptr, -501},
      {"chroma missing", 0, 10, 0, nullptr, "none.qdcp", -712},
      {"chroma level 41", 0, 41, 0, nullptr, nullptr, -711},
      {"tone level 41", 0, 0, 41, nullptr, nullptr, -716},
      {"tone level -3", 0, 0, -3, nullptr, nullptr, -716},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ColourSettings s = base;
    s.contrast = c.contrast, s.saturation = c.saturation, s.brightness = c.brightness;
    if (c.improve) s.improvePath = std::string(kFolder) + c.improve;
    if (c.chroma) s.chromaPath = std::string(kFolder) + c.chroma;
    EXPECT_EQ(ColourConverter::Open(s, 4).code(), c.expected);
  }
}

}  // namespace
}  // namespace kq::raster
