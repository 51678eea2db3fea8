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

// Humidity, the last field probed below, starts at 860 and takes four bytes, so 864 is the
// shortest length that holds it whole. The live document is already produced from 860 bytes, which
// is why the two numbers stand side by side in the family row.
constexpr std::size_t kLiveSize = 864;

// Copies the characters without a closing NUL. In a zeroed record the byte after the text ends it,
// while a text as wide as its field leaves no terminator there, which is how the 32-byte host name
// case is made.
void PutText(Bytes& record, std::size_t offset, const std::string& text) {
  Put(record, offset, Bytes(text.begin(), text.end()));
}

// The three calls have one signature, so the family row, the probes and the length sweeps can take
// any of them as a plain value.
const DocumentCall kRealtime = KqBidi::RealtimeStatusDocument;
const DocumentCall kEx = KqBidi::RealtimeStatusExDocument;
const DocumentCall kLive = KqBidi::LiveStatusDocument;

// The members of the base family's realtime document beside the head and the counters.
const ZeroMembers kZeroOwnRealtime = {
    {"carriage_speed_adjustment", "{\"last_updated_at\":" KQ_T0 "}"},
    {"flushing_foam_for_color", "{\"usages_since_last_replaced\":0}"},
    {"flushing_foam_for_white", "{\"usages_since_last_replaced\":0}"},
    {"ink_level_black", "0"},
    {"ink_level_cyan", "0"},
    {"ink_level_magenta", "0"},
    {"ink_level_white_12", "0"},
    {"ink_level_white_34", "0"},
    {"ink_level_yellow", "0"},
    {"maintenance_firmware_version", KQ_V0},
    {"wiper_cleaner_for_color", "{\"last_replaced_at\":" KQ_T0 ",\"usages_since_last_replaced\":0}"},
    {"wiper_cleaner_for_white", "{\"last_replaced_at\":" KQ_T0 ",\"usages_since_last_replaced\":0}"},
};

// The member counts build on each other: the realtime document has 55, the extended one adds 3 for
// 58, and the live one adds 6 more for 64. The composer lengths follow the same nesting at 428,
// 692 and 860 bytes, and the second too-short length of a larger composer is one at which the
// smaller record ends or falls just short. A new member therefore changes the counts here, the
// member lists and the sizes checked in the composer test.
INSTANTIATE_TEST_SUITE_P(
    Family, RecordsFamilyStatus,
    testing::Values(FamilyRow{
        .name = "Base",
        .golden_call = kRealtime,
        .golden_size = 428,
        .golden_text = ZeroDocumentText({&kZeroHead, &kZeroCounters, &kZeroOwnRealtime}),
        .golden_count = 55,
        .result_calls = {kRealtime, kEx, kLive},
        .result = 5,
        .live = kLive,
        .live_size = kLiveSize,
        .counters = 352,
        .unit_counters = false,
        .live_longest = kLiveSize + 4,
        // 856-859 bytes end inside the temperature: the view step before the humidity throws.
        .live_bounds = {856, 860, 864},
        .last_humidity = "/humidity",
        .live_check =
            [](std::size_t, const json& doc) {
              // These values come from 0x41 filler. Four such bytes make the number 0x41414141,
              // and a text area without a NUL is read to its full width: 20 characters from 824 to
              // 844 for the code and 12 from 844 to 856 for the serial number.
              EXPECT_EQ(doc.at("temperature"), 0x41414141);
              EXPECT_EQ(doc.at("serial_number"), std::string(12, 'A'));
              EXPECT_EQ(doc.at("digits_18_code"), std::string(20, 'A'));
            },
        .base = [](const Bytes& zero) { return Document(kRealtime, zero); },
        .base_count = 55,
        .members =
            {
                {kEx, 58, {"current_job", "platen_status", "reserved_job"}},
                {kLive,
                 64,
                 {"current_job", "digits_18_code", "humidity", "ink_cartridge_status", "maintaining_status",
                  "platen_status", "reserved_job", "serial_number", "temperature"}},
            },
        .composers =
            {
                {"realtime",
                 [](const SequenceRef& r) { return KqBidi::ParseRealtimeStatusRecord(r).total_prints; },
                 428,
                 {427, 0}},
                {"extended",
                 [](const SequenceRef& r) { return KqBidi::ParseRealtimeStatusExRecord(r).total_prints; },
                 692,
                 {691, 427}},
                {"live",
                 [](const SequenceRef& r) { return KqBidi::ParseLiveStatusRecord(r).total_prints; },
                 860,
                 {855, 691}},
            },
    }),
    FamilyName);

