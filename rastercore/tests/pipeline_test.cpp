// The band pipeline through the exports: the outline ring's delay and the drain, row expansion
// by the vertical resolution, blank bands, band buffers that grow and are reused, a thread that
// cannot be started, and the same rows from four threads, from one thread and from one band.
#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "page.h"
#include "pipeline/forkjoin.h"
#include "pipeline/pipeline.h"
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

// A page image: a colour gradient, a patch of black, and white paper on the right.
Bytes PageImage(int width, int rows) {
  Bytes b(static_cast<std::size_t>(width) * rows * 3, 255);
  for (int r = 0; r < rows; ++r)
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = b.data() + (static_cast<std::size_t>(r) * width + x) * 3;
      if (x < width * 3 / 4) {
        p[0] = static_cast<std::uint8_t>(x * 255 / width);
        p[1] = static_cast<std::uint8_t>(r * 255 / rows);
        p[2] = static_cast<std::uint8_t>((x + r) * 7);
      }
      if (x >= width / 4 && x < width / 2 && r >= rows / 3 && r < rows * 2 / 3) p[0] = p[1] = p[2] = 0;
    }
  return b;
}

// The records a page's rows make (line feeds, raster and compression records, the dot counts),
// with their payloads: what must not depend on threads or band heights.
std::vector<std::pair<std::uint16_t, Bytes>> RowRecords(const Bytes& stream) {
  ParsedStream page = kq::testkit::ReadPrintStream(stream);
  EXPECT_TRUE(page.ok) << page.error;
  std::vector<std::pair<std::uint16_t, Bytes>> out;
  for (const auto& r : page.records) {
    const std::uint16_t op = r.opcode;
    if (op == 0x56 || op == 0x0B || (op >= 0x57 && op <= 0x5A) || op == 0xAB || op == 0xAC || op == 0x63 ||
        op == 0x64 || op == 0x51 || op == 0x53 || op == 0xA6)
      out.emplace_back(op, r.payload);
  }
  return out;
}

std::vector<int> LineFeedRows(const Bytes& stream) {
  std::vector<int> rows;
  ParsedStream records = kq::testkit::ReadRecords(Bytes(stream.begin() + 2464, stream.end()));
  EXPECT_TRUE(records.ok) << records.error;
  for (const auto* r : records.Find(0x56)) rows.push_back(BE16(r->payload.data()));
  return rows;
}

std::atomic<int> g_startsLeft{0};
HANDLE StartSomeThreads(LPTHREAD_START_ROUTINE routine, void* arg, int processor) {
  if (g_startsLeft.fetch_sub(1) <= 0) return nullptr;
  return kq::raster::StartPlatformThread(routine, arg, processor);
}

// The processor each start was asked for, in the order of the starts.
std::vector<int> g_asked;
HANDLE StartNotingTheProcessor(LPTHREAD_START_ROUTINE routine, void* arg, int processor) {
  g_asked.push_back(processor);
  return kq::raster::StartPlatformThread(routine, arg, processor);
}

