// The update logic against the emulated printer: the comparison of the printer's part versions
// with the file's, the lists of page 4, the model check, the update request, demonstration mode
// and the codes that become warnings or result texts.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include <nlohmann/json.hpp>

#include "hosthelpers/hostenv.h"
#include "printer_fixture.h"
#include "testkit/paced.h"
#include "update_logic.h"

namespace flashkit_test {
namespace {

using flashkit::UpdateLogic;
using kq::testkit::MakeUpdateFile;
using kq::testkit::UpdateFileSpec;

// File parts 1.02.0004 (main) and 1.02.0003 (the rest).
UpdateFileSpec NewerMainSpec() { return UpdateSpec(0x01020004); }

// Fixture that ties one emulated printer, one update file and one UpdateLogic together. Each test
// begins with Start or with StartPrinter, then calls the logic in the order the wizard needs: the
// comparison sets the flags, and the lists and the send work from those flags.
class UpdateLogicTest : public PrinterTest {
 protected:
  // Brings the logic to the state in which versions can be compared: a printer with the given part
  // versions, a file made from spec, the queue's name and a validated file. The file has to be
  // written before it is validated.
  void Start(const std::string& address, const std::map<std::uint16_t, std::uint32_t>& versions,
             const UpdateFileSpec& spec = NewerMainSpec()) {
    StartPrinter(address, versions);
    WriteUpdateFile(MakeUpdateFile(spec));
    logic_.SetPrinterName(kQueue);
    // An ASSERT in a helper leaves only the helper. After a failed validation the test body still
    // goes on, so its later failures are then only consequences of this one.
    ASSERT_TRUE(logic_.ValidateUpdateFile(kFilePath));
  }
  // Declared before logic_ because members are built in this order and logic_ takes it in its
  // constructor. The logic follows later changes: DemonstrationModeReachesNoPrinter sets it to 1
  // long after logic_ was made.
  std::int32_t demo_ = 0;
  UpdateLogic logic_{demo_};
};

// A well-formed text is two, two and four hex digits with dots between, packed into one word:
// "0A.0B.CDEF" gives 0x0A0BCDEF. An absent key gives 0xFFFFFFFF, the same value as the text
// "ff.ff.ffff", while a key that is present with a wrong value gives kMalformedVersion.
TEST(ParseVersionText, AbsentWellFormedAndMalformedValues) {
  const auto doc = nlohmann::json::parse(R"({"a":"01.02.0003","b":"ff.ff.ffff","c":"0A.0B.CDEF","d":"1.02.0003",
      "e":"01-02-0003","f":7,"g":"01.02.000g","h":"","i":"01.02.00034","j":null})");
  struct Row {
    const char* key;
    // 64 bits wide, so that 0xFFFFFFFF stays a positive number and is not taken for -1.
    std::int64_t expected;
  } rows[] = {
      {"a", 0x01020003},
      {"b", 0xFFFFFFFF},
      {"c", 0x0A0BCDEF},
      {"absent", 0xFFFFFFFF},
      {"d", UpdateLogic::kMalformedVersion},
      {"e", UpdateLogic::kMalformedVersion},
      {"f", UpdateLogic::kMalformedVersion},
      {"g", UpdateLogic::kMalformedVersion},
      {"h", UpdateLogic::kMalformedVersion},
      {"i", UpdateLogic::kMalformedVersion},
      {"j", UpdateLogic::kMalformedVersion},
  };
  // The malformed rows break one rule each: one digit in the major (d), dashes for dots (e), a
  // number instead of a string (f), a letter beyond f (g), empty text (h), a fifth build digit
  // (i). Row j is a JSON null: the key exists, so it counts as malformed and not as absent.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.key);
    EXPECT_EQ(UpdateLogic::ParseVersionText(doc, row.key), row.expected);
  }
}

