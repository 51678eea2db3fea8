// Firmware image and V-rating payloads, and the firmware update request.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "base/error.h"
#include "records/encoders.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using KqBidi::FirmwarePart;

// Runs one call and turns its outcome into a number: 0 when it returns, otherwise the code of the
// library error. Tables can therefore list accepted and refused inputs in the same column.
// Exceptions of other types are not caught and fail the test.
std::int32_t ErrorOf(const std::function<void()>& call) {
  try {
    call();
    return 0;
  } catch (const KqBidi::Error& e) {
    EXPECT_EQ(e.detail(), nullptr);
    return e.code();
  }
}

TEST(RecordsEncoders, FirmwareImagePayload) {
  const Bytes data{0x00, 0x00, 0x00, 0x05};
  const FirmwarePart part{3, 0, 0x01020003, 4, data.data()};
  // Big-endian layout: type 3 in byte 0, size 4 in bytes 4-7, 0x01020003 in bytes 8-11, then the
  // image, then its 4-byte checksum.
  EXPECT_EQ(KqBidi::EncodeFirmwareImage(part), (Bytes{0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0x01, 0x02,
                                                      0x00, 0x03, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x05}));
  EXPECT_EQ(KqBidi::EncodeFirmwareImageKqv300(part), KqBidi::EncodeFirmwareImage(part));
}

// The checksum adds the image as big-endian 32-bit words, modulo 2^32. For 01 02 03 04 05 that is
// 0x01020304 + 0x05000000 = 0x06020304.
TEST(RecordsEncoders, WordSumOfTheImage) {
  struct Case {
    const char* name;
    Bytes data;
    Bytes checksum;
  } cases[] = {
      {"short last group completed with zeros", {0x01, 0x02, 0x03, 0x04, 0x05}, {0x06, 0x02, 0x03, 0x04}},
      {"sum wraps", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF, 0xFE}},
      {"one byte", {0xAB}, {0xAB, 0x00, 0x00, 0x00}},
      {"three bytes", {0x01, 0x02, 0x03}, {0x01, 0x02, 0x03, 0x00}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FirmwarePart part{1, 0, 0, static_cast<std::uint32_t>(c.data.size()), c.data.data()};
    const Bytes payload = KqBidi::EncodeFirmwareImage(part);
    // 12 head bytes plus 4 checksum bytes. The zeros that complete the last group count only in
    // the sum and are not sent, so a 5-byte image gives 21 bytes. The slices below rely on this
    // size.
    ASSERT_EQ(payload.size(), c.data.size() + 16);
    EXPECT_EQ(Bytes(payload.begin() + 12, payload.end() - 4), c.data);
    EXPECT_EQ(Bytes(payload.end() - 4, payload.end()), c.checksum);
  }
}

TEST(RecordsEncoders, InvalidFirmwarePartsAreRejected) {
  const Bytes data{1, 2, 3, 4};
  struct Case {
    const char* name;
    FirmwarePart part;
    // Expected ErrorOf results of the two encoders, 0 meaning accepted. They differ only for type
    // 9, which the Kqv300 encoder takes and the base one refuses.
    std::int32_t base;
    std::int32_t kqv300;
  } cases[] = {
      {"type 0", {0, 0, 0, 4, data.data()}, 1000, 1000},
      {"type 1", {1, 0, 0, 4, data.data()}, 0, 0},
      {"type 8", {8, 0, 0, 4, data.data()}, 0, 0},
      {"type 9", {9, 0, 0, 4, data.data()}, 1000, 0},
      {"type 10", {10, 0, 0, 4, data.data()}, 1000, 1000},
      {"type 0x101 (low byte 1)", {0x101, 0, 0, 4, data.data()}, 1000, 1000},
      {"flag 1", {1, 1, 0, 4, data.data()}, 1000, 1000},
      {"size 0", {1, 0, 0, 0, data.data()}, 1000, 1000},
      {"null data", {1, 0, 0, 4, nullptr}, 1000, 1000},
      // size + 16 would not fit the 32-bit item length (refused before the data is read).
      {"size 0xFFFFFFF0", {1, 0, 0, 0xFFFFFFF0u, data.data()}, 1000, 1000},
      {"size 0xFFFFFFFF", {1, 0, 0, 0xFFFFFFFFu, data.data()}, 1000, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ErrorOf([&] { (void)KqBidi::EncodeFirmwareImage(c.part); }), c.base);
    EXPECT_EQ(ErrorOf([&] { (void)KqBidi::EncodeFirmwareImageKqv300(c.part); }), c.kqv300);
  }
}

