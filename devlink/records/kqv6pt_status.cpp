#include "records/kqv6pt_status.h"

#include "records/converters.h"
#include "records/stage_engine.h"

namespace KqBidi {

namespace {

using RT = RealtimeStatusKqv6PtRecord;

// First stage after the shared head: the kqv6 layout with two special-ink levels at 352-355, so
// that everything from the auto-cleaning count on lies 4 bytes later. Bytes 396-403 and 408-415
// are not read; of the platen word only bits 1, 2, 3 and 7 count.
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
    Row<ReadUint32, &RT::auto_cleaning, &CounterPair::count>(356),
    Row<ReadUint32, &RT::auto_cleaning, &CounterPair::time>(360),
    Row<ReadUint32, &RT::white_ink_circulation>(364),
    Row<ReadUint32, &RT::white_ink_refill>(368),
    Row<ReadUint32, &RT::cap_wiper, &CounterPair::time>(372),
    Row<ReadUint32, &RT::cap_wiper, &CounterPair::count>(376),
    Row<ReadUint32, &RT::nozzle_guards, &CounterPair::time>(380),
    Row<ReadUint32, &RT::nozzle_guards, &CounterPair::count>(384),
    Row<ReadUint32, &RT::maintenance_unit_parts, &CounterPair::time>(388),
    Row<ReadUint32, &RT::maintenance_unit_parts, &CounterPair::count>(392),
    Row<ReadUint32, &RT::mist_fan_filter>(404),
    Row<ReadUint32, &RT::v_rating_setting>(416),
    Row<ReadUint32, &RT::firing_adjustment>(420),
    Row<ReadUint32, &RT::platen_rolling_adjustment>(424),
    Row<ReadUint32, &RT::white_color_alignment>(428),
    Row<ReadFlags<4, kPlatenBitsKqv6>, &RT::platen_status>(432),
    Row<ReadText<128>, &RT::current_job, &Job::name>(436),
    Row<ReadUint32, &RT::current_job, &Job::id>(564),
    Row<ReadText<128>, &RT::reserved_job, &Job::name>(568),
    Row<ReadUint32, &RT::reserved_job, &Job::id>(696),
};
constexpr StageLayout<RT> kRealtimeStage{700, kRealtimeRows};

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

bool ParseRealtimeStatusKqv6Pt(const SequenceRef& record, RealtimeStatusKqv6PtRecord& out) {
  if (record.size() < kRealtimeStage.minimum) return false;
  ReadStatusHead(record, out);
  return RunStage(kRealtimeStage, record, out);
}

bool ParseLiveStatusKqv6Pt(const SequenceRef& record, LiveStatusKqv6PtRecord& out) {
  return RunStage(kLiveTailStage<700>, record, out.live);
}

RealtimeStatusKqv6PtDocRecord ParseRealtimeStatusKqv6PtDocRecord(const SequenceRef& record, bool& ok) {
  RealtimeStatusKqv6PtDocRecord out{};
  ok = ParseRealtimeStatusKqv6Pt(record, out);
  if (ok) ok = RunStage(kRemainingTimesStage<700>, record, out.remaining);
  return out;
}

LiveStatusKqv6PtRecord ParseLiveStatusKqv6PtRecord(const SequenceRef& record, bool& ok) {
  LiveStatusKqv6PtRecord out{};
  ok = ParseRealtimeStatusKqv6Pt(record, out);
  if (ok) ok = ParseLiveStatusKqv6Pt(record, out);
  return out;
}

void RealtimeStatusKqv6PtToJson(nlohmann::json& value, const RealtimeStatusKqv6PtRecord& record) {
  value = nlohmann::json::object();
  StatusHeadToJson(value, record);
  PutMembers<RT>(value, kCommonMembers, record);
}

void RealtimeStatusKqv6PtDocToJson(nlohmann::json& value, const RealtimeStatusKqv6PtDocRecord& record) {
  RealtimeStatusKqv6PtToJson(value, record);
  AddMembers(value, MakeJson<RemainingTimesToJson>(record.remaining));
}

void LiveStatusKqv6PtToJson(nlohmann::json& value, const LiveStatusKqv6PtRecord& record) {
  RealtimeStatusKqv6PtToJson(value, record);
  AddMembers(value, MakeJson<LiveTailToJson>(record.live));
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
