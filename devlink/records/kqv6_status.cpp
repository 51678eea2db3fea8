/*
 * Decodes a kqv6 status reply into a record and writes that record as JSON. The realtime and live
 * paths share one first-stage parser and one common JSON object, and differ only in the tail that
 * follows. Each document function pairs a composer with the matching writer and hands both to
 * FamilyStatusDocument.
 */
#include "records/kqv6_status.h"

#include "records/converters.h"

namespace KqBidi {

namespace {

// The stages: each throws Error 1006 when the record does not reach what it needs.
void ParseRealtimeStatusKqv6(const SequenceRef& record, RealtimeStatusKqv6Record& out) {
  // The stage runs 268 bytes past the start of the platen word: 428 + 268 = 696, the offset both
  // tails below start from.
  ReadKqv6FirstStage<352, 428>(record, out);
}

void ParseLiveStatusKqv6(const SequenceRef& record, LiveStatusKqv6Record& out) {
  RunStage(kLiveTailStage<696>, record, out);
}

}  // namespace

RealtimeStatusKqv6DocRecord ParseRealtimeStatusKqv6DocRecord(const SequenceRef& record) {
  // This tail and the live tail overlay the same bytes from 696 on, so a payload has to be parsed
  // as the kind that was queried.
  return ComposeStages<RealtimeStatusKqv6DocRecord, ParseRealtimeStatusKqv6, &kRemainingTimesStage<696>>(record);
}

LiveStatusKqv6Record ParseLiveStatusKqv6Record(const SequenceRef& record) {
  return ComposeStages<LiveStatusKqv6Record, ParseRealtimeStatusKqv6, ParseLiveStatusKqv6>(record);
}

void RealtimeStatusKqv6ToJson(nlohmann::json& value, const RealtimeStatusKqv6Record& record) {
  // A fresh object drops whatever value held, so this writer runs before the tail members are
  // added.
  value = nlohmann::json::object();
  PutKqv6FirstStageMembers(value, record);
}

void RealtimeStatusKqv6DocToJson(nlohmann::json& value, const RealtimeStatusKqv6DocRecord& record) {
  RealtimeStatusKqv6ToJson(value, record);
  AddMembers(value, MakeJson<RemainingTimesToJson>(record));
}

void LiveStatusKqv6ToJson(nlohmann::json& value, const LiveStatusKqv6Record& record) {
  RealtimeStatusKqv6ToJson(value, record);
  // The live tail adds 6 members to the common 55, giving 61.
  AddMembers(value, MakeJson<LiveTailToJson>(record));
}

std::string RealtimeStatusKqv6Document(const SequenceRef& payload, ReplyChannel channel) {
  return FamilyStatusDocument<RealtimeStatusKqv6DocRecord>(payload, channel, ParseRealtimeStatusKqv6DocRecord,
                                                           RealtimeStatusKqv6DocToJson);
}

std::string LiveStatusKqv6Document(const SequenceRef& payload, ReplyChannel channel) {
  return FamilyStatusDocument<LiveStatusKqv6Record>(payload, channel, ParseLiveStatusKqv6Record, LiveStatusKqv6ToJson);
}

}  // namespace KqBidi
