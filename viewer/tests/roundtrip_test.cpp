// Streams written by rastercore's own writer read back by the viewer's parser.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "rastercore/rastercore.h"
#include "testkit/colourtables.h"
#include "testkit/printstream.h"
#include "testkit/tables.h"
#include "viewer_test_util.h"

namespace kq::viewer::testing {
namespace {

class RoundTrip : public ViewerFileTest {
 protected:
  RoundTrip() {
    std::memset(&platen_, 0, sizeof platen_);
    std::memset(&param_, 0, sizeof param_);
    platen_.InkSet = 2;  // colour and white
    platen_.CompressionMode = 1;
    platen_.CompressionThreshold = 99;
    platen_.Copies = 3;
    platen_.WhitePasses = 1;
    platen_.PlatenWidth = 2 * 600;
    platen_.PlatenLength = 3 * 600;
    std::strcpy(platen_.PlatenName, "Small");
    std::strcpy(platen_.DocumentName, "Round trip");
    param_.WhiteInkUsed = 1;
    param_.WhiteAmount = 200;
    param_.WhiteDitherMode = 2;
    param_.ColourTolerance = 1;
    param_.HalftoneType = 6;
    kq::testkit::WriteAutoSettingFiles(root_.DriverFolder());
    // The tables the page's colour and ink stages open: white-form calibration, a five-channel
    // LUT (colour and white), limits the ink stage accepts and a white table.
    kq::testkit::WriteColourTables(root_.DriverFolder());
    const std::string folder = "C:\\Windows\\System32\\spool\\drivers\\x64\\3\\";
    std::strcpy(param_.CalibrationTablePath, (folder + "KQV6PTN_WCMY.qdc").c_str());
    std::strcpy(param_.ColourLutPath, (folder + kq::testkit::LutFileNameFor(5)).c_str());
    param_.InkLimitResult = 300;
    param_.InkLevelResult = 1.0f;
    param_.Highlight = 1;
  }

  // Opens and closes a page without bands; the temporary streams are appended to stream 0 as
  // the rendering plug-in does at the page end.
  std::string WritePage(int layout, int tempStreams) {
    sink_ = kq::testkit::StreamSink();
    param_.OutputLayout = layout;
    std::int32_t status = 1;
    ImageProcessHandle h =
        OpenQDImgProcessParam(&platen_, &param_, 64, &sink_, kq::testkit::StreamSink::Callback, &status);
    EXPECT_EQ(status, 0);
    for (int k = 1; k <= tempStreams; ++k) EXPECT_EQ(kq::testkit::StreamSink::Callback(nullptr, 0, &sink_, 0, k, 1), 0);
    EXPECT_EQ(CloseQDImgProcessParam(h), 0);
    const auto& s = sink_.stream(0);
    return std::string(s.begin(), s.end());
  }

  QDPlatenParam platen_;
  QDImgProcessParam param_;
  kq::testkit::StreamSink sink_;
};

TEST_F(RoundTrip, PageFramingOfEveryLayoutParses) {
  struct Case {
    int layout, tempStreams;
  } cases[] = {{0, 0}, {1, 1}, {2, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layout);
    const std::string stream = WritePage(c.layout, c.tempStreams);
    ASSERT_FALSE(stream.empty());
    Loaded r = LoadStream(stream);
    ASSERT_EQ(r.code, 0) << r.message;
    const JobSettings& s = r.file->Settings();
    EXPECT_EQ(r.file->Flags(), 0x14);
    EXPECT_EQ(r.file->WhiteKind(), 2);
    EXPECT_EQ(r.file->ChannelsPerPixel(), 4);
    EXPECT_STREQ(s.jobName.data(), "Round trip");
    EXPECT_STREQ(s.platenName.data(), "Small");
    EXPECT_EQ(s.printCount, 3);
    EXPECT_EQ(s.platenWidth, 2);
    EXPECT_EQ(s.platenHeight, 3);
    EXPECT_TRUE(r.file->EndSeen());
    ASSERT_GE(r.file->LayerCount(), 1);
    // The planes cover the platen at the preview grid: 2 in * 300 bytes, 3 in * 150 rows.
    EXPECT_EQ(r.file->Planes().RowBufferSize(), 600);
    EXPECT_EQ(r.file->Planes().Layers()[0].height, 450);
  }
}

}  // namespace
}  // namespace kq::viewer::testing
