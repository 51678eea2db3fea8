// Job setup: table-file names, the AutoSetting step and the print-mode lookup.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "codes.h"
#include "jobsetup.h"
#include "test_blocks.h"
#include "testkit/hostroot.h"
#include "testkit/tables.h"

namespace {

using namespace kq::raster;
using kq::raster::testing::PlainParam;
using kq::raster::testing::PlainPlaten;

// Checks job setup from the parameter blocks to the print groups. The name functions turn block
// flags into table-file names; RunJobSetup writes such paths into the image block, then reads the
// AutoSetting file from a temporary host root to fill in the ink limit and level. LookupPrintMode
// picks a row of the print-mode table by resolution, dither mode and white amount, writes the
// row's amount and scales back into the block and returns the groups to print. Both change the
// block they are given, so a test that reuses a block carries earlier results and settings along.
constexpr int kNoPrintMode = -26;

// Runs 6,912 flag combinations and collects the names in sets, so the many combinations that share
// a name count once. Comparing whole sets fails in both directions: on a name nobody knows and on
// a known name that no combination reaches.
TEST(TableNames, EveryFlagCombinationGivesExactlyTheKnownNames) {
  std::set<std::string> qdc, qdl, qda;
  for (int white : {0, 1})
    for (int x : {0, 3, 4})
      for (int y : {0, 3, 4})
        for (int special : {0, 1, 2})
          for (int off : {0, 1})
            for (int inkSetCode : {0, 1, 2, 3})
              for (int film : {0, 2})
                for (int version : {0, 1})
                  for (int nat : {0, 1})
                    for (int nb : {0, 1}) {
                      QDImgProcessParam p = PlainParam();
                      QDPlatenParam pl = PlainPlaten();
                      p.WhiteInkUsed = white;
                      p.ResolutionXCode = x;
                      p.ResolutionYCode = y;
                      pl.SpecialInkSet = special;
                      p.CmyOffTables = off;
                      p.InkSetCode = inkSetCode;
                      pl.FilmMode = film;
                      p.WhiteInkVersion = version;
                      p.NaturalColour = nat;
                      p.NonBleed = nb;
                      qdc.insert(CalibrationTableName(p, pl));
                      qdl.insert(ColourLutName(p, pl));
                      // The AutoSetting name depends on the image block alone, so the platen flags
                      // cannot change it.
                      qda.insert(AutoSettingFileName(p));
                    }
  const auto& knownQdc = kq::testkit::CalibrationTableNames();
  const auto& knownQdl = kq::testkit::ColourLutNames();
  const auto& knownQda = kq::testkit::AutoSettingFileNames();
  // Fixes the lengths of the reference lists, so that a list and the code cannot lose the same
  // name together unnoticed.
  EXPECT_EQ(knownQdc.size(), 34u);
  EXPECT_EQ(knownQdl.size(), 37u);
  EXPECT_EQ(qdc, std::set<std::string>(knownQdc.begin(), knownQdc.end()));
  EXPECT_EQ(qdl, std::set<std::string>(knownQdl.begin(), knownQdl.end()));
  EXPECT_EQ(qda, std::set<std::string>(knownQda.begin(), knownQda.end()));
}

// The cases are filled by position and the flags are all ints, so a new or moved field shifts the
// values of each row without a compile error.
struct NameCase {
  const char* what;
  int white, x, y, special, off, inkSetCode, film, version, nat, nb;
  const char* qdc;
  const char* qdl;
};

// Shows which flag wins where several are set. The row code changes the calibration name (HR06, HR
// or HR09) but leaves the colour table at HR. Ink set code 2 gives the CMYK names even with the
// off flag set, film mode displaces NONBLEED, and at 600 dpi the white names ignore the special
// ink.
TEST(TableNames, WorkedCases) {
  const NameCase cases[] = {
      {"colour only, 600 dpi", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "KQV6PTC_PT.qdc", "KQV6PTN_CO.qdl"},
      {"colour only, HR, 600 rows, JN", 0, 3, 0, 2, 0, 0, 0, 0, 0, 0, "KQV6PTC_HR06_JNPT.qdc", "KQV6PTN_HR_JNCO.qdl"},
      {"colour only, HR, PT natural", 0, 3, 3, 1, 0, 0, 0, 0, 1, 0, "KQV6PTC_HR_PTPT.qdc",
       "KQV6PTN_HR_PTCO_NATURAL.qdl"},
      {"white CMYK, HR09, PT", 1, 3, 4, 1, 0, 2, 0, 1, 0, 0, "KQV6PTN_HR09_WPTCMYK.qdc", "KQV6PTN_HR_WPTCMYK_W1.qdl"},
      {"white CMYK, HR, PT film natural", 1, 3, 3, 1, 0, 2, 2, 0, 1, 1, "KQV6PTN_HR_WPTCMYK_DTF.qdc",
       "KQV6PTN_HR_WPTCMYK_NATURAL_DTF_W0.qdl"},
      {"white CMYK, HR, none, film", 1, 3, 3, 0, 0, 2, 2, 1, 0, 0, "KQV6PTN_HR_WCMYK_DTF.qdc",
       "KQV6PTN_HR_WCMYK_DTF_W1.qdl"},
      {"white CMYK, HR, PT non-bleed", 1, 3, 3, 1, 0, 2, 0, 0, 0, 1, "KQV6PTN_HR_WPTCMYK.qdc",
       "KQV6PTN_HR_WPTCMYK_NONBLEED_W0.qdl"},
      {"white CMYK, 600 dpi", 1, 0, 0, 1, 1, 2, 0, 0, 0, 0, "KQV6PTN_WCMYK.qdc", "KQV6PTN_WCMYK.qdl"},
      {"white CMY off by flag, HR", 1, 3, 3, 0, 1, 1, 0, 0, 0, 0, "KQV6PTN_HR_WCMY_OFF.qdc", "KQV6PTN_HR_WCMY_OFF.qdl"},
      {"white CMY off by ink set, 600", 1, 0, 0, 0, 0, 3, 0, 0, 0, 0, "KQV6PTN_WCMY_OFF.qdc", "KQV6PTN_WCMY_OFF.qdl"},
      {"white CMY, HR, JN", 1, 3, 3, 2, 0, 1, 0, 0, 0, 0, "KQV6PTN_HR_WJNCMY.qdc", "KQV6PTN_HR_WJNCMY.qdl"},
      {"white CMY, HR06, PT natural non-bleed", 1, 3, 0, 1, 0, 0, 0, 1, 1, 1, "KQV6PTN_HR06_WPTCMY.qdc",
       "KQV6PTN_HR_WPTCMY_NATURAL_NONBLEED_W1.qdl"},
      {"white CMY, HR09, none", 1, 3, 4, 0, 0, 0, 0, 0, 0, 0, "KQV6PTN_HR09_WCMY.qdc", "KQV6PTN_HR_WCMY_W0.qdl"},
      {"white CMY, 600 dpi", 1, 4, 0, 1, 0, 0, 0, 0, 0, 0, "KQV6PTN_WCMY.qdc", "KQV6PTN_WCMY.qdl"},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.what);
    QDImgProcessParam p = PlainParam();
    QDPlatenParam pl = PlainPlaten();
    p.WhiteInkUsed = c.white;
    p.ResolutionXCode = c.x;
    p.ResolutionYCode = c.y;
    pl.SpecialInkSet = c.special;
    p.CmyOffTables = c.off;
    p.InkSetCode = c.inkSetCode;
    pl.FilmMode = c.film;
    p.WhiteInkVersion = c.version;
    p.NaturalColour = c.nat;
    p.NonBleed = c.nb;
    EXPECT_EQ(CalibrationTableName(p, pl), c.qdc);
    EXPECT_EQ(ColourLutName(p, pl), c.qdl);
  }
}

