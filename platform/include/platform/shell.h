// Folders and file names: the special folders, folder creation, file attributes and
// temporary file names. Paths are Windows paths below the host root.
#pragma once

#include <string>
#include <vector>

#include "platform/win.h"

constexpr int CSIDL_PERSONAL = 0x0005;
constexpr int CSIDL_DESKTOPDIRECTORY = 0x0010;
constexpr int CSIDL_MYPICTURES = 0x0027;
constexpr int CSIDL_PROFILE = 0x0028;
constexpr int CSIDL_APPDATA = 0x001A;
constexpr int CSIDL_LOCAL_APPDATA = 0x001C;
constexpr int CSIDL_COMMON_APPDATA = 0x0023;
constexpr int CSIDL_WINDOWS = 0x0024;
constexpr int CSIDL_SYSTEM = 0x0025;
constexpr int CSIDL_PROGRAM_FILES = 0x0026;
constexpr DWORD SHGFP_TYPE_CURRENT = 0;

constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x20;

// The special folder into path (MAX_PATH units): CSIDL_LOCAL_APPDATA is
// "C:\Users\<user>\AppData\Local" and CSIDL_APPDATA "...\AppData\Roaming" of the process's
// user, CSIDL_COMMON_APPDATA "C:\ProgramData"; CSIDL_PERSONAL, CSIDL_DESKTOPDIRECTORY,
// CSIDL_MYPICTURES and CSIDL_PROFILE the user's real Documents, Desktop, Pictures and home
// folder on the file-system drive (kq::host::RealUserFolders; else "C:\Users\<user>\Documents"
// and so on below the root); CSIDL_WINDOWS, CSIDL_SYSTEM and CSIDL_PROGRAM_FILES the machine's folders. E_INVALIDARG
// for other folders or a null path. The A form gives the path in the ANSI code page.
KQ_PLATFORM_API HRESULT SHGetFolderPathW(void* owner, int folder, HANDLE token, DWORD flags, WCHAR* path);
KQ_PLATFORM_API HRESULT SHGetFolderPathA(void* owner, int folder, HANDLE token, DWORD flags, char* path);

// Makes one folder (its parent must exist): ERROR_ALREADY_EXISTS when it is there,
// ERROR_PATH_NOT_FOUND without a parent.
KQ_PLATFORM_API BOOL CreateDirectoryW(LPCWSTR path, void* securityAttributes);
KQ_PLATFORM_API BOOL RemoveDirectoryW(LPCWSTR path);

// FILE_ATTRIBUTE_DIRECTORY for a folder, FILE_ATTRIBUTE_ARCHIVE for a file;
// INVALID_FILE_ATTRIBUTES with ERROR_FILE_NOT_FOUND when nothing is there. The ANSI form takes
// the name in the ANSI code page.
KQ_PLATFORM_API DWORD GetFileAttributesW(LPCWSTR path);
KQ_PLATFORM_API DWORD GetFileAttributesA(LPCSTR path);

// A temporary file name in folder: the first three characters of prefix, the unique number in
// upper-case hexadecimal and ".TMP". With unique 0 the number is chosen so that no file of that
// name exists, and the file is created empty; the result is the number, 0 on failure
// (ERROR_PATH_NOT_FOUND for a missing folder). out holds MAX_PATH units.
KQ_PLATFORM_API UINT GetTempFileNameW(LPCWSTR folder, LPCWSTR prefix, UINT unique, WCHAR* out);

// Attributes are not kept by the stand-in: setting them succeeds for a file or folder that is
// there (ERROR_FILE_NOT_FOUND otherwise) and changes nothing.
KQ_PLATFORM_API BOOL SetFileAttributesW(LPCWSTR path, DWORD attributes);

// Finding files: the pattern's last part may hold '*' and '?' (matched without regard to
// case); the folder before it is a Windows path (see kq::host::MapPath). Entries come in name order;
// "." and ".." are not listed. FindFirstFileW gives INVALID_HANDLE_VALUE with
// ERROR_FILE_NOT_FOUND when nothing matches (ERROR_PATH_NOT_FOUND without the folder,
// ERROR_ACCESS_DENIED for a folder the user may not read);
// FindNextFileW fails with ERROR_NO_MORE_FILES after the last one. Close with FindClose.
struct WIN32_FIND_DATAW {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  WCHAR cFileName[MAX_PATH];
  WCHAR cAlternateFileName[14];
};
static_assert(sizeof(WIN32_FIND_DATAW) == 592);
KQ_PLATFORM_API HANDLE FindFirstFileW(LPCWSTR pattern, WIN32_FIND_DATAW* data);
KQ_PLATFORM_API BOOL FindNextFileW(HANDLE find, WIN32_FIND_DATAW* data);
KQ_PLATFORM_API BOOL FindClose(HANDLE find);

// Whether the process runs with the machine's administrator rights, as a program whose
// manifest asks for them expects: its user (CurrentUser) is one of the machine's administrators
// (the host root's machine.json "administrators" list; a root without the list makes every user
// one), and the process may write the machine-wide areas of the host root (the system
// directory, the registry hive and the spooler's store).
KQ_PLATFORM_API BOOL IsUserAnAdmin();

namespace kq::shell {
// The machine's administrators by user name (an empty list: nobody); ClearAdministrators goes
// back to a machine without the list.
KQ_PLATFORM_API void SetAdministrators(const std::vector<std::u16string>& users);
KQ_PLATFORM_API void ClearAdministrators();
}  // namespace kq::shell
