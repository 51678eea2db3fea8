// The base family's status record (realtime, extended and live stages of one growing layout)
// and its three documents: RealtimeStatus (55 members), RealtimeStatusEx (58) and LiveStatus (64).
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "records/ink.h"
#include "records/sequence_ref.h"
#include "records/status_head.h"
#include "records/status_record.h"
#include "records/status_types.h"

namespace KqBidi {

// Realtime stage: bytes 4-427 (the cleaning counters at 352, the adjustments at 412).
struct RealtimeStatusRecord : StatusHead, CleaningCounters, Adjustments {
  Version maintenance_firmware;
  std::int16_t ink_level_black = 0;
  std::int16_t ink_level_yellow = 0;
  std::int16_t ink_level_cyan = 0;
  std::int16_t ink_level_magenta = 0;
  std::int16_t ink_level_white_12 = 0;
  std::int16_t ink_level_white_34 = 0;
  CounterPair wiper_cleaner_for_color;
  CounterPair wiper_cleaner_for_white;
  std::uint32_t flushing_foam_for_color = 0;  // usages since last replaced
  std::uint32_t flushing_foam_for_white = 0;
  std::uint32_t carriage_speed_adjustment = 0;  // last updated at
};

// Extended stage: bytes 428-695.
struct RealtimeStatusExRecord : RealtimeStatusRecord, PlatenJobs {};

// Live stage: bytes 696-863.
struct LiveStatusRecord : RealtimeStatusExRecord {
  MaintainingFlags maintaining_status{};
  InkCartridgeStatusRecord ink_cartridges;
  std::string digits_18_code;
  std::string serial_number;
  std::int32_t temperature = 0;
  std::int32_t humidity = 0;
};

// Composers: a zeroed record, the realtime stage and the stages after it up to the named one,
// returned only whole. A record shorter than those stages need (428, 692 and 856 bytes) throws
// Error 1006; a live record of 856-859 bytes throws the SequenceRef range error.
RealtimeStatusRecord ParseRealtimeStatusRecord(const SequenceRef& record);
RealtimeStatusExRecord ParseRealtimeStatusExRecord(const SequenceRef& record);
LiveStatusRecord ParseLiveStatusRecord(const SequenceRef& record);

void RealtimeStatusToJson(nlohmann::json& value, const RealtimeStatusRecord& record);
void RealtimeStatusExToJson(nlohmann::json& value, const RealtimeStatusExRecord& record);
void LiveStatusToJson(nlohmann::json& value, const LiveStatusRecord& record);

// The library's conversion hooks: json document = record.
inline void to_json(nlohmann::json& value, const RealtimeStatusRecord& record) { RealtimeStatusToJson(value, record); }
inline void to_json(nlohmann::json& value, const RealtimeStatusExRecord& record) {
  RealtimeStatusExToJson(value, record);
}
inline void to_json(nlohmann::json& value, const LiveStatusRecord& record) { LiveStatusToJson(value, record); }

// A status reply payload to its document text (see FamilyStatusDocument): the stages over the
// whole payload on both channels. A record too short for the query's stages throws 1006; the
// range error of a 856-859 byte live record passes through.
std::string RealtimeStatusDocument(const SequenceRef& payload, ReplyChannel channel);
std::string RealtimeStatusExDocument(const SequenceRef& payload, ReplyChannel channel);
std::string LiveStatusDocument(const SequenceRef& payload, ReplyChannel channel);

}  // namespace KqBidi
