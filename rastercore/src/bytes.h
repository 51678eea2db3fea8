// Explicit byte layouts: big- and little-endian field writers and readers over byte buffers.
#pragma once

#include <cstdint>
#include <cstring>

namespace kq::raster {

// Keeps the low 16 bits of v and drops the rest without a check: 0x12345 is stored as 23 45. The
// caller provides the two bytes of room.
inline void PutBE16(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 8);
  p[1] = static_cast<std::uint8_t>(v);
}
inline void PutBE32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 24);
  p[1] = static_cast<std::uint8_t>(v >> 16);
  p[2] = static_cast<std::uint8_t>(v >> 8);
  p[3] = static_cast<std::uint8_t>(v);
}
inline void PutLE32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
  p[2] = static_cast<std::uint8_t>(v >> 16);
  p[3] = static_cast<std::uint8_t>(v >> 24);
}
inline std::uint16_t GetBE16(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }
inline std::uint32_t GetBE32(const std::uint8_t* p) {
  // Each byte is widened before its shift; promoted to a signed int, a first byte of 0x80 or more
  // would shift into the sign bit.
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}
inline std::uint32_t GetLE32(const std::uint8_t* p) {
  return (std::uint32_t{p[3]} << 24) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
}
inline std::uint16_t GetLE16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
inline float GetLEFloat(const std::uint8_t* p) {
  // Building the bits through GetLE32 makes the result independent of host byte order and of the
  // alignment of p; the memcpy then reinterprets them without breaking the aliasing rules.
  const std::uint32_t bits = GetLE32(p);
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}
// The low byte of a value.
inline std::uint8_t Low(std::int64_t v) { return static_cast<std::uint8_t>(v & 0xFF); }

}  // namespace kq::raster
