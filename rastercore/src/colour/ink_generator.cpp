/*
 * Turns converted colour samples into final ink amounts, and derives the white plane where white
 * ink is used. Open builds the curves, limits and white settings once; the row methods then work
 * in place on the caller's planes. Each row passes through the curves, then the mask, then the ink
 * limit, with the white steps between curves and mask. GenerateInksWhite reads the RGB row that
 * FilterRow stored for the same worker, so FilterRow has to run first; GenerateInksWhiteKept takes
 * that row from its caller.
 */
#include "colour/ink_generator.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <new>

#include "colour/colour_tables.h"
#include "colour/table_file.h"

namespace kq::raster {
namespace {

bool PureWhite(const std::uint8_t* p) { return p[0] == 255 && p[1] == 255 && p[2] == 255; }

// Squared distance, which avoids a square root: callers compare it with squared radii. It is 64
// bits wide because the centre colour comes from the settings without a range check.
std::int64_t Distance2(const std::uint8_t* p, const int (&c)[3]) {
  const std::int64_t d0 = p[0] - c[0], d1 = p[1] - c[1], d2 = p[2] - c[2];
  return d0 * d0 + d1 * d1 + d2 * d2;
}

// Tested once at start-up. The functions marked with the avx2 target may run only when this is
// true, so each caller checks it and otherwise leaves the whole row to its scalar loop.
const bool kAvx2 = __builtin_cpu_supports("avx2");

// Eight 16-bit samples as 32-bit lanes, and back (every lane within 0..65,535).
__attribute__((target("avx2"))) inline __m256i Load8(const std::uint16_t* s) {
  return _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s)));
}
__attribute__((target("avx2"))) inline void Store8(std::uint16_t* s, __m256i v) {
  // The pack works within each 128-bit half and leaves the eight wanted samples in 64-bit words 0
  // and 2; the permutation 0x08 brings these two together in the low half.
  const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi32(v, v), 0x08);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(s), _mm256_castsi256_si128(packed));
}

// The ink limit without gamma over samples [first, first + count) of n colour planes (n <= 6),
// eight pixels at a time in AVX2 vectors; returns the pixels done. Lane by lane the arithmetic
// of the one-pixel rule: 32-bit sums, the share as a single-precision quotient, each product
// truncated.
__attribute__((target("avx2"))) int LimitInkAvx2(std::uint16_t* const* plane, int n, int first, int count,
                                                 std::int32_t limit) {
  const __m256i lim = _mm256_set1_epi32(limit);
  int x = 0;
  for (; x + 8 <= count; x += 8) {
    const int at = first + x;
    const __m256i k = Load8(plane[0] + at);
    // Lanes where K alone exceeds the limit: K is set to the limit and the other colours become 0.
    // Such a limit is below 65,536, so it fits the 16-bit sample.
    const __m256i over = _mm256_cmpgt_epi32(k, lim);
    __m256i s[6];
    __m256i sum = _mm256_setzero_si256();
    for (int p = 1; p < n; ++p) {
      s[p] = Load8(plane[p] + at);
      sum = _mm256_add_epi32(sum, s[p]);
    }
    // Lanes to be scaled: the colours without K exceed the limit and K does not. The sum is then
    // above zero and limit minus K is not negative, so the quotient is usable in these lanes.
    const __m256i scale = _mm256_andnot_si256(over, _mm256_cmpgt_epi32(sum, lim));
    const __m256i touched = _mm256_or_si256(over, scale);
    // When none of the eight pixels needs a change, the stores are skipped and the samples stay as
    // they are.
    if (_mm256_testz_si256(touched, touched)) continue;
    // Lanes with nothing to scale may divide by zero here; their quotient is never used.
    const __m256 factor = _mm256_div_ps(_mm256_cvtepi32_ps(_mm256_sub_epi32(lim, k)), _mm256_cvtepi32_ps(sum));
    for (int p = 1; p < n; ++p) {
      const __m256i scaled = _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(s[p]), factor));
      Store8(plane[p] + at, _mm256_andnot_si256(over, _mm256_blendv_epi8(s[p], scaled, scale)));
    }
    Store8(plane[0] + at, _mm256_blendv_epi8(k, lim, over));
  }
  return x;
}

