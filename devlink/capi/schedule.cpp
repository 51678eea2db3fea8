// The time-based settings: circulation and humidify schedules, the humidify extension, the
// printer's clock and the polyester printing expiration, each with an update and a fetch.
// Fetches decode the reply item completely before its result is looked at, so a malformed
// payload fails with the decoder's code even when the printer's result is not 0.
#include <ctime>
#include <limits>

#include "capi/setting_common.h"
#include "records/clock.h"
#include "records/schedules.h"

namespace {

using KqBidi::Bytes;
using KqBidi::capi::Require;

constexpr std::uint16_t kCirculationUpdateItem = 130;
constexpr std::uint16_t kCirculationUpdateReply = 82;
constexpr std::uint16_t kCirculationFetchItem = 131;
constexpr std::uint16_t kCirculationFetchReply = 83;
constexpr std::uint16_t kHumidifyUpdateItem = 153;
constexpr std::uint16_t kHumidifyUpdateReply = 99;
constexpr std::uint16_t kHumidifyFetchItem = 154;
constexpr std::uint16_t kHumidifyFetchReply = 100;
constexpr std::uint16_t kExtensionUpdateItem = 155;
constexpr std::uint16_t kExtensionUpdateReply = 101;
constexpr std::uint16_t kExtensionFetchItem = 156;
constexpr std::uint16_t kExtensionFetchReply = 102;
constexpr std::uint16_t kClockUpdateItem = 128;
constexpr std::uint16_t kClockUpdateReply = 80;
constexpr std::uint16_t kClockFetchItem = 129;
constexpr std::uint16_t kClockFetchReply = 81;
constexpr std::uint16_t kPolyesterUpdateReply = 95;

// Item 22 and an 8-zero-byte fetch item; the payload of the first reply item of `reply`.
Bytes FetchPayload(kqbidi_printer_tag* printer, std::uint16_t code, std::uint16_t reply) {
  const std::vector<KqBidi::ReplyPacket> replies = KqBidi::ExchangeBuilt(
      *printer->printer, [&](std::uint32_t id) { return KqBidi::MaintenanceRequest(id, code, Bytes(8, 0)); });
  const KqBidi::Command* item = KqBidi::FindReplyItem(replies, reply);
  if (item == nullptr) throw KqBidi::Error::BadReply();
  return item->payload;
}

void ThrowResult(std::int32_t result) {
  if (result != 0) throw KqBidi::Error(result);
}

// A JSON export: the document text, or null after a failure.
template <class Work>
const char* DocumentExport(kqbidi_printer_tag* printer, kqbidi_error_tag* error, Work work) {
  if (KqBidi::capi::NullPrinterArgument(printer, error)) return nullptr;
  return KqBidi::capi::GuardedCall(error, static_cast<const char*>(nullptr),
                                   [&]() -> const char* { return KqBidi::capi::JsonText(work()); });
}

// The host's local wall-clock reading of `time` counted from 2000-01-01 00:00:00 of the same
// wall clock, both read as standard time, so zone and daylight saving drop out. Its low 32 bits
// go to the printer (a negative difference wraps). A time the C runtime cannot break down
// fails with 1000.
std::uint32_t DeviceClockValue(std::int64_t time) {
  Require(time >= std::numeric_limits<std::time_t>::min() && time <= std::numeric_limits<std::time_t>::max());
  const std::time_t instant = static_cast<std::time_t>(time);
  std::tm local{};
  Require(::localtime_r(&instant, &local) != nullptr);
  local.tm_isdst = 0;
  const std::time_t a = std::mktime(&local);
  std::tm base{};
  base.tm_year = 100;
  base.tm_mday = 1;
  base.tm_isdst = 0;
  const std::time_t b = std::mktime(&base);
  return static_cast<std::uint32_t>(
      static_cast<std::uint64_t>(static_cast<std::int64_t>(a) - static_cast<std::int64_t>(b)));
}

// Seconds since 1970 to 100-nanosecond ticks; a product outside 64 bits fails with 1000.
std::int64_t Ticks(std::int64_t seconds) {
  constexpr std::int64_t kLimit = std::numeric_limits<std::int64_t>::max() / KqBidi::kTicksPerSecond;
  Require(seconds <= kLimit && seconds >= -kLimit);
  return seconds * KqBidi::kTicksPerSecond;
}

}  // namespace

