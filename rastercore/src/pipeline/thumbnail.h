// The page thumbnail: a small PNG picture of what is printed on the platen. The band entry
// points sample the page's colour rows into a coarse grid over the platen; at the page end the
// grid is resampled to the thumbnail size, laid over a background that shows the ink set,
// flipped for film, encoded with libpng and written as one record on the job stream.
//
// Threads: sampling runs on the band caller's thread before the colour workers start; building
// runs on the page-end caller's thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "rastercore/rastercore.h"
#include "result.h"

namespace kq::raster {

class CommandWriter;

struct ThumbnailGeometry {
  int gridWidth = 0;
  int gridHeight = 0;
  int width = 0;  // thumbnail pixels
  int height = 0;
  int step = 1;                     // sampling step s
  std::int64_t samplesPerCell = 0;  // N
};

// The grid and thumbnail sizes for a platen; nothing usable (grid 0) for a platen too small.
ThumbnailGeometry ThumbnailGeometryFor(std::int32_t platenWidth, std::int32_t platenLength);

class PageThumbnail {
 public:
  // None when the platen gives no grid or memory runs out; the page then has no picture
  // beyond the background.
  static std::unique_ptr<PageThumbnail> Create(const QDPlatenParam& platen, const QDImgProcessParam& param,
                                               int pageWidth);

  // Adds the sampled pixels of rows y .. y + rows - 1. colour: pageWidth x 3 bytes a row, or null
  // (nothing is sampled); mask: pageWidth bytes a row or null; special: pageWidth x 2 bytes a row
  // or null.
  void SampleRows(const std::uint8_t* colour, const std::uint8_t* mask, const std::uint8_t* special, int y, int rows);

  // The PNG of the page. 0, -1 (no libpng write structure) or -2 (no info structure). Replaces
  // the sums by averages, so it is built once.
  std::int32_t BuildPng(std::vector<std::uint8_t>* png);
  // The composed RGB rows before encoding (width x height x 3 bytes); for the PNG and the tests.
  std::vector<std::uint8_t> Compose();

  const ThumbnailGeometry& geometry() const { return geo_; }
  // The cell sums (four a cell: byte 0, byte 1, byte 2, alpha), cells row by row.
  const std::vector<std::int32_t>& sums() const { return sums_; }

 private:
  PageThumbnail() = default;
  ThumbnailGeometry geo_;
  int pageWidth_ = 0;
  std::int32_t platenWidth_ = 0;
  std::int32_t platenLength_ = 0;
  std::int64_t maxRow_ = 0;
  bool flip_ = false;
  std::int32_t inkSet_ = 0;
  std::int32_t specialInkSet_ = 0;
  bool transparentOn_ = false;
  std::uint8_t transparent_[3] = {};
  std::int64_t tolerance2_ = 0;
  bool averaged_ = false;
  std::vector<std::int32_t> sums_;  // four a cell: byte 0, byte 1, byte 2, alpha
};

// Builds the PNG and writes the thumbnail record on the job stream. -489 without a writer,
// -490 when the callback fails; *recordSize is the padded record size (8 + PNG size, rounded
// up to 4). A PNG that cannot be built gives a record without payload.
Status WriteThumbnailRecord(CommandWriter* writer, PageThumbnail* thumbnail, std::uint32_t* recordSize);

}  // namespace kq::raster
