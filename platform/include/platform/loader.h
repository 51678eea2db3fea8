// Modules, resources and version information.
//
// A module is a shared object (or the program itself). The package names modules by their
// Windows file names ("jobpeeklib.dll", "C:\Windows\System32\spool\drivers\x64\3\optpanel.dll");
// the loader maps "X.dll" to the shared object X.so and "X.exe" to the program X, the folder
// below the host root. A bare name is searched in the program's folder, the folder of the
// platform's own modules, the system directory and the Windows directory. Modules that live
// outside the host root (the build's bin folder) carry Windows names in the program folder,
// "C:\Program Files\Veltrin\<name>".
//
// An HMODULE is the base address of the module in the process, as on Windows, so a module is
// also found from any address inside it (GetModuleHandleExW with
// GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS).
//
// Resources are compiled from a module's resource source at build time (kq_add_resources in
// CMake) into a section of the module's file, so they are found in a module that is loaded and
// in a file that is not (version information of an installed driver file). String tables keep
// their Windows layout: block id / 16 + 1 holds 16 entries, each a 16-bit count followed by that
// many UTF-16 units. A resource is looked up in exactly the language asked for.
//
// "ntdll.dll", "kernel32.dll", "user32.dll", "advapi32.dll", "version.dll", "printui.dll",
// "newdev.dll" and "kqplatform.dll" name the platform itself: GetProcAddress finds its C exports
// (RtlGetVersion, PrintUIEntryW, ...).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win.h"

struct HINSTANCE__;
using HINSTANCE = HINSTANCE__*;
using HMODULE = HINSTANCE;
struct HRSRC__;
using HRSRC = HRSRC__*;
using HGLOBAL = void*;
// A procedure address: cast to the entry's own type before calling (void (*)() casts to any
// function type without warnings).
using FARPROC = void (*)();

// Resource names and types: an integer id in the pointer, or a string ("#123" is id 123).
inline LPCWSTR MAKEINTRESOURCEW(std::uintptr_t id) {
  return reinterpret_cast<LPCWSTR>(static_cast<std::uintptr_t>(static_cast<WORD>(id)));
}
inline bool IS_INTRESOURCE(const void* p) { return (reinterpret_cast<std::uintptr_t>(p) >> 16) == 0; }

inline LPCWSTR const RT_CURSOR = MAKEINTRESOURCEW(1);
inline LPCWSTR const RT_BITMAP = MAKEINTRESOURCEW(2);
inline LPCWSTR const RT_ICON = MAKEINTRESOURCEW(3);
inline LPCWSTR const RT_MENU = MAKEINTRESOURCEW(4);
inline LPCWSTR const RT_DIALOG = MAKEINTRESOURCEW(5);
inline LPCWSTR const RT_STRING = MAKEINTRESOURCEW(6);
inline LPCWSTR const RT_RCDATA = MAKEINTRESOURCEW(10);
inline LPCWSTR const RT_GROUP_ICON = MAKEINTRESOURCEW(14);
inline LPCWSTR const RT_VERSION = MAKEINTRESOURCEW(16);

constexpr WORD LANG_NEUTRAL = 0;
constexpr DWORD ERROR_BAD_EXE_FORMAT = 193;

constexpr DWORD GET_MODULE_HANDLE_EX_FLAG_PIN = 0x1;
constexpr DWORD GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT = 0x2;
constexpr DWORD GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS = 0x4;

// Loading. LoadLibraryW fails with ERROR_MOD_NOT_FOUND when no file matches and with
// ERROR_BAD_EXE_FORMAT when the file is not a loadable module. Every successful load is
// balanced by one FreeLibrary; the module is unloaded with the last.
KQ_PLATFORM_API HMODULE LoadLibraryW(LPCWSTR fileName);
KQ_PLATFORM_API HMODULE LoadLibraryA(LPCSTR fileName);
KQ_PLATFORM_API BOOL FreeLibrary(HMODULE module);
// ERROR_PROC_NOT_FOUND when the module has no such C export.
KQ_PLATFORM_API FARPROC GetProcAddress(HMODULE module, LPCSTR procName);

