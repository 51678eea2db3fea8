#include "page.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "bytes.h"
#include "codes.h"
#include "hostinfo.h"
#include "jobsetup.h"
#include "pagesetup.h"
#include "pipeline/page_end.h"
#include "pipeline/pipeline.h"
#include "pipeline/thumbnail.h"
#include "pipeline/transfile.h"
#include "platform/host.h"
#include "platform/win.h"
#include "rowsender.h"
#include "writer.h"

namespace kq::raster {

namespace {

constexpr int kMaxStreams = 4;
// Raster records give blank space in 16-bit pixel counts, so no output row can be wider.
constexpr std::int64_t kMaxOutputWidth = 65535;
// A band taller than a page can be is refused before anything is allocated for it.
constexpr std::int32_t kMaxBandRows = 65536;

std::string PathField(const char (&field)[260]) { return std::string(field, strnlen(field, sizeof field)); }

// The page's planes by its inks: K, Y, C, M, the two special inks with a special ink set, and
// white with white ink. False for a page too wide for its raster records.
bool ShapePlanes(PageSetup& setup, std::int32_t width) {
  const bool special = setup.platen.SpecialInkSet == 1 || setup.platen.SpecialInkSet == 2;
  setup.colourPlanes = special ? 6 : 4;
  setup.totalPlanes = setup.colourPlanes + (setup.param.WhiteInkUsed != 0 ? 1 : 0);
  return static_cast<std::int64_t>(width) * (setup.param.ResolutionXCode == 3 ? 2 : 1) <= kMaxOutputWidth;
}

// Bytes of one halftoned plane row: a bit a pixel, two for the two-bit types, twice as many
// pixels at 1,200 dpi across.
int HalftoneRowBytes(const QDImgProcessParam& p, std::int32_t width) {
  std::int64_t rowBytes = (static_cast<std::int64_t>(width) + 7) / 8;
  if (p.HalftoneType == 3 || p.HalftoneType == 4 || p.HalftoneType == 5) rowBytes *= 2;
  if (p.ResolutionXCode == 3) rowBytes *= 2;
  return static_cast<int>(rowBytes);
}

}  // namespace

struct Page::State {
  PageSetup setup;
  std::int32_t width = 0;
  int groupCount = 0;
  int streamCount = 0;
  std::array<std::unique_ptr<CommandWriter>, kMaxStreams> writers;
  std::array<std::unique_ptr<RasterRowSender>, kMaxGroups> senders;
  bool errorLatched = false;
  std::uint32_t thumbnailRecordSize = 0;
  std::unique_ptr<BandPipeline> pipeline;
  std::unique_ptr<PageThumbnail> thumbnail;
  std::unique_ptr<MaskReader> maskReader;
  // Band buffers, sized for the tallest band so far.
  int allocatedRows = 0;
  std::unique_ptr<RowSet> colourOut;
  std::unique_ptr<RowSet> outlineOut;
  std::unique_ptr<RowSet> halftoneOut;
  std::vector<std::uint8_t> maskBuffer;
  std::vector<std::uint8_t> colourBuffer;
  std::vector<std::uint8_t> alphaBuffer;
  bool planeFileReplayed = false;

  Status AllocateBands(int rows);
  // The writer of every stream, the sender of every group and the thumbnail builder.
  Status MakeStreams(WriteCallback callback, void* context);
  // The page start: on the header stream of the split layout, then on each group's stream.
  Status StartStreams();

