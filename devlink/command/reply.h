// Reading the printer's answers back from a transport's byte stream: whole reply packets,
// packets whose items (logs) or payload chunks (parts logs) go to a callback, main-channel TCP
// frames and network-control frames. Every framing fault throws KqBidi::Error 1006; transport
// failures during a refill pass through unchanged.
//
// Peer lengths are never trusted for allocation: payloads grow as their bytes arrive, so a
// length field of 4 GB on a short reply costs nothing but the 1006.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <istream>
#include <memory>
#include <streambuf>
#include <utility>
#include <vector>

#include "base/packet.h"
#include "transport/stream.h"

namespace KqBidi {

// A read buffer of fixed size over one transport stream. A refill reads the whole buffer from
// the stream; a failed read or 0 bytes ends the data.
class BasicStreamBuf : public std::streambuf {
 public:
  BasicStreamBuf(communications::Stream& stream, std::size_t buffer_size);
  ~BasicStreamBuf() override;

 protected:
  int_type underflow() override;

 private:
  communications::Stream& stream_;
  std::vector<std::uint8_t> buffer_;
};

// The input stream of one transaction; the readers take bytes from it strictly forward.
class BasicInputStream : public std::istream {
 public:
  BasicInputStream(communications::Stream& stream, std::size_t buffer_size);
  ~BasicInputStream() override;

 private:
  std::unique_ptr<BasicStreamBuf> buf_;
};

using LogItemCallback = std::function<void(const Command& item)>;
using PartsLogChunkCallback = std::function<void(std::uint32_t code, const std::uint8_t* data, std::uint64_t size)>;

// Stream helper: ReadBytes reports how many bytes it really copied.
std::size_t ReadBytes(std::istream& in, std::uint8_t* out, std::size_t count);

ReplyPacket ReadReplyPacket(std::istream& in);
// Parses one packet from [from, to); returns it and the position after its trailer.
std::pair<ReplyPacket, const std::uint8_t*> ParseReplyPacket(const std::uint8_t* from, const std::uint8_t* to);
// Packets one after another; the first that fails ends the parse silently.
std::vector<ReplyPacket> ParseReplyPackets(const Bytes& data);
// The data of one main-channel TCP frame.
Bytes ReadNetworkFrame(std::istream& in);
void ReadLogReplyPacket(std::istream& in, std::uint32_t expected_id, const LogItemCallback& callback,
                        std::uint64_t& count);
void ReadPartsLogReplyPacket(std::istream& in, std::uint32_t expected_id, const PartsLogChunkCallback& callback,
                             std::uint64_t& count);
Command ReadControlFrame(std::istream& in);
void ReadControlPartsLog(std::istream& in, const PartsLogChunkCallback& callback);
// Skips past the next "@@" and the six frame-head bytes after it without using them.
void SkipNetworkFrameHead(std::istream& in);

}  // namespace KqBidi
