/*
 * Turns RGB colours into 4 to 7 ink amounts by tetrahedral interpolation in a 17 x 17 x 17 grid,
 * with tone, chroma and contrast adjustments worked into the grid beforehand. A table is made from
 * a file or from memory, which also fixes the lookup functions for its channel count. Each
 * adjustment reads the current grid at mapped colours and swaps in the result, so the one applied
 * last acts first on a pixel's colour. Adjustments must be finished before rows are converted on
 * several threads, since lookups read the grid they replace. The scalar and AVX2 row forms give
 * equal results.
 */
#include "colour/colour_lut.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>
#include <vector>

#include "colour/table_file.h"

namespace kq::raster {
namespace {

// Corner offsets in nodes, in the weight table's corner order.
constexpr int kCornerNodes[8] = {0, 17, 1, 18, 289, 306, 290, 307};

// The weight table in the form the per-pixel loop reads: the four corners of the cell's
// tetrahedron ((0,0,0), one step along the largest fraction, one step along the two largest,
// (1,1,1)) with their weights from the table, and the divisor as a multiplier: with grid values
// of at most 4,080 a sum stays below 2^28, for which (sum x ceil(2^44 / d)) >> 44 is exactly
// sum / d.
struct FastCell {
  // In the order of the walk from the cell's low corner to its far corner, matching p0 to p3 in
  // the lookups.
  std::uint16_t w[4];
  std::uint16_t node[2];  // node offsets of the two middle corners
  // Fits 32 bits for divisors from 4,097 up, as 2^44 / 4,096 is already 2^32.
  std::uint32_t magic;
};
constexpr int kMagicShift = 44;

// Sorting the fractions picks the tetrahedron. For fR 4, fG 12, fB 8, green is largest and blue
// second, so the middle corners are 1 and 3, at node offsets 17 and 18.
constexpr FastCell MakeFastCell(int fR, int fG, int fB) {
  const TetraWeights& t = kTetraWeightsConst[TetraIndex(fR, fG, fB)];
  const int f[3] = {fR, fG, fB};
  // Corner-number bits of red, green and blue. They follow kCornerNodes, where corner 4 lies 289
  // nodes on, corner 1 lies 17 on and corner 2 lies 1 on.
  constexpr int bit[3] = {4, 1, 2};
  int a1 = 0;
  // The comparisons are strict, so of equal fractions the first in R, G, B order wins.
  for (int a = 1; a < 3; ++a)
    if (f[a] > f[a1]) a1 = a;
  int a2 = a1 == 0 ? 1 : 0;
  for (int a = 0; a < 3; ++a)
    if (a != a1 && f[a] > f[a2]) a2 = a;
  const int c1 = bit[a1], c2 = c1 | bit[a2];
  FastCell cell{};
  cell.w[0] = t.w[0];
  cell.w[1] = t.w[c1];
  cell.w[2] = t.w[c2];
  cell.w[3] = t.w[7];
  cell.node[0] = static_cast<std::uint16_t>(kCornerNodes[c1]);
  cell.node[1] = static_cast<std::uint16_t>(kCornerNodes[c2]);
  // Adding divisor - 1 rounds the quotient up. Rounded down, a sum that is an exact multiple of
  // the divisor could come out one too low.
  cell.magic = static_cast<std::uint32_t>(((std::uint64_t{1} << kMagicShift) + t.divisor - 1) / t.divisor);
  return cell;
}

// Cells of the 17 x 17 x 17 fraction grid.
constexpr std::size_t kFastCellCount = std::size_t{17} * 17 * 17;

// Each fraction runs to 16, not 15, to hold the full step that a component of 255 takes.
constexpr std::array<FastCell, kFastCellCount> BuildFastCells() {
  std::array<FastCell, kFastCellCount> cells{};
  for (int fB = 0; fB <= 16; ++fB)
    for (int fG = 0; fG <= 16; ++fG)
      for (int fR = 0; fR <= 16; ++fR) cells[TetraIndex(fR, fG, fB)] = MakeFastCell(fR, fG, fB);
  return cells;
}
// Built at compile time, so no set-up has to run before the first lookup.
constexpr std::array<FastCell, kFastCellCount> kFastCells = BuildFastCells();

template <int N>
inline void LookUpInline(const std::uint16_t* grid, int r, int g, int b, std::uint16_t* out) {
  // A component of 255 lands on node 16 as node 15 with a full step (255 >> 4 is 15).
  const int fR = r == 255 ? 16 : r & 15, fG = g == 255 ? 16 : g & 15, fB = b == 255 ? 16 : b & 15;
  const FastCell& cell = kFastCells[TetraIndex(fR, fG, fB)];
  // Blue is the fastest axis and each node holds N adjacent values. A component of 200 gives node
  // 12 and fraction 8. The highest base node is 4,605 (15 on each axis), so adding 307 ends at
  // 4,912, the last node.
  const std::uint16_t* p0 = grid + static_cast<std::ptrdiff_t>((((r >> 4) * 17 + (g >> 4)) * 17 + (b >> 4)) * N);
  const std::uint16_t* p1 = p0 + static_cast<std::ptrdiff_t>(cell.node[0] * N);
  const std::uint16_t* p2 = p0 + static_cast<std::ptrdiff_t>(cell.node[1] * N);
  const std::uint16_t* p3 = p0 + std::ptrdiff_t{307} * N;
  const std::uint32_t w0 = cell.w[0], w1 = cell.w[1], w2 = cell.w[2], w3 = cell.w[3];
  for (int ch = 0; ch < N; ++ch) {
    const std::uint32_t sum = w0 * p0[ch] + w1 * p1[ch] + w2 * p2[ch] + w3 * p3[ch];
    // The product can need about 60 bits, hence the widening first. The shift drops the remainder,
    // so amounts round down.
    out[ch] = static_cast<std::uint16_t>((std::uint64_t{sum} * cell.magic) >> kMagicShift);
  }
}

// The form whose address LookUpFor hands out.
template <int N>
void LookUpN(const std::uint16_t* grid, int r, int g, int b, std::uint16_t* out) {
  LookUpInline<N>(grid, r, g, b, out);
}

// One row into the planes; equal neighbours reuse the previous result. With the marker, the
// colour (254, 254, 254) gives white only.
template <int N, bool Marker>
void LookUpRowN(const std::uint16_t* grid, const std::uint8_t* rgb, int count, std::uint16_t* const* planes,
                int first) {
  std::uint16_t v[N] = {};
  // No packed colour is negative, so the first pixel is always looked up.
  int last = -1;
  for (int x = 0; x < count; ++x) {
    const std::uint8_t* p = rgb + std::ptrdiff_t{3} * x;
    const int colour = p[0] << 16 | p[1] << 8 | p[2];
    if (colour != last) {
      last = colour;
      if (Marker && colour == 0xFEFEFE) {
        for (int c = 0; c < N - 1; ++c) v[c] = 0;
        v[N - 1] = 4080;
      } else {
        LookUpInline<N>(grid, p[0], p[1], p[2], v);
      }
    }
    for (int c = 0; c < N; ++c) planes[c][first + x] = v[c];
  }
}

// The row form in AVX2 vectors, where the processor has them: a pixel's four corners are read as
// eight values each (the grid keeps room after its last node), weighted and divided by the
// cell's multiplier in 32- and 64-bit lanes, and a block of pixels is turned from pixel order to
// plane order eight at a time. The same arithmetic as LookUpInline, lane by lane.
template <int N, bool Marker>
__attribute__((target("avx2"))) void LookUpRowAvx2(const std::uint16_t* grid, const std::uint8_t* rgb, int count,
                                                   std::uint16_t* const* planes, int first) {
  static_assert(N <= 8);
  constexpr int kBlock = 64;
  alignas(32) std::uint16_t block[kBlock][8];
  std::uint16_t markerValues[8] = {};
  markerValues[N - 1] = 4080;
  const __m128i marker = _mm_loadu_si128(reinterpret_cast<const __m128i*>(markerValues));
  __m128i v = _mm_setzero_si128();
  // Kept outside the block loop with v, so a run of equal pixels that crosses into the next block
  // is still looked up once.
  int last = -1;
  for (int x0 = 0; x0 < count; x0 += kBlock) {
    // A row of 100 pixels makes blocks of 64 and 36; the second is turned as four groups of eight
    // and four single pixels.
    const int m = std::min(kBlock, count - x0);
    for (int i = 0; i < m; ++i) {
      const std::uint8_t* p = rgb + std::ptrdiff_t{3} * (x0 + i);
      const int colour = p[0] << 16 | p[1] << 8 | p[2];
      if (colour != last) {
        last = colour;
        if (Marker && colour == 0xFEFEFE) {
          v = marker;
        } else {
          const int r = p[0], g = p[1], b = p[2];
          const int fR = r == 255 ? 16 : r & 15, fG = g == 255 ? 16 : g & 15, fB = b == 255 ? 16 : b & 15;
          const FastCell& cell = kFastCells[TetraIndex(fR, fG, fB)];
          const std::uint16_t* p0 =
              grid + static_cast<std::ptrdiff_t>((((r >> 4) * 17 + (g >> 4)) * 17 + (b >> 4)) * N);
          const std::uint16_t* at[4] = {p0, p0 + static_cast<std::ptrdiff_t>(cell.node[0] * N),
                                        p0 + static_cast<std::ptrdiff_t>(cell.node[1] * N),
                                        p0 + std::ptrdiff_t{307} * N};
          __m256i sum = _mm256_setzero_si256();
          for (int k = 0; k < 4; ++k) {
            // Eight values are read whatever N is. The lanes from N up hold a following node's
            // amounts or the zero room, and are dropped when only N planes are stored.
            const __m256i values = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at[k])));
            sum = _mm256_add_epi32(sum, _mm256_mullo_epi32(values, _mm256_set1_epi32(cell.w[k])));
          }
          const __m256i magic = _mm256_set1_epi32(static_cast<int>(cell.magic));
          // The multiply takes only the even 32-bit lanes, so the odd ones are shifted down,
          // multiplied apart and put back in place afterwards.
          const __m256i even = _mm256_srli_epi64(_mm256_mul_epu32(sum, magic), kMagicShift);
          const __m256i odd = _mm256_srli_epi64(_mm256_mul_epu32(_mm256_srli_epi64(sum, 32), magic), kMagicShift);
          const __m256i q = _mm256_or_si256(even, _mm256_slli_epi64(odd, 32));
          // Packing the two halves as 128-bit vectors keeps the channels in order; a 256-bit pack
          // would interleave the halves.
          v = _mm_packus_epi32(_mm256_castsi256_si128(q), _mm256_extracti128_si256(q, 1));
        }
      }
      // An aligned store: a block row is 16 bytes, so each one starts on a 16-byte boundary.
      _mm_store_si128(reinterpret_cast<__m128i*>(block[i]), v);
    }
    // Pixel order to plane order, eight pixels at a time; the rest one by one.
    int i = 0;
    for (; i + 8 <= m; i += 8) {
      __m128i a[8];
      for (int k = 0; k < 8; ++k) a[k] = _mm_load_si128(reinterpret_cast<const __m128i*>(block[i + k]));
      // Three rounds of interleaving, by 16, 32 and 64 bits, leave channel[c] holding amount c of
      // the eight pixels in row order.
      const __m128i b0 = _mm_unpacklo_epi16(a[0], a[1]), b1 = _mm_unpackhi_epi16(a[0], a[1]);
      const __m128i b2 = _mm_unpacklo_epi16(a[2], a[3]), b3 = _mm_unpackhi_epi16(a[2], a[3]);
      const __m128i b4 = _mm_unpacklo_epi16(a[4], a[5]), b5 = _mm_unpackhi_epi16(a[4], a[5]);
      const __m128i b6 = _mm_unpacklo_epi16(a[6], a[7]), b7 = _mm_unpackhi_epi16(a[6], a[7]);
      const __m128i c0 = _mm_unpacklo_epi32(b0, b2), c1 = _mm_unpackhi_epi32(b0, b2);
      const __m128i c2 = _mm_unpacklo_epi32(b4, b6), c3 = _mm_unpackhi_epi32(b4, b6);
      const __m128i c4 = _mm_unpacklo_epi32(b1, b3), c5 = _mm_unpackhi_epi32(b1, b3);
      const __m128i c6 = _mm_unpacklo_epi32(b5, b7), c7 = _mm_unpackhi_epi32(b5, b7);
      const __m128i channel[8] = {_mm_unpacklo_epi64(c0, c2), _mm_unpackhi_epi64(c0, c2), _mm_unpacklo_epi64(c1, c3),
                                  _mm_unpackhi_epi64(c1, c3), _mm_unpacklo_epi64(c4, c6), _mm_unpackhi_epi64(c4, c6),
                                  _mm_unpacklo_epi64(c5, c7), _mm_unpackhi_epi64(c5, c7)};
      // Unaligned, as first can be any sample. The loop bound keeps all eight samples within
      // count.
      for (int c = 0; c < N; ++c) _mm_storeu_si128(reinterpret_cast<__m128i*>(planes[c] + first + x0 + i), channel[c]);
    }
    for (; i < m; ++i)
      for (int c = 0; c < N; ++c) planes[c][first + x0 + i] = block[i][c];
  }
}

