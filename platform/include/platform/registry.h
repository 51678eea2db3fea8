// The registry: keys and typed values of the machine's hive.
//
// The hive lives in the host root's registry/ folder, one JSON file per store, read and written
// back at once under a file lock, so that a second process sees every change as soon as the call
// returns. HKEY_LOCAL_MACHINE\SOFTWARE has a separate 32-bit view (KEY_WOW64_32KEY) kept in its
// own store: a value written to one view is not seen through the other. Key and value names are
// compared without regard to case and keep the case they were created with.
//
// Every call returns an LSTATUS (ERROR_SUCCESS or a system error code) and does not touch the
// thread's last error, as the registry calls of the package's platform do. Handles may be used
// from any thread; a handle is closed once, by RegCloseKey.
#pragma once

#include "platform/win.h"

struct HKEY__;
using HKEY = HKEY__*;
using PHKEY = HKEY*;
using REGSAM = DWORD;

inline HKEY const HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000000u));
inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000001u));
inline HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000002u));
inline HKEY const HKEY_USERS = reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000003u));

// Access rights.
constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_NOTIFY = 0x0010;
constexpr REGSAM KEY_CREATE_LINK = 0x0020;
constexpr REGSAM KEY_WOW64_64KEY = 0x0100;
constexpr REGSAM KEY_WOW64_32KEY = 0x0200;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_WRITE = 0x20006;
constexpr REGSAM KEY_EXECUTE = KEY_READ;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

// Value types.
constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_DWORD_BIG_ENDIAN = 5;
constexpr DWORD REG_MULTI_SZ = 7;
constexpr DWORD REG_QWORD = 11;

// RegCreateKeyExW options and dispositions.
constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Registry error codes beside those of win.h.
constexpr DWORD ERROR_BADKEY = 1010;
constexpr DWORD ERROR_CANTOPEN = 1011;
constexpr DWORD ERROR_CANTREAD = 1012;
constexpr DWORD ERROR_CANTWRITE = 1013;
constexpr DWORD ERROR_REGISTRY_CORRUPT = 1015;
constexpr DWORD ERROR_KEY_DELETED = 1018;
constexpr DWORD ERROR_BAD_PATHNAME = 161;

// Opens an existing subkey (null or empty: the key itself). ERROR_FILE_NOT_FOUND when it does
// not exist. The view flag (KEY_WOW64_32KEY) of samDesired chooses the view; a key opened in a
// view keeps it for everything reached through it.
KQ_PLATFORM_API LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM samDesired, PHKEY result);

// Opens or creates a subkey and every missing key on the way. disposition (optional) receives
// REG_CREATED_NEW_KEY or REG_OPENED_EXISTING_KEY. The class and security arguments are ignored.
KQ_PLATFORM_API LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass, DWORD options,
                                        REGSAM samDesired, void* security, PHKEY result, DWORD* disposition);

KQ_PLATFORM_API LSTATUS RegCloseKey(HKEY key);

// Two-call protocol: data null gives the size in *dataSize; a too small buffer gives
// ERROR_MORE_DATA with the needed size in *dataSize (and the type). ERROR_FILE_NOT_FOUND when the
// value does not exist. A null or empty name is the key's default value.
KQ_PLATFORM_API LSTATUS RegQueryValueExW(HKEY key, LPCWSTR valueName, DWORD* reserved, DWORD* type, BYTE* data,
                                         DWORD* dataSize);

// Stores the bytes as given (a REG_SZ carries its terminator when the caller counts it).
KQ_PLATFORM_API LSTATUS RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD reserved, DWORD type, const BYTE* data,
                                       DWORD dataSize);

KQ_PLATFORM_API LSTATUS RegDeleteValueW(HKEY key, LPCWSTR valueName);

// Deletes a subkey that has no subkeys of its own (ERROR_ACCESS_DENIED otherwise). The Ex form
// names the view.
KQ_PLATFORM_API LSTATUS RegDeleteKeyW(HKEY key, LPCWSTR subKey);
KQ_PLATFORM_API LSTATUS RegDeleteKeyExW(HKEY key, LPCWSTR subKey, REGSAM samDesired, DWORD reserved);

// Enumeration by index, subkeys in alphabetical order (without regard to case), values in the
// order they were created. *nameSize is in characters: in, the buffer's size; out, the length
// without the terminator. ERROR_MORE_DATA for a too small name or data buffer,
// ERROR_NO_MORE_ITEMS past the end.
KQ_PLATFORM_API LSTATUS RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, DWORD* nameSize, DWORD* reserved,
                                      LPWSTR keyClass, DWORD* classSize, FILETIME* lastWriteTime);
KQ_PLATFORM_API LSTATUS RegEnumValueW(HKEY key, DWORD index, LPWSTR name, DWORD* nameSize, DWORD* reserved, DWORD* type,
                                      BYTE* data, DWORD* dataSize);

// Counts and longest lengths (in characters, without terminators; data in bytes) of a key's
// subkeys and values; any output may be null. The class, security and time outputs are zero.
KQ_PLATFORM_API LSTATUS RegQueryInfoKeyW(HKEY key, LPWSTR keyClass, DWORD* classSize, DWORD* reserved, DWORD* subKeys,
                                         DWORD* maxSubKeyLength, DWORD* maxClassLength, DWORD* values,
                                         DWORD* maxValueNameLength, DWORD* maxValueLength, DWORD* securityDescriptor,
                                         FILETIME* lastWriteTime);
