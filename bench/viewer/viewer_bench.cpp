// Parsing and preview of a default-platen (16 x 21 in) job at 1200 dpi: one colour and white
// layer of 2-bit PackBits rows in C, M, Y, K and white. Goal: the job parsed and its page
// previewed in under 1 s together (BM_ParseAndFirstPreviewDefaultPlaten).
//
// A ten-layer job of the same platen with special inks (six channels and white, 211 MB of planes
// a layer): opened and every layer previewed with a peak under 1 GiB (counter peak_MiB, the
// planes' own accounting; rss_hwm_MiB is the process's high-water mark, meaningful when the
// benchmark runs alone); a layer decoded again from the file and previewed within 1 s; and
// switching between the three layers kept in memory as fast as the preview alone.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/host.h"
#include "qdpfile.h"
#include "streambuilder.h"

namespace {

using kq::viewer::testing::Bytes;
using kq::viewer::testing::GraphicsStartFields;
using kq::viewer::testing::StreamBuilder;

constexpr int kWidthInches = 16;
constexpr int kHeightInches = 21;
constexpr int kRowBytes = kWidthInches * 1200 / 4;  // 2 bits a dot
constexpr int kRows = kHeightInches * 1200;

// One full layer of 2-bit PackBits rows in C, M, Y, K and white, written to out a row at a time;
// `seed` makes each layer's dots its own; `special` marks it as a layer with special inks.
void WriteLayer(std::FILE* out, int seed, bool special) {
  StreamBuilder b;
  GraphicsStartFields g;
  g.white = 1;
  g.modes = 5;
  g.direction = 0;
  g.specialSet = special ? 2 : 0;
  kq::viewer::testing::GraphicsStart(b, g).Compress(1);
  Bytes row;
  for (int r = 0; r < kRows; ++r) {
    b.LineFeed(r);
    for (std::uint16_t opcode : {0x59, 0x5A, 0x58, 0x57, 0x63}) {
      row.clear();
      for (int run = 0; run < kRowBytes / 16; ++run) {
        row.push_back(0xF1);  // 16 copies of the next byte
        row.push_back(static_cast<std::uint8_t>((run * 7 + r / 64 + opcode + seed * 29) & 0xFF));
      }
      b.Raster(opcode, 0, 0, row);
    }
    if (r % 256 == 255) {
      std::fwrite(b.str().data(), 1, b.size(), out);
      b = StreamBuilder();
    }
  }
  b.GraphicsEnd();
  std::fwrite(b.str().data(), 1, b.size(), out);
}

// A job file of `layers` full layers below a private host root, made once.
struct Job {
  std::filesystem::path root;
  std::size_t bytes = 0;
  explicit Job(int layers) {
    char pattern[] = "/tmp/kqviewer-bench-XXXXXX";
    root = mkdtemp(pattern);
    kq::host::SetRoot(root);
    std::FILE* f = std::fopen((root / "job.qdv6").c_str(), "wb");
    StreamBuilder head;
    // Special inks (six channels) in the many-layer job, as the layers there carry them.
    head.Zeros(2432)
        .Start(layers > 1 ? 0x54 : 0x14, static_cast<std::uint8_t>(layers), static_cast<std::uint8_t>(layers + 4))
        .Platen(kWidthInches, kHeightInches);
    Bytes settings(32, 0);
    settings[11] = 0;  // black garment: the white-aware kernel
    head.Sharp(0x2D, settings);
    std::fwrite(head.str().data(), 1, head.size(), f);
    for (int i = 0; i < layers; ++i) WriteLayer(f, i, layers > 1);
    StreamBuilder tail;
    tail.End().Zeros(2048);
    std::fwrite(tail.str().data(), 1, tail.size(), f);
    bytes = static_cast<std::size_t>(std::ftell(f));
    std::fclose(f);
  }
  ~Job() {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
};

Job& TheJob() {
  static Job job(1);
  kq::host::SetRoot(job.root);
  return job;
}

Job& TenLayerJob() {
  static Job job(10);
  kq::host::SetRoot(job.root);
  return job;
}

// The process's resident high-water mark in MiB (VmHWM), 0 when it cannot be read.
double ResidentHighWaterMiB() {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == "VmHWM:") {
      double kib = 0;
      status >> kib;
      return kib / 1024.0;
    }
    status.ignore(4096, '\n');
  }
  return 0;
}

constexpr double kMiB = 1024.0 * 1024.0;

bool LoadTenLayers(kq::viewer::CQdpFile& file, benchmark::State& state) {
  WCHAR message[kq::viewer::kMessageChars];
  std::uint32_t bg = 0;
  if (file.Load(message, 0, &bg, true) != 0 || file.LayerCount() != 11) {
    state.SkipWithError("load failed");
    return false;
  }
  return true;
}

// Opens the ten-layer job and previews the composite, then every layer from the last to the
// first, as a user of the viewer steps through them.
void BM_TenLayersOpenAndPreviewEach(benchmark::State& state) {
  Job& job = TenLayerJob();
  double peak = 0;
  for (auto _ : state) {
    kq::viewer::CQdpFile file(u"C:\\job.qdv6");
    if (!LoadTenLayers(file, state)) return;
    kq::viewer::PreviewBitmap bitmap;
    for (int entry = file.LayerCount() - 1; entry >= 0; --entry)
      if (!file.Render(entry, kq::viewer::ViewOptions{}, 0x202020, bitmap)) state.SkipWithError("render");
    peak = std::max(peak, static_cast<double>(file.Planes().MemoryPeak()));
  }
  state.counters["peak_MiB"] = peak / kMiB;
  state.counters["rss_hwm_MiB"] = ResidentHighWaterMiB();
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(job.bytes));
}
BENCHMARK(BM_TenLayersOpenAndPreviewEach)->Unit(benchmark::kMillisecond)->Iterations(2);

