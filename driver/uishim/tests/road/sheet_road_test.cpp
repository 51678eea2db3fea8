// The document property sheet through the driver host, the installed UI plug-in and the
// advanced-settings dialog, on the window system: a user changes settings with the test driver
// and the job's DEVMODE comes back changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "driver/devmode.h"
#include "platform/host.h"
#include "platform/kernel.h"
#include "platform/ui.h"
#include "platform/uitest.h"
#include "platform/unidrv.h"
#include "testkit/driver_install.h"
#include "testkit/hostroot.h"
#include "testkit/layout.h"

namespace {

namespace ut = kq::ui::test;
using kq::driver::OemPrivateDevmode;
using kq::unidrv::PropertySheetSession;

constexpr char16_t kUiPlugin[] = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\uishim.dll";
// {ABCE80D7-9F46-11D1-882A-00C04FB961EC}: the class the driver registers for the UI plug-in.
constexpr CLSID kUiClass = {0xABCE80D7, 0x9F46, 0x11D1, {0x88, 0x2A, 0x00, 0xC0, 0x4F, 0xB9, 0x61, 0xEC}};

// Runs the sheet on its own thread while the test thread plays the user. SetUp returns with the
// Main Setting page showing; a test then works the controls and calls Ok, after which the part
// holds the result. TearDown cancels a sheet that a test left open.
class DriverSheet : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(kq::testkit::InstallDriver(KQ_MODULE_DIR, &error)) << error;
    // With a manual clock the delayed page switch happens when Advance is called and not before,
    // so both sides of it can be observed.
    kq::clock::SetManual();
    kq::unidrv::SheetScript script;
    script.queue = kq::testkit::kDriverQueueName;
    ASSERT_EQ(session_.Open({kUiPlugin, kUiClass}, script), S_OK);
    // Run blocks until the sheet closes, hence the thread. It sets result_, which may be read only
    // after the join.
    ui_ = kq::kernel::StartThread([this] { result_ = session_.Run(nullptr); });
    sheet_ = ut::FindWindowByCaption(u"OEM UI Page");
    ASSERT_NE(sheet_, nullptr);
    // The sheet starts on the Main Setting page, goes back to the common page to set it up and
    // moves on again a moment later.
    ut::Settle();
    // Taken before the clock moves, so it records page 0; 100 ms later the sheet is on page 1.
    indexBeforeSwitch_ = ut::CurrentPageIndex(sheet_);
    kq::clock::Advance(100);
    ut::Settle();
  }
  void TearDown() override {
    // After Ok the thread is already joined and nothing is left to do. Otherwise the sheet has to
    // be cancelled first, or the join would wait for a Run that does not return.
    if (ui_.joinable()) {
      if (IsWindow(sheet_)) ut::PressCancel(sheet_);
      ui_.join();
    }
  }
  // A view of the session's own bytes, not a copy: it shows what the sheet has written so far and
  // needs the session alive.
  OemPrivateDevmode& Part() { return *reinterpret_cast<OemPrivateDevmode*>(session_.PrivatePart().data()); }
  void Ok() {
    ASSERT_TRUE(ut::PressOk(sheet_));
    // The join comes before any look at the outcome: the sheet closes on its own thread, and only
    // the end of that thread makes the part and result_ final.
    ui_.join();
    EXPECT_EQ(result_, 1);
  }

  kq::testkit::TempHostRoot root_;
  PropertySheetSession session_;
  std::thread ui_;
  HWND sheet_ = nullptr;
  INT_PTR result_ = -1;
  int indexBeforeSwitch_ = -1;
};

std::vector<std::u16string> ChildTexts(HWND window) {
  std::vector<std::u16string> texts;
  // A lambda without captures converts to the plain callback pointer, so the vector travels in the
  // LPARAM. The walk includes nested and hidden children, and returning TRUE keeps it going.
  EnumChildWindows(
      window,
      [](HWND child, LPARAM param) -> BOOL {
        reinterpret_cast<std::vector<std::u16string>*>(param)->push_back(ut::Text(child));
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&texts));
  return texts;
}

