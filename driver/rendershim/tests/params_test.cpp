/*
 * Checks how the platen table's text is read and how a page's two parameter blocks are built from
 * the driver's private settings. The table tests hand strings to ParsePlatenTable. The builder
 * tests start from default settings in part_, change the fields under test, call
 * BuildImgProcessParam and read the outcome from page_.platenParams and page_.imageParams; the
 * platen comes from a table file in a temporary driver folder, so a broken file there makes the
 * build fail. Words of the override block are set by their byte offset in the settings and take
 * effect only when both validity words are set.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "params.h"
#include "platform/registry.h"
#include "testkit/hostroot.h"
#include "testkit/platen_table.h"

namespace {

using namespace kq::rendershim;
using kq::driver::OemPrivateDevmode;

int Parse(const std::string& text, PlatenTable& table) { return ParsePlatenTable(text.data(), text.size(), table); }

// The Num line, which only blanks may separate from the first line, decides how many entries are
// read: each needs exactly five commas and a closing line feed, and whatever follows the last
// counted entry is ignored. One bad line spoils the table: entries and ids are then both empty,
// not cut short. Names hold up to 31 characters, and counts of 0 and 1000 are refused.
TEST(PlatenTableFormat, UsableAndUnusableTables) {
  struct Case {
    const char* name;
    std::string text;
    int result;
    std::size_t count;
  } cases[] = {
      {"two entries", "title\nNum: 2\n201,A,1,2,3,4\n202,B,5,6,-7,-8\n", 0, 2},
      {"blanks before Num and between entries", "t\n \r\n\tNum:1\r\n\r\n\n201,A,1,2,3,4\r\n", 0, 1},
      {"last line without line feed", "t\nNum: 2\n201,A,1,2,3,4\n202,B,5,6,7,8", kPlatenTableUnusable, 0},
      {"fewer lines than counted", "t\nNum: 3\n201,A,1,2,3,4\n202,B,5,6,7,8\n", kPlatenTableUnusable, 0},
      {"more lines than counted", "t\nNum: 2\n201,A,1,2,3,4\n202,B,5,6,7,8\n203,C,1,1,1,1\n", 0, 2},
      {"text after the entries", "t\nNum: 1\n201,A,1,2,3,4\ngarbage", 0, 1},
      {"no Num line", "t\n201,A,1,2,3,4\n", kPlatenTableUnusable, 0},
      {"Num not right after the first line", "t\nx\nNum: 1\n201,A,1,2,3,4\n", kPlatenTableUnusable, 0},
      {"count 0", "t\nNum: 0\n", kPlatenTableUnusable, 0},
      {"count 1000", "t\nNum: 1000\n201,A,1,2,3,4\n", kPlatenTableUnusable, 0},
      {"four commas", "t\nNum: 1\n201,A,1,2,3\n", kPlatenTableUnusable, 0},
      {"six commas", "t\nNum: 1\n201,A,1,2,3,4,5\n", kPlatenTableUnusable, 0},
      {"name of 31", "t\nNum: 1\n201,0123456789012345678901234567890,1,2,3,4\n", 0, 1},
      {"name of 32", "t\nNum: 1\n201,01234567890123456789012345678901,1,2,3,4\n", kPlatenTableUnusable, 0},
      {"empty file", "", kPlatenTableUnusable, 0},
      {"first line only", "title", kPlatenTableUnusable, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PlatenTable table;
    EXPECT_EQ(Parse(c.text, table), c.result);
    EXPECT_EQ(table.entries.size(), c.count);
    EXPECT_EQ(table.ids.size(), c.count);
  }
}

TEST(PlatenTableFormat, FieldsAreReadLikeAtoi) {
  PlatenTable table;
  // Leading blanks and a plus sign are accepted, and a number ends at the first character that
  // does not fit, so 12600x gives 12600 and the carriage return after -591 does no harm. An empty
  // name between two commas is valid.
  ASSERT_EQ(Parse("t\nNum: 2\n 201,16x21, 9600,12600x,-600,-591\r\n202,,+5,0,0,0\n", table), 0);
  EXPECT_EQ(table.entries[0].id, 201);
  EXPECT_STREQ(table.entries[0].name, "16x21");
  EXPECT_EQ(table.entries[0].width, 9600);
  EXPECT_EQ(table.entries[0].length, 12600);
  EXPECT_EQ(table.entries[0].offsetX, -600);
  EXPECT_EQ(table.entries[0].offsetY, -591);
  EXPECT_STREQ(table.entries[1].name, "");
  EXPECT_EQ(table.entries[1].width, 5);
  EXPECT_EQ(table.ids, (std::vector<std::int32_t>{201, 202}));
}

class ParamBuilders : public ::testing::Test {
 protected:
  void SetUp() override {
    kq::driver::SetDevmodeDefaults(&part_);
    part_.filePort = 0;
    kq::testkit::WritePlatenTable(root_.DriverFolder());
  }

  // Turns on the override block's validity words (and optionally film printing).
  void ValidOverrides(bool film) {
    // debugOverride starts at byte 0x2E8 of the settings and holds 4-byte words, so 0x2EC is index
    // 1, 0x2F0 index 2 and 0x9C8 index 440.
    part_.debugOverride[(0x2EC - 0x2E8) / 4] = 1;
    part_.debugOverride[(0x2F0 - 0x2E8) / 4] = 1;
    if (film) part_.debugOverride[(0x9C8 - 0x2E8) / 4] = 1;
  }
  // offset counts from the start of the settings, not of the array. It has to be at least 0x2E8,
  // or the unsigned subtraction wraps round, and a multiple of 4, or the division rounds it down
  // to the word it falls in.
  void SetOverrideWord(std::size_t offset, std::uint32_t value) { part_.debugOverride[(offset - 0x2E8) / 4] = value; }
  // Takes offsets of the same kind as SetOverrideWord; the text and its terminator have to fit in
  // the field at that offset.
  void SetOverrideText(std::size_t offset, const char* text) {
    std::strcpy(reinterpret_cast<char*>(&part_) + offset, text);
  }
  kq::testkit::TempHostRoot root_;
  OemPrivateDevmode part_{};
  PageParams page_{};
};

TEST_F(ParamBuilders, DefaultsGiveTheDefaultBlocks) {
  // Copied without a terminator into a zeroed block. The name is the caller's to fill in, and the
  // build must leave it as it is, as the last check on p shows.
  std::memcpy(page_.platenParams.DocumentName, "chart.png", 9);
  page_.platenId = 203;
  ASSERT_EQ(BuildImgProcessParam(page_, part_), 0);
  const QDPlatenParam& p = page_.platenParams;
  EXPECT_EQ(p.InkSet, 2);
  EXPECT_EQ(p.SpecialInkSet, 1);
  EXPECT_STREQ(p.PlatenName, "16x21");
  EXPECT_EQ(p.PlatenWidth, 9600);
  EXPECT_EQ(p.PlatenLength, 12600);
  EXPECT_EQ(p.PlatenOffsetX, -600);
  EXPECT_EQ(p.PlatenOffsetY, -591);
  EXPECT_EQ(p.CompressionMode, 1);
  EXPECT_EQ(p.CompressionThreshold, 99);
  EXPECT_EQ(p.HeadMoveMode, 1);
  EXPECT_EQ(p.WhitePasses, 1);
  EXPECT_EQ(p.FilmMode, 0);
  EXPECT_EQ(std::string(p.DocumentName, 9), "chart.png");

  const QDImgProcessParam& i = page_.imageParams;
  EXPECT_EQ(i.ResolutionXCode, 3);
  EXPECT_EQ(i.ResolutionYCode, 3);
  EXPECT_EQ(i.QualityMode, 1);
  EXPECT_EQ(i.OutputLayout, 2);
  EXPECT_EQ(i.AutoSettingEnabled, 1);
  EXPECT_EQ(i.WhiteInkUsed, 1);
  EXPECT_EQ(i.WhiteInkVersion, 1);
  EXPECT_EQ(i.InkSetCode, 2);
  EXPECT_EQ(i.ChokeX, 2);
  EXPECT_EQ(i.ChokeY, 2);
  EXPECT_EQ(i.CutWhereColour, 1);
  EXPECT_EQ(i.MaskCurveLevel, 20);
  EXPECT_EQ(i.MaskLevel, 3);
  EXPECT_EQ(i.MaskDerivedValue, 4);
  EXPECT_EQ(i.Highlight, 5);
  EXPECT_EQ(i.WhiteAmount, 400);
  EXPECT_EQ(i.WhiteStepIndex, 1);
  EXPECT_EQ(i.WhiteDitherMode, 4);
  EXPECT_EQ(i.OptionFlagA, 1);
  EXPECT_EQ(i.ColourTolerance, 31);
  EXPECT_EQ(i.Saturation, 5);
  EXPECT_EQ(i.InkReduction, 0);
  EXPECT_EQ(i.InkLimitResult, 180);
  EXPECT_EQ(i.Reserved2, 1);
  EXPECT_EQ(i.MaskMode, 0);
  EXPECT_EQ(i.SystemInfoBlock.HostKind, 3);
  EXPECT_EQ(i.TransparentColourRGB[0], 0);
}

TEST_F(ParamBuilders, OutputLayoutByPortAndMode) {
  struct Case {
    // Output mode 1 gives layout 0 on either port. With mode 0 the file port gives 1 and the other
    // port 2, and mode 2 on the file port gives 1 again.
    int filePort, outputMode, layout;
  } cases[] = {{1, 0, 1}, {0, 0, 2}, {1, 1, 0}, {0, 1, 0}, {1, 2, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.filePort << "/" << c.outputMode);
    part_.filePort = c.filePort;
    part_.outputMode = c.outputMode;
    ASSERT_EQ(BuildImgProcessParam(page_, part_), 0);
    EXPECT_EQ(page_.imageParams.OutputLayout, c.layout);
    EXPECT_EQ(page_.imageParams.MaskMode, c.outputMode);
  }
}

TEST_F(ParamBuilders, ResolutionCodes) {
  struct Case {
    // Settings 1 and 4 share both codes and differ only in quality; 2 and 3 change the Y code
    // alone, to 4 and 0.
    int resolution, x, y, quality;
  } cases[] = {{1, 3, 3, 1}, {2, 3, 4, 1}, {3, 3, 0, 1}, {4, 3, 3, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.resolution);
    part_.resolution = c.resolution;
    ASSERT_EQ(BuildImgProcessParam(page_, part_), 0);
    EXPECT_EQ(page_.imageParams.ResolutionXCode, c.x);
    EXPECT_EQ(page_.imageParams.ResolutionYCode, c.y);
    EXPECT_EQ(page_.imageParams.QualityMode, c.quality);
  }
}

TEST_F(ParamBuilders, TransparentColourAndInkSets) {
  part_.transparentOn = 1;
  part_.transparentColor = 0x00332211;  // COLORREF: R 0x11, G 0x22, B 0x33
  part_.blackBackground = 1;
  ASSERT_EQ(BuildImgProcessParam(page_, part_), 0);
  EXPECT_EQ(page_.imageParams.TransparentColourOn, 1);
  EXPECT_EQ(page_.imageParams.TransparentColourRGB[0], 0x11);
  EXPECT_EQ(page_.imageParams.TransparentColourRGB[1], 0x22);
  EXPECT_EQ(page_.imageParams.TransparentColourRGB[2], 0x33);
  EXPECT_EQ(page_.imageParams.InkSetCode, 1);

  // transparentOn and blackBackground are still set from above: printing without white ink
  // outweighs both, giving ink set 3 and switching the transparent colour off.
  part_.noWhiteInk = 1;  // colour only
  ASSERT_EQ(BuildImgProcessParam(page_, part_), 0);
  EXPECT_EQ(page_.imageParams.InkSetCode, 3);
  EXPECT_EQ(page_.imageParams.WhiteInkUsed, 0);
  EXPECT_EQ(page_.imageParams.WhiteDitherMode, 2);
  EXPECT_EQ(page_.imageParams.TransparentColourOn, 0);
}

TEST_F(ParamBuilders, PlatenFromTheTableAndTheDefault) {
  page_.platenId = 201;
  ASSERT_EQ(BuildImgProcessParam(page_, part_), 0);
  EXPECT_STREQ(page_.platenParams.PlatenName, "14x16");
  EXPECT_EQ(page_.platenParams.PlatenWidth, 8400);
  EXPECT_EQ(page_.platenParams.PlatenOffsetY, -400);

  page_.platenId = 299;  // not listed: the built-in platen, no error
  ASSERT_EQ(BuildImgProcessParam(page_, part_), 0);
  EXPECT_STREQ(page_.platenParams.PlatenName, "16x21");
  EXPECT_EQ(page_.platenParams.PlatenLength, 12600);

  root_.WriteFile("Windows/System32/spool/drivers/x64/3/KQV6PT.qdpi",
                  "t\nNum: 2\n205,First,1,2,3,4\n205,Second,5,6,7,8\n");
  // The build sees the replaced file, so the table is read again and not kept from the calls
  // before; of two lines with the same id the first one counts.
  page_.platenId = 205;
  ASSERT_EQ(BuildImgProcessParam(page_, part_), 0);
  EXPECT_STREQ(page_.platenParams.PlatenName, "First");
}

TEST_F(ParamBuilders, UnusableOrMissingTableFailsThePage) {
  // The missing line feed makes the whole file unusable. Unlike a platen id that is not listed,
  // this fails the build, and a missing file gives the same code.
  root_.WriteFile("Windows/System32/spool/drivers/x64/3/KQV6PT.qdpi", "t\nNum: 1\n205,First,1,2,3,4");
  EXPECT_EQ(BuildImgProcessParam(page_, part_), kPlatenTableUnusable);
  std::filesystem::remove(root_.DriverFolder() / "KQV6PT.qdpi");
  EXPECT_EQ(BuildImgProcessParam(page_, part_), kPlatenTableUnusable);
}

TEST_F(ParamBuilders, HeightFromThePart) {
  part_.heightSet = 1;
  part_.heightIndex = 6;
  ASSERT_EQ(BuildImgProcessParam(page_, part_), 0);
  EXPECT_EQ(page_.platenParams.PlatenHeightSet, 1);
  EXPECT_EQ(page_.platenParams.PlatenHeightValue, 6);
}

TEST_F(ParamBuilders, FilmPrintingUsesFilmValuesAfterGarmentNormalising) {
  ValidOverrides(true);
  part_.twoLayerWhite = 1;  // cleared by the film rules only if the normaliser saw film; it does not
  ASSERT_EQ(BuildImgProcessParam(page_, part_), 0);
  EXPECT_EQ(page_.platenParams.FilmMode, 2);
  EXPECT_EQ(page_.imageParams.FastMode, 1);
  // (The film whiteness is replaced by the block's own white amount, which the overrides
  // apply along with film printing.)
  EXPECT_EQ(page_.imageParams.WhiteAmount, 0);
  EXPECT_EQ(page_.imageParams.MaskDerivedValue, 4);  // film pass count at 1200 x 1200
  EXPECT_EQ(page_.imageParams.TwoLayerWhiteOn, 1);
}

TEST_F(ParamBuilders, AValidBlockAppliesOnAnyMachine) {
  ValidOverrides(false);
  SetOverrideWord(0x2F8, 4);
  SetOverrideText(0x318, "C:\\Windows\\System32\\spool\\drivers\\x64\\3\\own.qdc");
  SetOverrideWord(0x728, 1);
  SetOverrideWord(0x8B4, 2);
  ASSERT_EQ(BuildImgProcessParam(page_, part_), 0);
  EXPECT_EQ(page_.imageParams.HalftoneType, 4);
  EXPECT_STREQ(page_.imageParams.CalibrationTablePath, "C:\\Windows\\System32\\spool\\drivers\\x64\\3\\own.qdc");
  EXPECT_EQ(page_.platenParams.ChecksumMode, 1);
  EXPECT_EQ(page_.platenParams.NoLayerFlags, 2);
  // None of the words set above is meant for this field: a valid block is enough to turn the
  // default 1 into 0.
  EXPECT_EQ(page_.imageParams.AutoSettingEnabled, 0);
  EXPECT_EQ(page_.platenParams.FilmMode, 0);
}

// Every file the block names is read only from the driver folder; one named anywhere else
// (after ".." and links) is dropped, the plane file and the diffusion-parameter file with their
// switches.
TEST_F(ParamBuilders, FilesOfTheBlockOutsideTheDriverFolderAreNotOpened) {
  root_.WriteFile("Windows/System32/spool/drivers/x64/3/planes.bin", "planes");
  // The same file name exists inside and outside the driver folder, and the two links lie inside
  // it but lead out: the check has to follow links before it compares places.
  root_.WriteFile("Temp/planes.bin", "elsewhere");
  std::filesystem::create_symlink(root_.path() / "Temp/planes.bin", root_.DriverFolder() / "link.bin");
  std::filesystem::create_directory_symlink(root_.path() / "Temp", root_.DriverFolder() / "linked");
  struct Case {
    // The place decides, not whether the file exists: not-there.bin is kept. Forward slashes and a
    // .. that stays inside are accepted; the folder itself and a bare relative name are dropped.
    const char* path;
    bool kept;
  } cases[] = {
      {"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\planes.bin", true},
      {"C:/Windows/System32/spool/drivers/x64/3/planes.bin", true},
      {"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\not-there.bin", true},
      {"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\sub\\..\\planes.bin", true},
      {"C:\\Temp\\planes.bin", false},
      {"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\..\\..\\..\\..\\..\\Temp\\planes.bin", false},
      {"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\link.bin", false},
      {"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\linked\\planes.bin", false},
      {"C:\\Windows\\System32\\spool\\drivers\\x64\\3", false},
      {"planes.bin", false},
  };
  ValidOverrides(false);
  SetOverrideWord(0x7A4, 1);
  SetOverrideWord(0x8B8, 1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    for (std::size_t offset : {0x318u, 0x520u, 0x624u, 0x7B0u, 0x8BCu}) SetOverrideText(offset, c.path);
    ASSERT_EQ(BuildImgProcessParam(page_, part_), 0);
    // A dropped path leaves the field empty rather than falling back to the driver's own table,
    // which is named when no override applies.
    EXPECT_STREQ(page_.imageParams.CalibrationTablePath, c.kept ? c.path : "");
    EXPECT_STREQ(page_.imageParams.ColourLutPath, c.kept ? c.path : "");
    EXPECT_STREQ(page_.imageParams.ImproveTablePath, c.kept ? c.path : "");
    EXPECT_EQ(page_.imageParams.PlaneFileEnabled, c.kept ? 1 : 0);
    EXPECT_STREQ(page_.imageParams.PlaneFilePath, c.kept ? c.path : "");
    EXPECT_EQ(page_.imageParams.EdParamFileEnabled, c.kept ? 1 : 0);
    EXPECT_STREQ(page_.imageParams.EdParamFilePath, c.kept ? c.path : "");
    EXPECT_EQ(page_.imageParams.AutoSettingEnabled, 0) << "the rest of the block applies";
  }
}

TEST_F(ParamBuilders, OverrideBlockWithoutBothValidityWordsIsIgnored) {
  // Only one of the two validity words is set, so the film and halftone words after it must have
  // no effect.
  SetOverrideWord(0x2EC, 1);
  SetOverrideWord(0x9C8, 1);
  SetOverrideWord(0x2F8, 4);
  ASSERT_EQ(BuildImgProcessParam(page_, part_), 0);
  EXPECT_EQ(page_.imageParams.HalftoneType, 0);
  EXPECT_EQ(page_.platenParams.FilmMode, 0);
  EXPECT_EQ(page_.imageParams.AutoSettingEnabled, 1);
}

TEST_F(ParamBuilders, OverrideValues) {
  ValidOverrides(false);
  SetOverrideWord(0x310, 0);  // an ink limit of 0 keeps the built value
  float level = 0.75f;
  std::uint32_t bits;
  // The block stores plain words, so the float goes in by its bit pattern; 0.75f has to come out
  // unchanged.
  std::memcpy(&bits, &level, 4);
  SetOverrideWord(0x314, bits);
  // Each colour word gives its lowest byte only: 0x1AB becomes 0xAB.
  SetOverrideWord(0x78C, 0x1AB);
  SetOverrideWord(0x790, 0x2CD);
  SetOverrideWord(0x794, 0x3EF);
  SetOverrideWord(0x9C0, 0x7F);
  part_.mask = 5;
  // A table in the driver folder whose name runs on without a terminator through its whole area.
  const char folder[] = "C:\\Windows\\System32\\spool\\drivers\\x64\\3\\";
  // The area is 0x520 - 0x318 = 520 bytes, all filled. The folder is copied over its start without
  // the literal's terminator, so the path still lies in the driver folder and is kept, but no zero
  // byte ends it before the next field.
  std::memset(reinterpret_cast<char*>(&part_) + 0x318, 'p', 0x520 - 0x318);
  std::memcpy(reinterpret_cast<char*>(&part_) + 0x318, folder, sizeof folder - 1);
  ASSERT_EQ(BuildImgProcessParam(page_, part_), 0);
  EXPECT_EQ(page_.imageParams.InkLimitResult, 180);
  EXPECT_EQ(page_.imageParams.InkLevelResult, 0.75f);
  EXPECT_EQ(page_.imageParams.TransparentColourRGB[0], 0xAB);
  EXPECT_EQ(page_.imageParams.TransparentColourRGB[1], 0xCD);
  EXPECT_EQ(page_.imageParams.TransparentColourRGB[2], 0xEF);
  EXPECT_EQ(page_.imageParams.ChannelMask, 0x7F);
  EXPECT_EQ(page_.imageParams.MaskCurveLevel, 40);
  EXPECT_EQ(std::strlen(page_.imageParams.CalibrationTablePath), 259u);  // cut to the field, terminated
}

}  // namespace
