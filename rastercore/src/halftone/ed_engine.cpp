#include "ed_engine.h"

#include <algorithm>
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

}  // namespace

std::unique_ptr<EdEngine> EdEngine::Create(Rule rule, const EdParams& params, bool doubled, int width,
                                           int colourCount) {
  if (width < 0) return nullptr;
  std::unique_ptr<EdEngine> engine(new (std::nothrow) EdEngine);
  if (!engine) return nullptr;
  engine->rule_ = rule;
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
  switch ((twoBit ? 4 : 0) + (rtl ? 2 : 0) + (doubled_ ? 1 : 0)) {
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

template <bool kTwoBit, bool kRtl, bool kDoubled>
void EdEngine::RunRow(const RowJob& job, Record& f) {
  constexpr int kDir = kRtl ? -1 : 1;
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
    Record& r = records_[static_cast<std::size_t>(map_[static_cast<std::size_t>(job.first + i)])];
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
        int16_t e = ed::ErrorSum(v[i], l[up], l[up2], l[up - 3], l[up + 3], l[-3 * kDir], l[-6 * kDir]);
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