Job& ThreeLayerJob() {
  static Job job(3);
  kq::host::SetRoot(job.root);
  return job;
}

// Switching among the layers of a three-layer job, all of which keep their planes: the preview
// alone, as fast as before the planes of the other layers were given up.
void BM_ThreeLayersSwitch(benchmark::State& state) {
  ThreeLayerJob();
  kq::viewer::CQdpFile file(u"C:\\job.qdv6");
  WCHAR message[kq::viewer::kMessageChars];
  std::uint32_t bg = 0;
  if (file.Load(message, 0, &bg, true) != 0 || file.LayerCount() != 4) {
    state.SkipWithError("load failed");
    return;
  }
  kq::viewer::PreviewBitmap bitmap;
  int layer = 0;
  for (auto _ : state) {
    if (!file.Render(layer, kq::viewer::ViewOptions{}, 0x202020, bitmap)) state.SkipWithError("render");
    layer = layer == 2 ? 0 : layer + 1;
  }
}
BENCHMARK(BM_ThreeLayersSwitch)->Unit(benchmark::kMillisecond);

// The preview of a layer whose planes were given up: decoded again from the file and rendered.
void BM_TenLayersPreviewALayerDecodedAgain(benchmark::State& state) {
  TenLayerJob();
  kq::viewer::CQdpFile file(u"C:\\job.qdv6");
  if (!LoadTenLayers(file, state)) return;
  kq::viewer::PreviewBitmap bitmap;
  int layer = 0;  // layers 7-9 are kept after the load; stepping through 0-9 never meets a kept one
  for (auto _ : state) {
    if (!file.Render(layer, kq::viewer::ViewOptions{}, 0x202020, bitmap)) state.SkipWithError("render");
    layer = (layer + 1) % 10;
  }
  state.counters["peak_MiB"] = static_cast<double>(file.Planes().MemoryPeak()) / kMiB;
}
BENCHMARK(BM_TenLayersPreviewALayerDecodedAgain)->Unit(benchmark::kMillisecond)->MinTime(5.0);

// Switching between the three layers kept after the load: the preview alone, no decoding.
void BM_TenLayersSwitchAmongKeptLayers(benchmark::State& state) {
  TenLayerJob();
  kq::viewer::CQdpFile file(u"C:\\job.qdv6");
  if (!LoadTenLayers(file, state)) return;
  kq::viewer::PreviewBitmap bitmap;
  int layer = 7;
  for (auto _ : state) {
    if (!file.Render(layer, kq::viewer::ViewOptions{}, 0x202020, bitmap)) state.SkipWithError("render");
    layer = layer == 9 ? 7 : layer + 1;
  }
}
BENCHMARK(BM_TenLayersSwitchAmongKeptLayers)->Unit(benchmark::kMillisecond);

void BM_ParseDefaultPlaten(benchmark::State& state) {
  Job& job = TheJob();
  for (auto _ : state) {
    kq::viewer::CQdpFile file(u"C:\\job.qdv6");
    WCHAR message[kq::viewer::kMessageChars];
    std::uint32_t bg = 0;
    if (file.Load(message, 0, &bg, true) != 0) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(file.LayerCount());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(job.bytes));
}
BENCHMARK(BM_ParseDefaultPlaten)->Unit(benchmark::kMillisecond);

void BM_PreviewDefaultPlaten(benchmark::State& state) {
  TheJob();
  kq::viewer::CQdpFile file(u"C:\\job.qdv6");
  WCHAR message[kq::viewer::kMessageChars];
  std::uint32_t bg = 0;
  if (file.Load(message, 0, &bg, true) != 0) {
    state.SkipWithError("load failed");
    return;
  }
  kq::viewer::PreviewBitmap bitmap;
  for (auto _ : state) {
    if (!file.Render(file.LayerCount() - 1, kq::viewer::ViewOptions{}, 0x202020, bitmap)) state.SkipWithError("render");
    benchmark::DoNotOptimize(bitmap.pixels.data());
  }
}
BENCHMARK(BM_PreviewDefaultPlaten)->Unit(benchmark::kMillisecond);

// What opening the job costs a user: the parse and the first preview together (goal: under 1 s).
void BM_ParseAndFirstPreviewDefaultPlaten(benchmark::State& state) {
  Job& job = TheJob();
  for (auto _ : state) {
    kq::viewer::CQdpFile file(u"C:\\job.qdv6");
    WCHAR message[kq::viewer::kMessageChars];
    std::uint32_t bg = 0;
    if (file.Load(message, 0, &bg, true) != 0) {
      state.SkipWithError("load failed");
      return;
    }
    kq::viewer::PreviewBitmap bitmap;
    if (!file.Render(file.LayerCount() - 1, kq::viewer::ViewOptions{}, 0x202020, bitmap)) state.SkipWithError("render");
    benchmark::DoNotOptimize(bitmap.pixels.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(job.bytes));
}
BENCHMARK(BM_ParseAndFirstPreviewDefaultPlaten)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
