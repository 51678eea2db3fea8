#include "rt_engine.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <type_traits>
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
  int n;  // samples
  int outBytes;
  int offset;  // start position in the offset table
};

// One error position of the row. `left` is the stored error of the position before, `half` the
// plain average (left + up) >> 1, which the caller derives without waiting for `left`. Returns
// the dot and sets `pre`, the error before a dot is taken off: the stored error is
// pre - 0xFF0000 x dot. The dot decision of the common case is a comparison without a branch,
// since mid tones make it unpredictable.
// The row kernels index a row's error pairs by 2 x a position within the row: positions stay far
// below INT_MAX / 2 (a row is at most a platen's width), so the products are taken in int.
// NOLINTBEGIN(bugprone-implicit-widening-of-multiplication-result)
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

// The production path of set A. Every position gives the same dot and the same stored error as
// PlaneRow<true, ...>. A byte whose samples are all mid tones (strictly between 512 and 65,280)
// is made without a branch:
//   half = (left + up) >> 1, pre = w * 256 + half, dot = pre >= (w / 320 + offset) * 65,536
// is tested as offset * 65,536 + term(w) - half < 0, term(w) = (w / 320) * 65,536 - w * 256 - 1,
// with the terms of a stretch of samples worked out ahead of the positions and the offsets
// scaled once; the stored error picks pre or pre - 0xFF0000 by the sign of that difference. The
// chain from one position to the next is then an add, a shift, a subtraction and a select. Planes
// of a range that run the same way are made side by side (kLanes 2): their chains do not depend on
// each other, so the processor overlaps them. Bytes of empty samples drain their errors in a loop
// of their own; bytes of mixed samples go sample by sample by class (MixedByte), and the partial
// byte at the end of the row takes the full rules.
struct FastLane {
  const uint16_t* in;
  uint8_t* out;
  int32_t* cur;
  const int32_t* prev;
  int p;
  int32_t left;  // stored error of the position before in scan order
};

// The offsets times 65,536, continued past 4,095 by the table's first entries so that the eight
// positions of a byte read them without wrapping.
struct ScaledOffsets {
  int32_t v[4096 + 8];
  ScaledOffsets() {
    for (int i = 0; i < 4096 + 8; ++i) v[i] = kThresholdOffsets[i & 4095] * kUnit;
  }
};

const int32_t* Scaled() {
  static const ScaledOffsets table;
  return table.v;
}

// Bytes with their bits in the opposite order.
constexpr std::array<uint8_t, 256> kReversed = [] {
  std::array<uint8_t, 256> r{};
  for (int b = 0; b < 256; ++b) {
    int v = 0;
    for (int k = 0; k < 8; ++k) v |= ((b >> k) & 1) << (7 - k);
    r[static_cast<std::size_t>(b)] = static_cast<uint8_t>(v);
  }
  return r;
}();

// A mid-tone position, with base w x 256 and term (w / 320) x 65,536 - w x 256 - 1 of its sample
// and `offset` the table's offset times 65,536: `left` becomes its stored error; returns the
// difference whose sign bit is set for a dot.
inline int32_t MidStep(int32_t& left, int32_t up, int32_t offset, int32_t term, int32_t base) {
  const int32_t half = (left + up) >> 1;
  const int32_t diff = offset + term - half;  // negative: a dot
  const int32_t kept = half + base;
  left = diff < 0 ? kept - kDotValue : kept;
  return diff;
}

// An empty position: (up + 7 x left) >> 3, taken as left + ((up - left) >> 3) (the same value,
// since 8 x left divides evenly, and a step shorter from one position's error to the next), then
// the drain. Empty samples use no offset and drain the error: 149 units of 65,536 a position
// until it falls below -3 units, then it climbs back by 4.
inline void DrainStep(int32_t& left, int32_t up) {
  const int32_t e = left + ((up - left) >> 3);
  left = e < -0x30000 ? e + 0x40000 : e - 0x950000;
}

// A full position: w x 256 is 0xFF0000, the dot's own value, so the stored error is the plain
// average; the dot is always taken.
inline void FullStep(int32_t& left, int32_t up) { left = (left + up) >> 1; }

// A light position (0 < w <= 512): (up + 3 x left) >> 2 above 32, (up + 7 x left) >> 3 below,
// taken as in DrainStep; returns the dot. `offset` is the table's offset times 65,536.
inline unsigned LightStep(int32_t& left, int32_t up, int32_t w, int32_t offset) {
  const int32_t e = w * 256 + left + ((up - left) >> (w > 32 ? 2 : 3));
  const bool dot = e >= (w / 320) * kUnit + offset;
  left = dot ? e - kDotValue : e;
  return dot ? 1u : 0u;
}

