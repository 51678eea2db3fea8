// A page of rows that the caller has halftoned itself, for print jobs made ahead of printing
// (the maintenance tool's check patterns, whose dots are drawn one by one). The page is written
// as a page of the exports is, from the page start to the final padding, through the caller's
// WriteCallback on stream 0; only its rows skip the colour, outline and halftone stages and go
// to the raster row sender as they are.
//
// A C++ interface of the static library (rastercore_core) for the programs of this tree; the
// shared module rastercore.so does not export it. Errors are the exports' negative codes.
#ifndef RASTERCORE_HALFTONED_PAGE_H
#define RASTERCORE_HALFTONED_PAGE_H

#include <cstdint>
#include <memory>

#include "rastercore/rastercore.h"

namespace kq::raster {

class Page;
class RasterRow;

// The page's one output group, printed in one pass: the colour planes, a white channel, or both.
struct HalftonedGroup {
  bool colour = false;
  std::int32_t whiteChannel = -1;  // the white channel index, -1 none
};

class HalftonedPage {
 public:
  // Opens the page from both blocks (copied; OutputLayout 0 or 2, the job stream only) and writes
  // its start. Null with *status negative when the blocks do not make a page or a write fails;
  // -22 for a width that is not positive or too wide, no callback, or the split layout (OutputLayout 1).
  static std::unique_ptr<HalftonedPage> Open(const QDPlatenParam& platen, const QDImgProcessParam& param,
                                             std::int32_t width, HalftonedGroup group, void* context,
                                             WriteCallback callback, std::int32_t* status);
  // A page not ended is released with nothing more written.
  ~HalftonedPage();
  HalftonedPage(const HalftonedPage&) = delete;
  HalftonedPage& operator=(const HalftonedPage&) = delete;

  // The row's planes: K, Y, C, M, the two special inks with a special ink set, white with white
  // ink; each rowBytes() bytes, HalftoneType's dots to a byte, the first dot in the top bits.
  int planes() const;
  int rowBytes() const;
  // Plane p of the row being made; every plane is zero again after each SendRow.
  std::uint8_t* Plane(int plane);
  // Sends the row, the page's next one. blank: the row has no dots at all (its planes are not
  // read). A failure ends the page's output: End then writes nothing.
  std::int32_t SendRow(bool blank);
  // Rows y .. y + rows - 1 of the page as 24-bit colour (width x 3 bytes a row), for the
  // thumbnail of OutputLayout 2; without a thumbnail, nothing.
  void SampleThumbnail(const std::uint8_t* rgb, std::int32_t y, std::int32_t rows);
  // The page end (summary, dot counts, thumbnail), the end command and the final padding; the
  // page is released afterwards, whatever the result.
  std::int32_t End();

 private:
  HalftonedPage(Page* page, std::unique_ptr<RasterRow> row);
  Page* page_;
  std::unique_ptr<RasterRow> row_;
};

}  // namespace kq::raster

#endif  // RASTERCORE_HALFTONED_PAGE_H
