// The kqv6pt_enhance family's status records and their RealtimeStatus, RealtimeStatusEx and
// LiveStatus documents.
#include <gtest/gtest.h>

#include "records/kqv6pt_enhance_status.h"
#include "records_family_fixture.h"

namespace {

using namespace records_test;

const DocumentCall kRealtime = KqBidi::RealtimeStatusKqv6PtEnhanceDocument;
const DocumentCall kEx = KqBidi::RealtimeStatusExKqv6PtEnhanceDocument;
const DocumentCall kLive = KqBidi::LiveStatusKqv6PtEnhanceDocument;

// Typed from the member table: the all-zero common object, which is the RealtimeStatusEx.
const char kZeroEx[] = "{\"actuator_firmware_version\":" KQ_V0
                       ","
                       "\"auto_cleaning\":{\"last_maintained_at\":" KQ_T0
                       ",\"prints_since_last_maintained\":0},"
                       "\"auto_cleaning_setting\":0,"
                       "\"auto_cleaning_start_timing\":\"conduct_before_printing\","
                       "\"auto_job_delete_enabled\":false,"
                       "\"backlight\":0,"
                       "\"cap_wiper\":{\"last_cleaned_at\":" KQ_T0
                       ",\"prints_since_last_cleaned\":0},"
                       "\"cleaning_solution_level\":0,"
                       "\"current_job\":" KQ_JOB_ZERO
                       ","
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
                       "\"ink_level_finishing_fluid1\":0,"
                       "\"ink_level_finishing_fluid2\":0,"
                       "\"ink_level_magenta\":0,"
                       "\"ink_level_special1\":0,"
                       "\"ink_level_special2\":0,"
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
                       "\"platen_rolling_adjustment\":{\"last_updated_at\":" KQ_T0 "}," KQ_PLATEN4_ZERO
                       ","
                       "\"print_button_enabled\":false,"
                       "\"print_direction\":\"bidirectional\"," KQ_PRINTER_STATUS_ZERO
                       ","
                       "\"receiving_print_enabled\":false,"
                       "\"reserved_job\":" KQ_JOB_ZERO
                       ","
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
        .name = "Kqv6PtEnhance",
        .golden_call = kEx,
        .golden_size = 768,
        .golden_text = kZeroEx,
        .result_calls = {kRealtime, kEx, kLive},
        .result_size = 832,
        .result = 2,
        .live = kLive,
        .live_longest = 836,
        .live_bounds = {808, 812, 816, 820, 824, 828, 832},
        .members_size = 832,
        .base = [](const Bytes& zero) { return Document(kEx, zero); },
        .base_count = 59,
        .members =
            {
                {kRealtime,
                 62,
                 {"long_time_maintenance_time_remaining", "printing_time_remaining",
                  "white_ink_circulation_time_until_next_run"}},
                {kLive,
                 65,
                 {"digits_18_code", "left_side", "maintaining_status", "outside", "right_side", "serial_number"}},
            },
    }),
    FamilyName);

TEST(RecordsKqv6PtEnhanceStatus, ZeroExtendedRecordIsTooShortForTheOtherQueries) {
  const Bytes zero(768, 0);
  // The same 768 bytes are too short for the realtime and live records.
  EXPECT_EQ(Attempt([&] { return kRealtime(SequenceRef(zero), ReplyChannel::kMain); }).code, 1006);
  EXPECT_EQ(Attempt([&] { return kLive(SequenceRef(zero), ReplyChannel::kMain); }).code, 1006);
}

TEST(RecordsKqv6PtEnhanceStatus, Kqv6PtRecordIsTooShort) {
  // A kqv6pt record is too short for this family.
  const Bytes kqv6pt(764, 0);
  EXPECT_EQ(Attempt([&] { return kEx(SequenceRef(kqv6pt), ReplyChannel::kMain); }).code, 1006);
}

const json kDay1 = "2000-01-02T00:00:00Z";  // 86,400 = 00 01 51 80
const Bytes kT1{0x00, 0x01, 0x51, 0x80};

