/*
 * Installs the port monitor, the printer driver and the printer queue, and moves existing printers
 * of the family over to the new port. RunInstall fixes the order: printers are parked on another
 * port first, so that the old monitor is free to be replaced, and they are brought back after the
 * driver step. The paths of the monitor files and the failed flag travel in InstallContext. Steps
 * report through negative codes or false; ShowApiError names a failed system call as it happens,
 * and ShowInstallError gives the user one closing message.
 */
#include "installer.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "hosthelpers/hostenv.h"
#include "platform/host.h"
#include "platform/kernel.h"
#include "platform/loader.h"
#include "platform/shell.h"
#include "platform/spooler.h"
#include "platform/ui.h"
#include "platform/unidrv.h"

namespace pkgsetup {
namespace {

// Turns a null pointer into an empty string, so that names from spooler structures can be compared
// without a check of their own.
std::u16string Text(const WCHAR* s) { return s ? std::u16string(s, kq::host::WideLength(s)) : std::u16string(); }

// Case counts here, and a text shorter than the prefix is no match.
bool StartsWith(const WCHAR* s, std::u16string_view prefix) { return Text(s).compare(0, prefix.size(), prefix) == 0; }

// The buffer starts zeroed, so a failed call gives an empty string.
std::u16string WindowsDirectory() {
  WCHAR dir[MAX_PATH] = {};
  GetWindowsDirectoryW(dir, MAX_PATH);
  return dir;
}

std::u16string SystemDirectory() {
  WCHAR dir[MAX_PATH] = {};
  GetSystemDirectoryW(dir, MAX_PATH);
  return dir;
}

// Cuts the text at 259 units to keep room for the terminator; the reference to an array lets the
// compiler refuse buffers of another size.
void CopyPath(WCHAR (&out)[MAX_PATH], const std::u16string& text) {
  const std::size_t n = std::min<std::size_t>(text.size(), MAX_PATH - 1);
  text.copy(out, n);
  out[n] = 0;
}

// The local printers at level 2, by the two-call protocol; false (after the step's error box)
// when the enumeration fails. The first call's ERROR_INSUFFICIENT_BUFFER is expected.
bool EnumLocalPrinters(std::vector<std::uint64_t>& buffer, DWORD& count, const char16_t* tag1, const char16_t* tag2) {
  DWORD needed = 0;
  count = 0;
  // Success without a buffer means there are no printers: count is 0 and the callers' loops do not
  // run.
  if (EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count)) return true;
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
    ShowApiError(tag1, GetLastError());
    return false;
  }
  // Elements of 8 bytes give the alignment that the structures need, and the division is rounded
  // up: 20 bytes needed give 3 elements, 24 bytes. The strings of the structures lie in this same
  // buffer, so it has to outlive their use.
  buffer.assign(needed / 8 + 1, 0);
  if (!EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, reinterpret_cast<BYTE*>(buffer.data()), needed, &needed, &count)) {
    ShowApiError(tag2, GetLastError());
    return false;
  }
  return true;
}

// The four version numbers, the most significant first, which is the order IsSourceNewer compares
// them in.
struct FileVersion {
  WORD part[4] = {};
};

// Gives false for a missing file as well as for one without version data.
bool ReadFileVersion(const WCHAR* path, FileVersion& out) {
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeW(path, &handle);
  if (size == 0) return false;
  std::vector<std::uint64_t> block(size / 8 + 1);
  if (!GetFileVersionInfoW(path, handle, size, block.data())) return false;
  void* fixed = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(block.data(), u"\\", &fixed, &length) || !fixed || length < sizeof(VS_FIXEDFILEINFO))
    return false;
  // Copied out of the block, so that info does not depend on where in the block the data lies.
  VS_FIXEDFILEINFO info;
  std::memcpy(&info, fixed, sizeof info);
  // Each half holds two numbers: 0x00020005 in dwFileVersionMS gives 2 and 5.
  out.part[0] = HIWORD(info.dwFileVersionMS);
  out.part[1] = LOWORD(info.dwFileVersionMS);
  out.part[2] = HIWORD(info.dwFileVersionLS);
  out.part[3] = LOWORD(info.dwFileVersionLS);
  return true;
}

