// The user's image: read upright with its resolution, and resampled onto the page's bands with
// the weights worked out by hand.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "image.h"
#include "testkit/hostroot.h"
#include "testkit/jpegfile.h"
#include "testkit/pngfile.h"

namespace {

using kqprint::PageDrawer;

TEST(KqprintResampling, TheTentsWeightsAddUpToOneAndReachPastTheEdgesOnlyToTheEdgePixel) {
  const struct {
    const char* name;
    int source, output;
    std::vector<std::vector<std::pair<int, int>>> taps;  // per output pixel: (source pixel, weight in 1/4096)
  } cases[] = {
      {"the same size", 3, 3, {{{0, 4096}}, {{1, 4096}}, {{2, 4096}}}},
      // Twice the size: the centres of output pixels 0-3 lie at source -0.25, 0.25, 0.75, 1.25.
      {"twice the size", 2, 4, {{{0, 4096}}, {{0, 3072}, {1, 1024}}, {{0, 1024}, {1, 3072}}, {{1, 4096}}}},
      // Half the size: the tent is two source pixels wide each way, around 0.5 and 2.5.
      {"half the size", 4, 2, {{{0, 2048}, {1, 1536}, {2, 512}}, {{1, 512}, {2, 1536}, {3, 2048}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const PageDrawer::Taps t = PageDrawer::MakeTaps(c.source, c.output);
    ASSERT_EQ(t.start.size(), c.taps.size() + 1);
    for (std::size_t o = 0; o < c.taps.size(); ++o) {
      std::vector<std::pair<int, int>> got;
      for (int k = t.start[o]; k < t.start[o + 1]; ++k) got.emplace_back(t.index[k], t.weight[k]);
      EXPECT_EQ(got, c.taps[o]) << "output pixel " << o;
    }
  }
}

TEST(KqprintResampling, ABandGetsTheImageMixedAtItsPlaceAndKeepsTheBlankPageAroundIt) {
  // Two pixels, black and (200, 100, 40), drawn 4 wide and 1 long at column 1 of a 6-pixel
  // row: the weights of "twice the size" across, one row down.
  kqprint::LoadedImage image;
  image.width = 2;
  image.height = 1;
  image.pixels = {0, 0, 0, 200, 100, 40};
  kqprint::Placement place;
  place.x = 1;
  place.y = 3;
  place.width = 4;
  place.height = 1;
  PageDrawer drawer(image, place, false);
  constexpr std::size_t kStride = std::size_t{6} * 3;
  std::vector<std::uint8_t> band(kStride * 2, 0xFF);
  drawer.Draw(2, 2, band.data(), kStride);  // rows 2 and 3 of the page
  const std::vector<std::uint8_t> blank(kStride, 0xFF);
  EXPECT_EQ(std::vector<std::uint8_t>(band.begin(), band.begin() + 18), blank) << "row 2 is above the image";
  const std::vector<std::uint8_t> row3 = {255, 255, 255, 0, 0, 0, 50, 25, 10, 150, 75, 30, 200, 100, 40, 255, 255, 255};
  EXPECT_EQ(std::vector<std::uint8_t>(band.begin() + 18, band.end()), row3);
}

TEST(KqprintResampling, TransparencyMixesNoColourOfTransparentPixelsAndComposesOverWhite) {
  // Opaque red beside transparent blue (held premultiplied: no colour), drawn twice as wide.
  kqprint::LoadedImage image;
  image.width = 2;
  image.height = 1;
  image.alpha = true;
  image.pixels = {255, 0, 0, 255, 0, 0, 0, 0};
  kqprint::Placement place;
  place.width = 4;
  place.height = 1;
  {
    PageDrawer drawer(image, place, true);
    std::vector<std::uint8_t> band(std::size_t{4} * 4, 0);
    drawer.Draw(0, 1, band.data(), 16);
    EXPECT_EQ(band, (std::vector<std::uint8_t>{255, 0, 0, 255, 255, 0, 0, 191, 255, 0, 0, 64, 0, 0, 0, 0}));
  }
  {
    PageDrawer drawer(image, place, false);
    std::vector<std::uint8_t> band(std::size_t{4} * 3, 0xFF);
    drawer.Draw(0, 1, band.data(), 12);
    EXPECT_EQ(band, (std::vector<std::uint8_t>{255, 0, 0, 255, 64, 64, 255, 191, 191, 255, 255, 255}));
  }
}

class KqprintImages : public ::testing::Test {
 protected:
  std::string File(const char* name) const { return (root.path() / name).string(); }
  kq::testkit::TempHostRoot root;
  kqprint::ImagingSession imaging;
};

TEST_F(KqprintImages, AJpegIsTurnedUprightWithItsResolutionTurnedToo) {
  // Stored 16 x 8: red on the left, blue on the right, at 300 dpi across and 150 down. EXIF
  // orientation 6 asks for a quarter turn clockwise: 8 x 16, red on top, 150 dpi across.
  kq::testkit::JpegPicture jpeg;
  jpeg.width = 16;
  jpeg.height = 8;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x)
      jpeg.samples.insert(jpeg.samples.end(), {static_cast<std::uint8_t>(x < 8 ? 220 : 20), 20,
                                               static_cast<std::uint8_t>(x < 8 ? 20 : 220)});
  jpeg.orientation = 6;
  jpeg.jfifDensity = std::array<int, 3>{1, 300, 150};
  kq::testkit::WriteJpeg(File("turned.jpg"), jpeg);
  kqprint::LoadedImage image;
  std::string error;
  ASSERT_TRUE(kqprint::LoadImage(File("turned.jpg"), image, error)) << error;
  EXPECT_EQ(image.width, 8);
  EXPECT_EQ(image.height, 16);
  EXPECT_FALSE(image.alpha);
  EXPECT_DOUBLE_EQ(image.ppiX, 150);
  EXPECT_DOUBLE_EQ(image.ppiY, 300);
  const std::uint8_t* top = &image.pixels[std::size_t{(2 * 8) + 4} * 3];
  const std::uint8_t* bottom = &image.pixels[std::size_t{(13 * 8) + 4} * 3];
  EXPECT_GT(top[0], 180);
  EXPECT_LT(top[2], 60);
  EXPECT_LT(bottom[0], 60);
  EXPECT_GT(bottom[2], 180);
  EXPECT_TRUE(std::filesystem::is_empty(root.path() / "Temp")) << "the file was reached through the root and let go";
}

TEST_F(KqprintImages, AStreamedJpegGetsTheWholeReadsPixelsAndOneCutShortSaysSoOnceItBreaks) {
  // 40 x 300 of smooth colour with some noise at 200 dpi; the turned copy needs the whole read.
  kq::testkit::JpegPicture jpeg = kq::testkit::NoisyPicture(40, 300);
  jpeg.jfifDensity = std::array<int, 3>{1, 200, 200};
  kq::testkit::WriteJpeg(File("photo.jpg"), jpeg);
  const std::string bytes = kq::testkit::EncodeJpeg(jpeg);
  root.WriteFile("cut.jpg", bytes.substr(0, bytes.size() / 2));
  jpeg.orientation = 6;
  kq::testkit::WriteJpeg(File("turned.jpg"), jpeg);

  std::string error;
  kqprint::LoadedImage whole, streamed;
  ASSERT_TRUE(kqprint::LoadImage(File("photo.jpg"), whole, error)) << error;
  EXPECT_EQ(whole.reading, nullptr);
  ASSERT_TRUE(kqprint::LoadImage(File("photo.jpg"), streamed, error, true)) << error;
  ASSERT_NE(streamed.reading, nullptr);
  EXPECT_EQ(streamed.width, 40);
  EXPECT_EQ(streamed.height, 300);
  EXPECT_DOUBLE_EQ(streamed.ppiX, 200);
  EXPECT_DOUBLE_EQ(streamed.ppiY, 200);
  EXPECT_TRUE(streamed.reading->WaitFor(300));
  EXPECT_EQ(streamed.reading->Failure(), "");
  EXPECT_EQ(streamed.pixels, whole.pixels);

  kqprint::LoadedImage cut;
  ASSERT_TRUE(kqprint::LoadImage(File("cut.jpg"), cut, error, true)) << "its header is whole";
  ASSERT_NE(cut.reading, nullptr);
  EXPECT_TRUE(cut.reading->WaitFor(8)) << "the top of the picture is there";
  EXPECT_FALSE(cut.reading->WaitFor(300));
  const std::string cutShort = "cannot read " + File("cut.jpg") + ": the image is damaged or cut short";
  EXPECT_EQ(cut.reading->Failure(), cutShort);
  EXPECT_FALSE(kqprint::LoadImage(File("cut.jpg"), whole, error)) << "read whole, it is refused at once";
  EXPECT_EQ(error, cutShort);

  kqprint::LoadedImage turned;
  ASSERT_TRUE(kqprint::LoadImage(File("turned.jpg"), turned, error, true)) << error;
  EXPECT_EQ(turned.reading, nullptr) << "turned upright whole";
  EXPECT_EQ(turned.width, 300);
  EXPECT_TRUE(std::filesystem::is_empty(root.path() / "Temp")) << "every file was let go";
}

TEST_F(KqprintImages, APngsTransparencyIsKeptPremultipliedAndItsDensityInInches) {
  kq::testkit::PngPicture png{2,
                              1,
                              true,
                              {100, 50, 200, 128, 10, 20, 30, 255},
                              std::nullopt,
                              std::nullopt,
                              std::array<std::uint32_t, 3>{3937, 3937, 1}};
  kq::testkit::WritePng(File("half.png"), png);
  kqprint::LoadedImage image;
  std::string error;
  ASSERT_TRUE(kqprint::LoadImage(File("half.png"), image, error)) << error;
  EXPECT_TRUE(image.alpha);
  // (100, 50, 200) at alpha 128: (50, 25, 100) held; the opaque pixel as it is.
  EXPECT_EQ(image.pixels, (kq::host::PixelBuffer{50, 25, 100, 128, 10, 20, 30, 255}));
  EXPECT_NEAR(image.ppiX, 100.0, 0.01);  // 3,937 pixels a metre
  EXPECT_NEAR(image.ppiY, 100.0, 0.01);
}

TEST_F(KqprintImages, WhatIsNotAReadableImageIsRefusedWithItsReason) {
  std::filesystem::create_directories(root.path() / "folder.png");
  kqprint::LoadedImage image;
  std::string error;
  EXPECT_FALSE(kqprint::LoadImage(File("folder.png"), image, error));
  EXPECT_EQ(error, "cannot read " + File("folder.png") + ": it is not a file");
  root.WriteFile("empty.gif", "");
  EXPECT_FALSE(kqprint::LoadImage(File("empty.gif"), image, error));
  EXPECT_EQ(error, "cannot read " + File("empty.gif") +
                       ": it is not an image of a format kqprint reads (PNG, JPEG, TIFF, BMP or GIF)");
}

}  // namespace
