// Fuzz target of the schedule and clock reply decoders: every input is a reply payload of the
// circulation and humidify schedules, the clock and the polyester expiration. A decoder may
// refuse it only with the library's error (1000 for a mode or day out of range, 1006 for the
// rest); every decoded record gives a document that parses back.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "checks.h"
#include "records/clock.h"
#include "records/json_text.h"
#include "records/schedules.h"
#include "testkit/fuzz.h"

namespace {

using KqBidi::SequenceRef;
using KqBidi::fuzz::CheckDocument;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const SequenceRef payload(data, size);
  CheckDocument([&] {
    const auto record = KqBidi::DecodeCirculationSchedule(payload);
    if (record.schedule.count > 8) std::abort();
    return KqBidi::SerializeDocument(KqBidi::CirculationScheduleToJson(record.schedule));
  });
  CheckDocument([&] {
    const auto record = KqBidi::DecodeHumidifySchedule(payload);
    if (record.count != 0 && record.count != 7) std::abort();
    return KqBidi::SerializeDocument(KqBidi::HumidifyScheduleToJson(record));
  });
  CheckDocument([&] {
    const auto record = KqBidi::DecodeLocalTime(payload);
    return KqBidi::SerializeDocument(KqBidi::LocalTimeToJson(record.utc_time, record.utc_offset));
  });
  CheckDocument([&] {
    KqBidi::ReplyPacket packet;
    packet.items.push_back({96, KqBidi::Bytes(data, data + size)});
    const auto record = KqBidi::DecodePolyesterExpiration({packet});
    return KqBidi::SerializeDocument(KqBidi::PolyesterExpirationToJson(record));
  });
  return 0;
}

namespace kq::fuzz {

std::vector<std::string> Seeds() {
  std::vector<std::string> seeds;
  for (std::size_t size : {0u, 4u, 5u, 8u, 12u, 16u, 40u, 64u}) seeds.emplace_back(size, '\0');
  std::string circulation("\0\0\0\0\x02\0\0\0\x01\0\x06\x1e\x02\0\x12\x05", 16);
  seeds.push_back(circulation);
  std::string humidify(64, '\0');
  for (int d = 0; d < 7; ++d) humidify[9 + 8 * d] = static_cast<char>(d);
  seeds.push_back(humidify);
  seeds.push_back(std::string("\0\0\0\0\xff\xff\xff\xff\x01\x09\0\0\x02\0\0\0", 16));
  return seeds;
}

}  // namespace kq::fuzz
