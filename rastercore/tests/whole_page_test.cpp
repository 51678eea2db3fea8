// A whole page through the exports: bands, page end and close, in every output layout; the
// order of the end-of-page records and the summary length of the end command.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/win.h"
#include "rastercore/rastercore.h"
#include "test_blocks.h"
#include "testkit/colourtables.h"
#include "testkit/hostroot.h"
#include "testkit/printstream.h"
#include "testkit/qdbh.h"
#include "testkit/tables.h"

namespace {

using kq::testkit::BE16;
using kq::testkit::BE32;
using kq::testkit::ParsedStream;
using kq::testkit::StreamSink;
using Bytes = std::vector<std::uint8_t>;

ImageProcessHandle AllOnes() { return reinterpret_cast<ImageProcessHandle>(static_cast<std::intptr_t>(-1)); }

// A band of rows y0 .. y0 + rows - 1 of a page with a colour gradient left and white paper right.
Bytes GradientBand(int width, int y0, int rows) {
  Bytes b(static_cast<std::size_t>(width) * rows * 3, 255);
  for (int r = 0; r < rows; ++r)
    for (int x = 0; x < width / 2; ++x) {
      std::uint8_t* p = b.data() + (static_cast<std::size_t>(r) * width + x) * 3;
      p[0] = static_cast<std::uint8_t>(x * 4);
      p[1] = static_cast<std::uint8_t>((y0 + r) * 8);
      p[2] = 40;
    }
  return b;
}

class WholePage : public ::testing::Test {
 protected:
  WholePage() {
    platen_ = kq::raster::testing::PlainPlaten();
    param_ = kq::raster::testing::PlainParam();
    platen_.PlatenWidth = 4200;
    platen_.PlatenLength = 4800;
    kq::testkit::WriteAutoSettingFiles(root_.DriverFolder());
    kq::testkit::WriteColourTables(root_.DriverFolder());
    kq::testkit::WriteQdbhFiles(root_.DriverFolder());
  }
  ImageProcessHandle Open(std::int32_t width = 64) {
    kq::raster::testing::UseGeneratedTables(param_, platen_);
    std::int32_t status = 1;
    ImageProcessHandle h = OpenQDImgProcessParam(&platen_, &param_, width, &sink_, StreamSink::Callback, &status);
    EXPECT_EQ(status, 0);
    return h;
  }
  // Bands of the given height down to rows, then the page end and close.
  void PrintPage(int width, int rows, int bandHeight) {
    ImageProcessHandle h = Open(width);
    ASSERT_NE(h, AllOnes());
    for (int y = 0; y < rows; y += bandHeight) {
      const int n = std::min(bandHeight, rows - y);
      Bytes band = GradientBand(width, y, n);
      BITMAPINFOHEADER header{};
      header.biWidth = width;
      header.biHeight = n;
      ASSERT_EQ(QDImgProcess(h, band.data(), &header, y, 0, 0), 0);
    }
    ASSERT_EQ(QDEndPage(h, 0), 0);
    ASSERT_EQ(CloseQDImgProcessParam(h), 0);
  }

  kq::testkit::TempHostRoot root_;
  QDPlatenParam platen_;
  QDImgProcessParam param_;
  StreamSink sink_;
};

TEST_F(WholePage, EndOfPageRecordsStandInLayoutOrder) {
  struct Case {
    const char* what;
    int layout;
    int whiteAmount;
    int special;
    int groups;
  };
  const Case cases[] = {
      {"layout 0, one group", 0, 200, 0, 1}, {"layout 0, two groups", 0, 600, 0, 2},
      {"layout 1, one group", 1, 200, 0, 1}, {"layout 1, two groups", 1, 600, 0, 2},
      {"layout 2, one group", 2, 200, 0, 1}, {"layout 2, two groups, special", 2, 600, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sink_ = StreamSink();
    param_.OutputLayout = c.layout;
    param_.WhiteAmount = c.whiteAmount;
    platen_.SpecialInkSet = c.special;
    // Special inks have tables only at 1,200 dpi.
    param_.ResolutionXCode = c.special ? 3 : 0;
    ASSERT_NO_FATAL_FAILURE(PrintPage(64, 10, 4));
    ParsedStream page = kq::testkit::ReadPrintStream(sink_.stream(0));
    ASSERT_TRUE(page.ok) << page.error;
    std::vector<std::uint16_t> ops = page.Opcodes();
    // The tail of the page: the last group's graphics end, then the summaries.
    std::vector<std::uint16_t> tail;
    const auto lastEnd = std::find(ops.rbegin(), ops.rend(), 0x51);
    ASSERT_NE(lastEnd, ops.rend());
    tail.assign(lastEnd.base() - 1, ops.end());
    std::vector<std::uint16_t> expected = {0x51, 0x54, 0x53};
    if (c.special) expected.push_back(0xA6);
    if (c.layout == 2) expected.push_back(0x65);
    EXPECT_EQ(tail, expected);
    EXPECT_EQ(page.Find(0x51).size(), static_cast<std::size_t>(c.groups));
    const auto thumbs = page.Find(0x65);
    if (c.layout == 0) {
      EXPECT_TRUE(thumbs.empty());
    } else {
      ASSERT_EQ(thumbs.size(), 1u);
      if (c.layout == 1) {
        // Before the group data that the copy requests bring in.
        EXPECT_LT(thumbs[0]->offset, page.Find(0x50)[0]->offset);
      }
    }
    std::uint32_t summary = 152 + 32 * c.groups + (c.special ? 48 : 0);
    if (c.layout == 2) summary += static_cast<std::uint32_t>(thumbs[0]->paddedSize);
    EXPECT_EQ(BE16(&page.end.bytes[14]), summary);
    // Every group printed rows: line feeds in every group.
    EXPECT_GE(page.Find(0x56).size(), static_cast<std::size_t>(c.groups));
  }
}

}  // namespace
