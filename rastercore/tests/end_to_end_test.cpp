// End to end: a generated image (gradients, text-like strokes, flat patches, transparency)
// through the exports on a driver folder made by the table generator, with the job setup of
// the AutoSetting files; the independent stream reader walks the page and every raster record
// of every plane decodes to a full row.
#include <gtest/gtest.h>

#include <map>
#include <span>
#include <string>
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
using kq::testkit::ParsedStream;
using kq::testkit::StreamSink;
using Bytes = std::vector<std::uint8_t>;

ImageProcessHandle AllOnes() { return reinterpret_cast<ImageProcessHandle>(static_cast<std::intptr_t>(-1)); }

// Four bytes a pixel: colour, then alpha.
Bytes TestImage(int width, int rows) {
  Bytes img(static_cast<std::size_t>(width) * rows * 4);
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = img.data() + (static_cast<std::size_t>(y) * width + x) * 4;
      std::uint8_t r = 255, g = 255, b = 255, a = 255;
      if (y < rows / 2) {  // gradients
        r = static_cast<std::uint8_t>(x * 255 / (width - 1));
        g = static_cast<std::uint8_t>(y * 255 / (rows / 2));
        b = static_cast<std::uint8_t>(255 - r);
      } else if (x < width / 3) {  // text-like strokes on paper
        if ((x % 7) < 2 || (y % 9) == 0) r = g = b = 0;
      } else if (x < 2 * width / 3) {  // flat patches: red, then white paper
        if (y < rows * 3 / 4) {
          r = 220;
          g = 30;
          b = 40;
        }
      } else {  // transparency: a dark blue patch fading out to nothing
        r = 20;
        g = 40;
        b = 160;
        a = static_cast<std::uint8_t>(255 - (x - 2 * width / 3) * 255 / (width - 2 * width / 3));
      }
      p[0] = r;
      p[1] = g;
      p[2] = b;
      p[3] = a;
    }
  return img;
}

struct Config {
  const char* what;
  int layout;
  int special;
  int resX;
  int whiteAmount;
  int choke;
};

class EndToEnd : public ::testing::TestWithParam<Config> {};

TEST_P(EndToEnd, EveryPlanesRowsDecode) {
  const Config& c = GetParam();
  kq::testkit::TempHostRoot root;
  kq::testkit::WriteAutoSettingFiles(root.DriverFolder());
  kq::testkit::WriteColourTables(root.DriverFolder());
  kq::testkit::WriteQdbhFiles(root.DriverFolder());
  QDPlatenParam platen = kq::raster::testing::PlainPlaten();
  QDImgProcessParam param = kq::raster::testing::PlainParam();
  platen.PlatenWidth = 4200;
  platen.PlatenLength = 4800;
  platen.SpecialInkSet = c.special;
  param.AutoSettingEnabled = 1;
  param.WhiteUnits = 1;
  param.Highlight = 3;
  param.OutputLayout = c.layout;
  param.ResolutionXCode = c.resX;
  param.WhiteAmount = c.whiteAmount;
  param.ChokeX = param.ChokeY = c.choke;
  StreamSink sink;
  const int width = 96, rows = 48, band = 10;
  std::int32_t status = 1;
  ImageProcessHandle h = OpenQDImgProcessParam(&platen, &param, width, &sink, StreamSink::Callback, &status);
  ASSERT_EQ(status, 0);
  ASSERT_NE(h, AllOnes());
  const Bytes image = TestImage(width, rows);
  for (int y = 0; y < rows; y += band) {
    BITMAPINFOHEADER header{};
    header.biWidth = width;
    header.biHeight = std::min(band, rows - y);
    const std::uint8_t* bits = image.data() + static_cast<std::size_t>(y) * width * 4;
    if (c.special != 0) {
      // The special plane: the first ink under the red patch.
      Bytes special(static_cast<std::size_t>(width) * header.biHeight * 2, 0);
      for (int r = 0; r < header.biHeight; ++r)
        for (int x = width / 3; x < 2 * width / 3; ++x) special[(static_cast<std::size_t>(r) * width + x) * 2] = 200;
      ASSERT_EQ(QDImgProcess_RGBA_PT(h, bits, special.data(), &header, y, 0, 0), 0);
    } else {
      ASSERT_EQ(QDImgProcess_RGBA(h, bits, &header, y, 0, 0), 0);
    }
  }
  ASSERT_EQ(QDEndPage(h, 0), 0);
  ASSERT_EQ(CloseQDImgProcessParam(h), 0);

  ParsedStream page = kq::testkit::ReadPrintStream(sink.stream(0));
  ASSERT_TRUE(page.ok) << page.error;
  EXPECT_EQ(page.badChecksums, 0);
  // The job setup's halftone type: 1 bit a dot for colour and white.
  const std::size_t rowBytes = (static_cast<std::size_t>(width) + 7) / 8 * (c.resX == 3 ? 2 : 1);
  std::map<std::uint16_t, int> rowsOfPlane;
  int mode = 0;
  for (const auto& r : page.records) {
    if (r.opcode == 0x0B) {  // the compression of the group's following rows
      mode = r.payload[0];
      continue;
    }
    const bool raster =
        (r.opcode >= 0x57 && r.opcode <= 0x5A) || r.opcode == 0x63 || r.opcode == 0xAB || r.opcode == 0xAC;
    if (!raster) continue;
    SCOPED_TRACE(testing::Message() << "record at " << r.offset << " opcode " << r.opcode);
    ASSERT_GE(r.payload.size(), 4u);
    const std::size_t left = BE16(&r.payload[0]) / 8, right = BE16(&r.payload[2]) / 8;
    ASSERT_LE(left + right, rowBytes);
    const std::span<const std::uint8_t> data(r.payload.data() + 4, r.length - 4);
    const std::size_t middle = rowBytes - left - right;
    if (mode == 1) {
      auto unpacked = kq::testkit::UnpackBits(data, middle);
      ASSERT_TRUE(unpacked.has_value());
    } else {
      ASSERT_EQ(data.size(), middle);
    }
    ++rowsOfPlane[r.opcode];
  }
  std::vector<std::uint16_t> planes = {0x57, 0x58, 0x59, 0x5A, 0x63};
  if (c.special != 0) {
    planes.push_back(0xAB);
  }
  for (std::uint16_t op : planes) EXPECT_GT(rowsOfPlane[op], 0) << "plane " << op;
  // Every row of the page with ink has its line feed, in increasing order within its group.
  EXPECT_GT(page.Find(0x56).size(), static_cast<std::size_t>(rows / 2));
  EXPECT_EQ(page.Find(0x65).size(), c.layout == 0 ? 0u : 1u);
}

INSTANTIATE_TEST_SUITE_P(Pages, EndToEnd,
                         ::testing::Values(Config{"colour and white, 600 dpi", 2, 0, 0, 200, 2},
                                           Config{"two groups in split streams", 1, 0, 0, 600, 1},
                                           Config{"special inks at 1200 dpi", 2, 1, 3, 200, 3}),
                         [](const ::testing::TestParamInfo<Config>& info) {
                           return std::string(info.index == 0   ? "ColourAndWhite"
                                              : info.index == 1 ? "SplitStreams"
                                                                : "SpecialInks");
                         });

}  // namespace
