// The preview's geometry: the platen rectangle, zoom and scrolling that keep the view centre,
// panning and the ruler values.
#include <gtest/gtest.h>

#include "platform/host.h"
#include "viewgeometry.h"

namespace kq::viewer::testing {
namespace {

TEST(PreviewGeometry, AreaAndPlatenRectangle) {
  const PixelRect area = PreviewArea(835, 465, 55, 1.0);
  EXPECT_EQ(area, (PixelRect{100, 40, 800, 340}));
  EXPECT_EQ(PreviewArea(835, 465, 55, 2.0).left, 145);
  struct Case {
    int width, height;
    PixelRect rect;
  } cases[] = {
      // 16 x 18 in: 300 / 18 = 16.67 px per inch across the 700 x 300 area, 266 x 300 made odd.
      {16, 18, {317, 40, 582, 339}},
      // A small platen still takes the scale of 16 x 18 in: 133 x 150 made 133 x 149.
      {8, 9, {383, 40, 516, 189}},
      // 16 x 21 in: 300 / 21 = 14.29 px per inch, 228 x 300 made 227 x 299.
      {16, 21, {336, 40, 563, 339}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height);
    EXPECT_EQ(PlatenRect(area, c.width, c.height), c.rect);
  }
}

TEST(PreviewGeometry, ZoomKeepsTheViewCentre) {
  ScrollAxis x{1000, 0};
  EXPECT_EQ(ZoomOfPosition(0), 100);
  EXPECT_EQ(ZoomOfPosition(10), 600);
  x.Rezoom(100, 150);  // page 1000 -> 666
  EXPECT_EQ(x.position, 167);
  x.Rezoom(150, 600);  // page 666 -> 166
  EXPECT_EQ(x.position, 417);
  x.Rezoom(600, 100);
  EXPECT_EQ(x.position, 0);
}

TEST(PreviewGeometry, ScrollRequestsStayInTheRange) {
  ScrollAxis y{1000, 0};
  y.Line(200, 1);  // page 500, line 31
  EXPECT_EQ(y.position, 31);
  y.PageStep(200, 1);
  EXPECT_EQ(y.position, 500);  // at most size - page
  y.Line(200, -1);
  EXPECT_EQ(y.position, 469);
  y.Thumb(200, 2000);
  EXPECT_EQ(y.position, 500);
  y.Thumb(200, -3);
  EXPECT_EQ(y.position, 0);
  y.Thumb(100, 10);
  EXPECT_EQ(y.position, 0);  // nothing to scroll at 100 %
}

TEST(PreviewGeometry, PanningAndRulers) {
  EXPECT_EQ(PanCells(100, 1000, 200, 500), 100);
  EXPECT_EQ(PanCells(-50, 1000, 400, 500), -25);
  EXPECT_EQ(PanCells(10, 1000, 200, 0), 0);

  const RulerTexts whole = RulerLabels(ScrollAxis{1000, 0}, 100, 16);
  EXPECT_EQ(kq::host::WideToUtf8(whole.first), "-8.0");
  EXPECT_EQ(kq::host::WideToUtf8(whole.centre), "0.0");
  EXPECT_EQ(kq::host::WideToUtf8(whole.last), "8.0");
  const RulerTexts zoomed = RulerLabels(ScrollAxis{1000, 250}, 400, 16);  // cells 250-500
  EXPECT_EQ(kq::host::WideToUtf8(zoomed.first), "-4.0");
  EXPECT_EQ(kq::host::WideToUtf8(zoomed.centre), "-2.0");
  EXPECT_EQ(kq::host::WideToUtf8(zoomed.last), "0.0");
}

}  // namespace
}  // namespace kq::viewer::testing
