// The preview colour renderer: one layer's ink densities become the colours the operator sees.
// C, M, Y and K (and the two special inks, folded into them) go through tone curves and a
// 33 x 33 x 33 colour table; the white ink is laid under them over the background (garment)
// colour. The kernel is chosen once per bitmap; the pixel loop has no decisions of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/win.h"

namespace kq::viewer {

// A plain in-memory device-independent bitmap: 24 bits a pixel (blue, green, red), rows
// bottom-up, each row padded to a multiple of 4 bytes.
struct PreviewBitmap {
  BITMAPINFOHEADER header{};
  std::vector<std::uint8_t> pixels;

  static std::size_t RowStride(int width) { return (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4; }
  int Width() const { return header.biWidth; }
  int Height() const { return header.biHeight; }
  // Pixel (x, y), y counted from the first (bottom) row, as R, G, B.
  void At(int x, int y, std::uint8_t rgb[3]) const;
  // Sizes the bitmap and its header; false when the memory is not there.
  bool Resize(int width, int height);
};

enum class Kernel {
  PlainStandard,
  PlainHigh,
  WhiteAwareStandard,
  WhiteAwareDampedStandard,
  WhiteAwareHigh,
  WhiteAwareDampedHigh,
  NoWhiteStandard,
  NoWhiteHigh,
};

// The view options of the dialog.
struct ViewOptions {
  bool whiteOnly = false;    // show the white ink alone
  bool specialOnly = false;  // hide C, M, Y and K of a job with special inks
  // Planes shown: bits 0-5 colour channels C, M, Y, K, first and second special ink; bit 6 white.
  unsigned inkMask = 0x7F;
};

// One pixel's inks as 0-64 amounts (the planes reduced to bytes).
struct PixelInks {
  int c = 0, m = 0, y = 0, k = 0, s4 = 0, s5 = 0;
  int w = 0;
};

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

// The colour of one pixel. sixChannels folds the special inks of set 2 or 3 into C, M and Y.
Rgb RenderPixel(Kernel kernel, const PixelInks& inks, Rgb background, int specialSet, bool sixChannels, bool whiteOnly);

// A layer's planes as the renderer takes them.
struct RenderSource {
  int width = 0, height = 0, stride = 0, channels = 4;
  const std::uint16_t* colour = nullptr;  // (row * stride + column) * channels + channel
  const std::uint16_t* white = nullptr;   // row * stride + column, or null
  Kernel kernel = Kernel::NoWhiteStandard;
  int specialSet = 0;
};

// Fills the bitmap (sized to the source) from the planes; false when the bitmap cannot be made.
bool RenderPreview(const RenderSource& source, const ViewOptions& view, Rgb background, PreviewBitmap& out);

// Constant data of the renderer, visible for the tests: 65-entry curves and the colour table.
namespace detail {
enum Curve { kSC, kSM, kSY, kSK, kW, kNC, kNM, kNY, kNK, kHNC, kHNM, kHNY, kHNK, kHK, kH1, kH2, kH3, kW2, kCurveCount };
const int* CurveTable(Curve curve);  // 65 entries
const std::uint8_t* Remap();         // 256 entries
// The table's R, G, B at quantised amounts (0-32 each).
Rgb TableColour(int qc, int qm, int qy);
}  // namespace detail

}  // namespace kq::viewer
