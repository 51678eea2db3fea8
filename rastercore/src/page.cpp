#include "page.h"

#include <algorithm>
#include <array>
#include <new>

#include "codes.h"
#include "hostinfo.h"
#include "jobsetup.h"
#include "pagesetup.h"
#include "platform/win.h"
#include "rowsender.h"
#include "writer.h"

namespace kq::raster {

namespace {

constexpr int kMaxStreams = 4;
// Raster records give blank space in 16-bit pixel counts, so no output row can be wider.
constexpr std::int64_t kMaxOutputWidth = 65535;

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

  int StreamOfGroup(int g) const { return setup.param.OutputLayout == 1 ? g + 1 : g; }
};

Page::Page(std::unique_ptr<State> state) : state_(std::move(state)) {}
Page::~Page() = default;

Result<Page*> Page::Open(const QDPlatenParam* platen, const QDImgProcessParam* param, std::int32_t width,
                         void* context, WriteCallback callback) {
  if (!platen || !param || width <= 0) return ExportCode::BadArgument;
  std::unique_ptr<State> st(new (std::nothrow) State());
  if (!st) return ExportCode::NoMemory;
  PageSetup& setup = st->setup;
  setup.platen = *platen;
  setup.param = *param;
  QDImgProcessParam& p = setup.param;
  st->width = width;
  const bool special = setup.platen.SpecialInkSet == 1 || setup.platen.SpecialInkSet == 2;
  setup.colourPlanes = special ? 6 : 4;
  setup.totalPlanes = setup.colourPlanes + (p.WhiteInkUsed != 0 ? 1 : 0);
  if (static_cast<std::int64_t>(width) * (p.ResolutionXCode == 3 ? 2 : 1) > kMaxOutputWidth)
    return ExportCode::BadArgument;

  if (p.AutoSettingEnabled != 0) {
    Status s = RunJobSetup(p, setup.platen, SpoolDriverFolder());
    if (!s.ok()) return Result<Page*>::FromCode(s.code());
  }
  auto mode = LookupPrintMode(p, setup.platen);
  if (!mode.ok()) return Result<Page*>::FromCode(mode.code());
  setup.mode = mode.value();
  setup.setupMode = SetupMode();

  std::int64_t rowBytes = (static_cast<std::int64_t>(width) + 7) / 8;
  if (p.HalftoneType == 3 || p.HalftoneType == 4 || p.HalftoneType == 5) rowBytes *= 2;
  if (p.ResolutionXCode == 3) rowBytes *= 2;
  setup.halftoneRowBytes = static_cast<int>(rowBytes);

  st->groupCount = setup.mode.groupCount;
  const int streams = p.OutputLayout == 1 ? st->groupCount + 1 : std::max(st->groupCount, 1);
  // A print mode with more groups than the caller has streams cannot be written.
  if (streams > kMaxStreams) return ExportCode::NoPrintMode;
  st->streamCount = streams;
  if (!callback) return ExportCode::NoStreamZeroOrSender;

  for (int k = 0; k < streams; ++k) {
    auto w = CommandWriter::Create(callback, context, k, setup);
    if (!w.ok()) return Result<Page*>::FromCode(w.code());
    st->writers[static_cast<std::size_t>(k)] = std::move(w.value());
  }
  for (int g = 0; g < st->groupCount; ++g) {
    RowSenderConfig config;
    config.group = setup.mode.groups[static_cast<std::size_t>(g)];
    config.halftoneRowBytes = setup.halftoneRowBytes;
    config.halftoneType = p.HalftoneType;
    config.compressionMode = setup.platen.CompressionMode;
    config.compressionThreshold = setup.platen.CompressionThreshold;
    config.channelMask = p.ChannelMask;
    config.dotValueMask = p.DotValueMask;
    auto s = RasterRowSender::Create(st->writers[static_cast<std::size_t>(st->StreamOfGroup(g))].get(), config);
    if (!s.ok()) return Result<Page*>::FromCode(s.code());
    st->senders[static_cast<std::size_t>(g)] = std::move(s.value());
  }

  // A page that writes a trans file has no raster groups.
  if (p.MaskMode == 1) st->groupCount = 0;

  FirstFailure status;
  if (p.OutputLayout == 1) status.Note(st->writers[0]->PageStart(nullptr));
  for (int g = 0; g < st->groupCount; ++g)
    status.Note(st->writers[static_cast<std::size_t>(st->StreamOfGroup(g))]->PageStart(
        &setup.mode.groups[static_cast<std::size_t>(g)]));

  // The band pipeline that a plane-file replay pushes its rows into is not part of this build.
  if (p.PlaneFileEnabled != 0 && p.PlaneFilePath[0] != 0) status.Note(PipelineCode::PushInvalid);
  Status result = status.result();
  if (!st->writers[0] || !st->senders[0]) result = ExportCode::NoStreamZeroOrSender;
  // Reading a trans file back is not part of this build: the mask cannot be opened.
  if (result.ok() && p.MaskMode == 2) result = TransCode::ReaderOpen;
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
  delete page;
  FirstFailure result;
  result.Note(end);
  result.Note(padding);
  return result.result();
}

Status Page::Band(const BandInput& band) {
  State& st = *state_;
  const BITMAPINFOHEADER* header = band.header;
  // Buffers are sized from the header and the pipeline from the open width: they must agree.
  // A refused band leaves the page incomplete, so it latches the error like a failed one.
  if (!header || header->biWidth != st.width || header->biHeight < 0) {
    st.errorLatched = true;
    return ExportCode::BadArgument;
  }
  // The band pipeline is not part of this build: nothing can be processed.
  st.errorLatched = true;
  return PipelineCode::InvalidPipeline;
}

Status Page::EndPage(std::int32_t diagnosticRowFlag) {
  if (state_->errorLatched) return Status::Ok();
  // Draining the band pipeline comes first; without a pipeline the page cannot be ended.
  return PipelineCode::DrainInvalid;
}

Result<void*> OpenTransFileWriter(Page& page, std::int32_t width, std::int32_t resolutionCode,
                                  std::int32_t platenCode) {
  return TransCode::WriterNoStream;
}

Status MakeTransFileRows(void* writer, const std::uint8_t* bits, const BITMAPINFOHEADER* header, std::int32_t y) {
  return TransCode::WriterInvalid;
}

Status CloseTransFileWriter(void* writer) { return TransCode::WriterCloseInvalid; }

}  // namespace kq::raster
