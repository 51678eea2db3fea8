#include "command/reply.h"

#include <algorithm>
#include <cstring>

#include "base/error.h"

namespace KqBidi {
namespace {

constexpr std::uint8_t kEsc = 0x1B;
constexpr std::uint8_t kHeaderMagic[5] = {0x1B, 0x7C, 0x31, 0x30, 0x40};
constexpr std::uint8_t kTrailerMagic[5] = {0x1B, 0x7C, 0x31, 0x30, 0x24};
constexpr std::size_t kChunkSize = 1024;
// Payloads are copied in pieces of at most this size, so a length is never allocated before
// the bytes behind it have arrived.
constexpr std::size_t kGrowStep = std::size_t{64} * 1024;

[[noreturn]] void BadReply() { throw Error::BadReply(); }

// A forward byte source over a stream buffer.
class StreamSource {
 public:
  explicit StreamSource(std::istream& in) : buf_(in.rdbuf()) {}
  // Next byte without taking it, or -1 at the end of the data.
  int Peek() {
    auto c = buf_->sgetc();
    return c == std::char_traits<char>::eof() ? -1 : static_cast<std::uint8_t>(c);
  }
  int Get() {
    auto c = buf_->sbumpc();
    return c == std::char_traits<char>::eof() ? -1 : static_cast<std::uint8_t>(c);
  }
  std::size_t Read(std::uint8_t* out, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
      auto n = buf_->sgetn(reinterpret_cast<char*>(out + done), static_cast<std::streamsize>(count - done));
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    return done;
  }
  // Appends exactly count bytes to out; false when the data ends first.
  bool ReadInto(Bytes& out, std::uint64_t count) {
    while (count > 0) {
      std::size_t step = static_cast<std::size_t>(std::min<std::uint64_t>(count, kGrowStep));
      std::size_t at = out.size();
      out.resize(at + step);
      std::size_t got = Read(out.data() + at, step);
      if (got != step) {
        out.resize(at + got);
        return false;
      }
      count -= step;
    }
    return true;
  }

 private:
  std::streambuf* buf_;
};

// The same over a byte range.
class RangeSource {
 public:
  RangeSource(const std::uint8_t* from, const std::uint8_t* to) : at_(from), end_(to) {}
  int Peek() const { return at_ < end_ ? *at_ : -1; }
  int Get() { return at_ < end_ ? *at_++ : -1; }
  std::size_t Read(std::uint8_t* out, std::size_t count) {
    std::size_t n = std::min<std::size_t>(count, static_cast<std::size_t>(end_ - at_));
    if (n != 0) std::memcpy(out, at_, n);
    at_ += n;
    return n;
  }
  bool ReadInto(Bytes& out, std::uint64_t count) {
    if (count > static_cast<std::uint64_t>(end_ - at_)) {
      at_ = end_;
      return false;
    }
    out.insert(out.end(), at_, at_ + count);
    at_ += count;
    return true;
  }
  const std::uint8_t* position() const { return at_; }

