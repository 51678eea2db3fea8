// Constant tables of the colour and ink stages: the tetrahedral weights of the 17x17x17 look-up,
// the tone rows of the brightness adjustment, the fade curve of the transparent colour and the
// alpha curve of the white plane.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace kq::raster {

// One cell of the tetrahedral weight table: a divisor, then the weights of the eight corners of
// the grid cell in the order (R0,G0,B0), (R0,G1,B0), (R0,G0,B1), (R0,G1,B1), (R1,G0,B0),
// (R1,G1,B0), (R1,G0,B1), (R1,G1,B1). At most four weights are non-zero.
struct TetraWeights {
  std::uint16_t divisor;
  std::uint16_t w[8];
};
static_assert(sizeof(TetraWeights) == 18);

// A share of k sixteenths of a grid step, scaled so that 16 sixteenths are 43,690 (the largest
// sum for which 65,535 x sum still fits in 32 unsigned bits).
constexpr std::uint16_t TetraShare(int k) { return static_cast<std::uint16_t>(k * 8192 / 3); }

// Weights for the fractions fR, fG, fB (0..16 sixteenths of a step).
constexpr TetraWeights MakeTetraWeights(int fR, int fG, int fB) {
  // Sort the axes by falling fraction; ties do not matter because the corner between two equal
  // fractions gets a zero share.
  int f[3] = {fR, fG, fB};
  int axis[3] = {0, 1, 2};  // 0 R, 1 G, 2 B
  for (int a = 0; a < 3; ++a)
    for (int b = a + 1; b < 3; ++b)
      if (f[axis[b]] > f[axis[a]]) {
        int t = axis[a];
        axis[a] = axis[b];
        axis[b] = t;
      }
  const int f1 = f[axis[0]], f2 = f[axis[1]], f3 = f[axis[2]];
  // Corner index bits: 4 = one step along R, 1 = along G, 2 = along B.
  constexpr int bit[3] = {4, 1, 2};
  TetraWeights t{};
  const int c1 = bit[axis[0]];
  const int c2 = c1 | bit[axis[1]];
  t.w[0] += TetraShare(16 - f1);
  t.w[c1] += TetraShare(f1 - f2);
  t.w[c2] += TetraShare(f2 - f3);
  t.w[7] += TetraShare(f3);
  int sum = 0;
  for (int c = 0; c < 8; ++c) sum += t.w[c];
  t.divisor = static_cast<std::uint16_t>(sum);
  return t;
}

// 17 blocks by fB, each of 289 cells by fG x 17 + fR.
inline constexpr std::size_t kTetraCells = std::size_t{17} * 17 * 17;
constexpr int TetraIndex(int fR, int fG, int fB) { return (fB * 17 + fG) * 17 + fR; }
constexpr std::array<TetraWeights, kTetraCells> BuildTetraWeights() {
  std::array<TetraWeights, kTetraCells> table{};
  for (int fB = 0; fB <= 16; ++fB)
    for (int fG = 0; fG <= 16; ++fG)
      for (int fR = 0; fR <= 16; ++fR) table[TetraIndex(fR, fG, fB)] = MakeTetraWeights(fR, fG, fB);
  return table;
}
inline constexpr std::array<TetraWeights, kTetraCells> kTetraWeightsConst = BuildTetraWeights();
extern const std::array<TetraWeights, kTetraCells> kTetraWeights;

// Tone rows: output value at the input nodes 0, 16, ..., 240, 255 for the tone levels 0, 10, 20,
// 30 and 40.
extern const double kToneTable[5][17];

// Fade of colour and white near the transparent colour, indexed by the scaled squared distance.
extern const std::array<std::int32_t, 256> kFadeCurve;

// Alpha (0..255) to white multiplier on the 0..65,535 scale.
extern const std::array<std::uint16_t, 256> kWhiteAlphaCurve;

}  // namespace kq::raster
