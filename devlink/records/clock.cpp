/*
 * Translates between the printer's big-endian 32-bit second counts from 2000 and the library's
 * 64-bit times from 1970, and builds the polyester requests. Decoders check the length first, then
 * shift the epoch and fill a record; the JSON functions turn such records or times into text. Both
 * text forms go through UtcBreakdown, so a time the C runtime cannot break down throws there.
 */
#include "records/clock.h"

#include <cstdio>
#include <ctime>

#include "base/error.h"

namespace KqBidi {

namespace {

// Goes first in both polyester requests, with a zeroed payload.
constexpr std::uint16_t kMaintenanceItem = 22;
constexpr std::uint16_t kPolyesterUpdateItem = 145;
constexpr std::uint16_t kPolyesterFetchItem = 146;
constexpr std::uint16_t kPolyesterReply = 96;

// Makes the offset bytes optional: an 8-byte reply gives offset 0, and a 10-byte one gives sign
// and hours only.
std::uint8_t ByteOr0(const SequenceRef& payload, std::size_t at) { return at < payload.size() ? payload[at] : 0; }

// The UTC calendar breakdown of a second count; 1006 when the C runtime has none for it.
std::tm UtcBreakdown(std::int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  // gmtime_r fills the local tm instead of storage shared between threads, and returns null when
  // the year does not fit.
  if (::gmtime_r(&t, &tm) == nullptr) throw Error::BadReply();
  return tm;
}

}  // namespace

LocalTimeRecord DecodeLocalTime(const SequenceRef& payload) {
  if (payload.size() < 8) throw Error::BadReply();
  LocalTimeRecord record;
  // Stored without being tested; a caller that cares about the result must look at it.
  record.result = static_cast<std::int32_t>(GetBigEndian32(payload.data()));
  // The count is unsigned and widened before the addition, so raw 0 becomes 946684800 and large
  // values do not wrap.
  record.utc_time = std::int64_t{GetBigEndian32(payload.data() + 4)} + kDeviceEpochSeconds;
  // Bytes 1, 5, 30, 0 give (5 * 60 + 30) * 60 + 0 = 19800, and the non-zero sign byte makes it
  // -19800.
  const std::int32_t offset = (ByteOr0(payload, 9) * 60 + ByteOr0(payload, 10)) * 60 + ByteOr0(payload, 11);
  record.utc_offset = ByteOr0(payload, 8) != 0 ? -offset : offset;
  return record;
}

// The offset is reported beside the text, not applied to it.
nlohmann::json LocalTimeToJson(std::int64_t utc_time, std::int32_t utc_offset) {
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::tm tm = UtcBreakdown(utc_time);
  char text[80];
  std::snprintf(text, sizeof text, "%s %s %02d %02d:%02d:%02d %04d\n", kDays[tm.tm_wday % 7], kMonths[tm.tm_mon % 12],
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, tm.tm_year + 1900);
  nlohmann::json document = nlohmann::json::object();
  document["utc_time"] = text;
  document["utc_offset"] = utc_offset;
  return document;
}

RequestPacket EncodePolyesterExpiration(std::uint32_t sequence_id, std::int64_t expiration_ticks,
                                        std::int64_t printer_ticks) {
  // Both times are checked before anything is built, which also keeps the subtraction below from
  // going negative.
  if (expiration_ticks < kDeviceEpochTicks || printer_ticks < kDeviceEpochTicks) throw Error::InvalidArgument();
  Bytes payload;
  payload.reserve(8);
  for (std::int64_t ticks : {expiration_ticks, printer_ticks}) {
    // Part seconds are dropped: 19,999,999 ticks past the device epoch become 1.
    const std::int64_t seconds = (ticks - kDeviceEpochTicks) / kTicksPerSecond;
    PutBigEndian32(payload, static_cast<std::uint32_t>(seconds));
  }
  RequestPacket request = RequestPacket::Make(sequence_id);
  request.Add(kMaintenanceItem, Bytes(8, 0)).Add(kPolyesterUpdateItem, std::move(payload));
  return request;
}

RequestPacket BuildFetchPolyesterExpiration(std::uint32_t sequence_id) {
  RequestPacket request = RequestPacket::Make(sequence_id);
  request.Add(kMaintenanceItem, Bytes(8, 0)).Add(kPolyesterFetchItem, Bytes(8, 0));
  return request;
}

PolyesterExpirationRecord DecodePolyesterExpiration(const std::vector<ReplyPacket>& replies) {
  const Command* item = FindReplyItem(replies, kPolyesterReply);
  if (item == nullptr || item->payload.size() < 16) throw Error::BadReply();
  const std::uint8_t* p = item->payload.data();
  PolyesterExpirationRecord record;
  record.result = static_cast<std::int32_t>(GetBigEndian32(p));
  const auto ticks = [](std::uint32_t raw) {
    // Unlike the local time, raw values are signed here: 0xFFFFFFFF is -1, one second before 2000.
    // Widening comes before the multiplication, which would overflow 32 bits.
    return std::int64_t{static_cast<std::int32_t>(raw)} * kTicksPerSecond + kDeviceEpochTicks;
  };
  record.expiration_time = ticks(GetBigEndian32(p + 4));
  record.printer_time = ticks(GetBigEndian32(p + 8));
  record.polyester_disabled = p[12] != 0;
  return record;
}

nlohmann::json PolyesterExpirationToJson(const PolyesterExpirationRecord& record) {
  // The record's result is left out of the document.
  nlohmann::json document = nlohmann::json::object();
  document["expiration_time"] = FormatPolyesterTime(record.expiration_time);
  document["printer_time"] = FormatPolyesterTime(record.printer_time);
  document["polyester_disabled"] = record.polyester_disabled;
  return document;
}

std::string FormatPolyesterTime(std::int64_t ticks) {
  const std::tm tm = UtcBreakdown(ticks / kTicksPerSecond);
  char text[80];
  // tm_mon counts from 0 and tm_year from 1900, hence the two additions.
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec);
  return text;
}

}  // namespace KqBidi
