/*
 * Streams logs from the printer to a callback and, for parts logs, returns a JSON summary at the
 * end. Each fetch sets up a receiver, runs one exchange that feeds it, releases the connector, and
 * only then checks what the receiver got. The two main-channel parts logs differ just in the reply
 * code they expect; the control-channel one shares their chunk filter and their finish.
 */
#include "command/logs.h"

#include <limits>

#include "base/error.h"
#include "command/query.h"
#include "command/transaction.h"
#include "records/json_text.h"

namespace KqBidi {

namespace {

constexpr std::uint16_t kFetchLogItem = 35;
constexpr std::uint16_t kControlPartsLogCode = 11;
constexpr std::uint16_t kControlPartsLogReply = 267;
constexpr std::int64_t kTicksPerSecond = 10'000'000;

PartsLogChunkCallback ChunksTo(PartsLogReceiver& receiver) {
  // Captures the receiver by reference, so the callback must not outlive it. Chunks of another
  // code are dropped and leave the receiver untouched; if nothing else comes, FinishPartsLog
  // throws 1006.
  return [&receiver](std::uint32_t code, const std::uint8_t* data, std::uint64_t size) {
    if (code == receiver.expected_code) ReceivePartsLogChunk(receiver, data, size);
  };
}

}  // namespace

std::int64_t PartsLogTicks(std::int64_t seconds_since_1970) {
  // Integer division truncates toward zero, so the limits are 922,337,203,685 seconds either side
  // of 1970. Testing before the multiplication keeps it from overflowing.
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max() / kTicksPerSecond;
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min() / kTicksPerSecond;
  if (seconds_since_1970 > kMax || seconds_since_1970 < kMin) throw Error::InvalidArgument();
  return seconds_since_1970 * kTicksPerSecond;
}

void Bidi::FetchLog(const LogDataCallback& callback) {
  LogReceiver receiver(callback);
  RequestPacket request = RequestPacket::Make(MakeSequenceId());
  request.Add(kFetchLogItem, Bytes(8, 0));
  {
    std::unique_ptr<communications::Connector> connector = printer_.CreateConnector();
    RunLogTransaction(*connector, request, [&receiver](const Command& item) { DeliverLogPiece(item, receiver); });
  }
  // An exchange that returns normally does not prove that the last piece came, so the receiver is
  // asked.
  if (!receiver.done) throw Error::BadReply();
}

std::string Bidi::FetchPartsLog(std::int64_t since_ticks, std::uint32_t selector, const LogDataCallback& callback) {
  return FetchPartsLogGeneric(kPartsLogKind, since_ticks, selector, callback);
}

std::string Bidi::FetchCommonPartsLog(std::int64_t since_ticks, std::uint32_t selector,
                                      const LogDataCallback& callback) {
  return FetchPartsLogGeneric(kCommonPartsLogKind, since_ticks, selector, callback);
}

std::string Bidi::FetchPartsLogGeneric(std::uint32_t kind, std::int64_t since_ticks, std::uint32_t selector,
                                       const LogDataCallback& callback) {
  PartsLogReceiver receiver(kind, callback);
  const RequestPacket request = BuildFetchPartsLog(MakeSequenceId(), since_ticks, selector);
  {
    std::unique_ptr<communications::Connector> connector = printer_.CreateConnector();
    RunPartsLogTransaction(*connector, request, ChunksTo(receiver));
  }
  return FinishPartsLog(receiver);
}

std::string FinishPartsLog(const PartsLogReceiver& receiver) {
  // Tested before header_done, so the printer's own code takes precedence over 1006.
  if (receiver.result != 0) throw Error(receiver.result);
  // No reply item of the expected code came (a short header has already thrown): the log is
  // missing, not empty. The callback has not been called, and is not called for it now.
  if (!receiver.header_done) throw Error::BadReply();
  return SerializeDocument(PartsLogToJson(receiver.log_size, receiver.digits_18_code, receiver.serial_number));
}

std::string NetworkControl::FetchPartsLog(std::int64_t since_ticks, std::uint32_t selector,
                                          const LogDataCallback& callback) {
  PartsLogReceiver receiver(kControlPartsLogReply, callback);
  // A bare code and payload, with no sequence id to match; the reply is recognised by its code 267
  // alone.
  const Command request{kControlPartsLogCode, PartsLogRequestPayload(since_ticks, selector)};
  {
    std::unique_ptr<communications::Connector> connector = printer_.CreateConnector();
    RunControlPartsLogTransaction(*connector, request, ChunksTo(receiver));
  }
  return FinishPartsLog(receiver);
}

}  // namespace KqBidi
