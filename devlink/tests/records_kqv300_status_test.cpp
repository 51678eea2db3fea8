// The kqv300 family's status record and its RealtimeStatus, RealtimeStatusEx and LiveStatus
// documents.
#include <gtest/gtest.h>

#include "records/kqv300_status.h"
#include "records_family_fixture.h"

namespace {

using namespace records_test;

// Checks how kqv300 status bytes decode into three JSON documents, each reading further into the
// record than the one before. The calls below feed the shared RecordsFamilyStatus suite through
// one FamilyRow, and the separate tests here cover what that row has no place for. Realtime needs
// 436 bytes, the extended document goes on to the platen word and two jobs, and live continues
// through maintenance, identity and sensor fields. Expectations are tied to byte offsets, so
// moving a field means changing the row's sizes, bounds and composers together with the probes and
// sweeps.
const DocumentCall kRealtime = KqBidi::RealtimeStatusKqv300Document;
const DocumentCall kEx = KqBidi::RealtimeStatusExKqv300Document;
const DocumentCall kLive = KqBidi::LiveStatusKqv300Document;

// The firmware versions this family has in place of the others' maintenance or actuator one.
const ZeroMembers kZeroOwnVersions = {{"carriage_firmware_version", KQ_V0},
                                      {"common_fpga_firmware_version", "\"0000.0000\""},
                                      {"platen_firmware_version", KQ_V0}};

// The row's numbers depend on one another. live_bounds holds the start and end of each sensor
// temperature, then the full length: 744-747 bytes give the range error, 748-751 give 1006, and
// the pattern repeats up to 763. From 764 a document comes back, with the last humidity 0 until
// the record reaches 768. The live composer therefore refuses 759 rather than 763, because 760-763
// would end inside the left temperature and raise the range error. Sizes 699 and 435 are one byte
// short of the extended minimum and of the first stage.
INSTANTIATE_TEST_SUITE_P(
    Family, RecordsFamilyStatus,
    testing::Values(FamilyRow{
        .name = "Kqv300",
        .golden_call = kRealtime,
        .golden_size = 436,
        // The all-zero first stage.
        .golden_text = ZeroDocumentText({&kZeroHead, &kZeroCounters, &kZeroLevelsAndUnitCounters, &kZeroOwnVersions}),
        .golden_count = 54,
        .result_calls = {kRealtime, kEx, kLive},
        .result = 5,
        .live = kLive,
        .live_size = 768,
        .counters = 360,
        .unit_counters = true,
        .live_longest = 772,
        .live_bounds = {744, 748, 752, 756, 760, 764, 768},
        .live_check =
            [](std::size_t, const json& doc) {
              // No length test is needed here: a live document exists only from 764 bytes, and the
              // left temperature at 760-763 is whole by then.
              EXPECT_EQ(doc.at("left_side").at("temperature"), 0x41414141);
              // Twelve characters, because the serial number fills 732-743, right up to the
              // outside temperature at 744.
              EXPECT_EQ(doc.at("serial_number"), std::string(12, 'A'));
            },
        .base = [](const Bytes& zero) { return Document(kEx, zero); },
        .base_count = 57,
        .members =
            {
                {kLive,
                 63,
                 {"digits_18_code", "left_side", "maintaining_status", "outside", "right_side", "serial_number"}},
            },
        .composers =
            {
                {"extended",
                 [](const SequenceRef& r) { return KqBidi::ParseRealtimeStatusExKqv300Record(r).total_prints; },
                 700,
                 {699, 435}},
                {"live",
                 [](const SequenceRef& r) { return KqBidi::ParseLiveStatusKqv300Record(r).total_prints; },
                 764,
                 {759, 699, 435}},
            },
    }),
    FamilyName);

// Covers the step from realtime to extended, which the row skips by using the extended document as
// its base: 54 members plus 3 give 57, and live adds 6 more for 63.
TEST(RecordsKqv300Status, MemberCountsAndAddedMembers) {
  const Bytes zero(768, 0);
  const json realtime = Document(kRealtime, zero);
  const json ex = Document(kEx, zero);
  const json live = Document(kLive, zero);
  EXPECT_EQ(realtime.size(), 54u);
  // Comparing vectors is order-sensitive, so the keys must stand in the order AddedKeys returns
  // them, here alphabetical.
  EXPECT_EQ(AddedKeys(realtime, ex), (std::vector<std::string>{"current_job", "platen_status", "reserved_job"}));
  // stopping is true when the platen word is zero, so an all-zero record does not give an
  // all-false object.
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
    // Only top-level keys are looked up, so temperature and humidity must be absent even though
    // each sensor object has members with those names.
    EXPECT_FALSE(live.contains(key)) << key;
  }
}