extern "C" {

DEVLINK_API void kqbidi_update_circulation_schedule(kqbidi_printer_tag* printer,
                                                    const kqbidi_circulation_schedule* schedule,
                                                    kqbidi_error_tag* error) {
  KqBidi::capi::SettingExport(
      printer, error, kCirculationUpdateItem,
      [&] {
        Require(schedule != nullptr);
        return KqBidi::EncodeCirculationSchedule(*schedule);
      },
      kCirculationUpdateReply, 8);
}

DEVLINK_API const char* kqbidi_fetch_circulation_schedule(kqbidi_printer_tag* printer, kqbidi_error_tag* error) {
  return DocumentExport(printer, error, [&] {
    const Bytes payload = FetchPayload(printer, kCirculationFetchItem, kCirculationFetchReply);
    const KqBidi::CirculationScheduleRecord record = KqBidi::DecodeCirculationSchedule(payload);
    ThrowResult(record.result);
    return KqBidi::CirculationScheduleToJson(record.schedule);
  });
}

DEVLINK_API void kqbidi_update_humidify_schedule(kqbidi_printer_tag* printer, const kqbidi_humidify_schedule* schedule,
                                                 kqbidi_error_tag* error) {
  KqBidi::capi::SettingExport(
      printer, error, kHumidifyUpdateItem,
      [&] {
        Require(schedule != nullptr);
        return KqBidi::EncodeHumidifySchedule(*schedule);
      },
      kHumidifyUpdateReply, 8);
}

DEVLINK_API const char* kqbidi_fetch_humidify_schedule(kqbidi_printer_tag* printer, kqbidi_error_tag* error) {
  return DocumentExport(printer, error, [&] {
    const Bytes payload = FetchPayload(printer, kHumidifyFetchItem, kHumidifyFetchReply);
    const KqBidi::HumidifyScheduleRecord record = KqBidi::DecodeHumidifySchedule(payload);
    ThrowResult(record.result);
    return KqBidi::HumidifyScheduleToJson(record);
  });
}

// The value is tested with its full 32 bits.
DEVLINK_API void kqbidi_update_humidify_extension(kqbidi_printer_tag* printer, int32_t value, kqbidi_error_tag* error) {
  KqBidi::capi::SettingExport(
      printer, error, kExtensionUpdateItem,
      [&] {
        Require(value >= 1 && value <= 3);
        Bytes payload(8, 0);
        payload[0] = static_cast<std::uint8_t>(value);
        return payload;
      },
      kExtensionUpdateReply, 8);
}

// Result in bytes 0-3 (0 when shorter), the value in byte 4 (1-3, else 1006); the value is
// tested before the result.
DEVLINK_API int32_t kqbidi_fetch_humidify_extension(kqbidi_printer_tag* printer, kqbidi_error_tag* error) {
  if (KqBidi::capi::NullPrinterArgument(printer, error)) return 0;
  return KqBidi::capi::GuardedCall(error, std::int32_t{0}, [&] {
    const Bytes payload = FetchPayload(printer, kExtensionFetchItem, kExtensionFetchReply);
    const std::uint32_t result = payload.size() >= 4 ? KqBidi::GetBigEndian32(payload.data()) : 0;
    if (payload.size() < 5 || payload[4] < 1 || payload[4] > 3) throw KqBidi::Error::BadReply();
    ThrowResult(static_cast<std::int32_t>(result));
    return std::int32_t{payload[4]};
  });
}

DEVLINK_API void kqbidi_update_local_time(kqbidi_printer_tag* printer, int64_t time, kqbidi_error_tag* error) {
  KqBidi::capi::SettingExport(
      printer, error, kClockUpdateItem,
      [&] {
        Bytes payload;
        KqBidi::PutBigEndian32(payload, DeviceClockValue(time));
        payload.resize(8, 0);
        return payload;
      },
      kClockUpdateReply, 16);
}

DEVLINK_API const char* kqbidi_fetch_local_time(kqbidi_printer_tag* printer, kqbidi_error_tag* error) {
  return DocumentExport(printer, error, [&] {
    const Bytes payload = FetchPayload(printer, kClockFetchItem, kClockFetchReply);
    const KqBidi::LocalTimeRecord record = KqBidi::DecodeLocalTime(payload);
    ThrowResult(record.result);
    return KqBidi::LocalTimeToJson(record.utc_time, record.utc_offset);
  });
}

DEVLINK_API void kqbidi_update_polyester_printing_expiration_time(kqbidi_printer_tag* printer, int64_t expiration_time,
                                                                  int64_t printer_time, kqbidi_error_tag* error) {
  if (KqBidi::capi::NullPrinterArgument(printer, error)) return;
  KqBidi::capi::GuardedVoid(error, [&] {
    const std::vector<KqBidi::ReplyPacket> replies = KqBidi::ExchangeBuilt(*printer->printer, [&](std::uint32_t id) {
      return KqBidi::EncodePolyesterExpiration(id, Ticks(expiration_time), Ticks(printer_time));
    });
    KqBidi::DecodeResultItem(replies, kPolyesterUpdateReply, 16);
  });
}

DEVLINK_API const char* kqbidi_fetch_polyester_printing_expiration_time(kqbidi_printer_tag* printer,
                                                                        kqbidi_error_tag* error) {
  return DocumentExport(printer, error, [&] {
    const std::vector<KqBidi::ReplyPacket> replies =
        KqBidi::ExchangeBuilt(*printer->printer, KqBidi::BuildFetchPolyesterExpiration);
    const KqBidi::PolyesterExpirationRecord record = KqBidi::DecodePolyesterExpiration(replies);
    ThrowResult(record.result);
    return KqBidi::PolyesterExpirationToJson(record);
  });
}

}  // extern "C"
