/*
 * Turns the 16-bit density planes of one layer into a 24-bit bitmap. A row loop scales each plane
 * value to an ink amount of 0 to 64, folds black into the three colour amounts, looks the result
 * up in per-kernel tables and mixes it with white and the background. The kernel's family, known
 * at compile time, decides the mixing formula; standard and high kernels of one family differ in
 * their tables. Curves, the colour table and the kernel tables are computed once at first use and
 * then shared read-only. Single-pixel rendering runs the same pixel code as the bitmap loop, so
 * both agree.
 */
#include "preview.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <new>
#include <utility>
#include <vector>

namespace kq::viewer {

namespace {

// ---- Constant data --------------------------------------------------------------------------

// A monotone cubic (Fritsch-Carlson) through the given points, sampled at 0..n-1 and rounded;
// the points themselves are taken exactly.
std::vector<int> MonotoneCurve(const std::vector<std::pair<int, int>>& knots, int n) {
  // Needs at least two knots with strictly rising x, all within 0 to n-1: the slopes divide by the
  // x distance, and the last loop writes each knot straight into the output.
  const std::size_t k = knots.size();
  std::vector<double> d(k - 1), m(k);
  for (std::size_t i = 0; i + 1 < k; ++i)
    d[i] = double(knots[i + 1].second - knots[i].second) / double(knots[i + 1].first - knots[i].first);
  m[0] = d[0];
  m[k - 1] = d[k - 2];
  // Where the slope changes sign or one side is level the tangent is zero, so the curve does not
  // overshoot the knot.
  for (std::size_t i = 1; i + 1 < k; ++i) m[i] = (d[i - 1] * d[i] <= 0) ? 0 : (d[i - 1] + d[i]) / 2;
  for (std::size_t i = 0; i + 1 < k; ++i) {
    // A level segment gets zero tangents at both ends so that it stays level; the divisions by
    // d[i] below also depend on leaving here.
    if (d[i] == 0) {
      m[i] = m[i + 1] = 0;
      continue;
    }
    const double a = m[i] / d[i], b = m[i + 1] / d[i];
    const double s = a * a + b * b;
    // Tangents too steep for the segment would make the cubic turn back, so the pair is scaled to
    // length 3 relative to the slope. With slope 1 and both tangents 3, s is 18, t is about 0.707
    // and both become about 2.12.
    if (s > 9) {
      const double t = 3 / std::sqrt(s);
      m[i] = t * a * d[i];
      m[i + 1] = t * b * d[i];
    }
  }
  std::vector<int> out(static_cast<std::size_t>(n));
  // The segment index only moves forward because x rises, and it stops at the last segment.
  std::size_t seg = 0;
  for (int x = 0; x < n; ++x) {
    while (seg + 2 < k && x > knots[seg + 1].first) ++seg;
    const double x0 = knots[seg].first, x1 = knots[seg + 1].first, h = x1 - x0;
    const double t = (x - x0) / h, t2 = t * t, t3 = t2 * t;
    // The cubic Hermite form: t runs from 0 to 1 inside the segment, so the tangents, which are
    // per unit of x, are multiplied by the segment width h.
    const double y = (2 * t3 - 3 * t2 + 1) * knots[seg].second + (t3 - 2 * t2 + t) * h * m[seg] +
                     (-2 * t3 + 3 * t2) * knots[seg + 1].second + (t3 - t2) * h * m[seg + 1];
    out[static_cast<std::size_t>(x)] = std::clamp(static_cast<int>(std::lround(y)), 0, 255);
  }
  for (const auto& [x, y] : knots) out[static_cast<std::size_t>(x)] = y;
  return out;
}

// A 65-entry curve through its first six entries and its last entries (from index 60, or the
// single end point 255 at 64).
std::vector<int> Curve65(std::array<int, 6> first, std::vector<int> tail) {
  std::vector<std::pair<int, int>> knots;
  knots.reserve(first.size() + tail.size());
  for (int i = 0; i < 6; ++i) knots.push_back({i, first[static_cast<std::size_t>(i)]});
  // The tail is aligned to end at index 64: five values start at 60, a single one sits at 64.
  const int from = 65 - static_cast<int>(tail.size());
  for (std::size_t i = 0; i < tail.size(); ++i) knots.push_back({from + static_cast<int>(i), tail[i]});
  return MonotoneCurve(knots, 65);
}

// A straight line of 4 per step. The last entry is 255 because 4 * 64 would be 256, one more than
// the byte range the curves use.
std::vector<int> Black4() {
  std::vector<int> c(65);
  for (int i = 0; i < 64; ++i) c[static_cast<std::size_t>(i)] = 4 * i;
  c[64] = 255;
  return c;
}

struct Constants {
  std::array<std::array<int, 65>, detail::kCurveCount> curves{};
  std::array<std::uint8_t, 256> remap{};
  std::vector<std::uint8_t> table;  // 33 x 33 x 33 x (R, G, B)

