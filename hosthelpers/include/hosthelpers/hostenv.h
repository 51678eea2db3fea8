// Host environment, registry and UI-language helpers: where the driver's files lie, which
// version a file has, what the PC is, the values the package's setup leaves under a model's
// tools key, which UI language to use, and localised strings by id in that language.
//
// Plain functions without shared state, except the application's UI language, which the
// application object of the module sets once at start (each module that compiles these helpers
// has its own). Every failure is quiet and reported by value: 0 for versions and registry
// values, 1033 for the language, -100..-103 for the string helpers. Nothing here shows a
// message except ShowErrorBox.
//
// Strings come from the string table of the module these helpers are compiled into (found
// from an address inside it), or of the module named in the *From forms. A string missing in
// the asked language is missing: there is no fall-back to another language.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/host.h"
#include "platform/loader.h"
#include "platform/ui.h"
#include "platform/win.h"

namespace hosthelpers {

// Result codes of the string helpers.
constexpr int kStringMissing = -100;  // block, entry or text missing or empty
constexpr int kNoWindow = -101;
constexpr int kNoMemoryWide = -102;
constexpr int kNoMemoryAnsi = -103;

constexpr std::size_t kLangStringUnits = 1024;  // the string buffer, in UTF-16 units
constexpr std::size_t kPathUnits = MAX_PATH;    // 260

// ---- Files and versions ----------------------------------------------------------------------

// Packed file version: major in bits 24-31, minor 16-23, build 8-15, revision 0-7, each the low
// byte of its part of the fixed version information. 0 when the file has none.
std::uint32_t GetFileVersionU32(const WCHAR* path);
constexpr std::uint32_t PackFileVersion(DWORD versionMS, DWORD versionLS) {
  return ((HIWORD(versionMS) & 0xFFu) << 24) | ((LOWORD(versionMS) & 0xFFu) << 16) |
         ((HIWORD(versionLS) & 0xFFu) << 8) | (LOWORD(versionLS) & 0xFFu);
}

// The spool driver folder: the system directory followed by "/spool/drivers/x64/3/".
void GetSpoolDriverDirW(WCHAR out[kPathUnits]);
void GetSpoolDriverDirA(char out[kPathUnits]);

// The spool driver folder and the model's UI plug-in file; the folder alone for a model
// without one (0x020) and for any value that is not a model bit of the table.
void GetDriverUiDllPath(std::uint32_t modelBit, WCHAR out[kPathUnits]);

// Versions of the running module and the driver UI plug-in; 0xFFFFFFFF until read.
struct VersionPair {
  std::uint32_t moduleVersion = 0xFFFFFFFFu;
  std::uint32_t uiVersion = 0xFFFFFFFFu;
};
static_assert(sizeof(VersionPair) == 8);

// Fills moduleVersion from the process's executable file while it is 0xFFFFFFFF; then, unless
// both are known, uiVersion from the model's UI plug-in file (0 when unreadable).
void GetDriverUiVersions(VersionPair& versions, std::uint32_t modelBit);

// ---- The PC ------------------------------------------------------------------------------------

// Server flag (product type AND 2), major and minor version (low bytes), 0.
struct OsVersionRecord {
  std::uint8_t serverFlag = 0;
  std::uint8_t major = 0;
  std::uint8_t minor = 0;
  std::uint8_t reserved = 0;
};
static_assert(sizeof(OsVersionRecord) == 4);

// Through RtlGetVersion of "ntdll.dll"; all zero when the entry is missing or fails.
void GetOsVersionInfo(OsVersionRecord& out);
// The same call on the caller's record (its size member set by the caller); true on success.
bool QueryRtlVersion(OSVERSIONINFOEXW& info);

// The processor brand string of CPUID 0x80000002-0x80000004; on a processor without those
// leaves the 12-byte vendor string of CPUID 0 and the rest as the caller left it.
struct CpuBrandRecord {
  char text[48];
};
static_assert(sizeof(CpuBrandRecord) == 48);
void GetCpuBrand(CpuBrandRecord& out);

// Total physical, available physical and available virtual memory in MiB, each cut to 16 bits.
struct MemoryRecord {
  std::uint16_t totalPhysMiB = 0;
  std::uint16_t availPhysMiB = 0;
  std::uint16_t availVirtualMiB = 0;
};
static_assert(sizeof(MemoryRecord) == 6);
void GetMemoryInfo(MemoryRecord& out);

// The whole description of the PC, filled in member order.
struct HostEnvironment {
  VersionPair versions;
  OsVersionRecord os;
  CpuBrandRecord cpu;
  MemoryRecord memory;
};
// Versions (GetDriverUiVersions), then OS, processor and memory.
void GetHostEnvironment(HostEnvironment& out, std::uint32_t modelBit);
// OS, processor and memory only; the versions stay as they are.
void GetHostEnvironment(HostEnvironment& out);

// ---- Registry ------------------------------------------------------------------------------------

// The tools key of a single model bit (below HKEY_LOCAL_MACHINE); null for anything else.
const WCHAR* GetToolsRegistryKey(std::uint32_t modelBit);

// HKLM, opened with KEY_READ | KEY_WOW64_32KEY (the 32-bit view), value read into 4 bytes: the
// value when the query succeeds with 4 bytes, else 0.
std::uint32_t ReadRegistryDword(const WCHAR* keyPath, const WCHAR* valueName);

std::uint32_t GetSetupMode(std::uint32_t modelBit);

// The UI language map of SetupLangID: 4/2052 -> 2052, 7/1031 -> 1031, 10/1034 -> 3082,
// 12/1036 -> 1036, 16/1040 -> 1040, 17/1041 -> 1041, 18/1042 -> 1042, 25/1049 -> 1049,
// 31/1055 -> 1055, anything else -> 1033.
LANGID MapSetupLangId(std::uint32_t stored);

// SetupLangID of the model's tools key through the map; 1033 when missing.
LANGID GetSetupLangId(std::uint32_t modelBit);

// The viewer's form: SetupLangID of "SOFTWARE\Veltrin\KQV-6 PT Tools" when it is a REG_DWORD,
// through the map; 1033 when the key, the value or the type is missing.
LANGID ReadUiLanguage();
// The same for any tools key (below HKEY_LOCAL_MACHINE, 32-bit view); 1033 for a null key.
LANGID ReadSetupLanguage(const WCHAR* keyPath);
// The language of the driver's own messages (the rendering plug-in's and the file-output port's
// offer to the messenger): ReadUiLanguage where it is 2052, 1031, 3082, 1036, 1040 or 1041, else
// 1033 (the driver has no messages in the others).
LANGID ReadDriverLanguage();

// A language token of a program's file name and its LANGID.
struct LanguageToken {
  std::u16string_view token;
  LANGID lang;
};

// The operator programs' tokens, in the order they are tried.
inline constexpr LanguageToken kLanguageTokens[] = {{u"eng", 1033}, {u"chi", 2052}, {u"fre", 1036}, {u"ger", 1031},
                                                    {u"spa", 3082}, {u"ita", 1040}, {u"jpn", 1041}, {u"kor", 1042},
                                                    {u"rus", 1049}, {u"tur", 1055}};

// The LANGID of the first token of the table that the name contains (case-sensitive), else 0.
LANGID ParseLanguageToken(std::u16string_view fileName, std::span<const LanguageToken> tokens);

// The same with the operator programs' tokens (the callers pass the name lower-cased); a null
// name gives 0.
LANGID ParseLanguageToken(const WCHAR* fileName);

// The operator programs' choice at start: the file name's token, else ReadUiLanguage().
LANGID ChooseUiLanguage(const WCHAR* fileName);

// The operator programs' start decisions from their own file name and command line.
// The part of the module path from its last backslash on (the whole path without one), in
// lower case (ASCII letters).
std::u16string ProgramFileNameLower(std::u16string_view modulePath);
// Demonstration mode from the lower-cased file name: it contains "demo".
bool FileNameMeansDemo(std::u16string_view lowerFileName);
// Demonstration mode from the command line: it contains "-demo" anywhere, in any case.
bool CommandLineMeansDemo(std::u16string_view commandLine);

// ---- Strings and messages ------------------------------------------------------------------------

// The application's UI language (1033 until set). Set once at start by the module's
// application object; read by the string helpers below.
void SetAppLanguage(LANGID lang);
LANGID GetAppLanguage();

// The module these helpers are compiled into.
HMODULE OwnModule();

// String id of the module's table in exactly that language, into a 1,024-unit buffer (the text,
// the rest zero; a text longer than 1,023 units is cut so that the terminator fits). 0, or -100
// when the block, the entry or its text is missing or empty.
int LoadLangString(UINT id, LANGID lang, WCHAR out[kLangStringUnits]);
int LoadLangStringFrom(HMODULE module, UINT id, LANGID lang, WCHAR out[kLangStringUnits]);

// LoadLangString in the application's language into out; out is untouched on -100.
int LoadLangCString(UINT id, std::u16string& out);
int LoadLangCStringFrom(HMODULE module, UINT id, std::u16string& out);

// The window's text becomes the string. -100 (text unchanged) when the string is missing,
// -101 when the window is null or does not exist.
int SetLangWindowText(HWND window, UINT id);

// The window's text becomes string `first`, a line feed and string `second`. -100 (text
// unchanged) when either string is missing, -101 when the window is null or does not exist.
int SetLangWindowTextPair(HWND window, UINT first, UINT second);

// Loads the string and shows it in a message box of the given caption and type (icon and
// buttons): the text alone for code 0, else "%s (%d)"; with a detail text a line "(detail)"
// follows. Returns the load result; shows nothing when it is negative. The programs' own
// message boxes (each with its caption) are built on it.
int ShowLangBox(HWND owner, const WCHAR* caption, UINT id, int code, UINT type, const WCHAR* detail = nullptr);

// Loads the string and shows it in an error box (caption "KQV-6 Polytint PLVM File Viewer",
// MB_ICONSTOP): "%s (%d)" with a non-zero code, the text alone with 0. With a detail text:
// "%s (%d)\n(%s)" for code and detail, "%s (%d)" for a code alone, "%s\n(%s)" for a detail
// alone, "%s" for neither. Returns the load result; shows nothing when it is negative.
int ShowErrorBox(HWND owner, UINT id, int code);
int ShowErrorBox(HWND owner, UINT id, int code, const WCHAR* detail);

// UTF-8 -> UTF-16 -> the machine's ANSI code page (characters outside it are lost, becoming
// '?'). The narrow form gives the ANSI bytes; the wide form the text as it reads back from
// them. 0, or -102 / -103 when a buffer cannot be allocated. A null text gives "".
int Utf8ToCString(const char* utf8, std::string& out);
int Utf8ToCString(const char* utf8, std::u16string& out);

}  // namespace hosthelpers
