/*
 * Converts null-terminated ANSI text to UTF-16, measuring first and filling second; null input or
 * a failed conversion gives an empty string.
 */
#include "driver/ansi_text.h"

#include "platform/host.h"

namespace kq::driver {

std::u16string AnsiToWide(const char* text) {
  if (!text) return {};
  const int need = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  // The count includes the terminator: 0 is failure, 1 is empty text.
  if (need <= 1) return {};
  std::u16string wide(static_cast<std::size_t>(need), u'\0');
  if (MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), need) != need) return {};
  wide.resize(static_cast<std::size_t>(need - 1));
  return wide;
}

}  // namespace kq::driver
