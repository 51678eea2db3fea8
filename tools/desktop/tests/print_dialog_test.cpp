// The print command's --dialog on the desktop: the driver's own printing properties open on the
// command line's settings before the job, as an application's print dialog does; Enter takes
// them (OK) and the job prints, Escape cancels it and nothing prints.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/spooler.h"
#include "testkit/hostroot.h"
#include "testkit/pngfile.h"
#include "testkit/program.h"
#include "testkit/screen.h"

namespace desktop_test {
namespace {

namespace fs = std::filesystem;

// The sheet's caption, as the driver's UI plug-in names it.
constexpr const char* kSheet = "OEM UI Page";

struct Answer {
  const char* key;
  int status;
  bool printed;
};

void PrintThroughTheDialog(const Answer& answer) {
  if (std::string missing = kq::testkit::ScreenMissing(); !missing.empty()) GTEST_SKIP() << missing;
  kq::testkit::TempHostRoot root;
  kq::testkit::PngPicture png;
  png.width = 40;
  png.height = 20;
  png.samples.assign(std::size_t{40} * 20 * 3, 50);
  kq::testkit::WritePng(root.path() / "logo.png", png);
  kq::testkit::Screen screen(1280, 1024);
  ASSERT_TRUE(screen.ok()) << screen.error();
  kq::testkit::ScreenProgram print(screen, KQ_KQPRINT_PROGRAM,
                                   {"--dialog", "--platen", "7x8 Youth", (root.path() / "logo.png").string()},
                                   {"KQ_HOST_ROOT=" + root.path().string()});
  const unsigned long sheet = screen.WaitWindow(kSheet);
  ASSERT_NE(sheet, 0u) << "the driver's settings did not show";
  ASSERT_TRUE(screen.WaitPainted(sheet));
  // The sheet sets its common page up first (the one with the driver's blue banner) and then
  // turns to the Main Setting page: the person answers that page.
  constexpr std::uint32_t kBannerBlue = 0x103A80;
  const kq::testkit::PngPicture mainPage = screen.WaitFor(screen.Place(sheet), [](const kq::testkit::PngPicture& p) {
    return kq::testkit::CountColour(p, kBannerBlue) == 0;
  });
  ASSERT_GT(mainPage.width, 0) << "the sheet did not turn to the Main Setting page";
  screen.SaveScreenshot(std::string("print-dialog-before-") + answer.key);
  // Nothing prints while the sheet is open.
  EXPECT_TRUE(kq::spooler::Jobs(u"KQV-6 Polytint PLVM").empty());
  screen.Focus(sheet);
  screen.Key(answer.key);
  EXPECT_EQ(print.Wait(60000), answer.status);
  EXPECT_TRUE(screen.WaitNoWindow(kSheet));
  const auto jobs = kq::spooler::Jobs(u"KQV-6 Polytint PLVM");
  EXPECT_EQ(jobs.size(), answer.printed ? 1u : 0u);
  EXPECT_EQ(fs::exists(root.path() / "spooler/output/logo.qdv6e"), answer.printed);
}

TEST(DesktopPrintDialog, EnterTakesTheSettingsAndTheJobPrints) { PrintThroughTheDialog({"Return", 0, true}); }

TEST(DesktopPrintDialog, EscapeCancelsAndNothingPrints) { PrintThroughTheDialog({"Escape", 1, false}); }

}  // namespace
}  // namespace desktop_test
