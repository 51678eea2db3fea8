// Fuzz target of the imaging area's own readers of outside bytes: the BMP reader and the EXIF
// reader (as a TIFF block and as the body of a JPEG APP1 segment), called on the buffer itself
// so that a read past it shows. A decoded bitmap must hold exactly its pixels.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "decoders.h"
#include "testkit/fuzz.h"
#include "testkit/jpegfile.h"

namespace det = kq::imaging::detail;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // An exact-size copy, so that a read past the input is a read past an allocation.
  const std::vector<std::uint8_t> bytes(data, data + size);
  det::DecodedImage image;
  if (det::DecodeBmp(bytes.data(), bytes.size(), image) == kq::imaging::Ok) {
    const std::size_t each = image.format == kq::imaging::PixelFormat24bppRGB ? 3 : 4;
    if (image.width == 0 || image.height == 0 || image.pixels.size() != std::size_t{image.width} * image.height * each)
      std::abort();
  }
  det::ExifOrientation(bytes.data(), bytes.size());
  det::App1Orientation(bytes.data(), bytes.size());
  return 0;
}

namespace kq::fuzz {
namespace {

std::string Le(std::uint32_t v, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  return s;
}

// A small BMP of that depth and row order, with a full palette for the palette depths.
std::string Bmp(int bits, int width, int height) {
  const std::string palette = bits <= 8 ? std::string(std::size_t{4} << bits, '\x55') : "";
  const std::size_t stride = (std::size_t(width) * bits + 31) / 32 * 4;
  const std::string rows(stride * std::size_t(height < 0 ? -height : height), '\x2A');
  const std::uint32_t offset = static_cast<std::uint32_t>(14 + 40 + palette.size());
  return "BM" + Le(offset + static_cast<std::uint32_t>(rows.size()), 4) + Le(0, 4) + Le(offset, 4) + Le(40, 4) +
         Le(static_cast<std::uint32_t>(width), 4) + Le(static_cast<std::uint32_t>(height), 4) + Le(1, 2) +
         Le(static_cast<std::uint32_t>(bits), 2) + Le(0, 4) + Le(static_cast<std::uint32_t>(rows.size()), 4) +
         std::string(16, '\0') + palette + rows;
}

}  // namespace

std::vector<std::string> Seeds() {
  std::vector<std::string> seeds;
  for (int bits : {1, 4, 8, 24, 32}) {
    seeds.push_back(Bmp(bits, 5, 3));
    seeds.push_back(Bmp(bits, 3, -2));
  }
  for (bool big : {false, true}) {
    seeds.push_back(kq::testkit::ExifBlock(6, big));
    seeds.push_back(std::string("Exif\0\0", 6) + kq::testkit::ExifBlock(3, big));
  }
  return seeds;
}

}  // namespace kq::fuzz
