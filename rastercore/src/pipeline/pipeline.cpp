#include "pipeline/pipeline.h"

#include <algorithm>
#include <cstddef>
#include <new>

#include "codes.h"
#include "colour/colour_stage.h"
#include "rowsender.h"

namespace kq::raster {

namespace {

// Output rows of input row i within the band.
int OutputsOfRow(int yCode, int i) {
  if (yCode == 0) return 1;
  if (yCode == 4) return 1 + (i & 1);
  return 2;
}

}  // namespace

BandPipeline::BandPipeline(const PipelineSetup& setup) : setup_(setup) {}

Result<std::unique_ptr<BandPipeline>> BandPipeline::Create(const PipelineSetup& setup) {
  using R = Result<std::unique_ptr<BandPipeline>>;
  if (setup.width <= 0 || setup.outputWidth < setup.width || setup.totalPlanes < setup.colourPlanes ||
      setup.halftoneRowBytes <= 0)
    return PipelineCode::NoMemory;
  std::unique_ptr<BandPipeline> p(new (std::nothrow) BandPipeline(setup));
  if (!p) return PipelineCode::NoMemory;
  QDImgProcessParam& param = p->setup_.param;
  const QDPlatenParam& platen = p->setup_.platen;
  p->colourPrinted_ = platen.InkSet != 1;
  p->whitePrinted_ = param.WhiteInkUsed != 0;
  p->specialInks_ = platen.SpecialInkSet == 1 || platen.SpecialInkSet == 2;
  // Grey input under white: the ink and colour stages work with the white-under-CMY setting.
  if (param.WhiteInkUsed != 0 && param.InkSetCode == 3) {
    p->grey_ = true;
    param.InkSetCode = 1;
  }
  p->rowExpansion_ = param.ResolutionYCode == 0 ? 2 : (param.ResolutionYCode == 4 ? 3 : 4);

  auto inks = OpenInkGenerator(param, setup.colourPlanes, setup.outputWidth);
  if (!inks.ok()) return R::FromCode(inks.code());
  p->inks_ = std::move(inks.value());

  // A negative radius cuts nothing on its side.
  const int cx = std::max(param.ChokeX, 0);
  const int cy = std::max(param.ChokeY, 0);
  if (param.WhiteInkUsed != 0 && (cx > 0 || cy > 0)) {
    if (cx > kMaxChoke || cy > kMaxChoke) return PipelineCode::NoRing;
    p->m_ = std::max(cx, cy);
    p->ringSize_ = 2 * p->m_ + 1;
    p->readIndex_ = -(p->m_ + 1);
    p->rowsToDrain_ = p->m_;
  }

  auto halftoner = OpenHalftoner(param.HalftoneType, param.ResolutionXCode, param.PlaneFileEnabled, setup.outputWidth,
                                 setup.totalPlanes, setup.colourPlanes, param.EdParamFileEnabled, param.EdParamFilePath,
                                 setup.groupCount, setup.groups);
  if (!halftoner.ok()) return R::FromCode(halftoner.code());
  p->halftoner_ = std::move(halftoner.value());

  p->ring_ = RowSet::Create(p->ringSize_, setup.outputWidth, setup.totalPlanes, setup.colourPlanes, true);
  if (!p->ring_) return PipelineCode::NoRing;
  p->oneRow_ = RowSet::Create(1, setup.halftoneRowBytes, setup.totalPlanes, setup.colourPlanes, false);
  if (!p->oneRow_) return PipelineCode::NoMemory;
  auto colour = OpenColourConverter(param, platen, setup.totalPlanes);
  if (!colour.ok()) return R::FromCode(colour.code());
  p->colour_ = std::move(colour.value());
  for (auto& s : p->scratch_) s = ColourScratch::Make(p->inks_.get());
  try {
    p->cutter_ = MakeOutlineCutter(param, setup.outputWidth);
    if (p->grey_)
      for (auto& g : p->greyRows_) g.assign(static_cast<std::size_t>(setup.width) * 3, 0);
  } catch (const std::bad_alloc&) {
    return PipelineCode::NoMemory;
  }
  return p;
}

Status BandPipeline::Release() {
  FirstFailure f;
  if (halftoner_) f.Note(CloseHalftoner(std::move(halftoner_)));
  for (auto& s : scratch_) s.reset();
  inks_.reset();
  colour_.reset();
  return f.result();
}

Status BandPipeline::ColourQuarter(int worker, const std::uint8_t* bits, const std::uint8_t* mask,
                                   const std::uint8_t* special, int y, int from, int to, RowSet& out) {
  const int w = setup_.width;
  const std::size_t rowBytes = static_cast<std::size_t>(w) * 3;
  for (int r = from; r < to; ++r) {
    const std::uint8_t* rgb = bits + static_cast<std::size_t>(r) * rowBytes;
    Status s = FilterColourRow(inks_.get(), worker, rgb, w);
    if (!s.ok()) return s;
    if (grey_) {
      std::uint8_t* g = greyRows_[worker].data();
      for (int x = 0; x < w; ++x) {
        const std::uint8_t* px = rgb + static_cast<std::ptrdiff_t>(3 * x);
        std::uint8_t* gx = g + static_cast<std::ptrdiff_t>(3 * x);
        gx[0] = gx[1] = gx[2] = static_cast<std::uint8_t>((3 * px[0] + 6 * px[1] + px[2]) / 10);
      }
      rgb = g;
    }
    RasterRow& row = out.row(r);
    row.blank = false;
    row.notToBeSent = false;
    s = ConvertColourRow(colour_.get(), rgb, mask ? mask + static_cast<std::size_t>(r) * w : nullptr,
                         special ? special + static_cast<std::size_t>(r) * w * 2 : nullptr, w, row, 0, y + r, 0,
                         inks_.get(), worker, scratch_[worker].get());
    if (!s.ok()) return s;
  }
  return Status::Ok();
}

Status BandPipeline::ColourStage(const std::uint8_t* bits, const std::uint8_t* mask, const std::uint8_t* special, int y,
                                 int rows, RowSet& out) {
  if (rows < 0 || rows > out.rowCount()) return PipelineCode::InvalidPipeline;
  if (bits == nullptr) {
    for (int r = 0; r < rows; ++r) {
      out.row(r).blank = true;
      out.row(r).notToBeSent = false;
    }
    return Status::Ok();
  }
  const int n = rows;
  return ForkJoin(
      kColourWorkers, threads_,
      [&](int worker) {
        const int from = worker * n / 4;
        const int to = (worker + 1) * n / 4;
        return ColourQuarter(worker, bits, mask, special, y, from, to, out);
      },
      {}, {}, &colourHomes_);
}

int BandPipeline::AdvanceRead() {
  ++readIndex_;
  if (readIndex_ == ringSize_) readIndex_ = 0;
  return readIndex_;
}

Status BandPipeline::OutlineRow(RowSet& in, RowSet& out, int i, Status* copied) {
  RasterRow& w = ring_->row(writeIndex_);
  RasterRow& input = in.row(i);
  if (input.blank) {
    w.blank = true;
    cutter_->PushRow(nullptr);
  } else {
    // The colour stage writes every plane of its rows afresh, so the input row's data moves
    // into the ring uncopied.
    Status s = w.TakeFrom(input);
    if (!s.ok()) return s;
    w.blank = false;
    cutter_->PushRow(&w);
  }
  writeIndex_ = (writeIndex_ + 1) % ringSize_;
  const int read = AdvanceRead();
  RasterRow& o = out.row(i);
  if (read < 0) {
    o.blank = true;
    o.notToBeSent = true;
    return Status::Ok();
  }
  RasterRow& leaving = ring_->row(read);
  cutter_->Flush(leaving);
  // The slot is written afresh (or marked blank) before it leaves the ring again, so its data
  // moves out uncopied.
  *copied = o.TakeFrom(leaving);
  o.notToBeSent = false;
  return Status::Ok();
}

Status BandPipeline::OutlineStage(RowSet& in, RowSet& out, int rows) {
  if (rows < 0 || rows > in.rowCount() || rows > out.rowCount()) return PipelineCode::InvalidPipeline;
  Status last;
  for (int i = 0; i < rows; ++i) {
    const Status s = OutlineRow(in, out, i, &last);
    if (!s.ok()) return s;
  }
  return last;
}

Status BandPipeline::HalftoneRows(const RowSet& in, RowSet& out, int from, int to, int first, int last, int* k,
                                  RowGate* done, RowGate* published) {
  const int yCode = setup_.param.ResolutionYCode;
  Status result;
  for (int i = from; i < to && result.ok(); ++i) {
    // Input row i may be read once the outline stage has published it.
    if (published != nullptr && !published->WaitFor(i)) return result;
    for (int t = OutputsOfRow(yCode, i); t > 0 && result.ok(); --t) {
      result = HalftoneRow(halftoner_.get(), in.row(i), out.row((*k)++), first, last);
      // Output row k - 1 of these channels is finished (a failed row is never handed over).
      if (result.ok()) done->Publish(*k);
    }
  }
  return result;
}

Status BandPipeline::HalftoneStage(const RowSet& in, RowSet& out, int rows, const RowReady& ready) {
  return Halftone(in, out, rows, ready, nullptr, nullptr, nullptr);
}

Status BandPipeline::OutlineAndHalftoneStage(RowSet& colour, RowSet& outline, RowSet& out, int rows,
                                             const RowReady& ready) {
  if (rows < 0 || rows > colour.rowCount() || rows > outline.rowCount()) return PipelineCode::InvalidPipeline;
  if (rows * rowExpansion_ / 2 > out.rowCount()) {
    const Status s = OutlineStage(colour, outline, rows);
    return s.ok() ? Status(PipelineCode::InvalidPipeline) : s;
  }
  return Halftone(outline, out, rows, ready, &colour, &outline, nullptr);
}

Status BandPipeline::BandStages(const std::uint8_t* bits, const std::uint8_t* mask, const std::uint8_t* special, int y,
                                int rows, RowSet& colour, RowSet& outline, RowSet& out, const RowReady& ready) {
  // A blank band has no colour work, and with threading off every share runs after the one
  // before: the stages one after the other.
  if (bits == nullptr || !threads_.threaded || rows < 0 || rows > colour.rowCount() || rows > outline.rowCount() ||
      rows * rowExpansion_ / 2 > out.rowCount()) {
    const Status s = ColourStage(bits, mask, special, y, rows, colour);
    return s.ok() ? OutlineAndHalftoneStage(colour, outline, out, rows, ready) : s;
  }
  const ColourInput fresh{bits, mask, special, y};
  return Halftone(outline, out, rows, ready, &colour, &outline, &fresh);
}

Status BandPipeline::Halftone(const RowSet& in, RowSet& out, int rows, const RowReady& ready, RowSet* colour,
                              RowSet* cutInto, const ColourInput* fresh) {
  if (rows < 0 || rows > in.rowCount() || rows * rowExpansion_ / 2 > out.rowCount())
    return PipelineCode::InvalidPipeline;
  struct Range {
    int first, last;
  };
  // Share 0, the caller's: the white channel (an empty range without white, which still passes
  // the row flags on). With fresh colour, shares 1 .. 3 convert the band's other quarters. Then
  // one share per colour channel pair.
  const int colourShares = fresh != nullptr ? kColourWorkers - 1 : 0;
  const int firstPair = 1 + colourShares;
  Range ranges[kMaxShares];
  int shares = 0;
  if (whitePrinted_)
    ranges[shares++] = {setup_.colourPlanes, setup_.totalPlanes - 1};
  else
    ranges[shares++] = {setup_.colourPlanes, setup_.colourPlanes - 1};
  shares += colourShares;
  if (colourPrinted_) {
    ranges[shares++] = {0, 1};
    ranges[shares++] = {2, 3};
    if (specialInks_) ranges[shares++] = {4, 5};
  }
  const int yCode = setup_.param.ResolutionYCode;
  int total = 0;
  for (int i = 0; i < rows; ++i) total += OutputsOfRow(yCode, i);
  // The colour quarters: rows [q n/4, (q + 1) n/4), each publishing the rows it has converted,
  // counted from the quarter's first row, and stopping at its first failure.
  auto quarterStart = [&](int q) { return q * rows / kColourWorkers; };
  RowGate converted[kColourWorkers];
  Status colourResult[kColourWorkers];
  auto convertRow = [&](int q, int r) {
    return ColourQuarter(q, fresh->bits, fresh->mask, fresh->special, fresh->y, r, r + 1, *colour);
  };
  auto convertQuarter = [&](int q) {
    for (int r = quarterStart(q); r < quarterStart(q + 1); ++r) {
      colourResult[q] = convertRow(q, r);
      if (!colourResult[q].ok()) break;
      converted[q].Publish(r - quarterStart(q) + 1);
    }
    converted[q].Stop();
    return colourResult[q];
  };
  // With a colour set, the caller first cuts its rows into `in` (cutInto), publishing each one.
  // With fresh colour it converts its own quarter as it goes and cuts each later row once its
  // quarter has converted it.
  RowGate published;
  Status outlined;
  bool outlineDone = colour == nullptr;
  // The caller's own channels: input rows before whiteNext are halftoned, into output rows
  // before whiteK. With fresh colour the caller halftones cut rows while it waits for a quarter.
  RowGate done[kMaxShares];
  Status white;
  int whiteNext = 0, whiteK = 0;
  auto whiteRows = [&](int to) {
    if (white.ok() && whiteNext < to)
      white = HalftoneRows(in, out, whiteNext, to, ranges[0].first, ranges[0].last, &whiteK, &done[0], nullptr);
    whiteNext = to;
  };
  auto cut = [&] {
    if (outlineDone) return;
    outlineDone = true;
    Status last;
    int q = 0;
    for (int i = 0; i < rows; ++i) {
      if (fresh != nullptr) {
        while (i >= quarterStart(q + 1)) ++q;
        if (q == 0) {
          colourResult[0] = convertRow(0, i);
          if (!colourResult[0].ok()) {
            outlined = colourResult[0];
            break;
          }
        } else {
          const int need = i - quarterStart(q);
          // Until the quarter has converted this row, the caller halftones its own channels
          // of the rows it has cut already.
          while (converted[q].Count() <= need && whiteNext < i && white.ok()) whiteRows(whiteNext + 1);
          if (!converted[q].WaitFor(need)) {
            outlined = colourResult[q];  // a quarter stops early only at its failure
            break;
          }
        }
      }
      const Status s = OutlineRow(*colour, *cutInto, i, &last);
      if (!s.ok()) {
        outlined = s;
        break;
      }
      published.Publish(i + 1);
    }
    if (outlined.ok()) outlined = last;
    published.Stop();
  };
  RowGate* gate = colour != nullptr ? &published : nullptr;
  // done[s]: rows finished by share s; a share that stops early leaves its count below the total.
  Status handed;
  // On the caller once its own share is done (and has not failed). A share fails only on rows
  // that are not sample rows, which the pipeline's own sets never are.
  auto handOver = [&] {
    if (!ready || done[0].Count() != total) return;
    for (int k = 0; k < total && handed.ok(); ++k) {
      for (int s = firstPair; s < shares; ++s)
        if (!done[s].WaitFor(k)) return;
      handed = ready(k);
    }
  };
  // A share that could not start leaves the caller's share unrun: the pair shares wait for rows
  // the caller would have cut, so the cut runs anyway, or with fresh colour (whose first quarter
  // is the caller's) the pair shares are told that no row comes.
  auto callerSkipped = [&] {
    if (fresh != nullptr)
      published.Stop();
    else
      cut();
  };
  const Status stage = ForkJoin(
      shares, threads_,
      [&](int share) {
        if (share >= 1 && share < firstPair) return convertQuarter(share);
        Status s;
        if (share == 0) {
          cut();
          if (!outlined.ok()) {
            s = outlined;
          } else {
            whiteRows(rows);
            s = white;
          }
        } else {
          int k = 0;
          s = HalftoneRows(in, out, 0, rows, ranges[share].first, ranges[share].last, &k, &done[share], gate);
        }
        done[share].Stop();
        return s;
      },
      handOver, callerSkipped, fresh != nullptr ? &bandHomes_ : &halftoneHomes_);
  // The colour stage's result comes first, then the outline stage's, as when the stages run one
  // after the other.
  if (fresh != nullptr) {
    FirstFailure first;
    for (const Status& s : colourResult) first.Note(s);
    if (!first.result().ok()) return first.result();
  }
  if (!outlined.ok()) return outlined;
  return stage.ok() ? handed : stage;
}

Status BandPipeline::Drain(std::span<RasterRowSender* const> senders, std::int32_t diagnosticRowFlag) {
  // Without a choke nothing is held back, and that is not a failure.
  const int left = rowsToDrain_;
  rowsToDrain_ = 0;
  const int yCode = setup_.param.ResolutionYCode;
  RasterRow& one = oneRow();
  for (int k = 0; k < left; ++k) {
    // Below the page every pixel is blank: all white near the bottom is cut.
    cutter_->PushRow(nullptr);
    const int read = AdvanceRead();
    if (read < 0) continue;
    RasterRow& leaving = ring_->row(read);
    cutter_->Flush(leaving);
    const int times = yCode == 0 ? 1 : (yCode == 4 ? 1 + (k % 2) : 2);
    for (int t = 0; t < times; ++t) {
      Status s = HalftoneRowSplit(halftoner_.get(), leaving, one, 0, setup_.totalPlanes - 1);
      if (!s.ok()) return s;
      for (RasterRowSender* sender : senders) {
        if (!sender) continue;
        s = sender->SendRow(one, diagnosticRowFlag);
        if (!s.ok()) return s;
      }
    }
  }
  return Status::Ok();
}

Status BandPipeline::PushPlaneRow(const std::uint8_t* fileRow, int rowBytes) {
  if (rowBytes < 0) return PipelineCode::PushInvalid;
  RasterRow& first = ring_->row(0);
  Status s =
      FillColourRowFromPlaneFile(inks_.get(), fileRow, std::min(rowBytes / 4, first.samplesPerPlane()), first, 0);
  if (!s.ok()) return PipelineCode::PushInvalid;
  return HalftoneRowSplit(halftoner_.get(), first, oneRow(), 0, setup_.totalPlanes - 1);
}

}  // namespace kq::raster
