// The row container of the band pipeline: a fixed number of rows, each holding one buffer per
// ink plane (16-bit samples for the colour and outline stages, bytes for halftoned rows).
//
// Planes stand in the order K, Y, C, M, first special ink, second special ink (with special
// inks), white (with white ink). A set is created at its final size and never grows; rows of
// one set all have the same shape, so disjoint rows or planes can be written by different
// threads without locks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "result.h"

namespace kq::raster {

class RasterRow {
 public:
  RasterRow(int planes, int colourPlanes, int samplesPerPlane, bool wide);

  int planes() const { return planes_; }
  int colourPlanes() const { return colourPlanes_; }
  // Samples (16-bit rows) or bytes (8-bit rows) of one plane row.
  int samplesPerPlane() const { return samples_; }
  bool wide() const { return wide_; }

  // The row has no content at all.
  bool blank = false;
  // A lag row of the outline stage: it holds nothing to send.
  bool notToBeSent = false;

  // Plane p of a 16-bit row, samplesPerPlane() samples. Only for wide rows.
  std::uint16_t* Samples(int plane) { return wideData_.data() + static_cast<std::size_t>(plane) * samples_; }
  const std::uint16_t* Samples(int plane) const {
    return wideData_.data() + static_cast<std::size_t>(plane) * samples_;
  }
  // Plane p of an 8-bit row, samplesPerPlane() bytes. Only for byte rows.
  std::uint8_t* Bytes(int plane) { return byteData_.data() + static_cast<std::size_t>(plane) * samples_; }
  const std::uint8_t* Bytes(int plane) const { return byteData_.data() + static_cast<std::size_t>(plane) * samples_; }

  bool SameShape(const RasterRow& other) const {
    return planes_ == other.planes_ && colourPlanes_ == other.colourPlanes_ && samples_ == other.samples_ &&
           wide_ == other.wide_;
  }
  // Zeroes every plane and clears both flags.
  void Clear();
  // Copies another row of the same shape: the blank flag always, the plane data only when the
  // source is not blank.
  Status CopyFrom(const RasterRow& source);
  // As CopyFrom, but the plane data is exchanged rather than copied: the source is left with
  // this row's former data, for a source whose data is no longer needed.
  Status TakeFrom(RasterRow& source);

 private:
  int planes_;
  int colourPlanes_;
  int samples_;
  bool wide_;
  std::vector<std::uint16_t> wideData_;
  std::vector<std::uint8_t> byteData_;
};

class RowSet {
 public:
  // A zeroed set, or none when memory runs out (nothing is kept then).
  static std::unique_ptr<RowSet> Create(int rows, int samplesPerPlane, int planes, int colourPlanes, bool wide);

  int rowCount() const { return static_cast<int>(rows_.size()); }
  RasterRow& row(int i) { return rows_[static_cast<std::size_t>(i)]; }
  const RasterRow& row(int i) const { return rows_[static_cast<std::size_t>(i)]; }

  // Zeroes every plane of every row and clears the flags.
  void Clear();
  // Copies count rows from source (starting at from) to this set (starting at to); the last
  // row copy's result is returned. Rows outside either set fail with RowShapeMismatch.
  Status CopyRows(const RowSet& source, int from, int to, int count);

 private:
  RowSet() = default;
  std::vector<RasterRow> rows_;
};

}  // namespace kq::raster
