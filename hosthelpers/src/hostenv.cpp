/*
 * Collects facts about the PC and the installed driver, chooses the user-interface language and
 * shows localised texts. A version that cannot be read becomes 0 rather than an error. The
 * language comes from a file-name token or from the SetupLangID registry value. The string loaders
 * for windows and message boxes use the language held in one module-wide variable, so
 * SetAppLanguage has to run before such texts are loaded; until then it is 1033. The window and
 * box helpers pass the loaders' negative codes on.
 */
#include "hosthelpers/hostenv.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

#include "hosthelpers/model_table.h"
#include "platform/registry.h"

namespace hosthelpers {
namespace {

constexpr char16_t kSpoolTail[] = u"/spool/drivers/x64/3/";
constexpr char16_t kViewerToolsKey[] = u"SOFTWARE\\Veltrin\\KQV-6 PT Tools";
constexpr char16_t kErrorCaption[] = u"KQV-6 Polytint PLVM File Viewer";
constexpr REGSAM kToolsAccess = KEY_READ | KEY_WOW64_32KEY;  // 0x20219

// The application's UI language: one per module that compiles these helpers.
LANGID g_appLanguage = 1033;

// Copies text with its terminator into a buffer of 'size' units, cut to fit.
void CopyBounded(std::u16string_view text, WCHAR* out, std::size_t size) {
  // The size must be at least 1, because one unit is kept for the terminator: a buffer of 260
  // units takes at most 259 units of text.
  std::size_t n = text.size() < size ? text.size() : size - 1;
  std::memcpy(out, text.data(), n * sizeof(WCHAR));
  out[n] = 0;
}

std::u16string SpoolDriverDir() {
  WCHAR dir[kPathUnits] = {};
  UINT n = GetSystemDirectoryW(dir, kPathUnits);
  // A return of kPathUnits or more is the size needed, not a length, and the buffer then holds no
  // usable path; the result is the tail alone.
  if (n == 0 || n >= kPathUnits) n = 0;
  return std::u16string(dir, n) + kSpoolTail;
}

std::u16string Decimal(int v) {
  char buf[16];
  std::snprintf(buf, sizeof(buf), "%d", v);
  return kq::host::Utf8ToWide(buf);
}

}  // namespace

// Each failure returns 0, so a caller cannot tell a missing file from one without version data.
// The pointer from VerQueryValueW leads into `block`, which lives only as long as this call.
std::uint32_t GetFileVersionU32(const WCHAR* path) {
  if (!path) return 0;
  DWORD handle = 0;
  DWORD size = GetFileVersionInfoSizeW(path, &handle);
  if (size == 0) return 0;
  std::vector<unsigned char> block(size);
  if (!GetFileVersionInfoW(path, handle, size, block.data())) return 0;
  void* fixed = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(block.data(), u"\\", &fixed, &length) || !fixed || length < sizeof(VS_FIXEDFILEINFO)) return 0;
  VS_FIXEDFILEINFO info;
  std::memcpy(&info, fixed, sizeof(info));
  return PackFileVersion(info.dwFileVersionMS, info.dwFileVersionLS);
}

void GetSpoolDriverDirW(WCHAR out[kPathUnits]) { CopyBounded(SpoolDriverDir(), out, kPathUnits); }

void GetSpoolDriverDirA(char out[kPathUnits]) {
  char dir[kPathUnits] = {};
  UINT n = GetSystemDirectoryA(dir, kPathUnits);
  if (n == 0 || n >= kPathUnits) n = 0;
  std::string s = std::string(dir, n) + kq::host::WideToUtf8(kSpoolTail);
  std::size_t len = s.size() < kPathUnits ? s.size() : kPathUnits - 1;
  std::memcpy(out, s.data(), len);
  out[len] = 0;
}

void GetDriverUiDllPath(std::uint32_t modelBit, WCHAR out[kPathUnits]) {
  std::u16string path = SpoolDriverDir();
  const ModelRow* row = FindModelRow(modelBit);
  if (row && row->uiPluginFile) path += row->uiPluginFile;
  CopyBounded(path, out, kPathUnits);
}

