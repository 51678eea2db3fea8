// The command writer: framing, every page-start record byte by byte, the graphics start, the
// accounting, checksum mode and the failure codes.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "codes.h"
#include "jobsetup.h"
#include "pagesetup.h"
#include "platform/host.h"
#include "test_blocks.h"
#include "testkit/hostroot.h"
#include "testkit/printstream.h"
#include "writer.h"

namespace {

using namespace kq::raster;
using kq::testkit::BE16;
using kq::testkit::BE32;
using kq::testkit::LE32;
using kq::testkit::ParsedStream;
using kq::testkit::StreamSink;
using Bytes = std::vector<std::uint8_t>;

// Drives a CommandWriter over a plain page setup with one group and records what reaches the
// callback, stream by stream. Tests change setup_ first, call one or more record methods, then
// compare bytes.
class WriterTest : public ::testing::Test {
 protected:
  WriterTest() {
    setup_.platen = kq::raster::testing::PlainPlaten();
    setup_.param = kq::raster::testing::PlainParam();
    setup_.mode.groupCount = 1;
    setup_.mode.groups[0] = MakeGroupRecord(1, 1, 0, 6, -1);
    setup_.mode.tagTotal = 1;
  }
  // The writer reads setup_ at the time of each call, so a field changed after this still takes
  // effect, and setup_ has to outlive the writer. The unique_ptr is moved out because the result
  // that holds it is local.
  std::unique_ptr<CommandWriter> Writer(int stream = 0) {
    auto w = CommandWriter::Create(StreamSink::Callback, &sink_, stream, setup_);
    EXPECT_TRUE(w.ok());
    return std::move(w.value());
  }
  ParsedStream Records(int stream = 0) {
    // Parses from the first byte, so it suits streams made of records alone. After PageStart on
    // stream 0 the tests cut off the zeros and the start command first, 2432 + 32 = 2464 bytes.
    ParsedStream p = kq::testkit::ReadRecords(sink_.stream(stream));
    EXPECT_TRUE(p.ok) << p.error;
    return p;
  }
  // The payload of the only record of opcode op in the stream.
  Bytes Payload(std::uint16_t op, int stream = 0) {
    ParsedStream p = Records(stream);
    auto found = p.Find(op);
    EXPECT_EQ(found.size(), 1u) << "opcode " << op;
    // The empty result makes the caller's comparison fail instead of reading past an empty list.
    // The payload is copied because found points into the local p.
    return found.empty() ? Bytes{} : found[0]->payload;
  }

  kq::testkit::TempHostRoot root_;
  PageSetup setup_;
  StreamSink sink_;
};

TEST_F(WriterTest, PageStartOfStreamZeroWritesFramingAndHeaderRecordsInOrder) {
  // These six settings each switch on one optional record: platen height 0xB5, film 0x2B, white
  // ink version 0x24, fast mode 0x90, and the two names 0x34 and 0x22.
  setup_.platen.PlatenHeightSet = 1;
  setup_.platen.FilmMode = 2;
  setup_.param.WhiteInkVersion = 1;
  setup_.param.FastMode = 1;
  kq::raster::testing::SetName(setup_.platen.PlatenName, 36, "Adult L");
  kq::raster::testing::SetName(setup_.platen.DocumentName, 128, "shirt.png");
  auto w = Writer();
  ASSERT_TRUE(w->PageStart(&setup_.mode.groups[0]).ok());
  const Bytes& s = sink_.stream(0);
  // Guards the iterator arithmetic below, which would run past the end of a shorter stream.
  ASSERT_GT(s.size(), 2432u + 32u);
  for (std::size_t i = 0; i < 2432; ++i) ASSERT_EQ(s[i], 0) << i;
  const Bytes start(s.begin() + 2432, s.begin() + 2464);
  const Bytes magic = {0x1B, 0x7C, 0x31, 0x30, 0x40, 0x0C, 0x50, 0x00};
  EXPECT_EQ(Bytes(start.begin(), start.begin() + 8), magic);
  // The job time is stored low byte first, unlike the record headers, which are high byte first.
  EXPECT_EQ(LE32(&start[8]), w->jobTime());
  EXPECT_EQ(start[12], 0x14);  // colour and white
  EXPECT_EQ(start[13], 1);     // groups
  EXPECT_EQ(start[14], 1);     // tag total
  EXPECT_EQ(start[15], 0);     // layout
  for (int i = 16; i < 32; ++i) EXPECT_EQ(start[i], 0);

  ParsedStream rest = kq::testkit::ReadRecords(Bytes(s.begin() + 2464, s.end()));
  ASSERT_TRUE(rest.ok) << rest.error;
  const std::vector<std::uint16_t> order = {0x6F, 0x70, 0x71, 0x33, 0x2D, 0x2C, 0x04, 0x34, 0x2B,
                                            0x24, 0xB5, 0x05, 0x22, 0x90, 0x08, 0x50, 0x0B};
  EXPECT_EQ(rest.Opcodes(), order);
  // The running length counts the leading zeros and the start command as well as the records.
  EXPECT_EQ(w->runningLength(), s.size());
}

TEST_F(WriterTest, OptionalRecordsAreLeftOutWhenTheirConditionIsClear) {
  auto w = Writer();
  ASSERT_TRUE(w->PageStart(&setup_.mode.groups[0]).ok());
  ParsedStream rest = kq::testkit::ReadRecords(Bytes(sink_.stream(0).begin() + 2464, sink_.stream(0).end()));
  ASSERT_TRUE(rest.ok) << rest.error;
  // The list of the test before, less 0x34, 0x2B, 0x24, 0xB5, 0x22 and 0x90. The order of those
  // that stay does not change.
  const std::vector<std::uint16_t> order = {0x6F, 0x70, 0x71, 0x33, 0x2D, 0x2C, 0x04, 0x05, 0x08, 0x50, 0x0B};
  EXPECT_EQ(rest.Opcodes(), order);
}

// The zeros, the start command and the page records belong to stream 0 alone, so a group stream
// can be parsed from its first byte.
TEST_F(WriterTest, GroupStreamsGetOnlyTheGraphicsStartAndCompressionMode) {
  auto w = Writer(2);
  ASSERT_TRUE(w->PageStart(&setup_.mode.groups[0]).ok());
  EXPECT_EQ(Records(2).Opcodes(), (std::vector<std::uint16_t>{0x50, 0x0B}));
  EXPECT_TRUE(sink_.stream(0).empty());
}

TEST_F(WriterTest, HeaderStreamOfTheSplitLayoutHasNoGraphicsStart) {
  setup_.param.OutputLayout = 1;
  auto w = Writer(0);
  // A null group is how the caller asks for a page start without graphics: both the graphics start
  // and the compression mode are dropped.
  ASSERT_TRUE(w->PageStart(nullptr).ok());
  ParsedStream rest = kq::testkit::ReadRecords(Bytes(sink_.stream(0).begin() + 2464, sink_.stream(0).end()));
  ASSERT_TRUE(rest.ok) << rest.error;
  EXPECT_TRUE(rest.Find(0x50).empty());
  EXPECT_TRUE(rest.Find(0x0B).empty());
}

// The flags are a sum of bits. The ink set gives 0x10, 0x04 or both; special set 1 adds 0x40 and
// special set 2 adds 0x60, so ink set 2 with special 1 is 0x14 + 0x40 = 0x54. With NoLayerFlags
// set, ink set 1 gives 0x10 instead of 0x04.
TEST_F(WriterTest, StartCommandJobFlags) {
  struct Case {
    int inkSet, special, noLayer;
    std::uint8_t flags;
  } cases[] = {
      {0, 0, 0, 0x10}, {1, 0, 0, 0x04}, {2, 0, 0, 0x14}, {3, 0, 0, 0x10},
      {1, 0, 1, 0x10}, {2, 1, 0, 0x54}, {1, 2, 0, 0x64}, {0, 2, 0, 0x70},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "InkSet " << c.inkSet << " special " << c.special << " noLayer " << c.noLayer);
    setup_.platen.InkSet = c.inkSet;
    setup_.platen.SpecialInkSet = c.special;
    setup_.platen.NoLayerFlags = c.noLayer;
    // A sink for each case keeps the start command at offset 0, so byte 12 is the flags byte.
    StreamSink sink;
    auto w = CommandWriter::Create(StreamSink::Callback, &sink, 0, setup_);
    ASSERT_TRUE(w.ok());
    ASSERT_TRUE(w.value()->StartCommand().ok());
    ASSERT_EQ(sink.stream(0).size(), 32u);
    EXPECT_EQ(sink.stream(0)[12], c.flags);
  }
}