TEST(TableNames, AutoSettingFileByResolutionAndInks) {
  QDImgProcessParam p = PlainParam();
  // Only code 3 selects the HR files; code 4 shares the plain file.
  p.ResolutionXCode = 4;
  EXPECT_EQ(AutoSettingFileName(p), "KQV6PT.qda");
  p.ResolutionXCode = 3;
  p.WhiteInkUsed = 0;
  EXPECT_EQ(AutoSettingFileName(p), "KQV6PT_HR.qda");
  p.WhiteInkUsed = 1;
  p.InkSetCode = 2;
  EXPECT_EQ(AutoSettingFileName(p), "KQV6PT_HR_WCMYK.qda");
  p.InkSetCode = 3;
  EXPECT_EQ(AutoSettingFileName(p), "KQV6PT_HR_W.qda");
}

// GoogleTest builds a new fixture for each test, so each starts with its own host root and no file
// left from another.
class JobSetupTest : public ::testing::Test {
 protected:
  // Ends in a slash because the file name is appended directly; the expected paths below keep this
  // mix of separators as it is.
  std::string Folder() const { return "C:\\Windows\\System32/spool/drivers/x64/3/"; }
  // The default name is the file that job setup looks for with the plain blocks; a test that
  // changes resolution or inks must pass the matching name.
  void WriteRecord(const std::string& bytes, const std::string& name = "KQV6PT.qda") {
    root_.WriteFile("Windows/System32/spool/drivers/x64/3/" + name, bytes);
  }
  kq::testkit::TempHostRoot root_;
};

