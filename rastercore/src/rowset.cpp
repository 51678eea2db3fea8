/*
 * Holds halftone or wider samples for a batch of rows and moves them between rows of equal shape.
 * Each row keeps its planes in one zero-filled block, in either the 16-bit or the 8-bit vector,
 * and the other stays empty. A blank flag stands in for the samples, so transfers of blank rows
 * touch no data.
 */
#include "rowset.h"

#include <algorithm>
#include <new>
#include <stdexcept>

#include "codes.h"

namespace kq::raster {

RasterRow::RasterRow(int planes, int colourPlanes, int samplesPerPlane, bool wide)
    : planes_(planes), colourPlanes_(colourPlanes), samples_(samplesPerPlane), wide_(wide) {
  const std::size_t n = static_cast<std::size_t>(planes) * static_cast<std::size_t>(samplesPerPlane);
  if (wide)
    wideData_.assign(n, 0);
  else
    byteData_.assign(n, 0);
}

void RasterRow::Clear() {
  std::fill(wideData_.begin(), wideData_.end(), std::uint16_t{0});
  std::fill(byteData_.begin(), byteData_.end(), std::uint8_t{0});
  // A cleared row is all zeros yet not flagged blank.
  blank = false;
  notToBeSent = false;
}

Status RasterRow::CopyFrom(const RasterRow& source) {
  if (!SameShape(source)) return RowCode::RowShapeMismatch;
  // When the source is blank the old samples stay here, so blank must be tested before they are
  // read.
  blank = source.blank;
  if (!source.blank) {
    wideData_ = source.wideData_;
    byteData_ = source.byteData_;
  }
  return Status::Ok();
}

Status RasterRow::TakeFrom(RasterRow& source) {
  if (!SameShape(source)) return RowCode::RowShapeMismatch;
  blank = source.blank;
  if (!source.blank) {
    // Swapping avoids a copy and leaves this row's former samples in the source.
    wideData_.swap(source.wideData_);
    byteData_.swap(source.byteData_);
  }
  return Status::Ok();
}

std::unique_ptr<RowSet> RowSet::Create(int rows, int samplesPerPlane, int planes, int colourPlanes, bool wide) {
  if (rows < 0 || samplesPerPlane < 0 || planes < 0 || colourPlanes < 0 || colourPlanes > planes) return nullptr;
  try {
    std::unique_ptr<RowSet> set(new RowSet());
    set->rows_.reserve(static_cast<std::size_t>(rows));
    for (int i = 0; i < rows; ++i) set->rows_.emplace_back(planes, colourPlanes, samplesPerPlane, wide);
    return set;
  } catch (const std::bad_alloc&) {
    return nullptr;
  } catch (const std::length_error&) {
    return nullptr;
  }
}

void RowSet::Clear() {
  for (RasterRow& r : rows_) r.Clear();
}

// The bounds are tested by subtraction, since from + count could overflow.
Status RowSet::CopyRows(const RowSet& source, int from, int to, int count) {
  if (count < 0 || from < 0 || to < 0 || from > source.rowCount() - count || to > rowCount() - count)
    return RowCode::RowShapeMismatch;
  Status last;
  for (int i = 0; i < count; ++i) last = row(to + i).CopyFrom(source.row(from + i));
  return last;
}

}  // namespace kq::raster
