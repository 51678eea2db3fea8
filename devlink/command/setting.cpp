/*
 * Sends a setting behind item 22 and judges the answer by the result at the start of its reply
 * item. RunSettingCommand passes ExchangeBuilt a lambda that builds the request, called after the
 * connector is made and before anything is sent. The replies then go to DecodeResultItem.
 */
#include "command/setting.h"

#include <memory>
#include <utility>

#include "base/error.h"
#include "command/transaction.h"

namespace KqBidi {

const Command& DecodeResultItem(const std::vector<ReplyPacket>& replies, std::uint16_t reply_code,
                                std::size_t minimum_length) {
  const Command* item = FindReplyItem(replies, reply_code);
  if (item == nullptr) throw Error::BadReply();
  // The floor of 4 covers a smaller minimum_length, since the result is read from the first four
  // bytes. With a minimum of 16, a 12-byte item throws 1006 whatever its result.
  if (item->payload.size() < minimum_length || item->payload.size() < 4) throw Error::BadReply();
  const std::uint32_t result = GetBigEndian32(item->payload.data());
  if (result != 0) throw Error(static_cast<std::int32_t>(result));
  // Refers into replies, so the caller must keep that vector alive.
  return *item;
}

std::vector<ReplyPacket> ExchangeBuilt(Printer& printer, const RequestBuilder& build) {
  const std::uint32_t sequence_id = MakeSequenceId();
  const std::unique_ptr<communications::Connector> connector = printer.CreateConnector();
  const RequestPacket request = build(sequence_id);
  return RunTransaction(*connector, request);
}

RequestPacket MaintenanceRequest(std::uint32_t sequence_id, std::uint16_t code, Bytes payload) {
  RequestPacket request = RequestPacket::Make(sequence_id);
  request.Add(kMaintenanceModeItem, Bytes(8, 0)).Add(code, std::move(payload));
  return request;
}

Bytes RunSettingCommand(Printer& printer, std::uint16_t code, const std::function<Bytes()>& payload,
                        std::uint16_t reply_code, std::size_t minimum_length) {
  const std::vector<ReplyPacket> replies =
      ExchangeBuilt(printer, [&](std::uint32_t id) { return MaintenanceRequest(id, code, payload()); });
  // Returned by value, so the payload is copied before replies is destroyed.
  return DecodeResultItem(replies, reply_code, minimum_length).payload;
}

}  // namespace KqBidi
