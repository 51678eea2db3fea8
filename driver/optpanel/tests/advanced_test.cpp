// The advanced-settings dialog's rules and its colour list, over a plain model of its controls.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "advanced.h"
#include "color_list.h"
#include "fake_controls.h"
#include "hosthelpers/hostenv.h"
#include "platform/host.h"
#include "testkit/hostroot.h"

namespace {

using kq::drivertest::FakeControls;
using kq::drivertest::Narrow;
using namespace kq::optpanel;
using namespace kq::optpanel::dlg;

// These tests drive the dialog's rules without a window. A record is loaded into an AdvancedState,
// the state fills a FakeControls, a test changes controls and reports each change through
// OnAdvancedCommand, and StoreExchangeRecord reads the result back into a record. The colour list
// enters as text through Parse, so a test can choose its entries without a file. The last test
// stands apart and checks that the dialog's strings load in each language.
int Parse(const std::string& text, std::vector<ColorListEntry>& out) {
  return ParseColorList(text.data(), text.size(), out);
}

TEST(ColorList, EntriesAndTheirTexts) {
  std::vector<ColorListEntry> entries;
  // The three numbers are red, green and blue, and the colour is packed with red in the low byte:
  // 0,128,255 becomes 0xFF8000, with 0xFF for blue, 0x80 for green and 0x00 for red.
  ASSERT_EQ(Parse("2\r\n255,0,0,Red\r\n0,128,255,Sky blue\r\n", entries), 0);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_STREQ(entries[0].text, "Red (255,0,0)");
  EXPECT_EQ(entries[0].color, 0x0000FFu);
  EXPECT_STREQ(entries[1].text, "Sky blue (0,128,255)");
  EXPECT_EQ(entries[1].color, 0xFF8000u);

  // first is compared only when count is not zero, so the failing rows leave it empty.
  struct Row {
    const char* name;
    const char* text;
    int rc;
    std::size_t count;
    const char* first;
  };
  // The name is cut to 20 characters before the numbers are added, so "A very long colour name
  // indeed" keeps "A very long colour n". Lines that the text lacks still make entries, so the row
  // with the huge count yields exactly kMaxColorEntries from one real line.
  const Row rows[] = {
      {"count 0", "0\n1,2,3,a\n", kColorListBadCount, 0, ""},
      {"no count", "red\n1,2,3,a\n", kColorListBadCount, 0, ""},
      {"empty file", "", kColorListBadCount, 0, ""},
      {"a missing line reads as empty", "2\n1,2,3,a\n", 0, 2, "a (1,2,3)"},
      {"the name ends at a comma", "1\n1,2,3,a,b\n", 0, 1, "a (1,2,3)"},
      {"a long name is cut, the numbers stay", "1\n10,20,30,A very long colour name indeed\n", 0, 1,
       "A very long colour n (10,20,30)"},
      {"channels outside 0..255 are clamped", "1\n300,-4,12,x\n", 0, 1, "x (255,0,12)"},
      {"a huge count reads at most the limit", "99999999\n1,1,1,a\n", 0, kMaxColorEntries, "a (1,1,1)"},
  };
  // entries is reused and still holds the two colours parsed above when the first row runs, so a
  // count of 0 also proves that a refused text empties the vector.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Parse(row.text, entries), row.rc);
    ASSERT_EQ(entries.size(), row.count);
    if (row.count) {
      EXPECT_STREQ(entries[0].text, row.first);
    }
  }
  EXPECT_EQ(ReadColorList("/nonexistent/KQV6PT.qdt", entries), kColorListMissing);
}

// The fixture's record has white and colour in use and a list of three colours. Tests change
// record_ first and then call Open, because the controls are filled from the record at that
// moment.
class Advanced : public ::testing::Test {
 protected:
  void SetUp() override {
    record_.whiteUsed = 1;
    record_.colorUsed = 1;
    record_.specialInks = 1;
    record_.notBlackBackground = 1;
    record_.fullResolution = 1;
    record_.toleranceCode = 31;
    record_.chokeWidth = 2;
    record_.minWhiteness = 1;
    record_.saturation = record_.brightness = record_.contrast = 5;
    ASSERT_EQ(Parse("3\n255,0,0,Red\n0,255,0,Green\n0,0,255,Blue\n", st_.colors), 0);
    // Parse fills only the vector, so the flag that goes with a list read from its file is set by
    // hand.
    st_.listRead = true;
  }
  // The state must be loaded first, since the controls are filled from it. A test may call this
  // again on the same controls, as the table tests do for each row.
  void Open(std::uint32_t setupMode = 0) {
    LoadExchangeRecord(record_, st_);
    InitAdvancedControls(c_, st_, setupMode);
  }
  AdvancedExchangeRecord record_{};
  AdvancedState st_;
  FakeControls c_;
};

