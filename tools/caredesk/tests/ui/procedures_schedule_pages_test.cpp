// The schedule procedures and the clock page driven as an operator drives them: what the boxes
// show, the warnings, and that the printer's clock goes before the schedule.
#include "procedures_fixture.h"
#include "testkit/timezone.h"

namespace caredesk::procedures_test {
namespace {

using Items = std::vector<kq::testkit::wire::Item>;

// The start-time page has eight boxes, 1329 to 1336, and a radio beside each, 1321 to 1328, so box
// and radio of one row differ by 8: radio 1325 belongs to box 1333.
class CirculationPages : public ProcedureSheet {
 protected:
  // Fills the boxes in order from 1329 and leaves those past the end of the list as they were, so
  // a shorter second list needs empty strings to clear old times. A failed assertion here leaves
  // this helper but not the calling test.
  void TypeTimes(std::initializer_list<const char16_t*> times) {
    int box = 1329;
    for (const char16_t* t : times) {
      ASSERT_TRUE(ut::Type(Control(box), t));
      ++box;
    }
    Settle();
  }
};

// Follows the set path from option to sent schedule. Next returning true means that the button was
// pressed, not that the page changed, so PageId is checked separately after a warning.
TEST_F(CirculationPages, TimesNormalisedCheckedAndSentAfterTheClock) {
  StartPrinter("127.0.0.90");
  Open(145);
  EXPECT_TRUE(Checked(1312));
  ASSERT_TRUE(Next());
  EXPECT_EQ(PageId(), 146);
  EXPECT_FALSE(NextEnabled());
  // 0800 becomes 08:00 at the fourth digit; 2400 is out of range; 8.00 is emptied quietly.
  ASSERT_TRUE(ut::Type(Control(1329), u"0800"));
  Settle();
  EXPECT_EQ(Text(1329), u"08:00");
  EXPECT_TRUE(NextEnabled());
  ASSERT_TRUE(ut::Type(Control(1330), u"2400"));
  Settle();
  EXPECT_EQ(Text(1330), u"");
  EXPECT_EQ(TakeBoxes(), (std::vector<std::u16string>{English(503)}));
  // Six times out of order with a repeat and no radio: 506.
  ut::Type(Control(1329), u"");
  // Seven entries give six times: 400 occurs twice, and the typed forms 0, 400 and 8:00 become
  // 00:00, 04:00 and 08:00.
  TypeTimes({u"2000", u"400", u"1600", u"0", u"12:00", u"400", u"8:00"});
  ASSERT_TRUE(Next());
  EXPECT_EQ(PageId(), 146);
  EXPECT_EQ(TakeBoxes(), (std::vector<std::u16string>{English(506)}));
  // Shown in order, without the repeat.
  const std::u16string sorted[] = {u"00:00", u"04:00", u"08:00", u"12:00", u"16:00", u"20:00", u"", u""};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(Text(1329 + i), sorted[i]) << i;
  // Drops the requests made so far, so that the list taken after the last Next holds what that
  // Next caused.
  TakeItems();
  // The radio beside 16:00 marks the enhanced circulation.
  ASSERT_TRUE(Click(1325));
  ASSERT_TRUE(Next());
  EXPECT_EQ(TakeBoxes(), (std::vector<std::u16string>{English(502)}));
  EXPECT_EQ(PageId(), 101);
  const Items sent = TakeItems();
  // The order matters as well as the content: item 128 sets the clock, then item 130 carries the
  // schedule.
  EXPECT_EQ(Codes(sent), (std::vector<std::uint16_t>{128, 130}));
  // A 4-byte count, low byte first, then 4 bytes per start: kind, zero, hour, minute. The kind is
  // 2 for the start marked by the radio and 1 for the others, so 16:00 is 02 00 10 00 and 20:00 is
  // 01 00 14 00.
  EXPECT_EQ(sent.back().payload,
            (Bytes{0x06, 0,    0,    0,    0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x04, 0x00, 0x01, 0x00,
                   0x08, 0x00, 0x01, 0x00, 0x0C, 0x00, 0x02, 0x00, 0x10, 0x00, 0x01, 0x00, 0x14, 0x00}));
}

// Each case reuses the page left by the one before, since a warning keeps the sheet on 146. The
// cases therefore depend on their order.
TEST_F(CirculationPages, WarningsOfTheStartTimes) {
  StartPrinter("127.0.0.91");
  Open(145);
  ASSERT_TRUE(Next());
  // Five times, with a radio chosen beside a filled box, give 505; the six times of the test above
  // pass this check.
  TypeTimes({u"0", u"400", u"800", u"1200", u"1600"});
  ASSERT_TRUE(Click(1321));
  ASSERT_TRUE(Next());
  EXPECT_EQ(TakeBoxes(), (std::vector<std::u16string>{English(505)}));
  // The gap is measured around midnight, from the last start to the first of the next day. The
  // other gaps here are 4 hours, or 3:45 before 23:45.
  TypeTimes({u"0", u"400", u"800", u"1200", u"1600", u"2000", u"2345"});  // 23:45 -> 00:00 is 15 minutes
  ASSERT_TRUE(Next());
  EXPECT_EQ(TakeBoxes(), (std::vector<std::u16string>{English(501)}));
  // The two empty strings clear 23:45 from the seventh box; without them the 15-minute gap would
  // still be there.
  TypeTimes({u"0", u"400", u"800", u"1200", u"1600", u"2000", u"", u""});
  ASSERT_TRUE(Click(1328));  // beside an empty box
  ASSERT_TRUE(Next());
  EXPECT_EQ(TakeBoxes(), (std::vector<std::u16string>{English(507)}));
  EXPECT_EQ(PageId(), 146);
  // Other requests are tolerated; what must not reach the printer after a warning is a schedule.
  for (const auto& item : TakeItems()) EXPECT_NE(item.code, 130);
}

TEST_F(CirculationPages, CancelSendsAnEmptyScheduleWithoutTheClock) {
  StartPrinter("127.0.0.92");
  Open(145);
  ASSERT_TRUE(Click(1313));
  ASSERT_TRUE(Next());
  EXPECT_EQ(TakeBoxes(), (std::vector<std::u16string>{English(488)}));
  EXPECT_EQ(PageId(), 101);
  const Items sent = TakeItems();
  EXPECT_EQ(Codes(sent), (std::vector<std::uint16_t>{130}));
  // Cancelling is sent as a schedule of one entry whose hour and minute are both FF, not as a
  // count of zero.
  EXPECT_EQ(sent[0].payload, (Bytes{0x01, 0, 0, 0, 0x01, 0x00, 0xFF, 0xFF}));
}

// Runs in demo mode without StartPrinter, so emulator_ is null and TakeItems must not be called
// here.
TEST_F(CirculationPages, TabNormalisesTheBoxAndMovesOn) {
  demo_ = 1;
  Open(146);
  // Three digits could still be the start of a longer time, so the text stays as typed until the
  // focus leaves the box. Four digits, as in 0800, are converted at once.
  ASSERT_TRUE(ut::Type(Control(1329), u"800"));
  EXPECT_EQ(Text(1329), u"800");
  ASSERT_TRUE(ut::PressKey(Control(1329), VK_TAB));
  Settle();
  EXPECT_EQ(Text(1329), u"08:00");
  EXPECT_EQ(ut::Focus(Control(1329)), Control(1330));
  // 8.00 is emptied without a message.
  ASSERT_TRUE(ut::Type(Control(1330), u"8.00"));
  ASSERT_TRUE(ut::PressKey(Control(1330), VK_TAB));
  Settle();
  EXPECT_EQ(Text(1330), u"");
  EXPECT_TRUE(TakeBoxes().empty());
}

// The week page numbers its controls by day, Sunday being 0: tick box 1252 + day, start 1259 +
// day, end 1266 + day. Monday is thus 1253, 1260 and 1267.
class HumidifyPages : public ProcedureSheet {};

TEST_F(HumidifyPages, MondayScheduleThenTheExtension) {
  StartPrinter("127.0.0.93");
  // The extension page ticks radio 1276 + value, so 1 shows as 1277 and choosing 1279 later sends
  // 3.
  settings_->SetHumidifyExtension(1);
  Open(147);
  EXPECT_TRUE(Checked(1241));
  ASSERT_TRUE(Next());
  EXPECT_EQ(PageId(), 148);
  EXPECT_FALSE(NextEnabled());
  EXPECT_FALSE(ut::Enabled(Control(1260)));
  ASSERT_TRUE(Click(1253));  // Monday
  EXPECT_TRUE(ut::Enabled(Control(1260)));
  EXPECT_TRUE(NextEnabled());
  ASSERT_TRUE(ut::Type(Control(1260), u"0900"));
  Settle();
  EXPECT_EQ(Text(1260), u"09:00");
  // Only a start time: 448; the same end time: 449.
  ASSERT_TRUE(Next());
  EXPECT_EQ(TakeBoxes(), (std::vector<std::u16string>{English(448)}));
  // There is no Settle before Next, so 9:00 is still compared as equal to the start shown as
  // 09:00.
  ASSERT_TRUE(ut::Type(Control(1267), u"9:00"));
  ASSERT_TRUE(Next());
  EXPECT_EQ(TakeBoxes(), (std::vector<std::u16string>{English(449)}));
  // 1759 typed and left: 17:59.
  ASSERT_TRUE(ut::Type(Control(1267), u"1759"));
  Settle();
  EXPECT_EQ(Text(1267), u"17:59");
  TakeItems();
  ASSERT_TRUE(Next());
  EXPECT_EQ(PageId(), 149);
  const Items sent = TakeItems();
  EXPECT_EQ(Codes(sent), (std::vector<std::uint16_t>{128, 153, 156}));
  // Eight header bytes with the count 7, then 8 bytes per day: 1, day, start hour and minute, end
  // hour and minute, two zeros. Days without times carry FF in all four time bytes. Monday is 01
  // 01 09 00 11 3B 00 00.
  Bytes week = {0x07, 0, 0, 0, 0, 0, 0, 0};
  for (std::uint8_t day = 0; day < 7; ++day) {
    const bool monday = day == 1;
    const Bytes entry = {0x01,
                         day,
                         monday ? std::uint8_t{9} : std::uint8_t{0xFF},
                         monday ? std::uint8_t{0} : std::uint8_t{0xFF},
                         monday ? std::uint8_t{17} : std::uint8_t{0xFF},
                         monday ? std::uint8_t{59} : std::uint8_t{0xFF},
                         0,
                         0};
    week.insert(week.end(), entry.begin(), entry.end());
  }
  EXPECT_EQ(sent[1].payload, week);
  EXPECT_EQ(Text(1273), English(229));  // the set path: "Step 3:"
  EXPECT_TRUE(Checked(1277));           // the printer's extension 1
  ASSERT_TRUE(Click(1279));
  ASSERT_TRUE(Next());
  EXPECT_EQ(TakeBoxes(), (std::vector<std::u16string>{English(468)}));
  EXPECT_EQ(PageId(), 101);
  const Items extension = TakeItems();
  ASSERT_EQ(Codes(extension), (std::vector<std::uint16_t>{155}));
  EXPECT_EQ(extension[0].payload, (Bytes{0x03, 0, 0, 0, 0, 0, 0, 0}));
}

// Cancelling skips the week page in both directions: Next goes from 147 to 149 and Back returns to
// 147. Item 153 has already been sent by the time 149 is shown.
TEST_F(HumidifyPages, CancelPathAndBackAlongIt) {
  StartPrinter("127.0.0.94");
  settings_->SetHumidifyExtension(2);
  Open(147);
  ASSERT_TRUE(Click(1242));
  ASSERT_TRUE(Next());
  EXPECT_EQ(PageId(), 149);
  EXPECT_EQ(Codes(TakeItems()), (std::vector<std::uint16_t>{153, 156}));  // no clock on the cancel path
  EXPECT_EQ(Text(1273), English(228));
  EXPECT_TRUE(Checked(1278));
  ASSERT_TRUE(Back());
  EXPECT_EQ(PageId(), 147);
  EXPECT_TRUE(Checked(1242));  // kept: not entered from the main page
}

TEST_F(HumidifyPages, DemoModeWeekAndExtension) {
  demo_ = 1;
  Open(147);
  ASSERT_TRUE(Next());
  EXPECT_EQ(PageId(), 148);
  // Demo mode presets Monday and Wednesday; the other days must be unticked with empty boxes.
  for (int day = 0; day < 7; ++day) {
    SCOPED_TRACE(day);
    const bool set = day == 1 || day == 3;
    EXPECT_EQ(Checked(1252 + day), set);
    EXPECT_EQ(Text(1259 + day), set ? u"09:00" : u"");
    EXPECT_EQ(Text(1266 + day), set ? u"17:59" : u"");
  }
  ASSERT_TRUE(Next());
  EXPECT_EQ(PageId(), 149);
  EXPECT_TRUE(Checked(1278));  // "Finish in 1 hour"
  ASSERT_TRUE(Next());
  EXPECT_EQ(TakeBoxes(), (std::vector<std::u16string>{English(468)}));
  EXPECT_TRUE(kq::spooler::Jobs().empty());
}

TEST_F(HumidifyPages, TheDaysAreNamedInThePagesLanguage) {
  const struct {
    LANGID language;
    std::vector<std::u16string> days;  // Sunday to Saturday
  } cases[] = {
      {1033, {u"Sun.", u"Mon.", u"Tue.", u"Wed.", u"Thu.", u"Fri.", u"Sat."}},
      {1031, {u"So.", u"Mo.", u"Di.", u"Mi.", u"Do.", u"Fr.", u"Sa."}},
  };
  demo_ = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    // Set before Open, because the sheet is built anew for each language.
    hosthelpers::SetAppLanguage(c.language);
    Open(147);
    ASSERT_TRUE(Next());
    ASSERT_EQ(PageId(), 148);
    for (int day = 0; day < 7; ++day) EXPECT_EQ(Text(1252 + day), c.days[static_cast<std::size_t>(day)]) << day;
    ut::PressCancel(sheetWindow_);
    // The order is needed: DoModal uses the sheet until the thread ends, and assigning a new
    // thread to ui_ while it is still joinable would terminate the program. The null handle keeps
    // TearDown from cancelling a window that is gone.
    ui_.join();
    sheet_.reset();
    sheetWindow_ = nullptr;
  }
  hosthelpers::SetAppLanguage(1033);
}

TEST_F(HumidifyPages, LeavingABoxNormalisesItAndAnUntickedDayKeepsItsTimes) {
  demo_ = 1;
  Open(147);
  ASSERT_TRUE(Next());
  // Unticking disables the day's boxes but keeps their text, so ticking the day again brings the
  // times back.
  ASSERT_TRUE(Click(1253));  // Monday, ticked in demo mode: now unticked
  EXPECT_FALSE(ut::Enabled(Control(1260)));
  EXPECT_EQ(Text(1260), u"09:00");
  ASSERT_TRUE(Click(1253));
  ASSERT_TRUE(ut::Type(Control(1260), u"930"));
  ASSERT_TRUE(ut::FocusOn(Control(1267)));
  Settle();
  EXPECT_EQ(Text(1260), u"09:30");
  ASSERT_TRUE(ut::Type(Control(1267), u"2500"));
  Settle();
  EXPECT_EQ(Text(1267), u"");
  EXPECT_EQ(TakeBoxes(), (std::vector<std::u16string>{English(503)}));
  // With no day ticked only Back is offered.
  ASSERT_TRUE(Click(1253));
  // Wednesday is the second day preset in demo mode; with Monday already unticked, this leaves the
  // week empty.
  ASSERT_TRUE(Click(1255));
  EXPECT_FALSE(NextEnabled());
  EXPECT_TRUE(BackEnabled());
}

class ClockPage : public ProcedureSheet {
 protected:
  // The base class closes the sheet and joins its thread first, so the pinned time holds for as
  // long as the page can read it.
  void TearDown() override {
    ProcedureSheet::TearDown();
    kq::clock::ReleaseWallClock();
  }

