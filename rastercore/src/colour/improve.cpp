#include "colour/improve.h"

#include <new>

#include "colour/table_file.h"

namespace kq::raster {

std::unique_ptr<const ImproveCurve> OpenImproveCurve(std::string_view path, int level, std::int32_t* status) {
  TableFile file;
  if (!file.Open(path)) {
    *status = Code(InkCode::ImproveCannotOpen);
    return nullptr;
  }
  std::uint8_t header[kTableHeaderSize] = {};
  if (file.Read(header, sizeof header) != sizeof header || !HeaderNameIs(header, "Quodrini Improve File") ||
      ReadLe32(header + 32) != 7 || ReadLe32(header + 36) != 10) {
    *status = Code(InkCode::ImproveBadHeader);
    return nullptr;
  }
  Curve256 curves[5];
  for (auto& c : curves) {
    if (!ReadCurve16(file, c.data(), 256)) {
      *status = Code(InkCode::ImproveShort);
      return nullptr;
    }
    for (std::uint16_t v : c)
      if (v > 1023) {
        *status = Code(InkCode::ImproveBadHeader);
        return nullptr;
      }
  }
  auto curve = std::unique_ptr<ImproveCurve>(new (std::nothrow) ImproveCurve);
  if (!curve) {
    *status = Code(InkCode::ImproveNoMemory);
    return nullptr;
  }
  BlendLevelCurves(curves, level, curve->curve);
  *status = 0;
  return curve;
}

std::int32_t ApplyImproveCurve(const ImproveCurve* curve, const std::uint8_t* rgb, std::uint16_t* out,
                               std::size_t count) {
  if (curve == nullptr || rgb == nullptr || out == nullptr) return Code(InkCode::ImproveInvalidApply);
  for (std::size_t i = 0; i < count * 3; ++i) out[i] = curve->curve[rgb[i]];
  return 0;
}

}  // namespace kq::raster
