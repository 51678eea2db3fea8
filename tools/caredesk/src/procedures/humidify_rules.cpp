/*
 * Converts the weekly humidification schedule between numeric start/end pairs and the day rows of
 * the page. RowsFromSchedule fills the rows, ValidateDays checks them, and BuildHumidifyEntries
 * turns them back into pairs. The build step does no checking, so ValidateDays has to return 0
 * first.
 */
#include "procedures/humidify_rules.h"

#include <algorithm>

#include "procedures/time_text.h"

namespace caredesk::procedures {
namespace {

// A box's time value; an empty (or unreadable) box is "no time".
int BoxTime(const std::u16string& text) {
  const int v = ParseTimeText(text);
  return v >= 0 ? v : kNoTime;
}

}  // namespace

HumidifyRows RowsFromSchedule(std::uint32_t count, const std::uint32_t* starts, const std::uint32_t* ends) {
  HumidifyRows rows;
  for (std::uint32_t k = 0; k < count && k < static_cast<std::uint32_t>(kHumidifyDays); ++k) {
    // "No time" is recognised by the sign bit, hence the cast to signed.
    const bool noStart = static_cast<std::int32_t>(starts[k]) < 0;
    const bool noEnd = static_cast<std::int32_t>(ends[k]) < 0;
    if (noStart && noEnd) continue;
    rows[k].ticked = true;
    // With one time missing the day stays ticked with an empty box, which ValidateDays then
    // reports as 448.
    if (!noStart) rows[k].start = FormatTimeValue(starts[k]);
    if (!noEnd) rows[k].end = FormatTimeValue(ends[k]);
  }
  return rows;
}

unsigned ValidateDays(const HumidifyRows& rows) {
  for (const auto& row : rows) {
    if (!row.ticked) continue;
    const int start = BoxTime(row.start);
    const int end = BoxTime(row.end);
    if (start < 0 || end < 0) return kStringHumidifyBothTimes;
    // Time values rise through the day, so a plain comparison suffices. A span past midnight, such
    // as 22:00 to 06:00, is refused, as are equal times.
    if (start >= end) return kStringHumidifyEndAfterStart;
  }
  return 0;
}

HumidifyEntries BuildHumidifyEntries(const HumidifyRows& rows) {
  HumidifyEntries out;
  for (std::size_t k = 0; k < rows.size(); ++k) {
    out.starts[k] = rows[k].ticked ? static_cast<std::uint32_t>(BoxTime(rows[k].start)) : kTimeNotSet;
    out.ends[k] = rows[k].ticked ? static_cast<std::uint32_t>(BoxTime(rows[k].end)) : kTimeNotSet;
  }
  return out;
}

bool ParseHumidifyBoxWhileTyping(std::u16string_view text) {
  const auto digit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
  if (text.size() == 4) return std::all_of(text.begin(), text.end(), digit);
  // Only the kind of character counts, not the colon's place or the range: "99:99" passes.
  if (text.size() == 5) return std::all_of(text.begin(), text.end(), [&](char16_t c) { return digit(c) || c == u':'; });
  return false;
}

int ExtensionRadio(int value) { return value >= 1 && value <= 3 ? kExtensionRadioBase + value : 0; }

}  // namespace caredesk::procedures
