/*
 * Converts the circulation and humidify schedules between C records, wire bytes and JSON. The
 * encoders check a record while laying it out as a payload; the decoders take the result first,
 * then check the length, then walk the entries, and drop the whole list when one is marked unset.
 * The JSON functions print by count, so entries beyond it are ignored. Bad values leave as
 * exceptions, and no state is kept between calls.
 */
#include "records/schedules.h"

#include <cstdio>

#include "base/error.h"

namespace KqBidi {

namespace {

constexpr std::uint8_t kUnset = 0xFF;
constexpr std::size_t kMaxEntries = 8;
constexpr std::size_t kHumidifyDays = 7;
// 8 + 8 * 7 = 64 bytes, a fixed size, since the decoder reads no entry count from the reply.
constexpr std::size_t kHumidifyReplySize = 8 + 8 * kHumidifyDays;

// A payload under 4 bytes gives 0 here instead of failing; the length check in each decoder then
// rejects it.
std::uint32_t ResultOf(const SequenceRef& payload) { return payload.size() >= 4 ? GetBigEndian32(payload.data()) : 0; }

// A humidify time byte: 0-23 or 0-59, or 255 for "not set"; anything between fails with 1006.
void CheckHumidifyTime(std::uint8_t value, std::uint8_t highest) {
  if (value > highest && value != kUnset) throw Error::BadReply();
}

// Each byte is judged alone, so hour 8 with minute 255 passes, and FormatScheduleTime later gives
// an empty text for it.
void CheckHumidifyTimes(std::uint8_t start_hour, std::uint8_t start_minute, std::uint8_t end_hour,
                        std::uint8_t end_minute) {
  CheckHumidifyTime(start_hour, 23);
  CheckHumidifyTime(start_minute, 59);
  CheckHumidifyTime(end_hour, 23);
  CheckHumidifyTime(end_minute, 59);
}

}  // namespace

Bytes EncodeCirculationSchedule(const kqbidi_circulation_schedule& schedule) {
  if (schedule.count > kMaxEntries) throw Error::InvalidArgument();
  if (schedule.count == 0) return {1, 0, 0, 0, 1, 0, kUnset, kUnset};
  // Three entries make 16 bytes. The zero fill supplies bytes 1-3 and the second byte of each
  // entry, which the loop does not write.
  Bytes payload(4 + 4 * std::size_t{schedule.count}, 0);
  payload[0] = schedule.count;
  for (std::size_t i = 0; i < schedule.count; ++i) {
    const kqbidi_circulation_schedule_entry& e = schedule.entries[i];
    // Tested before the cast to one byte, so a larger number cannot be cut down to a valid mode.
    if (e.mode != 1 && e.mode != 2) throw Error::InvalidArgument();
    if (e.hour > 23 || e.minute > 59) throw Error::InvalidArgument();
    payload[4 + 4 * i] = static_cast<std::uint8_t>(e.mode);
    payload[6 + 4 * i] = e.hour;
    payload[7 + 4 * i] = e.minute;
  }
  return payload;
}

CirculationScheduleRecord DecodeCirculationSchedule(const SequenceRef& payload) {
  CirculationScheduleRecord record;
  record.result = static_cast<std::int32_t>(ResultOf(payload));
  const std::size_t m = payload.size() >= 5 ? payload[4] : 0;
  if (m > kMaxEntries) throw Error::BadReply();
  // With m at most 8 this covers every index below: m = 3 needs 20 bytes, and m = 0 still needs 8.
  if (payload.size() < 8 + 4 * m) throw Error::BadReply();
  record.schedule.count = static_cast<std::uint8_t>(m);
  for (std::size_t i = 0; i < m; ++i) {
    const std::uint8_t mode = payload[8 + 4 * i];
    const std::uint8_t hour = payload[10 + 4 * i];
    const std::uint8_t minute = payload[11 + 4 * i];
    // Tested ahead of the mode, so an unset entry is accepted whatever its mode. Entries stored
    // earlier stay in the array; only count voids them.
    if (hour == kUnset && minute == kUnset) {
      record.schedule.count = 0;
      break;
    }
    if (mode != 1 && mode != 2) throw Error::InvalidArgument();
    if (hour > 23 || minute > 59) throw Error::BadReply();
    record.schedule.entries[i] = {hour, minute, mode};
  }
  return record;
}

nlohmann::json CirculationScheduleToJson(const kqbidi_circulation_schedule& schedule) {
  nlohmann::json document = nlohmann::json::object();
  // Clamped, not rejected: a count of 200 prints the first eight entries.
  const std::size_t count = schedule.count > kMaxEntries ? kMaxEntries : schedule.count;
  for (std::size_t i = 0; i < count; ++i) {
    const kqbidi_circulation_schedule_entry& e = schedule.entries[i];
    char key[8];
    std::snprintf(key, sizeof key, "%02d:%02d", e.hour, e.minute);
    document[key] = e.mode == 2 ? "long" : e.mode == 1 ? "normal" : "";
  }
  return document;
}

Bytes EncodeHumidifySchedule(const kqbidi_humidify_schedule& schedule) {
  if (schedule.count > kMaxEntries) throw Error::InvalidArgument();
  if (schedule.count == 0) return {1, 0, 0, 0, 0, 0, 0, 0, 1, kUnset, 0, 0, 0, 0, 0, 0};
  Bytes payload(8 + 8 * std::size_t{schedule.count}, 0);
  payload[0] = schedule.count;
  for (std::size_t i = 0; i < schedule.count; ++i) {
    const kqbidi_humidify_schedule_entry& e = schedule.entries[i];
    if ((e.day < 0 || e.day > 6) && e.day != kUnset) throw Error::InvalidArgument();
    CheckHumidifyTimes(e.start_hour, e.start_minute, e.end_hour, e.end_minute);
    std::uint8_t* out = payload.data() + 8 + 8 * i;
    out[0] = 1;
    out[1] = static_cast<std::uint8_t>(e.day);
    out[2] = e.start_hour;
    out[3] = e.start_minute;
    out[4] = e.end_hour;
    out[5] = e.end_minute;
  }
  return payload;
}

HumidifyScheduleRecord DecodeHumidifySchedule(const SequenceRef& payload) {
  HumidifyScheduleRecord record;
  record.result = static_cast<std::int32_t>(ResultOf(payload));
  // This one check covers the loop, whose last read is byte 8 + 48 + 5 = 61.
  if (payload.size() < kHumidifyReplySize) throw Error::BadReply();
  record.count = kHumidifyDays;
  for (std::size_t i = 0; i < kHumidifyDays; ++i) {
    const std::uint8_t* e = payload.data() + 8 + 8 * i;
    // FF is also above 6, so this test must precede the range check or an empty schedule would
    // fail.
    if (e[1] == kUnset) {
      record.count = 0;
      break;
    }
    if (e[1] > 6) throw Error::InvalidArgument();
    CheckHumidifyTimes(e[2], e[3], e[4], e[5]);
    record.entries[i] = {e[1], e[2], e[3], e[4], e[5]};
  }
  return record;
}

nlohmann::json HumidifyScheduleToJson(const HumidifyScheduleRecord& record) {
  nlohmann::json document = nlohmann::json::object();
  const std::size_t count = record.count > kHumidifyDays ? kHumidifyDays : record.count;
  for (std::size_t i = 0; i < count; ++i) {
    const kqbidi_humidify_schedule_entry& e = record.entries[i];
    // An unset time leaves its side of the comma empty: 08:30 with no end gives "08:30,".
    document[std::to_string(e.day)] =
        FormatScheduleTime(e.start_hour, e.start_minute) + "," + FormatScheduleTime(e.end_hour, e.end_minute);
  }
  return document;
}

std::string FormatScheduleTime(std::uint8_t hour, std::uint8_t minute) {
  if (hour == kUnset || minute == kUnset) return "";
  char text[8];
  std::snprintf(text, sizeof text, "%02d:%02d", hour, minute);
  return text;
}

}  // namespace KqBidi
