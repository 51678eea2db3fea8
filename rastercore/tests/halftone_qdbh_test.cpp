// The `.qdbh` parameter files: line rules, comments, missing and malformed values, the keys
// and where their files are found, and the built-in defaults.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "halftone/ed_params.h"
#include "testkit/hostroot.h"
#include "testkit/qdbh.h"

namespace kq::raster::halftone {
namespace {

using Record = std::array<int16_t, kEdParamCount>;
// Value-initialised, so all eight values are 0: what a record holds when its line gives no number.
const Record kZero{};

// The values differ from record to record, so one stored in the wrong slot shows up. The last line
// holds the globals in the order mAdd, mSplit, sHi, sLo. Tests below find it by searching for
// "100,", which must therefore occur nowhere else, and append to the text, which must therefore
// end in a line break.
const char* const kEightLines =
    "1,2,3,4,5,6,7,8\n"
    "11,12,13,14,15,16,17,18\n"
    "21,22,23,24,25,26,27,28\n"
    "31,32,33,34,35,36,37,38\n"
    "41,42,43,44,45,46,47,48\n"
    "51,52,53,54,55,56,57,58\n"
    "61,62,63,64,65,66,67,68\n"
    "100,90,4,6\n";

TEST(HalftoneQdbh, EightLinesGiveSevenRecordsAndTheGlobals) {
  const EdParams p = ParseEdParams(kEightLines);
  EXPECT_EQ(p.records[0], (Record{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(p.records[3], (Record{31, 32, 33, 34, 35, 36, 37, 38}));
  EXPECT_EQ(p.records[6], (Record{61, 62, 63, 64, 65, 66, 67, 68}));
  EXPECT_EQ(p.mAdd, 100);
  EXPECT_EQ(p.mSplit, 90);
  EXPECT_EQ(p.sHi, 4);
  EXPECT_EQ(p.sLo, 6);
}

// Slots go by line number, not by how many records were read: the third line yields nothing, and
// the fourth still lands in records[3].
TEST(HalftoneQdbh, CommentLineUsesUpItsRecordsSlot) {
  for (const char* comment : {"# record 2 unused", ":"}) {
    SCOPED_TRACE(comment);
    const std::string text =
        std::string("1,2,3,4,5,6,7,8\n11,12,13,14,15,16,17,18\n") + comment + "\n31,32,33,34,35,36,37,38\n";
    const EdParams p = ParseEdParams(text);
    EXPECT_EQ(p.records[1], (Record{11, 12, 13, 14, 15, 16, 17, 18}));
    EXPECT_EQ(p.records[2], kZero);
    EXPECT_EQ(p.records[3], (Record{31, 32, 33, 34, 35, 36, 37, 38}));
  }
}

TEST(HalftoneQdbh, SevenLinesLeaveTheGlobalsAtZero) {
  std::string text = kEightLines;
  text.resize(text.rfind("100,"));
  const EdParams p = ParseEdParams(text);
  EXPECT_EQ(p.records[6], (Record{61, 62, 63, 64, 65, 66, 67, 68}));
  // The parser itself does not fall back on the built-in 128, 80, 3 and 5; globals that are not in
  // the text are 0.
  EXPECT_EQ(p.mAdd, 0);
  EXPECT_EQ(p.mSplit, 0);
  EXPECT_EQ(p.sHi, 0);
  EXPECT_EQ(p.sLo, 0);
}

TEST(HalftoneQdbh, CommentInPlaceOfTheGlobalsLeavesThemAtZero) {
  std::string text = kEightLines;
  text.replace(text.rfind("100,"), std::string::npos, "# defaults\n");
  const EdParams p = ParseEdParams(text);
  EXPECT_EQ(p.mAdd, 0);
  EXPECT_EQ(p.sLo, 0);
}

TEST(HalftoneQdbh, LinesAfterTheEighthAreNotRead) {
  // If reading went on, the ninth line could turn mAdd into 9, or the tenth could fill the first
  // record with ones.
  const EdParams p = ParseEdParams(std::string(kEightLines) + "9,9,9,9\n1,1,1,1,1,1,1,1\n");
  EXPECT_EQ(p.mAdd, 100);
  EXPECT_EQ(p.records[0], (Record{1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(HalftoneQdbh, MalformedLinesKeepWhatWasReadBeforeTheMismatch) {
  struct Case {
    const char* line;
    Record expected;
  };
  // Reading stops for good at the first mismatch. In "1,,3,4,5,6,7,8" the 1 and its comma match,
  // the second comma is no number, and so the 3 is never reached although it is well formed.
  const Case cases[] = {
      {"1,2,3", {1, 2, 3, 0, 0, 0, 0, 0}},                  // fewer than eight numbers
      {"1, 2,\t3,-4,+5,6,7,8", {1, 2, 3, -4, 5, 6, 7, 8}},  // white space before a number
      {"  -9,8,7,6,5,4,3,2", {-9, 8, 7, 6, 5, 4, 3, 2}},    // leading white space
      {"1 ,2,3,4,5,6,7,8", {1, 0, 0, 0, 0, 0, 0, 0}},       // the comma must follow the number
      {"1;2;3;4;5;6;7;8", {1, 0, 0, 0, 0, 0, 0, 0}},
      {"x1,2,3,4,5,6,7,8", kZero},
      {"", kZero},
      {"1,2,3,4,5,6,7,8\r", {1, 2, 3, 4, 5, 6, 7, 8}},  // CR LF line ends
      {"1,2,3,4,5,6,7,8,9,10", {1, 2, 3, 4, 5, 6, 7, 8}},
      {"1,,3,4,5,6,7,8", {1, 0, 0, 0, 0, 0, 0, 0}},
      {"-,2,3,4,5,6,7,8", kZero},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(ParseEdParams(std::string(c.line) + "\n").records[0], c.expected);
  }
}

TEST(HalftoneQdbh, ValuesAreStoredAsSixteenBitsAndTheShiftsAsBytes) {
  // The first line and the six empty ones use up the seven record slots, which makes the last line
  // the globals.
  const EdParams p = ParseEdParams(
      "70000,-32769,32767,-32768,65536,99999999999,-99999999999,1\n"
      "\n\n\n\n\n\n"
      "32768,-1,259,-1\n");
  // 70,000 - 65,536; -32,769 + 65,536; 2^31 - 1 and -2^31 keep their low 16 bits (-1 and 0).
  EXPECT_EQ(p.records[0], (Record{4464, 32767, 32767, -32768, 0, -1, 0, 1}));
  EXPECT_EQ(p.mAdd, -32768);
  EXPECT_EQ(p.mSplit, -1);
  // 259 - 256 = 3. The shifts are unsigned bytes, so the -1 after it becomes 255 and not a
  // negative count.
  EXPECT_EQ(p.sHi, 3);
  EXPECT_EQ(p.sLo, 255);
}

TEST(HalftoneQdbh, OverlongLineIsCutAndDoesNotSpillIntoTheNextRecord) {
  // The line is 415 characters long. Its tail has to be dropped up to the line break; read as a
  // line of its own, it would take the slot of the second record.
  std::string text = "1,2,3,4,5,6,7,8" + std::string(400, ' ') + "\n11,12,13,14,15,16,17,18\n";
  EdParams p = ParseEdParams(text);
  EXPECT_EQ(p.records[0], (Record{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(p.records[1], (Record{11, 12, 13, 14, 15, 16, 17, 18}));
  // Only the first 259 characters of a line count: a number starting after them is not read.
  text = std::string(258, ' ') + "7,1\n";
  // The 7 is the 259th character and still counts; the ",1" behind it is cut off, so the second
  // value stays 0.
  EXPECT_EQ(ParseEdParams(text).records[0], (Record{7, 0, 0, 0, 0, 0, 0, 0}));
  text = std::string(259, ' ') + "7,1\n";
  EXPECT_EQ(ParseEdParams(text).records[0], kZero);
}

TEST(HalftoneQdbh, EmptyAndBinaryTextGiveZeros) {
  EXPECT_EQ(ParseEdParams("").records[0], kZero);
  // The explicit length is needed: built from the bare literal, the string would end at the
  // leading NUL and just repeat the empty case above.
  const EdParams p = ParseEdParams(std::string("\0\xff\x80,1\n", 6));
  EXPECT_EQ(p.records[0], kZero);
}

TEST(HalftoneQdbh, BuiltInDefaultsOfTheBuiltInKey) {
  const EdParams p = BuiltInEdParams();
  for (const Record& r : p.records) EXPECT_EQ(r, (Record{0, 0, 0, 1023, 1023, 1023, 0, 388}));
  EXPECT_EQ(p.mAdd, 128);
  EXPECT_EQ(p.mSplit, 80);
  EXPECT_EQ(p.sHi, 3);
  EXPECT_EQ(p.sLo, 5);
}

TEST(HalftoneQdbh, FileNamesOfTheDriverFolderKeys) {
  EXPECT_STREQ(EdParamFileName(0x4300), "KQV6PT_CO.qdbh");
  EXPECT_STREQ(EdParamFileName(0x4400), "KQV6PT_WCMYK.qdbh");
  EXPECT_STREQ(EdParamFileName(0x4500), "KQV6PT_HR_CO.qdbh");
  EXPECT_STREQ(EdParamFileName(0x4600), "KQV6PT_HR_WCMYK.qdbh");
  EXPECT_EQ(EdParamFileName(0x300), nullptr);
}

TEST(HalftoneQdbh, DriverFolderKeysReadTheirFileWhateverTheSwitch) {
  testkit::TempHostRoot root;
  // With no file in the driver folder the load fails under both settings: these keys have no
  // defaults to fall back on.
  for (bool enabled : {false, true}) {
    EXPECT_FALSE(LoadEdParams(kEdKeyHrColour, enabled, "C:\\elsewhere.qdbh").has_value());
  }
  root.WriteFile("Windows/System32/spool/drivers/x64/3/KQV6PT_HR_CO.qdbh", kEightLines);
  for (bool enabled : {false, true}) {
    SCOPED_TRACE(enabled);
    const auto p = LoadEdParams(kEdKeyHrColour, enabled, "C:\\elsewhere.qdbh");
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->mAdd, 100);
  }
  // Each driver folder key needs its own file; the one written above serves only kEdKeyHrColour.
  EXPECT_FALSE(LoadEdParams(kEdKeyHrWhiteColour, false, "").has_value());
}

TEST(HalftoneQdbh, OtherKeysReadTheNamedPathOnlyWhenSwitchedOn) {
  testkit::TempHostRoot root;
  root.WriteFile("Users/user/my params.qdbh", kEightLines);
  const char* path = "C:\\Users\\user\\my params.qdbh";

  // The file at this path exists and holds mAdd 100, so getting 128 proves that it was not used.
  auto off = LoadEdParams(kEdKeyBuiltIn, false, path);
  ASSERT_TRUE(off.has_value());
  EXPECT_EQ(off->mAdd, 128);  // the built-in defaults

  auto on = LoadEdParams(kEdKeyBuiltIn, true, path);
  ASSERT_TRUE(on.has_value());
  EXPECT_EQ(on->mAdd, 100);

  // Once switched on, a path that cannot be read is a failure; the built-in defaults do not step
  // in, although this key has them.
  EXPECT_FALSE(LoadEdParams(kEdKeyBuiltIn, true, "C:\\Users\\user\\missing.qdbh").has_value());
  EXPECT_FALSE(LoadEdParams(kEdKeyBuiltIn, true, "").has_value());
  EXPECT_FALSE(LoadEdParams(kEdKeyBuiltIn, true, "C:\\Users\\user").has_value());  // a folder
  // A key without defaults has nothing to fall back on.
  EXPECT_FALSE(LoadEdParams(0x1234, false, path).has_value());
  EXPECT_TRUE(LoadEdParams(0x1234, true, path).has_value());
}

TEST(HalftoneQdbh, GeneratorFilesParseToTheirPlannedValues) {
  testkit::TempHostRoot root;
  testkit::WriteQdbhFiles(root.DriverFolder());
  const auto co = LoadEdParams(kEdKeyColour, false, "");
  ASSERT_TRUE(co.has_value());
  EXPECT_EQ(co->records[0], (Record{560, 380, 60, 1023, 680, 340, 0, 388}));
  EXPECT_EQ(co->records[6], kZero);  // commented out: no white channel
  EXPECT_EQ(co->mAdd, 64);
  const auto hrw = LoadEdParams(kEdKeyHrWhiteColour, false, "");
  ASSERT_TRUE(hrw.has_value());
  EXPECT_EQ(hrw->records[6], (Record{0, -160, -320, 1023, 680, 340, 0, 420}));
  EXPECT_EQ(hrw->sHi, 3);
  EXPECT_EQ(hrw->sLo, 5);
  // The other two files only have to load; their values are not compared here.
  for (int key : {kEdKeyWhiteColour, kEdKeyHrColour}) EXPECT_TRUE(LoadEdParams(key, false, "").has_value());
}

}  // namespace
}  // namespace kq::raster::halftone