// 0xFFFFFFFF marks a version not read yet. Known values are kept, so a pair reused across calls
// saves file reads; a failed read stores 0 and is not tried again.
void GetDriverUiVersions(VersionPair& versions, std::uint32_t modelBit) {
  if (versions.moduleVersion == 0xFFFFFFFFu) {
    WCHAR exe[kPathUnits] = {};
    DWORD n = GetModuleFileNameW(nullptr, exe, kPathUnits);
    versions.moduleVersion = (n > 0 && n < kPathUnits) ? GetFileVersionU32(exe) : 0;
  }
  if (versions.moduleVersion == 0xFFFFFFFFu || versions.uiVersion == 0xFFFFFFFFu) {
    WCHAR ui[kPathUnits] = {};
    GetDriverUiDllPath(modelBit, ui);
    versions.uiVersion = GetFileVersionU32(ui);
  }
}

// RtlGetVersion reports the real system version, whereas GetVersionEx depends on the program's
// manifest. The caller must set dwOSVersionInfoSize first; a status of 0 means success.
bool QueryRtlVersion(OSVERSIONINFOEXW& info) {
  HMODULE ntdll = LoadLibraryW(u"ntdll.dll");
  if (!ntdll) return false;
  using RtlGetVersionFn = LONG (*)(OSVERSIONINFOEXW*);
  auto fn = reinterpret_cast<RtlGetVersionFn>(GetProcAddress(ntdll, "RtlGetVersion"));
  bool ok = fn && fn(&info) == 0;
  FreeLibrary(ntdll);
  return ok;
}

void GetOsVersionInfo(OsVersionRecord& out) {
  out = OsVersionRecord{};
  OSVERSIONINFOEXW info{};
  info.dwOSVersionInfoSize = sizeof(info);
  if (!QueryRtlVersion(info)) return;
  // wProductType is 1 on a workstation, 2 on a domain controller and 3 on a server, so the mask
  // gives 0 on a workstation and 2 on both server kinds.
  out.serverFlag = static_cast<std::uint8_t>(info.wProductType & 2);
  out.major = static_cast<std::uint8_t>(info.dwMajorVersion & 0xFF);
  out.minor = static_cast<std::uint8_t>(info.dwMinorVersion & 0xFF);
  out.reserved = 0;
}

// Three CPUID leaves of 16 bytes each give the 48-byte brand string. A processor whose highest
// extended leaf is below 0x80000004 gets its 12-byte vendor name instead, and the rest of the text
// stays as the caller left it.
void GetCpuBrand(CpuBrandRecord& out) {
  std::uint32_t regs[4];
  kq::host::Cpuid(0x80000000u, regs);
  if (regs[0] < 0x80000004u) {
    kq::host::Cpuid(0, regs);
    std::uint32_t vendor[3] = {regs[1], regs[3], regs[2]};  // EBX, EDX, ECX
    std::memcpy(out.text, vendor, sizeof(vendor));
    return;
  }
  for (std::uint32_t k = 0; k < 3; ++k) {
    kq::host::Cpuid(0x80000002u + k, regs);
    std::memcpy(out.text + std::size_t{16} * k, regs, sizeof(regs));  // EAX, EBX, ECX, EDX
  }
}

void GetMemoryInfo(MemoryRecord& out) {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof(status);
  if (!GlobalMemoryStatusEx(&status)) {
    out = MemoryRecord{};
    return;
  }
  out.totalPhysMiB = static_cast<std::uint16_t>((status.ullTotalPhys >> 20) & 0xFFFF);
  out.availPhysMiB = static_cast<std::uint16_t>((status.ullAvailPhys >> 20) & 0xFFFF);
  out.availVirtualMiB = static_cast<std::uint16_t>((status.ullAvailVirtual >> 20) & 0xFFFF);
}

