// What ink the printer holds: the ink versions reply and the six cartridge slots (also part of
// the base family's live status record).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "records/sequence_ref.h"
#include "records/status_record.h"

namespace KqBidi {

struct InkVersionsRecord {
  std::int32_t result = 0;             // byte 0 alone
  std::vector<std::uint8_t> versions;  // bytes 4 to the end, one version per byte
};

// A payload under 6 bytes throws Error 1006. The result is not tested here.
InkVersionsRecord DecodeInkVersions(const SequenceRef& payload);
// One unsigned number per version byte, in payload order.
nlohmann::json InkVersionsToJson(const std::vector<std::uint8_t>& versions);

// One 20-byte cartridge slot.
struct InkCartridgeEntry {
  bool exists = false;
  std::uint32_t status = 0;
  std::uint32_t capacity = 0;
  std::uint64_t remain = 0;
};

// The six slots by colour (the wire sends black, yellow, cyan, magenta, white12, white34).
struct InkCartridgeStatusRecord {
  InkCartridgeEntry cyan;
  InkCartridgeEntry magenta;
  InkCartridgeEntry yellow;
  InkCartridgeEntry black;
  InkCartridgeEntry white12;
  InkCartridgeEntry white34;
};

// Reads the slot starting at `slot` (a view from the slot's first byte to the end of the data);
// fields beyond the end read as 0.
InkCartridgeEntry ReadInkCartridgeEntry(const SequenceRef& slot);
// The slots at 4, 24, 44, 64, 84 and 104; looks neither at the length nor at the result (the
// callers check the 124-byte minimum first).
InkCartridgeStatusRecord DecodeInkCartridgeStatus(const SequenceRef& payload);

// Status and capacity numbers outside their tables give the empty string, never null.
void CartridgeStatusToJson(nlohmann::json& value, std::uint32_t status);
void CartridgeCapacityToJson(nlohmann::json& value, std::uint32_t capacity);
void InkCartridgeToJson(nlohmann::json& value, const InkCartridgeEntry& entry);
void InkCartridgeStatusToJson(nlohmann::json& value, const InkCartridgeStatusRecord& record);
inline void to_json(nlohmann::json& value, const InkCartridgeEntry& entry) { InkCartridgeToJson(value, entry); }
inline void to_json(nlohmann::json& value, const InkCartridgeStatusRecord& record) {
  InkCartridgeStatusToJson(value, record);
}

// Whole replies to document texts, as the queries hand them over. The main channel tests the
// result (after decoding) and throws it as the error code; the network-control channel does not.
std::string InkVersionsDocument(const SequenceRef& payload, ReplyChannel channel);
// Under 124 bytes: 1006 on either channel.
std::string InkCartridgeStatusDocument(const SequenceRef& payload, ReplyChannel channel);

}  // namespace KqBidi
