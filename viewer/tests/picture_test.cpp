// A whole preview for a person to look at: four ink ramps over a white half and a black
// garment. Set KQ_VIEWER_PNG_DIR to get the PNGs.
#include <gtest/gtest.h>

#include "png_writer.h"
#include "viewer_test_util.h"

namespace kq::viewer::testing {
namespace {

using Picture = ViewerFileTest;

// A 2-bit byte whose four dot values sum to s (0-12).
std::uint8_t DotsSumming(int s) {
  std::uint8_t b = 0;
  for (int f = 0; f < 4; ++f) {
    const int v = std::min(3, s);
    s -= v;
    b = static_cast<std::uint8_t>(b | (v << (2 * f)));
  }
  return b;
}

TEST_F(Picture, InkRampsOverWhiteOnAGarment) {
  constexpr int kRowBytes = 300, kRasterRows = 1200;
  Bytes settings(32, 0);  // byte 11 = 0: black garment, white-aware kernel
  StreamBuilder b;
  b.Sharp(0x2D, settings);
  GraphicsStartFields g;
  g.white = 1;
  g.modes = 5;
  g.direction = 0;
  GraphicsStart(b, g).Compress(0);
  Bytes ramp(kRowBytes), white(kRowBytes, 0);
  for (int c = 0; c < kRowBytes; ++c) ramp[static_cast<std::size_t>(c)] = DotsSumming(c * 13 / kRowBytes);
  for (int c = 0; c < kRowBytes / 2; ++c) white[static_cast<std::size_t>(c)] = 0xFF;
  const std::uint16_t bands[4] = {0x59, 0x5A, 0x58, 0x57};  // C, M, Y, K from the top
  for (int r = 0; r < kRasterRows; ++r) {
    b.LineFeed(r).Raster(bands[r * 4 / kRasterRows], 0, 0, ramp).Raster(0x63, 0, 0, white);
  }
  b.GraphicsEnd();
  Loaded r = LoadStream(Job(b.str(), 0x14, 1, 1));
  ASSERT_EQ(r.code, 0) << r.message;
  PreviewBitmap bmp;
  ASSERT_TRUE(r.file->Render(0, ViewOptions{}, 0x402010, bmp));
  ASSERT_EQ(bmp.Width(), kRowBytes);
  ASSERT_EQ(bmp.Height(), kRasterRows / 8);
  MaybeWritePng(bmp, "ink_ramps");

  // The cyan band (the top quarter, the last bitmap rows) over the white half: more cyan, less
  // red; beyond the white half the garment shows.
  const int y = bmp.Height() - 10;
  std::uint8_t prev[3], px[3];
  bmp.At(0, y, prev);
  EXPECT_EQ(prev[0], 255);
  EXPECT_EQ(prev[1], 255);
  EXPECT_EQ(prev[2], 255);
  for (int x = 1; x < kRowBytes / 2; ++x) {
    bmp.At(x, y, px);
    EXPECT_LE(px[0], prev[0]) << x;
    std::copy(px, px + 3, prev);
  }
  EXPECT_LT(prev[0], 150);
  bmp.At(kRowBytes - 1, y, px);
  EXPECT_EQ(px[0], 0x10);
  EXPECT_EQ(px[1], 0x20);
  EXPECT_EQ(px[2], 0x40);

  const std::string png = EncodePng(bmp);
  ASSERT_GT(png.size(), 8u);
  EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1A\n", 8));

  // The white-only view of the same layer: white where the white ink is, garment elsewhere.
  ViewOptions whiteOnly;
  whiteOnly.whiteOnly = true;
  ASSERT_TRUE(r.file->Render(0, whiteOnly, 0x402010, bmp));
  MaybeWritePng(bmp, "ink_ramps_white_only");
  bmp.At(kRowBytes / 4, y, px);
  EXPECT_EQ(px[0], 255);
  bmp.At(kRowBytes - 1, y, px);
  EXPECT_EQ(px[0], 0x10);
}

}  // namespace
}  // namespace kq::viewer::testing
