// The status, identity and network-control query exports, each exercised over loopback against
// the printer emulator: the request items or control code sent, the document or bytes returned,
// the printer's result passed through as the error code, short replies and wrong reply codes.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "devlink/devlink.h"
#include "loopback_fixture.h"
#include "platform/host.h"
#include "platform/snmp.h"
#include "platform/spooler.h"
#include "testkit/emulator.h"
#include "testkit/hostroot.h"

namespace {

using kq::testkit::PrinterEmulator;
using nlohmann::json;
using Bytes = std::vector<std::uint8_t>;

// What one export call gave back; the buffers are released at once.
struct Got {
  bool returned = false;  // a result (text or bytes buffer) came back
  std::string text;
  Bytes bytes;
  kqbidi_error_tag error{};
};

using JsonExport = const char* (*)(kqbidi_printer_tag*, kqbidi_error_tag*);
using RawExport = kqbidi_bytes (*)(kqbidi_printer_tag*, kqbidi_error_tag*);

// One export under test. The callable hides whether the export returns text or a byte buffer, so
// one table can hold both kinds and run them through the same steps.
struct Export {
  const char* name;
  std::function<Got(kqbidi_printer_tag*)> call;
  bool raw = false;
};

// Wraps an export that returns a C string. The text is copied into Got and released with
// kqbidi_free_string inside the call, so a test can hold several results without owning a buffer.
Export Json(const char* name, JsonExport f) {
  return {name, [f](kqbidi_printer_tag* p) {
            Got got;
            // Starts the error with a code and a detail that no test expects. An export that
            // succeeds without writing the error then fails the checks for code 0 and a null
            // detail, where a zeroed error would hide it.
            got.error = {-7, "x"};
            const char* text = f(p, &got.error);
            if (text != nullptr) {
              got.returned = true;
              got.text = text;
              kqbidi_free_string(text);
            }
            return got;
          }};
}

// Does the same for an export that returns a pointer and a size. The pointer alone decides
// success: a non-null pointer with size 0 is a result without bytes, which the control channel's
// raw forms give for an empty reply.
Export Raw(const char* name, RawExport f) {
  return {name,
          [f](kqbidi_printer_tag* p) {
            Got got;
            got.error = {-7, "x"};
            const kqbidi_bytes b = f(p, &got.error);
            if (b.data != nullptr) {
              got.returned = true;
              got.bytes.assign(b.data, b.data + b.size);
              kqbidi_free_bytes(b.data);
            } else {
              // A null buffer has to come with size 0, or a caller that goes by the size would
              // read through a null pointer.
              EXPECT_EQ(b.size, 0u);
            }
            return got;
          },
          true};
}

// Counts the top-level members. The parse runs with exceptions off, so text that is not JSON comes
// back as a discarded value: the expectation fails and shows the text, and the count is 0 instead
// of a throw that ends the test.
std::size_t MembersOf(const std::string& text) {
  const json doc = json::parse(text, nullptr, false);
  EXPECT_FALSE(doc.is_discarded()) << text;
  return doc.is_discarded() ? 0 : doc.size();
}

// Checks that no buffer came back and that the code matches. The detail must be null for each code
// except -1, which carries a message that the tests compare themselves.
void ExpectFailure(const Got& got, std::int32_t code) {
  EXPECT_FALSE(got.returned);
  EXPECT_EQ(got.error.code, code);
  if (code != -1) {
    EXPECT_EQ(got.error.detail, nullptr);
  }
}

class DevlinkQueries : public devlink_test::LoopbackTest {};

// Main-channel status records: request item, reply item, the record's full length, the
// document's member count and the longest payload that is still too short.
struct StatusRow {
  Export json_export;
  Export raw_export;
  std::uint16_t request;
  std::uint16_t reply;
  std::size_t size;
  std::size_t members;
  // One byte less than the start of the last field whose gate can fail. For the kqv6 realtime
  // record the times start at 696 and the last one at 704, so 703 bytes fail while 704 would pass,
  // although the full record has 708. The kqv6 live record stops at 735, since its first sensor
  // pair starts at 736 and a cut inside a pair gives another error.
  std::size_t too_short;
};

// Takes one open handle through the whole table. An answer stays in force until the next Answer
// for the same request replaces it, so within a row the order counts: good record, result byte,
// short payloads, then the wrong reply code.
TEST_F(DevlinkQueries, MainChannelStatusRecords) {
  auto printer = Printer("127.0.0.131");
  kqbidi_error_tag open_error{};
  kqbidi_printer_tag* p = kqbidi_open_network_printer("127.0.0.131", &open_error);
  ASSERT_NE(p, nullptr);
  // The member counts follow from the stages: the kqv6 first stage has 55 members, the three
  // remaining times make 58 in the realtime record, and the six members of the live tail make 61
  // in the live one. A member added to a shared stage changes the count of each row that uses it.
  const std::vector<StatusRow> rows = {
      {Json("realtime_status", kqbidi_fetch_realtime_status),
       Raw("realtime_status_raw", kqbidi_fetch_realtime_status_raw), 135, 87, 428, 55, 427},
      {Json("realtime_status_ex", kqbidi_fetch_realtime_status_ex),
       Raw("realtime_status_ex_raw", kqbidi_fetch_realtime_status_ex_raw), 143, 94, 696, 58, 691},
      {Json("realtime_status_kqv6", kqbidi_fetch_realtime_status_kqv6),
       Raw("realtime_status_kqv6_raw", kqbidi_fetch_realtime_status_kqv6_raw), 164, 110, 708, 58, 703},
      {Json("realtime_status_kqv6pt", kqbidi_fetch_realtime_status_kqv6pt),
       Raw("realtime_status_kqv6pt_raw", kqbidi_fetch_realtime_status_kqv6pt_raw), 184, 184, 712, 60, 707},
      {Json("realtime_status_kqv6pt_enhance", kqbidi_fetch_realtime_status_kqv6pt_enhance),
       Raw("realtime_status_kqv6pt_enhance_raw", kqbidi_fetch_realtime_status_kqv6pt_enhance_raw), 187, 187, 780, 62,
       775},
      {Json("realtime_status_kqv300", kqbidi_fetch_realtime_status_kqv300),
       Raw("realtime_status_kqv300_raw", kqbidi_fetch_realtime_status_kqv300_raw), 171, 114, 436, 54, 435},
      {Json("realtime_status_kqv300_ex", kqbidi_fetch_realtime_status_kqv300_ex),
       Raw("realtime_status_kqv300_ex_raw", kqbidi_fetch_realtime_status_kqv300_ex_raw), 172, 115, 704, 57, 699},
      {Json("live_status", kqbidi_fetch_live_status), Raw("live_status_raw", kqbidi_fetch_live_status_raw), 152, 98,
       864, 64, 855},
      {Json("live_status_kqv6", kqbidi_fetch_live_status_kqv6),
       Raw("live_status_kqv6_raw", kqbidi_fetch_live_status_kqv6_raw), 165, 111, 760, 61, 735},
      {Json("live_status_kqv6pt", kqbidi_fetch_live_status_kqv6pt),
       Raw("live_status_kqv6pt_raw", kqbidi_fetch_live_status_kqv6pt_raw), 185, 185, 764, 63, 739},
      {Json("live_status_kqv6pt_enhance", kqbidi_fetch_live_status_kqv6pt_enhance),
       Raw("live_status_kqv6pt_enhance_raw", kqbidi_fetch_live_status_kqv6pt_enhance_raw), 188, 188, 832, 65, 807},
      {Json("live_status_kqv300", kqbidi_fetch_live_status_kqv300),
       Raw("live_status_kqv300_raw", kqbidi_fetch_live_status_kqv300_raw), 173, 117, 768, 63, 743},
  };
  for (const StatusRow& row : rows) {
    SCOPED_TRACE(row.json_export.name);
    // Zeros make a good reply on this channel: byte 0 is the result, and 0 lets the record through
    // to the stages.
    Bytes record(row.size, 0);
    // The last byte of a big-endian 32-bit count, so the document has to show 9; a read in the
    // other byte order would give 9 times 2 to the 24th.
    record[311] = 9;  // total prints in every family
    printer->Answer(row.request, row.reply, record);

    // The document, and the request exactly as the printer decoded it: one item, 8 zero bytes.
    const std::size_t before = printer->Requests().size();
    const Got doc = row.json_export.call(p);
    ASSERT_TRUE(doc.returned) << doc.error.code;
    EXPECT_EQ(doc.error.code, 0);
    EXPECT_EQ(doc.error.detail, nullptr);
    EXPECT_EQ(MembersOf(doc.text), row.members);
    EXPECT_EQ(json::parse(doc.text).at("total_prints"), 9);
    const auto requests = printer->Requests();
    // Exactly one more request than before the call, so a query that asked twice or sent something
    // ahead of itself would fail here.
    ASSERT_EQ(requests.size(), before + 1);
    // Stops the test before the lines below dereference an optional that may hold nothing.
    ASSERT_TRUE(requests.back().request.has_value());
    ASSERT_EQ(requests.back().request->items.size(), 1u);
    EXPECT_EQ(requests.back().request->items[0].code, row.request);
    EXPECT_EQ(requests.back().request->items[0].payload, Bytes(8, 0));

    // The raw record: the whole payload, its first byte included.
    const Got raw = row.raw_export.call(p);
    ASSERT_TRUE(raw.returned);
    EXPECT_EQ(raw.bytes, record);
    // The raw form sends the same item as the document form; the two differ in what they do with
    // the reply.
    EXPECT_EQ(printer->Requests().back().request->items[0].code, row.request);

    // The printer's result byte is the error code of both.
    Bytes failed = record;
    // A non-zero byte 0 is thrown as the code before a stage reads the record. The rest of the
    // payload is still valid, so 7 can come from this byte alone, and the raw form must refuse it
    // too although it decodes nothing.
    failed[0] = 7;
    printer->Answer(row.request, row.reply, failed);
    ExpectFailure(row.json_export.call(p), 7);
    ExpectFailure(row.raw_export.call(p), 7);

    // Too short for the document; the raw form still returns it whole; under 4 bytes neither.
    printer->Answer(row.request, row.reply, Bytes(row.too_short, 0));
    ExpectFailure(row.json_export.call(p), 1006);
    const Got short_raw = row.raw_export.call(p);
    ASSERT_TRUE(short_raw.returned);
    // The family's minimum belongs to the stages, which the raw form does not run, so the cut
    // payload comes back at its own length.
    EXPECT_EQ(short_raw.bytes.size(), row.too_short);
    printer->Answer(row.request, row.reply, Bytes(3, 0));
    ExpectFailure(row.json_export.call(p), 1006);
    ExpectFailure(row.raw_export.call(p), 1006);

    // A reply item of another code is not the record.
    printer->Answer(row.request, static_cast<std::uint16_t>(row.reply == 87 ? 94 : 87), record);
    // The row whose own reply is 87 was answered with 94 and the others with 87, so the wrong code
    // is a real status item of another record. The payload is the good one, which leaves the code
    // as the cause of the failure.
    ExpectFailure(row.json_export.call(p), 1006);
    ExpectFailure(row.raw_export.call(p), 1006);
  }
  // A live record cut within the first four bytes of a sensor pair (808-811, 816-819, 824-827)
  // reaches the caller as the range error: -1, an unexpected exception; one cut in the pair's
  // humidity is a document.
  struct Cut {
    std::size_t size;
    std::int32_t code;
  } cuts[] = {{807, 1006}, {808, -1}, {811, -1}, {819, -1}, {824, -1}, {827, -1}, {828, 0}};
  // The tail starts at 768, which puts the temperatures at 808, 816 and 824 and the humidities at
  // 812, 820 and 828. With 807 bytes the gate at 808 fails with 1006. With 808 the gate passes,
  // then the substr at 812 lies beyond the end and throws. With 828 the last substr starts exactly
  // at the end, which is allowed, so a document results.
  for (const Cut& cut : cuts) {
    SCOPED_TRACE(cut.size);
    printer->Answer(188, 188, Bytes(cut.size, 0));
    const Got got = Json("live_status_kqv6pt_enhance", kqbidi_fetch_live_status_kqv6pt_enhance).call(p);
    if (cut.code == 0) {
      EXPECT_TRUE(got.returned);
      EXPECT_EQ(got.error.code, 0);
      continue;
    }
    ExpectFailure(got, cut.code);
    // ExpectFailure leaves the detail of -1 unchecked, so it is compared here: the caller gets
    // this general message and not the text of the range error.
    if (cut.code == -1) {
      EXPECT_STREQ(got.error.detail, "Unexpected exception was thrown");
    }
  }
  kqbidi_close_printer(p);
}

// Builds the shortest identifiers payload that the decoder takes, 46 bytes, with the result in
// byte 3 and the serial number from byte 22. "SN0042" fills bytes 22 to 27. The serial must not be
// longer than 24 characters, since the loop writes without a bounds check and 22 + 24 is the end
// of the payload.
Bytes Identifiers(std::uint8_t result, const std::string& serial) {
  Bytes payload(46, 0);
  payload[3] = result;
  for (std::size_t i = 0; i < serial.size(); ++i) payload[22 + i] = static_cast<std::uint8_t>(serial[i]);
  return payload;
}

TEST_F(DevlinkQueries, AJobNameInTheAnsiCodePageKeepsTheDocument) {
  // The job name "Tée" as the rendering plug-in sent it in code page 1252 (E9 is not UTF-8):
  // the extended status answers with code 0, and the name shows U+FFFD for the one bad byte.
  auto printer = Printer("127.0.0.135");
  kqbidi_printer_tag* p = kqbidi_open_network_printer("127.0.0.135", nullptr);
  Bytes record(696, 0);
  // The current job's name starts here: the base record ends at 428, the platen word takes 428 to
  // 431, and the jobs follow. The zero after the third letter ends the name.
  record[432] = 'T';
  record[433] = 0xE9;
  record[434] = 'e';
  printer->Answer(143, 94, record);
  const Got got = Json("realtime_status_ex", kqbidi_fetch_realtime_status_ex).call(p);
  ASSERT_TRUE(got.returned);
  EXPECT_EQ(got.error.code, 0);
  const json doc = json::parse(got.text);
  // The literal is split because a hex escape takes in each hex digit that follows it: written in
  // one piece, the final e would become part of the \xBD escape. The three escaped bytes are
  // U+FFFD in UTF-8.
  EXPECT_EQ(doc.at("current_job").at("name"),
            "T\xEF\xBF\xBD"
            "e");
  // The same 58 members as for a record of zeros, so the bad byte costs one character and no
  // member of the document.
  EXPECT_EQ(doc.size(), 58u);
  kqbidi_close_printer(p);
}

// Covers the query that needs two different reply items. The answers for items 108 and 135 are
// changed one at a time, so that each failure below has a single cause.
TEST_F(DevlinkQueries, StatusQueryJoinsSerialNumberAndRealtimeRecord) {
  auto printer = Printer("127.0.0.132");
  kqbidi_printer_tag* p = kqbidi_open_network_printer("127.0.0.132", nullptr);
  Bytes status(428, 0);
  status[0] = 3;  // not a result for this query
  status[311] = 5;
  printer->Answer(108, 60, Identifiers(0, "SN0042"));
  printer->Answer(135, 87, status);
  Got got = Json("status", kqbidi_fetch_status).call(p);
  ASSERT_TRUE(got.returned) << got.error.code;
  const json doc = json::parse(got.text);
  // Two members, because the result of the identifiers reply is checked but not written to the
  // document.
  EXPECT_EQ(doc.size(), 2u);
  EXPECT_EQ(doc.at("serial_number"), "SN0042");
  // The nested object has the member count of the base realtime record in the main-channel table,
  // as both come from the same decoder.
  EXPECT_EQ(doc.at("realtime_status").size(), 55u);
  EXPECT_EQ(doc.at("realtime_status").at("total_prints"), 5);
  // Copies the request, so the checks below do not depend on how long the list from Requests()
  // lives.
  const auto request = *printer->Requests().back().request;
  ASSERT_EQ(request.items.size(), 3u);
  const std::uint16_t codes[] = {22, 108, 135};
  // The order is checked as well as the codes: the test further down for two identifiers items
  // relies on item 22 being answered before item 108.
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(request.items[i].code, codes[i]);
    EXPECT_EQ(request.items[i].payload, Bytes(8, 0));
  }