// A zero record pins the default of each added member, so a bit or code whose zero value has a
// meaning shows up here.
TEST(RecordsBaseStatus, AddedMembersOfTheLargerDocuments) {
  const Bytes zero(kLiveSize, 0);
  const json ex = Parse(KqBidi::RealtimeStatusExDocument(SequenceRef(zero), ReplyChannel::kMain));
  const json live = Parse(KqBidi::LiveStatusDocument(SequenceRef(zero), ReplyChannel::kMain));
  // A zero platen word means stopping, so that member is true although no bit is set. The probe of
  // 0x80000000 at offset 428 is the counterpart: a set bit that no member reads is enough to make
  // stopping false.
  EXPECT_EQ(ex.at("platen_status"), Parse(R"({"stopping":true,"operating":false,"line_feeding":false,
                                             "loading":false,"unloading":false,"settling":false})"));
  EXPECT_EQ(ex.at("current_job"), Parse(R"({"job_id":0,"name":""})"));
  EXPECT_EQ(ex.at("reserved_job"), Parse(R"({"job_id":0,"name":""})"));

  // The two code tables differ at zero: status 0 has the text "normal", while capacity 0 gives an
  // empty string.
  const json empty_slot = Parse(R"({"exists":false,"status":"normal","capacity":"","remain":0})");
  json slots = json::object();
  // The loop order does not matter, because the comparison is between JSON objects and not between
  // texts.
  for (const char* colour : {"black", "yellow", "cyan", "magenta", "white12", "white34"}) slots[colour] = empty_slot;
  EXPECT_EQ(live.at("ink_cartridge_status"), slots);
  // Unlike the platen word, a zero maintenance word sets no member at all.
  EXPECT_EQ(live.at("maintaining_status"),
            Parse(R"({"under_maintenance":false,"auto_cleaning":false,"white_ink_circulation":false,
                      "white_tank_agitation":false,"closure_cleaning":false,"subtank_refill":false,
                      "white_ink_refill":false})"));
  EXPECT_EQ(live.at("digits_18_code"), "");
  EXPECT_EQ(live.at("serial_number"), "");
  EXPECT_EQ(live.at("temperature"), 0);
  EXPECT_EQ(live.at("humidity"), 0);

  // The extended document stands unchanged inside the live one.
  for (auto it = ex.begin(); it != ex.end(); ++it) EXPECT_EQ(live.at(it.key()), it.value()) << it.key();

  // The text lists members by key bytes whatever order they were built in.
  const std::string text = KqBidi::LiveStatusDocument(SequenceRef(zero), ReplyChannel::kMain);
  // The closing quote belongs to the search text: without it a search for errors_fatal would also
  // match the start of errors_fatal_2. The shorter key sorts first because the longer one begins
  // with it.
  EXPECT_LT(text.find("\"backlight\""), text.find("\"errors_fatal\""));
  EXPECT_LT(text.find("\"errors_fatal\""), text.find("\"errors_fatal_2\""));
  EXPECT_LT(text.find("\"carriage_speed_adjustment\""), text.find("\"current_job\""));
  EXPECT_LT(text.find("\"current_job\""), text.find("\"default_gateway\""));
  // No value of a zero record contains a blank or a line break, so one found here could come only
  // from layout between the JSON tokens.
  EXPECT_EQ(text.find(' '), std::string::npos);
  EXPECT_EQ(text.find('\n'), std::string::npos);
}

