// TIFF files for the tests of image code, written through libtiff directly (not through the
// platform's imaging area): 8-bit RGB or RGBA (unassociated alpha) pixels, one row per strip,
// optionally LZW-compressed and with an orientation tag.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kq::testkit {

struct TiffPicture {
  int width = 0;
  int height = 0;
  bool alpha = false;                 // red, green, blue, alpha per pixel, else red, green, blue
  std::vector<std::uint8_t> samples;  // rows as stored
  std::optional<int> orientation;     // the orientation tag (274)
  bool lzw = false;
  bool bigEndian = false;
  // The resolution tags (282, 283) and, when set, the unit (296: 1 none, 2 inch, 3 centimetre).
  std::optional<std::array<float, 2>> resolution;
  std::optional<int> resolutionUnit;
};

void WriteTiff(const std::filesystem::path& file, const TiffPicture& picture);
std::string EncodeTiff(const TiffPicture& picture);

}  // namespace kq::testkit
