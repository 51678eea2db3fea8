/*
 * Sends one request to the printer over a connector and gathers its replies. The three
 * main-channel entry points each wrap their way of consuming replies in a gatherer and share
 * RunMainChannel, which picks USB or network. The chosen path encodes the request for the
 * connector's model, writes it, then steps the gatherer until enough matching reply items are
 * counted. The two control-channel entry points work over the network only, with one frame written
 * and one reply read, and no matching by sequence id.
 */
#include "command/transaction.h"

#include <stdexcept>

#include "base/error.h"
#include "transport/printer.h"

namespace KqBidi {
namespace {

using communications::Connector;
using communications::Stream;

// What one main-channel transaction does with the input stream once the request is out:
// the plain transaction collects packets, the log variants feed their callbacks. Each returns
// the number of reply items it counted in this step.
struct Gatherer {
  virtual ~Gatherer() = default;
  virtual std::uint64_t OverUsb(BasicInputStream& in) = 0;
  virtual std::uint64_t OverTcp(BasicInputStream& in) = 0;
};

class PacketGatherer : public Gatherer {
 public:
  explicit PacketGatherer(std::uint32_t id) : id_(id) {}
  std::uint64_t OverUsb(BasicInputStream& in) override { return Keep(ReadReplyPacket(in)); }
  std::uint64_t OverTcp(BasicInputStream& in) override {
    std::uint64_t n = 0;
    // One network frame can carry several packets, so each is matched on its own and a single step
    // may count items from more than one.
    for (auto& packet : ParseReplyPackets(ReadNetworkFrame(in))) n += Keep(std::move(packet));
    return n;
  }
  std::vector<ReplyPacket> packets;

 private:
  std::uint64_t Keep(ReplyPacket packet) {
    if (packet.sequence_id != id_) return 0;  // a stale reply of an earlier request
    // Counted before the move below, which would leave nothing to count. A matching packet without
    // items is kept but adds 0.
    std::uint64_t n = packet.items.size();
    packets.push_back(std::move(packet));
    return n;
  }
  std::uint32_t id_;
};

// The log transactions: each reply packet read item by item (ReadLogReplyPacket or
// ReadPartsLogReplyPacket), the items of the request's packets handed to the callback.
template <class Callback, void (*ReadPacket)(std::istream&, std::uint32_t, const Callback&, std::uint64_t&)>
class ItemGatherer : public Gatherer {
 public:
  ItemGatherer(std::uint32_t id, const Callback& cb) : id_(id), cb_(cb) {}
  std::uint64_t OverUsb(BasicInputStream& in) override {
    // Starts at zero on every step because GatherUntil adds up the returned values; a running
    // total here would count earlier items twice.
    std::uint64_t n = 0;
    ReadPacket(in, id_, cb_, n);
    return n;
  }
  std::uint64_t OverTcp(BasicInputStream& in) override {
    // Past the frame head the same reader as on USB takes over, so items reach the callback while
    // the packet is still being read.
    SkipNetworkFrameHead(in);
    return OverUsb(in);
  }

