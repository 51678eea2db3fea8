#include "records/json_text.h"

#include <cstdio>

namespace KqBidi {

namespace {

// Unix time of 2000-01-01T00:00:00Z.
constexpr std::int64_t kPrinterEpoch = 946'684'800;

// Days since 1970-01-01 to a proleptic Gregorian date; valid for any day count that an int32
// time can produce, before 1970 included.
void CivilFromDays(std::int64_t days, std::int64_t& year, unsigned& month, unsigned& day) {
  days += 719'468;
  const std::int64_t era = (days >= 0 ? days : days - 146'096) / 146'097;
  const auto doe = static_cast<unsigned>(days - era * 146'097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36'524 - doe / 146'096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = doy - (153 * mp + 2) / 5 + 1;
  month = mp < 10 ? mp + 3 : mp - 9;
  year = static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2 ? 1 : 0);
}

}  // namespace

std::string JsonTimeText(std::uint32_t time) {
  const std::int64_t unix_time = static_cast<std::int64_t>(static_cast<std::int32_t>(time)) + kPrinterEpoch;
  std::int64_t days = unix_time / 86'400;
  std::int64_t seconds = unix_time % 86'400;
  if (seconds < 0) {
    seconds += 86'400;
    days -= 1;
  }
  std::int64_t year = 0;
  unsigned month = 0;
  unsigned day = 0;
  CivilFromDays(days, year, month, day);
  char text[32];
  std::snprintf(text, sizeof text, "%04lld-%02u-%02uT%02u:%02u:%02uZ", static_cast<long long>(year), month, day,
                static_cast<unsigned>(seconds / 3600), static_cast<unsigned>(seconds / 60 % 60),
                static_cast<unsigned>(seconds % 60));
  return text;
}

void FormatJsonTime(std::uint32_t time, nlohmann::json& out) { out = JsonTimeText(time); }

std::string FormatIpv4Text(const std::array<std::uint8_t, 4>& address) {
  char text[16];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", address[0], address[1], address[2], address[3]);
  return text;
}

std::string FormatVersionText(const Version& version) {
  char text[16];
  std::snprintf(text, sizeof text, "%x.%02x.%04x", version.major, version.minor, version.build);
  return text;
}

std::string FormatHexPairText(std::uint16_t first, std::uint16_t second) {
  char text[16];
  std::snprintf(text, sizeof text, "%04x.%04x", first, second);
  return text;
}

namespace {

bool Continuation(unsigned char byte, unsigned char low = 0x80, unsigned char high = 0xBF) {
  return byte >= low && byte <= high;
}

// The length of the valid UTF-8 sequence at the start of `bytes` (no overlong forms, no
// surrogates, nothing above U+10FFFF), 0 when none starts there.
std::size_t ValidSequenceAt(std::string_view bytes) {
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = at(0);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80;  // the range of the second byte, narrower after some leads
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (bytes.size() < length || !Continuation(at(1), low, high)) return 0;
  for (std::size_t i = 2; i < length; ++i)
    if (!Continuation(at(i))) return 0;
  return length;
}

}  // namespace

std::string JsonTextOfBytes(std::string_view bytes) {
  static constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD
  std::string text;
  text.reserve(bytes.size());
  while (!bytes.empty()) {
    const std::size_t n = ValidSequenceAt(bytes);
    if (n == 0) {
      text += kReplacement;
      bytes.remove_prefix(1);
    } else {
      text.append(bytes.substr(0, n));
      bytes.remove_prefix(n);
    }
  }
  return text;
}

std::string SerializeDocument(const nlohmann::json& document) {
  // Defaults spelled out: no indentation, no \u escapes for non-ASCII, strict UTF-8 checking.
  return document.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
}

}  // namespace KqBidi
