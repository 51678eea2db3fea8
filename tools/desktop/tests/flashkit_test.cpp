// The firmware updater's demonstration on the desktop, worked from the keyboard as its user
// works it: the update file's path typed on the first page, Enter for Next on every page once
// Next is offered, the space bar for the check box that the update page waits for, and Enter for
// Finish on the last page (where Cancel is no longer offered), which ends the program.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "testkit/hostroot.h"
#include "testkit/screen.h"
#include "testkit/update_file.h"

namespace desktop_test {
namespace {

constexpr const char* kSheet = "KQV-6 Update";

kq::testkit::UpdateFileSpec Spec() {
  kq::testkit::UpdateFileSpec spec;
  const char* images[] = {"MAIN", "ACT", "MSG01", "TEST-PRINT", "HEAD", "LCD-PANEL"};
  for (std::size_t p = 0; p < spec.parts.size(); ++p) spec.parts[p] = {0x01020003, images[p]};
  spec.parts[0].version = 0x04010A2B;
  return spec;
}

TEST(DesktopFlashkit, TheDemonstrationIsWorkedThroughToItsLastPage) {
  if (std::string missing = kq::testkit::ScreenMissing(); !missing.empty()) GTEST_SKIP() << missing;
  kq::testkit::TempHostRoot root;
  root.WriteFile("Firmware/KQV6PT.vwf", kq::testkit::MakeUpdateFile(Spec()));
  kq::testkit::Screen screen(1280, 1024);
  ASSERT_TRUE(screen.ok()) << screen.error();
  kq::testkit::ScreenProgram flashkit(screen, KQ_FLASHKIT_PROGRAM, {"-demo"}, {"KQ_HOST_ROOT=" + root.path().string()});
  const unsigned long sheet = screen.WaitWindow(kSheet);
  ASSERT_NE(sheet, 0u) << "the wizard did not show";
  ASSERT_TRUE(screen.WaitPainted(sheet));
  const kq::testkit::ScreenRect place = screen.Place(sheet);
  screen.Focus(sheet);
  // The wizard's buttons: Back, Next (Finish on the last page) and Cancel along the bottom.
  const kq::testkit::ScreenRect buttonRow{0, place.height - 45, place.width, 45};
  auto button = [&](const kq::testkit::PngPicture& now, std::size_t i) {
    const auto buttons = kq::testkit::FindButtons(now, buttonRow);
    return buttons.size() == 3 ? std::optional(buttons[i]) : std::nullopt;
  };
  auto enabled = [&](const kq::testkit::PngPicture& now, std::size_t i) {
    const auto b = button(now, i);
    return b && kq::testkit::ShowsBlackText(now, *b);
  };
  kq::testkit::PngPicture page = screen.Capture(place);
  // Each page is new when most of the sheet is drawn anew (the pressed button alone is not), and
  // ready for Enter once its Next button is enabled (some pages enable it a moment later).
  auto nextPage = [&](const char* what, bool nextEnabled) {
    const kq::testkit::PngPicture before = page;
    page = screen.WaitFor(place, [&](const auto& now) {
      return kq::testkit::CountDifferent(now, before) > 5000 && (!nextEnabled || enabled(now, 1));
    });
    if (page.width > 0) return true;
    ADD_FAILURE() << what << " did not follow";
    screen.SaveScreenshot("flashkit-demo-stuck");
    return false;
  };
  screen.Type("C:\\Firmware\\KQV6PT.vwf");
  ASSERT_GT(screen.WaitChange(place, page).width, 0) << "the typed path did not show";
  page = screen.Capture(place);
  screen.Key("Return");
  ASSERT_TRUE(nextPage("the welcome page", true));
  screen.Key("Return");
  ASSERT_TRUE(nextPage("the printer page", true));
  screen.Key("Return");
  ASSERT_TRUE(nextPage("the page of the parts to update", true));
  screen.Key("Return");
  // Next waits for the user's word that the printer restarted: the check box has the focus.
  ASSERT_TRUE(nextPage("the update page", false));
  EXPECT_FALSE(enabled(page, 1)) << "Next is offered before the restart is confirmed";
  screen.SaveScreenshot("flashkit-demo-updating");
  screen.Key("space");
  page = screen.WaitFor(place, [&](const auto& now) { return enabled(now, 1); });
  ASSERT_GT(page.width, 0) << "the check box did not enable Next";
  screen.Key("Return");
  ASSERT_TRUE(nextPage("the last page", true));
  // The last page: Finish, and nothing to cancel any more.
  EXPECT_FALSE(enabled(page, 2)) << "Cancel is still offered";
  screen.SaveScreenshot("flashkit-demo-last-page");
  // Enter is Finish there: the wizard, and with it the program, ends.
  screen.Key("Return");
  EXPECT_EQ(flashkit.Wait(), 0);
  EXPECT_TRUE(screen.WaitNoWindow(kSheet));
}

}  // namespace
}  // namespace desktop_test