// Only the main part differs, by one build: 1.02.0003 in the printer, 1.02.0004 in the file. Equal
// versions must not be flagged, so the other five parts go to the skipped list and are not sent.
TEST_F(UpdateLogicTest, OnlyTheNewerMainPartIsFlaggedListedAndSent) {
  Start("127.0.0.150", AllParts(0x01020003));
  // Starts at -1, so that the 1 below is known to be written by the call.
  std::int32_t any = -1;
  ASSERT_EQ(logic_.CompareVersions(any), 0);
  EXPECT_EQ(any, 1);
  // The order of the flags is that of the lists: main, actuator, message data, test print data,
  // head, LCD.
  EXPECT_EQ(logic_.NeedsUpdate(), (std::array<std::int32_t, 6>{1, 0, 0, 0, 0, 0}));

  std::u16string names, versions;
  logic_.BuildUpdateList(names, versions);
  EXPECT_EQ(names, u"    Main PCB firmware\r\n");
  // The printer's version stands on the left and the file's on the right. The major is shown
  // without a leading zero, the minor with two digits and the build with four: 0x01020004 becomes
  // 1.02.0004.
  EXPECT_EQ(versions, u"1.02.0003 -> 1.02.0004\r\n");
  // The same two strings are passed again on purpose: the call must replace their contents, or the
  // main part's line would still be at the front.
  logic_.BuildSkippedList(names, versions);
  EXPECT_EQ(
      names,
      u"    Actuator firmware\r\n    Message data\r\n    Test print data\r\n    Head firmware\r\n    LCD firmware\r\n");
  EXPECT_EQ(versions,
            u"1.02.0003 -> 1.02.0003\r\n1.02.0003 -> 1.02.0003\r\n1.02.0003 -> 1.02.0003\r\n"
            u"1.02.0003 -> 1.02.0003\r\n1.02.0003 -> 1.02.0003\r\n");

  // Takes no list of parts: what is sent follows from the flags that CompareVersions left.
  ASSERT_EQ(logic_.SendUpdateParts(), 0);
  const auto parts = SentParts();
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_EQ(parts[0].type, 1);
  EXPECT_EQ(parts[0].version, 0x01020004u);
  EXPECT_EQ(parts[0].image, "MAIN");
  // The maintenance check, then the update: item 22 and one image.
  const auto requests = Requests();
  // Checked before the indexing below, which reads the last request and the one before it.
  ASSERT_GE(requests.size(), 2u);
  ASSERT_EQ(requests.back().items.size(), 2u);
  EXPECT_EQ(requests.back().items[0].code, 22);
  ASSERT_EQ(requests[requests.size() - 2].items.size(), 1u);
  EXPECT_EQ(requests[requests.size() - 2].items[0].code, 22);
}

// The six file versions run from 2.00.0000 to 2.00.0005, so that the version sent with each part
// shows where it came from: the main part's 2.00.0000 goes with all six, not the part's own.
TEST_F(UpdateLogicTest, EveryPartSentInOrderWithTheFilesMainVersion) {
  UpdateFileSpec spec = NewerMainSpec();
  for (std::size_t p = 0; p < 6; ++p) spec.parts[p].version = 0x02000000 + static_cast<std::uint32_t>(p);
  // 0x01FFFFFF is exactly one below the main part's 0x02000000, the smallest step that still has
  // to count as newer.
  Start("127.0.0.151", AllParts(0x01FFFFFF), spec);
  std::int32_t any = 0;
  ASSERT_EQ(logic_.CompareVersions(any), 0);
  EXPECT_EQ(logic_.NeedsUpdate(), (std::array<std::int32_t, 6>{1, 1, 1, 1, 1, 1}));
  ASSERT_EQ(logic_.SendUpdateParts(), 0);
  const auto parts = SentParts();
  ASSERT_EQ(parts.size(), 6u);
  // The type codes leave out 4, so a part's type can't be worked out as its index plus one.
  const std::uint8_t types[] = {1, 2, 3, 5, 6, 7};
  const char* images[] = {"MAIN", "ACT", "MSG01", "TEST-PRINT", "HEAD", "LCD-PANEL"};
  for (std::size_t p = 0; p < 6; ++p) {
    SCOPED_TRACE(p);
    EXPECT_EQ(parts[p].type, types[p]);
    EXPECT_EQ(parts[p].version, 0x02000000u);  // word 104 for every part
    EXPECT_EQ(parts[p].image, images[p]);
  }
}

