#include "ed_engine.h"

#include <immintrin.h>

#include <algorithm>
#include <cstddef>
#include <limits>
#include <new>

#include "diffusion_tables.h"
#include "ed_rules.h"

namespace kq::raster::halftone {
namespace {

// Ring tables: for ring value r the current row starts at entry kStart[r] (line (0, 2, 1)[r] of
// position 2), the previous row lies kUp[r] entries away, the row before it kUp2[r].
constexpr int kStart[3] = {6, 8, 7};
constexpr int kUp[3] = {1, -2, 1};
constexpr int kUp2[3] = {2, -1, -1};
constexpr int kNextRing[3] = {1, 2, 0};

// a or b by a condition that no branch predictor foresees (a diffusion step's outcomes follow
// its error): the compiler is asked for a conditional move.
inline int Pick(bool c, int a, int b) { return __builtin_expect_with_probability(c, 1, 0.5) ? a : b; }

// Table position of record k at (row, column): 0 as stored, 1 and 6 mirrored left-right, 2 and 5
// flipped top-bottom, 3 and 4 turned by 180 degrees.
int Oriented(int k, int row, int col) {
  const bool mirror = k == 1 || k == 3 || k == 4 || k == 6;
  const bool flip = k == 2 || k == 3 || k == 4 || k == 5;
  return (flip ? 255 - row : row) * 256 + (mirror ? 255 - col : col);
}

// The seed of entry i of record k's line.
int16_t LineSeed(int k, std::size_t i) {
  const std::size_t c = i % 256;
  switch (k) {
    case 0: return kDiffusionSeeds[c + 768];
    case 1: return kDiffusionSeeds[c];
    case 2: return kDiffusionSeeds[c + 256];
    case 3: return kDiffusionSeeds[c + 512];
    case 4: return kDiffusionSeeds[2 * c + 512];
    case 6: return kDiffusionSeeds[2 * c];
    default: return 0;  // record 5 would read past the seed table: its line starts at zero
  }
}

const bool kAvx2 = __builtin_cpu_supports("avx2");

// The working values of eight samples, and of two planes' samples [0, n) side by side (out[2x]
// from a, out[2x + 1] from b) sixteen at a time, in AVX2 vectors; the pair returns the samples
// done. The input scale (2 x 1023 x s + 65,280) / 130,560 is (1023 x s + 32,640) / 65,280, taken
// as a division by 256 (a shift) and then by 255, which single precision makes exactly for the
// at most 260,993 left (a quotient's distance to the next whole number, at least 1 / 255, is far
// above its rounding).
__attribute__((target("avx2"))) inline __m256i ScaleEight(const uint16_t* s) {
  const __m256i v = _mm256_min_epi32(_mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s))),
                                     _mm256_set1_epi32(kFullSample));
  const __m256i m =
      _mm256_srli_epi32(_mm256_add_epi32(_mm256_sub_epi32(_mm256_slli_epi32(v, 10), v), _mm256_set1_epi32(32640)), 8);
  return _mm256_cvttps_epi32(_mm256_div_ps(_mm256_cvtepi32_ps(m), _mm256_set1_ps(255.0f)));
}

__attribute__((target("avx2"))) int ScaledPairAvx2(const uint16_t* a, const uint16_t* b, int16_t* out, int n) {
  int x = 0;
  for (; x + 16 <= n; x += 16) {
    const __m256i va = _mm256_packus_epi32(ScaleEight(a + x), ScaleEight(a + x + 8));
    const __m256i vb = _mm256_packus_epi32(ScaleEight(b + x), ScaleEight(b + x + 8));
    // Halves of a0..3 a8..11 and a4..7 a12..15 (a pack works within each half), so the pairs
    // of samples 0..7 come out of the low words and those of samples 8..15 of the high ones.
    int16_t* pairs = out + std::ptrdiff_t{2} * x;
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(pairs), _mm256_unpacklo_epi16(va, vb));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(pairs + 16), _mm256_unpackhi_epi16(va, vb));
  }
  return x;
}