// Null marks a channel count without a lookup; Open and FromGrid refuse such a table.
ColourLut::LookUpFn LookUpFor(int n) {
  switch (n) {
    case 4: return LookUpN<4>;
    case 5: return LookUpN<5>;
    case 6: return LookUpN<6>;
    case 7: return LookUpN<7>;
    default: return nullptr;
  }
}

ColourLut::LookUpRowFn LookUpRowFor(int n, bool marker) {
  // Tested once per process. The AVX2 forms may be handed out only when this holds, since their
  // instructions fault on a processor without them.
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2) switch (n) {
      case 4: return marker ? LookUpRowAvx2<4, true> : LookUpRowAvx2<4, false>;
      case 5: return marker ? LookUpRowAvx2<5, true> : LookUpRowAvx2<5, false>;
      case 6: return marker ? LookUpRowAvx2<6, true> : LookUpRowAvx2<6, false>;
      case 7: return marker ? LookUpRowAvx2<7, true> : LookUpRowAvx2<7, false>;
      default: return nullptr;
    }
  switch (n) {
    case 4: return marker ? LookUpRowN<4, true> : LookUpRowN<4, false>;
    case 5: return marker ? LookUpRowN<5, true> : LookUpRowN<5, false>;
    case 6: return marker ? LookUpRowN<6, true> : LookUpRowN<6, false>;
    case 7: return marker ? LookUpRowN<7, true> : LookUpRowN<7, false>;
    default: return nullptr;
  }
}

