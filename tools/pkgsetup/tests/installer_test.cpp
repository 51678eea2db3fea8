// The driver installer on a machine of its own (a temporary host root): the package folder with
// the INF and the port monitor's libraries as the outer setup leaves it, the sequence, its
// queues, ports, monitors and driver, and its messages.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "app.h"
#include "installer.h"
#include "platform/host.h"
#include "platform/shell.h"
#include "platform/spooler.h"
#include "platform/ui.h"
#include "platform/uitest.h"
#include "platform/unidrv.h"
#include "testkit/hostroot.h"
#include "testkit/layout.h"
#include "testkit/manifest.h"

namespace {

namespace fs = std::filesystem;
namespace sp = kq::spooler;

// Reads the whole file without newline translation. A file that does not open gives an empty
// string, so a comparison against a library that was never copied fails on content instead of
// throwing.
std::string Bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Writes the byte-order mark FF FE and then each code unit with its low byte first, so "K" (0x4B)
// becomes 4B 00. The mark matters: IsOwnInf reads a file without it as ANSI text.
std::string Utf16Le(const std::u16string& text) {
  std::string out = "\xFF\xFE";
  for (char16_t c : text) {
    out.push_back(static_cast<char>(c & 0xFF));
    out.push_back(static_cast<char>(c >> 8));
  }
  return out;
}

// The INF of the package as the outer setup leaves it beside pkgsetup (ours: the names bind).
const std::u16string kInf =
    u"; KQV-6PT.inf\r\n"
    u"[Version]\r\n"
    u"Signature=\"$Windows NT$\"\r\n"
    u"Class=Printer\r\n"
    u"Provider=%Maker%\r\n"
    u"[Manufacturer]\r\n"
    u"%Maker%=Veltrin,NTamd64\r\n"
    u"[Veltrin.NTamd64]\r\n"
    u"\"Veltrin KQV-6 Polytint PLVM\" = KQV6PT_INSTALL ; the model\r\n"
    u"[KQV6PT_INSTALL]\r\n"
    u"CopyFiles=KQV6PT_FILES\r\n"
    u"DriverFile=UNIDRV.DLL\r\n"
    u"ConfigFile=UNIDRVUI.DLL\r\n"
    u"DataFile=KQV6PT.GPD\r\n"
    u"[KQV6PT_FILES]\r\n"
    u"UNIDRV.DLL\r\n"
    u"UNIDRVUI.DLL\r\n"
    u"KQV6PT.GPD\r\n"
    u"rendershim.dll\r\n"
    u"[Strings]\r\n"
    u"Maker=\"Veltrin\"\r\n";

// Each test gets its own fixture object and so its own root, which exists before SetUp runs and
// goes away after TearDown. SetUp leaves a machine with the package unpacked but nothing
// installed: no monitor, no driver and no queue. Tests then take files away or add queues before
// they call Run.
class Installer : public ::testing::Test {
 protected:
  void SetUp() override {
    // The box log and the current user are reached through free functions and not through root, so
    // they are set here and put back in TearDown rather than left to the root's lifetime.
    kq::ui::ClearMessageBoxLog();
    sp::SetCurrentUser(u"admin");
    // The sequence parks the family's printers on this port while the file-output port is
    // registered again, so the port has to exist before a run.
    ASSERT_TRUE(sp::AddPort({.name = u"LPT1:", .kind = sp::PortKind::Local}));
    for (const char* f : {"UNIDRV.DLL", "UNIDRVUI.DLL", "KQV6PT.GPD", "rendershim.dll"})
      root.WriteFile(fs::path("Setup") / f, std::string("file ") + f);
    root.WriteFile("Setup/KQV-6PT.inf", Utf16Le(kInf));
    // One built library stands under both names, because the copy step goes by file name and
    // version. Using the newer build lets it replace an older one that InstallMonitor has put in
    // place.
    root.WriteFile("Setup/FPort/KQV6PTFportmon.dll", Bytes(KQ_PORTMON_V2));
    root.WriteFile("Setup/FPort/KQV6PTFportui.dll", Bytes(KQ_PORTMON_V2));
    // The installer looks for its INF and the FPort folder relative to the current directory. This
    // comes last, when the writes above have created the folder.
    ASSERT_TRUE(SetCurrentDirectoryW(u"C:\\Setup"));
  }
  void TearDown() override {
    kq::ui::ClearMessageBoxLog();
    sp::SetCurrentUser(u"user");
  }

