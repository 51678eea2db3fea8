// The parameter-file diffusion: its step arithmetic (16-bit wrapping, arithmetic shifts), the
// threshold modulation, the record layout and orientation, and whole rows.
#include <gtest/gtest.h>

#include <vector>

#include "halftone/diffusion_tables.h"
#include "halftone/ed_engine.h"
#include "halftone/ed_rules.h"

namespace kq::raster::halftone {
namespace {

using ed::ErrorSum;

TEST(HalftoneEdRules, ErrorSumWrapsAtSixteenBits) {
  // 2 x (10,000 + 10,000) = 40,000 wraps to -25,536; >> 3 gives -3,192 (plain int: +5,000).
  EXPECT_EQ(ErrorSum(0, 10000, 0, 0, 0, 10000, 0), -3192);
  // 2 x 8,000 + 4 x 4,000 = 32,000 fits: 4,000.
  EXPECT_EQ(ErrorSum(7, 4000, 4000, 4000, 4000, 4000, 4000), 4007);
  // 32,767 + 2 = 32,769 wraps to -32,767; >> 3 is -4,096.
  EXPECT_EQ(ErrorSum(0, 0, 32767, 1, 1, 0, 0), -4096);
}

TEST(HalftoneEdRules, ErrorSumShiftsArithmetically) {
  // -9 >> 3 = -2 (a division would give -1); -8 >> 3 = -1; 7 >> 3 = 0.
  EXPECT_EQ(ErrorSum(10, -1, 0, -5, 0, -1, 0), 8);
  EXPECT_EQ(ErrorSum(10, -1, -1, -1, -1, -1, -1), 9);
  EXPECT_EQ(ErrorSum(10, 1, 1, 1, 0, 1, 0), 10);
  // The weights: u and l1 twice, ul, ur, u2, l2 once.
  EXPECT_EQ(ErrorSum(100, 8, 0, 0, 0, 0, 0), 102);
  EXPECT_EQ(ErrorSum(100, 0, 0, 0, 0, 8, 0), 102);
  EXPECT_EQ(ErrorSum(100, 0, 8, 8, 8, 0, 8), 104);
}

TEST(HalftoneEdRules, ThresholdLevelBranchesAndShifts) {
  const EdParams g = BuiltInEdParams();  // M_add 128, M_split 80, s_hi 3, s_lo 5
  struct Case {
    int16_t b1, b2;
    int m;
  };
  const Case cases[] = {
      {79, -92, -1},   // lower branch: -92 >> 5 = -3 (a division: -2), + 2
      {-256, 255, 9},  // 255 >> 5 = 7
      {80, -92, 118},  // upper branch: -92 >> 3 = -12 (a division: -11), + 128 + 2
      {255, 255, 161}, {200, -256, 98},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.b1 << "," << c.b2);
    EXPECT_EQ(ed::ThresholdLevel(c.b1, c.b2, g), c.m);
  }
}

TEST(HalftoneEdRules, ThresholdLevelWrapsAtSixteenBitsAndKeepsItsFloor) {
  EdParams g = BuiltInEdParams();
  g.mAdd = 32767;  // 0 + 32,767 + 2 wraps to -32,767, which the floor of 2 replaces
  EXPECT_EQ(ed::ThresholdLevel(100, 0, g), 2);
  g.mAdd = -200;
  EXPECT_EQ(ed::ThresholdLevel(100, 0, g), 2);
  g.mAdd = 300;
  EXPECT_EQ(ed::ThresholdLevel(100, 0, g), 302);
}

TEST(HalftoneEdRules, ShiftCountsFromAFileSaturate) {
  EdParams g = BuiltInEdParams();
  g.sLo = 40;
  g.sHi = 255;
  EXPECT_EQ(ed::ThresholdLevel(0, -92, g), 1);  // -92 keeps only its sign: -1 + 2
  EXPECT_EQ(ed::ThresholdLevel(0, 92, g), 2);
  EXPECT_EQ(ed::ThresholdLevel(100, -92, g), 129);  // -1 + 128 + 2
}

TEST(HalftoneEdRules, ThresholdsOfBothRules) {
  struct Case {
    int16_t m;
    int one, two;
  };
  const Case cases[] = {{-6, -24, 2},      {0, 0, 2},         {1, 4, 4},        {118, 472, 472},
                        {254, 1016, 1016}, {255, 1020, 1020}, {302, 1020, 1020}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.m);
    EXPECT_EQ(ed::OneBitThreshold(c.m), c.one);
    EXPECT_EQ(ed::TwoBitThreshold(c.m), c.two);
  }
}

