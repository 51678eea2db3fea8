#include "colour/colour_converter.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "colour/improve.h"

namespace kq::raster {

std::unique_ptr<ColourConverter> ColourConverter::Open(const ColourSettings& s, int n, std::int32_t* status) {
  std::unique_ptr<ColourConverter> cc(new (std::nothrow) ColourConverter);
  if (!cc) {
    *status = Code(ColourCode::NoMemoryConverter);
    return nullptr;
  }
  cc->white_ = s.whiteInkUsed;
  cc->grey_ = s.inkSet == 3;
  const bool off = s.whiteInkUsed && (s.inkSetCode == 3 || s.cmyOffTables);
  std::int32_t rc = 0;
  cc->lut_ = ColourLut::Open(s.lutPath, n, off, &rc);
  if (!cc->lut_) {
    *status = rc;
    return nullptr;
  }
  if (s.contrast != 0) {
    std::unique_ptr<const ImproveCurve> improve = OpenImproveCurve(s.improvePath, s.contrast, &rc);
    if (!improve) {
      *status = rc;
      return nullptr;
    }
    std::uint16_t curve[256];
    std::copy(improve->curve.begin(), improve->curve.end(), curve);
    if ((rc = cc->lut_->ApplyImprove(curve)) != 0) {
      *status = rc;
      return nullptr;
    }
  }
  if (s.saturation != 0 && (rc = cc->lut_->ApplyChroma(s.saturation, s.chromaPath)) != 0) {
    *status = rc;
    return nullptr;
  }
  if (s.brightness != 0 && (rc = cc->lut_->ApplyTone(s.brightness)) != 0) {
    *status = rc;
    return nullptr;
  }
  *status = 0;
  return cc;
}

std::unique_ptr<ColourConverter> ColourConverter::FromLut(std::unique_ptr<ColourLut> lut, bool white, bool grey) {
  std::unique_ptr<ColourConverter> cc(new (std::nothrow) ColourConverter);
  if (!cc) return nullptr;
  cc->lut_ = std::move(lut);
  cc->white_ = white;
  cc->grey_ = grey;
  return cc;
}

void ColourConverter::TableRow(const std::uint8_t* rgb, int count, PlaneRow& row, int first) const {
  lut_->LookUpRow(rgb, count, row.plane, first, white_);
}

void ColourConverter::GreyRow(const std::uint8_t* rgb, int count, PlaneRow& row, int first) const {
  const bool improve = lut_->hasImprove(), tone = lut_->hasTone();
  const std::uint16_t* ic = lut_->improveCurve();
  const std::uint16_t* tc = lut_->toneCurve();
  for (int x = 0; x < count; ++x) {
    int b[3];
    for (int c = 0; c < 3; ++c) {
      int v = rgb[3 * x + c];
      if (improve && v != 255) v = ic[v] >> 2;
      if (tone && v != 255) v = tc[v] >> 2;
      b[c] = v;
    }
    const int grey = (3 * b[0] + 6 * b[1] + b[2]) / 10;
    row.plane[0][first + x] = static_cast<std::uint16_t>((255 - grey) * 16);
  }
}

void ColourConverter::SimpleRow(const std::uint8_t* rgb, int count, PlaneRow& row, int first) const {
  const int n = lut_ ? lut_->channels() : row.planes;
  for (int x = 0; x < count; ++x) {
    const std::uint8_t* p = rgb + 3 * x;
    int c = 255 - p[0], m = 255 - p[1], y = 255 - p[2];
    const int k = std::min({c, m, y});
    c -= k, m -= k, y -= k;
    auto level = [](int v) { return static_cast<std::uint16_t>(v < 128 ? 0 : 4080); };
    row.plane[0][first + x] = level(k);
    row.plane[1][first + x] = level(y);
    row.plane[2][first + x] = level(c);
    row.plane[3][first + x] = level(m);
    if (white_) row.plane[n - 1][first + x] = k < 128 ? 4080 : 0;
  }
}

std::int32_t ColourConverter::ConvertRow(const std::uint8_t* rgb, const std::uint8_t* alpha,
                                         const std::uint8_t* special, int count, PlaneRow& row, int first,
                                         int rowNumber, bool simple, const InkGenerator* inks, int worker) const {
  const int n = lut_ ? lut_->channels() : 0;
  if (rgb == nullptr || count < 0 || first < 0 || first + count > row.samples || row.planes < std::max(n, 4))
    return Code(ColourCode::ConvertInvalid);
  const bool table = !simple && !(!white_ && grey_);
  if (!simple && (!lut_ || !lut_->grid())) {
    for (int p = 0; p < row.planes; ++p) std::memset(row.plane[p], 0, sizeof(std::uint16_t) * row.samples);
    return Code(ColourCode::RowInvalidLut);
  }
  // Every plane is cleared over the whole row, except what the table path writes afresh.
  for (int p = 0; p < row.planes; ++p) {
    if (table && p < n) {
      std::memset(row.plane[p], 0, sizeof(std::uint16_t) * first);
      std::memset(row.plane[p] + first + count, 0, sizeof(std::uint16_t) * (row.samples - first - count));
    } else {
      std::memset(row.plane[p], 0, sizeof(std::uint16_t) * row.samples);
    }
  }
  // The row goes through the table and the ink stage a stretch at a time, so that the planes of
  // a stretch stay in the first-level cache between the two. Both work pixel by pixel.
  constexpr int kStretch = 512;
  for (int from = 0; from == 0 || from < count; from += kStretch) {
    const int len = std::min(kStretch, count - from);
    const std::uint8_t* px = rgb + 3 * static_cast<std::size_t>(from);
    const int at = first + from;
    if (simple)
      SimpleRow(px, len, row, at);
    else if (!table)
      GreyRow(px, len, row, at);
    else
      TableRow(px, len, row, at);
    if (special != nullptr && row.planes > 5)
      for (int x = 0; x < len; ++x) {
        row.plane[4][at + x] = static_cast<std::uint16_t>(special[2 * (from + x)] * 16);
        row.plane[5][at + x] = static_cast<std::uint16_t>(special[2 * (from + x) + 1] * 16);
      }
    if (inks == nullptr) continue;
    const std::uint8_t* mask = alpha ? alpha + from : nullptr;
    const std::int32_t rc = white_ ? inks->GenerateInksWhite(px, row, at, len, mask, simple, worker, from)
                                   : inks->GenerateInks(row, at, len, mask, simple);
    if (rc != 0) return rc;
  }
  return 0;
}

}  // namespace kq::raster
