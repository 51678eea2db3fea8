/*
 * Decodes the kqv6pt status replies and writes them as JSON. It reuses the kqv6 first stage with
 * later offsets and reads the special-ink levels from the gap this opens at byte 352. The realtime
 * and live paths share that common part, then each adds its own tail from byte 700.
 */
#include "records/kqv6pt_status.h"

#include "records/converters.h"

namespace KqBidi {

namespace {

// The stages: each throws Error 1006 when the record does not reach what it needs.
void ParseRealtimeStatusKqv6Pt(const SequenceRef& record, RealtimeStatusKqv6PtRecord& out) {
  // Each offset is the kqv6 one plus the 4 bytes of special ink: 352 + 4 = 356 and 428 + 4 = 432.
  // The tails shift equally, from 696 to 700.
  ReadKqv6FirstStage<356, 432>(record, out);
  RunStage(kSpecialInkLevelStage<352>, record, out);
}

void ParseLiveStatusKqv6Pt(const SequenceRef& record, LiveStatusKqv6PtRecord& out) {
  RunStage(kLiveTailStage<700>, record, out);
}

}  // namespace

RealtimeStatusKqv6PtDocRecord ParseRealtimeStatusKqv6PtDocRecord(const SequenceRef& record) {
  // The two stages fill different base parts of one record, so neither overwrites what the other
  // has read.
  return ComposeStages<RealtimeStatusKqv6PtDocRecord, ParseRealtimeStatusKqv6Pt, &kRemainingTimesStage<700>>(record);
}

LiveStatusKqv6PtRecord ParseLiveStatusKqv6PtRecord(const SequenceRef& record) {
  return ComposeStages<LiveStatusKqv6PtRecord, ParseRealtimeStatusKqv6Pt, ParseLiveStatusKqv6Pt>(record);
}

void RealtimeStatusKqv6PtToJson(nlohmann::json& value, const RealtimeStatusKqv6PtRecord& record) {
  // Assigning a new object makes the result independent of earlier contents; the two member groups
  // then add 55 and 2 entries.
  value = nlohmann::json::object();
  PutKqv6FirstStageMembers(value, record);
  PutSpecialInkLevelMembers(value, record);
}

void RealtimeStatusKqv6PtDocToJson(nlohmann::json& value, const RealtimeStatusKqv6PtDocRecord& record) {
  RealtimeStatusKqv6PtToJson(value, record);
  AddMembers(value, MakeJson<RemainingTimesToJson>(record));
}

void LiveStatusKqv6PtToJson(nlohmann::json& value, const LiveStatusKqv6PtRecord& record) {
  RealtimeStatusKqv6PtToJson(value, record);
  // The tail is built as a separate object and merged, which brings the 57 common members to 63.
  AddMembers(value, MakeJson<LiveTailToJson>(record));
}

std::string RealtimeStatusKqv6PtDocument(const SequenceRef& payload, ReplyChannel channel) {
  return FamilyStatusDocument<RealtimeStatusKqv6PtDocRecord>(payload, channel, ParseRealtimeStatusKqv6PtDocRecord,
                                                             RealtimeStatusKqv6PtDocToJson);
}

std::string LiveStatusKqv6PtDocument(const SequenceRef& payload, ReplyChannel channel) {
  return FamilyStatusDocument<LiveStatusKqv6PtRecord>(payload, channel, ParseLiveStatusKqv6PtRecord,
                                                      LiveStatusKqv6PtToJson);
}

}  // namespace KqBidi
