// The host root, Windows-form paths, code pages and the clock.
//
// One directory plays the Windows machine (KQ_HOST_ROOT, or the one a test sets). The package
// builds paths with '\' (and sometimes '/') from the folders the platform gives it; MapPath
// turns such a path into the file below the root. Everything that waits, polls, sleeps or
// times out goes through the clock below, which tests can run scaled or manual.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win.h"

namespace kq::host {

// The root folder. Taken from KQ_HOST_ROOT at first use unless SetRoot was called; a process
// without either uses the user's machine in the XDG data folder, DefaultRoot(). Thread-safe.
KQ_PLATFORM_API std::filesystem::path Root();
KQ_PLATFORM_API void SetRoot(const std::filesystem::path& root);
// "$XDG_DATA_HOME/kq-hostroot" ("~/.local/share/kq-hostroot" without it): the one machine that
// every program of the user shares; "./hostroot" where neither names a folder.
KQ_PLATFORM_API std::filesystem::path DefaultRoot();

// The drive that holds the Linux file system: "Z:\home\ann\photo.png" is
// /home/ann/photo.png. Only what the user named is reached through it (UserNamed: a file
// given on the command line, dropped or chosen in a chooser, and the profile folders); any other
// name on it (one a document or a reply carries) means the same path below the root, as a name
// on a drive without a root does, so nothing else of the package reaches outside the root.
constexpr char16_t kFileSystemDrive = u'Z';

// Maps a Windows-form path ("C:\Windows\System32\x.dll", "\Temp\a", "Windows/System32") to the
// file below the root, or for a name on the file-system drive that the user named, to that Linux
// file. Both separators are accepted; another drive letter is dropped; "." and ".." never climb
// above the root (or above "/").
KQ_PLATFORM_API std::filesystem::path MapPath(std::u16string_view windowsPath);
KQ_PLATFORM_API std::filesystem::path MapPath(std::string_view windowsPath);

// The Windows form of a Linux file, the inverse of MapPath: "C:\..." below the root, else its
// name on the file-system drive ("Z:\home\ann\x.png").
KQ_PLATFORM_API std::u16string WindowsPathOf(const std::filesystem::path& hostPath);

// The user named this file or folder (a Windows-form path; names below the root need nothing):
// from now on this process reaches it on the file-system drive, and with it what lies below a
// folder, or beside a file (the copy or the preview a program writes next to it). Thread-safe.
KQ_PLATFORM_API void UserNamed(std::u16string_view windowsPath);

// A command-line argument in Linux form ("photo.png", "../x.png", "/home/ann/x.png"), relative
// to the process's Linux current folder, as the package names it ("Z:\home\ann\x.png" or
// "C:\..."), and named by the user; any other argument (an option, a Windows path, a word that
// names no file) unchanged. A path is taken as one when it exists, or when it has a folder part
// and that folder exists (a file to be written).
KQ_PLATFORM_API std::u16string CommandLineArgument(std::string_view argument);

// Whether the profile folders (Documents, Desktop, Downloads, Pictures) are the user's real ones
// (the default) or folders below the root: KQ_USER_FOLDERS=root keeps them in the root, as tests
// do, so that no test writes in the home folder of whoever runs it.
KQ_PLATFORM_API bool RealUserFolders();
// The user's profile folder in Linux form: "Documents", "Desktop", "Downloads" or "Pictures"
// (as the XDG user-dirs file names them, else under $HOME), or "" for the home folder itself;
// empty when there is no home.
KQ_PLATFORM_API std::filesystem::path UserFolder(std::string_view which);

// One state file of a host root as its store's calls read it: `reason` is empty when the store
// can use it, else why not (the file is then left as it is, and every call on that store fails).
struct StoreFileCheck {
  std::filesystem::path file;  // relative to the root; the journal where the damage is in it
  std::string reason;
};
// Reads every store of the host root `root` (the spooler's, the USB side's, the host table, the
// echo script, each store of the registry, the machine's settings) without changing anything,
// and gives one row for each store that has a file there, in that order.
KQ_PLATFORM_API std::vector<StoreFileCheck> CheckRoot(const std::filesystem::path& root);

// UTF-8 <-> UTF-16. Invalid input is replaced by U+FFFD; Utf8Valid tells whether it was valid.
KQ_PLATFORM_API std::u16string Utf8ToWide(std::string_view text);
KQ_PLATFORM_API std::string WideToUtf8(std::u16string_view text);
KQ_PLATFORM_API bool Utf8Valid(std::string_view text);

// Length of a NUL-terminated wide string.
KQ_PLATFORM_API std::size_t WideLength(const WCHAR* text);

// The processors this process may run on (its affinity), at least 1.
KQ_PLATFORM_API unsigned UsableProcessors();

}  // namespace kq::host

