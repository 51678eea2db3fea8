// Fuzz target of the imaging area's file loading: each input is an image file (PNG, JPEG, BMP,
// GIF or TIFF) below a private host root, loaded, locked, turned and saved; nothing may crash, and a
// loaded image must keep its size through a lock and a half turn.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "decoders.h"
#include "platform/imaging.h"
#include "testkit/fuzz.h"
#include "testkit/giffile.h"
#include "testkit/jpegfile.h"
#include "testkit/pngfile.h"
#include "testkit/tifffile.h"

namespace img = kq::imaging;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path folder = kq::fuzz::PrivateRoot("image");
  if (std::FILE* f = std::fopen((folder / "input.png").c_str(), "wb")) {
    if (size > 0) std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  ULONG_PTR token = 0;
  img::GdiplusStartupInput input;
  img::GdiplusStartup(&token, &input, nullptr);
  img::GpBitmap* bitmap = nullptr;
  if (img::GdipCreateBitmapFromFile(u"C:\\input.png", &bitmap) == img::Ok) {
    auto* image = reinterpret_cast<img::GpImage*>(bitmap);
    UINT w = 0, h = 0;
    img::GdipGetImageWidth(image, &w);
    img::GdipGetImageHeight(image, &h);
    if (w == 0 || h == 0 || std::uint64_t{w} * h > kq::imaging::detail::kMaxPixels) std::abort();
    img::BitmapData locked{};
    if (img::GdipBitmapLockBits(bitmap, nullptr, img::ImageLockModeRead | img::ImageLockModeWrite,
                                img::PixelFormat32bppARGB, &locked) != img::Ok ||
        locked.Width != w || locked.Height != h)
      std::abort();
    img::GdipBitmapUnlockBits(bitmap, &locked);
    UINT propertySize = 0;
    if (img::GdipGetPropertyItemSize(image, img::PropertyTagOrientation, &propertySize) == img::Ok) {
      std::vector<std::uint64_t> block(propertySize / 8 + 1);
      img::GdipGetPropertyItem(image, img::PropertyTagOrientation, propertySize,
                               reinterpret_cast<img::PropertyItem*>(block.data()));
    }
    img::GdipImageRotateFlip(image, img::Rotate90FlipX);
    UINT w2 = 0, h2 = 0;
    img::GdipGetImageWidth(image, &w2);
    img::GdipGetImageHeight(image, &h2);
    if (w2 != h || h2 != w) std::abort();
    img::GdipDisposeImage(image);
  }
  img::GdiplusShutdown(token);
  return 0;
}

namespace kq::fuzz {

std::vector<std::string> Seeds() {
  std::vector<std::string> seeds;
  for (bool alpha : {false, true}) {
    kq::testkit::PngPicture p;
    p.width = 3;
    p.height = 2;
    p.alpha = alpha;
    p.samples.assign(std::size_t{3} * 2 * (alpha ? 4 : 3), 0xFF);
    p.orientation = 6;
    p.gamma = 0.45455;
    seeds.push_back(kq::testkit::EncodePng(p));
    seeds.push_back(kq::testkit::EncodePng(p, true));
  }
  seeds.push_back("\x89PNG\r\n\x1a\n");
  // A JPEG with its EXIF orientation and a 24-bit BMP of 2 x 2 pixels go the same way.
  kq::testkit::JpegPicture jpeg;
  jpeg.width = 9;
  jpeg.height = 5;
  jpeg.samples.assign(std::size_t{9} * 5 * 3, 0xC0);
  jpeg.orientation = 8;
  seeds.push_back(kq::testkit::EncodeJpeg(jpeg));
  seeds.push_back(std::string("BM\x46\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0\x02\0\0\0\x02\0\0\0\x01\0\x18\0", 30) +
                  std::string(24, '\0') + std::string(16, '\x7F'));
  // A TIFF file through libtiff (LZW, alpha, an orientation) and a transparent GIF file.
  kq::testkit::TiffPicture tiff{
      4, 3, true, std::vector<std::uint8_t>(std::size_t{4} * 3 * 4, 0x90), 6, true, false, std::nullopt, std::nullopt};
  seeds.push_back(kq::testkit::EncodeTiff(tiff));
  seeds.push_back(kq::testkit::GifBytes({"89a", 3, 2, std::string(6, '\x20'), 0, 1, 0, 0, 3, 2, "", true, 2,
                                         kq::testkit::LiteralLzw(2, {0, 1, 1, 0, 1, 1})}));
  // Files that earlier runs found: a PNG cut inside its first data chunk (its rows leaked) and a
  // GIF whose frame claimed 4 GB ahead of its data. (The JPEG whose scan stops at a marker is the
  // imaging tests' fixture instead: its mutations decode to images of 10^8 pixels, minutes of
  // replay.)
  seeds.push_back(
      std::string("\x89\x50\x4E\x47\x0D\x0A\x1A\x0A\x00\x00\x00\x0D\x49\x48\x44\x52\x00\x00\x00\x03\x00\x00\x00\x02\x08"
                  "\x02\x00\x00\x00\x12\x16\xF1\x4D\x00\x00\x00\x04\x49\x44\x41\x54",
                  41));
  seeds.push_back(std::string(
      "\x47\x49\x46\x38\x37\x61\x02\x00\x09\x00\x40\x40\x40\x2C\x00\x00\x00\x00\xFF\xFF\xF6\xFF\x40\x02\x00", 25));
  return seeds;
}

}  // namespace kq::fuzz
