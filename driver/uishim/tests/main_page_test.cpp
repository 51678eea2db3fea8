// The Main Setting page's rules, over a plain model of its controls.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "driver/devmode.h"
#include "fake_controls.h"
#include "main_page.h"
#include "platform/host.h"
#include "testkit/hostroot.h"
#include "testkit/platen_table.h"

namespace {

using kq::driver::OemPrivateDevmode;
using kq::drivertest::FakeControls;
using kq::drivertest::Narrow;
using namespace kq::uishim;
using namespace kq::uishim::page;

// Drives the page functions without a window: a test fills the part, calls Init, changes a control
// and delivers the matching command, then reads the controls, the page state or the part. Init
// reads the settings, so a test that needs other ones stores them in the part first.
class MainPage : public ::testing::Test {
 protected:
  void SetUp() override {
    // The table has to be in the driver folder before Init, which fills the platen list from it;
    // this one gives seven entries.
    kq::testkit::WritePlatenTable(root_.DriverFolder());
    kq::driver::SetDevmodeDefaults(&part_);
    part_.uiLanguage = 1033;
    // The driver's form item as the common items leave it: the defaults' platen 3.
    form_.cbSize = sizeof form_;
    form_.DMPubID = DMPUB_FORMNAME;
    form_.Sel = 3;
    items_.pDrvOptItems = &form_;
    items_.cDrvOptItems = 1;
    // The part carries the item list as a 64-bit integer, not a typed pointer. Both live in the
    // fixture, so the address holds for the whole test.
    part_.uiItems = reinterpret_cast<std::uint64_t>(&items_);
  }
  void Init() { InitMainPage(c_, st_, part_); }
  void SelectInk(int sel) {
    c_.SetSel(kInkList, sel);
    // The control changes first and the command follows, because the handler is given just the
    // control's id and has to read the new selection from the controls.
    OnPageCommand(c_, st_, part_, kInkList, false);
  }
  void Click(int id) {
    // The range test relies on the resolution ids being consecutive, from kRes1200 up to kRes600.
    // Other ids are treated as check boxes and toggle, so a second Click undoes the first.
    const bool radio = id >= kRes1200 && id <= kRes600;
    if (radio)
      c_.CheckRadio(kRes1200, kRes600, id);
    else
      c_.Check(id, !c_.Checked(id));
    OnPageCommand(c_, st_, part_, id, false);
  }

