// The driver's settings on the command line: each value stored in the private part as the Main
// Setting page and the advanced dialog store it, the choices they would not offer refused, the
// page's own rules applied to what was left alone, and the settings a job would use.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "driver/devmode.h"
#include "settings.h"
#include "testkit/color_list.h"
#include "testkit/platen_table.h"

namespace {

using kq::driver::OemPrivateDevmode;
using kqprint::SettingChoices;

// GoogleTest builds a new fixture object for each test, so a test may change the tables, as the
// minimum whiteness test does with setupMode, without affecting the others.
class KqprintSettings : public ::testing::Test {
 protected:
  // A failed ASSERT here ends the setup, and GoogleTest then skips the test body, so no test runs
  // on half-filled tables.
  void SetUp() override {
    const std::string platens = kq::testkit::PlatenTableText();
    ASSERT_EQ(kq::driver::ParsePlatenTable(platens.data(), platens.size(), tables.platens), 0);
    const std::string colours = kq::testkit::ColorListText();
    ASSERT_EQ(kq::optpanel::ParseColorList(colours.data(), colours.size(), tables.colours), 0);
    // The order counts, because a name is turned into its position: red stands third and is
    // expected as index 2. The refusal of an unknown colour also lists these names in this order,
    // in lower case.
    tables.colourNames = {"White", "Black", "Red", "Green", "Blue"};
    kq::driver::SetDevmodeDefaults(&defaults);
  }

  // The part and job the choices make of the driver's defaults; false with the message.
  bool Apply(const SettingChoices& choices, OemPrivateDevmode& part, kqprint::JobSettings& job, std::string& error) {
    // Both results start afresh, so a second call with the same variables, as in the last test,
    // keeps nothing from the first. The error text is not cleared here.
    part = defaults;
    job = {};
    return kqprint::ApplySettings(choices, tables, part, job, error);
  }

