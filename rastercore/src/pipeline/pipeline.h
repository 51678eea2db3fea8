// The band pipeline of one page: the colour stage (RGB to 16-bit ink planes, four row quarters
// on the caller and three started threads), the outline stage (white outline cut through a ring
// of rows that delays the output by the choke radius, on the caller) and the halftone stage
// (16-bit planes to dots, one started thread per colour channel pair and the white channel on
// the caller). At the page end the drain pushes out the rows still held in the ring.
//
// Threads: every stage call starts and joins its own threads (ForkJoin); the row senders and the
// output callback are only ever called by the caller of Drain, on its own thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "colour/colour_converter.h"
#include "colour/ink_generator.h"
#include "halftone/halftoner.h"
#include "jobsetup.h"
#include "pipeline/forkjoin.h"
#include "pipeline/outline.h"
#include "pipeline/rowgate.h"
#include "rastercore/rastercore.h"
#include "result.h"
#include "rowset.h"

namespace kq::raster {

class RasterRowSender;

struct PipelineSetup {
  QDImgProcessParam param{};
  QDPlatenParam platen{};
  int totalPlanes = 4;
  int colourPlanes = 4;
  int width = 0;        // page width: samples of a colour-stage row
  int outputWidth = 0;  // samples of a ring row
  int halftoneRowBytes = 0;
  int groupCount = 0;
  const GroupRecord* groups = nullptr;
};

// A choke radius above this cannot be held in a ring.
constexpr int kMaxChoke = 4096;

class BandPipeline {
 public:
  // -47 no memory, -46 no ring, or the code of the ink generator, halftoner or colour stage.
  static Result<std::unique_ptr<BandPipeline>> Create(const PipelineSetup& setup);
  BandPipeline(const BandPipeline&) = delete;
  BandPipeline& operator=(const BandPipeline&) = delete;

  // Colour stage: rows of width x 3 bytes (null: a blank band), an optional mask of width bytes
  // a row, an optional special plane of width x 2 bytes a row. The first failing row of any
  // quarter is returned.
  Status ColourStage(const std::uint8_t* bits, const std::uint8_t* mask, const std::uint8_t* special, int y, int rows,
                     RowSet& out);
  // Outline stage: output row i is the page's input row i - m, cut with m rows of look-ahead;
  // the first m rows of the page come out as lag rows (not to be sent). The plane data of the
  // input rows is exchanged with the ring's, not copied: the input set holds no useful data
  // afterwards until the colour stage writes it again.
  Status OutlineStage(RowSet& in, RowSet& out, int rows);
  // Halftone stage: rows x RowExpansion / 2 halftoned rows. With `ready`, the calling thread,
  // once its own channels are done, hands every output row k in order to ready(k) as soon as
  // all channels of that row are halftoned, while the started threads go on with later rows;
  // the hand-over stops at the first failure of ready, which is returned when the stage itself
  // did not fail. All threads are joined before the call returns.
  using RowReady = std::function<Status(int k)>;
  Status HalftoneStage(const RowSet& in, RowSet& out, int rows, const RowReady& ready = {});
  // The outline stage (colour -> outline) and then the halftone stage (outline -> halftone) in
  // one call, with the same rows and results as the two calls one after the other: the calling
  // thread cuts the rows while the started threads halftone their channel pairs of each row as
  // soon as it has left the ring (the cut changes only the white plane, which is the calling
  // thread's own channel). The first failure of the outline stage is returned before anything
  // of the halftone stage.
  Status OutlineAndHalftoneStage(RowSet& colour, RowSet& outline, RowSet& out, int rows, const RowReady& ready = {});
  // The three stages of one band in one call, with the same rows and results as ColourStage
  // and then OutlineAndHalftoneStage: the colour quarters' threads convert their rows while the
  // calling thread converts its own quarter and cuts each row as soon as it is converted, and
  // the channel pairs' threads halftone each row as soon as it is cut. A colour failure comes
  // first (the band's rows are then neither halftoned nor handed over), then the outline
  // stage's, then the halftone stage's.
  Status BandStages(const std::uint8_t* bits, const std::uint8_t* mask, const std::uint8_t* special, int y, int rows,
                    RowSet& colour, RowSet& outline, RowSet& out, const RowReady& ready = {});
  // Page end: the rows still in the ring, cut, halftoned and sent through every sender in order.
  Status Drain(std::span<RasterRowSender* const> senders, std::int32_t diagnosticRowFlag);
  // Developer replay: a plane-file row (or none) turned into an ink row and halftoned into the
  // one-row set, which the caller sends.
  Status PushPlaneRow(const std::uint8_t* fileRow, int rowBytes);

  RasterRow& oneRow() { return oneRow_->row(0); }
  // Output rows per input row, in halves.
  int rowExpansion() const { return rowExpansion_; }
  int choke() const { return m_; }
  void SetThreadPolicy(const ThreadPolicy& policy) { threads_ = policy; }
  const ThreadPolicy& threadPolicy() const { return threads_; }
  // The first failure of the halftoner and ink-generator releases.
  Status Release();

 private:
  explicit BandPipeline(const PipelineSetup& setup);
  Status ColourQuarter(int worker, const std::uint8_t* bits, const std::uint8_t* mask, const std::uint8_t* special,
                       int y, int from, int to, RowSet& out);
  // One row through the ring: a failed move into the ring is returned; *copied takes the
  // result of the row copy out of the ring when a row leaves it.
  Status OutlineRow(RowSet& in, RowSet& out, int i, Status* copied);
  // A share's channels of input rows [from, to), into output rows from *k on (*k moves on);
  // `done` publishes the output rows made, `published` (when given) holds back input rows until
  // the outline stage has let them out.
  Status HalftoneRows(const RowSet& in, RowSet& out, int from, int to, int first, int last, int* k, RowGate* done,
                      RowGate* published);
  // The halftone stage; with colour (and cutInto, the same set as in), the outline stage first
  // on the caller's share.
  // A band's RGB input, for the colour quarters inside the halftone stage's call.
  struct ColourInput {
    const std::uint8_t* bits;
    const std::uint8_t* mask;
    const std::uint8_t* special;
    int y;
  };
  // With `fresh`, the colour stage too: its quarters convert `colour` while the caller cuts.
  Status Halftone(const RowSet& in, RowSet& out, int rows, const RowReady& ready, RowSet* colour, RowSet* cutInto,
                  const ColourInput* fresh);
  int AdvanceRead();

  PipelineSetup setup_;
  std::unique_ptr<InkGenerator> inks_;
  std::unique_ptr<ColourConverter> colour_;
  std::unique_ptr<ColourScratch> scratch_[kColourWorkers];  // each colour worker its own memo
  std::unique_ptr<Halftoner> halftoner_;
  std::unique_ptr<CutWhiteOutline2> cutter_;
  std::unique_ptr<RowSet> ring_;
  std::unique_ptr<RowSet> oneRow_;
  std::vector<std::uint8_t> greyRows_[kColourWorkers];
  int m_ = 0;
  int ringSize_ = 1;
  int writeIndex_ = 0;
  int readIndex_ = 0;
  int rowsToDrain_ = 0;
  int rowExpansion_ = 4;
  bool grey_ = false;
  bool colourPrinted_ = true;
  bool whitePrinted_ = false;
  bool specialInks_ = false;
  ThreadPolicy threads_;
  // Where each stage's started shares ran in the band before (read and written by the caller's
  // thread between its joins).
  ShareHomes colourHomes_;
  ShareHomes halftoneHomes_;
  ShareHomes bandHomes_;
};

}  // namespace kq::raster
