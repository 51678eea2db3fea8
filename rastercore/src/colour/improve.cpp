/*
 * Loads the five curves of an Improve file, blends them into one for the requested level, and maps
 * RGB bytes through it. The header and each curve are checked before the blend, so a short or
 * out-of-range file never yields a curve.
 */
#include "colour/improve.h"

#include <new>

#include "colour/table_file.h"

namespace kq::raster {

Result<std::unique_ptr<const ImproveCurve>> OpenImproveCurve(std::string_view path, int level) {
  TableFile file;
  if (!file.Open(path)) return InkCode::ImproveCannotOpen;
  std::uint8_t header[kTableHeaderSize] = {};
  if (file.Read(header, sizeof header) != sizeof header || !HeaderNameIs(header, "Quodrini Improve File") ||
      ReadLe32(header + 32) != 7 || ReadLe32(header + 36) != 10)
    return InkCode::ImproveBadHeader;
  Curve256 curves[5];
  for (auto& c : curves) {
    if (!ReadCurve16(file, c.data(), 256)) return InkCode::ImproveShort;
    for (std::uint16_t v : c)
      if (v > 1023) return InkCode::ImproveBadHeader;
  }
  auto curve = std::unique_ptr<ImproveCurve>(new (std::nothrow) ImproveCurve);
  if (!curve) return InkCode::ImproveNoMemory;
  BlendLevelCurves(curves, level, curve->curve);
  return std::unique_ptr<const ImproveCurve>(std::move(curve));
}

Status ApplyImproveCurve(const ImproveCurve* curve, const std::uint8_t* rgb, std::uint16_t* out, std::size_t count) {
  if (curve == nullptr || rgb == nullptr || out == nullptr) return InkCode::ImproveInvalidApply;
  // The result stays on the curve's own scale: with an identity curve, byte 200 becomes 800.
  for (std::size_t i = 0; i < count * 3; ++i) out[i] = curve->curve[rgb[i]];
  return Status::Ok();
}

}  // namespace kq::raster