// The white amounts' ratio, cap and floor (floor 0: none) over samples [0, count), four at a
// time in AVX2 vectors; returns the samples done. Lane by lane the double-precision arithmetic
// of the one-sample rule.
__attribute__((target("avx2"))) int WhiteAmountsAvx2(std::uint16_t* s, int count, double ratio, std::uint16_t cap,
                                                     std::uint16_t floor) {
  const __m256d r = _mm256_set1_pd(ratio), capD = _mm256_set1_pd(cap), zero = _mm256_setzero_pd();
  const __m128i capI = _mm_set1_epi32(cap), floorI = _mm_set1_epi32(floor), zeroI = _mm_setzero_si128();
  // The low 32 bits of each 64-bit lane, in the low half.
  const __m256i low = _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6);
  int x = 0;
  for (; x + 4 <= count; x += 4) {
    const __m128i v = _mm_cvtepu16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + x)));
    const __m256d a = _mm256_mul_pd(_mm256_cvtepi32_pd(v), r);
    // Not within the cap (a NaN would count as above it).
    const __m256d above = _mm256_cmp_pd(a, capD, _CMP_NLE_UQ);
    const __m256d positive = _mm256_cmp_pd(a, zero, _CMP_GT_OQ);
    // Capped lanes may convert to anything here; they take the cap below.
    const __m128i t = _mm256_cvttpd_epi32(_mm256_and_pd(a, positive));
    // A product that truncates to 0 stays 0 and is not lifted to the floor. With ratio 0.5 and
    // floor 300, sample 400 gives 200 and then 300, but sample 1 gives 0.5 and then 0.
    __m128i out = _mm_andnot_si128(_mm_cmpeq_epi32(t, zeroI), _mm_max_epi32(t, floorI));
    const __m128i capped = _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(_mm256_castpd_si256(above), low));
    out = _mm_blendv_epi8(out, capI, capped);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(s + x), _mm_packus_epi32(out, out));
  }
  return x;
}

}  // namespace