  int StreamOfGroup(int g) const { return setup.param.OutputLayout == 1 ? g + 1 : g; }
};

namespace {

// The developer replay: rows of a plane file pushed through the pipeline's last stages and
// sent by group 0, in place of any band.
constexpr int kReplayRows = 28800;

Status ReplayPlaneFile(Page::State& st) {
  const QDImgProcessParam& p = st.setup.param;
  st.planeFileReplayed = true;
  if (p.PlaneFileRowBytes <= 0 || !st.senders[0]) return PipelineCode::PushInvalid;
  std::vector<std::uint8_t> buffer;
  try {
    buffer.assign(static_cast<std::size_t>(p.PlaneFileRowBytes) * static_cast<std::size_t>(st.setup.totalPlanes), 0);
  } catch (const std::bad_alloc&) {
    return PipelineCode::NoMemory;
  }
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(
      std::fopen(kq::host::MapPath(PathField(p.PlaneFilePath)).c_str(), "rb"), &std::fclose);
  if (!file) return PipelineCode::PushInvalid;
  for (int i = 0; i < kReplayRows; ++i) {
    const bool have = i < p.PlaneFileRows && std::fread(buffer.data(), 1, buffer.size(), file.get()) == buffer.size();
    Status s = st.pipeline->PushPlaneRow(have ? buffer.data() : nullptr, p.PlaneFileRowBytes);
    if (!s.ok()) return s;
    s = st.senders[0]->SendRow(st.pipeline->oneRow(), 0);
    if (!s.ok()) return s;
  }
  return Status::Ok();
}

}  // namespace

Page::Page(std::unique_ptr<State> state) : state_(std::move(state)) {}
Page::~Page() = default;

Status Page::State::MakeStreams(WriteCallback callback, void* context) {
  const QDImgProcessParam& p = setup.param;
  for (int k = 0; k < streamCount; ++k) {
    auto w = CommandWriter::Create(callback, context, k, setup);
    if (!w.ok()) return Status::FromCode(w.code());
    writers[static_cast<std::size_t>(k)] = std::move(w.value());
  }
  for (int g = 0; g < groupCount; ++g) {
    RowSenderConfig config;
    config.group = setup.mode.groups[static_cast<std::size_t>(g)];
    config.halftoneRowBytes = setup.halftoneRowBytes;
    config.halftoneType = p.HalftoneType;
    config.compressionMode = setup.platen.CompressionMode;
    config.compressionThreshold = setup.platen.CompressionThreshold;
    config.channelMask = p.ChannelMask;
    config.dotValueMask = p.DotValueMask;
    auto s = RasterRowSender::Create(writers[static_cast<std::size_t>(StreamOfGroup(g))].get(), config);
    if (!s.ok()) return Status::FromCode(s.code());
    senders[static_cast<std::size_t>(g)] = std::move(s.value());
  }
  if (p.OutputLayout != 0) thumbnail = PageThumbnail::Create(setup.platen, p, width);
  return Status::Ok();
}

Status Page::State::StartStreams() {
  // Every stream gets its start even after one failed; the first failure is the result.
  FirstFailure status;
  if (setup.param.OutputLayout == 1) status.Note(writers[0]->PageStart(nullptr));
  for (int g = 0; g < groupCount; ++g)
    status.Note(writers[static_cast<std::size_t>(StreamOfGroup(g))]->PageStart(
        &setup.mode.groups[static_cast<std::size_t>(g)]));
  return status.result();
}

Result<Page*> Page::OpenHalftoned(const QDPlatenParam& platen, const QDImgProcessParam& param, std::int32_t width,
                                  const GroupRecord& group, void* context, WriteCallback callback) {
  if (width <= 0 || !callback || param.OutputLayout == 1) return ExportCode::BadArgument;
  std::unique_ptr<State> st(new (std::nothrow) State());
  if (!st) return ExportCode::NoMemory;
  PageSetup& setup = st->setup;
  setup.platen = platen;
  setup.param = param;
  st->width = width;
  if (!ShapePlanes(setup, width)) return ExportCode::BadArgument;
  setup.mode.groupCount = 1;
  setup.mode.groups[0] = group;
  setup.mode.tagTotal = static_cast<std::uint8_t>(group.groupTag);
  setup.setupMode = SetupMode();
  setup.halftoneRowBytes = HalftoneRowBytes(param, width);
  st->groupCount = 1;
  st->streamCount = 1;
  Status s = st->MakeStreams(callback, context);
  if (s.ok()) s = st->StartStreams();
  if (!s.ok()) return Result<Page*>::FromCode(s.code());
  Page* page = new (std::nothrow) Page(std::move(st));
  if (!page) return ExportCode::NoMemory;
  return page;
}

void Page::Discard(Page* page) {
  page->state_->errorLatched = true;
  (void)Close(page);
}

PageShape Page::Shape() const {
  const PageSetup& s = state_->setup;
  return {s.totalPlanes, s.colourPlanes, s.halftoneRowBytes};
}

Status Page::SendHalftonedRow(RasterRow& row) {
  State& st = *state_;
  Status s;
  for (int g = 0; g < st.groupCount && s.ok(); ++g) s = st.senders[static_cast<std::size_t>(g)]->SendRow(row, 0);
  if (!s.ok()) st.errorLatched = true;
  return s;
}

void Page::SampleThumbnail(const std::uint8_t* rgb, std::int32_t y, std::int32_t rows) {
  if (state_->thumbnail) state_->thumbnail->SampleRows(rgb, nullptr, nullptr, y, rows);
}

Result<Page*> Page::Open(const QDPlatenParam* platen, const QDImgProcessParam* param, std::int32_t width, void* context,
                         WriteCallback callback) {
  if (!platen || !param || width <= 0) return ExportCode::BadArgument;
  std::unique_ptr<State> st(new (std::nothrow) State());
  if (!st) return ExportCode::NoMemory;
  PageSetup& setup = st->setup;
  setup.platen = *platen;
  setup.param = *param;
  QDImgProcessParam& p = setup.param;
  st->width = width;
  if (!ShapePlanes(setup, width)) return ExportCode::BadArgument;

  if (p.AutoSettingEnabled != 0) {
    Status s = RunJobSetup(p, setup.platen, SpoolDriverFolder());
    if (!s.ok()) return Result<Page*>::FromCode(s.code());
  }
  auto mode = LookupPrintMode(p, setup.platen);
  if (!mode.ok()) return Result<Page*>::FromCode(mode.code());
  setup.mode = mode.value();
  setup.setupMode = SetupMode();

  setup.halftoneRowBytes = HalftoneRowBytes(p, width);

  st->groupCount = setup.mode.groupCount;
  const int streams = p.OutputLayout == 1 ? st->groupCount + 1 : std::max(st->groupCount, 1);
  // A print mode with more groups than the caller has streams cannot be written; only the
  // file-output layout, with its extra header stream, can need more than there are.
  if (streams > kMaxStreams) return ExportCode::ModeNotForFile;
  st->streamCount = streams;
  if (!callback) return ExportCode::NoStreamZeroOrSender;

  PipelineSetup ps;
  ps.param = p;
  ps.platen = setup.platen;
  ps.totalPlanes = setup.totalPlanes;
  ps.colourPlanes = setup.colourPlanes;
  ps.width = width;
  ps.outputWidth = (p.PlaneFileEnabled != 0 && p.ResolutionXCode == 3) ? 2 * width : width;
  ps.halftoneRowBytes = setup.halftoneRowBytes;
  ps.groupCount = setup.mode.groupCount;
  ps.groups = setup.mode.groups.data();
  auto pipeline = BandPipeline::Create(ps);
  if (!pipeline.ok()) return Result<Page*>::FromCode(pipeline.code());
  st->pipeline = std::move(pipeline.value());

  Status made = st->MakeStreams(callback, context);
  if (!made.ok()) return Result<Page*>::FromCode(made.code());

  // A page that writes a trans file has no raster groups.
  if (p.MaskMode == 1) st->groupCount = 0;

  // The trans file this page reads is opened before anything is written, so that a missing or
  // damaged file fails the open with nothing in the caller's streams.
  if (p.MaskMode == 2) {
    auto reader = MaskReader::Open(PathField(p.MaskFilePath));
    if (!reader.ok()) return Result<Page*>::FromCode(reader.code());
    st->maskReader = std::move(reader.value());
  }

  FirstFailure status;
  status.Note(st->StartStreams());
  if (status.result().ok() && p.PlaneFileEnabled != 0 && p.PlaneFilePath[0] != 0) status.Note(ReplayPlaneFile(*st));
  Status result = status.result();
  if (!st->writers[0] || !st->senders[0]) result = ExportCode::NoStreamZeroOrSender;
  if (!result.ok()) return Result<Page*>::FromCode(result.code());

  Page* page = new (std::nothrow) Page(std::move(st));
  if (!page) return ExportCode::NoMemory;
  return page;
}

Status Page::Close(Page* page) {
  State& st = *page->state_;
  Status end;
  Status padding;
  if (!st.errorLatched && st.groupCount > 0 && st.writers[0]) {
    const PageSetup& s = st.setup;
    const bool special = s.platen.SpecialInkSet == 1 || s.platen.SpecialInkSet == 2;
    std::uint32_t summary = 152 + 32 * static_cast<std::uint32_t>(st.groupCount) + (special ? 48 : 0);
    if (s.param.OutputLayout == 2) summary += st.thumbnailRecordSize;
    CommandWriter& w0 = *st.writers[0];
    end = w0.EndCommand(w0.jobTime(), static_cast<std::uint16_t>(summary));
    // The group streams were appended to stream 0, so the page's length is the sum of all.
    std::uint64_t total = 0;
    for (const auto& w : st.writers)
      if (w) total += w->runningLength();
    padding = w0.FinalPadding(total);
  }
  Status pipeline = st.pipeline ? st.pipeline->Release() : Status::Ok();
  delete page;
  FirstFailure result;
  result.Note(pipeline);
  result.Note(end);
  result.Note(padding);
  return result.result();
}

Status Page::State::AllocateBands(int rows) {
  colourOut.reset();
  outlineOut.reset();
  halftoneOut.reset();
  allocatedRows = 0;
  const int w = width;
  colourOut = RowSet::Create(rows, w, setup.totalPlanes, setup.colourPlanes, true);
  outlineOut = RowSet::Create(rows, w, setup.totalPlanes, setup.colourPlanes, true);
  halftoneOut = RowSet::Create(rows * pipeline->rowExpansion() / 2, setup.halftoneRowBytes, setup.totalPlanes,
                               setup.colourPlanes, false);
  if (!colourOut || !outlineOut || !halftoneOut) return PipelineCode::NoMemory;
  try {
    const std::size_t pixels = static_cast<std::size_t>(rows) * static_cast<std::size_t>(w);
    if (maskReader) maskBuffer.assign(pixels, 255);
  } catch (const std::bad_alloc&) {
    return PipelineCode::NoMemory;
  }
  allocatedRows = rows;
  return Status::Ok();
}

Status Page::Band(const BandInput& band) {
  try {
    return BandWork(band);
  } catch (const std::bad_alloc&) {
    // A band that ran out of memory is as lost as a failed one.
    state_->errorLatched = true;
    return PipelineCode::NoMemory;
  }
}

Status Page::BandWork(const BandInput& band) {
  State& st = *state_;
  const BITMAPINFOHEADER* header = band.header;
  // Buffers are sized from the header and the pipeline from the open width: they must agree.
  // A refused band leaves the page incomplete, so it latches the error like a failed one.
  if (!header || header->biWidth != st.width || header->biHeight < 0 || header->biHeight > kMaxBandRows) {
    st.errorLatched = true;
    return ExportCode::BadArgument;
  }
  // A band of no rows has no work: every stage would walk no row, and the page goes on.
  if (st.planeFileReplayed || header->biHeight == 0) return Status::Ok();
  const int rows = header->biHeight;
  const int y = band.y;
  Status result;
  auto fail = [&](Status s) {
    st.errorLatched = true;
    return s;
  };
  if (rows > st.allocatedRows) {
    Status s = st.AllocateBands(rows);
    if (!s.ok()) return fail(s);
  }
  const std::size_t pixels = static_cast<std::size_t>(rows) * static_cast<std::size_t>(st.width);
  const std::uint8_t* bits = band.bits;
  const std::uint8_t* mask = nullptr;
  const std::uint8_t* special = nullptr;
  if (band.kind == BandKind::Rgb24) {
    if (st.maskReader) {
      Status s = st.maskReader->Fill(st.width, y, rows, st.maskBuffer.data());
      if (!s.ok()) return fail(s);
      mask = st.maskBuffer.data();
    }
  } else {
    // Four bytes a pixel: the colour bytes and the alpha apart. A missing band is all zero.
    if (st.colourBuffer.size() < pixels * 3) st.colourBuffer.resize(pixels * 3);
    if (st.alphaBuffer.size() < pixels) st.alphaBuffer.resize(pixels);
    std::uint8_t* c = st.colourBuffer.data();
    std::uint8_t* a = st.alphaBuffer.data();
    if (bits == nullptr) {
      std::memset(c, 0, pixels * 3);
      std::memset(a, 0, pixels);
    } else {
      for (std::size_t i = 0; i < pixels; ++i) {
        c[3 * i] = bits[4 * i];
        c[3 * i + 1] = bits[4 * i + 1];
        c[3 * i + 2] = bits[4 * i + 2];
        a[i] = bits[4 * i + 3];
      }
    }
    bits = c;
    mask = a;
    if (band.kind == BandKind::Rgba32Special) special = band.specialPlane;
  }

  if (st.thumbnail) st.thumbnail->SampleRows(bits, mask, special, y, rows);
  BandPipeline& pipe = *st.pipeline;
  // Every halftoned row goes through the senders in row order, on this thread, as soon as the
  // stage has finished it: the rows of the white channel's thread are sent while the colour
  // threads are still at work on later rows.
  auto send = [&](int k) {
    RasterRow& row = st.halftoneOut->row(k);
    Status s;
    if (row.notToBeSent) return s;
    for (int g = 0; g < st.groupCount && s.ok(); ++g)
      s = st.senders[static_cast<std::size_t>(g)]->SendRow(row, band.diagnosticRowFlag);
    return s;
  };
  // This thread converts the first quarter and cuts each row as soon as it is converted, while
  // the threads of the other quarters convert theirs and the channel pairs' threads halftone
  // the rows it has cut.
  result = pipe.BandStages(bits, mask, special, y, rows, *st.colourOut, *st.outlineOut, *st.halftoneOut, send);
  if (!result.ok()) return fail(result);
  return Status::Ok();
}

namespace {

// White weight of a group by its level; colour channels always weigh 1.
double WhiteWeight(std::int32_t level) {
  constexpr double kWeights[5] = {1.0, 1.125, 1.25, 1.375, 1.5};
  return level >= 0 && level <= 4 ? kWeights[level] : 1.0;
}

constexpr float kVolume[3][3] = {
    {3.8e-5f, 2e-5f, 9.92e-6f},  // ResolutionXCode not 3
    {1.6e-5f, 8e-6f, 3.2e-6f},   // ResolutionXCode 3, colour channels
    {2e-5f, 1e-5f, 4e-6f},       // ResolutionXCode 3, white channels
};

void PutEntry(std::uint8_t* e, std::uint8_t inkIndex, const std::int64_t* counts) {
  e[0] = inkIndex;
  for (int k = 0; k < 3; ++k)
    PutBE32(e + 4 + 4 * static_cast<std::ptrdiff_t>(k), counts ? static_cast<std::uint32_t>(counts[k]) : 0);
}

}  // namespace

InkUse ComputeInkUse(const std::vector<const RasterRowSender*>& senders, std::int32_t resolutionXCode,
                     bool optionFlagA) {
  InkUse use;
  for (const RasterRowSender* s : senders) {
    const GroupRecord& g = s->group();
    for (int e = 0; e < 24; ++e) {
      const int ch = e / 3, kind = e % 3;
      const std::int64_t d = ch < 7 ? s->dotCounts()[static_cast<std::size_t>(ch)][static_cast<std::size_t>(kind)] : 0;
      const double weight = ch >= 6 ? WhiteWeight(g.groupLevel) : 1.0;
      use.dots[ch][kind] += static_cast<std::int64_t>(weight * static_cast<double>(g.groupTag * d));
    }
  }
  for (int c = 0; c < 8; ++c) {
    const float* w = kVolume[resolutionXCode != 3 ? 0 : (c < 6 ? 1 : 2)];
    use.estimate[c] = static_cast<float>(use.dots[c][0]) * w[0] + static_cast<float>(use.dots[c][1]) * w[1] +
                      static_cast<float>(use.dots[c][2]) * w[2];
  }
  if (optionFlagA) {
    use.estimate[6] = static_cast<float>(use.estimate[6] / 0.95);
    use.estimate[7] = static_cast<float>(use.estimate[7] / 0.95);
  }
  return use;
}

std::array<std::uint8_t, 136> DotCountPayload(const InkUse& use, std::int32_t diagnosticRowFlag) {
  std::array<std::uint8_t, 136> p{};
  std::int64_t white[3];
  for (int k = 0; k < 3; ++k) white[k] = use.dots[6][k] + use.dots[7][k];
  if (diagnosticRowFlag == 0) {
    for (int e = 0; e < 4; ++e)
      PutEntry(p.data() + 16 * static_cast<std::ptrdiff_t>(e), static_cast<std::uint8_t>(e), white);
    constexpr int kColourOrder[4] = {0, 3, 2, 1};  // K, M, C, Y
    for (int e = 4; e < 8; ++e)
      PutEntry(p.data() + 16 * static_cast<std::ptrdiff_t>(e), static_cast<std::uint8_t>(e),
               use.dots[kColourOrder[e - 4]]);
  } else {
    constexpr int kColourOrder[4] = {0, 3, 2, 1};
    for (int e = 0; e < 4; ++e)
      PutEntry(p.data() + 16 * static_cast<std::ptrdiff_t>(e), static_cast<std::uint8_t>(e), use.dots[kColourOrder[e]]);
    for (int e = 4; e < 8; ++e)
      PutEntry(p.data() + 16 * static_cast<std::ptrdiff_t>(e), static_cast<std::uint8_t>(e), nullptr);
  }
  const float whiteSum = (use.estimate[6] + use.estimate[7]) * 4;
  const std::uint32_t whiteValue = whiteSum == 0 ? 0 : static_cast<std::uint32_t>((whiteSum + 200 + 5) / 10);
  const float colourSum = use.estimate[0] + use.estimate[1] + use.estimate[2] + use.estimate[3];
  const std::uint32_t colourValue = colourSum == 0 ? 0 : static_cast<std::uint32_t>((colourSum + 60 + 5) / 10);
  PutBE32(p.data() + 128, whiteValue);
  PutBE32(p.data() + 132, colourValue);
  return p;
}

std::array<std::uint8_t, 40> SpecialDotCountPayload(const InkUse& use, std::int32_t specialInkSet,
                                                    std::int32_t diagnosticRowFlag) {
  std::array<std::uint8_t, 40> p{};
  const std::uint8_t first = specialInkSet == 1 ? 11 : 13;
  const bool zero = diagnosticRowFlag != 0;
  PutEntry(p.data(), first, zero ? nullptr : use.dots[4]);
  PutEntry(p.data() + 16, static_cast<std::uint8_t>(first + 1), zero ? nullptr : use.dots[5]);
  const float sum = use.estimate[4] + use.estimate[5];
  PutBE32(p.data() + 36, sum == 0 ? 0 : static_cast<std::uint32_t>((sum + 60 + 5) / 10));
  return p;
}

Status Page::EndPage(std::int32_t diagnosticRowFlag) {
  State& st = *state_;
  if (st.errorLatched) return Status::Ok();
  const QDImgProcessParam& p = st.setup.param;
  std::vector<RasterRowSender*> senders;
  senders.reserve(st.senders.size());
  for (int g = 0; g < st.groupCount; ++g) senders.push_back(st.senders[static_cast<std::size_t>(g)].get());

  // A page of halftoned rows has no pipeline, and nothing to drain.
  Status s = st.pipeline ? st.pipeline->Drain(senders, diagnosticRowFlag) : Status::Ok();
  if (!s.ok()) return s;
  if (st.groupCount == 0) return Status::Ok();
  CommandWriter& w0 = *st.writers[0];
  if (p.OutputLayout == 1) {
    std::uint32_t size = 0;
    s = WriteThumbnailRecord(&w0, st.thumbnail.get(), &size);
    if (!s.ok()) return s;
    st.thumbnailRecordSize = size;
  }
  for (RasterRowSender* sender : senders) {
    s = sender->Flush(diagnosticRowFlag);
    if (!s.ok()) return s;
  }
  for (int g = 0; g < st.groupCount; ++g) {
    s = st.writers[static_cast<std::size_t>(st.StreamOfGroup(g))]->GraphicsEnd();
    if (!s.ok()) return s;
  }
  for (int k = 1; k < st.streamCount; ++k) {
    s = st.writers[static_cast<std::size_t>(k)]->CopyRequest();
    if (!s.ok()) return s;
  }
  s = w0.SummaryHeader(st.groupCount);
  if (!s.ok()) return s;
  for (int g = 0; g < st.groupCount; ++g) {
    s = w0.SummaryEntry(*st.writers[static_cast<std::size_t>(st.StreamOfGroup(g))]);
    if (!s.ok()) return s;
  }
  const InkUse use = ComputeInkUse(std::vector<const RasterRowSender*>(senders.begin(), senders.end()),
                                   p.ResolutionXCode, p.OptionFlagA != 0);
  const auto dots = DotCountPayload(use, diagnosticRowFlag);
  s = w0.DotCounts(dots);
  if (!s.ok()) return s;
  const std::int32_t special = st.setup.platen.SpecialInkSet;
  if (special == 1 || special == 2) {
    const auto sp = SpecialDotCountPayload(use, special, diagnosticRowFlag);
    s = w0.SpecialDotCounts(sp);
    if (!s.ok()) return s;
  }
  if (p.OutputLayout == 2) {
    std::uint32_t size = 0;
    s = WriteThumbnailRecord(&w0, st.thumbnail.get(), &size);
    if (!s.ok()) return s;
    st.thumbnailRecordSize = size;
  }
  return Status::Ok();
}

BandPipeline* PipelineOf(Page& page) { return page.state().pipeline.get(); }

Result<void*> OpenTransFileWriter(Page& page, std::int32_t width, std::int32_t resolutionCode,
                                  std::int32_t platenCode) {
  auto w = TransFileWriter::Open(page.state().writers[0].get(), width, resolutionCode, platenCode);
  if (!w.ok()) return Result<void*>::FromCode(w.code());
  return static_cast<void*>(w.value().release());
}

Status MakeTransFileRows(void* writer, const std::uint8_t* bits, const BITMAPINFOHEADER* header, std::int32_t y) {
  return static_cast<TransFileWriter*>(writer)->WriteBand(bits, header, y);
}

Status CloseTransFileWriter(void* writer) {
  delete static_cast<TransFileWriter*>(writer);
  return Status::Ok();
}

}  // namespace kq::raster
