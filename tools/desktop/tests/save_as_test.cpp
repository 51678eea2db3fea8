// The messenger on the desktop keeps a printed job where its user chooses: with the messenger
// resident, the print command's job on the file-output queue shows in the viewer; its Save
// button opens the Save As dialog, which the mouse walks to a folder of the user's home (Home
// among the places, the folder in its list, Enter), and Save (Enter again) keeps the print file
// there under the name the dialog offered; worked by the keyboard alone, a typed name, Tab to
// Save and the space bar keep it, and Escape cancels.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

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

// A user's home of its own with a folder "Prints", the driver in place, and the messenger
// resident on a screen of the test's own; each print of the print command's test chart shows in
// the viewer, whose Save button opens the Save As dialog.
class DesktopMessenger : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string missing = kq::testkit::ScreenMissing(); !missing.empty()) GTEST_SKIP() << missing;
    ASSERT_FALSE(temp_.path().empty());
    fs::create_directories(home() / "Prints");
    // The user's own folders, as a person's desktop has them (the programs inherit them).
    ::setenv("HOME", home().c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("KQ_USER_FOLDERS");
    // The driver in place first, so that the prints below go straight to the messenger.
    const auto installed = kq::testkit::RunProgram(KQ_KQPRINT_PROGRAM, {"--help"}, Environment(), 60000);
    ASSERT_EQ(installed.status, 0) << installed.err;
    ASSERT_TRUE(screen_.ok()) << screen_.error();
    messenger_ = std::make_unique<kq::testkit::ScreenProgram>(screen_, KQ_NOTIFIER_PROGRAM, std::vector<std::string>{},
                                                              std::vector<std::string>{rootVariable_});
    ASSERT_TRUE(WaitForTheMessenger()) << "the messenger did not start";
  }

  const fs::path& home() const { return temp_.path(); }
  std::vector<std::string> Environment() const {
    return {rootVariable_, "HOME=" + home().string(), "PATH=/usr/bin:/bin"};
  }

  // The print command's test chart printed while the test goes on.
  std::future<kq::testkit::ProgramResult> Print() const {
    return std::async(std::launch::async,
                      [env = Environment()] { return kq::testkit::RunProgram(KQ_KQPRINT_PROGRAM, {}, env, 180000); });
  }

  // Waits for the viewer to show the job (which a sanitizer build takes a minute for), then
  // clicks its Save button, the one at its bottom left; the Save As dialog it opens.
  ChooserOnScreen SaveAsOfTheViewer(const std::string& shot) {
    const unsigned long viewer = screen_.WaitWindow("KQV-6 Polytint PLVM File Output Preview window", 180000);
    if (viewer == 0 || !screen_.WaitPainted(viewer)) {
      ADD_FAILURE() << "the messenger did not show the job";
      return {};
    }
    const ScreenRect shown = screen_.Place(viewer);
    const PngPicture job = screen_.Capture(shown);
    const auto buttons = kq::testkit::FindButtons(job, {0, shown.height * 7 / 8, shown.width / 3, shown.height / 8});
    if (buttons.empty()) {
      ADD_FAILURE() << "no Save button";
      return {};
    }
    if (!shot.empty()) screen_.SaveScreenshot(shot);
    screen_.Click(shown.x + buttons[0].CenterX(), shown.y + buttons[0].CenterY());
    return FindChooser(screen_, "Save As");
  }

  // The messenger stopped (its stop event), so that it has finished with the files.
  void StopTheMessenger() {
    HANDLE stop = CreateEventA(nullptr, TRUE, FALSE, hosthelpers::messenger::kTerminalEventA);
    SetEvent(stop);
    EXPECT_EQ(messenger_->Wait(), 0);
    CloseHandle(stop);
  }

  kq::testkit::TempHostRoot root_;
  const std::string rootVariable_ = "KQ_HOST_ROOT=" + root_.path().string();
  const TempHome temp_;
  kq::testkit::Screen screen_{1280, 1024};
  std::unique_ptr<kq::testkit::ScreenProgram> messenger_;
};

