// What the setting, action, firmware and service commands share: one request exchanged on a
// connector made for it, and the test of the printer's result in the command's own reply item.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "base/packet.h"
#include "transport/printer.h"

namespace KqBidi {

// The item that opens every maintenance request (8 zero bytes, answered by item 48).
constexpr std::uint16_t kMaintenanceModeItem = 22;

// The first reply item of `reply_code` (packets in order, items in order) whose payload holds
// at least `minimum_length` bytes; its bytes 0-3, big-endian, are the printer's result. No such
// item, or a shorter payload, throws 1006; a non-zero result throws that result as the code
// (null detail). Returns the item so that a caller can read what follows the result.
const Command& DecodeResultItem(const std::vector<ReplyPacket>& replies, std::uint16_t reply_code,
                                std::size_t minimum_length);

// Builds a request for the given sequence id; throws (1000 for a bad argument) to send nothing.
using RequestBuilder = std::function<RequestPacket(std::uint32_t sequence_id)>;

// One exchange: a fresh sequence id, a connector made from the printer, the request built
// (argument checks run here, after the connector and before anything is sent), the
// transaction, and the connector destroyed again on every path. Returns the reply packets.
std::vector<ReplyPacket> ExchangeBuilt(Printer& printer, const RequestBuilder& build);

// The request of most settings: item 22, then `code` with `payload`, both answered.
RequestPacket MaintenanceRequest(std::uint32_t sequence_id, std::uint16_t code, Bytes payload);

// Item 22 and one command item built by `payload`, exchanged, then DecodeResultItem with
// `reply_code` and `minimum_length`. Returns the reply item's payload.
Bytes RunSettingCommand(Printer& printer, std::uint16_t code, const std::function<Bytes()>& payload,
                        std::uint16_t reply_code, std::size_t minimum_length);

}  // namespace KqBidi
