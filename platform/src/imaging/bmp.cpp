// Windows bitmap files: BITMAPFILEHEADER, an information header (BITMAPINFOHEADER or a later,
// longer version), the palette, then rows padded to four bytes, bottom-up unless the height is
// negative. Fields are read little-endian from the buffer; every size is checked before the
// bytes it covers are read.
#include <cstring>
#include <new>

#include "decoders.h"

namespace kq::imaging::detail {
namespace {

constexpr std::size_t kFileHeaderBytes = 14;
constexpr std::uint32_t kInfoHeaderBytes = 40;
constexpr std::uint32_t kBiRgb = 0;

std::uint32_t U32(const BYTE* p) {
  return p[0] | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}
unsigned U16(const BYTE* p) { return p[0] | (p[1] << 8); }

}  // namespace

Status DecodeBmp(const BYTE* data, std::size_t size, DecodedImage& out) {
  if (!data || size < 2 || data[0] != 'B' || data[1] != 'M') return UnknownImageFormat;
  if (size < kFileHeaderBytes + 4) return OutOfMemory;
  const std::uint32_t pixelOffset = U32(data + 10);
  const std::uint32_t headerBytes = U32(data + kFileHeaderBytes);
  if (headerBytes == 12) return UnknownImageFormat;  // the core header of the oldest version
  if (headerBytes < kInfoHeaderBytes || headerBytes > size - kFileHeaderBytes) return OutOfMemory;
  const BYTE* info = data + kFileHeaderBytes;
  const std::int32_t width = static_cast<std::int32_t>(U32(info + 4));
  const std::int32_t rawHeight = static_cast<std::int32_t>(U32(info + 8));
  const unsigned planes = U16(info + 12);
  const unsigned bits = U16(info + 14);
  const std::uint32_t compression = U32(info + 16);
  const std::uint32_t coloursUsed = U32(info + 32);
  if (planes != 1) return OutOfMemory;
  if (compression != kBiRgb) return UnknownImageFormat;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return UnknownImageFormat;
  if (width <= 0 || rawHeight == 0 || rawHeight == INT32_MIN) return OutOfMemory;
  const bool topDown = rawHeight < 0;
  const std::uint64_t w = static_cast<std::uint32_t>(width);
  const std::uint64_t h = static_cast<std::uint32_t>(topDown ? -rawHeight : rawHeight);
  if (w * h > kMaxPixels) {
    NoteTooLarge();
    return OutOfMemory;
  }

  // The palette follows the information header: BGR and a reserved byte per colour.
  BYTE palette[256][3] = {};  // an index past the palette's colours reads as black
  if (bits <= 8) {
    const std::uint32_t most = 1u << bits;
    if (coloursUsed > most) return OutOfMemory;
    const std::uint32_t colours = coloursUsed ? coloursUsed : most;
    const std::uint64_t start = kFileHeaderBytes + std::uint64_t{headerBytes};
    if (start + std::uint64_t{colours} * 4 > size) return OutOfMemory;
    for (std::uint32_t i = 0; i < colours; ++i) std::memcpy(palette[i], data + start + std::uint64_t{i} * 4, 3);
  }

  const std::uint64_t stride = (w * bits + 31) / 32 * 4;
  if (pixelOffset > size || stride * h > size - pixelOffset) return OutOfMemory;
  const std::size_t outBytes = bits == 32 ? 4 : 3;
  try {
    out.pixels.assign(static_cast<std::size_t>(w * h * outBytes), 0);
  } catch (const std::bad_alloc&) {
    return OutOfMemory;
  }
  for (std::uint64_t y = 0; y < h; ++y) {
    const BYTE* row = data + pixelOffset + (topDown ? y : h - 1 - y) * stride;
    BYTE* to = out.pixels.data() + y * w * outBytes;
    if (bits >= 24) {
      for (std::uint64_t x = 0; x < w; ++x) std::memcpy(to + x * outBytes, row + x * (bits / 8), outBytes);
      continue;
    }
    const unsigned mask = (1u << bits) - 1;
    for (std::uint64_t x = 0; x < w; ++x) {
      const std::uint64_t bit = x * bits;
      const unsigned index = (row[bit / 8] >> (8 - bits - bit % 8)) & mask;
      std::memcpy(to + x * 3, palette[index], 3);
    }
  }
  out.width = static_cast<UINT>(w);
  out.height = static_cast<UINT>(h);
  out.format = bits == 32 ? PixelFormat32bppRGB : PixelFormat24bppRGB;
  out.orientation = 0;
  // Pixels per metre are hundreds of pixels per centimetre.
  const std::int32_t xPerMetre = static_cast<std::int32_t>(U32(info + 24));
  const std::int32_t yPerMetre = static_cast<std::int32_t>(U32(info + 28));
  if (xPerMetre > 0 && yPerMetre > 0) {
    out.resolution.x[0] = static_cast<std::uint32_t>(xPerMetre);
    out.resolution.x[1] = 100;
    out.resolution.y[0] = static_cast<std::uint32_t>(yPerMetre);
    out.resolution.y[1] = 100;
    out.resolution.unit = kUnitCentimetre;
  }
  return Ok;
}

}  // namespace kq::imaging::detail