  // The whole run as the program makes it.
  std::uint32_t Run(LANGID language = 1033) {
    // A new context for every call starts with failed at 0 and no copying window, so a test can
    // run the installer twice and read each result separately.
    pkgsetup::InstallContext context;
    pkgsetup::RunInstall(context, language);
    return context.failed;
  }

  // Asks for the size first and then for the data: the call without a buffer fails but sets
  // needed. The buffer is made of 64-bit elements so that the structure's pointers are aligned,
  // and needed / 8 + 1 rounds up: 100 bytes give 13 elements, or 104 bytes. A queue that is not
  // there returns a text no port has, which shows up plainly in the failed comparison.
  std::u16string PortOf(const char16_t* queue) {
    HANDLE h = nullptr;
    if (!OpenPrinterW(queue, &h, nullptr)) return u"(no queue)";
    DWORD needed = 0;
    GetPrinterW(h, 2, nullptr, 0, &needed);
    std::vector<std::uint64_t> b(needed / 8 + 1);
    GetPrinterW(h, 2, reinterpret_cast<BYTE*>(b.data()), needed, &needed);
    ClosePrinter(h);
    // pPortName points into b, so the text has to be copied into the returned string before b is
    // destroyed.
    return reinterpret_cast<PRINTER_INFO_2W*>(b.data())->pPortName;
  }

  // Level 1 is enough because only the count is used. The + 1 keeps the buffer from being empty on
  // a machine without queues, and the second call sets the count that is returned.
  std::size_t QueueCount() {
    DWORD needed = 0, count = 0;
    EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 1, nullptr, 0, &needed, &count);
    std::vector<std::uint64_t> b(needed / 8 + 1);
    EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 1, reinterpret_cast<BYTE*>(b.data()), needed, &needed, &count);
    return count;
  }

  // A monitor installed before the run, with a library in the system directory.
  void InstallMonitor(const char16_t* name) {
    // The library goes in first because AddMonitorW loads it by bare name from the system
    // directory. It is the older build, so a run that follows also has a library to replace.
    root.WriteFile("Windows/System32/KQV6PTFportmon.dll", Bytes(KQ_PORTMON_V1));
    // MONITOR_INFO_2W takes non-const pointers, hence the local strings; they must stay alive
    // until AddMonitorW returns.
    std::u16string n = name, env = kEnvironmentX64, lib = u"KQV6PTFportmon.dll";
    MONITOR_INFO_2W m{n.data(), env.data(), lib.data()};
    ASSERT_TRUE(AddMonitorW(nullptr, 2, reinterpret_cast<BYTE*>(&m))) << GetLastError();
  }

  kq::testkit::TempHostRoot root;
};