// Copies one monitor library into the system directory when the source is newer.
bool PlaceLibrary(const WCHAR* source, const char16_t* library, const char16_t* tag) {
  const std::u16string destination = SystemDirectory() + u"\\" + library;
  // An older copy marked read-only would make CopyFileW fail. The result is not looked at, since
  // on a first installation there is no such file yet.
  SetFileAttributesW(destination.c_str(), FILE_ATTRIBUTE_NORMAL);
  // A destination that is as new or newer is kept, and that counts as success.
  if (IsSourceNewer(source, destination.c_str()) && !CopyFileW(source, destination.c_str(), FALSE)) {
    ShowApiError(tag, GetLastError());
    return false;
  }
  // CopyFileW carries the source's attributes over, so a read-only mark from the installation
  // folder is taken off here.
  SetFileAttributesW(destination.c_str(), FILE_ATTRIBUTE_NORMAL);
  return true;
}

// The exit code carries the step's result as a DWORD: -7 without the library, -6 without its
// entry. InstallDriverInThread casts it back to a signed number.
DWORD PrintUiThreadProc(LPVOID) {
  HMODULE printui = LoadLibraryW(u"printui.dll");
  if (!printui) return static_cast<DWORD>(-7);
  using Entry = DWORD (*)(void*, void*, LPCWSTR, UINT);
  auto entry = reinterpret_cast<Entry>(GetProcAddress(printui, "PrintUIEntryW"));
  if (!entry) {
    FreeLibrary(printui);
    return static_cast<DWORD>(-6);
  }
  const std::u16string arguments = PrintUiArguments();
  // The string is kept in a variable so that it lives through the call. Returning 0 afterwards
  // means just that the entry was called, which is why InstallDriver then looks for the driver
  // itself.
  entry(nullptr, printui, arguments.c_str(), 5 /* SW_SHOW */);  // its own result is not examined
  FreeLibrary(printui);
  return 0;
}

// Waits for a thread or process in steps of 100 ms, pumping the main thread's messages.
void WaitPumping(HANDLE handle) {
  while (WaitForSingleObject(handle, 100) == WAIT_TIMEOUT) PumpMessages();
}

}  // namespace

// Reads " 1031 x" as 1031; a text without digits leaves the value at 0 and so ends in the default.
LANGID ParseLanguageId(const WCHAR* commandLine) {
  // A decimal integer as the C library reads one: blanks, a sign, digits; anything else stops it.
  const std::u16string text = Text(commandLine);
  std::size_t i = 0;
  while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  long value = 0;
  // The limit, 214,748,364, is tested before another digit is taken, so the largest value possible
  // is 2,147,483,639 and a 32-bit long cannot overflow.
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9' && value < 0x7FFFFFFF / 10; ++i)
    value = value * 10 + (text[i] - u'0');
  if (negative) value = -value;
  // Zero, whether written or left by a missing number, becomes 1033. The cast keeps the low 16
  // bits, so 66569 also gives 1033.
  return value == 0 ? LANGID{1033} : static_cast<LANGID>(value);
}

// A text that cannot be loaded comes back empty, so messages are built without it; longer ones are
// cut to 255 units.
std::u16string LoadLangString(unsigned id, LANGID language) {
  WCHAR buffer[hosthelpers::kLangStringUnits] = {};
  if (hosthelpers::LoadLangString(id, language, buffer) < 0) return {};
  return Text(buffer).substr(0, 255);
}

// Shared by both ways of starting the installation, so that they ask for the same driver. The INF
// is named relative to the current directory, which must therefore still be the installer's folder
// when either one runs.
std::u16string PrintUiArguments() {
  return std::u16string(u"/ia /m \"") + kDriverName + u"\" /f \".\\" + kInfName + u"\" /h \"x64\"";
}

