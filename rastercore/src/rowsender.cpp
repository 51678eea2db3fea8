/*
 * Sends halftoned rows of one output group as line feeds and raster records, and keeps dot totals
 * beside them. A row first passes the developer masks, which change its planes in place; each
 * plane that still has dots is then trimmed, compressed if that is smaller, and written. Dots are
 * counted after that, from the masked planes, and the row counter moves on whatever happened,
 * because the next line feed is given that counter. The page-end call relies on the recorded line
 * feeds to tell whether the group has written anything.
 */
#include "rowsender.h"

#include <zlib.h>

#include <cstring>
#include <new>

#include "codes.h"
#include "packbits.h"
#include "writer.h"

namespace kq::raster {

namespace {

// Developer channel mask: the bit of each plane position (positions 6 and 7 are never masked).
constexpr std::int32_t kChannelMaskBit[6] = {0x08, 0x04, 0x01, 0x02, 0x10, 0x20};

struct DotTables {
  std::uint8_t threes[256], twos[256], ones[256], bits[256];
};

// Each byte is read both as four 2-bit fields and as eight single bits. For 0xE4 the fields are 3,
// 2, 1 and 0, so threes, twos and ones are 1 each and bits is 4.
constexpr DotTables MakeDotTables() {
  DotTables t{};
  for (int b = 0; b < 256; ++b) {
    int c3 = 0, c2 = 0, c1 = 0, set = 0;
    for (int k = 0; k < 4; ++k) {
      const int v = (b >> (2 * k)) & 3;
      c3 += v == 3;
      c2 += v == 2;
      c1 += v == 1;
    }
    for (int k = 0; k < 8; ++k) set += (b >> k) & 1;
    t.threes[b] = static_cast<std::uint8_t>(c3);
    t.twos[b] = static_cast<std::uint8_t>(c2);
    t.ones[b] = static_cast<std::uint8_t>(c1);
    t.bits[b] = static_cast<std::uint8_t>(set);
  }
  return t;
}

constexpr DotTables kDots = MakeDotTables();

// The sum is made unsigned, so a very large total wraps instead of being signed overflow, which is
// undefined.
void Add(std::int32_t& counter, std::uint64_t amount) {
  counter = static_cast<std::int32_t>(static_cast<std::uint32_t>(counter) + static_cast<std::uint32_t>(amount));
}

// The set bits of eight bytes at once: the sum of the set-bit table over the word's bytes.
std::uint64_t SetBits(std::uint64_t x) {
  // Neighbouring counts are added in place: first in 2-bit fields, then in 4-bit fields, then in
  // bytes.
  x = x - ((x >> 1) & 0x5555555555555555ull);
  x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
  // The multiplication gathers the sum of the eight byte counts in the top byte. It is at most 64,
  // so it fits.
  return (x * 0x0101010101010101ull) >> 56;
}

// Two-bit planes fill the three counters with the fields of value 3, 2 and 1, in that order.
// One-bit planes have a single drop kind and add to the first counter only.
void CountPlane(const std::uint8_t* data, int length, bool twoBits, std::array<std::int32_t, 3>& counts) {
  std::uint64_t a = 0, b = 0, c = 0;
  int i = 0;
  if (twoBits) {
    // Eight bytes at a time, the blank words skipped whole.
    for (; i + 8 <= length; i += 8) {
      std::uint64_t word;
      std::memcpy(&word, data + i, 8);
      if (word == 0) continue;
      for (int k = 0; k < 8; ++k) {
        const std::uint8_t v = data[i + k];
        a += kDots.threes[v];
        b += kDots.twos[v];
        c += kDots.ones[v];
      }
    }
    for (; i < length; ++i) {
      a += kDots.threes[data[i]];
      b += kDots.twos[data[i]];
      c += kDots.ones[data[i]];
    }
    Add(counts[0], a);
    Add(counts[1], b);
    Add(counts[2], c);
  } else {
    for (; i + 8 <= length; i += 8) {
      std::uint64_t word;
      std::memcpy(&word, data + i, 8);
      a += SetBits(word);
    }
    for (; i < length; ++i) a += kDots.bits[data[i]];
    Add(counts[0], a);
  }
}

// Leading zero bytes, a 4-byte word at a time first.
int LeadingZeros(const std::uint8_t* p, int n) {
  int i = 0;
  while (i + 4 <= n) {
    std::uint32_t w;
    std::memcpy(&w, p + i, 4);
    if (w != 0) break;
    i += 4;
  }
  while (i < n && p[i] == 0) ++i;
  return i;
}

// The same from the other end. For an all-zero row it returns n, as LeadingZeros does, so callers
// must not subtract both.
int TrailingZeros(const std::uint8_t* p, int n) {
  int i = n;
  while (i >= 4) {
    std::uint32_t w;
    std::memcpy(&w, p + i - 4, 4);
    if (w != 0) break;
    i -= 4;
  }
  while (i > 0 && p[i - 1] == 0) --i;
  return n - i;
}

}  // namespace

// The sender's deflate state, set up once and reset for every row: a reset stream gives the
// same bytes as a fresh one without allocating its window again.
struct RasterRowSender::Deflater {
  // Zeroed allocator fields make zlib use its own allocation functions.
  z_stream z{};
  bool ready = false;
  ~Deflater() {
    if (ready) deflateEnd(&z);
  }
  // One deflate of the input into out with the default level and a single finish call; the
  // result counts only when the stream is complete within limit bytes.
  bool Run(const std::uint8_t* in, std::size_t n, std::uint8_t* out, std::size_t limit, std::size_t* size) {
    if (!ready) {
      if (deflateInit(&z, Z_DEFAULT_COMPRESSION) != Z_OK) return false;
      ready = true;
    } else if (deflateReset(&z) != Z_OK) {
      return false;
    }
    z.next_in = const_cast<Bytef*>(in);
    z.avail_in = static_cast<uInt>(n);
    z.next_out = out;
    z.avail_out = static_cast<uInt>(limit);
    // A single finish call must consume the whole input. If the output space runs out first, the
    // result is not Z_STREAM_END and the caller sends the row uncompressed.
    const int r = deflate(&z, Z_FINISH);
    *size = z.total_out;
    return r == Z_STREAM_END;
  }
};

RasterRowSender::RasterRowSender(CommandWriter* writer, const RowSenderConfig& config)
    : writer_(writer), config_(config) {}

// Defined here because the Deflater held by the unique_ptr is an incomplete type in the header.
RasterRowSender::~RasterRowSender() = default;

Result<std::unique_ptr<RasterRowSender>> RasterRowSender::Create(CommandWriter* writer, const RowSenderConfig& config) {
  std::unique_ptr<RasterRowSender> s(new (std::nothrow) RasterRowSender(writer, config));
  if (!s) return RowCode::NoMemory;
  try {
    // The extra byte lets a full untrimmed row meet the n + 1 test in SendPlane; a longer piece
    // would go out uncompressed.
    s->compressed_.assign(static_cast<std::size_t>(config.halftoneRowBytes > 0 ? config.halftoneRowBytes : 0) + 1, 0);
  } catch (const std::bad_alloc&) {
    return RowCode::NoCompressionBuffer;
  }
  return s;
}

int RasterRowSender::PixelsPerByte(int slot) const {
  const std::int32_t t = config_.halftoneType;
  // Type 5 mixes depths: slots below 6 hold 2 bits a pixel, the others 1 bit.
  if (t == 3 || t == 4 || (t == 5 && slot < 6)) return 4;
  return 8;
}

Status RasterRowSender::SendPlane(const std::uint8_t* data, int length, int slot, bool* lineFeedDone,
                                  std::int32_t diagnosticRowFlag) {
  if (!writer_) return WriterCode::RasterInvalid;
  std::uint16_t opcode;
  if (diagnosticRowFlag != 0) {
    // Leaving before the line feed keeps a plane that is not sent from writing one for the row.
    if (slot > 3) return Status::Ok();
    opcode = kDiagnosticRasterOpcodes[slot];
  } else {
    opcode = kRasterOpcodes[slot];
  }
  const int ppb = PixelsPerByte(slot);
  int left = LeadingZeros(data, length);
  // An all-zero plane counts as left margin only; counting its zeros twice would make the length
  // below negative.
  int right = left == length ? 0 : TrailingZeros(data, length);
  if (ppb == 4) {
    // With 4 pixels a byte the margins are cut to even byte counts, so they stay multiples of 8
    // pixels: 5 zero bytes give a margin of 4 bytes, or 16 pixels.
    left &= ~1;
    right &= ~1;
  }
  // The planes of a row share one line feed. The lowest and highest rows are noted only after it
  // succeeds, and Flush reads the lowest as the sign that something was written.
  if (!*lineFeedDone) {
    Status lf = writer_->LineFeed(rowCounter_);
    if (!lf.ok()) return lf;
    *lineFeedDone = true;
    const auto row = static_cast<std::int32_t>(rowCounter_);
    if (row < lowestLineFeed_) lowestLineFeed_ = row;
    if (row > highestLineFeed_) highestLineFeed_ = row;
  }

  const std::size_t n = static_cast<std::size_t>(length - left - right);
  const std::uint8_t* middle = data + left;
  std::span<const std::uint8_t> payload(middle, n);
  const std::int32_t mode = config_.compressionMode;
  if (mode != 0) {
    bool packed = false;
    std::size_t size = 0;
    if (n + 1 <= compressed_.size()) {
      if (mode == 1) {
        const auto p = PackBits(payload, compressed_.data(), n);
        // A packed form that gave up at the limit is never sent, whatever the threshold says.
        packed = p.has_value() &&
                 static_cast<std::int64_t>(*p) + 1 < static_cast<std::int64_t>(n) * config_.compressionThreshold / 100;
        size = p.value_or(0);
      } else if (mode == 2) {
        if (!deflater_) deflater_ = std::make_unique<Deflater>();
        packed = n > 0 && deflater_->Run(middle, n, compressed_.data(), n, &size);
      }
    }
    // The mode command is written only when the form changes from the last plane sent. The state
    // starts at 1, so a first compressed plane goes out without the command and a first
    // uncompressed one is preceded by mode 0.
    if (packed && compressedState_ == 0) {
      Status s = writer_->CompressionMode(mode);
      if (!s.ok()) return s;
      compressedState_ = 1;
    } else if (!packed && compressedState_ == 1) {
      Status s = writer_->CompressionMode(0);
      if (!s.ok()) return s;
      compressedState_ = 0;
    }
    if (packed) payload = std::span<const std::uint8_t>(compressed_.data(), size);
  }
  return writer_->Raster(opcode, static_cast<std::uint32_t>(left * ppb), static_cast<std::uint32_t>(right * ppb),
                         payload);
}

void RasterRowSender::CountDots(const RasterRow& row) {
  // Whole planes are counted, including those that were too blank to send, which add nothing.
  const int colourPlanes = row.colourPlanes();
  const int length = row.samplesPerPlane();
  const std::int32_t t = config_.halftoneType;
  if (config_.group.colourGroup != 0) {
    const bool twoBits = t == 3 || t == 4 || t == 5;
    for (int p = 0; p < colourPlanes && p < 6; ++p) CountPlane(row.Bytes(p), length, twoBits, dots_[p]);
  }
  if (row.planes() > colourPlanes && config_.group.whiteChannelA != -1) {
    const bool twoBits = t == 3 || t == 4;
    // In type 5 the white plane has 8 pixels a byte against 4 for colour, so it fills half the
    // length: 100 colour bytes and 50 white bytes both hold 400 pixels.
    const int whiteLength = t == 5 ? length / 2 : length;
    // A white layer printed twice counts its one white plane twice.
    const int times = config_.group.whitePairFlag != 0 ? 2 : 1;
    for (int k = 0; k < times; ++k) CountPlane(row.Bytes(colourPlanes), whiteLength, twoBits, dots_[6]);
  }
}

Status RasterRowSender::SendRow(RasterRow& row, std::int32_t diagnosticRowFlag) {
  if (row.wide()) {  // only halftoned (byte) rows are sent
    ++rowCounter_;
    return RowCode::SendInvalid;
  }
  if (row.blank) {
    // A blank row writes nothing, but it must still be counted so that the next line feed gets the
    // right row number.
    ++rowCounter_;
    return Status::Ok();
  }
  const int colourPlanes = row.colourPlanes();
  const int length = row.samplesPerPlane();
  const GroupRecord& g = config_.group;
  bool lineFeedDone = false;
  Status result;
  // Positions 0 .. colourPlanes - 1 are the colour planes and colourPlanes the white plane; the
  // row has no plane of its own for a second white channel.
  for (int i = 0; i <= colourPlanes && i < row.planes(); ++i) {
    // A negative slot marks a plane this group does not print.
    const int slot = i < colourPlanes ? (g.colourGroup != 0 ? i : -1) : g.whiteChannelA;
    if (slot < 0 || slot > 7) continue;
    std::uint8_t* plane = row.Bytes(i);
    // A mask of 0 means no masking. The plane is cleared in the row itself, so its dots are
    // missing from the ink count as well.
    if (config_.channelMask != 0 && i < 6 && (config_.channelMask & kChannelMaskBit[i]) == 0) {
      std::memset(plane, 0, static_cast<std::size_t>(length));
      continue;
    }
    if (config_.dotValueMask != 0) {
      const std::int32_t m = config_.dotValueMask;
      for (int b = 0; b < length; ++b) {
        std::uint8_t v = plane[b];
        for (int k = 0; k < 4; ++k) {
          const int field = (v >> (2 * k)) & 3;
          // Bits 0, 1 and 2 of the mask keep the field values 1, 2 and 3. A mask of 4 turns 0xE4
          // into 0xC0, as only the field of value 3 stays.
          if (field != 0 && (m & (1 << (field - 1))) == 0) v = static_cast<std::uint8_t>(v & ~(3 << (2 * k)));
        }
        plane[b] = v;
      }
    }
    const int planeLength = (i >= colourPlanes && config_.halftoneType == 5) ? length / 2 : length;
    // Skipped all-blank planes cost nothing; the line feed comes before the first written plane.
    const int lead = LeadingZeros(plane, planeLength);
    const int leadRounded = PixelsPerByte(slot) == 4 ? (lead & ~1) : lead;
    if (leadRounded == planeLength) continue;
    result = SendPlane(plane, planeLength, slot, &lineFeedDone, diagnosticRowFlag);
    // A failure stops the remaining planes, but the row is still counted below.
    if (!result.ok()) break;
  }
  CountDots(row);
  ++rowCounter_;
  return result;
}

Status RasterRowSender::Flush(std::int32_t diagnosticRowFlag) {
  // The limit value is still there only if no line feed succeeded.
  if (lowestLineFeed_ != std::numeric_limits<std::int32_t>::max()) return Status::Ok();
  const GroupRecord& g = config_.group;
  int slot;
  if (g.colourGroup != 0 && g.whiteChannelA == -1)
    slot = 0;
  else if (g.colourGroup == 0 && g.whiteChannelA != -1)
    slot = 6;
  else
    return Status::Ok();
  if (diagnosticRowFlag != 0 && slot > 3) return Status::Ok();
  // The empty row is placed at row 0, wherever the counter stood.
  rowCounter_ = 0;
  const int length = (slot == 6 && config_.halftoneType == 5) ? config_.halftoneRowBytes / 2 : config_.halftoneRowBytes;
  // All zeros trim away to an empty payload, which neither compression mode accepts as packed, so
  // it goes out uncompressed.
  std::vector<std::uint8_t> zeros(static_cast<std::size_t>(length > 0 ? length : 0), 0);
  bool lineFeedDone = false;
  Status s = SendPlane(zeros.data(), length, slot, &lineFeedDone, diagnosticRowFlag);
  ++rowCounter_;
  return s;
}

}  // namespace kq::raster
