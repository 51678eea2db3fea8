// The image-processing handle of one page: the block copies, the print mode, the stream
// writers, the row senders and the band buffers, and the per-page calling order of the exports.
#pragma once

#include <cstdint>
#include <memory>

#include "handle.h"
#include "jobsetup.h"
#include "rastercore/rastercore.h"
#include "result.h"

namespace kq::raster {

class RasterRow;

enum class BandKind { Rgb24, Rgba32, Rgba32Special };

struct BandInput {
  const std::uint8_t* bits;
  const std::uint8_t* specialPlane;
  const BITMAPINFOHEADER* header;
  std::int32_t y;
  std::int32_t diagnosticRowFlag;
  std::int32_t diagnosticColourValue;
  BandKind kind;
};

// The planes of the page's rows and the bytes of one halftoned plane row.
struct PageShape {
  int totalPlanes;
  int colourPlanes;
  int rowBytes;
};

class Page {
 public:
  // Opens the page from the caller's blocks (copied). The page start is written through the
  // callback before this returns. On failure everything made is released.
  static Result<Page*> Open(const QDPlatenParam* platen, const QDImgProcessParam* param, std::int32_t width,
                            void* context, WriteCallback callback);
  // Opens a page whose rows come already halftoned: one group on stream 0, no band pipeline.
  // The page start is written before this returns.
  static Result<Page*> OpenHalftoned(const QDPlatenParam& platen, const QDImgProcessParam& param, std::int32_t width,
                                     const GroupRecord& group, void* context, WriteCallback callback);
  // Writes the end command and the final padding (unless a band failed) and releases the page.
  static Status Close(Page* page);
  // Releases the page with nothing more written.
  static void Discard(Page* page);

  // A halftoned row of a page opened by OpenHalftoned, through the group's sender; a failure
  // latches the page's error.
  Status SendHalftonedRow(RasterRow& row);
  PageShape Shape() const;
  // Rows y .. y + rows - 1 of the page in 24-bit colour, for the thumbnail (when the layout has one).
  void SampleThumbnail(const std::uint8_t* rgb, std::int32_t y, std::int32_t rows);

  Status Band(const BandInput& band);
  Status EndPage(std::int32_t diagnosticRowFlag);

  struct State;
  State& state() { return *state_; }

 private:
  explicit Page(std::unique_ptr<State> state);
  Status BandWork(const BandInput& band);
  ~Page();
  std::unique_ptr<State> state_;
};

class BandPipeline;
// The page's band pipeline (tests pick its thread policy through it).
BandPipeline* PipelineOf(Page& page);

// The trans-file writer on a page's job stream.
Result<void*> OpenTransFileWriter(Page& page, std::int32_t width, std::int32_t resolutionCode, std::int32_t platenCode);
Status MakeTransFileRows(void* writer, const std::uint8_t* bits, const BITMAPINFOHEADER* header, std::int32_t y);
Status CloseTransFileWriter(void* writer);

}  // namespace kq::raster
