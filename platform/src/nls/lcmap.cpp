/*
 * Maps UTF-16 text to another letter case, another character width or both, one code unit at a
 * time. The entry point checks its arguments, settles the length, then passes each unit through
 * the helpers its flags select. Every helper returns one unit for one unit and leaves what it does
 * not know unchanged, so output length equals input length.
 */
#include "platform/nls.h"

namespace {

char16_t Upper(char16_t c) {
  if ((c >= u'a' && c <= u'z') || (c >= 0xFF41 && c <= 0xFF5A)) return static_cast<char16_t>(c - 0x20);
  // 0xF7 is the division sign, which sits among the letters and has no capital.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 0x20);
  if (c == 0xFF) return 0x178;
  // Latin Extended-A and the paired part of Extended-B: lower case at the odd code.
  if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177) || (c >= 0x1DE && c <= 0x1EF) ||
      (c >= 0x1F8 && c <= 0x21F) || (c >= 0x222 && c <= 0x233))
    return (c & 1) ? static_cast<char16_t>(c - 1) : c;
  // In these ranges the pairing is reversed, with the capital at the odd code: 0x13A gives 0x139,
  // while 0x139 stays.
  if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E) || (c >= 0x1CD && c <= 0x1DC))
    return (c & 1) ? c : static_cast<char16_t>(c - 1);
  return c;
}

char16_t Lower(char16_t c) {
  if ((c >= u'A' && c <= u'Z') || (c >= 0xFF21 && c <= 0xFF3A)) return static_cast<char16_t>(c + 0x20);
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<char16_t>(c + 0x20);
  if (c == 0x178) return 0xFF;
  if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177) || (c >= 0x1DE && c <= 0x1EF) ||
      (c >= 0x1F8 && c <= 0x21F) || (c >= 0x222 && c <= 0x233))
    return (c & 1) ? c : static_cast<char16_t>(c + 1);
  if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E) || (c >= 0x1CD && c <= 0x1DC))
    return (c & 1) ? static_cast<char16_t>(c + 1) : c;
  return c;
}

char16_t Half(char16_t c) {
  if (c >= 0xFF01 && c <= 0xFF5E) return static_cast<char16_t>(c - 0xFF01 + 0x21);
  // The ideographic space lies outside the block shifted above, so it needs its own case.
  if (c == 0x3000) return u' ';
  return c;
}

char16_t Full(char16_t c) {
  if (c >= 0x21 && c <= 0x7E) return static_cast<char16_t>(c - 0x21 + 0xFF01);
  if (c == u' ') return 0x3000;
  return c;
}

}  // namespace

int LCMapStringW(LCID, DWORD flags, LPCWSTR source, int sourceLength, LPWSTR dest, int destLength) {
  constexpr DWORD kKnown = LCMAP_LOWERCASE | LCMAP_UPPERCASE | LCMAP_HALFWIDTH | LCMAP_FULLWIDTH;
  const bool upper = flags & LCMAP_UPPERCASE, lower = flags & LCMAP_LOWERCASE;
  const bool half = flags & LCMAP_HALFWIDTH, full = flags & LCMAP_FULLWIDTH;
  if (!source || sourceLength == 0 || sourceLength < -1 || destLength < 0 || (flags & ~kKnown) || flags == 0 ||
      (upper && lower) || (half && full) || (destLength > 0 && !dest)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::size_t n = 0;
  if (sourceLength == -1) {
    while (source[n] != 0) ++n;
    ++n;  // the terminator is mapped too
  } else {
    // An explicit length is taken as given: zeros inside it are mapped like other units, and no
    // terminator is appended.
    n = static_cast<std::size_t>(sourceLength);
  }
  // A zero destLength asks for the required size, so it must be answered before the capacity
  // check, which would reject it.
  if (destLength == 0) return static_cast<int>(n);
  if (static_cast<std::size_t>(destLength) < n) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // Case mapping knows both widths, so full width plus upper case takes 'a' to 0xFF41, then
  // 0xFF21. Each unit is read before its slot is written, so dest may equal source.
  for (std::size_t i = 0; i < n; ++i) {
    char16_t c = source[i];
    if (half) c = Half(c);
    if (full) c = Full(c);
    if (upper) c = Upper(c);
    if (lower) c = Lower(c);
    dest[i] = c;
  }
  return static_cast<int>(n);
}
