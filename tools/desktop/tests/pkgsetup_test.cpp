// The driver package's installer on the desktop: run from the package's setup folder on a fresh
// machine it shows its progress window (its icon and "Copying Files..."), installs, and ends with 0; the machine then
// prints through the queue it made, and the viewer on the desktop opens the job. Run again, it goes through its whole
// sequence and ends with 0, leaving one queue. The programs on the desktop that work with the model's queues set a
// fresh machine up through it on their start.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "platform/spooler.h"
#include "platform/uigdi.h"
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

// The installer lives a tenth of a second on a fast disk, too short a time to see its window: the
// program runs under strace, which makes every rename of it and of its children (the installer
// puts each driver file in place by one) take 10 ms more, as a slow disk would. Where strace is
// missing, the program runs as it is and `slowed` is false.
struct Started {
  std::filesystem::path program;
  std::vector<std::string> arguments;
  bool slowed = false;
};
Started OnASlowDisk(const std::filesystem::path& program, std::vector<std::string> arguments) {
  const fs::path strace = "/usr/bin/strace";
  if (!fs::exists(strace)) return {program, std::move(arguments), false};
  // The leak checker of a sanitizer build refuses to run under a tracer: the traced installer
  // keeps the test's sanitizer options without it.
  const char* asan = std::getenv("ASAN_OPTIONS");
  const std::string sanitizers =
      std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") + "detect_leaks=0";
  std::vector<std::string> all{"-f",
                               "-qq",
                               "-o",
                               "/dev/null",
                               "--seccomp-bpf",
                               "-e",
                               "trace=rename,renameat,renameat2",
                               "-e",
                               "inject=rename,renameat,renameat2:delay_exit=10000",
                               "-E",
                               sanitizers,
                               program.string()};
  all.insert(all.end(), arguments.begin(), arguments.end());
  return {strace, all, true};
}

// The width of a line of text in the progress window's font (the dialog's 9 point "MS Shell Dlg").
int TextWidth(std::u16string_view text) {
  HDC dc = CreateCompatibleDC(nullptr);
  LOGFONTW lf{};
  lf.lfHeight = -((9 * GetDeviceCaps(dc, LOGPIXELSY) + 36) / 72);
  lf.lfWeight = FW_NORMAL;
  std::u16string_view face = u"MS Shell Dlg";
  std::copy(face.begin(), face.end(), lf.lfFaceName);
  HFONT font = CreateFontIndirectW(&lf);
  HGDIOBJ old = SelectObject(dc, font);
  SIZE size{};
  GetTextExtentPoint32W(dc, text.data(), static_cast<int>(text.size()), &size);
  SelectObject(dc, old);
  DeleteObject(font);
  DeleteDC(dc);
  return size.cx;
}

bool Dark(std::uint32_t rgba) {
  return ((rgba >> 24) & 0xFF) < 96 && ((rgba >> 16) & 0xFF) < 96 && ((rgba >> 8) & 0xFF) < 96;
}

// The width of the text line of the progress window: the dark pixels of the window's lower three
// quarters (below the caption bar) right of the icon, which fills the first 38 of the 186 units.
int ProgressTextSpan(const kq::testkit::PngPicture& p) {
  int left = p.width, right = -1;
  for (int y = p.height / 4; y < p.height - 4; ++y)
    for (int x = p.width * 42 / 186; x < p.width - 4; ++x)
      if (Dark(p.Rgba(x, y))) {
        left = std::min(left, x);
        right = std::max(right, x);
      }
  return right < left ? 0 : right - left + 1;
}

// The icon: colour left of the text.
bool ColourfulLeftOfText(const kq::testkit::PngPicture& p) {
  int n = 0;
  for (int y = p.height / 4; y < p.height; ++y)
    for (int x = 4; x < p.width * 42 / 186; ++x) {
      const std::uint32_t c = p.Rgba(x, y);
      const int r = static_cast<int>((c >> 24) & 0xFF), g = static_cast<int>((c >> 16) & 0xFF),
                b = static_cast<int>((c >> 8) & 0xFF);
      if (std::max({r, g, b}) - std::min({r, g, b}) > 80) ++n;
    }
  return n > 20;
}

