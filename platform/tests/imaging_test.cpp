// The imaging area: PNG files in and out, the pixel formats, locks, pixels, properties, the
// rotate-and-flip operations and the encoder list.
#include <gtest/gtest.h>
#include <malloc.h>
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <random>

#include "platform/imaging.h"
#include "testkit/hostroot.h"
#include "testkit/pngfile.h"

namespace {

namespace img = kq::imaging;
namespace fs = std::filesystem;
using kq::testkit::PngPicture;

// A picture whose pixel n is (n, 10 + n, 20 + n, 200 - n).
PngPicture Numbered(int w, int h, bool alpha) {
  // The casts wrap past 255, so a picture of more than 256 pixels repeats its numbers. Tests that
  // find a pixel by its number use pictures of 3 x 2 at most, where the values stay distinct.
  PngPicture p;
  p.width = w;
  p.height = h;
  p.alpha = alpha;
  for (int i = 0; i < w * h; ++i) {
    p.samples.push_back(static_cast<std::uint8_t>(i));
    p.samples.push_back(static_cast<std::uint8_t>(10 + i));
    p.samples.push_back(static_cast<std::uint8_t>(20 + i));
    // Without alpha a pixel takes three samples instead of four. The samples must match what the
    // alpha flag says, since the save test compares whole sample vectors.
    if (alpha) p.samples.push_back(static_cast<std::uint8_t>(200 - i));
  }
  return p;
}

// Starts GDI+ anew for each test, over a temporary host root. A file written to root.path() /
// "in.png" is the one the imaging calls open as C:\in.png, so a test can write with the testkit
// and load through the platform, or the other way round.
class Imaging : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so the bodies can count on a started
  // library.
  void SetUp() override {
    img::GdiplusStartupInput input;
    ASSERT_EQ(img::GdiplusStartup(&token_, &input, nullptr), img::Ok);
  }
  // The shutdown uses the token of the latest startup. A test that shuts the library down itself
  // must start it again into token_ before it ends.
  void TearDown() override { img::GdiplusShutdown(token_); }

  // Opens a file and checks the status without stopping the test. The pointer starts null, so a
  // caller that goes on to use the bitmap checks it first. The caller owns the bitmap and gives it
  // back with GdipDisposeImage.
  img::GpBitmap* Load(const char16_t* path, img::Status expected = img::Ok) {
    img::GpBitmap* b = nullptr;
    EXPECT_EQ(img::GdipCreateBitmapFromFile(path, &b), expected);
    return b;
  }
  // The Gdip calls for size, format, properties, saving and disposal take an image pointer, so the
  // bitmap's address is passed on under that type.
  static img::GpImage* Image(img::GpBitmap* b) { return reinterpret_cast<img::GpImage*>(b); }
  // The colour comes back as 0xAARRGGBB. Pixel 1 of a numbered picture with alpha is (1, 11, 21,
  // 199), which reads as 0xC7010B15.
  static img::ARGB Pixel(img::GpBitmap* b, int x, int y) {
    img::ARGB c = 0;
    EXPECT_EQ(img::GdipBitmapGetPixel(b, x, y, &c), img::Ok);
    return c;
  }
  // Asks first for the size of the encoder list and then for the list itself, and expects PNG to
  // be its first entry. The class id is returned by value, so it outlives the block that held the
  // list.
  static CLSID PngEncoder() {
    UINT count = 0, size = 0;
    EXPECT_EQ(img::GdipGetImageEncodersSize(&count, &size), img::Ok);
    // Words of 64 bits give the block the alignment the structures need. The division rounds down,
    // and the extra word makes up for it: 100 bytes give 13 words, which is 104 bytes.
    std::vector<std::uint64_t> block(size / 8 + 1);
    auto* list = reinterpret_cast<img::ImageCodecInfo*>(block.data());
    EXPECT_EQ(img::GdipGetImageEncoders(count, size, list), img::Ok);
    EXPECT_EQ(std::u16string(list[0].MimeType), u"image/png");
    return list[0].Clsid;
  }

