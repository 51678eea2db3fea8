// The firmware update through the C interface against the emulator: part images framed with
// size, version and word checksum behind item 22, parts that send nothing when one is bad,
// the answer to item 22 as the outcome, and an update of tens of MiB over TCP.
#include "commands_fixture.h"

namespace commands_test {
namespace {

// Sends firmware parts through both update exports and checks the request that the emulator
// decoded, or that none arrived. Each test opens its own loopback address through CommandsTest,
// builds part records that point into buffers it owns, calls an export, and then reads the error
// record and the last request. An accepted request starts with item 22, followed by one item 26
// per part in array order, and the reply to item 22 decides the error code. WordSum recomputes the
// checksum for the large images.
class FirmwareUpdate : public CommandsTest {};

using Update = void (*)(kqbidi_printer_tag*, const kqbidi_firmware_part*, uint64_t, kqbidi_error_tag*);

TEST_F(FirmwareUpdate, OnePartIsFramedWithSizeVersionAndChecksum) {
  Open("127.0.0.200");
  const std::uint8_t data[] = {0x01, 0x02, 0x03, 0x04, 0x05};
  // The fields are type, flag, version, size and data. Version 258 is 0x0102 and goes out as 00 00
  // 01 02; five data bytes give a payload of 5 + 16 = 21 bytes, with no padding between data and
  // checksum.
  const kqbidi_firmware_part part = {1, 0, 258, 5, data};
  for (Update update : {kqbidi_update_firmware, kqbidi_update_firmware_kqv300}) {
    kqbidi_error_tag error = Dirty();
    update(printer_, &part, 1, &error);
    EXPECT_EQ(error.code, 0);
    EXPECT_EQ(error.detail, nullptr);
    // The checksum adds the words 01 02 03 04 and 05 00 00 00.
    ExpectRequest(26, {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x01,
                       0x02, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x02, 0x03, 0x04});
  }
}

TEST_F(FirmwareUpdate, TheAnswerToTheMaintenanceItemIsTheOutcome) {
  Open("127.0.0.201");
  const std::uint8_t data[] = {9, 9, 9, 9};
  const kqbidi_firmware_part parts[] = {{2, 0, 1, 4, data}, {2, 0, 1, 4, data}};
  kqbidi_error_tag error = Dirty();
  // The reply to item 22 has to carry code 48. Its result, here 10, is handed on unchanged as the
  // error code, without a detail text.
  emulator_->Answer(22, 48, ResultPayload(10));
  kqbidi_update_firmware(printer_, parts, 2, &error);
  EXPECT_EQ(error.code, 10);
  EXPECT_EQ(error.detail, nullptr);
  // A type may come twice; both are sent, in array order.
  const auto items = LastItems();
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[1].code, 26);
  EXPECT_EQ(items[2].code, 26);

  // This reply and the next both hold result 0 and still end in 1006: the first has 15 bytes where
  // 16 are accepted, the second has code 49 in place of 48.
  emulator_->Answer(22, 48, ResultPayload(0, 15));
  kqbidi_update_firmware(printer_, parts, 2, &error);
  EXPECT_EQ(error.code, 1006);
  emulator_->Answer(22, 49, ResultPayload(0));
  kqbidi_update_firmware(printer_, parts, 2, &error);
  EXPECT_EQ(error.code, 1006);