// A grid of n channels with room after its last node: the vector row form reads eight values at
// every corner. The room is zero.
std::unique_ptr<std::uint16_t[]> NewGrid(int n) {
  constexpr std::size_t kRoom = 8;
  const std::size_t values = std::size_t(n) * kGridNodes;
  // The nodes themselves are left unset, so the caller must fill every one before a lookup reads
  // the grid.
  std::unique_ptr<std::uint16_t[]> grid(new (std::nothrow) std::uint16_t[values + kRoom]);
  if (grid) std::fill(grid.get() + values, grid.get() + values + kRoom, std::uint16_t{0});
  return grid;
}

}  // namespace

Result<std::unique_ptr<ColourLut>> ColourLut::Open(std::string_view path, int n, bool whiteAndOff) {
  std::unique_ptr<ColourLut> lut(new (std::nothrow) ColourLut);
  if (!lut) return ColourCode::NoMemoryLut;
  lut->whiteAndOff_ = whiteAndOff;
  lut->channels_ = n;
  lut->lookUp_ = LookUpFor(n);
  lut->rowPlain_ = LookUpRowFor(n, false);
  lut->rowMarker_ = LookUpRowFor(n, true);
  TableFile file;
  if (!file.Open(path)) return ColourCode::LutCannotOpen;
  std::uint8_t header[kTableHeaderSize] = {};
  // An unsupported channel count is caught here, before any grid is sized from n. The header
  // stores the count less two, so a table of 4 channels carries 2.
  if (lut->lookUp_ == nullptr || file.Read(header, sizeof header) != sizeof header ||
      !HeaderNameIs(header, "Quodrini LUT File") || ReadLe32(header + 32) != n - 2)
    return ColourCode::LutBadHeader;
  lut->headerValue_ = ReadLe32(header + 36);
  const std::size_t values = std::size_t(n) * kGridNodes;
  lut->grid_ = NewGrid(n);
  std::unique_ptr<std::uint8_t[]> bytes(new (std::nothrow) std::uint8_t[values * 2]);
  if (!lut->grid_ || !bytes) return ColourCode::NoMemoryGrid;
  if (file.Read(bytes.get(), values * 2) != values * 2) return ColourCode::GridShort;
  // The file's amounts are little-endian. The limit also keeps the lookup's weighted sums within
  // the range where its multiplier divides exactly.
  for (std::size_t v = 0; v < values; ++v) {
    lut->grid_[v] = GetLE16(&bytes[v * 2]);
    // Every later stage indexes its curves by these amounts.
    if (lut->grid_[v] > 4080) return ColourCode::LutBadHeader;
  }
  return lut;
}

