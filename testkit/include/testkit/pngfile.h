// PNG files for the tests of image code, written and read through libpng directly (not through
// the platform's imaging area): 8-bit RGB or RGBA pixels, optionally a gAMA chunk and an eXIf
// chunk that carries an orientation.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kq::testkit {

struct PngPicture {
  int width = 0;
  int height = 0;
  bool alpha = false;                 // RGBA, else RGB
  std::vector<std::uint8_t> samples;  // rows of red, green, blue (and alpha) bytes
  std::optional<double> gamma;        // the gAMA chunk's value
  std::optional<int> orientation;     // the eXIf chunk's orientation tag (little-endian TIFF)
  // The pHYs chunk: pixels per unit across and down, and its unit (1 metre, 0 aspect ratio only).
  std::optional<std::array<std::uint32_t, 3>> physical;

  // The red, green, blue and alpha of one pixel (alpha 255 without an alpha channel).
  std::uint32_t Rgba(int x, int y) const;
};

// The PNG bytes of a picture; a palette picture with a transparency chunk when `palette` is set
// (its pixels must then use at most 256 colours).
std::string EncodePng(const PngPicture& picture, bool palette = false);
void WritePng(const std::filesystem::path& file, const PngPicture& picture, bool palette = false);

// Reads a PNG file into 8-bit samples, keeping its channels (grey becomes RGB) and its gAMA and
// eXIf orientation; nothing when the file is not a readable PNG.
std::optional<PngPicture> ReadPng(const std::filesystem::path& file);

}  // namespace kq::testkit