void GetHostEnvironment(HostEnvironment& out, std::uint32_t modelBit) {
  GetDriverUiVersions(out.versions, modelBit);
  GetHostEnvironment(out);
}

void GetHostEnvironment(HostEnvironment& out) {
  GetOsVersionInfo(out.os);
  GetCpuBrand(out.cpu);
  GetMemoryInfo(out.memory);
}

const WCHAR* GetToolsRegistryKey(std::uint32_t modelBit) {
  const ModelRow* row = FindModelRow(modelBit);
  return row ? row->toolsKey : nullptr;
}

// The result is 0 for a missing key or value, for a size other than 4 and for a stored zero alike.
// The bytes are joined low first: 04 08 00 00 gives 0x0804, which is 2052.
std::uint32_t ReadRegistryDword(const WCHAR* keyPath, const WCHAR* valueName) {
  if (!keyPath) return 0;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath, 0, kToolsAccess, &key) != ERROR_SUCCESS) return 0;
  BYTE data[4] = {};
  DWORD size = sizeof(data);
  LSTATUS rc = RegQueryValueExW(key, valueName, nullptr, nullptr, data, &size);
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS || size != 4) return 0;
  return static_cast<std::uint32_t>(data[0]) | (static_cast<std::uint32_t>(data[1]) << 8) |
         (static_cast<std::uint32_t>(data[2]) << 16) | (static_cast<std::uint32_t>(data[3]) << 24);
}

std::uint32_t GetSetupMode(std::uint32_t modelBit) {
  const WCHAR* key = GetToolsRegistryKey(modelBit);
  return key ? ReadRegistryDword(key, u"SetupMode") : 0;
}

// Accepts a bare primary language number or a full language id: 7 and 1031 (0x407, whose low ten
// bits are 7) both give 1031. Both 10 and 1034 give 3082. Zero, which stands for a missing value,
// gives 1033.
LANGID MapSetupLangId(std::uint32_t stored) {
  switch (stored) {
    case 4:
    case 2052: return 2052;
    case 7:
    case 1031: return 1031;
    case 10:
    case 1034: return 3082;
    case 12:
    case 1036: return 1036;
    case 16:
    case 1040: return 1040;
    case 17:
    case 1041: return 1041;
    case 18:
    case 1042: return 1042;
    case 25:
    case 1049: return 1049;
    case 31:
    case 1055: return 1055;
    default: return 1033;
  }
}

LANGID GetSetupLangId(std::uint32_t modelBit) {
  const WCHAR* key = GetToolsRegistryKey(modelBit);
  return MapSetupLangId(key ? ReadRegistryDword(key, u"SetupLangID") : 0);
}

LANGID ReadUiLanguage() { return ReadSetupLanguage(kViewerToolsKey); }

// The set is narrower than that of MapSetupLangId: 1042, 1049 and 1055 can come back from
// ReadUiLanguage but become 1033 here.
LANGID ReadDriverLanguage() {
  switch (const LANGID lang = ReadUiLanguage()) {
    case 2052:
    case 1031:
    case 3082:
    case 1036:
    case 1040:
    case 1041: return lang;
    default: return 1033;
  }
}

LANGID ReadSetupLanguage(const WCHAR* keyPath) {
  HKEY key = nullptr;
  if (!keyPath || RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath, 0, kToolsAccess, &key) != ERROR_SUCCESS) return 1033;
  BYTE data[4] = {};
  DWORD size = sizeof(data);
  DWORD type = REG_NONE;
  LSTATUS rc = RegQueryValueExW(key, u"SetupLangID", nullptr, &type, data, &size);
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS || type != REG_DWORD || size != 4) return 1033;
  std::uint32_t v = static_cast<std::uint32_t>(data[0]) | (static_cast<std::uint32_t>(data[1]) << 8) |
                    (static_cast<std::uint32_t>(data[2]) << 16) | (static_cast<std::uint32_t>(data[3]) << 24);
  return MapSetupLangId(v);
}

