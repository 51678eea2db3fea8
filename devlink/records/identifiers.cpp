/*
 * Reads the identifiers record from fixed offsets and hands it out as a JSON document or as the
 * bare serial number. Both of those paths go through CheckedIdentifiers, so a non-zero result is
 * thrown before any text is returned.
 */
#include "records/identifiers.h"

#include <cstdio>

#include "base/error.h"
#include "records/json_text.h"

namespace KqBidi {

namespace {

// Result 4, two texts of 18 each and a MAC address of 6 bytes: 4 + 18 + 18 + 6 = 46.
constexpr std::uint64_t kIdentifiersSize = 46;

IdentifiersRecord CheckedIdentifiers(const SequenceRef& payload) {
  IdentifiersRecord record = DecodeIdentifiers(payload);
  if (record.result != 0) throw Error(record.result);
  return record;
}

}  // namespace

IdentifiersRecord DecodeIdentifiers(const SequenceRef& payload) {
  if (payload.size() < kIdentifiersSize) throw Error::BadReply();
  IdentifiersRecord record;
  record.result = static_cast<std::int32_t>(ReadBigEndian32(payload));
  record.digits_18_code = ReadFixedText(payload.substr(4), 18);
  record.serial_number = ReadFixedText(payload.substr(22), 18);
  std::array<std::uint8_t, 6> mac{};
  for (std::size_t i = 0; i < mac.size(); ++i) mac[i] = payload[40 + i];
  record.mac_address = FormatMacText(mac);
  return record;
}

std::string FormatMacText(const std::array<std::uint8_t, 6>& mac) {
  // Twelve hex digits, five colons and the terminator fill exactly 18 characters.
  char text[18];
  std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
  return text;
}

nlohmann::json IdentifiersToJson(const IdentifiersRecord& record) {
  nlohmann::json document = nlohmann::json::object();
  // The two texts hold bytes from the printer and are converted for JSON; the MAC text is built
  // here from hex digits and colons and needs no conversion.
  document["digits_18_code"] = JsonTextOfBytes(record.digits_18_code);
  document["serial_number"] = JsonTextOfBytes(record.serial_number);
  document["mac_address"] = record.mac_address;
  return document;
}

std::string IdentifiersDocument(const SequenceRef& payload) {
  return SerializeDocument(IdentifiersToJson(CheckedIdentifiers(payload)));
}

std::string SerialNumberText(const SequenceRef& payload) { return CheckedIdentifiers(payload).serial_number; }

}  // namespace KqBidi
