// The text forms that the JSON documents share, and the one way every document is serialised.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "records/sequence_ref.h"

namespace KqBidi {

// Printer time: the 32 bits taken as a signed count of seconds since 2000-01-01T00:00:00Z,
// stored into `out` as the string YYYY-MM-DDTHH:MM:SSZ (UTC). 0 gives 2000-01-01T00:00:00Z and
// the all-ones value (-1) 1999-12-31T23:59:59Z. Every 32-bit value has a text: instants before
// 1970 are written in the same proleptic Gregorian form (the earliest, -2^31, is
// 1931-12-13T20:45:52Z); the call never fails and never consults the local time zone.
void FormatJsonTime(std::uint32_t time, nlohmann::json& out);
// The same with the value first, as the document builders call it.
inline void FormatJsonTime(nlohmann::json& out, std::uint32_t time) { FormatJsonTime(time, out); }
// The same text as a plain string.
std::string JsonTimeText(std::uint32_t time);

// The four address bytes in wire order as decimal numbers joined by "." (192.168.0.1).
std::string FormatIpv4Text(const std::array<std::uint8_t, 4>& address);
// Status-document version text: major in hex without padding, minor 2 hex digits, build 4 hex
// digits, lower case (1.05.0123).
std::string FormatVersionText(const Version& version);
// Two 16-bit values as 4 lower-case hex digits each, joined by "." (0012.abcd).
std::string FormatHexPairText(std::uint16_t first, std::uint16_t second);

// A text area of a reply as the value of a document's string: valid UTF-8 passes unchanged, and
// every byte that does not belong to a valid UTF-8 sequence becomes U+FFFD. The printer keeps
// texts such as a job name in the bytes the PC sent (the rendering plug-in writes the ANSI code
// page), and one such field must not cost the caller the whole document.
std::string JsonTextOfBytes(std::string_view bytes);

// The text every document reaches its caller as: compact, object members in ascending byte order
// of their keys (the library's sorted object type), bytes outside ASCII passed through unescaped.
// A string that is not valid UTF-8 throws the library's type error (the decoders' texts have
// been made valid by JsonTextOfBytes); the C interface reports it as an unexpected exception.
std::string SerializeDocument(const nlohmann::json& document);

}  // namespace KqBidi