// Looks for the level by plain text search instead of parsing XML, and gives an empty string when
// the manifest, the element or the attribute is not found.
std::string ManifestExecutionLevel() {
  HMODULE self = GetModuleHandleW(nullptr);
  HRSRC found = FindResourceW(self, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));  // the manifest
  if (!found) return {};
  HGLOBAL loaded = LoadResource(self, found);
  const char* data = loaded ? static_cast<const char*>(LockResource(loaded)) : nullptr;
  if (!data) return {};
  // The resource has no terminator to rely on, so its size sets the length.
  const std::string manifest(data, SizeofResource(self, found));
  const std::size_t element = manifest.find("<requestedExecutionLevel");
  if (element == std::string::npos) return {};
  const std::size_t end = manifest.find('>', element);
  const std::size_t attribute = manifest.find("level=\"", element);
  // An attribute found after the closing bracket belongs to another element and does not count.
  if (attribute == std::string::npos || attribute > end) return {};
  // Skips the 7 characters of level=" to reach the value.
  const std::size_t value = attribute + 7;
  const std::size_t close = manifest.find('"', value);
  if (close == std::string::npos || close > end) return {};
  return manifest.substr(value, close - value);
}

// Rights are examined for these two levels alone; any other, or none found, passes.
bool HasRequestedRights() {
  const std::string level = ManifestExecutionLevel();
  if (level != "requireAdministrator" && level != "highestAvailable") return true;
  return IsUserAnAdmin() != FALSE;
}

void RunInstall(InstallContext& context, LANGID language) {
  // The system starts a program that asks for administrator rights only with them; here the
  // program makes sure itself, before it changes anything.
  if (!HasRequestedRights()) {
    ShowInstallError(kCodeNotAdministrator, language);
    context.failed = 1;
    return;
  }
  // From here on rc holds the first unsolved problem, 0 while there is none, and later steps look
  // at it before they go on.
  int rc = FindPortMonitorFiles(context);
  ShowCopyingDialog(context, language);
  RemoveOldDriverPackages();
  // Has to come before InstallPort, as a monitor whose port is used by a printer cannot be
  // deleted. The flags remember what was found, because after the parking the port names no longer
  // show it.
  const FamilyFlags flags = FindKQFPrinter();
  // Without the port the driver is not tried, and -10 replaces whatever code was there.
  if (!InstallPort(context))
    rc = -10;
  else if (rc == 0)
    rc = InstallDriver();
  // Does not depend on rc: printers parked earlier must come back even when the port or driver
  // step has failed. A new queue, in contrast, is added only with rc at 0 and when no printer of
  // this model was on the port.
  if (flags.familyOnPort && !SetPrinterPort()) {
    // The copying window is closed in all three branches before the closing message can appear.
    CloseCopyingDialog(context);
    rc = -11;
  } else if (rc == 0 && !flags.modelOnPort && !AddNewKQFPrinter2()) {
    CloseCopyingDialog(context);
    rc = -12;
  } else {
    CloseCopyingDialog(context);
    // The one successful way out; the failed flag keeps the value it came with.
    if (rc == 0) return;
  }
  ShowInstallError(rc, language);
  context.failed = 1;
}

int FindPortMonitorFiles(InstallContext& context) {
  WCHAR current[MAX_PATH] = {};
  const DWORD n = GetCurrentDirectoryW(MAX_PATH, current);
  // A return of MAX_PATH or more is the size the call would have needed, and the buffer then holds
  // no usable path.
  if (n == 0 || n >= MAX_PATH) return -1;
  CopyPath(context.monitorSourcePath, Text(current) + kSourceFolder + kMonitorLibrary);
  CopyPath(context.uiSourcePath, Text(current) + kSourceFolder + kMonitorUiLibrary);
  WIN32_FIND_DATAW found;
  // Asks for the monitor library alone; a missing second library is noticed when InstallPort
  // copies it.
  HANDLE find = FindFirstFileW(context.monitorSourcePath, &found);
  if (find == INVALID_HANDLE_VALUE) return -1;
  FindClose(find);
  return 0;
}

