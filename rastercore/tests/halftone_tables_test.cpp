// The constant tables of the diffusion engines: their stated first entries and value counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

#include "halftone/diffusion_tables.h"

namespace kq::raster::halftone {
namespace {

// Pins the diffusion tables by sample and by total. The first entries of a table catch a shift or
// a wrong row width, while a histogram, a minimum and maximum or a count covers the entries not
// listed. Histogram tallies the first n values, so n must not exceed the table's length; the tests
// then read the tally in value order.
template <class T>
std::map<int, int> Histogram(const T* values, int n) {
  // An ordered map, so begin() and rbegin() are the smallest and largest value found; a value that
  // never occurs has no key.
  std::map<int, int> counts;
  for (int i = 0; i < n; ++i) ++counts[values[i]];
  return counts;
}

TEST(HalftoneTables, ThresholdSourceFirstEntriesOfRowsZeroAndOne) {
  const std::vector<int> row0 = {-92, 85, -47, -1, -12, -230, 222, -104};
  const std::vector<int> row1 = {96, -96, 47, 36, 203, 98, -243, 170};
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(kThresholdSource[i], row0[i]);
    // A row is 256 entries wide, so row 1 begins at index 256.
    EXPECT_EQ(kThresholdSource[256 + i], row1[i]);
  }
}

TEST(HalftoneTables, ThresholdSourceHoldsEveryValueAboutEquallyOften) {
  const auto counts = Histogram(kThresholdSource, 65536);
  // 512 different integers between -256 and 255 leave no gap, so the size and the two ends
  // together prove that no value is missing.
  ASSERT_EQ(counts.size(), 512u);
  EXPECT_EQ(counts.begin()->first, -256);
  EXPECT_EQ(counts.rbegin()->first, 255);
  int at128 = 0, at129 = 0, at65 = 0;
  for (const auto& [value, n] : counts) {
    if (n == 128)
      ++at128;
    else if (n == 129)
      ++at129;
    else if (n == 65)
      ++at65;
    else
      ADD_FAILURE() << value << " occurs " << n << " times";
  }
  // The three groups account for the whole table: 2 x 65 + 126 x 129 + 384 x 128 = 65,536, over 2
  // + 126 + 384 = 512 values.
  EXPECT_EQ(at65, 2);
  EXPECT_EQ(at129, 126);
  EXPECT_EQ(at128, 384);
}

TEST(HalftoneTables, PermissionSourceFirstEntriesAndCounts) {
  const std::vector<int> row0 = {122, 251, 26, 224, 122, 219, 145, 104};
  const std::vector<int> row1 = {15, 130, 166, 124, 1, 123, 36, 227};
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(kPermissionSource[i], row0[i]);
    EXPECT_EQ(kPermissionSource[256 + i], row1[i]);
  }
  const auto counts = Histogram(kPermissionSource, 65536);
  ASSERT_EQ(counts.size(), 256u);
  for (const auto& [value, n] : counts) {
    SCOPED_TRACE(value);
    ASSERT_GE(value, 0);
    ASSERT_LE(value, 255);
    // The shares are uneven at the low end only: 2 x 128 + 512 + 253 x 256 = 65,536.
    EXPECT_EQ(n, value <= 1 ? 128 : value == 2 ? 512 : 256);
  }
}

TEST(HalftoneTables, SeedsStartAsGivenLieInRangeAndEndInZeros) {
  const std::vector<int> first = {1, 4, -3, -10, -15, -36, -15, -26, 3, 0, 3, -12};
  for (std::size_t i = 0; i < first.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(kDiffusionSeeds[i], first[i]);
  }
  const auto [lo, hi] = std::minmax_element(kDiffusionSeeds, kDiffusionSeeds + 256);
  EXPECT_EQ(*lo, -45);
  EXPECT_EQ(*hi, 6);
  // Only the first 256 of the 1,024 seeds carry values.
  EXPECT_TRUE(std::all_of(kDiffusionSeeds + 256, kDiffusionSeeds + 1024, [](int16_t s) { return s == 0; }));
}

TEST(HalftoneTables, OffsetsStartAsGivenAndAreMostlyTwo) {
  const std::vector<int> first = {2, 2, 2, 2, 2, 2, 2, 221, 2, 2, 2, 2, 111, 2, 160, 171};
  for (std::size_t i = 0; i < first.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(kThresholdOffsets[i], first[i]);
  }
  EXPECT_EQ(std::count(kThresholdOffsets, kThresholdOffsets + 4096, 2), 2869);
  const auto [lo, hi] = std::minmax_element(kThresholdOffsets, kThresholdOffsets + 4096);
  EXPECT_EQ(*lo, 2);
  EXPECT_EQ(*hi, 222);
}

TEST(HalftoneTables, InputScaleRoundsHalfUp) {
  struct Case {
    int sample;
    int scaled;
  };
  // s * 1023 / 65,280: 31 -> 0.486, 32 -> 0.5015, 32,640 -> 511.5, 65,248 -> 1022.4985, 65,249 -> 1022.514.
  const Case cases[] = {{0, 0},       {31, 0},       {32, 1},       {95, 1},       {96, 2},      {32640, 512},
                        {32639, 511}, {65216, 1022}, {65248, 1022}, {65249, 1023}, {65280, 1023}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sample);
    EXPECT_EQ(kInputScale[static_cast<std::size_t>(c.sample)], c.scaled);
  }
  // The order check covers the samples between the cases: a dip anywhere in the table fails here.
  EXPECT_TRUE(std::is_sorted(kInputScale.begin(), kInputScale.end()));
}

}  // namespace
}  // namespace kq::raster::halftone
