// Colour tables: the weight table, the LUT file, interpolation and the adjustments at open.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "colour/colour_lut.h"
#include "colour/colour_tables.h"
#include "testkit/colourtables.h"
#include "testkit/hostroot.h"

namespace kq::raster {
namespace {

using kq::testkit::Bytes;

// The same file is spelled twice: relative to the temporary root for the write, and as an absolute
// Windows path in the return value for the code under test. Both spellings have to change
// together, or the open calls would look for a file that was not written.
std::string Write(const kq::testkit::TempHostRoot& root, const std::string& name, const Bytes& b) {
  root.WriteFile("Windows/System32/spool/drivers/x64/3/" + name, std::string(b.begin(), b.end()));
  return "C:\\Windows\\System32\\spool\\drivers\\x64\\3\\" + name;
}

// Values are interleaved by node: channel c of node i sits at i * n + c. The distribution includes
// both ends, so 4,080, the highest amount an open accepts, can occur. Fixed seeds make a failing
// case repeatable.
std::vector<std::uint16_t> RandomGrid(int n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> d(0, 4080);
  std::vector<std::uint16_t> g(std::size_t(n) * kGridNodes);
  for (auto& v : g) v = static_cast<std::uint16_t>(d(rng));
  return g;
}

// The kind is written as given and not checked against the grid size, which lets OpenErrors build
// files whose kind and channel count disagree. The 1234 has to come back from headerValue() after
// a successful open.
Bytes LutBytes(int kind, const std::vector<std::uint16_t>& grid) {
  Bytes b = kq::testkit::TableHeader("Quodrini LUT File", kind, 1234);
  kq::testkit::AppendLe16(b, grid);
  return b;
}

// ---- weight table ------------------------------------------------------------------------

TEST(TetraWeights, EveryCellIsATetrahedronOfTheCell) {
  // Corner bits: 4 along R, 1 along G, 2 along B (the table's corner order).
  for (int fB = 0; fB <= 16; ++fB)
    for (int fG = 0; fG <= 16; ++fG)
      for (int fR = 0; fR <= 16; ++fR) {
        SCOPED_TRACE(testing::Message() << "fR " << fR << " fG " << fG << " fB " << fB);
        // The index is written out here, with R running fastest and B slowest. That is the reverse
        // of the colour grid, where R is the slowest axis. Fractions run to 16 inclusive because a
        // component of 255 counts as a whole step, hence 17 values per axis.
        const TetraWeights& t = kTetraWeights[(fB * 17 + fG) * 17 + fR];
        int sum = 0, nonZero = 0;
        double alongR = 0, alongG = 0, alongB = 0;
        int prev = -1;
        // Corners are visited in rising bit order, so each non-zero corner must contain the bits
        // of the one before. The corners 0, 4, 5, 7 pass, since 5 & 4 is 4 and 7 & 5 is 5. Corner
        // 1 followed by 4 fails, since 4 & 1 is 0.
        bool chain = true;
        for (int c = 0; c < 8; ++c) {
          sum += t.w[c];
          if (t.w[c] == 0) continue;
          ++nonZero;
          // Non-zero corners grow by one axis at a time from (0,0,0) towards (1,1,1).
          if (prev >= 0 && (c & prev) != prev) chain = false;
          prev = c;
          if (c & 4) alongR += t.w[c];
          if (c & 1) alongG += t.w[c];
          if (c & 2) alongB += t.w[c];
        }
        // The divisor has to be the sum of the weights as stored, not a fixed scale. Otherwise a
        // cell whose corners all hold the same amount would not give that amount back.
        EXPECT_EQ(t.divisor, sum);
        EXPECT_GE(t.divisor, 43688);
        EXPECT_LE(t.divisor, 43690);
        EXPECT_LE(nonZero, 4);
        EXPECT_TRUE(chain);
        // Linear precision: the weight mass one step along an axis is that axis's fraction.
        EXPECT_NEAR(alongR / t.divisor, fR / 16.0, 1e-4);
        EXPECT_NEAR(alongG / t.divisor, fG / 16.0, 1e-4);
        EXPECT_NEAR(alongB / t.divisor, fB / 16.0, 1e-4);
      }
}

TEST(TetraWeights, HandCheckedCells) {
  // The weights are in corner order, so with the bits 4 for R, 1 for G and 2 for B, the RG corner
  // is w[5], GB is w[3] and RGB is w[7]. In the fourth case 30,037 + 5,461 + 5,461 + 2,730 gives
  // the divisor 43,689.
  struct Case {
    int fR, fG, fB;
    std::uint16_t divisor, w[8];
  } cases[] = {
      {0, 0, 0, 43690, {43690, 0, 0, 0, 0, 0, 0, 0}},
      {16, 16, 16, 43690, {0, 0, 0, 0, 0, 0, 0, 43690}},
      {16, 0, 0, 43690, {0, 0, 0, 0, 43690, 0, 0, 0}},
      // R 5 > G 3 > B 1: (0,0,0) 11, R 2, RG 2, RGB 1 sixteenths.
      {5, 3, 1, 43689, {30037, 0, 0, 0, 5461, 5461, 0, 2730}},
      // B 9 > G 4 > R 0: (0,0,0) 7, B 5, GB 4.
      {0, 4, 9, 43689, {19114, 0, 13653, 10922, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fR << "," << c.fG << "," << c.fB);
    const TetraWeights& t = kTetraWeights[TetraIndex(c.fR, c.fG, c.fB)];
    EXPECT_EQ(t.divisor, c.divisor);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(t.w[i], c.w[i]) << "corner " << i;
  }
  // 17 x 17 x 17 cells make 4,913, and a divisor plus eight weights of two bytes each make 18, so
  // the entries carry no padding.
  EXPECT_EQ(sizeof(kTetraWeights), 4913u * 18u);
}

TEST(ConstantCurves, FadeAndWhiteAlphaHoldTheirValues) {
  EXPECT_EQ(kFadeCurve[0], 0);
  EXPECT_EQ(kFadeCurve[1], 3);
  EXPECT_EQ(kFadeCurve[20], 57);
  EXPECT_EQ(kFadeCurve[50], 126);
  EXPECT_EQ(kFadeCurve[202], 252);
  for (int i = 203; i < 218; ++i) EXPECT_EQ(kFadeCurve[i], 253) << i;
  for (int i = 218; i < 256; ++i) EXPECT_EQ(kFadeCurve[i], 254) << i;
  // The pinned entries leave gaps, and comparing neighbours catches a value that dips inside one
  // of them. Equal neighbours are allowed because the curve has flat runs.
  for (int i = 1; i < 256; ++i) EXPECT_GE(kFadeCurve[i], kFadeCurve[i - 1]) << i;
  EXPECT_EQ(kWhiteAlphaCurve[5], 0);
  EXPECT_EQ(kWhiteAlphaCurve[6], 100);
  EXPECT_EQ(kWhiteAlphaCurve[16], 256);
  EXPECT_EQ(kWhiteAlphaCurve[254], 64947);
  EXPECT_EQ(kWhiteAlphaCurve[255], 65535);
  for (int i = 1; i < 256; ++i) EXPECT_GE(kWhiteAlphaCurve[i], kWhiteAlphaCurve[i - 1]) << i;
}

// ---- LUT file ----------------------------------------------------------------------------

TEST(LutFile, OpenErrors) {
  kq::testkit::TempHostRoot root;
  const auto good = RandomGrid(4, 1);
  Bytes tooHigh = LutBytes(2, good);
  // The grid starts after the 116-byte header, and value 100 is two bytes per value further on.
  // The low byte comes first, so F1 0F reads as 0x0FF1, one above the highest accepted amount.
  tooHigh[116 + 2 * 100] = 0xF1, tooHigh[116 + 2 * 100 + 1] = 0x0F;  // 4,081
  Bytes badName = LutBytes(2, good);
  badName[0] = 'q';
  Bytes trailingName = LutBytes(2, good);
  std::memcpy(trailingName.data() + 17, "X", 1);  // no terminator right after the name
  Bytes shortGrid = LutBytes(2, good);
  // Losing one byte leaves half of the last value. This is reported as -703, apart from the -704
  // that stands for a wrong header, kind or amount.
  shortGrid.pop_back();
  // The accepted rows pair the kinds 2, 3, 4 and 5 with 4, 5, 6 and 7 channels. In "kind 3 sized
  // for 4 channels" the grid length suits the requested channel count, so the kind alone is what
  // gets it refused. The short header is one byte under the required 116.
  struct Case {
    const char* what;
    Bytes bytes;
    int channels;
    std::int32_t expected;
  } cases[] = {
      {"good", LutBytes(2, good), 4, 0},
      {"short header", Bytes(115, 0), 4, -704},
      {"wrong name", badName, 4, -704},
      {"name runs on", trailingName, 4, -704},
      {"white table for CMYK", LutBytes(3, RandomGrid(5, 2)), 4, -704},
      {"kind 3 sized for 4 channels", LutBytes(3, good), 4, -704},
      {"short grid", shortGrid, 4, -703},
      {"amount above 4080", tooHigh, 4, -704},
      {"white table", LutBytes(3, RandomGrid(5, 3)), 5, 0},
      {"special inks", LutBytes(4, RandomGrid(6, 4)), 6, 0},
      {"special inks and white", LutBytes(5, RandomGrid(7, 5)), 7, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = Write(root, "t.qdl", c.bytes);
    auto lut = ColourLut::Open(path, c.channels, false);
    EXPECT_EQ(lut.code(), c.expected);
    if (lut.ok()) {
      EXPECT_EQ(lut.value()->headerValue(), 1234);
    }
  }
  EXPECT_EQ(ColourLut::Open("C:\\Windows\\System32\\spool\\drivers\\x64\\3\\none.qdl", 4, false).code(), -701);
}

// ---- interpolation -----------------------------------------------------------------------

TEST(LutLookUp, EveryNodeIsReproducedExactly) {
  // At a node all fractions are 0 or 16 sixteenths, so one corner carries the whole weight and the
  // division gives its amount back without loss. This is why the comparison can be exact for every
  // channel count.
  for (int n : {4, 5, 6, 7}) {
    SCOPED_TRACE(n);
    const auto grid = RandomGrid(n, 10 + n);
    auto lut = ColourLut::FromGrid(grid.data(), n, false);
    ASSERT_NE(lut, nullptr);
    for (int i = 0; i <= 16; ++i)
      for (int j = 0; j <= 16; ++j)
        for (int k = 0; k <= 16; ++k) {
          std::uint16_t out[7];
          lut->LookUp(NodeCoordinate(i), NodeCoordinate(j), NodeCoordinate(k), out);
          const std::uint16_t* node = &grid[std::size_t((i * 17 + j) * 17 + k) * n];
          for (int c = 0; c < n; ++c) ASSERT_EQ(out[c], node[c]) << i << "," << j << "," << k << " ch " << c;
        }
  }
}

// Tetrahedral interpolation in double precision with exact fractions.
double Reference(const std::vector<std::uint16_t>& grid, int n, int ch, int r, int g, int b) {
  // A component of 255 stays in cell 15 with a full fraction, which reaches node 16 without
  // stepping past the grid. Taken as 15 sixteenths, it would stop short of the last node.
  const int x[3] = {r, g, b};
  int node[3];
  double f[3];
  for (int a = 0; a < 3; ++a) {
    node[a] = x[a] == 255 ? 15 : x[a] / 16;
    f[a] = (x[a] == 255 ? 16 : x[a] % 16) / 16.0;
  }
  int order[3] = {0, 1, 2};
  // Axes are walked from the largest fraction to the smallest, which picks the tetrahedron. The
  // order of equal fractions does not matter, because the corner between them then gets weight 0.
  std::sort(order, order + 3, [&](int p, int q) { return f[p] > f[q]; });
  auto value = [&](int di, int dj, int dk) {
    return double(grid[std::size_t(((node[0] + di) * 17 + node[1] + dj) * 17 + node[2] + dk) * n + ch]);
  };
  int step[3] = {0, 0, 0};
  double result = (1 - f[order[0]]) * value(0, 0, 0);
  // Each corner weighs the drop from one sorted fraction to the next. For fractions of 5, 3 and 1
  // sixteenths the start corner gets 11, then 2, 2 and 1, the same shares as in HandCheckedCells.
  const double w[3] = {f[order[0]] - f[order[1]], f[order[1]] - f[order[2]], f[order[2]]};
  for (int s = 0; s < 3; ++s) {
    step[order[s]] = 1;
    result += w[s] * value(step[0], step[1], step[2]);
  }
  return result;
}

TEST(LutLookUp, StaysWithinOneOfTheExactInterpolation) {
  const int n = 7;
  const auto grid = RandomGrid(n, 99);
  auto lut = ColourLut::FromGrid(grid.data(), n, false);
  std::vector<int> samples;
  for (int v = 0; v < 256; v += 3) samples.push_back(v);
  // The step of 3 misses several values next to cell borders, so both sides of 16 and 240 and the
  // last two values are added. A few are already in the list, which just repeats the work.
  for (int v : {1, 15, 16, 17, 239, 240, 241, 254, 255}) samples.push_back(v);
  for (int r : samples)
    for (int g : samples)
      for (int b : samples) {
        std::uint16_t out[7];
        lut->LookUp(r, g, b, out);
        for (int c = 0; c < n; ++c) {
          const double ref = Reference(grid, n, c, r, g, b);
          // Truncation costs up to one step; the stored weights are floors of their exact shares,
          // which moves the weighted mean by less than 4,080 x 2 / 43,688 < 0.19 more.
          ASSERT_LT(std::fabs(out[c] - ref), 1.19) << r << "," << g << "," << b << " ch " << c;
        }
      }
}

TEST(LutLookUp, EqualsTheWeightTableSumOverADenseSample) {
  // The plain form: all eight corners of the cell, weighted from the table, one unsigned
  // division by the cell's divisor.
  const int n = 6;
  auto grid = RandomGrid(n, 21);
  // 97 leaves remainder 1 when divided by the 6 channels, so the raised amounts fall on each
  // channel in turn.
  for (std::size_t v = 0; v < grid.size(); v += 97) grid[v] = 4080;  // the largest sums
  auto lut = ColourLut::FromGrid(grid.data(), n, false);
  // Node offsets of the corners in the weight table's order: G adds 17, B adds 1 and R adds 289.
  // Corner 5 is R and G, so 289 + 17 = 306. The order must match the weight bits, or weights would
  // meet the wrong nodes.
  constexpr int kCorner[8] = {0, 17, 1, 18, 289, 306, 290, 307};
  for (int r = 0; r < 256; r += 1)
    for (int g = 0; g < 256; g += 7)
      for (int b : {0, 1, 8, 15, 16, 100, 239, 240, 254, 255}) {
        const int fR = r == 255 ? 16 : r % 16, fG = g == 255 ? 16 : g % 16, fB = b == 255 ? 16 : b % 16;
        const TetraWeights& t = kTetraWeights[TetraIndex(fR, fG, fB)];
        const std::size_t base = std::size_t(((r / 16) * 17 + g / 16) * 17 + b / 16) * n;
        std::uint16_t out[6];
        lut->LookUp(r, g, b, out);
        for (int c = 0; c < n; ++c) {
          // Thirty-two bits are enough: the weights of a cell add up to at most 43,690, and 43,690
          // x 4,080 = 178,255,200.
          std::uint32_t sum = 0;
          for (int k = 0; k < 8; ++k)
            if (t.w[k] != 0) sum += std::uint32_t{t.w[k]} * grid[base + std::size_t(kCorner[k]) * n + c];
          // Equality is required here, not a tolerance, so whatever method LookUp uses must
          // truncate just as this division does.
          ASSERT_EQ(out[c], sum / t.divisor) << r << "," << g << "," << b << " ch " << c;
        }
      }
}

TEST(LutLookUp, RowFormEqualsPixelForm) {
  for (int n : {4, 5, 6, 7}) {
    SCOPED_TRACE(n);
    const auto grid = RandomGrid(n, 40 + n);
    auto lut = ColourLut::FromGrid(grid.data(), n, false);
    std::mt19937 rng(n);
    // Every third pixel is random and the two after it copy their predecessor, giving runs of at
    // least three equal pixels. A row form that reuses the last result is thereby compared both
    // when the colour changes and when it stays.
    std::vector<std::uint8_t> rgb(std::size_t{3} * 200);
    for (std::size_t i = 0; i < rgb.size(); ++i)
      rgb[i] = i % 9 < 3 ? static_cast<std::uint8_t>(rng()) : rgb[i - (i >= 3 ? 3 : 0)];
    // The planes have one entry more than the row has pixels because the row is written from index
    // 1, and pixel x is read back at 1 + x.
    std::vector<std::vector<std::uint16_t>> planes(n, std::vector<std::uint16_t>(201));
    std::uint16_t* ptr[8] = {};
    for (int c = 0; c < n; ++c) ptr[c] = planes[c].data();
    lut->LookUpRow(rgb.data(), 200, ptr, 1, false);
    for (int x = 0; x < 200; ++x) {
      std::uint16_t want[7];
      const std::size_t at = std::size_t{3} * static_cast<std::size_t>(x);
      lut->LookUp(rgb[at], rgb[at + 1], rgb[at + 2], want);
      for (int c = 0; c < n; ++c) ASSERT_EQ(planes[c][1 + x], want[c]) << x;
    }
  }
}

TEST(LutLookUp, RowFormEqualsPixelFormForEveryLengthAndTheMarker) {
  // Lengths around the row form's blocks of pixels and its groups of eight; colours with
  // components of 0, 15, 16, 240, 254 and 255 beside random ones, runs of equal pixels, and
  // the marker colour (254, 254, 254), which with the marker gives white only.
  struct Case {
    int n;
    bool marker;
    int count;
  } cases[] = {{4, false, 1}, {4, true, 7},    {5, true, 8},   {5, true, 9},    {5, false, 63}, {5, true, 64},
               {5, true, 65}, {6, false, 130}, {6, true, 200}, {7, true, 1000}, {7, false, 777}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "n " << c.n << " marker " << c.marker << " count " << c.count);
    const auto grid = RandomGrid(c.n, 7 * c.n + c.count);
    auto lut = ColourLut::FromGrid(grid.data(), c.n, false);
    std::mt19937 rng(static_cast<unsigned>(c.count));
    constexpr std::uint8_t kEdges[] = {0, 15, 16, 240, 254, 255};
    std::vector<std::uint8_t> rgb(3 * static_cast<std::size_t>(c.count));
    for (int x = 0; x < c.count; ++x) {
      std::uint8_t* p = &rgb[3 * static_cast<std::size_t>(x)];
      // Kinds 0 and 1 repeat the pixel before, 2 and 3 take edge values, and the rest are random,
      // with 7 then overwritten by the marker colour. The first pixel has no predecessor, so there
      // kinds 0 and 1 fall through to the edge values instead of reading before the buffer.
      const unsigned kind = rng() % 8;
      for (int k = 0; k < 3; ++k)
        p[k] = kind < 2 && x > 0 ? p[k - 3] : kind < 4 ? kEdges[rng() % 6] : static_cast<std::uint8_t>(rng());
      if (kind == 7) p[0] = p[1] = p[2] = 254;
    }
    std::vector<std::vector<std::uint16_t>> planes(static_cast<std::size_t>(c.n),
                                                   std::vector<std::uint16_t>(static_cast<std::size_t>(c.count) + 3));
    std::uint16_t* ptr[8] = {};
    for (int k = 0; k < c.n; ++k) ptr[k] = planes[static_cast<std::size_t>(k)].data();
    lut->LookUpRow(rgb.data(), c.count, ptr, 3, c.marker);
    for (int x = 0; x < c.count; ++x) {
      const std::uint8_t* p = &rgb[3 * static_cast<std::size_t>(x)];
      // The zeros matter for marker pixels: every channel but the last must come out empty. The
      // last channel gets 4,080 for each channel count, four included. Without the marker flag,
      // (254, 254, 254) is looked up like any other colour.
      std::uint16_t want[7] = {};
      if (c.marker && p[0] == 254 && p[1] == 254 && p[2] == 254)
        want[c.n - 1] = 4080;
      else
        lut->LookUp(p[0], p[1], p[2], want);
      for (int k = 0; k < c.n; ++k)
        ASSERT_EQ(planes[static_cast<std::size_t>(k)][3 + static_cast<std::size_t>(x)], want[k]) << x;
    }
    // The planes start out as zeros and the row begins at index 3, so a non-zero value at index 0
    // would show a write ahead of the row.
    for (int k = 0; k < c.n; ++k) EXPECT_EQ(planes[static_cast<std::size_t>(k)][0], 0);  // nothing before `first`
  }
}

TEST(LutLookUp, TopOfTheRangeUsesNode16) {
  const int n = 4;
  std::vector<std::uint16_t> grid(std::size_t(n) * kGridNodes, 0);
  // Along R on the line G = B = node 0: node 15 holds 1,000 and node 16 holds 2,600.
  grid[std::size_t(15 * 289) * n] = 1000;
  grid[std::size_t(16 * 289) * n] = 2600;
  auto lut = ColourLut::FromGrid(grid.data(), n, false);
  std::uint16_t out[4];
  // 255 has to count as a whole step from node 15. As 15 sixteenths it would give 1,000 + 1,500 =
  // 2,500 and the last node could not be reached.
  lut->LookUp(255, 0, 0, out);
  EXPECT_EQ(out[0], 2600);
  lut->LookUp(240, 0, 0, out);
  EXPECT_EQ(out[0], 1000);
  // 254 is node 15 with 14 sixteenths: shares 2 and 14 of the step.
  lut->LookUp(254, 0, 0, out);
  // The sum is 5,461,000 + 99,395,400 = 104,856,400, and dividing by 43,690 leaves a remainder of
  // 400, which is cut off. The result agrees with the exact 125 + 2,275 = 2,400.
  EXPECT_EQ(out[0], (5461u * 1000 + 38229u * 2600) / 43690);
  EXPECT_EQ(out[0], 2400);
}

// ---- adjustments at open -----------------------------------------------------------------

Bytes ChromaBytes(const std::uint16_t (&c)[4][256], int version = 1) {
  // The version takes the header place that LutBytes uses for the kind. The four curves follow
  // back to back at 512 bytes each, so the fourth starts at 116 + 3 x 512.
  Bytes b = kq::testkit::TableHeader("Quodrini Chroma File", version, 0);
  for (const auto& curve : c) kq::testkit::AppendLe16(b, std::vector<std::uint16_t>(curve, curve + 256));
  return b;
}

TEST(LutChroma, GreyNodesStayAndLevelsAreChecked) {
  kq::testkit::TempHostRoot root;
  const std::string path = Write(root, "KQV6PT.qdcp", kq::testkit::ChromaFile());
  for (bool off : {false, true}) {
    SCOPED_TRACE(off);
    const auto grid = kq::testkit::LutGrid(5);
    auto lut = ColourLut::FromGrid(grid.data(), 5, off);
    ASSERT_EQ(lut->ApplyChroma(25, path).code(), 0);
    for (int i = 0; i <= 16; ++i)
      for (int c = 0; c < 5; ++c) {
        // Equal coordinates on all three axes pick the grey diagonal, 307 nodes apart. These
        // amounts must match bit for bit, for both values of the last FromGrid argument.
        const std::size_t v = std::size_t((i * 17 + i) * 17 + i) * 5 + c;
        EXPECT_EQ(lut->grid()[v], grid[v]) << "grey node " << i;
      }
    // Chromatic nodes moved somewhere.
    EXPECT_NE(std::memcmp(lut->grid(), grid.data(), grid.size() * 2), 0);
  }
  const auto grid = kq::testkit::LutGrid(4);
  auto lut = ColourLut::FromGrid(grid.data(), 4, false);
  // Levels run from 0 to 40. The comparison after the three calls covers the refused levels as
  // well as level 0: none of them may have touched the grid.
  EXPECT_EQ(lut->ApplyChroma(41, path).code(), -711);
  EXPECT_EQ(lut->ApplyChroma(-1, path).code(), -711);
  EXPECT_EQ(lut->ApplyChroma(0, path).code(), 0);
  EXPECT_EQ(std::memcmp(lut->grid(), grid.data(), grid.size() * 2), 0);  // level 0 is off
}

TEST(LutChroma, IdentityCurvesLeaveTheGrid) {
  // Curves of 4i are the identity; the colour round trip through L*C*h* may move a node by at
  // most the rounding of one byte, which the ink amounts show as a small change only.
  kq::testkit::TempHostRoot root;
  std::uint16_t c[4][256];
  for (auto& curve : c)
    for (int i = 0; i < 256; ++i) curve[i] = static_cast<std::uint16_t>(4 * i);
  const std::string path = Write(root, "KQV6PT.qdcp", ChromaBytes(c));
  const auto grid = kq::testkit::LutGrid(4);
  auto lut = ColourLut::FromGrid(grid.data(), 4, false);
  // Level 10 is the first file curve unblended, so the identity reaches the grid as written. The
  // tolerance of 40 is about one percent of the full amount of 4,080.
  ASSERT_EQ(lut->ApplyChroma(10, path).code(), 0);
  for (std::size_t v = 0; v < grid.size(); ++v) ASSERT_NEAR(lut->grid()[v], grid[v], 40) << v;
}

TEST(LutChroma, FileErrors) {
  kq::testkit::TempHostRoot root;
  std::uint16_t c[4][256] = {};
  Bytes shortCurve = ChromaBytes(c);
  // This keeps the header, three whole curves and 100 bytes of the fourth. Level 12 lies between
  // the first two curves, yet the file is still refused, so a cut is reported even in a curve the
  // level does not need.
  shortCurve.resize(116 + 512 * 3 + 100);
  Bytes badName = ChromaBytes(c);
  badName[1] = 'x';
  struct Case {
    const char* what;
    Bytes bytes;
    std::int32_t expected;
  } cases[] = {
      {"version 2", ChromaBytes(c, 2), -713},
      {"wrong name", badName, -713},
      {"short header", Bytes(100, 0), -713},
      {"short fourth curve", shortCurve, -714},
  };
  const auto grid = kq::testkit::LutGrid(4);
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    auto lut = ColourLut::FromGrid(grid.data(), 4, false);
    EXPECT_EQ(lut->ApplyChroma(12, Write(root, "KQV6PT.qdcp", k.bytes)).code(), k.expected);
  }
  auto lut = ColourLut::FromGrid(grid.data(), 4, false);
  EXPECT_EQ(lut->ApplyChroma(12, "C:\\nowhere.qdcp").code(), -712);
}

TEST(ChromaCurve, LevelsBlendTheFileCurves) {
  // Each curve sits 100 above the previous one, so a result shows which curves were mixed and in
  // what shares. Multiples of 10 return a file curve unchanged, and levels below 10 mix the first
  // curve with the identity 4i.
  ChromaFile f;
  for (int l = 0; l < 4; ++l)
    for (int i = 0; i < 256; ++i) f.c[l][i] = static_cast<std::uint16_t>(100 * (l + 1) + i);
  EXPECT_EQ(BuildChromaCurve(f, 10), f.c[0]);
  EXPECT_EQ(BuildChromaCurve(f, 40), f.c[3]);
  // Level 5: (5 x C1 + 5 x 4i) / 10 at i = 10: (5 x 110 + 5 x 40) / 10 = 75.
  EXPECT_EQ(BuildChromaCurve(f, 5)[10], 75);
  // Level 15: half C1, half C2 at i = 3: (103 + 203) / 2 = 153.
  EXPECT_EQ(BuildChromaCurve(f, 15)[3], 153);
  // Level 37: (3 x C3 + 7 x C4) / 10 at i = 0: (900 + 2800) / 10 = 370.
  EXPECT_EQ(BuildChromaCurve(f, 37)[0], 370);
}

TEST(AdjustChromaModel, GreyAndFullChroma) {
  ChromaCurve identity;
  // Results are on a scale four times that of the input bytes, so the identity turns 80 into 320
  // and 255 into 1,020.
  for (int i = 0; i < 256; ++i) identity[i] = static_cast<std::uint16_t>(4 * i);
  int out[3];
  AdjustChroma(80, 80, 80, identity, out);
  EXPECT_EQ(out[0], 320);
  EXPECT_EQ(out[1], 320);
  EXPECT_EQ(out[2], 320);
  // Pure red is its own full-chroma colour: index 255 is past the curve, the colour stays.
  AdjustChroma(255, 0, 0, identity, out);
  EXPECT_EQ(out[0], 1020);
  EXPECT_EQ(out[1], 0);
  EXPECT_EQ(out[2], 0);
  int full[3];
  // Red: top = (15,300 + 255 x 30 + 2,550) / 100 + 0.5 = 255.5 -> 255; lowest = 255.5 - 255 + 0.5 = 1;
  // middle = 0 + 1 + 0.5 -> 1 (the half added to each role carries into the next).
  FullChromaColour(255, 0, 0, full);
  EXPECT_EQ(full[0], 255);
  EXPECT_EQ(full[1], 1);
  EXPECT_EQ(full[2], 1);
  // (200, 100, 50): V = 15,500 / 255, H = 45 + 60 x 50 / 150 = 65, so hh = 20 in the red-yellow
  // sector: top = (15,500 + 170 x 30 + 2,550) / 100 + 0.5 = 232, lowest = 232 - 255 + 0.5 < 0 -> 0,
  // middle = 85 - 22.5 + 0.5 = 63.
  FullChromaColour(200, 100, 50, full);
  EXPECT_EQ(full[0], 232);
  // The lowest role enters this sum as -22.5, before it is clamped to 0. Clamping first would give
  // 85 here instead of 63.
  EXPECT_EQ(full[1], 63);
  EXPECT_EQ(full[2], 0);
}

TEST(LutTone, NodesOfTheNamedLevelsAreTheToneRows) {
  int nodes[17];
  ToneNodes(10, nodes);
  const int row1[17] = {0, 17, 34, 51, 68, 85, 102, 119, 136, 153, 171, 188, 204, 219, 233, 246, 255};
  for (int t = 0; t < 17; ++t) EXPECT_EQ(nodes[t], row1[t]) << t;
  ToneNodes(40, nodes);
  const int row4[17] = {0, 21, 41, 61, 82, 103, 124, 144, 163, 181, 197, 211, 224, 235, 244, 251, 255};
  for (int t = 0; t < 17; ++t) EXPECT_EQ(nodes[t], row4[t]) << t;
  // Level 1: 9/10 of row 0 and 1/10 of row 1: node 1 = (144 + 17.0042) / 10 + 0.5 -> 16.
  ToneNodes(1, nodes);
  EXPECT_EQ(nodes[1], 16);
  EXPECT_EQ(nodes[16], 255);

  const auto grid = RandomGrid(4, 7);
  auto lut = ColourLut::FromGrid(grid.data(), 4, false);
  // A second table from the same grid is needed because ApplyTone replaces the nodes of the first.
  // Each new node must equal a lookup in the untouched table at the tone row's coordinates.
  auto reference = ColourLut::FromGrid(grid.data(), 4, false);
  ASSERT_EQ(lut->ApplyTone(10).code(), 0);
  EXPECT_TRUE(lut->hasTone());
  for (int i = 0; i <= 16; i += 3)
    for (int j = 0; j <= 16; j += 5)
      for (int k = 0; k <= 16; ++k) {
        std::uint16_t want[4];
        reference->LookUp(row1[i], row1[j], row1[k], want);
        for (int c = 0; c < 4; ++c) ASSERT_EQ(lut->grid()[std::size_t((i * 17 + j) * 17 + k) * 4 + c], want[c]);
      }
  // Tone levels run from 1 to 40. Unlike ApplyChroma, which accepts 0 as "off", ApplyTone refuses
  // it.
  EXPECT_EQ(lut->ApplyTone(41).code(), -716);
  EXPECT_EQ(lut->ApplyTone(0).code(), -716);
}

TEST(LutTone, CurveOfLevel10) {
  std::uint16_t curve[256];
  // The rounding terms are added before the multiplication by 4, so black comes out as 2 and not
  // 0. At the other end 255 counts as 15 sixteenths, not as a full step as in the colour lookup,
  // and the curve ends at 1,019.
  ToneCurve(10, curve);
  // x = 0: ((16 x 0 + 0 + 8) / 16 + 5) / 10 x 4 = 2.2 -> 2.
  EXPECT_EQ(curve[0], 2);
  // x = 16: B1 = 10 x 17.0042 = 170.042; ((16 x 170.042 + 8) / 16 + 5) / 10 x 4 = 70.2168 -> 70.
  EXPECT_EQ(curve[16], 70);
  // x = 255: j 15, r 15: (1 x 2459.993 + 15 x 2550 + 8) / 16 = 2544.87; (+ 5) / 10 x 4 = 1019.9 -> 1019.
  EXPECT_EQ(curve[255], 1019);
}

TEST(LutImprove, IdentityCurveKeepsTheGridAndBadCurvesAreRefused) {
  const auto grid = RandomGrid(5, 3);
  auto lut = ColourLut::FromGrid(grid.data(), 5, false);
  std::uint16_t identity[256];
  // The added 3 fills the two bits that the shift drops. Rounding instead of cutting would turn i
  // into i + 1 and move the grid. The last entry is 1,023, the highest value the curve may hold.
  for (int i = 0; i < 256; ++i) identity[i] = static_cast<std::uint16_t>(4 * i + 3);  // >> 2 gives i
  ASSERT_EQ(lut->ApplyImprove(identity).code(), 0);
  EXPECT_EQ(std::memcmp(lut->grid(), grid.data(), grid.size() * 2), 0);
  EXPECT_TRUE(lut->hasImprove());
  std::uint16_t bad[256];
  std::memcpy(bad, identity, sizeof bad);
  // 1,024 >> 2 is 256, one past the range of a byte. One such entry, even the last, makes the
  // whole curve fail.
  bad[255] = 1024;
  EXPECT_EQ(lut->ApplyImprove(bad).code(), -708);
}

}  // namespace
}  // namespace kq::raster
