// The messenger on the desktop keeps a printed job where its user chooses: with the messenger
// resident, the print command's job on the file-output queue shows in the viewer; its Save
// button opens the Save As dialog, which the mouse walks to a folder of the user's home (Home
// among the places, the folder in its list, Enter), and Save (Enter again) keeps the print file
// there under the name the dialog offered.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <thread>

#include "chooser_walk.h"
#include "desktop_kit.h"
#include "hosthelpers/messenger.h"
#include "platform/host.h"
#include "platform/kernel.h"
#include "testkit/hostroot.h"
#include "testkit/program.h"
#include "testkit/screen.h"

namespace desktop_test {
namespace {

namespace fs = std::filesystem;
using kq::testkit::PngPicture;
using kq::testkit::ScreenRect;

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Whether a messenger is resident on the machine (its residency mutex exists), looked at until
// it is, for as long as a program takes to start.
bool WaitForTheMessenger() {
  for (int i = 0; i < 400; ++i) {
    HANDLE m = OpenMutexW(SYNCHRONIZE, FALSE, hosthelpers::messenger::kResidencyMutex);
    if (m) {
      CloseHandle(m);
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

TEST(DesktopMessenger, SaveAsWalkedByTheMouseKeepsThePrintFileInAFolderOfTheUsersHome) {
  if (std::string missing = kq::testkit::ScreenMissing(); !missing.empty()) GTEST_SKIP() << missing;
  kq::testkit::TempHostRoot root;
  const std::string rootVariable = "KQ_HOST_ROOT=" + root.path().string();
  const TempHome temp;
  ASSERT_FALSE(temp.path().empty());
  const fs::path& home = temp.path();
  fs::create_directories(home / "Prints");
  // The user's own folders, as a person's desktop has them (the programs inherit them).
  ::setenv("HOME", home.c_str(), 1);
  ::unsetenv("XDG_CONFIG_HOME");
  ::unsetenv("KQ_USER_FOLDERS");
  // The driver in place first, so that the print below goes straight to the messenger.
  const auto installed = kq::testkit::RunProgram(KQ_KQPRINT_PROGRAM, {"--help"},
                                                 {rootVariable, "HOME=" + home.string(), "PATH=/usr/bin:/bin"}, 60000);
  ASSERT_EQ(installed.status, 0) << installed.err;

  kq::testkit::Screen screen(1280, 1024);
  ASSERT_TRUE(screen.ok()) << screen.error();
  kq::testkit::ScreenProgram messenger(screen, KQ_NOTIFIER_PROGRAM, {}, {rootVariable});
  ASSERT_TRUE(WaitForTheMessenger()) << "the messenger did not start";
  auto printing = std::async(std::launch::async, [&] {
    return kq::testkit::RunProgram(KQ_KQPRINT_PROGRAM, {},
                                   {rootVariable, "HOME=" + home.string(), "PATH=/usr/bin:/bin"}, 180000);
  });

  // The viewer shows the job once it is printed (which a sanitizer build takes a minute for); its
  // Save button is the one at its bottom left.
  const unsigned long viewer = screen.WaitWindow("KQV-6 Polytint PLVM File Output Preview window", 180000);
  ASSERT_NE(viewer, 0u) << "the messenger did not show the job";
  ASSERT_TRUE(screen.WaitPainted(viewer));
  const ScreenRect shown = screen.Place(viewer);
  const PngPicture job = screen.Capture(shown);
  const auto buttons = kq::testkit::FindButtons(job, {0, shown.height * 7 / 8, shown.width / 3, shown.height / 8});
  ASSERT_FALSE(buttons.empty()) << "no Save button";
  screen.SaveScreenshot("messenger-job");
  screen.Click(shown.x + buttons[0].CenterX(), shown.y + buttons[0].CenterY());

  ChooserOnScreen chooser = FindChooser(screen, "Save As");
  ASSERT_GT(chooser.place.width, 0) << "the Save As dialog did not show";
  ASSERT_GT(chooser.places.width, 0) << "the dialog shows no places";
  ASSERT_TRUE(ClickHome(screen, chooser)) << "Home did not take the dialog to the home folder";
  SelectSecondRow(screen, chooser);  // "[Prints]", after ".."
  ASSERT_TRUE(EnterSelectedFolder(screen, chooser)) << "Enter did not take the dialog into the folder";
  screen.SaveScreenshot("messenger-save-as-prints");
  // Enter: Save, the dialog's default button, with the name the dialog offered in the folder
  // walked to.
  screen.Key("Return");
  EXPECT_TRUE(screen.WaitNoWindow("Save As"));

  const auto printed = printing.get();
  EXPECT_EQ(printed.status, 0) << printed.err;
  // The messenger stopped (its stop event), so that it has finished with the file.
  HANDLE stop = CreateEventA(nullptr, TRUE, FALSE, hosthelpers::messenger::kTerminalEventA);
  SetEvent(stop);
  EXPECT_EQ(messenger.Wait(), 0);
  CloseHandle(stop);
  const fs::path saved = home / "Prints" / "Test chart.qdv6e";
  ASSERT_TRUE(fs::exists(saved)) << printed.out;
  EXPECT_EQ(ReadAll(saved).substr(2432, 5), "\x1b|10@") << "a print stream: its lead-in, then its start command";
  EXPECT_FALSE(fs::exists(root.path() / "spooler" / "output" / "Test chart.qdv6e")) << "kept in the machine as well";
}

}  // namespace
}  // namespace desktop_test