TEST_F(Installer, AFreshMachineGetsMonitorDriverAndFileOutputQueue) {
  EXPECT_EQ(Run(), 0u);
  EXPECT_TRUE(kq::ui::MessageBoxLog().empty());
  EXPECT_EQ(Bytes(root.path() / "Windows/System32/KQV6PTFportmon.dll"), Bytes(KQ_PORTMON_V2));
  EXPECT_EQ(Bytes(root.path() / "Windows/System32/KQV6PTFportui.dll"), Bytes(KQ_PORTMON_V2));
  EXPECT_EQ(pkgsetup::FindKQDriver(), 1);
  // The INF names rendershim.dll only in its CopyFiles section and not as driver, config or data
  // file, so its arrival shows that the section's list was followed.
  EXPECT_EQ(Bytes(root.DriverFolder() / "rendershim.dll"), "file rendershim.dll");
  EXPECT_EQ(Bytes(root.path() / "Windows/inf/oem0.inf"), Utf16Le(kInf)) << "the package is in the store";

  DWORD needed = 0, count = 0;
  EnumMonitorsW(nullptr, 2, nullptr, 0, &needed, &count);
  std::vector<std::uint64_t> b(needed / 8 + 1);
  ASSERT_TRUE(EnumMonitorsW(nullptr, 2, reinterpret_cast<BYTE*>(b.data()), needed, &needed, &count));
  ASSERT_EQ(count, 1u);
  const auto* monitor = reinterpret_cast<MONITOR_INFO_2W*>(b.data());
  EXPECT_EQ(std::u16string(monitor->pName), u"KQV6PLVMFPort");
  EXPECT_EQ(std::u16string(monitor->pEnvironment), u"Windows x64");
  EXPECT_EQ(std::u16string(monitor->pDLLName), u"KQV6PTFportmon.dll");

  HANDLE h = nullptr;
  ASSERT_TRUE(OpenPrinterW(u"Veltrin KQV-6 Polytint PLVM FileOutput", &h, nullptr));
  GetPrinterW(h, 2, nullptr, 0, &needed);
  // The buffer is used again for the queue. From here on the monitor pointer is no longer valid,
  // which is why its checks stand above.
  b.assign(needed / 8 + 1, 0);
  ASSERT_TRUE(GetPrinterW(h, 2, reinterpret_cast<BYTE*>(b.data()), needed, &needed));
  ClosePrinter(h);
  const auto* queue = reinterpret_cast<PRINTER_INFO_2W*>(b.data());
  EXPECT_EQ(std::u16string(queue->pPortName), u"KQV6PLVMFPort");
  EXPECT_EQ(std::u16string(queue->pDriverName), u"Veltrin KQV-6 Polytint PLVM");
  ASSERT_NE(queue->pDevMode, nullptr);
  EXPECT_EQ(queue->pDevMode->dmPaperSize, 137);
  // The mask 0xE covers paper size (0x2), length (0x4) and width (0x8). Length or width would
  // override dmPaperSize if their bits were set, so exactly 0x2 must remain.
  EXPECT_EQ(queue->pDevMode->dmFields & 0xEu, 0x2u) << "paper size set, length and width cleared";

  // A job to the new queue becomes a file of the monitor's port.
  ASSERT_TRUE(OpenPrinterW(u"Veltrin KQV-6 Polytint PLVM FileOutput", &h, nullptr));
  // The document names no output file, so where the job ends is decided by the queue's port alone.
  std::u16string doc = u"job", raw = u"RAW";
  DOC_INFO_1W info{doc.data(), nullptr, raw.data()};
  ASSERT_NE(StartDocPrinterW(h, 1, reinterpret_cast<BYTE*>(&info)), 0u);
  DWORD written = 0;
  WritePrinter(h, "QDV", 3, &written);
  EndDocPrinter(h);
  ClosePrinter(h);
  const auto jobs = sp::Jobs(u"Veltrin KQV-6 Polytint PLVM FileOutput");
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].delivery, "file");
}

// Calls the fallback directly, without the port and queue steps. The first check expects 0 and not
// -1, so it also proves that the driver enumeration works before anything is installed.
TEST_F(Installer, TheFallbackInstallsTheDriverInAChildProcess) {
  EXPECT_EQ(pkgsetup::FindKQDriver(), 0);
  EXPECT_EQ(pkgsetup::InstallDriverByRundll(), 0);
  EXPECT_EQ(pkgsetup::FindKQDriver(), 1) << "the child shared the machine and the current directory";
  EXPECT_TRUE(fs::exists(root.DriverFolder() / "KQV6PT.GPD"));
}