TEST_F(DesktopMessenger, SaveAsWalkedByTheMouseKeepsThePrintFileInAFolderOfTheUsersHome) {
  auto printing = Print();
  ChooserOnScreen chooser = SaveAsOfTheViewer("messenger-job");
  ASSERT_GT(chooser.place.width, 0) << "the Save As dialog did not show";
  ASSERT_GT(chooser.places.width, 0) << "the dialog shows no places";
  ASSERT_TRUE(ClickHome(screen_, chooser)) << "Home did not take the dialog to the home folder";
  SelectSecondRow(screen_, chooser);  // "[Prints]", after ".."
  ASSERT_TRUE(EnterSelectedFolder(screen_, chooser)) << "Enter did not take the dialog into the folder";
  screen_.SaveScreenshot("messenger-save-as-prints");
  // Enter: Save, the dialog's default button, with the name the dialog offered in the folder
  // walked to.
  screen_.Key("Return");
  EXPECT_TRUE(screen_.WaitNoWindow("Save As"));

  const auto printed = printing.get();
  EXPECT_EQ(printed.status, 0) << printed.err;
  StopTheMessenger();
  const fs::path saved = home() / "Prints" / "Test chart.qdv6e";
  ASSERT_TRUE(fs::exists(saved)) << printed.out;
  EXPECT_EQ(ReadAll(saved).substr(2432, 5), "\x1b|10@") << "a print stream: its lead-in, then its start command";
  EXPECT_FALSE(fs::exists(root_.path() / "spooler" / "output" / "Test chart.qdv6e")) << "kept in the machine as well";
}

// The Save As dialog worked by the keyboard alone: the offered name, selected in its box, has the
// keyboard, so a typed name (with its folder) replaces it; Tab goes on to the file types and Tab
// again to Save, which the space bar presses: the job is kept under the typed name. The next
// job's dialog: Escape cancels it, nothing more is kept, and the print command says that job was
// not saved.
TEST_F(DesktopMessenger, SaveAsIsWorkedByTheKeyboardAlone) {
  using kq::testkit::BoundsOfColour;
  auto printing = Print();
  ChooserOnScreen c = SaveAsOfTheViewer("");
  ASSERT_GT(c.place.width, 0) << "the Save As dialog did not show";
  const ScreenRect dialog{0, 0, c.place.width, c.place.height};
  auto nameSelected = [&](const PngPicture& p) { return BoundsOfColour(p, kListSelection, dialog).width > 0; };
  ASSERT_GT(screen_.WaitFor(c.place, nameSelected).width, 0) << "the offered name does not show selected";
  // A name with its folder, as a Windows program takes one: the user's Prints folder on Z:.
  std::string typed = "Z:" + (home() / "Prints" / "by keys").string();
  std::replace(typed.begin(), typed.end(), '/', '\\');
  screen_.Type(typed);
  ASSERT_GT(screen_.WaitFor(c.place, [&](const PngPicture& p) { return !nameSelected(p); }).width, 0)
      << "the typed name did not replace the offered one";
  screen_.Key("Tab");
  screen_.Key("Tab");
  screen_.Key("space");
  EXPECT_TRUE(screen_.WaitNoWindow("Save As")) << "Tab, Tab and the space bar did not press Save";
  const auto printed = printing.get();
  EXPECT_EQ(printed.status, 0) << printed.err;

  auto second = Print();
  c = SaveAsOfTheViewer("");
  ASSERT_GT(c.place.width, 0) << "the second Save As dialog did not show";
  ASSERT_GT(screen_.WaitFor(c.place, nameSelected).width, 0) << "the offered name does not show selected";
  screen_.Key("Escape");
  EXPECT_TRUE(screen_.WaitNoWindow("Save As")) << "Escape did not cancel the dialog";
  const auto cancelled = second.get();
  EXPECT_EQ(cancelled.status, 1) << "a job the user did not save is not printed: " << cancelled.out;

  StopTheMessenger();
  const fs::path kept = home() / "Prints" / "by keys.qdv6e";
  ASSERT_TRUE(fs::exists(kept)) << "the job is not kept under the typed name";
  EXPECT_EQ(ReadAll(kept).substr(2432, 5), "\x1b|10@") << "a print stream: its lead-in, then its start command";
  // The cancelled job was kept nowhere the user asked: only the first is in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(home() / "Prints"), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace desktop_test