// How the printer's many version entries become six. The printer reports several actuators and
// heads; where the entries of one group differ, the group's version becomes 0, which is below the
// file's version, and the part is flagged.
TEST_F(UpdateLogicTest, PrinterVersionsAgainstTheFile) {
  struct Row {
    const char* name;
    std::map<std::uint16_t, std::uint32_t> printer;
    std::array<std::int32_t, 6> flags;
    std::array<std::uint32_t, 6> printerVersions;
  };
  // Takes the map by value, so each row changes its own copy and the others keep the common
  // versions.
  auto with = [](std::map<std::uint16_t, std::uint32_t> parts, std::uint16_t code, std::uint32_t v) {
    parts[code] = v;
    return parts;
  };
  // The row "one head differs" has a head at 1.02.0004, which is newer than the file's 1.02.0003.
  // The head part is flagged all the same, because the mixed group counts as 0 and not as its
  // highest or lowest entry.
  const std::vector<Row> rows = {
      // Whole words compared: a higher major outweighs minor and build.
      {"printer newer",
       AllParts(0x02000000),
       {0, 0, 0, 0, 0, 0},
       {0x02000000, 0x02000000, 0x02000000, 0x02000000, 0x02000000, 0x02000000}},
      {"actuators differ",
       with(AllParts(0x01020003), 0x0202, 0x01020002),
       {1, 1, 0, 0, 0, 0},
       {0x01020003, 0, 0x01020003, 0x01020003, 0x01020003, 0x01020003}},
      {"one head differs",
       with(AllParts(0x01020003), 0x0603, 0x01020004),
       {1, 0, 0, 0, 1, 0},
       {0x01020003, 0x01020003, 0x01020003, 0x01020003, 0, 0x01020003}},
      // No special heads: their keys are absent, the six head values differ.
      {"no special heads",
       AllParts(0x01020003, false),
       {1, 0, 0, 0, 1, 0},
       {0x01020003, 0x01020003, 0x01020003, 0x01020003, 0, 0x01020003}},
  };
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row& row = rows[i];
    SCOPED_TRACE(row.name);
    // Each row has its own address, with last numbers 152 to 155, and so has a printer of its own.
    Start("127.0.0." + std::to_string(152 + i), row.printer);
    std::int32_t any = -1;
    ASSERT_EQ(logic_.CompareVersions(any), 0);
    EXPECT_EQ(logic_.NeedsUpdate(), row.flags);
    EXPECT_EQ(logic_.PrinterPartVersions(), row.printerVersions);
    EXPECT_EQ(any, i == 0 ? 0 : 1);  // only the first row flags nothing
    // Called by hand to end this row's printer before the next Start. The test framework calls it
    // once more after the body, so it has to bear a second call.
    TearDown();
  }
}

// One actuator entry, 0x0200, is at 1.02.0001 and the others are at 1.02.0003. The operator then
// sees 0.00.0000 for the group instead of either real version.
TEST_F(UpdateLogicTest, ActuatorsThatDifferShowAsZeroInTheList) {
  auto printer = AllParts(0x01020003);
  printer[0x0200] = 0x01020001;
  Start("127.0.0.156", printer);
  std::int32_t any = 0;
  ASSERT_EQ(logic_.CompareVersions(any), 0);
  std::u16string names, versions;
  logic_.BuildUpdateList(names, versions);
  EXPECT_EQ(names, u"    Main PCB firmware\r\n    Actuator firmware\r\n");
  EXPECT_EQ(versions, u"1.02.0003 -> 1.02.0004\r\n0.00.0000 -> 1.02.0003\r\n");
}

