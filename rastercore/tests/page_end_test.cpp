// The page end: the ink record from the groups' dot counts (tag and white level weights), the
// volume estimate, the two dot-count payloads, and the rows a group without data still gets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "jobsetup.h"
#include "pagesetup.h"
#include "pipeline/page_end.h"
#include "platform/win.h"
#include "rastercore/rastercore.h"
#include "rowsender.h"
#include "rowset.h"
#include "test_blocks.h"
#include "testkit/colourtables.h"
#include "testkit/hostroot.h"
#include "testkit/printstream.h"
#include "testkit/qdbh.h"
#include "testkit/tables.h"
#include "writer.h"

namespace {

using namespace kq::raster;
using kq::testkit::BE16;
using kq::testkit::BE32;
using kq::testkit::StreamSink;
using Bytes = std::vector<std::uint8_t>;

// Senders whose dot counts come from rows sent through them.
class InkUseTest : public ::testing::Test {
 protected:
  // The sink's address goes to the writer as callback context and each sender gets a raw writer
  // pointer, so the writer has to exist before the first Add.
  InkUseTest() {
    setup_.platen = kq::raster::testing::PlainPlaten();
    setup_.param = kq::raster::testing::PlainParam();
    auto w = CommandWriter::Create(StreamSink::Callback, &sink_, 1, setup_);
    writer_ = std::move(w.value());
  }
  // The sender lives on the heap behind a unique_ptr, so the returned reference stays valid when
  // later calls make the vector grow.
  RasterRowSender& Add(GroupRecord g) {
    RowSenderConfig c;
    c.group = g;
    // Two bytes at one bit a dot make a row of 16 dots. Send builds its row sets with the same row
    // length, so the two must change together.
    c.halftoneRowBytes = 2;
    c.halftoneType = 6;  // one bit a dot
    auto s = RasterRowSender::Create(writer_.get(), c);
    senders_.push_back(std::move(s.value()));
    return *senders_.back();
  }
  // Sends a row of K, Y, C, M and white bytes.
  void Send(RasterRowSender& s, std::uint8_t k, std::uint8_t white) {
    auto rows = RowSet::Create(1, 2, 5, 4, false);
    rows->row(0).Bytes(0)[0] = k;
    rows->row(0).Bytes(4)[0] = white;
    // A failed ASSERT here leaves only this helper. The test goes on and then fails on its dot
    // counts as well.
    ASSERT_TRUE(s.SendRow(rows->row(0), 0).ok());
  }
  std::vector<const RasterRowSender*> All() const {
    std::vector<const RasterRowSender*> v;
    for (const auto& s : senders_) v.push_back(s.get());
    return v;
  }

