// The identifiers reply (item 60): the printer's 18-digit model code, serial number and MAC
// address.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "records/sequence_ref.h"

namespace KqBidi {

struct IdentifiersRecord {
  std::int32_t result = 0;  // bytes 0-3
  std::string digits_18_code;
  std::string serial_number;
  std::string mac_address;
};

// A payload under the record's 46 bytes throws Error 1006; bytes from 46 on are ignored. The
// result is not tested here: the callers raise it after decoding.
IdentifiersRecord DecodeIdentifiers(const SequenceRef& payload);
// Six bytes as two lower-case hex digits each, joined by ':' (00:1b:a9:0c:7e:f2).
std::string FormatMacText(const std::array<std::uint8_t, 6>& mac);
// {"digits_18_code", "mac_address", "serial_number"}; the result is not a member.
nlohmann::json IdentifiersToJson(const IdentifiersRecord& record);
inline void to_json(nlohmann::json& value, const IdentifiersRecord& record) { value = IdentifiersToJson(record); }

// The queries' hand-over: decode, a non-zero result thrown as the error code, then the
// Identifiers document text or the serial number alone as plain text.
std::string IdentifiersDocument(const SequenceRef& payload);
std::string SerialNumberText(const SequenceRef& payload);

}  // namespace KqBidi