#define KQ_INLINE __attribute__((always_inline)) inline

// One row of kLanes (1 or 2) plane rows of the fast kernel, the planes' steps side by side. All
// of it is inlined into the row so that its state stays in registers, as locals would; the
// table of the row's positions lies outside it, since steps reach into it by address.
template <bool kTwoBit, bool kRtl, bool kDoubled, int kRing, int kLanes>
class FastPlaneRow {
 public:
  using Record = EdEngine::Record;
  // What the step compares the error with at each of the row's table positions, all eight times
  // over (the step compares eight times its error, see Step): the thresholds of the dot sizes,
  // the point from which an empty sample's error drops, and the two second-chance limits, which a
  // position that does not permit a second chance replaces by limits that no error is below.
  struct Position {
    int32_t t3, lowN, lowV1, z;
    int32_t t2, tLow;  // two-bit rows: the middle dot's threshold, the lowest of the three
  };
  // Each plane's table with its first kWrap positions once more after its last: the steps of one
  // byte then never wrap inside it. Plane i's table lies 512 positions on.
  static constexpr int kWrap = 8;
  using Table = Position[kLanes][512];

  // The row's tables, working values and the planes' places in their lines (n > 0).
  KQ_INLINE FastPlaneRow(Table& at, Record* const* recs, const uint16_t* const* in, const Record& f, int n)
      : at_(at), scaled_(recs[0]->scaled.data()), n_(n) {
    // Plane by plane with fixed indexes, so that the planes' state stays apart in registers.
    Prepare(0, *recs[0], in[0], f.row);
    if constexpr (kLanes > 1) Prepare(1, *recs[1], in[1], f.row);
    Scale(in);
    q_ = at_[0] + f.col;
  }

  // The row's steps in its direction, the dots into out[i] (at most outBytes bytes each). Every
  // dot goes to byte x / D in both directions; a partial byte holds its dots from the top.
  KQ_INLINE void Run(uint8_t* const* out, int outBytes) {
    const int whole = n_ / kSamplesPerByte;
    const int partial = n_ % kSamplesPerByte;
    if constexpr (kRtl) {
      if (partial != 0) {
        Samples(n_ - 1, partial);
        Store(out, outBytes, whole, 0xFF00u >> (partial * kBitsPerSample), 0);
      }
      for (int b = whole - 1; b >= 0; --b) {
        Byte(b * kSamplesPerByte + kSamplesPerByte - 1);
        Store(out, outBytes, b, 0xFF, 0);
      }
    } else {
      for (int b = 0; b < whole; ++b) {
        Byte(b * kSamplesPerByte);
        Store(out, outBytes, b, 0xFF, 0);
      }
      if (partial != 0) {
        Samples(whole * kSamplesPerByte, partial);
        Store(out, outBytes, whole, 0xFF, 8 - partial * kBitsPerSample);
      }
    }
  }

  // What the records keep of the row: the last working value and the last byte's bits.
  KQ_INLINE void Finish(Record* const* recs) const {
    for (int i = 0; i < kLanes; ++i) {
      recs[i]->v = scaled_[kLanes * (kRtl ? 0 : n_ - 1) + i];
      recs[i]->acc = static_cast<uint8_t>(acc_[i]);
    }
  }

 private:
  static constexpr std::ptrdiff_t kDir = kRtl ? -1 : 1;
  static constexpr int kReps = kDoubled ? 2 : 1;
  static constexpr int kSamplesPerByte = (kTwoBit ? 4 : 8) / kReps;
  static constexpr int kStepsPerByte = kSamplesPerByte * kReps;
  static constexpr int kBitsPerSample = (kTwoBit ? 2 : 1) * kReps;
  static constexpr int kAbove = kUp[kRing], kAbove2 = kUp2[kRing];
  static constexpr int32_t kNever = -(1 << 28);

  // What a step with a sample can do, as one word: the value it takes off in the low 16 bits (the
  // stored error is a 16-bit value, so those bits are all the subtraction needs) and its dots
  // above them. The largest, middle and small dot, the two second chances, no dot.
  struct Outcomes {
    int large, middle, small, second, weak, nLimit;
  };

