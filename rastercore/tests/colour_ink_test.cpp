// The ink stage: curve expansion, calibration and gamma files, improve curves, white tables,
// the ink limit and the row rules with white, mask and transparent colour.
#include <gtest/gtest.h>

#include <thread>

#include "colour/calibration.h"
#include "colour/improve.h"
#include "colour/ink_generator.h"
#include "colour/white_table.h"
#include "testkit/colourtables.h"
#include "testkit/hostroot.h"

namespace kq::raster {
namespace {

using kq::testkit::Bytes;
constexpr const char* kFolder = "C:\\Windows\\System32\\spool\\drivers\\x64\\3\\";
// The same folder as kFolder in the form WriteFile takes, relative to the host root. Tests write
// through this path and open through kFolder.
const std::string kDriver = "Windows/System32/spool/drivers/x64/3/";

// A straight line through 0. Scales up to 257 fit, as 255 x 257 = 65,535; a larger one would wrap
// in the cast.
std::vector<std::uint16_t> Ramp(int scale) {
  std::vector<std::uint16_t> c(256);
  for (int i = 0; i < 256; ++i) c[i] = static_cast<std::uint16_t>(i * scale);
  return c;
}

// Calibration file with every curve i x 256 (expanded: sample x 16).
Bytes IdentityCalibration(bool white) {
  // The white form has 10 in its header and eleven curves, the colour form 6 and six curves. After
  // expansion these curves turn a sample s into 16s, so the expected inks further down can be
  // worked out by hand: 1,000 becomes 16,000 and 4,080 becomes 65,280.
  Bytes b = kq::testkit::TableHeader("Quodrini Calibration File", white ? 10 : 6, 16);
  for (int c = 0; c < (white ? 11 : 6); ++c) kq::testkit::AppendLe16(b, Ramp(256));
  return b;
}

// Built from iterators, so the zero bytes of a binary table do not end the string.
std::string Text(const Bytes& b) { return std::string(b.begin(), b.end()); }

std::string GammaText(double line0 = 1.0) {
  std::string t;
  for (int k = 0; k < 11; ++k) t += (k == 0 ? std::to_string(line0) : std::string("1.0")) + ",1.0\n";
  return t;
}

// The vector must hold exactly 256 values, because std::copy does not check the room in the
// target.
Curve256 ToCurve(const std::vector<std::uint16_t>& v) {
  Curve256 c;
  std::copy(v.begin(), v.end(), c.begin());
  return c;
}

// ---- curves ------------------------------------------------------------------------------

TEST(InkCurves, ExpansionInterpolatesSixteenthsAndKeepsTheTop) {
  // 255 intervals of 16 steps and the end point make 4,081 entries: entry 16i is the curve's own
  // value i, and those between are interpolated. With neighbours 256 apart, the interpolation
  // gives 16 per step.
  Curve4081 out;
  ExpandCurve(ToCurve(Ramp(256)), out);
  for (int k : {0, 1, 15, 16, 17, 2000, 4079}) EXPECT_EQ(out[k], 16 * k) << k;
  EXPECT_EQ(out[4080], 65280);
  // Steps of 160 between neighbours: entry 8 lies half way, (8 x 160 + 8 x 0) / 16 = 80.
  Curve256 step{};
  step[1] = 160;
  ExpandCurve(step, out);
  EXPECT_EQ(out[8], 80);
  EXPECT_EQ(out[16], 160);
  EXPECT_EQ(out[24], 80);
  // The optional third argument is a floor: lower values are raised to it and higher ones stay.
  // Entry 62 would be 992 and becomes 1,000, while entry 63 keeps its 1,008.
  ExpandCurve(ToCurve(Ramp(256)), out, 1000);
  EXPECT_EQ(out[0], 1000);
  EXPECT_EQ(out[62], 1000);  // 992 raised
  EXPECT_EQ(out[63], 1008);
}

TEST(InkCurves, NormalisingStretchesLevel4064ToFullInk) {
  Curve4081 c;
  ExpandCurve(ToCurve(Ramp(128)), c);  // level k holds 8k: level 4,064 holds 32,512
  NormaliseCurve(c);
  EXPECT_EQ(c[0], 0);
  EXPECT_EQ(c[1000], 16062);  // 8,000 x 65,280 / 32,512 = 16,062.99
  // 32,504 x 65,280 / 32,512 = 65,263.9, cut to a whole number. From 4,064 on the quotient would
  // reach or pass full ink, so it is held at 65,280 up to level 4,079.
  EXPECT_EQ(c[4063], 65263);
  for (int k = 4064; k < 4080; ++k) EXPECT_EQ(c[k], 65280) << k;
  EXPECT_EQ(c[4080], 255 * 128);  // level 4,080 keeps the file's last entry
  // A curve that is 0 at level 4,064 offers no divisor. The result has to stay 0 and the division
  // must not take place.
  Curve4081 zero{};
  NormaliseCurve(zero);
  EXPECT_EQ(zero[4070], 0);
}

TEST(InkCurves, LevelBlending) {
  // Five flat curves stand for levels 0, 10, 20, 30 and 40, so the blended value shows the weights
  // directly. Level 33 lies three tenths of the way from 4,000 to 5,000, which gives 4,300. Levels
  // outside 0 to 40 fall back to the first curve.
  Curve256 w[5];
  for (int l = 0; l < 5; ++l) w[l].fill(static_cast<std::uint16_t>(1000 * (l + 1)));
  struct Case {
    int level;
    std::uint16_t value;
  } cases[] = {{0, 1000},  {5, 1500},  {10, 2000}, {15, 2500}, {20, 3000},
               {33, 4300}, {40, 5000}, {41, 1000}, {-1, 1000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    Curve256 out;
    BlendLevelCurves(w, c.level, out);
    EXPECT_EQ(out[7], c.value);
  }
}

TEST(InkCurves, GammaResamplesAndSmooths) {
  // With each entry equal to its index, the resampled curve shows which entries were read. Gamma 1
  // has to return it unchanged, with no trace of the smoothing.
  Curve256 c = ToCurve(Ramp(1));
  Curve256 same = c;
  ApplyGamma(same, 1.0);
  EXPECT_EQ(same, c);
  // g 2: t[j] = trunc(255 sqrt(j / 255)); t[63] = 126, t[65] = 128, so c[64] = 127.
  ApplyGamma(c, 2.0);
  EXPECT_EQ(c[64], 127);
  // The two ends are not smoothed away: 0 and 255 stay where they were.
  EXPECT_EQ(c[0], 0);
  EXPECT_EQ(c[255], 255);
}

// ---- files -------------------------------------------------------------------------------

TEST(CalibrationFiles, ErrorTable) {
  kq::testkit::TempHostRoot root;
  Bytes shortCurve = IdentityCalibration(true);
  // A header of 116 bytes, ten whole curves of 512 bytes and 3 bytes of the eleventh. The header
  // is good, so the reader gets as far as the curve data before it fails.
  shortCurve.resize(116 + 512 * 10 + 3);
  Bytes badName = IdentityCalibration(false);
  badName[0] = 'X';
  Bytes badB = IdentityCalibration(false);
  // Byte 36 holds the 16 that IdentityCalibration passes to TableHeader.
  badB[36] = 15;
  struct Case {
    const char* what;
    Bytes bytes;
    bool white;
    std::int32_t expected;
  } cases[] = {
      {"colour form", IdentityCalibration(false), false, 0},
      {"white form", IdentityCalibration(true), true, 0},
      {"colour form where white is needed", IdentityCalibration(false), true, -103},
      {"white form where colour is needed", IdentityCalibration(true), false, -103},
      {"wrong name", badName, false, -103},
      {"byte 36 not 16", badB, false, -103},
      {"header short", Bytes(50, 0), false, -103},
      {"last white curve short", shortCurve, true, -104},
  };
  // The same file is rewritten for each row and read in the form c.white asks for. A header that
  // is short, wrong or of the other form gives -103, missing curve data gives -104, and a file
  // that cannot be opened gives -102.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    root.WriteFile(kDriver + "t.qdc", Text(c.bytes));
    CalibrationFile f;
    EXPECT_EQ(ReadCalibrationFile(std::string(kFolder) + "t.qdc", c.white, f).code(), c.expected);
  }
  CalibrationFile f;
  EXPECT_EQ(ReadCalibrationFile(std::string(kFolder) + "none.qdc", false, f).code(), -102);
}

TEST(CalibrationFiles, ColourCurvesLandInTheirSlots) {
  kq::testkit::TempHostRoot root;
  // Each curve is filled with its position in the file plus 1, so the number found in a slot tells
  // which curve was put there.
  Bytes b = kq::testkit::TableHeader("Quodrini Calibration File", 6, 16);
  for (int c = 0; c < 6; ++c)
    kq::testkit::AppendLe16(b, std::vector<std::uint16_t>(256, static_cast<std::uint16_t>(c + 1)));
  root.WriteFile(kDriver + "t.qdc", Text(b));
  CalibrationFile f;
  ASSERT_EQ(ReadCalibrationFile(std::string(kFolder) + "t.qdc", false, f).code(), 0);
  // File order C, M, Y, K, special 1, special 2 -> slots 2, 3, 1, 0, 4, 5.
  EXPECT_EQ(f.colour[kSlotC][0], 1);
  EXPECT_EQ(f.colour[kSlotM][0], 2);
  EXPECT_EQ(f.colour[kSlotY][0], 3);
  EXPECT_EQ(f.colour[kSlotK][0], 4);
  EXPECT_EQ(f.colour[kSlotS1][0], 5);
  EXPECT_EQ(f.colour[kSlotS2][0], 6);
}

TEST(GammaFiles, ErrorTable) {
  kq::testkit::TempHostRoot root;
  // One line fewer than the reader needs. Put behind a single bad line it makes eleven, so those
  // rows fail for the bad line and not for the count.
  std::string tenLines;
  for (int k = 0; k < 10; ++k) tenLines += "1.0,1.0\n";
  // The accepted range includes both ends: the last CRLF line holds 10 and 0.1, while 0.09 and
  // 10.5 are refused. A line may have 31 characters but not 32, even where its number is valid.
  struct Case {
    const char* what;
    std::string text;
    std::int32_t expected;
  } cases[] = {
      {"good", GammaText(), 0},
      {"crlf lines",
       "0.5,2\r\n0.6,2\r\n0.7,2\r\n0.8,2\r\n0.9,2\r\n1,1\r\n1.1,1\r\n1.2,1\r\n1.3,1\r\n1.4,1\r\n10,0.1\r\n", 0},
      {"ten lines", tenLines, -104},
      {"gamma 0.09", GammaText(0.09), -104},
      {"gamma 10.5", GammaText(10.5), -104},
      {"negative gamma", GammaText(-2.0), -104},
      {"not a number", "x,1\n" + tenLines, -104},
      {"no comma", "1.0\n" + tenLines, -104},
      {"line of 32 characters", "1.0000000000000000000000000000,1\n" + tenLines, -104},
      {"line of 31 characters", "1.000000000000000000000000000,1\n" + tenLines, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    root.WriteFile(kDriver + "KQV6PT.qdcb", c.text);
    GammaFile g;
    EXPECT_EQ(ReadGammaFile(std::string(kFolder) + "KQV6PT.qdcb", g).code(), c.expected);
  }
  GammaFile g;
  EXPECT_EQ(ReadGammaFile(std::string(kFolder) + "none.qdcb", g).code(), -102);
}

// Curve l holds 100 x l in all entries but the last, which takes top. The default 1,020 is 4 x
// 255, inside the permitted range; 1,024 is the value that the error table expects to be refused.
// Fewer curves than five make a file that ends too early.
Bytes ImproveBytes(std::uint16_t top = 1020, int curves = 5) {
  Bytes b = kq::testkit::TableHeader("Quodrini Improve File", 7, 10);
  for (int l = 0; l < curves; ++l) {
    std::vector<std::uint16_t> c(256, static_cast<std::uint16_t>(100 * l));
    c[255] = top;
    kq::testkit::AppendLe16(b, c);
  }
  return b;
}

TEST(ImproveFiles, ErrorTableAndBlend) {
  kq::testkit::TempHostRoot root;
  Bytes badVersion = ImproveBytes();
  badVersion[32] = 8;
  // One byte less leaves the fifth curve incomplete, although the header and the four curves
  // before it are sound.
  Bytes shortLast = ImproveBytes();
  shortLast.pop_back();
  struct Case {
    const char* what;
    Bytes bytes;
    std::int32_t expected;
  } cases[] = {
      {"good", ImproveBytes(), 0},           {"version 8", badVersion, -502},
      {"header short", Bytes(20, 0), -502},  {"value 1,024", ImproveBytes(1024), -502},
      {"last curve short", shortLast, -503}, {"four curves", ImproveBytes(1020, 4), -503},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    root.WriteFile(kDriver + "KQV6PTN.qdia", Text(c.bytes));
    // Level 25 lies between the curves for 20 and 30. The codes separate what failed: -502 for the
    // header or a value out of range, -503 for curves that end early, and -501 below for a missing
    // file.
    auto curve = OpenImproveCurve(std::string(kFolder) + "KQV6PTN.qdia", 25);
    EXPECT_EQ(curve.code(), c.expected);
    if (curve.ok()) {
      EXPECT_EQ(curve.value()->curve[0], 250);  // half way between 200 and 300
    }
  }
  EXPECT_EQ(OpenImproveCurve(std::string(kFolder) + "none.qdia", 10).code(), -501);

  // Entry i holds 4i, so each output is four times its input byte: 128 gives 512. The count of 1
  // means one pixel, which is three channels. The out array receives 16-bit values, as 1,020 would
  // not fit in a byte.
  ImproveCurve c;
  for (int i = 0; i < 256; ++i) c.curve[i] = static_cast<std::uint16_t>(4 * i);
  const std::uint8_t rgb[] = {0, 128, 255};
  std::uint16_t out[3];
  EXPECT_EQ(ApplyImproveCurve(&c, rgb, out, 1).code(), 0);
  EXPECT_EQ(out[1], 512);
  EXPECT_EQ(out[2], 1020);
  EXPECT_EQ(ApplyImproveCurve(nullptr, rgb, out, 1).code(), -504);
}

// ---- white tables ------------------------------------------------------------------------

TEST(WhiteTables, FileNames) {
  // The first argument picks the digit of the extension. It is held within 5 to 9, so 1 gives 5
  // and 13 gives 9, but the HR_ECO names go down to 1. The second argument selects HR when it is
  // 3, and the third adds ECO only then: 5, 4, 1 still gives the plain name. 0 and 14 are out of
  // range and give an empty name.
  struct Case {
    int h, x, b;
    const char* name;
  } cases[] = {
      {1, 0, 0, "KQV6PT.qdw5"},
      {5, 4, 1, "KQV6PT.qdw5"},
      {6, 0, 0, "KQV6PT.qdw6"},
      {8, 0, 0, "KQV6PT.qdw8"},
      {9, 0, 0, "KQV6PT.qdw9"},
      {13, 0, 0, "KQV6PT.qdw9"},
      {3, 3, 0, "KQV6PT_HR.qdw5"},
      {7, 3, 0, "KQV6PT_HR.qdw7"},
      {12, 3, 0, "KQV6PT_HR.qdw9"},
      {1, 3, 1, "KQV6PT_HR_ECO.qdw1"},
      {4, 3, 1, "KQV6PT_HR_ECO.qdw4"},
      {9, 3, 1, "KQV6PT_HR_ECO.qdw9"},
      {13, 3, 1, "KQV6PT_HR_ECO.qdw9"},
      {0, 0, 0, ""},
      {14, 3, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.h << "/" << c.x << "/" << c.b);
    EXPECT_EQ(WhiteTable::FileName(c.h, c.x, c.b), c.name);
  }
}

// Two rows: breakpoints 0 and 128; achromatic 50 and 100; hue sectors 10, 20, ... and 20, 40, ...
const char* kTwoRowTable =
    "title\n"
    "0,50,10,20,30,40,50,60,70,80,90,100,110,120\n"
    "128,100,20,40,60,80,100,120,140,160,180,200,220,240\n";

// The percentage is interpolated twice: between two hue columns inside a row, then between the two
// rows around the lightness. Lightness is half of the largest plus the smallest channel, so pure
// red has 127. Sectors are 30 degrees wide and start at 45. For 255, 64, 0 at 60 degrees the rows
// give 15 and 30, and (127 x 30 + 1 x 15) / 128 = 29.
TEST(WhiteTables, PercentageByLightnessAndHue) {
  kq::testkit::TempHostRoot root;
  root.WriteFile(kDriver + "KQV6PT.qdw5", kTwoRowTable);
  auto opened = WhiteTable::Open(std::string(kFolder) + "KQV6PT.qdw5");
  ASSERT_EQ(opened.code(), 0);
  const auto& t = opened.value();
  EXPECT_EQ(t->rows(), 2);
  // Column 0 is the breakpoint, column 1 the achromatic value and columns 2 to 13 the twelve hue
  // values. The extra column lets the last sector interpolate back to the first hue without a
  // special case.
  EXPECT_EQ(t->at(0, 14), 10);  // column 14 copies column 2
  struct Case {
    std::uint8_t r, g, b, percentage;
  } cases[] = {
      {64, 64, 64, 75},      // grey: achromatic (64 x 50 + 64 x 100) / 128
      {255, 0, 0, 19},       // h 45, L 127: (127 x 20 + 1 x 10) / 128
      {0, 255, 0, 99},       // h 165, sector 4: (127 x 100 + 50) / 128
      {255, 128, 0, 39},     // h 75, sector 1: (127 x 40 + 20) / 128
      {255, 64, 0, 29},      // h 60, half way in sector 0: rows give 15 and 30
      {255, 255, 255, 100},  // lighter than every breakpoint: the last row alone
      {0, 0, 0, 50},         // at the first breakpoint
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.r) << "," << int(c.g) << "," << int(c.b));
    EXPECT_EQ(t->Percentage(c.r, c.g, c.b), c.percentage);
    EXPECT_EQ(t->CachedPercentage(c.r, c.g, c.b), c.percentage);
    // Asked a second time so that a repeated look-up is checked as well as the first one.
    EXPECT_EQ(t->CachedPercentage(c.r, c.g, c.b), c.percentage);
  }
  // Scale multiplies first and then divides by 100, with a cap at 65,280. The product needs 32
  // bits: 65,000 x 101 / 100 would be 65,650, above the cap and above a 16-bit sample. Percentages
  // over 100 are allowed.
  EXPECT_EQ(WhiteTable::Scale(1000, 50), 500);
  EXPECT_EQ(WhiteTable::Scale(65280, 100), 65280);  // 6,528,000
  EXPECT_EQ(WhiteTable::Scale(65000, 101), 65280);  // 6,565,000 is past the cap
  EXPECT_EQ(WhiteTable::Scale(60000, 108), 64800);
}

TEST(WhiteTables, OddFilesStayInRange) {
  kq::testkit::TempHostRoot root;
  // Seventy rows, six more than a table keeps, with 300 and -5 as values that do not fit the range
  // of 0 to 255.
  std::string many = "title\n";
  for (int r = 0; r < 70; ++r) many += std::to_string(r * 3) + ",300,-5,1,2,3,4,5,6,7,8,9,10,11\n";
  struct Case {
    const char* what;
    std::string text;
    int rows;
  } cases[] = {
      {"empty", "", 0},
      {"title only", "title\n", 0},
      {"more than 64 rows, values out of range", many, 64},
      {"short and blank lines", "t\n10,20\n\n200,abc\n250,90,1\n", 2},
      {"falling breakpoints", "t\n200,10,1,1,1,1,1,1,1,1,1,1,1,1\n100,90,2,2,2,2,2,2,2,2,2,2,2,2\n", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Empty or odd text is no error: the table opens and has as many rows as could be used,
    // possibly none. Percentage must then still be callable, which the loops below try across many
    // colours.
    root.WriteFile(kDriver + "KQV6PT.qdw9", c.text);
    auto opened = WhiteTable::Open(std::string(kFolder) + "KQV6PT.qdw9");
    ASSERT_TRUE(opened.ok());
    const auto& t = opened.value();
    EXPECT_EQ(t->rows(), c.rows);
    for (int v = 0; v < 256; v += 5)
      for (int h = 0; h < 3; ++h) {
        const std::uint8_t p = t->Percentage(static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(h * 100),
                                             static_cast<std::uint8_t>(255 - v));
        EXPECT_LE(p, 255);
      }
  }
  // Clamped values.
  root.WriteFile(kDriver + "KQV6PT.qdw9", many);
  auto t = WhiteTable::Open(std::string(kFolder) + "KQV6PT.qdw9");
  ASSERT_TRUE(t.ok());
  // 300 is held at 255 and -5 at 0, rather than wrapping as a plain cast to a byte would do.
  EXPECT_EQ(t->get()->at(0, 1), 255);
  EXPECT_EQ(t->get()->at(0, 2), 0);
  // Unlike an empty file, a missing one makes the open fail.
  EXPECT_EQ(WhiteTable::Open(std::string(kFolder) + "none.qdw9").code(), -553);
}

// The page's tables give every 24-bit colour the percentage of the row-by-row rule, for tables
// with one row, rising rows, falling rows and breakpoints that leave lightness above the last.
TEST(WhiteTables, TabledPercentageEqualsTheRuleForEveryColour) {
  kq::testkit::TempHostRoot root;
  const char* tables[] = {
      kTwoRowTable,
      "t\n40,90,1,250,3,200,5,150,7,100,9,50,11,0\n",
      "t\n10,5,0,255,17,34,51,68,85,102,119,136,153,170\n90,200,255,0,9,8,7,6,5,4,3,2,1,0\n"
      "91,13,100,101,102,103,104,105,106,107,108,109,110,111\n230,255,255,255,255,255,255,255,255,255,255,255,255,"
      "255\n",
      "t\n200,10,1,1,1,1,1,1,1,1,1,1,1,1\n100,90,2,2,2,2,2,2,2,2,2,2,2,2\n",
  };
  for (const char* text : tables) {
    SCOPED_TRACE(text);
    root.WriteFile(kDriver + "KQV6PT.qdw9", text);
    auto opened = WhiteTable::Open(std::string(kFolder) + "KQV6PT.qdw9");
    ASSERT_TRUE(opened.ok());
    const auto& t = opened.value();
    // All 2 to the power of 24 colours are compared, so the failures are counted and reported once
    // per table.
    int mismatches = 0;
    for (int r = 0; r < 256; ++r)
      for (int g = 0; g < 256; ++g)
        for (int b = 0; b < 256; ++b) {
          const auto R = static_cast<std::uint8_t>(r), G = static_cast<std::uint8_t>(g),
                     B = static_cast<std::uint8_t>(b);
          // The counter goes up only when the two values differ, as && stops before it otherwise.
          // It goes on counting after the third report, so the log stays short while the total
          // remains right.
          if (t->CachedPercentage(R, G, B) != t->Percentage(R, G, B) && ++mismatches <= 3)
            ADD_FAILURE() << r << "," << g << "," << b;
        }
    EXPECT_EQ(mismatches, 0);
  }
}

// A row's samples scaled at once equal each sample scaled by its own colour's percentage, for
// every 24-bit colour (the marker colour keeps its sample), with samples up to 65,535 so that the
// cap is met, and for rows of every length around the blocks, each read from a buffer that ends
// with the row.
TEST(WhiteTables, ScaledRowEqualsEachSampleScaled) {
  kq::testkit::TempHostRoot root;
  const char* tables[] = {
      kTwoRowTable,
      "t\n10,5,0,255,17,34,51,68,85,102,119,136,153,170\n90,200,255,0,9,8,7,6,5,4,3,2,1,0\n"
      "91,13,100,101,102,103,104,105,106,107,108,109,110,111\n230,255,255,255,255,255,255,255,255,255,255,255,255,"
      "255\n",
  };
  // Compares ScaleRow with Scale applied pixel by pixel and returns the number of differences. The
  // expected values are computed first because ScaleRow overwrites the samples in place.
  auto check = [](const WhiteTable& t, const std::vector<std::uint8_t>& rgb, std::uint32_t seed) {
    const int n = static_cast<int>(rgb.size() / 3);
    std::vector<std::uint16_t> samples(static_cast<std::size_t>(n)), want(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
      // The multiplier is odd, so 65,536 consecutive indexes give as many different 16-bit
      // samples. Values above 65,280 are among them and test the cap. The seed shifts the pattern
      // from row to row.
      samples[i] = static_cast<std::uint16_t>((seed + i) * 40503u);
      const std::uint8_t* c = rgb.data() + 3 * i;
      // The marker's sample must come back untouched, even where it is larger than the cap that
      // Scale would apply.
      const bool marker = c[0] == 254 && c[1] == 254 && c[2] == 254;
      want[i] = marker ? samples[i] : WhiteTable::Scale(samples[i], t.CachedPercentage(c[0], c[1], c[2]));
    }
    t.ScaleRow(rgb.data(), samples.data(), n);
    int mismatches = 0;
    for (std::size_t i = 0; i < samples.size(); ++i)
      if (samples[i] != want[i] && ++mismatches <= 3)
        ADD_FAILURE() << "pixel " << i << " colour " << int(rgb[3 * i]) << "," << int(rgb[3 * i + 1]) << ","
                      << int(rgb[3 * i + 2]) << ": " << samples[i] << " for " << want[i];
    return mismatches;
  };
  for (const char* text : tables) {
    SCOPED_TRACE(text);
    root.WriteFile(kDriver + "KQV6PT.qdw9", text);
    auto opened = WhiteTable::Open(std::string(kFolder) + "KQV6PT.qdw9");
    ASSERT_TRUE(opened.ok());
    const WhiteTable& t = *opened.value();
    // Every colour, in rows of 4,099 pixels.
    constexpr int kRow = 4099;
    int mismatches = 0;
    // 4,099 is odd, so rows do not end on a block boundary. 4,093 full rows cover all but 9 of the
    // colours, and the second condition in the inner loop makes the last row that short.
    for (std::uint32_t first = 0; first < (1u << 24); first += kRow) {
      std::vector<std::uint8_t> rgb;
      for (std::uint32_t c = first; c < first + kRow && c < (1u << 24); ++c)
        rgb.insert(rgb.end(), {static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8),
                               static_cast<std::uint8_t>(c)});
      mismatches += check(t, rgb, first);
    }
    EXPECT_EQ(mismatches, 0);
    // Short rows, the marker among them.
    for (int n = 0; n <= 40; ++n) {
      SCOPED_TRACE(n);
      std::vector<std::uint8_t> rgb;
      for (int i = 0; i < n; ++i) {
        // Pixels 2, 7, 12 and so on are the marker, which places it at different positions within
        // a block. The others vary with both i and n.
        const auto v = static_cast<std::uint8_t>(i % 5 == 2 ? 254 : i * 37 + n);
        rgb.insert(rgb.end(), {v, static_cast<std::uint8_t>(i % 5 == 2 ? 254 : 255 - v),
                               static_cast<std::uint8_t>(i % 5 == 2 ? 254 : v / 2)});
      }
      EXPECT_EQ(check(t, rgb, static_cast<std::uint32_t>(n) * 977u), 0);
    }
  }
}

// ---- the generator -----------------------------------------------------------------------

class InkStage : public testing::Test {
 protected:
  // The files with known contents are written after the generated tables, so that they win where a
  // name occurs in both. The limit of 400 % and the level 1.0 leave inks alone, which lets a test
  // see one rule at a time.
  void SetUp() override {
    kq::testkit::WriteColourTables(root_.DriverFolder());
    root_.WriteFile(kDriver + "id.qdc", Text(IdentityCalibration(false)));
    root_.WriteFile(kDriver + "idw.qdc", Text(IdentityCalibration(true)));
    root_.WriteFile(kDriver + "KQV6PT.qdcb", GammaText());
    root_.WriteFile(kDriver + "KQV6PT.qdw5", kTwoRowTable);
    settings_.driverFolder = kFolder;
    settings_.calibrationPath = std::string(kFolder) + "id.qdc";
    settings_.inkLimitResult = 400;
    settings_.inkLevelResult = 1.0f;
  }
  // Settings for a white job, with the white form of the calibration file to match. The amount of
  // 200 gives the ratio 0.5 and 400 gives 1. whiteScale is the cap on the white plane, 40,000, and
  // whiteStepScale its floor, 10,000.
  InkSettings White() const {
    InkSettings s = settings_;
    s.whiteInkUsed = true;
    s.calibrationPath = std::string(kFolder) + "idw.qdc";
    s.whiteAmount = 200;
    s.whiteRowAmount = 400;
    s.whiteScale = 40000;
    s.whiteStepScale = 10000;
    return s;
  }
  // Records a failed open as a test failure and returns null, so the pointer has to be checked
  // before use. width is the page width, and the generator refuses rows that are wider.
  std::unique_ptr<InkGenerator> Open(const InkSettings& s, int planes = 4, int width = 8) {
    auto g = InkGenerator::Open(s, planes, width);
    EXPECT_EQ(g.code(), 0);
    return g.ok() ? std::move(g.value()) : nullptr;
  }
  // Lives as long as the fixture, so a test can replace or remove a file here before it opens a
  // generator.
  kq::testkit::TempHostRoot root_;
  InkSettings settings_;
};

// Like a page row with no ink: all samples start at 0, so a test fills just the planes it needs.
// row.plane points into data, and a copy would share the buffers of the original.
struct Row {
  explicit Row(int planes, int samples = 8) : data(planes, std::vector<std::uint16_t>(samples, 0)) {
    row.planes = planes;
    row.samples = samples;
    for (int p = 0; p < planes; ++p) row.plane[p] = data[p].data();
  }
  std::vector<std::vector<std::uint16_t>> data;
  PlaneRow row;
};

TEST_F(InkStage, OpenErrors) {
  struct Case {
    const char* what;
    // A plain function pointer is enough because the lambdas in the table capture nothing. Each
    // one changes a single setting of a fresh copy, so the code belongs to that setting.
    void (*change)(InkSettings&);
    std::int32_t expected;
  } cases[] = {
      {"limit 401", [](InkSettings& s) { s.inkLimitResult = 401; }, -124},
      {"limit -1", [](InkSettings& s) { s.inkLimitResult = -1; }, -124},
      {"level 0.5", [](InkSettings& s) { s.inkLevelResult = 0.5f; }, -124},
      {"level 1001", [](InkSettings& s) { s.inkLevelResult = 1001.0f; }, -124},
      {"no calibration", [](InkSettings& s) { s.calibrationPath = "C:\\x.qdc"; }, -102},
      {"no gamma file", [](InkSettings& s) { s.driverFolder = "C:\\Temp\\"; }, -102},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    InkSettings s = settings_;
    c.change(s);
    EXPECT_EQ(InkGenerator::Open(s, 4, 8).code(), c.expected);
  }
  InkSettings s = White();
  s.whiteUnits = 1;
  s.highlight = 9;  // KQV6PT.qdw9 is there, KQV6PT_HR_ECO.qdw9 too; remove one
  // With the named file gone the open fails with -553. It does not fall back to another white
  // table, although others are in the folder.
  std::filesystem::remove(root_.DriverFolder() / "KQV6PT.qdw9");
  EXPECT_EQ(InkGenerator::Open(s, 4, 8).code(), -553);
}

TEST_F(InkStage, CurvesThenMask) {
  auto g = Open(settings_);
  ASSERT_NE(g, nullptr);
  Row r(4);
  const std::uint8_t mask[3] = {0, 255, 128};
  for (int x = 0; x < 3; ++x) r.data[2][x] = 1000;
  // The mask is applied after the curve. For 128 this gives 16,000 x 128 / 255 = 8,031; masking
  // the sample first would give 501 x 16 = 8,016.
  ASSERT_EQ(g->GenerateInks(r.row, 0, 3, mask, false).code(), 0);
  EXPECT_EQ(r.data[2][0], 0);
  EXPECT_EQ(r.data[2][1], 16000);
  EXPECT_EQ(r.data[2][2], 16000 * 128 / 255);
  // 6 + 3 is 9, one more than the eight samples of the row.
  EXPECT_EQ(g->GenerateInks(r.row, 6, 3, nullptr, false).code(), -65);  // past the plane row
}

TEST_F(InkStage, DensityAdjustmentPicksItsGammaLine) {
  root_.WriteFile(kDriver + "KQV6PT.qdcb", GammaText(2.0));
  InkSettings s = settings_;
  s.adjust[kSlotC] = -5;  // line 0: gamma 2
  auto g = Open(s);
  ASSERT_NE(g, nullptr);
  // Cyan's curve was resampled (c[64] from 64 x 256 to 127 x 256 after smoothing); K kept.
  EXPECT_EQ(g->curves().slot[kSlotC][std::size_t{64} * 16], 127 * 256);
  EXPECT_EQ(g->curves().slot[kSlotK][std::size_t{64} * 16], 64 * 256);
}

TEST_F(InkStage, InkLimit) {
  // The limit is 65,280 x percent / 100. When the planes other than K together exceed it, they
  // share what K leaves: 65,280 - 30,000 = 35,280, so 30,000 x 35,280 / 90,000 = 11,760. In the
  // row before, the others add up to 60,000 and stay as they are, although K brings the total to
  // 90,000.
  struct Case {
    const char* what;
    int limitPercent;
    float gamma;
    std::uint16_t in[4], out[4];
  } cases[] = {
      {"400 % never limits four planes", 400, 1.0f, {65280, 65280, 65280, 65280}, {65280, 65280, 65280, 65280}},
      {"K above the limit", 100, 1.0f, {65535, 100, 100, 100}, {65280, 0, 0, 0}},
      {"others within the limit", 100, 1.0f, {30000, 20000, 20000, 20000}, {30000, 20000, 20000, 20000}},
      {"others scaled to what K leaves", 100, 1.0f, {30000, 30000, 30000, 30000}, {30000, 11760, 11760, 11760}},
      {"gamma 2 scales every plane", 100, 2.0f, {60000, 10000, 10000, 10000}, {3520, 586, 586, 586}},
      {"gamma 2, K over limit / 2", 40, 2.0f, {60000, 10, 10, 10}, {26112, 0, 0, 0}},
      {"gamma 2, K past the limit never wraps", 40, 2.0f, {40000, 1000, 1000, 1000}, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // With gamma 2 at 100 % the factor applies to K too: 5,280 remain above K and the total is
    // 90,000, so 60,000 becomes 3,520 and 10,000 becomes 586. At 40 % the limit is 26,112; K at
    // 40,000 leaves less than nothing, and the remainder must count as 0, because an unsigned
    // difference would wrap to a huge ink value.
    InkSettings s = settings_;
    s.inkLimitResult = c.limitPercent;
    s.inkLevelResult = c.gamma;
    auto g = Open(s);
    ASSERT_NE(g, nullptr);
    Row r(4, 1);
    for (int p = 0; p < 4; ++p) r.data[p][0] = c.in[p];
    // LimitInk is called by itself, so no curve is applied and the inputs are ink values already.
    g->LimitInk(r.row, 0, 1);
    for (int p = 0; p < 4; ++p) EXPECT_EQ(r.data[p][0], c.out[p]) << "plane " << p;
  }
}

TEST_F(InkStage, WhitePlaneRules) {
  // Pixels: paper white, a colour, the white-table marker, a colour whose LUT white is small.
  const std::uint8_t rgb[] = {255, 255, 255, 10, 20, 30, 254, 254, 254, 10, 20, 30};
  // Pixels 1 and 3 have the same colour and differ only in the LUT's white, 4,080 against 16. A
  // set code that ignores the LUT gives both the same white, and one that reads it keeps them
  // apart. Paper white gets no white ink in any row.
  struct Case {
    const char* what;
    int inkSetCode;
    bool optionA;
    std::uint16_t white[4];
  } cases[] = {
      // Code 0: white 4,080 for every colour pixel -> curve 65,280 x 0.5 = 32,640.
      {"white under colour", 0, false, {0, 32640, 32640, 32640}},
      // Code 1: the LUT's white through the normalised curve (16 -> 257), halved, no floor.
      {"white only", 1, false, {0, 32640, 32640, 128}},
      // Code 2: curve 6 has the floor 10,000 (-> 10,039), halved to 5,019, raised to 10,000.
      {"white under CMYK", 2, false, {0, 32640, 32640, 10000}},
      // 95 %: ratio 0.475, cap 38,000, floor 9,500.
      {"white at 95 %", 0, true, {0, 31008, 31008, 31008}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    InkSettings s = White();
    s.inkSetCode = c.inkSetCode;
    s.optionFlagA = c.optionA;
    auto g = Open(s);
    ASSERT_NE(g, nullptr);
    // FilterRow prepares the row for one worker and has to run before GenerateInksWhite, with the
    // same worker number and the same pixels.
    ASSERT_EQ(g->FilterRow(1, rgb, 4).code(), 0);
    Row r(5);
    const std::uint16_t lutWhite[4] = {0, 4080, 4080, 16};
    for (int x = 0; x < 4; ++x) r.data[4][x] = lutWhite[x];
    ASSERT_EQ(g->GenerateInksWhite(rgb, r.row, 0, 4, nullptr, false, 1).code(), 0);
    for (int x = 0; x < 4; ++x) EXPECT_EQ(r.data[4][x], c.white[x]) << "pixel " << x;
  }
  auto g = Open(White());
  Row r(5);
  // The workers are numbered 0 to 3. FilterRow and GenerateInksWhite refuse a number outside that
  // range, each with its own code.
  EXPECT_EQ(g->GenerateInksWhite(rgb, r.row, 0, 4, nullptr, false, 4).code(), -544);
  EXPECT_EQ(g->FilterRow(-1, rgb, 4).code(), -543);
  EXPECT_EQ(g->FilterRow(0, rgb, 9).code(), -543);  // wider than the page
}

TEST_F(InkStage, WhiteCapAndWhiteAlpha) {
  InkSettings s = White();
  s.whiteAmount = 400;  // ratio 1: 65,280 is capped at 40,000
  auto g = Open(s);
  const std::uint8_t rgb[] = {1, 2, 3, 1, 2, 3, 1, 2, 3};
  ASSERT_EQ(g->FilterRow(0, rgb, 3).code(), 0);
  // The white plane is left at 0: for these colour pixels the white does not depend on what the
  // plane held.
  Row r(5);
  const std::uint8_t mask[3] = {0, 16, 255};
  ASSERT_EQ(g->GenerateInksWhite(rgb, r.row, 0, 3, mask, false, 0).code(), 0);
  EXPECT_EQ(r.data[4][0], 0);
  // The cap comes before the mask, so the result is 256 x 40,000 / 65,535 = 156. Masking 65,280
  // first would give 255, which the cap would no longer touch.
  EXPECT_EQ(r.data[4][1], 256u * 40000 / 65535);  // W[16] = 256
  EXPECT_EQ(r.data[4][2], 40000);
}

TEST_F(InkStage, WhiteTableScalesAllButTheMarker) {
  InkSettings s = White();
  // Turns the white table on; highlight then selects the file. With the amount at 400 and the cap
  // at 65,280, neither ratio nor cap changes the white, and the table's percentage is all that
  // remains to see.
  s.whiteUnits = 1;
  s.highlight = 3;  // KQV6PT.qdw5
  s.whiteAmount = 400;
  s.whiteScale = 65280;
  auto g = Open(s);
  ASSERT_NE(g, nullptr);
  const std::uint8_t rgb[] = {64, 64, 64, 254, 254, 254, 255, 0, 0};
  ASSERT_EQ(g->FilterRow(2, rgb, 3).code(), 0);
  Row r(5);
  for (int x = 0; x < 3; ++x) r.data[4][x] = 4080;
  ASSERT_EQ(g->GenerateInksWhite(rgb, r.row, 0, 3, nullptr, false, 2).code(), 0);
  // Grey 64 has 75 % and pure red 19 % in kTwoRowTable, giving 48,960 and 12,403.
  EXPECT_EQ(r.data[4][0], 65280 * 75 / 100);
  EXPECT_EQ(r.data[4][1], 65280);  // the marker is not scaled
  EXPECT_EQ(r.data[4][2], 65280 * 19 / 100);
}

TEST_F(InkStage, TransparentColourFades) {
  InkSettings s = White();
  s.transparentColourOn = true;
  s.transparentRgb[0] = s.transparentRgb[1] = s.transparentRgb[2] = 100;
  s.colourTolerance = 10;
  auto g = Open(s);
  ASSERT_NE(g, nullptr);
  // The transparent colour itself, a neighbour 5 away in one channel, a distant grey and paper
  // white.
  const std::uint8_t rgb[] = {100, 100, 100, 105, 100, 100, 200, 200, 200, 255, 255, 255};
  ASSERT_EQ(g->FilterRow(3, rgb, 4).code(), 0);
  Row r(5);
  for (int x = 0; x < 4; ++x) r.data[2][x] = 1000, r.data[4][x] = 4080;
  ASSERT_EQ(g->GenerateInksWhite(rgb, r.row, 0, 4, nullptr, false, 3).code(), 0);
  // The transparent colour itself: no colour, no white.
  EXPECT_EQ(r.data[2][0], 0);
  EXPECT_EQ(r.data[4][0], 0);
  // d2 25: colour x F[63] = 149 / 255 before the curve; white x F[7] = 20 / 255.
  EXPECT_EQ(r.data[2][1], (1000 * 149 / 255) * 16);
  EXPECT_EQ(r.data[4][1], 32640 * 20 / 255);
  // Far away: untouched colour, full white.
  EXPECT_EQ(r.data[2][2], 16000);
  EXPECT_EQ(r.data[4][2], 32640);
  EXPECT_EQ(r.data[4][3], 0);  // paper white

  // The largest tolerances: every colour lies at scaled distance 0, so colour and white fade out.
  for (int tolerance : {2147483647, -2147483647 - 1}) {
    // The smallest int is written as a subtraction because 2147483648 itself does not fit in an
    // int.
    SCOPED_TRACE(tolerance);
    s.colourTolerance = tolerance;
    auto wide = Open(s);
    ASSERT_NE(wide, nullptr);
    ASSERT_EQ(wide->FilterRow(0, rgb, 4).code(), 0);
    Row w(5);
    for (int x = 0; x < 4; ++x) w.data[2][x] = 1000, w.data[4][x] = 4080;
    ASSERT_EQ(wide->GenerateInksWhite(rgb, w.row, 0, 4, nullptr, false, 0).code(), 0);
    // Pixel 2, the grey that tolerance 10 left at full colour and white, is now transparent. The
    // extreme values must not overflow when the distance is scaled.
    EXPECT_EQ(w.data[2][2], 0);
    EXPECT_EQ(w.data[4][2], 0);
  }
}

TEST_F(InkStage, PlaneFileRows) {
  InkSettings s = settings_;
  s.curveOption = 1;
  auto g = Open(s);
  Row r(4, 4);
  // The file stores the complement of the ink, so byte 0 is full ink and 255 is none; 155 stands
  // for 100. The order also differs from the slots: K comes last here.
  const std::uint8_t file[4] = {0, 255, 155, 5};  // C, M, Y, K
  // Starts as true, so the false expected below must have been set by the call.
  bool blank = true;
  ASSERT_EQ(g->FillFromPlaneFile(file, 1, r.row, 2, &blank).code(), 0);
  EXPECT_FALSE(blank);
  // With the curve option on, a byte first becomes a sample, x 16, and then passes the identity
  // curve, x 16 again.
  EXPECT_EQ(r.data[kSlotC][2], 255 * 16 * 16);
  EXPECT_EQ(r.data[kSlotM][2], 0);
  EXPECT_EQ(r.data[kSlotY][2], 100 * 16 * 16);
  EXPECT_EQ(r.data[kSlotK][2], 250 * 16 * 16);
  s.curveOption = 0;
  auto raw = Open(s);
  // The row from the first call is reused at another position. Sample 2 still holds old ink, so it
  // shows that the whole row is cleared before the new pixel is written.
  ASSERT_EQ(raw->FillFromPlaneFile(file, 1, r.row, 0, &blank).code(), 0);
  EXPECT_EQ(r.data[kSlotY][0], 100 * 256);
  EXPECT_EQ(r.data[kSlotY][2], 0);  // cleared
  // A null row is accepted: it leaves an empty row and reports it as blank, rather than giving an
  // error.
  ASSERT_EQ(raw->FillFromPlaneFile(nullptr, 1, r.row, 0, &blank).code(), 0);
  EXPECT_TRUE(blank);
  // The row has samples 0 to 3, so a pixel at 4 is refused.
  EXPECT_EQ(raw->FillFromPlaneFile(file, 1, r.row, 4, &blank).code(), -66);
}

// A row handed over whole gives in every plane what each of its pixels gives when handed over
// alone (rows are worked in blocks of pixels where the processor allows): the ink limit where K
// alone or the sum passes it and where neither does, the white plane's ratio, cap and floor for
// each ink set code, with and without the white table, for four and six colour planes.
TEST_F(InkStage, ARowGivesWhatEachOfItsPixelsGivesAlone) {
  struct Case {
    const char* what;
    bool white;
    int planes, inkSetCode, limitPercent, whiteUnits, whiteAmount;
  } cases[] = {
      {"no white, 100 %", false, 4, 0, 100, 0, 0},
      {"no white, six planes, 150 %", false, 6, 0, 150, 0, 0},
      {"white under colour, capped", true, 4, 0, 120, 0, 400},
      {"white only, white table", true, 4, 1, 300, 1, 200},
      {"white under CMYK, white table, floor", true, 4, 2, 80, 1, 200},
      {"six planes with white", true, 6, 0, 200, 1, 300},
  };
  // 61 is 7 x 8 + 4 + 1, so each block size and the single-pixel tail take part.
  constexpr int kWidth = 61;  // blocks of eight and four and a tail
  std::vector<std::uint8_t> rgb(std::size_t{3} * kWidth);
  std::uint32_t noise = 99;
  // A small generator with a fixed start, so all runs see the same pixels. It uses the upper bits,
  // which vary better than the lower ones in this kind of generator.
  auto next = [&] { return noise = noise * 1664525u + 1013904223u; };
  for (int x = 0; x < kWidth; ++x)
    for (int c = 0; c < 3; ++c)
      rgb[std::size_t{3} * x + c] = x % 9 == 4 ? 255 : x % 9 == 7 ? 254 : static_cast<std::uint8_t>(next() >> 24);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    InkSettings s = c.white ? White() : settings_;
    s.inkSetCode = c.inkSetCode;
    s.inkLimitResult = c.limitPercent;
    s.whiteUnits = c.whiteUnits;
    s.whiteAmount = c.whiteAmount;
    s.highlight = 3;
    // The white plane comes after the colour planes and is not counted in the planes passed to
    // Open.
    const int n = c.planes + (c.white ? 1 : 0);
    auto g = Open(s, c.planes, kWidth);
    ASSERT_NE(g, nullptr);
    Row whole(n, kWidth), alone(n, kWidth);
    for (int p = 0; p < n; ++p)
      for (int x = 0; x < kWidth; ++x) {
        // Light and heavy pixels, a few with K past any limit and a few with no ink at all.
        const std::uint32_t r = next();
        // Pixel 3 and each eleventh after it have no ink in any plane; pixel 5 and each thirteenth
        // after it have full K. The remaining samples come from the top 12 bits, 0 to 4,095,
        // folded into 0 to 4,080.
        const int v = x % 11 == 3 ? 0 : x % 13 == 5 && p == 0 ? 4080 : static_cast<int>(r >> 20) % 4081;
        whole.data[p][x] = alone.data[p][x] = static_cast<std::uint16_t>(v);
      }
    // The pixel pointer is moved on to first, while the row keeps its start and takes first as an
    // index. The kept form gets its pixels directly and needs neither a worker number nor an
    // earlier FilterRow.
    auto generate = [&](Row& r, int first, int count) {
      const std::uint8_t* px = rgb.data() + std::size_t{3} * first;
      return c.white ? g->GenerateInksWhiteKept(px, px, r.row, first, count, nullptr, false)
                     : g->GenerateInks(r.row, first, count, nullptr, false);
    };
    ASSERT_EQ(generate(whole, 0, kWidth).code(), 0);
    // All single-pixel calls work on the same row, so a call that wrote beyond its own sample
    // would spoil a neighbour and show in the comparison.
    for (int x = 0; x < kWidth; ++x) ASSERT_EQ(generate(alone, x, 1).code(), 0);
    for (int p = 0; p < n; ++p) EXPECT_EQ(whole.data[p], alone.data[p]) << "plane " << p;
  }
}

TEST_F(InkStage, FourWorkersGiveTheSingleThreadResult) {
  // White table, transparent colour and ink limit are all on together, so the threads go through
  // the shared cache and the per-worker rows at the same time.
  InkSettings s = White();
  s.whiteUnits = 1;
  s.highlight = 2;
  s.transparentColourOn = true;
  s.transparentRgb[0] = 40, s.transparentRgb[1] = 90, s.transparentRgb[2] = 200;
  s.colourTolerance = 30;
  s.inkLimitResult = 150;
  const int width = 257, rows = 32;
  auto g = Open(s, 4, width);
  ASSERT_NE(g, nullptr);
  std::vector<std::uint8_t> band(std::size_t(width) * rows * 3);
  for (std::size_t i = 0; i < band.size(); ++i) band[i] = static_cast<std::uint8_t>((i * 37) ^ (i >> 5));
  // Works on its own range of rows, with plane p of row y at (y x 5 + p) x width, so no two
  // threads write the same sample. The planes are filled from the RGB bytes x 16, which keeps the
  // samples within 4,080 and equal in both runs.
  auto run = [&](std::vector<std::uint16_t>& out, int worker, int from, int to) {
    for (int y = from; y < to; ++y) {
      const std::uint8_t* rgb = &band[std::size_t(y) * width * 3];
      PlaneRow row;
      row.planes = 5;
      row.samples = width;
      for (int p = 0; p < 5; ++p) {
        row.plane[p] = &out[(std::size_t(y) * 5 + p) * width];
        for (int x = 0; x < width; ++x) row.plane[p][x] = static_cast<std::uint16_t>((rgb[3 * x + p % 3] * 16));
      }
      ASSERT_EQ(g->FilterRow(worker, rgb, width).code(), 0);
      ASSERT_EQ(g->GenerateInksWhite(rgb, row, 0, width, nullptr, false, worker).code(), 0);
    }
  };
  std::vector<std::uint16_t> single(std::size_t(width) * rows * 5), quad(single.size());
  run(single, 0, 0, rows);
  auto fresh = Open(s, 4, width);  // a new cache, filled by four threads at once
  // The lambda captured g by reference, so from here on run uses the new generator. Keeping the
  // old one would let the threads find a cache already filled by the first run.
  g.swap(fresh);
  // Each thread has its own worker number, since FilterRow leaves its result there for the
  // GenerateInksWhite call that follows. Two threads with one number would overwrite each other's
  // row. The calling thread is worker 0.
  std::thread t1([&] { run(quad, 1, rows / 4, rows / 2); });
  std::thread t2([&] { run(quad, 2, rows / 2, 3 * rows / 4); });
  std::thread t3([&] { run(quad, 3, 3 * rows / 4, rows); });
  run(quad, 0, 0, rows / 4);
  t1.join(), t2.join(), t3.join();
  EXPECT_EQ(single, quad);
}

}  // namespace
}  // namespace kq::raster
