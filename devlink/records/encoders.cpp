/*
 * Validates firmware parts and V-rating settings and lays them out as big-endian payloads. The
 * standalone image payload and the update request both take their item from the same helper, so
 * they share its checks and layout. The public functions differ between models only in the upper
 * limit they pass down.
 */
#include "records/encoders.h"

#include <cstring>

#include "base/error.h"

namespace KqBidi {

namespace {

constexpr std::uint16_t kMaintenanceModeItem = 22;
constexpr std::uint16_t kFirmwareImageItem = 26;

// Item 26 for one part, the image borrowed from the caller's memory between its 12-byte head
// and its checksum, so that the image is copied only into the encoded request.
CommandItem ImageItem(const FirmwarePart& part, std::uint32_t highest_type) {
  if (part.type < 1 || part.type > highest_type) throw Error::InvalidArgument();
  if (part.flag != 0) throw Error::InvalidArgument();
  if (part.size == 0) throw Error::InvalidArgument();
  if (part.data == nullptr) throw Error::InvalidArgument();
  // The item's 32-bit length must hold the image and its 16 bytes of framing.
  if (part.size > 0xFFFFFFFFu - 16) throw Error::InvalidArgument();
  CommandItem item;
  item.code = kFirmwareImageItem;
  item.expects_reply = false;
  item.payload.reserve(12);
  // The range check above keeps the type at 9 or less, so the cast to one byte loses nothing.
  item.payload.push_back(static_cast<std::uint8_t>(part.type));
  item.payload.push_back(part.flag);
  item.payload.push_back(0);
  item.payload.push_back(0);
  PutBigEndian32(item.payload, part.size);
  PutBigEndian32(item.payload, part.version);
  item.borrowed = std::span<const std::uint8_t>(part.data, part.size);
  // The tail adds 4 bytes to the 12-byte head, so a 100-byte image makes a 116-byte payload.
  PutBigEndian32(item.tail, WordChecksum(part.data, part.size));
  return item;
}

Bytes EncodeImage(const FirmwarePart& part, std::uint32_t highest_type) {
  const CommandItem item = ImageItem(part, highest_type);
  // Joins head, image and checksum in wire order into one buffer that no longer depends on the
  // caller's memory.
  Bytes payload;
  payload.reserve(item.PayloadSize());
  payload.insert(payload.end(), item.payload.begin(), item.payload.end());
  payload.insert(payload.end(), item.borrowed.begin(), item.borrowed.end());
  payload.insert(payload.end(), item.tail.begin(), item.tail.end());
  return payload;
}

RequestPacket BuildUpdate(std::uint32_t sequence_id, const FirmwarePart* parts, std::uint64_t count,
                          std::uint32_t highest_type) {
  if (count != 0 && parts == nullptr) throw Error::InvalidArgument();
  RequestPacket packet = RequestPacket::Make(sequence_id);
  packet.Add(kMaintenanceModeItem, Bytes(8, 0), true);
  // A part that fails its checks throws out of this loop and the local packet is dropped, so the
  // caller never gets a partial update.
  for (std::uint64_t i = 0; i < count; ++i) packet.items.push_back(ImageItem(parts[i], highest_type));
  return packet;
}

Bytes EncodeVRating(const VRatingRecord& record, std::uint32_t highest_value) {
  // The cast turns a negative value into a very large one, -1 into 4294967295, so the single upper
  // comparison also rejects negatives.
  if (record.head_kind > 2 || record.head_in_pair > 1 || static_cast<std::uint32_t>(record.value) > highest_value) {
    throw Error::InvalidArgument();
  }
  Bytes payload;
  payload.reserve(16);
  PutBigEndian32(payload, record.head_kind);
  PutBigEndian32(payload, record.head_in_pair);
  PutBigEndian32(payload, static_cast<std::uint32_t>(record.value));
  // The fourth word is always zero and brings the payload to 16 bytes.
  PutBigEndian32(payload, 0);
  return payload;
}

}  // namespace

Bytes EncodeFirmwareImage(const FirmwarePart& part) { return EncodeImage(part, 8); }

Bytes EncodeFirmwareImageKqv300(const FirmwarePart& part) { return EncodeImage(part, 9); }

RequestPacket BuildUpdateFirmware(std::uint32_t sequence_id, const FirmwarePart* parts, std::uint64_t count) {
  return BuildUpdate(sequence_id, parts, count, 8);
}

RequestPacket BuildUpdateFirmwareKqv300(std::uint32_t sequence_id, const FirmwarePart* parts, std::uint64_t count) {
  return BuildUpdate(sequence_id, parts, count, 9);
}

Bytes EncodeVRatingWithIndex(const VRatingRecord& record) { return EncodeVRating(record, 17); }

Bytes EncodeVRatingWithIndexKqv300(const VRatingRecord& record) { return EncodeVRating(record, 50); }

}  // namespace KqBidi
