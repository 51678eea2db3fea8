#include "rt_engine.h"

#include <algorithm>
#include <new>
#include <utility>

#include "diffusion_tables.h"

namespace kq::raster::halftone {
namespace {

constexpr int32_t kUnit = 65536;
constexpr int32_t kDotValue = 0xFF0000;  // a full sample, 65,280 x 256
constexpr int32_t kFull = kFullSample;

struct PlaneArgs {
  int32_t* line;
  int cur;
  int prev;
  int* seedIndex;
  const uint16_t* in;
  uint8_t* out;
  int n;          // samples
  int outBytes;
  int offset;     // start position in the offset table
};

// One error position of the row. `left` is the stored error of the position before, `half` the
// plain average (left + up) >> 1, which the caller derives without waiting for `left`. Returns
// the dot and sets `pre`, the error before a dot is taken off: the stored error is
// pre - 0xFF0000 x dot. The dot decision of the common case is a comparison without a branch,
// since mid tones make it unpredictable.
template <bool kSetA>
inline unsigned Sample(int32_t w, int32_t left, int32_t half, int32_t up, const uint8_t* offsets, int& p,
                       int& seedIndex, int32_t& pre) {
  if constexpr (kSetA) {
    if (w > 512 && w < kFull) {
      pre = w * 256 + half;
      const int32_t threshold = (w / 320 + offsets[p]) * kUnit;
      p = (p + 1) & 4095;
      return pre >= threshold ? 1u : 0u;
    }
    if (w == kFull) {
      pre = w * 256 + half;
      return 1;
    }
    const int32_t e = w * 256 + (w > 32 ? (up + 3 * left) >> 2 : (up + 7 * left) >> 3);
    if (w == 0) {
      pre = e < -0x30000 ? e + 0x40000 : e - 0x950000;
      return 0;
    }
    pre = e;
    const int32_t threshold = (w / 320 + offsets[p]) * kUnit;
    p = (p + 1) & 4095;
    return e >= threshold ? 1u : 0u;
  } else {
    pre = w * 256 + half;
    if (w == kFull) return 1;
    const int32_t threshold = offsets[p] * kUnit;
    p = (p + 1) & 4095;
    if (w == 0) {
      pre = kDiffusionSeeds[seedIndex] * kUnit;
      seedIndex = (seedIndex + 1) & 255;
      return 0;
    }
    return pre >= threshold ? 1u : 0u;
  }
}

// The running state of one plane through a row. Error position i (0 .. steps-1; two per sample
// when doubled) of the row being made is entry 2i + cur, of the previous row 2i + prev; dot i
// lands at bit 7 - i % 8 of byte i / 8 whichever way the row runs. The error of the position
// before stays in a register.
template <bool kSetA>
struct Lane {
  const uint16_t* __restrict in;
  uint8_t* __restrict out;
  int32_t* __restrict cur;
  const int32_t* __restrict prev;
  int p;
  int seedIndex;
  // The position before is carried as its error before the dot was taken off and its dot: since
  // 0xFF0000 is even, (left + up) >> 1 is ((leftPre + up) >> 1) - 0x7F8000 x leftDot, which is
  // ready before the stored error is.
  int32_t leftPre = 0;
  unsigned leftDot = 0;

