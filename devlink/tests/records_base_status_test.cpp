// The base family's status record and its RealtimeStatus, RealtimeStatusEx and LiveStatus
// documents.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "base/error.h"
#include "records/base_status.h"
#include "records_family_fixture.h"

namespace {

using namespace records_test;

constexpr std::size_t kLiveSize = 864;

void PutText(Bytes& record, std::size_t offset, const std::string& text) {
  Put(record, offset, Bytes(text.begin(), text.end()));
}

#define ZERO20 "[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]"
#define T0 "\"2000-01-01T00:00:00Z\""

// Typed from the document's member table: the all-zero record.
const char kZeroRealtimeStatus[] =
    "{\"auto_cleaning\":{\"last_maintained_at\":" T0
    ",\"prints_since_last_maintained\":0},"
    "\"auto_cleaning_setting\":0,"
    "\"auto_cleaning_start_timing\":\"conduct_before_printing\","
    "\"auto_job_delete_enabled\":false,"
    "\"backlight\":0,"
    "\"cap_wiper\":{\"last_cleaned_at\":" T0
    ",\"prints_since_last_cleaned\":0},"
    "\"carriage_speed_adjustment\":{\"last_updated_at\":" T0
    "},"
    "\"default_gateway\":\"0.0.0.0\","
    "\"dhcp_enabled\":false,"
    "\"errors_fatal\":" ZERO20
    ","
    "\"errors_fatal_2\":" ZERO20
    ","
    "\"errors_usual\":" ZERO20
    ","
    "\"errors_wait_ok\":" ZERO20
    ","
    "\"errors_wait_ok_2\":" ZERO20
    ","
    "\"firing_adjustment\":{\"last_updated_at\":" T0
    "},"
    "\"flushing_foam_for_color\":{\"usages_since_last_replaced\":0},"
    "\"flushing_foam_for_white\":{\"usages_since_last_replaced\":0},"
    "\"flushing_interval\":0,"
    "\"flushing_volume\":0,"
    "\"font_data_version\":\"0.00.0000\","
    "\"head_firmware_version\":\"0.00.0000\","
    "\"hostname\":\"\","
    "\"ink_level_black\":0,"
    "\"ink_level_cyan\":0,"
    "\"ink_level_magenta\":0,"
    "\"ink_level_white_12\":0,"
    "\"ink_level_white_34\":0,"
    "\"ink_level_yellow\":0,"
    "\"ip_address\":\"0.0.0.0\","
    "\"lcd_firmware_version\":\"0.00.0000\","
    "\"low_temperature_mode_enabled\":false,"
    "\"main_firmware_version\":\"0.00.0000\","
    "\"maintenance_firmware_version\":\"0.00.0000\","
    "\"menu_operation_locked\":false,"
    "\"menu_timeout\":\"after_a_minute\","
    "\"message_data_version\":\"0.00.0000\","
    "\"nozzle_guards\":{\"last_cleaned_at\":" T0
    ",\"prints_since_last_cleaned\":0},"
    "\"platen_rolling_adjustment\":{\"last_updated_at\":" T0
    "},"
    "\"print_button_enabled\":false,"
    "\"print_direction\":\"bidirectional\","
    "\"printer_status\":{\"error\":false,\"initialized\":false,\"menu_active\":false,"
    "\"platen_operation_completed\":false,\"printing\":false,\"ready\":false,\"standby\":false},"
    "\"receiving_print_enabled\":false,"
    "\"screen_timeout\":\"none\","
    "\"speaker_volume\":0,"
    "\"subnet_mask\":\"0.0.0.0\","
    "\"temperature_in\":\"fahrenheit\","
    "\"test_print_data_version\":\"0.00.0000\","
    "\"total_prints\":0,"
    "\"v_rating_setting\":{\"last_updated_at\":" T0
    "},"
    "\"warnings\":" ZERO20
    ","
    "\"white_color_alignment\":{\"last_updated_at\":" T0
    "},"
    "\"white_ink_circulation\":{\"last_maintained_at\":" T0
    "},"
    "\"white_ink_refill\":{\"last_maintained_at\":" T0
    "},"
    "\"wiper_cleaner_for_color\":{\"last_replaced_at\":" T0
    ",\"usages_since_last_replaced\":0},"
    "\"wiper_cleaner_for_white\":{\"last_replaced_at\":" T0 ",\"usages_since_last_replaced\":0}}";

TEST(RecordsBaseStatus, ZeroRealtimeRecordGoldenText) {
  const Bytes zero(428, 0);
  EXPECT_EQ(KqBidi::RealtimeStatusDocument(SequenceRef(zero), ReplyChannel::kMain), kZeroRealtimeStatus);
  EXPECT_EQ(KqBidi::RealtimeStatusDocument(SequenceRef(zero), ReplyChannel::kControl), kZeroRealtimeStatus);
}

TEST(RecordsBaseStatus, MemberCountsAndAddedMembersOfTheLargerDocuments) {
  const Bytes zero(kLiveSize, 0);
  const json realtime = Parse(KqBidi::RealtimeStatusDocument(SequenceRef(zero), ReplyChannel::kMain));
  const json ex = Parse(KqBidi::RealtimeStatusExDocument(SequenceRef(zero), ReplyChannel::kMain));
  const json live = Parse(KqBidi::LiveStatusDocument(SequenceRef(zero), ReplyChannel::kMain));
  EXPECT_EQ(realtime.size(), 55u);
  EXPECT_EQ(ex.size(), 58u);
  EXPECT_EQ(live.size(), 64u);

  EXPECT_EQ(ex.at("platen_status"), Parse(R"({"stopping":true,"operating":false,"line_feeding":false,
                                             "loading":false,"unloading":false,"settling":false})"));
  EXPECT_EQ(ex.at("current_job"), Parse(R"({"job_id":0,"name":""})"));
  EXPECT_EQ(ex.at("reserved_job"), Parse(R"({"job_id":0,"name":""})"));
  for (const char* key : {"platen_status", "current_job", "reserved_job"}) {
    SCOPED_TRACE(key);
    EXPECT_FALSE(realtime.contains(key));
  }

  const json empty_slot = Parse(R"({"exists":false,"status":"normal","capacity":"","remain":0})");
  json slots = json::object();
  for (const char* colour : {"black", "yellow", "cyan", "magenta", "white12", "white34"}) slots[colour] = empty_slot;
  EXPECT_EQ(live.at("ink_cartridge_status"), slots);
  EXPECT_EQ(live.at("maintaining_status"),
            Parse(R"({"under_maintenance":false,"auto_cleaning":false,"white_ink_circulation":false,
                      "white_tank_agitation":false,"closure_cleaning":false,"subtank_refill":false,
                      "white_ink_refill":false})"));
  EXPECT_EQ(live.at("digits_18_code"), "");
  EXPECT_EQ(live.at("serial_number"), "");
  EXPECT_EQ(live.at("temperature"), 0);
  EXPECT_EQ(live.at("humidity"), 0);

  // Every smaller document stands unchanged inside the larger one.
  for (auto it = realtime.begin(); it != realtime.end(); ++it) EXPECT_EQ(ex.at(it.key()), it.value()) << it.key();
  for (auto it = ex.begin(); it != ex.end(); ++it) EXPECT_EQ(live.at(it.key()), it.value()) << it.key();

  // The text lists members by key bytes whatever order they were built in.
  const std::string text = KqBidi::LiveStatusDocument(SequenceRef(zero), ReplyChannel::kMain);
  EXPECT_LT(text.find("\"backlight\""), text.find("\"errors_fatal\""));
  EXPECT_LT(text.find("\"errors_fatal\""), text.find("\"errors_fatal_2\""));
  EXPECT_LT(text.find("\"carriage_speed_adjustment\""), text.find("\"current_job\""));
  EXPECT_LT(text.find("\"current_job\""), text.find("\"default_gateway\""));
  EXPECT_EQ(text.find(' '), std::string::npos);
  EXPECT_EQ(text.find('\n'), std::string::npos);
}

// One row per field of the record: bytes written at an absolute offset of an otherwise zero
// live record, and the value that must appear at that place in the LiveStatus document. Nothing
// else in the document may change.
TEST(RecordsBaseStatus, EveryFieldAtItsOffset) {
  struct Probe {
    std::size_t offset;
    Bytes bytes;
    const char* pointer;
    json expected;
  };
  const json day1 = "2000-01-02T00:00:00Z";  // 86,400 = 00 01 51 80
  const Bytes t1{0x00, 0x01, 0x51, 0x80};
  const std::vector<Probe> probes = {
      {4,
       {0, 0, 0, 0x21},
       "/printer_status",
       json::parse(R"({"error":true,"initialized":true,"menu_active":false,"platen_operation_completed":false,
                       "printing":false,"ready":false,"standby":false})")},
      {4,
       {0, 0, 0, 0x5E},
       "/printer_status",
       json::parse(R"({"error":false,"initialized":false,"menu_active":true,"platen_operation_completed":true,
                       "printing":true,"ready":true,"standby":true})")},
      {7, {0x80}, "/printer_status/initialized", false},  // bit 7 not read: nothing changes
      {8, {0x01, 0x02}, "/errors_fatal/0", 258},
      {46, {0x00, 0x03}, "/errors_fatal/19", 3},
      {48, {0x00, 0x04}, "/errors_fatal_2/0", 4},
      {88, {0x00, 0x05}, "/errors_usual/0", 5},
      {128, {0x00, 0x06}, "/errors_wait_ok/0", 6},
      {168, {0x00, 0x07}, "/errors_wait_ok_2/0", 7},
      {208, {0x00, 0x08}, "/warnings/0", 8},
      {246, {0xFF, 0xFF}, "/warnings/19", 65535},
      {248, {6}, "/print_direction", "auto"},
      {248, {2}, "/print_direction", "unidirectional"},
      {248, {1}, "/print_direction", nullptr},
      {249, {7}, "/backlight", 7},
      {250, {4}, "/screen_timeout", "after_30_minutes"},
      {251, {2}, "/menu_timeout", "after_5_minutes"},
      {252, {9}, "/speaker_volume", 9},
      {253, {1}, "/temperature_in", "celsius"},
      {254, {2}, "/low_temperature_mode_enabled", true},
      {255, {3}, "/auto_cleaning_setting", 3},
      {256, {1}, "/auto_cleaning_start_timing", "conduct_after_printing"},
      {257, {5}, "/flushing_interval", 5},
      {258, {200}, "/flushing_volume", 200},
      {259, {1}, "/auto_job_delete_enabled", true},
      {260, {0x80}, "/receiving_print_enabled", true},
      {261, {1}, "/print_button_enabled", true},
      {262, {1}, "/menu_operation_locked", true},
      {263, {0xFF}, "/dhcp_enabled", true},
      {264, {'k', 'q', '-', '1'}, "/hostname", "kq-1"},
      {296, {0xC0, 0xA8, 0x00, 0x01}, "/ip_address", "192.168.0.1"},
      {300, {0xFF, 0xFF, 0xFF, 0x00}, "/subnet_mask", "255.255.255.0"},
      {304, {0x0A, 0x00, 0x00, 0x01}, "/default_gateway", "10.0.0.1"},
      {308, {0x00, 0x01, 0x00, 0x00}, "/total_prints", 65536},
      {312, {0x01, 0x05, 0x01, 0x23}, "/main_firmware_version", "1.05.0123"},
      {316, {0x02, 0x00, 0x00, 0x01}, "/maintenance_firmware_version", "2.00.0001"},
      {320, {0x03, 0x00, 0x00, 0x02}, "/lcd_firmware_version", "3.00.0002"},
      {324, {0x04, 0x00, 0x00, 0x03}, "/head_firmware_version", "4.00.0003"},
      {328, {0x05, 0x00, 0x00, 0x04}, "/message_data_version", "5.00.0004"},
      {332, {0x12, 0xAB, 0x00, 0xCD}, "/font_data_version", "12.ab.00cd"},
      {336, {0x07, 0x00, 0x00, 0x06}, "/test_print_data_version", "7.00.0006"},
      {340, {0xFF, 0xFE}, "/ink_level_black", -2},
      {342, {0x00, 0x64}, "/ink_level_yellow", 100},
      {344, {0xFF, 0xFF}, "/ink_level_cyan", -1},
      {346, {0x00, 0x32}, "/ink_level_magenta", 50},
      {348, {0x80, 0x00}, "/ink_level_white_12", -32768},
      {350, {0x7F, 0xFF}, "/ink_level_white_34", 32767},
      {352, {0, 0, 0, 5}, "/auto_cleaning/prints_since_last_maintained", 5},
      {356, t1, "/auto_cleaning/last_maintained_at", day1},
      {360, t1, "/white_ink_circulation/last_maintained_at", day1},
      {364, t1, "/white_ink_refill/last_maintained_at", day1},
      {368, {0, 0, 0, 0x10}, "/cap_wiper/last_cleaned_at", "2000-01-01T00:00:16Z"},
      {372, {0, 0, 0, 5}, "/cap_wiper/prints_since_last_cleaned", 5},
      {376, t1, "/nozzle_guards/last_cleaned_at", day1},
      {380, {0, 0, 1, 0}, "/nozzle_guards/prints_since_last_cleaned", 256},
      {384, t1, "/wiper_cleaner_for_color/last_replaced_at", day1},
      {388, {0, 0, 0, 9}, "/wiper_cleaner_for_color/usages_since_last_replaced", 9},
      {392, {0xFF, 0xFF, 0xFF, 0xFF}, "/wiper_cleaner_for_white/last_replaced_at", "1999-12-31T23:59:59Z"},
      {396, {0, 0, 0, 10}, "/wiper_cleaner_for_white/usages_since_last_replaced", 10},
      {400, {0, 0, 0, 11}, "/flushing_foam_for_color/usages_since_last_replaced", 11},
      {404, {0xFF, 0xFF, 0xFF, 0xFF}, "/flushing_foam_for_white/usages_since_last_replaced", 4294967295u},
      {408, t1, "/carriage_speed_adjustment/last_updated_at", day1},
      {412, t1, "/v_rating_setting/last_updated_at", day1},
      {416, t1, "/firing_adjustment/last_updated_at", day1},
      {420, t1, "/platen_rolling_adjustment/last_updated_at", day1},
      {424, {0x7F, 0xFF, 0xFF, 0xFF}, "/white_color_alignment/last_updated_at", "2068-01-19T03:14:07Z"},
      {428,
       {0, 0, 0, 3},
       "/platen_status",
       json::parse(R"({"stopping":false,"operating":true,"line_feeding":true,"loading":false,
                       "unloading":false,"settling":false})")},
      {428,
       {0, 0, 0, 0x1C},
       "/platen_status",
       json::parse(R"({"stopping":false,"operating":false,"line_feeding":false,"loading":true,
                       "unloading":true,"settling":true})")},
      {428,
       {0x80, 0, 0, 0},
       "/platen_status",  // only unread bits: not even stopping
       json::parse(R"({"stopping":false,"operating":false,"line_feeding":false,"loading":false,
                       "unloading":false,"settling":false})")},
      {432, {'j', 'o', 'b'}, "/current_job/name", "job"},
      {560, {0, 0, 0x30, 0x39}, "/current_job/job_id", 12345},
      {564, {'n', 'e', 'x', 't'}, "/reserved_job/name", "next"},
      {692, {0, 0, 0, 2}, "/reserved_job/job_id", 2},
      {696,
       {0, 0, 0, 1, 0, 0, 0, 0},
       "/maintaining_status",  // bit 32 alone
       json::parse(R"({"under_maintenance":true,"auto_cleaning":false,"white_ink_circulation":false,
                       "white_tank_agitation":false,"closure_cleaning":false,"subtank_refill":false,
                       "white_ink_refill":false})")},
      {703,
       {0x3F},
       "/maintaining_status",
       json::parse(R"({"under_maintenance":true,"auto_cleaning":true,"white_ink_circulation":true,
                       "white_tank_agitation":true,"closure_cleaning":true,"subtank_refill":true,
                       "white_ink_refill":true})")},
      {704,
       {0, 0, 0, 2, 0, 0, 0, 4, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0x10, 0},
       "/ink_cartridge_status/black",
       json::parse(R"({"exists":true,"status":"bulk_pouch_life_is_over","capacity":"bottle_2l","remain":4096})")},
      {724,
       {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1},
       "/ink_cartridge_status/yellow",
       json::parse(R"({"exists":true,"status":"maintenance_solution_pouch","capacity":"pouch_200cc","remain":0})")},
      {744,
       {1, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 8},
       "/ink_cartridge_status/cyan",
       json::parse(R"({"exists":true,"status":"filter_pouch","capacity":"pouch_350cc","remain":0})")},
      {764,
       {0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 2},
       "/ink_cartridge_status/magenta",
       json::parse(R"({"exists":false,"status":"error","capacity":"pouch_500cc","remain":0})")},
      {784,
       {0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0, 9},
       "/ink_cartridge_status/white12",
       json::parse(R"({"exists":false,"status":"","capacity":"","remain":0})")},
      {804,
       {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7, 0x80, 0, 0, 0, 0, 0, 0, 0},
       "/ink_cartridge_status/white34",
       json::parse(R"({"exists":false,"status":"normal","capacity":"bottle_20l","remain":9223372036854775808})")},
      {824, {'V', 'K', 'Q', '6', '0'}, "/digits_18_code", "VKQ60"},
      {844, {'A', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '1'}, "/serial_number", "A00000000001"},
      {856, {0xFF, 0xFF, 0xFF, 0xF6}, "/temperature", -10},
      {860, {0, 0, 0, 0x2A}, "/humidity", 42},
  };
  const Bytes zero(kLiveSize, 0);
  const json zero_doc = Parse(KqBidi::LiveStatusDocument(SequenceRef(zero), ReplyChannel::kMain));
  for (const Probe& p : probes) {
    SCOPED_TRACE(std::to_string(p.offset) + " " + p.pointer);
    Bytes record = zero;
    Put(record, p.offset, p.bytes);
    const json doc = Parse(KqBidi::LiveStatusDocument(SequenceRef(record), ReplyChannel::kMain));
    const json::json_pointer pointer(p.pointer);
    ASSERT_TRUE(doc.contains(pointer));
    EXPECT_EQ(doc.at(pointer), p.expected);
    const std::string prefix = p.pointer;
    for (const json& op : json::diff(zero_doc, doc)) {
      const std::string path = op.at("path").get<std::string>();
      EXPECT_EQ(path.compare(0, prefix.size(), prefix), 0) << "also changed: " << path;
    }
  }
}

TEST(RecordsBaseStatus, EveryPayloadLengthHasTheStagesOutcome) {
  // Bytes 1 on are 'A' (valid UTF-8 text, non-zero numbers), so fields cut off by the end of
  // the record show whether they read as 0.
  constexpr std::size_t kLongest = kLiveSize + 4;
  Bytes full(kLongest, 'A');
  full[0] = 0;
  for (std::size_t size = 0; size <= kLongest; ++size) {
    SCOPED_TRACE(size);
    // An exact copy, so that AddressSanitizer sees any read past the record's end.
    const Bytes exact(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(size));
    const SequenceRef payload(exact);
    for (ReplyChannel channel : {ReplyChannel::kMain, ReplyChannel::kControl}) {
      const Outcome realtime = Attempt([&] { return KqBidi::RealtimeStatusDocument(payload, channel); });
      const Outcome ex = Attempt([&] { return KqBidi::RealtimeStatusExDocument(payload, channel); });
      const Outcome live = Attempt([&] { return KqBidi::LiveStatusDocument(payload, channel); });
      EXPECT_EQ(realtime.kind, size < 428 ? Outcome::kError : Outcome::kDocument);
      EXPECT_EQ(ex.kind, size < 692 ? Outcome::kError : Outcome::kDocument);
      // 856-859 bytes end inside the temperature: the view step before the humidity throws.
      if (size < 856) {
        EXPECT_EQ(live.kind, Outcome::kError);
      } else if (size < 860) {
        EXPECT_EQ(live.kind, Outcome::kRange);
      } else {
        EXPECT_EQ(live.kind, Outcome::kDocument);
      }
      for (const Outcome* o : {&realtime, &ex, &live}) {
        if (o->kind == Outcome::kError) {
          EXPECT_EQ(o->code, 1006);
        }
      }
      if (ex.kind == Outcome::kDocument) {
        const json doc = Parse(ex.text);
        EXPECT_EQ(doc.at("reserved_job").at("job_id"), size < 696 ? 0u : 0x41414141u);
        EXPECT_EQ(doc.at("current_job").at("name"), std::string(128, 'A'));
      }
      if (live.kind == Outcome::kDocument) {
        const json doc = Parse(live.text);
        EXPECT_EQ(doc.at("humidity"), size < 864 ? 0 : 0x41414141);
        EXPECT_EQ(doc.at("temperature"), 0x41414141);
        EXPECT_EQ(doc.at("serial_number"), std::string(12, 'A'));
        EXPECT_EQ(doc.at("digits_18_code"), std::string(20, 'A'));
      }
    }
  }
}

TEST(RecordsBaseStatus, ResultByteOnTheMainChannelOnly) {
  Bytes record(kLiveSize, 0);
  record[0] = 5;
  for (int which = 0; which < 3; ++which) {
    SCOPED_TRACE(which);
    auto call = [&](ReplyChannel channel) {
      const SequenceRef payload(record);
      if (which == 0) return KqBidi::RealtimeStatusDocument(payload, channel);
      if (which == 1) return KqBidi::RealtimeStatusExDocument(payload, channel);
      return KqBidi::LiveStatusDocument(payload, channel);
    };
    const Outcome main = Attempt([&] { return call(ReplyChannel::kMain); });
    EXPECT_EQ(main.kind, Outcome::kError);
    EXPECT_EQ(main.code, 5);
    EXPECT_EQ(Attempt([&] { return call(ReplyChannel::kControl); }).kind, Outcome::kDocument);
  }
  // The result wins over a record too short for its stages; under 4 bytes is 1006 first.
  const Bytes short_with_result{7, 0, 0, 0, 0};
  EXPECT_EQ(
      Attempt([&] { return KqBidi::RealtimeStatusDocument(SequenceRef(short_with_result), ReplyChannel::kMain); }).code,
      7);
  const Bytes three{7, 0, 0};
  EXPECT_EQ(Attempt([&] { return KqBidi::RealtimeStatusDocument(SequenceRef(three), ReplyChannel::kMain); }).code,
            1006);
  const Bytes four(4, 0);
  EXPECT_EQ(Attempt([&] { return KqBidi::RealtimeStatusDocument(SequenceRef(four), ReplyChannel::kMain); }).code, 1006);
}

TEST(RecordsBaseStatus, StatusRecordHolder) {
  const Bytes payload{9, 1, 2, 3, 4};
  const KqBidi::StatusRecord record = KqBidi::MakeStatusRecord(SequenceRef(payload));
  EXPECT_EQ(record.result, 9);
  EXPECT_EQ(record.bytes, payload);
  const Bytes high{0xFF, 0, 0, 0};
  EXPECT_EQ(KqBidi::MakeStatusRecord(SequenceRef(high)).result, 255);
  try {
    (void)KqBidi::MakeStatusRecord(SequenceRef(payload.data(), 3));
    FAIL() << "3-byte payload accepted";
  } catch (const KqBidi::Error& e) {
    EXPECT_EQ(e.code(), 1006);
    EXPECT_EQ(e.detail(), nullptr);
  }
}

TEST(RecordsBaseStatus, EnumerationOutsideItsTableIsNullInEveryDocument) {
  Bytes record(kLiveSize, 0);
  record[248] = 1;
  record[250] = 5;
  for (const std::string& text : {KqBidi::RealtimeStatusDocument(SequenceRef(record), ReplyChannel::kMain),
                                  KqBidi::RealtimeStatusExDocument(SequenceRef(record), ReplyChannel::kMain),
                                  KqBidi::LiveStatusDocument(SequenceRef(record), ReplyChannel::kMain)}) {
    EXPECT_NE(text.find("\"print_direction\":null"), std::string::npos);
    EXPECT_NE(text.find("\"screen_timeout\":null"), std::string::npos);
  }
}

TEST(RecordsBaseStatus, StagesAndComposers) {
  Bytes record(kLiveSize, 0);
  PutText(record, 264, std::string(32, 'h'));  // a host name without NUL: all 32 bytes
  Put(record, 560, {0, 0, 0, 9});
  KqBidi::RealtimeStatusRecord realtime{};
  EXPECT_FALSE(KqBidi::ParseRealtimeStatus(SequenceRef(record.data(), 427), realtime));
  EXPECT_EQ(realtime.hostname, "");  // nothing read below the stage's minimum
  EXPECT_TRUE(KqBidi::ParseRealtimeStatus(SequenceRef(record.data(), 428), realtime));
  EXPECT_EQ(realtime.hostname, std::string(32, 'h'));

  bool ok = true;
  KqBidi::RealtimeStatusExRecord ex = KqBidi::ParseRealtimeStatusExRecord(SequenceRef(record.data(), 691), ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(ex.hostname, std::string(32, 'h'));  // returned partly filled
  EXPECT_EQ(ex.current_job.id, 9u);
  ex = KqBidi::ParseRealtimeStatusExRecord(SequenceRef(record.data(), 427), ok);
  EXPECT_FALSE(ok);

  KqBidi::LiveStatusRecord live = KqBidi::ParseLiveStatusRecord(SequenceRef(record.data(), 860), ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(live.current_job.id, 9u);
  // The conversion hook gives the same document as the serialiser.
  json via_hook = live;
  json via_serialiser;
  KqBidi::LiveStatusToJson(via_serialiser, live);
  EXPECT_EQ(via_hook, via_serialiser);
  EXPECT_EQ(via_hook.size(), 64u);
  EXPECT_EQ(json(static_cast<const KqBidi::RealtimeStatusRecord&>(live)).size(), 55u);
  live = KqBidi::ParseLiveStatusRecord(SequenceRef(record.data(), 855), ok);
  EXPECT_FALSE(ok);
  EXPECT_THROW((void)KqBidi::ParseLiveStatusRecord(SequenceRef(record.data(), 857), ok), std::out_of_range);
}

TEST(RecordsBaseStatus, TextThatIsNotUtf8KeepsTheDocument) {
  // A job name the PC sent in code page 1252 ("Tée", "Ärmel") and a host name with a stray byte:
  // the document is kept, each invalid byte of those fields is U+FFFD, the rest unchanged.
  Bytes record(kLiveSize, 0);
  Put(record, 264, {'p', 0xFF, 'q'});
  Put(record, 432, {'T', 0xE9, 'e'});
  Put(record, 564, {0xC4, 'r', 'm', 'e', 'l'});
  Put(record, 844, {'A', 0xC3, 0xA9});  // é in UTF-8 passes unescaped
  for (ReplyChannel channel : {ReplyChannel::kMain, ReplyChannel::kControl}) {
    SCOPED_TRACE(static_cast<int>(channel));
    const json doc = Parse(KqBidi::LiveStatusDocument(SequenceRef(record), channel));
    EXPECT_EQ(doc.at("hostname"), "p\xEF\xBF\xBDq");
    EXPECT_EQ(doc.at("current_job").at("name"),
              "T\xEF\xBF\xBD"
              "e");
    EXPECT_EQ(doc.at("reserved_job").at("name"), "\xEF\xBF\xBDrmel");
    EXPECT_EQ(doc.at("serial_number"), "A\xC3\xA9");
    EXPECT_EQ(doc.at("current_job").at("job_id"), 0u);
  }
}

}  // namespace
