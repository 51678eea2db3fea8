// The print-data file grammar: every error once, the records' values, block boundaries.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include "viewer_test_util.h"

namespace kq::viewer::testing {
namespace {

using Parser = ViewerFileTest;

// Two parts that nearly every stream here begins with: a run of zeros, which the parser steps over
// as filler, and a start command. Without the start, the first record would end in -30 ("sharp
// command without start command"). The builder comes back by value, so each test can chain onto
// its own copy.
StreamBuilder Lead() {
  StreamBuilder b;
  b.Zeros(2432).Start();
  return b;
}

// Takes the builder by value, so the end command and the 64 zeros go onto a copy and the caller's
// builder stays open for more records. Tests that need the file to stop at an exact byte call
// str() themselves, because the zeros added here would move the end of the file.
std::string WithEnd(StreamBuilder b) { return b.End().Zeros(64).str(); }

// Each stream stops at one grammar error, so the case order does not matter. The escape cases
// follow one command byte by byte: cut after three bytes it is incomplete, with a wrong fourth and
// fifth byte it is an illegal escape, and with a right fourth but unknown fifth byte it is an
// illegal job command.
TEST_F(Parser, TopLevelGrammarErrors) {
  struct Case {
    const char* name;
    // Holds raw bytes, zeros included. A literal with a zero in it needs its length given, as
    // "start cut short" does with 8, because the plain conversion from a C string stops at the
    // first zero and would drop the byte.
    std::string bytes;
    int code;
    // The whole text is compared. For a stray byte it ends in that byte as two hex digits, so "A"
    // gives "illegal command 41". The empty file is the one case with a code and no text.
    const char* message;
  } cases[] = {
      {"empty file", "", -97, ""},
      {"only zeros", std::string(5000, '\0'), -96, "nothing job end command"},
      {"stray byte", "A", -21, "illegal command 41"},
      {"stray byte after lead-in", std::string(100, '\0') + "\xC3", -21, "illegal command C3"},
      {"sharp before start", std::string(16, '\0') + "##", -30, "sharp command without start command"},
      {"escape cut short", "\x1B\x7C\x31", -22, "incomplete escape command"},
      {"unknown job command", "\x1B\x7C\x31\x30\x23", -24, "illegal job command"},
      {"wrong escape bytes", "\x1B\x7C\x31\x31\x40", -23, "illegal escape command"},
      {"start cut short", std::string("\x1B\x7C\x31\x30\x40\x0C\x50\x00", 8), -25, "incomplete start command"},
      {"start without form feed", StreamBuilder().Raw({0x1B, 0x7C, 0x31, 0x30, 0x40, 0x0D, 'P'}).Zeros(25).str(), -26,
       "illegal start command"},
      {"start not for print", StreamBuilder().Raw({0x1B, 0x7C, 0x31, 0x30, 0x40, 0x0C, 'C'}).Zeros(25).str(), -27,
       "undefine start command"},
      {"double start", Lead().Start().End().str(), -28, "double start command"},
      {"end without start", StreamBuilder().End().str(), -29, "end command without start command"},
      {"end cut short", Lead().Raw({0x1B, 0x7C, 0x31, 0x30, 0x24, 0, 0}).str(), -34, "incomplete end command"},
      {"start but no end", Lead().Zeros(300).str(), -96, "nothing job end command"},
      {"sharp header cut short", Lead().Raw({'#', '#', 0x00, 0x05, 0x00}).str(), -31, "incomplete sharp command"},
      {"single hash", Lead().Raw({'#', 'X', 0x00, 0x05, 0, 0, 0, 8}).str(), -54, "illegal sharp command"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case gets a load of its own, so nothing parsed in one case can satisfy the next.
    Loaded r = LoadStream(c.bytes);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.message, c.message);
  }
}

// A 22 KB file of 254 white layers of one row each on a platen of 109 x 109 inches: refused at its
// platen, before a plane is made. The same layers on the largest platen a file may give (32 x 32
// inches) load, each layer costing its one row and not the platen's 4,800.
TEST_F(Parser, AHugePlatenIsRefusedAndManyOneRowLayersCostTheirRows) {
  std::ifstream in(std::string(KQ_VIEWER_FIXTURES) + "/qdv-huge-platen-254-layers.qdv6e", std::ios::binary);
  // The extra parentheses around the first iterator are needed: without them the line would
  // declare a function named file instead of a string.
  std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Stops here if the fixture cannot be opened, since the string would then be empty and the
  // checks below would fail with a misleading code.
  ASSERT_EQ(file.size(), 22840u);
  Loaded r = LoadStream(file);
  EXPECT_EQ(r.code, -37);
  EXPECT_EQ(r.message, "illegal platen command");
  // Finds the platen record by its header: two hashes, a zero, opcode 0x04, the big-endian length
  // 0x20 = 32, and then the first payload byte, 1. The explicit count of 9 keeps the zeros in the
  // search string.
  const std::size_t platen = file.find(std::string("##\x00\x04\x00\x00\x00\x20\x01", 9));
  // Must come before the replace: npos + 9 + 1 wraps round to 9, so a failed search would
  // overwrite bytes near the start of the file instead of reporting that the record is gone.
  ASSERT_NE(platen, std::string::npos);
  // Skips the nine bytes matched above and payload byte 1, which leads to payload bytes 2 to 5:
  // the width and the height, two bytes each with the high byte first. 0x4B00 is 19,200. The
  // length stays the same, so the records behind it do not move.
  file.replace(platen + 9 + 1, 4, std::string("\x4B\x00\x4B\x00", 4));  // 19,200 / 600 = 32 inches
  r = LoadStream(file);
  ASSERT_EQ(r.code, 0) << r.message;
  EXPECT_EQ(r.file->LayerCount(), 8) << "the list holds its capacity of 6 + 2 entries";
}

// Most records are tried twice: with a length their opcode does not take ("illegal"), and with a
// right length but a file that ends inside the payload ("incomplete"). A well-formed record with a
// value out of range gives a third kind, such as -45 for head move mode 2.
TEST_F(Parser, RecordErrors) {
  // A platen payload with an accepted first byte and zeros elsewhere. The size cases copy it and
  // change one dimension, so the size alone can be the cause of their -37.
  const Bytes platen = [] {
    Bytes p(32, 0);
    p[0] = 1;
    return p;
  }();
  struct Case {
    const char* name;
    StreamBuilder body;
    int code;
    const char* message;
  } cases[] = {
      {"platen length", Lead().Sharp(0x04, Bytes(28, 0)), -37, "illegal platen command"},
      {"platen cut", Lead().SharpWithLength(0x04, 32, Bytes(10, 1), false), -38, "incomplete platen command"},
      {"platen kind", Lead().Sharp(0x04, Bytes(32, 2)), -39, "undefine platen command"},
      {"platen wider than a printer takes",
       Lead().Sharp(0x04,
                    [&] {
                      Bytes p = platen;
                      // 0x4D58 is 19,800, and 19,800 / 600 = 33, one inch over the largest side
                      // accepted, which is 32.
                      p[2] = 0x4D;  // 33 inches (19,800 / 600)
                      p[3] = 0x58;
                      return p;
                    }()),
       -37, "illegal platen command"},
      {"platen longer than a printer takes",
       Lead().Sharp(0x04,
                    [&] {
                      Bytes p = platen;
                      // 0xFFFF is 65,535, and 65,535 / 600 gives 109 whole inches. The width stays
                      // 0 here, so this reaches the limit on the length and not the one on the
                      // width.
                      p[4] = 0xFF;  // 109 inches
                      p[5] = 0xFF;
                      return p;
                    }()),
       -37, "illegal platen command"},
      {"print count length", Lead().Sharp(0x05, Bytes(16, 0)), -40, "illegal print count command"},
      {"print count cut", Lead().SharpWithLength(0x05, 8, {0, 1}, false), -41, "incomplete print count command"},
      {"comment cut", Lead().SharpWithLength(0x06, 40, {'a', 'b'}, false), -42, "incomplete job comment"},
      {"head move length", Lead().Sharp(0x08, Bytes(4, 0)), -43, "illegal head move mode command"},
      {"head move cut", Lead().SharpWithLength(0x08, 8, {0}, false), -44, "incomplete head move mode command"},
      {"head move value", Lead().Sharp(0x08, {2, 0, 0, 0, 0, 0, 0, 0}), -45, "undefine head move mode command"},
      {"compress length", Lead().Sharp(0x0B, Bytes(12, 0)), -49, "illegal compress command"},
      {"compress cut", Lead().SharpWithLength(0x0B, 8, {1, 0}, false), -50, "incomplete compress command"},
      {"compress mode 3", Lead().Compress(3), -51, "undefined compress command"},
      {"job name cut", Lead().SharpWithLength(0x22, 20, {'J'}, false), -88, "incomplete job name"},
      {"with roll length", Lead().Sharp(0x2B, Bytes(4, 1)), -102, "illegal with roll command"},
      {"with roll cut", Lead().SharpWithLength(0x2B, 8, {1}, false), -103, "incomplete with roll command"},
      {"settings2 length", Lead().Sharp(0x2C, Bytes(28, 0)), -92, "illegal driver settings2 command"},
      {"settings2 cut", Lead().SharpWithLength(0x2C, 32, Bytes(8, 0xFE), false), -93,
       "incomplete driver settings2 command"},
      {"settings length", Lead().Sharp(0x2D, Bytes(36, 0)), -92, "illegal driver settings command"},
      {"settings cut", Lead().SharpWithLength(0x2D, 32, Bytes(8, 1), false), -93, "incomplete driver settings command"},
      {"other settings length", Lead().Sharp(0x33, Bytes(8, 0)), -100, "illegal driver settings command"},
      {"other settings cut", Lead().SharpWithLength(0x33, 32, {1}, false), -101, "incomplete driver settings command"},
      {"platen name with FF", Lead().Sharp(0x34, {'A', 0xFF, 'B'}), -94, "incomplete platen name"},
      {"platen name cut", Lead().SharpWithLength(0x34, 10, {'A', 'B'}, false), -94, "incomplete platen name"},
      {"graphics start length", Lead().Sharp(0x50, Bytes(8, 0)), -89, "illegal graphics start command"},
      {"graphics start cut", Lead().SharpWithLength(0x50, 16, Bytes(4, 0), false), -48,
       "incomplete graphics start command"},
      {"raster direction", Lead().Sharp(0x50, {1, 0, 0, 1, 0, 2, 0x04, 0xB0, 0x04, 0xB0, 0, 0, 0, 0, 0, 0}), -44,
       "illegal raster direction command"},
      {"graphics end length", Lead().Sharp(0x51, Bytes(20, 0)), -52, "illegal graphics end command"},
      {"graphics end cut", Lead().SharpWithLength(0x51, 16, Bytes(3, 0), false), -53,
       "incomplete graphics end command"},
      {"dot count length", Lead().Sharp(0x53, Bytes(60, 0)), -86, "illegal dot count command"},
      {"dot count cut", Lead().SharpWithLength(0x53, 136, Bytes(100, 0), false), -87, "incomplete dot count command"},
      {"dot count channel",
       Lead().Sharp(0x53,
                    [] {
                      // A 64-byte payload is read as eight entries of eight bytes, with the
                      // channel in the first byte of each. This puts channel 8 into entry 5, at
                      // byte 40; the other entries stay at channel 0 and pass.
                      Bytes p(64, 0);
                      p[std::size_t{8} * 5] = 8;
                      return p;
                    }()),
       -35, "undefine dot count mode command"},
      {"dot count kind",
       Lead().Sharp(0x53,
                    [] {
                      Bytes p(64, 0);
                      // Byte 57 is the kind of entry 7, the last one, so the check has to reach
                      // the end of the record. Kinds 0 and 1 are in use, and 2 is the first one
                      // refused.
                      p[8 * 7 + 1] = 2;
                      return p;
                    }()),
       -35, "undefine dot count mode command"},
      {"drop count channel",
       Lead().Sharp(0x53,
                    [] {
                      // With 128 bytes the same opcode is read as eight entries of sixteen bytes,
                      // so entry 2 begins at byte 32. The length alone chooses between the two
                      // layouts.
                      Bytes p(128, 0);
                      p[std::size_t{16} * 2] = 9;
                      return p;
                    }()),
       -35, "undefine dot count mode command"},
      {"line feed length", Lead().Sharp(0x56, Bytes(4, 0)), -46, "illegal LF command"},
      {"line feed cut", Lead().SharpWithLength(0x56, 8, {0}, false), -47, "incomplete LF command"},
      {"fast mode length", Lead().Sharp(0x90, Bytes(4, 0)), -98, "illegal FastMode command"},
      {"fast mode cut", Lead().SharpWithLength(0x90, 8, {1, 0}, false), -99, "incomplete FastMode command"},
      {"dot count 2 length", Lead().Sharp(0xA6, Bytes(36, 0)), -86, "illegal dot count command"},
      {"dot count 2 cut", Lead().SharpWithLength(0xA6, 40, Bytes(39, 0), false), -87, "incomplete dot count command"},
      {"platen height length", Lead().Sharp(0xB5, Bytes(4, 0)), -55, "illegal platen height command"},
      {"platen height cut", Lead().SharpWithLength(0xB5, 8, {5}, false), -56, "incomplete platen height command"},
      {"unknown opcode past the end", Lead().SharpWithLength(0x77, 5000, Bytes(12, 0), false), -95,
       "incomplete undefine command"},
      {"checksum past the end", Lead().Raw({'#', '#', 0x00, 0x31, 0x00, 0x08, 1, 2}), -95,
       "incomplete undefine command"},
  };
  (void)platen;
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    Loaded r = LoadStream(c.body.str());  // no end command: errors come before it
    EXPECT_EQ(r.code, c.code);
    // The code does not identify a record by itself. -44 stands for a cut head move record and
    // also for a bad raster direction, and -92 and -93 are shared by opcodes 0x2C and 0x2D, so the
    // text has to match too.
    EXPECT_EQ(r.message, c.message);
  }
}

// Zero and positive results count as success. Three codes have a category of their own: -501 for
// no path, -20 for a file that cannot be opened and -97 for an empty one. The other failures
// listed share category 1, among them -1379, a raster code shifted by its channel.
TEST_F(Parser, ErrorCategories) {
  struct Case {
    int code, category;
  } cases[] = {{0, 0}, {5, 0}, {-501, 2}, {-20, 3}, {-97, 5}, {-96, 1}, {-21, 1}, {-1379, 1}, {-62, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(CQdpFile::ErrorCategory(c.code), c.category);
  }
}

TEST_F(Parser, NoPathAndMissingFile) {
  WCHAR message[kMessageChars];
  std::uint32_t bg = 0;
  CQdpFile none(u"");
  EXPECT_EQ(none.Load(message, 0, &bg, true), -501);
  CQdpFile missing(u"C:\\nowhere\\job.qdv6");
  EXPECT_EQ(missing.Load(message, 0, &bg, true), -20);
  EXPECT_EQ(CQdpFile::ErrorCategory(-20), 3);
  // 303 characters, more than the 260 of MAX_PATH on Windows. Such a path has to end in the same
  // -20 as a missing file.
  std::u16string longPath = u"C:\\" + std::u16string(300, u'a');
  CQdpFile tooLong(longPath.c_str());
  EXPECT_EQ(tooLong.Load(message, 0, &bg, true), -20);
}

// Compression modes 2, 16 and 17 are accepted here, while mode 3 is refused with -51 in
// RecordErrors. The text after the end command would fail at its first letter as a stray byte
// (-21) if it were still parsed, so code 0 shows that reading stops at the end command.
TEST_F(Parser, AcceptedRecordsAndIgnoredTail) {
  StreamBuilder b = Lead();
  b.Sharp(0x77, Bytes(12, 0xEE))                // an opcode without a handler: skipped
      .Raw({'#', '#', 0x00, 0x52, 0, 0, 0, 0})  // 0x52: accepted
      .Checksum(1, 0xDEADBEEF)                  // a block checksum with its 16-bit length
      .Compress(2)
      .Compress(16)
      .Compress(17)
      .End()
      .Text("garbage after the end \x41\x1B##");
  Loaded r = LoadStream(b.str());
  EXPECT_EQ(r.code, 0) << r.message;
  EXPECT_TRUE(r.file->EndSeen());
  EXPECT_EQ(r.message, "");
}

TEST_F(Parser, SettingsAreCollected) {
  // Filled with 0xFE, so a byte that is not kept can be told from one that is: byte 10 goes in as
  // 254 and must read as 0 afterwards.
  Bytes settings2(32, 0xFE);
  settings2[6] = 2;
  settings2[7] = 3;
  settings2[21] = 254;
  Bytes settings(32, 0);
  settings[2] = 0x78;  // job time 0x12345678, little-endian
  settings[3] = 0x56;
  settings[4] = 0x34;
  settings[5] = 0x12;
  // Together with the white flag in the start command and the caller's consent, this byte lets the
  // colour in bytes 17 to 19 become the result. BackgroundResult goes through the combinations.
  settings[16] = 1;  // use the job's colour
  settings[17] = 0x11;
  settings[18] = 0x22;
  settings[19] = 0x33;
  // Bytes 23 and 24 hold the white amount with the high byte first: 0x0190 = 400. The job time
  // above has its low byte first, so the two orders meet in one record.
  settings[23] = 0x01;
  settings[24] = 0x90;
  settings[25] = 0xFB;  // -5
  settings[30] = 0xFF;
  Bytes platen(32, 0);
  platen[0] = 1;
  // 9,600 + 599 = 10,199 units of 1/600 inch. Division by 600 must give 16, where rounding to the
  // nearest inch would give 17.
  StreamBuilder::Put16(platen, 2, 16 * 600 + 599);  // whole inches, rounded down
  StreamBuilder::Put16(platen, 4, 21 * 600);
  StreamBuilder::Put16(platen, 6, 1200);
  // The mask stores -1800 as 16-bit two's complement, 0xF8F8. Read back as signed it gives -1800 /
  // 600 = -3 inches; read as unsigned it would give 106.
  StreamBuilder::Put16(platen, 8, -1800 & 0xFFFF);
  // Built by hand instead of with Lead(), because the flags of the start command matter here: 0x14
  // marks a job with white, and without that bit the background would come out white whatever the
  // settings say.
  StreamBuilder b;
  b.Zeros(2432)
      .Start(0x14)
      .Sharp(0x04, platen)
      .Sharp(0x05, {0x03, 0xE7, 0, 0, 0, 0, 0, 0})
      .Sharp(0x2B, {1, 1, 0, 0, 0, 0, 0, 0})
      .Sharp(0x2C, settings2)
      .Sharp(0x2D, settings)
      .Sharp(0x34, {'S', 't', 'd'})
      .Sharp(0x90, {1, 0, 0, 0, 0, 0, 0, 0})
      .Sharp(0xB5, {7, 0, 0, 0, 0, 0, 0, 0})
      .Sharp(0x08, {1, 0, 0, 0, 0, 0, 0, 0})
      .Sharp(0x22, {'J', 'o', 'b', 0})
      .Sharp(0x06, {'N', 'o', 't', 'e'});  // no terminator
  Loaded r = LoadStream(WithEnd(b));
  ASSERT_EQ(r.code, 0) << r.message;
  const JobSettings& s = r.file->Settings();
  EXPECT_EQ(s.platenWidth, 16);
  EXPECT_EQ(s.platenHeight, 21);
  EXPECT_EQ(s.platenOffsetX, 2);
  EXPECT_EQ(s.platenOffsetY, -3);
  EXPECT_EQ(s.printCount, 999);
  EXPECT_EQ(s.withRoll, 2);
  EXPECT_EQ(r.file->WhiteKind(), 3);  // white on a roll
  EXPECT_EQ(s.settings2[6], 2);
  EXPECT_EQ(s.settings2[7], 3);
  EXPECT_EQ(s.settings2[21], 0);  // 254 is kept as 0
  EXPECT_EQ(s.settings2[10], 0);  // not kept
  EXPECT_EQ(s.jobTime, 0x12345678u);
  EXPECT_EQ(s.WhiteAmount(), 400);
  EXPECT_EQ(s.SettingsSigned(25), -5);
  // The byte was stored as 0xFF, and 0xFF & 7 = 7, so the upper five bits are dropped when the
  // record is read.
  EXPECT_EQ(s.settings[30], 7);        // bits 0-2
  EXPECT_EQ(r.background, 0x332211u);  // R, G, B = 0x11, 0x22, 0x33
  EXPECT_STREQ(s.platenName.data(), "Std");
  EXPECT_EQ(s.fastMode, 1);
  EXPECT_TRUE(s.platenHeightSet);
  EXPECT_EQ(s.platenHeightValue, 7);
  EXPECT_EQ(s.headMoveMode, 1);
  EXPECT_STREQ(s.jobName.data(), "Job");
  // The record has no terminator, so the comparison holds only if the parser puts one behind the
  // four letters.
  EXPECT_STREQ(s.jobComment.data(), "Note");
}

// The colour result depends on three things: bit 0x04 in the start flags, settings byte 16, and
// the caller's permission to use the job's colour. Without the flag the result is white. With it,
// the job's colour is taken only if the other two agree; otherwise the caller's 0x123456 stays.
TEST_F(Parser, BackgroundResult) {
  Bytes settings(32, 0);
  settings[17] = 10;
  settings[18] = 20;
  settings[19] = 30;
  struct Case {
    const char* name;
    std::uint8_t flags;
    std::uint8_t useColour;  // settings byte 16
    bool useJob;
    // Red is in the low byte, as in a Windows COLORREF, so R, G, B = 10, 20, 30 reads as 0x1E140A.
    std::uint32_t expected;
  } cases[] = {
      {"colour-only job: white", 0x10, 1, true, 0xFFFFFF},
      {"white job, job colour", 0x14, 1, true, 0x1E140A},
      {"white job, caller's colour kept", 0x14, 1, false, 0x123456},
      {"white job without its own colour", 0x14, 0, true, 0x123456},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    settings[16] = c.useColour;
    StreamBuilder b;
    b.Zeros(2432).Start(c.flags).Sharp(0x2D, settings);
    Loaded r = LoadStream(WithEnd(b), 0, c.useJob);
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(r.background, c.expected);
  }
}

// The lengths sit on both sides of the limit, and 3000 lies far beyond it. What does not fit must
// still be read past; otherwise the parser would take leftover text for the next command and stop
// at a stray byte.
TEST_F(Parser, TextFieldsKeepAtMost128Bytes) {
  struct Case {
    std::size_t length;
    std::size_t kept;
  } cases[] = {{1, 1}, {127, 127}, {128, 128}, {129, 128}, {3000, 128}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    Bytes name(c.length, 'n');
    Bytes comment(c.length, 'c');
    Bytes platen(c.length, 'p');
    Loaded r = LoadStream(WithEnd(
        Lead().Sharp(0x22, name).Sharp(0x06, comment).Sharp(0x34, platen).Sharp(0x05, {0, 9, 0, 0, 0, 0, 0, 0})));
    ASSERT_EQ(r.code, 0) << r.message;
    // strlen needs a terminator behind the text, so 128 kept bytes mean a field of at least 129.
    EXPECT_EQ(std::strlen(r.file->Settings().jobName.data()), c.kept);
    EXPECT_EQ(std::strlen(r.file->Settings().jobComment.data()), c.kept);
    EXPECT_EQ(std::strlen(r.file->Settings().platenName.data()), c.kept);
    EXPECT_EQ(r.file->Settings().printCount, 9);  // the record after the long texts is read in step
  }
}

// Records that straddle the 16 KiB block boundary of the reader are read whole.
TEST_F(Parser, RecordsAcrossTheBlockBoundary) {
  const std::size_t kBlock = 16384;
  // Eleven positions. At 16,375 the name's eight-byte header and its first letter still lie in the
  // first block; from 16,377 to 16,383 the header itself is split; at 16,384 and 16,385 the record
  // lies wholly in the second block.
  for (std::size_t at = kBlock - 9; at <= kBlock + 1; ++at) {
    SCOPED_TRACE(at);
    StreamBuilder b = Lead();
    // Zeros between records are filler, so they can push the next record to the wanted offset. The
    // subtraction is unsigned and needs the builder to be shorter than that offset, which holds
    // because the lead-in is only a little over 2,432 bytes.
    b.Zeros(at - b.size());
    b.Sharp(0x22, {'B', 'o', 'u', 'n', 'd', 'a', 'r', 'y', '!'});
    // Comes straight after the name, so it is found only if the reader took exactly the name's
    // bytes across the boundary. Two different bytes, 1 and 2, also show a swapped or lost half of
    // the count.
    b.Sharp(0x05, {0x01, 0x02, 0, 0, 0, 0, 0, 0});
    Loaded r = LoadStream(WithEnd(b));
    ASSERT_EQ(r.code, 0) << r.message;
    EXPECT_STREQ(r.file->Settings().jobName.data(), "Boundary!");
    EXPECT_EQ(r.file->Settings().printCount, 0x0102);
  }
  // The end command itself across the boundary, and a file ending exactly at a block's end.
  for (std::size_t at : {kBlock - 8, kBlock - 1, kBlock}) {
    SCOPED_TRACE(at);
    StreamBuilder b = Lead();
    b.Zeros(at - b.size()).End();
    // Loaded without WithEnd, so the end command is the last thing in the file and no zeros follow
    // for the reader to run into.
    Loaded r = LoadStream(b.str());
    EXPECT_EQ(r.code, 0) << r.message;
  }
  StreamBuilder exact;
  exact.Zeros(kBlock);
  // One full block of zeros and no command must end like any file without an end command. It must
  // not be taken for an empty file, which would be -97.
  EXPECT_EQ(LoadStream(exact.str()).code, -96);
}

TEST_F(Parser, InkEstimatesFromTheLongRecord) {
  Bytes p(136, 0);
  const Bytes tail = {0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x80};
  // Bytes 128 to 135 of the 136-byte record are two big-endian numbers, 0x100 = 256 for white and
  // 0x80 = 128 for colour. They are taken as they stand, so the zero dot counts in front of them
  // have no effect.
  std::copy(tail.begin(), tail.end(), p.begin() + 128);
  Bytes second(40, 0);
  // Only the last byte is set, so the count is 5 if it is read with the high byte first.
  second[39] = 5;
  Loaded r = LoadStream(WithEnd(Lead().Sharp(0x53, p).Sharp(0xA6, second)));
  ASSERT_EQ(r.code, 0) << r.message;
  EXPECT_EQ(r.file->Inks().whiteInk, 256);
  EXPECT_EQ(r.file->Inks().colourInk, 128);
  EXPECT_EQ(r.file->Inks().secondDotCount, 5u);
  EXPECT_FALSE(r.file->Inks().AllZero());
  Loaded none = LoadStream(WithEnd(Lead()));
  EXPECT_TRUE(none.file->Inks().AllZero());
}

TEST_F(Parser, InkEstimatesFromDotCounts) {
  // Eight-byte entries {channel, kind, 0, 0, count}: white dots 1,010,000 (channel 0) and extra
  // 3 (channel 1, kind 1); colour dots 1,010,000 (channel 4) and extra 7 (channel 6, kind 1).
  Bytes p(64, 0);
  // Writes entry i at byte 8 * i: the channel, the kind and, from the fourth byte on, the count.
  // Entries not written remain channel 0 with no dots and add nothing.
  auto entry = [&](int i, std::uint8_t ch, std::uint8_t kind, std::uint32_t count) {
    p[std::size_t{8} * i] = ch;
    p[8 * i + 1] = kind;
    StreamBuilder::Put32(p, 8 * i + 4, count);
  };
  entry(0, 0, 0, 1010000);
  entry(1, 1, 1, 3);
  entry(2, 4, 0, 1010000);
  entry(3, 6, 1, 7);
  Loaded r = LoadStream(WithEnd(Lead().Sharp(0x53, p)));
  ASSERT_EQ(r.code, 0) << r.message;
  // white = (floor(1,010,000 * 2e-5 + 200) + 3 + 5) / 10 = (220 + 8) / 10
  EXPECT_EQ(r.file->Inks().whiteInk, 22);
  // colour = ((floor(1,010,000 * 1.6e-5 + 60) + 5) + 7) / 10 = (76 + 5 + 7) / 10
  EXPECT_EQ(r.file->Inks().colourInk, 8);

  // Without any dots: white (0 + 0 + 5) / 10 = 0, colour (5 + 0) / 10 = 0.
  Loaded empty = LoadStream(WithEnd(Lead().Sharp(0x53, Bytes(64, 0))));
  // The constant parts 200 and 60 must stay out when there are no dots; with them the results
  // would be (200 + 5) / 10 = 20 and (60 + 5) / 10 = 6.
  EXPECT_EQ(empty.file->Inks().whiteInk, 0);
  EXPECT_EQ(empty.file->Inks().colourInk, 0);
}

TEST_F(Parser, InkEstimatesFromDropCounts) {
  // Sixteen-byte entries {channel, 0, 0, 0, small, medium, large}.
  auto record = [](std::uint32_t ws, std::uint32_t cs, std::uint32_t cm) {
    // 128 bytes select the sixteen-byte layout. White goes into entry 0 as small drops, and colour
    // into entry 1, channel 5, as small and medium drops.
    Bytes p(128, 0);
    p[0] = 0;
    StreamBuilder::Put32(p, 4, ws);
    p[16] = 5;
    StreamBuilder::Put32(p, 16 + 4, cs);
    StreamBuilder::Put32(p, 16 + 8, cm);
    return p;
  };
  // 1200 dpi, 2-bit modes on (no graphics start yet): white = floor(1,010,000 * 2e-5 + 200) = 220
  // -> 22; colour = floor(1,010,000 * 8e-6 + 60) = 68 -> 7.
  Loaded r = LoadStream(WithEnd(Lead().Sharp(0x53, record(1010000, 0, 1010000))));
  ASSERT_EQ(r.code, 0) << r.message;
  EXPECT_EQ(r.file->Inks().whiteInk, 22);
  EXPECT_EQ(r.file->Inks().colourInk, 7);

  // After a 600 dpi graphics start with both 1-bit modes: white = floor(1,010,000 * 3.8e-5 + 200)
  // = 238 -> 24; colour = floor(1,010,000 * 3.8e-5 + 60) = 98 -> 10 (small drops only).
  StreamBuilder b = Lead();
  GraphicsStartFields g;
  g.xdpi = 600;
  g.ydpi = 600;
  // The dot record follows the graphics start because the resolution and the bit modes in force
  // when it is read choose the factors. The 500,000 medium drops are there to be ignored: if they
  // counted, colour would be floor(1,510,000 * 3.8e-5 + 60) = 117 -> 12 and not 10.
  GraphicsStart(b, g).GraphicsEnd().Sharp(0x53, record(1010000, 1010000, 500000));
  Loaded low = LoadStream(WithEnd(b));
  ASSERT_EQ(low.code, 0) << low.message;
  EXPECT_EQ(low.file->Inks().whiteInk, 24);
  EXPECT_EQ(low.file->Inks().colourInk, 10);

  // White sums scaled by the white-volume factor F[9] = 1.5 (white type 'A') and by the white
  // amount 800 / 400 (density index 2): 3,030,000 small drops -> floor(60.6 + 200) = 260 -> 26.
  Bytes settings(32, 0);
  // Index into the white-volume table. It has an effect only together with a white type such as
  // the 'A' set below.
  settings[15] = 9;
  StreamBuilder::Put16(settings, 23, 800);
  StreamBuilder scaled = Lead();
  GraphicsStartFields w;
  w.white = 1;
  w.whiteType = 'A';
  w.modes = 5;
  w.b14 = 0x04;
  scaled.Sharp(0x2D, settings);
  GraphicsStart(scaled, w).GraphicsEnd().Sharp(0x53, record(1010000, 0, 0));
  Loaded sc = LoadStream(WithEnd(scaled));
  ASSERT_EQ(sc.code, 0) << sc.message;
  EXPECT_EQ(sc.file->Inks().whiteInk, 26);
  EXPECT_EQ(sc.file->Inks().colourInk, 0);
}

TEST_F(Parser, LoadsOneAtATimeAndReloads) {
  // A file object loaded twice gives the same result: the reader starts afresh at every load.
  const std::string bytes = WithEnd(Lead().Sharp(0x22, {'A', 0}));
  // root_ serves as drive C:, so this relative path is the file that both objects open below.
  root_.WriteFile("Users/op/Documents/a.qdv6", bytes);
  CQdpFile a(u"C:\\Users\\op\\Documents\\a.qdv6");
  CQdpFile b(u"C:\\Users\\op\\Documents\\a.qdv6");
  WCHAR message[kMessageChars];
  std::uint32_t bg = 0;
  EXPECT_EQ(a.Load(message, 0, &bg, true), 0);
  EXPECT_EQ(b.Load(message, 0, &bg, true), 0);
  // The second load of a comes after a load of b, so anything left over from either one, in the
  // object or shared between them, would show in the code or the names.
  EXPECT_EQ(a.Load(message, 0, &bg, true), 0);
  EXPECT_STREQ(a.Settings().jobName.data(), "A");
  EXPECT_STREQ(b.Settings().jobName.data(), "A");
}

}  // namespace
}  // namespace kq::viewer::testing