// Builds the generator in a fixed order: the density adjustments have to change the 256-entry
// curves before these are expanded. On failure the partly built object is released and only the
// code is returned.
Result<std::unique_ptr<InkGenerator>> InkGenerator::Open(const InkSettings& s, int colourPlanes, int width) {
  std::unique_ptr<InkGenerator> g(new (std::nothrow) InkGenerator);
  if (!g) return InkCode::NoMemoryGenerator;
  if (width < 0 || (colourPlanes != 4 && colourPlanes != 6)) return InkCode::InvalidCurves;
  g->colourPlanes_ = colourPlanes;
  g->white_ = s.whiteInkUsed;
  g->totalPlanes_ = colourPlanes + (s.whiteInkUsed ? 1 : 0);
  g->width_ = width;
  g->inkSetCode_ = s.inkSetCode;
  g->curveOption_ = s.curveOption;
  g->improveSet_ = s.improveSet;
  g->curves_.colourPlanes = colourPlanes;

  // 1. Calibration curves.
  auto file = std::make_unique<CalibrationFile>();
  if (Status rc = ReadCalibrationFile(s.calibrationPath, s.whiteInkUsed, *file); !rc.ok())
    return Result<std::unique_ptr<InkGenerator>>::FromCode(rc.code());
  // 2. Density adjustments through the gamma file.
  GammaFile gamma;
  if (Status rc = ReadGammaFile(s.driverFolder + "KQV6PT.qdcb", gamma); !rc.ok())
    return Result<std::unique_ptr<InkGenerator>>::FromCode(rc.code());
  for (int slot = 0; slot < 6; ++slot) {
    // An adjustment outside -5..+5 has no line of its own; the nearest one applies.
    const int a = std::clamp(s.adjust[slot], -5, 5);
    ApplyGamma(file->colour[slot], gamma.gamma[a + 5]);
  }
  // 3. Expand the colour curves.
  for (int slot = 0; slot < 6; ++slot) ExpandCurve(file->colour[slot], g->curves_.slot[slot]);
  // 4. White curves.
  if (s.whiteInkUsed) {
    Curve256 blended;
    BlendLevelCurves(file->white, s.maskCurveLevel, blended);
    if (s.inkSetCode == 1) {
      ExpandCurve(blended, g->curves_.slot[kSlotWhite]);
      ExpandCurve(blended, g->curves_.slot[kSlotWhite2]);
      NormaliseCurve(g->curves_.slot[kSlotWhite]);
    } else {
      // The clamp comes before the cast so that a step scale outside 16 bits does not wrap. With
      // plainWhiteCurve the value is 0 whatever the step scale.
      const std::uint16_t f =
          s.plainWhiteCurve ? 0 : static_cast<std::uint16_t>(std::clamp(s.whiteStepScale, 0, 65535));
      ExpandCurve(blended, g->curves_.slot[kSlotWhite], f);
      ExpandCurve(blended, g->curves_.slot[kSlotWhite2]);
      NormaliseCurve(g->curves_.slot[kSlotWhite]);
      NormaliseCurve(g->curves_.slot[kSlotWhite2]);
    }
  }
  // 5. Ink limit.
  if (s.inkLimitResult < 0 || s.inkLimitResult > 400 || !(s.inkLevelResult >= 1.0f && s.inkLevelResult <= 1000.0f))
    return InkCode::LimitOutOfRange;
  // One hundred per cent is 65,280, that is 255 x 256. A limit of 250 gives 163,200, and the
  // highest accepted one, 400, gives 261,120; the product before the division still fits in 32
  // bits.
  g->limit_ = s.inkLimitResult * 65280 / 100;
  g->gamma_ = s.inkLevelResult;
  // Without white ink the generator is complete here. The worker rows are not allocated, which is
  // why FilterRow returns at once in that case.
  if (!s.whiteInkUsed) return g;
  // 6. Transparent colour.
  g->transparency_ = s.transparentColourOn;
  for (int c = 0; c < 3; ++c) g->transparentRgb_[c] = s.transparentRgb[c];
  // Beyond a million the scaled distance is 0 for every colour pair either way; the bound keeps
  // (3 x tolerance)^2 inside 64 bits.
  const std::int64_t tol = std::min<std::int64_t>(std::llabs(std::int64_t{s.colourTolerance}), 1000000);
  g->tolerance2_ = tol * tol;
  // The white fades over three times the radius used for the colours: tolerance 10 gives squared
  // bounds of 100 and 900. With tolerance 0 both bounds are 0, no distance lies below them, and
  // the divisions by them are never reached.
  g->fadeT2_ = (3 * tol) * (3 * tol);
  try {
    // Each worker gets a row of the full page width now, so FilterRow only copies and never
    // allocates.
    for (auto& r : g->workerRow_) r.assign(static_cast<std::size_t>(width) * 3, 0);
  } catch (const std::bad_alloc&) {
    return InkCode::FilterNoMemoryRow;
  }
  // 7. White table.
  if (s.whiteUnits > 0) {
    const std::string name = WhiteTable::FileName(s.highlight, s.resolutionXCode, s.optionFlagB);
    // An empty name means there is no table for these settings; it is reported like a table that
    // cannot be opened.
    if (name.empty()) return InkCode::WhiteTableCannotOpen;
    auto table = WhiteTable::Open(s.driverFolder + name);
    if (!table.ok()) return Result<std::unique_ptr<InkGenerator>>::FromCode(table.code());
    g->whiteTable_ = std::move(table.value());
  }
  // 8. White ratio, cap and floor.
  g->ratio_ = s.whiteRowAmount != 0 ? static_cast<double>(s.whiteAmount) / s.whiteRowAmount : 0.0;
  int cap = s.whiteScale, floor = s.whiteStepScale;
  if (s.optionFlagA) {
    g->ratio_ *= 0.95;
    cap = static_cast<std::uint16_t>(static_cast<int>(cap * 0.95));
    floor = static_cast<std::uint16_t>(static_cast<int>(floor * 0.95));
  }
  g->cap_ = static_cast<std::uint16_t>(std::clamp(cap, 0, 65535));
  g->floor_ = static_cast<std::uint16_t>(std::clamp(floor, 0, 65535));
  return g;
}

// Keeps the worker's RGB pixels for the white rules that run after conversion. Only count pixels
// are replaced; anything beyond them is left from an earlier row. Each worker has its own buffer,
// so different workers can store rows at the same time.
Status InkGenerator::FilterRow(int worker, const std::uint8_t* rgb, int count) {
  if (!white_) return Status::Ok();
  if (worker < 0 || worker >= kColourWorkers || rgb == nullptr || count < 0 || count > width_)
    return InkCode::FilterInvalidHook;
  std::copy(rgb, rgb + std::size_t(count) * 3, workerRow_[worker].begin());
  return Status::Ok();
}

