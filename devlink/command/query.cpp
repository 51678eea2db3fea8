/*
 * Builds simple requests, runs one exchange for each and picks out the expected answer. On the
 * main channel FetchReplyPayload searches the replies from ExchangeRequest for a code. On the
 * control channel FetchControlRecord gets a single reply frame and compares its code directly.
 */
#include "command/query.h"

#include <utility>

#include "base/error.h"
#include "command/transaction.h"

namespace KqBidi {

namespace {

constexpr std::uint16_t kPrefixItem = 22;

}  // namespace

RequestPacket SingleItemRequest(std::uint32_t sequence_id, std::uint16_t code) {
  RequestPacket request = RequestPacket::Make(sequence_id);
  request.Add(code, Bytes(8, 0));
  return request;
}

RequestPacket PrefixedRequest(std::uint32_t sequence_id, std::uint16_t code, Bytes payload) {
  RequestPacket request = RequestPacket::Make(sequence_id);
  request.Add(kPrefixItem, Bytes(8, 0)).Add(code, std::move(payload));
  return request;
}

std::vector<ReplyPacket> ExchangeRequest(Printer& printer, const RequestPacket& request) {
  std::unique_ptr<communications::Connector> connector = printer.CreateConnector();
  return RunTransaction(*connector, request);
}

Bytes FetchReplyPayload(Printer& printer, const RequestPacket& request, std::uint16_t reply_code) {
  const std::vector<ReplyPacket> replies = ExchangeRequest(printer, request);
  const Command* item = FindReplyItem(replies, reply_code);
  if (item == nullptr) throw Error::BadReply();
  // Copied, because item points into replies, which is destroyed on return.
  return item->payload;
}

Bytes NetworkControl::FetchControlRecord(std::uint16_t code, std::uint16_t expected_reply) {
  std::unique_ptr<communications::Connector> connector = printer_.CreateConnector();
  Command reply = RunControlTransaction(*connector, Command{code, Bytes(4, 0)});
  if (reply.code != expected_reply) throw Error::BadReply();
  // A member is not moved implicitly on return; the explicit move avoids copying the payload.
  return std::move(reply.payload);
}

}  // namespace KqBidi
