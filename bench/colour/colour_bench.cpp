// Colour stage throughput in pixels per second per thread: the 17x17x17 table path for 4, 5 and
// 7 planes on photographic, gradient and flat rows, side by side with LittleCMS transforming the
// same pixels through a 17x17x17 16-bit device link holding the same grid. Goal: at least twice
// LittleCMS's rate per thread. OursInPage runs the page's own colour stage, as each worker of the
// band pipeline runs it: the driver folder's table, then the ink stage and the worker's memo, on
// the page benchmark's photograph at its width; its rate a thread is the one to set beside
// page_bench's "colour px/s a worker".
#include <benchmark/benchmark.h>
#include <lcms2.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "colour/colour_converter.h"
#include "colour/colour_stage.h"
#include "page_blocks.h"
#include "rowset.h"

namespace {

using kq::raster::ColourConverter;
using kq::raster::ColourLut;
using kq::raster::kGridNodes;
using kq::raster::PlaneRow;

// A multiple of 256, so that the gradient's x * 256 / kWidth steps once every 2048 / 256 = 8
// pixels and ends on 255.
constexpr int kWidth = 2048;
constexpr int kRows = 16;

// The values travel as the second benchmark argument and are cast back, so 0, 1 and 2 in the
// results' "input" mean photo, gradient and flat.
enum Input { kPhoto, kGradient, kFlat };

// A plausible separation grid (complements with some black generation, white under colour).
std::vector<std::uint16_t> Grid(int n) {
  std::vector<std::uint16_t> g;
  // Nodes lie at 0, 16, ... 240, and the last at 255 instead of 256, so that full 8-bit white
  // falls on a node.
  auto coord = [](int i) { return i < 16 ? 16 * i : 255; };
  // The first input varies slowest and the channels fastest, which is also the order LittleCMS
  // reads a CLUT in, so one grid serves both sides.
  for (int i = 0; i <= 16; ++i)
    for (int j = 0; j <= 16; ++j)
      for (int k = 0; k <= 16; ++k) {
        const int c = 255 - coord(i), m = 255 - coord(j), y = 255 - coord(k);
        // Black takes three quarters of the ink common to all three, and half of that black comes
        // off each colour. At node 0,0,0 all complements are 255, so kk is 191 and each colour
        // keeps 255 - 95 = 160.
        const int kk = std::min({c, m, y}) * 3 / 4;
        const int v[7] = {kk,
                          y - kk / 2,
                          c - kk / 2,
                          m - kk / 2,
                          std::max(0, std::min(m, y) - c) / 2,
                          std::max(0, std::min(c, y) - m) / 2,
                          255};
        for (int ch = 0; ch < n; ++ch) {
          const int idx = (n == 5 && ch == 4) ? 6 : ch;  // 5 planes: K Y C M white
          // The scale is 16 per 8-bit step, so a full channel is 255 * 16 = 4080.
          g.push_back(static_cast<std::uint16_t>(std::clamp(v[idx], 0, 255) * 16));
        }
      }
  return g;
}

std::vector<std::uint8_t> Pixels(Input input) {
  std::vector<std::uint8_t> p(std::size_t(kWidth) * kRows * 3);
  // The fixed seed gives both converters the same pixels in each run.
  std::uint32_t noise = 12345;
  for (int y = 0; y < kRows; ++y)
    for (int x = 0; x < kWidth; ++x) {
      std::uint8_t* q = &p[(std::size_t(y) * kWidth + x) * 3];
      switch (input) {
        case kPhoto:  // smooth shapes with sensor noise: neighbours rarely repeat
          for (int c = 0; c < 3; ++c) {
            // Unsigned arithmetic wraps by definition. Only the top three bits are used below, as
            // the low bits of such a generator repeat quickly; less 4, they give noise of -4 to 3.
            noise = noise * 1664525u + 1013904223u;
            const double v = 128 + 90 * std::sin(x * (0.011 + 0.004 * c) + y * 0.03 * (c + 1)) + (noise >> 29) - 4;
            q[c] = static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
          }
          break;
        case kGradient:  // a horizontal ramp: runs of eight equal pixels
          q[0] = static_cast<std::uint8_t>(x * 256 / kWidth);
          q[1] = static_cast<std::uint8_t>(255 - x * 256 / kWidth);
          // Constant along a row, so it doesn't break the runs of eight; the last of the 16 rows
          // gives 240.
          q[2] = static_cast<std::uint8_t>(y * 16);
          break;
        case kFlat: q[0] = 200, q[1] = 120, q[2] = 40; break;
      }
    }
  return p;
}

void Ours(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const auto input = static_cast<Input>(state.range(1));
  const auto grid = Grid(n);
  // The first flag is true for the two plane counts whose grid ends in the constant 255 channel.
  auto cc = ColourConverter::FromLut(ColourLut::FromGrid(grid.data(), n, false), n == 5 || n == 7, false);
  const auto pixels = Pixels(input);
  std::vector<std::uint16_t> planes(std::size_t(n) * kWidth);
  PlaneRow row;
  row.planes = n;
  row.samples = kWidth;
  // The row only points into `planes`, which must therefore keep its size and outlive it; plane p
  // starts at sample p * 2048.
  for (int p = 0; p < n; ++p) row.plane[p] = &planes[std::size_t(p) * kWidth];
  for (auto _ : state) {
    for (int y = 0; y < kRows; ++y)
      (void)cc->ConvertRow(&pixels[std::size_t(y) * kWidth * 3], nullptr, nullptr, kWidth, row, 0, y, false, nullptr,
                           0);
    benchmark::DoNotOptimize(planes.data());
  }
  // Threads' counts are summed, then divided by time and by the thread count, which leaves the
  // rate of one thread.
  state.counters["px/s"] = benchmark::Counter(double(kWidth) * kRows * state.iterations(),
                                              benchmark::Counter::kIsRate | benchmark::Counter::kAvgThreads);
}

void LittleCms(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const auto input = static_cast<Input>(state.range(1));
  auto grid = Grid(n);
  for (auto& v : grid) v = static_cast<std::uint16_t>(v * 16);  // LittleCMS works on 0..65,535
  cmsContext ctx = cmsCreateContext(nullptr, nullptr);
  cmsHPROFILE link = cmsCreateProfilePlaceholder(ctx);
  const cmsColorSpaceSignature space = n == 4 ? cmsSigCmykData : n == 5 ? cmsSigMCH5Data : cmsSigMCH7Data;
  cmsSetProfileVersion(link, 4.3);
  // A device link holds the whole conversion, so the transform below takes no output profile, and
  // the PCS field names the output space instead.
  cmsSetDeviceClass(link, cmsSigLinkClass);
  cmsSetColorSpace(link, cmsSigRgbData);
  cmsSetPCS(link, space);
  cmsPipeline* lut = cmsPipelineAlloc(ctx, 3, n);
  cmsPipelineInsertStage(lut, cmsAT_BEGIN, cmsStageAllocCLut16bit(ctx, 17, 3, n, grid.data()));
  // Writing the tag stores a copy of the pipeline, so this one is freed here; it owns the inserted
  // stage, which goes with it.
  cmsWriteTag(link, cmsSigAToB0Tag, lut);
  cmsPipelineFree(lut);
  const int pt = n == 4 ? PT_CMYK : n == 5 ? PT_MCH5 : PT_MCH7;
  // Output is 16-bit and interleaved, with the channel count matching the link's. Flags of 0 leave
  // LittleCMS's own optimisation and its cache of the last pixel on.
  cmsHTRANSFORM t = cmsCreateTransformTHR(ctx, link, TYPE_RGB_8, nullptr,
                                          COLORSPACE_SH(pt) | CHANNELS_SH(n) | BYTES_SH(2), INTENT_PERCEPTUAL, 0);
  const auto pixels = Pixels(input);
  std::vector<std::uint16_t> out(std::size_t(n) * kWidth);
  // A failed transform skips the timing but still reaches the clean-up of the profile and context.
  if (t == nullptr) {
    state.SkipWithError("LittleCMS transform");
  } else {
    for (auto _ : state) {
      for (int y = 0; y < kRows; ++y) cmsDoTransform(t, &pixels[std::size_t(y) * kWidth * 3], out.data(), kWidth);
      benchmark::DoNotOptimize(out.data());
    }
    cmsDeleteTransform(t);
  }
  cmsCloseProfile(link);
  // The context goes last because the transform and profile were allocated in it.
  cmsDeleteContext(ctx);
  state.counters["px/s"] = benchmark::Counter(double(kWidth) * kRows * state.iterations(),
                                              benchmark::Counter::kIsRate | benchmark::Counter::kAvgThreads);
}

void OursInPage(benchmark::State& state) {
  // The first call writes the driver folder's tables, so it comes before the stage opens. The
  // static's initialisation makes other threads wait until they are written.
  kq::bench::TheMachine();
  constexpr int kPageWidth = 9600;
  QDPlatenParam platen;
  QDImgProcessParam param;
  kq::bench::Blocks(kPageWidth, 12600, &platen, &param);
  auto converter = kq::raster::OpenColourConverter(param, platen, 5);
  auto inks = kq::raster::OpenInkGenerator(param, 4, kPageWidth);
  if (!converter.ok() || !inks.ok()) {
    state.SkipWithError("the colour stage does not open");
    return;
  }
  const auto scratch = kq::raster::ColourScratch::Make(inks.value().get());
  auto rows = kq::raster::RowSet::Create(kq::bench::kBandRows, kPageWidth, 5, 4, true);
  const auto bands = kq::bench::PhotoBands(kPageWidth);
  // The remainder keeps the index below the worker count whatever the number of threads.
  const int worker = state.thread_index() % kq::raster::kColourWorkers;
  const std::size_t rowBytes = std::size_t(kPageWidth) * 3;
  int y = 0;
  for (auto _ : state) {
    // The bands come round in turn: at y = 576 the index is 9 % 8 = 1.
    const std::uint8_t* band = bands[std::size_t(y / kq::bench::kBandRows) % bands.size()].data();
    for (int r = 0; r < kq::bench::kBandRows; ++r) {
      const std::uint8_t* rgb = band + std::size_t(r) * rowBytes;
      (void)kq::raster::FilterColourRow(inks.value().get(), worker, rgb, kPageWidth);
      kq::raster::RasterRow& row = rows->row(r);
      // The same rows take every band, so the flag is set anew each time.
      row.blank = false;
      (void)kq::raster::ConvertColourRow(converter.value().get(), rgb, nullptr, nullptr, kPageWidth, row, 0, y + r, 0,
                                         inks.value().get(), worker, scratch.get());
    }
    y += kq::bench::kBandRows;
    benchmark::DoNotOptimize(rows->row(0).Samples(0));
  }
  state.counters["px/s"] =
      benchmark::Counter(double(kPageWidth) * kq::bench::kBandRows * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kAvgThreads);
}
// Wall time is the base of the rate, so with four threads any waiting for a core or for memory
// lowers it.
BENCHMARK(OursInPage)->Threads(1)->Threads(4)->UseRealTime();

void Cases(benchmark::internal::Benchmark* b) {
  b->ArgNames({"planes", "input"});
  // The order in Args must match range(0) and range(1) in the benchmarks. Nine pairs at two thread
  // counts make 18 runs for each.
  for (int n : {4, 5, 7})
    for (int input : {kPhoto, kGradient, kFlat}) b->Args({n, input});
  b->Threads(1)->Threads(4)->UseRealTime();
}

BENCHMARK(Ours)->Apply(Cases);
BENCHMARK(LittleCms)->Apply(Cases);

}  // namespace

BENCHMARK_MAIN();