TEST(HalftoneEdRules, OneBitStep) {
  const int16_t d[8] = {0, 0, 0, 1023, 1023, 1023, 0, 388};  // the built-in defaults
  struct Case {
    int16_t e, v;
    int t;
    int16_t a;
    int dot;
    int16_t after;
  };
  const Case cases[] = {
      {1023, 1023, 644, 2, 1, 0},                              // at the threshold: dot, take off V3
      {300, 100, 100, 2, 1, -723},  {50, 100, 472, 2, 0, 50},  // not permitted: no second chance
      {50, 10, 472, 2, 0, 10},                                 // the error never exceeds the sample
      {-98, 100, 472, 1, 1, -486},                             // below -(388 / 4) = -97: dot, take off N
      {-97, 100, 472, 1, 1, -1120},                            // below -(388 / 16) = -24: dot, take off V1
      {-24, 100, 472, 0, 0, -24},   {5, 0, 8, 0, 0, 6},        // empty sample climbs by one
      {7, 0, 8, 0, 0, -380},                                   // ... and drops by N at t + Z
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.e << "," << c.v << "," << c.t);
    int16_t e = c.e;
    EXPECT_EQ(ed::OneBitStep(e, c.v, c.t, c.a, d), c.dot);
    EXPECT_EQ(e, c.after);
  }
}

TEST(HalftoneEdRules, OneBitStepWrapsAtSixteenBits) {
  const int16_t p[8] = {0, 0, 0, -30000, 1023, 1023, 0, 388};
  int16_t e = 5000;  // 5,000 + 30,000 wraps to -30,536 (plain int: 35,000, then the sample 1,023)
  EXPECT_EQ(ed::OneBitStep(e, 1023, 0, 2, p), 1);
  EXPECT_EQ(e, -30536);
  const int16_t n[8] = {0, 0, 0, 1023, 1023, 1023, 0, -400};  // a negative limit
  e = 99;
  EXPECT_EQ(ed::OneBitStep(e, 500, 600, 0, n), 1);  // below -(-400 / 4) = 100
  EXPECT_EQ(e, 499);
}

TEST(HalftoneEdRules, TwoBitStep) {
  const int16_t p[8] = {560, 380, 60, 1023, 680, 340, 0, 388};
  struct Case {
    int16_t e, v;
    int16_t a;
    int level;
    int16_t after;
  };
  const Case cases[] = {
      // t = 100 throughout
      {700, 500, 1, 3, -323}, {660, 500, 1, 3, -363}, {659, 500, 1, 2, -21},   {500, 500, 1, 2, -180},
      {200, 500, 1, 1, -140}, {100, 500, 1, 0, 100},  {150, 50, 1, 0, 50},     {-100, 500, 0, 1, -488},
      {-30, 500, 0, 1, -370}, {-20, 500, 0, 0, -20},  {-100, 500, 1, 0, -100}, {99, 0, 1, 0, -288},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.e << "," << c.v << "," << c.a);
    int16_t e = c.e;
    EXPECT_EQ(ed::TwoBitStep(e, c.v, 100, c.a, p), c.level);
    EXPECT_EQ(e, c.after);
  }
}

// A set of plane rows for one engine call.
struct Rows {
  Rows(int planes, int width, int bytes, uint16_t value, uint8_t fill = 0xAA)
      : in(static_cast<std::size_t>(planes), std::vector<uint16_t>(static_cast<std::size_t>(width), value)),
        out(static_cast<std::size_t>(planes), std::vector<uint8_t>(static_cast<std::size_t>(bytes), fill)),
        width(width),
        bytes(bytes) {
    for (int p = 0; p < planes; ++p) {
      inPtr.push_back(in[static_cast<std::size_t>(p)].data());
      outPtr.push_back(out[static_cast<std::size_t>(p)].data());
    }
  }
  RowJob Job(int first, int last) const { return {inPtr.data(), outPtr.data(), width, bytes, first, last}; }
  std::vector<std::vector<uint16_t>> in;
  std::vector<std::vector<uint8_t>> out;
  std::vector<const uint16_t*> inPtr;
  std::vector<uint8_t*> outPtr;
  int width, bytes;
};