// One position under the full rules of set A; `left` becomes the stored error of this position.
inline unsigned FullStepA(uint16_t raw, int32_t up, int32_t& left, int& p) {
  const int32_t w = std::min<int32_t>(raw, kFull);
  if (w == 0) {
    DrainStep(left, up);
    return 0;
  }
  if (w == kFull) {
    FullStep(left, up);
    return 1;
  }
  const int32_t offset = kThresholdOffsets[p] * kUnit;
  p = (p + 1) & 4095;
  if (w <= 512) return LightStep(left, up, w, offset);
  return MidStep(left, up, offset, (w / 320) * kUnit - w * 256 - 1, w * 256) < 0 ? 1u : 0u;
}

// What the samples of one lane's byte are: all mid tones (strictly between 512 and 65,280), all
// empty, or a mix (with full or light samples among them).
enum class Kind { kMid, kEmpty, kMixed };

// The class of one sample, as PrepareTerms gives it.
enum SampleClass : uint8_t { kClassMid = 0, kClassEmpty = 1, kClassFull = 2, kClassLight = 3 };

// The work of one lane's byte: base and term of its samples, its entries of the previous row (u)
// and of the row being made (c), the scaled offsets from its first position in scan order.
struct ByteWork {
  const int32_t* base;
  const int32_t* term;
  const int32_t* u;
  int32_t* c;
  const int32_t* o;
};

// A mid-tone sample's base and term, as PrepareTerms gives them.
struct SampleTerms {
  int32_t base = 0;
  int32_t term = 0;
};

// Reads into t the base and term of the sample of position k (0..7, in scan order) of a
// mid-tone byte, once a sample: read at every position, a doubled sample's would be read again
// after the store into the row's entries in between, which the compiler cannot tell apart from
// them.
template <bool kRtl, bool kDoubled, Kind K>
inline void LoadTerms(int k, const ByteWork& m, SampleTerms& t) {
  if constexpr (K == Kind::kMid) {
    // A doubled sample's two positions are k and k + 1 for even k, in either direction.
    if (!kDoubled || k % 2 == 0) {
      const int i = kRtl ? 7 - k : k;
      const int x = kDoubled ? i / 2 : i;
      t.base = m.base[x];
      t.term = m.term[x];
    }
  }
}

// Position k (0..7, in scan order) of a byte of kind K (mid tones or empty), with its sample's
// terms for mid tones; returns a value whose sign bit is set for a dot.
template <bool kRtl, Kind K>
inline uint32_t Position(int k, const ByteWork& m, const SampleTerms& t, int32_t& left) {
  const int i = kRtl ? 7 - k : k;  // position within the byte
  uint32_t v = 0;
  if constexpr (K == Kind::kMid) {
    v = static_cast<uint32_t>(MidStep(left, m.u[2 * i], m.o[k], t.term, t.base));
  } else {
    DrainStep(left, m.u[2 * i]);
  }
  m.c[2 * i] = left;
  return v;
}

// acc x 2 plus the sign bit of v. The bit goes in at once: left to the compiler, the additions of
// a byte's eight bits are gathered at its end and the comparisons kept until then spill.
inline uint32_t AppendSign(uint32_t acc, uint32_t v) {
#if defined(__x86_64__)
  asm("addl %[v], %[v]\n\tadcl %[acc], %[acc]" : [acc] "+r"(acc), [v] "+r"(v) : : "cc");
  return acc;
#else
  return acc * 2 + (v >> 31);
#endif
}

// One lane's byte of kind K, its dots with the first position in scan order in the top bit.
template <bool kRtl, bool kDoubled, Kind K>
inline uint32_t OneByte(const ByteWork m, int32_t& left) {
  SampleTerms t;
  int32_t l = left;
  uint32_t a = 0;
#pragma GCC unroll 8
  for (int k = 0; k < 8; ++k) {
    LoadTerms<kRtl, kDoubled, K>(k, m, t);
    const uint32_t v = Position<kRtl, K>(k, m, t, l);
    if constexpr (K == Kind::kMid) a = AppendSign(a, v);
  }
  left = l;
  return kRtl ? kReversed[a] : a;
}