TEST_F(WriterTest, SettingsRecordBytes) {
  QDImgProcessParam& q = setup_.param;
  QDPlatenParam& pl = setup_.platen;
  q.Saturation = 3;
  q.Contrast = 4;
  q.InkReduction = 2;
  q.AutoSettingFixed = 1;
  pl.UniDirectional = 1;
  pl.BlackBackground = 0;
  q.CmyOffTables = 1;
  pl.InkSet = 3;
  q.MaskLevel = 5;
  q.MaskDerivedValue = 6;
  q.Highlight = 7;
  q.TransparentColourOn = 1;
  q.TransparentColourRGB[0] = 0x11;
  q.TransparentColourRGB[1] = 0x22;
  q.TransparentColourRGB[2] = 0x33;
  q.ColourTolerance = 9;
  q.ChokeX = 2;
  pl.WhitePasses = 1;
  // Two different bytes, so the expected 0x12, 0x34 proves that the high byte goes first.
  q.WhiteAmount = 0x1234;
  q.CyanAdjust = -1;
  q.MagentaAdjust = 1;
  q.YellowAdjust = 2;
  // Does not fit its one byte; the record keeps the low byte, 257 - 256 = 1. CyanAdjust -1
  // likewise goes out as 0xFF.
  q.Brightness = 257;
  q.WhiteStepIndex = 4;
  q.NonBleed = 1;
  q.OptionFlagA = 1;
  q.BlackAdjust = 3;
  auto w = Writer();
  ASSERT_TRUE(w->Settings().ok());
  const Bytes p = Payload(0x2D);
  ASSERT_EQ(p.size(), 32u);
  // Bytes 2 to 5 hold the current time and can't be known beforehand, so they are copied from the
  // record itself and checked separately below.
  const Bytes want = {0x00, 0x07, p[2], p[3], p[4], p[5], 3, 4,    8,    1,    1, 1, 3, 5, 6, 7,
                      1,    0x11, 0x22, 0x33, 8,    2,    2, 0x12, 0x34, 0xFF, 1, 2, 1, 4, 5, 3};
  EXPECT_EQ(p, want);
  // Five seconds of tolerance, because the clock may tick between the writing and this check.
  EXPECT_NEAR(static_cast<double>(LE32(&p[2])), static_cast<double>(std::time(nullptr)), 5.0);
}