TEST(DesktopInstaller, InstallsThePackageOnAFreshMachineAndAgainOnTheInstalledOne) {
  if (std::string missing = kq::testkit::ScreenMissing(); !missing.empty()) GTEST_SKIP() << missing;
  kq::testkit::TempHostRoot root;
  fs::copy(KQ_PACKAGE_DIR, root.path() / "Setup", fs::copy_options::recursive);
  const std::vector<std::string> machine{"KQ_HOST_ROOT=" + root.path().string(), "KQ_CURRENT_DIRECTORY=C:\\Setup"};
  kq::testkit::Screen screen(1280, 1024);
  ASSERT_TRUE(screen.ok()) << screen.error();
  {
    const Started slow = OnASlowDisk(KQ_PKGSETUP_PROGRAM, {});
    if (!slow.slowed)
      std::cout << "strace is not installed (Debian package strace): the progress window is not looked at\n";
    kq::testkit::ScreenProgram installer(screen, slow.program, slow.arguments, machine, root.path() / "first.txt");
    ASSERT_TRUE(installer.started());
    // While it works, its progress window: the package's icon and the line "Copying Files..."
    // (the installer's own text in place of the template's "Copying...").
    const unsigned long progress = slow.slowed ? screen.WaitWindow("Veltrin KQV-6 Polytint PLVM") : 0;
    EXPECT_TRUE(progress != 0 || !slow.slowed) << "no progress window";
    const int expected = TextWidth(u"Copying Files...");
    int span = 0;
    if (progress) {
      kq::testkit::PngPicture last;
      const kq::testkit::PngPicture shown =
          screen.WaitFor(screen.Place(progress), [&](const kq::testkit::PngPicture& p) {
            last = p;
            span = ProgressTextSpan(p);
            return span >= expected - 4 && span <= expected + 1 && ColourfulLeftOfText(p);
          });
      kq::testkit::WritePng(kq::testkit::ScreensFolder() / "installer-progress.png", last);
      EXPECT_GT(shown.width, 0) << "the progress window showed a line " << span
                                << " pixels wide, and \"Copying Files...\" is " << expected
                                << " (\"Copying...\": " << TextWidth(u"Copying...") << ")";
    }
    EXPECT_EQ(installer.Wait(120000), 0) << kq::testkit::RecordedMessageBoxes(root.path());
    EXPECT_TRUE(screen.WaitNoWindow("Veltrin KQV-6 Polytint PLVM")) << "the progress window closes with the installer";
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

// The INF files the installer left in the machine's Windows\inf folder, with their last writes.
std::vector<std::pair<fs::path, fs::file_time_type>> InstalledInfs(const fs::path& root) {
  std::vector<std::pair<fs::path, fs::file_time_type>> infs;
  std::error_code ec;
  for (auto it = fs::directory_iterator(root / "Windows" / "inf", ec); !ec && it != fs::directory_iterator();
       it.increment(ec))
    if (it->path().extension() == ".inf") infs.emplace_back(it->path(), it->last_write_time());
  std::sort(infs.begin(), infs.end());
  return infs;
}

TEST(DesktopInstaller, TheProgramsThatWorkWithTheModelsQueuesSetAFreshMachineUpOnTheirStart) {
  if (std::string missing = kq::testkit::ScreenMissing(); !missing.empty()) GTEST_SKIP() << missing;
  kq::testkit::Screen screen(1280, 1024);
  ASSERT_TRUE(screen.ok()) << screen.error();
  const struct {
    const char* program;
    std::vector<std::string> arguments;
    const char* window;  // the program's own first window
  } programs[] = {
      {KQ_JOBPEEK_PROGRAM, {}, "Open"},
      {KQ_CAREDESK_PROGRAM, {}, "KQV-6 Polytint PLVM Maintenance"},
      {KQ_FLASHKIT_PROGRAM, {"-demo"}, "KQV-6 Update"},
  };
  for (const auto& p : programs) {
    SCOPED_TRACE(p.program);
    kq::testkit::TempHostRoot root;
    const std::vector<std::string> machine{"KQ_HOST_ROOT=" + root.path().string()};
    {
      // The installer's progress window on the desktop first, then the program's own window on a
      // machine that has the driver and the installer's queue.
      const Started slow = OnASlowDisk(p.program, p.arguments);
      kq::testkit::ScreenProgram program(screen, slow.program, slow.arguments, machine, root.path() / "first.txt");
      if (slow.slowed) {
        EXPECT_NE(screen.WaitWindow("Veltrin KQV-6 Polytint PLVM"), 0u) << "no progress window of the installer";
      }
      ASSERT_NE(screen.WaitWindow(p.window, 60000), 0u) << "the program did not show";
    }
    EXPECT_EQ(QueuesOfTheModel(), 1);
    const auto infs = InstalledInfs(root.path());
    ASSERT_EQ(infs.size(), 1u) << "the package's INF, installed once";
    // Started again on the machine it set up, the program installs nothing.
    {
      kq::testkit::ScreenProgram program(screen, p.program, p.arguments, machine, root.path() / "second.txt");
      ASSERT_NE(screen.WaitWindow(p.window, 60000), 0u) << "the program did not show";
    }
    EXPECT_EQ(InstalledInfs(root.path()), infs) << "nothing installed again";
    EXPECT_EQ(QueuesOfTheModel(), 1);
    std::ifstream said(root.path() / "second.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(said), {}).find("not installed"), std::string::npos);
  }
}

}  // namespace
}  // namespace desktop_test