  kq::testkit::TempHostRoot root;
  ULONG_PTR token_ = 0;
};

// A picture with transparency, palette or not, has to come out as 32-bit ARGB, and one without it
// as 24-bit RGB.
TEST_F(Imaging, FilesLoadIntoTheFormatTheirChannelsNeed) {
  const struct {
    const char* name;
    PngPicture picture;
    bool palette;
    img::PixelFormat format;
    // Where the file has no alpha the pixel is expected to read as opaque, hence 0xFF in place of
    // 0xC7.
    img::ARGB second;  // pixel (1, 0)
  } cases[] = {
      {"rgba", Numbered(2, 2, true), false, img::PixelFormat32bppARGB, 0xC7010B15},
      {"rgb", Numbered(2, 2, false), false, img::PixelFormat24bppRGB, 0xFF010B15},
      {"palette with transparency", Numbered(2, 2, true), true, img::PixelFormat32bppARGB, 0xC7010B15},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every round overwrites the same file, so the bitmap of one round is disposed of before the
    // next one is written.
    kq::testkit::WritePng(root.path() / "in.png", c.picture, c.palette);
    img::GpBitmap* b = Load(u"C:\\in.png");
    ASSERT_NE(b, nullptr);
    UINT w = 0, h = 0;
    img::PixelFormat f = 0;
    EXPECT_EQ(img::GdipGetImageWidth(Image(b), &w), img::Ok);
    EXPECT_EQ(img::GdipGetImageHeight(Image(b), &h), img::Ok);
    EXPECT_EQ(img::GdipGetImagePixelFormat(Image(b), &f), img::Ok);
    EXPECT_EQ(w, 2u);
    EXPECT_EQ(h, 2u);
    EXPECT_EQ(f, c.format);
    EXPECT_EQ(Pixel(b, 1, 0), c.second);
    EXPECT_EQ(img::GdipDisposeImage(Image(b)), img::Ok);
  }
}

TEST_F(Imaging, WhatIsNotAPngDoesNotLoad) {
  root.WriteFile("text.png", "not an image at all");
  std::string broken = kq::testkit::EncodePng(Numbered(4, 4, true));
  // Half of the file still begins with the PNG signature. It is taken for a PNG and fails only
  // while it is decoded, which gives another status than the text file does.
  broken.resize(broken.size() / 2);
  root.WriteFile("broken.png", broken);
  Load(u"C:\\missing.png", img::FileNotFound);
  Load(u"C:\\text.png", img::UnknownImageFormat);
  Load(u"C:\\broken.png", img::OutOfMemory);
  img::GdiplusShutdown(token_);
  // This file is a good one, so the refusal that follows can only come from the library being shut
  // down.
  kq::testkit::WritePng(root.path() / "in.png", Numbered(1, 1, true));
  Load(u"C:\\in.png", img::WrongState);
  img::GdiplusStartupInput input;
  // TearDown shuts down with token_, so the library has to be running again under a fresh token.
  ASSERT_EQ(img::GdiplusStartup(&token_, &input, nullptr), img::Ok);
}

