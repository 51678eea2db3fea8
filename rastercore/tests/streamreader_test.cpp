// The independent stream reader that the writer's tests rely on: it must accept a well-formed
// page and refuse every malformed one, or it would hide the writer's faults.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "testkit/printstream.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Lead-in, start command, one print-count record (+ optional block checksum), end command,
// padding to 4,096 and 2,048 more.
Bytes GoodPage(bool withChecksum) {
  // The tests below damage bytes at fixed offsets that follow from this layout: start command at
  // 2432, record at 2464 (8 bytes of command and 24 zeros later), checksum at 2480, end command at
  // 2496. Without the checksum the end command moves up to 2480.
  Bytes b(2432, 0);
  const Bytes start = {0x1B, 0x7C, 0x31, 0x30, 0x40, 0x0C, 0x50, 0x00};
  b.insert(b.end(), start.begin(), start.end());
  b.resize(b.size() + 24, 0);
  // The length field says 6: the data is 03 E7 00 00 00 01, and two zeros pad the record to 16
  // bytes.
  const Bytes record = {0x23, 0x23, 0x00, 0x05, 0, 0, 0, 6, 0x03, 0xE7, 0, 0, 0, 1, 0, 0};
  b.insert(b.end(), record.begin(), record.end());
  if (withChecksum) {
    // Words 23230005, 00000006, 03E70000, 00010000 sum to 270B000B.
    const Bytes sum = {0x23, 0x23, 0x00, 0x31, 0x00, 0x08, 0, 0, 0, 1, 0x27, 0x0B, 0x00, 0x0B, 0, 0};
    b.insert(b.end(), sum.begin(), sum.end());
  }
  const Bytes end = {0x1B, 0x7C, 0x31, 0x30, 0x24, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 152};
  b.insert(b.end(), end.begin(), end.end());
  b.resize(4096 + 2048, 0);
  return b;
}

TEST(StreamReader, AcceptsAWellFormedPage) {
  for (bool checksum : {false, true}) {
    SCOPED_TRACE(checksum);
    kq::testkit::ParsedStream p = kq::testkit::ReadPrintStream(GoodPage(checksum));
    ASSERT_TRUE(p.ok) << p.error;
    // The block checksum is not listed among the records, so both forms of the page give the same
    // opcodes.
    EXPECT_EQ(p.Opcodes(), (std::vector<std::uint16_t>{0x05}));
    EXPECT_EQ(p.records[0].length, 6u);
    EXPECT_EQ(p.records[0].paddedSize, 16u);
    EXPECT_EQ(p.badChecksums, 0);
    // The 16-byte end command finishes at 2496 + 16 = 2512 with the checksum and at 2496 without
    // it; the rest of the 6,144 bytes must be zeros.
    EXPECT_EQ(p.zerosAfterEnd, checksum ? 6144u - 2512u : 6144u - 2496u);
  }
}

TEST(StreamReader, RefusesMalformedPages) {
  struct Case {
    const char* what;
    std::function<void(Bytes&)> damage;
  } cases[] = {
      {"lead-in with a non-zero byte", [](Bytes& b) { b[100] = 1; }},
      {"no start command", [](Bytes& b) { b[2432 + 6] = 'C'; }},
      {"record longer than the stream", [](Bytes& b) { b[2464 + 4] = 0x7F; }},
      {"non-zero record padding", [](Bytes& b) { b[2464 + 14] = 0xAA; }},
      {"block checksum with a 32-bit length", [](Bytes& b) { b[2480 + 5] = 0x10; }},
      {"no end command", [](Bytes& b) { b[2480 + 16 + 4] = 0x40; }},
      {"non-zero final padding", [](Bytes& b) { b[5000] = 1; }},
      {"page cut short", [](Bytes& b) { b.resize(b.size() - 4); }},
      {"one padding block too few", [](Bytes& b) { b.resize(4096); }},
      {"one padding block too many", [](Bytes& b) { b.resize(b.size() + 2048, 0); }},
      {"truncated inside the lead-in", [](Bytes& b) { b.resize(1000); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case damages a fresh page that has the checksum, so the offsets hold and only one
    // fault is present at a time.
    Bytes b = GoodPage(true);
    c.damage(b);
    EXPECT_FALSE(kq::testkit::ReadPrintStream(b).ok);
  }
}

TEST(StreamReader, CountsBlockChecksumsThatDoNotMatch) {
  Bytes b = GoodPage(true);
  // Flips one bit in the last byte of the stored sum. The page still parses as well formed; a
  // wrong sum is only counted.
  b[2480 + 13] ^= 1;
  kq::testkit::ParsedStream p = kq::testkit::ReadPrintStream(b);
  ASSERT_TRUE(p.ok) << p.error;
  EXPECT_EQ(p.badChecksums, 1);
}

TEST(StreamReader, UnpackBitsRefusesDataOfTheWrongSize) {
  // Three copies of 7 and one literal make exactly 4 bytes; an expected size of 3 or 5 must be
  // refused.
  EXPECT_TRUE(kq::testkit::UnpackBits(Bytes{0xFE, 7, 0x00, 1}, 4));
  EXPECT_FALSE(kq::testkit::UnpackBits(Bytes{0xFE, 7, 0x00, 1}, 3));
  EXPECT_FALSE(kq::testkit::UnpackBits(Bytes{0xFE, 7, 0x00, 1}, 5));
  EXPECT_FALSE(kq::testkit::UnpackBits(Bytes{0x02, 1, 2}, 3)) << "a literal that runs past the data";
  EXPECT_FALSE(kq::testkit::UnpackBits(Bytes{0xFE}, 3)) << "a run without its byte";
}

}  // namespace
