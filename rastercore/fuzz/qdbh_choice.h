// Which inputs of the `.qdbh` fuzz target drive a diffusion engine, shared by the target and its
// seeds. The choice is a hash of the input's bytes, so that a replay makes the same one and a
// mutation of an input that drove an engine makes it afresh (one input in 512), whatever sizes
// the corpus holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace kq::raster::fuzz {

struct EngineChoice {
  int rule;  // 0 one-bit, 1 two-bit, 2 mixed
  bool doubled;
  bool reference;  // the reference kernel, else the fast one
};

inline std::optional<EngineChoice> ChooseEngine(const std::uint8_t* data, std::size_t size) {
  std::uint32_t h = 2166136261u;  // FNV-1a
  for (std::size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 16777619u;
  if (h % 512 != 0) return std::nullopt;
  return EngineChoice{static_cast<int>((h >> 9) % 3), ((h >> 11) & 1) != 0, ((h >> 12) & 1) != 0};
}

}  // namespace kq::raster::fuzz