void RemoveOldDriverPackages() {
  const std::u16string folder = WindowsDirectory() + u"\\inf\\";
  // Windows stores the INF files of added packages in this folder under such numbered names, so
  // the name says nothing and each file has to be opened.
  const std::u16string pattern = folder + u"oem*.inf";
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW(pattern.c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    const std::u16string path = folder + Text(found.cFileName);
    if (IsOwnInf(path.c_str())) DiUninstallDriverW(nullptr, path.c_str(), 0, nullptr);  // its result is ignored
  } while (FindNextFileW(find, &found));
  FindClose(find);
}

// Recognises a package by its first characters, a semicolon and the INF's original name; the
// encoding is settled first because INF files come as UTF-16, UTF-8 or ANSI.
bool IsOwnInf(const WCHAR* path) {
  HANDLE file =
      CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE || !file) return false;
  std::string bytes(4096, '\0');  // the first line is all that is read
  DWORD read = 0;
  ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
  CloseHandle(file);
  // After a failed read the length is 0, the text stays empty and the answer is false.
  bytes.resize(read);
  std::u16string text;
  // The casts matter where char is signed: 0xFF would be read as -1 there and not match.
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xFE) {
    // Starts after the two mark bytes and joins pairs with the low byte first, so 3B 00 becomes a
    // semicolon. A single byte left at the end is dropped.
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
      text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                           (static_cast<unsigned char>(bytes[i + 1]) << 8)));
  } else if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    text = kq::host::Utf8ToWide(bytes.substr(3));
  } else {
    // The first call gives the length and the second converts; without a mark the system's ANSI
    // code page is assumed.
    const int n = MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    text.assign(static_cast<std::size_t>(n > 0 ? n : 0), u'\0');
    if (n > 0) MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(), n);
  }
  // "; %s": the semicolon first, any blanks, then one token of at most 1,023 characters.
  auto blank = [](char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f';
  };
  if (text.empty() || text[0] != u';') return false;
  std::size_t i = 1;
  while (i < text.size() && blank(text[i])) ++i;
  std::size_t j = i;
  while (j < text.size() && !blank(text[j]) && j - i < 1023) ++j;
  // The token must equal the name in full and end at a blank or at the end of the text. One cut
  // off at 1,023 characters is followed by more of itself and fails.
  return j > i && text.compare(i, j - i, kInfName) == 0 && (j == text.size() || blank(text[j]));
}

// Does two things in one pass: it notes which printers sit on the output ports and moves them to
// the parking port.
FamilyFlags FindKQFPrinter() {
  FamilyFlags flags;
  std::vector<std::uint64_t> buffer;
  DWORD count = 0;
  // A failed enumeration, already shown to the user, returns both flags false, so the installation
  // goes on as if no such printer existed.
  if (!EnumLocalPrinters(buffer, count, u"FindKQFPrinter:EnumPrinters1", u"FindKQFPrinter:EnumPrinters2")) return flags;
  const auto* printers = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
  for (DWORD i = 0; i < count; ++i) {
    const PRINTER_INFO_2W& p = printers[i];
    if (!StartsWith(p.pDriverName, kFamilyPrefix)) continue;
    const std::u16string port = Text(p.pPortName);
    // Only a printer on one of the file-output ports is parked: the others keep their ports.
    if (port != kPortName && port != kOldPortName) continue;
    flags.familyOnPort = true;
    // The whole family was accepted above; this narrower prefix tells whether a queue of this very
    // model exists, in which case none is added later.
    if (StartsWith(p.pDriverName, kDriverName)) flags.modelOnPort = true;
    // SetPrinterPort later finds these printers again by this port name.
    FindResetPrinter(p.pPrinterName, kParkingPort);
  }
  return flags;
}

