// Field readers, text forms, the device-id model and the DeviceInfo document.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "base/device_id.h"
#include "records/device_info.h"
#include "records/json_text.h"
#include "records/sequence_ref.h"

namespace {

using KqBidi::SequenceRef;
using Bytes = std::vector<std::uint8_t>;

// The model runs from just after the first "MDL:" to the next semicolon, and is empty if either is
// missing. The search is on plain text and not on whole keys, so "CMDL:ABC;MDL:XYZ;" gives "ABC".
// Later colons belong to the value, as in "A:B".
TEST(RecordsDeviceId, ModelBetweenFirstMdlAndSemicolon) {
  struct Case {
    const char* id;
    const char* model;
  } cases[] = {
      {"MFG:X;CMD:Y;MDL:ABC 123;CLS:PRINTER;", "ABC 123"},
      {"MFG:X;MDL:ABC", ""},         // no closing semicolon
      {"mdl:ABC;", ""},              // case-sensitive
      {"CMDL:ABC;MDL:XYZ;", "ABC"},  // first occurrence, even inside another key
      {"", ""},
      {"MFG:X;MDL:", ""},         // ends right after the colon
      {"MDL:;CLS:PRINTER;", ""},  // empty value
      {"MDL:  A ;", "  A "},      // nothing trimmed
      {"MDL:A:B;C;", "A:B"},
      {"MDL", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(KqBidi::ParseDeviceIdModel(c.id), c.model);
  }
}

// The field arrives as unsigned 32 bits but is read as signed and added to 946,684,800, the Unix
// time of 2000-01-01. All ones therefore mean one second before 2000, and the range ends in 2068
// instead of 2136.
TEST(RecordsJsonTime, SignedSecondsSince2000InUtc) {
  struct Case {
    std::uint32_t time;
    const char* text;
  } cases[] = {
      {0, "2000-01-01T00:00:00Z"},
      {16, "2000-01-01T00:00:16Z"},
      {86'400, "2000-01-02T00:00:00Z"},
      {5'097'600, "2000-02-29T00:00:00Z"},    // 59 days: the leap day of 2000
      {0xFFFFFFFFu, "1999-12-31T23:59:59Z"},  // all bits set read as -1
      {0x7FFFFFFFu, "2068-01-19T03:14:07Z"},  // the largest positive value
      {static_cast<std::uint32_t>(-946'684'800), "1970-01-01T00:00:00Z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.time);
    nlohmann::json value;
    // There are two overloads with the arguments in opposite order, and JsonTimeText returns the
    // same text directly. All three must agree for every row.
    KqBidi::FormatJsonTime(c.time, value);
    ASSERT_TRUE(value.is_string());
    EXPECT_EQ(value.get<std::string>(), c.text);
    EXPECT_EQ(KqBidi::JsonTimeText(c.time), c.text);
    nlohmann::json value_first;
    KqBidi::FormatJsonTime(value_first, c.time);
    EXPECT_EQ(value_first, value);
  }
}

TEST(RecordsJsonTime, InstantsBefore1970StillGiveAText) {
  // One second before the Unix epoch and the most negative value: no failure, a well-formed text.
  for (std::uint32_t time : {static_cast<std::uint32_t>(-946'684'801), 0x80000000u}) {
    SCOPED_TRACE(time);
    nlohmann::json value;
    ASSERT_NO_THROW(KqBidi::FormatJsonTime(time, value));
    ASSERT_TRUE(value.is_string());
    const std::string text = value.get<std::string>();
    // The length is asserted first because the checks below index up to position 19.
    ASSERT_EQ(text.size(), 20u);
    EXPECT_EQ(text[4], '-');
    EXPECT_EQ(text[10], 'T');
    EXPECT_EQ(text[19], 'Z');
  }
  // -946,684,801 + 946,684,800 is -1, one second before the Unix epoch.
  EXPECT_EQ(KqBidi::JsonTimeText(static_cast<std::uint32_t>(-946'684'801)), "1969-12-31T23:59:59Z");
  // The most negative field value is -2,147,483,648, which gives Unix time -1,200,798,848.
  EXPECT_EQ(KqBidi::JsonTimeText(0x80000000u), "1931-12-13T20:45:52Z");
}

// Both arguments use the same code table, the first for "driver" and the second for "device".
// Codes 1 to 8 have a text; zero, negative and larger codes give "unknown" rather than an error.
TEST(RecordsDeviceInfo, ModelTextsOfBothCodes) {
  struct Case {
    int code;
    const char* text;
  } cases[] = {{1, "KQV-4xx"},       {2, "KQV pro"},   {3, "KQV600"},    {4, "KQV600 PLVM"},
               {5, "KQV6INKSERVER"}, {6, "KQV600NBA"}, {7, "KQV600SBA"}, {8, "KQV300"},
               {0, "unknown"},       {9, "unknown"},   {-1, "unknown"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    // The other argument stays fixed at 4, so swapped arguments would show up in one of the two
    // members.
    nlohmann::json doc = KqBidi::DeviceInfoToJson(c.code, 4);
    EXPECT_EQ(doc.size(), 2u);
    EXPECT_EQ(doc.at("driver"), c.text);
    EXPECT_EQ(doc.at("device"), "KQV600 PLVM");
    EXPECT_EQ(KqBidi::DeviceInfoToJson(4, c.code).at("device"), c.text);
  }
  EXPECT_EQ(KqBidi::SerializeDocument(KqBidi::DeviceInfoToJson(8, 0)), R"({"device":"unknown","driver":"KQV300"})");
}

// An offset equal to the size is valid and gives an empty view, so a reader can step to the exact
// end of a record. One byte further throws.
TEST(RecordsSequenceRef, SubstrAtSizeIsEmptyPastSizeThrows) {
  const Bytes bytes{1, 2, 3};
  SequenceRef view(bytes);
  EXPECT_EQ(view.substr(0).size(), 3u);
  EXPECT_EQ(view.substr(1)[0], 2);
  EXPECT_TRUE(view.substr(3).empty());
  // Caught by hand instead of with EXPECT_THROW because the message is checked as well.
  try {
    (void)view.substr(4);
    FAIL() << "substr past the end did not throw";
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "SequenceRef::substr");
  }
  EXPECT_THROW((void)SequenceRef().substr(1), std::out_of_range);
  EXPECT_TRUE(SequenceRef().substr(0).empty());
}

// The readers are all or nothing: with too few bytes they return zero and not the bytes that are
// there. Three bytes 12 34 56 give 0 for a 32-bit read, not 0x123456.
TEST(RecordsReaders, ShortReadsGiveZero) {
  const Bytes full{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};
  EXPECT_EQ(KqBidi::ReadBigEndian16(SequenceRef(full)), 0x1234u);
  EXPECT_EQ(KqBidi::ReadBigEndian32(SequenceRef(full)), 0x12345678u);
  EXPECT_EQ(KqBidi::ReadBigEndian64(SequenceRef(full)), 0x123456789ABCDEF0ull);
  for (std::uint64_t n = 0; n < 8; ++n) {
    SCOPED_TRACE(n);
    SequenceRef cut(full.data(), n);
    // From two bytes on the 16-bit read succeeds, so zero is no longer expected. The 64-bit read
    // has no such guard because the loop stops at seven bytes.
    if (n < 2) {
      EXPECT_EQ(KqBidi::ReadBigEndian16(cut), 0u);
    }
    if (n < 4) {
      EXPECT_EQ(KqBidi::ReadBigEndian32(cut), 0u);
    }
    EXPECT_EQ(KqBidi::ReadBigEndian64(cut), 0u);
  }
}

// The sign comes from a cast to the field's own width. 0xFFFE cast to 16 bits is -2, while a
// direct cast of the value 65534 to 32 bits would stay positive.
TEST(RecordsReaders, SignsOfInt16AndInt32) {
  const Bytes minus_two{0xFF, 0xFE};
  const Bytes minus_one32{0xFF, 0xFF, 0xFF, 0xFF};
  const Bytes min32{0x80, 0x00, 0x00, 0x00};
  EXPECT_EQ(static_cast<std::int16_t>(KqBidi::ReadBigEndian16(SequenceRef(minus_two))), -2);
  EXPECT_EQ(static_cast<std::int32_t>(KqBidi::ReadBigEndian32(SequenceRef(minus_one32))), -1);
  EXPECT_EQ(static_cast<std::int32_t>(KqBidi::ReadBigEndian32(SequenceRef(min32))), INT32_MIN);
}

// The first two bytes are required, and the third part is a 16-bit number that needs bytes 2 and
// 3. With three bytes the lone 0x01 is dropped and that part is zero.
TEST(RecordsReaders, VersionsOfFourThreeTwoAndFewerBytes) {
  const Bytes bytes{0x01, 0x05, 0x01, 0x23};
  struct Case {
    std::uint64_t size;
    KqBidi::Version version;
  } cases[] = {{4, {0x01, 0x05, 0x0123}}, {3, {0x01, 0x05, 0}}, {2, {0x01, 0x05, 0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    EXPECT_EQ(KqBidi::ReadVersion(SequenceRef(bytes.data(), c.size)), c.version);
  }
  // Unlike the number readers, which give zero on short input, a version without its first two
  // bytes throws. Callers must check the length or handle the exception.
  for (std::uint64_t size : {0u, 1u}) {
    SCOPED_TRACE(size);
    EXPECT_THROW((void)KqBidi::ReadVersion(SequenceRef(bytes.data(), size)), std::out_of_range);
  }
}

// The text ends at whichever comes first: a NUL, the width of the area or the end of the record.
// Bytes are copied without any check of their encoding, so the result may be invalid UTF-8.
TEST(RecordsReaders, FixedTextCases) {
  struct Case {
    const char* name;
    Bytes bytes;
    std::uint64_t width;
    std::string text;
  } cases[] = {
      {"first byte NUL", {0, 'A', 'B'}, 3, ""},
      {"no NUL: all bytes of the area", {'A', 'B', 'C', 'D'}, 3, "ABC"},
      {"stops at the first NUL", {'A', 0, 'B', 0}, 4, "A"},
      {"record ends inside the area", {'A', 'B'}, 8, "AB"},
      {"empty record", {}, 8, ""},
      {"non-ASCII bytes unchanged", {0xC3, 0xA9, 0xFF, 0}, 4, "\xC3\xA9\xFF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(KqBidi::ReadFixedText(SequenceRef(c.bytes), c.width), c.text);
  }
}

// Version parts print in lower-case hexadecimal, the first without padding, the second with two
// digits and the third with four. 0x0123 shows as "0123" and not as decimal 291. Both halves of a
// hex pair are padded to four digits.
TEST(RecordsTextForms, AddressVersionAndHexPair) {
  EXPECT_EQ(KqBidi::FormatIpv4Text({0xC0, 0xA8, 0x00, 0x01}), "192.168.0.1");
  EXPECT_EQ(KqBidi::FormatIpv4Text({0, 0, 0, 0}), "0.0.0.0");
  EXPECT_EQ(KqBidi::FormatIpv4Text({255, 255, 255, 255}), "255.255.255.255");
  EXPECT_EQ(KqBidi::FormatVersionText({1, 5, 0x0123}), "1.05.0123");
  EXPECT_EQ(KqBidi::FormatVersionText({0x12, 0xAB, 0x00CD}), "12.ab.00cd");
  EXPECT_EQ(KqBidi::FormatVersionText({0, 0, 0}), "0.00.0000");
  EXPECT_EQ(KqBidi::FormatVersionText({0xFF, 0xFF, 0xFFFF}), "ff.ff.ffff");
  EXPECT_EQ(KqBidi::FormatHexPairText(0x12, 0xABCD), "0012.abcd");
  EXPECT_EQ(KqBidi::FormatHexPairText(0, 0), "0000.0000");
}

TEST(RecordsSerialize, CompactSortedByKeyBytesNonAsciiUnescaped) {
  nlohmann::json doc = nlohmann::json::object();
  // The longer key is inserted first on purpose of order: in the output "errors_fatal" precedes
  // it, since a key that is a prefix of another sorts first.
  doc["errors_fatal_2"] = 2;
  doc["errors_fatal"] = nlohmann::json::array({1, 0});
  doc["backlight"] = 3;
  doc["Zeta"] = true;  // upper case sorts before lower case by byte value
  doc["name"] = "caf\xC3\xA9";
  doc["ctl"] = std::string("a\"\\\n\t\x01", 6);
  doc["nothing"] = nullptr;
  EXPECT_EQ(KqBidi::SerializeDocument(doc),
            "{\"Zeta\":true,\"backlight\":3,\"ctl\":\"a\\\"\\\\\\n\\t\\u0001\",\"errors_fatal\":[1,0],"
            "\"errors_fatal_2\":2,\"name\":\"caf\xC3\xA9\",\"nothing\":null}");
}

// Decoding resumes one byte after a bad byte, not after the whole broken sequence. E2 82 followed
// by "A" gives two replacement characters and keeps the "A". In that row the literal is split in
// two, because the compiler would otherwise read the "A" as a further hex digit of the escape.
TEST(RecordsTextForms, EveryByteOutsideValidUtf8BecomesOneReplacementCharacter) {
  const std::string fffd = "\xEF\xBF\xBD";
  struct Case {
    const char* name;
    std::string bytes;
    std::string text;
  } cases[] = {
      {"ASCII unchanged", "Tee 01", "Tee 01"},
      {"empty", "", ""},
      {"valid two, three and four bytes unchanged", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
       "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"a job name in code page 1252", "Caf\xE9 shirt", "Caf" + fffd + " shirt"},
      {"two such bytes in a row", "\xE9\xE8", fffd + fffd},
      {"a lone continuation byte", "a\x80z", "a" + fffd + "z"},
      {"a sequence cut short: each of its bytes",
       "\xE2\x82"
       "A",
       fffd + fffd + "A"},
      {"a sequence cut by the end of the text", "A\xF0\x9F\x98", "A" + fffd + fffd + fffd},
      {"overlong two bytes", "\xC0\xAF", fffd + fffd},
      {"overlong three bytes", "\xE0\x80\xAF", fffd + fffd + fffd},
      {"a surrogate", "\xED\xA0\x80", fffd + fffd + fffd},
      {"above U+10FFFF", "\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},
      {"bytes that never start a sequence", "\xFE\xFF", fffd + fffd},
      {"the highest code point unchanged", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(KqBidi::JsonTextOfBytes(c.bytes), c.text);
  }
}

// Serialisation is strict and does not repair text. Bytes taken from a record have to pass through
// JsonTextOfBytes before they go into a document, or the whole document fails.
TEST(RecordsSerialize, InvalidUtf8FailsWithTheLibraryTypeError) {
  nlohmann::json doc = {{"hostname", std::string("ab\xFF")}};
  try {
    (void)KqBidi::SerializeDocument(doc);
    FAIL() << "invalid UTF-8 was serialised";
  } catch (const nlohmann::json::type_error& e) {
    // A fragment is searched for because the library's message also contains the position and the
    // byte.
    EXPECT_NE(std::string(e.what()).find("invalid UTF-8 byte at index"), std::string::npos);
  }
}

}  // namespace