// The first token in table order that occurs anywhere in the name wins, and case matters. A token
// contained in another must therefore stand after it. 0 means that no token was found.
LANGID ParseLanguageToken(std::u16string_view fileName, std::span<const LanguageToken> tokens) {
  for (const auto& t : tokens)
    if (fileName.find(t.token) != std::u16string_view::npos) return t.lang;
  return 0;
}

LANGID ParseLanguageToken(const WCHAR* fileName) {
  if (!fileName) return 0;
  return ParseLanguageToken(std::u16string_view(fileName, kq::host::WideLength(fileName)), kLanguageTokens);
}

LANGID ChooseUiLanguage(const WCHAR* fileName) {
  const LANGID token = ParseLanguageToken(fileName);
  return token != 0 ? token : ReadUiLanguage();
}

namespace {

std::u16string LowerAscii(std::u16string_view text) {
  std::u16string out(text);
  for (char16_t& c : out)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return out;
}

}  // namespace

// The backslash stays in the result: "C:\Apps\Viewer.EXE" gives "\viewer.exe". The folders are
// dropped, so a folder name containing "demo" cannot satisfy FileNameMeansDemo.
std::u16string ProgramFileNameLower(std::u16string_view modulePath) {
  const std::size_t slash = modulePath.rfind(u'\\');
  return LowerAscii(slash == std::u16string_view::npos ? modulePath : modulePath.substr(slash));
}

bool FileNameMeansDemo(std::u16string_view lowerFileName) {
  return lowerFileName.find(u"demo") != std::u16string_view::npos;
}

bool CommandLineMeansDemo(std::u16string_view commandLine) {
  return LowerAscii(commandLine).find(u"-demo") != std::u16string::npos;
}

void SetAppLanguage(LANGID lang) { g_appLanguage = lang; }
LANGID GetAppLanguage() { return g_appLanguage; }

// The lookup uses this function's own address, so helpers linked into a DLL find that DLL and not
// the host program. The reference count is unchanged, so the caller must not free the handle.
HMODULE OwnModule() {
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&OwnModule), &module);
  return module;
}

int LoadLangStringFrom(HMODULE module, UINT id, LANGID lang, WCHAR out[kLangStringUnits]) {
  // String resources are stored in blocks of 16, numbered from 1. Id 1000 lies in block 63 (1000
  // >> 4 is 62, plus 1) at entry 8 (1000 & 15).
  HRSRC res = FindResourceExW(module, RT_STRING, MAKEINTRESOURCEW((id >> 4) + 1), lang);
  if (!res) return kStringMissing;
  HGLOBAL loaded = LoadResource(module, res);
  auto* data = static_cast<const unsigned char*>(LockResource(loaded));
  DWORD bytes = SizeofResource(module, res);
  if (!data) return kStringMissing;
  std::size_t at = 0;
  // A block has no index: each entry is a 16-bit count followed by that many UTF-16 units without
  // a terminator, so the earlier entries must be stepped over to reach the wanted one.
  for (UINT k = 0; k < 16; ++k) {
    if (at + 2 > bytes) return kStringMissing;  // a truncated block holds no more entries
    std::size_t count = static_cast<std::size_t>(data[at] | (data[at + 1] << 8));
    at += 2;
    if (at + count * 2 > bytes) return kStringMissing;
    if (k == (id & 15)) {
      // An unused id within a block has count 0, so an empty string is reported as missing.
      if (count == 0) return kStringMissing;
      std::size_t n = count < kLangStringUnits ? count : kLangStringUnits - 1;
      std::memset(out, 0, kLangStringUnits * sizeof(WCHAR));
      std::memcpy(out, data + at, n * sizeof(WCHAR));
      return 0;
    }
    at += count * 2;
  }
  return kStringMissing;
}

int LoadLangString(UINT id, LANGID lang, WCHAR out[kLangStringUnits]) {
  return LoadLangStringFrom(OwnModule(), id, lang, out);
}