// Plane p goes through the curve of slot p, so the row's planes have to be in slot order. The
// curve replaces the sample by its output, so it must run once per row: a second pass would use
// ink amounts as indices. Samples above kSampleMax take the last entry.
void InkGenerator::ApplyColourCurves(PlaneRow& row, int first, int count) const {
  for (int p = 0; p < colourPlanes_; ++p) {
    const std::uint16_t* curve = curves_.slot[p].data();
    std::uint16_t* s = row.plane[p] + first;
    for (int x = 0; x < count; ++x) s[x] = curve[std::min<int>(s[x], kSampleMax)];
  }
}

// Mask 0 clears a sample, 255 leaves it unchanged, and values between scale it. Colours scale in
// proportion, so sample 1,000 under mask 128 becomes 501; white follows kWhiteAlphaCurve instead.
void InkGenerator::ApplyMask(PlaneRow& row, int first, int count, const std::uint8_t* mask, bool white) const {
  for (int p = 0; p < colourPlanes_; ++p) {
    std::uint16_t* s = row.plane[p] + first;
    for (int x = 0; x < count; ++x) {
      const unsigned m = mask[x];
      if (m == 0)
        s[x] = 0;
      else if (m != 255)
        s[x] = static_cast<std::uint16_t>(s[x] * m / 255);
    }
  }
  if (!white) return;
  for (int p = colourPlanes_; p < totalPlanes_; ++p) {
    std::uint16_t* s = row.plane[p] + first;
    for (int x = 0; x < count; ++x) {
      const unsigned m = mask[x];
      if (m == 0)
        s[x] = 0;
      else if (m != 255)
        s[x] = static_cast<std::uint16_t>(std::uint32_t{kWhiteAlphaCurve[m]} * s[x] / 65535);
    }
  }
}

// Limits the colour planes only; white is neither counted nor changed. Plane 0 is K and has
// priority: when it alone is over the limit, the other colours are dropped.
void InkGenerator::LimitInk(PlaneRow& row, int first, int count) const {
  if (limit_ > 261120) return;
  const int n = colourPlanes_;
  std::uint16_t* k = row.plane[0] + first;
  if (gamma_ == 1.0f) {
    // The vector code holds at most six planes. It returns how many pixels it has done, and the
    // scalar loop goes on from there with the last few, or with the whole row when AVX2 is absent.
    const int done = kAvx2 && n <= 6 ? LimitInkAvx2(row.plane, n, first, count, limit_) : 0;
    for (int x = done; x < count; ++x) {
      if (k[x] > limit_) {
        k[x] = static_cast<std::uint16_t>(limit_);
        for (int p = 1; p < n; ++p) row.plane[p][first + x] = 0;
        continue;
      }
      std::int32_t sum = 0;
      for (int p = 1; p < n; ++p) sum += row.plane[p][first + x];
      if (sum > limit_) {
        // K is kept and the colours share what it leaves. With limit 65,280, K 15,280 and colours
        // adding up to 100,000, the factor is 0.5, so the colours together drop to about 50,000.
        const float factor = static_cast<float>(limit_ - k[x]) / static_cast<float>(sum);
        for (int p = 1; p < n; ++p) {
          std::uint16_t& s = row.plane[p][first + x];
          s = static_cast<std::uint16_t>(static_cast<float>(s) * factor);
        }
      }
    }
    return;
  }
  for (int x = 0; x < count; ++x) {
    if (static_cast<float>(limit_) < static_cast<float>(k[x]) / gamma_) {
      k[x] = static_cast<std::uint16_t>(limit_);
      for (int p = 1; p < n; ++p) row.plane[p][first + x] = 0;
      continue;
    }
    std::int32_t sum = 0;
    // Unlike the branch without gamma, this sum includes K, and the factor below scales K too.
    // With limit 65,280, K 15,280 and a sum of 100,000, K becomes 7,640.
    for (int p = 0; p < n; ++p) sum += row.plane[p][first + x];
    if (sum > limit_) {
      // With a gamma above 1, K alone may exceed the limit here; the share then is 0, never a
      // negative factor that would wrap the 16-bit amounts.
      const float factor = static_cast<float>(std::max(limit_ - k[x], 0)) / static_cast<float>(sum);
      for (int p = 0; p < n; ++p) {
        std::uint16_t& s = row.plane[p][first + x];
        s = static_cast<std::uint16_t>(static_cast<float>(s) * factor);
      }
    }
  }
}

