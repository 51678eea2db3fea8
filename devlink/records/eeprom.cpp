/*
 * Turns EEPROM replies into records and a block into a store request. Both decoders check a count
 * or size taken from the reply against the payload length before using it. The block decoder
 * throws a non-zero result itself, while the list decoder leaves it in the record for its caller.
 */
#include "records/eeprom.h"

#include "base/error.h"

namespace KqBidi {

namespace {

constexpr std::uint64_t kListHeadSize = 16;
constexpr std::uint64_t kListEntrySize = 16;
constexpr std::uint64_t kBlockHeadSize = 20;
constexpr std::uint64_t kChecksumSize = 4;
constexpr std::uint16_t kMaintenanceItem = 22;
constexpr std::uint16_t kStoreItem = 23;

}  // namespace

EepromBlockListRecord DecodeEepromBlockList(const SequenceRef& payload) {
  if (payload.size() < kListHeadSize) throw Error::BadReply();
  EepromBlockListRecord record;
  record.result = static_cast<std::int32_t>(ReadBigEndian32(payload));
  // One byte, so at most 255 entries; 3 entries need 16 + 3 * 16 = 64 bytes.
  const std::uint64_t count = payload[4];
  if (payload.size() < kListHeadSize + count * kListEntrySize) throw Error::BadReply();
  record.blocks.reserve(count);
  for (std::uint64_t i = 0; i < count; ++i) {
    const SequenceRef entry = payload.substr(kListHeadSize + i * kListEntrySize);
    EepromBlockInfo info;
    info.first = static_cast<std::int32_t>(ReadBigEndian32(entry));
    info.second = static_cast<std::int32_t>(ReadBigEndian32(entry.substr(4)));
    info.third = ReadBigEndian32(entry.substr(8));
    record.blocks.push_back(info);
  }
  return record;
}

EepromBlockRecord DecodeEepromBlock(const SequenceRef& payload) {
  if (payload.size() < 4) throw Error::BadReply();
  EepromBlockRecord record;
  record.result = static_cast<std::int32_t>(ReadBigEndian32(payload));
  // Tested before the longer length check, so a 4-byte reply holding only an error code reports
  // that code and not a bad reply.
  if (record.result != 0) throw Error(record.result);
  if (payload.size() < kBlockHeadSize + kChecksumSize) throw Error::BadReply();
  record.first = static_cast<std::int32_t>(ReadBigEndian32(payload.substr(8)));
  record.second = static_cast<std::int32_t>(ReadBigEndian32(payload.substr(12)));
  // Kept in 64 bits so that adding the head and checksum sizes cannot wrap. A size of 100 needs
  // 124 bytes, with the checksum at offset 120.
  const std::uint64_t size = ReadBigEndian32(payload.substr(16));
  if (payload.size() < kBlockHeadSize + size + kChecksumSize) throw Error::BadReply();
  const std::uint8_t* data = payload.data() + kBlockHeadSize;
  const std::uint32_t stored = ReadBigEndian32(payload.substr(kBlockHeadSize + size));
  // The checksum covers the block's data only, not the 20-byte head.
  if (WordChecksum(data, size) != stored) throw Error::BadReply();
  record.data.assign(data, data + size);
  return record;
}

RequestPacket BuildStoreEepromBlock(std::uint32_t sequence_id, const EepromBlock& block) {
  // A larger size would be cut to its low 32 bits in the size field and overflow the item's
  // length: the printer would read a different block than the one sent.
  if (block.size > kMaxStoredBlockSize) throw Error::InvalidArgument();
  // An empty block may come with a null pointer.
  if (block.size != 0 && block.data == nullptr) throw Error::InvalidArgument();
  RequestPacket request = RequestPacket::Make(sequence_id);
  request.Add(kMaintenanceItem, Bytes(8, 0)).Add(kStoreItem, EncodeEepromBlock(block));
  return request;
}

}  // namespace KqBidi
