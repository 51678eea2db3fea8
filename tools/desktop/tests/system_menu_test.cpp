// A window's system menu on the desktop, where no window manager runs: the firmware updater's
// wizard opens it with Alt+Space at its top-left, under the caption, and by a click on the
// caption's icon; Escape leaves it with nothing chosen, Down to the program's own About item and
// Enter open the About box, and Enter there closes the box again.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "desktop_kit.h"
#include "testkit/hostroot.h"
#include "testkit/screen.h"
#include "testkit/update_file.h"

namespace desktop_test {
namespace {

using kq::testkit::PngPicture;
using kq::testkit::ScreenRect;

constexpr const char* kSheet = "KQV-6 Update";
constexpr const char* kAbout = "KQV-6 Polytint PLVM Firmware Update";  // the About box's caption

bool Same(const PngPicture& a, const PngPicture& b) {
  return a.width == b.width && a.height == b.height && a.samples == b.samples;
}

// Where the menu shows: from the sheet's top-left corner down and to the right.
ScreenRect MenuArea(const ScreenRect& sheet) { return ScreenRect{sheet.x, sheet.y, 240, 220}; }

// flashkit's demonstration on a screen of its own, its wizard shown with the keyboard's focus.
class DesktopSystemMenu : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string missing = kq::testkit::ScreenMissing(); !missing.empty()) GTEST_SKIP() << missing;
    screen_.emplace(1280, 1024);
    ASSERT_TRUE(screen_->ok()) << screen_->error();
    flashkit_.emplace(*screen_, KQ_FLASHKIT_PROGRAM, std::vector<std::string>{"-demo"},
                      std::vector<std::string>{"KQ_HOST_ROOT=" + root_.path().string()});
    pages_.emplace(*screen_, kSheet, "system-menu-stuck");
    ASSERT_TRUE(pages_->Shown()) << "the wizard did not show";
  }
  kq::testkit::TempHostRoot root_;
  std::optional<kq::testkit::Screen> screen_;
  std::optional<kq::testkit::ScreenProgram> flashkit_;
  std::optional<WizardPages> pages_;
};

TEST_F(DesktopSystemMenu, AltSpaceOpensItAndDownToAboutOpensTheAboutBox) {
  kq::testkit::Screen& screen = *screen_;
  const ScreenRect area = MenuArea(pages_->Place());
  const PngPicture closed = screen.Capture(area);

  // Alt+Space opens the menu over the sheet's top-left; Escape closes it with nothing chosen.
  screen.Key("space", {"Alt_L"});
  ASSERT_GT(screen.WaitChange(area, closed).width, 0) << "Alt+Space opened no menu";
  screen.SaveScreenshot("flashkit-system-menu");
  screen.Key("Escape");
  EXPECT_GT(screen.WaitFor(area, [&](const PngPicture& p) { return Same(p, closed); }).width, 0)
      << "Escape did not close the menu";
  for (const std::string& title : screen.Titles()) EXPECT_NE(title, kAbout) << "Escape chose an item";

  // Move, Close and the About item are the ones Down reaches on a wizard of a fixed size.
  screen.Key("space", {"Alt_L"});
  ASSERT_GT(screen.WaitChange(area, closed).width, 0) << "Alt+Space did not open the menu again";
  for (int i = 0; i < 3; ++i) screen.Key("Down");
  screen.SaveScreenshot("flashkit-system-menu-about");
  screen.Key("Return");
  const unsigned long about = screen.WaitWindow(kAbout);
  ASSERT_NE(about, 0u) << "the About box did not open";
  ASSERT_TRUE(screen.WaitPainted(about));
  const ScreenRect box = screen.Place(about);
  // Painted is not yet drawn whole: the box's face can reach the screen before its text.
  const PngPicture shown = screen.WaitFor(box, [&](const PngPicture& p) {
    return kq::testkit::ShowsBlackText(p, ScreenRect{0, 30, box.width, box.height - 30});
  });
  EXPECT_GT(shown.width, 0) << "the About box shows no text";
  screen.SaveScreenshot("flashkit-about-box");
  // Its OK is the default button; the wizard stays.
  screen.Key("Return");
  EXPECT_TRUE(screen.WaitNoWindow(kAbout));
  EXPECT_NE(screen.WaitWindow(kSheet), 0u);
}

TEST_F(DesktopSystemMenu, AClickOnTheCaptionsIconOpensIt) {
  kq::testkit::Screen& screen = *screen_;
  const ScreenRect sheet = pages_->Place();
  const ScreenRect area = MenuArea(sheet);
  const PngPicture closed = screen.Capture(area);
  // The icon: at the caption's left, inside the dialog frame's three pixels.
  screen.Click(sheet.x + 3 + 4 + 8, sheet.y + 3 + 11);
  ASSERT_GT(screen.WaitChange(area, closed).width, 0) << "a click on the icon opened no menu";
  screen.SaveScreenshot("flashkit-system-menu-icon");
  // A click outside the menu closes it; the wizard stays on its page.
  screen.Click(sheet.x + sheet.width - 40, sheet.y + sheet.height / 2);
  EXPECT_GT(screen.WaitFor(area, [&](const PngPicture& p) { return Same(p, closed); }).width, 0)
      << "a click outside did not close the menu";
  EXPECT_NE(screen.WaitWindow(kSheet), 0u);
}

}  // namespace
}  // namespace desktop_test
