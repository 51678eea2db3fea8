// The weekly humidification schedule as the operator edits it: for each day (0 Sunday to
// 6 Saturday) a check box and a start- and an end-time box, checked and turned into the seven
// start/end pairs that the sheet sends.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "sheet_core.h"

namespace caredesk::procedures {

struct HumidifyDayRow {
  bool ticked = false;
  std::u16string start;
  std::u16string end;
};
using HumidifyRows = std::array<HumidifyDayRow, kHumidifyDays>;

// The rows filled from the sheet's copy of the printer's schedule (first visit only): a day
// whose start and end are both "no time" is unticked with empty boxes; any other day is ticked
// and each box shows "%02d:%02d" of its time, or stays empty for "no time".
HumidifyRows RowsFromSchedule(std::uint32_t count, const std::uint32_t* starts, const std::uint32_t* ends);

// The checks of Next, Sunday to Saturday over the ticked days: 0, 448 when a start or an end
// time is missing, 449 when the start is not earlier than the end.
unsigned ValidateDays(const HumidifyRows& rows);

// The seven pairs to send: a ticked day's time values (an empty box "no time"), an unticked
// day's "no time" twice.
struct HumidifyEntries {
  std::array<std::uint32_t, kHumidifyDays> starts{};
  std::array<std::uint32_t, kHumidifyDays> ends{};
};
HumidifyEntries BuildHumidifyEntries(const HumidifyRows& rows);

// Whether a time box is parsed while typing: exactly four digits, or exactly five characters
// all digits or ':'. (Leaving a box normalises any non-empty text.)
bool ParseHumidifyBoxWhileTyping(std::u16string_view text);

// Humidify extension: radio id - 1276 is the value (1 30 minutes, 2 one hour, 3 two hours).
constexpr int kExtensionRadioBase = 1276;
// The radio of an extension value, 0 for a value outside 1-3 (no radio selected).
int ExtensionRadio(int value);

constexpr unsigned kStringHumidifyBothTimes = 448;
constexpr unsigned kStringHumidifyEndAfterStart = 449;

}  // namespace caredesk::procedures
