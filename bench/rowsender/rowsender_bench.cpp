// The raster row sender on a full-width page row: 14,400 pixels of 2-bit data in five planes,
// mostly blank at both ends, raw, PackBits and zlib. The writer's callback discards the bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>

#include "jobsetup.h"
#include "pagesetup.h"
#include "rowsender.h"
#include "rowset.h"
#include "writer.h"

namespace {

using namespace kq::raster;

std::int32_t Discard(const void*, std::uint32_t, void*, std::int32_t, std::int32_t, std::int32_t) { return 0; }

void SendRows(benchmark::State& state) {
  PageSetup setup;
  setup.platen.CompressionMode = static_cast<std::int32_t>(state.range(0));
  setup.platen.CompressionThreshold = 99;
  constexpr int kRowBytes = (14400 + 7) / 8 * 2;
  auto writer = CommandWriter::Create(Discard, nullptr, 0, setup);
  RowSenderConfig config;
  config.group = MakeGroupRecord(1, 1, 0, 6, -1);
  config.halftoneRowBytes = kRowBytes;
  config.halftoneType = 3;
  config.compressionMode = setup.platen.CompressionMode;
  config.compressionThreshold = 99;
  auto sender = RasterRowSender::Create(writer.value().get(), config);
  auto rows = RowSet::Create(1, kRowBytes, 5, 4, false);
  std::mt19937 rng(1);
  for (int p = 0; p < 5; ++p) {
    std::uint8_t* plane = rows->row(0).Bytes(p);
    for (int i = kRowBytes / 5; i < kRowBytes * 4 / 5; ++i)
      plane[i] = (i / 64) % 2 ? static_cast<std::uint8_t>(rng() & rng()) : 0x55;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(sender.value()->SendRow(rows->row(0), 0).code());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kRowBytes * 5);
}
BENCHMARK(SendRows)->Arg(0)->Arg(1)->Arg(2);

}  // namespace

BENCHMARK_MAIN();
