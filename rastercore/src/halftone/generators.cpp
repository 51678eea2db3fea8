/*
 * Supplies the halftone stage's random draws from one process-wide generator behind a mutex and
 * from unlocked per-range states.
 */
#include "generators.h"

#include <mutex>

namespace kq::raster::halftone {
namespace {

struct DitherGenerator {
  std::mutex lock;
  Xoshiro128pp gen;
};

DitherGenerator& Dither() {
  static DitherGenerator g;
  return g;
}

// The per-thread generator of ranges that start on an odd channel (or past channel 6).
thread_local uint32_t tThreadLcg = 1;

}  // namespace

void DrawDither(uint32_t* out, std::size_t n) {
  DitherGenerator& g = Dither();
  std::lock_guard<std::mutex> hold(g.lock);
  for (std::size_t i = 0; i < n; ++i) out[i] = g.gen.Next();
}

Xoshiro128pp::State DitherState() {
  DitherGenerator& g = Dither();
  std::lock_guard<std::mutex> hold(g.lock);
  return g.gen.state();
}

void LcgGenerators::Draw(int first, uint32_t* out, std::size_t n) {
  // The reference lets LcgNext advance the stored state: first = 4 picks states_[2], while 1 or 8
  // falls to the thread's state, which outlives any one engine.
  uint32_t& state =
      first == 0 || first == 2 || first == 4 || first == 6 ? states_[static_cast<std::size_t>(first / 2)] : tThreadLcg;
  for (std::size_t i = 0; i < n; ++i) out[i] = LcgNext(state);
}

}  // namespace kq::raster::halftone
