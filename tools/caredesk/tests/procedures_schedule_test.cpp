// The schedule pages' rules without their windows: reading typed times, normalising a box,
// collecting and checking the circulation start times, and the humidification days.
#include <gtest/gtest.h>

#include <string>

#include "procedures/circulation_rules.h"
#include "procedures/humidify_rules.h"
#include "procedures/time_text.h"

namespace caredesk::procedures {
namespace {

// Puts typed text and printer schedules through the time rules as plain data. CollectTimes turns
// circulation boxes into a list that CheckCirculationTimes judges and BuildCirculationEntries
// encodes for sending; humidification rows go through ValidateDays and BuildHumidifyEntries in the
// same way. BoxesFromSchedule and RowsFromSchedule lead back from the printer's numbers to text.
// An encoded time holds the hour in the high byte and the minute in the low byte, and a check that
// answers 0 has no warning to show.
std::string Narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

// Without a colon the last two digits are the minutes, so "8" is 00:08 and "800" is 08:00. Of a
// longer run only the last four digits count: "12345" reads as 23:45. A missing part beside a
// colon is zero, which makes ":" midnight, whereas empty text has a result of its own. Blanks are
// not trimmed.
TEST(TimeText, ParsesTheOperatorsForms) {
  struct Case {
    std::u16string text;
    int value;
  } cases[] = {
      {u"800", 8 * 256},
      {u"8:00", 8 * 256},
      {u"0800", 8 * 256},
      {u"8", 8},
      {u"12345", 23 * 256 + 45},
      {u":30", 30},
      {u"7:", 7 * 256},
      {u"23:59", 23 * 256 + 59},
      {u"0", 0},
      {u"2400", kTimeOutOfRange},
      {u"2360", kTimeOutOfRange},
      {u"24:00", kTimeOutOfRange},
      {u"99999999999999999999", kTimeOutOfRange},
      {u"8.00", kTimeBadCharacter},
      {u" 800", kTimeBadCharacter},
      {u"-1", kTimeBadCharacter},
      {u"1:2:3", kTimeBadParts},
      {u":", 0},
      {u"", kTimeEmpty},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.text));
    EXPECT_EQ(ParseTimeText(c.text), c.value);
  }
}

// Answer 1 goes with text rewritten as HH:MM and answer 0 with an emptied box. The range flag is
// separate because two boxes emptied alike can differ in whether the operator gets a warning.
TEST(TimeText, NormalisingABox) {
  struct Case {
    std::u16string text, shown;
    int answer;
    bool warn;
  } cases[] = {
      {u"800", u"08:00", 1, false}, {u"0930", u"09:30", 1, false},
      {u"2400", u"", 0, true},   // out of range: warning 503 and an empty box
      {u"8.00", u"", 0, false},  // emptied without a message
      {u"", u"", 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.text));
    const auto n = NormaliseTimeText(c.text);
    EXPECT_EQ(n.text, c.shown);
    EXPECT_EQ(n.answer, c.answer);
    EXPECT_EQ(n.warnRange, c.warn);
  }
}

// Fills the boxes from the first one on. The index is not checked, so a case must not list more
// texts than there are boxes.
CirculationBoxes Boxes(std::initializer_list<std::u16string> texts, int ticked) {
  CirculationBoxes b;
  std::size_t i = 0;
  for (const auto& t : texts) b.texts[i++] = t;
  // A negative number means that no radio is ticked. It has to be caught before the cast, which
  // would turn -1 into a huge index.
  if (ticked >= 0) b.enhanced[static_cast<std::size_t>(ticked)] = true;
  return b;
}