class Pipeline : public ::testing::Test {
 protected:
  Pipeline() {
    platen_ = kq::raster::testing::PlainPlaten();
    param_ = kq::raster::testing::PlainParam();
    kq::testkit::WriteAutoSettingFiles(root_.DriverFolder());
    kq::testkit::WriteColourTables(root_.DriverFolder());
    kq::testkit::WriteQdbhFiles(root_.DriverFolder());
  }
  ImageProcessHandle Open(int width) {
    kq::raster::testing::UseGeneratedTables(param_, platen_);
    sink_ = StreamSink();
    std::int32_t status = 1;
    ImageProcessHandle h = OpenQDImgProcessParam(&platen_, &param_, width, &sink_, StreamSink::Callback, &status);
    EXPECT_EQ(status, 0);
    return h;
  }
  static kq::raster::BandPipeline& PipelineOf(ImageProcessHandle h) {
    return *kq::raster::PipelineOf(*reinterpret_cast<kq::raster::Page*>(h));
  }
  static std::int32_t Band(ImageProcessHandle h, const Bytes* image, int width, int y, int rows) {
    BITMAPINFOHEADER header{};
    header.biWidth = width;
    header.biHeight = rows;
    const std::uint8_t* bits = image ? image->data() + static_cast<std::size_t>(y) * width * 3 : nullptr;
    return QDImgProcess(h, bits, &header, y, 0, 0);
  }
  // The whole page in bands of the given heights (the last repeats), then its end and close.
  Bytes Print(const Bytes& image, int width, int rows, std::vector<int> heights, bool threaded) {
    ImageProcessHandle h = Open(width);
    if (h == AllOnes()) return {};
    PipelineOf(h).SetThreadPolicy(kq::raster::ThreadPolicy{threaded, &kq::raster::StartPlatformThread});
    std::size_t k = 0;
    for (int y = 0; y < rows;) {
      const int n = std::min(heights[std::min(k++, heights.size() - 1)], rows - y);
      EXPECT_EQ(Band(h, &image, width, y, n), 0);
      y += n;
    }
    EXPECT_EQ(QDEndPage(h, 0), 0);
    EXPECT_EQ(CloseQDImgProcessParam(h), 0);
    return sink_.stream(0);
  }

  kq::testkit::TempHostRoot root_;
  QDPlatenParam platen_;
  QDImgProcessParam param_;
  StreamSink sink_;
};

TEST_F(Pipeline, ChokeDelaysTheRowsAndTheDrainBringsThemOut) {
  struct Case {
    const char* what;
    int choke;
    int yCode;
    int rows;
    int band;
    int afterBands;  // line feeds written by the band calls
    int afterEnd;    // and after the page end
  };
  const Case cases[] = {
      {"no choke", 0, 0, 10, 4, 10, 10},
      {"choke 2", 2, 0, 10, 4, 8, 10},
      {"choke 2, two rows a row", 2, 3, 10, 4, 16, 20},
      {"choke 3, 900 dpi", 3, 4, 12, 4, 14, 18},  // lag rows 0, 1, 2 give 1 + 2 + 1 rows
      {"choke 2, 900 dpi", 2, 4, 12, 4, 15, 18},
      {"no choke, 900 dpi", 0, 4, 12, 4, 18, 18},
      {"choke 4, a page shorter than the ring", 4, 0, 3, 3, 0, 3},
  };
  const int width = 32;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    param_.ChokeX = c.choke;
    param_.ChokeY = c.choke;
    param_.ResolutionYCode = c.yCode;
    ImageProcessHandle h = Open(width);
    ASSERT_NE(h, AllOnes());
    const Bytes black(static_cast<std::size_t>(width) * c.rows * 3, 0);
    for (int y = 0; y < c.rows; y += c.band) ASSERT_EQ(Band(h, &black, width, y, std::min(c.band, c.rows - y)), 0);
    EXPECT_EQ(LineFeedRows(sink_.stream(0)).size(), static_cast<std::size_t>(c.afterBands));
    EXPECT_EQ(QDEndPage(h, 0), 0) << "the drain is not a failure, with or without rows left";
    std::vector<int> expected(static_cast<std::size_t>(c.afterEnd));
    for (int i = 0; i < c.afterEnd; ++i) expected[static_cast<std::size_t>(i)] = i;
    std::vector<int> rows = LineFeedRows(sink_.stream(0));
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(CloseQDImgProcessParam(h), 0);
  }
}

