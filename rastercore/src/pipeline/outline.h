// The white outline cutter: removes white ink from every pixel within the choke ellipse
// (ChokeX, ChokeY) of any pixel without white, so the white underbase shrinks inward by the
// choke radius and never shows beyond the image. It sees the rows of the pipeline's ring in
// page order and cuts each ring row once max(ChokeX, ChokeY) further rows have been pushed.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "rastercore/rastercore.h"
#include "rowset.h"

namespace kq::raster {

class CutWhiteOutline2 {
 public:
  virtual ~CutWhiteOutline2() = default;
  // One row entering the ring, in page order; null for a blank row or a row below the page.
  virtual void PushRow(const RasterRow* row) = 0;
  // Cuts, in place, the ring row that leaves the ring after the pushes that followed it.
  virtual void Flush(RasterRow& row) = 0;
};

// The cutter does nothing: no white, or no choke.
class NullCutWhiteOutline2 final : public CutWhiteOutline2 {
 public:
  void PushRow(const RasterRow*) override {}
  void Flush(RasterRow&) override {}
};

class CutWhiteOutline2Impl final : public CutWhiteOutline2 {
 public:
  // rx, ry >= 0, not both 0; width in pixels of the ring rows.
  CutWhiteOutline2Impl(int rx, int ry, int width, bool cutWhereColour);
  void PushRow(const RasterRow* row) override;
  void Flush(RasterRow& row) override;

 private:
  struct Offset {
    int dx;
    int dy;
  };
  // The marks of page row (pushed row index + dy); dy in [-m, m].
  std::uint8_t* MarksOf(int dy);
  void Mark(const std::vector<Offset>& list, int x);

  int rx_, ry_, m_, width_;
  bool cutWhereColour_;
  std::vector<Offset> full_, right_, bottom_, corner_;
  int stride_;                        // width + 2 rx
  std::vector<std::uint8_t> marks_;   // 2m + 1 rows of stride bytes, 1 = cut
  int base_ = 0;                      // ring position of the row pushed last + m (the newest)
  std::vector<std::uint8_t> blank_;   // width + 2: byte x + 1 for page column x
  std::vector<std::uint8_t*> rowOf_;  // MarksOf(dy) + rx at entry dy + m, for the row being pushed
};

// The pipeline's cutter: the real one when white is printed with a choke, else the null one. A
// negative radius counts as 0 on its side.
std::unique_ptr<CutWhiteOutline2> MakeOutlineCutter(const QDImgProcessParam& param, int width);

}  // namespace kq::raster
