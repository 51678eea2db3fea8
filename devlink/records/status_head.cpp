/*
 * Reads the first 340 bytes of a status record into a StatusHead through a row table, and turns
 * that head and other decoded groups into JSON through one member table per group. The functions
 * that take an object add their members to it, so several groups can share one document; those
 * ending in ToJson assign the whole value and discard what it held. Larger groups are built by
 * calling the smaller ones, so a change to a small table shows in every document that uses it. The
 * tables are constant and no state is kept between calls.
 */
#include "records/status_head.h"

#include "records/converters.h"

namespace KqBidi {

namespace {

using H = StatusHead;

// The mist fan filter counter: {"prints_since_last_replaced"} alone, without a time.
void MistFanFilterToJson(nlohmann::json& value, std::uint32_t count) {
  // The double braces make an object with one member, not an array: a count of 120 gives
  // {"prints_since_last_replaced": 120}.
  value = {{"prints_since_last_replaced", count}};
}

// Where each head field starts on the wire. The six code lists start 40 bytes apart, from 8 to
// 208, so a list that outgrew 40 bytes would run into the next. One-byte settings fill 248 to 263,
// and the hostname area ends at 264 + 32 = 296, where the addresses begin. No row reads bytes 316
// to 319, between the first two versions. A new field needs a row here and a member in
// kHeadMembers to reach the document.
constexpr FieldRow<H> kHeadRows[] = {
    Row<ReadFlags<4, kPrinterStateBits>, &H::printer_state>(4),
    Row<ReadCodeList, &H::errors_fatal>(8),
    Row<ReadCodeList, &H::errors_fatal_2>(48),
    Row<ReadCodeList, &H::errors_usual>(88),
    Row<ReadCodeList, &H::errors_wait_ok>(128),
    Row<ReadCodeList, &H::errors_wait_ok_2>(168),
    Row<ReadCodeList, &H::warnings>(208),
    Row<ReadUint8, &H::print_direction>(248),
    Row<ReadUint8, &H::backlight>(249),
    Row<ReadUint8, &H::screen_timeout>(250),
    Row<ReadUint8, &H::menu_timeout>(251),
    Row<ReadUint8, &H::speaker_volume>(252),
    Row<ReadUint8, &H::temperature_unit>(253),
    Row<ReadBool, &H::low_temperature_mode>(254),
    Row<ReadUint8, &H::auto_cleaning_setting>(255),
    Row<ReadUint8, &H::auto_cleaning_start_timing>(256),
    Row<ReadUint8, &H::flushing_interval>(257),
    Row<ReadUint8, &H::flushing_volume>(258),
    Row<ReadBool, &H::auto_job_delete>(259),
    Row<ReadBool, &H::receiving_print>(260),
    Row<ReadBool, &H::print_button>(261),
    Row<ReadBool, &H::menu_operation_locked>(262),
    Row<ReadBool, &H::dhcp>(263),
    Row<ReadText<32>, &H::hostname>(264),
    Row<ReadAddress, &H::ip_address>(296),
    Row<ReadAddress, &H::subnet_mask>(300),
    Row<ReadAddress, &H::default_gateway>(304),
    Row<ReadUint32, &H::total_prints>(308),
    Row<ReadVersionField, &H::main_firmware>(312),
    Row<ReadVersionField, &H::lcd_firmware>(320),
    Row<ReadVersionField, &H::head_firmware>(324),
    Row<ReadVersionField, &H::message_data>(328),
    Row<ReadVersionField, &H::font_data>(332),
    Row<ReadVersionField, &H::test_print_data>(336),
};
// 340 is the end of the last row: offset 336 plus two single bytes and a 16-bit build. With a
// smaller minimum a cut-off version could read as build 0 or throw the range error instead of
// Error 1006.
constexpr StageLayout<H> kHeadStage{340, kHeadRows};

// The keys are the names seen in the JSON and do not always match the fields: printer_state
// appears as "printer_status", temperature_unit as "temperature_in", and several switches gain
// "_enabled". Renaming a field is therefore harmless to readers of the document, while changing a
// key is not. The number converters name the field's own width, uint8 for the one-byte settings
// and uint32 for total_prints.
constexpr DocumentMember<H> kHeadMembers[] = {
    Member<PrinterStateToJson, &H::printer_state>("printer_status"),
    Member<ErrorListToJson, &H::errors_fatal>("errors_fatal"),
    Member<ErrorListToJson, &H::errors_fatal_2>("errors_fatal_2"),
    Member<ErrorListToJson, &H::errors_usual>("errors_usual"),
    Member<ErrorListToJson, &H::errors_wait_ok>("errors_wait_ok"),
    Member<ErrorListToJson, &H::errors_wait_ok_2>("errors_wait_ok_2"),
    Member<ErrorListToJson, &H::warnings>("warnings"),
    Member<PrintDirectionToJson, &H::print_direction>("print_direction"),
    Member<NumberToJson<std::uint8_t>, &H::backlight>("backlight"),
    Member<ScreenTimeoutToJson, &H::screen_timeout>("screen_timeout"),
    Member<MenuTimeoutToJson, &H::menu_timeout>("menu_timeout"),
    Member<NumberToJson<std::uint8_t>, &H::speaker_volume>("speaker_volume"),
    Member<TemperatureUnitToJson, &H::temperature_unit>("temperature_in"),
    Member<BooleanToJson, &H::low_temperature_mode>("low_temperature_mode_enabled"),
    Member<NumberToJson<std::uint8_t>, &H::auto_cleaning_setting>("auto_cleaning_setting"),
    Member<AutoCleaningStartTimingToJson, &H::auto_cleaning_start_timing>("auto_cleaning_start_timing"),
    Member<NumberToJson<std::uint8_t>, &H::flushing_interval>("flushing_interval"),
    Member<NumberToJson<std::uint8_t>, &H::flushing_volume>("flushing_volume"),
    Member<BooleanToJson, &H::auto_job_delete>("auto_job_delete_enabled"),
    Member<BooleanToJson, &H::receiving_print>("receiving_print_enabled"),
    Member<BooleanToJson, &H::print_button>("print_button_enabled"),
    Member<BooleanToJson, &H::menu_operation_locked>("menu_operation_locked"),
    Member<BooleanToJson, &H::dhcp>("dhcp_enabled"),
    Member<TextToJson, &H::hostname>("hostname"),
    Member<Ipv4ToJson, &H::ip_address>("ip_address"),
    Member<Ipv4ToJson, &H::subnet_mask>("subnet_mask"),
    Member<Ipv4ToJson, &H::default_gateway>("default_gateway"),
    Member<NumberToJson<std::uint32_t>, &H::total_prints>("total_prints"),
    Member<VersionToJson, &H::main_firmware>("main_firmware_version"),
    Member<VersionToJson, &H::lcd_firmware>("lcd_firmware_version"),
    Member<VersionToJson, &H::head_firmware>("head_firmware_version"),
    Member<VersionToJson, &H::message_data>("message_data_version"),
    Member<VersionToJson, &H::font_data>("font_data_version"),
    Member<VersionToJson, &H::test_print_data>("test_print_data_version"),
};

constexpr DocumentMember<InkLevels> kInkLevelMembers[] = {
    Member<InkLevelToJson, &InkLevels::ink_level_black>("ink_level_black"),
    Member<InkLevelToJson, &InkLevels::ink_level_yellow>("ink_level_yellow"),
    Member<InkLevelToJson, &InkLevels::ink_level_cyan>("ink_level_cyan"),
    Member<InkLevelToJson, &InkLevels::ink_level_magenta>("ink_level_magenta"),
    Member<InkLevelToJson, &InkLevels::ink_level_white>("ink_level_white"),
    Member<InkLevelToJson, &InkLevels::cleaning_solution_level>("cleaning_solution_level"),
};

// Kept apart from kInkLevelMembers, so a document has these two keys only when
// PutSpecialInkLevelMembers is called as well.
constexpr DocumentMember<SpecialInkLevels> kSpecialInkLevelMembers[] = {
    Member<InkLevelToJson, &SpecialInkLevels::ink_level_special1>("ink_level_special1"),
    Member<InkLevelToJson, &SpecialInkLevels::ink_level_special2>("ink_level_special2"),
};

// The converters differ by row, so these counters do not share one JSON shape: auto_cleaning, the
// two white ink rows and the two cleaned parts each use their own.
constexpr DocumentMember<CleaningCounters> kCleaningCounterMembers[] = {
    Member<MaintainedCounterToJson, &CleaningCounters::auto_cleaning>("auto_cleaning"),
    Member<LastMaintainedToJson, &CleaningCounters::white_ink_circulation>("white_ink_circulation"),
    Member<LastMaintainedToJson, &CleaningCounters::white_ink_refill>("white_ink_refill"),
    Member<CleanedCounterToJson, &CleaningCounters::cap_wiper>("cap_wiper"),
    Member<CleanedCounterToJson, &CleaningCounters::nozzle_guards>("nozzle_guards"),
};

constexpr DocumentMember<Adjustments> kAdjustmentMembers[] = {
    Member<LastUpdatedToJson, &Adjustments::v_rating_setting>("v_rating_setting"),
    Member<LastUpdatedToJson, &Adjustments::firing_adjustment>("firing_adjustment"),
    Member<LastUpdatedToJson, &Adjustments::platen_rolling_adjustment>("platen_rolling_adjustment"),
    Member<LastUpdatedToJson, &Adjustments::white_color_alignment>("white_color_alignment"),
};

// Just the two members that the cleaning and adjustment tables lack; PutMaintenanceCounterMembers
// joins all three tables.
constexpr DocumentMember<MaintenanceCounters> kMaintenanceUnitMembers[] = {
    Member<ReplacedCounterToJson, &MaintenanceCounters::maintenance_unit_parts>("maintenance_unit_parts"),
    Member<MistFanFilterToJson, &MaintenanceCounters::mist_fan_filter>("mist_fan_filter"),
};

constexpr DocumentMember<JobPair> kJobPairMembers[] = {
    Member<JobToJson, &JobPair::current_job>("current_job"),
    Member<JobToJson, &JobPair::reserved_job>("reserved_job"),
};

constexpr DocumentMember<PlatenJobs> kPlatenMembers[] = {
    Member<PlatenStatusToJson, &PlatenJobs::platen_status>("platen_status"),
};

// The key "platen_status" also stands in kPlatenMembers, with a different converter. One object
// can hold only one value for it, so the two tables should not be written into the same object.
constexpr DocumentMember<Kqv6FirstStage> kKqv6FirstStageMembers[] = {
    Member<VersionToJson, &Kqv6FirstStage::actuator_firmware>("actuator_firmware_version"),
    Member<PlatenStatusKqv6ToJson, &Kqv6FirstStage::platen_status>("platen_status"),
};

}  // namespace

// The caller passes the minimum of the whole family record, not of the head. With a minimum of
// 696, a record of 500 bytes is refused although the head's 340 bytes are present, and `out` is
// still untouched at that point.
void ReadStatusHead(const SequenceRef& record, std::uint32_t minimum, StatusHead& out) {
  if (record.size() < minimum) throw Error::BadReply();
  // Every family's minimum lies beyond the head, so no row can fail here.
  RunStage(kHeadStage, record, out);
}

void PutStatusHeadMembers(nlohmann::json& object, const StatusHead& head) { PutMembers<H>(object, kHeadMembers, head); }

void PutInkLevelMembers(nlohmann::json& object, const InkLevels& levels) {
  PutMembers<InkLevels>(object, kInkLevelMembers, levels);
}

void PutSpecialInkLevelMembers(nlohmann::json& object, const SpecialInkLevels& levels) {
  PutMembers<SpecialInkLevels>(object, kSpecialInkLevelMembers, levels);
}

void PutCleaningCounterMembers(nlohmann::json& object, const CleaningCounters& counters) {
  PutMembers<CleaningCounters>(object, kCleaningCounterMembers, counters);
}

void PutAdjustmentMembers(nlohmann::json& object, const Adjustments& adjustments) {
  PutMembers<Adjustments>(object, kAdjustmentMembers, adjustments);
}

// The same record is passed as its cleaning part, as itself and as its adjustment part, giving 5 +
// 2 + 4 = 11 members. Their keys are all different, so no call overwrites another's member.
void PutMaintenanceCounterMembers(nlohmann::json& object, const MaintenanceCounters& counters) {
  PutCleaningCounterMembers(object, counters);
  PutMembers<MaintenanceCounters>(object, kMaintenanceUnitMembers, counters);
  PutAdjustmentMembers(object, counters);
}

void PutJobPairMembers(nlohmann::json& object, const JobPair& jobs) {
  PutMembers<JobPair>(object, kJobPairMembers, jobs);
}

void PlatenJobsToJson(nlohmann::json& value, const PlatenJobs& stage) {
  // This assignment replaces the whole value, so it must come before the job members are added; in
  // the other order both jobs would be lost.
  value = MembersToJson<PlatenJobs>(kPlatenMembers, stage);
  PutJobPairMembers(value, stage);
}

// Joins five groups in the caller's object, each taken from the same stage record. No key occurs
// in two of the groups, so the order of the calls does not change the content. The special ink
// levels are not among them; a document that needs those has to add them separately.
void PutKqv6FirstStageMembers(nlohmann::json& object, const Kqv6FirstStage& stage) {
  PutStatusHeadMembers(object, stage);
  PutMembers<Kqv6FirstStage>(object, kKqv6FirstStageMembers, stage);
  PutInkLevelMembers(object, stage);
  PutMaintenanceCounterMembers(object, stage);
  PutJobPairMembers(object, stage);
}

}  // namespace KqBidi

