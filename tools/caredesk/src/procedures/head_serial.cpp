/*
 * Prepares and checks the serial number of a replaced head. IsSerialNumberValid compares against
 * upper-case prefixes, so typed text should pass through NormaliseSerialNumber first.
 * SplitScannedSerial cuts a scan into serial and remainder without normalising or checking either
 * part.
 */
#include "procedures/head_serial.h"

#include "platform/nls.h"
#include "procedures/adjust_values.h"

namespace caredesk::procedures {
namespace {

bool IsSpace(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

}  // namespace

std::u16string NormaliseSerialNumber(std::u16string_view text) {
  constexpr int kBuffer = 256;
  std::u16string mapped(text);
  char16_t buffer[kBuffer] = {};
  // LCMapStringW fails on a zero length, and longer texts would not fit the buffer; both keep the
  // unmapped copy, as does a result of 0.
  if (!text.empty() && text.size() < kBuffer) {
    const int n = LCMapStringW(LOCALE_USER_DEFAULT, LCMAP_UPPERCASE | LCMAP_HALFWIDTH, text.data(),
                               static_cast<int>(text.size()), buffer, kBuffer - 1);
    if (n > 0) mapped.assign(buffer, static_cast<std::size_t>(n));
  }
  // Trimming follows the mapping because a full-width space becomes an ordinary one there, which
  // IsSpace recognises.
  std::size_t first = 0, last = mapped.size();
  while (first < last && IsSpace(mapped[first])) ++first;
  while (last > first && IsSpace(mapped[last - 1])) --last;
  return mapped.substr(first, last - first);
}

bool IsSerialNumberValid(std::u16string_view s, int head) {
  // The length test comes first, so the indexing below stays in bounds.
  if (s.size() != 7 || s[0] != u'6') return false;
  if (s[1] != (IsWhiteHead(head) ? u'W' : u'C')) return false;
  const auto letter = [](char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); };
  if (!letter(s[2])) return false;
  for (std::size_t i = 3; i < 7; ++i)
    if (s[i] < u'0' || s[i] > u'9') return false;
  return true;
}

std::u16string_view DemoSerialNumber(int head) { return IsWhiteHead(head) ? u"6WA1234" : u"6CA1234"; }

ScannedSerial SplitScannedSerial(std::u16string_view text) {
  ScannedSerial out;
  const auto blank = text.find(u' ');
  out.hasBlank = blank != std::u16string_view::npos;
  out.serial = std::u16string(text.substr(0, out.hasBlank ? blank : text.size()));
  // With the blank as last character, substr starts at the end and yields an empty rest while
  // hasBlank stays true.
  if (out.hasBlank) out.rest = std::u16string(text.substr(blank + 1));
  return out;
}

}  // namespace caredesk::procedures