// At least six different times are needed, or the answer is 505. Each gap in the day's order,
// including the one from the last time across midnight to the first, must be from 1 to 6 hours,
// both ends allowed: 23:30 to 00:20 is 50 minutes and gives 501. A missing radio gives 506, and
// one beside an empty box 507.
TEST(CirculationTimes, CheckOfNext) {
  struct Case {
    const char* name;
    CirculationBoxes boxes;
    unsigned warning;
  } cases[] = {
      {"eight every 3 hours",
       Boxes({u"00:00", u"03:00", u"06:00", u"09:00", u"12:00", u"15:00", u"18:00", u"21:00"}, 5), 0},
      {"six every 4 hours", Boxes({u"00:00", u"04:00", u"08:00", u"12:00", u"16:00", u"20:00"}, 0), 0},
      {"a 6:30 gap", Boxes({u"01:00", u"07:30", u"11:00", u"15:00", u"19:00", u"23:00"}, 0), 501},
      {"3 hours across midnight", Boxes({u"22:00", u"01:00", u"04:00", u"07:00", u"13:00", u"17:00", u"19:00"}, 0), 0},
      {"50 minutes across midnight", Boxes({u"00:20", u"04:00", u"08:00", u"12:00", u"16:00", u"20:00", u"23:30"}, 0),
       501},
      {"exactly 1 and 6 hours", Boxes({u"00:00", u"01:00", u"07:00", u"12:00", u"14:00", u"18:00"}, 0), 0},
      {"59 minutes", Boxes({u"00:00", u"00:59", u"06:00", u"12:00", u"14:00", u"18:00"}, 0), 501},
      {"five and an empty box", Boxes({u"00:00", u"04:00", u"", u"08:00", u"12:00", u"16:00"}, 0), 505},
      {"a repeat counts once", Boxes({u"00:00", u"04:00", u"04:00", u"08:00", u"12:00", u"16:00"}, 0), 505},
      {"no radio", Boxes({u"00:00", u"04:00", u"08:00", u"12:00", u"16:00", u"20:00"}, -1), 506},
      {"radio by an empty box", Boxes({u"00:00", u"04:00", u"08:00", u"12:00", u"16:00", u"20:00"}, 7), 507},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CheckCirculationTimes(1, CollectTimes(c.boxes)), c.warning);
  }
  // The last non-empty box was invalid (emptied): the step stops with 501, or 505 when too few remain.
  const auto six = CollectTimes(Boxes({u"00:00", u"04:00", u"08:00", u"12:00", u"16:00", u"20:00"}, 0));
  // These six times pass when the first argument is 1, so the 501 comes from the 0 alone. The next
  // line shows that too few times outrank it.
  EXPECT_EQ(CheckCirculationTimes(0, six), 501u);
  EXPECT_EQ(CheckCirculationTimes(0, CollectTimes(Boxes({u"00:00"}, 0))), 505u);
}

TEST(CirculationTimes, GapOfUnreadableTextIsInvalid) {
  EXPECT_TRUE(IsCirculationGapValid(u"22:00", u"01:00"));
  EXPECT_FALSE(IsCirculationGapValid(u"22:00", u"xx"));
  EXPECT_FALSE(IsCirculationGapValid(u"", u"01:00"));
  // Taken as plain numbers, 25:00 to 03:00 would wrap to an allowed gap of 2 hours, so the hour's
  // range has to be checked before the gap.
  EXPECT_FALSE(IsCirculationGapValid(u"25:00", u"03:00"));
}

TEST(CirculationTimes, CollectedSortedAndSentWithTheLongFlag) {
  // Box order differs from the day's order, a repeat and a gap between the boxes; the last ticked
  // radio counts.
  auto boxes = Boxes({u"12:00", u"", u"08:00", u"00:00", u"16:00", u"04:00", u"08:00", u"20:00"}, 0);
  // Boxes 0 and 4 are now both ticked. Box 4 holds 16:00, which therefore becomes the enhanced
  // time instead of 12:00.
  boxes.enhanced[4] = true;
  const auto collected = CollectTimes(boxes);
  EXPECT_EQ(collected.times, (std::vector<std::u16string>{u"00:00", u"04:00", u"08:00", u"12:00", u"16:00", u"20:00"}));
  EXPECT_EQ(collected.enhanced, u"16:00");

  const auto entries = BuildCirculationEntries(collected);
  EXPECT_EQ(entries.count, 6u);
  EXPECT_EQ(entries.times[0], 0x0000u);
  EXPECT_EQ(entries.times[1], 0x0400u);
  EXPECT_EQ(entries.times[5], 0x1400u);
  // The flag's index is the place of 16:00 in the sorted list, not its box number; here both
  // happen to be 4.
  EXPECT_EQ(entries.longFlags, (std::array<std::uint32_t, 8>{0, 0, 0, 0, 1, 0, 0, 0}));

  // Rewritten in order, without the gap or the repeat, the radio beside 16:00.
  const auto shown = BoxesFromTimes(collected);
  EXPECT_EQ(shown.texts[0], u"00:00");
  EXPECT_EQ(shown.texts[4], u"16:00");
  EXPECT_EQ(shown.texts[6], u"");
  EXPECT_EQ(shown.enhanced, (std::array<bool, 8>{false, false, false, false, true, false, false, false}));
}

TEST(CirculationTimes, BoxesFromThePrintersSchedule) {
  // 0x061E is hour 6 and minute 0x1E, or 30. The empty slot in the middle keeps its place, so
  // 12:00 stays in the third box with its flag.
  const std::uint32_t times[8] = {0x061E, 0xFFFF, 0x0C00};
  const std::uint32_t longs[8] = {0, 0, 1};
  const auto boxes = BoxesFromSchedule(3, times, longs);
  EXPECT_EQ(boxes.texts[0], u"06:30");
  EXPECT_EQ(boxes.texts[1], u"");  // an empty slot
  EXPECT_EQ(boxes.texts[2], u"12:00");
  EXPECT_EQ(boxes.enhanced, (std::array<bool, 8>{false, false, true, false, false, false, false, false}));
}

