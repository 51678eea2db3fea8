// The imaging area's readers of file formats, apart from the flat interface: each one turns the
// bytes of one file into pixels in the bitmaps' memory order (blue, green, red and, with alpha,
// alpha; rows top-down without padding). They read only inside the buffer they are given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/imaging.h"

namespace kq::imaging::detail {

// No image larger than this many pixels is decoded (OutOfMemory, as for a file too big to hold).
constexpr std::size_t kMaxPixels = std::size_t{1} << 28;

struct DecodedImage {
  UINT width = 0;
  UINT height = 0;
  PixelFormat format = PixelFormat24bppRGB;  // 24bppRGB, 32bppRGB or 32bppARGB
  std::vector<BYTE> pixels;
  int orientation = 0;     // the EXIF orientation tag, 0 when the file has none
  std::int32_t gamma = 0;  // a PNG's gAMA value (gamma x 100000), 0 when it has none
};

// A Windows bitmap file: the file header, an information header of 40 bytes or a later
// version's size, BI_RGB pixels of 1, 4 or 8 bits through the palette (into 24bppRGB) or of 24
// (24bppRGB) or 32 bits (32bppRGB, the fourth byte unused), bottom-up or top-down. Ok;
// UnknownImageFormat for another variant (compressed, bit fields, 16 bits, the core header);
// OutOfMemory for a malformed or truncated file.
Status DecodeBmp(const BYTE* data, std::size_t size, DecodedImage& out);

// A JPEG file through libjpeg into 24bppRGB (grey and CMYK pictures are made RGB), with the
// orientation of its EXIF block (APP1). Ok, or OutOfMemory for a broken file.
Status DecodeJpeg(const BYTE* data, std::size_t size, DecodedImage& out);

// A GIF file (GIF87a or GIF89a): its first image on the logical screen, through the image's
// own colour table or the global one. Without a transparent index (graphic-control extension)
// 24bppRGB, the screen outside the image in the background colour; with one 32bppARGB, those
// pixels and the screen outside the image transparent. Ok; OutOfMemory for a malformed or
// truncated file (no image, a broken LZW stream, fewer pixels than the image has).
Status DecodeGif(const BYTE* data, std::size_t size, DecodedImage& out);

// Whether the bytes start as a TIFF file ("II" or "MM", then 42, or 43 for BigTIFF).
bool IsTiff(const BYTE* data, std::size_t size);

// A TIFF file's first directory through libtiff: 32bppARGB when it has an alpha sample, else
// 24bppRGB; rows as stored, with the orientation tag (274) kept. Ok; OutOfMemory for a broken,
// truncated or unreadable file.
Status DecodeTiff(const BYTE* data, std::size_t size, DecodedImage& out);

// The orientation tag (0x0112, SHORT) of the first IFD of an EXIF block (a TIFF header in
// either byte order and its IFDs), or 0 when it has none or the block is malformed.
int ExifOrientation(const BYTE* exif, std::size_t size);

// The same for the body of a JPEG APP1 segment ("Exif", two zero bytes, then the TIFF block).
int App1Orientation(const BYTE* segment, std::size_t size);

}  // namespace kq::imaging::detail
