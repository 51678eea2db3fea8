// The kqv6pt_enhance family's status records: one 768-byte first stage shared by the realtime
// record (then three remaining times at 768-779), the network-control extended record (the first
// stage alone) and the live record (then maintenance, identity and sensors at 768-831), and their
// documents RealtimeStatus (62 members), RealtimeStatusEx (the 59-member common object alone)
// and LiveStatus (65).
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "records/sequence_ref.h"
#include "records/status_head.h"
#include "records/status_record.h"
#include "records/status_types.h"

namespace KqBidi {

// First stage: bytes 4-767.
struct RealtimeStatusKqv6PtEnhanceRecord : StatusHead {
  Version actuator_firmware;
  std::int16_t ink_level_black = 0;
  std::int16_t ink_level_yellow = 0;
  std::int16_t ink_level_cyan = 0;
  std::int16_t ink_level_magenta = 0;
  std::int16_t ink_level_white = 0;
  std::int16_t cleaning_solution_level = 0;
  std::int16_t ink_level_special1 = 0;
  std::int16_t ink_level_special2 = 0;
  std::int16_t ink_level_finishing_fluid1 = 0;
  std::int16_t ink_level_finishing_fluid2 = 0;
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

struct RealtimeStatusKqv6PtEnhanceDocRecord : RealtimeStatusKqv6PtEnhanceRecord {
  RemainingTimes remaining;
};

struct LiveStatusKqv6PtEnhanceRecord : RealtimeStatusKqv6PtEnhanceRecord {
  LiveTail live;
};

// First stage: false when the record is shorter than 768 bytes (the target is left untouched).
bool ParseRealtimeStatusKqv6PtEnhance(const SequenceRef& record, RealtimeStatusKqv6PtEnhanceRecord& out);
// Live stage: false when the record does not reach a field's first byte; a record that ends
// within the first four bytes of a sensor pair (808-811, 816-819, 824-827) throws the
// SequenceRef range error.
bool ParseLiveStatusKqv6PtEnhance(const SequenceRef& record, LiveStatusKqv6PtEnhanceRecord& out);
// Composers: the first stage, then the remaining times (ok needs 776 bytes) or the live stage
// (828 bytes).
RealtimeStatusKqv6PtEnhanceDocRecord ParseRealtimeStatusKqv6PtEnhanceDocRecord(const SequenceRef& record, bool& ok);
LiveStatusKqv6PtEnhanceRecord ParseLiveStatusKqv6PtEnhanceRecord(const SequenceRef& record, bool& ok);

// The common object: this family's RealtimeStatusEx.
void RealtimeStatusKqv6PtEnhanceToJson(nlohmann::json& value, const RealtimeStatusKqv6PtEnhanceRecord& record);
void RealtimeStatusKqv6PtEnhanceDocToJson(nlohmann::json& value, const RealtimeStatusKqv6PtEnhanceDocRecord& record);
void LiveStatusKqv6PtEnhanceToJson(nlohmann::json& value, const LiveStatusKqv6PtEnhanceRecord& record);

inline void to_json(nlohmann::json& value, const RealtimeStatusKqv6PtEnhanceRecord& record) {
  RealtimeStatusKqv6PtEnhanceToJson(value, record);
}
inline void to_json(nlohmann::json& value, const RealtimeStatusKqv6PtEnhanceDocRecord& record) {
  RealtimeStatusKqv6PtEnhanceDocToJson(value, record);
}
inline void to_json(nlohmann::json& value, const LiveStatusKqv6PtEnhanceRecord& record) {
  LiveStatusKqv6PtEnhanceToJson(value, record);
}

// Reply payloads to document texts (see FamilyStatusDocument).
std::string RealtimeStatusKqv6PtEnhanceDocument(const SequenceRef& payload, ReplyChannel channel);
std::string RealtimeStatusExKqv6PtEnhanceDocument(const SequenceRef& payload, ReplyChannel channel);
std::string LiveStatusKqv6PtEnhanceDocument(const SequenceRef& payload, ReplyChannel channel);

}  // namespace KqBidi
