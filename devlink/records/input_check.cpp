/*
 * Turns an input check reply into a record and the record into a JSON document, both steps driven
 * by one table per reply layout. Each table row ties a payload offset to a document key and a
 * record member, so Decode and ToJson walk the same rows and cannot disagree about which fields
 * exist. The document functions decode, test the result, build the JSON and serialise it in that
 * order, so a payload that is too short is reported before its result code is looked at. Nothing
 * is kept between calls; the tables are constants.
 */
#include "records/input_check.h"

#include <variant>

#include "base/error.h"
#include "records/json_text.h"

namespace KqBidi {

namespace {

// Covers the result at 0-3 and the fields up to offset 15, so Decode can read the result without a
// length test of its own. The full layouts are much longer, 170 bytes for the base one and 121 for
// kqv300; a payload in between is accepted and decoded in part.
constexpr std::uint64_t kMinimumPayload = 16;

// One field of a layout: where it lies, its document key and the record member it fills. The
// member's type gives the field's width.
template <class R>
struct Field {
  // Counted from the first byte of the payload, the result included, which is why the first rows
  // start at 8.
  std::uint64_t offset;
  // Points at a string literal in the tables, so it needs no owner. ToJson uses it unchanged as
  // the object key; a key given twice would leave just the later row's value in the document.
  const char* key;
  // The four alternatives are the widths that ReadField can read. The member pointer picks its
  // alternative by exact type, so changing a member's type in the record also changes how many
  // bytes are read at its offset: head_temperature_color_a_vtemp, a uint16_t, takes bytes 16 and
  // 17.
  std::variant<std::uint8_t R::*, std::uint16_t R::*, std::uint32_t R::*, std::uint64_t R::*> member;
};

// Bytes that no row names, such as 14-15, 40-43 and 80-87, are skipped. Row order has no effect on
// the document, since the JSON object sorts its keys. The ink rows run k, y, c, m, w, while the
// subtank rows begin with sp1 and sp2, so an offset cannot be worked out from another group's
// order.
const Field<InputCheckRecord> kBaseLayout[] = {
    {8, "wiper_color_a", &InputCheckRecord::wiper_color_a},
    {9, "wiper_color_b", &InputCheckRecord::wiper_color_b},
    {10, "wiper_special_a", &InputCheckRecord::wiper_special_a},
    {11, "wiper_special_b", &InputCheckRecord::wiper_special_b},
    {12, "wiper_white_a", &InputCheckRecord::wiper_white_a},
    {13, "wiper_white_b", &InputCheckRecord::wiper_white_b},
    {16, "head_temperature_color_a_vtemp", &InputCheckRecord::head_temperature_color_a_vtemp},
    {18, "head_temperature_color_a_thermo", &InputCheckRecord::head_temperature_color_a_thermo},
    {20, "head_temperature_color_b_vtemp", &InputCheckRecord::head_temperature_color_b_vtemp},
    {22, "head_temperature_color_b_thermo", &InputCheckRecord::head_temperature_color_b_thermo},
    {24, "head_temperature_special_a_vtemp", &InputCheckRecord::head_temperature_special_a_vtemp},
    {26, "head_temperature_special_a_thermo", &InputCheckRecord::head_temperature_special_a_thermo},
    {28, "head_temperature_special_b_vtemp", &InputCheckRecord::head_temperature_special_b_vtemp},
    {30, "head_temperature_special_b_thermo", &InputCheckRecord::head_temperature_special_b_thermo},
    {32, "head_temperature_white_a_vtemp", &InputCheckRecord::head_temperature_white_a_vtemp},
    {34, "head_temperature_white_a_thermo", &InputCheckRecord::head_temperature_white_a_thermo},
    {36, "head_temperature_white_b_vtemp", &InputCheckRecord::head_temperature_white_b_vtemp},
    {38, "head_temperature_white_b_thermo", &InputCheckRecord::head_temperature_white_b_thermo},
    {44, "platen_sensor_obstacle", &InputCheckRecord::platen_sensor_obstacle},
    {45, "platen_sensor_toolow", &InputCheckRecord::platen_sensor_toolow},
    {46, "platen_sensor_origin", &InputCheckRecord::platen_sensor_origin},
    {47, "platen_sensor_lift", &InputCheckRecord::platen_sensor_lift},
    {48, "remaining_ink_ad_k", &InputCheckRecord::remaining_ink_ad_k},
    {52, "remaining_ink_ad_y", &InputCheckRecord::remaining_ink_ad_y},
    {56, "remaining_ink_ad_c", &InputCheckRecord::remaining_ink_ad_c},
    {60, "remaining_ink_ad_m", &InputCheckRecord::remaining_ink_ad_m},
    {64, "remaining_ink_ad_w", &InputCheckRecord::remaining_ink_ad_w},
    {68, "remaining_ink_ad_sp1", &InputCheckRecord::remaining_ink_ad_sp1},
    {72, "remaining_ink_ad_sp2", &InputCheckRecord::remaining_ink_ad_sp2},
    {76, "remaining_ink_ad_wash", &InputCheckRecord::remaining_ink_ad_wash},
    {88, "remaining_ink_cc_k", &InputCheckRecord::remaining_ink_cc_k},
    {92, "remaining_ink_cc_y", &InputCheckRecord::remaining_ink_cc_y},
    {96, "remaining_ink_cc_c", &InputCheckRecord::remaining_ink_cc_c},
    {100, "remaining_ink_cc_m", &InputCheckRecord::remaining_ink_cc_m},
    {104, "remaining_ink_cc_w", &InputCheckRecord::remaining_ink_cc_w},
    {108, "remaining_ink_cc_sp1", &InputCheckRecord::remaining_ink_cc_sp1},
    {112, "remaining_ink_cc_sp2", &InputCheckRecord::remaining_ink_cc_sp2},
    {116, "remaining_ink_cc_wash", &InputCheckRecord::remaining_ink_cc_wash},
    {128, "tank_volume_near_empty_sensor_k", &InputCheckRecord::tank_volume_near_empty_sensor_k},
    {129, "tank_volume_near_empty_sensor_y", &InputCheckRecord::tank_volume_near_empty_sensor_y},
    {130, "tank_volume_near_empty_sensor_c", &InputCheckRecord::tank_volume_near_empty_sensor_c},
    {131, "tank_volume_near_empty_sensor_m", &InputCheckRecord::tank_volume_near_empty_sensor_m},
    {132, "tank_volume_near_empty_sensor_w", &InputCheckRecord::tank_volume_near_empty_sensor_w},
    {133, "tank_volume_near_empty_sensor_sp1", &InputCheckRecord::tank_volume_near_empty_sensor_sp1},
    {134, "tank_volume_near_empty_sensor_sp2", &InputCheckRecord::tank_volume_near_empty_sensor_sp2},
    {135, "tank_volume_near_empty_sensor_wash", &InputCheckRecord::tank_volume_near_empty_sensor_wash},
    {136, "subtank_sp1_full", &InputCheckRecord::subtank_sp1_full},
    {137, "subtank_sp1_empty", &InputCheckRecord::subtank_sp1_empty},
    {138, "subtank_sp2_full", &InputCheckRecord::subtank_sp2_full},
    {139, "subtank_sp2_empty", &InputCheckRecord::subtank_sp2_empty},
    {140, "subtank_k_full", &InputCheckRecord::subtank_k_full},
    {141, "subtank_k_empty", &InputCheckRecord::subtank_k_empty},
    {142, "subtank_y_full", &InputCheckRecord::subtank_y_full},
    {143, "subtank_y_empty", &InputCheckRecord::subtank_y_empty},
    {144, "subtank_c_full", &InputCheckRecord::subtank_c_full},
    {145, "subtank_c_empty", &InputCheckRecord::subtank_c_empty},
    {146, "subtank_m_full", &InputCheckRecord::subtank_m_full},
    {147, "subtank_m_empty", &InputCheckRecord::subtank_m_empty},
    {148, "subtank_w1_full", &InputCheckRecord::subtank_w1_full},
    {149, "subtank_w1_empty", &InputCheckRecord::subtank_w1_empty},
    {150, "subtank_w2_full", &InputCheckRecord::subtank_w2_full},
    {151, "subtank_w2_empty", &InputCheckRecord::subtank_w2_empty},
    {154, "subtank_wash_empty", &InputCheckRecord::subtank_wash_empty},
    {156, "cap_cam_sensor_1", &InputCheckRecord::cap_cam_sensor_1},
    {157, "cap_cam_sensor_2", &InputCheckRecord::cap_cam_sensor_2},
    {158, "water_tank_remaining_sensor_full", &InputCheckRecord::water_tank_remaining_sensor_full},
    {159, "water_tank_remaining_sensor_empty", &InputCheckRecord::water_tank_remaining_sensor_empty},
    {160, "waste_water_tank_sensor_full", &InputCheckRecord::waste_water_tank_sensor_full},
    {161, "waste_water_tank_sensor_exist", &InputCheckRecord::waste_water_tank_sensor_exist},
    {162, "waste_ink_tank_sensor_full", &InputCheckRecord::waste_ink_tank_sensor_full},
    {163, "waste_ink_tank_sensor_exist", &InputCheckRecord::waste_ink_tank_sensor_exist},
    {164, "cover_sensor_top", &InputCheckRecord::cover_sensor_top},
    {165, "cover_sensor_left", &InputCheckRecord::cover_sensor_left},
    {166, "cover_sensor_right", &InputCheckRecord::cover_sensor_right},
    {168, "mist_fan_sensor_left", &InputCheckRecord::mist_fan_sensor_left},
    {169, "mist_fan_sensor_right", &InputCheckRecord::mist_fan_sensor_right},
};

// Shares some keys with the base layout at other offsets: platen_sensor_obstacle is byte 8 here
// and byte 44 there. The two head_info num fields are the only 8-byte ones, at 20-27 and 36-43.
// The key text is what readers of the document look up, so changing one, say carrige_pos, changes
// the output format.
const Field<InputCheckKqv300Record> kKqv300Layout[] = {
    {8, "platen_sensor_obstacle", &InputCheckKqv300Record::platen_sensor_obstacle},
    {9, "platen_sensor_toolow", &InputCheckKqv300Record::platen_sensor_toolow},
    {10, "platen_sensor_origin", &InputCheckKqv300Record::platen_sensor_origin},
    {12, "carrige_pos", &InputCheckKqv300Record::carrige_pos},
    {16, "cover_sensor", &InputCheckKqv300Record::cover_sensor},
    {20, "head_info_color_num", &InputCheckKqv300Record::head_info_color_num},
    {28, "head_info_color_vrating", &InputCheckKqv300Record::head_info_color_vrating},
    {30, "head_temperature_color_vtemp", &InputCheckKqv300Record::head_temperature_color_vtemp},
    {32, "head_temperature_color_thermo", &InputCheckKqv300Record::head_temperature_color_thermo},
    {36, "head_info_white_num", &InputCheckKqv300Record::head_info_white_num},
    {44, "head_info_white_vrating", &InputCheckKqv300Record::head_info_white_vrating},
    {46, "head_temperature_white_vtemp", &InputCheckKqv300Record::head_temperature_white_vtemp},
    {48, "head_temperature_white_thermo", &InputCheckKqv300Record::head_temperature_white_thermo},
    {68, "cartridge_volume_near_empty_sensor_c", &InputCheckKqv300Record::cartridge_volume_near_empty_sensor_c},
    {69, "cartridge_volume_middle_sensor_c", &InputCheckKqv300Record::cartridge_volume_middle_sensor_c},
    {70, "cartridge_exist_sensor_c", &InputCheckKqv300Record::cartridge_exist_sensor_c},
    {72, "cartridge_volume_near_empty_sensor_m", &InputCheckKqv300Record::cartridge_volume_near_empty_sensor_m},
    {73, "cartridge_volume_middle_sensor_m", &InputCheckKqv300Record::cartridge_volume_middle_sensor_m},
    {74, "cartridge_exist_sensor_m", &InputCheckKqv300Record::cartridge_exist_sensor_m},
    {76, "cartridge_volume_near_empty_sensor_y", &InputCheckKqv300Record::cartridge_volume_near_empty_sensor_y},
    {77, "cartridge_volume_middle_sensor_y", &InputCheckKqv300Record::cartridge_volume_middle_sensor_y},
    {78, "cartridge_exist_sensor_y", &InputCheckKqv300Record::cartridge_exist_sensor_y},
    {80, "cartridge_volume_near_empty_sensor_k", &InputCheckKqv300Record::cartridge_volume_near_empty_sensor_k},
    {81, "cartridge_volume_middle_sensor_k", &InputCheckKqv300Record::cartridge_volume_middle_sensor_k},
    {82, "cartridge_exist_sensor_k", &InputCheckKqv300Record::cartridge_exist_sensor_k},
    {84, "cartridge_volume_near_empty_sensor_w", &InputCheckKqv300Record::cartridge_volume_near_empty_sensor_w},
    {85, "cartridge_volume_middle_sensor_w", &InputCheckKqv300Record::cartridge_volume_middle_sensor_w},
    {86, "cartridge_exist_sensor_w", &InputCheckKqv300Record::cartridge_exist_sensor_w},
    {92, "subpouch_c_full", &InputCheckKqv300Record::subpouch_c_full},
    {93, "subpouch_c_empty", &InputCheckKqv300Record::subpouch_c_empty},
    {94, "subpouch_m_full", &InputCheckKqv300Record::subpouch_m_full},
    {95, "subpouch_m_empty", &InputCheckKqv300Record::subpouch_m_empty},
    {96, "subpouch_y_full", &InputCheckKqv300Record::subpouch_y_full},
    {97, "subpouch_y_empty", &InputCheckKqv300Record::subpouch_y_empty},
    {98, "subpouch_k_full", &InputCheckKqv300Record::subpouch_k_full},
    {99, "subpouch_k_empty", &InputCheckKqv300Record::subpouch_k_empty},
    {104, "wash_remaining_sensor", &InputCheckKqv300Record::wash_remaining_sensor},
    {108, "remaining_ink_sensor_c", &InputCheckKqv300Record::remaining_ink_sensor_c},
    {109, "remaining_ink_sensor_m", &InputCheckKqv300Record::remaining_ink_sensor_m},
    {110, "remaining_ink_sensor_y", &InputCheckKqv300Record::remaining_ink_sensor_y},
    {111, "remaining_ink_sensor_k", &InputCheckKqv300Record::remaining_ink_sensor_k},
    {112, "remaining_ink_sensor_w", &InputCheckKqv300Record::remaining_ink_sensor_w},
    {116, "wind_sensor_ad_w", &InputCheckKqv300Record::wind_sensor_ad_w},
    {120, "wind_sensor_judge_w", &InputCheckKqv300Record::wind_sensor_judge_w},
};

// Stops the build when a row is added or lost without the count being changed too. It counts rows
// only: a wrong offset, or a member bound to another member's key, still compiles.
static_assert(std::size(kBaseLayout) == 76);
static_assert(std::size(kKqv300Layout) == 44);

// Reads one big-endian field of T's width. In a 19-byte payload the two-byte field at 18 has one
// byte left, so it gives 0 and not a half-read number; the caller cannot tell that 0 from one the
// printer sent.
template <class T>
T ReadField(const SequenceRef& payload, std::uint64_t offset) {
  const SequenceRef at = ViewAt(payload, offset);
  if (at.size() < sizeof(T)) return 0;  // the field is cut off: it stays 0
  // The sizes exclude one another, so a single return remains for each width in Field's variant.
  // The two bytes 0x01 0x2C give 0x012C, which is 300.
  if constexpr (sizeof(T) == 1) return at[0];
  if constexpr (sizeof(T) == 2) return ReadBigEndian16(at);
  if constexpr (sizeof(T) == 4) return ReadBigEndian32(at);
  if constexpr (sizeof(T) == 8) return ReadBigEndian64(at);
}

// R and N are deduced from the table, so kKqv300Layout yields an InputCheckKqv300Record, and a
// table cannot be paired with the wrong record type.
template <class R, std::size_t N>
R Decode(const SequenceRef& payload, const Field<R> (&layout)[N]) {
  // Comes before any read. An error reply shorter than 16 bytes therefore ends as 1006, and the
  // result code inside it is not seen.
  if (payload.size() < kMinimumPayload) throw Error::BadReply();
  // The member initialisers set everything to 0 here, and a member without a row would keep that
  // value.
  R record;
  // Read outside the table, so it gets no document key; judging it is left to Checked.
  record.result = ReadBigEndian32(payload);
  for (const Field<R>& field : layout) {
    // The lambda is instantiated once per alternative, which turns the width recorded in the row
    // at run time into a type known at compile time.
    std::visit(
        [&](auto member) {
          using T = std::remove_reference_t<decltype(record.*member)>;
          // record.*member is an lvalue, so decltype yields a reference; T has it stripped because
          // ReadField returns a plain integer by value.
          record.*member = ReadField<T>(payload, field.offset);
        },
        field.member);
  }
  return record;
}

// Walks the same rows as Decode, so every field in the table gets its key, a cut-off one with the
// value 0.
template <class R, std::size_t N>
nlohmann::json ToJson(const R& record, const Field<R> (&layout)[N]) {
  nlohmann::json document = nlohmann::json::object();
  for (const Field<R>& field : layout) {
    // Widening to 64 bits gives one unsigned number type for all four member widths and loses
    // nothing of an 8-byte head_info number.
    std::visit([&](auto member) { document[field.key] = static_cast<std::uint64_t>(record.*member); }, field.member);
  }
  return document;
}

// Hands back the reference it was given, so a record can be tested in the middle of an expression.
// In the document functions that record is a temporary that lives to the end of the full
// expression; a reference kept longer would dangle.
template <class R>
const R& Checked(const R& record) {
  // The unsigned result becomes a signed error code with the same bits: 5 is thrown as 5,
  // 0xFFFFFFFF as -1.
  if (record.result != 0) throw Error(static_cast<std::int32_t>(record.result));
  return record;
}

}  // namespace

// Leaves a non-zero result in the record, so a direct caller has to look at it before relying on
// the fields.
InputCheckRecord DecodeInputCheck(const SequenceRef& payload) { return Decode(payload, kBaseLayout); }

InputCheckKqv300Record DecodeInputCheckKqv300(const SequenceRef& payload) { return Decode(payload, kKqv300Layout); }

// Does not look at record.result: a record with a non-zero result still gives the full set of
// keys.
nlohmann::json InputCheckToJson(const InputCheckRecord& record) { return ToJson(record, kBaseLayout); }

nlohmann::json InputCheckKqv300ToJson(const InputCheckKqv300Record& record) { return ToJson(record, kKqv300Layout); }

// Runs from the inside out: the decoder may throw 1006, then Checked may throw the printer's
// result, and JSON is built only when both have passed.
std::string InputCheckDocument(const SequenceRef& payload) {
  return SerializeDocument(InputCheckToJson(Checked(DecodeInputCheck(payload))));
}

// Nothing in this chain tells the two layouts apart, so the caller must pick the function that
// fits the reply item.
std::string InputCheckKqv300Document(const SequenceRef& payload) {
  return SerializeDocument(InputCheckKqv300ToJson(Checked(DecodeInputCheckKqv300(payload))));
}

}  // namespace KqBidi
