// The imaging area's readers of file formats, apart from the flat interface: each one turns the
// bytes of one file into pixels in the bitmaps' memory order (blue, green, red and, with alpha,
// alpha; rows top-down without padding). They read only inside the buffer they are given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/imaging.h"
#include "platform/pixel_buffer.h"

namespace kq::imaging::detail {

// No image larger than this many pixels is decoded (OutOfMemory, as for a file too big to hold).
constexpr std::size_t kMaxPixels = std::size_t{1} << 28;

// Marks the OutOfMemory of a picture past kMaxPixels as one of size, not of a broken file (the
// thread's last error, which GdipCreateBitmapFromFile otherwise leaves at ERROR_INVALID_DATA).
inline void NoteTooLarge() { ::SetLastError(ERROR_NOT_ENOUGH_MEMORY); }

constexpr std::uint16_t kUnitInch = ResolutionUnitInch;
constexpr std::uint16_t kUnitCentimetre = ResolutionUnitCentimetre;

// A file's pixel density: pixels per unit across (x) and down (y), each as numerator and
// denominator, and the unit (inch or centimetre).
struct Resolution {
  std::uint32_t x[2] = {0, 1};
  std::uint32_t y[2] = {0, 1};
  std::uint16_t unit = 0;
  // Both directions positive, in a unit of length.
  bool Valid() const {
    return x[0] > 0 && x[1] > 0 && y[0] > 0 && y[1] > 0 && (unit == kUnitInch || unit == kUnitCentimetre);
  }
};

struct DecodedImage {
  UINT width = 0;
  UINT height = 0;
  PixelFormat format = PixelFormat24bppRGB;  // 24bppRGB, 32bppRGB or 32bppARGB
  kq::host::PixelBuffer pixels;
  int orientation = 0;     // the EXIF orientation tag, 0 when the file has none
  std::int32_t gamma = 0;  // a PNG's gAMA value (gamma x 100000), 0 when it has none
  Resolution resolution;   // not Valid() when the file states no density
};

// A Windows bitmap file: the file header, an information header of 40 bytes or a later
// version's size, BI_RGB pixels of 1, 4 or 8 bits through the palette (into 24bppRGB) or of 24
// (24bppRGB) or 32 bits (32bppRGB, the fourth byte unused), bottom-up or top-down, with the
// density of its pixels-per-metre fields when both are set. Ok;
// UnknownImageFormat for another variant (compressed, bit fields, 16 bits, the core header);
// OutOfMemory for a malformed or truncated file.
Status DecodeBmp(const BYTE* data, std::size_t size, DecodedImage& out);

// A JPEG file through libjpeg into 24bppRGB (grey and CMYK pictures are made RGB), with the
// orientation of its EXIF block (APP1) and the density of its JFIF header (APP0), else of its
// EXIF block. Ok, or OutOfMemory for a broken file.
Status DecodeJpeg(const BYTE* data, std::size_t size, DecodedImage& out);

// The same a run of rows at a time, from the top: Open reads the header into `header` (its size,
// orientation and density; no pixels) and readies the rows, in red-green-blue order with `rgb`,
// else blue-green-red; Read decodes the next `count` rows (fewer at the end) into rows of
// `stride` bytes, and with the last one the picture's end. Either is false for a broken or cut
// file, after which the reader gives nothing more. The reader only reads the bytes it was opened
// on, which must outlive it.
class JpegReader {
 public:
  JpegReader();
  ~JpegReader();
  JpegReader(const JpegReader&) = delete;
  JpegReader& operator=(const JpegReader&) = delete;
  bool Open(const BYTE* data, std::size_t size, bool rgb, DecodedImage& header);
  bool Read(UINT count, BYTE* rows, std::size_t stride);

 private:
  struct State;
  State* state_;
};

// A GIF file (GIF87a or GIF89a): its first image on the logical screen, through the image's
// own colour table or the global one. Without a transparent index (graphic-control extension)
// 24bppRGB, the screen outside the image in the background colour; with one 32bppARGB, those
// pixels and the screen outside the image transparent. Ok; OutOfMemory for a malformed or
// truncated file (no image, a broken LZW stream, fewer pixels than the image has).
Status DecodeGif(const BYTE* data, std::size_t size, DecodedImage& out);

// Whether the bytes start as a TIFF file ("II" or "MM", then 42, or 43 for BigTIFF).
bool IsTiff(const BYTE* data, std::size_t size);

// A TIFF file's first directory through libtiff: 32bppARGB when it has an alpha sample, else
// 24bppRGB; rows as stored, with the orientation tag (274) and the density tags (282, 283 and
// 296) kept. Ok; OutOfMemory for a broken, truncated or unreadable file.
Status DecodeTiff(const BYTE* data, std::size_t size, DecodedImage& out);

// The tags of the first IFD of an EXIF block (a TIFF header in either byte order and its
// IFDs) that the bitmaps keep: the orientation (0x0112, SHORT; 0 when there is none) and the
// density (0x011A and 0x011B, RATIONAL, with the unit 0x0128, SHORT, inch when absent; not
// Valid() unless both directions are given). A malformed block gives what was read before the
// fault.
struct ExifTags {
  int orientation = 0;
  Resolution resolution;
};
ExifTags ReadExif(const BYTE* exif, std::size_t size);
int ExifOrientation(const BYTE* exif, std::size_t size);

// The same for the body of a JPEG APP1 segment ("Exif", two zero bytes, then the TIFF block).
ExifTags ReadApp1(const BYTE* segment, std::size_t size);
int App1Orientation(const BYTE* segment, std::size_t size);

}  // namespace kq::imaging::detail