// One lane's byte of mixed samples, each sample by its class: mid-tone, empty, full and light
// steps. Only mid-tone and light positions use up an offset. A byte at an edge then costs a
// branch or two where its classes change, not three a position.
template <bool kRtl, bool kDoubled>
inline uint32_t MixedByte(const ByteWork m, const uint8_t* cls, int32_t& left, int& p) {
  constexpr int kReps = kDoubled ? 2 : 1;
  constexpr int kPerByte = 8 / kReps;
  int32_t l = left;
  uint32_t a = 0;
  int used = 0;  // offsets used so far in the byte
#pragma GCC unroll 8
  for (int s = 0; s < kPerByte; ++s) {
    const int x = kRtl ? kPerByte - 1 - s : s;  // sample within the byte
    const uint8_t c = cls[x];
#pragma GCC unroll 2
    for (int r = 0; r < kReps; ++r) {
      const int i = kRtl ? kReps * x + kReps - 1 - r : kReps * x + r;  // position within the byte
      const int32_t up = m.u[2 * i];
      if (c == kClassMid) {
        a = AppendSign(a, static_cast<uint32_t>(MidStep(l, up, m.o[used++], m.term[x], m.base[x])));
      } else if (c == kClassEmpty) {
        DrainStep(l, up);
        a *= 2;
      } else if (c == kClassFull) {
        FullStep(l, up);
        a = a * 2 + 1;
      } else {
        a = a * 2 + LightStep(l, up, m.base[x] >> 8, m.o[used++]);
      }
      m.c[2 * i] = l;
    }
  }
  left = l;
  p = (p + used) & 4095;
  return kRtl ? kReversed[a] : a;
}

// Two lanes' bytes with their positions interleaved, so that both chains are in flight at once.
template <bool kRtl, bool kDoubled, Kind K0, Kind K1>
inline void BytePair(const ByteWork m0, const ByteWork m1, int32_t& left0, int32_t& left1, uint32_t& dots0,
                     uint32_t& dots1) {
  SampleTerms t0, t1;
  int32_t l0 = left0, l1 = left1;
  uint32_t a0 = 0, a1 = 0;
#pragma GCC unroll 8
  for (int k = 0; k < 8; ++k) {
    LoadTerms<kRtl, kDoubled, K0>(k, m0, t0);
    LoadTerms<kRtl, kDoubled, K1>(k, m1, t1);
    const uint32_t v0 = Position<kRtl, K0>(k, m0, t0, l0);
    const uint32_t v1 = Position<kRtl, K1>(k, m1, t1, l1);
    if constexpr (K0 == Kind::kMid) a0 = AppendSign(a0, v0);
    if constexpr (K1 == Kind::kMid) a1 = AppendSign(a1, v1);
  }
  left0 = l0;
  left1 = l1;
  dots0 = kRtl ? kReversed[a0] : a0;
  dots1 = kRtl ? kReversed[a1] : a1;
}

// For n samples: base w * 256, term (w / 320) * 65,536 - w * 256 - 1 and class (SampleClass).
// Written in 16-bit steps (w / 320 as a high multiply) so that the compiler makes vector loops of
// them.
__attribute__((always_inline)) inline void PrepareTermsBody(const uint16_t* __restrict in, int n,
                                                            int32_t* __restrict base, int32_t* __restrict term,
                                                            uint8_t* __restrict cls) {
  for (int k = 0; k < n; ++k) {
    const uint16_t w = in[k];
    const auto q = static_cast<uint16_t>(static_cast<uint16_t>((static_cast<uint32_t>(w) * 0xCCCDu) >> 16) >> 8);
    const int32_t b = static_cast<int32_t>(w) << 8;
    base[k] = b;
    term[k] = (static_cast<int32_t>(q) << 16) - b - 1;
  }
  for (int k = 0; k < n; ++k) {
    const uint16_t w = in[k];
    const uint8_t empty = w == 0 ? 1 : 0;
    const uint8_t full = w >= kFull ? 1 : 0;
    const uint8_t light = static_cast<uint16_t>(w - 1) < 512 ? 1 : 0;
    cls[k] = static_cast<uint8_t>(empty * kClassEmpty + full * kClassFull + light * kClassLight);
  }
}

void PrepareTermsPortable(const uint16_t* in, int n, int32_t* base, int32_t* term, uint8_t* cls) {
  PrepareTermsBody(in, n, base, term, cls);
}

