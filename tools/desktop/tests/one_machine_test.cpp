// One machine for every program of a user: the print command and the programs on the desktop,
// started as a person starts them (no root named), print into and read the same host root, the
// one in the user's XDG data folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "desktop_kit.h"
#include "platform/host.h"
#include "platform/spooler.h"
#include "testkit/driver_install.h"
#include "testkit/program.h"
#include "testkit/screen.h"

namespace desktop_test {
namespace {

namespace fs = std::filesystem;

TEST(DesktopOneMachine, AJobPrintedWithoutARootIsTheOneTheOtherProgramsFind) {
  if (std::string missing = kq::testkit::ScreenMissing(); !missing.empty()) GTEST_SKIP() << missing;
  // A user of their own: the home folder a temporary one, no root named anywhere.
  const TempHome temp;
  ASSERT_FALSE(temp.path().empty());
  const fs::path& home = temp.path();
  ::setenv("HOME", home.c_str(), 1);
  ::unsetenv("XDG_DATA_HOME");
  ::unsetenv("KQ_HOST_ROOT");
  ::unsetenv("KQ_USER_FOLDERS");

  const auto printed =
      kq::testkit::RunProgram(KQ_KQPRINT_PROGRAM, {}, {"HOME=" + home.string(), "PATH=/usr/bin:/bin"}, 60000);
  ASSERT_EQ(printed.status, 0) << printed.err;
  const fs::path machine = home / ".local" / "share" / "kq-hostroot";
  EXPECT_TRUE(fs::exists(machine / "spooler" / "output" / "Test chart.qdv6e")) << printed.out;

  // The machine as every program reads it: the job of the print command on its queue.
  kq::host::SetRoot(kq::host::DefaultRoot());
  EXPECT_EQ(kq::host::Root(), machine);
  const auto jobs = kq::spooler::Jobs(kq::testkit::kDriverQueueName);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].document, u"Test chart");

  // The viewer, started without a root, opens the job's file by its name in that machine.
  kq::testkit::Screen screen(1280, 1024);
  ASSERT_TRUE(screen.ok()) << screen.error();
  const char* name = "C:\\spooler\\output\\Test chart.qdv6e";
  kq::testkit::ScreenProgram viewer(screen, KQ_JOBPEEK_PROGRAM, {name});
  const unsigned long window = screen.WaitWindow(name);
  ASSERT_NE(window, 0u) << "the viewer did not open the printed file";
  ASSERT_TRUE(screen.WaitPainted(window));
  screen.SaveScreenshot("one-machine-viewer");
  for (const std::string& title : screen.Titles()) EXPECT_EQ(title.find("Error"), std::string::npos) << title;
  screen.AskToClose(window);
  EXPECT_EQ(viewer.Wait(), 0);
}

}  // namespace
}  // namespace desktop_test