TEST_F(JobSetupTest, SetsPathsHalftoneAndLimitsFromTheFile) {
  kq::testkit::AutoSettingValues v;
  v.baseLimit = 3600;
  // The ink reduction is the index into the levels, so a reduction of 3 must bring back this
  // value.
  v.levels[3] = 0.625f;
  WriteRecord(kq::testkit::AutoSettingRecord(v));
  QDImgProcessParam p = PlainParam();
  QDPlatenParam pl = PlainPlaten();
  p.InkReduction = 3;
  // Starts at a value other than zero so that the clearing by the setup shows.
  p.Reserved1 = 77;
  p.HalftoneType = 2;
  ASSERT_TRUE(RunJobSetup(p, pl, Folder()).ok());
  EXPECT_EQ(p.HalftoneType, 6);
  EXPECT_EQ(p.Reserved1, 0);
  EXPECT_STREQ(p.ImproveTablePath, "C:\\Windows\\System32/spool/drivers/x64/3/KQV6PTN.qdia");
  EXPECT_STREQ(p.ColourLutPath, "C:\\Windows\\System32/spool/drivers/x64/3/KQV6PTN_WCMY.qdl");
  EXPECT_STREQ(p.CalibrationTablePath, "C:\\Windows\\System32/spool/drivers/x64/3/KQV6PTN_WCMY.qdc");
  EXPECT_EQ(p.InkLimitResult, 2520);  // (10 - 3) x 3600 / 10
  EXPECT_FLOAT_EQ(p.InkLevelResult, 0.625f);

  // Film mode turns the halftone type to 5, whatever type the block held before; here it holds the
  // 6 of the first run.
  pl.FilmMode = 2;
  ASSERT_TRUE(RunJobSetup(p, pl, Folder()).ok());
  EXPECT_EQ(p.HalftoneType, 5);
}

TEST_F(JobSetupTest, InkReductionOutsideTheLevelsKeepsTheLevel) {
  kq::testkit::AutoSettingValues v;
  // Not a multiple of ten, so that the division leaves a remainder and the rounding can be seen.
  v.baseLimit = 3601;
  WriteRecord(kq::testkit::AutoSettingRecord(v));
  QDImgProcessParam p = PlainParam();
  QDPlatenParam pl = PlainPlaten();
  // A marker that is set once and must survive the runs: a reduction without a level of its own
  // leaves the field untouched, while the limit is still computed.
  p.InkLevelResult = 1.5f;
  p.InkReduction = 10;
  ASSERT_TRUE(RunJobSetup(p, pl, Folder()).ok());
  EXPECT_EQ(p.InkLimitResult, 0);
  EXPECT_FLOAT_EQ(p.InkLevelResult, 1.5f);
  p.InkReduction = -1;
  ASSERT_TRUE(RunJobSetup(p, pl, Folder()).ok());
  EXPECT_EQ(p.InkLimitResult, 3961);  // 11 x 3601 / 10, toward zero
  EXPECT_FLOAT_EQ(p.InkLevelResult, 1.5f);
  p.InkReduction = 12;
  ASSERT_TRUE(RunJobSetup(p, pl, Folder()).ok());
  // The negative result tells truncation from rounding down, which would give -721.
  EXPECT_EQ(p.InkLimitResult, -720);  // -2 x 3601 / 10 = -720.2, toward zero
}

