// The whole page through the exports, and each stage of the band pipeline on its own, in pixels
// per second: 600-dpi input printed at 1,200 x 1,200 dpi with white, halftone type 6 and
// PackBits rows, on a driver folder of generated tables. WholePage/9600/12600 is the default
// 16 x 21 in platen (goal: under 3 s on an 8-core machine); WholePage/960/1260 is a small page.
// WholePagePhoto prints the default platen from a photograph-like image, new colours in most
// pixels over smooth gradients (goal: under 2 s on 8 cores), and gives the colour stage's share
// of the page's time, the same bands through the colour stage alone, and that stage's rate on
// each of its four workers (colour_bench's OursInPage gives the same work's rate on one thread).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "page.h"
#include "page_blocks.h"
#include "pagesetup.h"
#include "pipeline/pipeline.h"
#include "platform/win.h"
#include "rastercore/rastercore.h"
#include "rowsender.h"
#include "writer.h"

namespace {

using kq::bench::Blocks;
using kq::bench::Bytes;
using kq::bench::kBandRows;
using kq::bench::TheMachine;

std::int32_t Discard(const void*, std::uint32_t, void*, std::int32_t, std::int32_t, std::int32_t) { return 0; }

// One band of an image with colour, black strokes and paper, for rows y .. y + kBandRows - 1.
Bytes Band(int width, int y) {
  Bytes b(static_cast<std::size_t>(width) * kBandRows * 3);
  for (int r = 0; r < kBandRows; ++r)
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = b.data() + (static_cast<std::size_t>(r) * width + x) * 3;
      const bool paper = x < width / 10 || x > width * 9 / 10;
      p[0] = paper ? 255 : static_cast<std::uint8_t>(x * 7);
      p[1] = paper ? 255 : static_cast<std::uint8_t>((y + r) * 3);
      p[2] = paper ? 255 : static_cast<std::uint8_t>((x % 50) < 3 ? 0 : 128);
    }
  return b;
}

