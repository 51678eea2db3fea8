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

// First stage: bytes 4-695 (the counters at 352, the platen word at 428).
struct RealtimeStatusKqv6Record : Kqv6FirstStage {};

// The realtime record: the first stage, then bytes 696-707.
struct RealtimeStatusKqv6DocRecord : RealtimeStatusKqv6Record, RemainingTimes {};

// The live record: the first stage, then bytes 696-759.
struct LiveStatusKqv6Record : RealtimeStatusKqv6Record, LiveTail {};

// Composers: a zeroed record, the first stage (696 bytes), then the remaining times (the
// realtime record, 704 bytes) or the live stage, returned only whole. A record shorter than the
// stages need throws Error 1006; a live record that ends within the first four bytes of a sensor
// pair (736-739, 744-747, 752-755) throws the SequenceRef range error.
RealtimeStatusKqv6DocRecord ParseRealtimeStatusKqv6DocRecord(const SequenceRef& record);
LiveStatusKqv6Record ParseLiveStatusKqv6Record(const SequenceRef& record);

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