TEST_F(UpdateLogicTest, APartThePrinterDoesNotReportIsNeverFlaggedNorListed) {
  Start("127.0.0.157", AllParts(0x01020003));
  flashkit::PrinterVersionRecord printer;
  // The record is filled by hand and handed to ApplyPrinterVersions, so this part of the test
  // needs no answer from the printer.
  printer.fill(0x01020003);
  printer[12] = flashkit::kNoVersion;  // "lcd_firmware" absent
  UpdateFileSpec spec = NewerMainSpec();
  // The highest word there is. A plain comparison of numbers could take the file's part for newer,
  // yet the missing entry must win.
  spec.parts[5].version = 0xFFFFFFFF;
  WriteUpdateFile(MakeUpdateFile(spec));
  EXPECT_TRUE(logic_.ApplyPrinterVersions(printer));
  EXPECT_EQ(logic_.NeedsUpdate()[5], 0);
  std::u16string names, versions, skippedNames, skippedVersions;
  logic_.BuildUpdateList(names, versions);
  logic_.BuildSkippedList(skippedNames, skippedVersions);
  EXPECT_EQ(names.find(u"LCD"), std::u16string::npos);
  EXPECT_EQ(skippedNames.find(u"LCD"), std::u16string::npos);
  // Six parts, less the main part in the update list and the LCD part in neither list, leave four
  // lines. Each has 24 characters with its line end, so 96 in all.
  EXPECT_EQ(skippedVersions.size(), 4 * std::u16string(u"1.02.0003 -> 1.02.0003\r\n").size());
}

// Each step makes the same query fail in a different way and expects a different code.
// UpdateErrors below shows that 1001, 1005 and 1006 nevertheless lead to the same result text,
// 130.
TEST_F(UpdateLogicTest, FailuresOfTheFirmwareVersionQuery) {
  Start("127.0.0.158", AllParts(0x01020003));
  // The printer's own result is the code, and no flag is set.
  printer_->Answer(27, 4, FirmwareVersionPayload(AllParts(0x01020003), 14));
  std::int32_t any = -1;
  EXPECT_EQ(logic_.CompareVersions(any), 14);
  // The -1 from above has become 0: the output is written even when the query fails, so a caller
  // does not see an old answer.
  EXPECT_EQ(any, 0);
  EXPECT_EQ(logic_.NeedsUpdate(), (std::array<std::int32_t, 6>{}));
  // The printer answers item 22 and never item 27: the exchange times out.
  printer_->Ignore(27);
  EXPECT_EQ(kq::testkit::RunWhileClockMoves([&] { return logic_.CompareVersions(any); }, 1000), 1005);
  // A reply without the expected item.
  printer_->Answer(27, 5, FirmwareVersionPayload(AllParts(0x01020003)));
  // The printer answers in time, but with item 5 where item 4 is expected. That has to be told
  // apart from the timeout, hence 1006 and not 1005.
  EXPECT_EQ(logic_.CompareVersions(any), 1006);
  // A queue that does not exist.
  logic_.SetPrinterName(u"No Such Printer");
  EXPECT_EQ(logic_.CompareVersions(any), 1001);
  // A null name is taken as an empty one.
  logic_.SetPrinterName(nullptr);
  EXPECT_EQ(logic_.PrinterName(), u"");
}

TEST_F(UpdateLogicTest, ImagesThatCantBeSent) {
  // A size word of 0: the device protocol refuses the whole request, nothing is sent.
  UpdateFileSpec spec = NewerMainSpec();
  spec.parts[0].image.clear();
  // The comparison below does not look at the images: an empty image passes validation and
  // comparison and fails only at the send.
  Start("127.0.0.159", AllParts(0x01020003), spec);
  std::int32_t any = 0;
  ASSERT_EQ(logic_.CompareVersions(any), 0);
  const std::size_t before = Requests().size();
  EXPECT_EQ(logic_.SendUpdateParts(), 1000);
  EXPECT_EQ(Requests().size(), before + 1);  // the maintenance check only
  EXPECT_EQ(UpdateLogic::ResultTextForError(1000), 130u);

  // An image beyond the end of the file (the file was cut after validation): not sent, no buffer
  // of the size word's length is made.
  std::string file = MakeUpdateFile(NewerMainSpec());
  // A size chosen to overflow. With a start of 1000, a sum kept in 32 bits would wrap round to
  // 984, inside the file, so the check of the image's end must not be fooled by that.
  kq::testkit::PutUpdateFileWord(file, 162, 0xFFFFFFF0);
  WriteUpdateFile(file);
  // No new comparison is made after the file is rewritten: the flags from above still mark the
  // main part, and the send reads the changed file.
  EXPECT_EQ(logic_.SendUpdateParts(), flashkit::kImageUnreadable);
  // One more request than before, again the maintenance check: the image failed before an update
  // request was made.
  EXPECT_EQ(Requests().size(), before + 2);
  kq::testkit::PutUpdateFileWord(file, 162, 4);
  // The nearest miss: with the start three bytes before the file's end and a size of 4, the last
  // byte lies just outside.
  kq::testkit::PutUpdateFileWord(file, 151, static_cast<std::uint32_t>(file.size()) - 3);
  WriteUpdateFile(file);
  EXPECT_EQ(logic_.SendUpdateParts(), flashkit::kImageUnreadable);
}

