// Written from the stream format, apart from the writer, so that one mistake cannot hide
// itself on both sides.
#include <cstring>

#include "testkit/printstream.h"

namespace kq::testkit {

std::uint16_t BE16(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }
std::uint32_t BE32(const std::uint8_t* p) {
  // Each byte is widened to unsigned before the shift; as a plain int, a first byte of 0x80 or
  // more would be shifted into the sign bit.
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}
std::uint32_t LE32(const std::uint8_t* p) {
  return (std::uint32_t{p[3]} << 24) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
}

// Returns 0 when the call is accepted, -1 when it breaks the stream rules, and failCode_ for a
// failure the test asked for. The call is logged before any check, so refused calls show up in
// calls_ too.
std::int32_t StreamSink::Callback(const void* data, std::uint32_t size, void* context, std::int32_t padTo4,
                                  std::int32_t streamIndex, std::int32_t copyStream) {
  auto* sink = static_cast<StreamSink*>(context);
  const std::size_t n = sink->calls_.size();
  sink->calls_.push_back(Call{size, padTo4, streamIndex, copyStream, data == nullptr});
  // failAt_ counts calls from zero: a value of 2 fails the third call, before its data is stored.
  if (sink->failAt_ && *sink->failAt_ == n) return sink->failCode_;
  if (streamIndex < 0 || streamIndex > 3) return -1;
  if (sink->failStream_ == streamIndex && copyStream == 0) return sink->failCode_;
  if (copyStream != 0) {
    // A copy call carries no data and names stream 1, 2 or 3. Refusing stream 0 also keeps the
    // insert below from reading the vector it is growing.
    if (data != nullptr || size != 0 || padTo4 != 0 || streamIndex == 0) return -1;
    if (sink->copied_[static_cast<std::size_t>(streamIndex)]) return -1;  // a stream is copied once
    auto& from = sink->streams_[static_cast<std::size_t>(streamIndex)];
    sink->streams_[0].insert(sink->streams_[0].end(), from.begin(), from.end());
    sink->copied_[static_cast<std::size_t>(streamIndex)] = true;
    return 0;
  }
  // Once copied, a stream takes no more data, because later bytes would be missing from stream 0.
  if (sink->copied_[static_cast<std::size_t>(streamIndex)]) return -1;
  auto& s = sink->streams_[static_cast<std::size_t>(streamIndex)];
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  if (size > 0 && !bytes) return -1;
  s.insert(s.end(), bytes, bytes + size);
  // Padding follows the length of the whole stream, not of this block: 5 bytes held plus 2 new
  // ones make 7, so one zero is added.
  if (padTo4)
    while (s.size() % 4) s.push_back(0);
  return 0;
}

// The pointers lead into records, so they hold only while this object lives and its records are
// not changed.
std::vector<const StreamRecord*> ParsedStream::Find(std::uint16_t opcode) const {
  std::vector<const StreamRecord*> out;
  for (const auto& r : records)
    if (r.opcode == opcode) out.push_back(&r);
  return out;
}

std::vector<std::uint16_t> ParsedStream::Opcodes() const {
  std::vector<std::uint16_t> out;
  // Block checksums (0x31) are left out, so callers can compare the command order without them.
  for (const auto& r : records)
    if (r.opcode != 0x31) out.push_back(r.opcode);
  return out;
}

namespace {

bool AllZero(std::span<const std::uint8_t> b) {
  for (std::uint8_t x : b)
    if (x) return false;
  return true;
}

std::string At(std::size_t offset, const std::string& what) { return what + " at offset " + std::to_string(offset); }

// Adds the bytes as big-endian 32-bit words, wrapping on overflow. A short last word is filled
// with zeros: 00 00 00 01 02 gives 1 + 0x02000000 = 0x02000001.
std::uint32_t WordSum(std::span<const std::uint8_t> bytes) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < bytes.size(); i += 4) {
    std::uint8_t w[4] = {};
    for (std::size_t k = 0; k < 4 && i + k < bytes.size(); ++k) w[k] = bytes[i + k];
    sum += BE32(w);
  }
  return sum;
}

// Reads sharp commands from pos while they last; stops at anything that is not "##".
// A block checksum covers the record before it; the first one may follow the start command
// (lastUnpadded non-zero on entry).
bool ReadSharp(std::span<const std::uint8_t> b, std::size_t& pos, ParsedStream& out, std::size_t lastStart = 0,
               std::size_t lastUnpadded = 0) {
  bool haveLast = lastUnpadded != 0;
  while (pos + 2 <= b.size() && b[pos] == 0x23 && b[pos + 1] == 0x23) {
    if (pos % 4 != 0) {
      out.error = At(pos, "record not on a 4-byte boundary");
      return false;
    }
    // Eight bytes cover both header forms, so the opcode and length reads below stay in bounds.
    if (pos + 8 > b.size()) {
      out.error = At(pos, "truncated record envelope");
      return false;
    }
    StreamRecord r;
    r.offset = pos;
    r.opcode = BE16(&b[pos + 2]);
    std::size_t payloadAt, unpadded;
    // A checksum record has a two-byte length and its payload starts at 6; other records have a
    // four-byte length and start at 8.
    if (r.opcode == 0x31) {
      r.length = BE16(&b[pos + 4]);
      payloadAt = pos + 6;
    } else {
      r.length = BE32(&b[pos + 4]);
      payloadAt = pos + 8;
    }
    unpadded = payloadAt - pos + r.length;
    // Rounds up to a multiple of 4: a 5-byte payload after an 8-byte header is 13 bytes, padded to
    // 16. The length field does not count the padding.
    const std::size_t padded = (unpadded + 3) & ~std::size_t{3};
    if (pos + padded > b.size()) {
      out.error = At(pos, "record runs past the end");
      return false;
    }
    if (!AllZero(b.subspan(pos + unpadded, padded - unpadded))) {
      out.error = At(pos, "non-zero record padding");
      return false;
    }
    r.payload.assign(b.begin() + static_cast<std::ptrdiff_t>(payloadAt),
                     b.begin() + static_cast<std::ptrdiff_t>(payloadAt + r.length));
    r.paddedSize = padded;
    if (r.opcode == 0x31) {
      // This has to come before the sum is read from payload bytes 4 to 7.
      if (r.length != 8) {
        out.error = At(pos, "block checksum with a length other than 8");
        return false;
      }
      // A wrong sum is counted and reading goes on, so a result can be ok with badChecksums above
      // zero. The sum covers header and payload without padding. A checksum never becomes the last
      // record itself, so two in a row are both held against the same record.
      if (!haveLast || WordSum(b.subspan(lastStart, lastUnpadded)) != BE32(&r.payload[4])) ++out.badChecksums;
    } else {
      lastStart = pos;
      lastUnpadded = unpadded;
      haveLast = true;
    }
    out.records.push_back(std::move(r));
    pos += padded;
  }
  return true;
}

}  // namespace

