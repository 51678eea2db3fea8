// The converter on photographs and bitmaps: a JPEG file is turned by its EXIF orientation and
// saved opaque (its format has no alpha), a BMP file likewise keeps every pixel opaque; a GIF
// file with a transparent colour and a TIFF file with an alpha sample have their white made
// transparent.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "converter.h"
#include "testkit/giffile.h"
#include "testkit/hostroot.h"
#include "testkit/jpegfile.h"
#include "testkit/pngfile.h"
#include "testkit/tifffile.h"

namespace {

// Six flat 8 x 8 blocks, numbered row by row in a 3 x 2 grid; JPEG keeps flat blocks close.
constexpr std::uint8_t kBlocks[6][3] = {{200, 20, 20},  {20, 200, 20},  {20, 20, 200},
                                        {200, 200, 20}, {20, 200, 200}, {200, 20, 200}};

kq::testkit::JpegPicture Photograph(std::optional<int> orientation) {
  kq::testkit::JpegPicture p;
  p.width = 24;
  p.height = 16;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 24; ++x)
      for (int c = 0; c < 3; ++c) p.samples.push_back(kBlocks[(y / 8) * 3 + x / 8][c]);
  p.orientation = orientation;
  return p;
}

class Formats : public ::testing::Test {
 protected:
  kq::testkit::TempHostRoot root;
};

TEST_F(Formats, APhotographIsTurnedByItsOrientationAndStaysOpaque) {
  // Each row: the tag, the output grid (columns x rows of blocks) and its blocks row by row.
  const struct {
    std::optional<int> tag;
    int columns, rows;
    std::vector<int> blocks;
  } cases[] = {
      {std::nullopt, 3, 2, {0, 1, 2, 3, 4, 5}},
      {1, 3, 2, {0, 1, 2, 3, 4, 5}},
      {2, 3, 2, {2, 1, 0, 5, 4, 3}},
      {3, 3, 2, {5, 4, 3, 2, 1, 0}},
      {4, 3, 2, {3, 4, 5, 0, 1, 2}},
      {5, 2, 3, {0, 3, 1, 4, 2, 5}},
      {6, 2, 3, {3, 0, 4, 1, 5, 2}},
      {7, 2, 3, {5, 2, 4, 1, 3, 0}},
      {8, 2, 3, {2, 5, 1, 4, 0, 3}},
      {9, 3, 2, {0, 1, 2, 3, 4, 5}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tag.value_or(0));
    kq::testkit::WriteJpeg(root.path() / "photo.jpg", Photograph(c.tag));
    ASSERT_EQ(alphamaker::ConvertWhiteToTransparent(u"C:\\photo.jpg", u"C:\\photo.jpg_out.png"), 0);
    const auto out = kq::testkit::ReadPng(root.path() / "photo.jpg_out.png");
    ASSERT_TRUE(out.has_value());
    EXPECT_FALSE(out->alpha) << "a JPEG picture has no alpha channel to make transparent";
    ASSERT_EQ(out->width, c.columns * 8);
    ASSERT_EQ(out->height, c.rows * 8);
    for (int i = 0; i < c.columns * c.rows; ++i) {
      const std::uint32_t px = out->Rgba((i % c.columns) * 8 + 4, (i / c.columns) * 8 + 4);
      for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(static_cast<int>((px >> (24 - 8 * k)) & 0xFF), kBlocks[c.blocks[i]][k], 8) << "block " << i;
    }
  }
}

TEST_F(Formats, ABitmapIsSavedWithItsPixelsOpaque) {
  // A 24-bit bottom-up BMP of 2 x 1 pixels: white, then (red 1, green 2, blue 3).
  const unsigned char file[] = {'B', 'M', 62, 0, 0, 0, 0, 0,  0, 0, 54, 0, 0,   0,   40,  0, 0, 0, 2, 0, 0,
                                0,   1,   0,  0, 0, 1, 0, 24, 0, 0, 0,  0, 0,   8,   0,   0, 0, 0, 0, 0, 0,
                                0,   0,   0,  0, 0, 0, 0, 0,  0, 0, 0,  0, 255, 255, 255, 3, 2, 1, 0, 0};
  root.WriteFile("art/logo.bmp", std::string(reinterpret_cast<const char*>(file), sizeof file));
  ASSERT_EQ(alphamaker::ConvertWhiteToTransparent(u"C:\\art\\logo.bmp", u"C:\\art\\logo.bmp_out.png"), 0);
  const auto out = kq::testkit::ReadPng(root.path() / "art/logo.bmp_out.png");
  ASSERT_TRUE(out.has_value());
  EXPECT_FALSE(out->alpha);
  EXPECT_EQ(out->Rgba(0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(out->Rgba(1, 0), 0x010203FFu);
}

TEST_F(Formats, AGifAndATiffWithAlphaHaveTheirWhiteMadeTransparent) {
  // GIF: 3 x 1 pixels of the entries white, (1, 2, 3) and (9, 9, 9), the last one transparent.
  const std::string table = std::string("\xFF\xFF\xFF\x01\x02\x03\x09\x09\x09\x00\x00\x00", 12);
  root.WriteFile("art/logo.gif", kq::testkit::GifBytes({"89a", 3, 1, table, 0, 2, 0, 0, 3, 1, "", false, 2,
                                                        kq::testkit::LiteralLzw(2, {0, 1, 2})}));
  // TIFF: 2 x 1 opaque pixels, white and (1, 2, 3).
  kq::testkit::WriteTiff(root.path() / "art/logo.tif",
                         {2, 1, true, {255, 255, 255, 255, 1, 2, 3, 255}, std::nullopt, false, false});
  const struct {
    const char16_t* in;
    const char16_t* out;
    const char* written;
    std::vector<std::uint32_t> pixels;  // red, green, blue, alpha
  } cases[] = {
      {u"C:\\art\\logo.gif",
       u"C:\\art\\logo.gif_out.png",
       "art/logo.gif_out.png",
       {0xFFFFFF00, 0x010203FF, 0x09090900}},
      {u"C:\\art\\logo.tif", u"C:\\art\\logo.tif_out.png", "art/logo.tif_out.png", {0xFFFFFF00, 0x010203FF}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.written);
    ASSERT_EQ(alphamaker::ConvertWhiteToTransparent(c.in, c.out), 0);
    const auto out = kq::testkit::ReadPng(root.path() / c.written);
    ASSERT_TRUE(out.has_value());
    EXPECT_TRUE(out->alpha);
    ASSERT_EQ(out->width, static_cast<int>(c.pixels.size()));
    ASSERT_EQ(out->height, 1);
    for (std::size_t x = 0; x < c.pixels.size(); ++x) EXPECT_EQ(out->Rgba(static_cast<int>(x), 0), c.pixels[x]) << x;
  }
}

}  // namespace
