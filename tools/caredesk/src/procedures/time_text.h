// Time texts of the schedule pages: what an operator types into a start- or end-time box, the
// time value the printer's schedules take (hour x 256 + minute) and the PC's clock.
//
// Plain functions without state; every one runs on the UI thread of the page that calls it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace caredesk::procedures {

// Results of ParseTimeText below 0.
constexpr int kTimeOutOfRange = -1;  // hour above 23 or minute above 59
constexpr int kTimeBadCharacter = -2;
constexpr int kTimeBadParts = -3;  // not exactly one ':'
constexpr int kTimeEmpty = -4;

// A time value: hour in bits 15-8, minute in bits 7-0. -1 (as a word kTimeNotSet) is no time.
constexpr int kNoTime = -1;

// The operator's text as a time value, or one of the negative results above. Digits alone are
// read as a decimal number hhmm (hour = (v / 100) mod 100, minute = v mod 100: "800" is 8:00,
// "8" is 0:08); digits with ':' must be two parts, an empty part counting 0 (":30" is 0:30).
int ParseTimeText(std::u16string_view text);

// "%02d:%02d" of a time value's hour and minute.
std::u16string FormatTimeValue(std::uint32_t value);

// What normalising one time box gives: the box's new text, 1 when the text was a valid time
// (then "%02d:%02d") and 0 otherwise (the box emptied), and whether the out-of-range warning
// (string 503) is to be shown.
struct NormalisedTime {
  std::u16string text;
  int answer = 0;
  bool warnRange = false;
};
NormalisedTime NormaliseTimeText(std::u16string_view text);

// The PC's clock, read through the platform's wall clock (which tests pin): whole seconds since
// 1970-01-01 00:00 UTC, the same cut to 32 bits as the printer takes them, and the local time of
// day as "%H:%M".
std::int64_t PcSeconds();
std::uint32_t PcUnixSeconds();
std::u16string PcClockText();

// Warning shown for a time outside 0:00-23:59.
constexpr unsigned kStringTimeRange = 503;

}  // namespace caredesk::procedures