std::unique_ptr<EdEngine> BuiltIn(EdEngine::Rule rule, bool doubled, int width, int colour = 4) {
  auto e = EdEngine::Create(rule, BuiltInEdParams(), doubled, width, colour);
  EXPECT_NE(e, nullptr);
  return e;
}

TEST(HalftoneEdEngine, RecordMapFollowsTheColourCount) {
  auto four = BuiltIn(EdEngine::Rule::kOneBit, false, 8, 4);
  auto six = BuiltIn(EdEngine::Rule::kOneBit, false, 8, 6);
  const int mapFour[7] = {0, 3, 1, 2, 6, 4, 5};
  const int mapSix[7] = {0, 3, 1, 2, 4, 5, 6};
  for (int p = 0; p < 7; ++p) {
    SCOPED_TRACE(p);
    EXPECT_EQ(four->RecordOf(p), mapFour[p]);
    EXPECT_EQ(six->RecordOf(p), mapSix[p]);
  }
}

TEST(HalftoneEdEngine, TablesTakeEachRecordsOrientation) {
  auto e = BuiltIn(EdEngine::Rule::kOneBit, false, 8);
  const int row0[8] = {122, 251, 26, 224, 122, 219, 145, 104};
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(e->record(0).permission[static_cast<std::size_t>(i)], row0[i]);        // as stored
    EXPECT_EQ(e->record(1).permission[static_cast<std::size_t>(255 - i)], row0[i]);  // mirrored
    EXPECT_EQ(e->record(6).permission[static_cast<std::size_t>(255 - i)], row0[i]);
    EXPECT_EQ(e->record(2).permission[static_cast<std::size_t>(255 * 256 + i)], row0[i]);  // flipped
    EXPECT_EQ(e->record(5).permission[static_cast<std::size_t>(255 * 256 + i)], row0[i]);
    EXPECT_EQ(e->record(3).permission[static_cast<std::size_t>(255 * 256 + 255 - i)], row0[i]);  // turned
    EXPECT_EQ(e->record(4).permission[static_cast<std::size_t>(255 * 256 + 255 - i)], row0[i]);
  }
}

TEST(HalftoneEdEngine, LinesStartFromTheirSeeds) {
  auto e = BuiltIn(EdEngine::Rule::kOneBit, false, 100);
  const int16_t first[8] = {1, 4, -3, -10, -15, -36, -15, -26};
  ASSERT_EQ(e->record(1).line.size(), 3u * 104u);
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(e->record(1).line[i], first[i]);  // S[c]
    EXPECT_EQ(e->record(1).line[256 + i], first[i]);
    EXPECT_EQ(e->record(6).line[i], first[2 * i]);  // S[2c]
  }
  for (int r : {0, 2, 3, 4, 5}) {  // these records read the zero part of the seed table
    SCOPED_TRACE(r);
    for (int16_t v : e->record(r).line) ASSERT_EQ(v, 0);
  }
}

TEST(HalftoneEdEngine, FullPlanePrintsEveryDotAndZeroPlaneNone) {
  for (bool doubled : {false, true}) {
    for (int width : {16, 37}) {
      SCOPED_TRACE(testing::Message() << "doubled " << doubled << " width " << width);
      const int dots = width * (doubled ? 2 : 1);
      const int bytes = (dots + 7) / 8;
      auto e = BuiltIn(EdEngine::Rule::kOneBit, doubled, width);
      Rows full(5, width, bytes, 65280);
      Rows zero(5, width, bytes, 0);
      for (int row = 0; row < 4; ++row) {  // both directions, twice
        e->Row(full.Job(0, 1));
        e->Row(full.Job(2, 3));
        e->Row(full.Job(4, 4));
        for (int p = 0; p < 5; ++p) {
          for (int b = 0; b < bytes; ++b) {
            const int bits = std::min(8, dots - 8 * b);
            ASSERT_EQ(full.out[p][b], static_cast<uint8_t>(0xFF00u >> bits)) << "plane " << p << " byte " << b;
          }
        }
      }
      auto z = BuiltIn(EdEngine::Rule::kOneBit, doubled, width);
      for (int row = 0; row < 4; ++row) {
        z->Row(zero.Job(0, 4));
        for (int p = 0; p < 5; ++p)
          for (int b = 0; b < bytes; ++b) ASSERT_EQ(zero.out[p][b], 0) << "plane " << p << " byte " << b;
      }
    }
  }
}