  // The good status record from above is still in force, so the 4 has to come from the
  // identifiers.
  printer->Answer(108, 60, Identifiers(4, "SN0042"));
  ExpectFailure(Json("status", kqbidi_fetch_status).call(p), 4);
  // The identifiers must be put right before the status record is cut: their result is thrown
  // before the record's length is tested, so 4 would hide the 1006 that is wanted here.
  printer->Answer(108, 60, Identifiers(0, "SN0042"));
  printer->Answer(135, 87, Bytes(427, 0));
  ExpectFailure(Json("status", kqbidi_fetch_status).call(p), 1006);
  printer->Answer(135, 94, status);  // no item 87
  // The walk passes over item 94 although its 428 bytes would decode, which leaves the status
  // record unset.
  ExpectFailure(Json("status", kqbidi_fetch_status).call(p), 1006);

  // Two identifiers items in one reply: the status query takes the last, the identifiers query
  // the first.
  printer->Answer(135, 87, status);
  // Items 22 and 108 are now both answered with an item 60, in the order of the request, so the
  // reply holds FIRST ahead of LAST.
  printer->Answer(22, 60, Identifiers(0, "FIRST"));
  printer->Answer(108, 60, Identifiers(0, "LAST"));
  got = Json("status", kqbidi_fetch_status).call(p);
  ASSERT_TRUE(got.returned) << got.error.code;
  EXPECT_EQ(json::parse(got.text).at("serial_number"), "LAST");
  got = Json("serial_number", kqbidi_fetch_serial_number).call(p);
  ASSERT_TRUE(got.returned) << got.error.code;
  // This export returns the bare serial number without JSON quotes, so the text is compared
  // without a parse.
  EXPECT_EQ(got.text, "FIRST");
  kqbidi_close_printer(p);
}