TEST_F(Pipeline, RowExpansionByVerticalResolution) {
  struct Case {
    int yCode;
    int band;
    int rows;
  };
  const Case cases[] = {{0, 3, 3}, {3, 3, 6}, {4, 3, 4}, {4, 1, 1}, {4, 2, 3}, {3, 1, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "y code " << c.yCode << " band " << c.band);
    param_.ResolutionYCode = c.yCode;
    ImageProcessHandle h = Open(16);
    ASSERT_NE(h, AllOnes());
    const Bytes black(16u * c.band * 3, 0);
    ASSERT_EQ(Band(h, &black, 16, 0, c.band), 0);
    EXPECT_EQ(LineFeedRows(sink_.stream(0)).size(), static_cast<std::size_t>(c.rows));
    EXPECT_EQ(CloseQDImgProcessParam(h), 0);
  }
}

TEST_F(Pipeline, BlankBandsAdvanceTheRowsWithoutData) {
  ImageProcessHandle h = Open(16);
  ASSERT_NE(h, AllOnes());
  const Bytes black(16u * 7 * 3, 0);
  ASSERT_EQ(Band(h, &black, 16, 0, 2), 0);
  ASSERT_EQ(Band(h, nullptr, 16, 2, 3), 0);
  ASSERT_EQ(Band(h, &black, 16, 5, 2), 0);
  EXPECT_EQ(LineFeedRows(sink_.stream(0)), (std::vector<int>{0, 1, 5, 6}));
  EXPECT_EQ(QDEndPage(h, 0), 0);
  EXPECT_EQ(CloseQDImgProcessParam(h), 0);
}

TEST_F(Pipeline, BandBuffersGrowForATallerBandAndAreReused) {
  param_.ChokeX = 2;
  param_.ChokeY = 1;
  const int width = 24, rows = 24;
  const Bytes image = PageImage(width, rows);
  const auto whole = RowRecords(Print(image, width, rows, {rows}, true));
  ASSERT_FALSE(whole.empty());
  // Short, taller, shorter again (reusing the buffers), tallest, and short.
  EXPECT_EQ(RowRecords(Print(image, width, rows, {2, 5, 3, 1, 8, 2}, true)), whole);
}

TEST_F(Pipeline, AThreadThatCannotStartFailsTheBandAndLatches) {
  // The band's colour quarters and channel pairs start five threads.
  for (int starts : {0, 1, 2, 3, 4}) {
    SCOPED_TRACE(testing::Message() << starts << " threads start");
    ImageProcessHandle h = Open(16);
    ASSERT_NE(h, AllOnes());
    g_startsLeft = starts;
    PipelineOf(h).SetThreadPolicy(kq::raster::ThreadPolicy{true, &StartSomeThreads});
    const Bytes black(16u * 8 * 3, 0);
    EXPECT_EQ(Band(h, &black, 16, 0, 8), -47);
    PipelineOf(h).SetThreadPolicy(kq::raster::ThreadPolicy{});
    const std::size_t before = sink_.stream(0).size();
    EXPECT_EQ(QDEndPage(h, 0), 0) << "after a failed band the page end does nothing";
    EXPECT_EQ(CloseQDImgProcessParam(h), 0);
    EXPECT_EQ(sink_.stream(0).size(), before) << "no end command, no padding";
  }
}

TEST_F(Pipeline, FourThreadsOneThreadAndOneBandGiveTheSameRows) {
  // Halftone type 0 draws from one generator shared by the threads in no fixed order.
  const int width = 40, rows = 21;
  const Bytes image = PageImage(width, rows);
  param_.ChokeX = 1;
  param_.ChokeY = 2;
  for (int type = 1; type <= 6; ++type) {
    param_.HalftoneType = type;
    const auto whole = RowRecords(Print(image, width, rows, {rows}, false));
    ASSERT_FALSE(whole.empty());
    for (int height = 1; height <= 7; ++height) {
      SCOPED_TRACE(testing::Message() << "type " << type << " band height " << height);
      const auto threaded = RowRecords(Print(image, width, rows, {height}, true));
      EXPECT_EQ(threaded, RowRecords(Print(image, width, rows, {height}, false)));
      EXPECT_EQ(threaded, whole);
    }
  }
}

