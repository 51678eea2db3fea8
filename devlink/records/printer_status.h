// The printer status reply (item 0): machine type and options, twelve sensors, the
// maintenance-part error and warning words, the panel's error code and the system status word.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "records/sequence_ref.h"

namespace KqBidi {

struct PrinterStatusRecord {
  std::int32_t result = 0;  // bytes 0-3
  std::uint8_t machine_type = 0;
  std::uint8_t optional_equipment = 0;
  std::uint8_t wiper_sensor_1 = 0;
  std::uint8_t wiper_sensor_2 = 0;
  std::uint8_t white_sensor_1 = 0;  // the white sensors lie 1, 4, 3, 2 on the wire
  std::uint8_t white_sensor_4 = 0;
  std::uint8_t white_sensor_3 = 0;
  std::uint8_t white_sensor_2 = 0;
  std::uint8_t black_sensor = 0;
  std::uint8_t magenta_sensor = 0;
  std::uint8_t cyan_sensor = 0;
  std::uint8_t yellow_sensor = 0;
  std::uint32_t maintenance_parts_error = 0;
  std::uint32_t maintenance_parts_warning = 0;
  std::uint32_t lcd_displayed_error_code = 0;
  std::uint32_t system_status_flag = 0;
};

// Never fails: there is no minimum length, and a field the payload does not reach reads 0.
PrinterStatusRecord DecodePrinterStatus(const SequenceRef& payload);
// The sixteen members, each an unsigned number; the result is not one of them.
nlohmann::json PrinterStatusToJson(const PrinterStatusRecord& record);
inline void to_json(nlohmann::json& value, const PrinterStatusRecord& record) { value = PrinterStatusToJson(record); }

// The query's hand-over: decode, a non-zero result thrown as the error code, the document text.
std::string PrinterStatusDocument(const SequenceRef& payload);

}  // namespace KqBidi
