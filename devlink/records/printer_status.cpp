/*
 * Decodes the printer status reply by table and writes it as a JSON document. One table maps byte
 * offsets to record fields, a second maps fields to document names, and the two functions below
 * only run them. The result code is the exception: it is read into the record but has no document
 * member, because a non-zero one ends in an Error instead of a document.
 */
#include "records/printer_status.h"

#include "base/error.h"
#include "records/converters.h"
#include "records/json_text.h"
#include "records/stage_engine.h"

namespace KqBidi {

namespace {

using PS = PrinterStatusRecord;

// No field is gated: the record has no minimum length.
constexpr FieldRow<PS> kRows[] = {
    Row<ReadInt32, &PS::result>(0, kNoGate),
    Row<ReadUint8, &PS::machine_type>(4, kNoGate),
    Row<ReadUint8, &PS::optional_equipment>(5, kNoGate),
    Row<ReadUint8, &PS::wiper_sensor_1>(6, kNoGate),
    Row<ReadUint8, &PS::wiper_sensor_2>(7, kNoGate),
    Row<ReadUint8, &PS::white_sensor_1>(8, kNoGate),
    Row<ReadUint8, &PS::white_sensor_4>(9, kNoGate),
    Row<ReadUint8, &PS::white_sensor_3>(10, kNoGate),
    Row<ReadUint8, &PS::white_sensor_2>(11, kNoGate),
    Row<ReadUint8, &PS::black_sensor>(12, kNoGate),
    Row<ReadUint8, &PS::magenta_sensor>(13, kNoGate),
    Row<ReadUint8, &PS::cyan_sensor>(14, kNoGate),
    Row<ReadUint8, &PS::yellow_sensor>(15, kNoGate),
    Row<ReadUint32, &PS::maintenance_parts_error>(16, kNoGate),
    Row<ReadUint32, &PS::maintenance_parts_warning>(20, kNoGate),
    Row<ReadUint32, &PS::lcd_displayed_error_code>(24, kNoGate),
    Row<ReadUint32, &PS::system_status_flag>(28, kNoGate),
};
// The 0 is the minimum length, so together with the ungated rows a short payload is accepted
// rather than rejected.
constexpr StageLayout<PS> kStage{0, kRows};

// The white sensors run 1, 4, 3, 2 because that is their byte order at 8-11; pairing them by
// position with 1, 2, 3, 4 would swap sensors 2 and 4. The sensor names in the document differ
// from the field names, so renaming a field leaves the output unchanged.
constexpr DocumentMember<PS> kMembers[] = {
    Member<NumberToJson<std::uint8_t>, &PS::machine_type>("machine_type"),
    Member<NumberToJson<std::uint8_t>, &PS::optional_equipment>("optional_equipment"),
    Member<NumberToJson<std::uint8_t>, &PS::wiper_sensor_1>("wiper_sensor_1"),
    Member<NumberToJson<std::uint8_t>, &PS::wiper_sensor_2>("wiper_sensor_2"),
    Member<NumberToJson<std::uint8_t>, &PS::white_sensor_1>("inkcartridge_sensor_white_1"),
    Member<NumberToJson<std::uint8_t>, &PS::white_sensor_4>("inkcartridge_sensor_white_4"),
    Member<NumberToJson<std::uint8_t>, &PS::white_sensor_3>("inkcartridge_sensor_white_3"),
    Member<NumberToJson<std::uint8_t>, &PS::white_sensor_2>("inkcartridge_sensor_white_2"),
    Member<NumberToJson<std::uint8_t>, &PS::black_sensor>("inkcartridge_sensor_black"),
    Member<NumberToJson<std::uint8_t>, &PS::magenta_sensor>("inkcartridge_sensor_magenta"),
    Member<NumberToJson<std::uint8_t>, &PS::cyan_sensor>("inkcartridge_sensor_cyan"),
    Member<NumberToJson<std::uint8_t>, &PS::yellow_sensor>("inkcartridge_sensor_yellow"),
    Member<NumberToJson<std::uint32_t>, &PS::maintenance_parts_error>("maintenance_parts_error"),
    Member<NumberToJson<std::uint32_t>, &PS::maintenance_parts_warning>("maintenance_parts_warning"),
    Member<NumberToJson<std::uint32_t>, &PS::lcd_displayed_error_code>("lcd_displayed_error_code"),
    Member<NumberToJson<std::uint32_t>, &PS::system_status_flag>("system_status_flag"),
};

}  // namespace

PrinterStatusRecord DecodePrinterStatus(const SequenceRef& payload) {
  // Value initialization gives the fields a defined start before the stage runs.
  PrinterStatusRecord record{};
  RunStage(kStage, payload, record);  // no minimum and no gate: never fails
  return record;
}

nlohmann::json PrinterStatusToJson(const PrinterStatusRecord& record) { return MembersToJson<PS>(kMembers, record); }

std::string PrinterStatusDocument(const SequenceRef& payload) {
  const PrinterStatusRecord record = DecodePrinterStatus(payload);
  // The printer's own code becomes the error's code. The test comes before serialization, so a
  // failed query never returns text.
  if (record.result != 0) throw Error(record.result);
  return SerializeDocument(PrinterStatusToJson(record));
}

}  // namespace KqBidi
