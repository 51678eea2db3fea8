// The print command's --dialog on the desktop: the driver's own printing properties open on the
// command line's settings before the job, as an application's print dialog does; Enter takes
// them (OK) and the job prints, Escape cancels it and nothing prints. On the Main Setting page
// a platen picked in its list by the mouse is the job's, the hover help follows the pointer over
// the page's controls, and the Advanced dialog keeps the input from the page under it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/spooler.h"
#include "testkit/hostroot.h"
#include "testkit/pngfile.h"
#include "testkit/program.h"
#include "testkit/screen.h"

namespace desktop_test {
namespace {

namespace fs = std::filesystem;
using kq::testkit::BoundsOfColour;
using kq::testkit::PngPicture;
using kq::testkit::ScreenRect;

// The sheet's caption, as the driver's UI plug-in names it, and the Advanced dialog's.
constexpr const char* kSheet = "OEM UI Page";
constexpr const char* kAdvanced = "Veltrin KQV-6 Polytint PLVM Advanced menu";
constexpr std::uint32_t kSelection = 0x3399FF;   // the selected item's highlight
constexpr std::uint32_t kBannerBlue = 0x103A80;  // the common page's banner

int Bottom(const ScreenRect& r) { return r.y + r.height; }

// The print command on a screen with the --dialog sheet on its Main Setting page.
struct MainSettingPage {
  explicit MainSettingPage(const std::vector<std::string>& options = {}) : screen(1280, 1024) {
    kq::testkit::PngPicture png;
    png.width = 40;
    png.height = 20;
    png.samples.assign(std::size_t{40} * 20 * 3, 50);
    kq::testkit::WritePng(root.path() / "logo.png", png);
    if (!screen.ok()) return;
    std::vector<std::string> arguments{"--dialog"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.push_back((root.path() / "logo.png").string());
    print = std::make_unique<kq::testkit::ScreenProgram>(
        screen, KQ_KQPRINT_PROGRAM, arguments, std::vector<std::string>{"KQ_HOST_ROOT=" + root.path().string()},
        root.path() / "said.txt");
    sheet = screen.WaitWindow(kSheet);
    if (!sheet || !screen.WaitPainted(sheet)) return;
    place = screen.Place(sheet);
    // The sheet sets its common page up first (the one with the driver's blue banner) and then
    // turns to the Main Setting page: the person answers that page.
    page = screen.WaitFor(place, [](const PngPicture& p) { return kq::testkit::CountColour(p, kBannerBlue) == 0; });
  }
  // What the print command said on its standard output and error.
  std::string Said() const {
    std::ifstream in(root.path() / "said.txt");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::pair<int, int> At(const ScreenRect& r) const { return {place.x + r.CenterX(), place.y + r.CenterY()}; }

  kq::testkit::TempHostRoot root;
  kq::testkit::Screen screen;
  std::unique_ptr<kq::testkit::ScreenProgram> print;
  unsigned long sheet = 0;
  ScreenRect place;
  PngPicture page;  // the Main Setting page as it first shows
};

struct Answer {
  const char* key;
  int status;
  bool printed;
};

void PrintThroughTheDialog(const Answer& answer) {
  if (std::string missing = kq::testkit::ScreenMissing(); !missing.empty()) GTEST_SKIP() << missing;
  MainSettingPage dialog({"--platen", "7x8 Youth"});
  ASSERT_TRUE(dialog.screen.ok()) << dialog.screen.error();
  ASSERT_NE(dialog.sheet, 0u) << "the driver's settings did not show";
  ASSERT_GT(dialog.page.width, 0) << "the sheet did not turn to the Main Setting page";
  dialog.screen.SaveScreenshot(std::string("print-dialog-before-") + answer.key);
  // Nothing prints while the sheet is open.
  EXPECT_TRUE(kq::spooler::Jobs(u"Veltrin KQV-6 Polytint PLVM FileOutput").empty());
  dialog.screen.Focus(dialog.sheet);
  dialog.screen.Key(answer.key);
  EXPECT_EQ(dialog.print->Wait(60000), answer.status) << dialog.Said();
  EXPECT_TRUE(dialog.screen.WaitNoWindow(kSheet));
  const auto jobs = kq::spooler::Jobs(u"Veltrin KQV-6 Polytint PLVM FileOutput");
  EXPECT_EQ(jobs.size(), answer.printed ? 1u : 0u);
  EXPECT_EQ(fs::exists(dialog.root.path() / "spooler/output/logo.qdv6e"), answer.printed);
}

TEST(DesktopPrintDialog, EnterTakesTheSettingsAndTheJobPrints) { PrintThroughTheDialog({"Return", 0, true}); }

TEST(DesktopPrintDialog, EscapeCancelsAndNothingPrints) { PrintThroughTheDialog({"Escape", 1, false}); }

// The platen box (the page's first control, its platen shown selected) opened by a click; the
// row under the command line's platen picked by a click; OK: the job prints on that platen.
TEST(DesktopPrintDialog, APlatenPickedInItsListByTheMouseIsTheJobs) {
  if (std::string missing = kq::testkit::ScreenMissing(); !missing.empty()) GTEST_SKIP() << missing;
  MainSettingPage dialog({"--platen", "16x21"});
  ASSERT_TRUE(dialog.screen.ok()) << dialog.screen.error();
  ASSERT_GT(dialog.page.width, 0) << "the sheet did not turn to the Main Setting page";
  kq::testkit::Screen& screen = dialog.screen;
  const ScreenRect all{0, 0, dialog.place.width, dialog.place.height};
  const ScreenRect box = BoundsOfColour(dialog.page, kSelection, all);
  ASSERT_GT(box.width, 0) << "the platen box does not show its platen selected";
  auto [bx, by] = dialog.At(box);
  screen.Click(bx, by);
  // The list drops down below the box, above the page: its selected row is the platen shown.
  const ScreenRect below{dialog.place.x, dialog.place.y + Bottom(box) + 2, dialog.place.width, 200};
  const PngPicture list = screen.WaitFor(below, [&](const PngPicture& p) {
    return BoundsOfColour(p, kSelection, {0, 0, p.width, p.height}).width > 0;
  });
  ASSERT_GT(list.width, 0) << "the platen list did not drop down";
  const ScreenRect row = BoundsOfColour(list, kSelection, {0, 0, list.width, list.height});
  screen.SaveScreenshot("print-dialog-platen-list");
  // The platen table lists 10x12, 14x16, 16x18, 16x21, 7x8 Youth, ...: the next row is 7x8 Youth.
  screen.Click(below.x + row.CenterX(), below.y + row.CenterY() + row.height);
  const PngPicture chosen = screen.WaitFor(dialog.place, [&](const PngPicture& p) {
    return BoundsOfColour(p, kSelection, {0, Bottom(box) + 2, p.width, 200}).width == 0 &&
           kq::testkit::CountDifferent(p, dialog.page, box) > 20;
  });
  ASSERT_GT(chosen.width, 0) << "the list did not close on the platen picked";
  screen.SaveScreenshot("print-dialog-platen-chosen");
  screen.Focus(dialog.sheet);
  screen.Key("Return");
  EXPECT_EQ(dialog.print->Wait(60000), 0) << dialog.Said();
  EXPECT_NE(dialog.Said().find("centred on 7x8 Youth"), std::string::npos) << dialog.Said();
}

// The sheet's first tab, the universal driver's page, opened by a click on the tab: it shows
// the driver's banner and its media type and print quality, the media type's list holding the
// keyboard. Down twice picks the third media type, Tab and Down the next print quality, Enter
// takes the settings: the settings of the job are the ones picked.
TEST(DesktopPrintDialog, MediaTypeAndPrintQualityPickedOnTheFirstTabAreTheJobs) {
  if (std::string missing = kq::testkit::ScreenMissing(); !missing.empty()) GTEST_SKIP() << missing;
  MainSettingPage dialog({"--show-settings"});
  ASSERT_TRUE(dialog.screen.ok()) << dialog.screen.error();
  ASSERT_GT(dialog.page.width, 0) << "the sheet did not turn to the Main Setting page";
  kq::testkit::Screen& screen = dialog.screen;
  // The first tab lies above the page's frame at the sheet's left, above and left of the page's
  // first control, the platen box (its platen shown selected).
  const ScreenRect box = BoundsOfColour(dialog.page, kSelection, {0, 0, dialog.place.width, dialog.place.height});
  ASSERT_GT(box.width, 0) << "the platen box does not show its platen selected";
  screen.Click(dialog.place.x + box.x - 120, dialog.place.y + box.y - 36);
  const PngPicture first = screen.WaitFor(dialog.place, [](const PngPicture& p) {
    return kq::testkit::CountColour(p, kBannerBlue) > 1000 && kq::testkit::CountColour(p, kSelection) > 0;
  });
  ASSERT_GT(first.width, 0) << "the click on the first tab did not show the banner and the focused media type";
  screen.SaveScreenshot("print-dialog-first-tab");
  const ScreenRect media = BoundsOfColour(first, kSelection, {0, 0, first.width, first.height});
  screen.Key("Down");
  screen.Key("Down");
  screen.Key("Tab");
  screen.Key("Down");
  const PngPicture picked = screen.WaitFor(dialog.place, [&](const PngPicture& p) {
    return BoundsOfColour(p, kSelection, {0, 0, p.width, p.height}).y > media.y;
  });
  ASSERT_GT(picked.width, 0) << "Tab did not move on to the print quality";
  screen.SaveScreenshot("print-dialog-first-tab-picked");
  screen.Key("Return");
  EXPECT_EQ(dialog.print->Wait(60000), 0) << dialog.Said();
  EXPECT_NE(dialog.Said().find("Media type: Polyester, print quality: Best"), std::string::npos) << dialog.Said();
}

// The page's hover help: the box above the Advanced button is empty until the pointer rests on
// a control, then tells of the platen box over it, and of the Advanced button over that.
TEST(DesktopPrintDialog, TheHoverHelpTellsOfTheControlUnderThePointer) {
  if (std::string missing = kq::testkit::ScreenMissing(); !missing.empty()) GTEST_SKIP() << missing;
  MainSettingPage dialog;
  ASSERT_TRUE(dialog.screen.ok()) << dialog.screen.error();
  ASSERT_GT(dialog.page.width, 0) << "the sheet did not turn to the Main Setting page";
  kq::testkit::Screen& screen = dialog.screen;
  const PngPicture& page = dialog.page;
  const ScreenRect all{0, 0, dialog.place.width, dialog.place.height};
  // The help box: under the lowest check box, above the row of Advanced and Default.
  const std::vector<ScreenRect> boxes = kq::testkit::FindEmptyBoxes(page);
  ASSERT_FALSE(boxes.empty());
  const int top =
      std::max_element(boxes.begin(), boxes.end(), [](const auto& a, const auto& b) { return a.y < b.y; })->y + 20;
  std::vector<ScreenRect> buttons = kq::testkit::FindButtons(page, {0, top, all.width, all.height - top - 50});
  ASSERT_EQ(buttons.size(), 2u) << "no Advanced and Default buttons under the check boxes";
  const ScreenRect& advanced = buttons[0];
  const ScreenRect help{0, top, all.width, advanced.y - 10 - top};
  ASSERT_GT(help.height, 40);
  EXPECT_FALSE(kq::testkit::ShowsBlackText(page, help)) << "the help box shows a text before any hover";

  const ScreenRect box = BoundsOfColour(page, kSelection, all);  // the platen box
  auto [bx, by] = dialog.At(box);
  screen.MoveMouse(bx, by);
  const PngPicture platenHelp =
      screen.WaitFor(dialog.place, [&](const PngPicture& p) { return kq::testkit::ShowsBlackText(p, help); });
  ASSERT_GT(platenHelp.width, 0) << "no help over the platen box";
  screen.SaveScreenshot("print-dialog-hover-platen");
  auto [ax, ay] = dialog.At(advanced);
  screen.MoveMouse(ax, ay);
  const PngPicture advancedHelp = screen.WaitFor(dialog.place, [&](const PngPicture& p) {
    return kq::testkit::ShowsBlackText(p, help) && kq::testkit::CountDifferent(p, platenHelp, help) > 100;
  });
  ASSERT_GT(advancedHelp.width, 0) << "the help did not change over the Advanced button";
  screen.SaveScreenshot("print-dialog-hover-advanced");
  screen.Focus(dialog.sheet);
  screen.Key("Escape");
  EXPECT_EQ(dialog.print->Wait(60000), 1);
}

// Advanced opens its dialog over the page; while it shows, a click on the sheet's OK does
// nothing (the sheet is disabled) and the dialog stays on top; Escape closes the dialog, and
// then Escape on the sheet cancels: nothing prints, so the click on OK never reached it.
TEST(DesktopPrintDialog, TheAdvancedDialogKeepsTheInputFromThePageUnderIt) {
  if (std::string missing = kq::testkit::ScreenMissing(); !missing.empty()) GTEST_SKIP() << missing;
  MainSettingPage dialog;
  ASSERT_TRUE(dialog.screen.ok()) << dialog.screen.error();
  ASSERT_GT(dialog.page.width, 0) << "the sheet did not turn to the Main Setting page";
  kq::testkit::Screen& screen = dialog.screen;
  const PngPicture& page = dialog.page;
  const ScreenRect all{0, 0, dialog.place.width, dialog.place.height};
  // The sheet's own row: OK, Cancel, Apply; above it the page's Advanced and Default.
  const std::vector<ScreenRect> sheetRow = kq::testkit::FindButtons(page, {0, all.height - 45, all.width, 45});
  ASSERT_EQ(sheetRow.size(), 3u) << "no OK, Cancel and Apply";
  const int pageRowTop = sheetRow[0].y - 100;
  const std::vector<ScreenRect> pageRow = kq::testkit::FindButtons(page, {0, pageRowTop, all.width, 80});
  ASSERT_EQ(pageRow.size(), 2u) << "no Advanced and Default buttons";
  auto [ax, ay] = dialog.At(pageRow[0]);
  screen.Click(ax, ay);
  const unsigned long advanced = screen.WaitWindow(kAdvanced);
  ASSERT_NE(advanced, 0u) << "the Advanced dialog did not open";
  ASSERT_TRUE(screen.WaitPainted(advanced));
  const ScreenRect advancedPlace = screen.Place(advanced);
  screen.SaveScreenshot("print-dialog-advanced");

  auto [ox, oy] = dialog.At(sheetRow[0]);
  screen.Click(ox, oy);
  // The dialog's thread takes the click before the Tab that follows it: once the Tab has moved
  // the dialog's focus, the click has been dealt with.
  const PngPicture before = screen.Capture(advancedPlace);
  screen.Focus(advanced);
  screen.Key("Tab");
  ASSERT_GT(screen.WaitChange(advancedPlace, before).width, 0) << "the Advanced dialog took no Tab";
  const std::vector<std::string> titles = screen.Titles();
  ASSERT_FALSE(titles.empty());
  EXPECT_EQ(titles.back(), kAdvanced) << "the page came above the Advanced dialog";
  EXPECT_NE(std::find(titles.begin(), titles.end(), std::string(kSheet)), titles.end());
  screen.SaveScreenshot("print-dialog-advanced-after-click");

  screen.Key("Escape");
  EXPECT_TRUE(screen.WaitNoWindow(kAdvanced)) << "Escape did not close the Advanced dialog";
  const std::vector<std::string> left = screen.Titles();
  EXPECT_NE(std::find(left.begin(), left.end(), std::string(kSheet)), left.end()) << "the sheet closed";
  screen.Focus(dialog.sheet);
  screen.Key("Escape");
  EXPECT_EQ(dialog.print->Wait(60000), 1) << dialog.Said();
  EXPECT_TRUE(kq::spooler::Jobs(u"Veltrin KQV-6 Polytint PLVM FileOutput").empty());
}

}  // namespace
}  // namespace desktop_test
