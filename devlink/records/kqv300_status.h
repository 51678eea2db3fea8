// The kqv300 family's status record (first, extended and live stages of one growing layout) and
// its three documents: RealtimeStatus (54 members), RealtimeStatusEx (57) and LiveStatus (63).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "records/sequence_ref.h"
#include "records/status_head.h"
#include "records/status_record.h"
#include "records/status_types.h"

namespace KqBidi {

// First stage: bytes 4-435 (the ink levels at 348, the counters at 360).
struct RealtimeStatusKqv300Record : StatusHead, InkLevels, MaintenanceCounters {
  std::array<std::uint16_t, 2> common_fpga_firmware{};  // bytes 316-317, then 318-319
  Version carriage_firmware;
  Version platen_firmware;
};

// Extended stage: bytes 436-703.
struct RealtimeStatusExKqv300Record : RealtimeStatusKqv300Record, PlatenJobs {};

// Live stage: bytes 704-767.
struct LiveStatusKqv300Record : RealtimeStatusExKqv300Record, LiveTail {};

// Stage parsers: false when the record does not reach what the stage needs (436 bytes for the
// first stage, each field's first byte in the others). A live record that ends within the first
// four bytes of a sensor pair (744-747, 752-755, 760-763) throws the SequenceRef range error.
bool ParseRealtimeStatusKqv300(const SequenceRef& record, RealtimeStatusKqv300Record& out);
bool ParseRealtimeStatusExKqv300(const SequenceRef& record, RealtimeStatusExKqv300Record& out);
bool ParseLiveStatusKqv300(const SequenceRef& record, LiveStatusKqv300Record& out);

// Composers: a zeroed record, the stages in order while each succeeds; `ok` is the result of the
// last stage run.
RealtimeStatusExKqv300Record ParseRealtimeStatusExKqv300Record(const SequenceRef& record, bool& ok);
LiveStatusKqv300Record ParseLiveStatusKqv300Record(const SequenceRef& record, bool& ok);

void RealtimeStatusKqv300ToJson(nlohmann::json& value, const RealtimeStatusKqv300Record& record);
void RealtimeStatusExKqv300ToJson(nlohmann::json& value, const RealtimeStatusExKqv300Record& record);
void LiveStatusKqv300ToJson(nlohmann::json& value, const LiveStatusKqv300Record& record);

inline void to_json(nlohmann::json& value, const RealtimeStatusKqv300Record& record) {
  RealtimeStatusKqv300ToJson(value, record);
}
inline void to_json(nlohmann::json& value, const RealtimeStatusExKqv300Record& record) {
  RealtimeStatusExKqv300ToJson(value, record);
}
inline void to_json(nlohmann::json& value, const LiveStatusKqv300Record& record) {
  LiveStatusKqv300ToJson(value, record);
}

// Reply payloads to document texts (see FamilyStatusDocument): too short for the query's
// stages (436, 700, 764 bytes) throws 1006.
std::string RealtimeStatusKqv300Document(const SequenceRef& payload, ReplyChannel channel);
std::string RealtimeStatusExKqv300Document(const SequenceRef& payload, ReplyChannel channel);
std::string LiveStatusKqv300Document(const SequenceRef& payload, ReplyChannel channel);

}  // namespace KqBidi
