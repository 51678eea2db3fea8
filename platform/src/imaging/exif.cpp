// The EXIF orientation tag: a TIFF header ("II" or "MM", 42, the offset of the first IFD) and the
// first IFD's 12-byte entries. Every offset is checked against the block before it is read.
#include "decoders.h"

namespace kq::imaging::detail {

int ExifOrientation(const BYTE* exif, std::size_t size) {
  if (!exif || size < 8) return 0;
  const bool little = exif[0] == 'I' && exif[1] == 'I';
  if (!little && !(exif[0] == 'M' && exif[1] == 'M')) return 0;
  auto u16 = [&](std::size_t at) -> unsigned {
    return little ? exif[at] | (exif[at + 1] << 8) : (exif[at] << 8) | exif[at + 1];
  };
  auto u32 = [&](std::size_t at) -> std::uint32_t {
    return little ? exif[at] | (exif[at + 1] << 8) | (exif[at + 2] << 16) | (std::uint32_t{exif[at + 3]} << 24)
                  : (std::uint32_t{exif[at]} << 24) | (exif[at + 1] << 16) | (exif[at + 2] << 8) | exif[at + 3];
  };
  if (u16(2) != 42) return 0;
  const std::uint32_t ifd = u32(4);
  if (ifd < 8 || ifd > size - 2) return 0;
  const unsigned count = u16(ifd);
  for (unsigned i = 0; i < count; ++i) {
    const std::size_t entry = std::size_t{ifd} + 2 + std::size_t{i} * 12;
    if (entry + 12 > size) return 0;
    // A SHORT value of one item sits in the first two bytes of the value field.
    if (u16(entry) == PropertyTagOrientation && u16(entry + 2) == PropertyTagTypeShort && u32(entry + 4) >= 1)
      return static_cast<int>(u16(entry + 8));
  }
  return 0;
}

int App1Orientation(const BYTE* segment, std::size_t size) {
  static constexpr BYTE kExif[6] = {'E', 'x', 'i', 'f', 0, 0};
  if (!segment || size < sizeof kExif) return 0;
  for (std::size_t i = 0; i < sizeof kExif; ++i)
    if (segment[i] != kExif[i]) return 0;
  return ExifOrientation(segment + sizeof kExif, size - sizeof kExif);
}

}  // namespace kq::imaging::detail