// Copies the caller's grid. Amounts above 4,080 are lowered to it, where Open refuses the table.
// Null means no memory or an unsupported channel count.
std::unique_ptr<ColourLut> ColourLut::FromGrid(const std::uint16_t* grid, int n, bool whiteAndOff) {
  std::unique_ptr<ColourLut> lut(new (std::nothrow) ColourLut);
  if (!lut || LookUpFor(n) == nullptr) return nullptr;
  lut->whiteAndOff_ = whiteAndOff;
  lut->channels_ = n;
  lut->lookUp_ = LookUpFor(n);
  lut->rowPlain_ = LookUpRowFor(n, false);
  lut->rowMarker_ = LookUpRowFor(n, true);
  const std::size_t values = std::size_t(n) * kGridNodes;
  lut->grid_ = NewGrid(n);
  if (!lut->grid_) return nullptr;
  for (std::size_t v = 0; v < values; ++v) lut->grid_[v] = std::min<std::uint16_t>(grid[v], 4080);
  return lut;
}

// Gives each node the amounts the current table has for the colour map returns, so the adjustment
// costs nothing per pixel. The map must keep each component in 0..255, or the lookup would read
// outside the grid.
template <class Map>
bool ColourLut::Resample(Map map) {
  const int n = channels_;
  // A second grid is needed because lookups still read old nodes while new ones are written. If it
  // cannot be had, the table stays as it was.
  std::unique_ptr<std::uint16_t[]> next = NewGrid(n);
  if (!next) return false;
  for (int i = 0; i <= 16; ++i)
    for (int j = 0; j <= 16; ++j)
      for (int k = 0; k <= 16; ++k) {
        int rgb[3];
        map(i, j, k, rgb);
        LookUp(rgb[0], rgb[1], rgb[2], &next[std::size_t((i * 17 + j) * 17 + k) * n]);
      }
  grid_ = std::move(next);
  return true;
}

