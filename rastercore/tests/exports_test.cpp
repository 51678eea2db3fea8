// The exported interface: handle checks, opening a page from its blocks, the framing of the
// page in every output layout, and close.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "platform/host.h"
#include "platform/registry.h"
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
using kq::testkit::LE32;
using kq::testkit::ParsedStream;
using kq::testkit::StreamSink;
using Bytes = std::vector<std::uint8_t>;

// A failed open returns this handle value rather than null, so the tests compare against it and
// cannot test a result for null alone.
ImageProcessHandle AllOnes() { return reinterpret_cast<ImageProcessHandle>(static_cast<std::intptr_t>(-1)); }

// The header describes a proper 8 by 1 band, so the codes asserted here come from the handle. Both
// null and all ones have to be caught, because all ones is what a caller holds after ignoring a
// failed open.
TEST(Exports, InvalidHandlesGetEachExportsCode) {
  BITMAPINFOHEADER header{};
  header.biWidth = 8;
  header.biHeight = 1;
  for (ImageProcessHandle h : {static_cast<ImageProcessHandle>(nullptr), AllOnes()}) {
    SCOPED_TRACE(h == nullptr ? "NULL" : "all ones");
    EXPECT_EQ(CloseQDImgProcessParam(h), -20);
    EXPECT_EQ(QDImgProcess(h, nullptr, &header, 0, 0, 0), -21);
    EXPECT_EQ(QDImgProcess_RGBA(h, nullptr, &header, 0, 0, 0), -21);
    EXPECT_EQ(QDImgProcess_RGBA_PT(h, nullptr, nullptr, &header, 0, 0, 0), -21);
    EXPECT_EQ(QDEndPage(h, 0), -23);
    // Starts at 0, so the -871 below must have been written by the call.
    std::int32_t status = 0;
    EXPECT_EQ(reinterpret_cast<std::intptr_t>(OpenQDMakeTransFileParam(h, 8, 0, 0, &status)), -1);
    EXPECT_EQ(status, -871);
  }
  for (TransFileWriterHandle w : {static_cast<TransFileWriterHandle>(nullptr),
                                  reinterpret_cast<TransFileWriterHandle>(static_cast<std::intptr_t>(-1))}) {
    EXPECT_EQ(QDMakeTransFile(w, nullptr, &header, 0), -876);
    EXPECT_EQ(CloseQDMakeTransFileParam(w), -874);
  }
  EXPECT_EQ(GetInfoVersion(), 5);
}

// The temporary root is declared first, so it exists when the constructor body writes the tables
// into it, and it is destroyed last. The sink is a member because each open passes its address to
// the callback: a test may assign a fresh sink between pages, but the object has to stay in place
// while a page is open.
class PageTest : public ::testing::Test {
 protected:
  PageTest() {
    platen_ = kq::raster::testing::PlainPlaten();
    param_ = kq::raster::testing::PlainParam();
    kq::testkit::WriteAutoSettingFiles(root_.DriverFolder());
    kq::testkit::WriteColourTables(root_.DriverFolder());
    kq::testkit::WriteQdbhFiles(root_.DriverFolder());
    kq::raster::testing::UseGeneratedTables(param_, platen_);
  }
  ImageProcessHandle Open(std::int32_t* status, std::int32_t width = 64) {
    // Tests change or replace the blocks after the constructor has run, so the table settings are
    // applied again just before the open. With AutoSetting on they are left alone, since job setup
    // then selects the tables.
    if (param_.AutoSettingEnabled == 0) kq::raster::testing::UseGeneratedTables(param_, platen_);
    return OpenQDImgProcessParam(&platen_, &param_, width, &sink_, StreamSink::Callback, status);
  }
  // What the end of the page does with the temporary streams: append them to the job stream.
  void CopyStreams(int last) {
    // The streams are appended in ascending order so that the groups reach stream 0 in page order.
    // Tests that close without QDEndPage must call this before the close, because the close writes
    // the end command, which has to follow the last group.
    for (int k = 1; k <= last; ++k) ASSERT_EQ(StreamSink::Callback(nullptr, 0, &sink_, 0, k, 1), 0);
  }

