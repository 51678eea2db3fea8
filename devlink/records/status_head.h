// What the status records of the model families share: the head that lies at the same offsets
// in all five (printer state to main firmware, bytes 4-315, and the LCD to test-print versions,
// bytes 320-339), the blocks that the families lay at their own offsets, the tails after the
// kqv6 families' first stage, their document members, and the steps from a reply payload to a
// document text.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "records/json_text.h"
#include "records/sequence_ref.h"
#include "records/stage_engine.h"
#include "records/status_record.h"
#include "records/status_types.h"

namespace KqBidi {

struct StatusHead {
  PrinterStateFlags printer_state{};
  CodeList errors_fatal{};
  CodeList errors_fatal_2{};
  CodeList errors_usual{};
  CodeList errors_wait_ok{};
  CodeList errors_wait_ok_2{};
  CodeList warnings{};
  std::uint8_t print_direction = 0;
  std::uint8_t backlight = 0;
  std::uint8_t screen_timeout = 0;
  std::uint8_t menu_timeout = 0;
  std::uint8_t speaker_volume = 0;
  std::uint8_t temperature_unit = 0;
  bool low_temperature_mode = false;
  std::uint8_t auto_cleaning_setting = 0;
  std::uint8_t auto_cleaning_start_timing = 0;
  std::uint8_t flushing_interval = 0;
  std::uint8_t flushing_volume = 0;
  bool auto_job_delete = false;
  bool receiving_print = false;
  bool print_button = false;
  bool menu_operation_locked = false;
  bool dhcp = false;
  std::string hostname;
  Ipv4Address ip_address{};
  Ipv4Address subnet_mask{};
  Ipv4Address default_gateway{};
  std::uint32_t total_prints = 0;
  Version main_firmware;
  Version lcd_firmware;
  Version head_firmware;
  Version message_data;
  Version font_data;
  Version test_print_data;
};

// The head of a first stage that needs `minimum` bytes (beyond byte 339): Error 1006, with
// nothing read, when the record is shorter.
void ReadStatusHead(const SequenceRef& record, std::uint32_t minimum, StatusHead& out);

// Puts the 34 shared members into `object` (an object or null).
void PutStatusHeadMembers(nlohmann::json& object, const StatusHead& head);

// Puts the members of a list into `object` beside those already there (the same one object: no
// merge, so an enumeration's null stays a member).
template <class Record, class In>
void PutMembers(nlohmann::json& object, std::span<const DocumentMember<Record>> members, const In& record) {
  const Record& source = record;
  if (!object.is_object()) object = nlohmann::json::object();
  for (const DocumentMember<Record>& member : members) member.put(source, object[member.key]);
}

// Flag sources shared by the families.
inline constexpr std::array<std::int8_t, 7> kPrinterStateBits = {0, 1, 2, 3, 4, 5, 6};
inline constexpr std::array<std::int8_t, 6> kPlatenBits = {kWordIsZero, 0, 1, 2, 3, 4};
inline constexpr std::array<std::int8_t, 4> kPlatenBitsKqv6 = {1, 2, 3, 7};
inline constexpr std::array<std::int8_t, 7> kMaintainingBits = {kWordIsNonZero, 0, 1, 2, 3, 4, 5};

// Blocks of the first stages that the families lay at their own offsets, read only after the
// family's minimum length has been checked (so every row's gate is reached). Each block's
// Put...Members adds its members to a family's object.

// Six ink levels, int16 each, from Base (340 in the kqv6 families, 348 in the kqv300 one).
struct InkLevels {
  std::int16_t ink_level_black = 0;
  std::int16_t ink_level_yellow = 0;
  std::int16_t ink_level_cyan = 0;
  std::int16_t ink_level_magenta = 0;
  std::int16_t ink_level_white = 0;
  std::int16_t cleaning_solution_level = 0;
};
template <std::uint32_t Base>
inline constexpr FieldRow<InkLevels> kInkLevelRows[] = {
    Row<ReadInt16, &InkLevels::ink_level_black>(Base),
    Row<ReadInt16, &InkLevels::ink_level_yellow>(Base + 2),
    Row<ReadInt16, &InkLevels::ink_level_cyan>(Base + 4),
    Row<ReadInt16, &InkLevels::ink_level_magenta>(Base + 6),
    Row<ReadInt16, &InkLevels::ink_level_white>(Base + 8),
    Row<ReadInt16, &InkLevels::cleaning_solution_level>(Base + 10),
};
template <std::uint32_t Base>
inline constexpr StageLayout<InkLevels> kInkLevelStage{Base, kInkLevelRows<Base>};
void PutInkLevelMembers(nlohmann::json& object, const InkLevels& levels);

// The two special-ink levels of the kqv6pt families, from Base.
struct SpecialInkLevels {
  std::int16_t ink_level_special1 = 0;
  std::int16_t ink_level_special2 = 0;
};
template <std::uint32_t Base>
inline constexpr FieldRow<SpecialInkLevels> kSpecialInkLevelRows[] = {
    Row<ReadInt16, &SpecialInkLevels::ink_level_special1>(Base),
    Row<ReadInt16, &SpecialInkLevels::ink_level_special2>(Base + 2),
};
template <std::uint32_t Base>
inline constexpr StageLayout<SpecialInkLevels> kSpecialInkLevelStage{Base, kSpecialInkLevelRows<Base>};
void PutSpecialInkLevelMembers(nlohmann::json& object, const SpecialInkLevels& levels);

// The cleaning counters, 32 bytes from Base in every family: the auto-cleaning pair sends its
// count first; the cap-wiper and nozzle-guard pairs send their time first.
struct CleaningCounters {
  CounterPair auto_cleaning;
  std::uint32_t white_ink_circulation = 0;  // last maintained at
  std::uint32_t white_ink_refill = 0;       // last maintained at
  CounterPair cap_wiper;
  CounterPair nozzle_guards;
};
template <std::uint32_t Base>
inline constexpr FieldRow<CleaningCounters> kCleaningCounterRows[] = {
    Row<ReadUint32, &CleaningCounters::auto_cleaning, &CounterPair::count>(Base),
    Row<ReadUint32, &CleaningCounters::auto_cleaning, &CounterPair::time>(Base + 4),
    Row<ReadUint32, &CleaningCounters::white_ink_circulation>(Base + 8),
    Row<ReadUint32, &CleaningCounters::white_ink_refill>(Base + 12),
    Row<ReadUint32, &CleaningCounters::cap_wiper, &CounterPair::time>(Base + 16),
    Row<ReadUint32, &CleaningCounters::cap_wiper, &CounterPair::count>(Base + 20),
    Row<ReadUint32, &CleaningCounters::nozzle_guards, &CounterPair::time>(Base + 24),
    Row<ReadUint32, &CleaningCounters::nozzle_guards, &CounterPair::count>(Base + 28),
};
template <std::uint32_t Base>
inline constexpr StageLayout<CleaningCounters> kCleaningCounterStage{Base, kCleaningCounterRows<Base>};
void PutCleaningCounterMembers(nlohmann::json& object, const CleaningCounters& counters);

// The last-updated times of four adjustments, 16 bytes from Base in every family.
struct Adjustments {
  std::uint32_t v_rating_setting = 0;
  std::uint32_t firing_adjustment = 0;
  std::uint32_t platen_rolling_adjustment = 0;
  std::uint32_t white_color_alignment = 0;
};
template <std::uint32_t Base>
inline constexpr FieldRow<Adjustments> kAdjustmentRows[] = {
    Row<ReadUint32, &Adjustments::v_rating_setting>(Base),
    Row<ReadUint32, &Adjustments::firing_adjustment>(Base + 4),
    Row<ReadUint32, &Adjustments::platen_rolling_adjustment>(Base + 8),
    Row<ReadUint32, &Adjustments::white_color_alignment>(Base + 12),
};
template <std::uint32_t Base>
inline constexpr StageLayout<Adjustments> kAdjustmentStage{Base, kAdjustmentRows<Base>};
void PutAdjustmentMembers(nlohmann::json& object, const Adjustments& adjustments);

// The counters of the kqv300 and kqv6 families, 76 bytes from Base: the cleaning counters, the
// maintenance-unit pair (time first) at Base + 32, the mist fan filter at Base + 48 and the
// adjustments at Base + 60. Bytes Base + 40 to 47 and Base + 52 to 59 are not read.
struct MaintenanceCounters : CleaningCounters, Adjustments {
  CounterPair maintenance_unit_parts;
  std::uint32_t mist_fan_filter = 0;  // prints since last replaced
};
template <std::uint32_t Base>
inline constexpr FieldRow<MaintenanceCounters> kMaintenanceUnitRows[] = {
    Row<ReadUint32, &MaintenanceCounters::maintenance_unit_parts, &CounterPair::time>(Base + 32),
    Row<ReadUint32, &MaintenanceCounters::maintenance_unit_parts, &CounterPair::count>(Base + 36),
    Row<ReadUint32, &MaintenanceCounters::mist_fan_filter>(Base + 48),
};
template <std::uint32_t Base>
inline constexpr StageLayout<MaintenanceCounters> kMaintenanceUnitStage{Base, kMaintenanceUnitRows<Base>};
template <std::uint32_t Base>
void ReadMaintenanceCounters(const SequenceRef& record, MaintenanceCounters& out) {
  RunStage(kCleaningCounterStage<Base>, record, out);
  RunStage(kMaintenanceUnitStage<Base>, record, out);
  RunStage(kAdjustmentStage<Base + 60>, record, out);
}
void PutMaintenanceCounterMembers(nlohmann::json& object, const MaintenanceCounters& counters);

// The current and the reserved job, 264 bytes from Base: a 128-byte name, then the id, each.
// Each field is checked at its first byte, so a record that ends inside the reserved job's id
// reads it as 0.
struct JobPair {
  Job current_job;
  Job reserved_job;
};
template <std::uint32_t Base>
inline constexpr FieldRow<JobPair> kJobPairRows[] = {
    Row<ReadText<128>, &JobPair::current_job, &Job::name>(Base),
    Row<ReadUint32, &JobPair::current_job, &Job::id>(Base + 128),
    Row<ReadText<128>, &JobPair::reserved_job, &Job::name>(Base + 132),
    Row<ReadUint32, &JobPair::reserved_job, &Job::id>(Base + 260),
};
template <std::uint32_t Base>
inline constexpr StageLayout<JobPair> kJobPairStage{Base, kJobPairRows<Base>};
void PutJobPairMembers(nlohmann::json& object, const JobPair& jobs);

// The extended stage of the base and kqv300 records: the platen word (PlatenFlags) at Base, then
// the jobs. Each field is checked at its first byte.
struct PlatenJobs : JobPair {
  PlatenFlags platen_status{};
};
template <std::uint32_t Base>
inline constexpr FieldRow<PlatenJobs> kPlatenRows[] = {
    Row<ReadFlags<4, kPlatenBits>, &PlatenJobs::platen_status>(Base),
};
template <std::uint32_t Base>
inline constexpr StageLayout<PlatenJobs> kPlatenStage{Base, kPlatenRows<Base>};
template <std::uint32_t Base>
void ReadPlatenJobs(const SequenceRef& record, PlatenJobs& out) {
  RunStage(kPlatenStage<Base>, record, out);
  RunStage(kJobPairStage<Base + 4>, record, out);
}
// The stage's three members in an object of their own (none can be null).
void PlatenJobsToJson(nlohmann::json& value, const PlatenJobs& stage);

// The first stage of the kqv6, kqv6pt and kqv6pt_enhance records: the head, the actuator
// firmware at 316, the ink levels at 340, then, after the levels a family adds, the counters at
// Counters and the platen word (of which only bits 1, 2, 3 and 7 count) at Platen, the jobs
// after it. The reserved job's id, at Platen + 264, ends the stage.
struct Kqv6FirstStage : StatusHead, InkLevels, MaintenanceCounters, JobPair {
  Version actuator_firmware;
  PlatenFlagsKqv6 platen_status{};
};
template <std::uint32_t Platen>
inline constexpr FieldRow<Kqv6FirstStage> kKqv6FirstStageRows[] = {
    Row<ReadVersionField, &Kqv6FirstStage::actuator_firmware>(316),
    Row<ReadFlags<4, kPlatenBitsKqv6>, &Kqv6FirstStage::platen_status>(Platen),
};
template <std::uint32_t Platen>
inline constexpr StageLayout<Kqv6FirstStage> kKqv6FirstStage{Platen + 268, kKqv6FirstStageRows<Platen>};
// Error 1006, with nothing read, when the record is shorter than Platen + 268 bytes.
template <std::uint32_t Counters, std::uint32_t Platen>
void ReadKqv6FirstStage(const SequenceRef& record, Kqv6FirstStage& out) {
  ReadStatusHead(record, kKqv6FirstStage<Platen>.minimum, out);
  RunStage(kKqv6FirstStage<Platen>, record, out);
  RunStage(kInkLevelStage<340>, record, out);
  ReadMaintenanceCounters<Counters>(record, out);
  RunStage(kJobPairStage<Platen + 4>, record, out);
}
// Puts the stage's 55 members into `object`.
void PutKqv6FirstStageMembers(nlohmann::json& object, const Kqv6FirstStage& stage);

// The tails of the kqv6, kqv6pt and kqv6pt_enhance records after their first stage, laid at a
// family's base offset (696, 700 and 768): the realtime record's three remaining times, and the
// live record's maintenance word, identity texts and three sensor pairs.
struct RemainingTimes {
  std::int32_t white_ink_circulation_time_until_next_run = 0;
  std::int32_t long_time_maintenance_time_remaining = 0;
  std::int32_t printing_time_remaining = 0;
};

struct LiveTail {
  MaintainingFlags maintaining_status{};
  std::string digits_18_code;
  std::string serial_number;
  SensorPair outside;
  SensorPair right_side;
  SensorPair left_side;
};

// Each time is checked at its first byte; one cut off by the end of the record reads 0.
template <std::uint32_t Base>
inline constexpr FieldRow<RemainingTimes> kRemainingTimesRows[] = {
    Row<ReadInt32, &RemainingTimes::white_ink_circulation_time_until_next_run>(Base),
    Row<ReadInt32, &RemainingTimes::long_time_maintenance_time_remaining>(Base + 4),
    Row<ReadInt32, &RemainingTimes::printing_time_remaining>(Base + 8),
};
template <std::uint32_t Base>
inline constexpr StageLayout<RemainingTimes> kRemainingTimesStage{Base, kRemainingTimesRows<Base>};

// Each field is checked at its first byte; a sensor pair's humidity is reached through
// SequenceRef::substr, so a record that ends inside the pair's temperature throws the range error.
template <std::uint32_t Base>
inline constexpr FieldRow<LiveTail> kLiveTailRows[] = {
    Row<ReadFlags<8, kMaintainingBits>, &LiveTail::maintaining_status>(Base),
    Row<ReadText<20>, &LiveTail::digits_18_code>(Base + 8),
    Row<ReadText<12>, &LiveTail::serial_number>(Base + 28),
    Row<ReadInt32, &LiveTail::outside, &SensorPair::temperature>(Base + 40),
    Row<ReadSubstrInt32, &LiveTail::outside, &SensorPair::humidity>(Base + 44, kNoGate),
    Row<ReadInt32, &LiveTail::right_side, &SensorPair::temperature>(Base + 48),
    Row<ReadSubstrInt32, &LiveTail::right_side, &SensorPair::humidity>(Base + 52, kNoGate),
    Row<ReadInt32, &LiveTail::left_side, &SensorPair::temperature>(Base + 56),
    Row<ReadSubstrInt32, &LiveTail::left_side, &SensorPair::humidity>(Base + 60, kNoGate),
};
template <std::uint32_t Base>
inline constexpr StageLayout<LiveTail> kLiveTailStage{Base, kLiveTailRows<Base>};

// The members these tails add to a family's common object (none can be null).
void RemainingTimesToJson(nlohmann::json& value, const RemainingTimes& times);
void LiveTailToJson(nlohmann::json& value, const LiveTail& tail);

// A status reply payload to its document text. Main channel: MakeStatusRecord (under 4 bytes:
// 1006) and a non-zero result byte thrown as the error code before any stage; control channel:
// the stages over the payload as it came. The composer's 1006 for a record too short for its
// stages and the SequenceRef range error of a record that ends inside a sensor pair pass through.
template <class Record, class Parse, class ToJson>
std::string FamilyStatusDocument(const SequenceRef& payload, ReplyChannel channel, Parse parse, ToJson to_json) {
  StatusRecord status;
  SequenceRef record = payload;
  if (channel == ReplyChannel::kMain) {
    status = CheckedStatusRecord(payload);
    record = SequenceRef(status.bytes);
  }
  const Record decoded = parse(record);
  nlohmann::json document;
  to_json(document, decoded);
  return SerializeDocument(document);
}

}  // namespace KqBidi
