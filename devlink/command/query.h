// The query commands: one request exchanged on the main channel and the expected reply item
// taken from it, or one frame each way on the network-control channel. Each makes its own
// connector for the exchange and destroys it when the exchange ends, on failure too.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/packet.h"
#include "records/logs.h"
#include "transport/printer.h"

namespace KqBidi {

// A request holding one item of `code` with 8 zero bytes, answered by the printer.
RequestPacket SingleItemRequest(std::uint32_t sequence_id, std::uint16_t code);
// Items 22 (8 zero bytes) and `code` with `payload`, both answered.
RequestPacket PrefixedRequest(std::uint32_t sequence_id, std::uint16_t code, Bytes payload);

// Exchanges the request and returns the reply packets that carry its sequence id.
std::vector<ReplyPacket> ExchangeRequest(Printer& printer, const RequestPacket& request);
// Exchanges the request and returns the payload of the first reply item of `reply_code`
// (packets in order, items in order); none throws 1006.
Bytes FetchReplyPayload(Printer& printer, const RequestPacket& request, std::uint16_t reply_code);

// The network-control channel of one printer, made on the stack for one call. The printer is
// not owned.
class NetworkControl {
 public:
  explicit NetworkControl(Printer& printer) : printer_(printer) {}

  // Sends `code` with four zero payload bytes and returns the reply frame's payload; a reply
  // with another code throws 1006. An unreachable printer fails with 1003, one that is not on
  // the network with 1002.
  Bytes FetchControlRecord(std::uint16_t code, std::uint16_t expected_reply);
  // The parts log over the control channel (code 11, reply 267): the data to the callback in
  // pieces of at most 1,024 bytes, then the PartsLog document text (command/logs.cpp).
  std::string FetchPartsLog(std::int64_t since_ticks, std::uint32_t selector, const LogDataCallback& callback);

 private:
  Printer& printer_;
};

}  // namespace KqBidi