// Reads the printer's full level 2 settings and writes them back with another port, so that the
// rest of its configuration is kept.
void FindResetPrinter(const WCHAR* printer, const WCHAR* port) {
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE h = nullptr;
  // A printer that cannot be opened is passed over without a message.
  if (!OpenPrinterW(printer, &h, &defaults)) return;
  DWORD needed = 0;
  if (!GetPrinterW(h, 2, nullptr, 0, &needed) && GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
    ShowApiError(u"FindResetPrinter:GetPrinter1", GetLastError());
    ClosePrinter(h);
    return;
  }
  std::vector<std::uint64_t> buffer(needed / 8 + 1);
  if (!GetPrinterW(h, 2, reinterpret_cast<BYTE*>(buffer.data()), needed, &needed)) {
    ShowApiError(u"FindResetPrinter:GetPrinter2", GetLastError());
    ClosePrinter(h);
    return;
  }
  auto* info = reinterpret_cast<PRINTER_INFO_2W*>(buffer.data());
  // The structure holds a pointer and not a copy, so this string has to live until SetPrinterW has
  // returned.
  std::u16string newPort = Text(port);
  info->pPortName = newPort.data();
  if (!SetPrinterW(h, 2, reinterpret_cast<BYTE*>(info), 0))
    ShowApiError(u"FindResetPrinter:SetPrinter", GetLastError());
  ClosePrinter(h);
}

bool InstallPort(const InstallContext& context) {
  // The old name is tried only when the new one could not be deleted, and the error examined below
  // comes from that second try.
  if (!DeleteMonitorW(nullptr, kEnvironment, kPortName) && !DeleteMonitorW(nullptr, kEnvironment, kOldPortName)) {
    const DWORD error = GetLastError();
    // An unknown monitor is the normal case on a first installation. Other errors are shown, but
    // the installation goes on.
    if (error != ERROR_UNKNOWN_PRINT_MONITOR) ShowApiError(u"InstallPort:DeleteMonitor", error);
  }
  // Both libraries must be in the system directory before AddMonitorW, because the spooler loads
  // the monitor from there by its bare name.
  if (!PlaceLibrary(context.monitorSourcePath, kMonitorLibrary, u"InstallPort:CopyFile1")) return false;
  if (!PlaceLibrary(context.uiSourcePath, kMonitorUiLibrary, u"InstallPort:CopyFile2")) return false;
  // The structure's members are pointers to writable text, hence copies of the constants.
  std::u16string name = kPortName, environment = kEnvironment, library = kMonitorLibrary;
  MONITOR_INFO_2W monitor{name.data(), environment.data(), library.data()};
  if (!AddMonitorW(nullptr, 2, reinterpret_cast<BYTE*>(&monitor))) {
    ShowApiError(u"InstallPort:AddMonitor", GetLastError());
    return false;
  }
  return true;
}

bool IsSourceNewer(const WCHAR* source, const WCHAR* destination) {
  FileVersion s, d;
  // If either version cannot be read the source counts as newer, so a missing destination is
  // filled.
  if (!ReadFileVersion(source, s) || !ReadFileVersion(destination, d)) return true;
  for (int i = 0; i < 4; ++i)
    if (s.part[i] != d.part[i]) return s.part[i] > d.part[i];
  return false;
}

// Tries the call inside this process first and falls back to a separate one. Each attempt is
// judged by whether the driver is listed afterwards, since neither reports how the installation
// itself went.
int InstallDriver() {
  int rc = InstallDriverInThread();
  if (rc == 0 && FindKQDriver() == 1) return 0;
  rc = InstallDriverByRundll();
  // The process ran but the driver is not listed, or the list could not be read.
  if (rc == 0 && FindKQDriver() != 1) rc = -4;
  return rc;
}

