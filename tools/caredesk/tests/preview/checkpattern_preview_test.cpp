// The check-pattern jobs seen through the viewer's engine, as an operator would see them in a
// preview: every job shows one block for each value its procedure's value page offers, each
// block at least 10 mm a side, and the number of each value beside it. Set KQ_VIEWER_PNG_DIR
// to get the previews as PNGs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "png_writer.h"
#include "qdpfile.h"
#include "testkit/hostroot.h"

namespace {

namespace fs = std::filesystem;

// The preview grid: a pixel is a byte (8 dots) of a 1200-dpi row across and 8 rows along.
constexpr double kPixelsPerMm = 1200.0 / 25.4 / 8;

struct Box {
  int x0, y0, x1, y1;  // inclusive
  int w() const { return x1 - x0 + 1; }
  int h() const { return y1 - y0 + 1; }
};

// What was printed: the preview pixels that differ from the ground, joined where they lie
// within 8 pixels of each other (a block's lines and a number's digits are one thing each), as
// bounding boxes.
std::vector<Box> PrintedThings(const kq::viewer::PreviewBitmap& bmp, const std::uint8_t ground[3]) {
  const int w = bmp.Width(), h = bmp.Height();
  std::vector<std::uint8_t> inked(static_cast<std::size_t>(w) * h, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint8_t px[3];
      bmp.At(x, y, px);
      bool differs = false;
      for (int c = 0; c < 3; ++c) differs = differs || std::abs(px[c] - ground[c]) > 12;
      if (differs) inked[static_cast<std::size_t>(y) * w + x] = 1;
    }
  constexpr int kReach = 4;
  std::vector<std::uint8_t> grown(inked.size(), 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (!inked[static_cast<std::size_t>(y) * w + x]) continue;
      for (int dy = -kReach; dy <= kReach; ++dy)
        for (int dx = -kReach; dx <= kReach; ++dx) {
          const int gx = x + dx, gy = y + dy;
          if (gx >= 0 && gy >= 0 && gx < w && gy < h) grown[static_cast<std::size_t>(gy) * w + gx] = 1;
        }
    }
  std::vector<Box> things;
  std::vector<int> stack;
  for (int start = 0; start < w * h; ++start) {
    if (grown[static_cast<std::size_t>(start)] != 1) continue;
    Box b{w, h, -1, -1};
    stack.push_back(start);
    grown[static_cast<std::size_t>(start)] = 2;
    while (!stack.empty()) {
      const int p = stack.back();
      stack.pop_back();
      const int x = p % w, y = p / w;
      // The box of the printed pixels only, not of the reach around them.
      if (inked[static_cast<std::size_t>(p)])
        b = {std::min(b.x0, x), std::min(b.y0, y), std::max(b.x1, x), std::max(b.y1, y)};
      const int next[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
      for (const auto& d : next) {
        const int nx = x + d[0], ny = y + d[1];
        if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
        std::uint8_t& g = grown[static_cast<std::size_t>(ny) * w + nx];
        if (g == 1) {
          g = 2;
          stack.push_back(ny * w + nx);
        }
      }
    }
    if (b.x1 >= 0) things.push_back(b);
  }
  return things;
}

std::string ReadJob(int id) {
  std::ifstream in(fs::path(KQ_CHECKPATTERN_DIR) / (std::to_string(id) + ".qdp"), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(CheckPatternPreview, EveryJobShowsANumberedBlockForEachValueOfItsPage) {
  enum Ground : std::uint32_t { kWhitePaper = 0xFFFFFF, kBlackPaper = 0x000000 };
  struct Case {
    int id;
    int blocks;       // one for every value of the page's lists
    int labels;       // the values' numbers, and the section or axis names
    bool labelAbove;  // each block's number stands right above it
    Ground ground;    // what the pattern is printed on
  } cases[] = {
      // 1 to 9, and the A line's "A".
      {167, 9, 10, true, kWhitePaper},
      {168, 9, 10, true, kWhitePaper},
      {169, 9, 10, true, kBlackPaper},
      {170, 9, 10, true, kBlackPaper},
      {171, 9, 10, true, kWhitePaper},
      {172, 9, 10, true, kWhitePaper},
      // FWD and RVS, each +10 to -10.
      {175, 42, 44, true, kWhitePaper},
      // [1] to [4], each +10 to -10.
      {176, 84, 88, true, kWhitePaper},
      // -8 to +8.
      {179, 17, 17, true, kWhitePaper},
      {180, 17, 17, true, kBlackPaper},
      {181, 17, 17, true, kWhitePaper},
      // -4 to +4.
      {515, 9, 9, true, kWhitePaper},
      {516, 9, 9, true, kWhitePaper},
      // 13 x 13 squares; X -6 to 6 above them, Y 6 to -6 beside them, and the axes' names.
      {520, 169, 28, false, kBlackPaper},
      {521, 169, 28, false, kBlackPaper},
      {522, 169, 28, false, kBlackPaper},
      {523, 169, 28, false, kBlackPaper},
  };
  // A block is at least 10 mm a side; its outermost lines may stop a little short of its edge.
  const int blockPixels = static_cast<int>(9.5 * kPixelsPerMm);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    kq::testkit::TempHostRoot root;
    root.WriteFile("Jobs/pattern.qdv6e", ReadJob(c.id));
    kq::viewer::CQdpFile file(u"C:\\Jobs\\pattern.qdv6e");
    WCHAR message[kq::viewer::kMessageChars] = {};
    std::uint32_t background = 0;
    ASSERT_EQ(file.Load(message, 0, &background, false), 0);
    ASSERT_GE(file.LayerCount(), 1);
    // The last entry of the layer list: the whole page.
    kq::viewer::PreviewBitmap bmp;
    ASSERT_TRUE(file.Render(file.LayerCount() - 1, kq::viewer::ViewOptions{}, c.ground, bmp));
    kq::viewer::testing::MaybeWritePng(bmp, "checkpattern_" + std::to_string(c.id));
    const std::uint8_t ground[3] = {static_cast<std::uint8_t>(c.ground & 0xFF),
                                    static_cast<std::uint8_t>((c.ground >> 8) & 0xFF),
                                    static_cast<std::uint8_t>((c.ground >> 16) & 0xFF)};

    std::vector<Box> blocks, labels;
    for (const Box& b : PrintedThings(bmp, ground)) {
      if (b.w() >= blockPixels && b.h() >= blockPixels)
        blocks.push_back(b);
      else if (b.h() < blockPixels / 2)
        labels.push_back(b);  // a number or a name: as high as a digit (the A line is neither)
    }
    EXPECT_EQ(static_cast<int>(blocks.size()), c.blocks);
    EXPECT_EQ(static_cast<int>(labels.size()), c.labels);
    if (!c.labelAbove) continue;
    // The bitmap's rows run bottom-up: "above" on the sheet is a greater row here.
    int unnumbered = 0;
    for (const Box& b : blocks) {
      const bool numbered = std::any_of(labels.begin(), labels.end(), [&](const Box& l) {
        return l.y0 > b.y1 && l.y0 - b.y1 < blockPixels / 2 && l.x0 >= b.x0 - 2 && l.x1 <= b.x1 + 2;
      });
      unnumbered += numbered ? 0 : 1;
    }
    EXPECT_EQ(unnumbered, 0) << "every block has its number right above it";
  }
}

}  // namespace