 private:
  const std::uint8_t* at_;
  const std::uint8_t* end_;
};

// Skips to the header magic and reads the rest of the header. A byte that breaks a partial
// match is examined again as a first byte (the magic's first byte does not recur in it).
template <class Source>
void ReadHeader(Source& src, ReplyPacket& packet) {
  std::size_t matched = 0;
  while (matched < sizeof kHeaderMagic) {
    int c = src.Get();
    if (c < 0) BadReply();
    if (c == kHeaderMagic[matched]) {
      ++matched;
    } else {
      matched = (c == kEsc) ? 1 : 0;
    }
  }
  std::uint8_t rest[kHeaderSize - sizeof kHeaderMagic];
  if (src.Read(rest, sizeof rest) != sizeof rest) BadReply();
  packet.class_byte = rest[0];                    // header byte 5
  packet.type_byte = rest[1];                     // header byte 6
  packet.sequence_id = GetBigEndian32(rest + 3);  // header bytes 8-11
}

template <class Source>
void SkipZeros(Source& src) {
  while (src.Peek() == 0) src.Get();
}

// "##", code and length of one item; the first '#' has been seen but not taken.
template <class Source>
void ReadItemHead(Source& src, std::uint16_t& code, std::uint32_t& length) {
  src.Get();
  if (src.Get() != '#') BadReply();
  std::uint8_t head[6];
  if (src.Read(head, sizeof head) != sizeof head) BadReply();
  code = GetBigEndian16(head);
  length = GetBigEndian32(head + 2);
}

// The 16-byte trailer. Missing bytes after the five magic bytes count as zero.
template <class Source>
void ReadTrailer(Source& src, ReplyPacket& packet) {
  std::uint8_t trailer[kTrailerSize] = {};
  std::size_t got = src.Read(trailer, sizeof trailer);
  if (got < sizeof kTrailerMagic) BadReply();
  if (std::memcmp(trailer, kTrailerMagic, sizeof kTrailerMagic) != 0) BadReply();
  packet.trailer_byte = trailer[5];
  packet.trailer_value = GetBigEndian32(trailer + 8);
}

template <class Source>
ReplyPacket ReadPacket(Source& src) {
  ReplyPacket packet;
  ReadHeader(src, packet);
  SkipZeros(src);
  while (src.Peek() == '#') {
    Command item;
    std::uint32_t length = 0;
    ReadItemHead(src, item.code, length);
    if (!src.ReadInto(item.payload, length)) BadReply();
    packet.items.push_back(std::move(item));
    SkipZeros(src);
  }
  ReadTrailer(src, packet);
  return packet;
}

// Skips up to and including the first "@@".
void SkipToFrameMarker(StreamSource& src) {
  bool previous_at = false;
  for (;;) {
    int c = src.Get();
    if (c < 0) BadReply();
    if (c == '@' && previous_at) return;
    previous_at = (c == '@');
  }
}

// A payload delivered in 1,024-byte chunks, the last one of length mod 1,024 (0 when the
// length is a multiple), then (code, null, 0).
void StreamChunks(StreamSource& src, std::uint16_t code, std::uint32_t length, bool deliver,
                  const PartsLogChunkCallback& callback) {
  std::uint8_t chunk[kChunkSize];
  const std::uint32_t whole = length / kChunkSize;
  for (std::uint32_t i = 0; i < whole; ++i) {
    if (src.Read(chunk, kChunkSize) != kChunkSize) BadReply();
    if (deliver) callback(code, chunk, kChunkSize);
  }
  const std::size_t tail = length % kChunkSize;
  if (src.Read(chunk, tail) != tail) BadReply();
  if (deliver) {
    callback(code, chunk, tail);
    callback(code, nullptr, 0);
  }
}

}  // namespace

BasicStreamBuf::BasicStreamBuf(communications::Stream& stream, std::size_t buffer_size)
    : stream_(stream), buffer_(buffer_size == 0 ? 1 : buffer_size) {
  setg(nullptr, nullptr, nullptr);
}

BasicStreamBuf::~BasicStreamBuf() = default;

BasicStreamBuf::int_type BasicStreamBuf::underflow() {
  if (gptr() != nullptr && gptr() < egptr()) return traits_type::to_int_type(*gptr());
  std::size_t n = stream_.Read(buffer_);
  if (n == 0) return traits_type::eof();
  n = std::min(n, buffer_.size());
  char* base = reinterpret_cast<char*>(buffer_.data());
  setg(base, base, base + n);
  return traits_type::to_int_type(*gptr());
}

BasicInputStream::BasicInputStream(communications::Stream& stream, std::size_t buffer_size)
    : std::istream(nullptr), buf_(std::make_unique<BasicStreamBuf>(stream, buffer_size)) {
  rdbuf(buf_.get());
}

BasicInputStream::~BasicInputStream() = default;

std::size_t ReadBytes(std::istream& in, std::uint8_t* out, std::size_t count) {
  StreamSource src(in);
  return src.Read(out, count);
}

ReplyPacket ReadReplyPacket(std::istream& in) {
  StreamSource src(in);
  return ReadPacket(src);
}

std::pair<ReplyPacket, const std::uint8_t*> ParseReplyPacket(const std::uint8_t* from, const std::uint8_t* to) {
  RangeSource src(from, to);
  ReplyPacket packet = ReadPacket(src);
  return {std::move(packet), src.position()};
}

std::vector<ReplyPacket> ParseReplyPackets(const Bytes& data) {
  std::vector<ReplyPacket> packets;
  const std::uint8_t* at = data.data();
  const std::uint8_t* end = data.data() + data.size();
  while (at < end) {
    try {
      auto [packet, next] = ParseReplyPacket(at, end);
      packets.push_back(std::move(packet));
      at = next;
    } catch (const Error&) {
      break;  // zero filler after the last packet, or a damaged tail: keep what parsed
    }
  }
  return packets;
}

Bytes ReadNetworkFrame(std::istream& in) {
  StreamSource src(in);
  SkipToFrameMarker(src);
  std::uint8_t head[6] = {};
  src.Read(head, sizeof head);  // missing bytes count as zero
  const std::uint32_t length = GetBigEndian32(head + 2);
  Bytes data;
  if (!src.ReadInto(data, length)) BadReply();
  return data;
}

void SkipNetworkFrameHead(std::istream& in) {
  StreamSource src(in);
  SkipToFrameMarker(src);
  std::uint8_t head[6];
  src.Read(head, sizeof head);
}

namespace {

// One packet read item by item off the stream: the header, each item's head handed with the
// stream to `item` (which reads the item's payload) together with whether the packet carries
// `expected_id`, then the trailer.
template <class Item>
void ReadPacketItems(std::istream& in, std::uint32_t expected_id, Item item) {
  StreamSource src(in);
  ReplyPacket packet;
  ReadHeader(src, packet);
  const bool matching = packet.sequence_id == expected_id;
  SkipZeros(src);
  while (src.Peek() == '#') {
    std::uint16_t code = 0;
    std::uint32_t length = 0;
    ReadItemHead(src, code, length);
    item(src, code, length, matching);
    SkipZeros(src);
  }
  ReadTrailer(src, packet);
}

}  // namespace

void ReadLogReplyPacket(std::istream& in, std::uint32_t expected_id, const LogItemCallback& callback,
                        std::uint64_t& count) {
  ReadPacketItems(in, expected_id, [&](StreamSource& src, std::uint16_t code, std::uint32_t length, bool matching) {
    Command item;
    item.code = code;
    if (!src.ReadInto(item.payload, length)) BadReply();
    if (matching) {
      callback(item);
      ++count;
    }
  });
}

void ReadPartsLogReplyPacket(std::istream& in, std::uint32_t expected_id, const PartsLogChunkCallback& callback,
                             std::uint64_t& count) {
  ReadPacketItems(in, expected_id, [&](StreamSource& src, std::uint16_t code, std::uint32_t length, bool matching) {
    StreamChunks(src, code, length, matching, callback);
    if (matching) ++count;
  });
}

Command ReadControlFrame(std::istream& in) {
  StreamSource src(in);
  SkipToFrameMarker(src);
  std::uint8_t head[6];
  if (src.Read(head, sizeof head) != sizeof head) BadReply();
  Command frame;
  frame.code = GetBigEndian16(head);
  if (!src.ReadInto(frame.payload, GetBigEndian32(head + 2))) BadReply();
  return frame;
}

void ReadControlPartsLog(std::istream& in, const PartsLogChunkCallback& callback) {
  StreamSource src(in);
  SkipToFrameMarker(src);
  std::uint8_t head[6];
  if (src.Read(head, sizeof head) != sizeof head) BadReply();
  StreamChunks(src, GetBigEndian16(head), GetBigEndian32(head + 2), true, callback);
}

}  // namespace KqBidi