  kq::testkit::TempHostRoot root_;
  QDPlatenParam platen_;
  QDImgProcessParam param_;
  StreamSink sink_;
};

// In layouts 0 and 2 the first group goes straight to stream 0, so three groups use two temporary
// streams. In layout 1 each group has its own temporary stream, so three groups use three.
struct LayoutCase {
  const char* what;
  int layout;
  int whiteAmount;  // 200: one group, 600: two, two-layer 900 at 900 rows: three
  int twoLayer;
  int y;
  int special;
  int groups;
  int tempStreams;  // streams besides 0
};

// No band is sent, so what the streams hold is purely what the open and the close write around the
// rows.
TEST_F(PageTest, EveryLayoutFramesThePage) {
  const LayoutCase cases[] = {
      {"layout 0, one group", 0, 200, 0, 0, 0, 1, 0},
      {"layout 0, two groups", 0, 600, 0, 0, 0, 2, 1},
      {"layout 0, three groups", 0, 900, 1, 4, 0, 3, 2},
      {"layout 1, one group", 1, 200, 0, 0, 0, 1, 1},
      {"layout 1, two groups, special inks", 1, 600, 0, 0, 1, 2, 2},
      {"layout 1, three groups", 1, 900, 1, 4, 0, 3, 3},
      {"layout 2, one group", 2, 200, 0, 0, 2, 1, 0},
      {"layout 2, three groups", 2, 900, 1, 4, 0, 3, 2},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The callback appends to the sink, so without a fresh one a case would read the pages of the
    // cases before it. The block fields below are all set in each case for the same reason: the
    // fixture's blocks keep their values through the loop.
    sink_ = StreamSink();
    param_.OutputLayout = c.layout;
    param_.WhiteAmount = c.whiteAmount;
    param_.TwoLayerWhiteOn = c.twoLayer;
    param_.ResolutionYCode = c.y;
    platen_.SpecialInkSet = c.special;
    std::int32_t status = 1;
    ImageProcessHandle h = Open(&status);
    ASSERT_EQ(status, 0);
    ASSERT_NE(h, AllOnes());
    for (int k = 1; k <= 3; ++k) {
      SCOPED_TRACE(k);
      if (k <= c.tempStreams) {
        ParsedStream group = kq::testkit::ReadRecords(sink_.stream(k));
        ASSERT_TRUE(group.ok) << group.error;
        // A group's stream gets its graphics start and compression record at open, before any row
        // arrives.
        EXPECT_EQ(group.Opcodes(), (std::vector<std::uint16_t>{0x50, 0x0B}));
      } else {
        EXPECT_TRUE(sink_.stream(k).empty());
      }
    }
    CopyStreams(c.tempStreams);
    ASSERT_EQ(CloseQDImgProcessParam(h), 0);

    ParsedStream page = kq::testkit::ReadPrintStream(sink_.stream(0));
    ASSERT_TRUE(page.ok) << page.error;
    // The start command carries the number of groups in byte 13 and the output layout in byte 15.
    EXPECT_EQ(page.start.bytes[13], c.groups);
    EXPECT_EQ(page.start.bytes[15], c.layout);
    EXPECT_EQ(LE32(&page.end.bytes[8]), LE32(&page.start.bytes[8])) << "the end command repeats the job time";
    // This big-endian value grows with the page's groups and special inks. Two groups with special
    // inks give 152 + 64 + 48 = 264; three groups without them give 152 + 96 = 248.
    EXPECT_EQ(BE16(&page.end.bytes[14]), 152 + 32 * c.groups + (c.special ? 48 : 0));
    // Finding one graphics start for each group in stream 0 also shows that the temporary streams
    // were copied in.
    EXPECT_EQ(page.Find(0x50).size(), static_cast<std::size_t>(c.groups));
    EXPECT_EQ(page.Find(0x6F)[0]->payload[0], c.layout == 1 ? 1 : 0);
  }
}

