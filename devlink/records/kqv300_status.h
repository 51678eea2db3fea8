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

// Composers: a zeroed record, the first stage (436 bytes) and the stages after it up to the named
// one (each field checked at its first byte), returned only whole. A record shorter than those
// stages need throws Error 1006; a live record that ends within the first four bytes of a sensor
// pair (744-747, 752-755, 760-763) throws the SequenceRef range error.
RealtimeStatusExKqv300Record ParseRealtimeStatusExKqv300Record(const SequenceRef& record);
LiveStatusKqv300Record ParseLiveStatusKqv300Record(const SequenceRef& record);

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