TEST_F(Advanced, ARecordOpensInTheControls) {
  record_.toleranceCode = 0;
  // 3 lies above the normal range, which ends at 2, so the special radio must be chosen for the
  // value to fit.
  record_.minWhiteness = 3;
  record_.cyan = -4;
  record_.transparentIndex = 2;
  Open();
  // The slider position is the code less one, so 31 shows as 30.
  EXPECT_EQ(c_.Pos(kTolerance), 30) << "code 0 reads as 31";
  EXPECT_EQ(Narrow(c_[kToleranceValue].text), "30");
  EXPECT_TRUE(c_.Checked(kMinWhiteSpecial)) << "3 is a special minimum whiteness";
  EXPECT_EQ(c_.Pos(kMinWhiteness), 3);
  EXPECT_EQ(c_.Pos(kCyan), -4);
  EXPECT_EQ(Narrow(c_[1075].text), "-4");
  EXPECT_EQ(c_.Sel(kColorList), 2);
  EXPECT_EQ(Narrow(c_[kColorList].items[0]), "Red (255,0,0)");
}

TEST_F(Advanced, MinimumWhitenessRangeFollowsTheRadioAndSetupMode) {
  struct Row {
    std::uint32_t setupMode;
    bool special;
    int low, high;
  };
  // Setup mode 2 lowers the bottom of the range from 1 to 0, and the special radio raises its top
  // from 2 to 6; the two work independently.
  const Row rows[] = {{0, false, 1, 2}, {0, true, 1, 6}, {2, false, 0, 2}, {2, true, 0, 6}};
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.setupMode) + (row.special ? " special" : " normal"));
    Open(row.setupMode);
    // The record opens at 1, so the position is moved to 2 first; otherwise the check for 1 below
    // would pass without any reset.
    c_.SetPos(kMinWhiteness, 2);
    // Setting the radio only changes the model. The rule runs when the command is reported on the
    // next line.
    c_.CheckRadio(kMinWhiteNormal, kMinWhiteSpecial, row.special ? kMinWhiteSpecial : kMinWhiteNormal);
    OnAdvancedCommand(c_, st_, row.special ? kMinWhiteSpecial : kMinWhiteNormal, row.setupMode);
    EXPECT_EQ(c_[kMinWhiteness].low, row.low);
    EXPECT_EQ(c_[kMinWhiteness].high, row.high);
    EXPECT_EQ(c_.Pos(kMinWhiteness), 1) << "switching the radio moves the position to 1";
    // Controls 1015 to 1021 stand for the positions 0 to 6. With the range 1 to 2, only 1016 and
    // 1017 are visible.
    for (int i = 0; i <= 6; ++i) EXPECT_EQ(c_[1015 + i].visible, i >= row.low && i <= row.high);
  }
}

