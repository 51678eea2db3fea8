// Values of the network address pages.
#pragma once

namespace caredesk {

// Characters the host-name field accepts as typed: letters a-z and A-Z, digits, '-', '.' and
// backspace (8).
constexpr bool HostNameCharAllowed(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-' || c == u'.' ||
         c == 8;
}

}  // namespace caredesk