TEST_F(Installer, TheLanguageComesFromTheCommandLine) {
  // Leading blanks are skipped and reading stops at the first character that is not a digit, so
  // "2052x" gives 2052. A typed "0" cannot be told from text without a number, and both give 1033.
  const struct {
    const char16_t* line;
    LANGID language;
  } cases[] = {{u"1041", 1041}, {u"", 1033}, {u"abc", 1033}, {u"0", 1033}, {u" 1031", 1031}, {u"2052x", 2052}};
  for (const auto& c : cases) {
    SCOPED_TRACE(kq::host::WideToUtf8(c.line));
    EXPECT_EQ(pkgsetup::ParseLanguageId(c.line), c.language);
  }
  // Without the INF neither the print UI installer nor its child process installs the driver:
  // the final box in the chosen language.
  fs::remove(root.path() / "Setup/KQV-6PT.inf");
  EXPECT_EQ(Run(1041), 1u);
  auto boxes = kq::ui::MessageBoxLog();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text,
            u"KQV-6 Polytint PLVM プリンタドライバのインストールに失敗しました。  (-4)  \n\n"
            u"もう一度最初からインストールしてください。");
  EXPECT_EQ(boxes[0].caption, u"pkgsetup - エラー");
  // 0x10 is the error icon with a single OK button.
  EXPECT_EQ(boxes[0].type, 0x10u);
  kq::ui::ClearMessageBoxLog();
  // The second run meets what the failed one left behind, with the monitor and its libraries
  // already in place, and must still get as far as the driver step and end with the same code.
  EXPECT_EQ(Run(1033), 1u);
  boxes = kq::ui::MessageBoxLog();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(
      boxes[0].text,
      u"Failed to install KQV-6 Polytint PLVM Printer Driver.  (-4)  \n\nPlease install from the start once again.");
  EXPECT_EQ(boxes[0].caption, u"pkgsetup - Error");
}

// The installer's final message in every language as the box a user sees; each in the gallery.
TEST_F(Installer, EveryLanguagesFailureMessageShowsInItsLetters) {
  // Without the INF every run ends with the final box, whatever the language.
  fs::remove(root.path() / "Setup/KQV-6PT.inf");
  for (LANGID language : kq::testkit::kUiLanguages) {
    SCOPED_TRACE(language);
    // Cleared on each turn, so that the count of one and the gallery picture belong to this
    // language alone.
    kq::ui::ClearMessageBoxLog();
    EXPECT_EQ(Run(language), 1u);
    EXPECT_EQ(kq::ui::MessageBoxLog().size(), 1u);
    for (const std::string& fault : kq::testkit::BoxesToGallery("pkgsetup", language)) ADD_FAILURE() << fault;
  }
}

TEST_F(Installer, TheApplicationTakesTheLanguageFromItsCommandLineAndKeepsTheExitCode) {
  fs::remove(root.path() / "Setup/KQV-6PT.inf");
  {
    pkgsetup::CPminstApp app;
    app.m_lpCmdLine = u"1041";
    // With FALSE from InitInstance the framework goes straight to ExitInstance, so the result has
    // to be in m_nExitCode by then.
    EXPECT_FALSE(app.InitInstance()) << "no message loop follows";
    EXPECT_EQ(app.m_nExitCode, 1);
    const auto boxes = kq::ui::MessageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, u"pkgsetup - エラー");
  }
  kq::ui::ClearMessageBoxLog();
  root.WriteFile("Setup/KQV-6PT.inf", Utf16Le(kInf));
  // The block above has already destroyed the first application object; MFC expects one CWinApp at
  // a time. With the INF back, this run succeeds on the machine where the last one failed.
  pkgsetup::CPminstApp app;
  app.m_lpCmdLine = u"1041";
  EXPECT_FALSE(app.InitInstance());
  EXPECT_EQ(app.m_nExitCode, 0);
  EXPECT_TRUE(kq::ui::MessageBoxLog().empty());
}