TEST_F(Advanced, TheInkSelectionDecidesTheGroups) {
  struct Row {
    const char* name;
    int white, colour, black, special, eco, full;
    bool transparent, choke, minWhite, bleeding, cyan, black_, green, uni;
  };
  // The eco-mode row differs from the first only in that flag, and it turns off only the bleeding
  // control. Black only keeps the black slider but not cyan or green.
  const Row rows[] = {
      {"colour + white", 1, 1, 0, 1, 0, 1, true, true, true, true, true, true, true, true},
      {"white only", 1, 0, 0, 0, 0, 1, true, false, false, false, false, false, false, true},
      {"colour only", 0, 1, 0, 1, 0, 0, false, false, false, false, true, true, true, false},
      {"black only", 0, 1, 1, 0, 0, 1, false, false, false, false, false, true, false, true},
      {"eco-mode", 1, 1, 0, 1, 1, 1, true, true, true, false, true, true, true, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    record_.whiteUsed = row.white;
    record_.colorUsed = row.colour;
    record_.blackOnly = row.black;
    record_.specialInks = row.special;
    record_.ecoMode = row.eco;
    record_.fullResolution = row.full;
    // The controls carry over from row to row, so each opening must also enable what an earlier
    // row disabled: cyan is off for black only and on again for eco-mode.
    Open();
    EXPECT_EQ(c_[kTransparent].enabled, row.transparent);
    EXPECT_EQ(c_[kChoke].enabled, row.choke);
    EXPECT_EQ(c_[kMinWhiteness].enabled, row.minWhite);
    EXPECT_EQ(c_[kBleeding].enabled, row.bleeding);
    EXPECT_EQ(c_[kCyan].enabled, row.cyan);
    EXPECT_EQ(c_[kBlack].enabled, row.black_);
    EXPECT_EQ(c_[kGreen].enabled, row.green);
    EXPECT_EQ(c_[kUniDirectional].enabled, row.uni);
    EXPECT_TRUE(c_[kSaturation].enabled) << "colour processing stays enabled";
  }
  // The transparent colour's controls follow its check box.
  Open();
  // The check box itself is enabled here but not checked, which is enough to keep the list
  // disabled.
  EXPECT_FALSE(c_[kColorList].enabled);
  c_.Check(kTransparent, true);
  OnAdvancedCommand(c_, st_, kTransparent, 0);
  EXPECT_TRUE(c_[kColorList].enabled);
  EXPECT_TRUE(c_[kTolerance].enabled);
}

TEST_F(Advanced, CustomColourIsOneItemAndOkStoresIt) {
  Open();
  ChooseCustomColor(c_, st_, 0x00112233);
  // The second choice replaces the first: three list entries and one custom item make four. In
  // 0x445566 the low byte 0x66 is red, hence 102,85,68.
  ChooseCustomColor(c_, st_, 0x00445566);
  ASSERT_EQ(c_[kColorList].items.size(), 4u) << "the custom colour has one item";
  EXPECT_EQ(Narrow(c_[kColorList].items[0]), "Custom (102,85,68)");
  EXPECT_EQ(c_.Sel(kColorList), 0);
  c_.Check(kTransparent, true);
  c_.SetPos(kTolerance, 12);
  c_.SetPos(kYellow, 3);
  AdvancedExchangeRecord out = record_;
  StoreExchangeRecord(c_, st_, out);
  EXPECT_EQ(out.transparentOn, 1);
  EXPECT_EQ(out.transparentIndex, 0);
  EXPECT_EQ(out.transparentColor, 0x00445566);
  EXPECT_EQ(out.customChosen, 1);
  EXPECT_EQ(out.customSet, 1);
  EXPECT_EQ(out.customColor, 0x00445566);
  // The stored code is the position plus one, the reverse of what opening does.
  EXPECT_EQ(out.toleranceCode, 13);
  EXPECT_EQ(out.yellow, 3);

  // A list entry behind the custom item.
  c_.SetSel(kColorList, 1);
  // The custom item takes position 0 and moves the list down by one, so item 1 is the list's entry
  // 0.
  StoreExchangeRecord(c_, st_, out);
  EXPECT_EQ(out.transparentColor, 0x0000FF) << "Red (255,0,0)";
  EXPECT_EQ(out.customChosen, 0);
}

TEST_F(Advanced, ListNamesAreReadInTheMachinesAnsiCodePage) {
  kq::testkit::TempHostRoot root;
  // The code page is set before Open because the item texts are made there; the seven bytes of the
  // name are Cyrillic letters only in page 1251.
  kq::host::SetAnsiCodePage(1251);
  ASSERT_EQ(Parse("1\n0,128,0,\xC7\xE5\xEB\xE5\xED\xFB\xE9\n", st_.colors), 0);
  Open();
  ASSERT_EQ(c_[kColorList].items.size(), 1u);
  EXPECT_EQ(c_[kColorList].items[0], u"Зеленый (0,128,0)");
  EXPECT_EQ(ColorListItem(st_, 0).text, u"Зеленый (0,128,0)") << "the text the item is drawn with";
  EXPECT_EQ(ColorListItem(st_, 0).color, 0x008000u);
}

TEST_F(Advanced, WithoutAListTheStoredColourStays) {
  // This undoes the list made in SetUp. The stored colour must then survive a store unchanged and
  // must not be turned into a custom colour.
  st_.colors.clear();
  st_.listRead = false;
  record_.transparentColor = 0x123456;
  Open();
  EXPECT_TRUE(c_[kColorList].items.empty());
  AdvancedExchangeRecord out = record_;
  StoreExchangeRecord(c_, st_, out);
  EXPECT_EQ(out.transparentColor, 0x123456);
  EXPECT_EQ(out.customSet, 0);
  EXPECT_EQ(out.customColor, 0);
}

}  // namespace

namespace {

TEST(AdvancedStrings, EveryTextIsThereInTheTenLanguages) {
  // These are Windows language identifiers, for example 1031 for German and 1033 for US English.
  // With eight string ids each, the loops make 80 lookups.
  const LANGID languages[] = {1031, 1033, 1036, 1040, 1041, 1042, 1049, 1055, 2052, 3082};
  for (LANGID lang : languages)
    for (UINT id : {102u, 103u, 113u, 123u, 125u, 147u, 148u, 151u}) {
      SCOPED_TRACE(std::to_string(lang) + "/" + std::to_string(id));
      WCHAR text[hosthelpers::kLangStringUnits];
      EXPECT_EQ(hosthelpers::LoadLangStringFrom(hosthelpers::OwnModule(), id, lang, text), 0);
    }
}

}  // namespace
