// EEPROM blocks: the list and block decoders with their length and checksum tests, the store
// request, and list, load and store through the exports against the emulator's block state.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/error.h"
#include "devlink/devlink.h"
#include "loopback_fixture.h"
#include "platform/host.h"
#include "platform/snmp.h"
#include "records/eeprom.h"
#include "testkit/emulator.h"
#include "testkit/emulator_service.h"
#include "testkit/hostroot.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Turns the outcome into a number: the code of a thrown KqBidi::Error, or 0 when f returns
// normally. Other exception types pass through and fail the test.
std::int32_t CodeOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const KqBidi::Error& e) {
    return e.code();
  }
  return 0;
}

// The list is a 16-byte header followed by 16 bytes per entry, so two entries need 16 + 2 * 16 =
// 48. The result fills the first four bytes, high byte first, while the count is set through byte
// 4, ahead of zeros.
TEST(EepromRecords, BlockList) {
  // Count 0 in 16 bytes: an empty list.
  Bytes empty(16, 0);
  EXPECT_TRUE(KqBidi::DecodeEepromBlockList(empty).blocks.empty());
  EXPECT_EQ(CodeOf([] { KqBidi::DecodeEepromBlockList(Bytes(15, 0)); }), 1006);

  // Count 2 needs 48 bytes.
  Bytes two = {0,    0,    0,    0,    2,    0,    0,    0,    0,    0,    0,    0,    0, 0, 0, 0,
               0x00, 0x00, 0x80, 0x11, 0xFF, 0xFF, 0xFF, 0xFE, 0x80, 0x00, 0x00, 0x01, 9, 9, 9, 9,
               0x00, 0x00, 0x80, 0x13, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x01, 0x00, 9, 9, 9, 9};
  // Both sizes hold the header and the first entry in full, but not the second. The decoder must
  // refuse the whole list and not return the one entry that fits.
  for (std::size_t size : {40u, 47u}) {
    SCOPED_TRACE(size);
    EXPECT_EQ(CodeOf([&] { KqBidi::DecodeEepromBlockList(Bytes(two.begin(), two.begin() + size)); }), 1006);
  }
  const KqBidi::EepromBlockListRecord list = KqBidi::DecodeEepromBlockList(two);
  ASSERT_EQ(list.blocks.size(), 2u);
  EXPECT_EQ(list.blocks[0].first, 0x8011);
  // The second field is signed: FF FF FF FE reads as -2. The third field, with its top bit set as
  // well, stays positive.
  EXPECT_EQ(list.blocks[0].second, -2);
  EXPECT_EQ(list.blocks[0].third, 0x80000001u);  // zero-extended
  EXPECT_EQ(list.blocks[1].first, 0x8013);
  EXPECT_EQ(list.blocks[1].third, 256u);
  // The result is the caller's to test.
  two[3] = 4;
  EXPECT_EQ(KqBidi::DecodeEepromBlockList(two).result, 4);
}

// Builds a load reply: the result in bytes 0 to 3, four zeros, first (0x8011), second (7), the
// data length, the data and the checksum. Five data bytes make 20 + 5 + 4 = 29. The checksum is
// passed in and not computed, so that a test can supply a wrong one.
Bytes BlockReply(const Bytes& data, const Bytes& sum, std::uint8_t result = 0) {
  Bytes out = {0, 0, 0, result, 0, 0, 0, 0, 0, 0, 0x80, 0x11, 0, 0, 0, 7};
  out.push_back(0);
  out.push_back(0);
  out.push_back(0);
  // The length is written as three zeros and this byte, so the helper serves data of up to 255
  // bytes.
  out.push_back(static_cast<std::uint8_t>(data.size()));
  out.insert(out.end(), data.begin(), data.end());
  out.insert(out.end(), sum.begin(), sum.end());
  return out;
}