  static int Outcome(int16_t value, int dots) { return static_cast<int>(static_cast<uint16_t>(value)) | (dots << 16); }

  // Plane i's table row, outcomes, working values and place in its line.
  KQ_INLINE void Prepare(int i, Record& r, const uint16_t* in, int tableRow) {
    const int16_t* p = r.p.data();
    const int16_t* level = r.level.data() + std::ptrdiff_t{256} * tableRow;
    const int16_t* permission = r.permission.data() + std::ptrdiff_t{256} * tableRow;
    const int32_t limitN = -(p[kN] / 4), limitV1 = -(p[kN] / 16);
    Position* table = at_[i];
    for (int c = 0; c < 256; ++c) {
      const int t = kTwoBit ? ed::TwoBitThreshold(level[c]) : ed::OneBitThreshold(level[c]);
      const bool permitted = permission[c] < (kTwoBit ? 1 : 2);
      table[c] = {8 * (t + p[kT3]),
                  permitted ? 8 * limitN : kNever,
                  permitted ? 8 * limitV1 : kNever,
                  8 * (t + p[kZ] - 1),
                  8 * (t + p[kT2]),
                  8 * (kTwoBit ? t + std::min({p[kT3], p[kT2], p[kT1]}) : t + p[kT3])};
    }
    for (int c = 0; c < kWrap; ++c) table[c + 256] = table[c];
    outcomes_[i] = {Outcome(p[kV3], kTwoBit ? 3 : 1),
                    Outcome(p[kV2], 2),
                    Outcome(p[kV1], 1),
                    Outcome(p[kN], 1),
                    Outcome(p[kV1], 1),
                    p[kN]};
    cursor_[i] = r.line.data() + kStart[kRing] + (kRtl ? 3 * (n_ * kReps - 1) : 0);
    l1_[i] = cursor_[i][-3 * kDir];
    above_[i] = cursor_[i][kAbove];
    behind_[i] = cursor_[i][kAbove - 3 * kDir];
    acc_[i] = r.acc;
  }

  // The working values, both planes' in one pass (a pass a plane would write every other value).
  KQ_INLINE void Scale(const uint16_t* const* in) {
    if constexpr (kLanes == 2) {
      for (int x = kAvx2 ? ScaledPairAvx2(in[0], in[1], scaled_, n_) : 0; x < n_; ++x) {
        scaled_[std::ptrdiff_t{2} * x] =
            static_cast<int16_t>(InputScaleRule(std::min<uint32_t>(in[0][x], kFullSample)));
        scaled_[std::ptrdiff_t{2} * x + 1] =
            static_cast<int16_t>(InputScaleRule(std::min<uint32_t>(in[1][x], kFullSample)));
      }
    } else {
      for (int x = 0; x < n_; ++x)
        scaled_[x] = static_cast<int16_t>(InputScaleRule(std::min<uint32_t>(in[0][x], kFullSample)));
    }
  }

  // Brings the table position to where a byte's steps stay inside the table's first 256 + kWrap
  // positions.
  KQ_INLINE void Bring() {
    static_assert(kStepsPerByte <= kWrap);
    if constexpr (kRtl)
      q_ += q_ < at_[0] + kWrap ? 256 : 0;
    else
      q_ -= q_ >= at_[0] + 256 ? 256 : 0;
  }

  // What a step with a sample does: the largest dot size whose threshold is reached, else a
  // second chance, as an outcome word.
  static KQ_INLINE int Choose(const Outcomes& k, const Position& pos, int y) {
    int o = Pick(y < pos.lowV1, k.weak, 0);
    o = Pick(y < pos.lowN, k.second, o);
    if constexpr (kTwoBit) {
      int dot = Pick(y >= pos.t2, k.middle, k.small);
      dot = Pick(y >= pos.t3, k.large, dot);
      o = Pick(y >= pos.tLow, dot, o);
    } else {
      o = Pick(y >= pos.t3, k.large, o);
    }
    return o;
  }