TEST_F(UpdateLogicTest, TheMaintenanceCheckEndsTheSendBeforeTheFileIsRead) {
  Start("127.0.0.160", AllParts(0x01020003));
  std::int32_t any = 0;
  ASSERT_EQ(logic_.CompareVersions(any), 0);
  printer_->Answer(22, 48, ResultPayload(16));
  const std::size_t before = Requests().size();
  // The result 16 comes back unchanged as the code, and the count below shows that no update
  // request followed the check.
  EXPECT_EQ(logic_.SendUpdateParts(), 16);
  EXPECT_EQ(Requests().size(), before + 1);
  EXPECT_EQ(UpdateLogic::ShowUpdateError(16), 155u);
  // The check passes and the printer refuses the update request itself: its result is the code.
  auto answered = std::make_shared<std::atomic<int>>(0);
  printer_->AnswerWith(22, [answered](const kq::testkit::wire::Item&) {
    // The check and the update request both carry item 22, so the answer has to go by the count: 0
    // for the first request, 7 for the second. The counter is shared with the function, which
    // stays installed in the printer.
    return std::vector<kq::testkit::wire::Item>{{48, ResultPayload(++*answered == 1 ? 0 : 7)}};
  });
  EXPECT_EQ(logic_.SendUpdateParts(), 7);
  // The refusal comes after the transfer: the printer has received the main part although the send
  // reports 7.
  EXPECT_EQ(SentParts().size(), 1u);
  EXPECT_EQ(UpdateLogic::ResultTextForError(7), 160u);
}

// No update file is written here, so the model check has to work without a validated one. A wrong
// model is no failure of the call: it returns 0 and gives the verdict in ok.
TEST_F(UpdateLogicTest, ModelCheck) {
  struct Row {
    const char* model;
    std::int32_t ok;
  } rows[] = {
      {"VKQ60SBJ2000042", 1},    {"vkq60sbj2000042XYZ", 1},  // the first 15 characters, in upper case
      {"VKQ60SBJ2000042000", 1}, {"VKQ60SBJ200004", 0},      // 14 characters
      {"VKQ60SBJ2000043", 0},    {"", 0},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(rows[i].model);
    // Every row uses the same address, so the TearDown at the end of the loop must have freed it.
    StartPrinter("127.0.0.161", AllParts(0x01020003), rows[i].model);
    logic_.SetPrinterName(kQueue);
    std::int32_t ok = -1;
    EXPECT_EQ(logic_.CheckPrinterModel(ok), 0);
    EXPECT_EQ(ok, rows[i].ok);
    TearDown();
  }
  StartPrinter("127.0.0.161", AllParts(0x01020003));
  printer_->Answer(108, 60, IdentifiersPayload(kExpectedModel, 15));
  logic_.SetPrinterName(kQueue);
  std::int32_t ok = -1;
  EXPECT_EQ(logic_.CheckPrinterModel(ok), 15);
  // When the printer reports a result of its own, the model counts as not accepted, even though
  // the reply carries the expected name.
  EXPECT_EQ(ok, 0);
}