Status ColourLut::ApplyImprove(const std::uint16_t (&curve)[256]) {
  if (!grid_) return ColourCode::ImproveInvalidLut;
  // With values up to 1,023, the shift by two below stays within 0..255.
  for (int x = 0; x < 256; ++x)
    if (curve[x] > 1023) return ColourCode::ImproveInvalidLut;
  const bool ok = Resample([&](int i, int j, int k, int rgb[3]) {
    rgb[0] = curve[NodeCoordinate(i)] >> 2;
    rgb[1] = curve[NodeCoordinate(j)] >> 2;
    rgb[2] = curve[NodeCoordinate(k)] >> 2;
  });
  if (!ok) return ColourCode::ImproveInvalidLut;
  // Kept beside the resampled grid for the grey path, which takes its amounts from the curves and
  // not from the nodes.
  std::memcpy(improve_, curve, sizeof improve_);
  return Status::Ok();
}

Status ColourLut::ApplyChroma(int level, std::string_view chromaPath) {
  // The grid is required even for level 0, which otherwise changes nothing.
  if (level < 0 || level > 40 || !grid_) return ColourCode::ChromaLevel;
  if (level == 0) return Status::Ok();
  auto file = std::make_unique<ChromaFile>();
  if (Status rc = ReadChromaFile(chromaPath, *file); !rc.ok()) return rc;
  const ChromaCurve curve = BuildChromaCurve(*file, level);
  // Used only when whiteAndOff_ is set: each node then goes through this level 15 curve before the
  // curve of the requested level.
  const ChromaCurve first = BuildChromaCurve(*file, 15);
  // A node coordinate of 255 stays at full scale; the rest come back on the 0..1,020 scale.
  auto finish = [](const int x[3], const int v[3], int out[3]) {
    for (int c = 0; c < 3; ++c) out[c] = (x[c] == 255 ? 1020 : v[c]) / 4;
  };
  const bool ok = Resample([&](int i, int j, int k, int rgb[3]) {
    // x keeps the node's own coordinates while in takes the first pass's result, so a component
    // that starts at 255 is held there through both passes.
    const int x[3] = {NodeCoordinate(i), NodeCoordinate(j), NodeCoordinate(k)};
    int v[3], in[3] = {x[0], x[1], x[2]};
    if (whiteAndOff_) {
      AdjustChroma(in[0], in[1], in[2], first, v);
      finish(x, v, in);
    }
    AdjustChroma(in[0], in[1], in[2], curve, v);
    finish(x, v, rgb);
  });
  if (!ok) return ColourCode::ChromaLevel;
  return Status::Ok();
}