namespace kq::viewer::testing {
namespace {

// Loads from two threads at once each read their own file whole: every load owns its reader.
TEST_F(Parser, LoadsFromTwoThreadsDoNotMix) {
  const std::string a = WithEnd(Lead().Sharp(0x22, {'A', 'A', 'A', 0}).Sharp(0x05, {0, 1, 0, 0, 0, 0, 0, 0}));
  StreamBuilder longer = Lead();
  longer.Zeros(40000);  // several blocks of the reader
  const std::string b = WithEnd(longer.Sharp(0x22, {'B', 0}).Sharp(0x05, {0, 2, 0, 0, 0, 0, 0, 0}));
  root_.WriteFile("a.qdv6", a);
  root_.WriteFile("b.qdv6", b);
  // Failures go into a counter owned by one thread, so no lock is needed. They are compared after
  // the joins, which also makes the last increments visible to the main thread.
  auto worker = [](const char16_t* path, const char* name, int count, int* failures) {
    for (int i = 0; i < 25; ++i) {
      CQdpFile f(path);
      WCHAR message[kMessageChars];
      std::uint32_t bg = 0;
      // The name and the count are checked as a pair: a reader shared by both threads could return
      // "AAA" from one file together with the count 2 from the other.
      if (f.Load(message, 0, &bg, true) != 0 || std::string(f.Settings().jobName.data()) != name ||
          f.Settings().printCount != count)
        ++*failures;
    }
  };
  int failuresA = 0, failuresB = 0;
  std::thread ta(worker, u"C:\\a.qdv6", "AAA", 1, &failuresA);
  std::thread tb(worker, u"C:\\b.qdv6", "B", 2, &failuresB);
  ta.join();
  tb.join();
  EXPECT_EQ(failuresA, 0);
  EXPECT_EQ(failuresB, 0);
}

}  // namespace
}  // namespace kq::viewer::testing

namespace kq::viewer::testing {
namespace {

TEST_F(Parser, AFailedLoadKeepsWhatWasParsed) {
  // The name record is complete and the print count after it has a length of 4, which is refused
  // with -40. The load therefore stops with one record already stored.
  Loaded r = LoadStream(Lead().Sharp(0x22, {'K', 'e', 'p', 't', 0}).Sharp(0x05, Bytes(4, 0)).str());
  EXPECT_EQ(r.code, -40);
  EXPECT_TRUE(r.file->StartSeen());
  EXPECT_FALSE(r.file->EndSeen());
  EXPECT_STREQ(r.file->Settings().jobName.data(), "Kept");
  EXPECT_EQ(r.background, 0x123456u);  // the result colour is left alone
}

}  // namespace
}  // namespace kq::viewer::testing
