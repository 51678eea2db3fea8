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

std::string SerializeDocument(const nlohmann::json& document) {
  // Defaults spelled out: no indentation, no \u escapes for non-ASCII, strict UTF-8 checking.
  return document.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
}

}  // namespace KqBidi