// The rows share one machine, so from the second row on InstallPort finds the monitor registered
// by the row before and must register it again without an error box.
TEST_F(Installer, TheMonitorLibrariesAreReplacedOnlyByNewerOnes) {
  const fs::path system = root.path() / "Windows/System32";
  const struct {
    const char* name;
    const char* installed;  // null: none
    const char* source;
    bool replaced;
  } cases[] = {{"older installed", KQ_PORTMON_V1, KQ_PORTMON_V2, true},
               {"newer installed", KQ_PORTMON_V2, KQ_PORTMON_V1, false},
               {"same version", KQ_PORTMON_V2, KQ_PORTMON_V2, false},
               {"none installed", nullptr, KQ_PORTMON_V1, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(system / "KQV6PTFportmon.dll");
    // The appended word leaves the version readable but makes the bytes differ from the source.
    // Without it the "same version" row could not tell a kept file from a replaced one.
    if (c.installed) root.WriteFile("Windows/System32/KQV6PTFportmon.dll", Bytes(c.installed) + "installed");
    root.WriteFile("Setup/FPort/KQV6PTFportmon.dll", Bytes(c.source));
    EXPECT_EQ(
        pkgsetup::IsSourceNewer(u"C:\\Setup\\FPort\\KQV6PTFportmon.dll", u"C:\\Windows\\System32\\KQV6PTFportmon.dll"),
        c.replaced);
    pkgsetup::InstallContext context;
    // Fills the source paths in the context that InstallPort copies from, so it has to run first.
    ASSERT_EQ(pkgsetup::FindPortMonitorFiles(context), 0);
    EXPECT_TRUE(pkgsetup::InstallPort(context));
    EXPECT_EQ(Bytes(system / "KQV6PTFportmon.dll") == Bytes(c.source), c.replaced);
  }
  EXPECT_TRUE(kq::ui::MessageBoxLog().empty());
}

// FILE: is neither of the two file-output ports, so this queue sets no family flag. The port and
// the count of one together tell a move from a second queue.
TEST_F(Installer, AnExistingFileOutputQueueIsMovedToThePortNotCreatedAgain) {
  ASSERT_TRUE(sp::AddQueue(
      {.name = u"Veltrin KQV-6 Polytint PLVM FileOutput", .driver = u"Veltrin KQV-6 Polytint PLVM", .port = u"FILE:"}));
  EXPECT_EQ(Run(), 0u);
  EXPECT_EQ(PortOf(u"Veltrin KQV-6 Polytint PLVM FileOutput"), u"KQV6PLVMFPort");
  EXPECT_EQ(QueueCount(), 1u);
  EXPECT_TRUE(kq::ui::MessageBoxLog().empty());
}

// The printer uses this model's driver on the older port, so modelOnPort is set: it is moved to
// the new port under its own name and no FileOutput queue is added.
TEST_F(Installer, APrinterOnTheOlderPortEndsOnTheNewOne) {
  InstallMonitor(u"KQV6PTFPort");
  ASSERT_TRUE(
      sp::AddQueue({.name = u"Shop printer", .driver = u"Veltrin KQV-6 Polytint PLVM", .port = u"KQV6PTFPort"}));
  EXPECT_EQ(Run(), 0u);
  EXPECT_EQ(PortOf(u"Shop printer"), u"KQV6PLVMFPort");
  EXPECT_EQ(QueueCount(), 1u) << "a printer of the model was there: no new queue";
  EXPECT_TRUE(kq::ui::MessageBoxLog().empty());
}

// Membership shows in the driver name, which begins with "Veltrin KQV-"; none of these queue names
// does. A family printer that was on LPT1: before the run is moved just like one the run parked
// there. "File KQV-4" sets familyOnPort but not modelOnPort, so the FileOutput queue is still
// created beside it.
TEST_F(Installer, FamilyPrintersOnTheParkingPortAndTheFilePortEndOnTheFilePort) {
  InstallMonitor(u"KQV6PLVMFPort");
  ASSERT_TRUE(sp::AddQueue({.name = u"Parallel KQV-6", .driver = u"Veltrin KQV-6", .port = u"LPT1:"}));
  ASSERT_TRUE(sp::AddQueue({.name = u"File KQV-4", .driver = u"Veltrin KQV-4", .port = u"KQV6PLVMFPort"}));
  ASSERT_TRUE(sp::AddPort({.name = u"USB001", .kind = sp::PortKind::Usb}));
  ASSERT_TRUE(sp::AddQueue({.name = u"Usb KQV-6", .driver = u"Veltrin KQV-6", .port = u"USB001"}));
  ASSERT_TRUE(sp::AddQueue({.name = u"Office", .driver = u"Other Printer", .port = u"LPT1:"}));
  EXPECT_EQ(Run(), 0u);
  EXPECT_EQ(PortOf(u"Parallel KQV-6"), u"KQV6PLVMFPort");
  EXPECT_EQ(PortOf(u"File KQV-4"), u"KQV6PLVMFPort");
  EXPECT_EQ(PortOf(u"Usb KQV-6"), u"USB001") << "a printer on another port keeps it";
  EXPECT_EQ(PortOf(u"Office"), u"LPT1:") << "not of the family";
  EXPECT_EQ(PortOf(u"Veltrin KQV-6 Polytint PLVM FileOutput"), u"KQV6PLVMFPort") << "no printer of the model was there";
  EXPECT_TRUE(kq::ui::MessageBoxLog().empty());
}

// The two own files differ only in encoding, UTF-16 with its mark and ANSI. The others each miss
// one condition: a longer token, no semicolon, another name, and no first line at all. IsOwnInf is
// checked for every file before the removal, which must then delete exactly the files it accepted.
TEST_F(Installer, OnlyTheModelsOwnInstalledInfIsUninstalled) {
  const struct {
    const char* file;
    std::string bytes;
    bool own;
  } cases[] = {
      {"oem3.inf", Utf16Le(u"; KQV-6PT.inf\r\n[Version]\r\n"), true},
      {"oem4.inf", "; KQV-6PT.inf\r\n[Version]\r\n", true},
      {"oem5.inf", Utf16Le(u"; KQV-6PT.inf.bak\r\n"), false},
      {"oem6.inf", Utf16Le(u"KQV-6PT.inf\r\n"), false},
      {"oem7.inf", Utf16Le(u"; Other.inf\r\n"), false},
      {"oem8.inf", "", false},
  };
  for (const auto& c : cases) root.WriteFile(fs::path("Windows/inf") / c.file, c.bytes);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::u16string path = u"C:\\Windows\\inf\\" + kq::host::Utf8ToWide(c.file);
    EXPECT_EQ(pkgsetup::IsOwnInf(path.c_str()), c.own);
  }
  EXPECT_FALSE(pkgsetup::IsOwnInf(u"C:\\Windows\\inf\\oem99.inf")) << "a file that does not open";
  pkgsetup::RemoveOldDriverPackages();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(fs::exists(root.path() / "Windows/inf" / c.file), !c.own);
  }
}