// The checksum adds the data as 32-bit words, high byte first, with the last word filled up with
// zeros. For 1, 2, 3, 4, 5 that is 0x01020304 + 0x05000000 = 0x06020304, the bytes 6, 2, 3, 4.
TEST(EepromRecords, BlockAndChecksum) {
  const Bytes five = {1, 2, 3, 4, 5};
  const KqBidi::EepromBlockRecord block = KqBidi::DecodeEepromBlock(BlockReply(five, {6, 2, 3, 4}));
  EXPECT_EQ(block.first, 0x8011);
  EXPECT_EQ(block.second, 7);
  EXPECT_EQ(block.data, five);
  EXPECT_EQ(CodeOf([&] { KqBidi::DecodeEepromBlock(BlockReply(five, {6, 2, 3, 5})); }), 1006);
  // This would be the sum if the odd fifth byte were left out, so the incomplete last word has to
  // be counted.
  EXPECT_EQ(CodeOf([&] { KqBidi::DecodeEepromBlock(BlockReply(five, {1, 2, 3, 4})); }), 1006);

  const Bytes ones(8, 0xFF);
  // 0xFFFFFFFF twice is 0x1FFFFFFFE, and the carry is dropped to leave FF FF FF FE. Adding the
  // four byte columns separately would give FE in all of them.
  EXPECT_EQ(KqBidi::DecodeEepromBlock(BlockReply(ones, {0xFF, 0xFF, 0xFF, 0xFE})).data, ones);

  // No data sums to zero, yet the four checksum bytes must still be there and are still compared.
  EXPECT_TRUE(KqBidi::DecodeEepromBlock(BlockReply({}, {0, 0, 0, 0})).data.empty());
  EXPECT_EQ(CodeOf([&] { KqBidi::DecodeEepromBlock(BlockReply({}, {0, 0, 0, 1})); }), 1006);

  // The result first: 5 in a 4-byte payload is 5, not 1006.
  EXPECT_EQ(CodeOf([] { KqBidi::DecodeEepromBlock(Bytes{0, 0, 0, 5}); }), 5);
  // Three bytes cannot even hold the result, so there is no printer code to report.
  EXPECT_EQ(CodeOf([] { KqBidi::DecodeEepromBlock(Bytes{0, 0, 0}); }), 1006);
  // The result is 0 here, so the length is tested next: the smallest block reply is 20 bytes of
  // header plus 4 of checksum, one more than this.
  EXPECT_EQ(CodeOf([] { KqBidi::DecodeEepromBlock(Bytes(23, 0)); }), 1006);
  // The data reaching past the payload, or the checksum cut off.
  Bytes cut = BlockReply(five, {6, 2, 3, 4});
  cut.pop_back();
  EXPECT_EQ(CodeOf([&] { KqBidi::DecodeEepromBlock(cut); }), 1006);
  // Bytes after the checksum are ignored.
  Bytes longer = BlockReply(five, {6, 2, 3, 4});
  longer.push_back(0xAA);
  EXPECT_EQ(KqBidi::DecodeEepromBlock(longer).data, five);
}

// The write request is built without a printer. It is two items, 22 and then 23, and both are
// marked as expecting a reply.
TEST(EepromRecords, StoreRequest) {
  const Bytes five = {1, 2, 3, 4, 5};
  const KqBidi::RequestPacket r =
      KqBidi::BuildStoreEepromBlock(9, KqBidi::EepromBlock{0x8011, 7, five.data(), five.size()});
  ASSERT_EQ(r.items.size(), 2u);
  EXPECT_EQ(r.items[0].code, 22);
  EXPECT_EQ(r.items[0].payload, Bytes(8, 0));
  EXPECT_TRUE(r.items[0].expects_reply);
  EXPECT_EQ(r.items[1].code, 23);
  EXPECT_TRUE(r.items[1].expects_reply);
  // The block reply from byte 8 on.
  const Bytes reply = BlockReply(five, {6, 2, 3, 4});
  // From byte 8 on, the load reply and the store payload share one layout: 12 bytes of fields, the
  // data and the checksum, here 12 + 5 + 4 = 21 bytes. Changing one side alone would break storing
  // back what was loaded.
  EXPECT_EQ(r.items[1].payload, Bytes(reply.begin() + 8, reply.end()));

  // A block too large for the 32-bit fields is refused before anything is read from it.
  for (std::uint64_t size : {0x100000000ull, 0xFFFFFFFFull, 0xFFFFFFF0ull}) {
    SCOPED_TRACE(size);
    // The limit applies to the whole payload, not just to the data: 0xFFFFFFF0 fits in 32 bits,
    // but the 12 field bytes and 4 checksum bytes bring it to exactly 0x100000000. The buffer
    // behind the pointer has five bytes, so the size must be refused before the data is summed.
    EXPECT_EQ(CodeOf([&] { KqBidi::BuildStoreEepromBlock(1, KqBidi::EepromBlock{0, 0, five.data(), size}); }), 1000);
  }
  EXPECT_EQ(CodeOf([&] { KqBidi::BuildStoreEepromBlock(1, KqBidi::EepromBlock{0, 0, nullptr, 3}); }), 1000);
  // A null pointer is accepted when the size is 0. The payload is then twelve field bytes and a
  // zero checksum.
  EXPECT_EQ(KqBidi::BuildStoreEepromBlock(1, KqBidi::EepromBlock{0, 0, nullptr, 0}).items[1].payload, Bytes(16, 0));
}

