/*
 * Answers the folder queries with fixed Windows paths, whatever the host's own directories are.
 * The wide versions share one copy routine and the narrow ones follow the same protocol.
 */
#include <cstring>

#include "platform/host.h"

namespace {

// Copies text into a caller's buffer under the two-call protocol of the folder queries.
UINT CopyOut(std::u16string_view text, WCHAR* buffer, UINT size) {
  // "C:\Windows" has 10 characters: a size of 10 returns 11 and writes nothing, while 11 copies
  // the text and returns 10.
  if (!buffer || size < text.size() + 1) return static_cast<UINT>(text.size() + 1);
  std::memcpy(buffer, text.data(), text.size() * sizeof(WCHAR));
  buffer[text.size()] = 0;
  return static_cast<UINT>(text.size());
}

}  // namespace

UINT GetWindowsDirectoryW(WCHAR* buffer, UINT size) { return CopyOut(u"C:\\Windows", buffer, size); }

UINT GetSystemDirectoryW(WCHAR* buffer, UINT size) { return CopyOut(u"C:\\Windows\\System32", buffer, size); }

UINT GetSystemDirectoryA(char* buffer, UINT size) {
  static constexpr char kDir[] = "C:\\Windows\\System32";
  // sizeof counts the terminator, so kLen + 1 bytes copy it as well.
  constexpr UINT kLen = sizeof(kDir) - 1;
  if (!buffer || size < kLen + 1) return kLen + 1;
  std::memcpy(buffer, kDir, kLen + 1);
  return kLen;
}

UINT GetWindowsDirectoryA(char* buffer, UINT size) {
  static constexpr char kDir[] = "C:\\Windows";
  constexpr UINT kLen = sizeof(kDir) - 1;
  if (!buffer || size < kLen + 1) return kLen + 1;
  std::memcpy(buffer, kDir, kLen + 1);
  return kLen;
}

DWORD GetTempPathW(DWORD size, WCHAR* buffer) { return CopyOut(u"C:\\Temp\\", buffer, size); }
