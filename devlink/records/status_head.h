// What the status records of the kqv300, kqv6, kqv6pt and kqv6pt_enhance families share: the
// fields that lie at the same offsets in all four (printer state to main firmware, bytes 4-315,
// and the LCD to test-print versions, bytes 320-339), their document members, and the steps from
// a reply payload to a document text.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "command/error.h"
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

// Reads the shared fields. The caller has already checked its family's minimum length, which
// every one of these fields lies below.
void ReadStatusHead(const SequenceRef& record, StatusHead& out);

// Puts the 34 shared members into `object` (an object or null).
void StatusHeadToJson(nlohmann::json& object, const StatusHead& head);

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

// The mist fan filter counter: {"prints_since_last_replaced"} alone, without a time.
void MistFanFilterToJson(nlohmann::json& value, std::uint32_t count);

// A status reply payload to its document text. Main channel: MakeStatusRecord (under 4 bytes:
// 1006) and a non-zero result byte thrown as the error code before any stage; control channel:
// the stages over the payload as it came. A false ok flag throws 1006; the SequenceRef range
// error of a record that ends inside a sensor pair passes through.
template <class Record, class Parse, class ToJson>
std::string FamilyStatusDocument(const SequenceRef& payload, ReplyChannel channel, Parse parse, ToJson to_json) {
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

// A single stage run as a composer: a zeroed record and the stage's result as the ok flag.
template <class Record, bool (*Stage)(const SequenceRef&, Record&)>
Record RunSingleStage(const SequenceRef& record, bool& ok) {
  Record out{};
  ok = Stage(record, out);
  return out;
}

}  // namespace KqBidi
