// The kqv300 family's status record and its RealtimeStatus, RealtimeStatusEx and LiveStatus
// documents.
#include <gtest/gtest.h>

#include "records/kqv300_status.h"
#include "records_family_fixture.h"

namespace {

using namespace records_test;

const DocumentCall kRealtime = KqBidi::RealtimeStatusKqv300Document;
const DocumentCall kEx = KqBidi::RealtimeStatusExKqv300Document;
const DocumentCall kLive = KqBidi::LiveStatusKqv300Document;

// Typed from the member table: the all-zero first stage.
const char kZeroRealtime[] = "{\"auto_cleaning\":{\"last_maintained_at\":" KQ_T0
                             ",\"prints_since_last_maintained\":0},"
                             "\"auto_cleaning_setting\":0,"
                             "\"auto_cleaning_start_timing\":\"conduct_before_printing\","
                             "\"auto_job_delete_enabled\":false,"
                             "\"backlight\":0,"
                             "\"cap_wiper\":{\"last_cleaned_at\":" KQ_T0
                             ",\"prints_since_last_cleaned\":0},"
                             "\"carriage_firmware_version\":" KQ_V0
                             ","
                             "\"cleaning_solution_level\":0,"
                             "\"common_fpga_firmware_version\":\"0000.0000\","
                             "\"default_gateway\":\"0.0.0.0\","
                             "\"dhcp_enabled\":false,"
                             "\"errors_fatal\":" KQ_ZERO20
                             ","
                             "\"errors_fatal_2\":" KQ_ZERO20
                             ","
                             "\"errors_usual\":" KQ_ZERO20
                             ","
                             "\"errors_wait_ok\":" KQ_ZERO20
                             ","
                             "\"errors_wait_ok_2\":" KQ_ZERO20
                             ","
                             "\"firing_adjustment\":{\"last_updated_at\":" KQ_T0
                             "},"
                             "\"flushing_interval\":0,"
                             "\"flushing_volume\":0,"
                             "\"font_data_version\":" KQ_V0
                             ","
                             "\"head_firmware_version\":" KQ_V0
                             ","
                             "\"hostname\":\"\","
                             "\"ink_level_black\":0,"
                             "\"ink_level_cyan\":0,"
                             "\"ink_level_magenta\":0,"
                             "\"ink_level_white\":0,"
                             "\"ink_level_yellow\":0,"
                             "\"ip_address\":\"0.0.0.0\","
                             "\"lcd_firmware_version\":" KQ_V0
                             ","
                             "\"low_temperature_mode_enabled\":false,"
                             "\"main_firmware_version\":" KQ_V0
                             ","
                             "\"maintenance_unit_parts\":{\"last_replaced_at\":" KQ_T0
                             ",\"prints_since_last_replaced\":0},"
                             "\"menu_operation_locked\":false,"
                             "\"menu_timeout\":\"after_a_minute\","
                             "\"message_data_version\":" KQ_V0
                             ","
                             "\"mist_fan_filter\":{\"prints_since_last_replaced\":0},"
                             "\"nozzle_guards\":{\"last_cleaned_at\":" KQ_T0
                             ",\"prints_since_last_cleaned\":0},"
                             "\"platen_firmware_version\":" KQ_V0
                             ","
                             "\"platen_rolling_adjustment\":{\"last_updated_at\":" KQ_T0
                             "},"
                             "\"print_button_enabled\":false,"
                             "\"print_direction\":\"bidirectional\"," KQ_PRINTER_STATUS_ZERO
                             ","
                             "\"receiving_print_enabled\":false,"
                             "\"screen_timeout\":\"none\","
                             "\"speaker_volume\":0,"
                             "\"subnet_mask\":\"0.0.0.0\","
                             "\"temperature_in\":\"fahrenheit\","
                             "\"test_print_data_version\":" KQ_V0
                             ","
                             "\"total_prints\":0,"
                             "\"v_rating_setting\":{\"last_updated_at\":" KQ_T0
                             "},"
                             "\"warnings\":" KQ_ZERO20
                             ","
                             "\"white_color_alignment\":{\"last_updated_at\":" KQ_T0
                             "},"
                             "\"white_ink_circulation\":{\"last_maintained_at\":" KQ_T0
                             "},"
                             "\"white_ink_refill\":{\"last_maintained_at\":" KQ_T0 "}}";

INSTANTIATE_TEST_SUITE_P(
    Family, RecordsFamilyStatus,
    testing::Values(FamilyRow{
        .name = "Kqv300",
        .golden_call = kRealtime,
        .golden_size = 436,
        .golden_text = kZeroRealtime,
        .result_calls = {kRealtime, kEx, kLive},
        .result_size = 768,
        .result = 5,
        .live = kLive,
        .live_longest = 772,
        .live_bounds = {744, 748, 752, 756, 760, 764, 768},
        .live_check =
            [](std::size_t, const json& doc) {
              EXPECT_EQ(doc.at("left_side").at("temperature"), 0x41414141);
              EXPECT_EQ(doc.at("serial_number"), std::string(12, 'A'));
            },
        .members_size = 768,
        .base = [](const Bytes& zero) { return Document(kEx, zero); },
        .base_count = 57,
        .members =
            {
                {kLive,
                 63,
                 {"digits_18_code", "left_side", "maintaining_status", "outside", "right_side", "serial_number"}},
            },
    }),
    FamilyName);

TEST(RecordsKqv300Status, ZeroRealtimeGoldenTextMemberCount) { EXPECT_EQ(Parse(kZeroRealtime).size(), 54u); }

TEST(RecordsKqv300Status, MemberCountsAndAddedMembers) {
  const Bytes zero(768, 0);
  const json realtime = Document(kRealtime, zero);
  const json ex = Document(kEx, zero);
  const json live = Document(kLive, zero);
  EXPECT_EQ(realtime.size(), 54u);
  EXPECT_EQ(AddedKeys(realtime, ex), (std::vector<std::string>{"current_job", "platen_status", "reserved_job"}));
  EXPECT_EQ(ex.at("platen_status"), Parse(R"({"stopping":true,"operating":false,"line_feeding":false,
                                             "loading":false,"unloading":false,"settling":false})"));
  EXPECT_EQ(ex.at("current_job"), Parse(KQ_JOB_ZERO));
  EXPECT_EQ(ex.at("reserved_job"), Parse(KQ_JOB_ZERO));
  for (const char* side : {"outside", "right_side", "left_side"}) {
    EXPECT_EQ(live.at(side), Parse(R"({"temperature":0,"humidity":0})")) << side;
  }
  // Keys the base family has and this one does not.
  for (const char* key :
       {"maintenance_firmware_version", "ink_level_white_12", "ink_level_white_34", "wiper_cleaner_for_color",
        "wiper_cleaner_for_white", "flushing_foam_for_color", "flushing_foam_for_white", "carriage_speed_adjustment",
        "ink_cartridge_status", "temperature", "humidity"}) {
    EXPECT_FALSE(live.contains(key)) << key;
  }
}

TEST(RecordsKqv300Status, EveryFieldAtItsOffset) {
  const json day1 = "2000-01-02T00:00:00Z";  // 86,400 = 00 01 51 80
  const Bytes t1{0x00, 0x01, 0x51, 0x80};
  RunProbes(kLive, 768,
            {
                {4,
                 {0, 0, 0, 0x21},
                 "/printer_status",
                 Parse(R"({"error":true,"initialized":true,"menu_active":false,"platen_operation_completed":false,
                           "printing":false,"ready":false,"standby":false})")},
                {7, {0x80}, "/printer_status/initialized", false},
                {8, {0x01, 0x02}, "/errors_fatal/0", 258},
                {48, {0x00, 0x04}, "/errors_fatal_2/0", 4},
                {88, {0x00, 0x05}, "/errors_usual/0", 5},
                {128, {0x00, 0x06}, "/errors_wait_ok/0", 6},
                {168, {0x00, 0x07}, "/errors_wait_ok_2/0", 7},
                {246, {0xFF, 0xFF}, "/warnings/19", 65535},
                {248, {6}, "/print_direction", "auto"},
                {248, {3}, "/print_direction", nullptr},
                {249, {7}, "/backlight", 7},
                {250, {5}, "/screen_timeout", nullptr},
                {251, {1}, "/menu_timeout", "after_3_minutes"},
                {252, {9}, "/speaker_volume", 9},
                {253, {1}, "/temperature_in", "celsius"},
                {254, {2}, "/low_temperature_mode_enabled", true},
                {255, {3}, "/auto_cleaning_setting", 3},
                {256, {2}, "/auto_cleaning_start_timing", nullptr},
                {257, {5}, "/flushing_interval", 5},
                {258, {200}, "/flushing_volume", 200},
                {259, {1}, "/auto_job_delete_enabled", true},
                {260, {1}, "/receiving_print_enabled", true},
                {261, {1}, "/print_button_enabled", true},
                {262, {1}, "/menu_operation_locked", true},
                {263, {1}, "/dhcp_enabled", true},
                {264, Bytes(32, 'h'), "/hostname", std::string(32, 'h')},
                {296, {0xC0, 0xA8, 0x00, 0x01}, "/ip_address", "192.168.0.1"},
                {300, {0xFF, 0xFF, 0xFF, 0x00}, "/subnet_mask", "255.255.255.0"},
                {304, {0x0A, 0x00, 0x00, 0x01}, "/default_gateway", "10.0.0.1"},
                {308, {0x00, 0x01, 0x00, 0x00}, "/total_prints", 65536},
                {312, {0x01, 0x05, 0x01, 0x23}, "/main_firmware_version", "1.05.0123"},
                {316, {0x00, 0x00, 0xFF, 0xFF}, "/common_fpga_firmware_version", "0000.ffff"},
                {316, {0x00, 0x12, 0xAB, 0xCD}, "/common_fpga_firmware_version", "0012.abcd"},
                {320, {0x03, 0x00, 0x00, 0x02}, "/lcd_firmware_version", "3.00.0002"},
                {324, {0x04, 0x00, 0x00, 0x03}, "/head_firmware_version", "4.00.0003"},
                {328, {0x05, 0x00, 0x00, 0x04}, "/message_data_version", "5.00.0004"},
                {332, {0x12, 0xAB, 0x00, 0xCD}, "/font_data_version", "12.ab.00cd"},
                {336, {0x07, 0x00, 0x00, 0x06}, "/test_print_data_version", "7.00.0006"},
                {340, {0x08, 0x01, 0x00, 0x07}, "/carriage_firmware_version", "8.01.0007"},
                {344, {0x09, 0x02, 0x00, 0x08}, "/platen_firmware_version", "9.02.0008"},
                {348, {0xFF, 0xFE}, "/ink_level_black", -2},
                {350, {0x00, 0x64}, "/ink_level_yellow", 100},
                {352, {0x00, 0x32}, "/ink_level_cyan", 50},
                {354, {0x00, 0x33}, "/ink_level_magenta", 51},
                {356, {0x80, 0x00}, "/ink_level_white", -32768},
                {358, {0xFF, 0xFF}, "/cleaning_solution_level", -1},
                {360, {0, 0, 0, 5}, "/auto_cleaning/prints_since_last_maintained", 5},
                {364, t1, "/auto_cleaning/last_maintained_at", day1},
                {368, t1, "/white_ink_circulation/last_maintained_at", day1},
                {372, t1, "/white_ink_refill/last_maintained_at", day1},
                {376, t1, "/cap_wiper/last_cleaned_at", day1},
                {380, {0, 0, 0, 6}, "/cap_wiper/prints_since_last_cleaned", 6},
                {384, t1, "/nozzle_guards/last_cleaned_at", day1},
                {388, {0, 0, 0, 7}, "/nozzle_guards/prints_since_last_cleaned", 7},
                {392, t1, "/maintenance_unit_parts/last_replaced_at", day1},
                {396, {0, 0, 0, 8}, "/maintenance_unit_parts/prints_since_last_replaced", 8},
                {408, {0, 0, 0, 5}, "/mist_fan_filter", Parse(R"({"prints_since_last_replaced":5})")},
                {420, t1, "/v_rating_setting/last_updated_at", day1},
                {424, t1, "/firing_adjustment/last_updated_at", day1},
                {428, t1, "/platen_rolling_adjustment/last_updated_at", day1},
                {432, {0xFF, 0xFF, 0xFF, 0xFF}, "/white_color_alignment/last_updated_at", "1999-12-31T23:59:59Z"},
                {436,
                 {0, 0, 0, 3},
                 "/platen_status",
                 Parse(R"({"stopping":false,"operating":true,"line_feeding":true,"loading":false,
                           "unloading":false,"settling":false})")},
                {436,
                 {0, 0, 0, 0x20},
                 "/platen_status",
                 Parse(R"({"stopping":false,"operating":false,"line_feeding":false,"loading":false,
                           "unloading":false,"settling":false})")},
                {436,
                 {0, 0, 0, 0x1C},
                 "/platen_status",
                 Parse(R"({"stopping":false,"operating":false,"line_feeding":false,"loading":true,
                           "unloading":true,"settling":true})")},
                {440, {'j', 'o', 'b'}, "/current_job/name", "job"},
                {568, {0, 0, 0x30, 0x39}, "/current_job/job_id", 12345},
                {572, {'n', 'e', 'x', 't'}, "/reserved_job/name", "next"},
                {700, {0, 0, 0, 2}, "/reserved_job/job_id", 2},
                {704,
                 {0, 0, 0, 1, 0, 0, 0, 0},
                 "/maintaining_status",
                 Parse(R"({"under_maintenance":true,"auto_cleaning":false,"white_ink_circulation":false,
                           "white_tank_agitation":false,"closure_cleaning":false,"subtank_refill":false,
                           "white_ink_refill":false})")},
                {711,
                 {0x21},
                 "/maintaining_status",
                 Parse(R"({"under_maintenance":true,"auto_cleaning":true,"white_ink_circulation":false,
                           "white_tank_agitation":false,"closure_cleaning":false,"subtank_refill":false,
                           "white_ink_refill":true})")},
                {712, {'V', 'K', 'Q', '3'}, "/digits_18_code", "VKQ3"},
                {732, {'S', 'N', '1'}, "/serial_number", "SN1"},
                {744, {0xFF, 0xFF, 0xFF, 0xF6}, "/outside/temperature", -10},
                {748, {0, 0, 0, 40}, "/outside/humidity", 40},
                {752, {0, 0, 0, 25}, "/right_side/temperature", 25},
                {756, {0, 0, 0, 41}, "/right_side/humidity", 41},
                {760, {0, 0, 0, 26}, "/left_side/temperature", 26},
                {764, {0, 0, 0, 42}, "/left_side/humidity", 42},
                // Not interpreted.
                {1, {1, 2, 3}, "/printer_status/error", false},
                {400, Bytes(8, 0xFF), "/mist_fan_filter/prints_since_last_replaced", 0},
                {412, Bytes(8, 0xFF), "/v_rating_setting/last_updated_at", "2000-01-01T00:00:00Z"},
            });
}

TEST(RecordsKqv300Status, EveryRealtimeRecordLengthHasTheStagesOutcome) {
  SweepLengths(kRealtime, 772, [](std::size_t n) { return n < 436 ? Outcome::kError : Outcome::kDocument; });
  SweepLengths(
      kEx, 772, [](std::size_t n) { return n < 700 ? Outcome::kError : Outcome::kDocument; },
      [](std::size_t n, const json& doc) {
        EXPECT_EQ(doc.at("reserved_job").at("job_id"), n < 704 ? 0u : 0x41414141u);
        EXPECT_EQ(doc.at("reserved_job").at("name"), std::string(128, 'A'));
      });
}

TEST(RecordsKqv300Status, ResultRaisedBeforeAnyStage) {
  // The result is raised before any stage: a short record with a result gives the result.
  const Bytes short_with_result{9, 0, 0, 0, 0, 0};
  EXPECT_EQ(Attempt([&] { return kLive(SequenceRef(short_with_result), ReplyChannel::kMain); }).code, 9);
}

TEST(RecordsKqv300Status, StageParsersAndComposers) {
  const Bytes short_record(435, 0);
  KqBidi::RealtimeStatusKqv300Record untouched{};
  untouched.total_prints = 77;
  EXPECT_FALSE(KqBidi::ParseRealtimeStatusKqv300(SequenceRef(short_record), untouched));
  EXPECT_EQ(untouched.total_prints, 77u);

  // 699 bytes: the first stage succeeds, the extended one fails, and the record keeps what the
  // first stage read.
  Bytes record(699, 0);
  record[311] = 3;
  bool ok = true;
  const KqBidi::RealtimeStatusExKqv300Record ex = KqBidi::ParseRealtimeStatusExKqv300Record(SequenceRef(record), ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(ex.total_prints, 3u);
  const KqBidi::LiveStatusKqv300Record live = KqBidi::ParseLiveStatusKqv300Record(SequenceRef(record), ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(live.total_prints, 3u);
}

}  // namespace
