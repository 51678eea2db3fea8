// The EXIF tags the bitmaps carry: a TIFF header ("II" or "MM", 42, the offset of the first IFD)
// and the first IFD's 12-byte entries. Every offset is checked against the block before it is
// read.
#include "decoders.h"

namespace kq::imaging::detail {

namespace {

constexpr unsigned kTagXResolution = 0x011A;
constexpr unsigned kTagYResolution = 0x011B;
constexpr unsigned kTagResolutionUnit = 0x0128;

}  // namespace

ExifTags ReadExif(const BYTE* exif, std::size_t size) {
  ExifTags tags;
  if (!exif || size < 8) return tags;
  const bool little = exif[0] == 'I' && exif[1] == 'I';
  if (!little && !(exif[0] == 'M' && exif[1] == 'M')) return tags;
  auto u16 = [&](std::size_t at) -> unsigned {
    return little ? exif[at] | (exif[at + 1] << 8) : (exif[at] << 8) | exif[at + 1];
  };
  auto u32 = [&](std::size_t at) -> std::uint32_t {
    return little ? exif[at] | (exif[at + 1] << 8) | (exif[at + 2] << 16) | (std::uint32_t{exif[at + 3]} << 24)
                  : (std::uint32_t{exif[at]} << 24) | (exif[at + 1] << 16) | (exif[at + 2] << 8) | exif[at + 3];
  };
  if (u16(2) != 42) return tags;
  const std::uint32_t ifd = u32(4);
  if (ifd < 8 || ifd > size - 2) return tags;
  const unsigned count = u16(ifd);
  Resolution found;
  bool orientationSeen = false;
  for (unsigned i = 0; i < count; ++i) {
    const std::size_t entry = std::size_t{ifd} + 2 + std::size_t{i} * 12;
    if (entry + 12 > size) break;
    const unsigned tag = u16(entry), type = u16(entry + 2);
    const std::uint32_t items = u32(entry + 4);
    if (items < 1) continue;
    // A SHORT value of one item sits in the first two bytes of the value field; a RATIONAL is
    // eight bytes elsewhere in the block, the field holding their offset.
    if (tag == PropertyTagOrientation && type == PropertyTagTypeShort && !orientationSeen) {
      tags.orientation = static_cast<int>(u16(entry + 8));
      orientationSeen = true;
    } else if (tag == kTagResolutionUnit && type == PropertyTagTypeShort) {
      found.unit = static_cast<std::uint16_t>(u16(entry + 8));
    } else if ((tag == kTagXResolution || tag == kTagYResolution) && type == PropertyTagTypeRational) {
      const std::uint32_t at = u32(entry + 8);
      if (at < 8 || at > size - 8) continue;
      std::uint32_t* to = tag == kTagXResolution ? found.x : found.y;
      to[0] = u32(at);
      to[1] = u32(at + 4);
    }
  }
  // The EXIF default unit is the inch; a resolution counts only when both directions are given.
  if (found.unit == 0) found.unit = kUnitInch;
  if (found.Valid()) tags.resolution = found;
  return tags;
}

int ExifOrientation(const BYTE* exif, std::size_t size) { return ReadExif(exif, size).orientation; }

ExifTags ReadApp1(const BYTE* segment, std::size_t size) {
  static constexpr BYTE kExif[6] = {'E', 'x', 'i', 'f', 0, 0};
  if (!segment || size < sizeof kExif) return {};
  for (std::size_t i = 0; i < sizeof kExif; ++i)
    if (segment[i] != kExif[i]) return {};
  return ReadExif(segment + sizeof kExif, size - sizeof kExif);
}

int App1Orientation(const BYTE* segment, std::size_t size) { return ReadApp1(segment, size).orientation; }

}  // namespace kq::imaging::detail
