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

// First stage: bytes 4-767, the kqv6pt layout with two finishing-fluid levels at 356-359 (so
// the counters lie at 360) and 64 unread bytes at 436-499 before the platen word (at 500).
struct RealtimeStatusKqv6PtEnhanceRecord : Kqv6FirstStage, SpecialInkLevels {
  std::int16_t ink_level_finishing_fluid1 = 0;
  std::int16_t ink_level_finishing_fluid2 = 0;
};

struct RealtimeStatusKqv6PtEnhanceDocRecord : RealtimeStatusKqv6PtEnhanceRecord, RemainingTimes {};

struct LiveStatusKqv6PtEnhanceRecord : RealtimeStatusKqv6PtEnhanceRecord, LiveTail {};

// Composers: a zeroed record, the first stage (768 bytes), then the remaining times (the
// realtime record, 776 bytes) or the live stage, returned only whole. A record shorter than the
// stages need throws Error 1006; a live record that ends within the first four bytes of a sensor
// pair (808-811, 816-819, 824-827) throws the SequenceRef range error.
RealtimeStatusKqv6PtEnhanceDocRecord ParseRealtimeStatusKqv6PtEnhanceDocRecord(const SequenceRef& record);
LiveStatusKqv6PtEnhanceRecord ParseLiveStatusKqv6PtEnhanceRecord(const SequenceRef& record);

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
