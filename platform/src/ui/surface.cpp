// Pixel surfaces and the drawing operations on them.
#include "surface.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace kq::ui::detail {

// Implements a 32-bit pixel buffer, the drawing operations on it, and the decoding of DIBs and
// icon images into it. Rectangle operations pass through Clipped before touching memory, and Row
// hides whether rows are stored top-down or bottom-up. Frame, wide lines and focus frames are
// built from Fill and Invert, while Blit combines pixels through Rop. ReadIconImage calls
// ReadPackedDib, which reads pixels through DibReader, and then clears alpha on transparent pixels
// so that Blit with alphaKey skips them. New pixels start at 0, meaning unpainted.
Surface::Surface(int w, int h, bool fromBottom)
    : width(std::max(w, 0)),
      height(std::max(h, 0)),
      bottomUp(fromBottom),
      pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0) {}

void Surface::Resize(int w, int h) {
  w = std::max(w, 0);
  h = std::max(h, 0);
  if (w == width && h == height) return;
  // The new buffer keeps the row direction, and copying goes row by row because the two widths
  // differ. Pointers obtained from Row before a resize are invalid afterwards.
  Surface next(w, h, bottomUp);
  int cw = std::min(w, width), ch = std::min(h, height);
  for (int y = 0; y < ch; ++y) std::memcpy(next.Row(y), Row(y), static_cast<std::size_t>(cw) * sizeof(std::uint32_t));
  *this = std::move(next);
}

RECT Clipped(const Surface& s, RECT r, const RECT* clip) {
  RECT out{std::max<LONG>(r.left, 0), std::max<LONG>(r.top, 0), std::min<LONG>(r.right, s.width),
           std::min<LONG>(r.bottom, s.height)};
  if (clip) {
    out.left = std::max(out.left, clip->left);
    out.top = std::max(out.top, clip->top);
    out.right = std::min(out.right, clip->right);
    out.bottom = std::min(out.bottom, clip->bottom);
  }
  // A rectangle with nothing left becomes all zeros, so callers' loops run zero times and never
  // form a row pointer outside the buffer. On a 10 by 10 surface, (8,8)-(20,20) becomes
  // (8,8)-(10,10), and (12,0)-(20,5) becomes empty.
  if (out.right <= out.left || out.bottom <= out.top) return RECT{0, 0, 0, 0};
  return out;
}

void Fill(Surface& s, RECT r, std::uint32_t pixel, const RECT* clip) {
  r = Clipped(s, r, clip);
  for (LONG y = r.top; y < r.bottom; ++y) std::fill(s.Row(y) + r.left, s.Row(y) + r.right, pixel);
}

void Invert(Surface& s, RECT r, const RECT* clip) {
  r = Clipped(s, r, clip);
  // Inverting twice restores the colour bits, but a pixel that had alpha 0 stays opaque.
  for (LONG y = r.top; y < r.bottom; ++y)
    for (LONG x = r.left; x < r.right; ++x) s.Row(y)[x] = (s.Row(y)[x] ^ 0x00FFFFFFu) | kOpaque;
}

void Frame(Surface& s, RECT r, int t, std::uint32_t pixel, const RECT* clip) {
  if (r.right <= r.left || r.bottom <= r.top) return;
  // Thickness is at least 1, and each edge is limited to the rectangle, so a thickness beyond its
  // size fills it completely. The corners are written twice, which is harmless for a plain fill.
  t = std::max(1, t);
  Fill(s, RECT{r.left, r.top, r.right, std::min(r.top + t, r.bottom)}, pixel, clip);
  Fill(s, RECT{r.left, std::max(r.bottom - t, r.top), r.right, r.bottom}, pixel, clip);
  Fill(s, RECT{r.left, r.top, std::min(r.left + t, r.right), r.bottom}, pixel, clip);
  Fill(s, RECT{std::max(r.right - t, r.left), r.top, r.right, r.bottom}, pixel, clip);
}

void Plot(Surface& s, int x, int y, std::uint32_t pixel, const RECT* clip) {
  if (!s.Inside(x, y)) return;
  if (clip && (x < clip->left || x >= clip->right || y < clip->top || y >= clip->bottom)) return;
  s.Row(y)[x] = pixel;
}