// Locks part of a bitmap as 32-bit ARGB whatever its own format, changes the bytes, and reads the
// pixels back after the unlock. With a 24-bit bitmap this covers the conversion in both
// directions.
TEST_F(Imaging, LockedPixelsGoBackInTheBitmapsOwnFormat) {
  for (bool alpha : {true, false}) {
    SCOPED_TRACE(alpha);
    kq::testkit::WritePng(root.path() / "in.png", Numbered(3, 2, alpha));
    img::GpBitmap* b = Load(u"C:\\in.png");
    ASSERT_NE(b, nullptr);
    img::BitmapData data{};
    // The rectangle is x, y, width, height. In a picture three pixels wide it starts at pixel 1 *
    // 3 + 1 = 4 and covers pixels 4 and 5.
    const img::GpRect rect{1, 1, 2, 1};
    ASSERT_EQ(img::GdipBitmapLockBits(b, &rect, img::ImageLockModeRead | img::ImageLockModeWrite,
                                      img::PixelFormat32bppARGB, &data),
              img::Ok);
    // The refused call gets the same data structure, and the checks below still expect the values
    // of the first lock in it.
    EXPECT_EQ(img::GdipBitmapLockBits(b, &rect, img::ImageLockModeRead, img::PixelFormat32bppARGB, &data),
              img::ObjectBusy);
    EXPECT_EQ(data.Width, 2u);
    // Two pixels of four bytes: the rows handed out are as wide as the rectangle, not as the
    // bitmap.
    EXPECT_EQ(data.Stride, 8);
    auto* px = static_cast<BYTE*>(data.Scan0);
    // The bytes of a pixel lie in the order blue, green, red, alpha. Pixel 4 is (4, 14, 24, 196),
    // so blue comes first with 24.
    EXPECT_EQ(px[0], 24) << "blue of pixel 4";
    EXPECT_EQ(px[2], 4) << "red of pixel 4";
    EXPECT_EQ(px[3], alpha ? 196 : 255);
    // Byte 3 is the alpha of pixel 4 and byte 4 is the blue of pixel 5, so one write tests the
    // alpha channel and the other a colour.
    px[3] = 0;
    px[4] = 99;
    ASSERT_EQ(img::GdipBitmapUnlockBits(b, &data), img::Ok);
    EXPECT_EQ(Pixel(b, 1, 1), alpha ? 0x00040E18u : 0xFF040E18u) << "a format without alpha drops it";
    EXPECT_EQ(Pixel(b, 2, 1) & 0xFFu, 99u);
    EXPECT_EQ(Pixel(b, 0, 0), alpha ? 0xC8000A14u : 0xFF000A14u) << "outside the rectangle";
    // Starting at x = 2 with a width of 2 it would end at column 4 of 3. The bitmap is unlocked by
    // now, so the refusal is about the rectangle and not about a lock still held.
    const img::GpRect outside{2, 1, 2, 1};
    EXPECT_EQ(img::GdipBitmapLockBits(b, &outside, img::ImageLockModeRead, img::PixelFormat32bppARGB, &data),
              img::InvalidParameter);
    img::GdipDisposeImage(Image(b));
  }
}

// Here no conversion is needed and Scan0 points into the bitmap itself. The stride is therefore
// the bitmap's own, and a write is in the bitmap without being copied back.
TEST_F(Imaging, A24BitBitmapLockedIn24BitsHandsOutItsOwnRows) {
  kq::testkit::WritePng(root.path() / "in.png", Numbered(3, 2, false));
  img::GpBitmap* b = Load(u"C:\\in.png");
  ASSERT_NE(b, nullptr);
  img::BitmapData data{};
  const img::GpRect rect{1, 1, 2, 1};
  ASSERT_EQ(img::GdipBitmapLockBits(b, &rect, img::ImageLockModeRead | img::ImageLockModeWrite,
                                    img::PixelFormat24bppRGB, &data),
            img::Ok);
  EXPECT_EQ(data.PixelFormat, img::PixelFormat24bppRGB);
  EXPECT_EQ(data.Width, 2u);
  EXPECT_EQ(data.Stride, 9) << "the bitmap's row of three pixels";
  auto* px = static_cast<BYTE*>(data.Scan0);
  EXPECT_EQ(px[0], 24) << "blue of pixel 4";
  EXPECT_EQ(px[1], 14) << "green of pixel 4";
  EXPECT_EQ(px[2], 4) << "red of pixel 4";
  EXPECT_EQ(px[5], 5) << "red of pixel 5";
  // Three bytes a pixel put the blue of pixel 5 at byte 3. Its 99 is the 0x63 in the colour read
  // back below.
  px[3] = 99;
  EXPECT_EQ(img::GdipBitmapUnlockBits(b, &data), img::Ok);
  EXPECT_EQ(Pixel(b, 2, 1), 0xFF050F63u) << "written in place";
  EXPECT_EQ(Pixel(b, 1, 1), 0xFF040E18u);
  EXPECT_EQ(img::GdipBitmapUnlockBits(b, &data), img::WrongState) << "no lock left";
  img::GdipDisposeImage(Image(b));
  // A bitmap with alpha has no 24-bit rows to hand out.
  kq::testkit::WritePng(root.path() / "alpha.png", Numbered(3, 2, true));
  b = Load(u"C:\\alpha.png");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(img::GdipBitmapLockBits(b, &rect, img::ImageLockModeRead, img::PixelFormat24bppRGB, &data),
            img::InvalidParameter);
  img::GdipDisposeImage(Image(b));
}

