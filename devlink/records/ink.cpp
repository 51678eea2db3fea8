/*
 * Decodes the ink version list and the status of six ink cartridges and writes each as a JSON
 * document. The reply channel decides how a result is treated: on the main channel a non-zero one
 * is thrown, on another channel it is ignored and the document is still made. Length checks come
 * first on both paths.
 */
#include "records/ink.h"

#include "base/error.h"
#include "records/json_text.h"

namespace KqBidi {

namespace {

constexpr std::uint64_t kInkVersionsMinimum = 6;
// The last slot starts at byte 104 and is 20 bytes long.
constexpr std::uint64_t kCartridgeReplyMinimum = 124;

}  // namespace

InkVersionsRecord DecodeInkVersions(const SequenceRef& payload) {
  if (payload.size() < kInkVersionsMinimum) throw Error::BadReply();
  InkVersionsRecord record;
  record.result = payload[0];
  // One version per byte, from byte 4 to the end of the payload, so 8 bytes give four versions.
  record.versions.assign(payload.data() + 4, payload.data() + payload.size());
  return record;
}

nlohmann::json InkVersionsToJson(const std::vector<std::uint8_t>& versions) {
  // Created as an array so that an empty list is written as [] and not as null.
  nlohmann::json array = nlohmann::json::array();
  for (std::uint8_t version : versions) array.push_back(version);
  return array;
}

// A slot is 20 bytes: three 32-bit words, then a 64-bit remaining amount at byte 12.
InkCartridgeEntry ReadInkCartridgeEntry(const SequenceRef& slot) {
  InkCartridgeEntry entry;
  entry.exists = ReadBigEndian32(slot) != 0;
  entry.status = ReadBigEndian32(ViewAt(slot, 4));
  entry.capacity = ReadBigEndian32(ViewAt(slot, 8));
  entry.remain = ReadBigEndian64(ViewAt(slot, 12));
  return entry;
}

// Slots follow the result at a spacing of 20 bytes, black first and yellow before cyan. The result
// has no field in the record, and the total length is tested in InkCartridgeStatusDocument, before
// this is called.
InkCartridgeStatusRecord DecodeInkCartridgeStatus(const SequenceRef& payload) {
  InkCartridgeStatusRecord record;
  record.black = ReadInkCartridgeEntry(ViewAt(payload, 4));
  record.yellow = ReadInkCartridgeEntry(ViewAt(payload, 24));
  record.cyan = ReadInkCartridgeEntry(ViewAt(payload, 44));
  record.magenta = ReadInkCartridgeEntry(ViewAt(payload, 64));
  record.white12 = ReadInkCartridgeEntry(ViewAt(payload, 84));
  record.white34 = ReadInkCartridgeEntry(ViewAt(payload, 104));
  return record;
}

void CartridgeStatusToJson(nlohmann::json& value, std::uint32_t status) {
  static const char* const kTexts[] = {"normal", "maintenance_solution_pouch", "filter_pouch", "error",
                                       "bulk_pouch_life_is_over"};
  // A status outside the table gives an empty text, not null as in the shared converters.
  value = status < std::size(kTexts) ? kTexts[status] : "";
}

void CartridgeCapacityToJson(nlohmann::json& value, std::uint32_t capacity) {
  static const char* const kTexts[] = {"",         "pouch_200cc", "pouch_500cc", "pouch_700cc", "bulk_10l",
                                       "bulk_60l", "bottle_2l",   "bottle_20l",  "pouch_350cc"};
  // Code 0 and codes above 8 both give an empty text, so the document does not tell them apart.
  value = capacity < std::size(kTexts) ? kTexts[capacity] : "";
}

void InkCartridgeToJson(nlohmann::json& value, const InkCartridgeEntry& entry) {
  value = nlohmann::json::object();
  value["exists"] = entry.exists;
  // Indexing creates the member as null, and the converter then fills it through the reference.
  CartridgeStatusToJson(value["status"], entry.status);
  CartridgeCapacityToJson(value["capacity"], entry.capacity);
  value["remain"] = entry.remain;
}

void InkCartridgeStatusToJson(nlohmann::json& value, const InkCartridgeStatusRecord& record) {
  value = nlohmann::json::object();
  InkCartridgeToJson(value["cyan"], record.cyan);
  InkCartridgeToJson(value["magenta"], record.magenta);
  InkCartridgeToJson(value["yellow"], record.yellow);
  InkCartridgeToJson(value["black"], record.black);
  InkCartridgeToJson(value["white12"], record.white12);
  InkCartridgeToJson(value["white34"], record.white34);
}

std::string InkVersionsDocument(const SequenceRef& payload, ReplyChannel channel) {
  const InkVersionsRecord record = DecodeInkVersions(payload);
  if (channel == ReplyChannel::kMain && record.result != 0) throw Error(record.result);
  return SerializeDocument(InkVersionsToJson(record.versions));
}

std::string InkCartridgeStatusDocument(const SequenceRef& payload, ReplyChannel channel) {
  // Comes before the result is read, so a short reply is reported as a bad reply even if it
  // carries an error code.
  if (payload.size() < kCartridgeReplyMinimum) throw Error::BadReply();
  const std::uint32_t result = ReadBigEndian32(payload);
  const InkCartridgeStatusRecord record = DecodeInkCartridgeStatus(payload);
  if (channel == ReplyChannel::kMain && result != 0) throw Error(static_cast<std::int32_t>(result));
  nlohmann::json document;
  InkCartridgeStatusToJson(document, record);
  return SerializeDocument(document);
}

}  // namespace KqBidi
