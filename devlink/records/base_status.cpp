#include "records/base_status.h"

#include "command/error.h"
#include "records/converters.h"
#include "records/json_text.h"
#include "records/stage_engine.h"

namespace KqBidi {

namespace {

using RT = RealtimeStatusRecord;
using EX = RealtimeStatusExRecord;
using LV = LiveStatusRecord;

constexpr std::array<std::int8_t, 7> kPrinterStateBits = {0, 1, 2, 3, 4, 5, 6};
constexpr std::array<std::int8_t, 6> kPlatenBits = {kWordIsZero, 0, 1, 2, 3, 4};
constexpr std::array<std::int8_t, 7> kMaintainingBits = {kWordIsNonZero, 0, 1, 2, 3, 4, 5};

inline void ReadCartridgeSlot(const SequenceRef& r, std::uint32_t offset, InkCartridgeEntry& entry) {
  entry = ReadInkCartridgeEntry(ViewAt(r, offset));
}

// Realtime stage. The auto-cleaning pair sends its count first; the cap-wiper, nozzle-guard and
// wiper-cleaner pairs send their time first.
constexpr FieldRow<RT> kRealtimeRows[] = {
    Row<ReadFlags<4, kPrinterStateBits>, &RT::printer_state>(4),
    Row<ReadCodeList, &RT::errors_fatal>(8),
    Row<ReadCodeList, &RT::errors_fatal_2>(48),
    Row<ReadCodeList, &RT::errors_usual>(88),
    Row<ReadCodeList, &RT::errors_wait_ok>(128),
    Row<ReadCodeList, &RT::errors_wait_ok_2>(168),
    Row<ReadCodeList, &RT::warnings>(208),
    Row<ReadUint8, &RT::print_direction>(248),
    Row<ReadUint8, &RT::backlight>(249),
    Row<ReadUint8, &RT::screen_timeout>(250),
    Row<ReadUint8, &RT::menu_timeout>(251),
    Row<ReadUint8, &RT::speaker_volume>(252),
    Row<ReadUint8, &RT::temperature_unit>(253),
    Row<ReadBool, &RT::low_temperature_mode>(254),
    Row<ReadUint8, &RT::auto_cleaning_setting>(255),
    Row<ReadUint8, &RT::auto_cleaning_start_timing>(256),
    Row<ReadUint8, &RT::flushing_interval>(257),
    Row<ReadUint8, &RT::flushing_volume>(258),
    Row<ReadBool, &RT::auto_job_delete>(259),
    Row<ReadBool, &RT::receiving_print>(260),
    Row<ReadBool, &RT::print_button>(261),
    Row<ReadBool, &RT::menu_operation_locked>(262),
    Row<ReadBool, &RT::dhcp>(263),
    Row<ReadText<32>, &RT::hostname>(264),
    Row<ReadAddress, &RT::ip_address>(296),
    Row<ReadAddress, &RT::subnet_mask>(300),
    Row<ReadAddress, &RT::default_gateway>(304),
    Row<ReadUint32, &RT::total_prints>(308),
    Row<ReadVersionField, &RT::main_firmware>(312),
    Row<ReadVersionField, &RT::maintenance_firmware>(316),
    Row<ReadVersionField, &RT::lcd_firmware>(320),
    Row<ReadVersionField, &RT::head_firmware>(324),
    Row<ReadVersionField, &RT::message_data>(328),
    Row<ReadVersionField, &RT::font_data>(332),
    Row<ReadVersionField, &RT::test_print_data>(336),
    Row<ReadInt16, &RT::ink_level_black>(340),
    Row<ReadInt16, &RT::ink_level_yellow>(342),
    Row<ReadInt16, &RT::ink_level_cyan>(344),
    Row<ReadInt16, &RT::ink_level_magenta>(346),
    Row<ReadInt16, &RT::ink_level_white_12>(348),
    Row<ReadInt16, &RT::ink_level_white_34>(350),
    Row<ReadUint32, &RT::auto_cleaning, &CounterPair::count>(352),
    Row<ReadUint32, &RT::auto_cleaning, &CounterPair::time>(356),
    Row<ReadUint32, &RT::white_ink_circulation>(360),
    Row<ReadUint32, &RT::white_ink_refill>(364),
    Row<ReadUint32, &RT::cap_wiper, &CounterPair::time>(368),
    Row<ReadUint32, &RT::cap_wiper, &CounterPair::count>(372),
    Row<ReadUint32, &RT::nozzle_guards, &CounterPair::time>(376),
    Row<ReadUint32, &RT::nozzle_guards, &CounterPair::count>(380),
    Row<ReadUint32, &RT::wiper_cleaner_for_color, &CounterPair::time>(384),
    Row<ReadUint32, &RT::wiper_cleaner_for_color, &CounterPair::count>(388),
    Row<ReadUint32, &RT::wiper_cleaner_for_white, &CounterPair::time>(392),
    Row<ReadUint32, &RT::wiper_cleaner_for_white, &CounterPair::count>(396),
    Row<ReadUint32, &RT::flushing_foam_for_color>(400),
    Row<ReadUint32, &RT::flushing_foam_for_white>(404),
    Row<ReadUint32, &RT::carriage_speed_adjustment>(408),
    Row<ReadUint32, &RT::v_rating_setting>(412),
    Row<ReadUint32, &RT::firing_adjustment>(416),
    Row<ReadUint32, &RT::platen_rolling_adjustment>(420),
    Row<ReadUint32, &RT::white_color_alignment>(424),
};
constexpr StageLayout<RT> kRealtimeStage{428, kRealtimeRows};

// Extended stage: every field checks that the record reaches its first byte; the reserved job's
// id reads 0 from a record of 692-695 bytes.
constexpr FieldRow<EX> kExtendedRows[] = {
    Row<ReadFlags<4, kPlatenBits>, &EX::platen_status>(428),
    Row<ReadText<128>, &EX::current_job, &Job::name>(432),
    Row<ReadUint32, &EX::current_job, &Job::id>(560),
    Row<ReadText<128>, &EX::reserved_job, &Job::name>(564),
    Row<ReadUint32, &EX::reserved_job, &Job::id>(692),
};
constexpr StageLayout<EX> kExtendedStage{428, kExtendedRows};

// Live stage: the six cartridge slots share one check at 704; the humidity is reached through
// SequenceRef::substr, so a record of 856-859 bytes throws its range error.
constexpr FieldRow<LV> kLiveRows[] = {
    Row<ReadFlags<8, kMaintainingBits>, &LV::maintaining_status>(696),
    Row<ReadCartridgeSlot, &LV::ink_cartridges, &InkCartridgeStatusRecord::black>(704, 704),
    Row<ReadCartridgeSlot, &LV::ink_cartridges, &InkCartridgeStatusRecord::yellow>(724, 704),
    Row<ReadCartridgeSlot, &LV::ink_cartridges, &InkCartridgeStatusRecord::cyan>(744, 704),
    Row<ReadCartridgeSlot, &LV::ink_cartridges, &InkCartridgeStatusRecord::magenta>(764, 704),
    Row<ReadCartridgeSlot, &LV::ink_cartridges, &InkCartridgeStatusRecord::white12>(784, 704),
    Row<ReadCartridgeSlot, &LV::ink_cartridges, &InkCartridgeStatusRecord::white34>(804, 704),
    Row<ReadText<20>, &LV::digits_18_code>(824),
    Row<ReadText<12>, &LV::serial_number>(844),
    Row<ReadInt32, &LV::temperature>(856),
    Row<ReadSubstrInt32, &LV::humidity>(860, kNoGate),
};
constexpr StageLayout<LV> kLiveStage{696, kLiveRows};

constexpr DocumentMember<RT> kRealtimeMembers[] = {
    Member<PrinterStateToJson, &RT::printer_state>("printer_status"),
    Member<ErrorListToJson, &RT::errors_fatal>("errors_fatal"),
    Member<ErrorListToJson, &RT::errors_fatal_2>("errors_fatal_2"),
    Member<ErrorListToJson, &RT::errors_usual>("errors_usual"),
    Member<ErrorListToJson, &RT::errors_wait_ok>("errors_wait_ok"),
    Member<ErrorListToJson, &RT::errors_wait_ok_2>("errors_wait_ok_2"),
    Member<ErrorListToJson, &RT::warnings>("warnings"),
    Member<PrintDirectionToJson, &RT::print_direction>("print_direction"),
    Member<NumberToJson<std::uint8_t>, &RT::backlight>("backlight"),
    Member<ScreenTimeoutToJson, &RT::screen_timeout>("screen_timeout"),
    Member<MenuTimeoutToJson, &RT::menu_timeout>("menu_timeout"),
    Member<NumberToJson<std::uint8_t>, &RT::speaker_volume>("speaker_volume"),
    Member<TemperatureUnitToJson, &RT::temperature_unit>("temperature_in"),
    Member<BooleanToJson, &RT::low_temperature_mode>("low_temperature_mode_enabled"),
    Member<NumberToJson<std::uint8_t>, &RT::auto_cleaning_setting>("auto_cleaning_setting"),
    Member<AutoCleaningStartTimingToJson, &RT::auto_cleaning_start_timing>("auto_cleaning_start_timing"),
    Member<NumberToJson<std::uint8_t>, &RT::flushing_interval>("flushing_interval"),
    Member<NumberToJson<std::uint8_t>, &RT::flushing_volume>("flushing_volume"),
    Member<BooleanToJson, &RT::auto_job_delete>("auto_job_delete_enabled"),
    Member<BooleanToJson, &RT::receiving_print>("receiving_print_enabled"),
    Member<BooleanToJson, &RT::print_button>("print_button_enabled"),
    Member<BooleanToJson, &RT::menu_operation_locked>("menu_operation_locked"),
    Member<BooleanToJson, &RT::dhcp>("dhcp_enabled"),
    Member<TextToJson, &RT::hostname>("hostname"),
    Member<Ipv4ToJson, &RT::ip_address>("ip_address"),
    Member<Ipv4ToJson, &RT::subnet_mask>("subnet_mask"),
    Member<Ipv4ToJson, &RT::default_gateway>("default_gateway"),
    Member<NumberToJson<std::uint32_t>, &RT::total_prints>("total_prints"),
    Member<VersionToJson, &RT::main_firmware>("main_firmware_version"),
    Member<VersionToJson, &RT::maintenance_firmware>("maintenance_firmware_version"),
    Member<VersionToJson, &RT::lcd_firmware>("lcd_firmware_version"),
    Member<VersionToJson, &RT::head_firmware>("head_firmware_version"),
    Member<VersionToJson, &RT::message_data>("message_data_version"),
    Member<VersionToJson, &RT::font_data>("font_data_version"),
    Member<VersionToJson, &RT::test_print_data>("test_print_data_version"),
    Member<InkLevelToJson, &RT::ink_level_black>("ink_level_black"),
    Member<InkLevelToJson, &RT::ink_level_yellow>("ink_level_yellow"),
    Member<InkLevelToJson, &RT::ink_level_cyan>("ink_level_cyan"),
    Member<InkLevelToJson, &RT::ink_level_magenta>("ink_level_magenta"),
    Member<InkLevelToJson, &RT::ink_level_white_12>("ink_level_white_12"),
    Member<InkLevelToJson, &RT::ink_level_white_34>("ink_level_white_34"),
    Member<MaintainedCounterToJson, &RT::auto_cleaning>("auto_cleaning"),
    Member<LastMaintainedToJson, &RT::white_ink_circulation>("white_ink_circulation"),
    Member<LastMaintainedToJson, &RT::white_ink_refill>("white_ink_refill"),
    Member<CleanedCounterToJson, &RT::cap_wiper>("cap_wiper"),
    Member<CleanedCounterToJson, &RT::nozzle_guards>("nozzle_guards"),
    Member<UsageCounterToJson, &RT::wiper_cleaner_for_color>("wiper_cleaner_for_color"),
    Member<UsageCounterToJson, &RT::wiper_cleaner_for_white>("wiper_cleaner_for_white"),
    Member<UsagesSinceReplacedToJson, &RT::flushing_foam_for_color>("flushing_foam_for_color"),
    Member<UsagesSinceReplacedToJson, &RT::flushing_foam_for_white>("flushing_foam_for_white"),
    Member<LastUpdatedToJson, &RT::carriage_speed_adjustment>("carriage_speed_adjustment"),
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
    Member<InkCartridgeStatusToJson, &LV::ink_cartridges>("ink_cartridge_status"),
    Member<TextToJson, &LV::digits_18_code>("digits_18_code"),
    Member<TextToJson, &LV::serial_number>("serial_number"),
    Member<NumberToJson<std::int32_t>, &LV::temperature>("temperature"),
    Member<NumberToJson<std::int32_t>, &LV::humidity>("humidity"),
};

// Steps shared by the three queries: the result test on the main channel, the stages, 1006 when
// the record is too short, the document and its text.
template <class Record, class Parse, class ToJson>
std::string StatusDocument(const SequenceRef& payload, ReplyChannel channel, Parse parse, ToJson to_json) {
  StatusRecord status;
  SequenceRef record = payload;
  if (channel == ReplyChannel::kMain) {
    status = CheckedStatusRecord(payload);
    record = SequenceRef(status.bytes);
  }
  bool ok = false;
  const Record decoded = parse(record, ok);
  if (!ok) throw Error::BadReply();
  nlohmann::json document;
  to_json(document, decoded);
  return SerializeDocument(document);
}

}  // namespace

bool ParseRealtimeStatus(const SequenceRef& record, RealtimeStatusRecord& out) {
  return RunStage(kRealtimeStage, record, out);
}

bool ParseRealtimeStatusEx(const SequenceRef& record, RealtimeStatusExRecord& out) {
  return RunStage(kExtendedStage, record, out);
}

bool ParseLiveStatus(const SequenceRef& record, LiveStatusRecord& out) { return RunStage(kLiveStage, record, out); }

RealtimeStatusExRecord ParseRealtimeStatusExRecord(const SequenceRef& record, bool& ok) {
  RealtimeStatusExRecord out{};
  ok = ParseRealtimeStatus(record, out);
  if (ok) ok = ParseRealtimeStatusEx(record, out);
  return out;
}

LiveStatusRecord ParseLiveStatusRecord(const SequenceRef& record, bool& ok) {
  LiveStatusRecord out{};
  ok = ParseRealtimeStatus(record, out);
  if (ok) ok = ParseRealtimeStatusEx(record, out);
  if (ok) ok = ParseLiveStatus(record, out);
  return out;
}

void RealtimeStatusToJson(nlohmann::json& value, const RealtimeStatusRecord& record) {
  value = MembersToJson<RT>(kRealtimeMembers, record);
}

void RealtimeStatusExToJson(nlohmann::json& value, const RealtimeStatusExRecord& record) {
  RealtimeStatusToJson(value, record);
  AddMembers(value, MembersToJson<EX>(kExtendedMembers, record));
}

void LiveStatusToJson(nlohmann::json& value, const LiveStatusRecord& record) {
  RealtimeStatusExToJson(value, record);
  AddMembers(value, MembersToJson<LV>(kLiveMembers, record));
}

std::string RealtimeStatusDocument(const SequenceRef& payload, ReplyChannel channel) {
  return StatusDocument<RealtimeStatusRecord>(
      payload, channel,
      [](const SequenceRef& record, bool& ok) {
        RealtimeStatusRecord out{};
        ok = ParseRealtimeStatus(record, out);
        return out;
      },
      RealtimeStatusToJson);
}

std::string RealtimeStatusExDocument(const SequenceRef& payload, ReplyChannel channel) {
  return StatusDocument<RealtimeStatusExRecord>(payload, channel, ParseRealtimeStatusExRecord,
                                                RealtimeStatusExToJson);
}

std::string LiveStatusDocument(const SequenceRef& payload, ReplyChannel channel) {
  return StatusDocument<LiveStatusRecord>(payload, channel, ParseLiveStatusRecord, LiveStatusToJson);
}

}  // namespace KqBidi
