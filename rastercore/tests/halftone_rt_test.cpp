// The randomised-threshold diffusion (types 6 and 1): first samples computed from the seeds,
// offsets and generator rules, directions, generators per range, doubling and partial bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "halftone/diffusion_tables.h"
#include "halftone/generators.h"
#include "halftone/rt_engine.h"

namespace kq::raster::halftone {
namespace {

constexpr int32_t kU = 65536;

struct Rows {
  Rows(int planes, int width, int bytes, uint16_t value)
      : in(static_cast<std::size_t>(planes), std::vector<uint16_t>(static_cast<std::size_t>(width), value)),
        out(static_cast<std::size_t>(planes), std::vector<uint8_t>(static_cast<std::size_t>(bytes), 0xAA)),
        width(width),
        bytes(bytes) {
    for (int p = 0; p < planes; ++p) {
      inPtr.push_back(in[static_cast<std::size_t>(p)].data());
      outPtr.push_back(out[static_cast<std::size_t>(p)].data());
    }
  }
  RowJob Job(int first, int last) const { return {inPtr.data(), outPtr.data(), width, bytes, first, last}; }
  int Bit(int plane, int i) const { return (out[static_cast<std::size_t>(plane)][i / 8] >> (7 - i % 8)) & 1; }
  std::vector<std::vector<uint16_t>> in;
  std::vector<std::vector<uint8_t>> out;
  std::vector<const uint16_t*> inPtr;
  std::vector<uint8_t*> outPtr;
  int width, bytes;
};

std::unique_ptr<RtEngine> Make(LcgSet set, int width, bool doubled = false, int channels = 4) {
  auto e = RtEngine::Create(set, width, doubled, channels);
  EXPECT_NE(e, nullptr);
  return e;
}

// Error of sample x of the row just made (it is in the "previous" half after the row).
int32_t Made(const RtEngine& e, int c, int x) {
  const auto& r = e.record(c);
  return r.line[2 * static_cast<std::size_t>(x) + static_cast<std::size_t>(r.prev)];
}

TEST(HalftoneRtEngine, LinesStartFromTheSeeds) {
  auto e = Make(LcgSet::kA, 200);
  const auto& r = e->record(0);
  ASSERT_EQ(r.line.size(), 2u * 200u + 16u);
  EXPECT_EQ(r.line[0], 1 * kU);
  EXPECT_EQ(r.line[5], -36 * kU);
  EXPECT_EQ(r.line[256 + 7], -26 * kU);
  EXPECT_EQ(r.cur, 4);
  EXPECT_EQ(r.prev, 5);
  EXPECT_EQ(r.phase, 1);
}

TEST(HalftoneRtEngine, SetAFirstSamplesOfAMidGreyRow) {
  // Channel 0 draws from G1, just reset to 1: 41 >> 3 = 5, so the offsets run from entry 5
  // (2, 2, 221, 2). w = 32,640: w x 256 = 8,355,840 and w / 320 = 102.
  //  x=0: left = seed 2 (-3 units), up = seed 5 (-36 units): E = 8,355,840 - 19.5 units =
  //       7,077,888 >= (102 + 2) units: dot, E = 7,077,888 - 0xFF0000 = -9,633,792.
  //  x=1: up = seed 7 (-26 units): E = 8,355,840 + (-9,633,792 - 1,703,936) / 2 = 2,686,976: none.
  //  x=2: up = seed 9 (0): E = 8,355,840 + 1,343,488 = 9,699,328 < (102 + 221) units: none.
  //  x=3: up = seed 11 (-12 units): E = 8,355,840 + 4,456,448 = 12,812,288 >= 104 units: dot,
  //       E = -3,899,392.
  auto e = Make(LcgSet::kA, 4);
  Rows rows(1, 4, 1, 32640);
  e->Row(rows.Job(0, 0));
  EXPECT_EQ(rows.out[0][0], 0x90);
  EXPECT_EQ(Made(*e, 0, 0), -9633792);
  EXPECT_EQ(Made(*e, 0, 1), 2686976);
  EXPECT_EQ(Made(*e, 0, 2), 9699328);
  EXPECT_EQ(Made(*e, 0, 3), -3899392);
  EXPECT_EQ(e->generators().state(0), 2745024u);
}

TEST(HalftoneRtEngine, SetBFirstSamplesOfAMidGreyRow) {
  // Same start; threshold is the offset alone.
  //  x=0: E = 7,077,888 >= 2 units: dot, -9,633,792.  x=1: E = 2,686,976 >= 2 units: dot,
  //  E = -14,024,704.  x=2: E = 8,355,840 - 7,012,352 = 1,343,488 < 221 units: none.
  //  x=3: E = 8,355,840 + (1,343,488 - 786,432) / 2 = 8,634,368 >= 2 units: dot.
  auto e = Make(LcgSet::kB, 4);
  Rows rows(1, 4, 1, 32640);
  e->Row(rows.Job(0, 0));
  EXPECT_EQ(rows.out[0][0], 0xD0);
  EXPECT_EQ(Made(*e, 0, 1), -14024704);
  EXPECT_EQ(Made(*e, 0, 2), 1343488);
  EXPECT_EQ(Made(*e, 0, 3), 8634368 - 0xFF0000);
}

TEST(HalftoneRtEngine, SetAWeighsTheNeighboursBySampleValue) {
  // x=0 with left = -3 units and up = -36 units; threshold (w / 320 + 2) units is never reached.
  struct Case {
    uint16_t w;
    int32_t stored;
  };
  const Case cases[] = {
      {513, 513 * 256 - 1277952},                           // (left + up) / 2 = -19.5 units
      {512, 512 * 256 - 737280},                            // (up + 3 left) / 4 = -11.25 units
      {33, 33 * 256 - 737280},    {32, 32 * 256 - 466944},  // (up + 7 left) / 8 = -7.125 units
      {1, 256 - 466944},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.w);
    auto e = Make(LcgSet::kA, 1);
    Rows rows(1, 1, 1, c.w);
    e->Row(rows.Job(0, 0));
    EXPECT_EQ(Made(*e, 0, 0), c.stored);
    EXPECT_EQ(rows.out[0][0], 0x00);
  }
}

TEST(HalftoneRtEngine, EmptySamplesDrainInSetAAndReloadSeedsInSetB) {
  // Set A, x=0: (up + 7 left) / 8 = -466,944 < -3 units: + 4 units = -204,800.
  //        x=1: (-26 units + 7 x -204,800) / 8 = -392,192 < -3 units: -130,048.
  //        x=2: (0 + 7 x -130,048) / 8 = -113,792 >= -3 units: - 149 units = -9,878,656.
  auto a = Make(LcgSet::kA, 3);
  Rows zero(1, 3, 1, 0);
  a->Row(zero.Job(0, 0));
  EXPECT_EQ(zero.out[0][0], 0x00);
  EXPECT_EQ(Made(*a, 0, 0), -204800);
  EXPECT_EQ(Made(*a, 0, 1), -130048);
  EXPECT_EQ(Made(*a, 0, 2), -9878656);
  // Set B stores the seeds in scan order: 1, 4, -3 ... then, right to left, on from seed 3.
  auto b = Make(LcgSet::kB, 3);
  b->Row(zero.Job(0, 0));
  EXPECT_EQ(Made(*b, 0, 0), 1 * kU);
  EXPECT_EQ(Made(*b, 0, 1), 4 * kU);
  EXPECT_EQ(Made(*b, 0, 2), -3 * kU);
  b->Row(zero.Job(0, 0));
  EXPECT_EQ(Made(*b, 0, 2), -10 * kU);
  EXPECT_EQ(Made(*b, 0, 1), -15 * kU);
  EXPECT_EQ(Made(*b, 0, 0), -36 * kU);
  EXPECT_EQ(b->record(0).seedIndex, 6);
}

TEST(HalftoneRtEngine, WhiteRunsInTheOppositePhase) {
  // Set B's empty samples show the scan order. Five planes: the range starting at 4 is white.
  auto e = Make(LcgSet::kB, 3, false, 5);
  Rows zero(5, 3, 1, 0);
  e->Row(zero.Job(4, 4));
  EXPECT_EQ(Made(*e, 4, 2), 1 * kU);  // right to left first
  EXPECT_EQ(Made(*e, 4, 0), -3 * kU);
  e->Row(zero.Job(3, 3));
  EXPECT_EQ(Made(*e, 3, 0), 1 * kU);  // a colour plane: left to right first
  e->Row(zero.Job(4, 4));
  EXPECT_EQ(Made(*e, 4, 0), -10 * kU);  // then reversed
  // With four planes plane 4 does not exist and seven planes make 6 the white one.
  auto seven = Make(LcgSet::kB, 3, false, 7);
  Rows z7(7, 3, 1, 0);
  seven->Row(z7.Job(4, 5));
  EXPECT_EQ(Made(*seven, 4, 0), 1 * kU);
  seven->Row(z7.Job(6, 6));
  EXPECT_EQ(Made(*seven, 6, 2), 1 * kU);
}

TEST(HalftoneRtEngine, ResetPutsLinesPhaseAndSeedsBackButNotTheGenerators) {
  auto e = Make(LcgSet::kB, 3);
  Rows zero(1, 3, 1, 0);
  e->Row(zero.Job(0, 0));
  e->Row(zero.Job(0, 0));
  const uint32_t g1 = e->generators().state(0);
  e->Reset();
  EXPECT_EQ(e->generators().state(0), g1);
  const auto& r = e->record(0);
  EXPECT_EQ(r.cur, 4);
  EXPECT_EQ(r.phase, 1);
  EXPECT_EQ(r.seedIndex, 0);
  EXPECT_EQ(r.line[4], -15 * kU);  // entry 4 seeded again (the first row had stored seed 0 there)
}

TEST(HalftoneRtEngine, EachRangeDrawsFromItsFirstChannelsGenerator) {
  auto e = Make(LcgSet::kA, 8, false, 7);
  Rows rows(7, 8, 1, 30000);
  e->Row(rows.Job(0, 1));  // two draws from G1
  e->Row(rows.Job(0, 1));  // two more: consecutive rows draw consecutive values
  e->Row(rows.Job(2, 3));  // G2
  e->Row(rows.Job(6, 6));  // G4
  uint32_t s = 1;
  for (int i = 0; i < 4; ++i) LcgNext(s);
  EXPECT_EQ(e->generators().state(0), s);
  uint32_t s2 = 1;
  LcgNext(s2);
  LcgNext(s2);
  EXPECT_EQ(e->generators().state(1), s2);
  EXPECT_EQ(e->generators().state(2), 1u);
  EXPECT_EQ(e->generators().state(3), 2745024u);
  e->Row(rows.Job(1, 1));  // the thread's own generator
  EXPECT_EQ(e->generators().state(0), s);
}

TEST(HalftoneRtEngine, APageHalftonedBesideAnotherGetsTheDotsItHasAlone) {
  // Two jobs side by side: a second page's engine is made, and draws, between two rows of the
  // first. Each page's rows still start where its own generator leads (G1 from 1: 41, 18,467,
  // 6,334, so offsets from 5, 2,308 and 791), as on the page alone.
  for (LcgSet set : {LcgSet::kA, LcgSet::kB}) {
    SCOPED_TRACE(static_cast<int>(set));
    auto lone = Make(set, 200);
    Rows loneRows(1, 200, 25, 30000);
    std::vector<std::vector<uint8_t>> alone;
    for (int row = 0; row < 3; ++row) {
      lone->Row(loneRows.Job(0, 0));
      alone.push_back(loneRows.out[0]);
    }
    auto first = Make(set, 200);
    Rows firstRows(1, 200, 25, 30000);
    first->Row(firstRows.Job(0, 0));
    auto second = Make(set, 200);
    Rows secondRows(1, 200, 25, 30000);
    second->Row(secondRows.Job(0, 0));
    EXPECT_TRUE(secondRows.out[0] == alone[0]);
    first->Row(firstRows.Job(0, 0));
    EXPECT_TRUE(firstRows.out[0] == alone[1]);
    second->Row(secondRows.Job(0, 0));
    first->Row(firstRows.Job(0, 0));
    EXPECT_TRUE(firstRows.out[0] == alone[2]);
    EXPECT_TRUE(secondRows.out[0] == alone[1]);
    uint32_t three = 1;
    for (int i = 0; i < 3; ++i) LcgNext(three);
    EXPECT_EQ(first->generators().state(0), three);
    EXPECT_EQ(second->generators().state(0), 2745024u * 214013u + 2531011u);  // two draws
  }
}

TEST(HalftoneRtEngine, FullPlanePrintsEveryDotEmptyNone) {
  for (LcgSet set : {LcgSet::kA, LcgSet::kB}) {
    for (bool doubled : {false, true}) {
      for (int width : {8, 21}) {
        SCOPED_TRACE(testing::Message() << int(set) << " " << doubled << " " << width);
        const int dots = width * (doubled ? 2 : 1);
        const int bytes = (dots + 7) / 8;
        auto e = Make(set, width, doubled, 5);
        Rows full(5, width, bytes, 65280);
        Rows zero(5, width, bytes, 0);
        for (int row = 0; row < 3; ++row) {
          e->Row(full.Job(0, 3));
          e->Row(full.Job(4, 4));
          e->Row(zero.Job(0, 4));
          for (int p = 0; p < 5; ++p) {
            for (int b = 0; b < bytes; ++b) {
              ASSERT_EQ(full.out[p][b], static_cast<uint8_t>(0xFF00u >> std::min(8, dots - 8 * b)));
              ASSERT_EQ(zero.out[p][b], 0);
            }
          }
        }
      }
    }
  }
}

TEST(HalftoneRtEngine, DoubledRowOfEightMakesTwoBytes) {
  auto e = Make(LcgSet::kA, 8, true);
  Rows rows(1, 8, 3, 65280);
  e->Row(rows.Job(0, 0));
  EXPECT_EQ(rows.out[0], (std::vector<uint8_t>{0xFF, 0xFF, 0xAA}));
}

TEST(HalftoneRtEngine, RightToLeftRowsKeepEveryDotAtItsPosition) {
  // Full samples always print and empty ones never: the bytes show whether positions hold.
  for (bool doubled : {false, true}) {
    SCOPED_TRACE(doubled);
    auto e = Make(LcgSet::kA, 13, doubled);
    Rows rows(1, 13, 4, 0);
    for (int x : {0, 5, 12}) rows.in[0][static_cast<std::size_t>(x)] = 65280;
    for (int row = 0; row < 2; ++row) {
      e->Row(rows.Job(0, 0));
      for (int x = 0; x < 13; ++x) {
        const int want = (x == 0 || x == 5 || x == 12) ? 1 : 0;
        if (doubled) {
          EXPECT_EQ(rows.Bit(0, 2 * x), want) << row << " " << x;
          EXPECT_EQ(rows.Bit(0, 2 * x + 1), want) << row << " " << x;
        } else {
          EXPECT_EQ(rows.Bit(0, x), want) << row << " " << x;
        }
      }
      EXPECT_EQ(rows.Bit(0, doubled ? 26 : 13), 0);  // the rest of the partial byte is zero
    }
  }
}

// The production path of set A, with and without the processor's wider vectors, against the
// rules applied one position at a time: every tone class (empty, the three weightings, full,
// overlong), runs and isolated samples, both directions (rows alternate), planes side by side or
// alone, doubled or not, partial bytes, rows long enough that the offset position wraps, and
// output rows shorter than the row (their bytes that fit are written, the rest not). The lines
// must match as well as the dots, since they carry into the next row.
TEST(HalftoneRtEngine, FastSetAPathMatchesThePerPositionRules) {
  struct Case {
    int width;
    bool doubled;
    std::vector<std::pair<int, int>> ranges;
    int bytes = 0;  // output row bytes; 0: room for the whole row
  };
  const Case cases[] = {
      {1, false, {{0, 1}, {2, 3}, {4, 4}}},
      {13, true, {{0, 1}, {2, 3}, {4, 4}}},
      {64, false, {{0, 4}}},
      {4133, false, {{0, 1}, {2, 3}, {4, 4}}},
      {2051, true, {{0, 1}, {2, 2}, {4, 4}}},
      {4800, true, {{0, 3}, {4, 4}}},
      {4133, false, {{0, 1}, {2, 3}, {4, 4}}, 300},
      {2051, true, {{0, 1}, {2, 2}, {4, 4}}, 77},
  };
  constexpr int kPlanes = 5, kRows = 6;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "width " << c.width << " doubled " << c.doubled << " bytes " << c.bytes);
    const int bytes = c.bytes != 0 ? c.bytes : (c.width * (c.doubled ? 2 : 1) + 7) / 8 + 1;
    // Inputs: a walk of runs over the tone classes, different for every plane and row.
    uint32_t rnd = 12345;
    auto next = [&rnd] { return rnd = rnd * 1103515245u + 12345u, rnd >> 8; };
    const uint16_t classes[][2] = {{0, 0},       {1, 32},        {33, 512},     {513, 65279},
                                   {513, 65279}, {65280, 65280}, {65281, 65535}};
    std::vector<Rows> rows;
    for (int y = 0; y < kRows; ++y) {
      rows.emplace_back(kPlanes, c.width, bytes, 0);
      for (auto& plane : rows.back().in) {
        for (int x = 0; x < c.width;) {
          const auto& k = classes[next() % 7];
          const int run = next() % 2 == 0 ? 1 : static_cast<int>(next() % 40);
          for (int r = 0; r < run && x < c.width; ++r, ++x)
            plane[static_cast<std::size_t>(x)] = static_cast<uint16_t>(k[0] + next() % (k[1] - k[0] + 1u));
        }
      }
    }
    // Each engine resets the set's generators when made, so the two see the same draws.
    auto run = [&](RtEngine::Kernel kernel, std::vector<std::vector<uint8_t>>& dots,
                   std::vector<std::vector<int32_t>>& lines) {
      auto e = RtEngine::Create(LcgSet::kA, c.width, c.doubled, kPlanes, kernel);
      ASSERT_NE(e, nullptr);
      for (Rows& r : rows) {
        for (auto [first, last] : c.ranges) e->Row(r.Job(first, last));
        for (const auto& plane : r.out) dots.push_back(plane);
        for (int p = 0; p < kPlanes; ++p) lines.push_back(e->record(p).line);
      }
    };
    std::vector<std::vector<uint8_t>> fastDots, portableDots, refDots;
    std::vector<std::vector<int32_t>> fastLines, portableLines, refLines;
    run(RtEngine::Kernel::kFast, fastDots, fastLines);
    run(RtEngine::Kernel::kFastPortable, portableDots, portableLines);
    run(RtEngine::Kernel::kReference, refDots, refLines);
    EXPECT_EQ(fastDots, refDots);
    EXPECT_EQ(fastLines, refLines);
    EXPECT_EQ(portableDots, refDots);
    EXPECT_EQ(portableLines, refLines);
  }
}

TEST(HalftoneRtEngine, CreationRefusesImpossibleShapes) {
  EXPECT_EQ(RtEngine::Create(LcgSet::kA, -1, false, 4), nullptr);
  EXPECT_EQ(RtEngine::Create(LcgSet::kA, 8, false, 8), nullptr);
}

}  // namespace
}  // namespace kq::raster::halftone