TEST_F(PageTest, APrintModeWithMoreGroupsThanStreamsIsRefused) {
  // Three white layers with a pause and colour: four groups.
  param_.WhiteAmount = 900;
  param_.TwoLayerWhiteOn = 1;
  // Code 4 selects 900 rows, which the two-layer amount of 900 needs to be split into its layers.
  param_.ResolutionYCode = 4;
  param_.PauseOn = 1;
  std::int32_t status = 0;
  // Layout 1 leaves stream 0 without a group, so four groups would need temporary streams 1 to 4.
  // Layout 0 puts the first group in stream 0 and manages with 1 to 3.
  param_.OutputLayout = 1;
  EXPECT_EQ(Open(&status), AllOnes());
  EXPECT_EQ(status, -27) << "a mode of its own: it cannot be printed to a file";
  EXPECT_TRUE(sink_.calls().empty());

  param_.OutputLayout = 0;  // four streams, one per group
  ImageProcessHandle h = Open(&status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(kq::testkit::ReadRecords(sink_.stream(3)).Opcodes(), (std::vector<std::uint16_t>{0x50, 0x0B}));
  CopyStreams(3);
  ASSERT_EQ(CloseQDImgProcessParam(h), 0);
  ParsedStream page = kq::testkit::ReadPrintStream(sink_.stream(0));
  ASSERT_TRUE(page.ok) << page.error;
  EXPECT_EQ(page.start.bytes[13], 4);
}

TEST_F(PageTest, OpenCopiesTheBlocksAndNeverWritesIntoThem) {
  // Turns job setup on, which replaces fields of the parameter block. That makes this the case
  // where an open working on the caller's block, not on a copy, would show.
  param_.AutoSettingEnabled = 1;
  param_.HalftoneType = 3;  // replaced by the setup
  platen_.FilmMode = 2;     // film: halftone type 5
  const QDPlatenParam platenBefore = platen_;
  const QDImgProcessParam paramBefore = param_;
  std::int32_t status = 0;
  ImageProcessHandle h = Open(&status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(std::memcmp(&platen_, &platenBefore, sizeof platen_), 0);
  // The block has no padding; its one float rewritten with an equal value would still be a write.
  // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison): compared as bytes on purpose
  EXPECT_EQ(std::memcmp(&param_, &paramBefore, sizeof param_), 0);
  // The records of stream 0 start after 2464 bytes of other data, which the record reader must not
  // be given. The assertion on the status comes first because begin() + 2464 is valid only in a
  // stream at least that long.
  ParsedStream records = kq::testkit::ReadRecords(Bytes(sink_.stream(0).begin() + 2464, sink_.stream(0).end()));
  ASSERT_TRUE(records.ok) << records.error;
  EXPECT_EQ(records.Find(0x50)[0]->payload[13], 1) << "the page uses the halftone type set at open";
  CloseQDImgProcessParam(h);
}

// A plain amount of 801 finds no print mode, although 900 has one with two-layer white at 900
// rows. In the width case, 40,000 pixels at 1,200 dpi become 80,000 dots, more than the 65,535
// that the 16-bit margins of a raster record can count.
TEST_F(PageTest, SetupFailuresEndTheOpenBeforeAnyOutput) {
  struct Case {
    const char* what;
    void (*set)(QDPlatenParam&, QDImgProcessParam&);
    std::int32_t width;
    int status;
  } cases[] = {
      {"no AutoSetting file at 1,200 dpi",
       [](QDPlatenParam&, QDImgProcessParam& p) {
         p.AutoSettingEnabled = 1;
         p.ResolutionXCode = 3;
       },
       64, -522},
      {"no print mode", [](QDPlatenParam&, QDImgProcessParam& p) { p.WhiteAmount = 801; }, 64, -26},
      {"a page wider than raster records can describe",
       [](QDPlatenParam&, QDImgProcessParam& p) { p.ResolutionXCode = 3; }, 40000, -22},
  };
  // The fixture's constructor wrote the AutoSetting files, so the one that the 1,200-dpi case
  // looks for has to be taken away before the loop.
  std::filesystem::remove(root_.DriverFolder() / "KQV6PT_HR_W.qda");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sink_ = StreamSink();
    // Fresh blocks keep one case's settings out of the next; otherwise the 1,200 dpi of the first
    // case would still apply in the second. Open then puts the table settings back.
    platen_ = kq::raster::testing::PlainPlaten();
    param_ = kq::raster::testing::PlainParam();
    c.set(platen_, param_);
    std::int32_t status = 0;
    EXPECT_EQ(Open(&status, c.width), AllOnes());
    EXPECT_EQ(status, c.status);
    EXPECT_TRUE(sink_.calls().empty());
  }
}

TEST_F(PageTest, TheToolsSetupModeChoosesTheHighQualityGraphicsStart) {
  // Opens a whole new page at each call, so a registry change made between two calls can take
  // effect. It returns a value, so it cannot use the ASSERT macros, and it gives 0 when the page
  // has no graphics start.
  auto firstGraphicsStart = [&] {
    sink_ = StreamSink();
    std::int32_t status = 0;
    ImageProcessHandle h = Open(&status);
    EXPECT_EQ(status, 0);
    ParsedStream r = kq::testkit::ReadRecords(Bytes(sink_.stream(0).begin() + 2464, sink_.stream(0).end()));
    CloseQDImgProcessParam(h);
    return r.Find(0x50).empty() ? 0 : r.Find(0x50)[0]->payload[2];
  };
  EXPECT_EQ(firstGraphicsStart(), 0x3C);
  HKEY key = nullptr;
  // KEY_WOW64_32KEY puts the key in the 32-bit registry view even from a 64-bit process. Without
  // the flag a 64-bit process would write to the other view, and the open would not find the mode
  // where this test expects it to look.
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Veltrin\\KQV-6 PT Tools", 0, nullptr, 0,
                            KEY_WRITE | KEY_WOW64_32KEY, nullptr, &key, nullptr),
            0);
  const DWORD mode = 4;
  ASSERT_EQ(RegSetValueExW(key, u"SetupMode", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&mode), 4), 0);
  RegCloseKey(key);
  EXPECT_EQ(firstGraphicsStart(), 0x3B);
}