class DevlinkEeprom : public devlink_test::LoopbackTest {};

// Reads through the exports against blocks held by the emulator, and checks who owns what: the
// caller frees the list's array and the loaded block, each with its own function.
TEST_F(DevlinkEeprom, ListAndLoadOverLoopback) {
  kq::testkit::PrinterEmulator printer("127.0.0.239");
  printer.SetDeviceId(devlink_test::kKqv600DeviceId);
  kq::testkit::EepromState state;
  state.Attach(printer);
  state.Put(0x8011, {0x8011, 7, 0xFFFFFFF0u, {1, 2, 3, 4, 5}});
  state.Put(0x8013, {0x8013, -1, 3, {}});
  kqbidi_printer_tag* p = kqbidi_open_network_printer("127.0.0.239", nullptr);
  ASSERT_NE(p, nullptr);

  kqbidi_error_tag error{-7, "x"};
  kqbidi_eeprom_block_list list = kqbidi_list_eeprom_blocks(p, &error);
  EXPECT_EQ(error.code, 0);
  ASSERT_EQ(list.count, 2u);
  ASSERT_NE(list.blocks, nullptr);
  EXPECT_EQ(list.blocks[0].first, 0x8011);
  EXPECT_EQ(list.blocks[0].second, 7);
  EXPECT_EQ(list.blocks[0].third, 0xFFFFFFF0u);
  EXPECT_EQ(list.blocks[1].second, -1);
  // The list structure is returned by value, so just the array inside it needs releasing.
  kqbidi_free_eeprom_block_info(list.blocks);
  auto request = printer.Requests().back().request;
  ASSERT_TRUE(request.has_value());
  ASSERT_EQ(request->items.size(), 1u);  // no maintenance-mode item
  EXPECT_EQ(request->items[0].code, 85);
  EXPECT_EQ(request->items[0].payload, Bytes(8, 0));

  kqbidi_eeprom_block_data* block = kqbidi_load_eeprom_block_data(p, 0x8011, &error);
  ASSERT_NE(block, nullptr) << error.code;
  EXPECT_EQ(block->first, 0x8011);
  EXPECT_EQ(block->second, 7);
  ASSERT_EQ(block->size, 5u);
  EXPECT_EQ(Bytes(block->data, block->data + 5), (Bytes{1, 2, 3, 4, 5}));
  request = printer.Requests().back().request;
  ASSERT_EQ(request->items.size(), 1u);
  EXPECT_EQ(request->items[0].code, 28);
  // The block's number takes the first four bytes, high byte first, and the rest of the eight
  // stays zero.
  EXPECT_EQ(request->items[0].payload, (Bytes{0, 0, 0x80, 0x11, 0, 0, 0, 0}));
  kqbidi_close_printer(p);
  // A loaded block outlives the handle.
  EXPECT_EQ(block->data[4], 5);
  kqbidi_free_eeprom_block_data(block);
  // Freeing null must do nothing, so a caller can release the result of a failed load without
  // testing it.
  kqbidi_free_eeprom_block_data(nullptr);

  p = kqbidi_open_network_printer("127.0.0.239", nullptr);
  block = kqbidi_load_eeprom_block_data(p, 0x8013, &error);
  ASSERT_NE(block, nullptr);
  // An empty block is a success: the record is not null and its size is 0. Null is kept for
  // failures.
  EXPECT_EQ(block->size, 0u);
  kqbidi_free_eeprom_block_data(block);

  // A corrupted checksum, an unknown block (the emulator's result 2), a null handle.
  state.CorruptNextLoad();
  // The emulator spoils one load. The decoder finds the wrong sum, and the caller gets null with
  // 1006 instead of damaged data.
  EXPECT_EQ(kqbidi_load_eeprom_block_data(p, 0x8011, &error), nullptr);
  EXPECT_EQ(error.code, 1006);
  EXPECT_EQ(kqbidi_load_eeprom_block_data(p, 0x7777, &error), nullptr);
  EXPECT_EQ(error.code, 2);
  EXPECT_EQ(error.detail, nullptr);
  EXPECT_EQ(kqbidi_load_eeprom_block_data(nullptr, 0x8011, &error), nullptr);
  EXPECT_EQ(error.code, 1000);
  EXPECT_STREQ(error.detail, "printer");
  // The list has no pointer of its own to return as null, so a failure shows as count 0 and a null
  // array along with the error.
  list = kqbidi_list_eeprom_blocks(nullptr, &error);
  EXPECT_EQ(list.count, 0u);
  EXPECT_EQ(list.blocks, nullptr);
  EXPECT_STREQ(error.detail, "printer");
  kqbidi_close_printer(p);
}

