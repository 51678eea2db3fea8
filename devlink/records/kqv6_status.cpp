#include "records/kqv6_status.h"

#include "records/converters.h"
#include "records/stage_engine.h"

namespace KqBidi {

namespace {

using RT = RealtimeStatusKqv6Record;

// First stage after the shared head. The auto-cleaning pair sends its count first; the
// cap-wiper, nozzle-guard and maintenance-unit pairs send their time first. Bytes 392-399 and
// 404-411 are not read; of the platen word only bits 1, 2, 3 and 7 count.
constexpr FieldRow<RT> kRealtimeRows[] = {
    Row<ReadVersionField, &RT::actuator_firmware>(316),
    Row<ReadInt16, &RT::ink_level_black>(340),
    Row<ReadInt16, &RT::ink_level_yellow>(342),
    Row<ReadInt16, &RT::ink_level_cyan>(344),
    Row<ReadInt16, &RT::ink_level_magenta>(346),
    Row<ReadInt16, &RT::ink_level_white>(348),
    Row<ReadInt16, &RT::cleaning_solution_level>(350),
    Row<ReadUint32, &RT::auto_cleaning, &CounterPair::count>(352),
    Row<ReadUint32, &RT::auto_cleaning, &CounterPair::time>(356),
    Row<ReadUint32, &RT::white_ink_circulation>(360),
    Row<ReadUint32, &RT::white_ink_refill>(364),
    Row<ReadUint32, &RT::cap_wiper, &CounterPair::time>(368),
    Row<ReadUint32, &RT::cap_wiper, &CounterPair::count>(372),
    Row<ReadUint32, &RT::nozzle_guards, &CounterPair::time>(376),
    Row<ReadUint32, &RT::nozzle_guards, &CounterPair::count>(380),
    Row<ReadUint32, &RT::maintenance_unit_parts, &CounterPair::time>(384),
    Row<ReadUint32, &RT::maintenance_unit_parts, &CounterPair::count>(388),
    Row<ReadUint32, &RT::mist_fan_filter>(400),
    Row<ReadUint32, &RT::v_rating_setting>(412),
    Row<ReadUint32, &RT::firing_adjustment>(416),
    Row<ReadUint32, &RT::platen_rolling_adjustment>(420),
    Row<ReadUint32, &RT::white_color_alignment>(424),
    Row<ReadFlags<4, kPlatenBitsKqv6>, &RT::platen_status>(428),
    Row<ReadText<128>, &RT::current_job, &Job::name>(432),
    Row<ReadUint32, &RT::current_job, &Job::id>(560),
    Row<ReadText<128>, &RT::reserved_job, &Job::name>(564),
    Row<ReadUint32, &RT::reserved_job, &Job::id>(692),
};
constexpr StageLayout<RT> kRealtimeStage{696, kRealtimeRows};

constexpr DocumentMember<RT> kCommonMembers[] = {
    Member<VersionToJson, &RT::actuator_firmware>("actuator_firmware_version"),
    Member<InkLevelToJson, &RT::ink_level_black>("ink_level_black"),
    Member<InkLevelToJson, &RT::ink_level_yellow>("ink_level_yellow"),
    Member<InkLevelToJson, &RT::ink_level_cyan>("ink_level_cyan"),
    Member<InkLevelToJson, &RT::ink_level_magenta>("ink_level_magenta"),
    Member<InkLevelToJson, &RT::ink_level_white>("ink_level_white"),
    Member<InkLevelToJson, &RT::cleaning_solution_level>("cleaning_solution_level"),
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

bool ParseRealtimeStatusKqv6(const SequenceRef& record, RealtimeStatusKqv6Record& out) {
  if (record.size() < kRealtimeStage.minimum) return false;
  ReadStatusHead(record, out);
  return RunStage(kRealtimeStage, record, out);
}

bool ParseLiveStatusKqv6(const SequenceRef& record, LiveStatusKqv6Record& out) {
  return RunStage(kLiveTailStage<696>, record, out.live);
}

RealtimeStatusKqv6DocRecord ParseRealtimeStatusKqv6DocRecord(const SequenceRef& record, bool& ok) {
  RealtimeStatusKqv6DocRecord out{};
  ok = ParseRealtimeStatusKqv6(record, out);
  if (ok) ok = RunStage(kRemainingTimesStage<696>, record, out.remaining);
  return out;
}

LiveStatusKqv6Record ParseLiveStatusKqv6Record(const SequenceRef& record, bool& ok) {
  LiveStatusKqv6Record out{};
  ok = ParseRealtimeStatusKqv6(record, out);
  if (ok) ok = ParseLiveStatusKqv6(record, out);
  return out;
}

void RealtimeStatusKqv6ToJson(nlohmann::json& value, const RealtimeStatusKqv6Record& record) {
  value = nlohmann::json::object();
  StatusHeadToJson(value, record);
  PutMembers<RT>(value, kCommonMembers, record);
}

void RealtimeStatusKqv6DocToJson(nlohmann::json& value, const RealtimeStatusKqv6DocRecord& record) {
  RealtimeStatusKqv6ToJson(value, record);
  AddMembers(value, MakeJson<RemainingTimesToJson>(record.remaining));
}

void LiveStatusKqv6ToJson(nlohmann::json& value, const LiveStatusKqv6Record& record) {
  RealtimeStatusKqv6ToJson(value, record);
  AddMembers(value, MakeJson<LiveTailToJson>(record.live));
}

std::string RealtimeStatusKqv6Document(const SequenceRef& payload, ReplyChannel channel) {
  return FamilyStatusDocument<RealtimeStatusKqv6DocRecord>(payload, channel, ParseRealtimeStatusKqv6DocRecord,
                                                           RealtimeStatusKqv6DocToJson);
}

std::string LiveStatusKqv6Document(const SequenceRef& payload, ReplyChannel channel) {
  return FamilyStatusDocument<LiveStatusKqv6Record>(payload, channel, ParseLiveStatusKqv6Record,
                                                    LiveStatusKqv6ToJson);
}

}  // namespace KqBidi
