// The generators of the halftone stage and the two screens without error feedback (types 0, 4).
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "halftone/generators.h"
#include "halftone/simple_engines.h"

namespace kq::raster::halftone {
namespace {

TEST(HalftoneGenerators, XoshiroFirstDrawsFromTheLibrarysStartState) {
  // From the published xoshiro128++ step on (0x8764000B, 0xF542D2D3, 0x6FA035C3, 0x77F2DB5B):
  // rotl(0x8764000B + 0x77F2DB5B, 7) + 0x8764000B = rotl(0xFF56DB66, 7) + s0 = 0x32D1B38A, ...
  Xoshiro128pp g;
  const uint32_t expected[6] = {0x32D1B38Au, 0x15FAD5C6u, 0x33AE6883u, 0xF9FFBD3Bu, 0xA9A23BC6u, 0xE6896B79u};
  for (uint32_t e : expected) EXPECT_EQ(g.Next(), e);
  EXPECT_EQ(g.state(), (Xoshiro128pp::State{0x150E8CC8u, 0x4C865124u, 0x1EF54B16u, 0x432C7854u}));
}

// LcgNext steps the state in place and returns 15 bits of it from bit 16 up. The second state is
// 3,357,800,067; >> 16 gives 51,235, and without its top bit that is 18,467.
TEST(HalftoneGenerators, LinearCongruentialFirstDrawsFromOne) {
  // 1 x 214,013 + 2,531,011 = 2,745,024; >> 16 = 41; and so on.
  uint32_t state = 1;
  const uint32_t expected[10] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
  for (uint32_t e : expected) EXPECT_EQ(LcgNext(state), e);
}

TEST(HalftoneGenerators, EngineGeneratorsStartAtOneAndServeEvenFirstChannels) {
  LcgGenerators g;
  for (int k = 0; k < 4; ++k) EXPECT_EQ(g.state(k), 1u);
  uint32_t draws[3];
  // First channel 2 picks generator index 1 and channel 6 picks index 3, half the channel number.
  // Three draws leave G2 after 6,334, so the next call must give the fourth value.
  g.Draw(2, draws, 3);
  EXPECT_EQ(draws[0], 41u);
  EXPECT_EQ(draws[2], 6334u);
  g.Draw(2, draws, 1);
  EXPECT_EQ(draws[0], 26500u);  // G2 runs on
  g.Draw(6, draws, 1);
  EXPECT_EQ(draws[0], 41u);  // G4 is its own
  EXPECT_EQ(g.state(0), 1u);
  LcgGenerators other;  // another engine's: from 1 again, whatever this one drew
  other.Draw(2, draws, 1);
  EXPECT_EQ(draws[0], 41u);
}

// Fresh threads are needed because the test's own thread may have drawn already. The second thread
// starts after the first has ended: a generator shared between threads would go on at 26,500
// instead of 41.
TEST(HalftoneGenerators, OtherFirstChannelsUseTheThreadsOwnGenerator) {
  LcgGenerators a, b;
  auto firstDraws = [&] {
    std::vector<uint32_t> d(3);
    a.Draw(1, d.data(), 2);
    b.Draw(5, d.data() + 2, 1);  // one generator per thread, shared by every engine
    return d;
  };
  std::vector<uint32_t> first, second;
  std::thread ta([&] { first = firstDraws(); });
  ta.join();
  std::thread tb([&] { second = firstDraws(); });
  tb.join();
  EXPECT_EQ(first, (std::vector<uint32_t>{41, 18467, 6334}));
  EXPECT_EQ(second, first);
  // Odd first channels must leave the engine's four generators alone, or later even ranges would
  // shift.
  for (int g = 0; g < 4; ++g) EXPECT_EQ(a.state(g), 1u);
}

TEST(HalftoneGenerators, ConcurrentDitherDrawsAreWholeSteps) {
  // Copies the shared state before either thread draws. Nothing else may draw until both have
  // joined, or the expected values no longer fit.
  Xoshiro128pp follow(DitherState());
  constexpr int kEach = 20000;
  std::vector<uint32_t> a(kEach), b(kEach);
  std::thread ta([&] {
    for (int i = 0; i < kEach; i += 100) DrawDither(a.data() + i, 100);
  });
  std::thread tb([&] {
    for (int i = 0; i < kEach; ++i) DrawDither(b.data() + i, 1);
  });
  ta.join();
  tb.join();
  std::vector<uint32_t> got = a;
  got.insert(got.end(), b.begin(), b.end());
  std::vector<uint32_t> want(2 * kEach);
  for (uint32_t& w : want) w = follow.Next();
  // How the threads interleave is open, so only the sorted values are compared. A lost step would
  // show as a repeated value, and a torn state as one outside the sequence.
  std::sort(got.begin(), got.end());
  std::sort(want.begin(), want.end());
  EXPECT_EQ(got, want);
}

// One plane and its row job. The job holds the addresses of inPtr and outPtr, so the Plane must
// outlive the call it is passed to. The 0xAA fill makes unwritten bytes visible.
struct Plane {
  Plane(std::vector<uint16_t> samples, int bytes)
      : in(std::move(samples)), out(static_cast<std::size_t>(bytes), 0xAA) {}
  RowJob Job() {
    inPtr = in.data();
    outPtr = out.data();
    return {&inPtr, &outPtr, static_cast<int>(in.size()), static_cast<int>(out.size()), 0, 0};
  }
  std::vector<uint16_t> in;
  std::vector<uint8_t> out;
  const uint16_t* inPtr = nullptr;
  uint8_t* outPtr = nullptr;
};

// The threshold is 14 bits of the draw, 0 to 16,383, and a dot needs a sample above it. So 0 never
// prints and 16,384 always does, whatever the draws are.
TEST(HalftoneDither, EmptyNeverPrintsAndFourteenBitSamplesAlwaysPrint) {
  for (bool doubled : {false, true}) {
    SCOPED_TRACE(doubled);
    DitherEngine engine(doubled);
    const int bytes = doubled ? 8 : 4;
    Plane zero(std::vector<uint16_t>(32, 0), bytes);
    engine.Row(zero.Job());
    EXPECT_EQ(zero.out, std::vector<uint8_t>(static_cast<std::size_t>(bytes), 0x00));
    for (uint16_t s : {uint16_t{16384}, uint16_t{40000}, uint16_t{65535}}) {
      Plane full(std::vector<uint16_t>(32, s), bytes);
      engine.Row(full.Job());
      EXPECT_EQ(full.out, std::vector<uint8_t>(static_cast<std::size_t>(bytes), 0xFF)) << s;
    }
  }
}

// 11 dots leave three in the second byte (0xE0); 5 doubled samples make 10 dots and leave two
// (0xC0). The low bits must be cleared, since 0xAA had some of them set.
TEST(HalftoneDither, PartialLastByteHoldsItsDotsFromTheTop) {
  DitherEngine single(false);
  Plane p(std::vector<uint16_t>(11, 20000), 2);
  single.Row(p.Job());
  EXPECT_EQ(p.out, (std::vector<uint8_t>{0xFF, 0xE0}));
  DitherEngine doubled(true);
  Plane d(std::vector<uint16_t>(5, 20000), 2);
  doubled.Row(d.Job());
  EXPECT_EQ(d.out, (std::vector<uint8_t>{0xFF, 0xC0}));
}

TEST(HalftoneDither, OneDrawPerSampleWithBothThresholdsFromIt) {
  // A sample of 8,192 prints where bit 13 of the draw is clear; doubled, the second dot
  // compares the draw's top 14 bits, so it prints where bit 31 is clear.
  const Xoshiro128pp::State before = DitherState();
  Xoshiro128pp follow(before);
  DitherEngine engine(true);
  Plane p(std::vector<uint16_t>(12, 8192), 3);
  engine.Row(p.Job());
  std::vector<int> want;
  for (int i = 0; i < 12; ++i) {
    const uint32_t r = follow.Next();
    // r & 0x3FFF is below 8,192 exactly when bit 13 is 0. For the second dot, r >> 18 is below
    // 8,192 exactly when bit 31 is 0.
    want.push_back((r & 0x2000u) == 0);
    want.push_back((r & 0x80000000u) == 0);
  }
  for (int i = 0; i < 24; ++i) EXPECT_EQ((p.out[i / 8] >> (7 - i % 8)) & 1, want[i]) << i;
  EXPECT_EQ(DitherState(), follow.state());  // exactly twelve draws
}

// The level is sample >> 12, so 4,095 gives 0 and 16,383 gives 3. Larger samples need the limit,
// since 4 does not fit a two-bit field.
TEST(HalftoneQuantise, LevelsAreTheTopBitsAndNeverExceedThree) {
  QuantiseEngine engine(8, false, 1);
  Plane p({12288, 8192, 4096, 0, 4095, 16383, 16384, 65535}, 2);
  engine.Row(p.Job());
  // 3 2 1 0 -> 0xE4; 0 3 then 16,384 and 65,535 (levels 4 and 15) stored as 3 -> 0x3F.
  EXPECT_EQ(p.out, (std::vector<uint8_t>{0xE4, 0x3F}));
}

// A byte is stored only once its four fields are complete, unlike the dither's partial bytes.
// Doubled, two samples fill a byte: 11 11 01 01 = 0xF5. Single, six samples fill one byte and
// leave two fields over, so the second stays 0xAA.
TEST(HalftoneQuantise, DoubledGivesTwoEqualLevelsAndUnfinishedBytesAreNotStored) {
  QuantiseEngine doubled(3, true, 1);
  Plane d({12288, 4096, 8192}, 2);
  doubled.Row(d.Job());
  EXPECT_EQ(d.out, (std::vector<uint8_t>{0xF5, 0xAA}));  // 3 3 1 1; the last sample's byte is unfinished
  QuantiseEngine single(6, false, 1);
  Plane s({4096, 4096, 4096, 4096, 12288, 12288}, 2);
  single.Row(s.Job());
  EXPECT_EQ(s.out, (std::vector<uint8_t>{0x55, 0xAA}));
}

}  // namespace
}  // namespace kq::raster::halftone
