// The printer's EEPROM blocks on the wire: the block list (reply item 38), one block with its
// word checksum (reply item 7) and the store request (items 22 and 23). Block contents are
// opaque here: they are moved byte for byte.
#pragma once

#include <cstdint>
#include <vector>

#include "base/packet.h"
#include "records/sequence_ref.h"

namespace KqBidi {

// One list entry: entry bytes 0-3, 4-7 and 8-11 (the third zero-extended).
struct EepromBlockInfo {
  std::int32_t first = 0;
  std::int32_t second = 0;
  std::uint64_t third = 0;
};

struct EepromBlockListRecord {
  std::int32_t result = 0;
  std::vector<EepromBlockInfo> blocks;  // in reply order, at most 255
};

struct EepromBlockRecord {
  std::int32_t result = 0;
  std::int32_t first = 0;
  std::int32_t second = 0;
  Bytes data;
};

// Under 16 bytes, or under 16 * (count + 1) bytes: Error 1006. The result is not tested here.
EepromBlockListRecord DecodeEepromBlockList(const SequenceRef& payload);
// Under 4 bytes: 1006; a non-zero result is thrown as its code before any further length test;
// then under 24 or under 24 + size bytes, or a checksum that does not match the data: 1006.
EepromBlockRecord DecodeEepromBlock(const SequenceRef& payload);
// Items 22 (8 zero bytes) and 23 (the encoded block), both answered. A block too large for the
// 32-bit size field and the item's 32-bit length throws 1000 before anything is built.
RequestPacket BuildStoreEepromBlock(std::uint32_t sequence_id, const EepromBlock& block);
// The largest block the store request can carry: its item holds size + 16 bytes under a 32-bit
// length.
constexpr std::uint64_t kMaxStoredBlockSize = 0xFFFFFFFFull - 16;

}  // namespace KqBidi
