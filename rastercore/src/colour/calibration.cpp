#include "colour/calibration.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "colour/table_file.h"

namespace kq::raster {

Status ReadCalibrationFile(std::string_view path, bool whiteForm, CalibrationFile& out) {
  TableFile file;
  if (!file.Open(path)) return InkCode::CalibrationCannotOpen;
  std::uint8_t header[kTableHeaderSize] = {};
  if (file.Read(header, sizeof header) != sizeof header || !HeaderNameIs(header, "Quodrini Calibration File") ||
      ReadLe32(header + 32) != (whiteForm ? 10 : 6) || ReadLe32(header + 36) != 16)
    return InkCode::CalibrationBadHeader;
  // The file lists the colour curves as C, M, Y, K, first special, second special.
  constexpr int kFileOrder[6] = {kSlotC, kSlotM, kSlotY, kSlotK, kSlotS1, kSlotS2};
  for (int slot : kFileOrder)
    if (!ReadCurve16(file, out.colour[slot].data(), 256)) return InkCode::CalibrationShort;
  if (whiteForm)
    for (auto& curve : out.white)
      if (!ReadCurve16(file, curve.data(), 256)) return InkCode::CalibrationShort;
  return Status::Ok();
}

namespace {

// One gamma line: two decimal numbers separated by a comma.
bool ParseGammaLine(const std::string& line, double* first, double* second) {
  const std::size_t comma = line.find(',');
  if (comma == std::string::npos) return false;
  auto parse = [](const std::string& text, double* v) {
    const char* p = text.c_str();
    char* end = nullptr;
    *v = std::strtod(p, &end);
    if (end == p) return false;
    while (*end == ' ' || *end == '\t') ++end;
    return *end == '\0' && std::isfinite(*v);
  };
  return parse(line.substr(0, comma), first) && parse(line.substr(comma + 1), second);
}

}  // namespace

Status ReadGammaFile(std::string_view path, GammaFile& out) {
  TableFile file;
  if (!file.Open(path)) return InkCode::CalibrationCannotOpen;
  std::string line;
  for (int k = 0; k < 11; ++k) {
    bool tooLong = false;
    double g = 0, second = 0;
    if (!file.ReadLine(&line, 31, &tooLong) || tooLong || !ParseGammaLine(line, &g, &second))
      return InkCode::CalibrationShort;
    // The first number is an exponent of the curve resampling, so it must be positive as well
    // as within range; the second keeps the range test on its magnitude.
    if (!(g >= 0.1 && g <= 10.0)) return InkCode::CalibrationShort;
    const double a = std::fabs(second);
    if (!(a >= 0.1 && a <= 10.0)) return InkCode::CalibrationShort;
    out.gamma[k] = g;
  }
  return Status::Ok();
}

void ApplyGamma(Curve256& c, double g) {
  if (g == 1.0) return;
  Curve256 t;
  t[0] = c[0];
  t[255] = c[255];
  for (int j = 1; j <= 254; ++j) {
    // g lies in 0.1..10, so the index stays within 0..255; the clamp guards the rounding.
    const int index = static_cast<int>(255.0 * std::pow(j / 255.0, 1.0 / g));
    t[j] = c[std::clamp(index, 0, 255)];
  }
  for (int j = 1; j <= 254; ++j) c[j] = static_cast<std::uint16_t>((t[j - 1] + t[j + 1]) / 2);
  c[0] = t[0];
  c[255] = t[255];
}

void ExpandCurve(const Curve256& c, Curve4081& out, std::uint16_t floor) {
  for (int k = 0; k < kSampleMax; ++k) {
    const int j = k / 16, i = k % 16;
    const int v = (i * c[j + 1] + (16 - i) * c[j]) / 16;
    out[k] = static_cast<std::uint16_t>(std::max(v, static_cast<int>(floor)));
  }
  out[kSampleMax] = std::max(c[255], floor);
}

void NormaliseCurve(Curve4081& curve) {
  const std::int64_t top = curve[4064];
  if (top == 0) return;
  for (int k = 0; k < kSampleMax; ++k) {
    if (k > 4063) {
      curve[k] = kInkMax;
    } else {
      // A curve that rises above its level 4,064 before it would scale past the 16-bit range.
      const std::int64_t v = curve[k] * std::int64_t{kInkMax} / top;
      curve[k] = static_cast<std::uint16_t>(std::min<std::int64_t>(v, kInkMax));
    }
  }
}

void BlendLevelCurves(const Curve256 (&w)[5], int level, Curve256& out) {
  if (level < 0 || level > 40) {
    out = w[0];
    return;
  }
  const int range = level == 0 ? 0 : (level - 1) / 10;  // 0..10 -> 0, 11..20 -> 1, ...
  const int t = level - range * 10;
  for (int i = 0; i < 256; ++i)
    out[i] = static_cast<std::uint16_t>(((10 - t) * w[range][i] + t * w[range + 1][i]) / 10);
}

}  // namespace kq::raster