TEST_F(Imaging, RotationsAndFlipsMoveEveryPixel) {
  // A 3 x 2 picture; each row gives the expected size and the pixel numbers row by row.
  const struct {
    // The entry order[i] is the number of the source pixel expected at place i of the result.
    // Turned clockwise, the rows 0 1 2 and 3 4 5 become 3 0, 4 1 and 5 2. A flip is applied after
    // the turn, so Rotate90FlipX mirrors those rows to 0 3, 1 4 and 2 5.
    img::RotateFlipType type;
    int w, h;
    std::vector<int> order;
  } cases[] = {
      {img::RotateNoneFlipNone, 3, 2, {0, 1, 2, 3, 4, 5}}, {img::Rotate90FlipNone, 2, 3, {3, 0, 4, 1, 5, 2}},
      {img::Rotate180FlipNone, 3, 2, {5, 4, 3, 2, 1, 0}},  {img::Rotate270FlipNone, 2, 3, {2, 5, 1, 4, 0, 3}},
      {img::RotateNoneFlipX, 3, 2, {2, 1, 0, 5, 4, 3}},    {img::Rotate90FlipX, 2, 3, {0, 3, 1, 4, 2, 5}},
      {img::Rotate180FlipX, 3, 2, {3, 4, 5, 0, 1, 2}},     {img::Rotate270FlipX, 2, 3, {5, 2, 4, 1, 3, 0}},
  };
  kq::testkit::WritePng(root.path() / "in.png", Numbered(3, 2, false));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    // The operation changes the bitmap in place, so each case starts from a fresh load.
    img::GpBitmap* b = Load(u"C:\\in.png");
    ASSERT_EQ(img::GdipImageRotateFlip(Image(b), c.type), img::Ok);
    UINT w = 0, h = 0;
    img::GdipGetImageWidth(Image(b), &w);
    img::GdipGetImageHeight(Image(b), &h);
    ASSERT_EQ(w, UINT(c.w));
    ASSERT_EQ(h, UINT(c.h));
    // Red holds the pixel's number, and it sits in bits 16 to 23 of the colour. The index runs
    // along the rows of the turned picture, so it is split by the new width.
    for (int i = 0; i < c.w * c.h; ++i) EXPECT_EQ((Pixel(b, i % c.w, i / c.w) >> 16) & 0xFF, UINT(c.order[i])) << i;
    img::GdipDisposeImage(Image(b));
  }
}

