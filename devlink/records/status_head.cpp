#include "records/status_head.h"

#include "records/converters.h"

namespace KqBidi {

namespace {

using H = StatusHead;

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
// Every family's minimum lies beyond byte 339; the caller has checked it.
constexpr StageLayout<H> kHeadStage{340, kHeadRows};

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

}  // namespace

void ReadStatusHead(const SequenceRef& record, StatusHead& out) {
  // The rows cannot fail on a record that passed the family's length check; on a shorter one
  // they stop at the first field not reached, as every stage does.
  static_cast<void>(RunStage(kHeadStage, record, out));
}

void StatusHeadToJson(nlohmann::json& object, const StatusHead& head) {
  PutMembers<H>(object, kHeadMembers, head);
}

void MistFanFilterToJson(nlohmann::json& value, std::uint32_t count) {
  value = {{"prints_since_last_replaced", count}};
}

}  // namespace KqBidi

namespace KqBidi {

namespace {

constexpr DocumentMember<RemainingTimes> kRemainingTimesMembers[] = {
    Member<NumberToJson<std::int32_t>, &RemainingTimes::white_ink_circulation_time_until_next_run>(
        "white_ink_circulation_time_until_next_run"),
    Member<NumberToJson<std::int32_t>, &RemainingTimes::long_time_maintenance_time_remaining>(
        "long_time_maintenance_time_remaining"),
    Member<NumberToJson<std::int32_t>, &RemainingTimes::printing_time_remaining>("printing_time_remaining"),
};

constexpr DocumentMember<LiveTail> kLiveTailMembers[] = {
    Member<MaintainingStatusToJson, &LiveTail::maintaining_status>("maintaining_status"),
    Member<TextToJson, &LiveTail::digits_18_code>("digits_18_code"),
    Member<TextToJson, &LiveTail::serial_number>("serial_number"),
    Member<SensorPairToJson, &LiveTail::outside>("outside"),
    Member<SensorPairToJson, &LiveTail::right_side>("right_side"),
    Member<SensorPairToJson, &LiveTail::left_side>("left_side"),
};

}  // namespace

void RemainingTimesToJson(nlohmann::json& value, const RemainingTimes& times) {
  value = MembersToJson<RemainingTimes>(kRemainingTimesMembers, times);
}

void LiveTailToJson(nlohmann::json& value, const LiveTail& tail) {
  value = MembersToJson<LiveTail>(kLiveTailMembers, tail);
}

}  // namespace KqBidi
