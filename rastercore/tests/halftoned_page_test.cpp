// A page of rows halftoned by the caller (the public C++ entry of the static library): framed as
// a page of the exports, its rows sent as they are, its page end counting the dots sent; and the
// parameter-block fields that every caller fills alike.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "rastercore/halftoned_page.h"
#include "rastercore/param_blocks.h"
#include "rastercore/rastercore.h"
#include "testkit/hostroot.h"
#include "testkit/printstream.h"

namespace {

using kq::raster::HalftonedGroup;
using kq::raster::HalftonedPage;
using kq::testkit::BE16;
using kq::testkit::BE32;
using kq::testkit::StreamSink;

constexpr std::int32_t kWidth = 64;  // pixels; 8 bytes a plane row at 600 dpi, one bit a dot

struct Blocks {
  QDPlatenParam platen;
  QDImgProcessParam param;
};

Blocks PageBlocks(std::int32_t inkSet, bool special, std::int32_t outputLayout) {
  kq::raster::JobBlockBasics basics;
  basics.inkSet = inkSet;
  basics.specialInks = special;
  basics.documentName = "HALFTONED";
  basics.platen = {"14x16", 8400, 9600, -450, -400};
  Blocks b{kq::raster::MakePlatenParam(basics), kq::raster::MakeImageParam(basics)};
  b.param.OutputLayout = outputLayout;
  b.param.HalftoneType = 6;
  b.param.ColourTolerance = 1;
  return b;
}

std::unique_ptr<HalftonedPage> OpenPage(const Blocks& b, HalftonedGroup group, StreamSink& sink, std::int32_t* status) {
  return HalftonedPage::Open(b.platen, b.param, kWidth, group, &sink, &StreamSink::Callback, status);
}

// A block's bytes, for comparing whole blocks.
template <class Block>
std::vector<std::uint8_t> BytesOf(const Block& block) {
  std::vector<std::uint8_t> bytes(sizeof block);
  std::memcpy(bytes.data(), &block, sizeof block);
  return bytes;
}

// Large-dot count and ink index of entry e of a dot-count payload (16 bytes an entry).
std::uint32_t LargeDots(const std::vector<std::uint8_t>& payload, int e) { return BE32(&payload[16 * e + 4]); }

TEST(HalftonedPage, RowsGoToThePlanesRasterRecordsAndThePageEndCountsTheirDots) {
  kq::testkit::TempHostRoot root;
  struct Case {
    const char* what;
    std::int32_t inkSet;
    bool special;
    HalftonedGroup group;
    int plane;              // the plane painted
    std::uint16_t opcode;   // its raster record
    int planes;             // the row's planes
    int dotEntry;           // the 0x53 entry (or 0xA6 with special) that counts it
    std::uint8_t inkIndex;  // that entry's ink index
  } cases[] = {
      {"black of the colour planes", 0, false, {true, -1}, 0, 0x57, 4, 4, 4},
      {"white alone", 1, false, {false, 6}, 4, 0x63, 5, 0, 0},
      {"first special ink", 0, true, {true, -1}, 4, 0xAB, 6, 0, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StreamSink sink;
    std::int32_t status = 1;
    auto page = OpenPage(PageBlocks(c.inkSet, c.special, 2), c.group, sink, &status);
    ASSERT_TRUE(page);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(page->planes(), c.planes);
    EXPECT_EQ(page->rowBytes(), 8);
    // Rows 0 and 1 blank; row 2 has 24 dots in bytes 2 to 4 of the plane.
    for (int y = 0; y < 2; ++y) ASSERT_EQ(page->SendRow(true), 0);
    std::memset(page->Plane(c.plane) + 2, 0xFF, 3);
    ASSERT_EQ(page->SendRow(false), 0);
    ASSERT_EQ(page->End(), 0);

    const std::vector<std::uint8_t>& job = sink.stream(0);
    const auto parsed = kq::testkit::ReadPrintStream(job);
    ASSERT_TRUE(parsed.ok) << parsed.error;
    EXPECT_EQ(parsed.leadIn, 2432u);
    EXPECT_TRUE(parsed.hasEnd);
    EXPECT_EQ(job.size() % 2048, 0u);
    EXPECT_GE(parsed.zerosAfterEnd, 2048u);
    const auto names = parsed.Find(0x22);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(std::string(names[0]->payload.begin(), names[0]->payload.end()), std::string("HALFTONED") + '\0');
    EXPECT_EQ(parsed.Find(0x50).size(), 1u);
    EXPECT_EQ(parsed.Find(0x51).size(), 1u);

    // The painted row is its plane's one raster record: 16 blank pixels before the data, 24 after.
    const auto rasters = parsed.Find(c.opcode);
    ASSERT_EQ(rasters.size(), 1u);
    const std::vector<std::uint8_t>& r = rasters[0]->payload;
    ASSERT_EQ(r.size(), 7u);
    EXPECT_EQ(BE16(&r[0]), 16);
    EXPECT_EQ(BE16(&r[2]), 24);
    EXPECT_EQ(std::vector<std::uint8_t>(r.begin() + 4, r.end()), std::vector<std::uint8_t>(3, 0xFF));

    // The dot counts carry the 24 large dots; the thumbnail comes last.
    const auto counts = parsed.Find(c.special ? 0xA6 : 0x53);
    ASSERT_EQ(counts.size(), 1u);
    EXPECT_EQ(counts[0]->payload[16 * c.dotEntry], c.inkIndex);
    EXPECT_EQ(LargeDots(counts[0]->payload, c.dotEntry), 24u);
    const auto thumbnails = parsed.Find(0x65);
    ASSERT_EQ(thumbnails.size(), 1u);
    EXPECT_EQ(parsed.records.back().opcode, 0x65);

    // The end command's summary length is the bytes from the group summary to the end command.
    const auto summary = parsed.Find(0x54);
    ASSERT_EQ(summary.size(), 1u);
    EXPECT_EQ(BE16(&parsed.end.bytes[14]), parsed.end.offset - summary[0]->offset);
    EXPECT_EQ(BE16(&parsed.end.bytes[14]), 152u + 32u + (c.special ? 48u : 0u) + thumbnails[0]->paddedSize);
  }
}

TEST(HalftonedPage, WithoutTheThumbnailLayoutThePageHasNone) {
  kq::testkit::TempHostRoot root;
  StreamSink sink;
  std::int32_t status = 1;
  auto page = OpenPage(PageBlocks(0, false, 0), {true, -1}, sink, &status);
  ASSERT_TRUE(page);
  page->SampleThumbnail(std::vector<std::uint8_t>(kWidth * 3, 0).data(), 0, 1);
  ASSERT_EQ(page->End(), 0);
  const auto parsed = kq::testkit::ReadPrintStream(sink.stream(0));
  ASSERT_TRUE(parsed.ok) << parsed.error;
  EXPECT_TRUE(parsed.Find(0x65).empty());
  EXPECT_EQ(BE16(&parsed.end.bytes[14]), 152u + 32u);
  // A page without dots still has its group's one line feed and empty raster record.
  EXPECT_EQ(parsed.Find(0x56).size(), 1u);
}

TEST(HalftonedPage, RefusalsAndFailedWrites) {
  kq::testkit::TempHostRoot root;
  {
    SCOPED_TRACE("blocks that make no page of one stream");
    StreamSink sink;
    std::int32_t status = 0;
    EXPECT_FALSE(OpenPage(PageBlocks(0, false, 1), {true, -1}, sink, &status));
    EXPECT_EQ(status, -22);
    const Blocks b = PageBlocks(0, false, 2);
    EXPECT_FALSE(HalftonedPage::Open(b.platen, b.param, 0, {true, -1}, &sink, &StreamSink::Callback, &status));
    EXPECT_EQ(status, -22);
    EXPECT_FALSE(HalftonedPage::Open(b.platen, b.param, kWidth, {true, -1}, &sink, nullptr, &status));
    EXPECT_EQ(status, -22);
    EXPECT_TRUE(sink.calls().empty());
  }
  {
    SCOPED_TRACE("the lead-in cannot be written");
    StreamSink sink;
    sink.FailCall(0);
    std::int32_t status = 0;
    EXPECT_FALSE(OpenPage(PageBlocks(0, false, 2), {true, -1}, sink, &status));
    EXPECT_LT(status, 0);
  }
  {
    SCOPED_TRACE("a row that cannot be written ends the page's output");
    StreamSink sink;
    auto page = OpenPage(PageBlocks(0, false, 2), {true, -1}, sink, nullptr);
    ASSERT_TRUE(page);
    const std::size_t started = sink.stream(0).size();
    sink.FailStream(0);
    std::memset(page->Plane(0), 0xFF, 8);
    EXPECT_LT(page->SendRow(false), 0);
    EXPECT_EQ(page->End(), 0);
    EXPECT_EQ(sink.stream(0).size(), started);
  }
  {
    SCOPED_TRACE("a page released without its end");
    StreamSink sink;
    auto page = OpenPage(PageBlocks(0, false, 2), {true, -1}, sink, nullptr);
    ASSERT_TRUE(page);
    const std::size_t started = sink.stream(0).size();
    page.reset();
    EXPECT_EQ(sink.stream(0).size(), started);
  }
}

TEST(ParamBlockBasics, TheFieldsEveryJobFillsAlike) {
  kq::raster::JobBlockBasics basics;
  basics.inkSet = 2;
  basics.specialInks = true;
  basics.blackBackground = 1;
  basics.documentName = "JOB";
  basics.platen = {"16x21", 9600, 12600, -600, -591};
  const QDPlatenParam p = kq::raster::MakePlatenParam(basics);
  QDPlatenParam expected;
  std::memset(&expected, 0, sizeof expected);
  expected.InkSet = 2;
  expected.SpecialInkSet = 1;
  std::memcpy(expected.PlatenName, "16x21", 5);
  expected.PlatenWidth = 9600;
  expected.PlatenLength = 12600;
  expected.PlatenOffsetX = -600;
  expected.PlatenOffsetY = -591;
  expected.CompressionMode = 1;
  expected.CompressionThreshold = 99;
  std::memcpy(expected.DocumentName, "JOB", 3);
  expected.HeadMoveMode = 1;
  expected.WhitePasses = 1;
  expected.BlackBackground = 1;
  EXPECT_EQ(BytesOf(p), BytesOf(expected));

  // White ink is used by the white-printing ink sets alone; the white levels at 95 % always.
  const std::int32_t whiteByInkSet[4] = {0, 1, 1, 0};
  for (std::int32_t inkSet = 0; inkSet < 4; ++inkSet) {
    basics.inkSet = inkSet;
    const QDImgProcessParam q = kq::raster::MakeImageParam(basics);
    QDImgProcessParam zero;
    std::memset(&zero, 0, sizeof zero);
    zero.WhiteInkUsed = whiteByInkSet[inkSet];
    zero.OptionFlagA = 1;
    EXPECT_EQ(BytesOf(q), BytesOf(zero)) << "ink set " << inkSet;
  }
}

TEST(ParamBlockBasics, NamesAreCutToTheirFields) {
  kq::raster::JobBlockBasics basics;
  const std::string longName(200, 'N');
  basics.documentName = longName;
  basics.platen.name = longName;
  const QDPlatenParam p = kq::raster::MakePlatenParam(basics);
  // The job name may fill its 128 bytes; the bytes after it stay zero.
  EXPECT_EQ(std::string(p.DocumentName, sizeof p.DocumentName), std::string(128, 'N'));
  EXPECT_EQ(p.Reserved1[0], 0);
  // The platen name keeps its terminator.
  EXPECT_EQ(std::string(p.PlatenName), std::string(35, 'N'));
}

}  // namespace