  Constants() {
    using namespace detail;
    // Copies the whole vector into a 65-entry row, so it must not be longer than that; Curve65 and
    // Black4 both give exactly 65.
    auto set = [&](Curve c, const std::vector<int>& v) { std::copy(v.begin(), v.end(), curves[c].begin()); };
    set(kSC, Curve65({0, 6, 12, 18, 24, 31}, {247, 249, 251, 253, 255}));
    set(kSM, Curve65({0, 6, 12, 18, 24, 31}, {247, 249, 251, 253, 255}));
    set(kSY, Curve65({0, 9, 18, 27, 35, 43}, {250, 251, 253, 254, 255}));
    set(kSK, Black4());
    set(kW, Curve65({0, 17, 33, 47, 60, 71}, {250, 251, 253, 254, 255}));
    set(kNC, Curve65({0, 9, 18, 27, 36, 45}, {255}));
    set(kNM, Curve65({0, 10, 20, 30, 40, 49}, {255}));
    set(kNY, Curve65({0, 11, 21, 32, 41, 50}, {255}));
    set(kNK, Black4());
    set(kHNC, Curve65({0, 12, 24, 36, 47, 57}, {255}));
    set(kHNM, Curve65({0, 12, 24, 36, 47, 57}, {255}));
    set(kHNY, Curve65({0, 11, 21, 32, 41, 50}, {255}));
    set(kHNK, Curve65({0, 7, 14, 21, 28, 34}, {255}));
    set(kHK, Curve65({0, 2, 4, 7, 9, 11}, {214, 224, 235, 246, 255}));
    set(kH1, Curve65({0, 12, 24, 35, 46, 57}, {255}));
    set(kH2, Curve65({0, 26, 50, 70, 88, 103}, {255}));
    set(kH3, Curve65({0, 11, 22, 33, 44, 55}, {255}));
    set(kW2, Curve65({0, 23, 45, 66, 87, 106}, {253, 253, 254, 255, 255}));
    // A tone correction that keeps 0 and 255 and lowers the values between, for example 64 to 59.
    // The high kernels of the Plain and WhiteAware families pass their mixed curves through it.
    std::vector<int> r = MonotoneCurve({{0, 0}, {16, 13}, {64, 59}, {79, 74}, {255, 255}}, 256);
    for (int i = 0; i < 256; ++i)
      remap[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(r[static_cast<std::size_t>(i)]);
    BuildTable();
  }

  // A subtractive table: trilinear between the eight ink corners, with a smooth correction that
  // vanishes on every face of the cube and puts the middle grey where it belongs.
  void BuildTable() {
    // Each index is 0 for no ink and 1 for full ink, so the first entry is bare white and the last
    // is black.
    const double corner[2][2][2][3] = {
        // [c][m][y]
        {{{255, 255, 255}, {255, 255, 42}}, {{250, 15, 255}, {240, 20, 35}}},
        {{{75, 210, 255}, {20, 165, 60}}, {{42, 0, 255}, {0, 0, 0}}},
    };
    // The plain average of the eight corners is lighter than this: red would be 142.125 in the
    // middle of the cube. The correction for red is therefore -79.125 at the centre, which gives
    // 63.
    const double middle[3] = {63, 63, 63};
    auto trilinear = [&](double x, double y, double z, int ch) {
      double v = 0;
      for (int a = 0; a < 2; ++a)
        for (int b = 0; b < 2; ++b)
          for (int c = 0; c < 2; ++c) v += (a ? x : 1 - x) * (b ? y : 1 - y) * (c ? z : 1 - z) * corner[a][b][c][ch];
      return v;
    };
    table.assign(std::size_t{33} * 33 * 33 * 3, 0);
    for (int qc = 0; qc <= 32; ++qc)
      for (int qm = 0; qm <= 32; ++qm)
        for (int qy = 0; qy <= 32; ++qy) {
          const double x = qc / 32.0, y = qm / 32.0, z = qy / 32.0;
          // The factor 64 makes the product exactly 1 at the centre, where each of the three x *
          // (1 - x) terms is 1/4. It is 0 wherever one ink is absent or full, so those colours
          // stay purely trilinear.
          const double bump = 64 * x * (1 - x) * y * (1 - y) * z * (1 - z);
          // Cyan varies slowest and yellow fastest. Pixel and TableColour repeat this index
          // formula, so a change of layout has to be made in all three places.
          const std::size_t at = (static_cast<std::size_t>(qc * 33 + qm) * 33 + qy) * 3;
          for (int ch = 0; ch < 3; ++ch) {
            const double v = trilinear(x, y, z, ch) + (middle[ch] - trilinear(0.5, 0.5, 0.5, ch)) * bump;
            table[at + ch] = static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
          }
        }
  }
};

// A function-local static, so the curves and the table are built on the first call and
// initialisation runs once even with several threads.
const Constants& K() {
  static const Constants constants;
  return constants;
}

// ---- Kernels ------------------------------------------------------------------------------

enum class Family { Plain, WhiteAware, WhiteAwareDampedHigh, NoWhite };

// Groups the kernels that share a mixing formula. It is constexpr so that Pixel can pick its
// branch with if constexpr.
constexpr Family FamilyOf(Kernel k) {
  switch (k) {
    case Kernel::PlainStandard:
    case Kernel::PlainHigh: return Family::Plain;
    case Kernel::WhiteAwareStandard:
    case Kernel::WhiteAwareDampedStandard:
    case Kernel::WhiteAwareHigh: return Family::WhiteAware;
    case Kernel::WhiteAwareDampedHigh: return Family::WhiteAwareDampedHigh;
    // Takes both NoWhite kernels, and would also take a kernel newly added to the enum without a
    // case of its own.
    default: return Family::NoWhite;
  }
}

constexpr int kLookup = 256;  // cX + k, cut to 255; entries above 64 are the full value

// Everything a kernel looks up, precomputed once.
struct KernelTables {
  std::array<int, 65> black{};                       // K curve
  std::array<std::array<int, kLookup>, 3> amount{};  // C, M, Y amounts 0-255 (amount kernels)
  std::array<std::array<int, kLookup>, 3> index{};   // table index 0-32
  std::array<int, 65> whiteCurve{};                  // W or D
  std::array<int, 65> lifted{};                      // wv by white byte
};

// q(v) = floor(v * 0.125 + 0.5), amounts above 255 cut to 255 first.
const std::array<std::uint8_t, 256>& QuantiseTable() {
  static const std::array<std::uint8_t, 256> q = [] {
    std::array<std::uint8_t, 256> t{};
    for (int v = 0; v < 256; ++v)
      t[static_cast<std::size_t>(v)] = static_cast<std::uint8_t>(std::floor(v * 0.125 + 0.5));
    return t;
  }();
  return q;
}

// Cutting to 0-255 keeps the result within 0-32, the range of the colour table. Values round to
// the nearest step of 8: 3 gives 0, 4 gives 1 and 255 gives 32.
int Quantise(int v) { return QuantiseTable()[static_cast<std::size_t>(std::clamp(v, 0, 255))]; }

// Precomputes one kernel's lookups in two steps: the colour entries, indexed by ink plus black,
// then the white curves, indexed by the white byte. The three branches differ in how they reach a
// table index.
KernelTables BuildKernel(Kernel kernel) {
  using namespace detail;
  const Constants& c = K();
  auto curve = [&](Curve id) { return c.curves[id]; };
  KernelTables t;
  const bool high = kernel == Kernel::PlainHigh || kernel == Kernel::WhiteAwareHigh ||
                    kernel == Kernel::WhiteAwareDampedHigh || kernel == Kernel::NoWhiteHigh;
  const Family family = FamilyOf(kernel);
  const auto& h1 = c.curves[kH1];
  const auto& h2 = c.curves[kH2];
  const auto& h3 = c.curves[kH3];
  if (family == Family::NoWhite) {
    t.black = curve(high ? kHNK : kNK);
    const Curve ids[3] = {high ? kHNC : kNC, high ? kHNM : kNM, high ? kHNY : kNY};
    for (int ch = 0; ch < 3; ++ch)
      for (int i = 0; i < kLookup; ++i) {
        // The division drops the remainder, so the curve's end value 255 gives 31 at entry 64;
        // index 32 is reached only by sums above 64.
        t.index[ch][i] = i > 64 ? 32 : c.curves[ids[ch]][static_cast<std::size_t>(i)] / 8;
        // The amounts are just a copy of the indices here, so that Pixel's test for no colour
        // works alike for every family.
        t.amount[ch][i] = t.index[ch][i];
      }
  } else if (family == Family::WhiteAwareDampedHigh) {
    t.black = curve(kHNK);
    for (int i = 0; i < kLookup; ++i) {
      const std::size_t j = static_cast<std::size_t>(std::min(i, 64));
      // The sums are divided as whole numbers first, then damped.
      const int wholeC = (h2[j] + h3[j]) / 16, wholeM = (h2[j] + 2 * h3[j]) / 24;
      // At entry 64 both sums divide to 31, and damping makes them 27 for cyan and yellow and 24
      // for magenta. Entries above 64 skip the damping and jump to 32.
      const int qc = static_cast<int>(std::floor(0.9 * wholeC));
      const int qm = static_cast<int>(std::floor(0.8 * wholeM));
      t.index[0][i] = i > 64 ? 32 : qc;
      t.index[1][i] = i > 64 ? 32 : qm;
      t.index[2][i] = i > 64 ? 32 : qc;
      for (int ch = 0; ch < 3; ++ch) t.amount[ch][i] = t.index[ch][i];
    }
  } else {
    t.black = curve(high ? kHK : kSK);
    for (int i = 0; i < kLookup; ++i) {
      const std::size_t j = static_cast<std::size_t>(std::min(i, 64));
      int a[3];
      if (i > 64) {
        a[0] = a[1] = a[2] = 255;
      } else if (high) {
        // The weights add up to the divisor, so the mix stays within 0-255 and is a valid index
        // into remap.
        a[0] = a[1] = c.remap[static_cast<std::size_t>((h3[j] + 2 * h1[j]) / 3)];
        a[2] = c.remap[static_cast<std::size_t>((h2[j] + h1[j]) / 2)];
      } else {
        a[0] = c.curves[kSC][j];
        a[1] = c.curves[kSM][j];
        a[2] = c.curves[kSY][j];
      }
      // Damping comes after the full value is set, so it also applies above 64: magenta and yellow
      // then stop at 229, which is index 29 instead of 32. Cyan is left as it is.
      if (kernel == Kernel::WhiteAwareDampedStandard) {
        a[1] = static_cast<int>(a[1] * 0.9);
        a[2] = static_cast<int>(a[2] * 0.9);
      }
      for (int ch = 0; ch < 3; ++ch) {
        t.amount[ch][i] = a[ch];
        t.index[ch][i] = Quantise(a[ch]);
      }
    }
  }
  // This family averages two white curves; at 5, for example, (106 + 71) / 2 gives 88.
  if (family == Family::WhiteAwareDampedHigh) {
    for (int x = 0; x <= 64; ++x)
      t.whiteCurve[static_cast<std::size_t>(x)] =
          (c.curves[kW2][static_cast<std::size_t>(x)] + c.curves[kW][static_cast<std::size_t>(x)]) / 2;
  } else {
    t.whiteCurve = c.curves[kW];
  }
  for (int w = 0; w <= 64; ++w) {
    // The near cube root raises thin white strongly: a white byte of 8 is looked up at 32, while 0
    // and 64 keep their places. Pixel uses these values under colour and the unlifted curve where
    // there is no colour.
    const int lift = std::min(64, static_cast<int>(std::floor(64 * std::pow(w / 64.0, 0.333))));
    t.lifted[static_cast<std::size_t>(w)] = t.whiteCurve[static_cast<std::size_t>(lift)];
  }
  return t;
}

// The first call builds all eight tables. The enum value is the index, so the kernels must be
// numbered 0 to 7.
const KernelTables& Tables(Kernel kernel) {
  static const std::array<KernelTables, 8> all = [] {
    std::array<KernelTables, 8> a;
    for (int k = 0; k < 8; ++k) a[static_cast<std::size_t>(k)] = BuildKernel(static_cast<Kernel>(k));
    return a;
  }();
  return all[static_cast<std::size_t>(kernel)];
}

// Special-ink lift of set 2: floor(floor(64 * (s / 64)^(2/3)) * 0.8), by the second ink's byte.
const std::array<int, 65>& SpecialLift() {
  static const std::array<int, 65> lift = [] {
    std::array<int, 65> a{};
    for (int s = 0; s <= 64; ++s)
      a[static_cast<std::size_t>(s)] =
          static_cast<int>(std::floor(std::floor(64 * std::pow(s / 64.0, 2.0 / 3.0)) * 0.8));
    return a;
  }();
  return lift;
}

// Per-bitmap values: the background and the lightened background L(x) for every x.
struct Frame {
  Rgb bg;
  std::array<std::array<std::uint8_t, 256>, 3> lighten{};
  explicit Frame(Rgb b) : bg(b) {
    // Entry 0 is the background itself and entry 255 is white, with whole-number division between:
    // a component of 100 at x = 128 gives 100 + 77 = 177.
    const int comp[3] = {b.r, b.g, b.b};
    for (int ch = 0; ch < 3; ++ch)
      for (int x = 0; x < 256; ++x)
        lighten[static_cast<std::size_t>(ch)][static_cast<std::size_t>(x)] =
            static_cast<std::uint8_t>(comp[ch] + x * (255 - comp[ch]) / 255);
  }
};

// Mixes one pixel from inks of 0 to 64. The tables must be those of kKernel, because the family
// branch decides whether the amounts or the indices are used for the colour lookup.
template <Kernel kKernel>
Rgb Pixel(const KernelTables& t, const Frame& f, PixelInks in, int specialSet, bool sixChannels, bool whiteOnly) {
  constexpr Family family = FamilyOf(kKernel);
  int c0 = in.c, c1 = in.m, c2 = in.y;
  if (sixChannels) {
    // Any other set number adds nothing, so the two special inks then leave no trace in the pixel.
    if (specialSet == 2) {
      // The fractions are dropped only after each full sum. With both special inks at 64 and no
      // other ink, b is 51 and the result is 25 cyan, 15 magenta and 61 yellow.
      const double a = 0.4 * in.s4;
      const int b = SpecialLift()[static_cast<std::size_t>(std::min(in.s5, 64))];
      c0 = static_cast<int>(c0 + a);
      c1 = static_cast<int>(c1 + 0.3 * b);
      c2 = static_cast<int>(c2 + a + 0.7 * b);
    } else if (specialSet == 3) {
      // With both special inks at 64 and no other ink this gives 1 cyan, 57 magenta and 70 yellow;
      // sums above 64 are expected and read the full-value entries.
      c0 = static_cast<int>(c0 + 0.03 * in.s4);
      c1 = static_cast<int>(c1 + 0.9 * in.s5);
      c2 = static_cast<int>(c2 + in.s4 + 0.1 * in.s5);
    }
  }
  // The curve value is brought back to the ink scale before it is added to all three colours. On
  // the straight black curve 10 gives 40 / 4 = 10 and 64 gives 63.
  const int k = in.k <= 64 ? t.black[static_cast<std::size_t>(std::max(in.k, 0))] / 4 : 64;
  auto at = [](int v) { return static_cast<std::size_t>(std::clamp(v, 0, kLookup - 1)); };
  const std::size_t i0 = at(c0 + k), i1 = at(c1 + k), i2 = at(c2 + k);
  const int a0 = t.amount[0][i0], a1 = t.amount[1][i1], a2 = t.amount[2][i2];
  const bool noColour = whiteOnly || (a0 == 0 && a1 == 0 && a2 == 0);
  const int w = std::clamp(in.w, 0, 64);
  const int bg[3] = {f.bg.r, f.bg.g, f.bg.b};
  int out[3];
  auto table = [](int qc, int qm, int qy) {
    return K().table.data() + (static_cast<std::size_t>(qc * 33 + qm) * 33 + static_cast<std::size_t>(qy)) * 3;
  };

  if constexpr (family == Family::NoWhite) {
    // No white is drawn in this family, so a white-only view shows the bare background.
    if (noColour) return f.bg;
    const std::uint8_t* tc = table(t.index[0][i0], t.index[1][i1], t.index[2][i2]);
    // Ink only darkens: what the table colour lacks to 255 is taken from the background. A
    // background of 200 with a table value of 100 gives 45, and on white the table colour comes
    // out unchanged.
    for (int ch = 0; ch < 3; ++ch) out[ch] = std::max(0, bg[ch] + tc[ch] - 255);
  } else if constexpr (family == Family::WhiteAwareDampedHigh) {
    const int d = t.whiteCurve[static_cast<std::size_t>(w)];
    int base[3];
    for (int ch = 0; ch < 3; ++ch) base[ch] = f.lighten[static_cast<std::size_t>(ch)][static_cast<std::size_t>(d)];
    if (noColour) return Rgb{std::uint8_t(base[0]), std::uint8_t(base[1]), std::uint8_t(base[2])};
    const std::uint8_t* tc = table(t.index[0][i0], t.index[1][i1], t.index[2][i2]);
    if (tc[0] == 255 && tc[1] == 255 && tc[2] == 255)
      return Rgb{std::uint8_t(base[0]), std::uint8_t(base[1]), std::uint8_t(base[2])};
    const int wv = t.lifted[static_cast<std::size_t>(w)];
    for (int ch = 0; ch < 3; ++ch) {
      // The table colour is first laid over the background lightened by the lifted white, then
      // multiplied into the base lightened by the averaged curve. On black without white both
      // factors are 0, so the ink does not show.
      const int cc = std::max(0, tc[ch] + wv * (255 - bg[ch]) / 255 + bg[ch] - 255);
      out[ch] = static_cast<int>(std::lround(base[ch] * cc / 255.0));
    }
  } else {
    if (noColour) {
      const int lw = t.whiteCurve[static_cast<std::size_t>(w)];
      return Rgb{f.lighten[0][static_cast<std::size_t>(lw)], f.lighten[1][static_cast<std::size_t>(lw)],
                 f.lighten[2][static_cast<std::size_t>(lw)]};
    }
    const int wv = t.lifted[static_cast<std::size_t>(w)];
    if constexpr (family == Family::Plain) {
      const std::uint8_t* tc = table(t.index[0][i0], t.index[1][i1], t.index[2][i2]);
      // The same subtraction as without white, but from the lightened background: background 100,
      // white 128 and table value 200 give 200 + 77 + 100 - 255 = 122.
      for (int ch = 0; ch < 3; ++ch) out[ch] = std::max(0, tc[ch] + wv * (255 - bg[ch]) / 255 + bg[ch] - 255);
    } else {
      const int a[3] = {a0, a1, a2};
      int q[3];
      // The ink is judged against the white under it, so the prepared index cannot be used. At
      // full white the amount is kept (128 gives index 16); with thinner white it counts for more:
      // white 100 and amount 60 give 215, index 27. An amount at or above the white counts as
      // full.
      for (int ch = 0; ch < 3; ++ch) q[ch] = Quantise(255 - std::max(0, wv - a[ch]));
      const std::uint8_t* tc = table(q[0], q[1], q[2]);
      // White acts as the opacity of the colour: white 100, table value 200 and background 50 give
      // 78 + 30 = 108. With no white the background stays, whatever the ink.
      for (int ch = 0; ch < 3; ++ch) out[ch] = wv * tc[ch] / 255 + bg[ch] * (255 - wv) / 255;
    }
  }
  return Rgb{static_cast<std::uint8_t>(std::clamp(out[0], 0, 255)),
             static_cast<std::uint8_t>(std::clamp(out[1], 0, 255)),
             static_cast<std::uint8_t>(std::clamp(out[2], 0, 255))};
}

// One ink step is 256 density units, rounded to the nearest: 127 gives 0, 128 gives 1, and
// everything from 16,384 up gives 64.
int Reduce(std::uint16_t v) { return std::min(64, (v + 128) / 256); }

// Renders a whole layer into a bitmap that must already have the source's width and height, since
// pixels are written without a bounds check.
template <Kernel kKernel>
void Loop(const RenderSource& s, const ViewOptions& view, const Frame& frame, PreviewBitmap& out) {
  const KernelTables& t = Tables(kKernel);
  const std::size_t ch = static_cast<std::size_t>(s.channels);
  // More than four channels means that src[4] and src[5] are read, so such a source needs at least
  // six values per pixel.
  const bool six = s.channels > 4;
  const std::size_t stride = PreviewBitmap::RowStride(s.width);
  const unsigned mask = view.inkMask;
  const bool showWhite = (mask & 0x40) != 0 && s.white != nullptr;
  for (int y = 0; y < s.height; ++y) {
    // The source stride counts pixels and may exceed the visible width; the colour plane has ch
    // values for each of them, the white plane one.
    const std::uint16_t* src = s.colour + static_cast<std::size_t>(y) * static_cast<std::size_t>(s.stride) * ch;
    const std::uint16_t* white =
        showWhite ? s.white + static_cast<std::size_t>(y) * static_cast<std::size_t>(s.stride) : nullptr;
    // Plane row 0 goes to the start of the buffer, which the positive biHeight makes the bottom
    // line of the picture.
    std::uint8_t* dst = out.pixels.data() + static_cast<std::size_t>(y) * stride;
    // A pixel with the inks of the one before takes its colour: the planes hold runs wherever
    // the print has areas of one tone.
    std::uint64_t lastKey = ~std::uint64_t{0};
    Rgb p;
    for (int x = 0; x < s.width; ++x, src += ch) {
      PixelInks in;
      in.c = (mask & 0x01) ? Reduce(src[0]) : 0;
      in.m = (mask & 0x02) ? Reduce(src[1]) : 0;
      in.y = (mask & 0x04) ? Reduce(src[2]) : 0;
      in.k = (mask & 0x08) ? Reduce(src[3]) : 0;
      if (six) {
        in.s4 = (mask & 0x10) ? Reduce(src[4]) : 0;
        in.s5 = (mask & 0x20) ? Reduce(src[5]) : 0;
      }
      in.w = white ? Reduce(white[x]) : 0;
      // Each ink is at most 64 and fits in 7 bits, so the seven fields take 49 bits without
      // overlapping. The all-ones start value can therefore never match, and the first pixel of
      // each row is computed.
      const std::uint64_t key = std::uint64_t(in.c) | std::uint64_t(in.m) << 7 | std::uint64_t(in.y) << 14 |
                                std::uint64_t(in.k) << 21 | std::uint64_t(in.s4) << 28 | std::uint64_t(in.s5) << 35 |
                                std::uint64_t(in.w) << 42;
      if (key != lastKey) {
        p = Pixel<kKernel>(t, frame, in, s.specialSet, six, view.whiteOnly);
        lastKey = key;
      }
      // 24-bit bitmaps store blue first.
      dst[static_cast<std::ptrdiff_t>(3 * x)] = p.b;
      dst[static_cast<std::ptrdiff_t>(3 * x) + 1] = p.g;
      dst[static_cast<std::ptrdiff_t>(3 * x) + 2] = p.r;
    }
  }
}

}  // namespace

namespace detail {
const int* CurveTable(Curve curve) { return K().curves[curve].data(); }
const std::uint8_t* Remap() { return K().remap.data(); }
// The indices must be within 0 to 32; they are not checked.
Rgb TableColour(int qc, int qm, int qy) {
  const std::uint8_t* p =
      K().table.data() + (static_cast<std::size_t>(qc * 33 + qm) * 33 + static_cast<std::size_t>(qy)) * 3;
  return Rgb{p[0], p[1], p[2]};
}
}  // namespace detail

// Swaps the stored blue-green-red order back. The row counts in buffer order, so y = 0 is the
// bottom line, and the position is not checked.
void PreviewBitmap::At(int x, int y, std::uint8_t rgb[3]) const {
  const std::uint8_t* p =
      pixels.data() + static_cast<std::size_t>(y) * RowStride(Width()) + static_cast<std::size_t>(x) * 3;
  rgb[0] = p[2];
  rgb[1] = p[1];
  rgb[2] = p[0];
}

// Negative sizes count as 0. When memory runs out it returns false before the header is touched.
bool PreviewBitmap::Resize(int width, int height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  try {
    // The fill makes the pixels, and the padding at the end of each row, start as white.
    pixels.assign(RowStride(width) * static_cast<std::size_t>(height), 0xFF);
  } catch (const std::bad_alloc&) {
    return false;
  }
  header = BITMAPINFOHEADER{};
  header.biSize = sizeof(BITMAPINFOHEADER);
  header.biWidth = width;
  header.biHeight = height;  // bottom-up
  header.biPlanes = 1;
  header.biBitCount = 24;
  header.biSizeImage = static_cast<DWORD>(pixels.size());
  return true;
}

// Builds the background's lightening table anew on each call, which suits single colours; whole
// bitmaps go through Loop, which shares one Frame.
Rgb RenderPixel(Kernel kernel, const PixelInks& inks, Rgb background, int specialSet, bool sixChannels,
                bool whiteOnly) {
  const Frame frame(background);
  const KernelTables& t = Tables(kernel);
  switch (kernel) {
    case Kernel::PlainStandard: return Pixel<Kernel::PlainStandard>(t, frame, inks, specialSet, sixChannels, whiteOnly);
    case Kernel::PlainHigh: return Pixel<Kernel::PlainHigh>(t, frame, inks, specialSet, sixChannels, whiteOnly);
    case Kernel::WhiteAwareStandard:
      return Pixel<Kernel::WhiteAwareStandard>(t, frame, inks, specialSet, sixChannels, whiteOnly);
    case Kernel::WhiteAwareDampedStandard:
      return Pixel<Kernel::WhiteAwareDampedStandard>(t, frame, inks, specialSet, sixChannels, whiteOnly);
    case Kernel::WhiteAwareHigh:
      return Pixel<Kernel::WhiteAwareHigh>(t, frame, inks, specialSet, sixChannels, whiteOnly);
    case Kernel::WhiteAwareDampedHigh:
      return Pixel<Kernel::WhiteAwareDampedHigh>(t, frame, inks, specialSet, sixChannels, whiteOnly);
    case Kernel::NoWhiteStandard:
      return Pixel<Kernel::NoWhiteStandard>(t, frame, inks, specialSet, sixChannels, whiteOnly);
    case Kernel::NoWhiteHigh: return Pixel<Kernel::NoWhiteHigh>(t, frame, inks, specialSet, sixChannels, whiteOnly);
  }
  return background;
}

// Returns false without a colour plane, leaving the bitmap alone, or when the bitmap cannot be
// allocated. The kernel is chosen once here, so the pixel loop runs without a switch.
bool RenderPreview(const RenderSource& s, const ViewOptions& view, Rgb background, PreviewBitmap& out) {
  if (s.colour == nullptr) return false;
  if (!out.Resize(s.width, s.height)) return false;
  const Frame frame(background);
  switch (s.kernel) {
    case Kernel::PlainStandard: Loop<Kernel::PlainStandard>(s, view, frame, out); break;
    case Kernel::PlainHigh: Loop<Kernel::PlainHigh>(s, view, frame, out); break;
    case Kernel::WhiteAwareStandard: Loop<Kernel::WhiteAwareStandard>(s, view, frame, out); break;
    case Kernel::WhiteAwareDampedStandard: Loop<Kernel::WhiteAwareDampedStandard>(s, view, frame, out); break;
    case Kernel::WhiteAwareHigh: Loop<Kernel::WhiteAwareHigh>(s, view, frame, out); break;
    case Kernel::WhiteAwareDampedHigh: Loop<Kernel::WhiteAwareDampedHigh>(s, view, frame, out); break;
    case Kernel::NoWhiteStandard: Loop<Kernel::NoWhiteStandard>(s, view, frame, out); break;
    case Kernel::NoWhiteHigh: Loop<Kernel::NoWhiteHigh>(s, view, frame, out); break;
  }
  return true;
}

}  // namespace kq::viewer