// The clock. Real by default; a test switches it to manual (time moves only by Advance, and
// sleeps and waits wake as it moves) or scaled (real time multiplied by a factor).
namespace kq::clock {

enum class Mode { Real, Scaled, Manual };

KQ_PLATFORM_API void SetReal();
KQ_PLATFORM_API void SetScaled(double factor);
KQ_PLATFORM_API void SetManual();
KQ_PLATFORM_API Mode CurrentMode();

// Milliseconds on the monotonic clock of the platform (any mode).
KQ_PLATFORM_API std::uint64_t NowMs();

// Manual mode: moves time forward and wakes every sleeper and waiter whose deadline passed.
KQ_PLATFORM_API void Advance(std::uint64_t ms);

// Blocks the calling thread until NowMs() >= deadlineMs (in any mode).
KQ_PLATFORM_API void SleepUntil(std::uint64_t deadlineMs);

// Milliseconds on the machine's monotonic clock, counted from the machine's start as a steady
// clock counts them: NowMs plus where the machine's clock stood when this process's clock
// began. NowMs starts near 0 in every process; this reads on from one process to the next, and
// a manual or scaled clock moves it as it moves NowMs.
KQ_PLATFORM_API std::uint64_t MachineNowMs();

// The wall clock: milliseconds since 1970-01-01T00:00:00Z, as the C run-time's time functions
// give them. The machine's clock until a test pins it; a pinned clock goes on from the pinned
// value with NowMs (under a manual clock it moves only by Advance). ReleaseWallClock goes back
// to the machine's.
KQ_PLATFORM_API std::int64_t WallClockMs();
KQ_PLATFORM_API void PinWallClock(std::int64_t msSince1970);
KQ_PLATFORM_API void ReleaseWallClock();

}  // namespace kq::clock

KQ_PLATFORM_API DWORD GetTickCount();
KQ_PLATFORM_API ULONGLONG GetTickCount64();
KQ_PLATFORM_API void Sleep(DWORD milliseconds);

// Folders of the machine, as Windows gives them ("C:\Windows", "C:\Windows\System32",
// "C:\Temp\"). Two-call protocol: with a too small buffer the needed size (with the NUL) is
// returned and nothing is written; otherwise the length without the NUL.
KQ_PLATFORM_API UINT GetWindowsDirectoryW(WCHAR* buffer, UINT size);
KQ_PLATFORM_API UINT GetSystemDirectoryW(WCHAR* buffer, UINT size);
KQ_PLATFORM_API UINT GetSystemDirectoryA(char* buffer, UINT size);
KQ_PLATFORM_API UINT GetWindowsDirectoryA(char* buffer, UINT size);
KQ_PLATFORM_API DWORD GetTempPathW(DWORD size, WCHAR* buffer);

// ---- The machine: OS version, code pages, processor and memory -------------------------------
//
// What the PC is comes from the host root's machine.json ({"os": {...}, "ansi_code_page": n,
// "cpu": {...}, "memory": {...}}), so that every process of one test sees the same machine; a
// root without it is a 64-bit Windows 10 workstation (10.0.19045) with ANSI code page 1252 and
// the real processor and memory of this computer.

struct OSVERSIONINFOW {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  WCHAR szCSDVersion[128];
};
static_assert(sizeof(OSVERSIONINFOW) == 276);

struct OSVERSIONINFOEXW {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  WCHAR szCSDVersion[128];
  WORD wServicePackMajor;
  WORD wServicePackMinor;
  WORD wSuiteMask;
  BYTE wProductType;
  BYTE wReserved;
};
static_assert(sizeof(OSVERSIONINFOEXW) == 284);

constexpr BYTE VER_NT_WORKSTATION = 1;
constexpr BYTE VER_NT_DOMAIN_CONTROLLER = 2;
constexpr BYTE VER_NT_SERVER = 3;
constexpr DWORD VER_PLATFORM_WIN32_NT = 2;

struct MEMORYSTATUSEX {
  DWORD dwLength;
  DWORD dwMemoryLoad;
  ULONGLONG ullTotalPhys;
  ULONGLONG ullAvailPhys;
  ULONGLONG ullTotalPageFile;
  ULONGLONG ullAvailPageFile;
  ULONGLONG ullTotalVirtual;
  ULONGLONG ullAvailVirtual;
  ULONGLONG ullAvailExtendedVirtual;
};
static_assert(sizeof(MEMORYSTATUSEX) == 64);

// GetVersionExW fills an OSVERSIONINFOW or an OSVERSIONINFOEXW, chosen by its size member
// (ERROR_INVALID_PARAMETER for any other size).
KQ_PLATFORM_API BOOL GetVersionExW(OSVERSIONINFOW* info);
// dwLength must be sizeof(MEMORYSTATUSEX).
KQ_PLATFORM_API BOOL GlobalMemoryStatusEx(MEMORYSTATUSEX* status);
// RtlGetVersion is a C export of the platform, reached as ntdll.dll's through GetProcAddress.
// Returns 0 (STATUS_SUCCESS) or 0xC000000D (invalid parameter) for a wrong size member.
extern "C" KQ_PLATFORM_API LONG RtlGetVersion(OSVERSIONINFOEXW* info);