TEST_F(DriverSheet, OpensOnTheMainSettingPageWithTheDefaults) {
  EXPECT_EQ(indexBeforeSwitch_, 0) << "the common page is set up first";
  EXPECT_EQ(ut::CurrentPageIndex(sheet_), 1);
  EXPECT_EQ(ut::Text(ut::Control(sheet_, 1069)), u"Color+White Ink");
  EXPECT_EQ(ut::Text(ut::Control(sheet_, 1006)), u"16x21");
  EXPECT_EQ(ut::Text(ut::Control(sheet_, 1056)), u"x 1");
  EXPECT_EQ(ut::Text(ut::Control(sheet_, 1059)), u"400 %");
  EXPECT_TRUE(ut::Checked(ut::Control(sheet_, 1096)));
}

// The Main Setting page and the common page in every language the plug-in speaks: the controls
// and their texts inside, and each in the gallery.
TEST(DriverSheetLanguages, EveryLanguageKeepsTheMainSettingPagesTextsInside) {
  kq::testkit::TempHostRoot root;
  std::string error;
  ASSERT_TRUE(kq::testkit::InstallDriver(KQ_MODULE_DIR, &error)) << error;
  kq::clock::SetManual();
  for (LANGID language : kq::testkit::kUiLanguages) {
    SCOPED_TRACE(language);
    // The language is set before the session opens, and each language gets a session of its own,
    // so no texts carry over from the one before.
    kq::testkit::SetToolsLanguage(language);
    PropertySheetSession session;
    kq::unidrv::SheetScript script;
    script.queue = kq::testkit::kDriverQueueName;
    ASSERT_EQ(session.Open({kUiPlugin, kUiClass}, script), S_OK);
    std::thread ui = kq::kernel::StartThread([&session] { session.Run(nullptr); });
    HWND sheet = ut::FindWindowByCaption(u"OEM UI Page");
    ASSERT_NE(sheet, nullptr);
    kq::clock::Advance(100);
    ut::Settle();
    std::vector<std::string> faults = kq::testkit::ShownProblems(sheet, "uishim", language, "main-setting");
    // Both pages are examined in one session. The message is sent on the sheet's own thread, and
    // index 0 is the common page.
    EXPECT_TRUE(ut::RunOnWindowThread(sheet, [sheet] { SendMessageW(sheet, PSM_SETCURSEL, 0, 0); }));
    for (std::string& f : kq::testkit::ShownProblems(sheet, "uishim", language, "common")) faults.push_back(f);
    EXPECT_TRUE(ut::PressCancel(sheet));
    ui.join();
    for (const std::string& fault : faults) ADD_FAILURE() << fault;
  }
  kq::clock::SetReal();
}

TEST_F(DriverSheet, TheCommonPageCarriesTheDriversBanner) {
  // PSM_INDEXTOHWND gives a window only for a page already created; the common page exists because
  // the sheet visited it while opening.
  HWND common = reinterpret_cast<HWND>(SendMessageW(sheet_, PSM_INDEXTOHWND, 0, 0));
  ASSERT_NE(common, nullptr);
  for (int id : {1200, 1221, 1222, 8000}) {
    SCOPED_TRACE(id);
    EXPECT_FALSE(ut::Visible(GetDlgItem(common, id)));
  }
  const std::vector<std::u16string> texts = ChildTexts(common);
  for (const char16_t* line : {u"Veltrin KQV-6 Polytint PLVM Printer Driver", u"Version 1.0.0",
                               u"Copyright (C) Veltrin Corporation. All rights reserved."}) {
    SCOPED_TRACE(std::string(line, line + std::char_traits<char16_t>::length(line)));
    EXPECT_NE(std::find(texts.begin(), texts.end(), line), texts.end());
  }
}