TEST_F(Imaging, GammaAndOrientationAreProperties) {
  PngPicture p = Numbered(1, 1, true);
  p.gamma = 0.45455;
  p.orientation = 6;
  kq::testkit::WritePng(root.path() / "in.png", p);
  img::GpBitmap* b = Load(u"C:\\in.png");
  ASSERT_NE(b, nullptr);
  UINT size = 0;
  ASSERT_EQ(img::GdipGetPropertyItemSize(Image(b), img::PropertyTagOrientation, &size), img::Ok);
  // The size covers the item and its value together, and the block is rounded up to whole words as
  // in PngEncoder.
  std::vector<std::uint64_t> block(size / 8 + 1);
  auto* item = reinterpret_cast<img::PropertyItem*>(block.data());
  ASSERT_EQ(img::GdipGetPropertyItem(Image(b), img::PropertyTagOrientation, size, item), img::Ok);
  EXPECT_EQ(item->type, img::PropertyTagTypeShort);
  EXPECT_EQ(item->length, 2u);
  EXPECT_EQ(*static_cast<std::uint16_t*>(item->value), 6);
  ASSERT_EQ(img::GdipGetPropertyItemSize(Image(b), img::PropertyTagGamma, &size), img::Ok);
  // Assigning may move the block, so the item pointer is taken again afterwards.
  block.assign(size / 8 + 1, 0);
  item = reinterpret_cast<img::PropertyItem*>(block.data());
  ASSERT_EQ(img::GdipGetPropertyItem(Image(b), img::PropertyTagGamma, size, item), img::Ok);
  EXPECT_EQ(item->type, img::PropertyTagTypeRational);
  // The property is the reciprocal of the file's gamma as a fraction: 100000 / 45455 is about 2.2,
  // where the file says 0.45455.
  EXPECT_EQ(static_cast<std::uint32_t*>(item->value)[0], 100000u);
  EXPECT_EQ(static_cast<std::uint32_t*>(item->value)[1], 45455u);

  const CLSID png = PngEncoder();
  // The first save comes before the removal, so the two files differ by the gamma property alone.
  ASSERT_EQ(img::GdipSaveImageToFile(Image(b), u"C:\\with.png", &png, nullptr), img::Ok);
  EXPECT_EQ(img::GdipRemovePropertyItem(Image(b), img::PropertyTagGamma), img::Ok);
  EXPECT_EQ(img::GdipRemovePropertyItem(Image(b), img::PropertyTagGamma), img::PropertyNotFound);
  EXPECT_EQ(img::GdipGetPropertyItemSize(Image(b), img::PropertyTagGamma, &size), img::PropertyNotFound);
  ASSERT_EQ(img::GdipSaveImageToFile(Image(b), u"C:\\without.png", &png, nullptr), img::Ok);
  img::GdipDisposeImage(Image(b));
  const auto with = kq::testkit::ReadPng(root.path() / "with.png");
  const auto without = kq::testkit::ReadPng(root.path() / "without.png");
  ASSERT_TRUE(with && without);
  ASSERT_TRUE(with->gamma.has_value());
  // PNG stores gamma in whole steps of 1/100000, so the tolerance is one such step.
  EXPECT_NEAR(*with->gamma, 0.45455, 1e-5);
  EXPECT_FALSE(without->gamma.has_value());
}

