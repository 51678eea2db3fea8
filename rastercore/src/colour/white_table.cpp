#include "colour/white_table.h"

#include <immintrin.h>

#include <algorithm>
#include <cstddef>
#include <new>
#include <vector>

#include "colour/calibration.h"
#include "colour/table_file.h"

namespace kq::raster {

std::string WhiteTable::FileName(int h, int resolutionXCode, int optionFlagB) {
  if (h < 1 || h > 13) return {};
  if (resolutionXCode == 3 && optionFlagB != 0) return "KQV6PT_HR_ECO.qdw" + std::to_string(std::min(h, 9));
  const std::string stem = resolutionXCode == 3 ? "KQV6PT_HR.qdw" : "KQV6PT.qdw";
  const int n = h <= 5 ? 5 : h <= 8 ? h : 9;
  return stem + std::to_string(n);
}

Result<std::unique_ptr<WhiteTable>> WhiteTable::Open(std::string_view path) {
  TableFile file;
  if (!file.Open(path)) return InkCode::WhiteTableCannotOpen;
  std::unique_ptr<WhiteTable> table(new (std::nothrow) WhiteTable);
  if (table) table->chromatic_.reset(new (std::nothrow) std::uint8_t[std::size_t{256} * kHues + 3]());
  if (!table || !table->chromatic_) return InkCode::WhiteTableNoMemory;
  std::string line;
  bool tooLong = false;
  file.ReadLine(&line, 4096, &tooLong);  // the title line
  std::vector<long> values;
  while (table->rows_ < kMaxRows && file.ReadLine(&line, 4096, &tooLong)) {
    if (tooLong || !ParseIntegerList(line, &values)) continue;
    std::uint8_t* row = table->table_[table->rows_];
    for (int c = 0; c < 14 && c < static_cast<int>(values.size()); ++c)
      row[c] = static_cast<std::uint8_t>(std::clamp(values[c], 0L, 255L));
    row[14] = row[2];  // the last hue sector wraps round to the first
    ++table->rows_;
  }
  for (int L = 0; L < 256; ++L) {
    const Place at = table->PlaceOf(L);
    table->achromatic_[L] = table->Achromatic(at);
    for (int h = 0; h < kHues; ++h)
      table->chromatic_[static_cast<std::size_t>(L) * kHues + static_cast<std::size_t>(h)] = table->Chromatic(at, h);
  }
  return table;
}

WhiteTable::Place WhiteTable::PlaceOf(int L) const {
  Place at;
  if (rows_ > 0 && L > table_[0][0]) {
    for (int k = 0; k < rows_; ++k)
      if (table_[k][0] < L) at.i = k;
    if (at.i + 1 >= rows_) {
      at.single = true;  // L lies above the breakpoint of the last row: that row alone applies
    } else {
      at.e = L - table_[at.i][0];
      at.f = table_[at.i + 1][0] - table_[at.i][0];  // > e > 0: row i + 1 has a breakpoint at or above L
    }
  }
  at.next = at.single ? at.i : std::min(at.i + 1, kMaxRows - 1);
  return at;
}

std::uint8_t WhiteTable::Chromatic(const Place& at, int hueStep) const {
  const int s = std::min(hueStep / 30, 11), w = hueStep - s * 30;
  auto hue = [&](int row) { return (table_[row][s + 2] * (30 - w) + table_[row][s + 3] * w) / 30; };
  if (at.single) return static_cast<std::uint8_t>(hue(at.i));
  return static_cast<std::uint8_t>((at.e * hue(at.next) + (at.f - at.e) * hue(at.i)) / at.f);
}

std::uint8_t WhiteTable::Achromatic(const Place& at) const {
  if (at.single) return table_[at.i][1];
  return static_cast<std::uint8_t>(((at.f - at.e) * table_[at.i][1] + at.e * table_[at.next][1]) / at.f);
}

std::uint8_t WhiteTable::Percentage(std::uint8_t r, std::uint8_t g, std::uint8_t b) const {
  const int mx = std::max({r, g, b}), mn = std::min({r, g, b});
  const int L = (mx + mn) / 2, C = mx - mn;
  int h = 45;
  if (C != 0) {
    if (r == mx)
      h = 45 + (g - b) * 60 / C;
    else if (g == mx)
      h = 165 + (b - r) * 60 / C;
    else
      h = 285 + (r - g) * 60 / C;
    if (h < 45) h += 360;
  }
  const Place at = PlaceOf(L);
  return static_cast<std::uint8_t>((Chromatic(at, h - 45) * C + Achromatic(at) * (255 - C)) / 255);
}

void WhiteTable::ScaleRow(const std::uint8_t* rgb, std::uint16_t* samples, int count) const {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  const int done = avx2 ? ScaleRowAvx2(rgb, samples, count) : 0;
  for (int x = done; x < count; ++x) {
    const std::uint8_t* c = rgb + std::ptrdiff_t{3} * x;
    if (c[0] == 254 && c[1] == 254 && c[2] == 254) continue;
    samples[x] = Scale(samples[x], CachedPercentage(c[0], c[1], c[2]));
  }
}

// Blocks of eight pixels while 32 bytes can be read from the block's first pixel; returns the
// pixels done. Lane by lane the arithmetic of CachedPercentage and Scale: the hue's quotient
// floor(|d| x 60 / C) (at most 60) by a correctly rounded single-precision division, which is
// exact where it is a whole number and otherwise far from the next one; the percentage's
// division by 255 (of at most 65,025) as (n x 32,897) >> 23 and the sample's division by 100 (of
// less than 6,528,001) as (p x 1,374,389,535) >> 37, both exact over their ranges.
__attribute__((target("avx2"))) int WhiteTable::ScaleRowAvx2(const std::uint8_t* rgb, std::uint16_t* samples,
                                                             int count) const {
  // Pixels 0-3 of the block in the low half, 4-7 in the high half, each pixel's byte c in a lane.
  const __m256i spread = _mm256_setr_epi32(0, 1, 2, 3, 3, 4, 5, 6);
  // Byte c of each of a half's four pixels into the low byte of its lane (-1 clears the others).
  const __m256i pickR = _mm256_setr_epi8(0, -1, -1, -1, 3, -1, -1, -1, 6, -1, -1, -1, 9, -1, -1, -1, 0, -1, -1, -1, 3,
                                         -1, -1, -1, 6, -1, -1, -1, 9, -1, -1, -1);
  const __m256i pickG = _mm256_add_epi8(pickR, _mm256_set1_epi32(1));
  const __m256i pickB = _mm256_add_epi8(pickR, _mm256_set1_epi32(2));
  const __m256i marker = _mm256_set1_epi32(254), bytes = _mm256_set1_epi32(0xFF);
  const __m256i hues = _mm256_set1_epi32(kHues), full = _mm256_set1_epi32(255);
  const __m256i cap = _mm256_set1_epi32(6528000), capValue = _mm256_set1_epi32(65280);
  const __m256i by255 = _mm256_set1_epi32(32897), by100 = _mm256_set1_epi32(1374389535);
  const auto* chromatic = reinterpret_cast<const int*>(chromatic_.get());
  const auto* achromatic = reinterpret_cast<const int*>(achromatic_);
  int x = 0;
  for (; x + 8 <= count && 3 * static_cast<std::ptrdiff_t>(count - x) >= 32; x += 8) {
    const __m256i block = _mm256_permutevar8x32_epi32(
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rgb + std::ptrdiff_t{3} * x)), spread);
    const __m256i r = _mm256_shuffle_epi8(block, pickR), g = _mm256_shuffle_epi8(block, pickG),
                  b = _mm256_shuffle_epi8(block, pickB);
    const __m256i mx = _mm256_max_epi32(r, _mm256_max_epi32(g, b));
    const __m256i mn = _mm256_min_epi32(r, _mm256_min_epi32(g, b));
    const __m256i L = _mm256_srli_epi32(_mm256_add_epi32(mx, mn), 1);
    const __m256i C = _mm256_sub_epi32(mx, mn);
    // The hue: masks of the largest byte, red before green before blue.
    const __m256i red = _mm256_cmpeq_epi32(r, mx);
    const __m256i green = _mm256_andnot_si256(red, _mm256_cmpeq_epi32(g, mx));
    const __m256i blue = _mm256_andnot_si256(_mm256_or_si256(red, green), _mm256_set1_epi32(-1));
    const __m256i base = _mm256_or_si256(_mm256_and_si256(green, _mm256_set1_epi32(120)),
                                         _mm256_and_si256(blue, _mm256_set1_epi32(240)));
    const __m256i d = _mm256_or_si256(
        _mm256_or_si256(_mm256_and_si256(red, _mm256_sub_epi32(g, b)), _mm256_and_si256(green, _mm256_sub_epi32(b, r))),
        _mm256_and_si256(blue, _mm256_sub_epi32(r, g)));
    const __m256i sign = _mm256_srai_epi32(d, 31);
    const __m256 numerator = _mm256_cvtepi32_ps(_mm256_mullo_epi32(_mm256_abs_epi32(d), _mm256_set1_epi32(60)));
    const __m256 divisor = _mm256_cvtepi32_ps(_mm256_max_epi32(C, _mm256_set1_epi32(1)));  // a grey has d = 0
    const __m256i q = _mm256_cvttps_epi32(_mm256_div_ps(numerator, divisor));
    __m256i h = _mm256_add_epi32(base, _mm256_sub_epi32(_mm256_xor_si256(q, sign), sign));
    h = _mm256_add_epi32(h, _mm256_and_si256(hues, _mm256_srai_epi32(h, 31)));
    const __m256i at = _mm256_add_epi32(_mm256_mullo_epi32(L, hues), h);
    const __m256i chroma = _mm256_and_si256(_mm256_i32gather_epi32(chromatic, at, 1), bytes);
    const __m256i grey = _mm256_and_si256(_mm256_i32gather_epi32(achromatic, L, 1), bytes);
    const __m256i n =
        _mm256_add_epi32(_mm256_mullo_epi32(chroma, C), _mm256_mullo_epi32(grey, _mm256_sub_epi32(full, C)));
    const __m256i percentage = _mm256_srli_epi32(_mm256_mullo_epi32(n, by255), 23);
    // The sample scaled: the product, capped, else divided by 100 in 64-bit lanes.
    const __m256i sample = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + x)));
    const __m256i product = _mm256_mullo_epi32(percentage, sample);
    const __m256i even = _mm256_srli_epi64(_mm256_mul_epu32(product, by100), 37);
    const __m256i odd = _mm256_srli_epi64(_mm256_mul_epu32(_mm256_srli_epi64(product, 32), by100), 37);
    const __m256i quotient = _mm256_blend_epi32(even, _mm256_slli_epi64(odd, 32), 0xAA);
    __m256i scaled = _mm256_blendv_epi8(quotient, capValue, _mm256_cmpgt_epi32(product, cap));
    const __m256i isMarker = _mm256_and_si256(
        _mm256_cmpeq_epi32(r, marker), _mm256_and_si256(_mm256_cmpeq_epi32(g, marker), _mm256_cmpeq_epi32(b, marker)));
    scaled = _mm256_blendv_epi8(scaled, sample, isMarker);
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi32(scaled, scaled), 0x08);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(samples + x), _mm256_castsi256_si128(packed));
  }
  return x;
}

}  // namespace kq::raster