TEST_F(PageTest, MissingArgumentsAreRefused) {
  std::int32_t status = 0;
  // These calls go to the export directly, because Open cannot pass a null block or a null
  // callback. The table settings made in the constructor still stand for the last call, which has
  // to succeed.
  EXPECT_EQ(OpenQDImgProcessParam(nullptr, &param_, 64, &sink_, StreamSink::Callback, &status), AllOnes());
  EXPECT_EQ(status, -22);
  EXPECT_EQ(OpenQDImgProcessParam(&platen_, nullptr, 64, &sink_, StreamSink::Callback, &status), AllOnes());
  EXPECT_EQ(status, -22);
  EXPECT_EQ(OpenQDImgProcessParam(&platen_, &param_, 0, &sink_, StreamSink::Callback, &status), AllOnes());
  EXPECT_EQ(status, -22);
  EXPECT_EQ(OpenQDImgProcessParam(&platen_, &param_, 64, &sink_, nullptr, &status), AllOnes());
  EXPECT_EQ(status, -25);
  // Without a status the page still opens; the caller learns of failure from the handle.
  ImageProcessHandle h = OpenQDImgProcessParam(&platen_, &param_, 64, &sink_, StreamSink::Callback, nullptr);
  EXPECT_NE(h, AllOnes());
  EXPECT_EQ(CloseQDImgProcessParam(h), 0);
}

TEST_F(PageTest, APageThatWritesATransFileWritesNothingOfItsOwn) {
  // In this mode the page's output does not go through the callback, so even the close must not
  // send an end command or padding.
  param_.MaskMode = 1;
  param_.OutputLayout = 0;
  std::int32_t status = 1;
  ImageProcessHandle h = Open(&status);
  ASSERT_EQ(status, 0);
  ASSERT_EQ(CloseQDImgProcessParam(h), 0);
  EXPECT_TRUE(sink_.calls().empty());
}

