// The base family's status record (realtime, extended and live stages of one growing layout)
// and its three documents: RealtimeStatus (55 members), RealtimeStatusEx (58) and LiveStatus (64).
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "records/ink.h"
#include "records/sequence_ref.h"
#include "records/status_record.h"
#include "records/status_types.h"

namespace KqBidi {

// Realtime stage: bytes 4-427.
struct RealtimeStatusRecord {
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
  Version maintenance_firmware;
  Version lcd_firmware;
  Version head_firmware;
  Version message_data;
  Version font_data;
  Version test_print_data;
  std::int16_t ink_level_black = 0;
  std::int16_t ink_level_yellow = 0;
  std::int16_t ink_level_cyan = 0;
  std::int16_t ink_level_magenta = 0;
  std::int16_t ink_level_white_12 = 0;
  std::int16_t ink_level_white_34 = 0;
  CounterPair auto_cleaning;
  std::uint32_t white_ink_circulation = 0;  // last maintained at
  std::uint32_t white_ink_refill = 0;       // last maintained at
  CounterPair cap_wiper;
  CounterPair nozzle_guards;
  CounterPair wiper_cleaner_for_color;
  CounterPair wiper_cleaner_for_white;
  std::uint32_t flushing_foam_for_color = 0;  // usages since last replaced
  std::uint32_t flushing_foam_for_white = 0;
  std::uint32_t carriage_speed_adjustment = 0;  // last updated at, and the four below
  std::uint32_t v_rating_setting = 0;
  std::uint32_t firing_adjustment = 0;
  std::uint32_t platen_rolling_adjustment = 0;
  std::uint32_t white_color_alignment = 0;
};

// Extended stage: bytes 428-695.
struct RealtimeStatusExRecord : RealtimeStatusRecord {
  PlatenFlags platen_status{};
  Job current_job;
  Job reserved_job;
};

// Live stage: bytes 696-863.
struct LiveStatusRecord : RealtimeStatusExRecord {
  MaintainingFlags maintaining_status{};
  InkCartridgeStatusRecord ink_cartridges;
  std::string digits_18_code;
  std::string serial_number;
  std::int32_t temperature = 0;
  std::int32_t humidity = 0;
};

// Stage parsers: false when the record is shorter than the stage needs (428, 692 and 860
// bytes). A live record of 856-859 bytes throws the SequenceRef range error.
bool ParseRealtimeStatus(const SequenceRef& record, RealtimeStatusRecord& out);
bool ParseRealtimeStatusEx(const SequenceRef& record, RealtimeStatusExRecord& out);
bool ParseLiveStatus(const SequenceRef& record, LiveStatusRecord& out);

// Composers: a zeroed record, the stages in order while each succeeds; `ok` is the result of the
// last stage run. The record is returned partly filled when a stage failed.
RealtimeStatusExRecord ParseRealtimeStatusExRecord(const SequenceRef& record, bool& ok);
LiveStatusRecord ParseLiveStatusRecord(const SequenceRef& record, bool& ok);

void RealtimeStatusToJson(nlohmann::json& value, const RealtimeStatusRecord& record);
void RealtimeStatusExToJson(nlohmann::json& value, const RealtimeStatusExRecord& record);
void LiveStatusToJson(nlohmann::json& value, const LiveStatusRecord& record);

// The library's conversion hooks: json document = record.
inline void to_json(nlohmann::json& value, const RealtimeStatusRecord& record) { RealtimeStatusToJson(value, record); }
inline void to_json(nlohmann::json& value, const RealtimeStatusExRecord& record) {
  RealtimeStatusExToJson(value, record);
}
inline void to_json(nlohmann::json& value, const LiveStatusRecord& record) { LiveStatusToJson(value, record); }

// A status reply payload to its document text. Main channel: MakeStatusRecord (under 4 bytes:
// 1006), a non-zero result byte thrown as the error code, then the stages over the whole
// payload; control channel: the stages over the payload as it came. A record too short for the
// query's stages throws 1006; the range error of a 856-859 byte live record passes through.
std::string RealtimeStatusDocument(const SequenceRef& payload, ReplyChannel channel);
std::string RealtimeStatusExDocument(const SequenceRef& payload, ReplyChannel channel);
std::string LiveStatusDocument(const SequenceRef& payload, ReplyChannel channel);

}  // namespace KqBidi
