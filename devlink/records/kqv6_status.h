// The kqv6 family's status records: one 696-byte first stage shared by the realtime record (then
// three remaining times) and the live record (then maintenance, identity and sensors), and their
// documents RealtimeStatus (58 members) and LiveStatus (61), both over a 55-member common object.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "records/sequence_ref.h"
#include "records/status_head.h"
#include "records/status_record.h"
#include "records/status_types.h"

namespace KqBidi {

// First stage: bytes 4-695.
struct RealtimeStatusKqv6Record : StatusHead {
  Version actuator_firmware;
  std::int16_t ink_level_black = 0;
  std::int16_t ink_level_yellow = 0;
  std::int16_t ink_level_cyan = 0;
  std::int16_t ink_level_magenta = 0;
  std::int16_t ink_level_white = 0;
  std::int16_t cleaning_solution_level = 0;
  CounterPair auto_cleaning;
  std::uint32_t white_ink_circulation = 0;
  std::uint32_t white_ink_refill = 0;
  CounterPair cap_wiper;
  CounterPair nozzle_guards;
  CounterPair maintenance_unit_parts;
  std::uint32_t mist_fan_filter = 0;
  std::uint32_t v_rating_setting = 0;
  std::uint32_t firing_adjustment = 0;
  std::uint32_t platen_rolling_adjustment = 0;
  std::uint32_t white_color_alignment = 0;
  PlatenFlagsKqv6 platen_status{};
  Job current_job;
  Job reserved_job;
};

// The realtime record: the first stage, then bytes 696-707.
struct RealtimeStatusKqv6DocRecord : RealtimeStatusKqv6Record {
  RemainingTimes remaining;
};

// The live record: the first stage, then bytes 696-759.
struct LiveStatusKqv6Record : RealtimeStatusKqv6Record {
  LiveTail live;
};

// First stage: false when the record is shorter than 696 bytes (the target is left untouched).
bool ParseRealtimeStatusKqv6(const SequenceRef& record, RealtimeStatusKqv6Record& out);
// Live stage: false when the record does not reach a field's first byte; a record that ends
// within the first four bytes of a sensor pair (736-739, 744-747, 752-755) throws the
// SequenceRef range error.
bool ParseLiveStatusKqv6(const SequenceRef& record, LiveStatusKqv6Record& out);
// Composers: the first stage, then the remaining times (ok needs 704 bytes) or the live stage.
RealtimeStatusKqv6DocRecord ParseRealtimeStatusKqv6DocRecord(const SequenceRef& record, bool& ok);
LiveStatusKqv6Record ParseLiveStatusKqv6Record(const SequenceRef& record, bool& ok);

void RealtimeStatusKqv6ToJson(nlohmann::json& value, const RealtimeStatusKqv6Record& record);
void RealtimeStatusKqv6DocToJson(nlohmann::json& value, const RealtimeStatusKqv6DocRecord& record);
void LiveStatusKqv6ToJson(nlohmann::json& value, const LiveStatusKqv6Record& record);

inline void to_json(nlohmann::json& value, const RealtimeStatusKqv6Record& record) {
  RealtimeStatusKqv6ToJson(value, record);
}
inline void to_json(nlohmann::json& value, const RealtimeStatusKqv6DocRecord& record) {
  RealtimeStatusKqv6DocToJson(value, record);
}
inline void to_json(nlohmann::json& value, const LiveStatusKqv6Record& record) { LiveStatusKqv6ToJson(value, record); }

// Reply payloads to document texts (see FamilyStatusDocument).
std::string RealtimeStatusKqv6Document(const SequenceRef& payload, ReplyChannel channel);
std::string LiveStatusKqv6Document(const SequenceRef& payload, ReplyChannel channel);

}  // namespace KqBidi