// Numbers are big-endian: 0x3039 is job 12345, and the signed 16-bit level 0xFFFE is -2. In the
// platen word, 3 sets bits 0 and 1 (operating, line_feeding) and 0x1C sets bits 2-4 (loading,
// unloading, settling). 0x20 matches none of these, yet it still turns stopping off because the
// word is no longer zero.
TEST(RecordsKqv300Status, EveryFieldAtItsOffset) {
  // The maintenance field spans 704-711 with its flags in the last byte: 0x21 is bits 0 and 5,
  // auto_cleaning and white_ink_refill. A 1 in byte 707 names no flag but still raises
  // under_maintenance.
  RunProbes(kLive, 768,
            {
                {316, {0x00, 0x00, 0xFF, 0xFF}, "/common_fpga_firmware_version", "0000.ffff"},
                {316, {0x00, 0x12, 0xAB, 0xCD}, "/common_fpga_firmware_version", "0012.abcd"},
                {340, {0x08, 0x01, 0x00, 0x07}, "/carriage_firmware_version", "8.01.0007"},
                {344, {0x09, 0x02, 0x00, 0x08}, "/platen_firmware_version", "9.02.0008"},
                {348, {0xFF, 0xFE}, "/ink_level_black", -2},
                {350, {0x00, 0x64}, "/ink_level_yellow", 100},
                {352, {0x00, 0x32}, "/ink_level_cyan", 50},
                {354, {0x00, 0x33}, "/ink_level_magenta", 51},
                {356, {0x80, 0x00}, "/ink_level_white", -32768},
                {358, {0xFF, 0xFF}, "/cleaning_solution_level", -1},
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
            });
}

TEST(RecordsKqv300Status, EveryRealtimeRecordLengthHasTheStagesOutcome) {
  // Realtime has a single threshold, so a record cut inside a later job or temperature still gives
  // a document.
  SweepLengths(kRealtime, 772, [](std::size_t n) { return n < 436 ? Outcome::kError : Outcome::kDocument; });
  SweepLengths(
      kEx, 772, [](std::size_t n) { return n < 700 ? Outcome::kError : Outcome::kDocument; },
      [](std::size_t n, const json& doc) {
        // The reserved job's name at 572-699 is required but its id at 700-703 is not: 700 to 703
        // bytes give job_id 0, not a number built from part of the field.
        EXPECT_EQ(doc.at("reserved_job").at("job_id"), n < 704 ? 0u : 0x41414141u);
        EXPECT_EQ(doc.at("reserved_job").at("name"), std::string(128, 'A'));
      });
}

TEST(RecordsKqv300Status, ResultRaisedBeforeAnyStage) {
  // The result is raised before any stage: a short record with a result gives the result.
  const Bytes short_with_result{9, 0, 0, 0, 0, 0};
  // Six bytes are far below the 436 minimum, so checking the length first would give 1006 instead
  // of 9. The main channel matters, since the control channel does not raise the result byte.
  EXPECT_EQ(Attempt([&] { return kLive(SequenceRef(short_with_result), ReplyChannel::kMain); }).code, 9);
}

}  // namespace