TEST(HalftoneEdEngine, ZeroPlaneStoresTheNeighbourErrorPlusOne) {
  // Record 0 starts with zero errors: every sample of the first row stores 0 + 1, less N = 388
  // where that reaches its threshold t + Z (t <= 1 at positions of the lower branch whose
  // mirrored source value is -64 or less).
  auto e = BuiltIn(EdEngine::Rule::kOneBit, false, 1);
  Rows zero(1, 1, 1, 0);
  e->Row(zero.Job(0, 0));
  const int16_t b1 = kThresholdSource[0], b2 = kThresholdSource[255];
  const int t = ed::OneBitThreshold(ed::ThresholdLevel(b1, b2, BuiltInEdParams()));
  EXPECT_EQ(e->record(0).line[6], 1 >= t ? 1 - 388 : 1);
}

TEST(HalftoneEdEngine, RowsAlternateDirectionAndTheFirstRecordKeepsTheCounters) {
  auto e = BuiltIn(EdEngine::Rule::kOneBit, false, 10);
  Rows rows(2, 10, 2, 30000);
  const EdEngine::Record& f = e->record(0);
  const EdEngine::Record& second = e->record(3);  // plane 1
  e->Row(rows.Job(0, 1));
  EXPECT_EQ(f.col, 10);  // left to right: up by one a step
  EXPECT_EQ(f.row, 1);
  EXPECT_EQ(f.rows, 1);
  EXPECT_EQ(f.ring, 1);
  e->Row(rows.Job(0, 1));
  EXPECT_EQ(f.col, 0);  // the second row runs right to left
  EXPECT_EQ(f.ring, 2);
  e->Row(rows.Job(0, 1));
  EXPECT_EQ(f.ring, 0);
  EXPECT_EQ(f.row, 3);
  EXPECT_EQ(second.rows, 0);
  EXPECT_EQ(second.col, 0);
  EXPECT_EQ(second.ring, 0);

  e->Reset();  // ring and rows only
  EXPECT_EQ(f.rows, 0);
  EXPECT_EQ(f.ring, 0);
  EXPECT_EQ(f.col, 10);
  EXPECT_EQ(f.row, 3);
  e->Row(rows.Job(0, 1));
  EXPECT_EQ(f.col, 20);  // left to right again
}

TEST(HalftoneEdEngine, DoubledOutputStepsTwicePerSample) {
  auto e = BuiltIn(EdEngine::Rule::kOneBit, true, 100);
  Rows rows(1, 100, 25, 40000);
  e->Row(rows.Job(0, 0));
  EXPECT_EQ(e->record(0).col, 200);
  e->Row(rows.Job(0, 0));
  EXPECT_EQ(e->record(0).col, 0);
  EXPECT_EQ(e->record(0).line.size(), 3u * 204u);
}

TEST(HalftoneEdEngine, RightToLeftRowsStoreEveryDotAtItsOwnByte) {
  // Left half full, right half empty: the empty half never prints in either direction, so its
  // bytes stay zero only if right-to-left rows are stored from the end.
  for (auto rule : {EdEngine::Rule::kOneBit, EdEngine::Rule::kTwoBit}) {
    const int perByte = rule == EdEngine::Rule::kOneBit ? 8 : 4;
    const int width = 4 * perByte + 3;  // a partial last byte too
    const int bytes = (width + perByte - 1) / perByte;
    auto e = BuiltIn(rule, false, width);
    Rows rows(1, width, bytes, 0);
    for (int x = 0; x < 2 * perByte; ++x) rows.in[0][x] = 65280;
    for (int row = 0; row < 2; ++row) {
      SCOPED_TRACE(row);
      rows.out[0].assign(static_cast<std::size_t>(bytes), 0xAA);
      e->Row(rows.Job(0, 0));
      EXPECT_NE(rows.out[0][0], 0);
      EXPECT_NE(rows.out[0][1], 0);
      for (int b = 2; b < bytes; ++b) EXPECT_EQ(rows.out[0][b], 0) << b;
    }
  }
}

