// Pixel surfaces: what windows, bitmaps and icons draw on, and the drawing operations the device
// contexts run on them. Pixels are 32-bit 0xAARRGGBB values (in memory blue, green, red, alpha,
// the layout of a 32-bit DIB). On a window's surface alpha 0 marks a pixel nothing has painted
// (a picture shows the parent there); every drawing operation writes alpha 0xFF.
//
// A surface is used by one thread at a time (its window's, or the thread drawing on a bitmap);
// nothing here locks.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/ui.h"

namespace kq::ui::detail {

struct Surface {
  int width = 0;
  int height = 0;
  bool bottomUp = false;  // memory rows run from the bottom (a DIB section with a positive height)
  std::vector<std::uint32_t> pixels;

  Surface() = default;
  Surface(int w, int h, bool fromBottom = false);
  // Row y counted from the top.
  std::uint32_t* Row(int y) { return pixels.data() + static_cast<std::size_t>(bottomUp ? height - 1 - y : y) * width; }
  const std::uint32_t* Row(int y) const {
    return pixels.data() + static_cast<std::size_t>(bottomUp ? height - 1 - y : y) * width;
  }
  bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
  // Keeps what fits of the old content at the top left; the rest is unpainted.
  void Resize(int w, int h);
};

constexpr std::uint32_t kOpaque = 0xFF000000u;
constexpr std::uint32_t PixelOf(COLORREF c) {
  return kOpaque | (static_cast<std::uint32_t>(GetRValue(c)) << 16) | (static_cast<std::uint32_t>(GetGValue(c)) << 8) |
         GetBValue(c);
}
constexpr COLORREF ColorOf(std::uint32_t p) {
  return RGB(static_cast<BYTE>(p >> 16), static_cast<BYTE>(p >> 8), static_cast<BYTE>(p));
}

// The rectangle cut to the surface (and to clip when given); empty when nothing is left.
RECT Clipped(const Surface& s, RECT r, const RECT* clip = nullptr);
void Fill(Surface& s, RECT r, std::uint32_t pixel, const RECT* clip = nullptr);
// XORs the colour bits (alpha stays opaque): DSTINVERT and focus rectangles.
void Invert(Surface& s, RECT r, const RECT* clip = nullptr);
void Frame(Surface& s, RECT r, int thickness, std::uint32_t pixel, const RECT* clip = nullptr);
void Plot(Surface& s, int x, int y, std::uint32_t pixel, const RECT* clip = nullptr);
// A line from (x0, y0) up to, not including, (x1, y1); style PS_DOT/PS_DASH leaves gaps.
void Line(Surface& s, int x0, int y0, int x1, int y1, int width, int style, std::uint32_t pixel,
          const RECT* clip = nullptr);
// The dotted frame of a focus rectangle, every other pixel inverted (drawing it twice removes it).
void FocusFrame(Surface& s, RECT r, const RECT* clip = nullptr);

// Raster operations of BitBlt/StretchBlt on one pixel (dst, src); the pattern is the brush's.
std::uint32_t Rop(DWORD rop, std::uint32_t dst, std::uint32_t src, std::uint32_t pattern);
bool RopUsesSource(DWORD rop);
// Copies (and scales, nearest pixel) src's rectangle onto dst's; alphaKey: source pixels with
// alpha 0 leave the destination alone (icons).
void Blit(Surface& dst, RECT to, const Surface& src, RECT from, DWORD rop, std::uint32_t pattern, bool alphaKey,
          const RECT* clip = nullptr);

// A DIB described by a BITMAPINFO and its bits: 1, 4, 8, 24 or 32 bits a pixel, uncompressed
// (BI_RGB; BI_BITFIELDS at 32 bits is read as blue, green, red). Reads are bounded by the bytes
// given: rows past the end read as black.
class DibReader {
 public:
  // info_size: bytes readable at info (header and colour table); bits_size: bytes at bits.
  DibReader(const BITMAPINFOHEADER& header, const RGBQUAD* colours, std::size_t colourCount, const BYTE* bits,
            std::size_t bitsSize);
  bool ok() const { return ok_; }
  int width() const { return width_; }
  int height() const { return height_; }
  bool bottomUp() const { return bottomUp_; }
  std::size_t stride() const { return stride_; }
  // The pixel at x of the memory row `row` (row 0 the first in memory).
  std::uint32_t At(int x, int row) const;

 private:
  bool ok_ = false;
  int width_ = 0, height_ = 0, bits_ = 0;
  bool bottomUp_ = true;
  std::size_t stride_ = 0;
  const RGBQUAD* colours_ = nullptr;
  std::size_t colourCount_ = 0;
  const BYTE* data_ = nullptr;
  std::size_t size_ = 0;
};

// A packed DIB (BITMAPINFOHEADER, colour table, bits) as a top-down opaque surface; rows: how
// many rows of the image to take (an icon's image is the top half of its height), -1 all.
// Null when the header cannot be read; missing pixel bytes read as black.
bool ReadPackedDib(const BYTE* data, std::size_t size, BITMAPINFOHEADER& header, Surface& out, int rows = -1);

// An icon image (an RT_ICON resource: a DIB whose height counts the image and its AND mask):
// the colours with alpha 0 where the icon is transparent (by its alpha channel when a 32-bit
// image has one, else by its mask). False when it cannot be read (PNG images are not read).
bool ReadIconImage(const BYTE* data, std::size_t size, Surface& out);

}  // namespace kq::ui::detail
