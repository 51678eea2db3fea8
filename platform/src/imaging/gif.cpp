// GIF files (GIF87a and GIF89a): the logical screen and its global colour table, then blocks
// up to the first image (extensions are passed over, the graphic-control extension before the
// image is kept for its transparent index). Only that first image is decoded, as the default
// frame of an animation; the image's own colour table replaces the global one. The LZW data is
// gathered from its sub-blocks and decoded with codes of up to 12 bits. Every count is checked
// against the buffer before the bytes it covers are read, and the decoder stops at the image's
// last pixel, so no input makes it read past the buffer or run longer than its length; a screen
// far larger than its frame is refused (below).
#include <algorithm>
#include <array>
#include <cstring>
#include <new>

#include "decoders.h"

namespace kq::imaging::detail {
namespace {

constexpr BYTE kExtension = 0x21;
constexpr BYTE kImage = 0x2C;
constexpr BYTE kTrailer = 0x3B;
constexpr BYTE kGraphicControl = 0xF9;
constexpr unsigned kMaxCodes = 4096;  // codes of at most 12 bits

unsigned U16(const BYTE* p) { return p[0] | (p[1] << 8); }

// A reader over the buffer that fails, rather than reads, past its end.
struct Cursor {
  const BYTE* data;
  std::size_t size;
  std::size_t at = 0;
  bool Has(std::size_t n) const { return n <= size - at; }
};

// The bytes of a run of sub-blocks (a length byte, then that many bytes, up to a zero length)
// appended to `to` when wanted; false when the run is cut off.
bool SubBlocks(Cursor& c, std::vector<BYTE>* to) {
  for (;;) {
    if (!c.Has(1)) return false;
    const std::size_t n = c.data[c.at++];
    if (n == 0) return true;
    if (!c.Has(n)) return false;
    if (to) to->insert(to->end(), c.data + c.at, c.data + c.at + n);
    c.at += n;
  }
}

// A colour table (red, green, blue per entry) when `flags` has one, of 2 << (flags & 7) entries;
// false when it is cut off. Entries it does not hold stay black.
bool ColourTable(Cursor& c, BYTE flags, BYTE (&table)[256][3]) {
  if (!(flags & 0x80)) return true;
  const std::size_t entries = std::size_t{2} << (flags & 7);
  if (!c.Has(entries * 3)) return false;
  std::memcpy(table, c.data + c.at, entries * 3);
  c.at += entries * 3;
  return true;
}

// The image's colour indexes in the order they are stored: exactly `count` of them, or false
// for a stream that breaks off early or holds a code the table does not have yet.
bool Lzw(const std::vector<BYTE>& stream, unsigned minimumCodeSize, std::size_t count, std::vector<BYTE>& indexes) {
  const unsigned clear = 1u << minimumCodeSize;
  const unsigned end = clear + 1;
  // Each code is a prefix code and a last index; its first index is kept for the next entry.
  std::array<std::uint16_t, kMaxCodes> prefix{};
  std::array<BYTE, kMaxCodes> suffix{};
  std::array<BYTE, kMaxCodes> first{};
  for (unsigned i = 0; i < clear; ++i) {
    suffix[i] = static_cast<BYTE>(i);
    first[i] = static_cast<BYTE>(i);
  }
  std::array<BYTE, kMaxCodes> string{};  // one code's indexes, last one first
  unsigned codeSize = minimumCodeSize + 1;
  unsigned next = clear + 2;
  int previous = -1;
  std::uint32_t bits = 0;
  unsigned held = 0;
  std::size_t byte = 0;
  // The indexes grow as the data gives them: `count` comes from the file's header and is not
  // memory to ask for before pixels arrive to fill it.
  indexes.clear();
  while (indexes.size() < count) {
    while (held < codeSize) {
      if (byte == stream.size()) return false;
      bits |= std::uint32_t{stream[byte++]} << held;
      held += 8;
    }
    const unsigned code = bits & ((1u << codeSize) - 1);
    bits >>= codeSize;
    held -= codeSize;
    if (code == clear) {
      codeSize = minimumCodeSize + 1;
      next = clear + 2;
      previous = -1;
      continue;
    }
    if (code == end) return false;  // the end before the last pixel
    if (previous < 0) {
      if (code >= clear) return false;
      indexes.push_back(static_cast<BYTE>(code));
      previous = static_cast<int>(code);
      continue;
    }
    if (code > next || (code == next && next == kMaxCodes)) return false;
    // A code one past the table is the previous string and its own first index.
    const BYTE head = code < next ? first[code] : first[previous];
    if (next < kMaxCodes) {
      prefix[next] = static_cast<std::uint16_t>(previous);
      suffix[next] = head;
      first[next] = first[previous];
      ++next;
      if (next == (1u << codeSize) && codeSize < 12) ++codeSize;
    }
    std::size_t length = 0;
    for (unsigned c = code;; c = prefix[c]) {
      string[length++] = suffix[c];
      if (c < clear) break;
    }
    for (std::size_t i = length; i > 0 && indexes.size() < count; --i) indexes.push_back(string[i - 1]);
    previous = static_cast<int>(code);
  }
  return true;
}

// The logical screen: its size, its flags and background index, and the global colour table.
struct Screen {
  std::size_t width = 0, height = 0;
  BYTE flags = 0;
  BYTE background = 0;
  BYTE global[256][3] = {};  // an index past the table reads as black
};

// The first image: where it lies on the screen, its flags, its own colour table and the first
// code size of its LZW data.
struct Frame {
  std::size_t left = 0, top = 0, width = 0, height = 0;
  BYTE flags = 0;
  BYTE local[256][3] = {};
  unsigned minimumCodeSize = 0;
};

// The signature, the screen descriptor and the global colour table.
Status ReadScreen(Cursor& c, Screen& s) {
  const BYTE* data = c.data;
  if (!data || c.size < 6 || std::memcmp(data, "GIF", 3) != 0) return UnknownImageFormat;
  if (std::memcmp(data + 3, "87a", 3) != 0 && std::memcmp(data + 3, "89a", 3) != 0) return UnknownImageFormat;
  c.at = 6;
  if (!c.Has(7)) return OutOfMemory;
  s.width = U16(data + 6);
  s.height = U16(data + 8);
  s.flags = data[10];
  s.background = data[11];
  c.at += 7;
  if (s.width == 0 || s.height == 0) return OutOfMemory;
  if (s.width * s.height > kMaxPixels) {
    NoteTooLarge();
    return OutOfMemory;
  }
  return ColourTable(c, s.flags, s.global) ? Ok : OutOfMemory;
}

// Passes over the extensions up to the first image's separator, which it reads; `transparent` is
// the transparent index of the last graphic-control extension that has one, else -1. False when
// the data ends, or holds the trailer or a stray byte, before any image.
bool SkipToImage(Cursor& c, int& transparent) {
  transparent = -1;
  for (;;) {
    if (!c.Has(1)) return false;
    const BYTE introducer = c.data[c.at++];
    if (introducer == kImage) return true;
    if (introducer != kExtension || !c.Has(1)) return false;
    const BYTE label = c.data[c.at++];
    if (label == kGraphicControl && c.Has(5) && c.data[c.at] == 4) {
      transparent = (c.data[c.at + 1] & 1) ? c.data[c.at + 4] : -1;
    }
    if (!SubBlocks(c, nullptr)) return false;
  }
}

// The image descriptor, the local colour table and the first code size, each checked.
Status ReadFrame(Cursor& c, const Screen& s, Frame& f) {
  const BYTE* data = c.data;
  if (!c.Has(9)) return OutOfMemory;
  f.left = U16(data + c.at);
  f.top = U16(data + c.at + 2);
  f.width = U16(data + c.at + 4);
  f.height = U16(data + c.at + 6);
  f.flags = data[c.at + 8];
  c.at += 9;
  if (!ColourTable(c, f.flags, f.local)) return OutOfMemory;
  if (!c.Has(1)) return OutOfMemory;
  f.minimumCodeSize = data[c.at++];
  if (f.minimumCodeSize < 2 || f.minimumCodeSize > 8) return OutOfMemory;
  // A frame is bounded like the screen.
  if (f.width == 0 || f.height == 0) return OutOfMemory;
  if (f.width * f.height > kMaxPixels) {
    NoteTooLarge();
    return OutOfMemory;
  }
  // The screen outside the frame is only background, which the file does not hold: a screen of
  // more than 4096 x 4096 pixels is taken only where the frame covers a sixty-fourth of it at the
  // least. Encoders make the screen the size of the picture, so no real file comes near, while a
  // few bytes declaring a screen of 2^28 pixels around a frame of one would cost a gigabyte.
  constexpr std::size_t kMostBackground = std::size_t{1} << 24;
  if (s.width * s.height > std::max(kMostBackground, f.width * f.height * 64)) {
    NoteTooLarge();
    return OutOfMemory;
  }
  return Ok;
}

// The screen row of each stored row in turn: interlaced rows are stored in four passes, every
// 8th row from 0, every 8th from 4, every 4th from 2, every 2nd from 1.
class RowOrder {
 public:
  RowOrder(bool interlaced, std::size_t height) : interlaced_(interlaced), height_(height) {}
  std::size_t Next(std::size_t stored) {
    if (!interlaced_) return stored;
    static constexpr std::size_t kPassStart[4] = {0, 4, 2, 1};
    static constexpr std::size_t kPassStep[4] = {8, 8, 4, 2};
    while (row_ >= height_ && pass_ < 3) {
      ++pass_;
      row_ = kPassStart[pass_];
    }
    const std::size_t row = row_;
    row_ += kPassStep[pass_];
    return row;
  }