// One row per field of the record after the head (whose rows every family shares): bytes written
// at an absolute offset of an otherwise zero live record, and the value that must appear at that
// place in the LiveStatus document. Nothing else in the document may change.
TEST(RecordsBaseStatus, EveryFieldAtItsOffset) {
  // Numbers are big-endian. Ink levels are signed 16-bit, so FF FE is -2. Times are signed seconds
  // from 2000-01-01, so four FF bytes give 1999-12-31T23:59:59Z, while the same bytes in a usage
  // count give 4294967295. A cartridge slot is 20 bytes: exists, status and capacity of four
  // bytes, then remain of eight; black at 704 thus puts yellow at 724. Exists is true for any
  // non-zero word, as the cyan row's 01 00 00 00 shows. The maintenance word is eight bytes: its
  // low byte at 703 sets six members, and under_maintenance follows from them.
  RunProbes(kLive, kLiveSize,
            {
                {316, {0x02, 0x00, 0x00, 0x01}, "/maintenance_firmware_version", "2.00.0001"},
                {340, {0xFF, 0xFE}, "/ink_level_black", -2},
                {342, {0x00, 0x64}, "/ink_level_yellow", 100},
                {344, {0xFF, 0xFF}, "/ink_level_cyan", -1},
                {346, {0x00, 0x32}, "/ink_level_magenta", 50},
                {348, {0x80, 0x00}, "/ink_level_white_12", -32768},
                {350, {0x7F, 0xFF}, "/ink_level_white_34", 32767},
                {384, kT1, "/wiper_cleaner_for_color/last_replaced_at", kDay1},
                {388, {0, 0, 0, 9}, "/wiper_cleaner_for_color/usages_since_last_replaced", 9},
                {392, {0xFF, 0xFF, 0xFF, 0xFF}, "/wiper_cleaner_for_white/last_replaced_at", "1999-12-31T23:59:59Z"},
                {396, {0, 0, 0, 10}, "/wiper_cleaner_for_white/usages_since_last_replaced", 10},
                {400, {0, 0, 0, 11}, "/flushing_foam_for_color/usages_since_last_replaced", 11},
                {404, {0xFF, 0xFF, 0xFF, 0xFF}, "/flushing_foam_for_white/usages_since_last_replaced", 4294967295u},
                {408, kT1, "/carriage_speed_adjustment/last_updated_at", kDay1},
                {428,
                 {0, 0, 0, 3},
                 "/platen_status",
                 Parse(R"({"stopping":false,"operating":true,"line_feeding":true,"loading":false,
                       "unloading":false,"settling":false})")},
                {428,
                 {0, 0, 0, 0x1C},
                 "/platen_status",
                 Parse(R"({"stopping":false,"operating":false,"line_feeding":false,"loading":true,
                       "unloading":true,"settling":true})")},
                {428,
                 {0x80, 0, 0, 0},
                 "/platen_status",  // only unread bits: not even stopping
                 Parse(R"({"stopping":false,"operating":false,"line_feeding":false,"loading":false,
                       "unloading":false,"settling":false})")},
                {432, {'j', 'o', 'b'}, "/current_job/name", "job"},
                {560, {0, 0, 0x30, 0x39}, "/current_job/job_id", 12345},
                {564, {'n', 'e', 'x', 't'}, "/reserved_job/name", "next"},
                {692, {0, 0, 0, 2}, "/reserved_job/job_id", 2},
                {696,
                 {0, 0, 0, 1, 0, 0, 0, 0},
                 "/maintaining_status",  // bit 32 alone
                 Parse(R"({"under_maintenance":true,"auto_cleaning":false,"white_ink_circulation":false,
                       "white_tank_agitation":false,"closure_cleaning":false,"subtank_refill":false,
                       "white_ink_refill":false})")},
                {703,
                 {0x3F},
                 "/maintaining_status",
                 Parse(R"({"under_maintenance":true,"auto_cleaning":true,"white_ink_circulation":true,
                       "white_tank_agitation":true,"closure_cleaning":true,"subtank_refill":true,
                       "white_ink_refill":true})")},
                {704,
                 {0, 0, 0, 2, 0, 0, 0, 4, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0x10, 0},
                 "/ink_cartridge_status/black",
                 Parse(R"({"exists":true,"status":"bulk_pouch_life_is_over","capacity":"bottle_2l","remain":4096})")},
                {724,
                 {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1},
                 "/ink_cartridge_status/yellow",
                 Parse(R"({"exists":true,"status":"maintenance_solution_pouch","capacity":"pouch_200cc","remain":0})")},
                {744,
                 {1, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 8},
                 "/ink_cartridge_status/cyan",
                 Parse(R"({"exists":true,"status":"filter_pouch","capacity":"pouch_350cc","remain":0})")},
                {764,
                 {0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 2},
                 "/ink_cartridge_status/magenta",
                 Parse(R"({"exists":false,"status":"error","capacity":"pouch_500cc","remain":0})")},
                {784,
                 {0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0, 9},
                 "/ink_cartridge_status/white12",
                 Parse(R"({"exists":false,"status":"","capacity":"","remain":0})")},
                {804,
                 {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7, 0x80, 0, 0, 0, 0, 0, 0, 0},
                 "/ink_cartridge_status/white34",
                 Parse(R"({"exists":false,"status":"normal","capacity":"bottle_20l","remain":9223372036854775808})")},
                {824, {'V', 'K', 'Q', '6', '0'}, "/digits_18_code", "VKQ60"},
                {844, {'A', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '1'}, "/serial_number", "A00000000001"},
                {856, {0xFF, 0xFF, 0xFF, 0xF6}, "/temperature", -10},
                {860, {0, 0, 0, 0x2A}, "/humidity", 42},
            });
}

