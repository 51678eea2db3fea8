// The preview colour renderer: curves, table corners, kernels and the bitmap.
#include "preview.h"

#include <gtest/gtest.h>

#include "viewer_test_util.h"

namespace kq::viewer::testing {
namespace {

const Rgb kWhite{255, 255, 255};
const Rgb kBlack{0, 0, 0};

Rgb Render(Kernel k, PixelInks in, Rgb bg, int set = 0, bool six = false, bool whiteOnly = false) {
  return RenderPixel(k, in, bg, set, six, whiteOnly);
}

PixelInks Inks(int c, int m, int y, int k, int w, int s4 = 0, int s5 = 0) {
  PixelInks p;
  p.c = c, p.m = m, p.y = y, p.k = k, p.w = w, p.s4 = s4, p.s5 = s5;
  return p;
}

TEST(PreviewConstants, ListedCurveEntriesBind) {
  using namespace detail;
  struct Case {
    const char* name;
    Curve curve;
    std::vector<std::pair<int, int>> entries;
  } cases[] = {
      {"S-C", kSC, {{0, 0}, {1, 6}, {5, 31}, {60, 247}, {63, 253}, {64, 255}}},
      {"S-M", kSM, {{2, 12}, {4, 24}, {61, 249}, {62, 251}}},
      {"S-Y", kSY, {{1, 9}, {4, 35}, {5, 43}, {60, 250}, {62, 253}, {63, 254}, {64, 255}}},
      {"S-K", kSK, {{1, 4}, {32, 128}, {60, 240}, {63, 252}, {64, 255}}},
      {"W", kW, {{1, 17}, {5, 71}, {61, 251}, {64, 255}}},
      {"N-C", kNC, {{4, 36}, {5, 45}, {64, 255}}},
      {"N-M", kNM, {{5, 49}, {64, 255}}},
      {"N-Y", kNY, {{3, 32}, {5, 50}, {64, 255}}},
      {"N-K", kNK, {{10, 40}, {64, 255}}},
      {"HN-C", kHNC, {{5, 57}, {64, 255}}},
      {"HN-M", kHNM, {{3, 36}, {64, 255}}},
      {"HN-Y", kHNY, {{4, 41}, {64, 255}}},
      {"HN-K", kHNK, {{1, 7}, {5, 34}, {64, 255}}},
      {"H-K", kHK, {{3, 7}, {5, 11}, {60, 214}, {62, 235}, {63, 246}, {64, 255}}},
      {"H1", kH1, {{3, 35}, {5, 57}, {64, 255}}},
      {"H2", kH2, {{1, 26}, {5, 103}, {64, 255}}},
      {"H3", kH3, {{5, 55}, {64, 255}}},
      {"W2", kW2, {{5, 106}, {60, 253}, {61, 253}, {62, 254}, {63, 255}, {64, 255}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int* curve = CurveTable(c.curve);
    for (auto [i, v] : c.entries) EXPECT_EQ(curve[i], v) << "entry " << i;
    for (int i = 1; i <= 64; ++i) EXPECT_LE(curve[i - 1], curve[i]) << "monotone at " << i;
  }
  const std::uint8_t* r = Remap();
  EXPECT_EQ(r[0], 0);
  EXPECT_EQ(r[16], 13);
  EXPECT_EQ(r[64], 59);
  EXPECT_EQ(r[79], 74);
  EXPECT_EQ(r[255], 255);
  for (int i = 1; i < 256; ++i) EXPECT_LE(r[i - 1], r[i]) << i;
}

TEST(PreviewConstants, TableCorners) {
  struct Case {
    int c, m, y;
    Rgb rgb;
  } cases[] = {
      {0, 0, 0, {255, 255, 255}}, {32, 0, 0, {75, 210, 255}}, {0, 32, 0, {250, 15, 255}}, {0, 0, 32, {255, 255, 42}},
      {16, 16, 16, {63, 63, 63}}, {32, 32, 0, {42, 0, 255}},  {32, 32, 32, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.c << "," << c.m << "," << c.y);
    EXPECT_EQ(detail::TableColour(c.c, c.m, c.y), c.rgb);
  }
}

TEST(PreviewPixel, KnownInksOverKnownBackgrounds) {
  const Rgb grey{100, 100, 100};
  struct Case {
    const char* name;
    Kernel kernel;
    PixelInks inks;
    Rgb bg;
    Rgb expected;
  } cases[] = {
      // Cyan over full white on a white background: the table's cyan corner.
      {"plain C=64 full white", Kernel::PlainStandard, Inks(64, 0, 0, 0, 64), kWhite, {75, 210, 255}},
      {"plain high C=64 full white", Kernel::PlainHigh, Inks(64, 0, 0, 0, 64), kWhite, {75, 210, 255}},
      // Black alone: k = 255 / 4 = 63, C, M and Y at 253, 253, 254 quantise to the black corner.
      {"plain K=64", Kernel::PlainStandard, Inks(0, 0, 0, 64, 64), kWhite, {0, 0, 0}},
      // Full white on black: W[64] = 255 everywhere.
      {"plain full white on black", Kernel::PlainStandard, Inks(0, 0, 0, 0, 64), kBlack, kWhite},
      {"white-aware full white on black", Kernel::WhiteAwareStandard, Inks(0, 0, 0, 0, 64), kBlack, kWhite},
      {"damped high full white on black", Kernel::WhiteAwareDampedHigh, Inks(0, 0, 0, 0, 64), kBlack, kWhite},
      // Nothing at all: the background unchanged, whatever the kernel.
      {"plain nothing", Kernel::PlainStandard, Inks(0, 0, 0, 0, 0), grey, grey},
      {"white-aware nothing", Kernel::WhiteAwareHigh, Inks(0, 0, 0, 0, 0), grey, grey},
      {"damped nothing", Kernel::WhiteAwareDampedHigh, Inks(0, 0, 0, 0, 0), grey, grey},
      {"no-white nothing", Kernel::NoWhiteStandard, Inks(0, 0, 0, 0, 0), grey, grey},
      {"no-white high nothing", Kernel::NoWhiteHigh, Inks(0, 0, 0, 0, 64), grey, grey},
      // Cyan without white: the plain kernel lays the table over the background
      // (75 + 100 - 255 -> 0, 210 - 155 = 55, 255 - 155 = 100); the white-aware one shows the
      // garment; the no-white one darkens the background by the table.
      {"plain C=64 no white on grey", Kernel::PlainStandard, Inks(64, 0, 0, 0, 0), grey, {0, 55, 100}},
      {"white-aware C=64 no white on grey", Kernel::WhiteAwareStandard, Inks(64, 0, 0, 0, 0), grey, grey},
      {"white-aware C=64 full white on black",
       Kernel::WhiteAwareStandard,
       Inks(64, 0, 0, 0, 64),
       kBlack,
       {75, 210, 255}},
      {"no-white C=64 on black", Kernel::NoWhiteStandard, Inks(64, 0, 0, 0, 0), kBlack, kBlack},
      {"no-white K=64 on black", Kernel::NoWhiteStandard, Inks(0, 0, 0, 64, 0), kBlack, kBlack},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Render(c.kernel, c.inks, c.bg), c.expected);
  }
}

TEST(PreviewPixel, WhiteOnlyViewShowsTheWhiteInk) {
  // In the white-only view colour inks are ignored: L(W[w]) over the background.
  for (Kernel k : {Kernel::PlainStandard, Kernel::WhiteAwareStandard, Kernel::WhiteAwareDampedStandard}) {
    SCOPED_TRACE(static_cast<int>(k));
    EXPECT_EQ(Render(k, Inks(64, 64, 0, 0, 64), kBlack, 0, false, true), kWhite);
    EXPECT_EQ(Render(k, Inks(64, 64, 0, 0, 0), Rgb{10, 20, 30}, 0, false, true), (Rgb{10, 20, 30}));
    // W[1] = 17: 10 + 17 * 245 / 255 = 26, 20 + 17 * 235 / 255 = 35, 30 + 17 * 225 / 255 = 45.
    EXPECT_EQ(Render(k, Inks(0, 0, 0, 0, 1), Rgb{10, 20, 30}, 0, false, true), (Rgb{26, 35, 45}));
  }
}

TEST(PreviewPixel, SpecialInksFoldIntoColour) {
  struct Case {
    const char* name;
    int set;
    PixelInks special;
    PixelInks equivalent;
  } cases[] = {
      // Set 2: a = 0.4 * 40 = 16 into C and Y.
      {"set 2 first ink", 2, Inks(0, 0, 0, 0, 64, 40, 0), Inks(16, 0, 16, 0, 64)},
      // Set 2: b = floor(64 * 0.8) = 51; M += 15.3, Y += 35.7.
      {"set 2 second ink", 2, Inks(0, 0, 0, 0, 64, 0, 64), Inks(0, 15, 35, 0, 64)},
      // Set 3: C += 0.03 * 64 = 1.92, Y += 64.
      {"set 3 first ink", 3, Inks(0, 0, 0, 0, 64, 64, 0), Inks(1, 0, 64, 0, 64)},
      // Set 3: M += 0.9 * 30 = 27, Y += 0.1 * 30 = 3, added to existing amounts.
      {"set 3 second ink", 3, Inks(5, 5, 5, 0, 64, 0, 30), Inks(5, 32, 8, 0, 64)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Render(Kernel::PlainStandard, c.special, kWhite, c.set, true),
              Render(Kernel::PlainStandard, c.equivalent, kWhite, c.set, true));
    // Only six-channel jobs with a known set carry special inks.
    PixelInks without = c.special;
    without.s4 = without.s5 = 0;
    const Rgb plain = Render(Kernel::PlainStandard, without, kBlack, c.set, true);
    EXPECT_EQ(Render(Kernel::PlainStandard, c.special, kBlack, c.set, false), plain);
    EXPECT_EQ(Render(Kernel::PlainStandard, c.special, kBlack, 0, true), plain);
    EXPECT_NE(Render(Kernel::PlainStandard, c.special, kBlack, c.set, true), plain);
  }
}

TEST(PreviewPixel, BlackDeepensEveryColour) {
  // k = S-K[32] / 4 = 32 is added to each colour's curve index.
  EXPECT_EQ(Render(Kernel::PlainStandard, Inks(32, 0, 0, 32, 64), kWhite),
            Render(Kernel::PlainStandard, Inks(64, 32, 32, 0, 64), kWhite));
  // A K amount above 64 takes k = 64: every colour full.
  EXPECT_EQ(Render(Kernel::PlainStandard, Inks(0, 0, 0, 65, 64), kWhite), kBlack);
}

TEST(PreviewPixel, DampedKernelsDiffer) {
  // Damping M and Y by 0.9 moves full magenta off the table's magenta corner.
  const Rgb plain = Render(Kernel::WhiteAwareStandard, Inks(0, 64, 0, 0, 64), kBlack);
  const Rgb damped = Render(Kernel::WhiteAwareDampedStandard, Inks(0, 64, 0, 0, 64), kBlack);
  EXPECT_EQ(plain, (Rgb{250, 15, 255}));
  EXPECT_NE(plain, damped);
  // The damped high-resolution kernel keeps the lightened base where the table is white.
  EXPECT_EQ(Render(Kernel::WhiteAwareDampedHigh, Inks(0, 0, 0, 0, 64), Rgb{0, 0, 255}), kWhite);
}

// ---- Whole bitmaps --------------------------------------------------------------------------

TEST(PreviewBitmapTest, RowStrideAndOrientation) {
  // 5 x 2 pixels: rows of 15 bytes padded to 16; row 0 is the bottom row.
  std::vector<std::uint16_t> colour(8 * 2 * 4, 0);
  std::vector<std::uint16_t> white(8 * 2, 64 * 256);
  colour[(1 * 8 + 3) * 4 + 0] = 16384;  // row 1, column 3: full cyan
  RenderSource s;
  s.width = 5;
  s.height = 2;
  s.stride = 8;
  s.colour = colour.data();
  s.white = white.data();
  s.kernel = Kernel::PlainStandard;
  PreviewBitmap bmp;
  ASSERT_TRUE(RenderPreview(s, ViewOptions{}, kWhite, bmp));
  EXPECT_EQ(bmp.header.biSize, 40u);
  EXPECT_EQ(bmp.header.biWidth, 5);
  EXPECT_EQ(bmp.header.biHeight, 2);
  EXPECT_EQ(bmp.header.biBitCount, 24);
  EXPECT_EQ(bmp.header.biSizeImage, 32u);
  EXPECT_EQ(PreviewBitmap::RowStride(5), 16u);
  ASSERT_EQ(bmp.pixels.size(), 32u);
  // Blue, green, red in memory.
  EXPECT_EQ(bmp.pixels[16 + 9], 255);
  EXPECT_EQ(bmp.pixels[16 + 10], 210);
  EXPECT_EQ(bmp.pixels[16 + 11], 75);
  std::uint8_t rgb[3];
  bmp.At(3, 0, rgb);
  EXPECT_EQ(rgb[0], 255);
  EXPECT_EQ(rgb[1], 255);
  EXPECT_EQ(rgb[2], 255);
  // Each plane can be switched off.
  ViewOptions noCyan;
  noCyan.inkMask &= ~0x01u;
  ASSERT_TRUE(RenderPreview(s, noCyan, kWhite, bmp));
  bmp.At(3, 1, rgb);
  EXPECT_EQ(rgb[0], 255);
  EXPECT_EQ(rgb[1], 255);
  // Without white on black, the white-aware kernel shows the garment.
  s.kernel = Kernel::WhiteAwareStandard;
  ViewOptions noWhite;
  noWhite.inkMask &= ~0x40u;
  ASSERT_TRUE(RenderPreview(s, noWhite, kBlack, bmp));
  bmp.At(3, 1, rgb);
  EXPECT_EQ(rgb[0], 0);
  EXPECT_EQ(rgb[1], 0);
  EXPECT_EQ(rgb[2], 0);
}

TEST(PreviewBitmapTest, PlaneValuesAboveTheCeilingAreCut) {
  // A sum of 65,535 reduces to 64, not to (65,535 + 128) / 256 = 256 (which would wrap).
  std::vector<std::uint16_t> colour(4, 0);
  std::vector<std::uint16_t> white(1, 65535);
  colour[3] = 65535;
  RenderSource s;
  s.width = s.height = s.stride = 1;
  s.colour = colour.data();
  s.white = white.data();
  s.kernel = Kernel::PlainStandard;
  PreviewBitmap bmp;
  ASSERT_TRUE(RenderPreview(s, ViewOptions{}, kWhite, bmp));
  std::uint8_t rgb[3];
  bmp.At(0, 0, rgb);
  EXPECT_EQ(rgb[0], 0);  // K = 64 over white = 64: black
}

using PreviewFile = ViewerFileTest;

std::string OneLayerJob(std::uint8_t flags, std::uint8_t blackBackground, bool withWhite, const Bytes& cyanRow) {
  Bytes settings(32, 0);
  settings[11] = blackBackground ? 0 : 1;
  StreamBuilder b;
  b.Sharp(0x2D, settings);
  GraphicsStartFields g;
  g.white = withWhite ? 1 : 0;
  GraphicsStart(b, g).Compress(0);
  for (int r = 0; r < 8; ++r) b.LineFeed(r).Raster(0x59, 0, 0, cyanRow);
  b.GraphicsEnd();
  return Job(b.str(), flags, 1, 1);
}

TEST_F(PreviewFile, ColourOnlyJobRendersOnWhite) {
  Loaded r = LoadStream(OneLayerJob(0x10, 0, false, {0xFF}));
  ASSERT_EQ(r.code, 0) << r.message;
  EXPECT_EQ(r.background, 0xFFFFFFu);
  PreviewBitmap bmp;
  ASSERT_TRUE(r.file->Render(0, ViewOptions{}, 0x000000, bmp));  // a black request is ignored
  std::uint8_t rgb[3];
  bmp.At(5, 0, rgb);  // no ink
  EXPECT_EQ(rgb[0], 255);
  EXPECT_EQ(rgb[1], 255);
  EXPECT_EQ(rgb[2], 255);
  bmp.At(0, 0, rgb);  // 8 full rows of cyan: 16,384 -> 64 -> a darker colour than white
  EXPECT_LT(rgb[0], 255);
  EXPECT_EQ(r.file->Render(5, ViewOptions{}, 0, bmp), false);
}

TEST_F(PreviewFile, WhiteJobOnABlackGarment) {
  // A white job with the black background setting: cyan without white under it is not seen
  // on the garment; with the plain kernel (no black background) it is laid over the colour.
  for (std::uint8_t black : {1, 0}) {
    SCOPED_TRACE(int(black));
    Loaded r = LoadStream(OneLayerJob(0x14, black, true, {0xFF}));
    ASSERT_EQ(r.code, 0) << r.message;
    PreviewBitmap bmp;
    ASSERT_TRUE(r.file->Render(0, ViewOptions{}, 0x646464, bmp));
    std::uint8_t rgb[3];
    bmp.At(0, r.file->Planes().Layers()[0].height - 1, rgb);  // the top row: nothing printed
    EXPECT_EQ(rgb[0], 100);
    bmp.At(0, 0, rgb);
    if (black) {
      EXPECT_EQ(rgb[0], 100);
      EXPECT_EQ(rgb[1], 100);
    } else {
      EXPECT_EQ(rgb[0], 0);
      EXPECT_EQ(rgb[1], 55);
      EXPECT_EQ(rgb[2], 100);
    }
  }
}

}  // namespace
}  // namespace kq::viewer::testing