#if defined(__x86_64__)
// The same loops in vectors twice as wide, for processors that have them.
__attribute__((target("avx2"))) void PrepareTermsAvx2(const uint16_t* in, int n, int32_t* base, int32_t* term,
                                                      uint8_t* cls) {
  PrepareTermsBody(in, n, base, term, cls);
}
#endif

using PrepareFn = void (*)(const uint16_t*, int, int32_t*, int32_t*, uint8_t*);

// The kind of the kPerByte samples whose classes start at cls.
template <int kPerByte>
inline Kind KindOf(const uint8_t* cls) {
  using Word = std::conditional_t<kPerByte == 8, uint64_t, uint32_t>;
  Word v;
  std::memcpy(&v, cls, sizeof v);
  if (v == 0) return Kind::kMid;
  return v == static_cast<Word>(0x0101010101010101ull) ? Kind::kEmpty : Kind::kMixed;
}

#define KQ_INLINE __attribute__((always_inline)) inline

// The fast rows of set A for kLanes (1 or 2) planes side by side. kUpAfter: the previous row's
// entries follow the current row's (prev = cur + 1), else they come before them; the row's
// entries are then reached from one pointer a lane. All of it is inlined into the row, so that
// the lanes' state stays in registers as locals would; what the steps reach by address (a
// chunk's terms, classes and dots) lies outside it.
template <bool kRtl, bool kDoubled, bool kUpAfter, int kLanes>
class RowsA {
 public:
  static constexpr int kReps = kDoubled ? 2 : 1;
  static constexpr int kPerByte = 8 / kReps;  // samples per output byte
  static constexpr int kChunk = 32;           // bytes whose terms are worked out together
  static constexpr int kChunkSamples = kChunk * kPerByte;

  // A chunk's terms and sample classes, and its dots in 16-bit words that nothing else in the
  // loop can be taken for.
  struct Chunk {
    alignas(64) int32_t base[kLanes][kChunkSamples];
    alignas(64) int32_t term[kLanes][kChunkSamples];
    alignas(64) uint8_t cls[kLanes][kChunkSamples];
    uint16_t dots[kLanes][kChunk];
  };

  KQ_INLINE RowsA(const PlaneArgs* a, PrepareFn prepareTerms, Chunk& c)
      : c_(c),
        prepareTerms_(prepareTerms),
        scaled_(Scaled()),
        steps_(a[0].n * kReps),
        outBytes_(a[0].outBytes),
        whole_(steps_ / 8),
        rest_(steps_ % 8) {
    for (int j = 0; j < kLanes; ++j) {
      lane_[j].in = a[j].in;
      lane_[j].out = a[j].out;
      lane_[j].cur = a[j].line + a[j].cur;
      lane_[j].prev = lane_[j].cur + (kUpAfter ? 1 : -1);
      lane_[j].p = a[j].offset;
      lane_[j].left = kRtl ? lane_[j].cur[2 * steps_] : lane_[j].cur[-2];
    }
  }

  // The whole bytes a chunk at a time, and the partial byte at the row's end, in scan order.
  KQ_INLINE void Run() {
    if constexpr (!kRtl) {
      for (int b0 = 0; b0 < whole_; b0 += kChunk) DoChunk(b0, std::min(kChunk, whole_ - b0));
      PartialByte();
    } else {
      PartialByte();
      for (int end = whole_; end > 0; end -= kChunk) {
        const int count = std::min(kChunk, end);
        DoChunk(end - count, count);
      }
    }
  }

 private:
  // The positions past the last whole byte under the full rules.
  KQ_INLINE void PartialByte() {
    if (rest_ == 0) return;
    for (int j = 0; j < kLanes; ++j) {
      const unsigned value = Full(lane_[j], 8 * whole_, steps_);
      if (whole_ < outBytes_) lane_[j].out[whole_] = static_cast<uint8_t>(value);
    }
  }

  // Positions from..to-1 of one lane under the full rules, in scan order; dot of position i at
  // bit 7 - i % 8.
  static KQ_INLINE unsigned Full(FastLane& l, int from, int to) {
    unsigned acc = 0;
    for (int k = 0; k < to - from; ++k) {
      const int i = kRtl ? to - 1 - k : from + k;
      const unsigned dot = FullStepA(l.in[i / kReps], l.prev[2 * i], l.left, l.p);
      l.cur[2 * i] = l.left;
      acc |= dot << (7 - i % 8);
    }
    return acc;
  }