TEST_F(Pipeline, NineHundredDpiThreadsAgreeForEveryBandHeight) {
  // With two rows for every odd row of a band, the page depends on the band heights, but never
  // on the threads.
  const int width = 24, rows = 14;
  const Bytes image = PageImage(width, rows);
  param_.ResolutionYCode = 4;
  param_.ChokeX = param_.ChokeY = 1;
  for (int height = 1; height <= 7; ++height) {
    SCOPED_TRACE(height);
    EXPECT_EQ(RowRecords(Print(image, width, rows, {height}, true)),
              RowRecords(Print(image, width, rows, {height}, false)));
  }
}

TEST_F(Pipeline, APlaneFileReplacesTheBands) {
  // Two rows of full ink (four bytes a pixel, 0 is full), then the replay's empty rows.
  const int width = 16;
  param_.PlaneFileEnabled = 1;
  param_.PlaneFileRowBytes = width * 4;
  param_.PlaneFileRows = 2;
  kq::raster::testing::SetName(param_.PlaneFilePath, sizeof param_.PlaneFilePath, "C:\\rows.bin");
  {
    std::ofstream out(root_.path() / "rows.bin", std::ios::binary);
    const std::string zeros(static_cast<std::size_t>(width) * 4 * 5 * 2, '\0');
    out.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
  }
  ImageProcessHandle h = Open(width);
  ASSERT_NE(h, AllOnes());
  EXPECT_EQ(LineFeedRows(sink_.stream(0)), (std::vector<int>{0, 1}));
  const std::size_t before = sink_.stream(0).size();
  const Bytes black(16u * 3 * 3, 0);
  EXPECT_EQ(Band(h, &black, width, 0, 3), 0);
  EXPECT_EQ(sink_.stream(0).size(), before) << "band calls do nothing after a replay";
  EXPECT_EQ(QDEndPage(h, 0), 0);
  EXPECT_EQ(CloseQDImgProcessParam(h), 0);

  kq::raster::testing::SetName(param_.PlaneFilePath, sizeof param_.PlaneFilePath, "C:\\missing.bin");
  kq::raster::testing::UseGeneratedTables(param_, platen_);
  std::int32_t status = 0;
  EXPECT_EQ(OpenQDImgProcessParam(&platen_, &param_, width, &sink_, StreamSink::Callback, &status), AllOnes());
  EXPECT_EQ(status, -44);
}

// The outline stage cut on the calling thread while the colour threads halftone the rows it has
// let out gives, band after band, the rows of the two stages called one after the other: same
// bytes, same flags, with the ring's lag rows, blank bands and a band taller than the ring.
using HalftonedRows = std::vector<std::pair<std::vector<std::uint8_t>, int>>;

// Output rows [0, count) of a halftoned set: each row's bytes, plane after plane, and its flags
// (1 blank, 2 not to be sent).
void NoteRows(const kq::raster::RowSet& set, int count, int planes, int rowBytes, HalftonedRows& out) {
  for (int k = 0; k < count; ++k) {
    const kq::raster::RasterRow& r = set.row(k);
    std::vector<std::uint8_t> bytes;
    for (int p = 0; p < planes; ++p) bytes.insert(bytes.end(), r.Bytes(p), r.Bytes(p) + rowBytes);
    out.emplace_back(bytes, (r.blank ? 1 : 0) + (r.notToBeSent ? 2 : 0));
  }
}