// The live record's lengths are the family row's; these are the realtime and extended ones.
TEST(RecordsBaseStatus, EveryRealtimeRecordLengthHasTheStagesOutcome) {
  // The realtime document needs 428 bytes and puts no upper limit on the length within the sweep,
  // so the larger records of the other two documents can be read by it as well.
  SweepLengths(kRealtime, kLiveSize + 4, [](std::size_t n) { return n < 428 ? Outcome::kError : Outcome::kDocument; });
  SweepLengths(
      kEx, kLiveSize + 4, [](std::size_t n) { return n < 692 ? Outcome::kError : Outcome::kDocument; },
      [](std::size_t n, const json& doc) {
        // The extended document asks for 692 bytes, which is where the reserved job's id begins.
        // At 692 to 695 bytes the id is incomplete and reads as 0; from 696 on all four filler
        // bytes are there and give 0x41414141.
        EXPECT_EQ(doc.at("reserved_job").at("job_id"), n < 696 ? 0u : 0x41414141u);
        // The job name runs from 432 to 560, where the job id starts. Filler without a NUL
        // therefore gives exactly 128 characters and must not run on into the id.
        EXPECT_EQ(doc.at("current_job").at("name"), std::string(128, 'A'));
      });
}

// Three checks are told apart by length: fewer than four bytes, then the first byte as the result,
// then the lengths the stages need.
TEST(RecordsBaseStatus, ResultByteBeforeAnyStage) {
  // The result wins over a record too short for its stages; under 4 bytes is 1006 first.
  const Bytes short_with_result{7, 0, 0, 0, 0};
  // Five bytes are far below the 428 the document needs, yet the code is 7, the first byte, and
  // not 1006.
  EXPECT_EQ(Attempt([&] { return kRealtime(SequenceRef(short_with_result), ReplyChannel::kMain); }).code, 7);
  const Bytes three{7, 0, 0};
  EXPECT_EQ(Attempt([&] { return kRealtime(SequenceRef(three), ReplyChannel::kMain); }).code, 1006);
  const Bytes four(4, 0);
  // Four zero bytes pass both the minimum length and the result check. The 1006 here comes from
  // the stages, which find no data, and not from the check that refuses three bytes.
  EXPECT_EQ(Attempt([&] { return kRealtime(SequenceRef(four), ReplyChannel::kMain); }).code, 1006);
}

// The holder takes the result from the first byte alone and keeps the whole payload, that byte
// included, so offsets into its bytes equal offsets into the reply.
TEST(RecordsBaseStatus, StatusRecordHolder) {
  const Bytes payload{9, 1, 2, 3, 4};
  const KqBidi::StatusRecord record = KqBidi::MakeStatusRecord(SequenceRef(payload));
  EXPECT_EQ(record.result, 9);
  EXPECT_EQ(record.bytes, payload);
  const Bytes high{0xFF, 0, 0, 0};
  // The result byte is unsigned: 0xFF must become 255 and not -1.
  EXPECT_EQ(KqBidi::MakeStatusRecord(SequenceRef(high)).result, 255);
  // The view covers three bytes of a valid payload. The result byte 9 is present in it, but the
  // length is refused first. The catch clause takes the library's own error type, so another kind
  // of exception would also fail the test.
  try {
    (void)KqBidi::MakeStatusRecord(SequenceRef(payload.data(), 3));
    FAIL() << "3-byte payload accepted";
  } catch (const KqBidi::Error& e) {
    EXPECT_EQ(e.code(), 1006);
    // The error carries its number alone, with no detail text for a caller to print.
    EXPECT_EQ(e.detail(), nullptr);
  }
}

TEST(RecordsBaseStatus, EnumerationOutsideItsTableIsNullInEveryDocument) {
  Bytes record(kLiveSize, 0);
  // Direction 1 is a gap inside its table and timeout 5 is one past the end of its table, so both
  // ways of missing an entry are covered.
  record[248] = 1;
  record[250] = 5;
  for (const std::string& text : {KqBidi::RealtimeStatusDocument(SequenceRef(record), ReplyChannel::kMain),
                                  KqBidi::RealtimeStatusExDocument(SequenceRef(record), ReplyChannel::kMain),
                                  KqBidi::LiveStatusDocument(SequenceRef(record), ReplyChannel::kMain)}) {
    // The member stays in the document with a null value. An unknown code neither drops the key
    // nor makes the call fail, and the three documents agree on this.
    EXPECT_NE(text.find("\"print_direction\":null"), std::string::npos);
    EXPECT_NE(text.find("\"screen_timeout\":null"), std::string::npos);
  }
}

