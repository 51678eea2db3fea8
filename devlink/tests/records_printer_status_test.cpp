// The printer status document and the status query (serial number with the realtime record).
#include <gtest/gtest.h>

#include "base/packet.h"
#include "records/printer_status.h"
#include "records/status_query.h"
#include "records_family_fixture.h"

namespace {

using namespace records_test;
using KqBidi::Command;
using KqBidi::ReplyPacket;

// The comparison is on the exact text, so it also fixes the key order, which is sorted by name and
// differs from the order in the payload.
TEST(RecordsPrinterStatus, SixteenMembersAtTheirOffsets) {
  Bytes payload(32, 0);
  // Each single-byte member receives its own offset as value, so the expected numbers can be read
  // as a layout: machine_type is at 4 and black at 12. The white sensors are not in numeric order:
  // 1, 4, 3, 2 sit at 8, 9, 10, 11. Bytes 0-3 must stay zero, since a non-zero result there makes
  // the document call fail.
  for (std::size_t i = 4; i < 16; ++i) payload[i] = static_cast<std::uint8_t>(i);  // 4 .. 15
  // The four words from byte 16 are big-endian and unsigned. All ones must print as 4294967295 and
  // 0x80000001 as 2147483649, not as negative numbers.
  Put(payload, 16, {0xFF, 0xFF, 0xFF, 0xFF});
  Put(payload, 20, {0, 0, 1, 0});
  Put(payload, 24, {0, 0, 0, 0x2A});
  Put(payload, 28, {0x80, 0, 0, 1});
  EXPECT_EQ(KqBidi::PrinterStatusDocument(SequenceRef(payload)),
            "{\"inkcartridge_sensor_black\":12,\"inkcartridge_sensor_cyan\":14,"
            "\"inkcartridge_sensor_magenta\":13,\"inkcartridge_sensor_white_1\":8,"
            "\"inkcartridge_sensor_white_2\":11,\"inkcartridge_sensor_white_3\":10,"
            "\"inkcartridge_sensor_white_4\":9,\"inkcartridge_sensor_yellow\":15,"
            "\"lcd_displayed_error_code\":42,\"machine_type\":4,"
            "\"maintenance_parts_error\":4294967295,\"maintenance_parts_warning\":256,"
            "\"optional_equipment\":5,\"system_status_flag\":2147483649,"
            "\"wiper_sensor_1\":6,\"wiper_sensor_2\":7}");
}

// A payload that ends early is no error here: each missing member reads as zero and all 16 members
// are still written, even for an empty payload.
TEST(RecordsPrinterStatus, ShortPayloadsReadZeros) {
  struct Case {
    Bytes payload;
    const char* pointer;
    json expected;
  };
  // Sixteen bytes end exactly before the first 4-byte word, so byte 15 is the last one present and
  // maintenance_parts_error has nothing to read.
  Bytes sixteen(16, 0);
  sixteen[15] = 3;
  // Byte 9 belongs to white sensor 4 and not to sensor 2, which is at byte 11. The two rows that
  // use this payload catch a decoder that assumes numeric order.
  Bytes white4(32, 0);
  white4[9] = 1;
  const std::vector<Case> cases = {
      {{}, "/machine_type", 0},
      {Bytes(2, 0), "/system_status_flag", 0},
      {Bytes(4, 0), "/wiper_sensor_2", 0},
      {sixteen, "/inkcartridge_sensor_yellow", 3},
      {sixteen, "/maintenance_parts_error", 0},
      {white4, "/inkcartridge_sensor_white_4", 1},
      {white4, "/inkcartridge_sensor_white_2", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.payload.size()) + " " + c.pointer);
    const json doc = Parse(KqBidi::PrinterStatusDocument(SequenceRef(c.payload)));
    EXPECT_EQ(doc.size(), 16u);
    EXPECT_EQ(doc.at(json::json_pointer(c.pointer)), c.expected);
  }
  // A result in bytes 0-3 is the error code.
  const Bytes failed{0, 0, 0, 3, 1, 1};
  // The document call checks the result word before it decodes and fails with that value, here 3.
  // The plain decoder below does not look at the result and still returns byte 4 as the machine
  // type.
  EXPECT_EQ(Attempt([&] { return KqBidi::PrinterStatusDocument(SequenceRef(failed)); }).code, 3);
  EXPECT_EQ(KqBidi::DecodePrinterStatus(SequenceRef(failed)).machine_type, 1);
}

