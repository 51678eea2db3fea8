// The driver package's installer on the desktop: run from the package's setup folder on a fresh
// machine it shows its progress window, installs, and ends with 0; the machine then prints
// through the queue it made, and the viewer on the desktop opens the job. Run again, it goes
// through its whole sequence and ends with 0, leaving one queue.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/spooler.h"
#include "testkit/hostroot.h"
#include "testkit/program.h"
#include "testkit/screen.h"

namespace desktop_test {
namespace {

namespace fs = std::filesystem;

int QueuesOfTheModel() {
  DWORD needed = 0, returned = 0;
  EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &returned);
  std::vector<std::uint64_t> block(needed / 8 + 1);
  if (!EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, reinterpret_cast<BYTE*>(block.data()), needed, &needed, &returned))
    return -1;
  const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(block.data());
  int n = 0;
  for (DWORD i = 0; i < returned; ++i)
    if (info[i].pDriverName && std::u16string(info[i].pDriverName) == u"Veltrin KQV-6 Polytint PLVM") ++n;
  return n;
}

TEST(DesktopInstaller, InstallsThePackageOnAFreshMachineAndAgainOnTheInstalledOne) {
  if (std::string missing = kq::testkit::ScreenMissing(); !missing.empty()) GTEST_SKIP() << missing;
  kq::testkit::TempHostRoot root;
  fs::copy(KQ_PACKAGE_DIR, root.path() / "Setup", fs::copy_options::recursive);
  const std::vector<std::string> machine{"KQ_HOST_ROOT=" + root.path().string(), "KQ_CURRENT_DIRECTORY=C:\\Setup"};
  kq::testkit::Screen screen(1280, 1024);
  ASSERT_TRUE(screen.ok()) << screen.error();
  {
    kq::testkit::ScreenProgram installer(screen, KQ_PKGSETUP_PROGRAM, {}, machine, root.path() / "first.txt");
    ASSERT_TRUE(installer.started());
    EXPECT_EQ(installer.Wait(120000), 0) << kq::testkit::RecordedMessageBoxes(root.path());
  }
  EXPECT_EQ(kq::testkit::RecordedMessageBoxes(root.path()), "") << "no step failed";
  EXPECT_EQ(QueuesOfTheModel(), 1);

  // A job through the installer's queue, opened in the viewer on the desktop.
  const auto printed = kq::testkit::RunProgram(KQ_KQPRINT_PROGRAM, {}, {machine[0], "KQ_UI=headless"}, 120000);
  ASSERT_EQ(printed.status, 0) << printed.err;
  EXPECT_NE(printed.out.find(root.path().string() + "/spooler/output/Test chart.qdv6e"), std::string::npos)
      << printed.out;
  {
    kq::testkit::ScreenProgram viewer(screen, KQ_JOBPEEK_PROGRAM, {"C:\\spooler\\output\\Test chart.qdv6e"},
                                      {machine[0]});
    const unsigned long window = screen.WaitWindow("C:\\spooler\\output\\Test chart.qdv6e");
    ASSERT_NE(window, 0u) << "the viewer did not open the job";
    ASSERT_TRUE(screen.WaitPainted(window));
    // The job's preview in colour: the test chart's bars.
    auto colourful = [](const kq::testkit::PngPicture& p) {
      int n = 0;
      for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
          const std::uint32_t c = p.Rgba(x, y);
          const int r = static_cast<int>((c >> 24) & 0xFF), g = static_cast<int>((c >> 16) & 0xFF),
                    b = static_cast<int>((c >> 8) & 0xFF);
          if (std::max({r, g, b}) - std::min({r, g, b}) > 80) ++n;
        }
      return n > 200;
    };
    EXPECT_GT(screen.WaitFor(screen.Place(window), colourful).width, 0) << "the viewer shows no preview of the job";
    screen.SaveScreenshot("installed-job-in-viewer");
    screen.AskToClose(window);
    EXPECT_TRUE(screen.WaitNoWindow("C:\\spooler\\output\\Test chart.qdv6e"));
  }

  {
    kq::testkit::ScreenProgram again(screen, KQ_PKGSETUP_PROGRAM, {}, machine, root.path() / "second.txt");
    EXPECT_EQ(again.Wait(120000), 0) << kq::testkit::RecordedMessageBoxes(root.path());
  }
  EXPECT_EQ(kq::testkit::RecordedMessageBoxes(root.path()), "");
  EXPECT_EQ(QueuesOfTheModel(), 1);
}

}  // namespace
}  // namespace desktop_test