// The composers return a record only whole: a record that a stage does not reach throws 1006
// (no detail), whatever the stages before it read.
// The composers' lengths are the family row's; here what a whole record carries and the range
// error of a live record that ends inside the temperature.
TEST(RecordsBaseStatus, ComposedRecordsAndTheirConversionHooks) {
  // One buffer serves all the composers. Each is given a view of its own shortest whole length, so
  // a read past that length would not be hidden by a shorter buffer but by the view's own bounds.
  Bytes record(kLiveSize, 0);
  PutText(record, 264, std::string(32, 'h'));  // a host name without NUL: all 32 bytes
  Put(record, 560, {0, 0, 0, 9});
  EXPECT_EQ(KqBidi::ParseRealtimeStatusRecord(SequenceRef(record.data(), 428)).hostname, std::string(32, 'h'));
  // The id at 560 lies beyond the 428 bytes of the realtime record, so it is the extended stage
  // that reads it.
  EXPECT_EQ(KqBidi::ParseRealtimeStatusExRecord(SequenceRef(record.data(), 692)).current_job.id, 9u);

  // At 860 bytes the temperature is whole and the humidity is absent, and the record is still
  // returned.
  const KqBidi::LiveStatusRecord live = KqBidi::ParseLiveStatusRecord(SequenceRef(record.data(), 860));
  EXPECT_EQ(live.current_job.id, 9u);
  EXPECT_EQ(live.hostname, std::string(32, 'h'));
  // The conversion hook gives the same document as the serialiser.
  json via_hook = live;
  json via_serialiser;
  KqBidi::LiveStatusToJson(via_serialiser, live);
  EXPECT_EQ(via_hook, via_serialiser);
  EXPECT_EQ(via_hook.size(), 64u);
  // The live record derives from the realtime one. Through a reference to the base the conversion
  // for the base type is chosen, which writes 55 members and not 64, so the type a caller passes
  // decides the document.
  EXPECT_EQ(json(static_cast<const KqBidi::RealtimeStatusRecord&>(live)).size(), 55u);
  // With 857 bytes one byte of the temperature is present, and the failure is std::out_of_range.
  // At 855 bytes the same composer throws the library's error 1006, so a caller that handles short
  // records has two exception types to expect between 855 and 860.
  EXPECT_THROW((void)KqBidi::ParseLiveStatusRecord(SequenceRef(record.data(), 857)), std::out_of_range);
}

TEST(RecordsBaseStatus, TextThatIsNotUtf8KeepsTheDocument) {
  // A job name the PC sent in code page 1252 ("Tée", "Ärmel") and a host name with a stray byte:
  // the document is kept, each invalid byte of those fields is U+FFFD, the rest unchanged.
  Bytes record(kLiveSize, 0);
  // 0xFF cannot occur in UTF-8 at all, so it is invalid whatever its neighbours are.
  Put(record, 264, {'p', 0xFF, 'q'});
  // 0xE9 opens a three-byte sequence and 0xC4 below a two-byte one, but plain letters follow. Only
  // the opening byte may be replaced; the letters after it must survive.
  Put(record, 432, {'T', 0xE9, 'e'});
  Put(record, 564, {0xC4, 'r', 'm', 'e', 'l'});
  Put(record, 844, {'A', 0xC3, 0xA9});  // é in UTF-8 passes unescaped
  // The repair of the text must not depend on the reply channel.
  for (ReplyChannel channel : {ReplyChannel::kMain, ReplyChannel::kControl}) {
    SCOPED_TRACE(static_cast<int>(channel));
    const json doc = Parse(KqBidi::LiveStatusDocument(SequenceRef(record), channel));
    // EF BF BD is U+FFFD in UTF-8, so one invalid byte becomes three bytes of output.
    EXPECT_EQ(doc.at("hostname"), "p\xEF\xBF\xBDq");
    // The literal is split because a hex escape takes as many hex digits as follow it: written in
    // one piece, BD and the letter e would be read as a single escape. The q and r in the
    // neighbouring texts are not hex digits and need no split.
    EXPECT_EQ(doc.at("current_job").at("name"),
              "T\xEF\xBF\xBD"
              "e");
    EXPECT_EQ(doc.at("reserved_job").at("name"), "\xEF\xBF\xBDrmel");
    EXPECT_EQ(doc.at("serial_number"), "A\xC3\xA9");
    // The id behind the name area is still zero, so repairing the name does not shift the fields
    // after it.
    EXPECT_EQ(doc.at("current_job").at("job_id"), 0u);
  }
}

}  // namespace