// Colour planes only: the mask call leaves a white plane untouched. The mask comes before the
// limit, so the limit judges the amounts that are left after masking.
Status InkGenerator::GenerateInks(PlaneRow& row, int first, int count, const std::uint8_t* mask, bool skipLimit) const {
  if (first < 0 || count < 0 || first + count > row.samples || row.planes < colourPlanes_)
    return InkCode::InvalidGeneratorRow;
  ApplyColourCurves(row, first, count);
  if (mask != nullptr) ApplyMask(row, first, count, mask, false);
  if (!skipLimit) LimitInk(row, first, count);
  return Status::Ok();
}

Status InkGenerator::GenerateInksWhite(const std::uint8_t* rgb, PlaneRow& row, int first, int count,
                                       const std::uint8_t* mask, bool skipLimit, int worker, int keptFrom) const {
  if (!white_) return InkCode::InvalidGeneratorWhite;
  if (first < 0 || count < 0 || first + count > row.samples || row.planes < totalPlanes_ || rgb == nullptr)
    return InkCode::InvalidGeneratorWhite;
  if (worker < 0 || worker >= kColourWorkers) return InkCode::FilterInvalidRowRule;
  // keptFrom is the position in the stored row that belongs to the first pixel of rgb. With a
  // width of 1,000 and keptFrom 900, at most 100 pixels are allowed; more would read past the
  // stored row.
  if (keptFrom < 0 || count > width_ - keptFrom) return InkCode::FilterInvalidRowRule;
  WhiteRows(rgb, workerRow_[worker].data() + 3 * static_cast<std::size_t>(keptFrom), row, first, count, mask,
            skipLimit);
  return Status::Ok();
}

// The caller supplies the kept row, so no worker number or earlier FilterRow call is needed. It
// has to hold three bytes for each of the count pixels.
Status InkGenerator::GenerateInksWhiteKept(const std::uint8_t* rgb, const std::uint8_t* kept, PlaneRow& row, int first,
                                           int count, const std::uint8_t* mask, bool skipLimit) const {
  if (!white_) return InkCode::InvalidGeneratorWhite;
  if (first < 0 || count < 0 || first + count > row.samples || row.planes < totalPlanes_ || rgb == nullptr ||
      kept == nullptr)
    return InkCode::InvalidGeneratorWhite;
  WhiteRows(rgb, kept, row, first, count, mask, skipLimit);
  return Status::Ok();
}