  kq::testkit::TempHostRoot root_;
  OemPrivateDevmode part_{};
  OPTITEM form_{};
  OEMCUIPPARAM items_{};
  FakeControls c_;
  PageState st_;
};

TEST_F(MainPage, DefaultsOpenWithTheirControlsAndReadouts) {
  Init();
  EXPECT_EQ(c_[kPlatenList].items.size(), 7u);
  EXPECT_EQ(Narrow(c_[kPlatenList].items[3]), "16x21");
  EXPECT_EQ(c_.Sel(kPlatenList), 3);
  // Entry 0 is Unspecified and the letters follow, so a letter's list position is its stored index
  // plus one: H, index 7, sits at 8.
  EXPECT_EQ(c_[kHeightList].items.size(), 9u) << "Unspecified and A..H";
  EXPECT_EQ(Narrow(c_[kHeightList].items[8]), "H");
  EXPECT_EQ(c_.Sel(kInkList), 0);
  EXPECT_TRUE(c_.Checked(kSpecialInks));
  EXPECT_EQ(c_.Sel(kInkVersionList), 1);
  EXPECT_TRUE(c_.Checked(kRes1200));
  EXPECT_TRUE(c_.Checked(kVibrant));
  EXPECT_TRUE(c_.Checked(kWhiteNormal));
  EXPECT_EQ(c_.Pos(kHighlight), 5);
  EXPECT_EQ(c_.Pos(kMask), 3);
  EXPECT_EQ(c_.Pos(kInkVolume), 10);
  // The scale readout shows the highlight's 5, not the ink volume's 10: with white ink in use the
  // highlight is the scale on view.
  EXPECT_EQ(Narrow(c_[kScaleValue].text), "5");
  EXPECT_EQ(Narrow(c_[kMaskValue].text), "3");
  EXPECT_EQ(Narrow(c_[kPrintTime].text), "x 1");
  EXPECT_EQ(Narrow(c_[kWhiteness].text), "400 %");
  EXPECT_EQ(Narrow(c_[kInkSettingsLabel].text), "White Ink Settings :");
  EXPECT_EQ(Narrow(c_[1005].text), "Platen Size :");
  EXPECT_EQ(st_.exchange.toleranceCode, 31);
  EXPECT_EQ(st_.exchange.saturation, 5);
}

TEST_F(MainPage, ColourInkOnlySwapsTheScalesAndHidesTheWhiteOptions) {
  Init();
  // HQ is chosen first so that switching to colour only has to replace it, and switching back has
  // something to restore.
  Click(kRes1200HQ);
  ASSERT_TRUE(c_.Checked(kRes1200HQ));
  SelectInk(2);
  EXPECT_FALSE(c_[kHighlight].visible);
  EXPECT_TRUE(c_[kInkVolume].visible);
  EXPECT_FALSE(c_[kMask].visible);
  EXPECT_TRUE(c_[kDoublePrinting].visible);
  for (int id : {1077, 1078, 1080, 1074, kBlackBackground}) {
    SCOPED_TRACE(id);
    EXPECT_FALSE(c_[id].visible);
  }
  EXPECT_TRUE(c_[kMultiPass].visible);
  EXPECT_TRUE(c_.Checked(kRes1200)) << "HQ is a white mode resolution";
  EXPECT_FALSE(c_.Checked(kRes1200HQ));
  EXPECT_FALSE(c_[kRes1200HQ].enabled);
  EXPECT_EQ(Narrow(c_[kInkSettingsLabel].text), "Color Ink Settings :");
  EXPECT_EQ(Narrow(c_[kScaleLabel].text), "Ink Volume :");
  EXPECT_EQ(Narrow(c_[kScaleValue].text), "10");

  // Back to colour + white: HQ was the last choice and comes back.
  SelectInk(0);
  EXPECT_TRUE(c_.Checked(kRes1200HQ));
  EXPECT_TRUE(c_[kMask].visible);
  EXPECT_TRUE(c_[kBlackBackground].visible);
}

TEST_F(MainPage, LowResolutionsLimitTheHighlightAndDisableTheOptions) {
  Init();
  c_.SetPos(kHighlight, 9);
  OnPageScroll(c_, st_, part_, kHighlight);
  struct Row {
    int radio;
    int limit;
    bool options;
  };
  // The limits fall to 3 and 1, then rise to 5 and 9. The rise proves that cutting the position
  // leaves the remembered 9 alone; a page that stored the cut value would stay at 1.
  const Row rows[] = {{kRes900, 3, false}, {kRes600, 1, false}, {kRes1200HQ, 5, true}, {kRes1200, 9, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.radio);
    Click(row.radio);
    EXPECT_EQ(c_.Pos(kHighlight), row.limit) << "the remembered 9, within the limit";
    // Controls 1027 to 1032 stand for 3, 5, 7, 9, 11 and 13. A limit of 5 enables 1027 and 1028, a
    // limit of 1 none.
    for (int tick = 0; tick < 6; ++tick) EXPECT_EQ(c_[1027 + tick].enabled, 3 + 2 * tick <= row.limit);
    EXPECT_EQ(c_[kTwoLayerWhite].enabled, row.options);
    EXPECT_EQ(c_[kPause].enabled, row.options);
    EXPECT_EQ(c_[kDoublePrinting].enabled, row.options);
  }
}

TEST_F(MainPage, TwoLayerWhiteRaisesTheHighlightLimit) {
  Init();
  c_.SetPos(kHighlight, 13);
  OnPageScroll(c_, st_, part_, kHighlight);
  EXPECT_EQ(c_.Pos(kHighlight), 9) << "9 without 2 Layer White";
  // The wanted value and the position are kept apart: the slider shows 9 and its user data keeps
  // 13, so checking 2 Layer White can bring 13 back without another scroll.
  EXPECT_EQ(c_.UserData(kHighlight), 13);
  Click(kTwoLayerWhite);
  EXPECT_EQ(c_.Pos(kHighlight), 13);
  EXPECT_TRUE(c_[1032].enabled);
  EXPECT_TRUE(c_[kTwoLayerInterval].enabled);
  EXPECT_FALSE(c_[kPauseInterval].enabled) << "the pause is not checked";
  // 2 Layer White prints the white twice: W[1][0] twice plus colour, at 1200 x 1200.
  EXPECT_EQ(Narrow(c_[kWhiteness].text), "800 %");
}

TEST_F(MainPage, ReadoutsFollowTheSettings) {
  Init();
  struct Row {
    const char* name;
    int ink;
    int highlight;
    const char* time;
    const char* whiteness;
  };
  const Row rows[] = {{"highlight 9", 0, 9, "x 1.5", "600 %"},
                      {"white only at highlight 6", 1, 6, "x 1.25", "450 %"},
                      {"colour only", 2, 9, "x 1", "0 %"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The ink decides whether the highlight counts: the last row moves the highlight to 9 just as
    // the first does, yet its whiteness is 0 % and its time x 1.
    SelectInk(row.ink);
    c_.SetPos(kHighlight, row.highlight);
    OnPageScroll(c_, st_, part_, kHighlight);
    EXPECT_EQ(Narrow(c_[kPrintTime].text), row.time);
    EXPECT_EQ(Narrow(c_[kWhiteness].text), row.whiteness);
  }
}

// Film printing comes from the DEVMODE's override block alone, as the job takes it: with film
// the defaults read the film print time (E 15 at 1200 x 1200 without multiple pass: x 1.5) and
// the film whiteness at highlight 5 (150 %). A block without its second validity word is
// ignored by the job, and so by the page.
TEST_F(MainPage, ReadoutsShowFilmPrintingAsTheJobPrintsIt) {
  struct Row {
    const char* name;
    std::uint32_t size, first, second, film;
    const char* time;
    const char* whiteness;
  };
  const Row rows[] = {{"film on", 1764, 1, 1, 1, "x 1.5", "150 %"},
                      {"valid block, film off", 1764, 1, 1, 0, "x 1", "400 %"},
                      {"no second validity word", 1764, 1, 0, 1, "x 1", "400 %"},
                      {"size word not 1764", 1763, 1, 1, 1, "x 1", "400 %"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The block is an array of 32-bit words that begins at byte offset 0x2E8, so an offset becomes
    // an index by subtracting and dividing by 4: 0x2EC gives 1, 0x2F0 gives 2, and 0x9C8 gives
    // 440, the last of the 441 words in 1764 bytes.
    part_.debugOverride[0] = row.size;
    part_.debugOverride[(0x2EC - 0x2E8) / 4] = row.first;
    part_.debugOverride[(0x2F0 - 0x2E8) / 4] = row.second;
    part_.debugOverride[(0x9C8 - 0x2E8) / 4] = row.film;
    Init();
    EXPECT_EQ(Narrow(c_[kPrintTime].text), row.time);
    EXPECT_EQ(Narrow(c_[kWhiteness].text), row.whiteness);
  }
}

TEST_F(MainPage, SavingWritesThePageAndTheAdvancedValues) {
  part_.heightSet = 1;
  part_.heightIndex = 2;
  part_.whiteInkOnly = 1;
  part_.ecoMode = 0;
  part_.twoLayerWhite = 1;
  part_.twoLayerInterval = 30;
  part_.highlight = 7;
  part_.highlightRemembered = 7;
  part_.mask = 0;
  part_.inkVersion = 0;
  // These are values of the advanced dialog. Init takes them into the page state, and the save
  // must hand them back unchanged, sign included.
  part_.saturation = 12;
  part_.cyan = -3;
  part_.uniDirectional = 1;
  Init();
  EXPECT_EQ(c_.Sel(kHeightList), 3);
  EXPECT_EQ(c_.Sel(kInkList), 1);
  EXPECT_EQ(part_.mask, 3) << "a stored mask of 0 opens as 3";

  OemPrivateDevmode saved = part_;
  // The bytes are spoiled in the copy so that the 1 expected below can only come from
  // SaveMainPage, not from the part that was copied.
  std::memset(&saved.heightSet, 0x55, 4);
  EXPECT_EQ(SaveMainPage(c_, st_, saved), CPSUICB_ACTION_ITEMS_APPLIED);
  EXPECT_EQ(saved.heightSet, 1);
  EXPECT_EQ(saved.heightIndex, 2);
  EXPECT_EQ(saved.whiteInkOnly, 1);
  EXPECT_EQ(saved.noWhiteInk, 0);
  EXPECT_EQ(saved.blackInkOnly, 0);
  EXPECT_EQ(saved.twoLayerWhite, 1);
  EXPECT_EQ(saved.twoLayerInterval, 30);
  EXPECT_EQ(saved.highlight, 7);
  EXPECT_EQ(saved.mask, 3);
  EXPECT_EQ(saved.inkVersion, 0);
  EXPECT_EQ(saved.saturation, 12);
  EXPECT_EQ(saved.cyan, -3);
  EXPECT_EQ(saved.uniDirectional, 1);
  EXPECT_EQ(saved.passCount, 8) << "white only with 2 Layer White: twice W[1][0]";
  EXPECT_EQ(saved.whiteness, 500);
  EXPECT_EQ(saved.reserved184, 1);
  EXPECT_EQ(saved.reserved2A4, 1);

  struct Row {
    int sel;
    int noWhite, whiteOnly, blackOnly;
  };
  // The saves go into the same part, so each must also clear the flags of the one before. Black
  // only sets noWhiteInk as well as blackInkOnly, since it too prints no white.
  for (const Row& row : {Row{0, 0, 0, 0}, Row{1, 0, 1, 0}, Row{2, 1, 0, 0}, Row{3, 1, 0, 1}}) {
    SCOPED_TRACE(row.sel);
    SelectInk(row.sel);
    SaveMainPage(c_, st_, saved);
    EXPECT_EQ(saved.noWhiteInk, row.noWhite);
    EXPECT_EQ(saved.whiteInkOnly, row.whiteOnly);
    EXPECT_EQ(saved.blackInkOnly, row.blackOnly);
  }
}

TEST_F(MainPage, LeavingThePageStoresPlatenAndResolution) {
  Init();
  c_.SetSel(kPlatenList, 5);
  Click(kRes900);
  LeaveMainPage(c_, st_, part_);
  EXPECT_EQ(part_.platen, 5);
  EXPECT_EQ(part_.resolution, 2);
  // Now nothing is selected in either group, and the two values behave differently: the platen
  // keeps its stored 5, while the resolution is overwritten, 2 becoming 4.
  c_.SetSel(kPlatenList, -1);
  c_.CheckRadio(kRes1200, kRes600, 0);
  LeaveMainPage(c_, st_, part_);
  EXPECT_EQ(part_.platen, 5) << "nothing selected keeps the platen";
  EXPECT_EQ(part_.resolution, 4) << "no radio reads as HQ here";
}

TEST_F(MainPage, PlatenNamesAreReadInTheMachinesAnsiCodePage) {
  // Two names in the Cyrillic page 1251: "Малый" and "Большой 16x21".
  {
    // Replaces the table from SetUp before Init reads it. Binary mode writes the bytes exactly as
    // spelled; the names are single-byte text, not UTF-8.
    std::ofstream out(root_.DriverFolder() / "KQV6PT.qdpi", std::ios::binary);
    out << "platens\nNum: 2\n"
        << "203,\xCC\xE0\xEB\xFB\xE9,9600,12600,-600,-591\n"
        << "204,\xC1\xEE\xEB\xFC\xF8\xEE\xE9 16x21,9600,12600,-600,-591\n";
  }
  kq::host::SetAnsiCodePage(1251);
  Init();
  ASSERT_EQ(c_[kPlatenList].items.size(), 2u);
  EXPECT_EQ(c_[kPlatenList].items[0], u"Малый");
  EXPECT_EQ(c_[kPlatenList].items[1], u"Большой 16x21");
  EXPECT_EQ(c_.Sel(kPlatenList), 0) << "the defaults' platen 3 is id 203";
}

TEST_F(MainPage, AnUnreadablePlatenTableLeavesTheListEmpty) {
  std::filesystem::remove(root_.DriverFolder() / "KQV6PT.qdpi");
  Init();
  EXPECT_TRUE(c_[kPlatenList].items.empty());
  // The selection points into an empty list, so there is no platen to store and the part must keep
  // its 3.
  c_.SetSel(kPlatenList, 2);
  LeaveMainPage(c_, st_, part_);
  EXPECT_EQ(part_.platen, 3);
}

TEST_F(MainPage, DefaultRestoresEverySetting) {
  part_.whiteInkOnly = 1;
  part_.resolution = 3;
  part_.chokeWidth = 9;
  // The size word and the word after it are both non-zero, so the test can see that more than the
  // size word is cleared.
  part_.debugOverride[0] = 1764;
  part_.debugOverride[1] = 7;
  Init();
  Click(kBlackBackground);
  OnPageCommand(c_, st_, part_, kDefault, false);
  EXPECT_EQ(c_.Sel(kInkList), 0);
  EXPECT_EQ(c_.Sel(kPlatenList), 3);
  EXPECT_TRUE(c_.Checked(kRes1200));
  EXPECT_FALSE(c_.Checked(kBlackBackground));
  EXPECT_EQ(c_.Pos(kHighlight), 5);
  EXPECT_EQ(st_.exchange.chokeWidth, 2);
  EXPECT_EQ(st_.exchange.toleranceCode, 31);
  EXPECT_EQ(part_.debugOverride[0], 0u) << "the override block is cleared at once";
  EXPECT_EQ(part_.debugOverride[1], 0u);
  EXPECT_EQ(part_.whiteInkOnly, 1) << "the rest reaches the part only on apply";
}

TEST_F(MainPage, HoverHelpDependsOnTheInkSelection) {
  Init();
  struct Row {
    int ink;
    int group;
    UINT text;
  };
  // Zero means no text. With ink 0 the string is 330 plus the group, so group 13 gives 343. With
  // colour only, group 13 gives 350 plus 13 instead, and with black only group 14 gives 364.
  const Row rows[] = {{0, 2, 332},  {0, 13, 343}, {0, 22, 352}, {1, 11, 0}, {1, 20, 0},
                      {1, 13, 343}, {2, 13, 363}, {3, 14, 364}, {2, 22, 0}, {2, 5, 335}};
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.ink) + "/" + std::to_string(row.group));
    // No command is delivered: the help looks up the ink selection in the controls at the moment
    // it is asked.
    c_.SetSel(kInkList, row.ink);
    EXPECT_EQ(HoverHelpString(c_, row.group), row.text);
  }
}

TEST_F(MainPage, TheAdvancedDialogGetsWhatThePageAllows) {
  Init();
  SelectInk(3);
  Click(kRes900);
  FillExchangeInputs(c_, st_.exchange);
  EXPECT_EQ(st_.exchange.whiteUsed, 0);
  EXPECT_EQ(st_.exchange.colorUsed, 1);
  EXPECT_EQ(st_.exchange.blackOnly, 1);
  EXPECT_EQ(st_.exchange.fullResolution, 0);
  EXPECT_EQ(st_.exchange.notBlackBackground, 1);
  // Without the dialog library the button changes nothing.
  const AdvancedExchangeRecord before = st_.exchange;
  ShowAdvancedDialog(c_, st_, part_);
  EXPECT_EQ(std::memcmp(&before, &st_.exchange, sizeof before), 0);
}

}  // namespace
