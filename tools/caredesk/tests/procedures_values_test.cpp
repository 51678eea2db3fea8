// The adjustment wizards' values without their windows: list items, the numbers sent for a
// chosen item, the X range of the alignment, check patterns, first heads offered, and the
// head-replacement serial number.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "procedures/adjust_values.h"
#include "procedures/head_serial.h"

namespace caredesk::procedures {
namespace {

using Items = std::vector<std::u16string>;

// The list runs from the first number to the last, both included, in whichever direction they lie.
// The flag puts a plus sign before positive numbers only, so 0 stays bare.
TEST(AdjustLists, ItemsOfEveryWizard) {
  EXPECT_EQ(NumberListItems(1, 9, false), (Items{u"1", u"2", u"3", u"4", u"5", u"6", u"7", u"8", u"9"}));
  EXPECT_EQ(NumberListItems(-4, 4, true), (Items{u"-4", u"-3", u"-2", u"-1", u"0", u"+1", u"+2", u"+3", u"+4"}));
  EXPECT_EQ(NumberListItems(6, -6, false),
            (Items{u"6", u"5", u"4", u"3", u"2", u"1", u"0", u"-1", u"-2", u"-3", u"-4", u"-5", u"-6"}));
  const auto same = NumberListItems(8, -8, true);
  ASSERT_EQ(same.size(), 17u);
  EXPECT_EQ(same.front(), u"+8");
  EXPECT_EQ(same[8], u"0");
  EXPECT_EQ(same.back(), u"-8");
  const auto platen = NumberListItems(10, -10, true);
  ASSERT_EQ(platen.size(), 21u);
  EXPECT_EQ(platen.front(), u"+10");
  // From +10 down, position 10 holds 10 - 10 = 0; the constant must move if the list's start ever
  // changes.
  EXPECT_EQ(platen[kPlatenNeutralPosition], u"0");
  EXPECT_EQ(platen.back(), u"-10");
}

TEST(AdjustLists, TextValues) {
  EXPECT_EQ(ListTextValue(u"+4"), 4);
  EXPECT_EQ(ListTextValue(u"-10"), -10);
  EXPECT_EQ(ListTextValue(u"0"), 0);
  // Empty text gives the same 0 as the item "0", so a caller cannot tell the two apart by the
  // value.
  EXPECT_EQ(ListTextValue(u""), 0);
}

// Position p in a list stands for 4 - p, which makes position 4, the item "5", neutral. The
// positions 0, 1, 2, 3 become 4, 3, 2, 1 and are sent in the order third, fourth, second, first
// list: 2, 1, 3, 4.
TEST(AdjustValues, Firing) {
  // Choosing 1 sends 4 and choosing 9 sends -4 as the fourth value; the hidden lists send 0.
  EXPECT_EQ(FiringAdjustmentValues({0, 4, 4, 4}), (std::array<int, 4>{0, 0, 0, 4}));
  EXPECT_EQ(FiringAdjustmentValues({8, 4, 4, 4}), (std::array<int, 4>{0, 0, 0, -4}));
  EXPECT_EQ(FiringAdjustmentValues({4, 4, 4, 4}), (std::array<int, 4>{0, 0, 0, 0}));
  // The order is 1031, 1032, 1030, 1029.
  EXPECT_EQ(FiringAdjustmentValues({0, 1, 2, 3}), (std::array<int, 4>{2, 1, 3, 4}));
  EXPECT_EQ(FiringRowLabel(1), u"CMYK (1 - 9)");
  EXPECT_EQ(FiringRowLabel(2), u"W (1 - 9)");
  EXPECT_EQ(FiringRowLabel(5), u"PL/VM (1 - 9)");
  for (int head = 0; head < 6; ++head) EXPECT_EQ(FiringPattern(head), 167 + head);
}

// Position p gives p - 4 and its opposite, so position 7 sends 3 and -3.
TEST(AdjustValues, ColourPairs) {
  EXPECT_EQ(ColorAdjustmentValues(7), (std::array<int, 2>{3, -3}));  // +3
  EXPECT_EQ(ColorAdjustmentValues(0), (std::array<int, 2>{-4, 4}));  // -4
  EXPECT_EQ(ColorAdjustmentValues(4), (std::array<int, 2>{0, 0}));
  EXPECT_EQ(ColorPattern(0), 515);
  EXPECT_EQ(ColorPattern(4), 516);
}

TEST(AdjustValues, Alignment) {
  // Y 2 (position 4 of "6".."-6") and X -3 (position 9) send Y -2 and X -3.
  const auto o = AlignmentOffsets(9, 4);
  // X is 6 - 9 = -3 and goes out as it is; Y is 6 - 4 = 2 and goes out with its sign turned.
  EXPECT_EQ(o.x, -3);
  EXPECT_EQ(o.y, -2);
  struct Case {
    int current, x;
    bool ok;
  } cases[] = {{60, 4, false}, {60, 3, true}, {-60, -5, false}, {-60, -4, true}, {0, 6, true}, {0, -6, true}};
  // The sum of the current value and the choice must lie from -64 to 63. The limits are not
  // symmetric: 60 + 4 = 64 fails, but -60 - 4 = -64 passes.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.current << " + " << c.x);
    EXPECT_EQ(AlignXInRange(c.current, c.x), c.ok);
  }
  EXPECT_EQ(AlignPattern(0, 0), 520);
  EXPECT_EQ(AlignPattern(0, 1), 521);
  EXPECT_EQ(AlignPattern(4, 0), 522);
  EXPECT_EQ(AlignPattern(4, 1), 523);
}

// Both lists run downwards, so the value is the first item less the position: 8 - 3 = 5 for the
// same-colour list and 10 - 15 = -5 for the platen.
TEST(AdjustValues, SameColourAndPlaten) {
  EXPECT_EQ(SameValue(3), 5);    // "+5"
  EXPECT_EQ(SameValue(16), -8);  // "-8"
  EXPECT_EQ(SamePattern(0), 179);
  EXPECT_EQ(SamePattern(2), 180);
  EXPECT_EQ(SamePattern(4), 181);
  EXPECT_EQ(PlatenValue(6), 4);    // FWD "+4"
  EXPECT_EQ(PlatenValue(15), -5);  // RVS "-5"
}

// The first head or pair whose flag is still 0 is offered, and 0 again when nothing is left. A
// pair's state is read at its first head, so a single 1 at head 0 moves the choice on. Without
// PL/VM heads, 4 must not be offered.
TEST(HeadSelection, FirstOffered) {
  DoneFlags none{}, all{1, 1, 1, 1, 1, 1}, first{1, 1, 0, 0, 0, 0}, colour{1, 0, 0, 0, 0, 0};
  EXPECT_EQ(FirstHeadNotDone(none, 6), 0);
  EXPECT_EQ(FirstHeadNotDone(first, 6), 2);
  EXPECT_EQ(FirstHeadNotDone(all, 6), 0);
  EXPECT_EQ(FirstHeadNotDone(DoneFlags{1, 1, 1, 1, 0, 0}, 4), 0);  // without PL/VM heads all are done

  EXPECT_EQ(PreselectPairOfTwo(colour, true), 4);
  EXPECT_EQ(PreselectPairOfTwo(colour, false), 0);
  EXPECT_EQ(PreselectPairOfTwo(all, true), 0);
  EXPECT_EQ(PreselectPairOfTwo(none, true), 0);

  EXPECT_EQ(PreselectSamePair(colour, true), 2);
  EXPECT_EQ(PreselectSamePair(DoneFlags{1, 0, 1, 0, 0, 0}, true), 4);
  EXPECT_EQ(PreselectSamePair(DoneFlags{1, 0, 1, 0, 0, 0}, false), 0);
  EXPECT_EQ(PreselectSamePair(all, true), 0);
}

// Normalising trims blanks, raises letters to capitals and turns full-width characters into plain
// ones. A valid number is then 6, C or W, a letter and four digits; heads 2 and 3 take W, the
// others C.
TEST(HeadSerial, NormalisedAndChecked) {
  struct Case {
    std::u16string typed;
    int head;
    bool valid;
  } cases[] = {
      {u"6ca1234", 0, true},
      {u"  6CA1234\t", 1, true},
      {u"\xFF16\xFF23\xFF21\xFF11\xFF12\xFF13\xFF14", 0, true},  // full width
      {u"6WA1234", 0, false},
      {u"6CA1234", 2, false},
      {u"6WB9876", 3, true},
      {u"6CZ0000", 4, true},   // a PL/VM head takes C
      {u"6C11234", 0, false},  // a digit in the third place
      {u"6CA123", 0, false},
      {u"6CA12345", 0, false},
      {u"5CA1234", 0, false},
      {u"6CA12B4", 0, false},
      {u"", 0, false},
  };
  for (const auto& c : cases) {
    // The conversion keeps only the low byte of each unit, so the full-width case has an
    // unreadable trace label; the check itself uses the full text.
    SCOPED_TRACE(std::string(c.typed.begin(), c.typed.end()));
    EXPECT_EQ(IsSerialNumberValid(NormaliseSerialNumber(c.typed), c.head), c.valid);
  }
  EXPECT_EQ(NormaliseSerialNumber(u" 6ca1234 "), u"6CA1234");
}

TEST(HeadSerial, ScannedTextAndVRatings) {
  auto s = SplitScannedSerial(u"6CA1234 9");
  EXPECT_TRUE(s.hasBlank);
  EXPECT_EQ(s.serial, u"6CA1234");
  EXPECT_EQ(s.rest, u"9");
  s = SplitScannedSerial(u"6CA1234");
  EXPECT_FALSE(s.hasBlank);
  EXPECT_EQ(s.serial, u"6CA1234");

  // Ratings 1 to 17 map to positions 0 to 16, and -1 stands for a rating outside the list.
  EXPECT_EQ(VRatingPosition(1), 0);
  EXPECT_EQ(VRatingPosition(17), 16);
  EXPECT_EQ(VRatingPosition(0), -1);
  EXPECT_EQ(VRatingPosition(18), -1);
  // The demo numbers follow the same letter rule as typed ones: W for head 2, C for head 4.
  EXPECT_EQ(DemoSerialNumber(2), u"6WA1234");
  EXPECT_EQ(DemoSerialNumber(4), u"6CA1234");
}

}  // namespace
}  // namespace caredesk::procedures
