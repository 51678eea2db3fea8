#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include "driversetup/driversetup.h"
#include "platform/host.h"
#include "platform/kernel.h"
#include "platform/spooler.h"
#include "platform/uidisplay.h"

namespace fs = std::filesystem;

namespace driversetup {
namespace {

// Held while a program looks at the machine's driver and installs it.
constexpr char16_t kSetupMutex[] = u"Global\\KQV-6PT_Driver_Setup";
constexpr char16_t kSetupFolder[] = u"C:\\Setup";

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Whether the root holds this package's driver: its INF among the installed ones, and the
// file-output queue on a driver whose files are there.
bool Installed(const std::string& inf) {
  std::error_code ec;
  bool stored = false;
  for (auto it = fs::directory_iterator(kq::host::MapPath(u"C:\\Windows\\inf"), ec);
       !ec && it != fs::directory_iterator() && !stored; it.increment(ec))
    stored = it->path().extension() == ".inf" && it->file_size(ec) == inf.size() && ReadAll(it->path()) == inf;
  DriverFiles files;
  return stored && FilesOfQueueDriver(kFileQueue, files) &&
         fs::is_regular_file(kq::host::MapPath(files.renderPlugin), ec) &&
         fs::is_regular_file(kq::host::MapPath(files.uiPlugin), ec);
}

// The package as the installer's setup folder of the root, as an outer setup unpacks it.
bool Stage(const fs::path& package, std::string& error) {
  const fs::path setup = kq::host::MapPath(kSetupFolder);
  std::error_code ec;
  fs::remove_all(setup, ec);
  fs::create_directories(setup, ec);
  if (!ec) fs::copy(package, setup, fs::copy_options::recursive, ec);
  if (ec) error = "cannot lay out the driver package in " + setup.string() + ": " + ec.message();
  return !ec;
}

// The folders every machine has, which the installer writes into.
bool StandardFolders(std::string& error) {
  std::error_code ec;
  for (const char16_t* folder : {u"C:\\Windows\\System32\\spool\\drivers\\x64\\3", u"C:\\Windows\\inf", u"C:\\Temp"}) {
    fs::create_directories(kq::host::MapPath(folder), ec);
    if (ec) {
      error = "cannot make " + kq::host::MapPath(folder).string() + ": " + ec.message();
      return false;
    }
  }
  return true;
}

// Runs pkgsetup in the setup folder, its windows where asked and its messages in `language`; its
// exit code, or -1 when it did not start.
long RunInstaller(InstallerWindows windows, LANGID language) {
  const char* ui = std::getenv("KQ_UI");
  const std::string kept = ui ? ui : "";
  if (windows == InstallerWindows::kHeadless) ::setenv("KQ_UI", "headless", 1);
  std::u16string line = u"pkgsetup.exe ";
  for (char c : std::to_string(language)) line += static_cast<char16_t>(c);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  const BOOL started =
      CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, kSetupFolder, &startup, &process);
  if (ui)
    ::setenv("KQ_UI", kept.c_str(), 1);
  else
    ::unsetenv("KQ_UI");
  if (!started) return -1;
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<long>(code);
}

// A machine whose folders cannot be written is named with the reason, before anything is tried
// on it (the set-up turn is an object in its kernel folder; the spooler writes its jobs).
bool RootWritable(std::string& error) {
  std::error_code ec;
  for (const fs::path& folder : {kq::host::Root() / "kernel", kq::host::Root() / "spooler", kq::host::Root()}) {
    if (fs::is_directory(folder, ec) && ::access(folder.c_str(), W_OK) != 0) {
      error = "cannot write in " + folder.string() + ": " + std::strerror(errno);
      return false;
    }
  }
  return true;
}

// A spooler state that cannot be used is left for a person to look at: no installer runs over it.
bool SpoolerUsable(std::string& error) {
  DWORD needed = 0, returned = 0;
  if (!EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 1, nullptr, 0, &needed, &returned) &&
      ::GetLastError() == ERROR_INVALID_DATA) {
    error = "cannot read the machine's printers (error " + std::to_string(ERROR_INVALID_DATA) +
            "): the spooler's state " + (kq::host::Root() / "spooler" / "spooler.json").string() +
            " cannot be used and is left as it is (./run check-root names what is wrong)";
    return false;
  }
  return true;
}

// Lays the package out as the set-up folder, runs its installer there and checks that the
// package named by `inf` is then installed.
bool InstallFrom(const fs::path& package, const std::string& inf, InstallerWindows windows, LANGID language,
                 std::string& error) {
  if (!StandardFolders(error) || !Stage(package, error)) return false;
  const long code = RunInstaller(windows, language);
  std::error_code ec;
  fs::remove_all(kq::host::MapPath(kSetupFolder), ec);
  if (code != 0) {
    error = code < 0 ? "the driver's installer (pkgsetup) cannot be started"
                     : "the driver's installer (pkgsetup) ended with exit code " + std::to_string(code) +
                           " (its messages are in " + (kq::host::Root() / "ui" / "messageboxes.jsonl").string() + ")";
    return false;
  }
  if (!Installed(inf)) {
    error = "the driver's installer (pkgsetup) ended, and the driver is not installed";
    return false;
  }
  return true;
}

}  // namespace

bool InstallDriverPackage(const fs::path& package, InstallerWindows windows, std::string& error) {
  const std::string inf = ReadAll(package / "KQV-6PT.inf");
  if (inf.empty()) {
    error = "there is no driver package at " + package.string() + " (the build makes it)";
    return false;
  }
  std::error_code ec;
  fs::create_directories(kq::host::Root(), ec);
  if (!RootWritable(error)) return false;
  HANDLE setup = CreateMutexW(nullptr, FALSE, kSetupMutex);
  if (!setup) {
    error = "cannot take the machine's set-up turn (error " + std::to_string(::GetLastError()) + ")";
    return false;
  }
  const DWORD turn = WaitForSingleObject(setup, INFINITE);
  const bool held = turn == WAIT_OBJECT_0 || turn == WAIT_ABANDONED;
  bool ok = held;
  if (!ok) error = "cannot take the machine's set-up turn";
  ok = ok && SpoolerUsable(error);
  // Also on a machine installed before the setup chose a language.
  const LANGID language = ok ? SetUpLanguage() : LANGID{1033};
  if (ok && !Installed(inf)) ok = InstallFrom(package, inf, windows, language, error);
  if (held) ReleaseMutex(setup);
  CloseHandle(setup);
  return ok;
}

fs::path PackageOfThisProgram() {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return (ec ? fs::current_path() : self.parent_path()).parent_path() / "package";
}

void SetUpOnStart(const char* program) {
  // A program of windows without a desktop says so and ends before anything is installed.
  kq::ui::RequireDisplay();
  std::string error;
  if (!InstallDriverPackage(PackageOfThisProgram(), InstallerWindows::kOnTheDesktop, error))
    std::fprintf(stderr, "%s: the printer driver is not installed: %s\n", program, error.c_str());
}

}  // namespace driversetup