// Builds an item 60 payload of 46 bytes, the shortest length the status query accepts. The result
// is a big-endian word in bytes 0-3, so a small code goes into byte 3. The serial number starts at
// byte 22, and the zeros after it end the text.
Bytes Identifiers(std::uint8_t result, const std::string& serial) {
  Bytes payload(46, 0);
  payload[3] = result;
  Put(payload, 22, Bytes(serial.begin(), serial.end()));
  return payload;
}

// Sets the items and leaves the other packet fields at their defaults. The list is taken by value
// so that the tests can pass a braced list, which is then moved into the packet.
ReplyPacket Packet(std::vector<Command> items) {
  ReplyPacket packet;
  packet.items = std::move(items);
  return packet;
}

TEST(RecordsStatusQuery, RequestItems) {
  const KqBidi::RequestPacket request = KqBidi::BuildFetchStatus(0x01020304);
  EXPECT_EQ(request.sequence_id, 0x01020304u);
  EXPECT_EQ(request.class_byte, 0x0C);
  EXPECT_EQ(request.type_byte, 0x43);
  // This must be an ASSERT, because the loop below indexes three items and would run past the end
  // of a shorter list.
  ASSERT_EQ(request.items.size(), 3u);
  const std::uint16_t codes[] = {22, 108, 135};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(request.items[i].code, codes[i]);
    EXPECT_EQ(request.items[i].payload, Bytes(8, 0));
    EXPECT_TRUE(request.items[i].expects_reply);
  }
}

TEST(RecordsStatusQuery, SerialNumberAndRealtimeRecord) {
  Bytes status(428, 0);
  // A non-zero first byte in item 87 does not fail the query, whereas a non-zero result in item 60
  // does.
  status[0] = 9;  // not tested here
  // Byte 311 is the low byte of the big-endian total_prints, so the document shows 12.
  status[311] = 12;
  // Items are looked up across all packets, not within one. The first packet has an item 60 but no
  // item 87, and its serial number "OLD" is replaced by the one in the second packet.
  const std::vector<ReplyPacket> replies = {
      Packet({{48, Bytes(16, 0)}, {60, Identifiers(0, "OLD")}}),
      Packet({{87, status}, {60, Identifiers(0, "A123")}}),
  };
  const json doc = Parse(KqBidi::StatusDocument(replies));
  EXPECT_EQ(doc.size(), 2u);
  EXPECT_EQ(doc.at("serial_number"), "A123");  // the later item 60
  ASSERT_TRUE(doc.contains("realtime_status"));
  EXPECT_EQ(doc.at("realtime_status").size(), 55u);
  EXPECT_EQ(doc.at("realtime_status").at("total_prints"), 12);
  const std::string text = KqBidi::StatusDocument(replies);
  // A reverse search limited to position 0 can match just at the start, so this tests that the
  // text begins with the realtime record.
  EXPECT_EQ(text.rfind("{\"realtime_status\":{", 0), 0u);
}

// The expected code is either 1006, for an item that is absent or too short, or the result carried
// by item 60. That result has priority: with result 4 and no item 87 the query reports 4, not
// 1006. The rows with 45 and 427 bytes are each one byte below the accepted length. When item 60
// is repeated, a good earlier one does not hide a failing last one, so the final row gives 5.
TEST(RecordsStatusQuery, Failures) {
  const Bytes status(428, 0);
  struct Case {
    const char* name;
    std::vector<ReplyPacket> replies;
    std::int32_t code;
  };
  const std::vector<Case> cases = {
      {"no item 60", {Packet({{87, status}})}, 1006},
      {"no item 87", {Packet({{60, Identifiers(0, "A")}})}, 1006},
      {"no items", {}, 1006},
      {"identifiers result", {Packet({{60, Identifiers(4, "A")}, {87, status}})}, 4},
      {"identifiers result, no status", {Packet({{60, Identifiers(4, "A")}})}, 4},
      {"identifiers under 46 bytes", {Packet({{60, Bytes(45, 0)}, {87, status}})}, 1006},
      {"status under 428 bytes", {Packet({{60, Identifiers(0, "A")}, {87, Bytes(427, 0)}})}, 1006},
      {"status under 4 bytes", {Packet({{60, Identifiers(0, "A")}, {87, Bytes(3, 0)}})}, 1006},
      {"only the last item 60 counts",
       {Packet({{60, Identifiers(0, "A")}, {87, status}, {60, Identifiers(5, "B")}})},
       5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome o = Attempt([&] { return KqBidi::StatusDocument(c.replies); });
    EXPECT_EQ(o.kind, Outcome::kError);
    EXPECT_EQ(o.code, c.code);
  }
}

}  // namespace
