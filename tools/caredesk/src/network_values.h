// Values of the network address pages.
#pragma once

namespace caredesk {

// Characters the host-name field accepts as typed: letters a-z and A-Z, digits, '-', '.' and
// backspace (8).
constexpr bool HostNameCharAllowed(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-' ||
         c == u'.' || c == 8;
}

}  // namespace caredesk

#include <cstdint>
#include <string>
#include <string_view>

namespace caredesk {

// The dotted text of an address word (first octet in the high byte), "192.168.0.254".
std::u16string FormatDottedIpv4(std::uint32_t address);
// Four decimal fields 0-255 separated by dots, surrounding blanks allowed; false otherwise.
bool ParseDottedIpv4(std::u16string_view text, std::uint32_t& address);

}  // namespace caredesk
