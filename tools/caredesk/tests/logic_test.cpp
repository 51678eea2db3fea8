// The tool's decisions without a window: demo mode from the file name and the command line,
// the log file's name, the host-name characters, and the readers of the schedule and
// identifier documents.
#include <gtest/gtest.h>

#include "log_file.h"
#include "main_menu.h"
#include "network_values.h"
#include "platform/host.h"
#include "schedule_text.h"
#include "startup.h"
#include "testkit/hostroot.h"

namespace caredesk {
namespace {

// Demo mode and language are decided separately, so Demo_jpn.exe yields both 1 and 1041. Case does
// not matter: GER and -DEMO count like their lower-case forms.
TEST(CaredeskStart, LanguageAndDemoFromTheStart) {
  kq::testkit::TempHostRoot root;  // no SetupLangID: English unless the name says otherwise
  struct Case {
    std::u16string path, commandLine;
    int demo;
    LANGID lang;
  } cases[] = {
      {u"C:\\Tools\\caredesk.exe", u"caredesk.exe", 0, 1033},
      {u"C:\\Tools\\caredesk_GER.exe", u"caredesk_GER.exe", 0, 1031},
      {u"C:\\Tools\\caredesk_ger_eng.exe", u"x", 0, 1033},  // "eng" is tested first
      {u"C:\\Tools\\Demo_jpn.exe", u"x", 1, 1041},
      {u"C:\\Tools\\caredesk.exe", u"caredesk.exe -DEMO", 1, 1033},
      {u"C:\\Demo\\caredesk.exe", u"caredesk.exe", 0, 1033},                   // only the file name counts
      {u"C:\\Tools\\caredesk.exe", u"caredesk.exe x-demonstration", 1, 1033},  // inside a word too
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(kq::host::WideToUtf8(c.path));
    StartChoice choice = ChooseStart(c.path, c.commandLine);
    EXPECT_EQ(choice.demoMode, c.demo);
    EXPECT_EQ(choice.language, c.lang);
  }
}

TEST(CaredeskLogFile, FileNames) {
  // 2026-12-17 09:05 UTC.
  const std::int64_t t = 1797498300;
  EXPECT_EQ(LogTimeStamp(t), u"261217_0905");
  // A folder that already ends in a backslash gets no second one; the next case shows it being
  // added.
  EXPECT_EQ(LogFileName(u"D:\\Logs\\", u"A0123456", t), u"D:\\Logs\\KQV6E_xxxx3456_261217_0905.log");
  EXPECT_EQ(LogFileName(u"D:\\Logs", u"A0123456789", t), u"D:\\Logs\\KQV6E_xxxx3456_261217_0905.log");
  EXPECT_EQ(LogFileName(u"D:\\", u"A0000000", t), u"D:\\KQV6E_xxxx0000_261217_0905.log");
  EXPECT_EQ(LogFileName(u"", u"A0000000", t), u"\\KQV6E_xxxx0000_261217_0905.log");
  // The tail is the last four of the first eight characters, not of the whole serial: 123456789 is
  // cut to 12345678 and gives 5678. Shorter serials give what they have, down to an empty tail.
  struct Case {
    std::u16string serial, tail;
  } tails[] = {{u"A0123456", u"3456"}, {u"B12345", u"2345"}, {u"AB", u"AB"}, {u"", u""}, {u"123456789", u"5678"}};
  for (const auto& c : tails) {
    SCOPED_TRACE(kq::host::WideToUtf8(c.serial));
    EXPECT_EQ(SerialTail(c.serial), c.tail);
  }
  // 23:30 local time in UTC+9 is 14:30 UTC of the same day: 2026-12-17 14:30 UTC.
  EXPECT_EQ(LogTimeStamp(1797517800), u"261217_1430");
}

TEST(CaredeskNetwork, HostNameCharacters) {
  // Backspace has to pass because Windows delivers it as a character too; a typing filter that
  // refused it would block deleting.
  for (char16_t c : std::u16string(u"azAZ09-.\b")) EXPECT_TRUE(HostNameCharAllowed(c)) << static_cast<int>(c);
  // Letters are limited to ASCII, so an accented one fails, and of the control characters tab is
  // refused although backspace is not.
  for (char16_t c : std::u16string(u"_ @/:\x00e9\t")) EXPECT_FALSE(HostNameCharAllowed(c)) << static_cast<int>(c);
}

TEST(CaredeskDocuments, CirculationSchedule) {
  CirculationValues v;
  ASSERT_TRUE(ParseCirculationDocument(R"({"06:30":"normal","12:00":"long"})", v));
  EXPECT_EQ(v.count, 2u);
  // Hour in the high byte, minute in the low: 06:30 is 6 << 8 | 30, or 0x061E.
  EXPECT_EQ(v.times[0], 0x061Eu);
  EXPECT_EQ(v.times[1], 0x0C00u);
  EXPECT_EQ(v.longFlags[0], 0u);
  EXPECT_EQ(v.longFlags[1], 1u);
  // More than eight members: the first eight in key order; a key that is no time is skipped.
  ASSERT_TRUE(ParseCirculationDocument(
      R"({"00:01":"long","01:01":"normal","02:01":"normal","03:01":"normal","04:01":"normal","05:01":"normal",)"
      R"("06:01":"normal","07:01":"normal","08:01":"long","x":"long"})",
      v));
  EXPECT_EQ(v.count, 8u);
  // The eighth key in order is 07:01; 08:01 no longer fits and is dropped.
  EXPECT_EQ(v.times[7], 0x0701u);
  // An empty object is a valid, empty schedule: it succeeds and resets the count, unlike the
  // malformed texts below.
  ASSERT_TRUE(ParseCirculationDocument("{}", v));
  EXPECT_EQ(v.count, 0u);
  // Not an object: false, the values stay.
  v.count = 3;
  for (const char* bad : {"", "[]", "{", "null", "\"06:30\""}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(ParseCirculationDocument(bad, v));
    EXPECT_EQ(v.count, 3u);
  }
  EXPECT_FALSE(ParseCirculationDocument(nullptr, v));
}

TEST(CaredeskDocuments, HumidifySchedule) {
  HumidifyValues v;
  // Each member is a day index with "start,end", where either side of the comma may be empty. Key
  // 7 lies past the last day, 6, and must not be stored.
  ASSERT_TRUE(
      ParseHumidifyDocument(R"({"0":"08:00,","1":"09:00,17:59","2":"10:00","3":",12:00","7":"01:00,02:00"})", v));
  EXPECT_EQ(v.starts[0], 0x0800u);
  EXPECT_EQ(v.ends[0], 0xFFFFFFFFu);
  EXPECT_EQ(v.starts[1], 0x0900u);
  // 17:59 is 0x11 and 0x3B, hence 0x113B.
  EXPECT_EQ(v.ends[1], 0x113Bu);
  EXPECT_EQ(v.starts[2], 0xFFFFFFFFu);  // no comma: not set
  EXPECT_EQ(v.ends[2], 0xFFFFFFFFu);
  EXPECT_EQ(v.starts[3], 0xFFFFFFFFu);
  EXPECT_EQ(v.ends[3], 0x0C00u);
  // Days absent from the document read as not set rather than as 0, which would mean midnight.
  for (int d = 4; d < 7; ++d) EXPECT_EQ(v.starts[d], 0xFFFFFFFFu);
  EXPECT_FALSE(ParseHumidifyDocument("[1]", v));
}

TEST(CaredeskDocuments, Identifiers) {
  IdentifierTexts ids;
  ASSERT_TRUE(ParseIdentifiersDocument(R"({"digits_18_code":"V1","mac_address":"m","serial_number":"A1"})", ids));
  EXPECT_EQ(ids.digits18Code, "V1");
  EXPECT_EQ(ids.serialNumber, "A1");
  EXPECT_EQ(ids.macAddress, "m");
  // All three members are required, here mac_address is missing, and each must be a string: the
  // number in the next case is refused, not converted.
  EXPECT_FALSE(ParseIdentifiersDocument(R"({"digits_18_code":"V1","serial_number":"A1"})", ids));
  EXPECT_FALSE(ParseIdentifiersDocument(R"({"digits_18_code":1,"mac_address":"m","serial_number":"A1"})", ids));
}

// Exactly two digits, a colon and two digits are accepted, so a missing leading zero or an extra
// digit fails.
TEST(CaredeskDocuments, TimeWords) {
  struct Case {
    const char* text;
    bool ok;
    std::uint32_t word;
  } cases[] = {{"00:00", true, 0}, {"23:59", true, 0x173B}, {"7:30", false, 0},  {"07-30", false, 0},
               {"", false, 0},     {"07:3x", false, 0},     {"07:300", false, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::uint32_t w = 0;
    EXPECT_EQ(ParseTimeWord(c.text, w), c.ok);
    // The word is compared only after a success; the zeros in the failing rows are fillers and
    // promise nothing about the output.
    if (c.ok) {
      EXPECT_EQ(w, c.word);
    }
  }
}

// Radio 0, which matches no procedure, falls back to page 103, the same page that 1051 opens.
TEST(CaredeskMenu, ProceduresOpenTheirFirstPages) {
  struct Case {
    int radio;
    std::uint32_t page;
  } cases[] = {{1052, 112}, {1053, 159}, {1050, 156}, {1046, 142}, {1047, 120}, {1045, 122},
               {1054, 131}, {1055, 147}, {1048, 144}, {1049, 145}, {1051, 103}, {0, 103}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.radio);
    EXPECT_EQ(FirstPageOf(c.radio), c.page);
  }
}

// Going on needs a printer in the list and one of the two port bits. Only the network bit,
// 0x20000000, disables the IP entry; the check moves away for that bit and also for an empty list.
TEST(CaredeskMenu, PrinterConnectionDecidesTheIpEntry) {
  struct Case {
    const char* name;
    bool empty;
    std::uint32_t bits;
    bool next, ipEnabled, moveCheck;
  } cases[] = {
      {"network printer", false, 0x20000010, true, false, true},
      {"USB printer", false, 0x40000010, true, true, false},
      {"demo printer", false, 0x40000010, true, true, false},
      {"empty list", true, 0, false, true, true},
      {"neither port bit", false, 0x00000010, false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PrinterChoice choice = ChoiceForPrinter(c.empty, c.bits);
    EXPECT_EQ(choice.nextButton, c.next);
    EXPECT_EQ(choice.ipEntryEnabled, c.ipEnabled);
    EXPECT_EQ(choice.moveIpCheck, c.moveCheck);
  }
}

TEST(CaredeskMenu, AboutPictureFollowsTheDpi) {
  EXPECT_EQ(ScaleForDpi(200, 96), 200);
  EXPECT_EQ(ScaleForDpi(200, 144), 300);
  // 75 * 120 / 96 is 93.75, cut to 93. Multiplying first matters: 120 / 96 alone would be 1 and
  // leave 75.
  EXPECT_EQ(ScaleForDpi(75, 120), 93);  // integer arithmetic
}

}  // namespace
}  // namespace caredesk
