/*
 * Converts IPv4 addresses between a 32-bit value, first field in the top byte, and dotted decimal
 * text.
 */
#include "network_values.h"

namespace caredesk {

std::u16string FormatDottedIpv4(std::uint32_t address) {
  std::u16string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    unsigned v = (address >> shift) & 0xFFu;
    std::u16string field;
    // Digits come out lowest first, hence the insert at the front; the do-while makes a zero field
    // print 0.
    do {
      field.insert(field.begin(), static_cast<char16_t>(u'0' + v % 10));
      v /= 10;
    } while (v != 0);
    out += field;
    if (shift != 0) out += u'.';
  }
  return out;
}

bool ParseDottedIpv4(std::u16string_view text, std::uint32_t& address) {
  while (!text.empty() && text.front() == u' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == u' ') text.remove_suffix(1);
  std::uint32_t value = 0;
  for (int field = 0; field < 4; ++field) {
    unsigned v = 0;
    std::size_t digits = 0;
    // Stopping at four digits keeps v within 9999, yet still lets 1234 be refused below.
    while (!text.empty() && text.front() >= u'0' && text.front() <= u'9' && digits < 4) {
      v = v * 10 + static_cast<unsigned>(text.front() - u'0');
      text.remove_prefix(1);
      ++digits;
    }
    if (digits == 0 || digits > 3 || v > 255) return false;
    value = value << 8 | v;
    if (field < 3) {
      if (text.empty() || text.front() != u'.') return false;
      text.remove_prefix(1);
    }
  }
  if (!text.empty()) return false;
  address = value;
  return true;
}

}  // namespace caredesk