  int32_t sample(int x) const { return std::min<int32_t>(in[x], kFull); }
  // Error position i: the dot, and the error kept for the next position.
  unsigned step(int i, int32_t w) {
    const int32_t up = prev[2 * i];
    const int32_t left = leftPre - (kDotValue & -static_cast<int32_t>(leftDot));
    const int32_t half = ((leftPre + up) >> 1) - ((kDotValue / 2) & -static_cast<int32_t>(leftDot));
    int32_t pre;
    const unsigned dot = Sample<kSetA>(w, left, half, up, kThresholdOffsets, p, seedIndex, pre);
    cur[2 * i] = pre - (kDotValue & -static_cast<int32_t>(dot));
    leftPre = pre;
    leftDot = dot;
    return dot;
  }
};

// One row of kLanes planes that run the same way. The planes do not depend on each other, so
// their positions are made side by side: each plane's chain of errors is serial, and working on
// two at once lets the processor overlap them. Every plane gets exactly the dots it would get on
// its own.
template <bool kSetA, bool kRtl, bool kDoubled, int kLanes>
void PlaneRows(const PlaneArgs* a) {
  constexpr int kReps = kDoubled ? 2 : 1;
  // Everything the loop reads stays in locals: the stores into the line and the output cannot
  // then make the compiler fetch them again for every sample.
  const int n = a[0].n;
  const int steps = n * kReps;
  const int outBytes = a[0].outBytes;
  Lane<kSetA> lane[kLanes];
  for (int j = 0; j < kLanes; ++j) {
    lane[j].in = a[j].in;
    lane[j].out = a[j].out;
    lane[j].cur = a[j].line + a[j].cur;
    lane[j].prev = a[j].line + a[j].prev;
    lane[j].p = a[j].offset;
    lane[j].seedIndex = *a[j].seedIndex;
    lane[j].leftPre = kRtl ? lane[j].cur[2 * steps] : lane[j].cur[-2];
    lane[j].leftDot = 0;
  }
  auto store = [&](int j, int byte, unsigned value) {
    if (byte < outBytes) lane[j].out[byte] = static_cast<uint8_t>(value);
  };
  // Eight positions (one output byte) per loop step; a partial byte at the end of the row holds
  // its dots from the top.
  const int whole = steps / 8;
  const int rest = steps % 8;
  constexpr int kPerByte = 8 / kReps;  // samples per output byte
  if constexpr (!kRtl) {
    for (int b = 0; b < whole; ++b) {
      for (int j = 0; j < kLanes; ++j) {
        unsigned acc = 0;
        for (int k = 0; k < kPerByte; ++k) {
          const int x = kPerByte * b + k;
          const int32_t w = lane[j].sample(x);
          for (int r = 0; r < kReps; ++r) acc = (acc << 1) | lane[j].step(kReps * x + r, w);
        }
        store(j, b, acc);
      }
    }
    if (rest != 0) {
      for (int j = 0; j < kLanes; ++j) {
        unsigned acc = 0;
        for (int x = kPerByte * whole; x < n; ++x) {
          const int32_t w = lane[j].sample(x);
          for (int r = 0; r < kReps; ++r) acc = (acc << 1) | lane[j].step(kReps * x + r, w);
        }
        store(j, whole, acc << (8 - rest));
      }
    }
  } else {
    if (rest != 0) {
      for (int j = 0; j < kLanes; ++j) {
        unsigned acc = 0;
        for (int x = n - 1; x >= kPerByte * whole; --x) {
          const int32_t w = lane[j].sample(x);
          for (int r = kReps - 1; r >= 0; --r) acc = (acc >> 1) | (lane[j].step(kReps * x + r, w) << 7);
        }
        store(j, whole, acc);  // the dots entered at the top and moved down: already in place
      }
    }
    for (int b = whole - 1; b >= 0; --b) {
      for (int j = 0; j < kLanes; ++j) {
        unsigned acc = 0;
        for (int k = kPerByte - 1; k >= 0; --k) {
          const int x = kPerByte * b + k;
          const int32_t w = lane[j].sample(x);
          for (int r = kReps - 1; r >= 0; --r) acc = (acc >> 1) | (lane[j].step(kReps * x + r, w) << 7);
        }
        store(j, b, acc);
      }
    }
  }
  for (int j = 0; j < kLanes; ++j) *a[j].seedIndex = lane[j].seedIndex;
}

using PlaneFn = void (*)(const PlaneArgs*);

// By direction and doubling (index 2 x right-to-left + doubled), then by planes side by side.
template <bool kSetA, int kLanes>
constexpr PlaneFn kPlaneFns[4] = {PlaneRows<kSetA, false, false, kLanes>, PlaneRows<kSetA, false, true, kLanes>,
                                  PlaneRows<kSetA, true, false, kLanes>, PlaneRows<kSetA, true, true, kLanes>};

}  // namespace

std::unique_ptr<RtEngine> RtEngine::Create(LcgSet set, int width, bool doubled, int channelCount) {
  if (width < 0 || channelCount < 0 || channelCount > kMaxChannels) return nullptr;
  std::unique_ptr<RtEngine> engine(new (std::nothrow) RtEngine);
  if (!engine) return nullptr;
  engine->set_ = set;
  engine->width_ = width;
  engine->doubled_ = doubled;
  engine->channelCount_ = channelCount;
  const std::size_t e = static_cast<std::size_t>(width) * (doubled ? 2 : 1);
  try {
    engine->records_.resize(static_cast<std::size_t>(channelCount));
    for (Record& r : engine->records_) {
      r.line.resize(2 * e + 16);
      engine->Seed(r);
    }
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  ResetLcgSet(set);
  return engine;
}

void RtEngine::Seed(Record& r) const {
  for (std::size_t j = 0; j < r.line.size(); ++j) r.line[j] = kDiffusionSeeds[j % kRandomisedSeedCount] * kUnit;
  r.cur = 4;
  r.prev = 5;
  r.phase = 1;
  r.seedIndex = 0;
}

void RtEngine::Reset() {
  for (Record& r : records_) Seed(r);
}

void RtEngine::Row(const RowJob& job) {
  const int first = std::max(job.first, 0);
  const int last = std::min(job.last, channelCount_ - 1);
  if (first > last) return;
  const bool white = (channelCount_ == 5 && first == 4) || (channelCount_ == 7 && first == 6);
  uint32_t draws[kMaxChannels];
  const int count = last - first + 1;
  DrawLcg(set_, first, draws, static_cast<std::size_t>(count));
  const bool setA = set_ == LcgSet::kA;
  const PlaneFn* one = setA ? kPlaneFns<true, 1> : kPlaneFns<false, 1>;
  const PlaneFn* two = setA ? kPlaneFns<true, 2> : kPlaneFns<false, 2>;
  const int n = std::clamp(job.width, 0, width_);
  PlaneArgs args[kMaxChannels];
  int dir[kMaxChannels];
  for (int i = 0; i < count; ++i) {
    const int c = first + i;
    Record& r = records_[static_cast<std::size_t>(c)];
    const bool ltr = (r.phase == 1) != white;
    r.phase ^= 1;
    args[i] = PlaneArgs{r.line.data(), r.cur, r.prev, &r.seedIndex, job.in[c], job.out[c],
                        n, job.outBytes, static_cast<int>(draws[i] >> 3)};
    dir[i] = (ltr ? 0 : 2) + (doubled_ ? 1 : 0);
    std::swap(r.cur, r.prev);
  }
  // Planes that run the same way go in pairs.
  int i = 0;
  for (; i + 1 < count; i += 2) {
    if (dir[i] == dir[i + 1]) {
      two[dir[i]](&args[i]);
    } else {
      one[dir[i]](&args[i]);
      one[dir[i + 1]](&args[i + 1]);
    }
  }
  if (i < count) one[dir[i]](&args[i]);
}

}  // namespace kq::raster::halftone