TEST_F(JobSetupTest, FixedSettingTakesTheFixedValues) {
  kq::testkit::AutoSettingValues v;
  v.fixedLimit = 2999;
  v.fixedLevel = 0.5f;
  WriteRecord(kq::testkit::AutoSettingRecord(v));
  QDImgProcessParam p = PlainParam();
  QDPlatenParam pl = PlainPlaten();
  p.AutoSettingFixed = 1;
  // Must have no effect: scaled by this reduction, 2999 would become 6 x 2999 / 10 = 1799.
  p.InkReduction = 4;
  ASSERT_TRUE(RunJobSetup(p, pl, Folder()).ok());
  EXPECT_EQ(p.InkLimitResult, 2999);
  EXPECT_FLOAT_EQ(p.InkLevelResult, 0.5f);
}

// A file that is absent gives -522, one with the wrong content -521. The record is 160 bytes long
// and bytes after it are ignored. The names that are one character short and one too long catch a
// comparison that stops at the shorter text.
TEST_F(JobSetupTest, BadAutoSettingFilesFailAndLeaveThePathsSet) {
  kq::testkit::AutoSettingValues good;
  kq::testkit::AutoSettingValues badVersion;
  badVersion.version = 4;
  kq::testkit::AutoSettingValues badName;
  badName.name = "Quodrini AutoSetting Fil";
  kq::testkit::AutoSettingValues longName;
  longName.name = "Quodrini AutoSetting FileX";
  struct Case {
    const char* what;
    bool present;
    std::string bytes;
    int code;
  } cases[] = {
      {"missing file", false, "", -522},
      {"short by one byte", true, kq::testkit::AutoSettingRecord(good).substr(0, 159), -521},
      {"empty file", true, "", -521},
      {"version 4", true, kq::testkit::AutoSettingRecord(badVersion), -521},
      {"name cut short", true, kq::testkit::AutoSettingRecord(badName), -521},
      {"name too long", true, kq::testkit::AutoSettingRecord(longName), -521},
      {"longer file is fine", true, kq::testkit::AutoSettingRecord(good) + "extra", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Removes the record of the case before, so that the cases do not depend on their order;
    // removing a file that is not there is no error.
    std::filesystem::remove(root_.DriverFolder() / "KQV6PT.qda");
    if (c.present) WriteRecord(c.bytes);
    QDImgProcessParam p = PlainParam();
    QDPlatenParam pl = PlainPlaten();
    EXPECT_EQ(RunJobSetup(p, pl, Folder()).code(), c.code);
    // Checked for the failing cases too: the paths are set even when the AutoSetting file is
    // refused.
    EXPECT_STREQ(p.ColourLutPath, "C:\\Windows\\System32/spool/drivers/x64/3/KQV6PTN_WCMY.qdl");
    EXPECT_STREQ(p.ImproveTablePath, "C:\\Windows\\System32/spool/drivers/x64/3/KQV6PTN.qdia");
  }
}

TEST(PrintModeTable, HasItsRowsAndEndRow) {
  EXPECT_EQ(kPrintModeRowCount, 120);
  // The row after the last real one, index 120, marks the end with -1 in its first column.
  EXPECT_EQ(kPrintModeTable[120][0], -1);
}

// Inputs first, then the expected outcome. For a refused lookup the last three fields are
// placeholders and are not compared.
struct ModeCase {
  const char* what;
  int whiteUsed, y, amount, dither, pauseOn, twoLayer, inkSet;
  int code;       // 0 or -26
  int rowAmount;  // column 4 of the chosen row
  int groupCount;
  int tagTotal;
};

// The same amount can land on different rows because each dither mode has its own steps: 450 fits
// exactly in mode 3, but goes up to 500 in mode 4 and to 800 in mode 2. An amount above the last
// step is refused rather than lowered to it, as 801 shows. The group count and the tag total are
// separate figures: two layers of 800 at 600 rows give 2 groups and a total of 4.
TEST(PrintModeLookup, PicksTheFirstRowAtOrAboveTheAmount) {
  const ModeCase cases[] = {
      {"450 in mode 3 takes the 450 row", 1, 3, 450, 3, 0, 0, 2, 0, 450, 1, 1},
      {"450 in mode 4 takes the 500 row", 1, 3, 450, 4, 0, 0, 2, 0, 500, 1, 1},
      {"450 in mode 2 takes the 800 row", 1, 3, 450, 2, 0, 0, 2, 0, 800, 1, 1},
      {"801 at 1,200 rows has no row", 1, 3, 801, 3, 0, 0, 2, kNoPrintMode, 0, 0, 0},
      {"200 at 600 rows", 1, 0, 200, 2, 0, 0, 2, 0, 200, 1, 1},
      {"201 at 600 rows takes 400", 1, 0, 201, 2, 0, 0, 2, 0, 400, 1, 1},
      {"two layers at 900 rows", 1, 4, 900, 2, 0, 1, 2, 0, 900, 3, 3},
      {"two layers, 800 at 600 rows", 1, 0, 800, 2, 0, 1, 2, 0, 800, 2, 4},
      {"pause with colour adds the colour group", 1, 0, 600, 3, 1, 0, 2, 0, 600, 3, 3},
      {"white only pauses without a colour group", 1, 0, 600, 3, 0, 0, 1, 0, 600, 2, 2},
      {"no white matches up to 9,999", 0, 4, 9999, 4, 0, 0, 0, 0, 9999, 1, 1},
      {"no white above 9,999", 0, 4, 10000, 4, 0, 0, 0, kNoPrintMode, 0, 0, 0},
      {"dither mode without rows", 1, 0, 200, 5, 0, 0, 2, kNoPrintMode, 0, 0, 0},
      {"resolution without rows", 1, 2, 200, 2, 0, 0, 2, kNoPrintMode, 0, 0, 0},
  };
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(c.what);
    QDImgProcessParam p = PlainParam();
    QDPlatenParam pl = PlainPlaten();
    p.WhiteInkUsed = c.whiteUsed;
    p.ResolutionYCode = c.y;
    p.WhiteAmount = c.amount;
    p.WhiteDitherMode = c.dither;
    p.PauseOn = c.pauseOn;
    p.TwoLayerWhiteOn = c.twoLayer;
    pl.InkSet = c.inkSet;
    auto mode = LookupPrintMode(p, pl);
    EXPECT_EQ(mode.code(), c.code);
    // A refused lookup has no mode to read.
    if (!mode.ok()) continue;
    // The chosen amount comes back through the parameter block, not through the returned mode.
    EXPECT_EQ(p.WhiteRowAmount, c.rowAmount);
    EXPECT_EQ(mode->groupCount, c.groupCount);
    EXPECT_EQ(mode->tagTotal, c.tagTotal);
  }
}