  // Byte b of lane j, its terms at chunk sample q.
  KQ_INLINE ByteWork Work(int j, int b, int q) const {
    return ByteWork{c_.base[j] + q, c_.term[j] + q, lane_[j].prev + 16 * b, lane_[j].cur + 16 * b, scaled_ + p_[j]};
  }

  // Byte b of lane j alone, into dots t.
  KQ_INLINE void LaneByte(int j, int t, int b, int q, Kind kind) {
    if (kind == Kind::kMid) {
      c_.dots[j][t] = static_cast<uint16_t>(OneByte<kRtl, kDoubled, Kind::kMid>(Work(j, b, q), left_[j]));
      p_[j] = (p_[j] + 8) & 4095;
    } else if (kind == Kind::kEmpty) {
      c_.dots[j][t] = static_cast<uint16_t>(OneByte<kRtl, kDoubled, Kind::kEmpty>(Work(j, b, q), left_[j]));
    } else {
      c_.dots[j][t] = static_cast<uint16_t>(MixedByte<kRtl, kDoubled>(Work(j, b, q), c_.cls[j] + q, left_[j], p_[j]));
    }
  }

  // Byte b of both lanes, of kinds K0 and K1, into dots t.
  template <Kind K0, Kind K1>
  KQ_INLINE void Pair(int t, int b, int q) {
    uint32_t dots0, dots1;
    BytePair<kRtl, kDoubled, K0, K1>(Work(0, b, q), Work(1, b, q), left_[0], left_[1], dots0, dots1);
    if constexpr (K0 == Kind::kMid) p_[0] = (p_[0] + 8) & 4095;
    if constexpr (K1 == Kind::kMid) p_[1] = (p_[1] + 8) & 4095;
    c_.dots[0][t] = static_cast<uint16_t>(dots0);
    c_.dots[1][t] = static_cast<uint16_t>(dots1);
  }

  // Byte b of every lane into dots t: two lanes whose bytes are both middle tones or empty go
  // side by side, the others one by one.
  KQ_INLINE void Byte(int t, int b, int q) {
    const Kind k0 = KindOf<kPerByte>(c_.cls[0] + q);
    if constexpr (kLanes == 2) {
      const Kind k1 = KindOf<kPerByte>(c_.cls[1] + q);
      if (k0 == Kind::kMid && k1 == Kind::kMid) return Pair<Kind::kMid, Kind::kMid>(t, b, q);
      if (k0 == Kind::kMid && k1 == Kind::kEmpty) return Pair<Kind::kMid, Kind::kEmpty>(t, b, q);
      if (k0 == Kind::kEmpty && k1 == Kind::kMid) return Pair<Kind::kEmpty, Kind::kMid>(t, b, q);
      if (k0 == Kind::kEmpty && k1 == Kind::kEmpty) return Pair<Kind::kEmpty, Kind::kEmpty>(t, b, q);
      LaneByte(0, t, b, q, k0);
      LaneByte(1, t, b, q, k1);
    } else {
      LaneByte(0, t, b, q, k0);
    }
  }

  // The samples were written on another thread a moment ago: asks for the next chunk's early.
  KQ_INLINE void Prefetch(int b0) const {
    const int next = kRtl ? b0 - kChunk : b0 + kChunk;
    if (next < 0 || next >= whole_) return;
    for (int j = 0; j < kLanes; ++j)
      for (int line = 0; line < kChunkSamples * 2; line += 64)
        __builtin_prefetch(reinterpret_cast<const char*>(lane_[j].in + kPerByte * next) + line);
  }

  // The `count` bytes from byte b0 on. Each lane's error of the position before and offset
  // position are kept in plain values (left_, p_) for the chunk; the bytes that fit into the
  // output row are copied there after it.
  KQ_INLINE void DoChunk(int b0, int count) {
    Prefetch(b0);
    for (int j = 0; j < kLanes; ++j) {
      prepareTerms_(lane_[j].in + kPerByte * b0, count * kPerByte, c_.base[j], c_.term[j], c_.cls[j]);
      left_[j] = lane_[j].left;
      p_[j] = lane_[j].p;
    }
    for (int t = 0; t < count; ++t) {
      const int d = kRtl ? count - 1 - t : t;  // the byte within the chunk
      Byte(d, b0 + d, kPerByte * d);
    }
    const int fit = std::clamp(outBytes_ - b0, 0, count);
    for (int j = 0; j < kLanes; ++j) {
      lane_[j].left = left_[j];
      lane_[j].p = p_[j];
      for (int t = 0; t < fit; ++t) lane_[j].out[b0 + t] = static_cast<uint8_t>(c_.dots[j][t]);
    }
  }