int InstallDriverInThread() {
  HANDLE thread = CreateThread(nullptr, 0, PrintUiThreadProc, nullptr, 0, nullptr);
  if (!thread) return -7;
  // A plain wait would leave the copying window unpainted for as long as the installation lasts.
  WaitPumping(thread);
  DWORD exitCode = 0;
  GetExitCodeThread(thread, &exitCode);
  CloseHandle(thread);
  return static_cast<int>(exitCode);
}

int InstallDriverByRundll() {
  // CreateProcessW may write into its command line, so the string has to be a writable one.
  std::u16string line = u"rundll32 printui.dll,PrintUIEntry " + PrintUiArguments();
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    return -5;
  WaitPumping(process.hProcess);
  DWORD exitCode = 0;
  GetExitCodeProcess(process.hProcess, &exitCode);  // read, not used
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  // Zero says that the process was started and has ended, not that it succeeded.
  return 0;
}

// Gives 1 when the driver is installed, 0 when it is not and -1 when the list cannot be read; the
// name must match in full.
int FindKQDriver() {
  DWORD needed = 0, count = 0;
  std::vector<std::uint64_t> buffer;
  // Success without a buffer means an empty list: count is 0, and the loop below never touches the
  // empty buffer.
  if (!EnumPrinterDriversW(nullptr, nullptr, 2, nullptr, 0, &needed, &count)) {
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
      ShowApiError(u"FindKQDriver:EnumPrinterDrivers1", GetLastError());
      return -1;
    }
    buffer.assign(needed / 8 + 1, 0);
    if (!EnumPrinterDriversW(nullptr, nullptr, 2, reinterpret_cast<BYTE*>(buffer.data()), needed, &needed, &count)) {
      ShowApiError(u"FindKQDriver:EnumPrinterDrivers2", GetLastError());
      return -1;
    }
  }
  const auto* drivers = reinterpret_cast<const DRIVER_INFO_2W*>(buffer.data());
  for (DWORD i = 0; i < count; ++i)
    if (Text(drivers[i].pName) == kDriverName) return 1;
  return 0;
}

// Undoes the parking for family printers found on the parking port, giving them the new port name
// even if they came from the old one.
bool SetPrinterPort() {
  std::vector<std::uint64_t> buffer;
  DWORD count = 0;
  if (!EnumLocalPrinters(buffer, count, u"SetPrinterPort:EnumPrinters1", u"SetPrinterPort:EnumPrinters2")) return false;
  auto* printers = reinterpret_cast<PRINTER_INFO_2W*>(buffer.data());
  bool ok = true;
  std::u16string port = kPortName;
  for (DWORD i = 0; i < count; ++i) {
    PRINTER_INFO_2W& p = printers[i];
    if (!StartsWith(p.pDriverName, kFamilyPrefix) || Text(p.pPortName) != kParkingPort) continue;
    p.pPortName = port.data();
    // The handle is opened for administration only, so the security descriptor is left out of what
    // is written back.
    p.pSecurityDescriptor = nullptr;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ACCESS_ADMINISTER};
    HANDLE h = nullptr;
    if (!OpenPrinterW(p.pPrinterName, &h, &defaults)) {
      ShowApiError(u"SetPrinterPort:OpenPrinter", GetLastError());
      // A printer that cannot be opened ends the walk at once, while a failed SetPrinterW further
      // down is remembered and the remaining printers are still tried.
      return false;
    }
    if (!SetPrinterW(h, 2, reinterpret_cast<BYTE*>(&p), 0)) {
      ShowApiError(u"SetPrinterPort:SetPrinter", GetLastError());
      ok = false;
    }
    ClosePrinter(h);
  }
  return ok;
}