  // One step of plane i at its line entry c and table position pos with the working value v.
  KQ_INLINE void Step(int i, int16_t* c, const Position& pos, int v) {
    const Outcomes& k = outcomes_[i];
    // The step works on eight times its error plus the remainder of the filter's eighth,
    // y = 8 x working value + the 16-bit filter sum: y / 8 (floored) is the error, and y stands
    // against a threshold times eight as the error against the threshold. The sample's part
    // and the neighbours other than the last error are added before that error is known.
    const int ahead = c[kAbove + 3 * kDir];
    const int rest = 2 * above_[i] + behind_[i] + ahead + c[kAbove2] + c[-6 * kDir];
    behind_[i] = above_[i];
    above_[i] = ahead;
    const int last = l1_[i];
    int y = 8 * v + rest + 2 * last;
    // A filter sum outside 16 bits wraps: rare, and then the error itself is made eight-fold.
    if (static_cast<unsigned>(rest + 2 * last + 32768) > 65535u) [[unlikely]]
      y = 8 * (v + (static_cast<int16_t>(rest + 2 * last) >> 3));
    const int e = y >> 3;  // within -4,096..5,118
    int stored;
    unsigned dots;
    if (v != 0) [[likely]] {
      // The error less the value taken off is capped at the sample.
      const int o = Choose(k, pos, y);
      stored = std::min<int>(static_cast<int16_t>(e - o), v);
      dots = static_cast<unsigned>(o) >> 16;
    } else {
      stored = static_cast<int16_t>(Pick(y >= pos.z, e + 1 - k.nLimit, e + 1));
      dots = 0;
    }
    if constexpr (kTwoBit)
      acc_[i] = kRtl ? (acc_[i] >> 2) + 64 * dots : acc_[i] * 4 + dots;
    else
      acc_[i] = kRtl ? (acc_[i] >> 1) + 128 * dots : acc_[i] * 2 + dots;
    *c = static_cast<int16_t>(stored);
    l1_[i] = stored;
  }

  // Step k from sample x on of every plane, the planes' steps side by side: they depend on
  // nothing of each other, so the processor works on them at once.
  KQ_INLINE void Steps(std::ptrdiff_t x, int k) {
    const std::ptrdiff_t s = kLanes * (x + kDir * (k / kReps));
    Step(0, cursor_[0] + 3 * kDir * k, q_[kDir * k], scaled_[s]);
    if constexpr (kLanes > 1) Step(1, cursor_[1] + 3 * kDir * k, q_[512 + kDir * k], scaled_[s + 1]);
  }

  KQ_INLINE void Advance(int count) {
    cursor_[0] += 3 * kDir * count;
    if constexpr (kLanes > 1) cursor_[1] += 3 * kDir * count;
    q_ += kDir * count;
  }

  // `count` samples from sample x on, in the row's direction.
  KQ_INLINE void Samples(int x, int count) {
    Bring();
    for (int k = 0; k < count * kReps; ++k) Steps(x, k);
    Advance(count * kReps);
  }

  // One whole byte: its steps unrolled, the line entries and table positions at fixed offsets.
  KQ_INLINE void Byte(int x) {
    Bring();
#pragma GCC unroll 8
    for (int k = 0; k < kStepsPerByte; ++k) Steps(x, k);
    Advance(kStepsPerByte);
  }

  KQ_INLINE void Store(uint8_t* const* out, int outBytes, int b, unsigned mask, int shift) const {
    if (b >= outBytes) return;
    for (int i = 0; i < kLanes; ++i) out[i][b] = static_cast<uint8_t>((acc_[i] << shift) & mask);
  }

