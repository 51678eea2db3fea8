// The kqv6pt family's status records (this printer's own family): one 700-byte first stage shared
// by the realtime record (then three remaining times at 700-711) and the live record (then
// maintenance, identity and sensors at 700-763), and their documents RealtimeStatus (60 members)
// and LiveStatus (63), both over a 57-member common object.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "records/sequence_ref.h"
#include "records/status_head.h"
#include "records/status_record.h"
#include "records/status_types.h"

namespace KqBidi {

// First stage: bytes 4-699, the kqv6 layout with two special-ink levels at 352-355, so that
// the counters (at 356) and the platen word (at 432) lie 4 bytes later.
struct RealtimeStatusKqv6PtRecord : Kqv6FirstStage, SpecialInkLevels {};

struct RealtimeStatusKqv6PtDocRecord : RealtimeStatusKqv6PtRecord, RemainingTimes {};

struct LiveStatusKqv6PtRecord : RealtimeStatusKqv6PtRecord, LiveTail {};

// Composers: a zeroed record, the first stage (700 bytes), then the remaining times (the
// realtime record, 708 bytes) or the live stage, returned only whole. A record shorter than the
// stages need throws Error 1006; a live record that ends within the first four bytes of a sensor
// pair (740-743, 748-751, 756-759) throws the SequenceRef range error.
RealtimeStatusKqv6PtDocRecord ParseRealtimeStatusKqv6PtDocRecord(const SequenceRef& record);
LiveStatusKqv6PtRecord ParseLiveStatusKqv6PtRecord(const SequenceRef& record);

void RealtimeStatusKqv6PtToJson(nlohmann::json& value, const RealtimeStatusKqv6PtRecord& record);
void RealtimeStatusKqv6PtDocToJson(nlohmann::json& value, const RealtimeStatusKqv6PtDocRecord& record);
void LiveStatusKqv6PtToJson(nlohmann::json& value, const LiveStatusKqv6PtRecord& record);

inline void to_json(nlohmann::json& value, const RealtimeStatusKqv6PtRecord& record) {
  RealtimeStatusKqv6PtToJson(value, record);
}
inline void to_json(nlohmann::json& value, const RealtimeStatusKqv6PtDocRecord& record) {
  RealtimeStatusKqv6PtDocToJson(value, record);
}
inline void to_json(nlohmann::json& value, const LiveStatusKqv6PtRecord& record) {
  LiveStatusKqv6PtToJson(value, record);
}

// Reply payloads to document texts (see FamilyStatusDocument).
std::string RealtimeStatusKqv6PtDocument(const SequenceRef& payload, ReplyChannel channel);
std::string LiveStatusKqv6PtDocument(const SequenceRef& payload, ReplyChannel channel);

}  // namespace KqBidi