// Runs queries with different requests, result positions and decoders through one set of steps: a
// good reply, a refusal, a payload the decoder rejects and a wrong reply code. A new query needs a
// row with its payloads and a check of its decoded value.
TEST_F(DevlinkQueries, IdentityAndVersionQueries) {
  auto printer = Printer("127.0.0.133");
  kqbidi_printer_tag* p = kqbidi_open_network_printer("127.0.0.133", nullptr);
  struct Row {
    Export e;
    std::uint16_t request;
    Bytes request_payload;
    bool prefixed;  // item 22 first
    std::uint16_t reply;
    Bytes good;
    // Judges the good reply. Each row brings its own check because the results vary in form: an
    // object, an array, bare text or raw bytes.
    std::function<void(const Got&)> check;
    Bytes failed;              // the printer's result 7
    // Empty for printer_status, whose decoder accepts even 2 bytes, as the end of this test shows;
    // the other rows give a length that must end in 1006.
    std::optional<Bytes> bad;  // refused by the decoder
  };
  // One entry behind a 4-byte head, with the part at byte 4 and the version from byte 8. The bytes
  // 01, 02 and 03 come out as "01.02.0003": two digits each for the first two parts, four for the
  // last. One byte less or more than these 20 is refused in the rows below.
  Bytes fw_one_entry(20, 0);
  fw_one_entry[4] = 0x01;  // part 0x0100 (main board)
  fw_one_entry[8] = 0x01;
  fw_one_entry[9] = 0x02;
  fw_one_entry[11] = 0x03;  // version 1.02.0003
  // Four bytes without an entry are enough to carry a result, here in byte 3.
  const Bytes fw_failed{0, 0, 0, 7};
  Bytes status_failed(32, 0);
  status_failed[3] = 7;
  Bytes status_good(32, 0);
  status_good[4] = 2;  // machine type
  // Four head bytes, then one byte for each version. The FF must come out as 255, which shows that
  // the versions are read as unsigned.
  const Bytes ink_good{0, 0, 0, 0, 0x01, 0x0A, 0xFF};
  // The ink reply has its result in byte 0, while the firmware, machine status, identifiers and
  // cartridge payloads here have it in byte 3.
  const Bytes ink_failed{7, 0, 0, 0, 1, 1};
  Bytes cartridges(124, 0);
  cartridges[7] = 1;  // black slot exists
  Bytes cartridges_failed(124, 0);
  cartridges_failed[3] = 7;
  // Request 27 serves two kinds of query, told apart by the first payload byte: with 0 the machine
  // status comes back under reply code 0, with 5 the firmware list under reply code 4.
  const Bytes report0{0, 0, 0, 0, 0, 0, 0, 0};
  const Bytes report5{5, 0, 0, 0, 0, 0, 0, 0};
  const std::vector<Row> rows = {
      {Json("printer_status", kqbidi_fetch_printer_status), 27, report0, true, 0, status_good,
       [](const Got& g) {
         EXPECT_EQ(MembersOf(g.text), 16u);
         EXPECT_EQ(json::parse(g.text).at("machine_type"), 2);
       },
       status_failed, std::nullopt},
      {Json("firmware_version", kqbidi_fetch_firmware_version), 27, report5, true, 4, fw_one_entry,
       [](const Got& g) { EXPECT_EQ(json::parse(g.text).at("main_pcb_firmware"), "01.02.0003"); }, fw_failed,
       Bytes(19, 0)},
      {Json("firmware_version_for_kqv6", kqbidi_fetch_firmware_version_for_kqv6), 27, report5, true, 4, fw_one_entry,
       [](const Got& g) { EXPECT_EQ(json::parse(g.text).at("main_pcb_firmware"), "01.02.0003"); }, fw_failed,
       Bytes(21, 0)},
      {Json("firmware_version_for_kqv300", kqbidi_fetch_firmware_version_for_kqv300), 27, report5, true, 4,
       fw_one_entry, [](const Got& g) { EXPECT_TRUE(json::parse(g.text).is_object()); }, fw_failed, Bytes(5, 0)},
      {Json("identifiers", kqbidi_fetch_identifiers), 108, Bytes(8, 0), true, 60, Identifiers(0, "SN1"),
       [](const Got& g) {
         EXPECT_EQ(MembersOf(g.text), 3u);
         EXPECT_EQ(json::parse(g.text).at("serial_number"), "SN1");
       },
       Identifiers(7, "SN1"), Bytes(45, 0)},
      {Json("serial_number", kqbidi_fetch_serial_number), 108, Bytes(8, 0), true, 60, Identifiers(0, "SN1"),
       [](const Got& g) { EXPECT_EQ(g.text, "SN1"); }, Identifiers(7, "SN1"), Bytes(45, 0)},
      {Json("ink_versions", kqbidi_fetch_ink_versions), 168, Bytes(8, 0), true, 168, ink_good,
       [](const Got& g) { EXPECT_EQ(g.text, "[1,10,255]"); }, ink_failed, Bytes(5, 0)},
      {Raw("ink_versions_raw", kqbidi_fetch_ink_versions_raw), 168, Bytes(8, 0), true, 168, ink_good,
       [](const Got& g) {
         EXPECT_EQ(g.bytes, (Bytes{0x01, 0x0A, 0xFF}));
       },
       ink_failed, Bytes(5, 0)},
      {Json("ink_cartridge_status", kqbidi_fetch_ink_cartridge_status), 142, Bytes(8, 0), false, 93, cartridges,
       [](const Got& g) {
         EXPECT_EQ(MembersOf(g.text), 6u);
         EXPECT_EQ(json::parse(g.text).at("black").at("exists"), true);
       },
       cartridges_failed, Bytes(123, 0)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.e.name);
    printer->Answer(row.request, row.reply, row.good);
    const Got got = row.e.call(p);
    ASSERT_TRUE(got.returned) << got.error.code;
    EXPECT_EQ(got.error.code, 0);
    row.check(got);
    const auto request = *printer->Requests().back().request;
    // The cartridge query is the one row that sends its item alone; the others put item 22 in
    // front.
    ASSERT_EQ(request.items.size(), row.prefixed ? 2u : 1u);
    if (row.prefixed) {
      EXPECT_EQ(request.items[0].code, 22);
      EXPECT_EQ(request.items[0].payload, Bytes(8, 0));
    }
    // Taking the last item finds the query's own one whether or not item 22 stands before it.
    EXPECT_EQ(request.items.back().code, row.request);
    EXPECT_EQ(request.items.back().payload, row.request_payload);

    printer->Answer(row.request, row.reply, row.failed);
    // The result must win over the content: the failed payloads would otherwise decode or be
    // refused with 1006, and neither gives 7.
    ExpectFailure(row.e.call(p), 7);
    if (row.bad) {
      printer->Answer(row.request, row.reply, *row.bad);
      ExpectFailure(row.e.call(p), 1006);
    }
    // The good payload under a code one higher, for example 61 for 60 or 1 for 0, so the failure
    // can only come from the comparison of the code.
    printer->Answer(row.request, static_cast<std::uint16_t>(row.reply + 1), row.good);
    ExpectFailure(row.e.call(p), 1006);
  }
  // A machine status of 2 bytes decodes to zeros.
  printer->Answer(27, 0, Bytes(2, 0));
  // Two bytes end before byte 3, where this reply has its result, so there is no refusal to report
  // and the call succeeds.
  const Got zeros = Json("printer_status", kqbidi_fetch_printer_status).call(p);
  ASSERT_TRUE(zeros.returned);
  EXPECT_EQ(json::parse(zeros.text).at("system_status_flag"), 0);
  kqbidi_close_printer(p);
}