int LoadLangCStringFrom(HMODULE module, UINT id, std::u16string& out) {
  WCHAR buffer[kLangStringUnits] = {};  // 2,048 bytes
  int rc = LoadLangStringFrom(module, id, GetAppLanguage(), buffer);
  if (rc < 0) return rc;
  out.assign(buffer, kq::host::WideLength(buffer));
  return rc;
}

int LoadLangCString(UINT id, std::u16string& out) { return LoadLangCStringFrom(OwnModule(), id, out); }

int SetLangWindowText(HWND window, UINT id) {
  std::u16string text;
  int rc = LoadLangCString(id, text);
  if (rc < 0) return rc;
  if (!window || !IsWindow(window)) return kNoWindow;
  SetWindowTextW(window, text.c_str());
  return rc;
}

// Both strings must load before the window is touched, so it never shows only one of the pair.
int SetLangWindowTextPair(HWND window, UINT first, UINT second) {
  std::u16string a;
  std::u16string b;
  int rc = LoadLangCString(first, a);
  if (rc < 0) return rc;
  rc = LoadLangCString(second, b);
  if (rc < 0) return rc;
  if (!window || !IsWindow(window)) return kNoWindow;
  a += u"\n";
  a += b;
  SetWindowTextW(window, a.c_str());
  return 0;
}

int ShowErrorBox(HWND owner, UINT id, int code) { return ShowErrorBox(owner, id, code, nullptr); }

int ShowErrorBox(HWND owner, UINT id, int code, const WCHAR* detail) {
  return ShowLangBox(owner, kErrorCaption, id, code, MB_ICONSTOP, detail);
}

// Nothing is shown when the string is missing. Otherwise text T, code -3 and detail D give "T
// (-3)" and, on the next line, "(D)"; code 0 and a null or empty detail add nothing.
int ShowLangBox(HWND owner, const WCHAR* caption, UINT id, int code, UINT type, const WCHAR* detail) {
  std::u16string text;
  int rc = LoadLangCString(id, text);
  if (rc < 0) return rc;
  std::u16string message = text;
  if (code != 0) message += u" (" + Decimal(code) + u")";
  if (detail && *detail) message += u"\n(" + std::u16string(detail, kq::host::WideLength(detail)) + u")";
  MessageBoxW(owner, message.c_str(), caption, type);
  return rc;
}

// The first conversion call only measures and the second fills the string. The length is passed
// explicitly, so no terminator is counted, and empty text gives a size of 0 and skips the second
// call. When memory runs out, a negative code is returned in place of an exception.
int Utf8ToCString(const char* utf8, std::string& out) {
  if (!utf8) {
    out.clear();
    return 0;
  }
  try {
    std::u16string wide = kq::host::Utf8ToWide(utf8);
    int need =
        WideCharToMultiByte(CP_ACP, 0, wide.c_str(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string ansi(static_cast<std::size_t>(need > 0 ? need : 0), '\0');
    if (need > 0)
      WideCharToMultiByte(CP_ACP, 0, wide.c_str(), static_cast<int>(wide.size()), ansi.data(), need, nullptr, nullptr);
    try {
      out = std::move(ansi);
    } catch (const std::bad_alloc&) {
      return kNoMemoryAnsi;
    }
  } catch (const std::bad_alloc&) {
    return kNoMemoryWide;
  }
  return 0;
}

// The text passes through the ANSI code page on its way back to UTF-16, so characters that the
// code page lacks do not survive, just as in the narrow form.
int Utf8ToCString(const char* utf8, std::u16string& out) {
  std::string ansi;
  int rc = Utf8ToCString(utf8, ansi);
  if (rc < 0) return rc;
  try {
    int need = MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), nullptr, 0);
    std::u16string wide(static_cast<std::size_t>(need > 0 ? need : 0), u'\0');
    if (need > 0) MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), wide.data(), need);
    out = std::move(wide);
  } catch (const std::bad_alloc&) {
    return kNoMemoryWide;
  }
  return 0;
}

}  // namespace hosthelpers
