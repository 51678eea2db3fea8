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

// First stage: false when the record is shorter than 700 bytes (the target is left untouched).
bool ParseRealtimeStatusKqv6Pt(const SequenceRef& record, RealtimeStatusKqv6PtRecord& out);
// Live stage: false when the record does not reach a field's first byte; a record that ends
// within the first four bytes of a sensor pair (740-743, 748-751, 756-759) throws the
// SequenceRef range error.
bool ParseLiveStatusKqv6Pt(const SequenceRef& record, LiveStatusKqv6PtRecord& out);
// Composers: the first stage, then the remaining times (ok needs 708 bytes) or the live stage
// (760 bytes).
RealtimeStatusKqv6PtDocRecord ParseRealtimeStatusKqv6PtDocRecord(const SequenceRef& record, bool& ok);
LiveStatusKqv6PtRecord ParseLiveStatusKqv6PtRecord(const SequenceRef& record, bool& ok);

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