TEST_F(WriterTest, SecondSettingsRecordBytes) {
  QDImgProcessParam& q = setup_.param;
  QDPlatenParam& pl = setup_.platen;
  q.TwoLayerWhiteOn = 1;
  q.TwoLayerWhiteSeconds = 30;
  q.PauseOn = 1;
  q.PauseSeconds = 10;
  pl.ColourMultiPass = 1;
  pl.FilmMode = 2;
  q.QualityMode = 2;
  q.Special1Adjust = -2;
  q.Special2Adjust = 2;
  pl.DoublePrinting = 3;
  q.ResolutionXCode = 3;
  q.ResolutionYCode = 4;
  q.NaturalColour = 1;
  q.WhiteInkVersion = 1;
  auto w = Writer();
  ASSERT_TRUE(w->SettingsSecondPart().ok());
  // Resolution codes go out as dots per inch, high byte first: code 3 is 0x04B0 = 1200 and code 4
  // is 0x0384 = 900. Byte 7 is Special1Adjust, where 0xFE is -2; the same value in the long runs
  // at the end is only filler.
  const Bytes want = {1,    30,   1,    10,   1,    0, 2,    0xFE, 2,    3,    0x04, 0xB0, 0x03, 0x84, 2,    1,
                      0xFE, 0xFE, 0xFE, 0xFE, 0xFE, 1, 0xFE, 0xFE, 0xFE, 0xFE, 0xFE, 0xFE, 0xFE, 0xFE, 0xFE, 0xFE};
  EXPECT_EQ(Payload(0x2C), want);

  // Garment: byte 5 stays 0xFE and byte 14 is 0; 600 dpi both ways.
  StreamSink sink;
  // The same setup is changed and written by a second writer into its own sink, so that this
  // record starts at offset 0.
  pl.FilmMode = 0;
  q.ResolutionXCode = 0;
  q.ResolutionYCode = 0;
  auto w2 = CommandWriter::Create(StreamSink::Callback, &sink, 0, setup_);
  ASSERT_TRUE(w2.value()->SettingsSecondPart().ok());
  const Bytes& s = sink.stream(0);
  // The payload begins after the record's 8-byte header, hence 8 plus the byte number.
  EXPECT_EQ(s[8 + 5], 0xFE);
  EXPECT_EQ(s[8 + 14], 0);
  EXPECT_EQ(BE16(&s[8 + 10]), 600);
  EXPECT_EQ(BE16(&s[8 + 12]), 600);
}