TEST_F(Imaging, SavedFilesKeepPixelsAndChannelsAndFailuresLeaveNothing) {
  for (bool alpha : {true, false}) {
    SCOPED_TRACE(alpha);
    const PngPicture in = Numbered(3, 2, alpha);
    kq::testkit::WritePng(root.path() / "in.png", in);
    img::GpBitmap* b = Load(u"C:\\in.png");
    const CLSID png = PngEncoder();
    ASSERT_EQ(img::GdipSaveImageToFile(Image(b), u"C:\\out.png", &png, nullptr), img::Ok);
    const auto out = kq::testkit::ReadPng(root.path() / "out.png");
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(out->alpha, alpha);
    EXPECT_EQ(out->samples, in.samples);
    // A class id that belongs to no encoder. The save is refused with FileNotFound, and the check
    // after the loop shows that it made no file.
    const CLSID other{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    EXPECT_EQ(img::GdipSaveImageToFile(Image(b), u"C:\\other.png", &other, nullptr), img::FileNotFound);
    EXPECT_EQ(img::GdipSaveImageToFile(Image(b), u"C:\\no\\such\\folder\\out.png", &png, nullptr), img::Win32Error);
    img::GdipDisposeImage(Image(b));
  }
  // These checks come after both rounds, so they cover the refused saves of either format.
  EXPECT_FALSE(fs::exists(root.path() / "other.png"));
  EXPECT_FALSE(fs::exists(root.path() / "no"));
  for (const auto& e : fs::directory_iterator(root.path()))
    EXPECT_EQ(e.path().filename().string().find(".kqsave"), std::string::npos) << "no temporary file stays";
}

// A broken file and a refused write give back every byte they took: the leak check of the
// AddressSanitizer build fails this test when a broken PNG's row pointers or the encoder's row
// buffer stay behind after libpng's error jump.
TEST_F(Imaging, BrokenFilesAndRefusedWritesLeaveNoMemoryBehind) {
  // 41 bytes: the signature, a whole header of a 3 x 2 RGB picture, and a data chunk that ends
  // after its name. The rows are set up before libpng finds the data missing.
  const unsigned char cut[] = {0x89, 'P',  'N',  'G',  0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 'I',  'H',
                               'D',  'R',  0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x02, 0x08, 0x02, 0x00, 0x00,
                               0x00, 0x12, 0x16, 0xF1, 0x4D, 0x00, 0x00, 0x00, 0x04, 'I',  'D',  'A',  'T'};
  // The bytes contain zeros, so the length is passed along; a string built from the pointer alone
  // would end at the first of them.
  root.WriteFile("cut.png", std::string(reinterpret_cast<const char*>(cut), sizeof cut));
  std::string tall = kq::testkit::EncodePng(Numbered(3, 1000, false));
  // Two thirds of the file hold a good header and some of the rows, so the load fails part of the
  // way through the picture.
  tall.resize(tall.size() * 2 / 3);
  root.WriteFile("tall.png", tall);
  Load(u"C:\\cut.png", img::OutOfMemory);
  // The leak check sees a broken file's rows only where the compiler keeps the row pointer in a
  // register across the jump; the heap's own count sees them in every build: a thousand loads of
  // the tall file must not keep its 8,000 bytes of row pointers each.
  const std::size_t before = mallinfo2().uordblks;
  for (int i = 0; i < 1000; ++i) Load(u"C:\\tall.png", img::OutOfMemory);
  // Row pointers left behind would add up to 1000 * 8,000 = 8,000,000 bytes, far above this limit
  // of 1,048,576. The margin leaves room for what the heap holds on to for other reasons.
  EXPECT_LT(mallinfo2().uordblks - before, std::size_t{1} << 20);

  // Noise does not compress: its file is far larger than the file-size limit set below, so the
  // write fails half way and libpng jumps out of the row loop.
  PngPicture noise;
  noise.width = noise.height = 256;
  // The fixed seed gives the same noise, and so the same file, on every run.
  std::mt19937 random(7);
  for (int i = 0; i < 256 * 256 * 3; ++i) noise.samples.push_back(static_cast<std::uint8_t>(random()));
  kq::testkit::WritePng(root.path() / "noise.png", noise);
  img::GpBitmap* b = Load(u"C:\\noise.png");
  ASSERT_NE(b, nullptr);
  const CLSID png = PngEncoder();
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // By default this signal ends the process when a write passes the limit. Ignored, it lets the
  // write fail with an error, so it has to be set before the limit is lowered.
  const auto previous = signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // Only the soft limit goes down, which lets the process raise it again without special rights.
  // The picture has 196,608 bytes of samples against a limit of 65,536.
  small.rlim_cur = rlim_t{64} * 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const img::Status status = img::GdipSaveImageToFile(Image(b), u"C:\\big.png", &png, nullptr);
  // The limit and the signal handler go back before the result is checked, so that the checks and
  // later tests run under the usual ones.
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, previous);
  EXPECT_EQ(status, img::Win32Error);
  EXPECT_FALSE(fs::exists(root.path() / "big.png"));
  img::GdipDisposeImage(Image(b));
}

}  // namespace
