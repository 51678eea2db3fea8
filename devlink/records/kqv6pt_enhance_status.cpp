/*
 * Decodes the kqv6pt_enhance status replies and writes them as JSON. The common part is built from
 * three reads over the same record: the kqv6 first stage with shifted offsets, the special-ink
 * levels, and the two finishing-fluid levels described by the tables here. The realtime and live
 * documents append a tail that starts at byte 768, while the extended document stops at the common
 * part. Parsing and writing follow the same order, so a field added to one side needs its
 * counterpart on the other.
 */
#include "records/kqv6pt_enhance_status.h"

#include "records/converters.h"
#include "records/stage_engine.h"

namespace KqBidi {

namespace {

using RT = RealtimeStatusKqv6PtEnhanceRecord;

// Two 16-bit levels fill bytes 356-359, directly after the special-ink levels at 352-355 and
// directly before the counters at 360.
constexpr FieldRow<RT> kFinishingFluidRows[] = {
    Row<ReadInt16, &RT::ink_level_finishing_fluid1>(356),
    Row<ReadInt16, &RT::ink_level_finishing_fluid2>(358),
};
// The first value is the minimum record length for this stage. It does not decide anything in
// practice, because the first stage has already required 768 bytes.
constexpr StageLayout<RT> kFinishingFluidStage{356, kFinishingFluidRows};

constexpr DocumentMember<RT> kFinishingFluidMembers[] = {
    Member<InkLevelToJson, &RT::ink_level_finishing_fluid1>("ink_level_finishing_fluid1"),
    Member<InkLevelToJson, &RT::ink_level_finishing_fluid2>("ink_level_finishing_fluid2"),
};

// The stages: each throws Error 1006 when the record does not reach what it needs.
void ParseRealtimeStatusKqv6PtEnhance(const SequenceRef& record, RealtimeStatusKqv6PtEnhanceRecord& out) {
  // Both offsets move with the layout: the counters start at 352 + 4 + 4 = 360, and the platen
  // word at 500 puts the end of the stage at 500 + 268 = 768.
  ReadKqv6FirstStage<360, 500>(record, out);
  RunStage(kSpecialInkLevelStage<352>, record, out);
  RunStage(kFinishingFluidStage, record, out);
}

void ParseLiveStatusKqv6PtEnhance(const SequenceRef& record, LiveStatusKqv6PtEnhanceRecord& out) {
  RunStage(kLiveTailStage<768>, record, out);
}

}  // namespace

RealtimeStatusKqv6PtEnhanceDocRecord ParseRealtimeStatusKqv6PtEnhanceDocRecord(const SequenceRef& record) {
  // The tail offset must equal the end of the first stage; moving the platen word without moving
  // 768 here and in the live stage would read the tails from the wrong bytes.
  return ComposeStages<RealtimeStatusKqv6PtEnhanceDocRecord, ParseRealtimeStatusKqv6PtEnhance,
                       &kRemainingTimesStage<768>>(record);
}

LiveStatusKqv6PtEnhanceRecord ParseLiveStatusKqv6PtEnhanceRecord(const SequenceRef& record) {
  return ComposeStages<LiveStatusKqv6PtEnhanceRecord, ParseRealtimeStatusKqv6PtEnhance, ParseLiveStatusKqv6PtEnhance>(
      record);
}

void RealtimeStatusKqv6PtEnhanceToJson(nlohmann::json& value, const RealtimeStatusKqv6PtEnhanceRecord& record) {
  value = nlohmann::json::object();
  PutKqv6FirstStageMembers(value, record);
  PutSpecialInkLevelMembers(value, record);
  // The member count grows from 55 to 57 with the special inks and to 59 with these two.
  PutMembers<RT>(value, kFinishingFluidMembers, record);
}

void RealtimeStatusKqv6PtEnhanceDocToJson(nlohmann::json& value, const RealtimeStatusKqv6PtEnhanceDocRecord& record) {
  RealtimeStatusKqv6PtEnhanceToJson(value, record);
  AddMembers(value, MakeJson<RemainingTimesToJson>(record));
}

void LiveStatusKqv6PtEnhanceToJson(nlohmann::json& value, const LiveStatusKqv6PtEnhanceRecord& record) {
  RealtimeStatusKqv6PtEnhanceToJson(value, record);
  AddMembers(value, MakeJson<LiveTailToJson>(record));
}

std::string RealtimeStatusKqv6PtEnhanceDocument(const SequenceRef& payload, ReplyChannel channel) {
  return FamilyStatusDocument<RealtimeStatusKqv6PtEnhanceDocRecord>(
      payload, channel, ParseRealtimeStatusKqv6PtEnhanceDocRecord, RealtimeStatusKqv6PtEnhanceDocToJson);
}

std::string RealtimeStatusExKqv6PtEnhanceDocument(const SequenceRef& payload, ReplyChannel channel) {
  // No tail stage is listed, so a 768-byte payload is enough here, where the realtime document
  // needs 776.
  return FamilyStatusDocument<RealtimeStatusKqv6PtEnhanceRecord>(
      payload, channel, ComposeStages<RealtimeStatusKqv6PtEnhanceRecord, ParseRealtimeStatusKqv6PtEnhance>,
      RealtimeStatusKqv6PtEnhanceToJson);
}

std::string LiveStatusKqv6PtEnhanceDocument(const SequenceRef& payload, ReplyChannel channel) {
  return FamilyStatusDocument<LiveStatusKqv6PtEnhanceRecord>(payload, channel, ParseLiveStatusKqv6PtEnhanceRecord,
                                                             LiveStatusKqv6PtEnhanceToJson);
}

}  // namespace KqBidi