  Table& at_;
  Outcomes outcomes_[kLanes];
  // The working values of the row, scaled from the samples before the first step, the planes'
  // values of one sample side by side.
  int16_t* scaled_;
  int n_;
  // A plane's place in its line, its last error (the one the next step waits for), the row above
  // at the cursor and the sample before (rolled on from step to step) and the byte being built
  // (only its low eight bits are kept; right to left they are the top ones once a byte's steps
  // are done). The other neighbours are read from the line: the row two above is not written in
  // this row, and the error two steps back was stored long before it is read.
  int16_t* cursor_[kLanes];
  int l1_[kLanes];
  unsigned acc_[kLanes];
  int above_[kLanes], behind_[kLanes];
  // The table position of the next step, the same for every plane (plane i's table lies 512
  // positions on).
  const Position* q_;
};

#undef KQ_INLINE

}  // namespace

std::unique_ptr<EdEngine> EdEngine::Create(Rule rule, const EdParams& params, bool doubled, int width, int colourCount,
                                           Kernel kernel) {
  if (width < 0) return nullptr;
  std::unique_ptr<EdEngine> engine(new (std::nothrow) EdEngine);
  if (!engine) return nullptr;
  engine->rule_ = rule;
  engine->kernel_ = kernel;
  engine->doubled_ = doubled;
  engine->width_ = width;
  engine->colourCount_ = colourCount;
  engine->map_ = colourCount > 5 ? std::array<int, kEdRecords>{0, 3, 1, 2, 4, 5, 6}
                                 : std::array<int, kEdRecords>{0, 3, 1, 2, 6, 4, 5};
  const std::size_t e = static_cast<std::size_t>(width) * (doubled ? 2 : 1);
  try {
    for (int k = 0; k < kEdRecords; ++k) {
      Record& r = engine->records_[static_cast<std::size_t>(k)];
      r.p = params.records[static_cast<std::size_t>(k)];
      r.permission.resize(65536);
      r.level.resize(65536);
      for (int row = 0; row < 256; ++row) {
        for (int col = 0; col < 256; ++col) {
          const int at = row * 256 + col;
          r.permission[static_cast<std::size_t>(at)] = kPermissionSource[Oriented(k, row, col)];
          const int16_t b1 = kThresholdSource[Oriented(k, row, col)];
          const int16_t b2 = kThresholdSource[Oriented(k, row, 255 - col)];
          r.level[static_cast<std::size_t>(at)] = ed::ThresholdLevel(b1, b2, params);
        }
      }
      r.line.resize(3 * (e + 4));
      r.scaled.resize(2 * static_cast<std::size_t>(width));
      for (std::size_t i = 0; i < r.line.size(); ++i) r.line[i] = LineSeed(k, i);
    }
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return engine;
}

void EdEngine::Reset() {
  for (Record& r : records_) {
    r.ring = 0;
    r.rows = 0;
  }
}

void EdEngine::Row(const RowJob& job) {
  if (job.first < 0 || job.first > job.last || job.first >= kEdRecords) return;
  Record& f = records_[static_cast<std::size_t>(map_[static_cast<std::size_t>(job.first)])];
  const bool twoBit = rule_ == Rule::kTwoBit || (rule_ == Rule::kMixed && job.first < colourCount_ - 1);
  const bool rtl = (f.rows & 1) != 0;
  const int form = (twoBit ? 4 : 0) + (rtl ? 2 : 0) + (doubled_ ? 1 : 0);
  if (kernel_ == Kernel::kReference) {
    switch (form) {
      case 0: return RunRow<false, false, false>(job, f);
      case 1: return RunRow<false, false, true>(job, f);
      case 2: return RunRow<false, true, false>(job, f);
      case 3: return RunRow<false, true, true>(job, f);
      case 4: return RunRow<true, false, false>(job, f);
      case 5: return RunRow<true, false, true>(job, f);
      case 6: return RunRow<true, true, false>(job, f);
      default: return RunRow<true, true, true>(job, f);
    }
  }
  switch (form) {
    case 0: return FastRow<false, false, false>(job, f);
    case 1: return FastRow<false, false, true>(job, f);
    case 2: return FastRow<false, true, false>(job, f);
    case 3: return FastRow<false, true, true>(job, f);
    case 4: return FastRow<true, false, false>(job, f);
    case 5: return FastRow<true, false, true>(job, f);
    case 6: return FastRow<true, true, false>(job, f);
    default: return FastRow<true, true, true>(job, f);
  }
}

// The production rows: the records of the range two at a time over the whole row (they share only
// the first record's counters, which the row leaves as the reference does), each with its row's
// 256 thresholds worked out before its first sample.
template <bool kTwoBit, bool kRtl, bool kDoubled>
void EdEngine::FastRow(const RowJob& job, Record& f) {
  constexpr int kDir = kRtl ? -1 : 1;
  constexpr int kReps = kDoubled ? 2 : 1;
  const int last = std::min(job.last, kEdRecords - 1);
  const int n = std::clamp(job.width, 0, width_);
  // Two planes at a time where the range has them (the band pipeline gives each thread a pair).
  for (int c = job.first; c <= last;) {
    const int lanes = c < last ? 2 : 1;
    Record* recs[2] = {&records_[static_cast<std::size_t>(map_[static_cast<std::size_t>(c)])],
                       &records_[static_cast<std::size_t>(map_[static_cast<std::size_t>(c + lanes - 1)])]};
    const uint16_t* const* in = job.in + c;
    uint8_t* const* out = job.out + c;
    // The ring picks where the two rows above lie in the line: a constant of the loop.
    const int form = f.ring * 2 + lanes - 1;
    switch (form) {
      case 0: FastPlanes<kTwoBit, kRtl, kDoubled, 0, 1>(recs, in, out, f, n, job.outBytes); break;
      case 1: FastPlanes<kTwoBit, kRtl, kDoubled, 0, 2>(recs, in, out, f, n, job.outBytes); break;
      case 2: FastPlanes<kTwoBit, kRtl, kDoubled, 1, 1>(recs, in, out, f, n, job.outBytes); break;
      case 3: FastPlanes<kTwoBit, kRtl, kDoubled, 1, 2>(recs, in, out, f, n, job.outBytes); break;
      case 4: FastPlanes<kTwoBit, kRtl, kDoubled, 2, 1>(recs, in, out, f, n, job.outBytes); break;
      default: FastPlanes<kTwoBit, kRtl, kDoubled, 2, 2>(recs, in, out, f, n, job.outBytes); break;
    }
    c += lanes;
  }
  f.col = (f.col + kDir * n * kReps) & 255;
  f.row = (f.row + 1) & 255;
  f.rows += 1;
  f.ring = kNextRing[f.ring];
}

template <bool kTwoBit, bool kRtl, bool kDoubled, int kRing, int kLanes>
void EdEngine::FastPlanes(Record* const* recs, const uint16_t* const* in, uint8_t* const* out, const Record& f, int n,
                          int outBytes) const {
  if (n <= 0) return;
  using Row = FastPlaneRow<kTwoBit, kRtl, kDoubled, kRing, kLanes>;
  typename Row::Table at;
  Row row(at, recs, in, f, n);
  row.Run(out, outBytes);
  row.Finish(recs);
}

template <bool kTwoBit, bool kRtl, bool kDoubled>
void EdEngine::RunRow(const RowJob& job, Record& f) {
  constexpr int kDir = kRtl ? -1 : 1;
  // The line entries of the two samples before the cursor.
  constexpr std::ptrdiff_t kBack = kRtl ? 3 : -3, kBack2 = kRtl ? 6 : -6;
  constexpr int kReps = kDoubled ? 2 : 1;
  constexpr int kSamplesPerByte = (kTwoBit ? 4 : 8) / kReps;
  constexpr int kBitsPerSample = (kTwoBit ? 2 : 1) * kReps;

  const int last = std::min(job.last, kEdRecords - 1);
  const int count = last - job.first + 1;
  const int n = std::clamp(job.width, 0, width_);
  // The loop works on local copies of each channel's pointers, parameters and byte being built:
  // stores into the error lines then cannot make the compiler fetch them again for every step.
  Record* recs[kEdRecords];
  const uint16_t* in[kEdRecords];
  uint8_t* out[kEdRecords];
  int16_t* line[kEdRecords];
  const int16_t* level[kEdRecords];
  const int16_t* permission[kEdRecords];
  int16_t params[kEdRecords][kEdParamCount];
  int16_t v[kEdRecords];
  uint8_t acc[kEdRecords];
  for (int i = 0; i < count; ++i) {
    Record& r =
        records_[static_cast<std::size_t>(map_[static_cast<std::size_t>(job.first) + static_cast<std::size_t>(i)])];
    recs[i] = &r;
    in[i] = job.in[job.first + i];
    out[i] = job.out[job.first + i];
    line[i] = r.line.data();
    level[i] = r.level.data();
    permission[i] = r.permission.data();
    std::copy(r.p.begin(), r.p.end(), params[i]);
    v[i] = r.v;
    acc[i] = r.acc;
  }

  const int up = kUp[f.ring];
  const int up2 = kUp2[f.ring];
  const int steps = n * kReps;
  int cursor = kStart[f.ring] + (kRtl && steps > 0 ? 3 * (steps - 1) : 0);
  const int rowBase = f.row * 256;
  int col = f.col;
  const int partial = n % kSamplesPerByte;
  const int outBytes = job.outBytes;

  auto store = [&](int byte, uint8_t mask, int shift) {
    if (byte >= outBytes) return;
    for (int i = 0; i < count; ++i) out[i][byte] = static_cast<uint8_t>((acc[i] << shift) & mask);
  };

  for (int k = 0; k < n; ++k) {
    const int x = kRtl ? n - 1 - k : k;
    for (int i = 0; i < count; ++i) {
      v[i] = static_cast<int16_t>(kInputScale[std::min<uint16_t>(in[i][x], kFullSample)]);
    }
    for (int rep = 0; rep < kReps; ++rep) {
      const int at = rowBase + col;
      for (int i = 0; i < count; ++i) {
        int16_t* l = line[i] + cursor;
        int16_t e = ed::ErrorSum(v[i], l[up], l[up2], l[up - 3], l[up + 3], l[kBack], l[kBack2]);
        const int16_t m = level[i][at];
        const int16_t a = permission[i][at];
        if constexpr (kTwoBit) {
          const int dots = ed::TwoBitStep(e, v[i], ed::TwoBitThreshold(m), a, params[i]);
          acc[i] = kRtl ? static_cast<uint8_t>(acc[i] / 4 + 64 * dots) : static_cast<uint8_t>(acc[i] * 4 + dots);
        } else {
          const int dot = ed::OneBitStep(e, v[i], ed::OneBitThreshold(m), a, params[i]);
          acc[i] = kRtl ? static_cast<uint8_t>(acc[i] / 2 + 128 * dot) : static_cast<uint8_t>(acc[i] * 2 + dot);
        }
        *l = e;
      }
      cursor += 3 * kDir;
      col = (col + kDir) & 255;
    }
    // Every dot goes to byte x / D in both directions; a partial byte holds its dots from the top.
    if constexpr (kRtl) {
      if (x % kSamplesPerByte == 0) {
        const bool isPartial = partial != 0 && x / kSamplesPerByte == n / kSamplesPerByte;
        const int bits = isPartial ? partial * kBitsPerSample : 8;
        store(x / kSamplesPerByte, static_cast<uint8_t>(0xFF00u >> bits), 0);
      }
    } else {
      if (x % kSamplesPerByte == kSamplesPerByte - 1) store(x / kSamplesPerByte, 0xFF, 0);
    }
  }
  if (!kRtl && partial != 0) store(n / kSamplesPerByte, 0xFF, 8 - partial * kBitsPerSample);
  for (int i = 0; i < count; ++i) {
    recs[i]->v = v[i];
    recs[i]->acc = acc[i];
  }

  f.col = col;
  f.row = (f.row + 1) & 255;
  f.rows += 1;
  f.ring = kNextRing[f.ring];
}

}  // namespace kq::raster::halftone
