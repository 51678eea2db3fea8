#include "records/encoders.h"

#include <cstring>

#include "command/error.h"

namespace KqBidi {

namespace {

constexpr std::uint16_t kMaintenanceModeItem = 22;
constexpr std::uint16_t kFirmwareImageItem = 26;

Bytes EncodeImage(const FirmwarePart& part, std::uint32_t highest_type) {
  if (part.type < 1 || part.type > highest_type) throw Error::InvalidArgument();
  if (part.flag != 0) throw Error::InvalidArgument();
  if (part.size == 0) throw Error::InvalidArgument();
  if (part.data == nullptr) throw Error::InvalidArgument();
  Bytes payload;
  payload.reserve(std::size_t{part.size} + 16);
  payload.push_back(static_cast<std::uint8_t>(part.type));
  payload.push_back(part.flag);
  payload.push_back(0);
  payload.push_back(0);
  PutBigEndian32(payload, part.size);
  PutBigEndian32(payload, part.version);
  payload.insert(payload.end(), part.data, part.data + part.size);
  PutBigEndian32(payload, WordChecksum(part.data, part.size));
  return payload;
}

RequestPacket BuildUpdate(std::uint32_t sequence_id, const FirmwarePart* parts, std::uint64_t count,
                          Bytes (*encode)(const FirmwarePart&)) {
  if (count != 0 && parts == nullptr) throw Error::InvalidArgument();
  RequestPacket packet = RequestPacket::Make(sequence_id);
  packet.Add(kMaintenanceModeItem, Bytes(8, 0), true);
  for (std::uint64_t i = 0; i < count; ++i) packet.Add(kFirmwareImageItem, encode(parts[i]), false);
  return packet;
}

Bytes EncodeVRating(const VRatingRecord& record, std::uint32_t highest_value) {
  if (record.head_kind > 2 || record.head_in_pair > 1 || static_cast<std::uint32_t>(record.value) > highest_value) {
    throw Error::InvalidArgument();
  }
  Bytes payload;
  payload.reserve(16);
  PutBigEndian32(payload, record.head_kind);
  PutBigEndian32(payload, record.head_in_pair);
  PutBigEndian32(payload, static_cast<std::uint32_t>(record.value));
  PutBigEndian32(payload, 0);
  return payload;
}

}  // namespace

Bytes EncodeFirmwareImage(const FirmwarePart& part) { return EncodeImage(part, 8); }

Bytes EncodeFirmwareImageKqv300(const FirmwarePart& part) { return EncodeImage(part, 9); }

RequestPacket BuildUpdateFirmware(std::uint32_t sequence_id, const FirmwarePart* parts, std::uint64_t count) {
  return BuildUpdate(sequence_id, parts, count, EncodeFirmwareImage);
}

RequestPacket BuildUpdateFirmwareKqv300(std::uint32_t sequence_id, const FirmwarePart* parts, std::uint64_t count) {
  return BuildUpdate(sequence_id, parts, count, EncodeFirmwareImageKqv300);
}

Bytes EncodeVRatingWithIndex(const VRatingRecord& record) { return EncodeVRating(record, 17); }

Bytes EncodeVRatingWithIndexKqv300(const VRatingRecord& record) { return EncodeVRating(record, 50); }

}  // namespace KqBidi
