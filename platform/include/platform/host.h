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

#include "platform/win.h"

namespace kq::host {

// The root folder. Taken from KQ_HOST_ROOT at first use unless SetRoot was called; a process
// without either uses "./hostroot". Thread-safe.
KQ_PLATFORM_API std::filesystem::path Root();
KQ_PLATFORM_API void SetRoot(const std::filesystem::path& root);

// Maps a Windows-form path ("C:\Windows\System32\x.dll", "\Temp\a", "Windows/System32") to the
// file below the root. Both separators are accepted; a drive letter is dropped; "." and ".."
// never climb above the root.
KQ_PLATFORM_API std::filesystem::path MapPath(std::u16string_view windowsPath);
KQ_PLATFORM_API std::filesystem::path MapPath(std::string_view windowsPath);

// The Windows form of a file below the root ("C:\..."), the inverse of MapPath.
KQ_PLATFORM_API std::u16string WindowsPathOf(const std::filesystem::path& hostPath);

// UTF-8 <-> UTF-16. Invalid input is replaced by U+FFFD; Utf8Valid tells whether it was valid.
KQ_PLATFORM_API std::u16string Utf8ToWide(std::string_view text);
KQ_PLATFORM_API std::string WideToUtf8(std::u16string_view text);
KQ_PLATFORM_API bool Utf8Valid(std::string_view text);

// Length of a NUL-terminated wide string.
KQ_PLATFORM_API std::size_t WideLength(const WCHAR* text);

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
KQ_PLATFORM_API DWORD GetTempPathW(DWORD size, WCHAR* buffer);
