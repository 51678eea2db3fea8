// The white outline cutter: the incremental cutter against a brute-force one that tests every
// pixel's ellipse, over a table of choke radii, with blank rows, the page top, the rows only the
// drain brings out, and white kept under pixels without colour.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <optional>
#include <random>
#include <vector>

#include "pipeline/outline.h"
#include "rowset.h"

namespace kq::raster {
namespace {

// A page of rows: nullopt for a blank row; otherwise one colour plane and the white plane.
struct TestRow {
  std::vector<std::uint16_t> colour;
  std::vector<std::uint16_t> white;
};
using TestPage = std::vector<std::optional<TestRow>>;

bool InEllipse(int dx, int dy, int rx, int ry) {
  const std::int64_t rx2 = std::int64_t{rx} * rx, ry2 = std::int64_t{ry} * ry;
  return ry2 * rx2 >= std::int64_t{dy} * dy * rx2 + ry2 * dx * dx;
}

// What must be left of the white: a pixel loses its white when it is within the page's borders
// (rx columns each side, the first m rows), within m rows of a blank row or of the page end, or
// when its ellipse holds a pixel without white.
std::vector<std::vector<std::uint16_t>> BruteForce(const TestPage& page, int width, int rx, int ry, bool whereColour) {
  const int m = std::max(rx, ry);
  const int rows = static_cast<int>(page.size());
  std::vector<std::vector<std::uint16_t>> out(page.size());
  for (int r = 0; r < rows; ++r) {
    if (!page[r]) continue;
    out[r] = page[r]->white;
    bool nearBlank = r < m || r + m >= rows;
    for (int q = std::max(0, r - m); q <= std::min(rows - 1, r + m) && !nearBlank; ++q) nearBlank = !page[q];
    for (int x = 0; x < width; ++x) {
      if (out[r][x] == 0) continue;
      bool cut = nearBlank || x < rx || x >= width - rx;
      for (int dy = -ry; dy <= ry && !cut; ++dy)
        for (int dx = -rx; dx <= rx && !cut; ++dx)
          if (InEllipse(dx, dy, rx, ry) && page[r + dy]->white[x + dx] == 0) cut = true;
      if (cut && (!whereColour || page[r]->colour[x] != 0)) out[r][x] = 0;
    }
  }
  return out;
}

// The incremental cutter as the pipeline drives it: each row pushed, the row m above flushed;
// at the page end m pushes of no row bring out the last rows.
std::vector<std::vector<std::uint16_t>> Drive(CutWhiteOutline2& cutter, int m, const TestPage& page, int width) {
  std::deque<RasterRow> ring;
  std::vector<std::vector<std::uint16_t>> out;
  auto leave = [&] {
    RasterRow& row = ring.front();
    cutter.Flush(row);
    out.push_back(row.blank ? std::vector<std::uint16_t>{}
                            : std::vector<std::uint16_t>(row.Samples(1), row.Samples(1) + width));
    ring.pop_front();
  };
  for (const auto& r : page) {
    ring.emplace_back(2, 1, width, true);
    RasterRow& row = ring.back();
    if (!r) {
      row.blank = true;
      cutter.PushRow(nullptr);
    } else {
      std::copy(r->colour.begin(), r->colour.end(), row.Samples(0));
      std::copy(r->white.begin(), r->white.end(), row.Samples(1));
      cutter.PushRow(&row);
    }
    if (static_cast<int>(ring.size()) > m) leave();
  }
  for (int k = 0; k < m; ++k) {
    cutter.PushRow(nullptr);
    if (!ring.empty()) leave();
  }
  return out;
}

std::vector<std::vector<std::uint16_t>> Incremental(const TestPage& page, int width, int rx, int ry, bool whereColour) {
  CutWhiteOutline2Impl cutter(rx, ry, width, whereColour);
  return Drive(cutter, std::max(rx, ry), page, width);
}

TestPage RandomPage(int width, int rows, std::uint32_t seed, std::vector<int> blankRows) {
  std::mt19937 rng(seed);
  TestPage page;
  for (int r = 0; r < rows; ++r) {
    if (std::find(blankRows.begin(), blankRows.end(), r) != blankRows.end()) {
      page.emplace_back();
      continue;
    }
    TestRow row{std::vector<std::uint16_t>(width), std::vector<std::uint16_t>(width)};
    for (int x = 0; x < width; ++x) {
      // Mostly white with holes, as under an image with gaps; colour on about half the pixels.
      row.white[x] = (rng() % 10) < 8 ? static_cast<std::uint16_t>(1 + rng() % 4080) : 0;
      row.colour[x] = (rng() % 2) ? static_cast<std::uint16_t>(rng() % 4081) : 0;
    }
    page.push_back(row);
  }
  return page;
}

TEST(OutlineCutter, IncrementalEqualsBruteForceOverChokeRadii) {
  struct Case {
    int rx, ry;
  };
  const Case radii[] = {{1, 1}, {2, 2}, {3, 1}, {1, 3}, {0, 2}, {2, 0}, {4, 3}, {5, 5}, {1, 0}, {0, 1}};
  const int width = 31;
  for (const Case& c : radii)
    for (bool whereColour : {false, true})
      for (int variant = 0; variant < 3; ++variant) {
        SCOPED_TRACE(testing::Message() << "rx " << c.rx << " ry " << c.ry << " colour-only " << whereColour
                                        << " variant " << variant);
        // Variant 0 without blank rows, 1 with one inside, 2 with blank rows at the top and bottom.
        std::vector<int> blanks = variant == 0   ? std::vector<int>{}
                                  : variant == 1 ? std::vector<int>{9}
                                                 : std::vector<int>{0, 1, 22};
        TestPage page = RandomPage(width, 23, 1000u * c.rx + 10u * c.ry + variant, blanks);
        EXPECT_EQ(Incremental(page, width, c.rx, c.ry, whereColour), BruteForce(page, width, c.rx, c.ry, whereColour));
      }
}

TEST(OutlineCutter, SolidWhiteShrinksByTheRadiusOnEverySide) {
  // A 30 x 20 page of full white inside a frame of 5 columns and rows without white.
  const int width = 30, rows = 20, rx = 2, ry = 2;
  TestPage page;
  for (int r = 0; r < rows; ++r) {
    TestRow row{std::vector<std::uint16_t>(width, 0), std::vector<std::uint16_t>(width, 0)};
    if (r >= 5 && r < 15)
      for (int x = 5; x < 25; ++x) row.white[x] = 4080;
    page.push_back(row);
  }
  const auto out = Incremental(page, width, rx, ry, false);
  for (int r = 0; r < rows; ++r)
    for (int x = 0; x < width; ++x) {
      const bool kept = r >= 7 && r < 13 && x >= 7 && x < 23;
      EXPECT_EQ(out[r][x], kept ? 4080 : 0) << "row " << r << " column " << x;
    }
}

TEST(OutlineCutter, PlusShapeRemovesAnIsolatedWhitePixel) {
  const int width = 9;
  TestPage page;
  for (int r = 0; r < 9; ++r) {
    TestRow row{std::vector<std::uint16_t>(width, 100), std::vector<std::uint16_t>(width, 4080)};
    page.push_back(row);
  }
  // With white around it, a pixel keeps its white; a lone hole cuts its four neighbours only.
  page[4]->white[4] = 0;
  const auto out = Incremental(page, width, 1, 1, false);
  EXPECT_EQ(out[4][4], 0);
  EXPECT_EQ(out[3][4], 0);
  EXPECT_EQ(out[5][4], 0);
  EXPECT_EQ(out[4][3], 0);
  EXPECT_EQ(out[4][5], 0);
  EXPECT_EQ(out[3][3], 4080) << "the diagonal is outside the plus";
  EXPECT_EQ(out[5][5], 4080);
  EXPECT_EQ(out[0][4], 0) << "the first row of the page is cut";
  EXPECT_EQ(out[8][4], 0) << "the last row comes out of the drain cut";
  EXPECT_EQ(out[4][0], 0) << "the page's left border";
  EXPECT_EQ(out[4][8], 0) << "the page's right border";
}

TEST(OutlineCutter, FactoryGivesTheNullCutterWithoutChokeOrWhite) {
  QDImgProcessParam p{};
  p.WhiteInkUsed = 1;
  EXPECT_NE(dynamic_cast<NullCutWhiteOutline2*>(MakeOutlineCutter(p, 8).get()), nullptr);
  p.ChokeY = 1;
  EXPECT_NE(dynamic_cast<CutWhiteOutline2Impl*>(MakeOutlineCutter(p, 8).get()), nullptr);
  p.WhiteInkUsed = 0;
  EXPECT_NE(dynamic_cast<NullCutWhiteOutline2*>(MakeOutlineCutter(p, 8).get()), nullptr);
}

TEST(OutlineCutter, ANegativeRadiusCutsNothingOnItsSideAndKeepsTheOtherSidesCut) {
  // A 30 x 20 page of full white in rows 5-14 and columns 5-24, no white around it; the cutter
  // as the factory makes it, driven with the delay the pipeline gives it (the larger radius
  // that is not negative).
  struct Case {
    int chokeX, chokeY;
    int delay;
    int firstRow, endRow, firstColumn, endColumn;  // the white that is kept
  } cases[] = {
      {-3, 2, 2, 7, 13, 5, 25},   // cut at the top and bottom only
      {2, -1, 2, 5, 15, 7, 23},   // cut at the left and right only
      {-2, -2, 0, 5, 15, 5, 25},  // nothing cut
      {2, 2, 2, 7, 13, 7, 23},    // both sides, as a check of the table
  };
  const int width = 30, rows = 20;
  TestPage page;
  for (int r = 0; r < rows; ++r) {
    TestRow row{std::vector<std::uint16_t>(width, 0), std::vector<std::uint16_t>(width, 0)};
    if (r >= 5 && r < 15)
      for (int x = 5; x < 25; ++x) row.white[x] = 4080;
    page.push_back(row);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "ChokeX " << c.chokeX << " ChokeY " << c.chokeY);
    QDImgProcessParam p{};
    p.WhiteInkUsed = 1;
    p.ChokeX = c.chokeX;
    p.ChokeY = c.chokeY;
    const auto cutter = MakeOutlineCutter(p, width);
    const auto out = Drive(*cutter, c.delay, page, width);
    ASSERT_EQ(out.size(), static_cast<std::size_t>(rows));
    int wrong = 0;
    for (int r = 0; r < rows; ++r)
      for (int x = 0; x < width; ++x) {
        const bool kept = r >= c.firstRow && r < c.endRow && x >= c.firstColumn && x < c.endColumn;
        wrong += out[r][x] != (kept ? 4080 : 0);
      }
    EXPECT_EQ(wrong, 0);
  }
}

}  // namespace
}  // namespace kq::raster