// Network-control records: command code, exact reply code, the record's length, the
// document's member count (0: not an object count) and the longest payload still too short.
struct ControlRow {
  Export json_export;
  // Empty for the cartridge query, the one row here without a raw form; the raw checks are skipped
  // for it.
  std::optional<Export> raw_export;
  std::uint16_t code;
  std::uint16_t reply;
  std::size_t size;
  std::size_t members;
  std::size_t too_short;
};

// The control channel carries the status records without the result check of the main channel.
// Byte 0 is plain data here, and the raw status forms hand back the payload as it came, while the
// stages and their minimum lengths still apply to the documents.
TEST_F(DevlinkQueries, NetworkControlRecords) {
  auto printer = Printer("127.0.0.134");
  kqbidi_printer_tag* p = kqbidi_open_network_printer("127.0.0.134", nullptr);
  // The reply code is the command plus 256 in most rows, such as 7 and 263, but not in the kqv300
  // ones: 32 gets 311, 33 gets 314 and 35 gets 318. So it is a column of its own and must not be
  // computed. The kqv6pt_enhance_ex record has 768 bytes and 59 members against 780 and 62 on the
  // main channel, as the three remaining times are not in it.
  const std::vector<ControlRow> rows = {
      {Json("c realtime_status", kqbidictrl_fetch_realtime_status),
       Raw("c realtime_status_raw", kqbidictrl_fetch_realtime_status_raw), 7, 263, 428, 55, 427},
      {Json("c realtime_status_ex", kqbidictrl_fetch_realtime_status_ex),
       Raw("c realtime_status_ex_raw", kqbidictrl_fetch_realtime_status_ex_raw), 10, 266, 696, 58, 691},
      {Json("c realtime_status_kqv6", kqbidictrl_fetch_realtime_status_kqv6),
       Raw("c realtime_status_kqv6_raw", kqbidictrl_fetch_realtime_status_kqv6_raw), 13, 269, 708, 58, 703},
      {Json("c realtime_status_kqv6pt", kqbidictrl_fetch_realtime_status_kqv6pt),
       Raw("c realtime_status_kqv6pt_raw", kqbidictrl_fetch_realtime_status_kqv6pt_raw), 19, 275, 712, 60, 707},
      {Json("c realtime_status_kqv6pt_enhance_ex", kqbidictrl_fetch_realtime_status_kqv6pt_enhance_ex),
       Raw("c realtime_status_kqv6pt_enhance_ex_raw", kqbidictrl_fetch_realtime_status_kqv6pt_enhance_ex_raw), 23, 279,
       768, 59, 767},
      {Json("c realtime_status_kqv300", kqbidictrl_fetch_realtime_status_kqv300),
       Raw("c realtime_status_kqv300_raw", kqbidictrl_fetch_realtime_status_kqv300_raw), 32, 311, 436, 54, 435},
      {Json("c realtime_status_kqv300_ex", kqbidictrl_fetch_realtime_status_kqv300_ex),
       Raw("c realtime_status_kqv300_ex_raw", kqbidictrl_fetch_realtime_status_kqv300_ex_raw), 33, 314, 704, 57, 699},
      {Json("c live_status", kqbidictrl_fetch_live_status), Raw("c live_status_raw", kqbidictrl_fetch_live_status_raw),
       12, 268, 864, 64, 855},
      {Json("c live_status_kqv6", kqbidictrl_fetch_live_status_kqv6),
       Raw("c live_status_kqv6_raw", kqbidictrl_fetch_live_status_kqv6_raw), 14, 270, 760, 61, 735},
      {Json("c live_status_kqv6pt", kqbidictrl_fetch_live_status_kqv6pt),
       Raw("c live_status_kqv6pt_raw", kqbidictrl_fetch_live_status_kqv6pt_raw), 20, 276, 764, 63, 739},
      {Json("c live_status_kqv6pt_enhance", kqbidictrl_fetch_live_status_kqv6pt_enhance),
       Raw("c live_status_kqv6pt_enhance_raw", kqbidictrl_fetch_live_status_kqv6pt_enhance_raw), 22, 278, 832, 65, 807},
      {Json("c live_status_kqv300", kqbidictrl_fetch_live_status_kqv300),
       Raw("c live_status_kqv300_raw", kqbidictrl_fetch_live_status_kqv300_raw), 35, 318, 768, 63, 743},
      {Json("c ink_cartridge_status", kqbidictrl_fetch_ink_cartridge_status), std::nullopt, 9, 265, 124, 6, 123},
  };
  for (const ControlRow& row : rows) {
    SCOPED_TRACE(row.json_export.name);
    Bytes record(row.size, 0);
    record[0] = 5;  // not a result on this channel
    printer->AnswerControl(row.code, row.reply, record);
    const Got doc = row.json_export.call(p);
    ASSERT_TRUE(doc.returned) << doc.error.code;
    EXPECT_EQ(doc.error.code, 0);
    EXPECT_EQ(MembersOf(doc.text), row.members);
    const auto recorded = printer->Requests().back();
    EXPECT_EQ(recorded.channel, 48001);
    EXPECT_EQ(recorded.control_code, row.code);
    // A command carries four zero bytes, not the 8 of a main-channel item.
    EXPECT_EQ(recorded.bytes, Bytes(4, 0));
    if (row.raw_export) {
      const Got raw = row.raw_export->call(p);
      ASSERT_TRUE(raw.returned);
      // Byte 0 comes back as 5 with the rest, where the main channel would have thrown it as an
      // error code.
      EXPECT_EQ(raw.bytes, record);
      EXPECT_EQ(printer->Requests().back().control_code, row.code);
    }

    printer->AnswerControl(row.code, row.reply, Bytes(row.too_short, 0));
    ExpectFailure(row.json_export.call(p), 1006);
    printer->AnswerControl(row.code, row.reply, {});
    ExpectFailure(row.json_export.call(p), 1006);
    if (row.raw_export) {
      // An empty reply is a result for the raw form: a non-null buffer of size 0. On the main
      // channel the 4-byte minimum turns the same payload into 1006.
      const Got empty = row.raw_export->call(p);
      ASSERT_TRUE(empty.returned);
      EXPECT_TRUE(empty.bytes.empty());
    }

    // The reply code is compared exactly.
    printer->AnswerControl(
        row.code, static_cast<std::uint16_t>(row.code + 256 == row.reply ? row.code + 257 : row.code + 256), record);
    // Rows that follow the plus-256 pattern were answered with one code higher. The kqv300 rows
    // were answered with the command plus 256 itself, so command 32 must refuse 288 and take 311
    // alone.
    ExpectFailure(row.json_export.call(p), 1006);
    if (row.raw_export) ExpectFailure(row.raw_export->call(p), 1006);
  }

  // Ink versions: the first byte is not a result; the raw form is the version bytes.
  printer->AnswerControl(25, 281, {1, 0, 0, 0, 4, 9});
  Got got = Json("c ink_versions", kqbidictrl_fetch_ink_versions).call(p);
  ASSERT_TRUE(got.returned);
  EXPECT_EQ(got.text, "[4,9]");
  got = Raw("c ink_versions_raw", kqbidictrl_fetch_ink_versions_raw).call(p);
  ASSERT_TRUE(got.returned);
  // The raw form drops the four head bytes here, unlike the raw status forms, which return the
  // whole payload.
  EXPECT_EQ(got.bytes, (Bytes{4, 9}));
  EXPECT_EQ(printer->Requests().back().control_code, 25);
  // Five bytes leave a single version byte behind the head, which both forms refuse; the six bytes
  // above pass. The raw form tests the length too, in contrast to the raw status forms on this
  // channel.
  printer->AnswerControl(25, 281, {0, 0, 0, 0, 4});
  ExpectFailure(Json("c ink_versions", kqbidictrl_fetch_ink_versions).call(p), 1006);
  ExpectFailure(Raw("c ink_versions_raw", kqbidictrl_fetch_ink_versions_raw).call(p), 1006);
  printer->AnswerControl(25, 282, {0, 0, 0, 0, 4, 9});
  ExpectFailure(Json("c ink_versions", kqbidictrl_fetch_ink_versions).call(p), 1006);

  // A live record that ends inside a sensor pair's temperature (740-743) is the range error, -1;
  // one that ends after it (744) is a short reply, 1006.
  for (std::size_t size : {740u, 743u, 744u}) {
    SCOPED_TRACE(size);
    printer->AnswerControl(20, 276, Bytes(size, 0));
    const Got cut = Json("c live_status_kqv6pt", kqbidictrl_fetch_live_status_kqv6pt).call(p);
    // The tail starts at 700, so the first temperature is at 740 and its humidity at 744. With 740
    // or 743 bytes the gate at 740 passes and the substr at 744 throws. With 744 bytes that substr
    // starts at the end and is allowed, and the gate of the next temperature at 748 gives 1006.
    ExpectFailure(cut, size < 744 ? -1 : 1006);
    if (size < 744) {
      EXPECT_STREQ(cut.error.detail, "Unexpected exception was thrown");
    }
  }

  // The kqv6pt realtime record decodes with its own layout: the reserved job's id at 696 is not
  // a remaining time, which starts at 700.
  Bytes kqv6pt(712, 0);
  // Byte 699 is the last byte of the reserved job's id and 703 the last of the first remaining
  // time. Decoded with the kqv6 base of 696, the 3 would show up as the remaining time in place of
  // the 8.
  kqv6pt[699] = 3;
  kqv6pt[703] = 8;
  printer->AnswerControl(19, 275, kqv6pt);
  got = Json("c realtime_status_kqv6pt", kqbidictrl_fetch_realtime_status_kqv6pt).call(p);
  ASSERT_TRUE(got.returned);
  EXPECT_EQ(json::parse(got.text).at("reserved_job").at("job_id"), 3);
  EXPECT_EQ(json::parse(got.text).at("white_ink_circulation_time_until_next_run"), 8);
  kqbidi_close_printer(p);
}

