// The main dialog's state: opening files (a failure keeps the open one), the layer list and its
// view options, the save code and the send's ink check.
#include <gtest/gtest.h>

#include "platform/host.h"
#include "resource.h"
#include "session.h"
#include "viewer_test_util.h"

namespace kq::viewer::testing {
namespace {

// Drives a ViewerSession on streams built in memory: a test writes one below the temporary host
// root, opens it by its Windows path and reads back list items, options, codes or scroll axes. One
// session lasts for the whole test, so a later open meets the state that earlier ones left, and
// the failed-open checks rely on that.
class Session : public ViewerFileTest {
 protected:
  // Writes a file below the root and opens it in the session.
  bool Open(const std::string& name, const std::string& bytes, OpenFailure* failure = nullptr) {
    // Both spellings must name the same file: the path below the root for writing, the C: path for
    // opening.
    root_.WriteFile("Users/op/" + name, bytes);
    return session_.Open(u"C:\\Users\\op\\" + kq::host::Utf8ToWide(name), failure);
  }
  std::vector<std::string> Items() const {
    std::vector<std::string> out;
    for (const auto& item : session_.LayerItems(u"Total")) out.push_back(kq::host::WideToUtf8(item));
    return out;
  }

  ViewerSession session_;
};

// The white layer goes in first, so it is item 0 and the colour layer item 1; the tests select
// them by that order.
std::string TwoLayers(std::uint8_t flags = 0x14) {
  StreamBuilder b;
  GraphicsStartFields white;
  white.colourGroup = 0;
  white.white = 1;
  GraphicsStart(b, white).GraphicsEnd();
  GraphicsStartFields colour;
  GraphicsStart(b, colour).GraphicsEnd();
  // The payload is just long enough to hold 120, big-endian, in its last four bytes, 132 to 135.
  Bytes dots(136, 0);
  StreamBuilder::Put32(dots, 132, 120);
  b.Sharp(0x53, dots);
  return Job(b.str(), flags);
}

TEST_F(Session, LayerListAndViewOptions) {
  ASSERT_TRUE(Open("two.qdv6", TwoLayers()));
  EXPECT_EQ(Items(), (std::vector<std::string>{"1  W", "2  CMYK", "Total"}));
  EXPECT_EQ(session_.LayerItem(), 2);        // the last item
  EXPECT_TRUE(session_.WhiteDataEnabled());  // the composite holds white and colour
  EXPECT_FALSE(session_.WhiteOnly());

  // Choosing the white layer alone turns WhiteOnly on without a SetViewFlags call.
  session_.SelectLayer(0);
  EXPECT_TRUE(session_.WhiteOnly());
  EXPECT_FALSE(session_.WhiteDataEnabled());
  EXPECT_FALSE(session_.SpecialDataEnabled());
  session_.SelectLayer(1);
  EXPECT_FALSE(session_.WhiteOnly());
  session_.SelectLayer(7);  // no such item: nothing changes
  EXPECT_EQ(session_.LayerItem(), 1);

  StreamBuilder one;
  GraphicsStart(one, GraphicsStartFields{}).GraphicsEnd();
  // Item 1 was selected before this open; the new file has a single item, so the selection must
  // return to 0.
  ASSERT_TRUE(Open("one.qdv6", Job(one.str())));
  EXPECT_EQ(Items(), (std::vector<std::string>{"1  CMYK"}));  // one layer: no "Total"
  EXPECT_EQ(session_.LayerItem(), 0);
}

TEST_F(Session, SpecialInkLayersOfferThePolytintView) {
  StreamBuilder b;
  GraphicsStartFields g;
  g.specialSet = 2;
  GraphicsStart(b, g).GraphicsEnd();
  ASSERT_TRUE(Open("pv.qdv6e", Job(b.str(), 0x50)));
  ASSERT_EQ(Items(), (std::vector<std::string>{"1  CMYK PV"}));
  EXPECT_TRUE(session_.SpecialDataEnabled());
  session_.SetViewFlags(true, false);
  EXPECT_FALSE(session_.SpecialDataEnabled());  // only while the white-only view is off
}

TEST_F(Session, AFailedOpenKeepsTheOpenFile) {
  ASSERT_TRUE(Open("good.qdv6", TwoLayers()));
  struct Case {
    const char* name;
    std::string bytes;
    bool write;
    UINT message;
    int code;
    const char* detail;
  } cases[] = {
      {"bad data", "A", true, IDS_DATA_ERROR, -21, "illegal command 41"},
      {"blank", "", true, IDS_BLANK, -97, ""},
      {"missing", "", false, IDS_OPEN_ERROR, -20, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The bad and blank cases overwrite one file; the missing case writes nothing and opens a name
    // that was never created.
    if (c.write) root_.WriteFile("Users/op/bad.qdv6", c.bytes);
    OpenFailure failure;
    EXPECT_FALSE(session_.Open(c.write ? u"C:\\Users\\op\\bad.qdv6" : u"C:\\Users\\op\\none.qdv6", &failure));
    EXPECT_EQ(failure.message, c.message);
    EXPECT_EQ(failure.code, c.code);
    EXPECT_EQ(kq::host::WideToUtf8(failure.detail), c.detail);
    EXPECT_EQ(session_.Path(), u"C:\\Users\\op\\good.qdv6");
    EXPECT_EQ(Items().size(), 3u);
  }
  // No case above leads to these two messages, so their categories are checked directly.
  EXPECT_EQ(CategoryMessage(2), static_cast<UINT>(IDS_NO_FILE));
  EXPECT_EQ(CategoryMessage(4), static_cast<UINT>(IDS_READ_ERROR));
}

TEST_F(Session, SaveCodeAndSendCheck) {
  struct Case {
    std::uint8_t flags;
    // The expected codes equal (flags >> 5) * 256 + 1: 0x54 gives 2 * 256 + 1 = 513, while 0x14
    // and 0x10 both give 1.
    int save;
  } cases[] = {{0x54, 513}, {0x14, 1}, {0x10, 1}, {0x60, 769}, {0xF4, 1793}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.flags));
    ASSERT_TRUE(Open("job.qdv6", TwoLayers(c.flags)));
    EXPECT_EQ(session_.SaveCode(), c.save);
    EXPECT_TRUE(session_.SendAllowed());
  }
  ASSERT_TRUE(Open("blank.qdv6", Job("")));
  EXPECT_FALSE(session_.SendAllowed());  // no ink at all
}

TEST_F(Session, RenderSizesTheScrollAxesAndZoomKeepsThem) {
  StreamBuilder b;
  b.Sharp(0x2D, [] {
    Bytes p(32, 0);
    p[16] = 1, p[17] = 0x11, p[18] = 0x22, p[19] = 0x33;  // the job's garment colour
    return p;
  }());
  GraphicsStartFields g;
  g.white = 1;
  g.modes = 0x05;
  GraphicsStart(b, g).GraphicsEnd();
  ASSERT_TRUE(Open("shirt.qdv6", Job(b.str(), 0x14, 2, 2)));
  // The payload bytes 11 22 33 come back with the first one lowest.
  EXPECT_EQ(session_.Background(), 0x332211u);
  ASSERT_TRUE(session_.Render());
  EXPECT_EQ(session_.Horizontal().size, 600);  // 2 in of 2-bit rows: 600 bytes
  EXPECT_EQ(session_.Vertical().size, 300);    // 2 in at 1200 rows / 8
  // Zoom 200 shows half of each axis around the same centre: 300 of 600 cells around 300 start at
  // 150, and 150 of 300 around 150 start at 75.
  session_.SetZoom(200);
  EXPECT_EQ(session_.Zoom(), 200);
  EXPECT_EQ(session_.Horizontal().position, 150);
  EXPECT_EQ(session_.Vertical().position, 75);
  session_.SetZoom(900);
  EXPECT_EQ(session_.Zoom(), 600);
}

}  // namespace
}  // namespace kq::viewer::testing