// Bresenham's algorithm: err tracks the distance from the ideal line, and one step may move x, y
// or both. From (0,0) to (3,1) it draws (0,0), (1,0) and (2,1), then stops at the excluded end
// point. Equal end points draw nothing.
void Line(Surface& s, int x0, int y0, int x1, int y1, int width, int style, std::uint32_t pixel, const RECT* clip) {
  int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
  int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  int err = dx + dy;
  int half = std::max(width, 1) / 2;
  for (int step = 0; x0 != x1 || y0 != y1; ++step) {
    // The pattern counts steps along the line, not pixels of width: dots alternate on and off,
    // dashes are six steps on and three off.
    bool on = style == PS_DOT ? step % 2 == 0 : style == PS_DASH ? step % 9 < 6 : true;
    if (on) {
      if (width <= 1)
        Plot(s, x0, y0, pixel, clip);
      else
        Fill(s, RECT{x0 - half, y0 - half, x0 - half + width, y0 - half + width}, pixel, clip);
    }
    int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y0 += sy;
    }
  }
}

void FocusFrame(Surface& s, RECT r, const RECT* clip) {
  // Parity of x + y picks the pixels, so the dots depend on surface coordinates and a second call
  // with the same rectangle hits the same ones.
  auto flip = [&](LONG x, LONG y) {
    if (((x + y) & 1) == 0) Invert(s, RECT{x, y, x + 1, y + 1}, clip);
  };
  for (LONG x = r.left; x < r.right; ++x) {
    flip(x, r.top);
    // Each pixel must be flipped just once, since a second flip would undo the first. Hence this
    // test for a one-row rectangle, the one for a single column below, and side loops that leave
    // out the corners.
    if (r.bottom - 1 > r.top) flip(x, r.bottom - 1);
  }
  for (LONG y = r.top + 1; y < r.bottom - 1; ++y) {
    flip(r.left, y);
    if (r.right - 1 > r.left) flip(r.right - 1, y);
  }
}

// Blit uses this to decide whether src is read at all; pattern and destination operations work
// even with an empty source rectangle.
bool RopUsesSource(DWORD rop) { return rop == SRCCOPY || rop == SRCPAINT || rop == SRCAND || rop == SRCINVERT; }

std::uint32_t Rop(DWORD rop, std::uint32_t dst, std::uint32_t src, std::uint32_t pattern) {
  switch (rop) {
    case SRCPAINT: return (dst | src) | kOpaque;
    case SRCAND: return (dst & src) | kOpaque;
    case SRCINVERT: return (dst ^ src) | kOpaque;
    // The pattern is stored as given, without forcing alpha, so the caller must supply an opaque
    // one.
    case PATCOPY: return pattern;
    case DSTINVERT: return (dst ^ 0x00FFFFFFu) | kOpaque;
    case BLACKNESS: return kOpaque;
    case WHITENESS: return 0xFFFFFFFFu;
    default: return src | kOpaque;  // SRCCOPY and the operations no program here uses
  }
}

void Blit(Surface& dst, RECT to, const Surface& src, RECT from, DWORD rop, std::uint32_t pattern, bool alphaKey,
          const RECT* clip) {
  int tw = to.right - to.left, th = to.bottom - to.top;
  int fw = from.right - from.left, fh = from.bottom - from.top;
  if (tw <= 0 || th <= 0) return;
  bool source = RopUsesSource(rop);
  if (source && (fw <= 0 || fh <= 0)) return;
  // The same surface on both sides: read from a copy.
  const Surface* from_ = &src;
  Surface copy;
  // Writing in place could overwrite pixels that later rows or columns still need to read.
  if (source && &src == &dst) {
    copy = src;
    from_ = &copy;
  }
  RECT r = Clipped(dst, to, clip);
  for (LONG y = r.top; y < r.bottom; ++y) {
    std::uint32_t* out = dst.Row(y);
    // Offsets count from to.top, not from the clipped r.top, so clipping hides part of the image
    // without shifting it. Stretching 2 rows to 4 reads source rows 0, 0, 1, 1. The 64-bit product
    // avoids overflow.
    int sy = from.top + static_cast<int>((static_cast<long long>(y - to.top) * fh) / th);
    bool rowInside = sy >= 0 && sy < from_->height;
    for (LONG x = r.left; x < r.right; ++x) {
      std::uint32_t s = 0;
      if (source) {
        int sx = from.left + static_cast<int>((static_cast<long long>(x - to.left) * fw) / tw);
        if (!rowInside || sx < 0 || sx >= from_->width) continue;  // outside the source: left alone
        s = from_->Row(sy)[sx];
        // Tested before Rop, because most operations force alpha to opaque and the key would be
        // lost.
        if (alphaKey && (s >> 24) == 0) continue;
      }
      out[x] = Rop(rop, out[x], s, pattern);
    }
  }
}

