// Request and reply packets of the printer's command protocol, their exact bytes, the request
// sequence id, the model codes and the zero padding that depends on them.
//
// A request is 2,432 zero bytes, a 32-byte header (ESC "|10@", class 0x0C, type 'C', the
// sequence id), the items back to back ("##", code, length, payload; all big-endian), a
// 16-byte trailer (ESC "|10$", the sequence id) and zero padding chosen by the model code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace KqBidi {

using Bytes = std::vector<std::uint8_t>;

// One item of a packet. Every reply item is one; the network-control channel exchanges one
// each way.
struct Command {
  std::uint16_t code = 0;
  Bytes payload;
};

// One request item. expects_reply: the printer answers this item with one reply item, and the
// transactions wait for as many reply items as the request holds flagged items.
//
// The payload is `payload`, then `borrowed`, then `tail`. `borrowed` views bytes that the caller
// keeps alive for the length of the exchange: a firmware image goes from the caller's memory
// straight into the encoded request, so the library holds it once however large it is.
struct CommandItem {
  std::uint16_t code = 0;
  Bytes payload;
  bool expects_reply = false;
  std::span<const std::uint8_t> borrowed;
  Bytes tail;

  std::uint64_t PayloadSize() const { return payload.size() + borrowed.size() + tail.size(); }
};

constexpr std::uint8_t kRequestClassByte = 0x0C;
constexpr std::uint8_t kRequestTypeByte = 0x43;  // 'C'

// The whole request, built by the command layer and lent to one exchange.
struct RequestPacket {
  std::uint8_t class_byte = kRequestClassByte;
  std::uint8_t type_byte = kRequestTypeByte;
  std::uint32_t sequence_id = 0;
  std::vector<CommandItem> items;
  std::uint8_t trailer_byte = 0;
  std::uint32_t trailer_value = 0;

  // A request as every command sends it: class 0x0C, type 'C', the id in header and trailer.
  static RequestPacket Make(std::uint32_t sequence_id);
  // Appends an item; returns *this so that a request reads as one expression.
  RequestPacket& Add(std::uint16_t code, Bytes payload, bool expects_reply = true);
  // Number of items that the printer answers.
  std::size_t AwaitedReplies() const;
};

// One reply packet as parsed. Class, type and trailer are carried but never tested.
struct ReplyPacket {
  std::uint8_t class_byte = 0;
  std::uint8_t type_byte = 0;
  std::uint32_t sequence_id = 0;
  std::vector<Command> items;
  std::uint8_t trailer_byte = 0;
  std::uint32_t trailer_value = 0;
};

// The first reply item with the code, searching the packets in order and within each packet
// the items in order; null when there is none.
const Command* FindReplyItem(const std::vector<ReplyPacket>& packets, std::uint16_t code);

// Zero padding after the trailer. reserve is only the capacity taken before encoding.
struct PaddingRule {
  std::uint64_t reserve;
  std::uint64_t align;
  std::uint64_t extra;
  bool extra_first;
};

// Printer families. 0 is "no model recognised".
enum ModelCode : int {
  kModelUnknown = 0,
  kModelKqv4xx = 1,
  kModelKqvPro = 2,
  kModelKqv600 = 3,
  kModelKqv600Plvm = 4,
  kModelKqv6InkServer = 5,
  kModelKqv600Nba = 6,
  kModelKqv600Sba = 7,
  kModelKqv300 = 8,
};

PaddingRule PaddingRuleFor(int model_code);

// 1..8 when the text is one of the eight model texts exactly, else 0.
int ModelCodeFromText(std::string_view text);
// The model text of 1..8, "unknown" for any other value.
std::string ModelTextFromCode(int code);
// The model text whose spooler driver name equals the argument exactly, else "".
std::string ModelTextFromDriverName(std::string_view driver_name);

// Sequence ids count 10 ms units of the monotonic clock, modulo 0xFFFFFFFF (not 2^32).
std::uint32_t SequenceIdFromNanoseconds(std::uint64_t steady_ns);
// The id of a request taken now, on the machine's monotonic clock (time since its start, which
// the platform's manual clock moves in tests).
std::uint32_t MakeSequenceId();

// Sizes of the fixed parts of a packet.
constexpr std::size_t kLeadInSize = 2432;
constexpr std::size_t kHeaderSize = 32;
constexpr std::size_t kItemHeadSize = 8;
constexpr std::size_t kTrailerSize = 16;
constexpr std::size_t kFrameHeadSize = 8;

// The encoded request, padded by the rule of the model code, in one buffer of its exact size. An
// item whose payload, or a request whose whole length, does not fit 32 bits throws 1000 (the
// item length, the TCP frame's length and the spooler's write all count in 32 bits).
Bytes EncodeRequest(const RequestPacket& packet, int model_code);
// "@@", 00 00, the length, then the request: the main-channel TCP frame.
Bytes EncodeNetworkFrame(const Bytes& request);
// The same frame around the encoded request, built in place in one buffer: what the network
// path sends.
Bytes EncodeNetworkRequest(const RequestPacket& packet, int model_code);
// "@@", code, length, payload: one network-control frame.
Bytes EncodeControlFrame(const Command& command);

// The view that the block-store payload is built from (pointer before size).
struct EepromBlock {
  std::int32_t first = 0;
  std::int32_t second = 0;
  const std::uint8_t* data = nullptr;
  std::uint64_t size = 0;
};

// first, second, low 32 bits of size, the data, then the data's word checksum; all big-endian.
Bytes EncodeEepromBlock(const EepromBlock& block);
// Sum modulo 2^32 of the data read as big-endian 32-bit words, a last partial word completed
// with zero bytes on its low-order side.
std::uint32_t WordChecksum(const std::uint8_t* data, std::uint64_t size);

// Big-endian helpers shared by the encoders and decoders.
void PutBigEndian16(Bytes& out, std::uint16_t value);
void PutBigEndian32(Bytes& out, std::uint32_t value);
inline std::uint16_t GetBigEndian16(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }
inline std::uint32_t GetBigEndian32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | std::uint32_t{p[3]};
}

}  // namespace KqBidi