TEST(HalftoneEdEngine, TwoBitFullPlaneIsTheLargestDotEverywhere) {
  for (bool doubled : {false, true}) {
    SCOPED_TRACE(doubled);
    const int width = 13;
    const int fields = width * (doubled ? 2 : 1);
    const int bytes = (fields + 3) / 4;
    auto e = BuiltIn(EdEngine::Rule::kTwoBit, doubled, width);
    Rows rows(4, width, bytes, 65280);
    for (int row = 0; row < 3; ++row) {
      e->Row(rows.Job(0, 3));
      for (int p = 0; p < 4; ++p)
        for (int b = 0; b < bytes; ++b)
          ASSERT_EQ(rows.out[p][b], static_cast<uint8_t>(0xFF00u >> std::min(8, 2 * (fields - 4 * b))));
    }
  }
}

TEST(HalftoneEdEngine, MixedRuleDependsOnTheRangesFirstChannel) {
  // Colour count 4: ranges starting below plane 3 get two-bit rows (a full sample fills one
  // byte per four samples), others one-bit rows (eight samples a byte).
  auto e = BuiltIn(EdEngine::Rule::kMixed, false, 8, 4);
  Rows rows(5, 8, 2, 65280);
  e->Row(rows.Job(2, 2));
  e->Row(rows.Job(3, 3));
  e->Row(rows.Job(4, 4));
  EXPECT_EQ(rows.out[2], (std::vector<uint8_t>{0xFF, 0xFF}));
  EXPECT_EQ(rows.out[3], (std::vector<uint8_t>{0xFF, 0xAA}));
  EXPECT_EQ(rows.out[4], (std::vector<uint8_t>{0xFF, 0xAA}));
}

TEST(HalftoneEdEngine, OverlongSamplesAreFullSamplesAndShortRowsAreSafe) {
  auto e = BuiltIn(EdEngine::Rule::kOneBit, false, 8);
  Rows rows(1, 8, 1, 65535);
  e->Row(rows.Job(0, 0));
  EXPECT_EQ(rows.out[0][0], 0xFF);
  // A row wider than the engine is cut to the engine's width; nothing is written past the row.
  Rows wide(1, 64, 1, 65280);
  e->Row(wide.Job(0, 0));
  EXPECT_EQ(wide.out[0][0], 0xFF);
}

