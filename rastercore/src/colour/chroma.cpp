/*
 * Moves a colour's chroma along a 256-entry curve while passing its lightness and hue on
 * unchanged. AdjustChroma converts the RGB bytes to LCh, has FullChromaColour build a saturated
 * reference of the same hexagonal hue, and indexes the curve by the ratio of the two chromas;
 * LchToRgb turns the result back into RGB. The curve must be prepared first: ReadChromaFile loads
 * the stored curves and BuildChromaCurve picks or blends them for a level.
 */
#include "colour/chroma.h"

#include <algorithm>
#include <cmath>

#include "colour/colour_lut.h"
#include "colour/table_file.h"

namespace kq::raster {
namespace {

constexpr double kXn = 0.96422, kYn = 1.0, kZn = 0.82521;
constexpr double kThreshold = 0.008856, kKappa = 903.29;
constexpr double kPi = 3.14159265358979323846;

double LabF(double t) { return t > kThreshold ? std::cbrt(t) : 7.787 * t + 16.0 / 116.0; }

struct Lab {
  double L, a, b;
};

Lab RgbToLab(int r, int g, int b) {
  const double R = std::pow(r / 255.0, 2.2), G = std::pow(g / 255.0, 2.2), B = std::pow(b / 255.0, 2.2);
  const double X = 0.436066 * R + 0.385147 * G + 0.143066 * B;
  const double Y = 0.222488 * R + 0.716873 * G + 0.060608 * B;
  const double Z = 0.013916 * R + 0.097076 * G + 0.714096 * B;
  const double fy = LabF(Y / kYn);
  Lab lab;
  lab.L = Y / kYn > kThreshold ? 116.0 * fy - 16.0 : kKappa * (Y / kYn);
  lab.a = 500.0 * (LabF(X / kXn) - fy);
  lab.b = 200.0 * (fy - LabF(Z / kZn));
  lab.L = std::clamp(lab.L, 0.0, 100.0);
  lab.a = std::clamp(lab.a, -128.0, 128.0);
  lab.b = std::clamp(lab.b, -128.0, 128.0);
  return lab;
}

int ToByte(double linear) {
  // Colours outside the RGB range give negative components, for which pow with a fractional
  // exponent would return NaN; they become 0, and so does NaN itself.
  if (!(linear > 0)) return 0;
  const double v = std::pow(linear, 1.0 / 2.2) * 255.0 + 0.5;
  return v >= 255.0 ? 255 : static_cast<int>(v);
}

}  // namespace

Lch RgbToLch(int r, int g, int b) {
  const Lab lab = RgbToLab(r, g, b);
  double h = std::atan2(lab.b, lab.a) * 180.0 / kPi;
  if (h < 0) h += 360.0;
  return {lab.L, std::sqrt(lab.a * lab.a + lab.b * lab.b), h};
}

void LchToRgb(const Lch& lch, int out[3]) {
  const double rad = lch.h * kPi / 180.0;
  const double L = std::clamp(lch.L, 0.0, 100.0);
  const double a = std::clamp(lch.C * std::cos(rad), -128.0, 128.0);
  const double b = std::clamp(lch.C * std::sin(rad), -128.0, 128.0);
  const double Y = L > 7.99954 ? (L + 16.0) * (L + 16.0) * (L + 16.0) / 1560896.0 : L / kKappa;
  const double fy = Y > kThreshold ? std::cbrt(Y) : 7.787 * Y + 16.0 / 116.0;
  const double fx = a / 500.0 + fy, fz = fy - b / 200.0;
  auto inv = [](double f) {
    const double f3 = f * f * f;
    return f3 > kThreshold ? f3 : (f - 16.0 / 116.0) / 7.787;
  };
  const double X = kXn * inv(fx), Z = kZn * inv(fz);
  out[0] = ToByte(3.134107157 * X - 1.617390402 * Y - 0.490630639 * Z);
  out[1] = ToByte(-0.978784152 * X + 1.916278419 * Y + 0.033453389 * Z);
  out[2] = ToByte(0.07198222 * X - 0.228984673 * Y + 1.405385403 * Z);
}

// Finds a colour of the same hue and weighted value whose components span 255, before clipping.
// The inputs must not all be equal, or the hue divides zero by zero; AdjustChroma returns early
// for greys.
void FullChromaColour(int x0, int x1, int x2, int out[3]) {
  // Weighted value and the hexagonal hue turned by 45 degrees.
  const double V = (60.0 * x0 + 30.0 * x1 + 10.0 * x2) / 255.0;
  double H;
  if (x0 >= x1) {
    if (x2 >= x0)
      H = 285.0 + 60.0 * (x0 - x1) / (x2 - x1);
    else if (x2 <= x1)
      H = 45.0 + 60.0 * (x1 - x2) / (x0 - x2);
    else
      H = 405.0 - 60.0 * (x2 - x1) / (x0 - x1);
  } else {
    if (x2 >= x1)
      H = 285.0 - 60.0 * (x1 - x0) / (x2 - x0);
    else if (x2 > x0)
      H = 165.0 + 60.0 * (x2 - x0) / (x1 - x0);
    else
      H = 165.0 - 60.0 * (x0 - x2) / (x1 - x2);
  }
  if (H > 360.0) H -= 360.0;
  const double s = 255.0;
  // The sectors below run from 45 to 405, so a hue wrapped by the line above is restored: 390
  // became 30 and is 390 again.
  if (H < 45.0) H += 360.0;
  double hh, w1, w2;
  int top, mid, low;  // component index of each role
  if (H <= 105.0) {
    hh = H - 45.0, w1 = 30, w2 = 10, top = 0, mid = 1, low = 2;
  } else if (H <= 165.0) {
    hh = 165.0 - H, w1 = 60, w2 = 10, top = 1, mid = 0, low = 2;
  } else if (H <= 225.0) {
    hh = H - 165.0, w1 = 10, w2 = 60, top = 1, mid = 2, low = 0;
  } else if (H <= 285.0) {
    hh = 285.0 - H, w1 = 30, w2 = 60, top = 2, mid = 1, low = 0;
  } else if (H <= 345.0) {
    hh = H - 285.0, w1 = 60, w2 = 30, top = 2, mid = 0, low = 1;
  } else {
    hh = 405.0 - H, w1 = 10, w2 = 30, top = 0, mid = 2, low = 1;
  }
  // Solves for the top component so that the weighted sum stays V * 255; w1 weights the middle
  // component and w2 the lowest, which lies s below the top. For 200, 100, 100 the sum is 16000
  // and hh is 0, so t is 262.5, l is 8 and the output is 255, 8, 8.
  const double t = (V * 255.0 - (s * hh / 60.0 - s) * w1 + s * w2) / 100.0 + 0.5;
  const double l = t - s + 0.5;
  const double m = s * hh / 60.0 + l + 0.5;
  out[top] = static_cast<int>(std::min(255.0, t));
  out[low] = static_cast<int>(std::max(0.0, l));
  out[mid] = static_cast<int>(std::clamp(m, 0.0, 255.0));
}

void AdjustChroma(int x0, int x1, int x2, const ChromaCurve& curve, int out[3]) {
  // Every early return leaves this result, the input on the times-4 scale.
  out[0] = 4 * x0, out[1] = 4 * x1, out[2] = 4 * x2;
  if (x0 == x1 && x1 == x2) return;
  const Lch lch = RgbToLch(x0, x1, x2);
  int full[3];
  FullChromaColour(x0, x1, x2, full);
  const double c2 = RgbToLch(full[0], full[1], full[2]).C;
  // A reference without chroma gives no scale; the colour stays as it is.
  if (!(c2 > 0)) return;
  const double scaled = lch.C / c2 * 255.0 + 0.5;
  // A colour at or beyond the reference chroma stays as it is, which also keeps the divisor 255 -
  // index at 1 or more.
  if (!(scaled < 255.0)) return;
  const int index = static_cast<int>(scaled);
  if (index > 254) return;
  // An entry of 4 * index changes nothing. At index 100 an entry of 480 gives 20, closing 20/155
  // of the gap to the reference chroma.
  const double c = lch.C + (curve[index] * 0.25 - index) * (c2 - lch.C) / (255 - index);
  int rgb[3];
  LchToRgb({lch.L, c, lch.h}, rgb);
  out[0] = 4 * rgb[0], out[1] = 4 * rgb[1], out[2] = 4 * rgb[2];
}

Status ReadChromaFile(std::string_view path, ChromaFile& out) {
  TableFile file;
  if (!file.Open(path)) return ColourCode::ChromaCannotOpen;
  std::uint8_t header[kTableHeaderSize] = {};
  if (file.Read(header, sizeof header) != sizeof header || !HeaderNameIs(header, "Quodrini Chroma File") ||
      ReadLe32(header + 32) != 1)
    return ColourCode::ChromaBadHeader;
  for (auto& c : out.c)
    if (!ReadCurve16(file, c.data(), 256)) return ColourCode::ChromaShort;
  return Status::Ok();
}

ChromaCurve BuildChromaCurve(const ChromaFile& f, int level) {
  ChromaCurve k{};
  // Without this return, level 40 would index f.c[4] in the blend below.
  if (level % 10 == 0 && level >= 10 && level <= 40) return f.c[level / 10 - 1];
  for (int i = 0; i < 256; ++i) {
    int v;
    if (level < 10) {
      // Below 10 the blend starts from the identity 4 * i, so level 0 gives a curve that leaves
      // chroma alone.
      v = (level * f.c[0][i] + (10 - level) * 4 * i) / 10;
    } else {
      // Level 23 mixes 7 parts of f.c[1] with 3 parts of f.c[2].
      const int lower = level / 10 - 1, t = level % 10;
      v = ((10 - t) * f.c[lower][i] + t * f.c[lower + 1][i]) / 10;
    }
    k[i] = static_cast<std::uint16_t>(v);
  }
  return k;
}

}  // namespace kq::raster
