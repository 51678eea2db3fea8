#include "records/kqv6pt_enhance_status.h"

#include "records/converters.h"
#include "records/stage_engine.h"

namespace KqBidi {

namespace {

using RT = RealtimeStatusKqv6PtEnhanceRecord;

// First stage after the shared head: the kqv6pt layout with two finishing-fluid levels at
// 356-359 (so the counters and times lie 4 bytes later) and 64 unread bytes at 436-499 before
// the platen word (so it and the jobs lie 68 bytes later). Bytes 400-407 and 412-419 are not
// read either; of the platen word only bits 1, 2, 3 and 7 count.
constexpr FieldRow<RT> kRealtimeRows[] = {
    Row<ReadVersionField, &RT::actuator_firmware>(316),
    Row<ReadInt16, &RT::ink_level_black>(340),
    Row<ReadInt16, &RT::ink_level_yellow>(342),
    Row<ReadInt16, &RT::ink_level_cyan>(344),
    Row<ReadInt16, &RT::ink_level_magenta>(346),
    Row<ReadInt16, &RT::ink_level_white>(348),
    Row<ReadInt16, &RT::cleaning_solution_level>(350),
    Row<ReadInt16, &RT::ink_level_special1>(352),
    Row<ReadInt16, &RT::ink_level_special2>(354),
    Row<ReadInt16, &RT::ink_level_finishing_fluid1>(356),
    Row<ReadInt16, &RT::ink_level_finishing_fluid2>(358),
    Row<ReadUint32, &RT::auto_cleaning, &CounterPair::count>(360),
    Row<ReadUint32, &RT::auto_cleaning, &CounterPair::time>(364),
    Row<ReadUint32, &RT::white_ink_circulation>(368),
    Row<ReadUint32, &RT::white_ink_refill>(372),
    Row<ReadUint32, &RT::cap_wiper, &CounterPair::time>(376),
    Row<ReadUint32, &RT::cap_wiper, &CounterPair::count>(380),
    Row<ReadUint32, &RT::nozzle_guards, &CounterPair::time>(384),
    Row<ReadUint32, &RT::nozzle_guards, &CounterPair::count>(388),
    Row<ReadUint32, &RT::maintenance_unit_parts, &CounterPair::time>(392),
    Row<ReadUint32, &RT::maintenance_unit_parts, &CounterPair::count>(396),
    Row<ReadUint32, &RT::mist_fan_filter>(408),
    Row<ReadUint32, &RT::v_rating_setting>(420),
    Row<ReadUint32, &RT::firing_adjustment>(424),
    Row<ReadUint32, &RT::platen_rolling_adjustment>(428),
    Row<ReadUint32, &RT::white_color_alignment>(432),
    Row<ReadFlags<4, kPlatenBitsKqv6>, &RT::platen_status>(500),
    Row<ReadText<128>, &RT::current_job, &Job::name>(504),
    Row<ReadUint32, &RT::current_job, &Job::id>(632),
    Row<ReadText<128>, &RT::reserved_job, &Job::name>(636),
    Row<ReadUint32, &RT::reserved_job, &Job::id>(764),
};
constexpr StageLayout<RT> kRealtimeStage{768, kRealtimeRows};

constexpr DocumentMember<RT> kCommonMembers[] = {
    Member<VersionToJson, &RT::actuator_firmware>("actuator_firmware_version"),
    Member<InkLevelToJson, &RT::ink_level_black>("ink_level_black"),
    Member<InkLevelToJson, &RT::ink_level_yellow>("ink_level_yellow"),
    Member<InkLevelToJson, &RT::ink_level_cyan>("ink_level_cyan"),
    Member<InkLevelToJson, &RT::ink_level_magenta>("ink_level_magenta"),
    Member<InkLevelToJson, &RT::ink_level_white>("ink_level_white"),
    Member<InkLevelToJson, &RT::cleaning_solution_level>("cleaning_solution_level"),
    Member<InkLevelToJson, &RT::ink_level_special1>("ink_level_special1"),
    Member<InkLevelToJson, &RT::ink_level_special2>("ink_level_special2"),
    Member<InkLevelToJson, &RT::ink_level_finishing_fluid1>("ink_level_finishing_fluid1"),
    Member<InkLevelToJson, &RT::ink_level_finishing_fluid2>("ink_level_finishing_fluid2"),
    Member<MaintainedCounterToJson, &RT::auto_cleaning>("auto_cleaning"),
    Member<LastMaintainedToJson, &RT::white_ink_circulation>("white_ink_circulation"),
    Member<LastMaintainedToJson, &RT::white_ink_refill>("white_ink_refill"),
    Member<CleanedCounterToJson, &RT::cap_wiper>("cap_wiper"),
    Member<CleanedCounterToJson, &RT::nozzle_guards>("nozzle_guards"),
    Member<ReplacedCounterToJson, &RT::maintenance_unit_parts>("maintenance_unit_parts"),
    Member<MistFanFilterToJson, &RT::mist_fan_filter>("mist_fan_filter"),
    Member<LastUpdatedToJson, &RT::v_rating_setting>("v_rating_setting"),
    Member<LastUpdatedToJson, &RT::firing_adjustment>("firing_adjustment"),
    Member<LastUpdatedToJson, &RT::platen_rolling_adjustment>("platen_rolling_adjustment"),
    Member<LastUpdatedToJson, &RT::white_color_alignment>("white_color_alignment"),
    Member<PlatenStatusKqv6ToJson, &RT::platen_status>("platen_status"),
    Member<JobToJson, &RT::current_job>("current_job"),
    Member<JobToJson, &RT::reserved_job>("reserved_job"),
};

}  // namespace

bool ParseRealtimeStatusKqv6PtEnhance(const SequenceRef& record, RealtimeStatusKqv6PtEnhanceRecord& out) {
  if (record.size() < kRealtimeStage.minimum) return false;
  ReadStatusHead(record, out);
  return RunStage(kRealtimeStage, record, out);
}

bool ParseLiveStatusKqv6PtEnhance(const SequenceRef& record, LiveStatusKqv6PtEnhanceRecord& out) {
  return RunStage(kLiveTailStage<768>, record, out.live);
}

RealtimeStatusKqv6PtEnhanceDocRecord ParseRealtimeStatusKqv6PtEnhanceDocRecord(const SequenceRef& record, bool& ok) {
  RealtimeStatusKqv6PtEnhanceDocRecord out{};
  ok = ParseRealtimeStatusKqv6PtEnhance(record, out);
  if (ok) ok = RunStage(kRemainingTimesStage<768>, record, out.remaining);
  return out;
}

LiveStatusKqv6PtEnhanceRecord ParseLiveStatusKqv6PtEnhanceRecord(const SequenceRef& record, bool& ok) {
  LiveStatusKqv6PtEnhanceRecord out{};
  ok = ParseRealtimeStatusKqv6PtEnhance(record, out);
  if (ok) ok = ParseLiveStatusKqv6PtEnhance(record, out);
  return out;
}

void RealtimeStatusKqv6PtEnhanceToJson(nlohmann::json& value, const RealtimeStatusKqv6PtEnhanceRecord& record) {
  value = nlohmann::json::object();
  StatusHeadToJson(value, record);
  PutMembers<RT>(value, kCommonMembers, record);
}

void RealtimeStatusKqv6PtEnhanceDocToJson(nlohmann::json& value, const RealtimeStatusKqv6PtEnhanceDocRecord& record) {
  RealtimeStatusKqv6PtEnhanceToJson(value, record);
  AddMembers(value, MakeJson<RemainingTimesToJson>(record.remaining));
}

void LiveStatusKqv6PtEnhanceToJson(nlohmann::json& value, const LiveStatusKqv6PtEnhanceRecord& record) {
  RealtimeStatusKqv6PtEnhanceToJson(value, record);
  AddMembers(value, MakeJson<LiveTailToJson>(record.live));
}

std::string RealtimeStatusKqv6PtEnhanceDocument(const SequenceRef& payload, ReplyChannel channel) {
  return FamilyStatusDocument<RealtimeStatusKqv6PtEnhanceDocRecord>(
      payload, channel, ParseRealtimeStatusKqv6PtEnhanceDocRecord, RealtimeStatusKqv6PtEnhanceDocToJson);
}

std::string RealtimeStatusExKqv6PtEnhanceDocument(const SequenceRef& payload, ReplyChannel channel) {
  return FamilyStatusDocument<RealtimeStatusKqv6PtEnhanceRecord>(
      payload, channel, RunSingleStage<RealtimeStatusKqv6PtEnhanceRecord, ParseRealtimeStatusKqv6PtEnhance>,
      RealtimeStatusKqv6PtEnhanceToJson);
}

std::string LiveStatusKqv6PtEnhanceDocument(const SequenceRef& payload, ReplyChannel channel) {
  return FamilyStatusDocument<LiveStatusKqv6PtEnhanceRecord>(payload, channel, ParseLiveStatusKqv6PtEnhanceRecord,
                                                             LiveStatusKqv6PtEnhanceToJson);
}

}  // namespace KqBidi
