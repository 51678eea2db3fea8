// The kqv6pt_enhance family's status records and their RealtimeStatus, RealtimeStatusEx and
// LiveStatus documents.
#include <gtest/gtest.h>

#include "records/kqv6pt_enhance_status.h"
#include "records_family_fixture.h"

namespace {

using namespace records_test;

// Checks kqv6pt_enhance status decoding, where a 768-byte common record is a document in its own
// right and the other two build on it. The extended document is that common object; realtime
// appends three remaining times and live appends maintenance, identity and sensor fields, both
// starting at byte 768. One FamilyRow drives the shared RecordsFamilyStatus suite, and the
// remaining tests cover records too short for a query, the field offsets and the length limits.
// Resizing the common part shifts both tails and nearly every number below.
const DocumentCall kRealtime = KqBidi::RealtimeStatusKqv6PtEnhanceDocument;
const DocumentCall kEx = KqBidi::RealtimeStatusExKqv6PtEnhanceDocument;
const DocumentCall kLive = KqBidi::LiveStatusKqv6PtEnhanceDocument;

// The special-ink and finishing-fluid levels this family adds to the kqv6 first stage.
const ZeroMembers kZeroOwnLevels = {{"ink_level_finishing_fluid1", "0"},
                                    {"ink_level_finishing_fluid2", "0"},
                                    {"ink_level_special1", "0"},
                                    {"ink_level_special2", "0"}};

// The extended call serves as both golden document and base, so golden_count and base_count must
// agree at 59; realtime adds 3 for 62 and live adds 6 for 65. Refused size 767 is one byte short
// of the common stage, while 768 completes it and leaves nothing for the tail, so a composer must
// fail there even though its first stage succeeded. 775 is one byte short of the second remaining
// time's end, and 823 stops just before the left temperature at 824.
INSTANTIATE_TEST_SUITE_P(
    Family, RecordsFamilyStatus,
    testing::Values(FamilyRow{
        .name = "Kqv6PtEnhance",
        .golden_call = kEx,
        .golden_size = 768,
        // The all-zero common object, which is the RealtimeStatusEx.
        .golden_text = ZeroDocumentText({&kZeroHead, &kZeroCounters, &kZeroLevelsAndUnitCounters, &kZeroKqv6FirstStage,
                                         &kZeroOwnLevels}),
        .golden_count = 59,
        .result_calls = {kRealtime, kEx, kLive},
        .result = 2,
        .live = kLive,
        .live_size = 832,
        .counters = 360,
        .unit_counters = true,
        .live_longest = 836,
        .live_bounds = {808, 812, 816, 820, 824, 828, 832},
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
        .composers =
            {
                {"realtime",
                 [](const SequenceRef& r) { return KqBidi::ParseRealtimeStatusKqv6PtEnhanceDocRecord(r).total_prints; },
                 776,
                 {775, 768, 767}},
                {"live",
                 [](const SequenceRef& r) { return KqBidi::ParseLiveStatusKqv6PtEnhanceRecord(r).total_prints; },
                 828,
                 {823, 768, 767}},
            },
    }),
    FamilyName);

// Guards against a tail being filled with zeros when it is absent. The result byte is 0, so on the
// main channel the 1006 can come only from the length: realtime needs 776 bytes and live 828.
TEST(RecordsKqv6PtEnhanceStatus, ZeroExtendedRecordIsTooShortForTheOtherQueries) {
  const Bytes zero(768, 0);
  // The same 768 bytes are too short for the realtime and live records.
  EXPECT_EQ(Attempt([&] { return kRealtime(SequenceRef(zero), ReplyChannel::kMain); }).code, 1006);
  EXPECT_EQ(Attempt([&] { return kLive(SequenceRef(zero), ReplyChannel::kMain); }).code, 1006);
}

TEST(RecordsKqv6PtEnhanceStatus, Kqv6PtRecordIsTooShort) {
  // A kqv6pt record is too short for this family.
  const Bytes kqv6pt(764, 0);
  // 764 bytes reach exactly to the end of the reserved job's name (636 + 128) and lack only its id
  // at 764-767. That id is required here, so the record is refused.
  EXPECT_EQ(Attempt([&] { return kEx(SequenceRef(kqv6pt), ReplyChannel::kMain); }).code, 1006);
}

// The levels run as signed 16-bit numbers from 340 to 359, the last four being this family's own,
// and the counters follow at 360. In the platen byte at 503, 0x80 is bit 7,
// stopping_at_unload_position, and 0x02 is bit 1, line_feeding.
TEST(RecordsKqv6PtEnhanceStatus, EveryFieldAtItsOffset) {
  // A 1 in byte 774 matches no named maintenance flag but still sets under_maintenance, because
  // the field as a whole is nonzero. The closing probe fills 67 bytes, 436-502, and so stops just
  // before the platen byte at 503; one byte more would set line_feeding and fail.
  RunProbes(
      kLive, 832,
      {
          {316, {0x02, 0x00, 0x00, 0x01}, "/actuator_firmware_version", "2.00.0001"},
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
          {436, Bytes(67, 0xFF), "/platen_status/line_feeding", false},
      });
  // The record is 780 bytes, the full realtime length, so the third time at 776-779 is present and
  // can be probed. The times are signed: all bits set gives -1.
  RunProbes(kRealtime, 780,
            {
                {768, {0xFF, 0xFF, 0xFF, 0xFF}, "/white_ink_circulation_time_until_next_run", -1},
                {772, {0, 0, 0x0E, 0x10}, "/long_time_maintenance_time_remaining", 3600},
                {776, {0, 0, 0, 60}, "/printing_time_remaining", 60},
            });
}

TEST(RecordsKqv6PtEnhanceStatus, EveryRealtimeRecordLengthHasTheStagesOutcome) {
  // The extended document has one limit, 768, with no optional last field: the reserved job id
  // must be whole.
  SweepLengths(kEx, 836, [](std::size_t n) { return n < 768 ? Outcome::kError : Outcome::kDocument; });
  // Realtime needs its first two times, up to 776. From 776 to 779 bytes the document still comes
  // back with printing_time_remaining 0, and from 780 the field is read in full.
  SweepLengths(
      kRealtime, 836, [](std::size_t n) { return n < 776 ? Outcome::kError : Outcome::kDocument; },
      [](std::size_t n, const json& doc) { EXPECT_EQ(doc.at("printing_time_remaining"), n < 780 ? 0 : 0x41414141); });
}

}  // namespace
