/*
 * Converts between the operator's text and the packed time value, and reads the PC's clock.
 * ParseTimeText takes digits with or without a colon, and both ways meet in Compose, the one place
 * that checks hour and minute. NormaliseTimeText parses a box's text and formats it again, and
 * PcClockText sends the local time of day through the same formatter.
 */
#include "procedures/time_text.h"

#include <ctime>
#include <vector>

#include "platform/host.h"

namespace caredesk::procedures {
namespace {

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Decimal value of a run of digits; a long run saturates instead of overflowing, which keeps
// it out of range.
std::uint64_t Decimal(std::u16string_view digits) {
  std::uint64_t v = 0;
  for (char16_t c : digits) {
    v = v * 10 + static_cast<std::uint64_t>(c - u'0');
    // Capped at 4294967296, which any further digit brings back to the same cap. Digits alone then
    // give hour 72 and minute 96, so the cap stays out of range even after ParseTimeText's mod
    // 100.
    if (v > 0xFFFFFFFFull) v = 0xFFFFFFFFull + 1;
  }
  return v;
}

// 17 and 30 give 17 * 256 + 30 = 4382, or 0x111E.
int Compose(std::uint64_t hour, std::uint64_t minute) {
  if (hour > 23 || minute > 59) return kTimeOutOfRange;
  return static_cast<int>(hour * 256 + minute);
}

}  // namespace

int ParseTimeText(std::u16string_view text) {
  if (text.empty()) return kTimeEmpty;
  bool colon = false;
  for (char16_t c : text) {
    if (c == u':')
      colon = true;
    else if (!IsDigit(c))
      return kTimeBadCharacter;
  }
  if (!colon) {
    const std::uint64_t v = Decimal(text);
    return Compose((v / 100) % 100, v % 100);
  }
  std::vector<std::u16string_view> parts;
  std::size_t start = 0;
  // Runs one step past the last character so that the text after the last colon is pushed too:
  // "8:" gives "8" and an empty part, 8:00.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == u':') {
      parts.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  if (parts.size() != 2) return kTimeBadParts;
  return Compose(Decimal(parts[0]), Decimal(parts[1]));
}

std::u16string FormatTimeValue(std::uint32_t value) {
  const unsigned hour = (value >> 8) & 0xFF;
  const unsigned minute = value & 0xFF;
  std::u16string out;
  for (unsigned part : {hour, minute}) {
    if (!out.empty()) out += u':';
    if (part >= 100) out += static_cast<char16_t>(u'0' + part / 100);
    out += static_cast<char16_t>(u'0' + (part / 10) % 10);
    out += static_cast<char16_t>(u'0' + part % 10);
  }
  return out;
}

NormalisedTime NormaliseTimeText(std::u16string_view text) {
  NormalisedTime out;
  const int v = ParseTimeText(text);
  if (v >= 0) {
    out.text = FormatTimeValue(static_cast<std::uint32_t>(v));
    out.answer = 1;
  } else {
    out.warnRange = v == kTimeOutOfRange;
  }
  return out;
}

// Floor division, so that an instant before 1970 keeps its own second.
std::int64_t PcSeconds() {
  const std::int64_t ms = kq::clock::WallClockMs();
  return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
}

std::uint32_t PcUnixSeconds() { return static_cast<std::uint32_t>(PcSeconds()); }

std::u16string PcClockText() {
  const std::time_t now = static_cast<std::time_t>(PcSeconds());
  std::tm local{};
  localtime_r(&now, &local);
  return FormatTimeValue(static_cast<std::uint32_t>(local.tm_hour * 256 + local.tm_min));
}

}  // namespace caredesk::procedures
