// The input-check documents of both layouts: fields read only when wholly inside the payload,
// numbers never booleans, the result and short payloads, and the two fetch exports over
// loopback against the printer emulator.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "devlink/devlink.h"
#include "loopback_fixture.h"
#include "platform/host.h"
#include "platform/snmp.h"
#include "records/input_check.h"
#include "testkit/emulator.h"
#include "testkit/hostroot.h"

namespace {

using nlohmann::json;
using Bytes = std::vector<std::uint8_t>;

// Byte i holds i, so every field's value can be written down from its offset.
Bytes Counting(std::size_t size) {
  // Sizes used here stay at or below 170, so no value wraps at 256 and each byte still names its
  // own offset.
  Bytes b(size);
  for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<std::uint8_t>(i);
  // The first four bytes are the result word, so clearing them gives a result of 0. The writes are
  // unconditional, so size must be at least 4.
  b[0] = b[1] = b[2] = b[3] = 0;
  return b;
}

// Decodes and converts directly, without InputCheckDocument, which would throw on a non-zero
// result.
json Base(const Bytes& payload) { return KqBidi::InputCheckToJson(KqBidi::DecodeInputCheck(payload)); }
json Kqv300(const Bytes& payload) { return KqBidi::InputCheckKqv300ToJson(KqBidi::DecodeInputCheckKqv300(payload)); }

TEST(InputCheck, BaseLayoutFields) {
  const json full = Base(Counting(170));
  // The member count does not depend on the payload length: the 16-byte payload further down must
  // give 76 members too.
  ASSERT_EQ(full.size(), 76u);
  // A one-byte field is expected to equal its offset. Wider fields are big-endian:
  // remaining_ink_ad_k covers bytes 48 to 51, hence 0x30313233, and a two-byte field at offset 16
  // reads 0x1011.
  struct Case {
    const char* key;
    std::uint64_t value;
  } cases[] = {
      {"wiper_color_a", 8},
      {"wiper_white_b", 13},
      {"head_temperature_color_a_vtemp", 0x1011},
      {"head_temperature_white_b_thermo", 0x2627},
      {"platen_sensor_obstacle", 44},
      {"platen_sensor_lift", 47},
      {"remaining_ink_ad_k", 0x30313233},
      {"remaining_ink_ad_wash", 0x4C4D4E4F},
      {"remaining_ink_cc_k", 0x58595A5B},
      {"remaining_ink_cc_wash", 0x74757677},
      {"tank_volume_near_empty_sensor_k", 128},
      {"tank_volume_near_empty_sensor_wash", 135},
      {"subtank_sp1_full", 136},
      {"subtank_w2_empty", 151},
      {"subtank_wash_empty", 154},
      {"cap_cam_sensor_1", 156},
      {"water_tank_remaining_sensor_empty", 159},
      {"waste_ink_tank_sensor_exist", 163},
      {"cover_sensor_top", 164},
      {"cover_sensor_right", 166},
      {"mist_fan_sensor_left", 168},
      {"mist_fan_sensor_right", 169},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    ASSERT_TRUE(full.contains(c.key));
    // The kind is checked apart from the value, because get would also convert a signed or
    // floating number without complaint.
    EXPECT_TRUE(full.at(c.key).is_number_unsigned());
    EXPECT_EQ(full.at(c.key).get<std::uint64_t>(), c.value);
  }

  // 169 bytes: the last field is cut off and stays 0.
  const json cut = Base(Counting(169));
  EXPECT_EQ(cut.at("mist_fan_sensor_right"), 0);
  EXPECT_EQ(cut.at("mist_fan_sensor_left"), 168);
  // 50 bytes: byte 47 is read, bytes 48-51 are not all there.
  const json fifty = Base(Counting(50));
  EXPECT_EQ(fifty.at("platen_sensor_lift"), 47);
  // Two of the four bytes are present, yet the field must be 0 and not a partial 0x3031.
  EXPECT_EQ(fifty.at("remaining_ink_ad_k"), 0);
  // 16 bytes: the wipers, and zeros everywhere else.
  const json sixteen = Base(Counting(16));
  ASSERT_EQ(sixteen.size(), 76u);
  std::uint64_t sum = 0;
  // All values are unsigned, so nothing can cancel out: a single stray byte in another field would
  // push the sum above 63. Bytes 14 and 15 are in the payload but belong to no field, or the sum
  // would be 92.
  for (const auto& [key, value] : sixteen.items()) sum += value.get<std::uint64_t>();
  EXPECT_EQ(sum, 8u + 9 + 10 + 11 + 12 + 13);
  // The sum alone cannot tell two swapped wipers apart, so one of them is checked by name.
  EXPECT_EQ(sixteen.at("wiper_special_b"), 11);
}

TEST(InputCheck, Kqv300LayoutFields) {
  const json full = Kqv300(Counting(121));
  ASSERT_EQ(full.size(), 44u);
  // Offsets differ from the base layout: platen_sensor_obstacle is at 8 here and at 44 there. Wide
  // fields are big-endian again, with head_info_color_num taking the eight bytes from 20 to 27.
  struct Case {
    const char* key;
    std::uint64_t value;
  } cases[] = {
      {"platen_sensor_obstacle", 8},
      {"platen_sensor_origin", 10},
      {"carrige_pos", 0x0C0D0E0F},
      {"cover_sensor", 16},
      {"head_info_color_num", 0x1415161718191A1BULL},
      {"head_info_color_vrating", 28},
      {"head_temperature_color_vtemp", 0x1E1F},
      {"head_temperature_color_thermo", 0x2021},
      {"head_info_white_num", 0x2425262728292A2BULL},
      {"head_info_white_vrating", 44},
      {"head_temperature_white_thermo", 0x3031},
      {"cartridge_volume_near_empty_sensor_c", 68},
      {"cartridge_exist_sensor_w", 86},
      {"subpouch_c_full", 92},
      {"subpouch_k_empty", 99},
      {"wash_remaining_sensor", 104},
      {"remaining_ink_sensor_c", 108},
      {"remaining_ink_sensor_k", 111},
      {"remaining_ink_sensor_w", 112},
      {"wind_sensor_ad_w", 0x74757677},
      {"wind_sensor_judge_w", 120},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    ASSERT_TRUE(full.contains(c.key));
    EXPECT_EQ(full.at(c.key).get<std::uint64_t>(), c.value);
  }
  // A 64-bit field is read whole or not at all.
  EXPECT_EQ(Kqv300(Counting(27)).at("head_info_color_num"), 0);
  // The field ends at offset 27, so 28 bytes is the shortest payload that holds it.
  EXPECT_EQ(Kqv300(Counting(28)).at("head_info_color_num").get<std::uint64_t>(), 0x1415161718191A1BULL);

  // The remaining-ink sensors on the wire are cyan, magenta, yellow, black.
  Bytes ink(121, 0);
  // Four different values make any swap between two colours visible, first in the record and then,
  // for yellow, in the document.
  ink[108] = 1;
  ink[109] = 2;
  ink[110] = 3;
  ink[111] = 4;
  const KqBidi::InputCheckKqv300Record r = KqBidi::DecodeInputCheckKqv300(ink);
  EXPECT_EQ(r.remaining_ink_sensor_c, 1);
  EXPECT_EQ(r.remaining_ink_sensor_m, 2);
  EXPECT_EQ(r.remaining_ink_sensor_y, 3);
  EXPECT_EQ(r.remaining_ink_sensor_k, 4);
  const json doc = KqBidi::InputCheckKqv300ToJson(r);
  EXPECT_EQ(doc.at("remaining_ink_sensor_y"), 3);
}

TEST(InputCheck, ShortPayloadsAndResults) {
  // An empty payload, the result word alone, and one byte below the 16-byte minimum that both
  // decoders demand.
  for (std::size_t size : {0u, 4u, 15u}) {
    SCOPED_TRACE(size);
    EXPECT_THROW(KqBidi::DecodeInputCheck(Bytes(size, 0)), KqBidi::Error);
    EXPECT_THROW(KqBidi::DecodeInputCheckKqv300(Bytes(size, 0)), KqBidi::Error);
  }
  // Sixteen bytes pass the length check, so only the result can make this payload fail.
  Bytes failed(16, 0);
  failed[3] = 5;
  EXPECT_EQ(KqBidi::DecodeInputCheck(failed).result, 5u);  // the decoder does not test it
  // A plain EXPECT_THROW could not look at the code, which must be the printer's own result and
  // not a general error number.
  try {
    KqBidi::InputCheckDocument(failed);
    ADD_FAILURE() << "no error";
  } catch (const KqBidi::Error& e) {
    EXPECT_EQ(e.code(), 5);
  }
  // A sensor byte of 2 stays the number 2.
  Bytes sensor(170, 0);
  // Offset 164 is cover_sensor_top. The value 2 would be lost if the field passed through a
  // boolean.
  sensor[164] = 2;
  const json doc = json::parse(KqBidi::InputCheckDocument(sensor));
  EXPECT_TRUE(doc.at("cover_sensor_top").is_number());
  EXPECT_EQ(doc.at("cover_sensor_top"), 2);
}

class DevlinkInputCheck : public devlink_test::LoopbackTest {};

TEST_F(DevlinkInputCheck, FetchesOverLoopback) {
  kq::testkit::PrinterEmulator printer("127.0.0.238");
  // The device id is set first so that it is in place when the printer is opened.
  printer.SetDeviceId(devlink_test::kKqv600DeviceId);
  kqbidi_printer_tag* p = kqbidi_open_network_printer("127.0.0.238", nullptr);
  ASSERT_NE(p, nullptr);
  using Fetch = const char* (*)(kqbidi_printer_tag*, int32_t, kqbidi_error_tag*);
  // One row for each export. The same code serves as the request item and as the expected reply
  // item, and size is the full length of that layout.
  struct Row {
    const char* name;
    Fetch fetch;
    std::uint16_t code;
    std::size_t size;
    std::size_t members;
    const char* probe;  // a byte-wide field at offset 8
  } rows[] = {{"input_check", devlink_fetch_input_check, 178, 170, 76, "wiper_color_a"},
              {"input_check_kqv300", devlink_fetch_input_check_kqv300, 198, 121, 44, "platen_sensor_obstacle"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Bytes payload(row.size, 0);
    // The rest of the payload stays zero, which includes the result word, so the fetch succeeds
    // and only the probe field reads 42.
    payload[8] = 0x2A;
    printer.Answer(row.code, row.code, payload);
    // The odd starting values show that the export really writes the error on success as well.
    kqbidi_error_tag error{-7, "x"};
    // 258 is 0x102. Only its low byte, 2, may appear in the request checked below.
    const char* text = row.fetch(p, 258, &error);
    ASSERT_NE(text, nullptr) << error.code;
    EXPECT_EQ(error.code, 0);
    const json doc = json::parse(text);
    // The parsed document holds its own copy, so the text can be released before the checks.
    devlink_free_string(text);
    EXPECT_EQ(doc.size(), row.members);
    EXPECT_EQ(doc.at(row.probe), 42);
    // The request: the item alone, the selector's low byte, seven zeros.
    const auto request = printer.Requests().back().request;
    ASSERT_TRUE(request.has_value());
    ASSERT_EQ(request->items.size(), 1u);
    EXPECT_EQ(request->items[0].code, row.code);
    EXPECT_EQ(request->items[0].payload, (Bytes{2, 0, 0, 0, 0, 0, 0, 0}));

    // Three ways to fail: a reply one byte too short, a non-zero printer result, which is passed
    // on as the code, and a full-length reply under another item code.
    struct Failure {
      Bytes reply;
      std::uint16_t reply_code;
      std::int32_t code;
    } failures[] = {
        {Bytes(15, 0), row.code, 1006},
        {Bytes{0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, row.code, 5},
        {Bytes(170, 0), 48, 1006},  // no item of the expected code
    };
    for (const Failure& f : failures) {
      printer.Answer(row.code, f.reply_code, f.reply);
      // Reset each time, so that values left by the previous call cannot satisfy the checks.
      error = {-7, "x"};
      EXPECT_EQ(row.fetch(p, 1, &error), nullptr);
      EXPECT_EQ(error.code, f.code);
      EXPECT_EQ(error.detail, nullptr);
    }
    error = {-7, "x"};
    EXPECT_EQ(row.fetch(nullptr, 1, &error), nullptr);
    // A bad argument gives 1000 and names the argument in detail, whereas the reply failures above
    // leave detail null.
    EXPECT_EQ(error.code, 1000);
    EXPECT_STREQ(error.detail, "printer");
  }
  kqbidi_close_printer(p);
}

}  // namespace