  // The PC's clock reads 2026-12-17 09:05:30 UTC in the zone given: the page shows the local
  // time of day and, at Next, sends item 128 with the local wall-clock seconds counted from
  // 2000-01-01, big-endian.
  void SetsTheClock(const char* zone, const std::u16string& shown, const Bytes& sent) {
    kq::testkit::ZoneScope tz(zone);
    // Unix time in milliseconds. Less the 946,684,800 seconds from 1970 to 2000 it gives
    // 850,813,530 in UTC.
    kq::clock::PinWallClock(1797498330000);
    StartPrinter("127.0.0.95");
    Open(144);
    EXPECT_EQ(ut::ControlColors(Control(1285)).text, RGB(255, 0, 0));
    EXPECT_EQ(Text(1281), shown);
    ASSERT_TRUE(Next());
    // Nothing is taken between Open and Next, so the single item also shows that opening the page
    // sets no clock.
    const auto items = TakeItems();
    ASSERT_EQ(Codes(items), (std::vector<std::uint16_t>{128}));
    EXPECT_EQ(items[0].payload, sent);
    EXPECT_EQ(TakeBoxes(), (std::vector<std::u16string>{English(483)}));
    EXPECT_EQ(PageId(), 101);
  }
};

TEST_F(ClockPage, SetsThePrintersClockAtNext) {
  SetsTheClock("UTC0", u"09:05", {0x32, 0xB6, 0x62, 0x5A, 0, 0, 0, 0});  // 850,813,530 s
}

TEST_F(ClockPage, SendsTheLocalWallClock) {
  // Nine hours are 32,400 seconds, or 7E90 in hex, and 625A + 7E90 = E0EA. A count in UTC would
  // give the same bytes in both zones and fail here.
  SetsTheClock("JST-9", u"18:05", {0x32, 0xB6, 0xE0, 0xEA, 0, 0, 0, 0});  // 9 h later on the wall
}

// StartPrinter is left out on purpose while demo mode stays off, so Next really tries to reach the
// printer.
TEST_F(ClockPage, AnUnreachablePrinterKeepsThePage) {
  // No queue of that name: the open fails with 1001 (communication error).
  Open(144);
  ASSERT_TRUE(Next());
  EXPECT_EQ(PageId(), 144);
  EXPECT_EQ(TakeBoxes(), (std::vector<std::u16string>{English(217) + u" (1001)"}));
}

}  // namespace
}  // namespace caredesk::procedures_test
