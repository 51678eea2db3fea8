// Fuzz target of the imaging area's own GIF reader, called on the input buffer itself so that a
// read past it shows. A decoded bitmap must hold exactly its pixels.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "decoders.h"
#include "testkit/fuzz.h"
#include "testkit/giffile.h"

namespace det = kq::imaging::detail;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> bytes(data, data + size);
  det::DecodedImage image;
  if (det::DecodeGif(bytes.data(), bytes.size(), image) == kq::imaging::Ok) {
    const std::size_t each = image.format == kq::imaging::PixelFormat24bppRGB ? 3 : 4;
    if (image.width == 0 || image.height == 0 || image.pixels.size() != std::size_t{image.width} * image.height * each)
      std::abort();
  }
  return 0;
}

namespace kq::fuzz {

std::vector<std::string> Seeds() {
  using kq::testkit::GifFile;
  const std::string table(std::size_t{4} * 3, '\x40');
  std::vector<std::uint8_t> ramp;
  ramp.reserve(600);
  for (int i = 0; i < 600; ++i) ramp.push_back(static_cast<std::uint8_t>(i % 4));
  std::vector<std::string> seeds;
  // Plain, interlaced, transparent, inside a larger screen with its own table, and a long one
  // whose codes grow and start over after a clear code.
  seeds.push_back(kq::testkit::GifBytes({"89a", 4, 2, table, 0, std::nullopt, 0, 0, 4, 2, "", false, 2,
                                         kq::testkit::LiteralLzw(2, {0, 1, 2, 3, 3, 2, 1, 0})}));
  seeds.push_back(kq::testkit::GifBytes({"87a", 2, 9, table, 0, std::nullopt, 0, 0, 2, 9, "", true, 2,
                                         kq::testkit::LiteralLzw(2, std::vector<std::uint8_t>(18, 1))}));
  seeds.push_back(kq::testkit::GifBytes(
      {"89a", 3, 1, table, 0, 1, 0, 0, 3, 1, "", false, 2, kq::testkit::LiteralLzw(2, {0, 1, 2})}));
  seeds.push_back(kq::testkit::GifBytes(
      {"89a", 5, 5, table, 1, 2, 1, 2, 3, 2, table, false, 2, kq::testkit::LiteralLzw(2, {3, 2, 1, 0, 1, 2})}));
  seeds.push_back(kq::testkit::GifBytes(
      {"89a", 30, 20, table, 0, std::nullopt, 0, 0, 30, 20, "", false, 2, kq::testkit::LiteralLzw(2, ramp, 500)}));
  // A file an earlier run found: its frame header claimed 4 GB before any of its data.
  seeds.push_back(std::string(
      "\x47\x49\x46\x38\x37\x61\x02\x00\x09\x00\x40\x40\x40\x2C\x00\x00\x00\x00\xFF\xFF\xF6\xFF\x40\x02\x00", 25));
  // Screens of 11,960 x 16,737 (made by hand) and 4,097 x 63,490 pixels (found by a run) around
  // frames of a few pixels: seconds and gigabytes of background before they were refused.
  seeds.push_back(
      std::string("\x47\x49\x46\x38\x39\x61\xB8\x2E\x61\x41\x80\x00\x00\x20\x20\x20\x20\xF9\x00\x2C\x00\x00\x03\x00\x03"
                  "\x00\x03\x00\x2D\x02\x04\x48\x02\x11\x05\x00\x3B",
                  37));
  seeds.push_back(
      std::string("\x47\x49\x46\x38\x39\x61\x01\x10\x02\xF6\x81\x00\x00\x40\xFF\x40\x40\x21\x5F\x04\x01\x00\x00\x01\x00"
                  "\x2C\x02\x00\x00\x00\x01\x00\x03\x00\x00\x02\x02\x44\x54\x00\x3B",
                  41));
  return seeds;
}

}  // namespace kq::fuzz