  // Count 0: item 22 alone, the parts pointer not read.
  emulator_->Answer(22, 48, ResultPayload(0));
  // The null array is fine here because the count is 0; with count 2 it is refused, as a row of
  // OneBadPartSendsNothing shows.
  kqbidi_update_firmware(printer_, nullptr, 0, &error);
  EXPECT_EQ(error.code, 0);
  ASSERT_EQ(LastItems().size(), 1u);
  EXPECT_EQ(LastItems()[0].code, 22);
  EXPECT_EQ(LastItems()[0].payload, Bytes(8, 0));
}

TEST_F(FirmwareUpdate, OneBadPartSendsNothing) {
  Open("127.0.0.202");
  const std::uint8_t data[] = {1, 2, 3, 4};
  struct Row {
    const char* name;
    Update update;
    std::vector<kqbidi_firmware_part> parts;
    // When set, the call gets a null pointer while parts.size() still supplies the count.
    bool null_array = false;
  };
  // Several rows put the bad part behind good ones, so the whole array has to be checked before
  // anything is sent. For the size limit, 0xFFFFFFF0 + 16 is exactly 2^32, one more than 32 bits
  // hold. The buffer has only 4 bytes, so reading the image before that check would run past its
  // end.
  const std::vector<Row> rows = {
      {"type 9", kqbidi_update_firmware, {{9, 0, 0, 4, data}}},
      {"type 0", kqbidi_update_firmware, {{0, 0, 0, 4, data}}},
      {"type 0, kqv300", kqbidi_update_firmware_kqv300, {{0, 0, 0, 4, data}}},
      {"type 10, kqv300", kqbidi_update_firmware_kqv300, {{10, 0, 0, 4, data}}},
      {"type -1", kqbidi_update_firmware_kqv300, {{-1, 0, 0, 4, data}}},
      {"flag 1", kqbidi_update_firmware, {{1, 1, 0, 4, data}}},
      {"third of three has size 0",
       kqbidi_update_firmware,
       {{1, 0, 0, 4, data}, {2, 0, 0, 4, data}, {3, 0, 0, 0, data}}},
      {"null data", kqbidi_update_firmware, {{1, 0, 0, 4, data}, {2, 0, 0, 4, nullptr}}},
      {"null array, count 2", kqbidi_update_firmware, {{1, 0, 0, 4, data}, {1, 0, 0, 4, data}}, true},
      // size + 16 does not fit the 32-bit item length: refused before the image is read.
      {"second of two has size 0xFFFFFFF0", kqbidi_update_firmware, {{1, 0, 0, 4, data}, {2, 0, 0, 0xFFFFFFF0u, data}}},
      {"size 0xFFFFFFFF, kqv300", kqbidi_update_firmware_kqv300, {{1, 0, 0, 0xFFFFFFFFu, data}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    kqbidi_error_tag error = Dirty();
    row.update(printer_, row.null_array ? nullptr : row.parts.data(), row.parts.size(), &error);
    EXPECT_EQ(error.code, 1000);
    EXPECT_EQ(error.detail, nullptr);
  }
  // Checked once after the loop, this covers all rows, and it also shows that opening the printer
  // adds nothing to the count.
  EXPECT_EQ(RequestCount(), 0u);
  // Type 9 is a kqv300 part.
  const kqbidi_firmware_part nine = {9, 0, 0, 4, data};
  kqbidi_error_tag error = Dirty();
  kqbidi_update_firmware_kqv300(printer_, &nine, 1, &error);
  EXPECT_EQ(error.code, 0);
  EXPECT_EQ(RequestCount(), 1u);
  // The part is the one just accepted, so the null handle alone causes the refusal. Unlike a bad
  // part, it is named in the detail.
  kqbidi_update_firmware(nullptr, &nine, 1, &error);
  EXPECT_EQ(error.code, 1000);
  EXPECT_STREQ(error.detail, "printer");
}

// The sum modulo 2^32 of big-endian words, the last one completed with zeros on the right.
std::uint32_t WordSum(const Bytes& data) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < data.size(); i += 4) {
    std::uint32_t word = 0;
    // Bytes past the end are shifted in as zeros. For 01 02 03 04 05 the second round starts at i
    // = 4, takes 05 and three zeros, and gives 0x05000000.
    for (std::size_t k = 0; k < 4; ++k) word = (word << 8) | (i + k < data.size() ? data[i + k] : 0u);
    sum += word;
  }
  return sum;
}

TEST_F(FirmwareUpdate, TensOfMebibytesOverTcp) {
  Open("127.0.0.203");
  // The sizes leave 1, 2 and 3 bytes after the last full word, so each length of partial word goes
  // through the checksum.
  const std::vector<std::size_t> sizes = {(9u << 20) + 1, (12u << 20) + 2, (3u << 20) + 3};
  std::vector<Bytes> images;
  std::vector<kqbidi_firmware_part> parts;
  for (std::size_t n = 0; n < sizes.size(); ++n) {
    Bytes image(sizes[n]);
    // The term i * 131 repeats every 256 bytes. Adding i >> 16 makes equal offsets in neighbouring
    // 64 KiB blocks differ, and n * 7 does the same between images, so swapped blocks or images
    // are noticed.
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 131 + n * 7 + (i >> 16));
    images.push_back(std::move(image));
  }
  // The parts only point into images, which must stay alive and unchanged until the update
  // returns.
  for (std::size_t n = 0; n < images.size(); ++n)
    parts.push_back({static_cast<int32_t>(n + 1), 0, static_cast<uint32_t>(0x01020300 + n),
                     static_cast<uint32_t>(images[n].size()), images[n].data()});
  kqbidi_error_tag error = Dirty();
  kqbidi_update_firmware(printer_, parts.data(), parts.size(), &error);
  ASSERT_EQ(error.code, 0);
  const auto items = LastItems();
  ASSERT_EQ(items.size(), 4u);
  for (std::size_t n = 0; n < images.size(); ++n) {
    SCOPED_TRACE(n);
    const Bytes& payload = items[n + 1].payload;
    const std::size_t size = sizes[n];
    // The 16 extra bytes are 12 in front of the image and 4 of checksum behind it. A wrong size
    // ends the test here, before the iterator arithmetic below can leave the payload.
    ASSERT_EQ(payload.size(), size + 16);
    EXPECT_EQ(items[n + 1].code, 26);
    // Type, three zero bytes, then size and version in big-endian order. For the first image, 9
    // MiB + 1 = 0x00900001, this is 01 00 00 00 00 90 00 01 01 02 03 00.
    const Bytes head = {static_cast<std::uint8_t>(n + 1),
                        0,
                        0,
                        0,
                        static_cast<std::uint8_t>(size >> 24),
                        static_cast<std::uint8_t>(size >> 16),
                        static_cast<std::uint8_t>(size >> 8),
                        static_cast<std::uint8_t>(size),
                        0x01,
                        0x02,
                        0x03,
                        static_cast<std::uint8_t>(n)};
    EXPECT_EQ(Bytes(payload.begin(), payload.begin() + 12), head);
    EXPECT_TRUE(std::equal(images[n].begin(), images[n].end(), payload.begin() + 12));
    const std::uint32_t sum = WordSum(images[n]);
    const Bytes tail = {static_cast<std::uint8_t>(sum >> 24), static_cast<std::uint8_t>(sum >> 16),
                        static_cast<std::uint8_t>(sum >> 8), static_cast<std::uint8_t>(sum)};
    EXPECT_EQ(Bytes(payload.end() - 4, payload.end()), tail);
  }
}

}  // namespace
}  // namespace commands_test
