// Random generators of the halftone stage.
//
// - The dither generator (xoshiro128++) of the random-threshold screen is the library's one
//   generator, started when the library is loaded and never reseeded, so its sequence runs on
//   across rows, pages and jobs. Every draw is one indivisible step under its lock; a caller may
//   take several draws under one lock, since the order in which concurrent channels receive
//   draws is not defined anyway.
// - The randomised-threshold diffusion draws from four linear congruential generators that
//   belong to its engine, that is to one page, and start at 1 when the engine is made. Pages
//   halftoned at the same time (jobs side by side) thus never take one another's draws: each
//   gets the dots it has when it is halftoned alone. Within a page each generator serves one
//   channel range, which one thread halftones at a time, so they need no lock.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace kq::raster::halftone {

// xoshiro128++ as published by Blackman and Vigna.
class Xoshiro128pp {
 public:
  using State = std::array<uint32_t, 4>;
  static constexpr State kStart = {0x8764000Bu, 0xF542D2D3u, 0x6FA035C3u, 0x77F2DB5Bu};

  constexpr explicit Xoshiro128pp(State s = kStart) : s_(s) {}

  constexpr uint32_t Next() {
    const uint32_t result = Rotl(s_[0] + s_[3], 7) + s_[0];
    const uint32_t t = s_[1] << 9;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = Rotl(s_[3], 11);
    return result;
  }
  constexpr const State& state() const { return s_; }

 private:
  static constexpr uint32_t Rotl(uint32_t x, int k) { return (x << k) | (x >> (32 - k)); }
  State s_;
};

// The library's one dither generator: fills out[0..n) with its next n draws in one step.
void DrawDither(uint32_t* out, std::size_t n);
// Its current state, for tests that follow the sequence.
Xoshiro128pp::State DitherState();

// The linear congruential rule state = state * 214,013 + 2,531,011 (32-bit wrap), returning
// (state >> 16) & 0x7FFF.
constexpr uint32_t LcgNext(uint32_t& state) {
  state = state * 214013u + 2531011u;
  return (state >> 16) & 0x7FFFu;
}

// The two variants of the randomised-threshold diffusion.
enum class LcgSet { kA = 0, kB = 1 };

// One engine's generators G1..G4, each at 1 to start with.
class LcgGenerators {
 public:
  // Fills out[0..n) with the next n draws of the generator that serves a channel range starting
  // at channel `first`: channel 0, 2, 4, 6 use G1..G4; any other channel uses the calling
  // thread's own generator of the same rule, which starts at 1 on the thread's first draw.
  void Draw(int first, uint32_t* out, std::size_t n);
  // The state of generator g (0..3).
  uint32_t state(int g) const { return states_[static_cast<std::size_t>(g & 3)]; }

 private:
  std::array<uint32_t, 4> states_{1, 1, 1, 1};
};

}  // namespace kq::raster::halftone