TEST_F(WriterTest, PlatenPrintCountDirectionAndSmallRecords) {
  QDPlatenParam& pl = setup_.platen;
  pl.PlatenWidth = 8400;
  pl.PlatenLength = 10800;
  pl.PlatenOffsetX = -5;
  pl.PlatenOffsetY = 300;
  // Above the highest count the record carries: the expected 0x03E7 is 999.
  pl.Copies = 1500;
  // Any non-zero value should count as on: the record holds 1, not 7.
  pl.UniDirectional = 7;
  pl.SecondaryFlag = 1;
  pl.PlatenHeightSet = 1;
  pl.PlatenHeightValue = 0x1FF;
  pl.FilmMode = 2;
  pl.HeadMoveMode = 1;
  setup_.param.WhiteInkVersion = 0x101;
  setup_.param.FastMode = 1;
  // Each record is written by its own call without PageStart, so the stream has no lead-in and
  // Records can parse it whole.
  auto w = Writer();
  ASSERT_TRUE(w->PlatenSize().ok());
  ASSERT_TRUE(w->PrintCount().ok());
  ASSERT_TRUE(w->DirectionSettings().ok());
  ASSERT_TRUE(w->PlatenHeight().ok());
  ASSERT_TRUE(w->Film().ok());
  ASSERT_TRUE(w->WhiteInkVersion().ok());
  ASSERT_TRUE(w->FastMode().ok());
  ASSERT_TRUE(w->HeadMoveMode().ok());
  ASSERT_TRUE(w->LayoutFlag().ok());

  // Sizes and offsets are 16-bit, high byte first: 8400 is 0x20D0, 10800 is 0x2A30, -5 is 0xFFFB
  // in two's complement and 300 is 0x012C.
  Bytes platen(32, 0);
  platen[0] = 1;
  platen[2] = 0x20;
  platen[3] = 0xD0;
  platen[4] = 0x2A;
  platen[5] = 0x30;
  platen[6] = 0xFF;
  platen[7] = 0xFB;
  platen[8] = 0x01;
  platen[9] = 0x2C;
  EXPECT_EQ(Payload(0x04), platen);
  EXPECT_EQ(Payload(0x05), (Bytes{0x03, 0xE7, 0, 0, 0, 0, 0, 0}));
  Bytes direction(32, 0);
  direction[0] = direction[1] = direction[2] = 1;
  EXPECT_EQ(Payload(0x33), direction);
  EXPECT_EQ(Payload(0xB5), (Bytes{0xFF, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Payload(0x2B), (Bytes{1, 1, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Payload(0x24), (Bytes{4, 1}));
  EXPECT_EQ(Payload(0x90), (Bytes{1, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Payload(0x08), (Bytes{1, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Payload(0x6F), (Bytes{0, 0, 0, 0}));

  // 0x24 is 10 bytes, padded with 2, and says 2 in its length field.
  ParsedStream p = Records();
  const auto* r24 = p.Find(0x24)[0];
  EXPECT_EQ(r24->length, 2u);
  // The header takes 8 bytes and the data 2, which makes 10; two more bring the record to a
  // multiple of four, where the next one starts. A reader must skip by the padded size, not by the
  // length field.
  EXPECT_EQ(r24->paddedSize, 12u);
}

TEST_F(WriterTest, HostRecordsConvertVersionsAndMemoryButCopyTheOsRecordAsStored) {
  QDSystemInfoBlock& info = setup_.param.SystemInfoBlock;
  // Only the low byte is kept: the record starts with 0x02 and three zeros.
  info.HostKind = 0x0102;
  info.Versions[0] = 0x04000012;
  info.Versions[1] = 0x01022C04;
  info.Versions[2] = 0xA0B0C0D0;
  info.OsVersion[0] = 2;
  info.OsVersion[1] = 10;
  info.OsVersion[2] = 0;
  info.OsVersion[3] = 0;
  // A running pattern shows a shifted copy at either end: the first byte is A, and the last, at
  // index 47, is 'A' + 21 = V.
  for (int i = 0; i < 48; ++i) info.Processor[i] = static_cast<std::uint8_t>('A' + i % 26);
  info.Memory[0] = 0x3FFF;
  info.Memory[1] = 0x1234;
  info.Memory[2] = 0x0001;
  auto w = Writer();
  ASSERT_TRUE(w->SoftwareVersions().ok());
  ASSERT_TRUE(w->HostInformation().ok());
  EXPECT_EQ(Payload(0x70),
            (Bytes{0x02, 0, 0, 0, 0x04, 0x00, 0x00, 0x12, 0x01, 0x02, 0x2C, 0x04, 0xA0, 0xB0, 0xC0, 0xD0}));
  // The layout of the 64 bytes is 4 for the system version, 48 for the processor, 6 for three
  // 16-bit memory values with the high byte first, a 1, and zeros to the end.
  const Bytes h = Payload(0x71);
  ASSERT_EQ(h.size(), 64u);
  EXPECT_EQ(Bytes(h.begin(), h.begin() + 4), (Bytes{2, 10, 0, 0}));
  EXPECT_EQ(h[4], 'A');
  EXPECT_EQ(h[51], 'A' + 47 % 26);
  EXPECT_EQ(Bytes(h.begin() + 52, h.begin() + 59), (Bytes{0x3F, 0xFF, 0x12, 0x34, 0x00, 0x01, 1}));
  for (int i = 59; i < 64; ++i) EXPECT_EQ(h[i], 0);
}

TEST_F(WriterTest, JobNameIsConvertedToUtf8AndCutTo127BytesPlusZero) {
  // 128 bytes fill the field without a terminator; the reserved bytes after it end the name.
  kq::raster::testing::SetName(setup_.platen.DocumentName, 128, std::string(126, 'a') + "\xE9\xE9");
  auto w = Writer();
  ASSERT_TRUE(w->JobName().ok());
  Bytes want(126, 'a');
  want.push_back(0xC3);  // the first byte of U+00E9, cut inside the character
  want.push_back(0);
  EXPECT_EQ(Payload(0x22), want);
  // The length field includes the closing zero.
  EXPECT_EQ(Records().Find(0x22)[0]->length, 128u);

  StreamSink sink;
  // A short name is not filled up to the field size: eight plain bytes, two for the converted
  // letter and the zero.
  kq::raster::testing::SetName(setup_.platen.DocumentName, 128, "T-Shirt \xC4");
  auto w2 = CommandWriter::Create(StreamSink::Callback, &sink, 0, setup_);
  ASSERT_TRUE(w2.value()->JobName().ok());
  ParsedStream p = kq::testkit::ReadRecords(sink.stream(0));
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.records[0].payload, (Bytes{'T', '-', 'S', 'h', 'i', 'r', 't', ' ', 0xC3, 0x84, 0}));
}

TEST_F(WriterTest, JobNameIsReadInTheMachinesAnsiCodePage) {
  // Has to be set before JobName runs, since the conversion looks up the code page then. The byte
  // 0xC4 gave U+00C4 in the test above and gives U+0414 here.
  kq::host::SetAnsiCodePage(1251);
  kq::raster::testing::SetName(setup_.platen.DocumentName, 128, "\xC4\xE0");
  auto w = Writer();
  ASSERT_TRUE(w->JobName().ok());
  EXPECT_EQ(Payload(0x22), (Bytes{0xD0, 0x94, 0xD0, 0xB0, 0}));  // U+0414 U+0430
}

TEST_F(WriterTest, OverlongNamesFailAndWriteNothing) {
  // A name that runs on into the reserved bytes is longer than its field.
  kq::raster::testing::SetName(setup_.platen.DocumentName, 128, std::string(128, 'n'));
  // Sits directly behind the 128-byte name field. With no zero inside the field, the name runs on
  // into it and becomes 129 bytes long.
  setup_.platen.Reserved1[0] = 'x';
  kq::raster::testing::SetName(setup_.platen.PlatenName, 36, std::string(33, 'p'));
  auto w = Writer();
  // Too long a name gives the same code as a failed write of the name's header, so the code alone
  // does not tell the two apart.
  EXPECT_EQ(w->JobName().code(), -432);
  EXPECT_EQ(w->PlatenName().code(), -443);
  EXPECT_TRUE(sink_.stream(0).empty());

  // 32 bytes is the longest platen name that is accepted, although the field has room for 36. The
  // existing writer picks up the new name, and the payload has no closing zero.
  kq::raster::testing::SetName(setup_.platen.PlatenName, 36, std::string(32, 'p'));
  ASSERT_TRUE(w->PlatenName().ok());
  EXPECT_EQ(Payload(0x34), Bytes(32, 'p'));
}

TEST_F(WriterTest, ValuesOutsideTheirRangeWriteNoRecord) {
  setup_.platen.HeadMoveMode = 2;
  auto w = Writer();
  // A value out of range has its own code: -426 here, against -427 when the callback refuses the
  // record.
  EXPECT_EQ(w->HeadMoveMode().code(), -426);
  EXPECT_EQ(w->CompressionMode(3).code(), -460);
  EXPECT_EQ(w->CompressionMode(-1).code(), -460);
  EXPECT_TRUE(sink_.calls().empty());
}

TEST_F(WriterTest, CallbackFailuresGiveEachOperationItsCodeAndLeaveTheLengthAlone) {
  // The names must not be empty, because two of the cases below fail the callback call that
  // carries the name's bytes.
  kq::raster::testing::SetName(setup_.platen.PlatenName, 36, "Youth");
  kq::raster::testing::SetName(setup_.platen.DocumentName, 128, "job");
  setup_.platen.PlatenHeightSet = 1;
  setup_.platen.FilmMode = 2;
  setup_.param.WhiteInkVersion = 1;
  setup_.param.FastMode = 1;
  using Op = Status (*)(CommandWriter&);
  // One operation with the callback call that is made to fail, counted from 0. Records with a
  // separate data part have two cases, since header and data go out in two calls. The names give
  // each part its own code, while Raster gives -410 for both.
  struct Case {
    const char* what;
    Op op;
    int failCall;  // which callback call of the operation fails
    int code;
  } cases[] = {
      {"zeros", [](CommandWriter& w) { return w.WriteZeros(100); }, 0, -416},
      {"start", [](CommandWriter& w) { return w.StartCommand(); }, 0, -415},
      {"layout", [](CommandWriter& w) { return w.LayoutFlag(); }, 0, -480},
      {"versions", [](CommandWriter& w) { return w.SoftwareVersions(); }, 0, -481},
      {"host", [](CommandWriter& w) { return w.HostInformation(); }, 0, -482},
      {"direction", [](CommandWriter& w) { return w.DirectionSettings(); }, 0, -452},
      {"settings", [](CommandWriter& w) { return w.Settings(); }, 0, -437},
      {"settings 2", [](CommandWriter& w) { return w.SettingsSecondPart(); }, 0, -437},
      {"platen", [](CommandWriter& w) { return w.PlatenSize(); }, 0, -423},
      {"platen name header", [](CommandWriter& w) { return w.PlatenName(); }, 0, -443},
      {"platen name data", [](CommandWriter& w) { return w.PlatenName(); }, 1, -479},
      {"film", [](CommandWriter& w) { return w.Film(); }, 0, -476},
      {"white ink version", [](CommandWriter& w) { return w.WhiteInkVersion(); }, 0, -436},
      {"platen height", [](CommandWriter& w) { return w.PlatenHeight(); }, 0, -465},
      {"print count", [](CommandWriter& w) { return w.PrintCount(); }, 0, -475},
      {"job name header", [](CommandWriter& w) { return w.JobName(); }, 0, -432},
      {"job name data", [](CommandWriter& w) { return w.JobName(); }, 1, -488},
      {"fast mode", [](CommandWriter& w) { return w.FastMode(); }, 0, -433},
      {"head move", [](CommandWriter& w) { return w.HeadMoveMode(); }, 0, -427},
      {"compression raw", [](CommandWriter& w) { return w.CompressionMode(0); }, 0, -429},
      {"compression packed", [](CommandWriter& w) { return w.CompressionMode(2); }, 0, -428},
      {"graphics start", [](CommandWriter& w) { return w.GraphicsStart(MakeGroupRecord(1, 1, 0, -1, -1)); }, 0, -473},
      {"line feed", [](CommandWriter& w) { return w.LineFeed(3); }, 0, -440},
      {"raster header",
       [](CommandWriter& w) {
         const std::uint8_t d[3] = {1, 2, 3};
         return w.Raster(0x57, 0, 0, d);
       },
       0, -410},
      {"raster data",
       [](CommandWriter& w) {
         const std::uint8_t d[3] = {1, 2, 3};
         return w.Raster(0x57, 0, 0, d);
       },
       1, -410},
      {"graphics end", [](CommandWriter& w) { return w.GraphicsEnd(); }, 0, -474},
      {"summary", [](CommandWriter& w) { return w.SummaryHeader(2); }, 0, -477},
      {"summary entry", [](CommandWriter& w) { return w.SummaryEntry(w); }, 0, -483},
      {"thumbnail",
       [](CommandWriter& w) {
         const std::uint8_t png[5] = {0x89, 'P', 'N', 'G', 0};
         return w.Thumbnail(png, nullptr);
       },
       0, -490},
      {"end", [](CommandWriter& w) { return w.EndCommand(1, 2); }, 0, -470},
      {"padding", [](CommandWriter& w) { return w.FinalPadding(4); }, 0, -416},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StreamSink sink;
    // The callback returns -7, but no case expects that number: the operation replaces it with its
    // own code.
    sink.FailCall(static_cast<std::size_t>(c.failCall), -7);
    auto w = CommandWriter::Create(StreamSink::Callback, &sink, 0, setup_);
    ASSERT_TRUE(w.ok());
    EXPECT_EQ(c.op(*w.value()).code(), c.code);
    // Holds for the data cases too, where the header was already delivered: the length grows only
    // when the whole record has gone through.
    EXPECT_EQ(w.value()->runningLength(), 0u);
    // One call more than the index of the failing one means nothing was sent after the failure.
    EXPECT_EQ(sink.calls().size(), static_cast<std::size_t>(c.failCall) + 1) << "a failed header ends the record";
  }
}

// A failed record does not stop PageStart. It attempts the remaining records and returns the
// failure's code at the end, so callers can't take an error to mean that output stopped there.
TEST_F(WriterTest, PageStartReportsTheFirstFailureInItsPriorityOrder) {
  struct Case {
    const char* what;
    std::uint16_t failing;  // opcode whose record fails
    int code;
  } cases[] = {
      {"settings second part is reported", 0x2C, -437},
      {"white ink version is reported", 0x24, -436},
      {"compression mode before the settings", 0x0B, -428},
  };
  setup_.param.WhiteInkVersion = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Find the call that carries the failing record by a dry run.
    StreamSink dry;
    auto probe = CommandWriter::Create(StreamSink::Callback, &dry, 0, setup_);
    ASSERT_TRUE(probe.value()->PageStart(&setup_.mode.groups[0]).ok());
    // Walks the calls of the dry run while offset follows the start of each call's bytes in the
    // stream. Calls are filled up to four bytes there, so a call of 10 bytes moves it by (10 + 3)
    // & ~3 = 12. The search stops where a record header with the wanted opcode begins.
    std::size_t offset = 0, call = 0;
    for (; call < dry.calls().size(); ++call) {
      const auto& s = dry.stream(0);
      if (offset + 4 <= s.size() && s[offset] == 0x23 && BE16(&s[offset + 2]) == c.failing) break;
      offset += (dry.calls()[call].size + 3) & ~3u;
    }
    // Without a match, call would lie past the last call and the second run would fail nothing.
    ASSERT_LT(call, dry.calls().size());
    StreamSink sink;
    // The same setup makes the same calls in the same order, so the index found in the dry run
    // hits the same record here.
    sink.FailCall(call, -9);
    auto w = CommandWriter::Create(StreamSink::Callback, &sink, 0, setup_);
    EXPECT_EQ(w.value()->PageStart(&setup_.mode.groups[0]).code(), c.code);
    EXPECT_EQ(sink.calls().size(), dry.calls().size()) << "every record is still attempted";
  }
}

TEST_F(WriterTest, LineFeedsAreCapturedUntilTheFirstRasterRecordAndSummarised) {
  auto w = Writer(1);
  ASSERT_TRUE(w->GraphicsStart(setup_.mode.groups[0]).ok());
  ASSERT_TRUE(w->LineFeed(5).ok());
  ASSERT_TRUE(w->LineFeed(7).ok());
  const std::uint8_t d[5] = {9, 9, 9, 9, 9};
  ASSERT_TRUE(w->Raster(0x63, 16, 8, d).ok());
  ASSERT_TRUE(w->LineFeed(9).ok());
  ASSERT_TRUE(w->GraphicsEnd().ok());
  // The last line feed before the first raster record wins: 5 is replaced by 7, and the 9 after
  // the raster no longer counts. All three are still counted as line feeds.
  EXPECT_EQ(w->capturedFirstRow(), 7);
  EXPECT_EQ(w->lineFeedsSinceGraphicsStart(), 3u);
  // 0x50 24 + three line feeds of 16 + raster 12 + 5 -> 20 + 0x51 24.
  EXPECT_EQ(w->lengthSinceGraphicsStart(), 24u + 48u + 20u + 24u);

  ParsedStream p = Records(1);
  // The graphics end repeats the captured row 7 in its first four bytes.
  EXPECT_EQ(Payload(0x51, 1), (Bytes{0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  const auto* raster = p.Find(0x63)[0];
  // Four bytes of margins plus five of data. With the 8-byte header that makes 17, filled up to 20
  // in the stream.
  EXPECT_EQ(raster->length, 9u);
  EXPECT_EQ(raster->payload, (Bytes{0, 16, 0, 8, 9, 9, 9, 9, 9}));

  // The summary goes to stream 0 while its figures come from the group's writer on stream 1, so
  // that writer has to exist until its entry is written.
  auto w0 = Writer(0);
  ASSERT_TRUE(w0->SummaryHeader(1).ok());
  ASSERT_TRUE(w0->SummaryEntry(*w).ok());
  const Bytes& s0 = sink_.stream(0);
  ASSERT_EQ(s0.size(), 40u);
  EXPECT_EQ(BE16(&s0[2]), 0x54);
  // The header already announces 32 bytes for one entry, so as many entries must follow as
  // SummaryHeader was told.
  EXPECT_EQ(BE32(&s0[4]), 32u);
  EXPECT_EQ(Bytes(s0.begin() + 8, s0.begin() + 24),
            Bytes(w->graphicsStartPayload().begin(), w->graphicsStartPayload().end()));
  // The group's whole length from the sum above, 24 + 48 + 20 + 24 = 116, filling bytes included.
  EXPECT_EQ(BE32(&s0[24]), 116u);
  EXPECT_EQ(BE16(&s0[30]), 7);
  EXPECT_EQ(BE32(&s0[32]), 3u);
}

// One set of conditions and the 16 payload bytes it must give. The stream is passed by reference
// because the payload also depends on which stream the writer serves.
struct GraphicsCase {
  const char* what;
  void (*set)(PageSetup&, GroupRecord&, int& stream);
  std::uint8_t want[16];
};

TEST_F(WriterTest, GraphicsStartPayloadRules) {
  // Reading aid for the rows: bytes 6 to 9 are the two resolutions, 0x0258 for 600 and 0x04B0 for
  // 1200; byte 3 follows the second number given to MakeGroupRecord; bytes 11 and 12 are a wait
  // flag and its seconds. The first row is the base, and each later row differs from it by what
  // its setter changes.
  const GraphicsCase cases[] = {
      {"colour and white, quality 0",
       [](PageSetup&, GroupRecord&, int&) {},
       {1, 1, 0x3C, 1, 1, 0, 0x02, 0x58, 0x02, 0x58, 0, 0, 0, 0, 0, 0}},
      {"setup mode bit 2",
       [](PageSetup& s, GroupRecord&, int&) { s.setupMode = 4; },
       {1, 1, 0x3B, 1, 1, 0, 0x02, 0x58, 0x02, 0x58, 0, 0, 0, 0, 0, 0}},
      {"no layer flags",
       [](PageSetup& s, GroupRecord&, int&) { s.platen.NoLayerFlags = 1; },
       {0, 1, 0x3C, 1, 1, 0, 0x02, 0x58, 0x02, 0x58, 0, 0, 0, 0, 0, 0}},
      {"dither 4 level 2, quality 1",
       [](PageSetup& s, GroupRecord& g, int&) {
         // The ditherer and level together give 2 in byte 1 and 0x08 in byte 2. The next case,
         // with dither 3 and level 1, gives 1 and 0.
         s.param.WhiteDitherMode = 4;
         s.param.QualityMode = 1;
         g = MakeGroupRecord(0, 1, 2, 6, 6);
       },
       {0, 2, 0x08, 1, 1, 0, 0x02, 0x58, 0x02, 0x58, 2, 0, 0, 0, 0, 0}},
      {"dither 3 level 1 on a second white layer with two-layer wait",
       [](PageSetup& s, GroupRecord& g, int& stream) {
         s.param.WhiteDitherMode = 3;
         s.param.TwoLayerWhiteOn = 1;
         s.param.TwoLayerWhiteSeconds = 15;
         s.param.QualityMode = 1;
         s.param.ResolutionYCode = 3;
         // The 2 makes this the second white layer, and that is where the wait of 15 seconds
         // appears.
         g = MakeGroupRecord(0, 2, 1, 6, -1);
         stream = 1;
       },
       {0, 1, 0, 2, 1, 0, 0x02, 0x58, 0x04, 0xB0, 0, 1, 15, 0, 10, 0}},
      {"two-layer wait not on the first layer of the split layout",
       [](PageSetup& s, GroupRecord& g, int& stream) {
         s.param.TwoLayerWhiteOn = 1;
         s.param.TwoLayerWhiteSeconds = 15;
         s.param.OutputLayout = 1;
         s.param.QualityMode = 1;
         // The same wait settings as before, but on layer 1: flag and seconds both stay 0.
         g = MakeGroupRecord(0, 1, 0, 6, -1);
         stream = 1;
       },
       {0, 1, 0, 1, 1, 0, 0x02, 0x58, 0x02, 0x58, 0, 0, 0, 0, 0, 0}},
      {"pause on the colour group, halftone 3, PT",
       [](PageSetup& s, GroupRecord& g, int&) {
         s.param.PauseOn = 1;
         s.param.PauseSeconds = 20;
         s.param.HalftoneType = 3;
         // Special set 1 appears as 2 in the last byte, and set 2 in the next case as 3; the rows
         // without special inks have 0 there.
         s.platen.SpecialInkSet = 1;
         s.platen.CompressionMode = 2;
         s.param.QualityMode = 1;
         g = MakeGroupRecord(1, 1, 0, -1, -1);
       },
       {1, 0, 0, 1, 0, 0, 0x02, 0x58, 0x02, 0x58, 0, 1, 20, 5, 0, 2}},
      {"double printing on colour only",
       [](PageSetup& s, GroupRecord& g, int&) {
         s.platen.InkSet = 0;
         s.param.WhiteInkUsed = 0;
         // This case sets no pause, yet bytes 11 and 12 hold 1 and 45: double printing brings a
         // wait of its own.
         s.platen.DoublePrinting = 2;
         s.platen.ColourMultiPass = 1;
         s.platen.SpecialInkSet = 2;
         s.param.ResolutionXCode = 3;
         g = MakeGroupRecord(1, 1, 0, -1, -1);
       },
       {1, 0, 0x3C, 1, 1, 0, 0x04, 0xB0, 0x02, 0x58, 2, 1, 45, 0, 1, 3}},
      {"film, quality 1 single pass, halftone 5",
       [](PageSetup& s, GroupRecord&, int&) {
         s.platen.FilmMode = 2;
         s.param.QualityMode = 1;
         s.param.HalftoneType = 5;
       },
       {1, 1, 0x3B, 1, 1, 0, 0x02, 0x58, 0x02, 0x58, 0, 0, 0, 1, 0, 0}},
      {"film, quality 2",
       [](PageSetup& s, GroupRecord&, int&) {
         s.platen.FilmMode = 2;
         // In the film rows byte 10 depends on quality and passes: 10 for quality 2, 2 for quality
         // 0, and 3 once the colour group is multi-pass.
         s.param.QualityMode = 2;
       },
       {1, 1, 0, 1, 1, 0, 0x02, 0x58, 0x02, 0x58, 10, 0, 0, 0, 0, 0}},
      {"film, quality 0",
       [](PageSetup& s, GroupRecord&, int&) { s.platen.FilmMode = 2; },
       {1, 1, 0, 1, 1, 0, 0x02, 0x58, 0x02, 0x58, 2, 0, 0, 0, 0, 0}},
      {"film, multi-pass colour group",
       [](PageSetup& s, GroupRecord&, int&) {
         s.platen.FilmMode = 2;
         s.platen.ColourMultiPass = 1;
       },
       {1, 1, 0, 1, 1, 0, 0x02, 0x58, 0x02, 0x58, 3, 0, 0, 0, 0, 0}},
  };
  for (const GraphicsCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A new setup for each case, so that nothing one setter changes is left over for the next.
    PageSetup setup;
    setup.platen = kq::raster::testing::PlainPlaten();
    setup.param = kq::raster::testing::PlainParam();
    GroupRecord g = MakeGroupRecord(1, 1, 0, 6, -1);
    int stream = 0;
    // Has to run before Create, which takes the stream number by value.
    c.set(setup, g, stream);
    StreamSink sink;
    auto w = CommandWriter::Create(StreamSink::Callback, &sink, stream, setup);
    ASSERT_TRUE(w.value()->GraphicsStart(g).ok());
    ParsedStream p = kq::testkit::ReadRecords(sink.stream(stream));
    ASSERT_TRUE(p.ok) << p.error;
    ASSERT_EQ(p.records.size(), 1u);
    EXPECT_EQ(p.records[0].payload, Bytes(std::begin(c.want), std::end(c.want)));
  }
}

TEST_F(WriterTest, ChecksumModeFollowsEveryRecordWithANumberedBlockChecksumAndKeepsACopy) {
  std::filesystem::create_directories(root_.path() / "ProgramData" / "Veltrin");
  // Old contents, so that the comparison at the end also proves the file is started afresh and not
  // appended to.
  root_.WriteFile("ProgramData/Veltrin/prndata.dat", "stale contents of an earlier page");
  // Mode 1 adds a checksum record after each accounted record and copies the stream to a file.
  setup_.platen.ChecksumMode = 1;
  auto w = Writer();
  ASSERT_TRUE(w->PageStart(&setup_.mode.groups[0]).ok());
  ASSERT_TRUE(w->LineFeed(0).ok());
  ASSERT_TRUE(w->SummaryHeader(1).ok());  // length only: no checksum record
  ASSERT_TRUE(w->SummaryEntry(*w).ok());
  const Bytes& s = sink_.stream(0);
  EXPECT_EQ(w->runningLength(), s.size()) << "block checksum records count in the running length";

  // The stream after the lead-in: the start command, then record / checksum pairs.
  ParsedStream p = kq::testkit::ReadRecords(Bytes(s.begin() + 2464 + 16, s.end()));
  ASSERT_TRUE(p.ok) << p.error;
  EXPECT_EQ(p.badChecksums, 0);
  ASSERT_EQ(BE16(&s[2464 + 2]), 0x31) << "the start command has its checksum record too";
  // The block number stands 6 bytes into the checksum record and counts from 1.
  EXPECT_EQ(BE32(&s[2464 + 6]), 1u);
  // Number 1 went to the start command.
  std::uint32_t expected = 2;
  // Takes records in pairs. The summary at the end has no partner, so the loop condition stops
  // before it.
  for (std::size_t i = 0; i + 1 < p.records.size(); i += 2) {
    ASSERT_EQ(p.records[i + 1].opcode, 0x31);
    EXPECT_EQ(BE32(&p.records[i + 1].payload[0]), expected++);
  }
  EXPECT_EQ(p.records.back().opcode, 0x54);

  // The writer is still alive here, so the copy must be complete on disk before it is destroyed.
  std::ifstream in(root_.path() / "ProgramData" / "Veltrin" / "prndata.dat", std::ios::binary);
  // The extra parentheses around the first iterator keep the line from being read as a function
  // declaration.
  const Bytes copy((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(copy, s) << "the copy holds exactly what one stream wrote, the stale file is gone";
}

// The mode is checked when a record is accounted for, not at creation. SummaryHeader still
// succeeds, since it writes without that step.
TEST_F(WriterTest, AnUnknownChecksumModeFailsEveryAccountedRecord) {
  setup_.platen.ChecksumMode = 2;
  auto w = Writer();
  EXPECT_EQ(w->LineFeed(1).code(), -445);
  EXPECT_EQ(w->PrintCount().code(), -445);
  EXPECT_TRUE(w->SummaryHeader(1).ok());
}

TEST_F(WriterTest, FailedChecksumRecordGivesItsCode) {
  setup_.platen.ChecksumMode = 1;
  // Call 0 is the print count record, which goes through; call 1 is its checksum record.
  sink_.FailCall(1, -3);
  auto w = Writer();
  EXPECT_EQ(w->PrintCount().code(), -444);
}

TEST_F(WriterTest, FinalPaddingRoundsTheTotalUpAndAddsOneMoreBlock) {
  struct Case {
    std::uint64_t total;
    std::size_t zeros;
  } cases[] = {{2048, 2048}, {4096, 2048}, {2052, 2044 + 2048}, {6140, 4 + 2048}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.total);
    StreamSink sink;
    auto w = CommandWriter::Create(StreamSink::Callback, &sink, 0, setup_);
    // The total comes from the caller and is not the writer's own running length, which is 0
    // before this call.
    ASSERT_TRUE(w.value()->FinalPadding(c.total).ok());
    EXPECT_EQ(sink.stream(0).size(), c.zeros);
    EXPECT_EQ(w.value()->runningLength(), c.zeros);
  }
}

TEST_F(WriterTest, EndCommandAndCopyRequest) {
  auto w = Writer(2);
  ASSERT_TRUE(w->EndCommand(0x11223344, 0x01F8).ok());
  EXPECT_EQ(sink_.stream(2), (Bytes{0x1B, 0x7C, 0x31, 0x30, 0x24, 0, 0, 0, 0x44, 0x33, 0x22, 0x11, 0, 0, 0x01, 0xF8}));
  ASSERT_TRUE(w->CopyRequest().ok());
  // A copy request carries no bytes: the data pointer is null, the size is 0, and only the stream
  // index and the copy mark have meaning. Using stream 2 keeps the index distinct from the mark's
  // 1.
  const auto& call = sink_.calls().back();
  EXPECT_TRUE(call.dataNull);
  EXPECT_EQ(call.size, 0u);
  EXPECT_EQ(call.padTo4, 0);
  EXPECT_EQ(call.streamIndex, 2);
  EXPECT_EQ(call.copyStream, 1);
}

}  // namespace
