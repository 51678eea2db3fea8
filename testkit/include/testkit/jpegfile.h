// JPEG files for the tests of image code, written through libjpeg directly (not through the
// platform's imaging area): 8-bit RGB or grey pixels at full colour resolution, optionally with
// an EXIF segment (APP1) that carries an orientation tag in either byte order.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kq::testkit {

struct JpegPicture {
  int width = 0;
  int height = 0;
  bool grey = false;                  // one sample per pixel, else red, green, blue
  bool cmyk = false;                  // four ink samples per pixel, stored inverted as Adobe's
                                      // files keep them (255 = no ink), with Adobe's marker
  std::vector<std::uint8_t> samples;  // rows top-down
  std::optional<int> orientation;     // the EXIF orientation tag
  bool bigEndianExif = false;         // "MM" TIFF header, else "II"
  std::optional<std::string> exif;    // the TIFF block of the segment as given, in place of the above
  // The JFIF header's density: unit (0 aspect ratio only, 1 per inch, 2 per centimetre), x, y.
  // Unset: the library's default (unit 0, 1:1).
  std::optional<std::array<int, 3>> jfifDensity;
  bool jfif = true;          // write the JFIF header (APP0)
  bool progressive = false;  // the library's usual progression of scans, else one scan
};

// The JPEG bytes of a picture (quality 100, no chroma subsampling).
std::string EncodeJpeg(const JpegPicture& picture);
void WriteJpeg(const std::filesystem::path& file, const JpegPicture& picture);

// The EXIF block of an orientation as it follows "Exif\0\0" in APP1: a TIFF header and one IFD
// with the one entry.
std::string ExifBlock(int orientation, bool bigEndian);

// A picture of smooth colour with some noise, so that its scan is most of its file.
JpegPicture NoisyPicture(int width, int height);

}  // namespace kq::testkit
