// TIFF files through libtiff: the first directory read from memory as RGBA, rows in the order
// they are stored (the orientation tag is reported, not applied, as for JPEG files), with the
// density tags. libtiff's
// messages go to handlers of this one file, not to the process's error output.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <memory>
#include <new>

#include <tiffio.h>

#include "decoders.h"

namespace kq::imaging::detail {
namespace {

struct Memory {
  const BYTE* data;
  std::size_t size;
  std::size_t at = 0;
};

tmsize_t Read(thandle_t h, void* to, tmsize_t n) {
  auto* m = static_cast<Memory*>(h);
  if (n < 0) return -1;
  const std::size_t count = std::min(static_cast<std::size_t>(n), m->size - m->at);
  std::memcpy(to, m->data + m->at, count);
  m->at += count;
  return static_cast<tmsize_t>(count);
}
tmsize_t Write(thandle_t, void*, tmsize_t) { return -1; }
toff_t Seek(thandle_t h, toff_t offset, int whence) {
  auto* m = static_cast<Memory*>(h);
  std::uint64_t base = 0;
  if (whence == SEEK_CUR)
    base = m->at;
  else if (whence == SEEK_END)
    base = m->size;
  else if (whence != SEEK_SET)
    return static_cast<toff_t>(-1);
  const std::uint64_t to = base + offset;
  if (to < base || to > m->size) return static_cast<toff_t>(-1);
  m->at = static_cast<std::size_t>(to);
  return to;
}
int Close(thandle_t) { return 0; }
toff_t Size(thandle_t h) { return static_cast<Memory*>(h)->size; }
int Map(thandle_t, void**, toff_t*) { return 0; }
void Unmap(thandle_t, void*, toff_t) {}
int Quiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct Closer {
  void operator()(TIFF* t) const { TIFFClose(t); }
};
struct OptionsFree {
  void operator()(TIFFOpenOptions* o) const { TIFFOpenOptionsFree(o); }
};

// Most bytes of image data one byte of a strip's data makes, by the compression of the file's
// strips: none, PackBits (a run of 128 in two bytes), and the LZW, deflate and JPEG codecs, none
// of which makes more than 4096 bytes of a byte (an LZW code of 12 bits names at most 4096
// bytes; deflate makes at most 1032). 0 for the others (fax and the like), whose data is checked
// only for lying inside the file.
std::uint64_t MostExpansion(TIFF* tif) {
  std::uint16_t compression = COMPRESSION_NONE;
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
  switch (compression) {
    case COMPRESSION_NONE: return 1;
    case COMPRESSION_PACKBITS: return 64;
    case COMPRESSION_LZW:
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
    case COMPRESSION_JPEG:
    case COMPRESSION_OJPEG: return 4096;
    default: return 0;
  }
}

// Whether the directory's strips (or tiles) lie inside the file and hold enough bytes for the
// image they declare, checked before any memory is asked for the pixels: a header declaring a
// large picture over data that is not there costs no more than the header.
bool DataInFile(TIFF* tif, std::size_t fileSize) {
  const bool tiled = TIFFIsTiled(tif) != 0;
  const std::uint64_t pieces = tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
  // Each piece has its offset in the file (four bytes at least), but for a single one in its tag.
  if (pieces == 0 || pieces > fileSize / 4 + 1) return false;
  std::uint64_t held = 0;
  for (std::uint64_t i = 0; i < pieces; ++i) {
    int fault = 0;
    const std::uint64_t offset = TIFFGetStrileOffsetWithErr(tif, static_cast<std::uint32_t>(i), &fault);
    const std::uint64_t count = TIFFGetStrileByteCountWithErr(tif, static_cast<std::uint32_t>(i), &fault);
    if (fault || offset > fileSize || count > fileSize - offset) return false;
    held += count;
  }
  const std::uint64_t most = MostExpansion(tif);
  if (most == 0) return true;
  std::uint16_t planar = PLANARCONFIG_CONTIG, samples = 1;
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
  std::uint32_t height = 0;
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
  const std::uint64_t needed = tiled ? TIFFTileSize64(tif) * pieces
                                     : TIFFVStripSize64(tif, height) * (planar == PLANARCONFIG_SEPARATE ? samples : 1);
  // The last strip or tile of a picture may stop short of its full size.
  const std::uint64_t last = tiled ? TIFFTileSize64(tif) : TIFFStripSize64(tif);
  return needed <= held * most + last;
}

}  // namespace

bool IsTiff(const BYTE* data, std::size_t size) {
  if (!data || size < 4) return false;
  if (data[0] == 'I' && data[1] == 'I') return (data[2] == 42 || data[2] == 43) && data[3] == 0;
  if (data[0] == 'M' && data[1] == 'M') return data[2] == 0 && (data[3] == 42 || data[3] == 43);
  return false;
}

Status DecodeTiff(const BYTE* data, std::size_t size, DecodedImage& out) {
  if (!IsTiff(data, size)) return UnknownImageFormat;
  try {
    std::unique_ptr<TIFFOpenOptions, OptionsFree> options(TIFFOpenOptionsAlloc());
    if (!options) return OutOfMemory;
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), Quiet, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), Quiet, nullptr);
    // No single allocation of libtiff's own beyond what the largest picture needs.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), static_cast<tmsize_t>(kMaxPixels * 4));
    Memory memory{data, size};
    std::unique_ptr<TIFF, Closer> tif(
        TIFFClientOpenExt("memory", "rm", &memory, Read, Write, Seek, Close, Size, Map, Unmap, options.get()));
    if (!tif) return OutOfMemory;
    std::uint32_t width = 0, height = 0;
    if (!TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &height))
      return OutOfMemory;
    if (width == 0 || height == 0) return OutOfMemory;
    if (std::size_t{width} * height > kMaxPixels) {
      NoteTooLarge();
      return OutOfMemory;
    }
    if (!DataInFile(tif.get(), size)) return OutOfMemory;
    std::uint16_t orientation = 0;
    const bool hasOrientation = TIFFGetField(tif.get(), TIFFTAG_ORIENTATION, &orientation) == 1;
    // The density tags are floating point; kept in thousandths. Unit 1 (none) states only the
    // pixels' aspect ratio; without the unit tag the inch applies.
    float xDensity = 0, yDensity = 0;
    std::uint16_t unit = RESUNIT_INCH;
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_RESOLUTIONUNIT, &unit);
    Resolution resolution;
    if (TIFFGetField(tif.get(), TIFFTAG_XRESOLUTION, &xDensity) == 1 &&
        TIFFGetField(tif.get(), TIFFTAG_YRESOLUTION, &yDensity) == 1 && xDensity > 0 && yDensity > 0 &&
        xDensity < 4e6f && yDensity < 4e6f && (unit == RESUNIT_INCH || unit == RESUNIT_CENTIMETER)) {
      resolution.x[0] = static_cast<std::uint32_t>(std::lround(xDensity * 1000.0));
      resolution.x[1] = 1000;
      resolution.y[0] = static_cast<std::uint32_t>(std::lround(yDensity * 1000.0));
      resolution.y[1] = 1000;
      resolution.unit = unit == RESUNIT_INCH ? kUnitInch : kUnitCentimetre;
    }
    char message[1024] = {};
    if (!TIFFRGBAImageOK(tif.get(), message)) return OutOfMemory;
    TIFFRGBAImage image{};
    if (!TIFFRGBAImageBegin(&image, tif.get(), 1, message)) return OutOfMemory;
    // Asking for the file's own orientation keeps the rows as stored.
    image.req_orientation = orientation >= ORIENTATION_TOPLEFT && orientation <= ORIENTATION_LEFTBOT
                                ? orientation
                                : static_cast<std::uint16_t>(ORIENTATION_TOPLEFT);
    std::vector<std::uint32_t> raster;
    try {
      raster.assign(std::size_t{width} * height, 0);
    } catch (...) {
      TIFFRGBAImageEnd(&image);
      throw;
    }
    const int got = TIFFRGBAImageGet(&image, raster.data(), width, height);
    const bool alpha = image.alpha != 0;
    TIFFRGBAImageEnd(&image);
    if (!got) return OutOfMemory;
    const std::size_t each = alpha ? 4 : 3;
    out.pixels.assign(raster.size() * each, 0);
    for (std::size_t i = 0; i < raster.size(); ++i) {
      const std::uint32_t p = raster[i];
      unsigned r = TIFFGetR(p), g = TIFFGetG(p), b = TIFFGetB(p);
      const unsigned a = TIFFGetA(p);
      BYTE* to = out.pixels.data() + i * each;
      if (alpha) {
        // libtiff gives colours multiplied by alpha; bitmaps hold them as they are.
        if (a > 0 && a < 255) {
          r = std::min(255u, (r * 255 + a / 2) / a);
          g = std::min(255u, (g * 255 + a / 2) / a);
          b = std::min(255u, (b * 255 + a / 2) / a);
        }
        to[3] = static_cast<BYTE>(a);
      }
      to[0] = static_cast<BYTE>(b);
      to[1] = static_cast<BYTE>(g);
      to[2] = static_cast<BYTE>(r);
    }
    out.width = width;
    out.height = height;
    out.format = alpha ? PixelFormat32bppARGB : PixelFormat24bppRGB;
    out.orientation = hasOrientation ? orientation : 0;
    if (resolution.Valid()) out.resolution = resolution;
    return Ok;
  } catch (const std::bad_alloc&) {
    return OutOfMemory;
  }
}

}  // namespace kq::imaging::detail
