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

// One error position of the row: the new error and the dot. The dot decision of the common
// case is a comparison without a branch, since mid tones make it unpredictable.
template <bool kSetA>
inline unsigned Sample(int32_t w, int32_t left, int32_t up, const uint8_t* offsets, int& p, int& seedIndex,
                       int32_t& e) {
  if constexpr (kSetA) {
    if (w > 512 && w < kFull) {
      e = w * 256 + ((left + up) >> 1);
      const int32_t threshold = (w / 320 + offsets[p]) * kUnit;
      p = (p + 1) & 4095;
      const unsigned dot = e >= threshold ? 1u : 0u;
      e -= kDotValue & -static_cast<int32_t>(dot);
      return dot;
    }
    if (w == kFull) {
      e = w * 256 + ((left + up) >> 1) - kDotValue;
      return 1;
    }
    e = w * 256 + (w > 32 ? (up + 3 * left) >> 2 : (up + 7 * left) >> 3);
    if (w == 0) {
      e = e < -0x30000 ? e + 0x40000 : e - 0x950000;
      return 0;
    }
    const int32_t threshold = (w / 320 + offsets[p]) * kUnit;
    p = (p + 1) & 4095;
    const unsigned dot = e >= threshold ? 1u : 0u;
    e -= static_cast<int32_t>(dot) * kDotValue;
    return dot;
  } else {
    e = w * 256 + ((left + up) >> 1);
    if (w == kFull) {
      e -= kDotValue;
      return 1;
    }
    const int32_t threshold = offsets[p] * kUnit;
    p = (p + 1) & 4095;
    if (w == 0) {
      e = kDiffusionSeeds[seedIndex] * kUnit;
      seedIndex = (seedIndex + 1) & 255;
      return 0;
    }
    const unsigned dot = e >= threshold ? 1u : 0u;
    e -= static_cast<int32_t>(dot) * kDotValue;
    return dot;
  }
}

// One plane row. Error position i (0 .. steps-1; two per sample when doubled) of the row being
// made is entry 2i + cur, of the previous row 2i + prev; dot i lands at bit 7 - i % 8 of byte
// i / 8 whichever way the row runs. The error of the position before stays in a register.
template <bool kSetA, bool kRtl, bool kDoubled>
void PlaneRow(const PlaneArgs& a) {
  constexpr int kReps = kDoubled ? 2 : 1;
  // Everything the loop reads stays in locals: the stores into the line and the output cannot
  // then make the compiler fetch them again for every sample.
  const int n = a.n;
  const int steps = n * kReps;
  const int outBytes = a.outBytes;
  const uint16_t* __restrict in = a.in;
  uint8_t* __restrict out = a.out;
  int32_t* __restrict cur = a.line + a.cur;
  const int32_t* __restrict prev = a.line + a.prev;
  const uint8_t* __restrict offsets = kThresholdOffsets;
  int p = a.offset;
  int seedIndex = *a.seedIndex;
  unsigned acc = 0;
  auto store = [&](int byte, unsigned value) {
    if (byte < outBytes) out[byte] = static_cast<uint8_t>(value);
  };
  if constexpr (!kRtl) {
    int32_t left = cur[-2];
    for (int x = 0; x < n; ++x) {
      const int32_t w = std::min<int32_t>(in[x], kFull);
      for (int rep = 0; rep < kReps; ++rep) {
        const int i = x * kReps + rep;
        int32_t e;
        const unsigned dot = Sample<kSetA>(w, left, prev[2 * i], offsets, p, seedIndex, e);
        cur[2 * i] = e;
        left = e;
        acc = (acc << 1) | dot;
        if ((i & 7) == 7) {
          store(i >> 3, acc);
          acc = 0;
        }
      }
    }
    if ((steps & 7) != 0) store(steps >> 3, acc << (8 - (steps & 7)));
  } else {
    int32_t left = cur[2 * steps];
    for (int x = n - 1; x >= 0; --x) {
      const int32_t w = std::min<int32_t>(in[x], kFull);
      for (int rep = kReps - 1; rep >= 0; --rep) {
        const int i = x * kReps + rep;
        int32_t e;
        const unsigned dot = Sample<kSetA>(w, left, prev[2 * i], offsets, p, seedIndex, e);
        cur[2 * i] = e;
        left = e;
        acc = (acc >> 1) | (dot << 7);
        if ((i & 7) == 0) {
          store(i >> 3, acc);
          acc = 0;
        }
      }
    }
  }
  *a.seedIndex = seedIndex;
}

using PlaneFn = void (*)(const PlaneArgs&);

template <bool kSetA>
constexpr PlaneFn kPlaneFns[4] = {PlaneRow<kSetA, false, false>, PlaneRow<kSetA, false, true>,
                                  PlaneRow<kSetA, true, false>, PlaneRow<kSetA, true, true>};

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
  const PlaneFn* fns = set_ == LcgSet::kA ? kPlaneFns<true> : kPlaneFns<false>;
  const int n = std::clamp(job.width, 0, width_);
  for (int i = 0; i < count; ++i) {
    const int c = first + i;
    Record& r = records_[static_cast<std::size_t>(c)];
    const bool ltr = (r.phase == 1) != white;
    r.phase ^= 1;
    PlaneArgs args{r.line.data(), r.cur, r.prev, &r.seedIndex, job.in[c], job.out[c],
                   n, job.outBytes, static_cast<int>(draws[i] >> 3)};
    fns[(ltr ? 0 : 2) + (doubled_ ? 1 : 0)](args);
    std::swap(r.cur, r.prev);
  }
}

}  // namespace kq::raster::halftone
