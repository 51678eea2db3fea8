// The adjustment wizards and the head replacement settings driven as an operator drives them,
// against the printer emulator: the pages each step shows, the buttons it offers, the messages,
// and the commands and check-pattern jobs the printer received.
#include "procedures_fixture.h"

namespace caredesk::procedures_test {
namespace {

using Items = std::vector<kq::testkit::wire::Item>;

// The payload of an item, or an empty one when the printer got no such item.
Bytes PayloadOf(const Items& items, std::uint16_t code) {
  for (const auto& item : items)
    if (item.code == code) return item.payload;
  return {};
}

class FiringWizard : public ProcedureSheet {
 protected:
  // One head's pass from the head selection to the result page's Next, choosing `number`.
  void PassHead(int head, const char16_t* number, const Bytes& expectReset, const Bytes& expectUpdate,
                const std::string& job) {
    SCOPED_TRACE(head);
    ASSERT_EQ(PageId(), 104);
    EXPECT_TRUE(Checked(1011 + head));
    ASSERT_TRUE(Next());  // 105
    ASSERT_TRUE(Next());  // reset, check pattern
    EXPECT_EQ(PageId(), 106);
    const Items sent = TakeItems();
    EXPECT_EQ(Codes(sent), (std::vector<std::uint16_t>{48}));
    EXPECT_EQ(PayloadOf(sent, 48), expectReset);
    EXPECT_EQ(TakeJobNames(), (std::vector<std::string>{job}));
    ASSERT_TRUE(Next());  // 107
    EXPECT_EQ(ut::Items(Control(1029)).size(), 9u);
    EXPECT_EQ(ut::Selection(Control(1029)), 4);  // "5"
    EXPECT_FALSE(Visible(1030));
    ASSERT_TRUE(Choose(1029, number));
    ASSERT_TRUE(Next());
    EXPECT_EQ(PayloadOf(TakeItems(), 48), expectUpdate);
    EXPECT_EQ(PageId(), 108);
    EXPECT_FALSE(BackEnabled());
    ASSERT_TRUE(Next());  // 109
    EXPECT_FALSE(NextEnabled());
    ASSERT_TRUE(Click(1017));  // Yes
    EXPECT_TRUE(Visible(1138));
    EXPECT_FALSE(Visible(1021));
    ASSERT_TRUE(Next());
  }
};

TEST_F(FiringWizard, EveryHeadOfAPrinterWithoutPlvmHeads) {
  StartPrinter("127.0.0.80");
  Open(103, kWithoutSpecialHeads);
  EXPECT_TRUE(BackEnabled());
  EXPECT_FALSE(NextEnabled());
  ASSERT_TRUE(Click(1181));
  EXPECT_TRUE(NextEnabled());
  ASSERT_TRUE(Next());
  EXPECT_FALSE(Visible(1015));
  EXPECT_FALSE(Visible(1016));
  EXPECT_EQ(Text(1001), u"Not Done");
  // Colour heads: the values in the order 2a, 2b, 2c, 2d (the choice in d); white heads 2d, 2c, 2a, 2b.
  PassHead(0, u"1", {0x01, 0x00, 0x00, 0x01, 0, 0, 0, 0}, {0x01, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00},
           "FIRING CHK COLOR_A");
  EXPECT_EQ(Text(1001), u"Done");
  PassHead(1, u"9", {0x01, 0x00, 0x01, 0x01, 0, 0, 0, 0}, {0x01, 0x00, 0x01, 0x00, 0xF8, 0x00, 0x00, 0x00},
           "FIRING CHK COLOR_B");
  PassHead(2, u"5", {0x01, 0x01, 0x00, 0x01, 0, 0, 0, 0}, {0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
           "FIRING CHK WHITE_A");
  EXPECT_TRUE(TakeBoxes().empty());
  PassHead(3, u"3", {0x01, 0x01, 0x01, 0x01, 0, 0, 0, 0}, {0x01, 0x01, 0x01, 0x00, 0x04, 0x00, 0x00, 0x00},
           "FIRING CHK WHITE_B");
  EXPECT_EQ(TakeBoxes(), (std::vector<std::u16string>{English(332)}));
  EXPECT_EQ(PageId(), 101);
}

TEST_F(FiringWizard, ReadjustAndReturnToStep2) {
  StartPrinter("127.0.0.81");
  Open(103);
  ASSERT_TRUE(Click(1181));
  ASSERT_TRUE(Next());
  ASSERT_TRUE(Click(1015));  // PL/VM head A
  ASSERT_TRUE(Next());
  EXPECT_EQ(Text(1115), English(302));
  // Back from the send page keeps the head; the confirmation page keeps its box.
  ASSERT_TRUE(Back());
  EXPECT_TRUE(Checked(1015));
  ASSERT_TRUE(Back());
  EXPECT_EQ(PageId(), 103);
  EXPECT_TRUE(Checked(1181));
  EXPECT_TRUE(NextEnabled());
  // Entered from the confirmation page the selection offers the first head not done again.
  ASSERT_TRUE(Next());
  EXPECT_TRUE(Checked(1011));
  ASSERT_TRUE(Click(1015));
  ASSERT_TRUE(Next());
  ASSERT_TRUE(Next());
  EXPECT_EQ(TakeJobNames(), (std::vector<std::string>{"FIRING CHK PLVM_A"}));
  ASSERT_TRUE(Next());
  EXPECT_EQ(Text(1025), u"PL/VM (1 - 9)");
  ASSERT_TRUE(Choose(1029, u"2"));
  ASSERT_TRUE(Next());
  ASSERT_TRUE(Next());
  // No: only Back, Re-adjust offered; Re-adjust opens the value page reset to 5, whose Back
  // returns to the result page.
  ASSERT_TRUE(Click(1018));
  EXPECT_FALSE(NextEnabled());
  EXPECT_TRUE(Visible(1021));
  ASSERT_TRUE(Click(1021));
  EXPECT_EQ(PageId(), 107);
  EXPECT_EQ(ut::Selection(Control(1029)), 4);
  ASSERT_TRUE(Back());
  EXPECT_EQ(PageId(), 109);
  // Return to Step 2 keeps the head; Back from there returns to the result page.
  ASSERT_TRUE(Click(1020));
  EXPECT_EQ(PageId(), 104);
  EXPECT_TRUE(Checked(1015));
  ASSERT_TRUE(Back());
  EXPECT_EQ(PageId(), 109);
}

TEST_F(FiringWizard, AFailedResetStopsBeforeThePattern) {
  StartPrinter("127.0.0.82");
  Open(103);
  ASSERT_TRUE(Click(1181));
  ASSERT_TRUE(Next());
  ASSERT_TRUE(Next());
  emulator_->Answer(48, 34, Result(7));
  ASSERT_TRUE(Next());
  EXPECT_EQ(PageId(), 105);
  EXPECT_EQ(TakeBoxes(), (std::vector<std::u16string>{English(221) + u" (7)"}));
  EXPECT_TRUE(TakeJobNames().empty());
}

class ColourWizard : public ProcedureSheet {};

TEST_F(ColourWizard, ResetOptionalAndPairsInTurn) {
  StartPrinter("127.0.0.83");
  Open(159);
  ASSERT_TRUE(Click(1181));
  ASSERT_TRUE(Next());
  EXPECT_EQ(PageId(), 512);
  EXPECT_TRUE(Checked(1011));
  ASSERT_TRUE(Next());
  EXPECT_FALSE(Checked(1080));
  ASSERT_TRUE(Click(1080));
  ASSERT_TRUE(Next());
  Items sent = TakeItems();
  EXPECT_EQ(PayloadOf(sent, 116), (Bytes{0x00, 0x01, 0, 0, 0, 0, 0, 0}));  // reset of the colour pair
  EXPECT_EQ(TakeJobNames(), (std::vector<std::string>{"COLOR ADJUSTMENT_COLOR"}));
  ASSERT_TRUE(Next());
  EXPECT_EQ(ut::Items(Control(1029)).front(), u"-4");
  EXPECT_EQ(ut::Selection(Control(1029)), 4);  // "0"
  ASSERT_TRUE(Choose(1029, u"+3"));
  ASSERT_TRUE(Next());
  EXPECT_EQ(PayloadOf(TakeItems(), 116), (Bytes{0x00, 0x00, 0x03, 0xFD, 0, 0, 0, 0}));
  ASSERT_TRUE(Next());
  ASSERT_TRUE(Click(1017));
  ASSERT_TRUE(Next());
  // The colour pair done, the PL/VM pair not: the PL/VM pair is offered; without the reset box
  // its pattern prints from the current settings.
  EXPECT_EQ(PageId(), 512);
  EXPECT_TRUE(Checked(1015));
  EXPECT_EQ(Text(1001), u"Done");
  ASSERT_TRUE(Next());
  ASSERT_TRUE(Next());
  EXPECT_TRUE(TakeItems().empty());
  EXPECT_EQ(TakeJobNames(), (std::vector<std::string>{"COLOR ADJUSTMENT_PLVM"}));
  ASSERT_TRUE(Next());
  ASSERT_TRUE(Choose(1029, u"-4"));
  ASSERT_TRUE(Next());
  EXPECT_EQ(PayloadOf(TakeItems(), 116), (Bytes{0x02, 0x00, 0xFC, 0x04, 0, 0, 0, 0}));
  ASSERT_TRUE(Next());
  ASSERT_TRUE(Click(1017));
  ASSERT_TRUE(Next());
  EXPECT_EQ(TakeBoxes(), (std::vector<std::u16string>{English(478)}));
  EXPECT_EQ(PageId(), 101);
}

TEST_F(ColourWizard, WithoutPlvmHeadsTheColourPairEndsIt) {
  StartPrinter("127.0.0.88");
  Open(159, kWithoutSpecialHeads);
  ASSERT_TRUE(Click(1181));
  ASSERT_TRUE(Next());
  EXPECT_FALSE(Visible(1015));
  EXPECT_FALSE(Visible(1005));
  for (int step = 0; step < 5; ++step) ASSERT_TRUE(Next());  // send, print, value "0", reprint, result
  EXPECT_EQ(PayloadOf(TakeItems(), 116), (Bytes{0x00, 0x00, 0x00, 0x00, 0, 0, 0, 0}));
  ASSERT_TRUE(Click(1017));
  ASSERT_TRUE(Next());
  EXPECT_EQ(TakeBoxes(), (std::vector<std::u16string>{English(478)}));
  EXPECT_EQ(PageId(), 101);
}

class AlignmentWizard : public ProcedureSheet {
 protected:
  void CurrentX(std::int16_t x) {
    Bytes block(60, 0);
    block[54] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(x) >> 8);
    block[55] = static_cast<std::uint8_t>(x);
    eeprom_.Put(0x8013, {.data = block});
  }
};

TEST_F(AlignmentWizard, XBeyondTheRangeIsRefusedBeforeAnythingIsSent) {
  StartPrinter("127.0.0.84");
  CurrentX(60);
  Open(112);
  EXPECT_FALSE(ut::Enabled(Control(1009)));
  EXPECT_TRUE(Checked(1010));
  ASSERT_TRUE(Next());
  EXPECT_EQ(PageId(), 517);
  ASSERT_TRUE(Next());
  EXPECT_EQ(Text(1075), English(357));  // black paper
  ASSERT_TRUE(Next());
  EXPECT_EQ(TakeJobNames(), (std::vector<std::string>{"ALIGN CHK_COLOR"}));
  ASSERT_TRUE(Next());
  EXPECT_EQ(PageId(), 115);
  EXPECT_EQ(ut::Items(Control(1092)).front(), u"6");
  ASSERT_TRUE(Choose(1092, u"4"));
  ASSERT_TRUE(Next());
  EXPECT_EQ(PageId(), 115);
  EXPECT_EQ(TakeBoxes(), (std::vector<std::u16string>{English(368)}));
  EXPECT_EQ(kq::ui::MessageBoxLog().back().type & 0xF0u, MB_ICONSTOP);
  EXPECT_EQ(PayloadOf(TakeItems(), 63), Bytes{});
  // X 3 with Y 2: Y is sent inverted, both doubled.
  ASSERT_TRUE(Choose(1092, u"3"));
  ASSERT_TRUE(Choose(1091, u"2"));
  ASSERT_TRUE(Next());
  EXPECT_EQ(PageId(), 116);
  EXPECT_EQ(PayloadOf(TakeItems(), 63), (Bytes{0x01, 0x00, 0x06, 0xFC, 0, 0, 0, 0}));
  ASSERT_TRUE(Next());
  ASSERT_TRUE(Click(1017));
  ASSERT_TRUE(Next());
  // The white/colour pair done: the white/PL/VM pair is offered next.
  EXPECT_EQ(PageId(), 517);
  EXPECT_TRUE(Checked(1015));
}

TEST_F(AlignmentWizard, DemoModeWithoutPlvmHeads) {
  demo_ = 1;
  Open(112, kWithoutSpecialHeads);
  ASSERT_TRUE(Next());
  EXPECT_TRUE(Visible(1015));  // the PL/VM row stays
  ASSERT_TRUE(Next());
  ASSERT_TRUE(Next());
  ASSERT_TRUE(Next());
  // The current X offset counts as 0: -6 passes.
  ASSERT_TRUE(Choose(1092, u"-6"));
  ASSERT_TRUE(Next());
  EXPECT_EQ(PageId(), 116);
  ASSERT_TRUE(Next());
  ASSERT_TRUE(Click(1017));
  ASSERT_TRUE(Next());
  EXPECT_EQ(TakeBoxes(), (std::vector<std::u16string>{English(372)}));
  EXPECT_EQ(PageId(), 101);
  EXPECT_TRUE(kq::spooler::Jobs().empty());
}

class SameColourWizard : public ProcedureSheet {};

TEST_F(SameColourWizard, TwoPairsWithoutPlvmHeads) {
  StartPrinter("127.0.0.85");
  Open(156, kWithoutSpecialHeads);
  ASSERT_TRUE(Click(1181));
  ASSERT_TRUE(Next());
  EXPECT_FALSE(Visible(1015));
  EXPECT_TRUE(Checked(1011));
  for (const auto& [pair, value, kind, job] :
       {std::tuple<int, const char16_t*, std::uint8_t, const char*>{0, u"+5", 0x00, "HEAD POSITION ADJUSTMENT_COLOR"},
        {2, u"-8", 0x01, "HEAD POSITION ADJUSTMENT_WHITE"}}) {
    SCOPED_TRACE(pair);
    EXPECT_TRUE(Checked(1011 + pair));
    ASSERT_TRUE(Next());
    ASSERT_TRUE(Next());
    EXPECT_EQ(TakeJobNames(), (std::vector<std::string>{job}));
    ASSERT_TRUE(Next());
    EXPECT_EQ(ut::Items(Control(1092)).size(), 17u);
    ASSERT_TRUE(Choose(1092, value));
    ASSERT_TRUE(Next());
    const std::uint8_t sent = pair == 0 ? 5 : 0xF8;
    EXPECT_EQ(PayloadOf(TakeItems(), 157), (Bytes{0x01, kind, 0x00, sent, 0, 0, 0, 0}));
    ASSERT_TRUE(Next());
    ASSERT_TRUE(Click(1017));
    ASSERT_TRUE(Next());
  }
  EXPECT_EQ(TakeBoxes(), (std::vector<std::u16string>{English(401)}));
  EXPECT_EQ(PageId(), 101);
}

TEST_F(SameColourWizard, ReturnToStep2OffersThePairNotDone) {
  StartPrinter("127.0.0.89");
  Open(156);
  ASSERT_TRUE(Click(1181));
  ASSERT_TRUE(Next());
  for (int step = 0; step < 5; ++step) ASSERT_TRUE(Next());  // the colour pair at "0"
  ASSERT_TRUE(Click(1017));
  ASSERT_TRUE(Next());
  EXPECT_EQ(PageId(), 150);
  EXPECT_TRUE(Checked(1013));
  // The colour pair again, printed without the reset: it still counts as done, so Return to
  // Step 2 offers the white pair.
  ASSERT_TRUE(Click(1011));
  for (int step = 0; step < 5; ++step) ASSERT_TRUE(Next());
  EXPECT_EQ(PageId(), 155);
  ASSERT_TRUE(Click(1020));
  EXPECT_EQ(PageId(), 150);
  EXPECT_TRUE(Checked(1013));
  EXPECT_FALSE(Checked(1011));
  ASSERT_TRUE(Back());
  EXPECT_EQ(PageId(), 155);
}

// The texts of the send, print and reprint pages follow the head or pair chosen: where the
// sheet goes, the check the panel shows, the reset box's note and the reprint's sheet.
class AdjustmentStepTexts : public ProcedureSheet {};

TEST_F(AdjustmentStepTexts, FollowTheHeadOrPairChosen) {
  struct Shown {
    int control;
    UINT string;
  };
  struct Case {
    UINT first;    // the procedure's first page
    bool confirm;  // it asks to confirm the earlier procedures first
    int choice;    // the radio button of the head or pair
    std::vector<Shown> send, print, reprint;
  };
  const std::vector<Case> cases = {
      // Firing timing: by head, texts 1115, 1122 and 1130.
      {103, true, 1011, {{1115, 300}}, {{1122, 309}}, {{1130, 321}}},
      {103, true, 1012, {{1115, 300}}, {{1122, 310}}, {{1130, 321}}},
      {103, true, 1013, {{1115, 303}}, {{1122, 311}}, {{1130, 323}}},
      {103, true, 1014, {{1115, 303}}, {{1122, 312}}, {{1130, 323}}},
      {103, true, 1015, {{1115, 302}}, {{1122, 313}}, {{1130, 322}}},
      {103, true, 1016, {{1115, 302}}, {{1122, 314}}, {{1130, 322}}},
      // Same-colour heads: by pair, texts 1075, 1083 and 1095.
      {156, true, 1011, {{1075, 300}}, {{1083, 395}}, {{1095, 321}}},
      {156, true, 1013, {{1075, 303}}, {{1083, 396}}, {{1095, 323}}},
      {156, true, 1015, {{1075, 302}}, {{1083, 397}}, {{1095, 322}}},
      // White and colour alignment on black paper: by pair the reset note 1079 and the panel's check.
      {112, false, 1011, {{1075, 357}, {1079, 356}}, {{1083, 518}}, {{1095, 364}}},
      {112, false, 1015, {{1075, 357}, {1079, 530}}, {{1083, 519}}, {{1095, 364}}},
      // Colour heads: by pair the reset note 1118 and the panel's check 1122.
      {159, true, 1011, {{1118, 472}}, {{1122, 513}}, {}},
      {159, true, 1015, {{1118, 526}}, {{1122, 514}}, {}},
  };
  demo_ = 1;
  // Leaving a procedure midway asks first: the operator says yes.
  kq::ui::SetMessageBoxAnswerer([](const kq::ui::MessageBoxCall& box) {
    const UINT buttons = box.type & 0xF;
    return buttons == MB_YESNO || buttons == MB_YESNOCANCEL ? IDYES : kq::ui::DefaultButton(box.type);
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "page " << c.first << ", choice " << c.choice);
    Open(c.first);
    if (HasFatalFailure()) return;
    if (c.confirm) {
      ASSERT_TRUE(Click(1181));
    }
    ASSERT_TRUE(Next());  // the selection
    ASSERT_TRUE(Click(c.choice));
    const auto expect = [&](const std::vector<Shown>& shown) {
      for (const Shown& s : shown) EXPECT_EQ(Text(s.control), English(s.string)) << "control " << s.control;
    };
    ASSERT_TRUE(Next());
    expect(c.send);
    ASSERT_TRUE(Next());  // the pattern printed
    expect(c.print);
    ASSERT_TRUE(Next());  // the value page, its neutral value
    ASSERT_TRUE(Next());
    expect(c.reprint);
    ASSERT_TRUE(ut::PressCancel(sheetWindow_));
    ui_.join();
    sheet_.reset();
    sheetWindow_ = nullptr;
  }
}

class PlatenWizard : public ProcedureSheet {};

TEST_F(PlatenWizard, BothPhases) {
  StartPrinter("127.0.0.86");
  Open(131);
  ASSERT_TRUE(Click(1181));
  ASSERT_TRUE(Next());
  EXPECT_EQ(PageId(), 124);
  ASSERT_TRUE(Next());
  EXPECT_EQ(PayloadOf(TakeItems(), 109), (Bytes{0x01, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(TakeJobNames(), (std::vector<std::string>{"FEEDING PATTERN(1)"}));
  ASSERT_TRUE(Next());
  EXPECT_EQ(PageId(), 126);
  ASSERT_TRUE(Choose(1037, u"+4"));
  ASSERT_TRUE(Choose(1038, u"-5"));
  ASSERT_TRUE(Next());
  // The reverse value goes before the forward value.
  EXPECT_EQ(PayloadOf(TakeItems(), 109), (Bytes{0x00, 0xFB, 0x04, 0, 0, 0, 0, 0}));
  EXPECT_EQ(PageId(), 127);
  ASSERT_TRUE(Next());
  EXPECT_EQ(PageId(), 130);
  // Re-adjust and back: the value page returns to the result page.
  ASSERT_TRUE(Click(1018));
  ASSERT_TRUE(Click(1021));
  EXPECT_EQ(PageId(), 126);
  EXPECT_EQ(ut::Selection(Control(1037)), 10);
  ASSERT_TRUE(Back());
  EXPECT_EQ(PageId(), 130);
  ASSERT_TRUE(Click(1017));
  ASSERT_TRUE(Next());
  EXPECT_EQ(PageId(), 135);
  ASSERT_TRUE(Next());
  EXPECT_TRUE(TakeItems().empty());  // no reset in the second phase
  EXPECT_EQ(TakeJobNames(), (std::vector<std::string>{"FEEDING PATTERN(2)"}));
  ASSERT_TRUE(Next());
  EXPECT_EQ(PageId(), 132);
  ASSERT_TRUE(Choose(1219, u"+10"));
  ASSERT_TRUE(Choose(1221, u"-3"));
  ASSERT_TRUE(Choose(1222, u"-10"));
  ASSERT_TRUE(Next());
  EXPECT_EQ(PayloadOf(TakeItems(), 114), (Bytes{0x0A, 0x00, 0xFD, 0xF6, 0, 0, 0, 0}));
  EXPECT_EQ(TakeBoxes(), (std::vector<std::u16string>{English(443)}));
  EXPECT_EQ(PageId(), 101);
}

class HeadReplacement : public ProcedureSheet {
 protected:
  void Ratings(std::vector<std::uint8_t> six) {
    Bytes block(438, 0);
    std::copy(six.begin(), six.end(), block.begin() + 432);
    eeprom_.Put(0x8016, {.data = block});
  }
};

TEST_F(HeadReplacement, SerialNumberCheckedThenBothSent) {
  StartPrinter("127.0.0.87");
  Ratings({6, 7, 9, 10, 12, 13});
  Open(122);
  EXPECT_TRUE(Checked(1011));
  ASSERT_TRUE(Click(1013));  // white head A
  ASSERT_TRUE(Next());
  EXPECT_EQ(PageId(), 123);
  EXPECT_EQ(Text(1305), English(254));
  EXPECT_EQ(ut::Selection(Control(1308)), 8);  // V-rating 9 read from the printer
  EXPECT_FALSE(NextEnabled());
  // A colour serial number for a white head is refused before anything is sent.
  ASSERT_TRUE(ut::Type(Control(1307), u"6ca1234"));
  Settle();
  EXPECT_TRUE(NextEnabled());
  TakeItems();
  ASSERT_TRUE(Next());
  EXPECT_EQ(PageId(), 123);
  EXPECT_EQ(TakeBoxes(), (std::vector<std::u16string>{English(225) + u" (-223)"}));
  EXPECT_TRUE(TakeItems().empty());
  // Scanned with a blank and the V-rating: the serial stays, "1" selects the item 10.
  ASSERT_TRUE(ut::Paste(Control(1307), u"6wb9876 1"));
  Settle();
  EXPECT_EQ(Text(1307), u"6wb9876");
  EXPECT_EQ(ut::Selection(Control(1308)), 9);
  ASSERT_TRUE(Next());
  const Items sent = TakeItems();
  EXPECT_EQ(Codes(sent), (std::vector<std::uint16_t>{50, 49}));
  EXPECT_EQ(PayloadOf(sent, 50), (Bytes{0, 0, 0, 1, 0, 0, 0, 0, '6', 'W', 'B', '9', '8', '7', '6', 0}));
  EXPECT_EQ(PayloadOf(sent, 49), (Bytes{0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 10, 0, 0, 0, 0}));
  EXPECT_EQ(PageId(), 122);
  EXPECT_EQ(Text(1003), u"Done");
  EXPECT_TRUE(Checked(1011));  // the first head not done
  // The next head's page empties the box; Next waits for its serial number to be typed.
  ASSERT_TRUE(Next());
  EXPECT_EQ(PageId(), 123);
  EXPECT_EQ(Text(1307), u"");
  Settle();
  EXPECT_FALSE(NextEnabled()) << "Next is offered before a serial number is typed";
}

TEST_F(HeadReplacement, AStoredRatingOutsideTheListWaitsForTheOperatorsChoice) {
  StartPrinter("127.0.0.86");
  Ratings({0, 18, 9, 10, 12, 13});  // colour head A 0, colour head B 18
  Open(122);
  for (int head : {1011, 1012}) {
    SCOPED_TRACE(head);
    ASSERT_TRUE(Click(head));
    ASSERT_TRUE(Next());
    ASSERT_EQ(PageId(), 123);
    EXPECT_EQ(ut::Selection(Control(1308)), -1) << "no V-rating chosen";
    ASSERT_TRUE(ut::Type(Control(1307), u"6ca1234"));
    Settle();
    EXPECT_FALSE(NextEnabled()) << "a serial number alone does not offer Next";
    TakeItems();
    ASSERT_TRUE(Choose(1308, u"4"));
    EXPECT_TRUE(NextEnabled());
    ASSERT_TRUE(Next());
    const Items sent = TakeItems();
    EXPECT_EQ(Codes(sent), (std::vector<std::uint16_t>{50, 49}));
    EXPECT_EQ(PayloadOf(sent, 49)[11], 4) << "the chosen V-rating";
    EXPECT_EQ(PageId(), 122);
  }
  EXPECT_EQ(Text(1001), u"Done");
  EXPECT_EQ(Text(1002), u"Done");
}

TEST_F(HeadReplacement, DemoModePrefillsTheSerialAndThePresets) {
  demo_ = 1;
  Open(122);
  ASSERT_TRUE(Next());
  EXPECT_TRUE(NextEnabled());
  EXPECT_EQ(Text(1307), u"6CA1234");
  EXPECT_EQ(ut::Selection(Control(1308)), 5);  // "6"
  ASSERT_TRUE(Back());
  ASSERT_TRUE(Click(1015));  // PL/VM head A: C in the serial, V-rating 12
  ASSERT_TRUE(Next());
  EXPECT_EQ(Text(1307), u"6CA1234");
  EXPECT_EQ(ut::Selection(Control(1308)), 11);
  ASSERT_TRUE(Back());
  ASSERT_TRUE(Click(1014));
  ASSERT_TRUE(Next());
  EXPECT_EQ(Text(1307), u"6WA1234");
  EXPECT_EQ(ut::Selection(Control(1308)), 8);
  ASSERT_TRUE(Next());
  EXPECT_EQ(PageId(), 122);
  EXPECT_EQ(Text(1004), u"Done");
  EXPECT_TRUE(kq::spooler::Jobs().empty());
}

}  // namespace
}  // namespace caredesk::procedures_test
