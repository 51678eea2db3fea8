/*
 * Tests the path from a DEVMODE part to the print settings record and the figures computed from
 * it. SettingsFromDevmode decodes the fields, NormalizePrintSettings then resolves options that
 * can't go together, and the pass count, whiteness and print time are read from the result. Tests
 * that change the record directly do so before or after normalising on purpose, because that step
 * may clear what they set.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "driver/print_settings.h"

namespace {

using namespace kq::driver;

// The part is zeroed first, so fields that SetDevmodeDefaults leaves alone have a known value.
OemPrivateDevmode Defaults() {
  OemPrivateDevmode part{};
  SetDevmodeDefaults(&part);
  return part;
}

PrintSettingsRecord Normalised(const OemPrivateDevmode& part) {
  PrintSettingsRecord r = SettingsFromDevmode(part, "doc");
  NormalizePrintSettings(&r);
  return r;
}

TEST(PrintSettings, DefaultsGiveTheWorkedValues) {
  PrintSettingsRecord r = Normalised(Defaults());
  EXPECT_EQ(r.inkCode, 2);
  // ComputePassCount takes a pointer and may change the record, as the white-only test shows, so
  // it works on a copy while later checks need the record intact.
  PrintSettingsRecord copy = r;
  EXPECT_EQ(ComputePassCount(&copy), 4);
  EXPECT_EQ(ComputeWhiteness(r), 400);
  EXPECT_EQ(ComputePrintTime(r, 0), 100);
  EXPECT_EQ(r.hostKind, 3);
  EXPECT_EQ(r.hostVersion, -1);
  EXPECT_STREQ(r.docName, "doc");
}

TEST(PrintSettings, HighlightThirteen) {
  OemPrivateDevmode part = Defaults();
  // Against the default highlight of 5, this doubles the passes from 4 to 8, whiteness from 400 to
  // 800 and time from 100 to 200.
  part.highlight = 13;
  PrintSettingsRecord r = Normalised(part);
  PrintSettingsRecord copy = r;
  EXPECT_EQ(ComputePassCount(&copy), 8);
  EXPECT_EQ(ComputeWhiteness(r), 800);
  EXPECT_EQ(ComputePrintTime(r, 0), 200);
}

TEST(PrintSettings, WhiteOnlyWithTwoLayerWhite) {
  OemPrivateDevmode part = Defaults();
  part.whiteInkOnly = 1;
  part.twoLayerWhite = 1;
  PrintSettingsRecord r = Normalised(part);
  EXPECT_EQ(ComputePassCount(&r), 8);  // 2 x W[1][0]
  EXPECT_EQ(r.highlight, 0);           // zeroed on the record passed in
}

// Three flags fold into one ink code: 0 without white, 1 white only, 2 colour with white, 3 black
// only. White-only also wins when all three flags are set.
TEST(PrintSettings, InkSelectionReadBack) {
  struct Case {
    int noWhite, whiteOnly, blackOnly;
    int inkCode;
  } cases[] = {
      {0, 0, 0, 2}, {0, 1, 0, 1}, {1, 0, 0, 0}, {1, 0, 1, 3}, {1, 1, 0, 1},  // white-only wins over no-white
      {1, 1, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.noWhite << c.whiteOnly << c.blackOnly);
    OemPrivateDevmode part = Defaults();
    part.noWhiteInk = c.noWhite;
    part.whiteInkOnly = c.whiteOnly;
    part.blackInkOnly = c.blackOnly;
    EXPECT_EQ(SettingsFromDevmode(part, nullptr).inkCode, c.inkCode);
  }
}

TEST(PrintSettings, ToleranceCodeZeroReadsAsThirty) {
  OemPrivateDevmode part = Defaults();
  part.toleranceCode = 0;
  EXPECT_EQ(SettingsFromDevmode(part, nullptr).tolerance, 30);
  // Other codes are one above the tolerance, so 11 means 10; that leaves 0 free to mean the
  // default.
  part.toleranceCode = 11;
  EXPECT_EQ(SettingsFromDevmode(part, nullptr).tolerance, 10);
}

// Normalising a black-only job clears special inks but must leave colorMode as it was.
TEST(PrintSettings, BlackOnlyWithSpecialInksKeepsColourMode) {
  OemPrivateDevmode part = Defaults();
  part.noWhiteInk = 1;
  part.blackInkOnly = 1;
  part.specialInks = 1;
  part.colorMode = 1;
  PrintSettingsRecord r = Normalised(part);
  EXPECT_EQ(r.specialInks, 0);
  EXPECT_EQ(r.colorMode, 1);
}

TEST(PrintSettings, LowResolutionsClearTheMultiPassOptions) {
  for (int res : {2, 3}) {
    SCOPED_TRACE(res);
    OemPrivateDevmode part = Defaults();
    part.resolution = res;
    // The options are all switched on first, so the zeros below can only come from being cleared.
    part.twoLayerWhite = 1;
    part.whiteColorPause = 1;
    part.colorMultiPass = 1;
    part.uniDirectional = 1;
    part.doublePrinting = 2;
    PrintSettingsRecord r = Normalised(part);
    EXPECT_EQ(r.twoLayerWhite, 0);
    EXPECT_EQ(r.whiteColorPause, 0);
    EXPECT_EQ(r.colorMultiPass, 0);
    EXPECT_EQ(r.uniDirectional, 0);
    EXPECT_EQ(r.doublePrinting, 0);
  }
}

// A job without white at resolution 2 takes three passes, against four for the default job.
TEST(PrintSettings, ColourOnlyAt1200x900WithMultiPass) {
  OemPrivateDevmode part = Defaults();
  part.noWhiteInk = 1;
  part.resolution = 2;
  part.colorMultiPass = 1;
  PrintSettingsRecord r = Normalised(part);
  EXPECT_EQ(ComputePassCount(&r), 3);
}

TEST(PrintSettings, FilmPrinting) {
  PrintSettingsRecord r = SettingsFromDevmode(Defaults(), nullptr);
  // Film mode is set on the record before normalising, since that step uses it: resolution 3
  // becomes 1 and two-layer white is dropped.
  r.filmMode = 2;
  r.resolution = 3;
  r.twoLayerWhite = 1;
  NormalizePrintSettings(&r);
  EXPECT_EQ(r.resolution, 1);
  EXPECT_EQ(r.twoLayerWhite, 0);
  EXPECT_EQ(ComputeWhiteness(r), 150);  // film table at highlight 5
  PrintSettingsRecord copy = r;
  EXPECT_EQ(ComputePassCount(&copy), 4);
  EXPECT_EQ(ComputePrintTime(r, 0), 150);  // E = 15 at 1200 x 1200 without multi-pass
  // Multi-pass is switched on after normalising, so the computing functions see it as set. The
  // copy is then taken again from the changed record.
  r.colorMultiPass = 1;
  copy = r;
  EXPECT_EQ(ComputePassCount(&copy), 16);
  EXPECT_EQ(ComputePrintTime(r, 0), 400);  // 10 x (400 - 200) / 10 + 200
}

TEST(PrintSettings, PrintTimeFactors) {
  OemPrivateDevmode part = Defaults();
  part.resolution = 4;  // 1200 x 1200 HQ: W[4][5] = 4, C0[4] = 4
  PrintSettingsRecord r = Normalised(part);
  EXPECT_EQ(ComputePrintTime(r, 0), 140);
  // The second argument adds time: 4 raises 140 to 150 here. One-way printing doubles the 140 to
  // 280.
  EXPECT_EQ(ComputePrintTime(r, 4), 150);
  r.uniDirectional = 1;
  EXPECT_EQ(ComputePrintTime(r, 0), 280);
}

TEST(PrintSettings, OutOfTableValuesTakeDefaults) {
  OemPrivateDevmode part = Defaults();
  part.resolution = 77;
  part.highlight = 200;
  PrintSettingsRecord r = Normalised(part);
  EXPECT_EQ(r.resolution, 1);
  EXPECT_EQ(r.highlight, 5);
  // The pass count matches the default job, which shows that both replaced values are used in the
  // computation.
  EXPECT_EQ(ComputePassCount(&r), 4);
}

// A DEVMODE comes from applications and stored jobs: a value outside its range takes the
// field's default before any arithmetic (INT_MIN in either field was a signed overflow).
// Ink volume 1..10 is stored as a cut of 9..0; tolerance 0..50 as a code of 1..51.
TEST(PrintSettings, OutOfRangeValuesTakeTheirDefaultsBeforeAnyArithmetic) {
  // In range, volume is 10 minus the cut and tolerance is the code minus 1, so a cut of 9 gives 1
  // and a code of 51 gives 50. Both limits are tested from inside and outside.
  const struct {
    const char* name;
    std::int32_t inkVolumeCut, toleranceCode;
    int inkVolume, tolerance;
  } cases[] = {
      {"the lowest values in range", 0, 1, 10, 0},
      {"the highest values in range", 9, 51, 1, 50},
      {"INT_MIN in both", INT32_MIN, INT32_MIN, 10, 30},
      {"INT_MAX in both", INT32_MAX, INT32_MAX, 10, 30},
      {"one past the range", 10, 52, 10, 30},
      {"one below the range", -1, -1, 10, 30},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OemPrivateDevmode part = Defaults();
    part.inkVolumeCut = c.inkVolumeCut;
    part.toleranceCode = c.toleranceCode;
    const PrintSettingsRecord r = SettingsFromDevmode(part, nullptr);
    EXPECT_EQ(r.inkVolume, c.inkVolume);
    EXPECT_EQ(r.tolerance, c.tolerance);
  }
  // The two parts the fuzzer found: all zero but for INT_MIN in the one field.
  OemPrivateDevmode zero{};
  zero.toleranceCode = INT32_MIN;
  EXPECT_EQ(SettingsFromDevmode(zero, nullptr).tolerance, 30);
  // The part is zeroed again so that the second check has INT_MIN in the cut alone.
  zero = OemPrivateDevmode{};
  zero.inkVolumeCut = INT32_MIN;
  EXPECT_EQ(SettingsFromDevmode(zero, nullptr).inkVolume, 10);
}

}  // namespace