void WholePage(benchmark::State& state) {
  TheMachine();
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  QDPlatenParam platen;
  QDImgProcessParam param;
  Blocks(width, height, &platen, &param);
  std::vector<Bytes> bands;
  for (int y = 0; y < 4 * kBandRows; y += kBandRows) bands.push_back(Band(width, y));
  for (auto _ : state) {
    std::int32_t status = 0;
    ImageProcessHandle h = OpenQDImgProcessParam(&platen, &param, width, nullptr, Discard, &status);
    if (status < 0) {
      state.SkipWithError("the page does not open");
      return;
    }
    for (int y = 0; y < height; y += kBandRows) {
      BITMAPINFOHEADER header{};
      header.biWidth = width;
      header.biHeight = std::min(kBandRows, height - y);
      benchmark::DoNotOptimize(QDImgProcess(h, bands[(y / kBandRows) % bands.size()].data(), &header, y, 0, 0));
    }
    benchmark::DoNotOptimize(QDEndPage(h, 0));
    benchmark::DoNotOptimize(CloseQDImgProcessParam(h));
  }
  state.counters["px"] =
      benchmark::Counter(static_cast<double>(width) * height, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(WholePage)->Args({960, 1260})->Args({9600, 12600})->Unit(benchmark::kMillisecond)->UseRealTime();

void WholePagePhoto(benchmark::State& state) {
  TheMachine();
  const int width = 9600, height = 12600;
  QDPlatenParam platen;
  QDImgProcessParam param;
  Blocks(width, height, &platen, &param);
  const std::vector<Bytes> bands = kq::bench::PhotoBands(width);
  BITMAPINFOHEADER header{};
  header.biWidth = width;
  double colourSeconds = 0;
  for (auto _ : state) {
    std::int32_t status = 0;
    ImageProcessHandle h = OpenQDImgProcessParam(&platen, &param, width, nullptr, Discard, &status);
    if (status < 0) {
      state.SkipWithError("the page does not open");
      return;
    }
    for (int y = 0; y < height; y += kBandRows) {
      header.biHeight = std::min(kBandRows, height - y);
      benchmark::DoNotOptimize(QDImgProcess(h, bands[(y / kBandRows) % bands.size()].data(), &header, y, 0, 0));
    }
    benchmark::DoNotOptimize(QDEndPage(h, 0));
    benchmark::DoNotOptimize(CloseQDImgProcessParam(h));
    // The colour stage alone on the same bands, untimed for the page.
    state.PauseTiming();
    h = OpenQDImgProcessParam(&platen, &param, width, nullptr, Discard, &status);
    kq::raster::BandPipeline* pipeline = kq::raster::PipelineOf(*reinterpret_cast<kq::raster::Page*>(h));
    auto rows = kq::raster::RowSet::Create(kBandRows, width, 5, 4, true);
    const auto start = std::chrono::steady_clock::now();
    for (int y = 0; y < height; y += kBandRows)
      benchmark::DoNotOptimize(pipeline
                                   ->ColourStage(bands[(y / kBandRows) % bands.size()].data(), nullptr, nullptr, y,
                                                 std::min(kBandRows, height - y), *rows)
                                   .code());
    colourSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    CloseQDImgProcessParam(h);
    state.ResumeTiming();
  }
  state.counters["colour s"] = colourSeconds / static_cast<double>(state.iterations());
  // The colour stage's pixels a second on each of its workers, to set beside colour_bench's
  // OursInPage, which runs the same stage on one thread.
  state.counters["colour px/s a worker"] = static_cast<double>(width) * height *
                                           static_cast<double>(state.iterations()) / colourSeconds /
                                           kq::raster::kColourWorkers;
  state.counters["px"] =
      benchmark::Counter(static_cast<double>(width) * height, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(WholePagePhoto)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The stages on one band of a full-width page, with the page's own buffers.
struct StageFixture {
  QDPlatenParam platen;
  QDImgProcessParam param;
  ImageProcessHandle handle = nullptr;
  kq::raster::BandPipeline* pipeline = nullptr;
  std::unique_ptr<kq::raster::RowSet> colour, outline, halftone;
  std::unique_ptr<kq::raster::CommandWriter> writer;
  std::unique_ptr<kq::raster::RasterRowSender> sender;
  kq::raster::PageSetup setup;
  Bytes band;
  int width;

  explicit StageFixture(int w) : width(w) {
    TheMachine();
    Blocks(9600, 12600, &platen, &param);
    std::int32_t status = 0;
    handle = OpenQDImgProcessParam(&platen, &param, width, nullptr, Discard, &status);
    pipeline = kq::raster::PipelineOf(*reinterpret_cast<kq::raster::Page*>(handle));
    const int planes = 5, colourPlanes = 4;
    const int rowBytes = (width + 7) / 8 * 2;
    colour = kq::raster::RowSet::Create(kBandRows, width, planes, colourPlanes, true);
    outline = kq::raster::RowSet::Create(kBandRows, width, planes, colourPlanes, true);
    halftone = kq::raster::RowSet::Create(kBandRows * 2, rowBytes, planes, colourPlanes, false);
    band = Band(width, 0);
    setup.platen = platen;
    setup.param = param;
    writer = std::move(kq::raster::CommandWriter::Create(Discard, nullptr, 0, setup).value());
    kq::raster::RowSenderConfig config;
    config.group = kq::raster::MakeGroupRecord(1, 1, 0, 6, -1);
    config.halftoneRowBytes = rowBytes;
    config.halftoneType = 6;
    config.compressionMode = 1;
    config.compressionThreshold = 99;
    sender = std::move(kq::raster::RasterRowSender::Create(writer.get(), config).value());
    (void)pipeline->ColourStage(band.data(), nullptr, nullptr, 0, kBandRows, *colour);
    (void)pipeline->OutlineStage(*colour, *outline, kBandRows);
    (void)pipeline->HalftoneStage(*outline, *halftone, kBandRows);
  }
  ~StageFixture() { CloseQDImgProcessParam(handle); }
  // The page's band after the colour stage, for benches whose stage takes its input rows: each
  // run copies them into `colour` afresh, untimed.
  std::unique_ptr<kq::raster::RowSet> ColouredBand() {
    auto rows = kq::raster::RowSet::Create(kBandRows, width, 5, 4, true);
    (void)pipeline->ColourStage(band.data(), nullptr, nullptr, 0, kBandRows, *rows);
    return rows;
  }
  void RestoreColour(benchmark::State& state, const kq::raster::RowSet& rows) {
    state.PauseTiming();
    (void)colour->CopyRows(rows, 0, 0, kBandRows);
    state.ResumeTiming();
  }
  void Count(benchmark::State& state) const {
    state.counters["px"] =
        benchmark::Counter(static_cast<double>(width) * kBandRows, benchmark::Counter::kIsIterationInvariantRate);
  }
};

void ColourStage(benchmark::State& state) {
  StageFixture f(9600);
  for (auto _ : state)
    benchmark::DoNotOptimize(f.pipeline->ColourStage(f.band.data(), nullptr, nullptr, 0, kBandRows, *f.colour).code());
  f.Count(state);
}
BENCHMARK(ColourStage)->UseRealTime();

// The colour stage on a photograph-like band (smooth shapes with sensor noise: neighbouring
// pixels rarely share a colour), beside the page's own band of few colours a row.
void ColourStagePhoto(benchmark::State& state) {
  StageFixture f(9600);
  Bytes photo(f.band.size());
  std::uint32_t noise = 12345;
  for (int y = 0; y < kBandRows; ++y)
    for (int x = 0; x < 9600; ++x)
      for (int c = 0; c < 3; ++c) {
        noise = noise * 1664525u + 1013904223u;
        const double v = 128 + 90 * std::sin(x * (0.011 + 0.004 * c) + y * 0.03 * (c + 1)) + (noise >> 29) - 4;
        photo[(static_cast<std::size_t>(y) * 9600 + x) * 3 + c] = static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
      }
  for (auto _ : state)
    benchmark::DoNotOptimize(f.pipeline->ColourStage(photo.data(), nullptr, nullptr, 0, kBandRows, *f.colour).code());
  f.Count(state);
}
BENCHMARK(ColourStagePhoto)->UseRealTime();

void OutlineStage(benchmark::State& state) {
  StageFixture f(9600);
  // The stage takes its input rows' data into the ring: each run starts from the band afresh.
  const auto band = f.ColouredBand();
  for (auto _ : state) {
    f.RestoreColour(state, *band);
    benchmark::DoNotOptimize(f.pipeline->OutlineStage(*f.colour, *f.outline, kBandRows).code());
  }
  f.Count(state);
}
BENCHMARK(OutlineStage)->UseRealTime();

void HalftoneStage(benchmark::State& state) {
  StageFixture f(9600);
  for (auto _ : state) benchmark::DoNotOptimize(f.pipeline->HalftoneStage(*f.outline, *f.halftone, kBandRows).code());
  f.Count(state);
}
BENCHMARK(HalftoneStage)->UseRealTime();

// The outline stage on the calling thread while the halftone stage's colour threads start on the
// rows it has cut, as the band call runs them.
void OutlineAndHalftoneStage(benchmark::State& state) {
  StageFixture f(9600);
  const auto band = f.ColouredBand();
  for (auto _ : state) {
    f.RestoreColour(state, *band);
    benchmark::DoNotOptimize(f.pipeline->OutlineAndHalftoneStage(*f.colour, *f.outline, *f.halftone, kBandRows).code());
  }
  f.Count(state);
}
BENCHMARK(OutlineAndHalftoneStage)->UseRealTime();

void RowSender(benchmark::State& state) {
  StageFixture f(9600);
  for (auto _ : state)
    for (int k = 0; k < 2 * kBandRows; ++k) benchmark::DoNotOptimize(f.sender->SendRow(f.halftone->row(k), 0).code());
  f.Count(state);
}
BENCHMARK(RowSender)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
