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
  auto store = [&](int byte, unsigned value) {
    if (byte < outBytes) out[byte] = static_cast<uint8_t>(value);
  };
  // Error position i: the dot, and the error kept for the next position. The position before
  // is carried as its error before the dot was taken off and its dot: since 0xFF0000 is even,
  // (left + up) >> 1 is ((leftPre + up) >> 1) - 0x7F8000 x leftDot, which is ready before the
  // stored error is.
  int32_t leftPre = 0;
  unsigned leftDot = 0;
  auto sample = [&](int x) { return std::min<int32_t>(in[x], kFull); };
  auto step = [&](int i, int32_t w) {
    const int32_t up = prev[2 * i];
    const int32_t left = leftPre - (kDotValue & -static_cast<int32_t>(leftDot));
    const int32_t half = ((leftPre + up) >> 1) - ((kDotValue / 2) & -static_cast<int32_t>(leftDot));
    int32_t pre;
    const unsigned dot = Sample<kSetA>(w, left, half, up, offsets, p, seedIndex, pre);
    cur[2 * i] = pre - (kDotValue & -static_cast<int32_t>(dot));
    leftPre = pre;
    leftDot = dot;
    return dot;
  };
  // Eight positions (one output byte) per loop step; a partial byte at the end of the row holds
  // its dots from the top.
  const int whole = steps / 8;
  const int rest = steps % 8;
  constexpr int kPerByte = 8 / kReps;  // samples per output byte
  if constexpr (!kRtl) {
    leftPre = cur[-2];
    for (int b = 0; b < whole; ++b) {
      unsigned acc = 0;
      for (int k = 0; k < kPerByte; ++k) {
        const int x = kPerByte * b + k;
        const int32_t w = sample(x);
        for (int r = 0; r < kReps; ++r) acc = (acc << 1) | step(kReps * x + r, w);
      }
      store(b, acc);
    }
    if (rest != 0) {
      unsigned acc = 0;
      for (int x = kPerByte * whole; x < n; ++x) {
        const int32_t w = sample(x);
        for (int r = 0; r < kReps; ++r) acc = (acc << 1) | step(kReps * x + r, w);
      }
      store(whole, acc << (8 - rest));
    }
  } else {
    leftPre = cur[2 * steps];
    if (rest != 0) {
      unsigned acc = 0;
      for (int x = n - 1; x >= kPerByte * whole; --x) {
        const int32_t w = sample(x);
        for (int r = kReps - 1; r >= 0; --r) acc = (acc >> 1) | (step(kReps * x + r, w) << 7);
      }
      store(whole, acc);  // the dots entered at the top and moved down: already in place
    }
    for (int b = whole - 1; b >= 0; --b) {
      unsigned acc = 0;
      for (int k = kPerByte - 1; k >= 0; --k) {
        const int x = kPerByte * b + k;
        const int32_t w = sample(x);
        for (int r = kReps - 1; r >= 0; --r) acc = (acc >> 1) | (step(kReps * x + r, w) << 7);
      }
      store(b, acc);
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