// ---- DIBs ----------------------------------------------------------------------------------------

DibReader::DibReader(const BITMAPINFOHEADER& h, const RGBQUAD* colours, std::size_t colourCount, const BYTE* bits,
                     std::size_t bitsSize)
    : colours_(colours), colourCount_(colourCount), data_(bits), size_(bits ? bitsSize : 0) {
  // INT32_MIN has no positive counterpart, so it must be refused before std::abs is applied. Any
  // early return leaves ok_ false, and At then gives opaque black.
  if (h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN) return;
  if (h.biCompression != BI_RGB && !(h.biCompression == BI_BITFIELDS && h.biBitCount == 32)) return;
  if (h.biBitCount != 1 && h.biBitCount != 4 && h.biBitCount != 8 && h.biBitCount != 24 && h.biBitCount != 32) return;
  // A size no window could show is refused rather than allocated.
  if (h.biWidth > 32768 || std::abs(h.biHeight) > 32768) return;
  width_ = h.biWidth;
  height_ = std::abs(h.biHeight);
  bottomUp_ = h.biHeight > 0;
  bits_ = h.biBitCount;
  // Rows are padded to a multiple of 4 bytes: 5 pixels at 24 bits are 120 bits, which round up to
  // 128 bits, or 16 bytes.
  stride_ = ((static_cast<std::size_t>(width_) * static_cast<std::size_t>(bits_) + 31) / 32) * 4;
  ok_ = true;
}

std::uint32_t DibReader::At(int x, int row) const {
  if (!ok_ || x < 0 || x >= width_ || row < 0 || row >= height_) return kOpaque;
  std::size_t base = static_cast<std::size_t>(row) * stride_;
  // Returns -1 past the end of the data, which no real byte can equal; the callers turn it into
  // black.
  auto byteAt = [&](std::size_t i) -> int { return base + i < size_ ? data_[base + i] : -1; };
  auto palette = [&](int index) -> std::uint32_t {
    if (index < 0 || static_cast<std::size_t>(index) >= colourCount_ || !colours_) return kOpaque;
    const RGBQUAD& q = colours_[index];
    return kOpaque | (static_cast<std::uint32_t>(q.rgbRed) << 16) | (static_cast<std::uint32_t>(q.rgbGreen) << 8) |
           q.rgbBlue;
  };
  switch (bits_) {
    case 1: {
      int b = byteAt(static_cast<std::size_t>(x) / 8);
      // The leftmost pixel is the highest bit: x = 10 reads byte 1 and shifts right by 5.
      return b < 0 ? kOpaque : palette((b >> (7 - x % 8)) & 1);
    }
    case 4: {
      int b = byteAt(static_cast<std::size_t>(x) / 2);
      // Even x takes the high four bits, odd x the low four.
      return b < 0 ? kOpaque : palette(x % 2 ? (b & 0x0F) : (b >> 4));
    }
    case 8: {
      int b = byteAt(static_cast<std::size_t>(x));
      return b < 0 ? kOpaque : palette(b);
    }
    case 24: {
      std::size_t i = static_cast<std::size_t>(x) * 3;
      int b = byteAt(i), g = byteAt(i + 1), r = byteAt(i + 2);
      // Red is the last of the three bytes, so if it is present, blue and green are too.
      if (r < 0) return kOpaque;
      return kOpaque | (static_cast<std::uint32_t>(r) << 16) | (static_cast<std::uint32_t>(g) << 8) |
             static_cast<std::uint32_t>(b);
    }
    default: {
      std::size_t i = static_cast<std::size_t>(x) * 4;
      int b = byteAt(i), g = byteAt(i + 1), r = byteAt(i + 2);
      if (r < 0) return kOpaque;
      return kOpaque | (static_cast<std::uint32_t>(r) << 16) | (static_cast<std::uint32_t>(g) << 8) |
             static_cast<std::uint32_t>(b);
    }
  }
}