namespace KqBidi {

namespace {

// The converters are signed, unlike the one for total_prints. An unsigned type here would turn a
// value of -1 into 4294967295.
constexpr DocumentMember<RemainingTimes> kRemainingTimesMembers[] = {
    Member<NumberToJson<std::int32_t>, &RemainingTimes::white_ink_circulation_time_until_next_run>(
        "white_ink_circulation_time_until_next_run"),
    Member<NumberToJson<std::int32_t>, &RemainingTimes::long_time_maintenance_time_remaining>(
        "long_time_maintenance_time_remaining"),
    Member<NumberToJson<std::int32_t>, &RemainingTimes::printing_time_remaining>("printing_time_remaining"),
};

// The three sensor pairs share one converter, so a change to SensorPairToJson alters "outside",
// "right_side" and "left_side" together.
constexpr DocumentMember<LiveTail> kLiveTailMembers[] = {
    Member<MaintainingStatusToJson, &LiveTail::maintaining_status>("maintaining_status"),
    Member<TextToJson, &LiveTail::digits_18_code>("digits_18_code"),
    Member<TextToJson, &LiveTail::serial_number>("serial_number"),
    Member<SensorPairToJson, &LiveTail::outside>("outside"),
    Member<SensorPairToJson, &LiveTail::right_side>("right_side"),
    Member<SensorPairToJson, &LiveTail::left_side>("left_side"),
};

}  // namespace

// Takes the value first and the field second, the form Member expects of a converter, so the three
// times can be nested under one key of a larger document.
void RemainingTimesToJson(nlohmann::json& value, const RemainingTimes& times) {
  value = MembersToJson<RemainingTimes>(kRemainingTimesMembers, times);
}

// Assigns a fresh object. To put these members beside others, nest the result under a key or merge
// it with AddMembers; calling this on a filled document would erase it.
void LiveTailToJson(nlohmann::json& value, const LiveTail& tail) {
  value = MembersToJson<LiveTail>(kLiveTailMembers, tail);
}

}  // namespace KqBidi