  Chunk& c_;
  PrepareFn prepareTerms_;
  const int32_t* scaled_;
  int steps_, outBytes_, whole_, rest_;
  FastLane lane_[kLanes];
  int32_t left_[kLanes];
  int p_[kLanes];
};

#undef KQ_INLINE

template <bool kRtl, bool kDoubled, bool kUpAfter, int kLanes>
void FastRowsA(const PlaneArgs* a, PrepareFn prepareTerms) {
  using Rows = RowsA<kRtl, kDoubled, kUpAfter, kLanes>;
  typename Rows::Chunk chunk;
  Rows rows(a, prepareTerms, chunk);
  rows.Run();
}

using PlaneFn = void (*)(const PlaneArgs&);
using FastFn = void (*)(const PlaneArgs*, PrepareFn);

// By direction and doubling: index 2 x right-to-left + doubled.
template <bool kSetA>
constexpr PlaneFn kPlaneFns[4] = {PlaneRow<kSetA, false, false>, PlaneRow<kSetA, false, true>,
                                  PlaneRow<kSetA, true, false>, PlaneRow<kSetA, true, true>};
// By direction, doubling and the order of a line's two rows: index 4 x right-to-left + 2 x doubled
// + (prev = cur + 1).
template <int kLanes>
constexpr FastFn kFastFns[8] = {FastRowsA<false, false, false, kLanes>, FastRowsA<false, false, true, kLanes>,
                                FastRowsA<false, true, false, kLanes>,  FastRowsA<false, true, true, kLanes>,
                                FastRowsA<true, false, false, kLanes>,  FastRowsA<true, false, true, kLanes>,
                                FastRowsA<true, true, false, kLanes>,   FastRowsA<true, true, true, kLanes>};

}  // namespace

// NOLINTEND(bugprone-implicit-widening-of-multiplication-result)

std::unique_ptr<RtEngine> RtEngine::Create(LcgSet set, int width, bool doubled, int channelCount, Kernel kernel) {
  if (width < 0 || channelCount < 0 || channelCount > kMaxChannels) return nullptr;
  std::unique_ptr<RtEngine> engine(new (std::nothrow) RtEngine);
  if (!engine) return nullptr;
  engine->set_ = set;
  engine->kernel_ = kernel;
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
  generators_.Draw(first, draws, static_cast<std::size_t>(count));
  const int n = std::clamp(job.width, 0, width_);
  PlaneArgs args[kMaxChannels];
  int kind[kMaxChannels];
  int fast[kMaxChannels];
  for (int i = 0; i < count; ++i) {
    const int c = first + i;
    Record& r = records_[static_cast<std::size_t>(c)];
    const bool ltr = (r.phase == 1) != white;
    r.phase ^= 1;
    args[i] = PlaneArgs{r.line.data(),
                        r.cur,
                        r.prev,
                        &r.seedIndex,
                        job.in[c],
                        job.out[c],
                        n,
                        job.outBytes,
                        static_cast<int>(draws[i] >> 3)};
    kind[i] = (ltr ? 0 : 2) + (doubled_ ? 1 : 0);
    fast[i] = 2 * kind[i] + (r.prev == r.cur + 1 ? 1 : 0);
    std::swap(r.cur, r.prev);
  }
  if (set_ != LcgSet::kA || kernel_ == Kernel::kReference) {
    const PlaneFn* fns = set_ == LcgSet::kA ? kPlaneFns<true> : kPlaneFns<false>;
    for (int i = 0; i < count; ++i) fns[kind[i]](args[i]);
    return;
  }
  PrepareFn prepare = PrepareTermsPortable;
#if defined(__x86_64__)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2 && kernel_ == Kernel::kFast) prepare = PrepareTermsAvx2;
#endif
  // Neighbouring planes that run the same way (and whose lines are in the same order) go side by
  // side.
  int i = 0;
  for (; i + 1 < count; i += 2) {
    if (fast[i] == fast[i + 1]) {
      kFastFns<2>[fast[i]](&args[i], prepare);
    } else {
      kFastFns<1>[fast[i]](&args[i], prepare);
      kFastFns<1>[fast[i + 1]](&args[i + 1], prepare);
    }
  }
  if (i < count) kFastFns<1>[fast[i]](&args[i], prepare);
}

}  // namespace kq::raster::halftone
