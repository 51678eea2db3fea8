// The firmware version reply (item 4) in its three model layouts: a result, then 16-byte entries
// of a part code and that part's version word.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "records/sequence_ref.h"

namespace KqBidi {

// One version word per part of the layout, in the layout's order; a part the reply does not list
// stays 0.
struct FirmwareVersionRecord {
  std::int32_t result = 0;
  std::array<std::uint32_t, 10> versions{};
};
struct FirmwareVersionKqv6Record {
  std::int32_t result = 0;
  std::array<std::uint32_t, 15> versions{};
};
struct FirmwareVersionKqv300Record {
  std::int32_t result = 0;
  std::array<std::uint32_t, 12> versions{};
};

// Throw Error 1006 unless the payload is 4 + 16k bytes long (k >= 0). Entries with part codes
// outside the layout are skipped; a later entry of the same code replaces an earlier one. The
// result is not tested here.
FirmwareVersionRecord DecodeFirmwareVersion(const SequenceRef& payload);
FirmwareVersionKqv6Record DecodeFirmwareVersionKqv6(const SequenceRef& payload);
FirmwareVersionKqv300Record DecodeFirmwareVersionKqv300(const SequenceRef& payload);

// The FirmwareVersion documents: one string member per part whose presence rule holds.
nlohmann::json FirmwareVersionToJson(const std::array<std::uint32_t, 10>& versions);
nlohmann::json FirmwareVersionKqv6ToJson(const std::array<std::uint32_t, 15>& versions);
nlohmann::json FirmwareVersionKqv300ToJson(const std::array<std::uint32_t, 12>& versions);

// Major (bits 31-24), minor (23-16), build (15-0) as "%02x.%02x.%04x": 01.02.0304.
std::string FormatFirmwareVersionText(std::uint32_t version);

// The queries' hand-over: decode (the length check comes first), a non-zero result thrown as
// the error code, then the document text.
std::string FirmwareVersionDocument(const SequenceRef& payload);
std::string FirmwareVersionKqv6Document(const SequenceRef& payload);
std::string FirmwareVersionKqv300Document(const SequenceRef& payload);

}  // namespace KqBidi
