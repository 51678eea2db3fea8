// The input check: the raw readout of the printer's sensors and inputs in one of two reply
// layouts (the base one, reply item 178, and the kqv300 one, reply item 198), decoded into a
// record and given as the InputCheck document, one unsigned number per field.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "records/sequence_ref.h"

namespace KqBidi {

// The base layout table fills the members through member pointers, so their order here is free,
// but their types are not: the type sets how many bytes are read. A new member also needs a table
// row and a raised row count before it is decoded and shown.
struct InputCheckRecord {
  std::uint32_t result = 0;  // bytes 0-3, tested by the command layer
  std::uint8_t wiper_color_a = 0;
  std::uint8_t wiper_color_b = 0;
  std::uint8_t wiper_special_a = 0;
  std::uint8_t wiper_special_b = 0;
  std::uint8_t wiper_white_a = 0;
  std::uint8_t wiper_white_b = 0;
  // Two bytes each, in vtemp and thermo pairs: this one lies at 16-17 and its thermo partner at
  // 18-19.
  std::uint16_t head_temperature_color_a_vtemp = 0;
  std::uint16_t head_temperature_color_a_thermo = 0;
  std::uint16_t head_temperature_color_b_vtemp = 0;
  std::uint16_t head_temperature_color_b_thermo = 0;
  std::uint16_t head_temperature_special_a_vtemp = 0;
  std::uint16_t head_temperature_special_a_thermo = 0;
  std::uint16_t head_temperature_special_b_vtemp = 0;
  std::uint16_t head_temperature_special_b_thermo = 0;
  std::uint16_t head_temperature_white_a_vtemp = 0;
  std::uint16_t head_temperature_white_a_thermo = 0;
  std::uint16_t head_temperature_white_b_vtemp = 0;
  std::uint16_t head_temperature_white_b_thermo = 0;
  std::uint8_t platen_sensor_obstacle = 0;
  std::uint8_t platen_sensor_toolow = 0;
  std::uint8_t platen_sensor_origin = 0;
  std::uint8_t platen_sensor_lift = 0;
  // The eight ad values take four bytes each without gaps, from 48 to 79; the cc values lie from
  // 88 to 119 in the same order.
  std::uint32_t remaining_ink_ad_k = 0;
  std::uint32_t remaining_ink_ad_y = 0;
  std::uint32_t remaining_ink_ad_c = 0;
  std::uint32_t remaining_ink_ad_m = 0;
  std::uint32_t remaining_ink_ad_w = 0;
  std::uint32_t remaining_ink_ad_sp1 = 0;
  std::uint32_t remaining_ink_ad_sp2 = 0;
  std::uint32_t remaining_ink_ad_wash = 0;
  std::uint32_t remaining_ink_cc_k = 0;
  std::uint32_t remaining_ink_cc_y = 0;
  std::uint32_t remaining_ink_cc_c = 0;
  std::uint32_t remaining_ink_cc_m = 0;
  std::uint32_t remaining_ink_cc_w = 0;
  std::uint32_t remaining_ink_cc_sp1 = 0;
  std::uint32_t remaining_ink_cc_sp2 = 0;
  std::uint32_t remaining_ink_cc_wash = 0;
  std::uint8_t tank_volume_near_empty_sensor_k = 0;
  std::uint8_t tank_volume_near_empty_sensor_y = 0;
  std::uint8_t tank_volume_near_empty_sensor_c = 0;
  std::uint8_t tank_volume_near_empty_sensor_m = 0;
  std::uint8_t tank_volume_near_empty_sensor_w = 0;
  std::uint8_t tank_volume_near_empty_sensor_sp1 = 0;
  std::uint8_t tank_volume_near_empty_sensor_sp2 = 0;
  std::uint8_t tank_volume_near_empty_sensor_wash = 0;
  // Kept as the byte that was sent and not reduced to true or false, so a 2 reaches the document
  // as 2.
  std::uint8_t subtank_sp1_full = 0;
  std::uint8_t subtank_sp1_empty = 0;
  std::uint8_t subtank_sp2_full = 0;
  std::uint8_t subtank_sp2_empty = 0;
  std::uint8_t subtank_k_full = 0;
  std::uint8_t subtank_k_empty = 0;
  std::uint8_t subtank_y_full = 0;
  std::uint8_t subtank_y_empty = 0;
  std::uint8_t subtank_c_full = 0;
  std::uint8_t subtank_c_empty = 0;
  std::uint8_t subtank_m_full = 0;
  std::uint8_t subtank_m_empty = 0;
  std::uint8_t subtank_w1_full = 0;
  std::uint8_t subtank_w1_empty = 0;
  std::uint8_t subtank_w2_full = 0;
  std::uint8_t subtank_w2_empty = 0;
  // The wash subtank has an empty byte, at 154, but no full one.
  std::uint8_t subtank_wash_empty = 0;
  std::uint8_t cap_cam_sensor_1 = 0;
  std::uint8_t cap_cam_sensor_2 = 0;
  std::uint8_t water_tank_remaining_sensor_full = 0;
  std::uint8_t water_tank_remaining_sensor_empty = 0;
  std::uint8_t waste_water_tank_sensor_full = 0;
  std::uint8_t waste_water_tank_sensor_exist = 0;
  std::uint8_t waste_ink_tank_sensor_full = 0;
  std::uint8_t waste_ink_tank_sensor_exist = 0;
  std::uint8_t cover_sensor_top = 0;
  std::uint8_t cover_sensor_left = 0;
  std::uint8_t cover_sensor_right = 0;
  std::uint8_t mist_fan_sensor_left = 0;
  std::uint8_t mist_fan_sensor_right = 0;
};

// Shares member names such as platen_sensor_origin with the base record, but not their offsets.
// The two are separate types with separate tables, so neither can be passed where the other is
// expected.
struct InputCheckKqv300Record {
  std::uint32_t result = 0;  // bytes 0-3, tested by the command layer
  std::uint8_t platen_sensor_obstacle = 0;
  std::uint8_t platen_sensor_toolow = 0;
  std::uint8_t platen_sensor_origin = 0;
  // Takes bytes 12-15, which makes it the last field that the shortest accepted payload of 16
  // bytes still holds in full.
  std::uint32_t carrige_pos = 0;
  std::uint8_t cover_sensor = 0;
  // Takes bytes 20-27. It is written as an exact JSON integer, but a reader that holds numbers as
  // doubles rounds values above 2^53.
  std::uint64_t head_info_color_num = 0;
  std::uint8_t head_info_color_vrating = 0;
  std::uint16_t head_temperature_color_vtemp = 0;
  std::uint16_t head_temperature_color_thermo = 0;
  std::uint64_t head_info_white_num = 0;
  std::uint8_t head_info_white_vrating = 0;
  std::uint16_t head_temperature_white_vtemp = 0;
  std::uint16_t head_temperature_white_thermo = 0;
  // Each colour's three sensors sit in a four-byte group whose last byte is not read: c at 68-70,
  // m at 72-74, and so on to w at 84-86.
  std::uint8_t cartridge_volume_near_empty_sensor_c = 0;
  std::uint8_t cartridge_volume_middle_sensor_c = 0;
  std::uint8_t cartridge_exist_sensor_c = 0;
  std::uint8_t cartridge_volume_near_empty_sensor_m = 0;
  std::uint8_t cartridge_volume_middle_sensor_m = 0;
  std::uint8_t cartridge_exist_sensor_m = 0;
  std::uint8_t cartridge_volume_near_empty_sensor_y = 0;
  std::uint8_t cartridge_volume_middle_sensor_y = 0;
  std::uint8_t cartridge_exist_sensor_y = 0;
  std::uint8_t cartridge_volume_near_empty_sensor_k = 0;
  std::uint8_t cartridge_volume_middle_sensor_k = 0;
  std::uint8_t cartridge_exist_sensor_k = 0;
  std::uint8_t cartridge_volume_near_empty_sensor_w = 0;
  std::uint8_t cartridge_volume_middle_sensor_w = 0;
  std::uint8_t cartridge_exist_sensor_w = 0;
  std::uint8_t subpouch_c_full = 0;
  std::uint8_t subpouch_c_empty = 0;
  std::uint8_t subpouch_m_full = 0;
  std::uint8_t subpouch_m_empty = 0;
  std::uint8_t subpouch_y_full = 0;
  std::uint8_t subpouch_y_empty = 0;
  std::uint8_t subpouch_k_full = 0;
  std::uint8_t subpouch_k_empty = 0;
  std::uint8_t wash_remaining_sensor = 0;
  // The members stand in the order k, y, c, m, w, while the bytes from 108 on come as c, m, y, k,
  // w. The table binds each byte by name; copying the bytes into these members in sequence would
  // mix up the colours.
  std::uint8_t remaining_ink_sensor_k = 0;
  std::uint8_t remaining_ink_sensor_y = 0;
  std::uint8_t remaining_ink_sensor_c = 0;
  std::uint8_t remaining_ink_sensor_m = 0;
  std::uint8_t remaining_ink_sensor_w = 0;
  // Takes bytes 116-119, so a payload of 118 bytes leaves it 0.
  std::uint32_t wind_sensor_ad_w = 0;
  std::uint8_t wind_sensor_judge_w = 0;
};

// A payload under 16 bytes throws Error 1006. Every field is read only when all its bytes lie
// inside the payload; a field that the payload cuts off stays 0. The result is not tested.
InputCheckRecord DecodeInputCheck(const SequenceRef& payload);
// This layout is complete at 121 bytes. With 110 bytes, remaining_ink_sensor_m at 109 is read
// while remaining_ink_sensor_y at 110 stays 0, and the record does not show where the payload
// ended.
InputCheckKqv300Record DecodeInputCheckKqv300(const SequenceRef& payload);

// The InputCheck documents: exactly the layout's keys (76 and 44), each an unsigned number.
nlohmann::json InputCheckToJson(const InputCheckRecord& record);
// A short payload does not shorten the document: cut-off fields keep their keys and show 0.
nlohmann::json InputCheckKqv300ToJson(const InputCheckKqv300Record& record);
// Lets the JSON library convert a record implicitly. It finds this overload by argument-dependent
// lookup, so the function must stay in the record's namespace. Whatever the value held before is
// replaced.
inline void to_json(nlohmann::json& value, const InputCheckRecord& record) { value = InputCheckToJson(record); }
inline void to_json(nlohmann::json& value, const InputCheckKqv300Record& record) {
  value = InputCheckKqv300ToJson(record);
}

// The command layer's hand-over: decode, a non-zero result thrown as the error code, then the
// serialised document.
std::string InputCheckDocument(const SequenceRef& payload);
// Takes no ReplyChannel, unlike the ink and kqv300 status documents: a non-zero result is thrown
// whichever way the reply came.
std::string InputCheckKqv300Document(const SequenceRef& payload);

}  // namespace KqBidi
