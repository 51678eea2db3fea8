#include "packbits.h"

#include <cstring>

namespace kq::raster {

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
    while (i < n && i - start < 128) {
      if (i + 2 < n && in[i] == in[i + 1] && in[i] == in[i + 2]) break;
      ++i;
    }
    if (!emitLiteral(&in[start], i - start)) return std::nullopt;
  }
  return o;
}

}  // namespace kq::raster
