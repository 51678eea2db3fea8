// The white-ink circulation schedule and the humidify schedule: the update payloads built from
// the C interface's records, the reply records decoded, and their JSON documents. Invalid input
// throws Error without detail: 1000 for counts, modes and days, 1006 for humidify times (on the
// update side too, as the printer's tools expect) and for reply lengths and reply times.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "base/packet.h"
#include "devlink/devlink.h"
#include "records/sequence_ref.h"

namespace KqBidi {

// Starts all zero; the schedule in the layout of the C record.
struct CirculationScheduleRecord {
  std::int32_t result = 0;
  kqbidi_circulation_schedule schedule{};
};

// Starts all zero; count is 0 (empty) or 7, one entry per day.
struct HumidifyScheduleRecord {
  std::int32_t result = 0;
  std::uint8_t count = 0;
  kqbidi_humidify_schedule_entry entries[7]{};
};

// Item 130's payload: count, 3 zero bytes, {mode, 0, hour, minute} per entry. Count 0 is sent
// as the printer's empty form 01 00 00 00 01 00 FF FF.
Bytes EncodeCirculationSchedule(const kqbidi_circulation_schedule& schedule);
// Reply item 83: result, count (0-8), 3 bytes, {mode, -, hour, minute} per entry; an entry at
// FF:FF marks an empty schedule wherever it stands.
CirculationScheduleRecord DecodeCirculationSchedule(const SequenceRef& payload);
// {"HH:MM": "normal" | "long" | ""}; a later entry with the same time replaces an earlier one.
nlohmann::json CirculationScheduleToJson(const kqbidi_circulation_schedule& schedule);

// Item 153's payload: count, 7 zero bytes, {1, day, start h, start m, end h, end m, 0, 0} per
// entry. Count 0 is sent as the printer's empty form: one entry with day FF.
Bytes EncodeHumidifySchedule(const kqbidi_humidify_schedule& schedule);
// Reply item 100 (at least 64 bytes): result, 4 bytes, seven entries {-, day, four times, -, -};
// day FF marks an empty schedule.
HumidifyScheduleRecord DecodeHumidifySchedule(const SequenceRef& payload);
// {"day": "start,end"}, each time FormatScheduleTime.
nlohmann::json HumidifyScheduleToJson(const HumidifyScheduleRecord& record);

// "HH:MM", or "" when either is 255.
std::string FormatScheduleTime(std::uint8_t hour, std::uint8_t minute);

}  // namespace KqBidi
