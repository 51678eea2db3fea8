/*
 * Runs one exchange per call and turns the replies into block records or a thrown error. List and
 * load let FetchReplyPayload pick the reply item and hand its payload to a decoder. Store keeps
 * the whole reply list and leaves item, length and result to DecodeResultItem.
 */
#include "command/eeprom.h"

#include "base/error.h"
#include "command/query.h"
#include "command/setting.h"
#include "command/transaction.h"

namespace KqBidi {

namespace {

constexpr std::uint16_t kListItem = 85;
constexpr std::uint16_t kListReply = 38;
constexpr std::uint16_t kLoadItem = 28;
constexpr std::uint16_t kLoadReply = 7;
constexpr std::uint16_t kStoreReply = 9;
constexpr std::size_t kStoreReplyMinimum = 16;

}  // namespace

EepromBlockListRecord ListEepromBlocks(Printer& printer) {
  const Bytes payload = FetchReplyPayload(printer, SingleItemRequest(MakeSequenceId(), kListItem), kListReply);
  EepromBlockListRecord record = DecodeEepromBlockList(SequenceRef(payload));
  // The list decoder hands the result back as a field, so it becomes an exception here.
  if (record.result != 0) throw Error(record.result);
  return record;
}

EepromBlockRecord LoadEepromBlock(Printer& printer, std::int32_t block_number) {
  Bytes request_payload;
  request_payload.reserve(8);
  // Block 3 goes out as 00 00 00 03 and four zero bytes; a negative number goes out as its two's
  // complement.
  PutBigEndian32(request_payload, static_cast<std::uint32_t>(block_number));
  PutBigEndian32(request_payload, 0);
  RequestPacket request = RequestPacket::Make(MakeSequenceId());
  request.Add(kLoadItem, std::move(request_payload));
  const Bytes payload = FetchReplyPayload(printer, request, kLoadReply);
  return DecodeEepromBlock(SequenceRef(payload));
}

void StoreEepromBlock(Printer& printer, const EepromBlock& block) {
  const std::uint32_t id = MakeSequenceId();
  // Declared outside the block so that the replies outlive the connector, which is destroyed
  // before the result is tested.
  std::vector<ReplyPacket> replies;
  {
    std::unique_ptr<communications::Connector> connector = printer.CreateConnector();
    const RequestPacket request = BuildStoreEepromBlock(id, block);
    replies = RunTransaction(*connector, request);
  }
  DecodeResultItem(replies, kStoreReply, kStoreReplyMinimum);
}

}  // namespace KqBidi