  PageSetup setup_;
  // Members are destroyed in reverse order: senders, then the writer they point to, then the sink
  // the writer calls back into. Keep this order of declaration.
  StreamSink sink_;
  std::unique_ptr<CommandWriter> writer_;
  std::vector<std::unique_ptr<RasterRowSender>> senders_;
};

// The level sets the weight of the group's white dots: level 0 counts them once, level 4 one and a
// half times, so 8 dots become 12.
GroupRecord WhiteGroup(int level) {
  GroupRecord g;
  g.whiteChannelA = 6;
  g.groupTag = 1;
  g.groupLevel = level;
  return g;
}

TEST_F(InkUseTest, GroupTagsAndWhiteLevelsWeighTheDots) {
  Send(Add(WhiteGroup(0)), 0xFF, 0xFF);  // 8 white dots; K is not this group's
  Send(Add(WhiteGroup(4)), 0, 0xFF);     // 8 white dots at 1.5
  GroupRecord colour;
  colour.colourGroup = 1;
  colour.groupTag = 2;
  Send(Add(colour), 0xF0, 0xFF);  // 4 K dots, counted twice by the tag; no white channel
  const InkUse use = ComputeInkUse(All(), 0, false);
  // Counting the colour group's white byte as well would add 8 dots, doubled by its tag to 16, and
  // give 36 instead of 20.
  EXPECT_EQ(use.dots[6][0], 8 + 12);
  EXPECT_EQ(use.dots[0][0], 8);
  EXPECT_EQ(use.dots[7][0], 0);
  EXPECT_FLOAT_EQ(use.estimate[6], 20 * 3.8e-5f);
  EXPECT_FLOAT_EQ(use.estimate[0], 8 * 3.8e-5f);

  // The payload is eight 16-byte entries, each an index byte, three zero bytes and big-endian
  // counts from offset 4, followed by the two volume values at 128 and 132.
  const auto p = DotCountPayload(use, 0);
  for (int e = 0; e < 8; ++e) {
    SCOPED_TRACE(e);
    EXPECT_EQ(p[16 * e], e) << "ink index";
    EXPECT_EQ(p[16 * e + 1] | p[16 * e + 2] | p[16 * e + 3], 0);
  }
  for (int e = 0; e < 4; ++e) EXPECT_EQ(BE32(&p[16 * e + 4]), 20u) << "the white totals in entries 0-3";
  EXPECT_EQ(BE32(&p[16 * 4 + 4]), 8u) << "K in entry 4";
  EXPECT_EQ(BE32(&p[16 * 5 + 4]), 0u);
  // The sum is about 205.003, and a tenth of it, 20.5003, is cut to 20. Rounding would give 21
  // here and 7 instead of 6 for the next value.
  EXPECT_EQ(BE32(&p[128]), 20u) << "(20 x 3.8e-5 x 4 + 205) / 10";
  EXPECT_EQ(BE32(&p[132]), 6u) << "(8 x 3.8e-5 + 65) / 10";

  const auto d = DotCountPayload(use, 1);
  EXPECT_EQ(BE32(&d[4]), 8u) << "with the diagnostic flag K comes first";
  for (int e = 4; e < 8; ++e) {
    EXPECT_EQ(d[16 * e], e);
    EXPECT_EQ(BE32(&d[16 * e + 4]), 0u);
  }

  // The dots are the same as before and only the volume per dot changes. White is also divided by
  // 0.95, which K is not.
  const InkUse hr = ComputeInkUse(All(), 3, true);
  EXPECT_FLOAT_EQ(hr.estimate[6], static_cast<float>(20 * 2e-5f / 0.95));
  EXPECT_FLOAT_EQ(hr.estimate[0], 8 * 1.6e-5f);
}

// The constants 205 and 65 count only once there is ink. Added to an empty page they would give 20
// and 6 here instead of zero.
TEST(InkUse, NothingPrintedGivesZeroValues) {
  const InkUse none = ComputeInkUse({}, 0, false);
  const auto p = DotCountPayload(none, 0);
  EXPECT_EQ(BE32(&p[128]), 0u);
  EXPECT_EQ(BE32(&p[132]), 0u);
  const auto s = SpecialDotCountPayload(none, 1, 0);
  EXPECT_EQ(BE32(&s[36]), 0u);
}

// The record is filled by hand, so no sender is needed. Inks 4 and 5 become two 16-byte entries
// with their three counts at offsets 4, 8 and 12, and the set number changes only the index bytes.
TEST(InkUse, SpecialInkPayload) {
  InkUse use;
  use.dots[4][0] = 100;
  use.dots[4][1] = 50;
  use.dots[5][2] = 7;
  use.estimate[4] = 30.0f;
  use.estimate[5] = 5.5f;
  for (int set : {1, 2}) {
    SCOPED_TRACE(set);
    const auto p = SpecialDotCountPayload(use, set, 0);
    EXPECT_EQ(p[0], set == 1 ? 11 : 13);
    EXPECT_EQ(p[16], set == 1 ? 12 : 14);
    EXPECT_EQ(BE32(&p[4]), 100u);
    EXPECT_EQ(BE32(&p[8]), 50u);
    EXPECT_EQ(BE32(&p[16 + 12]), 7u);
    EXPECT_EQ(BE32(&p[32]), 0u);
    EXPECT_EQ(BE32(&p[36]), 10u) << "(30 + 5.5 + 65) / 10";
    const auto d = SpecialDotCountPayload(use, set, 1);
    EXPECT_EQ(BE32(&d[4]), 0u) << "zero counts with the diagnostic flag";
    // The flag clears the counts but not the volume, which still comes from the estimates: 100.5 /
    // 10 is cut to 10.
    EXPECT_EQ(BE32(&d[36]), 10u);
  }
}

TEST(PageEnd, GroupsWithoutDataGetAnEmptyRowBeforeTheirGraphicsEnd) {
  kq::testkit::TempHostRoot root;
  kq::testkit::WriteColourTables(root.DriverFolder());
  struct Case {
    const char* what;
    int white, inkSet, whiteAmount;
    std::vector<std::uint16_t> groups;  // the records from the first graphics start on
  };
  const Case cases[] = {
      // The white group: line feed 0, the switch to raw rows, one empty white record. The
      // colour group with a white channel sends nothing of its own.
      {"white group and colour group",
       1,
       2,
       600,
       {0x50, 0x0B, 0x56, 0x0B, 0x63, 0x51, 0x50, 0x0B, 0x51, 0x54, 0x53, 0x65}},
      {"colour only", 0, 0, 100, {0x50, 0x0B, 0x56, 0x0B, 0x57, 0x51, 0x54, 0x53, 0x65}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QDPlatenParam platen = kq::raster::testing::PlainPlaten();
    QDImgProcessParam param = kq::raster::testing::PlainParam();
    param.WhiteInkUsed = c.white;
    platen.InkSet = c.inkSet;
    param.WhiteAmount = c.whiteAmount;
    param.OutputLayout = 2;
    platen.PlatenWidth = 4200;
    platen.PlatenLength = 4800;
    kq::raster::testing::UseGeneratedTables(param, platen);
    StreamSink sink;
    // Starting from 1 means the zero checked below must have been written by the open call.
    std::int32_t status = 1;
    ImageProcessHandle h = OpenQDImgProcessParam(&platen, &param, 32, &sink, StreamSink::Callback, &status);
    ASSERT_EQ(status, 0);
    BITMAPINFOHEADER header{};
    header.biWidth = 32;
    header.biHeight = 6;
    // Null bits make a blank band: the six rows pass without data, so whatever the groups still
    // need is left to the page end.
    ASSERT_EQ(QDImgProcess(h, nullptr, &header, 0, 0, 0), 0);
    ASSERT_EQ(QDEndPage(h, 0), 0);
    ASSERT_EQ(CloseQDImgProcessParam(h), 0);
    auto page = kq::testkit::ReadPrintStream(sink.stream(0));
    ASSERT_TRUE(page.ok) << page.error;
    const auto ops = page.Opcodes();
    // The setup records before the first group are skipped. Without a 0x50 the range is empty and
    // the comparison below fails cleanly.
    const auto first = std::find(ops.begin(), ops.end(), 0x50);
    // Comparing through to the end of the stream also catches a surplus record, such as a second
    // empty row or a line feed in the colour group.
    EXPECT_EQ(std::vector<std::uint16_t>(first, ops.end()), c.groups);
    for (const auto* lf : page.Find(0x56)) EXPECT_EQ(BE16(lf->payload.data()), 0) << "line feed 0";
    // Each case holds just one of these two opcodes, and the loop finds nothing for the other.
    for (std::uint16_t op : {0x57, 0x63})
      for (const auto* r : page.Find(op)) EXPECT_LE(r->payload.size(), 5u) << "at most one zero byte";
    const auto* dots = page.Find(0x53)[0];
    EXPECT_EQ(BE32(&dots->payload[128]), 0u);
    EXPECT_EQ(BE32(&dots->payload[132]), 0u);
  }
}

}  // namespace