TEST(RecordsKqv6PtEnhanceStatus, EveryFieldAtItsOffset) {
  RunProbes(
      kLive, 832,
      {
          {4, {0, 0, 0, 0x40}, "/printer_status/platen_operation_completed", true},
          {88, {0x00, 0x05}, "/errors_usual/0", 5},
          {128, {0x00, 0x06}, "/errors_wait_ok/0", 6},
          {249, {7}, "/backlight", 7},
          {251, {3}, "/menu_timeout", nullptr},
          {256, {1}, "/auto_cleaning_start_timing", "conduct_after_printing"},
          {262, {1}, "/menu_operation_locked", true},
          {300, {0xFF, 0xFF, 0xFF, 0x00}, "/subnet_mask", "255.255.255.0"},
          {316, {0x02, 0x00, 0x00, 0x01}, "/actuator_firmware_version", "2.00.0001"},
          {324, {0x04, 0x00, 0x00, 0x03}, "/head_firmware_version", "4.00.0003"},
          {340, {0xFF, 0xFE}, "/ink_level_black", -2},
          {342, {0x00, 0x64}, "/ink_level_yellow", 100},
          {344, {0x00, 0x32}, "/ink_level_cyan", 50},
          {346, {0x00, 0x33}, "/ink_level_magenta", 51},
          {348, {0x00, 0x34}, "/ink_level_white", 52},
          {350, {0x00, 0x35}, "/cleaning_solution_level", 53},
          {352, {0x00, 0x36}, "/ink_level_special1", 54},
          {354, {0x00, 0x37}, "/ink_level_special2", 55},
          {356, {0xFF, 0xFF}, "/ink_level_finishing_fluid1", -1},
          {358, {0x00, 0x38}, "/ink_level_finishing_fluid2", 56},
          {360, {0, 0, 0, 5}, "/auto_cleaning/prints_since_last_maintained", 5},
          {364, kT1, "/auto_cleaning/last_maintained_at", kDay1},
          {368, kT1, "/white_ink_circulation/last_maintained_at", kDay1},
          {372, kT1, "/white_ink_refill/last_maintained_at", kDay1},
          {376, kT1, "/cap_wiper/last_cleaned_at", kDay1},
          {380, {0, 0, 0, 6}, "/cap_wiper/prints_since_last_cleaned", 6},
          {384, kT1, "/nozzle_guards/last_cleaned_at", kDay1},
          {388, {0, 0, 0, 7}, "/nozzle_guards/prints_since_last_cleaned", 7},
          {392, kT1, "/maintenance_unit_parts/last_replaced_at", kDay1},
          {396, {0, 0, 0, 8}, "/maintenance_unit_parts/prints_since_last_replaced", 8},
          {408, {0, 0, 0, 9}, "/mist_fan_filter/prints_since_last_replaced", 9},
          {420, kT1, "/v_rating_setting/last_updated_at", kDay1},
          {424, kT1, "/firing_adjustment/last_updated_at", kDay1},
          {428, kT1, "/platen_rolling_adjustment/last_updated_at", kDay1},
          {432, kT1, "/white_color_alignment/last_updated_at", kDay1},
          {503,
           {0x80},
           "/platen_status",
           Parse(R"({"line_feeding":false,"loading":false,"unloading":false,"stopping_at_unload_position":true})")},
          {503,
           {0x02},
           "/platen_status",
           Parse(R"({"line_feeding":true,"loading":false,"unloading":false,"stopping_at_unload_position":false})")},
          {504, {'j', 'o', 'b'}, "/current_job/name", "job"},
          {632, {0, 0, 0x30, 0x39}, "/current_job/job_id", 12345},
          {636, {'n', 'e', 'x', 't'}, "/reserved_job/name", "next"},
          {764, {0, 0, 0, 2}, "/reserved_job/job_id", 2},
          {768,
           {0, 0, 0, 0, 0, 0, 1, 0},
           "/maintaining_status",
           Parse(R"({"under_maintenance":true,"auto_cleaning":false,"white_ink_circulation":false,
                           "white_tank_agitation":false,"closure_cleaning":false,"subtank_refill":false,
                           "white_ink_refill":false})")},
          {775,
           {0x02},
           "/maintaining_status",
           Parse(R"({"under_maintenance":true,"auto_cleaning":false,"white_ink_circulation":true,
                           "white_tank_agitation":false,"closure_cleaning":false,"subtank_refill":false,
                           "white_ink_refill":false})")},
          {776, {'V', 'E'}, "/digits_18_code", "VE"},
          {796, {'S', 'E'}, "/serial_number", "SE"},
          {808, {0xFF, 0xFF, 0xFF, 0xF6}, "/outside/temperature", -10},
          {812, {0, 0, 0, 40}, "/outside/humidity", 40},
          {816, {0, 0, 0, 25}, "/right_side/temperature", 25},
          {820, {0, 0, 0, 41}, "/right_side/humidity", 41},
          {824, {0, 0, 0, 26}, "/left_side/temperature", 26},
          {828, {0, 0, 0, 42}, "/left_side/humidity", 42},
          // Not interpreted: nothing changes.
          {400, Bytes(8, 0xFF), "/mist_fan_filter/prints_since_last_replaced", 0},
          {412, Bytes(8, 0xFF), "/v_rating_setting/last_updated_at", "2000-01-01T00:00:00Z"},
          {436, Bytes(67, 0xFF), "/platen_status/line_feeding", false},
      });
  RunProbes(kRealtime, 780,
            {
                {768, {0xFF, 0xFF, 0xFF, 0xFF}, "/white_ink_circulation_time_until_next_run", -1},
                {772, {0, 0, 0x0E, 0x10}, "/long_time_maintenance_time_remaining", 3600},
                {776, {0, 0, 0, 60}, "/printing_time_remaining", 60},
            });
}

TEST(RecordsKqv6PtEnhanceStatus, EveryRealtimeRecordLengthHasTheStagesOutcome) {
  SweepLengths(kEx, 836, [](std::size_t n) { return n < 768 ? Outcome::kError : Outcome::kDocument; });
  SweepLengths(
      kRealtime, 836, [](std::size_t n) { return n < 776 ? Outcome::kError : Outcome::kDocument; },
      [](std::size_t n, const json& doc) { EXPECT_EQ(doc.at("printing_time_remaining"), n < 780 ? 0 : 0x41414141); });
}

}  // namespace