void ToneNodes(int level, int out[17]) {
  // Subtracting one lets level 40 blend rows 3 and 4 with no row beyond. Level 10 is row 1 alone
  // (w is 10); level 11 is nine parts row 1 and one part row 2.
  const int e = (level - 1) / 10, w = (level - 1) % 10 + 1;
  for (int t = 0; t <= 16; ++t)
    out[t] = static_cast<int>(std::lround(((10 - w) * kToneTable[e][t] + w * kToneTable[e + 1][t]) / 10));
}

// The same blend as ToneNodes, interpolated between the 17 nodes to all 256 component values, for
// the grey path.
void ToneCurve(int level, std::uint16_t out[256]) {
  const int e = (level - 1) / 10, w = (level - 1) % 10 + 1;
  double B[17];
  // Left at ten times the blended value, so the division by ten comes once, at the end.
  for (int t = 0; t <= 16; ++t) B[t] = w * kToneTable[e + 1][t] + (10 - w) * kToneTable[e][t];
  for (int x = 0; x < 256; ++x) {
    const int j = x / 16, r = x % 16;
    // The arithmetic stays in double until the cast. An interpolated 100 becomes 100.55, then 402,
    // and GreyRow's shift by two brings back 100.
    out[x] = static_cast<std::uint16_t>((((16 - r) * B[j] + r * B[j + 1] + 8) * 0.0625 + 5) / 10 * 4);
  }
}

// Level 0 is refused here, so a caller that wants no tone change has to skip the call, as
// ColourConverter::Open does.
Status ColourLut::ApplyTone(int level) {
  if (level < 1 || level > 40 || !grid_) return ColourCode::ToneLevel;
  int nodes[17];
  ToneNodes(level, nodes);
  std::uint16_t curve[256];
  ToneCurve(level, curve);
  const bool ok =
      Resample([&](int i, int j, int k, int rgb[3]) { rgb[0] = nodes[i], rgb[1] = nodes[j], rgb[2] = nodes[k]; });
  if (!ok) return ColourCode::ToneLevel;
  // Stored only after the grid has been replaced, so a failed call leaves both the grid and the
  // curve as they were.
  std::memcpy(tone_, curve, sizeof tone_);
  return Status::Ok();
}

}  // namespace kq::raster