// The run goes on to InstallPort although the library is absent. A source whose version cannot be
// read counts as newer, so the copy is tried and fails with error 2, file not found. That gives
// two boxes in order: the system call's own, then the final one with -10.
TEST_F(Installer, AMissingMonitorLibraryStopsThePortStep) {
  fs::remove(root.path() / "Setup/FPort/KQV6PTFportmon.dll");
  EXPECT_EQ(Run(), 1u);
  const auto boxes = kq::ui::MessageBoxLog();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].caption, u"ERROR!   InstallPort:CopyFile1 = 2");
  EXPECT_EQ(boxes[0].text, u"The system cannot find the file specified.\r\n");
  // The system call's box carries the information icon, 0x40, and not the error icon of the final
  // box.
  EXPECT_EQ(boxes[0].type, 0x40u);
  EXPECT_EQ(
      boxes[1].text,
      u"Failed to install KQV-6 Polytint PLVM Printer Driver.  (-10)  \n\nPlease install from the start once again.");
  EXPECT_EQ(pkgsetup::FindKQDriver(), 0) << "the driver step did not run";
  EXPECT_EQ(QueueCount(), 0u);
}

// The rights are checked before the first step, so a refused run must leave no library, driver or
// queue behind. The run's user is "admin" from SetUp, and only the list of administrators changes
// between the two halves.
TEST_F(Installer, ItsManifestAsksForAdministratorRightsAndItRunsOnlyWithThem) {
  EXPECT_EQ(pkgsetup::ManifestExecutionLevel(), "requireAdministrator");
  EXPECT_EQ(kq::testkit::ReadManifestRequests(kq::testkit::OwnManifest()),
            (kq::testkit::ManifestRequests{"requireAdministrator", "true", ""}));
  // A machine whose administrators do not include the user who runs it.
  kq::shell::SetAdministrators({u"root", u"operator"});
  EXPECT_FALSE(IsUserAnAdmin());
  EXPECT_EQ(Run(), 1u);
  const auto boxes = kq::ui::MessageBoxLog();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text,
            u"Administrator rights are required to install KQV-6 Polytint PLVM Printer Driver.  (-13)  \n\nPlease "
            u"install from the start once again.");
  EXPECT_EQ(boxes[0].caption, u"pkgsetup - Error");
  EXPECT_FALSE(fs::exists(root.path() / "Windows/System32/KQV6PTFportmon.dll")) << "nothing was changed";
  EXPECT_EQ(pkgsetup::FindKQDriver(), 0);
  EXPECT_EQ(QueueCount(), 0u);

  // The same user among the administrators installs.
  kq::ui::ClearMessageBoxLog();
  kq::shell::SetAdministrators({u"root", u"admin"});
  EXPECT_TRUE(IsUserAnAdmin());
  EXPECT_EQ(Run(), 0u);
  EXPECT_TRUE(kq::ui::MessageBoxLog().empty());
  EXPECT_EQ(pkgsetup::FindKQDriver(), 1);
}

