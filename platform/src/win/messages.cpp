// The system's message texts of the error codes that the package's programs show.
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/win.h"

namespace {

struct SystemMessage {
  DWORD code;
  std::u16string_view text;
};

// Each code appears once, since the search in FormatMessageW runs to the end and would take the
// last of two. Every text ends in a line break that belongs to its length.
constexpr SystemMessage kMessages[] = {
    {0, u"The operation completed successfully.\r\n"},
    {1, u"Incorrect function.\r\n"},
    {2, u"The system cannot find the file specified.\r\n"},
    {3, u"The system cannot find the path specified.\r\n"},
    {5, u"Access is denied.\r\n"},
    {6, u"The handle is invalid.\r\n"},
    {8, u"Not enough memory resources are available to process this command.\r\n"},
    {13, u"The data is invalid.\r\n"},
    {32, u"The process cannot access the file because it is being used by another process.\r\n"},
    {80, u"The file exists.\r\n"},
    {87, u"The parameter is incorrect.\r\n"},
    {122, u"The data area passed to a system call is too small.\r\n"},
    {123, u"The filename, directory name, or volume label syntax is incorrect.\r\n"},
    {124, u"The system call level is not correct.\r\n"},
    {126, u"The specified module could not be found.\r\n"},
    {127, u"The specified procedure could not be found.\r\n"},
    {1796, u"The specified port is unknown.\r\n"},
    {1797, u"The printer driver is unknown.\r\n"},
    {1798, u"The print processor is unknown.\r\n"},
    {1801, u"The printer name is invalid.\r\n"},
    {1802, u"The printer already exists.\r\n"},
    {1804, u"The specified datatype is invalid.\r\n"},
    {1805, u"The environment specified is invalid.\r\n"},
    {3000, u"The specified print monitor is unknown.\r\n"},
    {3001, u"The specified printer driver is currently in use.\r\n"},
    {3006, u"The specified print monitor has already been installed.\r\n"},
    {3008, u"The specified print monitor is currently in use.\r\n"},
};

}  // namespace

DWORD FormatMessageW(DWORD flags, const void*, DWORD messageId, DWORD, WCHAR* buffer, DWORD size, void*) {
  // Only system messages are served, and a buffer is needed in both modes: it receives either the
  // text or the pointer to it.
  if (!(flags & FORMAT_MESSAGE_FROM_SYSTEM) || !buffer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const SystemMessage* found = nullptr;
  for (const auto& m : kMessages)
    if (m.code == messageId) found = &m;
  if (!found) {
    SetLastError(ERROR_MR_MID_NOT_FOUND);
    return 0;
  }
  // The length leaves out the terminator: "Access is denied." with its line break has 19
  // characters, so the caller's buffer needs room for 20 and the function returns 19.
  const std::size_t n = found->text.size();
  WCHAR* out = buffer;
  // In this mode `buffer` is really the address of a pointer, which receives a block from malloc
  // that the caller then owns; `size` is not looked at.
  if (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
    out = static_cast<WCHAR*>(std::malloc((n + 1) * sizeof(WCHAR)));
    if (!out) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return 0;
    }
    *reinterpret_cast<WCHAR**>(buffer) = out;
  } else if (size < n + 1) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(out, found->text.data(), n * sizeof(WCHAR));
  // The string view's size does not count a terminator, so it is added by hand.
  out[n] = 0;
  return static_cast<DWORD>(n);
}
