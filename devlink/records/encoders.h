// Payloads of the firmware update and of the V-rating setting, and the firmware update request.
// Invalid input throws Error 1000 without detail before anything is built, so nothing reaches
// the printer.
#pragma once

#include <cstdint>

#include "base/packet.h"

namespace KqBidi {

// One firmware image as the caller hands it over (host byte order): the fields of the C
// interface's firmware part record. The image bytes belong to the caller for the call.
struct FirmwarePart {
  std::uint32_t type = 0;  // 1-8 (kqv300: 1-9)
  std::uint8_t flag = 0;   // must be 0
  std::uint32_t version = 0;
  std::uint32_t size = 0;  // at least 1
  const std::uint8_t* data = nullptr;
};

// Item 26's payload, size + 16 bytes: type (low byte), flag, 2 zero bytes, size, version, the
// image, then the image's word checksum; all big-endian. Checks, in order: type, flag, size 0,
// null data, a size whose 16 bytes of framing overflow the 32-bit item length.
Bytes EncodeFirmwareImage(const FirmwarePart& part);
Bytes EncodeFirmwareImageKqv300(const FirmwarePart& part);

// Item 22 (8 zero bytes, answered), then one item 26 per part in array order (not answered).
// One invalid part rejects the whole update. A count of 0 gives item 22 alone; a null array
// with a non-zero count is invalid input. The items borrow the images from the parts: the
// caller keeps them alive until the request has been sent, and each image is copied only once,
// into the encoded request.
RequestPacket BuildUpdateFirmware(std::uint32_t sequence_id, const FirmwarePart* parts, std::uint64_t count);
RequestPacket BuildUpdateFirmwareKqv300(std::uint32_t sequence_id, const FirmwarePart* parts, std::uint64_t count);

// The V-rating of one print head: the C interface keeps the low 8 bits of kind and index.
struct VRatingRecord {
  std::uint8_t head_kind = 0;     // 0 colour, 1 white, 2 special
  std::uint8_t head_in_pair = 0;  // 0 head A, 1 head B
  std::int32_t value = 0;         // 0-17 (kqv300: 0-50); negative values are rejected
};

// Item 49's 16-byte payload: kind, index and value as big-endian uint32, then 4 zero bytes.
Bytes EncodeVRatingWithIndex(const VRatingRecord& record);
Bytes EncodeVRatingWithIndexKqv300(const VRatingRecord& record);

}  // namespace KqBidi
