#include "records/kqv300_status.h"

#include "records/converters.h"
#include "records/stage_engine.h"

namespace KqBidi {

namespace {

using RT = RealtimeStatusKqv300Record;
using EX = RealtimeStatusExKqv300Record;
using LV = LiveStatusKqv300Record;

// First stage, the fields after the shared head. The auto-cleaning pair sends its count first;
// the cap-wiper, nozzle-guard and maintenance-unit pairs send their time first. Bytes 400-407
// and 412-419 are not read.
constexpr FieldRow<RT> kRealtimeRows[] = {
    Row<ReadUint16Pair, &RT::common_fpga_firmware>(316),
    Row<ReadVersionField, &RT::carriage_firmware>(340),
    Row<ReadVersionField, &RT::platen_firmware>(344),
    Row<ReadInt16, &RT::ink_level_black>(348),
    Row<ReadInt16, &RT::ink_level_yellow>(350),
    Row<ReadInt16, &RT::ink_level_cyan>(352),
    Row<ReadInt16, &RT::ink_level_magenta>(354),
    Row<ReadInt16, &RT::ink_level_white>(356),
    Row<ReadInt16, &RT::cleaning_solution_level>(358),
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
};
constexpr StageLayout<RT> kRealtimeStage{436, kRealtimeRows};

// Extended stage: each field checks that the record reaches its first byte; the reserved job's
// id reads 0 from a record of 700-703 bytes.
constexpr FieldRow<EX> kExtendedRows[] = {
    Row<ReadFlags<4, kPlatenBits>, &EX::platen_status>(436),
    Row<ReadText<128>, &EX::current_job, &Job::name>(440),
    Row<ReadUint32, &EX::current_job, &Job::id>(568),
    Row<ReadText<128>, &EX::reserved_job, &Job::name>(572),
    Row<ReadUint32, &EX::reserved_job, &Job::id>(700),
};
constexpr StageLayout<EX> kExtendedStage{436, kExtendedRows};

// Live stage: each sensor pair is checked at its first byte; its humidity is reached through
// SequenceRef::substr, so a record that ends inside the temperature throws the range error.
constexpr FieldRow<LV> kLiveRows[] = {
    Row<ReadFlags<8, kMaintainingBits>, &LV::maintaining_status>(704),
    Row<ReadText<20>, &LV::digits_18_code>(712),
    Row<ReadText<12>, &LV::serial_number>(732),
    Row<ReadInt32, &LV::outside, &SensorPair::temperature>(744),
    Row<ReadSubstrInt32, &LV::outside, &SensorPair::humidity>(748, kNoGate),
    Row<ReadInt32, &LV::right_side, &SensorPair::temperature>(752),
    Row<ReadSubstrInt32, &LV::right_side, &SensorPair::humidity>(756, kNoGate),
    Row<ReadInt32, &LV::left_side, &SensorPair::temperature>(760),
    Row<ReadSubstrInt32, &LV::left_side, &SensorPair::humidity>(764, kNoGate),
};
constexpr StageLayout<LV> kLiveStage{704, kLiveRows};

void CommonFpgaToJson(nlohmann::json& value, const std::array<std::uint16_t, 2>& pair) {
  value = FormatHexPairText(pair[0], pair[1]);
}

constexpr DocumentMember<RT> kRealtimeMembers[] = {
    Member<CommonFpgaToJson, &RT::common_fpga_firmware>("common_fpga_firmware_version"),
    Member<VersionToJson, &RT::carriage_firmware>("carriage_firmware_version"),
    Member<VersionToJson, &RT::platen_firmware>("platen_firmware_version"),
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
};

constexpr DocumentMember<EX> kExtendedMembers[] = {
    Member<PlatenStatusToJson, &EX::platen_status>("platen_status"),
    Member<JobToJson, &EX::current_job>("current_job"),
    Member<JobToJson, &EX::reserved_job>("reserved_job"),
};

constexpr DocumentMember<LV> kLiveMembers[] = {
    Member<MaintainingStatusToJson, &LV::maintaining_status>("maintaining_status"),
    Member<TextToJson, &LV::digits_18_code>("digits_18_code"),
    Member<TextToJson, &LV::serial_number>("serial_number"),
    Member<SensorPairToJson, &LV::outside>("outside"),
    Member<SensorPairToJson, &LV::right_side>("right_side"),
    Member<SensorPairToJson, &LV::left_side>("left_side"),
};

}  // namespace

bool ParseRealtimeStatusKqv300(const SequenceRef& record, RealtimeStatusKqv300Record& out) {
  if (record.size() < kRealtimeStage.minimum) return false;
  ReadStatusHead(record, out);
  return RunStage(kRealtimeStage, record, out);
}

bool ParseRealtimeStatusExKqv300(const SequenceRef& record, RealtimeStatusExKqv300Record& out) {
  return RunStage(kExtendedStage, record, out);
}

bool ParseLiveStatusKqv300(const SequenceRef& record, LiveStatusKqv300Record& out) {
  return RunStage(kLiveStage, record, out);
}

RealtimeStatusExKqv300Record ParseRealtimeStatusExKqv300Record(const SequenceRef& record, bool& ok) {
  RealtimeStatusExKqv300Record out{};
  ok = ParseRealtimeStatusKqv300(record, out);
  if (ok) ok = ParseRealtimeStatusExKqv300(record, out);
  return out;
}

LiveStatusKqv300Record ParseLiveStatusKqv300Record(const SequenceRef& record, bool& ok) {
  LiveStatusKqv300Record out{};
  ok = ParseRealtimeStatusKqv300(record, out);
  if (ok) ok = ParseRealtimeStatusExKqv300(record, out);
  if (ok) ok = ParseLiveStatusKqv300(record, out);
  return out;
}

void RealtimeStatusKqv300ToJson(nlohmann::json& value, const RealtimeStatusKqv300Record& record) {
  value = nlohmann::json::object();
  StatusHeadToJson(value, record);
  PutMembers<RT>(value, kRealtimeMembers, record);
}

void RealtimeStatusExKqv300ToJson(nlohmann::json& value, const RealtimeStatusExKqv300Record& record) {
  RealtimeStatusKqv300ToJson(value, record);
  AddMembers(value, MembersToJson<EX>(kExtendedMembers, record));
}

void LiveStatusKqv300ToJson(nlohmann::json& value, const LiveStatusKqv300Record& record) {
  RealtimeStatusExKqv300ToJson(value, record);
  AddMembers(value, MembersToJson<LV>(kLiveMembers, record));
}

std::string RealtimeStatusKqv300Document(const SequenceRef& payload, ReplyChannel channel) {
  return FamilyStatusDocument<RT>(payload, channel, RunSingleStage<RT, ParseRealtimeStatusKqv300>,
                                  RealtimeStatusKqv300ToJson);
}

std::string RealtimeStatusExKqv300Document(const SequenceRef& payload, ReplyChannel channel) {
  return FamilyStatusDocument<EX>(payload, channel, ParseRealtimeStatusExKqv300Record,
                                  RealtimeStatusExKqv300ToJson);
}

std::string LiveStatusKqv300Document(const SequenceRef& payload, ReplyChannel channel) {
  return FamilyStatusDocument<LV>(payload, channel, ParseLiveStatusKqv300Record, LiveStatusKqv300ToJson);
}

}  // namespace KqBidi