// Reads bare records with no lead-in, start or end command. A checksum at the very front has
// nothing to cover and counts as bad. Empty input is ok with no records; after an error, the
// records read so far stay in the result.
ParsedStream ReadRecords(std::span<const std::uint8_t> bytes) {
  ParsedStream out;
  out.totalLength = bytes.size();
  std::size_t pos = 0;
  if (!ReadSharp(bytes, pos, out)) return out;
  if (pos != bytes.size()) {
    out.error = At(pos, "bytes that are not a record");
    return out;
  }
  out.ok = true;
  return out;
}

ParsedStream ReadPrintStream(std::span<const std::uint8_t> b) {
  ParsedStream out;
  out.totalLength = b.size();
  constexpr std::size_t kLeadIn = 2432;
  // The size test comes first, so that the lead-in and the 32-byte start command can be read
  // without further checks.
  if (b.size() < kLeadIn + 32 || !AllZero(b.first(kLeadIn))) {
    out.error = "missing lead-in of 2,432 zero bytes";
    return out;
  }
  out.leadIn = kLeadIn;
  static constexpr std::uint8_t kStart[8] = {0x1B, 0x7C, 0x31, 0x30, 0x40, 0x0C, 0x50, 0x00};
  if (std::memcmp(&b[kLeadIn], kStart, 8) != 0) {
    out.error = At(kLeadIn, "no start command");
    return out;
  }
  out.start.offset = kLeadIn;
  out.start.bytes.assign(b.begin() + kLeadIn, b.begin() + kLeadIn + 32);
  std::size_t pos = kLeadIn + 32;
  // The start command is handed in as the last record, so a checksum right behind it is held
  // against those 32 bytes.
  if (!ReadSharp(b, pos, out, kLeadIn, 32)) return out;
  static constexpr std::uint8_t kEnd[8] = {0x1B, 0x7C, 0x31, 0x30, 0x24, 0x00, 0x00, 0x00};
  if (pos + 16 > b.size() || std::memcmp(&b[pos], kEnd, 8) != 0) {
    out.error = At(pos, "no end command after the records");
    return out;
  }
  out.hasEnd = true;
  out.end.offset = pos;
  out.end.bytes.assign(b.begin() + static_cast<std::ptrdiff_t>(pos), b.begin() + static_cast<std::ptrdiff_t>(pos) + 16);
  pos += 16;
  out.zerosAfterEnd = b.size() - pos;
  if (!AllZero(b.subspan(pos))) {
    out.error = At(pos, "final padding that is not zero");
    return out;
  }
  if (b.size() % 2048 != 0) {
    out.error = "page length not a multiple of 2,048";
    return out;
  }
  // If the end command stops at 5000, the rest to 6144 is 1144 zeros, and 2048 more make 3192, for
  // a total of 8192. Stopping right on a multiple of 2048 leaves exactly 2048.
  if (out.zerosAfterEnd < 2048 || out.zerosAfterEnd >= 4096) {
    out.error = "final padding is not the rest to 2,048 and 2,048 more";
    return out;
  }
  out.ok = true;
  return out;
}

// Gives nothing unless the packed bytes unpack to exactly the expected size. Both branches check
// the room left before they insert, so bad input cannot grow the output past it.
std::optional<std::vector<std::uint8_t>> UnpackBits(std::span<const std::uint8_t> packed, std::size_t expected) {
  std::vector<std::uint8_t> out;
  std::size_t i = 0;
  while (i < packed.size()) {
    const auto h = static_cast<std::int8_t>(packed[i++]);
    if (h >= 0) {
      const std::size_t n = static_cast<std::size_t>(h) + 1;
      if (i + n > packed.size() || out.size() + n > expected) return std::nullopt;
      out.insert(out.end(), packed.begin() + static_cast<std::ptrdiff_t>(i),
                 packed.begin() + static_cast<std::ptrdiff_t>(i + n));
      i += n;
    } else {
      // A negative header repeats the next byte 1 - h times: FE AA has h = -2 and gives three AA
      // bytes.
      const std::size_t n = static_cast<std::size_t>(1 - h);
      if (i >= packed.size() || out.size() + n > expected) return std::nullopt;
      out.insert(out.end(), n, packed[i++]);
    }
  }
  if (out.size() != expected) return std::nullopt;
  return out;
}

}  // namespace kq::testkit
