// The kqv6pt family's status records and their RealtimeStatus and LiveStatus documents.
#include <gtest/gtest.h>

#include "records/kqv6pt_status.h"
#include "records_family_fixture.h"

namespace {

using namespace records_test;

// Both documents decode the same fields up to byte 699 and part at byte 700. From there the
// realtime layout holds three 4-byte remaining times, while the live layout holds an 8-byte flag
// word followed by texts and readings. A record given to the other call would therefore still
// decode its shared part and differ just in the tail.
const DocumentCall kRealtime = KqBidi::RealtimeStatusKqv6PtDocument;
const DocumentCall kLive = KqBidi::LiveStatusKqv6PtDocument;

// The two special-ink levels this family adds to the kqv6 first stage.
const ZeroMembers kZeroSpecialInkLevels = {{"ink_level_special1", "0"}, {"ink_level_special2", "0"}};

// The counts in this row depend on each other. The base object has 57 members; the realtime
// document adds three names and reaches 60, the live document adds six and reaches 63. The live
// bounds run from 740 to 764 in steps of four because the tail is six 4-byte temperature and
// humidity values. A new member must be added to the name list and to its count together, and to
// the base count when both documents share it.
INSTANTIATE_TEST_SUITE_P(
    Family, RecordsFamilyStatus,
    testing::Values(FamilyRow{
        .name = "Kqv6Pt",
        .golden_call = kRealtime,
        .golden_size = 712,
        // The all-zero realtime record: the common object and the remaining times.
        .golden_text = ZeroDocumentText({&kZeroHead, &kZeroCounters, &kZeroLevelsAndUnitCounters, &kZeroKqv6FirstStage,
                                         &kZeroSpecialInkLevels, &kZeroRemainingTimes}),
        .golden_count = 60,
        .result_calls = {kRealtime, kLive},
        .result = 0xFF,
        .live = kLive,
        .live_size = 764,
        .counters = 356,
        .unit_counters = true,
        .live_longest = 768,
        .live_bounds = {740, 744, 748, 752, 756, 760, 764},
        .base =
            [](const Bytes&) {
              // The conversion fills an object passed by reference, so it can start from a null
              // value. A default record gives the 57 members that both documents share, without
              // the tail of either.
              json common;
              KqBidi::RealtimeStatusKqv6PtToJson(common, KqBidi::RealtimeStatusKqv6PtRecord{});
              return common;
            },
        .base_count = 57,
        .members =
            {
                {kRealtime,
                 60,
                 {"long_time_maintenance_time_remaining", "printing_time_remaining",
                  "white_ink_circulation_time_until_next_run"}},
                {kLive,
                 63,
                 {"digits_18_code", "left_side", "maintaining_status", "outside", "right_side", "serial_number"}},
            },
        .composers =
            {
                {"realtime",
                 [](const SequenceRef& r) { return KqBidi::ParseRealtimeStatusKqv6PtDocRecord(r).total_prints; },
                 708,
                 {707, 700, 699}},
                {"live",
                 [](const SequenceRef& r) { return KqBidi::ParseLiveStatusKqv6PtRecord(r).total_prints; },
                 760,
                 {755, 700, 699}},
            },
    }),
    FamilyName);

TEST(RecordsKqv6PtStatus, RemainingTimesFollowTheReservedJob) {
  // The remaining times sit after the reserved job's id (696-699) and are signed.
  Bytes record(712, 0);
  // One write covers two neighbouring fields: bytes 696-699 give job id 9, and bytes 700-703 are
  // all ones and read as -1. The two zeros expected for the later times show that the negative
  // value stays within its own four bytes.
  Put(record, 696, {0, 0, 0, 9, 0xFF, 0xFF, 0xFF, 0xFF});
  const json rt = Document(kRealtime, record);
  EXPECT_EQ(rt.at("reserved_job").at("job_id"), 9);
  EXPECT_EQ(rt.at("white_ink_circulation_time_until_next_run"), -1);
  EXPECT_EQ(rt.at("long_time_maintenance_time_remaining"), 0);
  EXPECT_EQ(rt.at("printing_time_remaining"), 0);
}

TEST(RecordsKqv6PtStatus, EveryFieldAtItsOffset) {
  // Each row gives an offset, the bytes placed there, a JSON pointer and the expected value.
  // Numbers are big-endian and ink levels are signed 16-bit, so 0xFFFE is -2. In byte 435, 0x86 is
  // 0x80, 0x04 and 0x02, which set three platen flags, and 0x08 is the unloading flag. Bytes
  // 700-707 form one flag word: any of the two tested bits sets under_maintenance, even the one in
  // byte 700 that has no flag of its own here. The serial number fills all 12 bytes without a NUL,
  // so reading must stop at the field's width.
  RunProbes(
      kLive, 764,
      {
          {316, {0x02, 0x00, 0x00, 0x01}, "/actuator_firmware_version", "2.00.0001"},
          {340, {0xFF, 0xFE}, "/ink_level_black", -2},
          {342, {0x00, 0x64}, "/ink_level_yellow", 100},
          {344, {0x00, 0x32}, "/ink_level_cyan", 50},
          {346, {0x00, 0x33}, "/ink_level_magenta", 51},
          {348, {0x00, 0x34}, "/ink_level_white", 52},
          {350, {0x00, 0x35}, "/cleaning_solution_level", 53},
          {352, {0xFF, 0xFF}, "/ink_level_special1", -1},
          {354, {0xFF, 0xFF}, "/ink_level_special2", -1},
          {435,
           {0x86},
           "/platen_status",
           Parse(R"({"line_feeding":true,"loading":true,"unloading":false,"stopping_at_unload_position":true})")},
          {432,
           {0xFF, 0xFF, 0xFF, 0x08},
           "/platen_status",  // bytes 432-434 have no effect
           Parse(R"({"line_feeding":false,"loading":false,"unloading":true,"stopping_at_unload_position":false})")},
          {436, {'j', 'o', 'b'}, "/current_job/name", "job"},
          {564, {0, 0, 0x30, 0x39}, "/current_job/job_id", 12345},
          {568, {'n', 'e', 'x', 't'}, "/reserved_job/name", "next"},
          {696, {0, 0, 0, 2}, "/reserved_job/job_id", 2},
          {700,
           {1, 0, 0, 0, 0, 0, 0, 0},
           "/maintaining_status",
           Parse(R"({"under_maintenance":true,"auto_cleaning":false,"white_ink_circulation":false,
                           "white_tank_agitation":false,"closure_cleaning":false,"subtank_refill":false,
                           "white_ink_refill":false})")},
          {707,
           {0x01},
           "/maintaining_status",
           Parse(R"({"under_maintenance":true,"auto_cleaning":true,"white_ink_circulation":false,
                           "white_tank_agitation":false,"closure_cleaning":false,"subtank_refill":false,
                           "white_ink_refill":false})")},
          {708, {'V', 'K', 'Q', '6', 'P'}, "/digits_18_code", "VKQ6P"},
          {728, Bytes(12, 'S'), "/serial_number", std::string(12, 'S')},
          {740, {0xFF, 0xFF, 0xFF, 0xF6}, "/outside/temperature", -10},
          {744, {0, 0, 0, 40}, "/outside/humidity", 40},
          {748, {0, 0, 0, 25}, "/right_side/temperature", 25},
          {752, {0, 0, 0, 41}, "/right_side/humidity", 41},
          {756, {0, 0, 0, 26}, "/left_side/temperature", 26},
          {760, {0, 0, 0, 42}, "/left_side/humidity", 42},
      });
  // These offsets need their own probes because the live call reads bytes 700-707 as flags. 0x0E10
  // is 14 * 256 + 16 = 3600, and 0xFFFFFFFE is -2 because the times are signed.
  RunProbes(kRealtime, 712,
            {
                {700, {0xFF, 0xFF, 0xFF, 0xFF}, "/white_ink_circulation_time_until_next_run", -1},
                {704, {0, 0, 0x0E, 0x10}, "/long_time_maintenance_time_remaining", 3600},
                {708, {0xFF, 0xFF, 0xFF, 0xFE}, "/printing_time_remaining", -2},
            });
}

TEST(RecordsKqv6PtStatus, EveryRealtimeRecordLengthHasTheStagesOutcome) {
  // A record is accepted from 708 bytes, four short of the full layout, so the last field may be
  // missing or cut.
  SweepLengths(
      kRealtime, 768, [](std::size_t n) { return n < 708 ? Outcome::kError : Outcome::kDocument; },
      [](std::size_t n, const json& doc) {
        // The last time starts at byte 708. With 708 to 711 bytes at most three of its four are
        // present, and an incomplete number reads as zero rather than as a partial value. From 712
        // bytes on it takes the filler 0x41 in all four bytes.
        EXPECT_EQ(doc.at("printing_time_remaining"), n < 712 ? 0 : 0x41414141);
        // This field ends at byte 703, so it is complete at every accepted length.
        EXPECT_EQ(doc.at("white_ink_circulation_time_until_next_run"), 0x41414141);
      });
}

}  // namespace