// Opens a queue on a local port, which the control channel cannot reach: the document and the raw
// form must both end in 1002.
TEST_F(DevlinkQueries, ControlChannelNeedsANetworkPrinter) {
  using kq::spooler::PortKind;
  ASSERT_TRUE(kq::spooler::AddPort({.name = u"LPT1:", .kind = PortKind::Local}));
  ASSERT_TRUE(kq::spooler::AddQueue({.name = u"Local Printer", .driver = u"Veltrin KQV-6", .port = u"LPT1:"}));
  struct Case {
    const char* queue;
    std::int32_t code;
  } cases[] = {{"Local Printer", 1002}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.queue);
    // The handle needs no check of its own: a failed open would hand null to the exports, and they
    // answer that with 1000, not 1002.
    kqbidi_printer_tag* p = kqbidi_open_printer(c.queue, nullptr);
    ExpectFailure(Json("c live_status_kqv6pt", kqbidictrl_fetch_live_status_kqv6pt).call(p), c.code);
    ExpectFailure(Raw("c ink_versions_raw", kqbidictrl_fetch_ink_versions_raw).call(p), c.code);
    kqbidi_close_printer(p);
  }
}

// A null handle is an argument error, code 1000 with the parameter's name as the detail.
// ExpectFailure does not fit here, since it wants a null detail for each code but -1.
TEST(DevlinkQueryArguments, NullPrinter) {
  // A sample of both return kinds on both channels, not the full list of exports.
  const std::vector<Export> exports = {
      Json("realtime_status", kqbidi_fetch_realtime_status),
      Raw("live_status_kqv6pt_raw", kqbidi_fetch_live_status_kqv6pt_raw),
      Json("status", kqbidi_fetch_status),
      Json("printer_status", kqbidi_fetch_printer_status),
      Raw("ink_versions_raw", kqbidi_fetch_ink_versions_raw),
      Json("c live_status", kqbidictrl_fetch_live_status),
      Raw("c realtime_status_kqv300_raw", kqbidictrl_fetch_realtime_status_kqv300_raw),
  };
  for (const Export& e : exports) {
    SCOPED_TRACE(e.name);
    const Got got = e.call(nullptr);
    EXPECT_FALSE(got.returned);
    EXPECT_EQ(got.error.code, 1000);
    EXPECT_STREQ(got.error.detail, "printer");
  }
}

