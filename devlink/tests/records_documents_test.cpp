// Identifiers, ink versions and cartridges, and the firmware version documents.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/error.h"
#include "records/firmware_version.h"
#include "records/identifiers.h"
#include "records/ink.h"
#include "records/json_text.h"

namespace {

using KqBidi::ReplyChannel;
using KqBidi::SequenceRef;
using nlohmann::json;
using Bytes = std::vector<std::uint8_t>;

// The assertion leaves this helper alone, not the calling test: a write that does not fit is
// reported and skipped, and the test goes on with the record unchanged. Such an assertion also
// requires the helper to return void.
void Put(Bytes& record, std::size_t offset, const Bytes& bytes) {
  ASSERT_LE(offset + bytes.size(), record.size());
  // An empty vector may have a null data pointer, which memcpy must not be given even for a length
  // of zero. Empty texts do occur below.
  if (!bytes.empty()) std::memcpy(record.data() + offset, bytes.data(), bytes.size());
}

// No NUL is written. Where the text is shorter than its area, the zero already in the payload ends
// it.
void PutText(Bytes& record, std::size_t offset, const std::string& text) {
  Put(record, offset, Bytes(text.begin(), text.end()));
}

// The error code a call throws, or 0 when it returns.
std::int32_t ErrorOf(const std::function<void()>& call) {
  // Only the library's error type is caught. Anything else leaves the helper and fails the test,
  // so a standard exception cannot pass for an error code.
  try {
    call();
    return 0;
  } catch (const KqBidi::Error& e) {
    // This runs for each library error the helper catches, so the tests below also check that
    // these errors carry no detail.
    EXPECT_EQ(e.detail(), nullptr);
    return e.code();
  }
}

// --- Identifiers -------------------------------------------------------------------------

Bytes Identifiers(const std::string& code, const std::string& serial, const Bytes& mac, std::size_t size = 46) {
  // The layout is a four-byte result, 18 characters of code at 4, 18 of serial number at 22 and
  // six address bytes at 40, 46 bytes in all. A smaller size would make the later writes fail; a
  // larger one leaves zero bytes behind the address.
  Bytes payload(size, 0);
  PutText(payload, 4, code);
  PutText(payload, 22, serial);
  Put(payload, 40, mac);
  return payload;
}

TEST(RecordsIdentifiers, DocumentListsMembersByKey) {
  const Bytes payload = Identifiers("VKQ60SBJ2000042", "A0000000", {0, 0, 0, 0, 0, 0});
  EXPECT_EQ(KqBidi::IdentifiersDocument(SequenceRef(payload)),
            R"({"digits_18_code":"VKQ60SBJ2000042","mac_address":"00:00:00:00:00:00","serial_number":"A0000000"})");
  EXPECT_EQ(KqBidi::SerialNumberText(SequenceRef(payload)), "A0000000");
  // The decoded record also holds the result, but the JSON has three members: the result is not
  // passed on to the reader.
  EXPECT_EQ(KqBidi::IdentifiersToJson(KqBidi::DecodeIdentifiers(SequenceRef(payload))).size(), 3u);
}

// A text of 18 characters fills its area with no room for a NUL. The code must then stop at 22 and
// the serial number at 40, or they would run into the field that follows. Address bytes are two
// lower-case hex digits, so 0xA gives 0a, and bytes after the 46th are accepted and ignored.
TEST(RecordsIdentifiers, TextAreasAndMacText) {
  struct Case {
    const char* name;
    Bytes payload;
    std::string code;
    std::string serial;
    std::string mac;
  } cases[] = {
      {"18 characters without NUL", Identifiers("123456789012345678", "S", {0x00, 0x1B, 0xA9, 0x0C, 0x7E, 0xF2}),
       "123456789012345678", "S", "00:1b:a9:0c:7e:f2"},
      {"NUL at offset 4", Identifiers("", "A0000000", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), "", "A0000000",
       "ff:ff:ff:ff:ff:ff"},
      {"serial of 18 characters", Identifiers("X", "ABCDEFGHIJKLMNOPQR", {1, 2, 3, 4, 5, 6}), "X", "ABCDEFGHIJKLMNOPQR",
       "01:02:03:04:05:06"},
      {"longer payload", Identifiers("C", "S", {0xA, 0xB, 0xC, 0xD, 0xE, 0xF}, 64), "C", "S", "0a:0b:0c:0d:0e:0f"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const KqBidi::IdentifiersRecord record = KqBidi::DecodeIdentifiers(SequenceRef(c.payload));
    EXPECT_EQ(record.result, 0);
    EXPECT_EQ(record.digits_18_code, c.code);
    EXPECT_EQ(record.serial_number, c.serial);
    EXPECT_EQ(record.mac_address, c.mac);
  }
  EXPECT_EQ(KqBidi::FormatMacText({0x00, 0x1B, 0xA9, 0x0C, 0x7E, 0xF2}), "00:1b:a9:0c:7e:f2");
}

TEST(RecordsIdentifiers, LengthAndResult) {
  const Bytes payload = Identifiers("VKQ", "A0000000", {1, 2, 3, 4, 5, 6});
  // The view is cut from an otherwise valid payload, so the length is the one thing wrong at all
  // 46 sizes.
  for (std::size_t size = 0; size < 46; ++size) {
    SCOPED_TRACE(size);
    EXPECT_EQ(ErrorOf([&] { (void)KqBidi::DecodeIdentifiers(SequenceRef(payload.data(), size)); }), 1006);
  }
  // Decoding and checking are separate steps: the decoder hands back a failed result with the
  // fields, and the two text calls turn it into an error.
  Bytes failed = payload;
  Put(failed, 0, {0, 0, 0, 7});
  EXPECT_EQ(KqBidi::DecodeIdentifiers(SequenceRef(failed)).result, 7);  // decoded, not tested
  EXPECT_EQ(ErrorOf([&] { (void)KqBidi::IdentifiersDocument(SequenceRef(failed)); }), 7);
  EXPECT_EQ(ErrorOf([&] { (void)KqBidi::SerialNumberText(SequenceRef(failed)); }), 7);
  // The result is a signed 32-bit number in big-endian order: 80 00 00 01 is the smallest value
  // plus one. It must reach the caller as that negative code.
  Put(failed, 0, {0x80, 0, 0, 1});
  EXPECT_EQ(ErrorOf([&] { (void)KqBidi::IdentifiersDocument(SequenceRef(failed)); }), INT32_MIN + 1);
  // A short payload fails as a bad reply before its result is looked at.
  EXPECT_EQ(ErrorOf([&] { (void)KqBidi::IdentifiersDocument(SequenceRef(failed.data(), 45)); }), 1006);
}

// --- Ink ---------------------------------------------------------------------------------

TEST(RecordsInk, VersionsArray) {
  // The result is the first byte and the versions start at offset 4, so bytes 1 to 3 belong to
  // neither.
  const Bytes ok{0, 0, 0, 0, 1, 2};
  EXPECT_EQ(KqBidi::InkVersionsDocument(SequenceRef(ok), ReplyChannel::kMain), "[1,2]");
  // The nines in bytes 1 to 3 leave no trace in the output. The array runs to the end of the
  // payload, four versions here, and 0x10 is written as decimal 16.
  const Bytes longer{0, 9, 9, 9, 0x10, 0x00, 0xFF, 0x07};
  EXPECT_EQ(KqBidi::InkVersionsDocument(SequenceRef(longer), ReplyChannel::kMain), "[16,0,255,7]");
  const Bytes failed{3, 0, 0, 0, 1, 2};
  EXPECT_EQ(KqBidi::DecodeInkVersions(SequenceRef(failed)).result, 3);
  EXPECT_EQ(ErrorOf([&] { (void)KqBidi::InkVersionsDocument(SequenceRef(failed), ReplyChannel::kMain); }), 3);
  // The control channel does not test the result: the same reply that throws 3 on the main channel
  // gives its document here.
  EXPECT_EQ(KqBidi::InkVersionsDocument(SequenceRef(failed), ReplyChannel::kControl), "[1,2]");
  // Six bytes are the minimum, the four before the data and two versions. The length is checked on
  // both channels, although the control channel skips the result.
  for (std::size_t size = 0; size < 6; ++size) {
    SCOPED_TRACE(size);
    for (ReplyChannel channel : {ReplyChannel::kMain, ReplyChannel::kControl}) {
      EXPECT_EQ(ErrorOf([&] { (void)KqBidi::InkVersionsDocument(SequenceRef(ok.data(), size), channel); }), 1006);
    }
  }
}

TEST(RecordsInk, CartridgeSlotsByColour) {
  // Four result bytes and six slots of 20 bytes make 124.
  Bytes payload(124, 0);
  // Wire order: black at 4, yellow 24, cyan 44, magenta 64, white12 84, white34 104.
  Put(payload, 4, {0, 0, 0, 2, 0, 0, 0, 4, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0x10, 0x00});
  // The capacity is the third four-byte number of a slot, at 8 to 11. Its value is small, so
  // setting the last byte is enough in big-endian order.
  Put(payload, 24 + 11, {1});  // capacity 1
  Put(payload, 44 + 11, {3});  // capacity 3
  Put(payload, 64 + 11, {4});
  Put(payload, 84 + 11, {5});
  // Status 5 is the first number past the status table and gives an empty text, as does capacity
  // 0. Remain is set to the largest 64-bit value.
  Put(payload, 104, {0, 0, 0, 1, 0, 0, 0, 5, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
  const KqBidi::InkCartridgeStatusRecord record = KqBidi::DecodeInkCartridgeStatus(SequenceRef(payload));
  EXPECT_TRUE(record.black.exists);
  EXPECT_EQ(record.black.status, 4u);
  EXPECT_EQ(record.black.capacity, 6u);
  EXPECT_EQ(record.black.remain, 4096u);
  EXPECT_EQ(record.yellow.capacity, 1u);
  EXPECT_EQ(record.cyan.capacity, 3u);

  // The record above keeps the raw numbers; turning them into texts is left to the document.
  const json doc = json::parse(KqBidi::InkCartridgeStatusDocument(SequenceRef(payload), ReplyChannel::kMain));
  EXPECT_EQ(doc.size(), 6u);
  EXPECT_EQ(doc.at("black"),
            json::parse(R"({"exists":true,"status":"bulk_pouch_life_is_over","capacity":"bottle_2l","remain":4096})"));
  EXPECT_EQ(doc.at("yellow").at("capacity"), "pouch_200cc");
  EXPECT_EQ(doc.at("cyan").at("capacity"), "pouch_700cc");
  EXPECT_EQ(doc.at("magenta").at("capacity"), "bulk_10l");
  EXPECT_EQ(doc.at("white12").at("capacity"), "bulk_60l");
  EXPECT_EQ(doc.at("white34"),
            json::parse(R"({"exists":true,"status":"","capacity":"","remain":18446744073709551615})"));
  // The JSON library compares a signed with an unsigned number by converting it, so -1 would equal
  // 18446744073709551615. The type check is what proves that the value was not written as signed.
  EXPECT_TRUE(doc.at("white34").at("remain").is_number_unsigned());
}

// One number is fed to both converters, so the rows also show where the tables end: status at 4,
// capacity at 8. An unknown number gives an empty string here, unlike the enumerations of the
// status documents, which give null. Capacity 0 has no text either and cannot be told from an
// unknown one in the document.
TEST(RecordsInk, StatusAndCapacityTexts) {
  struct Case {
    std::uint32_t number;
    const char* status;
    const char* capacity;
  } cases[] = {
      {0, "normal", ""},
      {1, "maintenance_solution_pouch", "pouch_200cc"},
      {2, "filter_pouch", "pouch_500cc"},
      {3, "error", "pouch_700cc"},
      {4, "bulk_pouch_life_is_over", "bulk_10l"},
      {5, "", "bulk_60l"},
      {6, "", "bottle_2l"},
      {7, "", "bottle_20l"},
      {8, "", "pouch_350cc"},
      {9, "", ""},
      {0xFFFFFFFF, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    json status;
    json capacity;
    KqBidi::CartridgeStatusToJson(status, c.number);
    KqBidi::CartridgeCapacityToJson(capacity, c.number);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(capacity, c.capacity);
  }
}

TEST(RecordsInk, CartridgeReplyLengthAndResult) {
  Bytes payload(124, 0);
  // In this reply the result is a four-byte number, so the 9 stands in its last byte. In the ink
  // version reply it is the first byte; the two layouts must not be mixed up.
  Put(payload, 0, {0, 0, 0, 9});
  EXPECT_EQ(ErrorOf([&] { (void)KqBidi::InkCartridgeStatusDocument(SequenceRef(payload), ReplyChannel::kMain); }), 9);
  // Zero means that the call returned: the control channel delivers the document in spite of the
  // result 9.
  EXPECT_EQ(ErrorOf([&] { (void)KqBidi::InkCartridgeStatusDocument(SequenceRef(payload), ReplyChannel::kControl); }),
            0);
  for (ReplyChannel channel : {ReplyChannel::kMain, ReplyChannel::kControl}) {
    // The payload still carries the result 9, yet one missing byte gives 1006 on the main channel
    // too, so the length is tested before the result.
    EXPECT_EQ(ErrorOf([&] { (void)KqBidi::InkCartridgeStatusDocument(SequenceRef(payload.data(), 123), channel); }),
              1006);
  }
  // A slot cut off by the end of the data reads its missing fields as 0.
  const Bytes slot{0, 0, 0, 1, 0, 0, 0, 2, 0, 0};
  // Ten bytes hold exists and status whole and two of the four capacity bytes. The slot reader
  // does not insist on 20 bytes itself; the demand for a full reply is made by the document call
  // above.
  const KqBidi::InkCartridgeEntry entry = KqBidi::ReadInkCartridgeEntry(SequenceRef(slot));
  EXPECT_TRUE(entry.exists);
  EXPECT_EQ(entry.status, 2u);
  EXPECT_EQ(entry.capacity, 0u);
  EXPECT_EQ(entry.remain, 0u);
}

// --- Firmware versions -------------------------------------------------------------------

Bytes FirmwareReply(std::initializer_list<std::pair<std::uint16_t, Bytes>> entries, std::uint8_t filler = 0) {
  // The four zero bytes are the result. With no entries this is already a complete reply, the
  // shortest the decoders accept.
  Bytes payload(4, 0);
  for (const auto& [code, version] : entries) {
    // An entry has 16 bytes, of which 0 and 1 are the code and 4 to 7 the version. The rest keep
    // the filler, so a case can show that they are not read.
    Bytes entry(16, filler);
    // The code is stored high byte first: 0x0201 becomes 02 01.
    entry[0] = static_cast<std::uint8_t>(code >> 8);
    entry[1] = static_cast<std::uint8_t>(code);
    // Four bytes are copied whatever the vector's size, so the version in each entry must have at
    // least four.
    std::memcpy(entry.data() + 4, version.data(), 4);
    payload.insert(payload.end(), entry.begin(), entry.end());
  }
  return payload;
}

// All digits are lower-case hex and padded: 0x01020304 splits into 01, 02 and 0304. This is not
// the text of the status documents, where the first part has no leading zero.
TEST(RecordsFirmwareVersion, VersionText) {
  EXPECT_EQ(KqBidi::FormatFirmwareVersionText(0x01020304), "01.02.0304");
  EXPECT_EQ(KqBidi::FormatFirmwareVersionText(0), "00.00.0000");
  EXPECT_EQ(KqBidi::FormatFirmwareVersionText(0xFFFFFFFF), "ff.ff.ffff");
  EXPECT_EQ(KqBidi::FormatFirmwareVersionText(0x00010002), "00.01.0002");
}

// A part the device did not report is still listed, with a zero version. These are the fixed
// members of the layouts, 9, 12 and 11; parts that are listed conditionally must be absent here.
TEST(RecordsFirmwareVersion, EmptyReplyInEachLayout) {
  const Bytes empty(4, 0);
  EXPECT_EQ(KqBidi::FirmwareVersionDocument(SequenceRef(empty)),
            R"({"font_data":"00.00.0000","head_firmware_color":"00.00.0000","head_firmware_white":"00.00.0000",)"
            R"("lcd_firmware":"00.00.0000","main_pcb_firmware":"00.00.0000",)"
            R"("maintenance_pcb_firmware_color":"00.00.0000","maintenance_pcb_firmware_white":"00.00.0000",)"
            R"("message_data":"00.00.0000","test_print_data":"00.00.0000"})");
  // Four more parts come only under conditions in the table below: the two special heads and
  // actuator 4 are missing from this text, and bottle firmware does not belong to this layout.
  EXPECT_EQ(KqBidi::FirmwareVersionKqv6Document(SequenceRef(empty)),
            R"({"actuator_pcb_firmware_1":"00.00.0000","actuator_pcb_firmware_2":"00.00.0000",)"
            R"("actuator_pcb_firmware_3":"00.00.0000","font_data":"00.00.0000",)"
            R"("head_firmware_color_a":"00.00.0000","head_firmware_color_b":"00.00.0000",)"
            R"("head_firmware_white_a":"00.00.0000","head_firmware_white_b":"00.00.0000",)"
            R"("lcd_firmware":"00.00.0000","main_pcb_firmware":"00.00.0000","message_data":"00.00.0000",)"
            R"("test_print_data":"00.00.0000"})");
  // The bottle part is the conditional one here, under the key bottle_fpga; reporting it raises
  // the count from 11 to 12.
  EXPECT_EQ(KqBidi::FirmwareVersionKqv300Document(SequenceRef(empty)),
            R"({"carriage_firmware":"00.00.0000","font_data":"00.00.0000","head_firmware_color":"00.00.0000",)"
            R"("head_firmware_white":"00.00.0000","ink_supply_fpga":"00.00.0000","lcd_firmware":"00.00.0000",)"
            R"("main_pcb_firmware":"00.00.0000","maintenance_pcb_fpga":"00.00.0000","message_data":"00.00.0000",)"
            R"("platen_firmware":"00.00.0000","test_print_data":"00.00.0000"})");
}

TEST(RecordsFirmwareVersion, LengthsOfFourPlusSixteenK) {
  const Bytes two = FirmwareReply({{0x0100, {1, 0, 0, 0}}, {0x0700, {2, 0, 0, 0}}});
  for (std::size_t size = 0; size <= two.size(); ++size) {
    SCOPED_TRACE(size);
    // For the 36 bytes of two entries, the good lengths are 4, 20 and 36. The first test stands in
    // front because the subtraction is unsigned and would wrap for sizes below 4.
    const bool good = size >= 4 && (size - 4) % 16 == 0;
    // Each lambda has a type of its own. The unary plus turns them into plain function pointers of
    // one type, which the braced list needs.
    for (auto decode : {+[](const SequenceRef& p) { (void)KqBidi::DecodeFirmwareVersion(p); },
                        +[](const SequenceRef& p) { (void)KqBidi::DecodeFirmwareVersionKqv6(p); },
                        +[](const SequenceRef& p) { (void)KqBidi::DecodeFirmwareVersionKqv300(p); }}) {
      EXPECT_EQ(ErrorOf([&] { decode(SequenceRef(two.data(), size)); }), good ? 0 : 1006);
    }
  }
  EXPECT_EQ(KqBidi::DecodeFirmwareVersion(SequenceRef(two.data(), 20)).versions[0], 0x01000000u);
  // The view ends after the first entry, so the second version must stay 0 although its bytes lie
  // right behind the view in memory. With 36 bytes the same index holds it.
  EXPECT_EQ(KqBidi::DecodeFirmwareVersion(SequenceRef(two.data(), 20)).versions[8], 0u);
  EXPECT_EQ(KqBidi::DecodeFirmwareVersion(SequenceRef(two.data(), 36)).versions[8], 0x02000000u);
}

TEST(RecordsFirmwareVersion, ResultAfterTheLengthCheck) {
  Bytes failed = FirmwareReply({{0x0100, {1, 0, 0, 0}}});
  Put(failed, 0, {0, 0, 0, 4});
  // The decoder reports the result without acting on it; the three document calls are where it
  // becomes an error.
  EXPECT_EQ(KqBidi::DecodeFirmwareVersion(SequenceRef(failed)).result, 4);
  EXPECT_EQ(ErrorOf([&] { (void)KqBidi::FirmwareVersionDocument(SequenceRef(failed)); }), 4);
  EXPECT_EQ(ErrorOf([&] { (void)KqBidi::FirmwareVersionKqv6Document(SequenceRef(failed)); }), 4);
  EXPECT_EQ(ErrorOf([&] { (void)KqBidi::FirmwareVersionKqv300Document(SequenceRef(failed)); }), 4);
  // One extra byte makes the length 21, which is not four plus a multiple of 16.
  failed.push_back(0);  // 21 bytes: malformed length wins over the result
  EXPECT_EQ(ErrorOf([&] { (void)KqBidi::FirmwareVersionDocument(SequenceRef(failed)); }), 1006);
}

// The rows pin which parts are conditional. Base lists the bottle when its version is not zero. In
// kqv6 one special head brings in both, the unreported one as zeros, giving 14 members; actuator 4
// joins them as the 15th when its own version is not zero, and without a special head it is left
// out even if reported. Codes foreign to a layout are ignored: 0x0900 is the carriage in kqv300
// and nothing in the base. A code that occurs twice keeps its last version.
TEST(RecordsFirmwareVersion, EntriesAndPresenceRules) {
  struct Case {
    const char* name;
    Bytes payload;
    std::string (*document)(const SequenceRef&);
    std::size_t members;
    std::vector<std::pair<const char*, const char*>> expected;  // key, text; null text: absent
  } cases[] = {
      {"later entry replaces earlier",
       FirmwareReply({{0x0100, {1, 0, 0, 0}}, {0x0100, {2, 0, 0, 0}}}),
       KqBidi::FirmwareVersionDocument,
       9,
       {{"main_pcb_firmware", "02.00.0000"}}},
      {"base bottle present",
       FirmwareReply({{0x0800, {0, 1, 0, 2}}}),
       KqBidi::FirmwareVersionDocument,
       10,
       {{"bottle_firmware", "00.01.0002"}}},
      {"base every part",
       FirmwareReply({{0x0200, {1, 2, 3, 4}},
                      {0x0201, {2, 0, 0, 0}},
                      {0x0300, {3, 0, 0, 0}},
                      {0x0400, {4, 0, 0, 0}},
                      {0x0500, {5, 0, 0, 0}},
                      {0x0600, {6, 0, 0, 0}},
                      {0x0601, {7, 0, 0, 0}},
                      {0x0700, {8, 0, 0, 0}}}),
       KqBidi::FirmwareVersionDocument,
       9,
       {{"maintenance_pcb_firmware_color", "01.02.0304"},
        {"maintenance_pcb_firmware_white", "02.00.0000"},
        {"message_data", "03.00.0000"},
        {"font_data", "04.00.0000"},
        {"test_print_data", "05.00.0000"},
        {"head_firmware_color", "06.00.0000"},
        {"head_firmware_white", "07.00.0000"},
        {"lcd_firmware", "08.00.0000"},
        {"bottle_firmware", nullptr}}},
      {"base ignores carriage code",
       FirmwareReply({{0x0900, {9, 0, 0, 0}}}),
       KqBidi::FirmwareVersionDocument,
       9,
       {{"carriage_firmware", nullptr}}},
      {"kqv6 ignores bottle and carriage codes",
       FirmwareReply({{0x0800, {1, 0, 0, 0}}, {0x0900, {1, 0, 0, 0}}}),
       KqBidi::FirmwareVersionKqv6Document,
       12,
       {{"bottle_firmware", nullptr}}},
      {"kqv6 actuator 4 without special heads",
       FirmwareReply({{0x0203, {1, 0, 0, 0}}}),
       KqBidi::FirmwareVersionKqv6Document,
       12,
       {{"actuator_pcb_firmware_4", nullptr}}},
      {"kqv6 special head, actuator 4 zero",
       FirmwareReply({{0x0604, {0, 0, 0, 1}}}),
       KqBidi::FirmwareVersionKqv6Document,
       14,
       {{"head_firmware_special_a", "00.00.0001"},
        {"head_firmware_special_b", "00.00.0000"},
        {"actuator_pcb_firmware_4", nullptr}}},
      {"kqv6 all fifteen",
       FirmwareReply({{0x0605, {1, 0, 0, 0}}, {0x0203, {1, 0, 0, 0}}}),
       KqBidi::FirmwareVersionKqv6Document,
       15,
       {{"head_firmware_special_a", "00.00.0000"},
        {"head_firmware_special_b", "01.00.0000"},
        {"actuator_pcb_firmware_4", "01.00.0000"}}},
      {"kqv6 parts",
       FirmwareReply({{0x0200, {1, 0, 0, 0}},
                      {0x0201, {2, 0, 0, 0}},
                      {0x0202, {3, 0, 0, 0}},
                      {0x0602, {4, 0, 0, 0}},
                      {0x0603, {5, 0, 0, 0}},
                      {0x0601, {6, 0, 0, 0}}}),
       KqBidi::FirmwareVersionKqv6Document,
       12,
       {{"actuator_pcb_firmware_1", "01.00.0000"},
        {"actuator_pcb_firmware_2", "02.00.0000"},
        {"actuator_pcb_firmware_3", "03.00.0000"},
        {"head_firmware_white_a", "04.00.0000"},
        {"head_firmware_white_b", "05.00.0000"},
        {"head_firmware_color_b", "06.00.0000"}}},
      {"kqv300 parts",
       FirmwareReply({{0x0200, {1, 0, 0, 0}},
                      {0x0201, {2, 0, 0, 0}},
                      {0x0202, {3, 0, 0, 0}},
                      {0x0900, {4, 0, 0, 0}},
                      {0x0A00, {5, 0, 0, 0}},
                      {0x0800, {6, 0, 0, 0}}}),
       KqBidi::FirmwareVersionKqv300Document,
       12,
       {{"maintenance_pcb_fpga", "01.00.0000"},
        {"ink_supply_fpga", "02.00.0000"},
        {"bottle_fpga", "03.00.0000"},
        {"carriage_firmware", "04.00.0000"},
        {"platen_firmware", "05.00.0000"},
        {"bottle_firmware", nullptr}}},
      {"entry filler bytes play no part",
       FirmwareReply({{0x0100, {1, 2, 3, 4}}}, 0xEE),
       KqBidi::FirmwareVersionDocument,
       9,
       {{"main_pcb_firmware", "01.02.0304"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const json doc = json::parse(c.document(SequenceRef(c.payload)));
    // The count catches a member that appears without being expected, which the key list of a row
    // would not notice.
    EXPECT_EQ(doc.size(), c.members);
    for (const auto& [key, text] : c.expected) {
      SCOPED_TRACE(key);
      // A null text is a demand that the key be absent, which differs from a key with a zero
      // version.
      if (text == nullptr) {
        EXPECT_FALSE(doc.contains(key));
      } else {
        // The default makes a missing key compare as an empty text, so it fails this row and lets
        // the loop go on, where a lookup that throws would end the test.
        EXPECT_EQ(doc.value(key, ""), text);
      }
    }
  }
}

}  // namespace
