// The kqv6 family's status records and their RealtimeStatus and LiveStatus documents.
#include <gtest/gtest.h>

#include "records/kqv6_status.h"
#include "records_family_fixture.h"

namespace {

using namespace records_test;

// Checks kqv6 status decoding, where the realtime and live documents share one common object and
// then read the bytes from 696 on in different ways. Realtime takes three remaining times there,
// while live takes the maintenance word, identity strings and sensor readings. The shared
// RecordsFamilyStatus suite runs over the FamilyRow, and the tests after it pin down the split
// between the two tails, the field offsets and the realtime length limits. A change to the common
// part moves both tails, so the sizes and bounds of both documents must follow.
const DocumentCall kRealtime = KqBidi::RealtimeStatusKqv6Document;
const DocumentCall kLive = KqBidi::LiveStatusKqv6Document;

// Both documents extend the same 55 members: 3 remaining times make 58 for realtime, and 6 other
// members make 61 for live. The live composer refuses 751, the last length before the left
// temperature starts at 752; 752-755 would give the range error instead of 1006. It accepts 756
// because the last humidity, at 756-759, may be missing. Realtime likewise accepts 704, without
// its third time.
INSTANTIATE_TEST_SUITE_P(
    Family, RecordsFamilyStatus,
    testing::Values(FamilyRow{
        .name = "Kqv6",
        .golden_call = kRealtime,
        .golden_size = 708,
        // The all-zero realtime record: the common object and the remaining times.
        .golden_text = ZeroDocumentText({&kZeroHead, &kZeroCounters, &kZeroLevelsAndUnitCounters, &kZeroKqv6FirstStage,
                                         &kZeroRemainingTimes}),
        .golden_count = 58,
        .result_calls = {kRealtime, kLive},
        .result = 7,
        .live = kLive,
        .live_size = 760,
        .counters = 352,
        .unit_counters = true,
        .live_longest = 764,
        .live_bounds = {736, 740, 744, 748, 752, 756, 760},
        .base =
            [](const Bytes&) {
              // Neither document consists of the common object alone, so the base is built by
              // writing a value-initialised record straight to JSON. The zero bytes passed in are
              // not used.
              json common;
              KqBidi::RealtimeStatusKqv6ToJson(common, KqBidi::RealtimeStatusKqv6Record{});
              return common;
            },
        .base_count = 55,
        .members =
            {
                {kRealtime,
                 58,
                 {"long_time_maintenance_time_remaining", "printing_time_remaining",
                  "white_ink_circulation_time_until_next_run"}},
                {kLive,
                 61,
                 {"digits_18_code", "left_side", "maintaining_status", "outside", "right_side", "serial_number"}},
            },
        .composers =
            {
                {"realtime",
                 [](const SequenceRef& r) { return KqBidi::ParseRealtimeStatusKqv6DocRecord(r).total_prints; },
                 704,
                 {703, 695}},
                {"live",
                 [](const SequenceRef& r) { return KqBidi::ParseLiveStatusKqv6Record(r).total_prints; },
                 756,
                 {751, 703, 695}},
            },
    }),
    FamilyName);

TEST(RecordsKqv6Status, OtherFamiliesMembersAndEachDocumentsOwnTail) {
  const Bytes zero(760, 0);
  const json realtime = Document(kRealtime, zero);
  const json live = Document(kLive, zero);
  for (const char* key : {"common_fpga_firmware_version", "carriage_firmware_version", "platen_firmware_version",
                          "maintenance_firmware_version", "ink_level_white_12", "ink_cartridge_status"}) {
    EXPECT_FALSE(live.contains(key)) << key;
    EXPECT_FALSE(realtime.contains(key)) << key;
  }
  // Bytes 696-703 are the first two remaining times in one record and the maintenance word in
  // the other: each query decodes only its own tail.
  Bytes record(760, 0);
  // Realtime reads these eight bytes as two 32-bit numbers, 1 and 2. Live reads them as one
  // maintenance field, whose last byte 0x02 has bit 1 set.
  Put(record, 696, {0, 0, 0, 1, 0, 0, 0, 2});
  const json rt = Document(kRealtime, record);
  EXPECT_EQ(rt.at("white_ink_circulation_time_until_next_run"), 1);
  EXPECT_EQ(rt.at("long_time_maintenance_time_remaining"), 2);
  EXPECT_FALSE(rt.contains("maintaining_status"));
  const json lv = Document(kLive, record);
  // The field is nonzero, which is enough for under_maintenance, while white_ink_circulation needs
  // bit 1 of the last byte.
  EXPECT_EQ(lv.at("maintaining_status").at("under_maintenance"), true);
  EXPECT_EQ(lv.at("maintaining_status").at("white_ink_circulation"), true);
  EXPECT_FALSE(lv.contains("white_ink_circulation_time_until_next_run"));
}

// The platen word sits at 428-431, so a probe at 431 sets its low byte: 0x86 is bits 1, 2 and 7,
// giving line_feeding, loading and stopping_at_unload_position, and 0x08 is bit 3, unloading.
// Twenty '7's fill 704-723 completely, showing that the code string needs no terminator and stops
// before the serial number at 724. In the maintenance byte, 0x1C is bits 2-4:
// white_tank_agitation, closure_cleaning and subtank_refill.
TEST(RecordsKqv6Status, EveryFieldAtItsOffset) {
  RunProbes(
      kLive, 760,
      {
          {316, {0x0A, 0x0B, 0x0C, 0x0D}, "/actuator_firmware_version", "a.0b.0c0d"},
          {340, {0xFF, 0xFE}, "/ink_level_black", -2},
          {342, {0x00, 0x64}, "/ink_level_yellow", 100},
          {344, {0x00, 0x32}, "/ink_level_cyan", 50},
          {346, {0x00, 0x33}, "/ink_level_magenta", 51},
          {348, {0x00, 0x34}, "/ink_level_white", 52},
          {350, {0xFF, 0xFF}, "/cleaning_solution_level", -1},
          {431,
           {0x86},
           "/platen_status",
           Parse(R"({"line_feeding":true,"loading":true,"unloading":false,"stopping_at_unload_position":true})")},
          {431,
           {0x08},
           "/platen_status",
           Parse(R"({"line_feeding":false,"loading":false,"unloading":true,"stopping_at_unload_position":false})")},
          {428,
           {0xFF, 0xFF, 0xFF, 0x71},
           "/platen_status",  // bits 0, 4-6 and 8-31 only
           Parse(R"({"line_feeding":false,"loading":false,"unloading":false,"stopping_at_unload_position":false})")},
          {432, {'j', 'o', 'b'}, "/current_job/name", "job"},
          {560, {0, 0, 0x30, 0x39}, "/current_job/job_id", 12345},
          {564, {'n'}, "/reserved_job/name", "n"},
          {692, {0, 0, 0, 2}, "/reserved_job/job_id", 2},
          {696,
           {0, 0, 0, 1, 0, 0, 0, 0},
           "/maintaining_status",
           Parse(R"({"under_maintenance":true,"auto_cleaning":false,"white_ink_circulation":false,
                           "white_tank_agitation":false,"closure_cleaning":false,"subtank_refill":false,
                           "white_ink_refill":false})")},
          {703,
           {0x1C},
           "/maintaining_status",
           Parse(R"({"under_maintenance":true,"auto_cleaning":false,"white_ink_circulation":false,
                           "white_tank_agitation":true,"closure_cleaning":true,"subtank_refill":true,
                           "white_ink_refill":false})")},
          {704, Bytes(20, '7'), "/digits_18_code", std::string(20, '7')},
          {724, {'S', 'N'}, "/serial_number", "SN"},
          {736, {0xFF, 0xFF, 0xFF, 0xF6}, "/outside/temperature", -10},
          {740, {0, 0, 0, 40}, "/outside/humidity", 40},
          {744, {0, 0, 0, 25}, "/right_side/temperature", 25},
          {748, {0, 0, 0, 41}, "/right_side/humidity", 41},
          {752, {0, 0, 0, 26}, "/left_side/temperature", 26},
          {756, {0, 0, 0, 42}, "/left_side/humidity", 42},
      });
  // The remaining times are signed 32-bit numbers, so all bits set gives -1 and 0x80000000 gives
  // the lowest value; 0x0E10 is 3600. These probes need the realtime call because live reads
  // 696-703 as maintenance and 704 as the start of the code string.
  RunProbes(kRealtime, 708,
            {
                {696, {0xFF, 0xFF, 0xFF, 0xFF}, "/white_ink_circulation_time_until_next_run", -1},
                {700, {0, 0, 0x0E, 0x10}, "/long_time_maintenance_time_remaining", 3600},
                {704, {0x80, 0, 0, 0}, "/printing_time_remaining", -2147483648},
            });
}

TEST(RecordsKqv6Status, EveryRealtimeRecordLengthHasTheStagesOutcome) {
  // The first two times, ending at 704, are required; the third is optional and reads as 0 until
  // all four of its bytes are there, so 707 bytes still give 0.
  SweepLengths(
      kRealtime, 764, [](std::size_t n) { return n < 704 ? Outcome::kError : Outcome::kDocument; },
      [](std::size_t n, const json& doc) {
        EXPECT_EQ(doc.at("printing_time_remaining"), n < 708 ? 0 : 0x41414141);
        // The reserved job id at 692-695 lies below the 704 minimum, so it is whole in every
        // document this sweep gets back.
        EXPECT_EQ(doc.at("reserved_job").at("job_id"), 0x41414141u);
      });
}

}  // namespace