 private:
  bool interlaced_;
  std::size_t height_;
  std::size_t pass_ = 0, row_ = 0;
};

// The screen's pixels from the frame's colour indexes. A transparent index gives the image an
// alpha channel; the screen outside the frame is then transparent, else the background colour of
// the global table.
void Compose(const Screen& s, const Frame& f, int transparent, const std::vector<BYTE>& indexes, DecodedImage& out) {
  const BYTE(*palette)[3] = (f.flags & 0x80) ? f.local : s.global;
  const bool alpha = transparent >= 0;
  const std::size_t each = alpha ? 4 : 3;
  out.pixels.assign(s.width * s.height * each, 0);
  if (!alpha && (s.flags & 0x80)) {
    for (std::size_t i = 0; i < s.width * s.height; ++i)
      for (int k = 0; k < 3; ++k) out.pixels[i * 3 + k] = s.global[s.background][2 - k];
  }
  RowOrder order(f.flags & 0x40, f.height);
  for (std::size_t stored = 0; stored < f.height; ++stored) {
    const std::size_t y = f.top + order.Next(stored);
    if (y >= s.height) continue;
    for (std::size_t x = 0; x < f.width && f.left + x < s.width; ++x) {
      const BYTE index = indexes[stored * f.width + x];
      BYTE* to = out.pixels.data() + (y * s.width + f.left + x) * each;
      to[0] = palette[index][2];
      to[1] = palette[index][1];
      to[2] = palette[index][0];
      if (alpha) to[3] = index == transparent ? 0 : 255;
    }
  }
  out.width = static_cast<UINT>(s.width);
  out.height = static_cast<UINT>(s.height);
  out.format = alpha ? PixelFormat32bppARGB : PixelFormat24bppRGB;
  out.orientation = 0;
}

}  // namespace

Status DecodeGif(const BYTE* data, std::size_t size, DecodedImage& out) {
  Cursor c{data, size};
  Screen screen;
  if (const Status s = ReadScreen(c, screen); s != Ok) return s;
  int transparent = -1;
  if (!SkipToImage(c, transparent)) return OutOfMemory;
  Frame frame;
  if (const Status s = ReadFrame(c, screen, frame); s != Ok) return s;
  try {
    std::vector<BYTE> stream;
    if (!SubBlocks(c, &stream)) return OutOfMemory;
    std::vector<BYTE> indexes;
    if (!Lzw(stream, frame.minimumCodeSize, frame.width * frame.height, indexes)) return OutOfMemory;
    Compose(screen, frame, transparent, indexes, out);
    return Ok;
  } catch (const std::bad_alloc&) {
    return OutOfMemory;
  }
}

}  // namespace kq::imaging::detail