TEST(RecordsEncoders, UpdateRequestItems) {
  const Bytes a{1}, b{2, 2}, c{3, 3, 3};
  // Type 9 is last, so this array needs the Kqv300 builder. Sizes 1, 2, 3 and values 0x11, 0x22,
  // 0x33 let the loop below derive its expectations from the item index.
  const FirmwarePart parts[] = {{1, 0, 0x11, 1, a.data()}, {2, 0, 0x22, 2, b.data()}, {9, 0, 0x33, 3, c.data()}};
  const KqBidi::RequestPacket packet = KqBidi::BuildUpdateFirmwareKqv300(0x1234, parts, 3);
  EXPECT_EQ(packet.sequence_id, 0x1234u);
  EXPECT_EQ(packet.class_byte, 0x0C);
  EXPECT_EQ(packet.type_byte, 0x43);
  // One leading item, then one per part in array order; the loop indexes up to items[3], so a
  // wrong count must stop the test here.
  ASSERT_EQ(packet.items.size(), 4u);
  EXPECT_EQ(packet.items[0].code, 22);
  // Parentheses matter: this is eight zero bytes, while braces would make the two bytes 8 and 0.
  EXPECT_EQ(packet.items[0].payload, Bytes(8, 0));
  EXPECT_TRUE(packet.items[0].expects_reply);
  const Bytes* images[] = {&a, &b, &c};
  // Each image is shorter than one word, so its checksum is just the image filled with zeros to 4
  // bytes.
  const Bytes checksums[] = {{1, 0, 0, 0}, {2, 2, 0, 0}, {3, 3, 3, 0}};
  for (std::size_t i = 1; i < 4; ++i) {
    SCOPED_TRACE(i);
    const KqBidi::CommandItem& item = packet.items[i];
    EXPECT_EQ(item.code, 26);
    EXPECT_FALSE(item.expects_reply);
    // The payload size covers head, borrowed image and tail together, although they are held
    // separately.
    EXPECT_EQ(item.PayloadSize(), images[i - 1]->size() + 16);
    // The 12-byte head, then the caller's image itself (not a copy), then the checksum.
    const std::uint8_t size = static_cast<std::uint8_t>(i);
    const std::uint8_t type = i == 3 ? 9 : size;  // array order
    EXPECT_EQ(item.payload, (Bytes{type, 0, 0, 0, 0, 0, 0, size, 0, 0, 0, static_cast<std::uint8_t>(0x11 * i)}));
    // Equal addresses show that the item points into the caller's buffer, so that buffer must
    // outlive the packet.
    EXPECT_EQ(item.borrowed.data(), images[i - 1]->data());
    EXPECT_EQ(item.borrowed.size(), images[i - 1]->size());
    EXPECT_EQ(item.tail, checksums[i - 1]);
  }
  // The base builder refuses type 9 anywhere in the array: no request at all.
  EXPECT_EQ(ErrorOf([&] { (void)KqBidi::BuildUpdateFirmware(1, parts, 3); }), 1000);
  // A null array is accepted when the count is 0 and leaves only the leading item; with a count of
  // 2 it is refused.
  const KqBidi::RequestPacket none = KqBidi::BuildUpdateFirmware(7, nullptr, 0);
  ASSERT_EQ(none.items.size(), 1u);
  EXPECT_EQ(none.items[0].code, 22);
  EXPECT_EQ(ErrorOf([&] { (void)KqBidi::BuildUpdateFirmware(7, nullptr, 2); }), 1000);
}

TEST(RecordsEncoders, VRatingPayloadAndLimits) {
  // Kind, index and value each take four big-endian bytes, followed by four zero bytes; 17 is sent
  // as 0x11.
  EXPECT_EQ(KqBidi::EncodeVRatingWithIndex({2, 1, 17}), (Bytes{0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 0x11, 0, 0, 0, 0}));
  EXPECT_EQ(KqBidi::EncodeVRatingWithIndexKqv300({0, 0, 50}), (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 50, 0, 0, 0, 0}));
  struct Case {
    const char* name;
    KqBidi::VRatingRecord record;
    // The encoders differ only in the highest value: 17 passes the base one and 18 does not, while
    // the Kqv300 one goes up to 50. Negative values, kind 3 and index 2 are refused by both.
    std::int32_t base;
    std::int32_t kqv300;
  } cases[] = {
      {"value 0", {0, 0, 0}, 0, 0},         {"value 18", {0, 0, 18}, 1000, 0},    {"value 50", {1, 1, 50}, 1000, 0},
      {"value 51", {1, 1, 51}, 1000, 1000}, {"value -1", {0, 0, -1}, 1000, 1000}, {"kind 3", {3, 0, 1}, 1000, 1000},
      {"index 2", {0, 2, 1}, 1000, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ErrorOf([&] { (void)KqBidi::EncodeVRatingWithIndex(c.record); }), c.base);
    EXPECT_EQ(ErrorOf([&] { (void)KqBidi::EncodeVRatingWithIndexKqv300(c.record); }), c.kqv300);
  }
}

}  // namespace