TEST_F(UpdateLogicTest, DemonstrationModeReachesNoPrinter) {
  UpdateFileSpec spec = NewerMainSpec();
  spec.parts[2].version = 0x00010000;  // not above the demo printer's version
  spec.parts[4].version = 0x00010001;
  // A real printer is started although it must not be used: the empty request log at the end means
  // something only if there was a printer to reach.
  Start("127.0.0.162", AllParts(0x01020003), spec);
  demo_ = 1;
  logic_.SetPrinterName(u"Virtual printer");
  std::int32_t ok = 0, any = 0;
  EXPECT_EQ(logic_.CheckPrinterModel(ok), 0);
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(logic_.CompareVersions(any), 0);
  EXPECT_EQ(any, 1);
  // The demo printer has 0.01.0000 for its parts. Message data at the same version is not flagged,
  // while the head at 0.01.0001, one build higher, is.
  EXPECT_EQ(logic_.NeedsUpdate(), (std::array<std::int32_t, 6>{1, 1, 0, 1, 1, 1}));
  EXPECT_EQ(logic_.PrinterPartVersions()[0], 0x00010000u);
  EXPECT_EQ(logic_.SendUpdateParts(), 0);
  // The images are still read: one beyond the end fails the same way.
  std::string file = MakeUpdateFile(spec);
  kq::testkit::PutUpdateFileWord(file, 173, 0x10000);
  WriteUpdateFile(file);
  EXPECT_EQ(logic_.SendUpdateParts(), flashkit::kImageUnreadable);
  // Covers the whole test: the model check, the comparison and both sends left no trace at the
  // printer.
  EXPECT_TRUE(Requests().empty());
}

// Code 0 gives neither message, and each other code here gives exactly one: a warning or a result
// text. Codes without a text of their own fall back to 130. The rows 2, 5, 8, 13 and 19 sit just
// outside the special values 1, 6 to 7 and 14 to 18, so a range one too wide would show.
TEST(UpdateErrors, WarningsAndResultTexts) {
  struct Row {
    int code;
    UINT warning;
    UINT result;
  } rows[] = {
      {0, 0, 0},      {1, 155, 0},    {14, 155, 0},   {15, 155, 0},
      {16, 155, 0},   {17, 155, 0},   {18, 155, 0},   {1009, 158, 0},
      {6, 0, 159},    {7, 0, 160},    {1002, 0, 161}, {1004, 0, 161},
      {1007, 0, 161}, {1010, 0, 161}, {1001, 0, 130}, {1003, 0, 130},
      {1005, 0, 130}, {1006, 0, 130}, {1008, 0, 130}, {1011, 0, 130},
      {-1, 0, 130},   {2, 0, 130},    {5, 0, 130},    {8, 0, 130},
      {13, 0, 130},   {19, 0, 130},   {1000, 0, 130}, {flashkit::kImageUnreadable, 0, 147},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.code);
    EXPECT_EQ(UpdateLogic::ShowUpdateError(row.code), row.warning);
    EXPECT_EQ(UpdateLogic::ResultTextForError(row.code), row.result);
  }
}

// The text is kept as a resource number with a flag beside it and is returned together with that
// flag. Without a number the text is empty and the flag is 0.
TEST(ResultText, LoadedInTheUiLanguageWithItsFlag) {
  kq::testkit::TempHostRoot root;
  std::int32_t demo = 0;
  UpdateLogic logic(demo);
  std::u16string text = u"stale";
  // The caller's string holds "stale" to show that it is emptied and not just left alone.
  EXPECT_EQ(logic.GetResultText(text), 0);
  EXPECT_EQ(text, u"");
  logic.SetResultText(136, 0);
  EXPECT_EQ(logic.GetResultText(text), 0);
  EXPECT_EQ(text, u"The version is already VWF data or above.\nNo Update is necessary.");
  logic.SetResultText(134, 1);
  EXPECT_EQ(logic.GetResultText(text), 1);
  EXPECT_EQ(text.substr(0, 30), u"The update procedures failed.\n");
  // Clearing has to reset the flag too, or the earlier failure would outlive its text.
  logic.ClearResultText();
  EXPECT_EQ(logic.GetResultText(text), 0);
  EXPECT_EQ(text, u"");
}

}  // namespace
}  // namespace flashkit_test