// Every export name of the status, identity and network-control queries, typed by hand, is
// exported by the shared module.
TEST(DevlinkQueryCensus, SharedModuleExportsEveryQuery) {
  // Written out by hand and not built from the tables above, so that an export renamed together
  // with its callers is still noticed.
  const char* const names[] = {
      "kqbidi_fetch_realtime_status",
      "kqbidi_fetch_realtime_status_raw",
      "kqbidi_fetch_realtime_status_ex",
      "kqbidi_fetch_realtime_status_ex_raw",
      "kqbidi_fetch_realtime_status_kqv6",
      "kqbidi_fetch_realtime_status_kqv6_raw",
      "kqbidi_fetch_realtime_status_kqv6pt",
      "kqbidi_fetch_realtime_status_kqv6pt_raw",
      "kqbidi_fetch_realtime_status_kqv6pt_enhance",
      "kqbidi_fetch_realtime_status_kqv6pt_enhance_raw",
      "kqbidi_fetch_realtime_status_kqv300",
      "kqbidi_fetch_realtime_status_kqv300_raw",
      "kqbidi_fetch_realtime_status_kqv300_ex",
      "kqbidi_fetch_realtime_status_kqv300_ex_raw",
      "kqbidi_fetch_live_status",
      "kqbidi_fetch_live_status_raw",
      "kqbidi_fetch_live_status_kqv6",
      "kqbidi_fetch_live_status_kqv6_raw",
      "kqbidi_fetch_live_status_kqv6pt",
      "kqbidi_fetch_live_status_kqv6pt_raw",
      "kqbidi_fetch_live_status_kqv6pt_enhance",
      "kqbidi_fetch_live_status_kqv6pt_enhance_raw",
      "kqbidi_fetch_live_status_kqv300",
      "kqbidi_fetch_live_status_kqv300_raw",
      "kqbidi_fetch_status",
      "kqbidi_fetch_printer_status",
      "kqbidi_fetch_firmware_version",
      "kqbidi_fetch_firmware_version_for_kqv6",
      "kqbidi_fetch_firmware_version_for_kqv300",
      "kqbidi_fetch_identifiers",
      "kqbidi_fetch_serial_number",
      "kqbidi_fetch_ink_versions",
      "kqbidi_fetch_ink_versions_raw",
      "kqbidi_fetch_ink_cartridge_status",
      "kqbidictrl_fetch_realtime_status",
      "kqbidictrl_fetch_realtime_status_raw",
      "kqbidictrl_fetch_realtime_status_ex",
      "kqbidictrl_fetch_realtime_status_ex_raw",
      "kqbidictrl_fetch_realtime_status_kqv6",
      "kqbidictrl_fetch_realtime_status_kqv6_raw",
      "kqbidictrl_fetch_realtime_status_kqv6pt",
      "kqbidictrl_fetch_realtime_status_kqv6pt_raw",
      "kqbidictrl_fetch_realtime_status_kqv6pt_enhance_ex",
      "kqbidictrl_fetch_realtime_status_kqv6pt_enhance_ex_raw",
      "kqbidictrl_fetch_realtime_status_kqv300",
      "kqbidictrl_fetch_realtime_status_kqv300_raw",
      "kqbidictrl_fetch_realtime_status_kqv300_ex",
      "kqbidictrl_fetch_realtime_status_kqv300_ex_raw",
      "kqbidictrl_fetch_live_status",
      "kqbidictrl_fetch_live_status_raw",
      "kqbidictrl_fetch_live_status_kqv6",
      "kqbidictrl_fetch_live_status_kqv6_raw",
      "kqbidictrl_fetch_live_status_kqv6pt",
      "kqbidictrl_fetch_live_status_kqv6pt_raw",
      "kqbidictrl_fetch_live_status_kqv6pt_enhance",
      "kqbidictrl_fetch_live_status_kqv6pt_enhance_raw",
      "kqbidictrl_fetch_live_status_kqv300",
      "kqbidictrl_fetch_live_status_kqv300_raw",
      "kqbidictrl_fetch_ink_versions",
      "kqbidictrl_fetch_ink_versions_raw",
      "kqbidictrl_fetch_ink_cartridge_status",
  };
  // Guards the list itself against a lost or doubled line: 24 realtime and live forms plus
  // kqbidi_fetch_status, 9 identity, version and cartridge queries, and 27 control-channel
  // exports.
  EXPECT_EQ(std::size(names), 25u + 9u + 27u);
  // Loads the module at run time so that the lookups go by its dynamic symbols, as a client's
  // would. RTLD_NOW makes an unresolved symbol fail at this line, and RTLD_LOCAL keeps the
  // module's names out of the global scope.
  void* module = dlopen(KQ_DEVLINK_MODULE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  for (const char* name : names) {
    EXPECT_NE(dlsym(module, name), nullptr) << name;
  }
  // Internals stay hidden.
  EXPECT_EQ(
      dlsym(module, "_ZN6KqBidi4capi15FetchStatusTextEP18kqbidi_printer_tagP16kqbidi_error_tagRKNS0_11StatusQueryE"),
      nullptr);
  dlclose(module);
}

}  // namespace
