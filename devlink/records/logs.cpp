/*
 * Turns streamed log replies into ordered callbacks and builds the parts-log request.
 * Operation-log items are decoded into numbered pieces; a piece in turn goes straight to the
 * callback, an early one is copied into the receiver, and each delivery in turn releases the held
 * pieces that follow it. Parts-log chunks first fill a fixed header buffer, and only a zero result
 * lets later bytes through. All progress lives in the receiver, so one receiver serves one
 * transfer and its calls must come in arrival order.
 */
#include "records/logs.h"

#include <cstring>

#include "base/error.h"
#include "records/json_text.h"

namespace KqBidi {

namespace {

// Result, index and size take 4 bytes each and the last flag is byte 12; bytes 13-15 are not read.
constexpr std::uint64_t kLogPieceHeadSize = 16;
constexpr std::uint16_t kPartsLogItem = 151;
constexpr std::int64_t kTicksPerSecond = 10'000'000;
constexpr std::int64_t kSecondsFrom1970To2000 = 946'684'800;

// A false answer silences the callback for good, but the callers still advance the numbering, so a
// stopped transfer can still reach done.
void Deliver(LogReceiver& receiver, const std::uint8_t* data, std::uint64_t size) {
  if (!receiver.stopped && !receiver.callback(data, size)) receiver.stopped = true;
}

// Delivers the held pieces that are now in turn.
void Drain(LogReceiver& receiver) {
  // The map is sorted, so its first entry is the lowest held number. With next at 3 and pieces 3,
  // 4 and 6 held, 3 and 4 go out and 6 waits for 5. The iterator is fetched anew because erase
  // invalidates it.
  for (auto it = receiver.pending.begin(); it != receiver.pending.end() && it->first == receiver.next;
       it = receiver.pending.begin()) {
    Deliver(receiver, it->second.data.data(), it->second.data.size());
    ++receiver.next;
    // Copied out before the erase destroys the piece.
    const bool last = it->second.last;
    receiver.held_bytes -= it->second.data.size();
    receiver.pending.erase(it);
    if (last) {
      receiver.done = true;
      // Nothing behind the last piece is part of the log.
      receiver.pending.clear();
      receiver.held_bytes = 0;
      return;
    }
  }
}

void Hold(LogReceiver& receiver, const LogPiece& piece) {
  // Tested before the limits, so a repeat cannot fail the transfer when the held list is full.
  if (receiver.pending.count(piece.index) != 0) return;  // a repeat of a held piece
  if (receiver.pending.size() + 1 > receiver.held_piece_limit ||
      receiver.held_bytes + piece.size > receiver.held_byte_limit) {
    throw Error::BadReply();
  }
  HeldLogPiece held;
  held.last = piece.last;
  // The piece is only a view into the item's payload, so waiting requires a copy.
  held.data.assign(piece.data.data(), piece.data.data() + piece.data.size());
  receiver.pending.emplace(piece.index, std::move(held));
  receiver.held_bytes += piece.size;
  receiver.peak_held_pieces = std::max<std::uint64_t>(receiver.peak_held_pieces, receiver.pending.size());
  receiver.peak_held_bytes = std::max(receiver.peak_held_bytes, receiver.held_bytes);
}

// (ticks - ticks of 2000-01-01) / 10^7 toward zero, without the subtraction's overflow.
std::uint32_t DeviceSeconds(std::int64_t ticks) {
  const std::int64_t whole = ticks / kTicksPerSecond;
  const std::int64_t rest = ticks % kTicksPerSecond;
  // Dividing first keeps the values small enough that this cannot overflow.
  std::int64_t seconds = whole - kSecondsFrom1970To2000;
  if (seconds > 0 && rest < 0) --seconds;
  // Rounds toward zero for times before 2000: 1.5 seconds before gives whole - offset = -2 with a
  // positive rest, corrected to -1, which is returned as 0xFFFFFFFF.
  if (seconds < 0 && rest > 0) ++seconds;
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(seconds));
}

}  // namespace