// Codes -1 and -2 end after the blank line, while -12 and -13 add the advice to install again.
TEST_F(Installer, TheFinalBoxNamesEachCodesCause) {
  const struct {
    int rc;
    std::u16string text;
  } cases[] = {
      {-1, u"Not found required DLL modules.  (-1)  \n\n"},
      {-2, u"Cannot install KQV-6 Polytint PLVM Printer Driver on this operating system.  (-2)  \n\n"},
      {-12,
       u"Failed to install KQV-6 Polytint PLVM Printer Driver.  (-12)  \n\nPlease install from the start once again."},
      {-13,
       u"Administrator rights are required to install KQV-6 Polytint PLVM Printer Driver.  (-13)  \n\nPlease install "
       u"from the start once again."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rc);
    kq::ui::ClearMessageBoxLog();
    pkgsetup::ShowInstallError(c.rc, 1033);
    const auto boxes = kq::ui::MessageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, c.text);
  }
  kq::ui::ClearMessageBoxLog();
  // Only codes below 0 show a box, so success stays silent. The log is cleared first because the
  // last row's box is still in it.
  pkgsetup::ShowInstallError(0, 1033);
  EXPECT_TRUE(kq::ui::MessageBoxLog().empty());
}

}  // namespace

namespace {

// The window needs no package and no user, so the test has only a root of its own instead of the
// fixture.
TEST(CopyingWindow, ItShowsTheCopyingTextAndCannotBeClosedByTheUser) {
  kq::testkit::TempHostRoot root;
  for (const auto& [language, text] :
       {std::pair<LANGID, std::u16string>{1033, u"Copying Files..."}, {1041, u"ファイルをコピーしています..."}}) {
    SCOPED_TRACE(language);
    pkgsetup::InstallContext context;
    pkgsetup::ShowCopyingDialog(context, language);
    ASSERT_NE(context.copyingDialog, nullptr);
    HWND window = kq::ui::test::FindDialog(129);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(kq::ui::test::Text(window), u"Veltrin KQV-6 Polytint PLVM");
    EXPECT_EQ(kq::ui::test::Text(kq::ui::test::Control(window, 1003)), text);
    EXPECT_TRUE(kq::ui::test::Visible(window));
    // A disabled window takes no mouse or keyboard input, and without a system menu it has no
    // close button, so only CloseCopyingDialog ends it.
    EXPECT_FALSE(kq::ui::test::Enabled(window));
    EXPECT_EQ(kq::ui::test::Style(window) & WS_SYSMENU, 0u) << "no system menu";
    pkgsetup::ShowCopyingDialog(context, language);  // made once
    // Returns once the waiting messages are handled, even though the window is still open; the
    // main thread's waits depend on that.
    pkgsetup::PumpMessages();
    pkgsetup::CloseCopyingDialog(context);
    EXPECT_EQ(context.copyingDialog, nullptr);
    // The handle was kept from before the close, so this shows that the window itself is gone and
    // not just the context's pointer.
    EXPECT_FALSE(IsWindow(window));
  }
}

}  // namespace