// Code pages. CP_ACP is the machine's ANSI page (configurable); CP_UTF8 is UTF-8; other pages
// are those the C library's converters know ("CP<n>"). Characters without a form in the target
// page become the default character ('?' unless one is given) and set *usedDefaultChar.
// Length -1 means a NUL-terminated source, converted with its terminator; a destination size
// of 0 asks for the size needed. 0 on failure with ERROR_INSUFFICIENT_BUFFER or
// ERROR_INVALID_PARAMETER.
constexpr UINT CP_ACP = 0;
constexpr UINT CP_OEMCP = 1;
constexpr UINT CP_UTF8 = 65001;
KQ_PLATFORM_API UINT GetACP();
KQ_PLATFORM_API int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int wideLength, LPSTR multi,
                                        int multiSize, LPCSTR defaultChar, BOOL* usedDefaultChar);
KQ_PLATFORM_API int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multi, int multiLength, LPWSTR wide,
                                        int wideSize);

namespace kq::host {

struct OsVersion {
  DWORD major = 10;
  DWORD minor = 0;
  DWORD build = 19045;
  BYTE productType = VER_NT_WORKSTATION;
};
KQ_PLATFORM_API OsVersion GetOsVersion();
KQ_PLATFORM_API void SetOsVersion(const OsVersion& version);

KQ_PLATFORM_API void SetAnsiCodePage(UINT codePage);

// The machine's UI language, in which the system's own parts speak (the buttons of message
// boxes, property sheets and wizards, the colour dialog): machine.json "ui_language", else the
// user's locale's (LocaleUiLanguage), else English (1033).
KQ_PLATFORM_API LANGID GetUserDefaultUILanguage();
// The UI language the user's locale names (LC_ALL, then LC_MESSAGES, then LANG: the first one set,
// such as "de_DE.UTF-8"), when it is one of the ten the system speaks (1031, 1033, 1036, 1040,
// 3082, 1041, 1042, 1049, 1055, 2052); 0 for any other, "C" or none.
KQ_PLATFORM_API LANGID LocaleUiLanguage();
KQ_PLATFORM_API void SetUserDefaultUILanguage(LANGID language);

// The processor as CPUID reports it: leaf in, EAX, EBX, ECX, EDX out. A machine.json "cpu"
// entry {"vendor": 12 chars, "brand": up to 48 chars or absent} replaces the real processor
// (without a brand the extended leaves stop below 0x80000002).
KQ_PLATFORM_API void Cpuid(std::uint32_t leaf, std::uint32_t regs[4]);
KQ_PLATFORM_API void SetCpu(const std::string& vendor, const std::string* brand);

// Memory in bytes; a machine.json "memory" entry replaces the real figures.
struct MemoryFigures {
  std::uint64_t totalPhys = 0;
  std::uint64_t availPhys = 0;
  std::uint64_t totalVirtual = 0;
  std::uint64_t availVirtual = 0;
};
KQ_PLATFORM_API void SetMemory(const MemoryFigures& figures);

}  // namespace kq::host

// ---- The current directory, drives and the command line -------------------------------------

// The process's current directory, in Windows form (at start the program's folder,
// "C:\Program Files\Veltrin", or the folder its parent process gave it). Two-call protocol as the folder queries.
// Setting it needs a folder that exists below the root (ERROR_PATH_NOT_FOUND otherwise).
KQ_PLATFORM_API DWORD GetCurrentDirectoryW(DWORD size, LPWSTR buffer);
KQ_PLATFORM_API DWORD GetCurrentDirectoryA(DWORD size, LPSTR buffer);
KQ_PLATFORM_API BOOL SetCurrentDirectoryW(LPCWSTR path);
KQ_PLATFORM_API BOOL SetCurrentDirectoryA(LPCSTR path);

// Drive kinds: C: is fixed; letters listed in machine.json "removable_drives" (for example
// "EF") are removable; any other letter has no root.
constexpr UINT DRIVE_UNKNOWN = 0;
constexpr UINT DRIVE_NO_ROOT_DIR = 1;
constexpr UINT DRIVE_REMOVABLE = 2;
constexpr UINT DRIVE_FIXED = 3;
KQ_PLATFORM_API UINT GetDriveTypeW(LPCWSTR rootPath);
KQ_PLATFORM_API UINT GetDriveTypeA(LPCSTR rootPath);

// The process's command line: the program's Windows name (quoted) and its arguments, or what
// SetCommandLine gave. CommandLineToArgvW splits it by the Windows rules (quotes, backslashes
// before quotes); the array is one block freed with LocalFree. Null with
// ERROR_INVALID_PARAMETER for a null count.
using HLOCAL = void*;
KQ_PLATFORM_API LPWSTR GetCommandLineW();
KQ_PLATFORM_API LPWSTR* CommandLineToArgvW(LPCWSTR commandLine, int* count);
KQ_PLATFORM_API HLOCAL LocalFree(HLOCAL memory);

namespace kq::host {

// Replaces the process's command line (a launcher or a test playing one).
KQ_PLATFORM_API void SetCommandLine(std::u16string_view commandLine);
KQ_PLATFORM_API void SetRemovableDrives(const std::string& letters);

}  // namespace kq::host