// Creates the queue and then sets its default paper; the result depends on the queue alone, not on
// the paper.
bool AddNewKQFPrinter2() {
  std::u16string name = kQueueName, port = kPortName, driver = kDriverName, processor = u"WinPrint", datatype = u"RAW";
  PRINTER_INFO_2W info{};
  info.pPrinterName = name.data();
  info.pPortName = port.data();
  info.pDriverName = driver.data();
  info.pPrintProcessor = processor.data();
  info.pDatatype = datatype.data();
  HANDLE h = AddPrinterW(nullptr, 2, reinterpret_cast<BYTE*>(&info));
  if (!h) {
    const DWORD error = GetLastError();
    if (error == ERROR_PRINTER_ALREADY_EXISTS) {
      // A queue of this name is kept and just pointed at the port, which counts as success.
      FindResetPrinter(kQueueName, kPortName);
      return true;
    }
    ShowApiError(u"AddNewKQFPrinter2:AddPrinter", error);
    return false;
  }
  DWORD needed = 0;
  // The new queue is read back because its DEVMODE comes from the driver and does not exist before
  // AddPrinterW.
  GetPrinterW(h, 2, nullptr, 0, &needed);
  std::vector<std::uint64_t> buffer(needed / 8 + 1);
  if (needed && GetPrinterW(h, 2, reinterpret_cast<BYTE*>(buffer.data()), needed, &needed)) {
    auto* back = reinterpret_cast<PRINTER_INFO_2W*>(buffer.data());
    if (DEVMODEW* dm = back->pDevMode) {
      constexpr DWORD kPaperSize = 0x2, kPaperLength = 0x4, kPaperWidth = 0x8;  // DM_ fields
      // An explicit length and width would take precedence over the paper size, so their bits are
      // cleared: fields 0xE become 0x2.
      dm->dmFields = (dm->dmFields & ~(kPaperLength | kPaperWidth)) | kPaperSize;
      dm->dmPaperSize = kQueuePaperSize;
      SetPrinterW(h, 2, reinterpret_cast<BYTE*>(back), 0);
    }
  }
  ClosePrinter(h);
  return true;
}

// Expects a negative code and shows nothing for the others. The number is part of the message, for
// example "(-12)", and codes without a text of their own share the general one.
void ShowInstallError(int rc, LANGID language) {
  if (rc >= 0) return;
  char code[32];
  std::snprintf(code, sizeof code, "  (%d)  \n\n", rc);
  const std::u16string codeText = kq::host::Utf8ToWide(code);
  std::u16string text;
  if (rc == -1)
    text = LoadLangString(kStrMissingModules, language) + codeText;
  else if (rc == kCodeNotAdministrator)
    text = LoadLangString(kStrNotAdministrator, language) + codeText + LoadLangString(kStrInstallAgain, language);
  else if (rc == -2 || rc == -3)
    text = LoadLangString(kStrBadSystem, language) + codeText;
  else
    text = LoadLangString(kStrInstallFailed, language) + codeText + LoadLangString(kStrInstallAgain, language);
  const std::u16string caption = LoadLangString(kStrErrorCaption, language);
  MessageBoxW(nullptr, text.c_str(), caption.c_str(), MB_ICONERROR);
}

// Callers fetch the error before calling, as the calls in here may change the last error. The tag
// names the function and the step, and a caption too long for the buffer is cut.
void ShowApiError(const char16_t* tag, DWORD error) {
  char caption[160];
  std::snprintf(caption, sizeof caption, "ERROR!   %s = %d", kq::host::WideToUtf8(tag).c_str(),
                static_cast<int>(error));
  WCHAR* message = nullptr;
  const DWORD userDefault = 0x0400;  // MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT)
  // With ALLOCATE_BUFFER the function makes the buffer itself and stores its address through the
  // cast pointer. On failure message stays null and the box has an empty text; otherwise the
  // buffer is freed with LocalFree once the box is closed.
  FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                 error, userDefault, reinterpret_cast<WCHAR*>(&message), 0, nullptr);
  const std::u16string captionText = kq::host::Utf8ToWide(caption);
  MessageBoxW(nullptr, message ? message : u"", captionText.c_str(), MB_ICONINFORMATION);
  if (message) LocalFree(message);
}

}  // namespace pkgsetup
