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

struct LcgGenerators {
  std::mutex lock;
  std::array<uint32_t, 4> states{1, 1, 1, 1};
};

LcgGenerators& Set(LcgSet set) {
  static LcgGenerators sets[2];
  return sets[static_cast<int>(set)];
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

void ResetLcgSet(LcgSet set) {
  LcgGenerators& g = Set(set);
  std::lock_guard<std::mutex> hold(g.lock);
  g.states = {1, 1, 1, 1};
}

void DrawLcg(LcgSet set, int first, uint32_t* out, std::size_t n) {
  if (first == 0 || first == 2 || first == 4 || first == 6) {
    LcgGenerators& g = Set(set);
    std::lock_guard<std::mutex> hold(g.lock);
    uint32_t& state = g.states[static_cast<std::size_t>(first / 2)];
    for (std::size_t i = 0; i < n; ++i) out[i] = LcgNext(state);
    return;
  }
  for (std::size_t i = 0; i < n; ++i) out[i] = LcgNext(tThreadLcg);
}

uint32_t LcgState(LcgSet set, int g) {
  LcgGenerators& s = Set(set);
  std::lock_guard<std::mutex> hold(s.lock);
  return s.states[static_cast<std::size_t>(g & 3)];
}

}  // namespace kq::raster::halftone