LogPiece DecodeLogPiece(const SequenceRef& payload) {
  if (payload.size() < kLogPieceHeadSize) throw Error::BadReply();
  LogPiece piece;
  piece.result = ReadBigEndian32(payload);
  piece.index = ReadBigEndian32(payload.substr(4));
  piece.size = ReadBigEndian32(payload.substr(8));
  piece.last = payload[12] != 0;
  // The head size is subtracted from a length already known to be at least 16, so it cannot wrap.
  // Bytes beyond the stated size are ignored.
  if (payload.size() - kLogPieceHeadSize < piece.size) throw Error::BadReply();
  piece.data = SequenceRef(payload.data() + kLogPieceHeadSize, piece.size);
  return piece;
}

void DeliverLogPiece(const Command& item, LogReceiver& receiver) {
  if (item.code != kLogPieceItem) return;
  const LogPiece piece = DecodeLogPiece(SequenceRef(item.payload));
  // next is 64 bits wide, so it does not wrap to 0 after index 0xFFFFFFFF.
  if (receiver.done || piece.index < receiver.next) return;  // past the end, or a repeat
  if (piece.index != receiver.next) return Hold(receiver, piece);
  Deliver(receiver, piece.data.data(), piece.size);
  ++receiver.next;
  if (piece.last) {
    receiver.done = true;
    receiver.pending.clear();
    receiver.held_bytes = 0;
    return;
  }
  Drain(receiver);
}

PartsLogHeader DecodePartsLogHeader(const std::uint8_t* bytes, std::uint64_t count) {
  if (count < 4) throw Error::BadReply();
  const SequenceRef view(bytes, count);
  PartsLogHeader header;
  header.result = static_cast<std::int32_t>(ReadBigEndian32(view));
  // A failing reply may consist of the result alone, so the full length is demanded only after
  // this.
  if (header.result != 0) return header;
  if (count < kPartsLogHeaderSize) throw Error::BadReply();
  header.digits_18_code = ReadFixedText(view.substr(4), 18);
  header.serial_number = ReadFixedText(view.substr(24), 12);
  return header;
}

void ReceivePartsLogChunk(PartsLogReceiver& receiver, const std::uint8_t* data, std::uint64_t size) {
  if (receiver.result != 0) return;
  if (data == nullptr) {
    if (!receiver.header_done) {
      // The payload ended inside the header: this either throws or yields the non-zero result of a
      // short failing reply.
      const PartsLogHeader header = DecodePartsLogHeader(receiver.header, receiver.fill);
      receiver.result = header.result;  // non-zero: result 0 with a short header has thrown
      return;
    }
    receiver.callback(nullptr, 0);
    return;
  }
  if (!receiver.header_done) {
    // Takes only what the header lacks. Chunks of 30 and 20 bytes give 30 + 6 to the header and
    // leave 14 for the callback.
    const std::uint64_t take = std::min(kPartsLogHeaderSize - receiver.fill, size);
    if (take != 0) std::memcpy(receiver.header + receiver.fill, data, take);
    receiver.fill += take;
    data += take;
    size -= take;
    if (receiver.fill < kPartsLogHeaderSize) return;
    const PartsLogHeader header = DecodePartsLogHeader(receiver.header, receiver.fill);
    receiver.result = header.result;
    receiver.digits_18_code = header.digits_18_code;
    receiver.serial_number = header.serial_number;
    receiver.header_done = true;
    if (receiver.result != 0) return;
  }
  if (size == 0) return;
  receiver.callback(data, size);
  receiver.log_size += size;
}

Bytes PartsLogRequestPayload(std::int64_t ticks_since_1970, std::uint32_t selector) {
  Bytes payload;
  payload.reserve(8);
  PutBigEndian32(payload, DeviceSeconds(ticks_since_1970));
  PutBigEndian32(payload, selector);
  return payload;
}

RequestPacket BuildFetchPartsLog(std::uint32_t sequence_id, std::int64_t ticks_since_1970, std::uint32_t selector) {
  RequestPacket request = RequestPacket::Make(sequence_id);
  request.Add(kPartsLogItem, PartsLogRequestPayload(ticks_since_1970, selector));
  return request;
}

nlohmann::json PartsLogToJson(std::uint64_t log_size, const std::string& digits_18_code,
                              const std::string& serial_number) {
  nlohmann::json document = nlohmann::json::object();
  document["digits_18_code"] = JsonTextOfBytes(digits_18_code);
  document["log_size"] = log_size;
  document["serial_number"] = JsonTextOfBytes(serial_number);
  return document;
}

}  // namespace KqBidi
