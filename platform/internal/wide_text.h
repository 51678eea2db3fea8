// Wide text from the C strings the platform's A and W functions take, for every area that
// converts them: one conversion, so the A and W forms of a call always see the same text.
#pragma once

#include <string>

#include "platform/host.h"

namespace kq::host::detail {

// The text of a wide C string; empty for nullptr.
inline std::u16string Wide(LPCWSTR s) { return s ? std::u16string(s, WideLength(s)) : std::u16string(); }

// A C string of the active code page as wide text, without its terminator; empty for nullptr
// or text the code page cannot convert.
inline std::u16string FromAnsi(LPCSTR s) {
  if (!s) return {};
  const int n = MultiByteToWideChar(CP_ACP, 0, s, -1, nullptr, 0);
  if (n <= 0) return {};
  std::u16string w(static_cast<std::size_t>(n), u'\0');
  MultiByteToWideChar(CP_ACP, 0, s, -1, w.data(), n);
  while (!w.empty() && w.back() == 0) w.pop_back();
  return w;
}

}  // namespace kq::host::detail