bool ReadPackedDib(const BYTE* data, std::size_t size, BITMAPINFOHEADER& h, Surface& out, int rows) {
  if (!data || size < sizeof(BITMAPINFOHEADER)) return false;
  std::memcpy(&h, data, sizeof h);
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biSize > size) return false;
  std::size_t offset = h.biSize;
  std::size_t colours = 0;
  if (h.biBitCount <= 8) colours = h.biClrUsed ? h.biClrUsed : (std::size_t{1} << h.biBitCount);
  if (h.biCompression == BI_BITFIELDS) offset += 12;
  std::vector<RGBQUAD> table(std::min<std::size_t>(colours, 256));
  std::size_t have = offset < size ? (size - offset) / sizeof(RGBQUAD) : 0;
  // A truncated colour table keeps only its complete entries; indices past them read as black.
  std::size_t take = std::min(table.size(), have);
  if (take) std::memcpy(table.data(), data + offset, take * sizeof(RGBQUAD));
  table.resize(take);
  // Skips the declared number of colours, not the number loaded, since the pixel bits follow the
  // full table.
  offset += colours * sizeof(RGBQUAD);
  const BYTE* bits = offset < size ? data + offset : nullptr;
  DibReader dib(h, table.data(), table.size(), bits, offset < size ? size - offset : 0);
  if (!dib.ok()) return false;
  int height = rows < 0 ? dib.height() : std::min(rows, dib.height());
  out = Surface(dib.width(), height);
  for (int y = 0; y < height; ++y) {
    // Image row y from the top.
    int row = dib.bottomUp() ? dib.height() - 1 - y : y;
    // With a DIB height of 64 and rows = 32, the top image row is stored row 31, not 63; rows 32
    // to 63 hold the icon's mask.
    if (rows >= 0 && dib.bottomUp()) row = height - 1 - y;  // the image half is the rows stored first
    for (int x = 0; x < dib.width(); ++x) out.Row(y)[x] = dib.At(x, row);
  }
  return true;
}

bool ReadIconImage(const BYTE* data, std::size_t size, Surface& out) {
  BITMAPINFOHEADER h{};
  if (!data || size < sizeof h) return false;
  std::memcpy(&h, data, sizeof h);
  // The height covers image and mask, so it must be even; it must be positive because the row
  // arithmetic below assumes bottom-up storage.
  if (h.biHeight <= 0 || h.biHeight % 2 || h.biWidth <= 0) return false;
  const int rows = h.biHeight / 2;
  if (!ReadPackedDib(data, size, h, out, rows)) return false;
  std::size_t offset = h.biSize + (h.biCompression == BI_BITFIELDS ? 12 : 0);
  if (h.biBitCount <= 8) offset += (h.biClrUsed ? h.biClrUsed : (std::size_t{1} << h.biBitCount)) * sizeof(RGBQUAD);
  const std::size_t stride = ((static_cast<std::size_t>(h.biWidth) * h.biBitCount + 31) / 32) * 4;
  // The mask follows the colour rows and has its own 1-bit stride. For a 32 by 32 icon at 32 bits
  // with a 40-byte header, it starts at 40 + 128 * 32 = 4136.
  const std::size_t maskAt = offset + stride * static_cast<std::size_t>(rows);
  const std::size_t maskStride = ((static_cast<std::size_t>(h.biWidth) + 31) / 32) * 4;
  auto byte = [&](std::size_t at) -> int { return at < size ? data[at] : -1; };
  // Rows are stored bottom-up: image row y is stored row rows - 1 - y.
  bool alpha = false;
  // One nonzero alpha byte is enough to treat the channel as used; if all are zero, the mask
  // decides instead.
  if (h.biBitCount == 32)
    for (int y = 0; y < rows && !alpha; ++y)
      for (int x = 0; x < h.biWidth && !alpha; ++x)
        alpha =
            byte(offset + static_cast<std::size_t>(rows - 1 - y) * stride + static_cast<std::size_t>(x) * 4 + 3) > 0;
  for (int y = 0; y < rows; ++y) {
    std::uint32_t* row = out.Row(y);
    const std::size_t stored = static_cast<std::size_t>(rows - 1 - y);
    for (int x = 0; x < h.biWidth; ++x) {
      bool clear;
      if (alpha) {
        // Alpha is reduced to on or off: 127 is transparent, 128 opaque. A missing byte gives -1
        // and counts as transparent.
        clear = byte(offset + stored * stride + static_cast<std::size_t>(x) * 4 + 3) < 128;
      } else {
        int m = byte(maskAt + stored * maskStride + static_cast<std::size_t>(x) / 8);
        // A set mask bit means transparent, highest bit first. A missing mask byte leaves the
        // pixel opaque.
        clear = m > 0 && (m & (0x80 >> (x % 8)));
      }
      if (clear) row[x] &= 0x00FFFFFFu;
    }
  }
  return true;
}

}  // namespace kq::ui::detail
