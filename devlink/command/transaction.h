// The exchanges of a command with the printer. Each opens the transport for one exchange,
// sends, gathers what belongs to its request, turns the transport's busy and time-out signals
// into codes and closes the transport again, all on the caller's thread.
#pragma once

#include <vector>

#include "base/packet.h"
#include "command/reply.h"
#include "transport/stream.h"

namespace KqBidi {

constexpr int kMainChannelPort = 48000;
constexpr int kControlChannelPort = 48001;
constexpr std::size_t kUsbDefaultReadSize = 512;
constexpr std::size_t kTcpReadSize = 1 << 20;

// The reply packets that carry the request's sequence id, in arrival order.
std::vector<ReplyPacket> RunTransaction(communications::Connector& connector, const RequestPacket& request);
// Every item of the matching reply packets goes to the callback as it is read.
void RunLogTransaction(communications::Connector& connector, const RequestPacket& request,
                       const LogItemCallback& callback);
// The payloads of the matching reply items go to the callback in chunks as they are read.
void RunPartsLogTransaction(communications::Connector& connector, const RequestPacket& request,
                            const PartsLogChunkCallback& callback);
// One frame each way on the network-control channel. A read time-out is not translated.
Command RunControlTransaction(communications::Connector& connector, const Command& request);
void RunControlPartsLogTransaction(communications::Connector& connector, const Command& request,
                                   const PartsLogChunkCallback& callback);

}  // namespace KqBidi