  kqprint::DriverTables tables;
  OemPrivateDevmode defaults{};
};

TEST_F(KqprintSettings, TheDefaultsStayAsTheyAreWithThePagesReadOuts) {
  OemPrivateDevmode part;
  kqprint::JobSettings job;
  std::string error;
  ASSERT_TRUE(Apply({}, part, job, error)) << error;
  // The page's save of the defaults: pass count 4, whiteness 400, nothing else changed.
  OemPrivateDevmode expected = defaults;
  // With the default highlight 5 at 1200 x 1200, white needs W[1][5] = 4 passes and colour C0[1] =
  // 4, and the larger of the two is 4.
  expected.passCount = 4;
  expected.whiteness = 400;
  EXPECT_EQ(std::memcmp(&part, &expected, sizeof part), 0);
  EXPECT_EQ(job.copies, 1);
  // The job carries the resolved platen with its id, name and size, while the part holds a number
  // of its own: 4 in the part goes with id 204 in the platen case below.
  EXPECT_EQ(job.platen.id, 203);
  EXPECT_STREQ(job.platen.name, "16x21");
  EXPECT_EQ(job.platen.width, 9600);
  EXPECT_EQ(job.platen.length, 12600);
}

// Each case states only how it departs from a save of the defaults; everything it does not mention
// has to stay as in that baseline.
TEST_F(KqprintSettings, EachValueIsStoredAsThePageOrTheDialogStoresIt) {
  const struct {
    const char* name;
    SettingChoices choices;
    std::function<void(OemPrivateDevmode&, kqprint::JobSettings&)> expect;
  } cases[] = {
      {"white ink only",
       {{"ink", "white-only"}},
       [](OemPrivateDevmode& p, kqprint::JobSettings&) { p.noWhiteInk = 0, p.whiteInkOnly = 1, p.blackInkOnly = 0; }},
      {"colour ink only",
       {{"ink", "Color-Only"}},
       [](OemPrivateDevmode& p, kqprint::JobSettings&) {
         p.noWhiteInk = 1, p.whiteInkOnly = 0, p.blackInkOnly = 0;
         p.passCount = 4, p.whiteness = 0;
       }},
      {"black ink only",
       {{"ink", "black-only"}},
       [](OemPrivateDevmode& p, kqprint::JobSettings&) {
         p.noWhiteInk = 1, p.whiteInkOnly = 0, p.blackInkOnly = 1;
         p.passCount = 4, p.whiteness = 0;
       }},
      // At 1200 x 900 the highlight scale ends at 3: the default 5 comes down to it. The pass
      // count is the larger of W[2][3] = 3 and C0[2] = 3.
      {"1200 x 900",
       {{"resolution", "1200x900"}},
       [](OemPrivateDevmode& p, kqprint::JobSettings&) {
         p.resolution = 2, p.highlight = 3, p.highlightRemembered = 3;
         p.passCount = 3, p.whiteness = 300;
       }},
      {"1200 x 1200 HQ",
       {{"resolution", "1200x1200-hq"}},
       [](OemPrivateDevmode& p, kqprint::JobSettings&) { p.resolution = 4; }},
      // With 2 Layer White the pass count reads W[1][0] = 4 plus C0[1] = 4; whiteness at 13.
      {"highlight 13 with 2 layer white",
       {{"two-layer-white", "on"}, {"highlight", "13"}, {"two-layer-interval", "45"}},
       [](OemPrivateDevmode& p, kqprint::JobSettings&) {
         // Highlight 13 is accepted because 2 Layer White is on; without it the scale ends at 9 at
         // this resolution, as the refusals below show.
         p.twoLayerWhite = 1, p.twoLayerInterval = 45, p.highlight = 13, p.highlightRemembered = 13;
         p.passCount = 8, p.whiteness = 800;
       }},
      {"a platen and its height",
       {{"platen", "7x8 youth"}, {"platen-height", "C"}},
       [](OemPrivateDevmode& p, kqprint::JobSettings& j) {
         // Height letters count from 0, so C is stored as 2, and heightSet marks the height as
         // given.
         p.platen = 4, p.heightSet = 1, p.heightIndex = 2;
         j.platen.id = 204;
       }},
      {"ink volume and double printing",
       {{"ink", "color-only"}, {"ink-volume", "7"}, {"double-printing", "2"}},
       [](OemPrivateDevmode& p, kqprint::JobSettings&) {
         // Ink volume is stored as its distance from 10: 10 - 7 = 3. Double printing 2 leaves the
         // pass count at 4.
         p.noWhiteInk = 1, p.inkVolumeCut = 3, p.doublePrinting = 2;
         p.passCount = 4, p.whiteness = 0;
       }},
      {"a colour of the list with its tolerance",
       {{"transparent-color", "red"}, {"tolerance", "20"}},
       [](OemPrivateDevmode& p, kqprint::JobSettings&) {
         // Colours are stored with red in the low byte, so pure red is 0x0000FF. The tolerance
         // code is one above the tolerance: 20 becomes 21.
         p.transparentOn = 1, p.transparentIndex = 2, p.transparentColor = 0x0000FF, p.toleranceCode = 21;
       }},
      {"a custom colour",
       {{"transparent-color", "10,20,30"}},
       [](OemPrivateDevmode& p, kqprint::JobSettings&) {
         // 10, 20 and 30 are 0x0A, 0x14 and 0x1E, packed from the low byte up as 0x1E140A. Index 0
         // is also the place of the list's first colour, so the index alone does not show that a
         // custom colour is in use.
         p.transparentOn = 1, p.transparentIndex = 0, p.transparentColor = 0x1E140A;
         p.customColor = 0x1E140A, p.customColorSet = 1, p.customColorChosen = 1;
       }},
      {"the white and colour modes",
       {{"white-ink-version", "0"}, {"color-mode", "natural"}, {"white-mode", "eco"}},
       [](OemPrivateDevmode& p, kqprint::JobSettings&) { p.inkVersion = 0, p.colorMode = 1, p.ecoMode = 1; }},
      {"the pause and the black background",
       {{"white-color-pause", "on"}, {"white-color-interval", "30"}, {"black-background", "on"}},
       [](OemPrivateDevmode& p, kqprint::JobSettings&) {
         // With the pause, colour and white add up: C0[1] + W[1][5] = 8.
         p.whiteColorPause = 1, p.whiteColorInterval = 30, p.blackBackground = 1, p.passCount = 8;
       }},
      // Multiple pass doubles the colour's passes: the larger of W[1][5] = 4 and 2 x C0[1] = 8.
      {"colour multiple pass",
       {{"color-multi-pass", "on"}},
       [](OemPrivateDevmode& p, kqprint::JobSettings&) {
         // The choice goes into the remembered field as well. Whiteness stays at 400, since only
         // the colour passes are doubled.
         p.colorMultiPass = 1, p.multiPassRemembered = 1, p.passCount = 8;
       }},
      {"the advanced dialog's scales",
       {{"min-whiteness", "6"},
        {"choke-width", "10"},
        {"bleed-reduction", "on"},
        {"saturation", "40"},
        {"brightness", "0"},
        {"contrast", "21"},
        {"cyan", "-5"},
        {"magenta", "+5"},
        {"yellow", "1"},
        {"black", "-1"},
        {"green", "2"},
        {"orange", "-2"},
        {"uni-directional", "on"}},
       [](OemPrivateDevmode& p, kqprint::JobSettings&) {
         p.minWhiteness = 6, p.chokeWidth = 10, p.bleedReduction = 1, p.saturation = 40, p.brightness = 0;
         // A leading plus sign is accepted. Green and orange go to special1 and special2 and need
         // polytint, which the defaults have on.
         p.contrast = 21, p.cyan = -5, p.magenta = 5, p.yellow = 1, p.black = -1, p.special1 = 2, p.special2 = -2;
         p.uniDirectional = 1;
       }},
      {"the job's copies and trans file",
       {{"copies", "999"}, {"trans-file", "mask.qdtr"}},
       [](OemPrivateDevmode& p, kqprint::JobSettings& j) {
         // Printing with a trans file is output mode 2 and making one is mode 1. The copies and
         // the file's name go to the job, not to the part.
         p.outputMode = 2;
         j.copies = 999, j.transFile = "mask.qdtr";
       }},
      {"a trans file made",
       {{"make-trans-file", ""}},
       [](OemPrivateDevmode& p, kqprint::JobSettings&) { p.outputMode = 1; }},
      {"a later value wins",
       {{"copies", "2"}, {"copies", "3"}},
       [](OemPrivateDevmode&, kqprint::JobSettings& j) { j.copies = 3; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OemPrivateDevmode part;
    kqprint::JobSettings job;
    std::string error;
    ASSERT_TRUE(Apply(c.choices, part, job, error)) << error;
    OemPrivateDevmode expected = defaults;
    expected.passCount = 4;
    expected.whiteness = 400;
    kqprint::JobSettings expectedJob;
    expectedJob.platen.id = 203;
    c.expect(expected, expectedJob);
    // Walks the bytes instead of using memcmp so that a failure can name the offset, in
    // hexadecimal, where the first difference lies.
    for (std::size_t i = 0; i < sizeof part; ++i) {
      if (reinterpret_cast<const std::uint8_t*>(&part)[i] == reinterpret_cast<const std::uint8_t*>(&expected)[i])
        continue;
      ADD_FAILURE() << "the part differs at byte 0x" << std::hex << i;
      break;
    }
    EXPECT_EQ(job.copies, expectedJob.copies);
    EXPECT_EQ(job.platen.id, expectedJob.platen.id);
    EXPECT_EQ(job.transFile, expectedJob.transFile);
  }
}

// A value given on the command line is refused where a default would be adjusted quietly: the
// default highlight 5 drops to 3 at 1200x900, but a typed 11 at 1200x1200 is an error.
TEST_F(KqprintSettings, WhatThePageOrTheDialogWouldNotOfferIsRefused) {
  const struct {
    // The rules are judged on the whole set, not in typing order: --polytint on comes before --ink
    // white-only in the first case and is refused all the same.
    SettingChoices choices;
    std::string error;
  } cases[] = {
      {{{"polytint", "on"}, {"ink", "white-only"}}, "--polytint needs --ink color+white or color-only"},
      {{{"ink", "color-only"}, {"resolution", "1200x1200-hq"}},
       "--resolution 1200x1200-hq needs white ink (--ink color+white or white-only)"},
      {{{"ink", "color-only"}, {"resolution", "1200x900"}, {"double-printing", "1"}},
       "--double-printing needs colour ink alone (--ink color-only or black-only) at 1200x1200"},
      {{{"resolution", "1200x600"}, {"two-layer-white", "on"}},
       "--two-layer-white needs white ink (--ink color+white or white-only) at 1200x1200 or 1200x1200-hq"},
      {{{"two-layer-interval", "10"}}, "--two-layer-interval needs --two-layer-white on"},
      {{{"white-color-interval", "10"}}, "--white-color-interval needs --white-color-pause on"},
      {{{"tolerance", "10"}}, "--tolerance needs a --transparent-color"},
      {{{"white-mode", "eco"}, {"bleed-reduction", "on"}},
       "--bleed-reduction needs --ink color+white with --polytint on and --white-mode normal"},
      {{{"polytint", "off"}, {"green", "1"}}, "--green needs --polytint on with --ink color+white or color-only"},
      {{{"ink", "black-only"}, {"cyan", "1"}}, "--cyan needs --ink color+white or color-only"},
      {{{"resolution", "1200x900"}, {"uni-directional", "on"}}, "--uni-directional needs 1200x1200 or 1200x1200-hq"},
      {{{"black-background", "on"}, {"min-whiteness", "2"}},
       "--min-whiteness needs --ink color+white without --black-background on"},
      {{{"make-trans-file", ""}, {"trans-file", "a.qdtr"}},
       "--make-trans-file and --trans-file cannot be used together"},
      {{{"highlight", "11"}}, "--highlight 11: the highest highlight at 1200x1200 without --two-layer-white on is 9"},
      {{{"resolution", "1200x1200-hq"}, {"highlight", "6"}},
       "--highlight 6: the highest highlight at 1200x1200-hq is 5"},
      {{{"transparent-color", "purple"}},
       "--transparent-color purple: takes off, a colour of the driver's list (white, black, red, green, blue) or "
       "R,G,B (0 to 255 each)"},
      {{{"transparent-color", "1,2,300"}},
       "--transparent-color 1,2,300: takes off, a colour of the driver's list (white, black, red, green, blue) or "
       "R,G,B (0 to 255 each)"},
      {{{"min-whiteness", "0"}}, "--min-whiteness 0: takes a whole number from 1 to 6"},
      {{{"copies", "0"}}, "--copies 0: takes a whole number from 1 to 999"},
      {{{"cyan", "6"}}, "--cyan 6: takes a whole number from -5 to 5"},
      {{{"saturation", "4.5"}}, "--saturation 4.5: takes a whole number from 0 to 40"},
      {{{"uni-directional", "yes"}}, "--uni-directional yes: takes on or off"},
      {{{"platen-height", "Z"}}, "--platen-height Z: takes one of unspecified, a, b, c, d, e, f, g, h"},
      {{{"trans-file", ""}}, "--trans-file : takes the trans file to print with"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    OemPrivateDevmode part;
    kqprint::JobSettings job;
    std::string error;
    // EXPECT rather than ASSERT lets the remaining cases run. What a refused call leaves in the
    // part and the job is not checked.
    EXPECT_FALSE(Apply(c.choices, part, job, error));
    EXPECT_EQ(error, c.error);
  }
}

TEST_F(KqprintSettings, TheMinimumWhitenessStartsAtZeroWhereTheMachineAllowsIt) {
  // With the mode left alone the range starts at 1 and 0 is refused, as a case above shows; mode 2
  // moves the lower end to 0.
  tables.setupMode = 2;
  OemPrivateDevmode part;
  kqprint::JobSettings job;
  std::string error;
  ASSERT_TRUE(Apply({{"min-whiteness", "0"}}, part, job, error)) << error;
  EXPECT_EQ(part.minWhiteness, 0);
}

TEST_F(KqprintSettings, TheSettingsShownAreThoseTheDriverPrintsWith) {
  OemPrivateDevmode part;
  kqprint::JobSettings job;
  std::string error;
  ASSERT_TRUE(
      Apply({{"platen", "Sleeve"}, {"two-layer-white", "on"}, {"highlight", "13"}, {"copies", "2"}}, part, job, error))
      << error;
  // Describes the part and job that Apply has just filled, so values that were not given appear as
  // well, such as the two-layer interval at 20.
  const std::string shown = kqprint::DescribeSettings(part, job, tables);
  const std::string inkVolume =
      "  --ink-volume             not used: needs colour ink alone (--ink color-only or black-only; white ink: "
      "--highlight)\n";
  // Each text ends in its line break, so a value with anything after it does not match. The order
  // of the lines and any extra lines are not checked. The print time fits the passes over the
  // default 4: 8 / 4 = 2.
  for (const std::string& line :
       {std::string("  --platen                 Sleeve\n"), std::string("  --ink                    color+white\n"),
        std::string("  --polytint               on\n"), std::string("  --highlight              13\n"),
        std::string("  --two-layer-white        on\n"), std::string("  --two-layer-interval     20\n"), inkVolume,
        std::string("  --transparent-color      off\n"), std::string("  --copies                 2\n"),
        std::string("Print time x 2, whiteness 800 %, 8 passes\n")}) {
    SCOPED_TRACE(line);
    EXPECT_NE(shown.find(line), std::string::npos) << shown;
  }
  // The driver's rules: at 1200 x 600 double printing and the pause are cleared even where the
  // part holds them.
  ASSERT_TRUE(Apply({{"ink", "color-only"}, {"resolution", "1200x600"}}, part, job, error)) << error;
  // Set straight in the part because Apply refuses --double-printing at this resolution. The
  // stored 3 must then show as not used.
  part.doublePrinting = 3;
  const std::string lowRes = kqprint::DescribeSettings(part, job, tables);
  EXPECT_NE(lowRes.find("  --double-printing        not used: needs colour ink alone (--ink color-only or "
                        "black-only) at 1200x1200\n"),
            std::string::npos)
      << lowRes;
  // 2 passes against the default 4 give x 0.5, and the 3 left in doublePrinting does not raise it.
  EXPECT_NE(lowRes.find("Print time x 0.5, whiteness 0 %, 2 passes\n"), std::string::npos) << lowRes;
}

}  // namespace