TEST_F(Pipeline, TheStagesTogetherGiveTheStagesOneAfterTheOther) {
  const int width = 40, rows = 24, planes = 5, colourPlanes = 4;
  param_.ChokeX = 2;
  param_.ChokeY = 3;
  param_.HalftoneType = 6;
  param_.ResolutionYCode = 3;
  const Bytes image = PageImage(width, rows);
  // Bands under four rows leave colour quarters empty; band 2 is blank.
  const int heights[] = {5, 8, 1, 7, 3};
  enum Mode { kApart, kOutlineAndHalftone, kAllThree };
  const int rowBytes = (width + 7) / 8;
  // Fresh sets for each run: the lag rows keep whatever their set held before.
  std::unique_ptr<kq::raster::RowSet> colour, outline, halftone;
  // One band through the stages the way `mode` runs them; the rows handed over, in turn.
  auto band = [&](kq::raster::BandPipeline& pipe, Mode mode, const std::uint8_t* bits, int y, int n) {
    std::vector<int> handed;
    auto ready = [&](int k) {
      handed.push_back(k);
      return kq::raster::Status::Ok();
    };
    bool ok = false;
    if (mode == kAllThree) {
      ok = pipe.BandStages(bits, nullptr, nullptr, y, n, *colour, *outline, *halftone, ready).ok();
    } else {
      ok = pipe.ColourStage(bits, nullptr, nullptr, y, n, *colour).ok();
      if (mode == kOutlineAndHalftone)
        ok = ok && pipe.OutlineAndHalftoneStage(*colour, *outline, *halftone, n, ready).ok();
      else
        ok = ok && pipe.OutlineStage(*colour, *outline, n).ok() &&
             pipe.HalftoneStage(*outline, *halftone, n, ready).ok();
    }
    if (!ok) handed.push_back(-1);  // a failed stage
    return handed;
  };
  auto run = [&](Mode mode) {
    HalftonedRows out;
    colour = kq::raster::RowSet::Create(8, width, planes, colourPlanes, true);
    outline = kq::raster::RowSet::Create(8, width, planes, colourPlanes, true);
    halftone = kq::raster::RowSet::Create(16, rowBytes, planes, colourPlanes, false);
    ImageProcessHandle h = Open(width);
    int y = 0;
    for (int b = 0; y < rows; ++b) {
      const int n = std::min(heights[b % 5], rows - y);
      const std::uint8_t* bits = b == 2 ? nullptr : image.data() + static_cast<std::size_t>(y) * width * 3;
      std::vector<int> inOrder(static_cast<std::size_t>(2 * n));
      for (int k = 0; k < 2 * n; ++k) inOrder[static_cast<std::size_t>(k)] = k;
      EXPECT_EQ(band(PipelineOf(h), mode, bits, y, n), inOrder)
          << "no stage failed, and every row of the band was handed over once, in order";
      NoteRows(*halftone, 2 * n, planes, rowBytes, out);
      y += n;
    }
    EXPECT_EQ(CloseQDImgProcessParam(h), 0);
    return out;
  };
  const HalftonedRows apart = run(kApart);
  ASSERT_EQ(apart.size(), 48u);
  EXPECT_EQ(apart[0].second, 3) << "the first rows of the page lag in the ring";
  EXPECT_EQ(run(kOutlineAndHalftone), apart);
  EXPECT_EQ(run(kAllThree), apart);
}

TEST(ForkJoin, SharesRunOnceAndTheFirstFailureInShareOrderIsReturned) {
  for (bool threaded : {true, false}) {
    SCOPED_TRACE(threaded);
    std::vector<int> ran(4, 0);
    kq::raster::Status s =
        kq::raster::ForkJoin(4, kq::raster::ThreadPolicy{threaded, &kq::raster::StartPlatformThread}, [&](int i) {
          ++ran[static_cast<std::size_t>(i)];
          if (i >= 2) return kq::raster::Status::FromCode(-900 - i);
          return kq::raster::Status::Ok();
        });
    EXPECT_EQ(s.code(), -902);
    EXPECT_EQ(ran, (std::vector<int>{1, 1, 1, 1}));
  }
}

