// Speed of the halftone engines: millions of dots per second per plane on one thread (the
// band pipeline gives each thread its own pair of planes, so per-thread figures add up), for
// every halftone type, with and without doubled output, beside a plain Floyd-Steinberg diffusion
// compiled in the same program for reference. The production path (type 6) should stay at or
// above 400 Mdots/s per plane per core; the parameter-file types 2, 3 and 5 at or above the
// reference (goal 1.5 x), which BM_EdVersusReference shows as a ratio measured in the same run,
// beside the per-position rules those types ran before, for one plane and for the pair of planes
// that each thread of the band pipeline halftones.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <ctime>
#include <memory>
#include <vector>

#include "halftone/ed_engine.h"
#include "halftone/ed_params.h"
#include "halftone/rt_engine.h"
#include "halftone/simple_engines.h"

namespace {

using namespace kq::raster::halftone;

constexpr int kWidth = 4800;  // eight inches at 600 dpi

// A plane row with every tone: a ramp with some texture, as photographs give.
std::vector<uint16_t> TestRow(int row) {
  std::vector<uint16_t> r(kWidth);
  for (int x = 0; x < kWidth; ++x) {
    const int v = (x * 65280 / kWidth + (x * 7919 + row * 104729) % 4096) % 65281;
    r[static_cast<std::size_t>(x)] = static_cast<uint16_t>(v);
  }
  return r;
}

EdParams TwoBitParams() {
  EdParams p = BuiltInEdParams();
  for (auto& r : p.records) r = {560, 380, 60, 1023, 680, 340, 0, 388};
  p.mAdd = 64;
  return p;
}

std::unique_ptr<Engine> MakeEngine(int type, bool doubled, EdEngine::Kernel ed = EdEngine::Kernel::kFast) {
  switch (type) {
    case 0: return std::make_unique<DitherEngine>(doubled);
    case 1: return RtEngine::Create(LcgSet::kB, kWidth, doubled, 5);
    case 2: return EdEngine::Create(EdEngine::Rule::kOneBit, BuiltInEdParams(), doubled, kWidth, 4, ed);
    case 3: return EdEngine::Create(EdEngine::Rule::kTwoBit, TwoBitParams(), doubled, kWidth, 4, ed);
    case 4: return std::make_unique<QuantiseEngine>(kWidth, doubled, 5);
    case 5: return EdEngine::Create(EdEngine::Rule::kMixed, TwoBitParams(), doubled, kWidth, 4, ed);
    default: return RtEngine::Create(LcgSet::kA, kWidth, doubled, 5);
  }
}

void BM_Halftone(benchmark::State& state) {
  const int type = static_cast<int>(state.range(0));
  const bool doubled = state.range(1) != 0;
  auto engine = MakeEngine(type, doubled);
  std::vector<std::vector<uint16_t>> rows;
  rows.reserve(16);
  for (int y = 0; y < 16; ++y) rows.push_back(TestRow(y));
  std::vector<uint8_t> out(static_cast<std::size_t>(kWidth) * 4 / 8 + 8);
  uint8_t* outPtr = out.data();
  int y = 0;
  for (auto _ : state) {
    const uint16_t* in = rows[static_cast<std::size_t>(y++ & 15)].data();
    engine->Row({&in, &outPtr, kWidth, static_cast<int>(out.size()), 0, 0});
    benchmark::DoNotOptimize(out.data());
  }
  const double dots = static_cast<double>(kWidth) * (doubled ? 2 : 1);
  state.counters["Mdots/s"] =
      benchmark::Counter(dots * static_cast<double>(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Halftone)->ArgsProduct({{0, 1, 2, 3, 4, 5, 6}, {0, 1}})->ArgNames({"type", "doubled"});

// Type 6 on a channel pair, the range each started thread of the band pipeline runs: two planes
// of one row per call, in Mdots/s of the pair.
void BM_HalftonePair(benchmark::State& state) {
  const bool doubled = state.range(0) != 0;
  auto engine = RtEngine::Create(LcgSet::kA, kWidth, doubled, 5);
  std::vector<std::vector<uint16_t>> rows;
  rows.reserve(17);
  for (int y = 0; y < 17; ++y) rows.push_back(TestRow(y));
  std::vector<uint8_t> out0(static_cast<std::size_t>(kWidth) * 2 / 8 + 8), out1(out0.size());
  uint8_t* outPtr[2] = {out0.data(), out1.data()};
  int y = 0;
  for (auto _ : state) {
    const uint16_t* in[2] = {rows[static_cast<std::size_t>(y & 15)].data(),
                             rows[static_cast<std::size_t>(y & 15) + 1].data()};
    ++y;
    engine->Row({in, outPtr, kWidth, static_cast<int>(out0.size()), 0, 1});
    benchmark::DoNotOptimize(out0.data());
    benchmark::DoNotOptimize(out1.data());
  }
  const double dots = 2.0 * kWidth * (doubled ? 2 : 1);
  state.counters["Mdots/s"] =
      benchmark::Counter(dots * static_cast<double>(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_HalftonePair)->Arg(0)->Arg(1)->ArgName("doubled");

// Plain Floyd-Steinberg (7/16, 3/16, 5/16, 1/16), serpentine, one bit a dot, for reference.
void FloydSteinbergRow(const uint16_t* in, uint8_t* out, std::vector<int32_t>& cur, std::vector<int32_t>& next,
                       bool rtl) {
  std::fill(next.begin(), next.end(), 0);
  const int dir = rtl ? -1 : 1;
  for (int k = 0; k < kWidth; ++k) {
    const int x = rtl ? kWidth - 1 - k : k;
    const int32_t v = in[x] + cur[static_cast<std::size_t>(x) + 1];
    const int dot = v >= 32640;
    const int32_t err = v - (dot ? 65280 : 0);
    cur[static_cast<std::size_t>(x + dir) + 1] += err * 7 / 16;
    next[static_cast<std::size_t>(x - dir) + 1] += err * 3 / 16;
    next[static_cast<std::size_t>(x) + 1] += err * 5 / 16;
    next[static_cast<std::size_t>(x + dir) + 1] += err / 16;
    if (dot)
      out[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
    else
      out[x >> 3] &= static_cast<uint8_t>(~(0x80 >> (x & 7)));
  }
  cur.swap(next);
}

void BM_FloydSteinbergReference(benchmark::State& state) {
  std::vector<std::vector<uint16_t>> rows;
  rows.reserve(16);
  for (int y = 0; y < 16; ++y) rows.push_back(TestRow(y));
  std::vector<uint8_t> out(kWidth / 8 + 1);
  std::vector<int32_t> cur(kWidth + 2), next(kWidth + 2);
  int y = 0;
  for (auto _ : state) {
    FloydSteinbergRow(rows[static_cast<std::size_t>(y & 15)].data(), out.data(), cur, next, (y & 1) != 0);
    ++y;
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["Mdots/s"] = benchmark::Counter(
      static_cast<double>(kWidth) * static_cast<double>(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FloydSteinbergReference);

// The CPU time of the calling thread in seconds: on a shared machine the time a thread waits
// for a core counts for none of the work timed in turn below.
double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The parameter-file types against the reference in turn, row by row, in the same run: "ratio" is
// the engine's dots per second over the reference's, "vs rules" the same over the per-position
// rules of the engine (what these types ran before). Mdots/s is the engine's, all planes of the
// call on the one thread (per plane per core, as the other benches count a pair). The
// first argument is the type, the second doubled output, the third the planes of one call: 1,
// or 2 as the band pipeline gives each thread a pair of planes (the reference then diffuses both
// planes one after the other). Times are the thread's CPU time.
void BM_EdVersusReference(benchmark::State& state) {
  const int type = static_cast<int>(state.range(0));
  const bool doubled = state.range(1) != 0;
  const int planes = static_cast<int>(state.range(2));
  auto engine = MakeEngine(type, doubled);
  auto rules = MakeEngine(type, doubled, EdEngine::Kernel::kReference);
  std::vector<std::vector<uint16_t>> rows;
  rows.reserve(17);
  for (int y = 0; y < 17; ++y) rows.push_back(TestRow(y));
  const std::size_t outBytes = static_cast<std::size_t>(kWidth) * 4 / 8 + 8;
  std::vector<uint8_t> out0(outBytes), out1(outBytes), fsOut(kWidth / 8 + 1);
  uint8_t* outPtr[2] = {out0.data(), out1.data()};
  std::vector<int32_t> cur[2] = {std::vector<int32_t>(kWidth + 2), std::vector<int32_t>(kWidth + 2)};
  std::vector<int32_t> next[2] = {std::vector<int32_t>(kWidth + 2), std::vector<int32_t>(kWidth + 2)};
  double tEngine = 0, tRules = 0, tReference = 0;
  int y = 0;
  for (auto _ : state) {
    const uint16_t* in[2] = {rows[static_cast<std::size_t>(y & 15)].data(),
                             rows[static_cast<std::size_t>(y & 15) + 1].data()};
    const RowJob job{in, outPtr, kWidth, static_cast<int>(outBytes), 0, planes - 1};
    const double t0 = ThreadSeconds();
    engine->Row(job);
    const double t1 = ThreadSeconds();
    for (int p = 0; p < planes; ++p) FloydSteinbergRow(in[p], fsOut.data(), cur[p], next[p], (y & 1) != 0);
    const double t2 = ThreadSeconds();
    rules->Row(job);
    const double t3 = ThreadSeconds();
    tEngine += t1 - t0;
    tReference += t2 - t1;
    tRules += t3 - t2;
    ++y;
    benchmark::DoNotOptimize(out0.data());
    benchmark::DoNotOptimize(out1.data());
    benchmark::DoNotOptimize(fsOut.data());
  }
  const double iterations = static_cast<double>(state.iterations());
  const double dots = static_cast<double>(kWidth) * (doubled ? 2 : 1) * planes * iterations;
  // The reference makes one dot a sample; per dot it is compared at its own rate.
  const double referenceRate = static_cast<double>(kWidth) * planes * iterations / tReference;
  const double rulesRate = dots / tRules;
  state.counters["Mdots/s"] = dots / tEngine / 1e6;
  state.counters["ratio"] = dots / tEngine / referenceRate;
  state.counters["vs rules"] = dots / tEngine / rulesRate;
}
BENCHMARK(BM_EdVersusReference)->ArgsProduct({{2, 3, 5}, {0, 1}, {1, 2}})->ArgNames({"type", "doubled", "planes"});

}  // namespace

BENCHMARK_MAIN();
