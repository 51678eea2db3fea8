#include "packbits.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace kq::raster {

namespace {

// The first position in [from, end) where three equal bytes begin, or end when there is none.
// Eight positions are tested at a time: a byte of v is zero exactly where the byte there equals
// the next two, and the lowest flagged byte of the zero test is always a true one.
std::size_t LiteralEnd(const std::uint8_t* in, std::size_t n, std::size_t from, std::size_t end) {
  std::size_t i = from;
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
    while (i + 8 <= end && i + 10 <= n) {
      std::uint64_t w0, w1, w2;
      std::memcpy(&w0, in + i, 8);
      std::memcpy(&w1, in + i + 1, 8);
      std::memcpy(&w2, in + i + 2, 8);
      const std::uint64_t v = (w0 ^ w1) | (w0 ^ w2);
      const std::uint64_t zero = (v - kOnes) & ~v & kHighs;
      if (zero != 0) return i + static_cast<std::size_t>(std::countr_zero(zero) / 8);
      i += 8;
    }
  }
  for (; i < end; ++i)
    if (i + 2 < n && in[i] == in[i + 1] && in[i] == in[i + 2]) break;
  return i;
}

}  // namespace

std::optional<std::size_t> PackBits(std::span<const std::uint8_t> in, std::uint8_t* out, std::size_t limit) {
  const std::size_t n = in.size();
  std::size_t o = 0;
  auto room = [&](std::size_t block) { return o + block < limit; };
  auto emitRun = [&](std::size_t count, std::uint8_t value) {
    if (!room(2)) return false;
    out[o++] = static_cast<std::uint8_t>(1 - static_cast<int>(count));  // -1 .. -126
    out[o++] = value;
    return true;
  };
  auto emitLiteral = [&](const std::uint8_t* bytes, std::size_t count) {
    if (!room(1 + count)) return false;
    out[o++] = static_cast<std::uint8_t>(count - 1);
    std::memcpy(out + o, bytes, count);
    o += count;
    return true;
  };

  std::size_t i = 0;
  while (i < n) {
    // A run starts only where three equal bytes begin, so the last two bytes never start one.
    std::size_t run = 1;
    while (i + run < n && in[i + run] == in[i]) ++run;
    if (run >= 3) {
      std::size_t rest = run;
      while (rest > 127) {
        if (!emitRun(127, in[i])) return std::nullopt;
        rest -= 127;
      }
      if (rest == 1) {
        if (!emitLiteral(&in[i], 1)) return std::nullopt;
      } else if (!emitRun(rest, in[i])) {
        return std::nullopt;
      }
      i += run;
      continue;
    }
    const std::size_t start = i;
    i = LiteralEnd(in.data(), n, start, std::min(n, start + 128));
    if (!emitLiteral(&in[start], i - start)) return std::nullopt;
  }
  return o;
}

}  // namespace kq::raster