// The universal driver's page: of the driver's own items only media type and print quality
// show, each by its name with a list of its options; what the user picks there is the job's
// when the sheet ends with OK.
TEST_F(DriverSheet, TheUniversalDriversMediaTypeAndPrintQualityArePickedOnTheFirstPage) {
  EXPECT_TRUE(ut::RunOnWindowThread(sheet_, [this] { SendMessageW(sheet_, PSM_SETCURSEL, 0, 0); }));
  ut::Settle();
  HWND common = reinterpret_cast<HWND>(SendMessageW(sheet_, PSM_INDEXTOHWND, 0, 0));
  ASSERT_NE(common, nullptr);
  std::vector<HWND> lists;
  // Walks the page's direct children in window order and keeps the visible combo boxes, so
  // lists[0] is the media type only as long as that item comes first on the page.
  for (HWND c = GetWindow(common, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
    if ((ut::ClassName(c) == u"ComboBox" || ut::ClassName(c) == u"COMBOBOX") && ut::Visible(c)) lists.push_back(c);
  ASSERT_EQ(lists.size(), 2u) << "one list for the media type and one for the print quality";
  EXPECT_EQ(ut::Items(lists[0]), (std::vector<std::u16string>{u"Cotton", u"Blend", u"Polyester"}));
  EXPECT_EQ(ut::Items(lists[1]), (std::vector<std::u16string>{u"Draft", u"Normal", u"Best"}));
  EXPECT_EQ(ut::Text(lists[0]), u"Cotton");
  EXPECT_EQ(ut::Text(lists[1]), u"Normal");
  const std::vector<std::u16string> texts = ChildTexts(common);
  for (const char16_t* label : {u"Media type:", u"Print quality:"})
    EXPECT_NE(std::find(texts.begin(), texts.end(), label), texts.end());
  ASSERT_TRUE(ut::Select(lists[0], u"Polyester"));
  ASSERT_TRUE(ut::Select(lists[1], u"Best"));
  Ok();
  // User-defined media types start at 256, so the third entry, index 2, is stored as 258.
  EXPECT_EQ(session_.PublicDevmode().dmMediaType, 256u + 2);  // the description's third media type
  for (const kq::unidrv::SheetItem& item : session_.ChosenItems()) {
    if (item.keyword == "MediaType") {
      EXPECT_EQ(item.optionKeywords[item.sel], "Polyester");
    }
    if (item.keyword == "Quality") {
      EXPECT_EQ(item.optionKeywords[item.sel], "Best");
    }
  }
}

TEST_F(DriverSheet, HoverHelpAndTheDeveloperKeys) {
  HWND page = ut::CurrentPage(sheet_);
  RECT r{};
  // GetWindowRect answers in screen coordinates; the centre of the button is converted to the
  // page's own before the move is sent there.
  ASSERT_TRUE(GetWindowRect(GetDlgItem(page, 1066), &r));
  POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  ScreenToClient(page, &p);
  ASSERT_TRUE(ut::MouseMove(page, p));
  const std::u16string help = ut::Text(GetDlgItem(page, 1064));
  EXPECT_EQ(help.substr(0, 8), u"Default:");

  // Ctrl and the left Shift key open the developer dialog instead of restoring the defaults;
  // without its library only the override block's size word is set.
  ASSERT_TRUE(ut::Select(ut::Control(sheet_, 1069), u"White Ink Only"));
  ut::HoldKeys({VK_CONTROL, VK_LSHIFT});
  ASSERT_TRUE(ut::Click(sheet_, 1066));
  // The keys must be up before the next click, or it would count as the developer click again.
  ut::ReleaseKeys();
  EXPECT_EQ(Part().debugOverride[0], 1764u);
  EXPECT_EQ(ut::Text(ut::Control(sheet_, 1069)), u"White Ink Only") << "the defaults were not restored";
  ASSERT_TRUE(ut::Click(sheet_, 1066));
  EXPECT_EQ(ut::Text(ut::Control(sheet_, 1069)), u"Color+White Ink");
  EXPECT_EQ(Part().debugOverride[0], 0u);
}

TEST_F(DriverSheet, ChangedSettingsReachTheDevmodeOnOk) {
  ASSERT_TRUE(ut::Select(ut::Control(sheet_, 1069), u"Color Ink Only"));
  EXPECT_FALSE(ut::Visible(ut::Control(sheet_, 1035)));
  EXPECT_TRUE(ut::Visible(ut::Control(sheet_, 1036)));
  // The part stores what is taken off the full 10, not the position itself, so position 7 is
  // stored as a cut of 3.
  ASSERT_TRUE(ut::SetSliderPos(ut::Control(sheet_, 1036), 7));
  ASSERT_TRUE(ut::Click(sheet_, 1098));
  ASSERT_TRUE(ut::Select(ut::Control(sheet_, 1006), u"Sleeve"));
  // C is the third letter and is stored as index 2; heightSet says separately that a height was
  // given at all.
  ASSERT_TRUE(ut::Select(ut::Control(sheet_, 1009), u"C"));
  Ok();
  EXPECT_EQ(Part().noWhiteInk, 1);
  EXPECT_EQ(Part().whiteInkOnly, 0);
  EXPECT_EQ(Part().blackInkOnly, 0);
  EXPECT_EQ(Part().inkVolumeCut, 3);
  EXPECT_EQ(Part().resolution, 2);
  EXPECT_EQ(Part().platen, 5);
  EXPECT_EQ(Part().heightSet, 1);
  EXPECT_EQ(Part().heightIndex, 2);
  EXPECT_EQ(session_.PublicDevmode().dmPrintQuality, 600);
}

TEST_F(DriverSheet, TheAdvancedDialogsValuesComeBackThroughThePage) {
  // Posted, not sent: the command opens a modal dialog, and a send would hold the test thread
  // until that dialog closed.
  ut::Post(ut::CurrentPage(sheet_), WM_COMMAND, MAKEWPARAM(1067, BN_CLICKED), 0);
  HWND advanced = ut::FindWindowByCaption(u"Veltrin KQV-6 Polytint PLVM Advanced menu");
  ASSERT_NE(advanced, nullptr);
  EXPECT_EQ(ut::Position(GetDlgItem(advanced, 1049)), 5);
  ASSERT_TRUE(ut::SetSliderPos(GetDlgItem(advanced, 1049), 12));
  EXPECT_EQ(ut::Text(GetDlgItem(advanced, 1051)), u"12");
  ASSERT_TRUE(ut::SetSliderPos(GetDlgItem(advanced, 1081), -3));
  ASSERT_TRUE(ut::Click(advanced, 1088));
  // 1091 accepts the dialog. Its values go to the page first and reach the part when the sheet
  // itself ends with OK.
  ASSERT_TRUE(ut::Click(advanced, 1091));
  ut::Settle();
  EXPECT_FALSE(IsWindow(advanced));
  Ok();
  EXPECT_EQ(Part().saturation, 12);
  EXPECT_EQ(Part().yellow, -3);
  EXPECT_EQ(Part().uniDirectional, 1);
}

TEST_F(DriverSheet, ACustomTransparentColourIsChosenInTheColourDialog) {
  // Answers the colour dialog from code, since no user is there to close it. The answerer is not
  // tied to this sheet, so it is taken back before the test ends.
  kq::ui::SetChooserAnswerer([](const kq::ui::ChooserCall&) {
    kq::ui::ChooserAnswer answer;
    answer.ok = true;
    answer.color = RGB(10, 20, 30);
    return answer;
  });
  ut::Post(ut::CurrentPage(sheet_), WM_COMMAND, MAKEWPARAM(1067, BN_CLICKED), 0);
  HWND advanced = ut::FindWindowByCaption(u"Veltrin KQV-6 Polytint PLVM Advanced menu");
  ASSERT_NE(advanced, nullptr);
  const std::vector<std::u16string> listed = ut::Items(GetDlgItem(advanced, 1003));
  ASSERT_EQ(listed.size(), 5u) << "the installed colour list";
  EXPECT_EQ(listed[2], u"Red (255,0,0)");
  ASSERT_TRUE(ut::Click(advanced, 1002));
  // Chosen twice on purpose: the second choice must reuse the custom entry, so the list grows from
  // 5 to 6 and not to 7.
  ASSERT_TRUE(ut::Click(advanced, 1004));
  ASSERT_TRUE(ut::Click(advanced, 1004));
  EXPECT_EQ(ut::Items(GetDlgItem(advanced, 1003)).size(), 6u) << "one item for the custom colour";
  EXPECT_EQ(ut::Text(GetDlgItem(advanced, 1003)), u"Custom (10,20,30)");
  ASSERT_TRUE(ut::Click(advanced, 1091));
  kq::ui::SetChooserAnswerer(nullptr);
  Ok();
  EXPECT_EQ(Part().transparentOn, 1);
  EXPECT_EQ(Part().customColorSet, 1);
  EXPECT_EQ(Part().customColorChosen, 1);
  // RGB keeps red in the lowest byte, so 10, 20, 30 becomes 0x1E140A: 0x1E blue, 0x14 green, 0x0A
  // red.
  EXPECT_EQ(Part().customColor, 0x1E140A);
  EXPECT_EQ(Part().transparentColor, 0x1E140A);
}

TEST_F(DriverSheet, CancellingTheAdvancedDialogKeepsTheValues) {
  ut::Post(ut::CurrentPage(sheet_), WM_COMMAND, MAKEWPARAM(1067, BN_CLICKED), 0);
  HWND advanced = ut::FindWindowByCaption(u"Veltrin KQV-6 Polytint PLVM Advanced menu");
  ASSERT_NE(advanced, nullptr);
  ASSERT_TRUE(ut::SetSliderPos(GetDlgItem(advanced, 1049), 30));
  ASSERT_TRUE(ut::PressEnter(advanced));
  EXPECT_TRUE(IsWindow(advanced)) << "Enter does not close the dialog";
  ASSERT_TRUE(ut::PressEscape(advanced));
  ut::Settle();
  Ok();
  EXPECT_EQ(Part().saturation, 5);
}

}  // namespace

namespace {

TEST(DriverPrinterSheet, ListsTheInstalledModulesVersions) {
  kq::testkit::TempHostRoot root;
  std::string error;
  ASSERT_TRUE(kq::testkit::InstallDriver(KQ_MODULE_DIR, &error)) << error;
  PropertySheetSession session;
  kq::unidrv::SheetScript script;
  script.queue = kq::testkit::kDriverQueueName;
  script.printerSheet = true;
  ASSERT_EQ(session.Open({kUiPlugin, kUiClass}, script), S_OK);
  // Nothing is run here: the items are ready once Open returns. A module that is not found keeps
  // its place with an empty name, so an item's position still tells which module it stands for.
  ASSERT_EQ(session.PluginItemCount(), 6u);
  const OPTITEM* items = session.PluginItems();
  EXPECT_EQ(std::u16string(items[0].pName), u"Version of Driver DLLs");
  EXPECT_EQ(std::u16string(items[1].pName), u"uishim.dll: Version 1.0.0.1");
  EXPECT_EQ(std::u16string(items[2].pName), u"rendershim.dll: Version 1.0.0.1");
  EXPECT_EQ(std::u16string(items[3].pName), u"") << "the image-processing library is not in the driver folder here";
  EXPECT_EQ(std::u16string(items[4].pName), u"optpanel.dll: Version 1.0.0.1");
  EXPECT_EQ(std::u16string(items[5].pName), u"") << "no language monitor is installed";
}

}  // namespace