// Sends hand-made replies to check how the export treats an empty list, a printer result, a short
// item and a wrong item code. The list's own decoder leaves the result untested, so the 3 in the
// second case has to be turned into an error by the export.
TEST_F(DevlinkEeprom, ListRepliesFromThePrinter) {
  kq::testkit::PrinterEmulator printer("127.0.0.240");
  printer.SetDeviceId(devlink_test::kKqv600DeviceId);
  kqbidi_printer_tag* p = kqbidi_open_network_printer("127.0.0.240", nullptr);
  struct Case {
    Bytes reply;
    std::uint16_t reply_code;
    std::int32_t code;
    std::uint64_t count;
  } cases[] = {
      {Bytes(16, 0), 38, 0, 0},
      {Bytes{0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 38, 3, 0},
      {Bytes(15, 0), 38, 1006, 0},
      {Bytes(16, 0), 39, 1006, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    printer.Answer(85, c.reply_code, c.reply);
    kqbidi_error_tag error{-7, "x"};
    const kqbidi_eeprom_block_list list = kqbidi_list_eeprom_blocks(p, &error);
    EXPECT_EQ(error.code, c.code);
    EXPECT_EQ(list.count, c.count);
    // A success hands out an array also for no entries; a failure none.
    EXPECT_EQ(list.blocks != nullptr, c.code == 0);
    // Runs for the failed cases too, where the array is null.
    kqbidi_free_eeprom_block_info(list.blocks);
  }
  kqbidi_close_printer(p);
}

// Loads a block, stores it, edits it, stores it again and reads it back, so the load and store
// formats are checked against each other as well as against fixed bytes.
TEST_F(DevlinkEeprom, StoreAndRoundTripThroughThePrinterState) {
  kq::testkit::PrinterEmulator printer("127.0.0.244");
  printer.SetDeviceId(devlink_test::kKqv600DeviceId);
  kq::testkit::EepromState state;
  state.Attach(printer);
  state.Put(0x8011, {0x8011, 7, 0, {1, 2, 3, 4, 5}});
  kqbidi_printer_tag* p = kqbidi_open_network_printer("127.0.0.244", nullptr);
  kqbidi_error_tag error{-7, "x"};

  // Stored unchanged: first, second, size, the bytes and the checksum the load verified.
  kqbidi_eeprom_block_data* block = kqbidi_load_eeprom_block_data(p, 0x8011, &error);
  ASSERT_NE(block, nullptr) << error.code;
  kqbidi_store_eeprom_block_data(p, block, &error);
  EXPECT_EQ(error.code, 0);
  auto request = printer.Requests().back().request;
  ASSERT_TRUE(request.has_value());
  ASSERT_EQ(request->items.size(), 2u);
  EXPECT_EQ(request->items[0].code, 22);
  EXPECT_EQ(request->items[0].payload, Bytes(8, 0));
  EXPECT_EQ(request->items[1].code, 23);
  EXPECT_EQ(request->items[1].payload, (Bytes{0, 0, 0x80, 0x11, 0, 0, 0, 7, 0, 0, 0, 5, 1, 2, 3, 4, 5, 6, 2, 3, 4}));

  // Changed in place and stored: the printer's state holds the new bytes; a second load sees them.
  block->data[4] = 0x55;
  // The edit was made directly in the loaded record's buffer, so the checksum has to be computed
  // anew at each store and not kept from the load.
  kqbidi_store_eeprom_block_data(p, block, &error);
  EXPECT_EQ(error.code, 0);
  EXPECT_EQ(state.Get(0x8011).data, (Bytes{1, 2, 3, 4, 0x55}));
  // Changing the last byte from 5 to 0x55 turns the sum into 0x01020304 + 0x55000000 = 0x56020304,
  // hence 0x56, 2, 3, 4 at the end.
  EXPECT_EQ(printer.Requests().back().request->items[1].payload,
            (Bytes{0, 0, 0x80, 0x11, 0, 0, 0, 7, 0, 0, 0, 5, 1, 2, 3, 4, 0x55, 0x56, 2, 3, 4}));
  kqbidi_free_eeprom_block_data(block);
  block = kqbidi_load_eeprom_block_data(p, 0x8011, &error);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(Bytes(block->data, block->data + block->size), (Bytes{1, 2, 3, 4, 0x55}));
  kqbidi_free_eeprom_block_data(block);

  // A record the caller built: only its first four fields are read.
  std::uint8_t bytes[6] = {9, 8, 7, 6, 5, 4};
  // The fifth field is a pointer to nowhere, so a store that followed or freed it would crash. A
  // record built like this belongs to the caller and must not go to kqbidi_free_eeprom_block_data.
  kqbidi_eeprom_block_data mine{0x8016, 3, sizeof bytes, bytes, reinterpret_cast<void*>(0x1)};
  kqbidi_store_eeprom_block_data(p, &mine, &error);
  EXPECT_EQ(error.code, 0);
  EXPECT_EQ(state.Get(0x8016).data, Bytes(bytes, bytes + 6));
  EXPECT_EQ(state.Get(0x8016).second, 3);

  // Refused before anything is sent: no block, a block too large for the request.
  const std::size_t sent = printer.Requests().size();
  kqbidi_store_eeprom_block_data(p, nullptr, &error);
  EXPECT_EQ(error.code, 1000);
  EXPECT_STREQ(error.detail, "block");
  kqbidi_eeprom_block_data huge{1, 2, 0x100000000ull, bytes, nullptr};
  kqbidi_store_eeprom_block_data(p, &huge, &error);
  EXPECT_EQ(error.code, 1000);
  // A null block is reported by its parameter name, but a size that is too large gives 1000 with
  // no detail.
  EXPECT_EQ(error.detail, nullptr);
  kqbidi_store_eeprom_block_data(nullptr, &mine, &error);
  EXPECT_STREQ(error.detail, "printer");
  EXPECT_EQ(printer.Requests().size(), sent);
  kqbidi_close_printer(p);
}

// The reply to a store is item 9, with the printer's result in its first four bytes. A reply of 8
// bytes is too short and item 10 is not the one awaited, so both give 1006, while a result of 6 is
// passed on unchanged.
TEST_F(DevlinkEeprom, StoreReplies) {
  kq::testkit::PrinterEmulator printer("127.0.0.245");
  printer.SetDeviceId(devlink_test::kKqv600DeviceId);
  kqbidi_printer_tag* p = kqbidi_open_network_printer("127.0.0.245", nullptr);
  std::uint8_t bytes[2] = {1, 2};
  // Declared const and reused for all cases, since a store reads the record and does not take it
  // over.
  const kqbidi_eeprom_block_data block{1, 2, sizeof bytes, bytes, nullptr};
  struct Case {
    std::uint16_t reply_code;
    Bytes reply;
    std::int32_t code;
  } cases[] = {
      {9, Bytes(16, 0), 0},
      {9, Bytes(8, 0), 1006},
      {9, Bytes{0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 6},
      {10, Bytes(16, 0), 1006},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    printer.Answer(23, c.reply_code, c.reply);
    kqbidi_error_tag error{-7, "x"};
    kqbidi_store_eeprom_block_data(p, &block, &error);
    EXPECT_EQ(error.code, c.code);
    EXPECT_EQ(error.detail, nullptr);
  }
  kqbidi_close_printer(p);
}

}  // namespace