TEST(PrintModeLookup, WritesTheWhiteScalesIntoTheCopy) {
  QDImgProcessParam p = PlainParam();
  QDPlatenParam pl = PlainPlaten();
  p.WhiteAmount = 300;
  // The index stands for an amount of white, which is then scaled against the row's 400 and not
  // against the 300 asked for.
  p.WhiteStepIndex = 2;  // 200
  auto mode = LookupPrintMode(p, pl);
  ASSERT_TRUE(mode.ok());
  EXPECT_EQ(p.WhiteRowAmount, 400);
  EXPECT_EQ(p.WhiteUnits, 2);
  EXPECT_EQ(p.WhiteScale, 48960);      // 300 x 65,280 / 400
  EXPECT_EQ(p.WhiteStepScale, 32640);  // min(200, 300) x 65,280 / 400

  p.FastMode = 1;
  p.WhiteStepIndex = 0;  // 50
  ASSERT_TRUE(LookupPrintMode(p, pl).ok());
  EXPECT_EQ(p.WhiteStepScale, 8160);  // 50 x 65,280 / 400
  // With fast mode still on, step index 3 is refused with the same code as an amount without a
  // row.
  p.WhiteStepIndex = 3;
  EXPECT_EQ(LookupPrintMode(p, pl).code(), kNoPrintMode);
}

