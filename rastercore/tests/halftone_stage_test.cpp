// The halftone selector: opening each type, its failures, blank rows, the split of ranges at the
// white channel, resets and the row calls from several threads.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "halftone/generators.h"
#include "halftone/halftoner.h"
#include "halftone/rt_engine.h"
#include "handle.h"
#include "testkit/hostroot.h"
#include "testkit/qdbh.h"

namespace kq::raster {
namespace {

// One page's halftoner with a single input row of 16-bit samples and a single output row of bytes.
// The second group record names the plane after the colours as white, or -1 for none. A failed
// open leaves h null and its code in status, so tests check status before they use h.
struct Page {
  Page(int type, int width, int planes, int colourPlanes, int bytes, bool white = true)
      : input(RowSet::Create(1, width, planes, colourPlanes, true)),
        output(RowSet::Create(1, bytes, planes, colourPlanes, false)) {
    const GroupRecord groups[2] = {MakeGroupRecord(1, 0, 0, -1, -1),
                                   MakeGroupRecord(0, 0, 0, white ? colourPlanes : -1, -1)};
    auto opened = OpenHalftoner(type, 0, 0, width, planes, colourPlanes, 0, "", 2, groups);
    status = opened.code();
    if (opened.ok()) h = std::move(opened.value());
  }
  ~Page() {
    // A page that failed to open has nothing to close, and closing null would return an error and
    // fail the test.
    if (h) {
      EXPECT_TRUE(CloseHalftoner(std::move(h)).ok());
    }
  }
  RasterRow& in() { return input->row(0); }
  RasterRow& out() { return output->row(0); }
  void Fill(uint16_t value) {
    for (int p = 0; p < in().planes(); ++p)
      for (int x = 0; x < in().samplesPerPlane(); ++x) in().Samples(p)[x] = value;
  }
  std::unique_ptr<RowSet> input, output;
  std::unique_ptr<Halftoner> h;
  std::int32_t status = 1;
};

// The parameter files are written anew for each test, because googletest builds a new fixture
// every time. A test may therefore delete or add files without disturbing the others.
class HalftoneStage : public testing::Test {
 protected:
  void SetUp() override { testkit::WriteQdbhFiles(root_.DriverFolder()); }
  testkit::TempHostRoot root_;
};

TEST_F(HalftoneStage, EveryTypeOpensAndFillsAFullPlane) {
  for (int type = 0; type <= 6; ++type) {
    SCOPED_TRACE(type);
    const bool twoBit = type == 3 || type == 4 || type == 5;
    // 16 samples fill 2 bytes at one bit and 4 bytes at two bits per sample, so a full plane
    // leaves no partial byte.
    Page page(type, 16, 5, 4, twoBit ? 4 : 2);
    ASSERT_EQ(page.status, 0);
    ASSERT_NE(page.h, nullptr);
    EXPECT_EQ(page.h->type, type);
    EXPECT_EQ(page.h->whiteGroups, 1);
    page.Fill(65280);
    ASSERT_TRUE(HalftoneRow(page.h.get(), page.in(), page.out(), 0, 1).ok());
    ASSERT_TRUE(HalftoneRow(page.h.get(), page.in(), page.out(), 2, 3).ok());
    ASSERT_TRUE(HalftoneRow(page.h.get(), page.in(), page.out(), 4, 4).ok());
    for (int p = 0; p < 5; ++p) {
      // Type 5 makes one-bit rows for white: the first half of its row.
      const int used = (type == 5 && p == 4) ? 2 : page.out().samplesPerPlane();
      for (int b = 0; b < used; ++b) EXPECT_EQ(page.out().Bytes(p)[b], 0xFF) << p << " " << b;
    }
  }
}

TEST_F(HalftoneStage, EmptyPlanesGiveNoDots) {
  for (int type = 0; type <= 6; ++type) {
    SCOPED_TRACE(type);
    Page page(type, 24, 5, 4, 6);
    ASSERT_EQ(page.status, 0);
    // The fill shows that zeros are really written, not just left over from a new row.
    for (int p = 0; p < 5; ++p) std::fill_n(page.out().Bytes(p), 6, 0xAA);
    // Three rows, because the diffusion types carry error lines from row to row: what empty
    // samples leave behind must not add up to a dot later. The samples are never filled, so the
    // test counts on a new row set holding zeros.
    for (int row = 0; row < 3; ++row) ASSERT_TRUE(HalftoneRowSplit(page.h.get(), page.in(), page.out(), 0, 4).ok());
    for (int p = 0; p < 5; ++p) {
      // 24 samples make 3 bytes at one bit and 6 at two bits; bytes past that are not checked.
      const int used = (type == 0 || type == 1 || type == 2 || type == 6 || (type == 5 && p == 4)) ? 3 : 6;
      for (int b = 0; b < used; ++b) EXPECT_EQ(page.out().Bytes(p)[b], 0) << p << " " << b;
    }
  }
}

// An unknown type and an unreadable parameter file return the same -141 and no halftoner, so the
// code alone does not tell a caller which it was. With the white file gone, a page without white
// still opens, because it needs only the colour file.
TEST_F(HalftoneStage, UnknownTypesAndMissingParameterFilesHaveNoEngine) {
  for (int type : {-1, 7, 100}) {
    Page page(type, 8, 4, 4, 2);
    EXPECT_EQ(page.status, -141);
    EXPECT_EQ(page.h, nullptr);
  }
  std::filesystem::remove(root_.DriverFolder() / "KQV6PT_HR_WCMYK.qdbh");
  Page white(3, 8, 5, 4, 4, true);
  EXPECT_EQ(white.status, -141);
  EXPECT_EQ(white.h, nullptr);
  Page colourOnly(5, 8, 4, 4, 4, false);  // reads the colour-only file, which is there
  EXPECT_EQ(colourOnly.status, 0);
}

TEST_F(HalftoneStage, TypeTwoReadsTheNamedFileOnlyWhenSwitchedOn) {
  // A file whose largest dot is never reached: a full plane stays nearly empty.
  std::string never;
  for (int r = 0; r < 7; ++r) never += "30000,0,0,1023,1023,1023,0,388\n";
  never += "128,80,3,5\n";
  root_.WriteFile("Temp/never.qdbh", never);
  const GroupRecord groups[1] = {MakeGroupRecord(1, 0, 0, -1, -1)};
  auto input = RowSet::Create(1, 64, 4, 4, true);
  auto output = RowSet::Create(1, 8, 4, 4, false);
  for (int x = 0; x < 64; ++x) input->row(0).Samples(0)[x] = 65280;
  int ones[2] = {};
  // The loop variable is the switch itself. With 0 the path is passed but ignored and all 64
  // samples print; with 1 the file's thresholds apply and fewer than 8 do.
  for (int on = 0; on < 2; ++on) {
    auto h = OpenHalftoner(2, 0, 0, 64, 4, 4, on, "C:\\Temp\\never.qdbh", 1, groups);
    ASSERT_EQ(h.code(), 0);
    ASSERT_TRUE(HalftoneRow(h.value().get(), input->row(0), output->row(0), 0, 0).ok());
    for (int b = 0; b < 8; ++b) ones[on] += __builtin_popcount(output->row(0).Bytes(0)[b]);
    ASSERT_TRUE(CloseHalftoner(std::move(h.value())).ok());
  }
  EXPECT_EQ(ones[0], 64);
  EXPECT_LT(ones[1], 8);
  // Switched on, a missing file is an error; the built-in behaviour of the switched-off case does
  // not step in.
  auto missing = OpenHalftoner(2, 0, 0, 64, 4, 4, 1, "C:\\Temp\\missing.qdbh", 1, groups);
  EXPECT_EQ(missing.code(), -141);
}

// A blank row only hands its two flags on. The output bytes keep their old content, so a reader
// must look at blank first, and the halftoner still counts as fresh because no engine state has
// moved.
TEST_F(HalftoneStage, BlankRowsLeaveTheOutputAndTheFreshFlag) {
  Page page(6, 8, 4, 4, 1);
  page.Fill(65280);
  page.in().blank = true;
  page.in().notToBeSent = true;
  page.out().Bytes(0)[0] = 0x5A;
  ASSERT_TRUE(HalftoneRow(page.h.get(), page.in(), page.out(), 0, 3).ok());
  EXPECT_TRUE(page.out().blank);
  EXPECT_TRUE(page.out().notToBeSent);
  EXPECT_EQ(page.out().Bytes(0)[0], 0x5A);
  EXPECT_EQ(page.h->fresh.load(), 1);
  page.in().blank = false;
  page.in().notToBeSent = false;
  ASSERT_TRUE(HalftoneRow(page.h.get(), page.in(), page.out(), 0, 3).ok());
  // The flags are copied in both directions, so an output row used again after a blank one does
  // not stay marked blank.
  EXPECT_FALSE(page.out().blank);
  EXPECT_FALSE(page.out().notToBeSent);
  EXPECT_EQ(page.out().Bytes(0)[0], 0xFF);
  EXPECT_EQ(page.h->fresh.load(), 0);
}

TEST_F(HalftoneStage, RowsWithoutSamplesAndInvalidHandles) {
  Page page(6, 8, 4, 4, 1);
  auto bytes = RowSet::Create(1, 8, 4, 4, false);
  // The input must be a row of samples and the output a row of bytes; either one of the wrong kind
  // gives -142.
  EXPECT_EQ(HalftoneRow(page.h.get(), bytes->row(0), page.out(), 0, 3).code(), -142);
  EXPECT_EQ(HalftoneRow(page.h.get(), page.in(), page.in(), 0, 3).code(), -142);
  // An invalid halftoner halftones nothing but still passes the flags on.
  page.out().Bytes(0)[0] = 0x11;
  page.Fill(65280);
  // Both null and the all-ones pointer count as invalid handles, so the value has to be tested
  // before anything is read through it. Row calls then succeed without effect, while a reset
  // returns -144.
  Halftoner* const allOnes = reinterpret_cast<Halftoner*>(static_cast<std::intptr_t>(-1));
  for (Halftoner* bad : {static_cast<Halftoner*>(nullptr), allOnes}) {
    EXPECT_TRUE(HalftoneRow(bad, page.in(), page.out(), 0, 3).ok());
    EXPECT_TRUE(HalftoneRowSplit(bad, page.in(), page.out(), 0, 3).ok());
    EXPECT_EQ(page.out().Bytes(0)[0], 0x11);
    EXPECT_EQ(ResetHalftoner(bad).code(), -144);
  }
  EXPECT_EQ(CloseHalftoner(nullptr).code(), -149);
  // Channels outside the rows are ignored.
  EXPECT_TRUE(HalftoneRow(page.h.get(), page.in(), page.out(), 3, 9).ok());
  EXPECT_TRUE(HalftoneRow(page.h.get(), page.in(), page.out(), -5, -1).ok());
}

TEST_F(HalftoneStage, SplitRowsCallTheColourAndWhiteRangesApart) {
  // Type 6 shows the calls through its generators: a range's draws come from its first channel.
  Page page(6, 8, 5, 4, 1);
  page.Fill(30000);
  // The cast holds only because type 6 is served by an RtEngine. The reference points into the
  // page's engine and is valid until the page closes.
  const halftone::LcgGenerators& g = static_cast<const halftone::RtEngine&>(*page.h->engine).generators();
  ASSERT_TRUE(HalftoneRowSplit(page.h.get(), page.in(), page.out(), 0, 4).ok());
  uint32_t four = 1, one = 1;
  // Each channel of a range takes one draw per row, so the colour range 0 to 3 advances its
  // generator four steps and the white range one step.
  for (int i = 0; i < 4; ++i) halftone::LcgNext(four);
  halftone::LcgNext(one);
  EXPECT_EQ(g.state(0), four);  // 0..3
  EXPECT_EQ(g.state(2), one);   // 4..4
  ASSERT_TRUE(HalftoneRowSplit(page.h.get(), page.in(), page.out(), 4, 4).ok());
  halftone::LcgNext(one);
  EXPECT_EQ(g.state(2), one);
  ASSERT_TRUE(HalftoneRow(page.h.get(), page.in(), page.out(), 0, 4).ok());
  // Without the split, white draws from the colour range's generator: five more steps, nine in
  // all. Callers that want white kept apart must use the split call.
  for (int i = 0; i < 5; ++i) halftone::LcgNext(four);
  EXPECT_EQ(g.state(0), four);  // unsplit: one range of five
}

// Reset acts only when fresh is 0, and then sets it back to 1. Three empty samples move seedIndex
// from 0 to 3, and one row turns phase from 1 to 0, so both show whether the engine was really
// reset.
TEST_F(HalftoneStage, ResetOnlyWhenRowsWereHalftoned) {
  // Type 1 counts its empty samples' seeds; a reset of the engine puts the count back.
  Page page(1, 3, 4, 4, 1);
  const auto& record = static_cast<const halftone::RtEngine&>(*page.h->engine).record(0);
  ASSERT_TRUE(ResetHalftoner(page.h.get()).ok());  // fresh: nothing to do
  EXPECT_EQ(page.h->fresh.load(), 1);
  ASSERT_TRUE(HalftoneRow(page.h.get(), page.in(), page.out(), 0, 0).ok());
  EXPECT_EQ(record.seedIndex, 3);
  EXPECT_EQ(record.phase, 0);
  EXPECT_EQ(page.h->fresh.load(), 0);
  ASSERT_TRUE(ResetHalftoner(page.h.get()).ok());
  EXPECT_EQ(record.seedIndex, 0);
  EXPECT_EQ(record.phase, 1);
  EXPECT_EQ(page.h->fresh.load(), 1);
}

// X code 3 doubles each dot, but not when a plane file is replayed; codes 0 and 4 do not double.
// Type 3 with code 3 makes 8 x 2 fields of two bits, 32 bits or 4 bytes, and half that with a
// plane file.
TEST_F(HalftoneStage, DoublingFollowsTheResolutionUnlessAPlaneFileIsReplayed) {
  const GroupRecord groups[1] = {MakeGroupRecord(1, 0, 0, -1, -1)};
  struct Case {
    int type, xCode, planeFile, bytesWritten;
  };
  // Eight full samples: 8 dots (1 byte) or 16 (2 bytes) one-bit; 8 or 16 two-bit fields (2 or 4).
  const Case cases[] = {{6, 3, 0, 2}, {6, 3, 1, 1}, {6, 4, 0, 1}, {0, 3, 0, 2}, {1, 3, 0, 2}, {2, 3, 0, 2},
                        {2, 0, 0, 1}, {3, 3, 0, 4}, {3, 3, 1, 2}, {4, 3, 0, 4}, {4, 0, 0, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " x code " << c.xCode << " plane file " << c.planeFile);
    auto input = RowSet::Create(1, 8, 4, 4, true);
    // Six bytes are more than the longest case writes, so the 0xAA tail shows that no row runs
    // past its own length.
    auto output = RowSet::Create(1, 6, 4, 4, false);
    for (int x = 0; x < 8; ++x) input->row(0).Samples(0)[x] = 65280;
    std::fill_n(output->row(0).Bytes(0), 6, 0xAA);
    auto h = OpenHalftoner(c.type, c.xCode, c.planeFile, 8, 4, 4, 0, "", 1, groups);
    ASSERT_EQ(h.code(), 0);
    ASSERT_TRUE(HalftoneRow(h.value().get(), input->row(0), output->row(0), 0, 0).ok());
    for (int b = 0; b < 6; ++b) EXPECT_EQ(output->row(0).Bytes(0)[b], b < c.bytesWritten ? 0xFF : 0xAA) << b;
    ASSERT_TRUE(CloseHalftoner(std::move(h.value())).ok());
  }
}

TEST_F(HalftoneStage, DitherSequenceRunsOnAcrossPages) {
  const GroupRecord groups[1] = {MakeGroupRecord(1, 0, 0, -1, -1)};
  // Taken once, before the first page, and not renewed in the loop: opening or closing a halftoner
  // must not restart the shared sequence. Two pages of five samples use ten draws.
  halftone::Xoshiro128pp follow(halftone::DitherState());
  auto input = RowSet::Create(1, 5, 1, 1, true);
  auto output = RowSet::Create(1, 1, 1, 1, false);
  for (int x = 0; x < 5; ++x) input->row(0).Samples(0)[x] = 8192;  // prints where bit 13 is clear
  for (int page = 0; page < 2; ++page) {
    SCOPED_TRACE(page);
    auto h = OpenHalftoner(0, 0, 0, 5, 1, 1, 0, "", 1, groups);
    ASSERT_TRUE(h.ok());
    ASSERT_TRUE(HalftoneRow(h.value().get(), input->row(0), output->row(0), 0, 0).ok());
    uint8_t want = 0;
    for (int x = 0; x < 5; ++x) want = static_cast<uint8_t>(want | ((follow.Next() & 0x2000u) == 0 ? 0x80 >> x : 0));
    EXPECT_EQ(output->row(0).Bytes(0)[0], want);
    ASSERT_TRUE(CloseHalftoner(std::move(h.value())).ok());
  }
  EXPECT_EQ(halftone::DitherState(), follow.state());
}

// Type 0 cannot be compared this way, since its shared sequence runs on from one run to the next.
// In types 1 and 6 each range starts at an even channel and so has a generator of its own. A range
// starting at an odd channel would draw from its thread's generator, which starts again in every
// new thread.
TEST_F(HalftoneStage, FourThreadsGiveTheBytesOfOne) {
  for (int type : {1, 2, 3, 5, 6}) {
    SCOPED_TRACE(type);
    const bool twoBit = type == 3 || type == 5;
    const int width = 61;
    // 61 samples give 8 bytes at one bit and 16 at two bits, so the last byte is partial in both.
    const int bytes = ((width + 7) / 8) * (twoBit ? 2 : 1);
    auto run = [&](bool threads) {
      Page page(type, width, 7, 6, bytes);
      EXPECT_EQ(page.status, 0);
      std::vector<uint8_t> all;
      for (int row = 0; row < 6; ++row) {
        for (int p = 0; p < 7; ++p)
          for (int x = 0; x < width; ++x)
            page.in().Samples(p)[x] = static_cast<uint16_t>((x * 1000 + row * 3000 + p * 7000) % 65281);
        auto range = [&](int a, int b) { EXPECT_TRUE(HalftoneRow(page.h.get(), page.in(), page.out(), a, b).ok()); };
        if (threads) {
          std::thread t1(range, 0, 1), t2(range, 2, 3), t3(range, 4, 5);
          range(6, 6);
          // All threads must finish before the bytes are copied and the next row begins, because
          // that row overwrites the shared input and goes on from the error lines this one leaves.
          t3.join();
          t2.join();
          t1.join();
        } else {
          range(0, 1);
          range(2, 3);
          range(4, 5);
          range(6, 6);
        }
        for (int p = 0; p < 7; ++p) all.insert(all.end(), page.out().Bytes(p), page.out().Bytes(p) + bytes);
      }
      return all;
    };
    EXPECT_EQ(run(true), run(false));
  }
}

}  // namespace
}  // namespace kq::raster
