// PackBits row compression (the Apple/TIFF scheme) with the encoder choices of the print
// stream: runs start at three equal bytes, runs are cut into blocks of 127, literal blocks hold
// at most 128 bytes, and encoding gives up once the output would reach the limit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace kq::raster {

// Packs input into out (room for at least limit bytes). Returns the packed length, or nothing
// when the packed form would reach limit bytes.
std::optional<std::size_t> PackBits(std::span<const std::uint8_t> input, std::uint8_t* out, std::size_t limit);

}  // namespace kq::raster