TEST_F(PageTest, ReadingATransFileBackFailsTheOpen) {
  param_.MaskMode = 2;
  std::int32_t status = 0;
  EXPECT_EQ(Open(&status), AllOnes());
  EXPECT_EQ(status, -851);
  EXPECT_TRUE(sink_.calls().empty()) << "no lead-in, start command or header record was written";
}

TEST_F(PageTest, ABandOfAnotherWidthIsRefusedAndTheClosedPageHasNoEndCommand) {
  std::int32_t status = 0;
  ImageProcessHandle h = Open(&status);
  ASSERT_EQ(status, 0);
  // Big enough for the 65 by 2 pixels that the header states, so the refusal is about the width
  // differing from the page's 64 and not about missing data.
  std::vector<std::uint8_t> band(std::size_t{65} * 3 * 2, 0x80);
  BITMAPINFOHEADER header{};
  header.biWidth = 65;
  header.biHeight = 2;
  EXPECT_EQ(QDImgProcess(h, band.data(), &header, 0, 0, 0), -22);
  EXPECT_EQ(QDImgProcess(h, band.data(), nullptr, 0, 0, 0), -22);
  EXPECT_EQ(QDEndPage(h, 0), 0) << "after a failed band the page end does nothing";
  // Taken after the page end and before the close: an equal size afterwards means that the close
  // wrote neither end command nor padding to the failed page.
  const std::size_t before = sink_.stream(0).size();
  EXPECT_EQ(CloseQDImgProcessParam(h), 0);
  EXPECT_EQ(sink_.stream(0).size(), before);
}

// A band of no rows is a band with no work: it returns 0, and the page is the same page as
// without it, end command and all.
TEST_F(PageTest, ABandOfNoRowsHasNoWorkAndThePageCompletes) {
  // The wrappers give the three band exports one signature, so the same loop can drive them; the
  // special plane is passed as null.
  struct Case {
    const char* entry;
    std::function<std::int32_t(ImageProcessHandle, const std::uint8_t*, const BITMAPINFOHEADER*)> call;
  } cases[] = {
      {"24-bit", [](ImageProcessHandle h, const std::uint8_t* bits,
                    const BITMAPINFOHEADER* hd) { return QDImgProcess(h, bits, hd, 0, 0, 0); }},
      {"32-bit", [](ImageProcessHandle h, const std::uint8_t* bits,
                    const BITMAPINFOHEADER* hd) { return QDImgProcess_RGBA(h, bits, hd, 0, 0, 0); }},
      {"32-bit with a special plane",
       [](ImageProcessHandle h, const std::uint8_t* bits, const BITMAPINFOHEADER* hd) {
         return QDImgProcess_RGBA_PT(h, bits, nullptr, hd, 0, 0, 0);
       }},
  };
  // One row at four bytes a pixel, 256 bytes, also covers the 192 bytes that the 24-bit export
  // needs.
  const std::vector<std::uint8_t> black(std::size_t{64} * 4, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    std::vector<std::uint8_t> pages[2];
    for (bool empty : {false, true}) {
      SCOPED_TRACE(empty ? "with a band of no rows" : "without it");
      sink_ = {};
      // Both pages start at one whole second, so that the job time they carry is one.
      kq::clock::PinWallClock(1797498330000);  // 2026-12-17T09:05:30Z
      std::int32_t status = 0;
      ImageProcessHandle h = Open(&status);
      ASSERT_EQ(status, 0);
      BITMAPINFOHEADER header{};
      header.biWidth = 64;
      header.biHeight = 1;
      ASSERT_EQ(c.call(h, black.data(), &header), 0);
      if (empty) {
        // The empty band sits between two real ones, so any row position or state it disturbed
        // would show in the second. It is sent with and without bits, since a band of no rows has
        // nothing to read from them.
        header.biHeight = 0;
        EXPECT_EQ(c.call(h, black.data(), &header), 0);
        EXPECT_EQ(c.call(h, nullptr, &header), 0);
        header.biHeight = 1;
      }
      ASSERT_EQ(c.call(h, black.data(), &header), 0);
      EXPECT_EQ(QDEndPage(h, 0), 0);
      EXPECT_EQ(CloseQDImgProcessParam(h), 0);
      ParsedStream page = kq::testkit::ReadPrintStream(sink_.stream(0));
      ASSERT_TRUE(page.ok) << page.error;
      pages[empty ? 1 : 0] = sink_.stream(0);
    }
    // The comparison covers every byte of the stream, including the job time in the start and end
    // commands, which is why both pages need the pinned clock.
    EXPECT_EQ(pages[1], pages[0]);
  }
  kq::clock::ReleaseWallClock();
}

