// The printer's clock and the polyester printing expiration: the reply records, the update
// request and the LocalTime and PolyesterExpiration documents. The printer counts seconds since
// 2000-01-01T00:00:00Z; the library counts seconds, or 100-nanosecond ticks, since 1970.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/packet.h"
#include "records/sequence_ref.h"

namespace KqBidi {

constexpr std::int64_t kDeviceEpochSeconds = 946'684'800;
constexpr std::int64_t kTicksPerSecond = 10'000'000;
constexpr std::int64_t kDeviceEpochTicks = kDeviceEpochSeconds * kTicksPerSecond;

struct LocalTimeRecord {
  std::int32_t result = 0;
  std::int64_t utc_time = 0;    // seconds since 1970, UTC
  std::int32_t utc_offset = 0;  // seconds; negative when the sign byte is non-zero
};

// Reply item 81 (at least 8 bytes, else 1006): result, device seconds, then the offset's sign,
// hours, minutes and seconds (each 0 when the payload ends before it).
LocalTimeRecord DecodeLocalTime(const SequenceRef& payload);
// {"utc_offset": seconds, "utc_time": "Www Mmm DD hh:mm:ss YYYY\n"} (UTC).
nlohmann::json LocalTimeToJson(std::int64_t utc_time, std::int32_t utc_offset);

struct PolyesterExpirationRecord {
  std::int32_t result = 0;
  std::int64_t expiration_time = 0;  // ticks since 1970
  std::int64_t printer_time = 0;     // ticks since 1970
  bool polyester_disabled = false;
};

// Items 22 and 145 (both answered); 145 holds the two times as device seconds, low 32 bits,
// expiration first. A time before 2000-01-01T00:00:00Z throws 1000 and builds nothing.
RequestPacket EncodePolyesterExpiration(std::uint32_t sequence_id, std::int64_t expiration_ticks,
                                        std::int64_t printer_ticks);
// Items 22 and 146, 8 zero bytes each, both answered.
RequestPacket BuildFetchPolyesterExpiration(std::uint32_t sequence_id);
// The first reply item 96 (none, or under 16 bytes: 1006): result, two signed device-second
// times, the disabled byte.
PolyesterExpirationRecord DecodePolyesterExpiration(const std::vector<ReplyPacket>& replies);
nlohmann::json PolyesterExpirationToJson(const PolyesterExpirationRecord& record);
// "YYYY-MM-DDTHH:MM:SSZ" of the whole seconds (rounded toward zero).
std::string FormatPolyesterTime(std::int64_t ticks);

}  // namespace KqBidi