TEST(PrintModeLookup, GroupsOfTheLayers) {
  QDImgProcessParam p = PlainParam();
  QDPlatenParam pl = PlainPlaten();

  // One white layer, no pause, colour printed: one group that prints white and colour.
  auto one = LookupPrintMode(p, pl);
  ASSERT_TRUE(one.ok());
  // Stops the test before the group indexing below if the count is wrong.
  ASSERT_EQ(one->groupCount, 1);
  EXPECT_EQ(one->groups[0].colourGroup, 1);
  EXPECT_EQ(one->groups[0].whiteChannelA, 6);
  // -1 stands for no channel.
  EXPECT_EQ(one->groups[0].whiteChannelB, -1);
  EXPECT_EQ(one->groups[0].whitePairFlag, 0);

  // 600 with a pause: 6/6 then 6/-1, then the colour group.
  p.WhiteAmount = 600;
  p.PauseOn = 1;
  auto paused = LookupPrintMode(p, pl);
  ASSERT_TRUE(paused.ok());
  ASSERT_EQ(paused->groupCount, 3);
  EXPECT_EQ(paused->groups[0].colourGroup, 0);
  EXPECT_EQ(paused->groups[0].whitePairFlag, 2);
  // A pair that uses channel 6 twice is stored with an empty second channel; only the pair flag of
  // 2 sets it apart from the single 6 of the next group.
  EXPECT_EQ(paused->groups[0].whiteChannelB, -1);
  EXPECT_EQ(paused->groups[1].colourGroup, 0);
  EXPECT_EQ(paused->groups[1].whitePairFlag, 0);
  EXPECT_EQ(paused->groups[2].colourGroup, 1);
  // The colour group comes after the white ones and carries no white itself.
  EXPECT_EQ(paused->groups[2].whiteChannelA, -1);
  EXPECT_EQ(paused->groups[2].groupTag, 1);

  // Without white: one group without white channels.
  p.WhiteInkUsed = 0;
  pl.InkSet = 0;
  auto none = LookupPrintMode(p, pl);
  ASSERT_TRUE(none.ok());
  ASSERT_EQ(none->groupCount, 1);
  EXPECT_EQ(none->groups[0].colourGroup, 1);
  EXPECT_EQ(none->groups[0].whiteChannelA, -1);

  // Two-layer white at 1,200 rows with levels: the 1,200-row level rows keep their level.
  p = PlainParam();
  // The image block was reset just above, so the pause and the amount of 600 from the earlier
  // steps no longer apply.
  p.ResolutionYCode = 3;
  p.WhiteDitherMode = 3;
  p.WhiteAmount = 550;
  auto level = LookupPrintMode(p, pl);
  ASSERT_TRUE(level.ok());
  EXPECT_EQ(level->groups[0].groupLevel, 3);
}

// The pair flag is 2 for 6/6 and for 6/7 alike, so WhiteKind needs the second channel as well to
// tell kind 2 from kind 3. Without a first channel the second is dropped: -1/6 is stored as -1/-1
// and counts as no white.
TEST(GroupRecords, FillAndWhiteKind) {
  struct Case {
    int a, b;
    int wantA, wantB, wantPair, kind;
  } cases[] = {
      {-1, 6, -1, -1, 0, 0},
      {6, -1, 6, -1, 0, 1},
      {6, 6, 6, -1, 2, 2},
      {6, 7, 6, 7, 2, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.a << "/" << c.b);
    // The tag, 2, and the level, 3, differ from each other and from the first argument, so swapped
    // arguments would show in the last two checks.
    GroupRecord g = MakeGroupRecord(1, 2, 3, c.a, c.b);
    EXPECT_EQ(g.whiteChannelA, c.wantA);
    EXPECT_EQ(g.whiteChannelB, c.wantB);
    EXPECT_EQ(g.whitePairFlag, c.wantPair);
    EXPECT_EQ(WhiteKind(g), c.kind);
    EXPECT_EQ(g.groupTag, 2);
    EXPECT_EQ(g.groupLevel, 3);
  }
}

}  // namespace
