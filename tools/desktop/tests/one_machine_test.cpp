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
#include "testkit/emulator.h"
#include "testkit/model_printer.h"
#include "testkit/program.h"
#include "testkit/screen.h"

namespace desktop_test {
namespace {

namespace fs = std::filesystem;

// The test process as a user of their own: `home` their home folder, no root named anywhere.
void BecomeAUserWithoutARoot(const fs::path& home) {
  ::setenv("HOME", home.c_str(), 1);
  ::unsetenv("XDG_DATA_HOME");
  ::unsetenv("KQ_HOST_ROOT");
  ::unsetenv("KQ_USER_FOLDERS");
}

TEST(DesktopOneMachine, AJobPrintedWithoutARootIsTheOneTheOtherProgramsFind) {
  if (std::string missing = kq::testkit::ScreenMissing(); !missing.empty()) GTEST_SKIP() << missing;
  // A user of their own: the home folder a temporary one, no root named anywhere.
  const TempHome temp;
  ASSERT_FALSE(temp.path().empty());
  const fs::path& home = temp.path();
  BecomeAUserWithoutARoot(home);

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

// A job printed, without a root, to a printer on the network (an emulator started apart): the
// queue the print made for it is the printer the maintenance tool, started without a root,
// offers and maintains, and that printer got the job.
TEST(DesktopOneMachine, ThePrinterAJobWasPrintedToIsTheOneTheMaintenanceToolMaintains) {
  if (std::string missing = kq::testkit::ScreenMissing(); !missing.empty()) GTEST_SKIP() << missing;
  const TempHome temp;
  ASSERT_FALSE(temp.path().empty());
  const fs::path& home = temp.path();
  BecomeAUserWithoutARoot(home);
  kq::testkit::PrinterEmulator printer("127.0.0.209");
  printer.SetDeviceId("MFG:Veltrin;CMD:QDV;MDL:KQV600 PLVM;CLS:PRINTER;");
  kq::testkit::ModelPrinter model(printer);
  printer.AcceptPrintJobs(0);
  const std::string address = "127.0.0.209:" + std::to_string(printer.print_port());

  const auto printed = kq::testkit::RunProgram(KQ_KQPRINT_PROGRAM, {"--printer", address},
                                               {"HOME=" + home.string(), "PATH=/usr/bin:/bin"}, 60000);
  ASSERT_EQ(printed.status, 0) << printed.err;
  ASSERT_TRUE(printer.WaitForPrintJobs(1)) << printed.out;
  EXPECT_TRUE(printer.Requests().empty());
  kq::host::SetRoot(kq::host::DefaultRoot());
  const auto jobs = kq::spooler::Jobs(u"Veltrin KQV-6 Polytint PLVM (" + kq::host::Utf8ToWide(address) + u")");
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].document, u"Test chart");

  MaintainTheMachinesPrinter(printer, {"HOME=" + home.string()}, "one-machine-caredesk");
}

}  // namespace
}  // namespace desktop_test