TEST_F(PageTest, ABlackBandIsProcessedIntoRasterRows) {
  std::int32_t status = 0;
  ImageProcessHandle h = Open(&status);
  ASSERT_EQ(status, 0);
  BITMAPINFOHEADER header{};
  header.biWidth = 64;
  header.biHeight = 1;
  std::vector<std::uint8_t> band(std::size_t{64} * 3, 0);
  EXPECT_EQ(QDImgProcess(h, band.data(), &header, 0, 0, 0), 0);
  // Read before the page end, so the row's records must already have been written when the band
  // call returned.
  ParsedStream group = kq::testkit::ReadRecords(Bytes(sink_.stream(0).begin() + 2464, sink_.stream(0).end()));
  ASSERT_TRUE(group.ok) << group.error;
  EXPECT_FALSE(group.Find(0x56).empty()) << "a black row has dots";
  EXPECT_FALSE(group.Find(0x57).empty()) << "black ink on the K plane";
  CloseQDImgProcessParam(h);
}

TEST_F(PageTest, ChecksumModeNumbersTheRecordsOfThePage) {
  // The checksum mode writes prndata.dat into this folder, so it is made before the page is
  // opened.
  std::filesystem::create_directories(root_.path() / "ProgramData" / "Veltrin");
  platen_.ChecksumMode = 1;
  std::int32_t status = 0;
  ImageProcessHandle h = Open(&status);
  ASSERT_EQ(status, 0);
  ASSERT_EQ(CloseQDImgProcessParam(h), 0);
  ParsedStream page = kq::testkit::ReadPrintStream(sink_.stream(0));
  ASSERT_TRUE(page.ok) << page.error;
  EXPECT_EQ(page.badChecksums, 0);
  // Each 0x31 record carries a big-endian block number, so the records must read 1, 2, 3 and so on
  // without a gap. A page with no such record would pass the loop but not the check on the last
  // record.
  std::uint32_t n = 1;  // block 1 follows the start command
  for (const auto* r : page.Find(0x31)) EXPECT_EQ(BE32(&r->payload[0]), n++);
  EXPECT_EQ(page.records.back().opcode, 0x31) << "the end command has no checksum record";
  EXPECT_TRUE(std::filesystem::exists(root_.path() / "ProgramData" / "Veltrin" / "prndata.dat"));
}

TEST_F(PageTest, FailedFinalPaddingIsReported) {
  std::int32_t status = 0;
  ImageProcessHandle h = Open(&status);
  ASSERT_EQ(status, 0);
  // FailCall counts calls from 0, so the size of the call list is the index of the next call.
  // After 12 calls the end command is call 12 and the padding is call 13. The close reports its
  // own code for the step that failed, not the callback's -8.
  sink_.FailCall(sink_.calls().size() + 1, -8);  // the end command passes, the padding fails
  EXPECT_EQ(CloseQDImgProcessParam(h), -416);
}

TEST_F(PageTest, FailedEndCommandIsReported) {
  std::int32_t status = 0;
  ImageProcessHandle h = Open(&status);
  ASSERT_EQ(status, 0);
  // One index earlier than for the padding, this fails the first call that the close makes.
  sink_.FailCall(sink_.calls().size(), -8);
  EXPECT_EQ(CloseQDImgProcessParam(h), -470);
}

}  // namespace