// The production rows against the rules applied one position at a time: both bit rules and the
// mixed one, doubled or not, rows that alternate direction and wrap the table column, partial
// bytes, output rows shorter than the row, ranges of one to five planes, every tone class
// (empty, the smallest working values, mid tones, full, overlong) in runs and alone, and
// parameters that wrap the 16-bit arithmetic or turn the second-chance limits round. The lines
// and the records must match as well as the dots, since they carry into the next row.
TEST(HalftoneEdEngine, FastRowsMatchThePerPositionRules) {
  EdParams twoBit = BuiltInEdParams();
  for (auto& r : twoBit.records) r = {560, 380, 60, 1023, 680, 340, 0, 388};
  twoBit.mAdd = 64;
  EdParams odd = BuiltInEdParams();  // unordered thresholds, a negative limit, wrapping values
  for (int k = 0; k < kEdRecords; ++k)
    odd.records[static_cast<std::size_t>(k)] = {
        static_cast<int16_t>(-200 + 90 * k),       700, -30, -30000, 32000, 9000, static_cast<int16_t>(-5 + k),
        static_cast<int16_t>(k % 2 ? -400 : 30000)};
  odd.mAdd = -100;
  odd.mSplit = -20;
  odd.sHi = 1;
  odd.sLo = 7;
  EdParams deep = BuiltInEdParams();  // values that drive the errors far enough to wrap the filter sums
  for (auto& r : deep.records) r = {0, 100, 200, 20000, 15000, 9000, 0, 26000};
  struct Case {
    EdEngine::Rule rule;
    const EdParams* params;
    bool doubled;
    int width;
    int colourCount;
    std::vector<std::pair<int, int>> ranges;
    int bytes = 0;  // output row bytes; 0: room for the whole row
  };
  const EdParams builtIn = BuiltInEdParams();
  const Case cases[] = {
      {EdEngine::Rule::kOneBit, &builtIn, false, 1, 4, {{0, 1}, {2, 3}, {4, 4}}},
      {EdEngine::Rule::kOneBit, &builtIn, false, 613, 4, {{0, 1}, {2, 3}, {4, 4}}},
      {EdEngine::Rule::kOneBit, &builtIn, true, 301, 4, {{0, 4}}},
      {EdEngine::Rule::kTwoBit, &twoBit, false, 517, 4, {{0, 1}, {2, 3}, {4, 4}}},
      {EdEngine::Rule::kTwoBit, &twoBit, true, 258, 6, {{0, 1}, {2, 3}, {4, 5}, {6, 6}}},
      {EdEngine::Rule::kMixed, &twoBit, false, 403, 4, {{0, 1}, {2, 3}, {4, 4}}},
      {EdEngine::Rule::kMixed, &twoBit, true, 131, 6, {{0, 1}, {2, 3}, {4, 5}, {6, 6}}},
      {EdEngine::Rule::kOneBit, &odd, false, 389, 4, {{0, 1}, {2, 3}, {4, 4}}},
      {EdEngine::Rule::kTwoBit, &odd, true, 277, 4, {{0, 3}, {4, 4}}},
      {EdEngine::Rule::kMixed, &odd, false, 4800, 4, {{0, 1}, {2, 3}, {4, 4}}},
      {EdEngine::Rule::kOneBit, &deep, false, 999, 4, {{0, 1}, {2, 3}, {4, 4}}},
      {EdEngine::Rule::kTwoBit, &deep, true, 333, 4, {{0, 3}, {4, 4}}},
      {EdEngine::Rule::kOneBit, &builtIn, false, 613, 4, {{0, 1}, {2, 3}, {4, 4}}, 40},
      {EdEngine::Rule::kTwoBit, &twoBit, true, 258, 4, {{0, 1}, {2, 3}, {4, 4}}, 77},
  };
  constexpr int kRows = 7;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "rule " << static_cast<int>(c.rule) << " width " << c.width << " doubled "
                                    << c.doubled << " colour " << c.colourCount << " bytes " << c.bytes);
    const int planes = c.ranges.back().second + 1;
    const int bytes = c.bytes != 0 ? c.bytes : (c.width * (c.doubled ? 2 : 1) + 3) / 4 + 1;
    // Inputs: a walk of runs over the tone classes, different for every plane and row.
    uint32_t rnd = 4321;
    auto next = [&rnd] { return rnd = rnd * 1103515245u + 12345u, rnd >> 8; };
    const uint16_t classes[][2] = {{0, 0}, {1, 200}, {201, 30000}, {30001, 65279}, {65280, 65280}, {65281, 65535}};
    std::vector<Rows> rows;
    for (int y = 0; y < kRows; ++y) {
      rows.emplace_back(planes, c.width, bytes, 0);
      for (auto& plane : rows.back().in) {
        for (int x = 0; x < c.width;) {
          const auto& k = classes[next() % 6];
          const int run = next() % 2 == 0 ? 1 : static_cast<int>(next() % 30);
          for (int r = 0; r < run && x < c.width; ++r, ++x)
            plane[static_cast<std::size_t>(x)] = static_cast<uint16_t>(k[0] + next() % (k[1] - k[0] + 1u));
        }
      }
    }
    auto run = [&](EdEngine::Kernel kernel, std::vector<std::vector<uint8_t>>& dots,
                   std::vector<std::vector<int16_t>>& lines, std::vector<int>& state) {
      auto e = EdEngine::Create(c.rule, *c.params, c.doubled, c.width, c.colourCount, kernel);
      ASSERT_NE(e, nullptr);
      for (Rows& r : rows) {
        for (auto& plane : r.out) plane.assign(plane.size(), 0x5A);
        for (auto [first, last] : c.ranges) e->Row(r.Job(first, last));
        for (const auto& plane : r.out) dots.push_back(plane);
        for (int k = 0; k < kEdRecords; ++k) {
          const EdEngine::Record& rec = e->record(k);
          lines.push_back(rec.line);
          state.insert(state.end(), {rec.v, rec.acc, rec.ring, rec.col, rec.row, rec.rows});
        }
      }
    };
    std::vector<std::vector<uint8_t>> fastDots, refDots;
    std::vector<std::vector<int16_t>> fastLines, refLines;
    std::vector<int> fastState, refState;
    run(EdEngine::Kernel::kFast, fastDots, fastLines, fastState);
    run(EdEngine::Kernel::kReference, refDots, refLines, refState);
    EXPECT_EQ(fastDots, refDots);
    EXPECT_EQ(fastLines, refLines);
    EXPECT_EQ(fastState, refState);
  }
}

}  // namespace
}  // namespace kq::raster::halftone
