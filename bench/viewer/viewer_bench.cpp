// Parsing and preview of a default-platen (16 x 21 in) job at 1200 dpi: one colour and white
// layer of 2-bit PackBits rows in C, M, Y, K and white. Goal: the page previews in under 1 s.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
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

// The job file below a private host root, made once.
struct Job {
  std::filesystem::path root;
  std::size_t bytes = 0;
  Job() {
    char pattern[] = "/tmp/kqviewer-bench-XXXXXX";
    root = mkdtemp(pattern);
    kq::host::SetRoot(root);
    StreamBuilder b;
    b.Zeros(2432).Start(0x14, 1, 5).Platen(kWidthInches, kHeightInches);
    Bytes settings(32, 0);
    settings[11] = 0;  // black garment: the white-aware kernel
    b.Sharp(0x2D, settings);
    GraphicsStartFields g;
    g.white = 1;
    g.modes = 5;
    g.direction = 0;
    kq::viewer::testing::GraphicsStart(b, g).Compress(1);
    Bytes row;
    for (int r = 0; r < kRows; ++r) {
      b.LineFeed(r);
      for (std::uint16_t opcode : {0x59, 0x5A, 0x58, 0x57, 0x63}) {
        row.clear();
        for (int run = 0; run < kRowBytes / 16; ++run) {
          row.push_back(0xF1);  // 16 copies of the next byte
          row.push_back(static_cast<std::uint8_t>((run * 7 + r / 64 + opcode) & 0xFF));
        }
        b.Raster(opcode, 0, 0, row);
      }
    }
    b.GraphicsEnd().End().Zeros(2048);
    bytes = b.size();
    std::FILE* f = std::fopen((root / "job.qdv6").c_str(), "wb");
    std::fwrite(b.str().data(), 1, b.size(), f);
    std::fclose(f);
  }
  ~Job() {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
};

Job& TheJob() {
  static Job job;
  return job;
}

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

}  // namespace

BENCHMARK_MAIN();