 private:
  std::uint32_t id_;
  // Held by reference, so the callback must outlive the gatherer; the entry points ensure this by
  // keeping the gatherer local to the call.
  const Callback& cb_;
};
using LogGatherer = ItemGatherer<LogItemCallback, ReadLogReplyPacket>;
using PartsLogGatherer = ItemGatherer<PartsLogChunkCallback, ReadPartsLogReplyPacket>;

// Counts items, not packets. With 2 awaited, steps returning 0 (stale), 1 and 3 end the loop at 4,
// as overshoot is accepted. Steps that return 0 keep it going, so a missing reply ends it only
// through an exception from the step.
void GatherUntil(std::uint64_t awaited, const std::function<std::uint64_t()>& step) {
  std::uint64_t counted = 0;
  while (counted < awaited) counted += step();
}

void UsbPath(Connector& connector, const RequestPacket& request, Gatherer& gatherer) {
  std::unique_ptr<Stream> stream = connector.OpenUsb();
  // The device stays locked while its identification is read.
  const Bytes bytes = EncodeRequest(request, ConnectorModelCode(connector));
  stream->Write(bytes.data(), bytes.size());
  const std::uint64_t awaited = request.AwaitedReplies();
  // A request that awaits no reply must not read, since nothing would arrive to end the wait.
  if (awaited == 0) return;
  std::uint64_t size = connector.ReadSize();
  // A reported size of 0 falls back to 512 bytes. The reader is declared after the stream it uses,
  // so it is destroyed first.
  BasicInputStream in(*stream, size != 0 ? static_cast<std::size_t>(size) : kUsbDefaultReadSize);
  GatherUntil(awaited, [&] { return gatherer.OverUsb(in); });
}

void NetworkPath(Connector& connector, const RequestPacket& request, Gatherer& gatherer) {
  std::unique_ptr<Stream> stream = connector.OpenNetwork(kMainChannelPort);
  // The model query runs after the connection is made and before anything is sent.
  const Bytes frame = EncodeNetworkRequest(request, ConnectorModelCode(connector));
  stream->Write(frame.data(), frame.size());
  const std::uint64_t awaited = request.AwaitedReplies();
  if (awaited == 0) return;
  BasicInputStream in(*stream, kTcpReadSize);
  GatherUntil(awaited, [&] { return gatherer.OverTcp(in); });
}

void RunMainChannel(Connector& connector, const RequestPacket& request, Gatherer& gatherer) {
  if (!connector.IsAvailable()) throw Error::Unavailable();
  switch (connector.ProtocolType()) {
    // The try covers the whole path, so the stream has already been destroyed by unwinding when a
    // handler translates the exception.
    case communications::kProtocolUsb: try { UsbPath(connector, request, gatherer);
      } catch (const communications::UsbPortBusyException&) {
        throw Error::PortBusy();
      } catch (const communications::TimeoutException&) {
        throw Error::Timeout();
      }
      return;
    case communications::kProtocolNetwork: try { NetworkPath(connector, request, gatherer);
      } catch (const communications::TimeoutException&) {
        throw Error::Timeout();
      }
      return;
    default: throw std::domain_error("Invalid protocol type.");
  }
}

std::unique_ptr<Stream> OpenControlChannel(Connector& connector) {
  // Availability is tested first, so an unavailable USB printer gives Unavailable rather than
  // NotSupported.
  if (!connector.IsAvailable()) throw Error::Unavailable();
  if (connector.ProtocolType() != communications::kProtocolNetwork) throw Error::NotSupported();
  return connector.OpenNetwork(kControlChannelPort);
}

}  // namespace

std::vector<ReplyPacket> RunTransaction(Connector& connector, const RequestPacket& request) {
  PacketGatherer gatherer(request.sequence_id);
  RunMainChannel(connector, request, gatherer);
  // The move is needed because a member of a local object is otherwise copied on return.
  return std::move(gatherer.packets);
}

void RunLogTransaction(Connector& connector, const RequestPacket& request, const LogItemCallback& callback) {
  LogGatherer gatherer(request.sequence_id, callback);
  // Items handed over before a failure stay delivered, so the callback may have seen part of a log
  // when this throws.
  RunMainChannel(connector, request, gatherer);
}

void RunPartsLogTransaction(Connector& connector, const RequestPacket& request, const PartsLogChunkCallback& callback) {
  PartsLogGatherer gatherer(request.sequence_id, callback);
  RunMainChannel(connector, request, gatherer);
}

Command RunControlTransaction(Connector& connector, const Command& request) {
  std::unique_ptr<Stream> stream = OpenControlChannel(connector);
  const Bytes frame = EncodeControlFrame(request);
  stream->Write(frame.data(), frame.size());
  BasicInputStream in(*stream, kTcpReadSize);
  return ReadControlFrame(in);
}

void RunControlPartsLogTransaction(Connector& connector, const Command& request,
                                   const PartsLogChunkCallback& callback) {
  std::unique_ptr<Stream> stream = OpenControlChannel(connector);
  const Bytes frame = EncodeControlFrame(request);
  stream->Write(frame.data(), frame.size());
  BasicInputStream in(*stream, kTcpReadSize);
  ReadControlPartsLog(in, callback);
}

}  // namespace KqBidi
