// The streamed logs: the printer's operation log, whose reply items (code 6) carry numbered
// pieces that the receiver hands to the caller in order, and the parts logs, whose reply
// payload opens with a 36-byte header and is otherwise handed on chunk by chunk. Neither log
// is ever held whole: only the log pieces that arrive ahead of their turn wait, within a bound.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "base/packet.h"
#include "records/sequence_ref.h"

namespace KqBidi {

// The caller's callback with its context bound: data is valid only during the call.
using LogDataCallback = std::function<bool(const std::uint8_t* data, std::uint64_t size)>;

constexpr std::uint16_t kLogPieceItem = 6;

// One log piece: the header of a code-6 payload and a view of its data (never past the payload).
struct LogPiece {
  std::uint32_t result = 0;  // not examined
  std::uint32_t index = 0;
  std::uint32_t size = 0;
  bool last = false;
  SequenceRef data;
};

// Under 16 bytes, or under 16 + n bytes: Error 1006.
LogPiece DecodeLogPiece(const SequenceRef& payload);

// A piece that arrived ahead of its turn, with its own copy of the data.
struct HeldLogPiece {
  bool last = false;
  Bytes data;
};

// Far above any reordering a printer produces: a peer that sends more pieces ahead of the one
// still awaited (or more bytes in them) fails the transfer with 1006 instead of growing the
// held list without limit.
constexpr std::uint64_t kMaxHeldLogPieces = 16384;
constexpr std::uint64_t kMaxHeldLogBytes = 64ull << 20;

// The state of one operation-log transfer.
struct LogReceiver {
  explicit LogReceiver(LogDataCallback cb, std::uint64_t max_held_pieces = kMaxHeldLogPieces,
                       std::uint64_t max_held_bytes = kMaxHeldLogBytes)
      : callback(std::move(cb)), held_piece_limit(max_held_pieces), held_byte_limit(max_held_bytes) {}

  LogDataCallback callback;
  std::uint64_t next = 0;                         // number of the piece to deliver next
  std::map<std::uint64_t, HeldLogPiece> pending;  // early pieces by number
  bool done = false;                              // the last piece has been delivered in turn
  bool stopped = false;                           // the callback answered false
  std::uint64_t held_bytes = 0;
  std::uint64_t peak_held_pieces = 0;  // the most pieces held at one time
  std::uint64_t peak_held_bytes = 0;
  std::uint64_t held_piece_limit;
  std::uint64_t held_byte_limit;
};

// Advances the receiver by one reply item; items whose code is not 6 are ignored. A piece in
// turn is delivered at once (unless stopped), followed by the held pieces that are then in turn.
// A piece whose number was already delivered or is already held is a repeat and is dropped, so
// a retransmission never blocks the pieces behind it; once the last piece is delivered, further
// pieces are ignored. A piece beyond the held bound throws 1006.
void DeliverLogPiece(const Command& item, LogReceiver& receiver);

// The 36-byte header of a parts-log reply payload.
constexpr std::uint64_t kPartsLogHeaderSize = 36;

struct PartsLogHeader {
  std::int32_t result = 0;
  std::uint64_t log_size = 0;  // always 0
  std::string digits_18_code;
  std::string serial_number;
};

// Fewer than 4 bytes: 1006. A non-zero result comes back with empty texts; result 0 with fewer
// than 36 bytes: 1006.
PartsLogHeader DecodePartsLogHeader(const std::uint8_t* bytes, std::uint64_t count);

// The state of one parts-log transfer.
struct PartsLogReceiver {
  PartsLogReceiver(std::uint32_t expected, LogDataCallback cb) : expected_code(expected), callback(std::move(cb)) {}

  std::uint32_t expected_code;
  LogDataCallback callback;
  std::uint8_t header[kPartsLogHeaderSize] = {};
  std::uint64_t fill = 0;
  bool header_done = false;
  std::int32_t result = 0;
  std::uint64_t log_size = 0;  // data bytes handed to the callback
  std::string digits_18_code;
  std::string serial_number;
};

// One chunk of the expected item's payload (data non-null, size possibly 0) or the end call
// (data null, size 0). The header is gathered across chunks; the bytes after it go to the
// callback, whose answer is not used; the end call is passed on once the header is complete
// with result 0. While the result is non-zero every call is ignored.
void ReceivePartsLogChunk(PartsLogReceiver& receiver, const std::uint8_t* data, std::uint64_t size);

// The request of both main-channel parts logs: item 151 with the time as seconds since
// 2000-01-01 (from 100 ns ticks since 1970, truncated toward zero, low 32 bits) and the selector.
RequestPacket BuildFetchPartsLog(std::uint32_t sequence_id, std::int64_t ticks_since_1970, std::uint32_t selector);
// The same 8 bytes, sent as the network-control frame's payload.
Bytes PartsLogRequestPayload(std::int64_t ticks_since_1970, std::uint32_t selector);

// {"digits_18_code", "log_size", "serial_number"}.
nlohmann::json PartsLogToJson(std::uint64_t log_size, const std::string& digits_18_code,
                              const std::string& serial_number);

}  // namespace KqBidi