// A module already in the process, by file name (null: the program), without a reference.
KQ_PLATFORM_API HMODULE GetModuleHandleW(LPCWSTR moduleName);
KQ_PLATFORM_API HMODULE GetModuleHandleA(LPCSTR moduleName);
// With GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, moduleName is an address inside the module.
KQ_PLATFORM_API BOOL GetModuleHandleExW(DWORD flags, LPCWSTR moduleName, HMODULE* module);

// The module's Windows file name (null: the program's). A too small buffer receives the
// truncated name with its terminator, the result is the buffer size and the last error
// ERROR_INSUFFICIENT_BUFFER; otherwise the length without the terminator. 0 on failure.
KQ_PLATFORM_API DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size);
KQ_PLATFORM_API DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size);

// Resources of a loaded module (null: the program). FindResourceExW matches the language
// exactly, except that LANG_NEUTRAL takes the resource in any language (neutral first);
// FindResourceW is FindResourceExW with LANG_NEUTRAL. Not found: null, with
// ERROR_RESOURCE_TYPE_NOT_FOUND, _NAME_NOT_FOUND or _LANG_NOT_FOUND.
KQ_PLATFORM_API HRSRC FindResourceExW(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language);
KQ_PLATFORM_API HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type);
// The resource's bytes stay valid while the module stays loaded.
KQ_PLATFORM_API HGLOBAL LoadResource(HMODULE module, HRSRC resource);
KQ_PLATFORM_API LPVOID LockResource(HGLOBAL data);
KQ_PLATFORM_API DWORD SizeofResource(HMODULE module, HRSRC resource);
KQ_PLATFORM_API BOOL FreeResource(HGLOBAL data);

// A string of the module's table in any language (the neutral one first), copied with its
// terminator into buffer (cut to size - 1 units). Size 0: *buffer receives a read-only pointer
// to the string in the table (not terminated) and the result is its length. 0 when missing.
KQ_PLATFORM_API int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int size);

// Version information: the fixed part and the string and translation tables, in the layout of
// the version resource. A path may name a loaded or unloaded module file.
struct VS_FIXEDFILEINFO {
  DWORD dwSignature;  // 0xFEEF04BD
  DWORD dwStrucVersion;
  DWORD dwFileVersionMS;
  DWORD dwFileVersionLS;
  DWORD dwProductVersionMS;
  DWORD dwProductVersionLS;
  DWORD dwFileFlagsMask;
  DWORD dwFileFlags;
  DWORD dwFileOS;
  DWORD dwFileType;
  DWORD dwFileSubtype;
  DWORD dwFileDateMS;
  DWORD dwFileDateLS;
};
static_assert(sizeof(VS_FIXEDFILEINFO) == 52);

// 0 with ERROR_FILE_NOT_FOUND for a missing file and ERROR_RESOURCE_TYPE_NOT_FOUND for a file
// without version information.
KQ_PLATFORM_API DWORD GetFileVersionInfoSizeW(LPCWSTR fileName, DWORD* handle);
KQ_PLATFORM_API BOOL GetFileVersionInfoW(LPCWSTR fileName, DWORD handle, DWORD size, LPVOID data);
// "\" gives the VS_FIXEDFILEINFO, "\VarFileInfo\Translation" the language and code-page pairs,
// "\StringFileInfo\<lang><codepage>\<name>" a string (length in characters with the NUL).
KQ_PLATFORM_API BOOL VerQueryValueW(LPCVOID block, LPCWSTR subBlock, LPVOID* buffer, UINT* length);

namespace kq::loader {

// The Windows folder that stands for the build's bin folder ("C:\Program Files\Veltrin").
KQ_PLATFORM_API std::u16string ProgramFolder();

// The resources of one type a module carries (null: the program), each name in each of its
// languages, in the order of the module's resource section.
struct ResourceId {
  std::uint32_t id = 0;  // 0 for a named resource
  std::u16string name;   // upper case; empty for an id
  WORD language = 0;
};
KQ_PLATFORM_API std::vector<ResourceId> ResourcesOf(HMODULE module, LPCWSTR type);

// The host file a Windows module path names, or empty when none exists.
KQ_PLATFORM_API std::filesystem::path ResolveModuleFile(std::u16string_view windowsName);

}  // namespace kq::loader