TEST(ForkJoin, AStartedSharesThreadStartsWhereTheSameShareEndedLastTime) {
  cpu_set_t process;
  ASSERT_EQ(sched_getaffinity(0, sizeof process, &process), 0);
  const kq::raster::ThreadPolicy noting{true, &StartNotingTheProcessor};
  auto nothing = [](int) { return kq::raster::Status::Ok(); };
  kq::raster::ShareHomes homes;
  g_asked.clear();
  EXPECT_TRUE(kq::raster::ForkJoin(3, noting, nothing, {}, {}, &homes).ok());
  EXPECT_EQ(g_asked, (std::vector<int>{-1, -1})) << "shares 2 and 1, nowhere known yet";
  EXPECT_EQ(homes.processor[0], -1) << "the caller's share starts no thread";
  for (int share : {1, 2}) {
    SCOPED_TRACE(share);
    const int home = homes.processor[static_cast<std::size_t>(share)];
    ASSERT_GE(home, 0);
    EXPECT_TRUE(CPU_ISSET(home, &process));
  }
  const kq::raster::ShareHomes before = homes;
  g_asked.clear();
  EXPECT_TRUE(kq::raster::ForkJoin(3, noting, nothing, {}, {}, &homes).ok());
  EXPECT_EQ(g_asked, (std::vector<int>{before.processor[2], before.processor[1]}));
  g_asked.clear();
  EXPECT_TRUE(kq::raster::ForkJoin(3, noting, nothing).ok());
  EXPECT_EQ(g_asked, (std::vector<int>{-1, -1})) << "without homes no wish";
}

TEST(ForkJoin, TheCallersHookRunsOnceAfterItsOwnShareUnlessAThreadCannotStart) {
  const std::thread::id caller = std::this_thread::get_id();
  for (bool threaded : {true, false}) {
    SCOPED_TRACE(threaded);
    std::atomic<int> ran[3] = {0, 0, 0};
    int hooks = 0;
    bool ownShareDone = false, onCaller = false;
    const kq::raster::Status s = kq::raster::ForkJoin(
        3, kq::raster::ThreadPolicy{threaded, &kq::raster::StartPlatformThread},
        [&](int i) {
          ++ran[i];
          return kq::raster::Status::Ok();
        },
        [&] {
          ++hooks;
          ownShareDone = ran[0] == 1;
          onCaller = std::this_thread::get_id() == caller;
        });
    EXPECT_TRUE(s.ok());
    EXPECT_EQ(hooks, 1);
    EXPECT_TRUE(ownShareDone);
    EXPECT_TRUE(onCaller);
  }
  g_startsLeft = 1;
  int hooks = 0;
  const kq::raster::Status s = kq::raster::ForkJoin(
      3, kq::raster::ThreadPolicy{true, &StartSomeThreads}, [](int) { return kq::raster::Status::Ok(); },
      [&] { ++hooks; });
  EXPECT_EQ(s.code(), -47);
  EXPECT_EQ(hooks, 0) << "with a share missing the caller neither works nor takes work";
  // A started share that waits for the caller's share is let go by the skipped-caller hook.
  g_startsLeft = 1;
  std::atomic<bool> released{false};
  int skipped = 0;
  bool skippedOnCaller = false;
  std::atomic<int> ranLast{0};
  const kq::raster::Status t = kq::raster::ForkJoin(
      3, kq::raster::ThreadPolicy{true, &StartSomeThreads},
      [&](int i) {
        if (i == 2) {
          while (!released.load()) std::this_thread::yield();
          ++ranLast;
        }
        return kq::raster::Status::Ok();
      },
      [&] { ++hooks; },
      [&] {
        ++skipped;
        skippedOnCaller = std::this_thread::get_id() == caller;
        released = true;
      });
  EXPECT_EQ(t.code(), -47);
  EXPECT_EQ(hooks, 0);
  EXPECT_EQ(skipped, 1);
  EXPECT_TRUE(skippedOnCaller);
  EXPECT_EQ(ranLast, 1) << "the started share finished before the join";
}

}  // namespace