// Uses two RGB rows: kept decides about the transparent colour and pure white, while rgb feeds the
// white table and the extra white test of ink set code 2.
void InkGenerator::WhiteRows(const std::uint8_t* rgb, const std::uint8_t* kept, PlaneRow& row, int first, int count,
                             const std::uint8_t* mask, bool skipLimit) const {
  const int w = colourPlanes_;  // the white plane
  std::uint16_t* white = row.plane[w] + first;
  const std::uint16_t* curve6 = curves_.slot[kSlotWhite].data();
  const bool whiteOnlyOrUnder = inkSetCode_ == 1 || inkSetCode_ == 2;

  // 1. The filter's row rule, then the curves.
  if (transparency_) {
    for (int x = 0; x < count; ++x) {
      const std::uint8_t* p = kept + static_cast<std::ptrdiff_t>(3 * x);
      const std::int64_t d2 = Distance2(p, transparentRgb_);
      if (d2 < tolerance2_) {
        // The index runs from 0 at the transparent colour to at most 254 at the edge. With
        // tolerance 10 and distance 5 it is 25 x 255 / 100 = 63.
        const std::int32_t f = kFadeCurve[d2 * 255 / tolerance2_];
        for (int c = 0; c < w; ++c) {
          std::uint16_t& s = row.plane[c][first + x];
          s = static_cast<std::uint16_t>(f * s / 255);
        }
      }
      if (PureWhite(p))
        white[x] = 0;
      else if (!whiteOnlyOrUnder)
        // The full white amount goes through the white curve like every other white sample.
        white[x] = curve6[kSampleMax];
      else if (white[x] != 0)
        white[x] = curve6[std::min<int>(white[x], kSampleMax)];
    }
    // The curves follow the fade, which works on the samples as converted.
    ApplyColourCurves(row, first, count);
  } else {
    // No white stays no white: the curve's floor is for white that is printed at all.
    const std::uint16_t full = curve6[kSampleMax];
    for (int x = 0; x < count; ++x) {
      const std::uint8_t* p = kept + static_cast<std::ptrdiff_t>(3 * x);
      // This w is the pixel's white sample and hides the outer w, the index of the white plane.
      const std::uint16_t w = white[x];
      if (PureWhite(p))
        white[x] = 0;
      else if (!whiteOnlyOrUnder)
        white[x] = full;
      else if (w != 0)
        white[x] = curve6[std::min<int>(w, kSampleMax)];
    }
    ApplyColourCurves(row, first, count);
    if (inkSetCode_ == 2)
      for (int x = 0; x < count; ++x)
        if (PureWhite(rgb + static_cast<std::ptrdiff_t>(3 * x))) white[x] = 0;
  }
  // 2. White table, ratio, cap and floor.
  for (int p = w; p < totalPlanes_; ++p) {
    std::uint16_t* s = row.plane[p] + first;
    if (whiteTable_) whiteTable_->ScaleRow(rgb, s, count);
    // Ink set code 1 has no floor; small white amounts are then kept as they are.
    const std::uint16_t floor = inkSetCode_ != 1 ? floor_ : 0;
    const int done = kAvx2 ? WhiteAmountsAvx2(s, count, ratio_, cap_, floor) : 0;
    for (int x = done; x < count; ++x) {
      const double a = s[x] * ratio_;
      if (!(a <= cap_)) {
        s[x] = cap_;
        continue;
      }
      // The fraction is cut off before the floor is tested, so an amount below 1 becomes 0 and
      // stays without white.
      std::uint16_t v = a > 0 ? static_cast<std::uint16_t>(a) : 0;
      if (v > 0 && v < floor) v = floor;
      s[x] = v;
    }
  }
  // 3. Fade the white near the transparent colour.
  if (transparency_)
    for (int x = 0; x < count; ++x) {
      // The fade comes after the floor, so faded white can fall below it and is not lifted again.
      // With tolerance 10 and distance 15 the index is 225 x 255 / 900 = 63.
      const std::int64_t d2 = Distance2(kept + static_cast<std::ptrdiff_t>(3 * x), transparentRgb_);
      if (d2 < fadeT2_) white[x] = static_cast<std::uint16_t>(white[x] * kFadeCurve[d2 * 255 / fadeT2_] / 255);
    }
  // 4. Mask, 5. ink limit.
  if (mask != nullptr) ApplyMask(row, first, count, mask, true);
  if (!skipLimit) LimitInk(row, first, count);
}

Status InkGenerator::FillFromPlaneFile(const std::uint8_t* fileRow, int count, PlaneRow& row, int offset,
                                       bool* blank) const {
  if (row.planes < colourPlanes_ || count < 0 || offset < 0 || offset + count > row.samples)
    return InkCode::InvalidGeneratorPlaneFile;
  // Clears every plane over its whole length, so pixels outside the copied range and planes the
  // file does not supply hold no ink.
  for (int p = 0; p < row.planes; ++p) std::fill(row.plane[p], row.plane[p] + row.samples, 0);
  *blank = fileRow == nullptr;
  if (fileRow == nullptr) return Status::Ok();
  constexpr int kOrder[4] = {kSlotC, kSlotM, kSlotY, kSlotK};
  for (int x = 0; x < count; ++x)
    for (int b = 0; b < 4; ++b) {
      // The file stores inverted amounts: byte 255 is no ink and 0 is full ink. Byte 155 gives
      // amount 100, which reads curve entry 1,600 or, without the curve option, becomes 25,600.
      // Full ink gives entry 4,080 or 65,280.
      const int amount = 255 - fileRow[4 * x + b];
      row.plane[kOrder[b]][offset + x] = curveOption_ != 0
                                             ? curves_.slot[kOrder[b]][static_cast<std::size_t>(amount) * 16]
                                             : static_cast<std::uint16_t>(amount * 256);
    }
  return Status::Ok();
}

}  // namespace kq::raster