// Four digits are enough to normalise at once, even for an impossible time such as "2400". With
// five characters the text must also read as a time: "12345" passes as 23:45, but "08000" would be
// 80:00 and has to wait.
TEST(CirculationTimes, WhenABoxIsNormalisedWhileTyping) {
  struct Case {
    std::u16string text;
    bool now;
  } cases[] = {{u"0800", true},  {u"2400", true},   {u"800", false},   {u"08:00", true}, {u"24:00", false},
               {u"8:000", true}, {u"8.000", false}, {u"08000", false}, {u"12345", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.text));
    EXPECT_EQ(NormaliseCirculationBoxWhileTyping(c.text), c.now);
  }
}

// Sets one day, counted from 0 for Sunday to 6 for Saturday, and leaves the others as a new
// HumidifyRows has them.
HumidifyRows Rows(int day, bool ticked, std::u16string start, std::u16string end) {
  HumidifyRows rows;
  rows[static_cast<std::size_t>(day)] = HumidifyDayRow{ticked, std::move(start), std::move(end)};
  return rows;
}

// A ticked day needs both times, or the answer is 448, and its end must be later than its start on
// the same day, or the answer is 449.
TEST(HumidifyDays, CheckOfNext) {
  struct Case {
    const char* name;
    HumidifyRows rows;
    unsigned warning;
  } cases[] = {
      {"Monday 09:00-17:59", Rows(1, true, u"09:00", u"17:59"), 0},
      {"equal times", Rows(2, true, u"09:00", u"09:00"), 449},
      {"end before start (no run across midnight)", Rows(2, true, u"22:00", u"02:00"), 449},
      {"only a start time", Rows(3, true, u"09:00", u""), 448},
      {"only an end time", Rows(3, true, u"", u"10:00"), 448},
      {"an unticked day is not checked", Rows(4, false, u"10:00", u""), 0},
      {"no day ticked", HumidifyRows{}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ValidateDays(c.rows), c.warning);
  }
  // The first failing day in the order Sunday to Saturday decides.
  auto rows = Rows(0, true, u"10:00", u"09:00");
  rows[1] = HumidifyDayRow{true, u"", u""};
  EXPECT_EQ(ValidateDays(rows), 449u);
}

// Every day has a slot in what is sent, and 0xFFFFFFFF marks a day without times. For Monday,
// 17:59 becomes 0x113B: 0x11 is 17 and 0x3B is 59.
TEST(HumidifyDays, SevenPairsSent) {
  auto rows = Rows(1, true, u"09:00", u"17:59");
  rows[3] = HumidifyDayRow{false, u"08:00", u"10:00"};  // unticked: its boxes are kept but not sent
  const auto entries = BuildHumidifyEntries(rows);
  for (std::size_t k = 0; k < 7; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(entries.starts[k], k == 1 ? 0x0900u : 0xFFFFFFFFu);
    EXPECT_EQ(entries.ends[k], k == 1 ? 0x113Bu : 0xFFFFFFFFu);
  }
}

TEST(HumidifyDays, RowsFromThePrintersSchedule) {
  std::uint32_t starts[7], ends[7];
  // Every slot must be set to the empty mark first: the arrays start uninitialised, and a 0 would
  // mean midnight rather than no time.
  for (int k = 0; k < 7; ++k) starts[k] = ends[k] = 0xFFFFFFFFu;
  starts[1] = starts[3] = 0x0900;
  ends[1] = ends[3] = 0x113B;
  starts[5] = 0x0800;  // a start without an end
  const auto rows = RowsFromSchedule(7, starts, ends);
  EXPECT_FALSE(rows[0].ticked);
  EXPECT_TRUE(rows[1].ticked);
  EXPECT_EQ(rows[1].start, u"09:00");
  EXPECT_EQ(rows[1].end, u"17:59");
  EXPECT_TRUE(rows[3].ticked);
  // A start alone is enough to tick the day. Its end box stays empty, a state for which
  // ValidateDays answers 448.
  EXPECT_TRUE(rows[5].ticked);
  EXPECT_EQ(rows[5].start, u"08:00");
  EXPECT_EQ(rows[5].end, u"");
  EXPECT_FALSE(rows[6].ticked);
  EXPECT_EQ(rows[6].start, u"");
}

// Here the characters and the length decide, not the value: "9:3:0" is parsed although it has too
// many parts, while a dot or a letter holds parsing back.
TEST(HumidifyDays, WhenATimeBoxIsParsedWhileTyping) {
  struct Case {
    std::u16string text;
    bool now;
  } cases[] = {{u"0930", true},  {u"930", false},   {u"09:30", true},
               {u"9:3:0", true}, {u"09.30", false}, {u"093a", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.text));
    EXPECT_EQ(ParseHumidifyBoxWhileTyping(c.text), c.now);
  }
  EXPECT_EQ(ExtensionRadio(2), 1278);
  // Numbers without a radio of their own, such as 0 and 4, give 0.
  EXPECT_EQ(ExtensionRadio(0), 0);
  EXPECT_EQ(ExtensionRadio(4), 0);
}

}  // namespace
}  // namespace caredesk::procedures
