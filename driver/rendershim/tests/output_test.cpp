// The page's output sink: spool writes with padding, temporary streams and their copies.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/kernel.h"
#include "platform/unidrv.h"
#include "rendershim.h"
#include "testkit/hostroot.h"

namespace {

using namespace kq::rendershim;
namespace fs = std::filesystem;

// The host's spool writer: records every write; can fail from a given write on.
class SpoolRecorder : public IPrintOemDriverUni {
 public:
  HRESULT QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // The fixture holds the recorder by value, so these counts are constants and a Release never
  // destroys it.
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT DrvGetDriverSetting(PDEVOBJ*, const char*, void*, DWORD, DWORD*, DWORD*) override { return E_NOTIMPL; }
  HRESULT DrvWriteSpoolBuf(PDEVOBJ*, const void* data, DWORD size, DWORD* written) override {
    *written = 0;
    // The number of accepted writes is the position, and a refused write adds nothing to it, so
    // once failFrom is reached every later write fails too. With failFrom 1 the first write
    // passes; clearing sizes starts the count anew.
    if (failFrom >= 0 && static_cast<int>(sizes.size()) >= failFrom) return E_FAIL;
    sizes.push_back(size);
    bytes.append(static_cast<const char*>(data), size);
    *written = size;
    return S_OK;
  }
  HRESULT DrvXMoveTo(PDEVOBJ*, INT, DWORD, INT*) override { return E_NOTIMPL; }
  HRESULT DrvYMoveTo(PDEVOBJ*, INT, DWORD, INT*) override { return E_NOTIMPL; }
  HRESULT DrvGetStandardVariable(PDEVOBJ*, DWORD, void*, DWORD, DWORD*) override { return E_NOTIMPL; }
  HRESULT DrvGetGPDData(PDEVOBJ*, DWORD, void*, void*, DWORD, DWORD*) override { return E_NOTIMPL; }
  HRESULT DrvWriteAbortBuf(PDEVOBJ*, const void*, DWORD, DWORD) override { return E_NOTIMPL; }

  // One entry per accepted call, so tests see where the sink cuts its output and that padding
  // comes as a write of its own.
  std::vector<DWORD> sizes;
  std::string bytes;
  int failFrom = -1;
};

class Sink : public ::testing::Test {
 protected:
  void SetUp() override {
    int code = 1;
    sink = CreateOutputSink(&pdev, &spool, &code);
    ASSERT_NE(sink, nullptr);
    ASSERT_EQ(code, 0);
  }
  void TearDown() override { DestroyOutputSink(sink); }
  // Stream 0 goes to the spool, streams 1 to 3 to the temporary files, which sit at index stream -
  // 1 in the sink's file, path and written. The last argument 0 makes the call a write; 1, as in
  // Copy, appends that stream's file to the spool.
  std::int32_t Write(const std::string& data, int stream, bool pad) {
    return WriteOutputCallback(data.data(), static_cast<std::uint32_t>(data.size()), sink, pad ? 1 : 0, stream, 0);
  }
  std::int32_t Copy(int stream) { return WriteOutputCallback(nullptr, 0, sink, 0, stream, 1); }
  // The folder has to exist, since this directory_iterator throws on a missing one;
  // CreateOutputSink in SetUp has made it.
  std::size_t FilesInFolder() const {
    std::size_t n = 0;
    for (auto& e : fs::directory_iterator(root.path() / "Users/user/AppData/Local/Veltrin")) n += e.is_regular_file();
    return n;
  }

  kq::testkit::TempHostRoot root;
  SpoolRecorder spool;
  PDEVOBJ pdev{};
  OutputSink* sink = nullptr;
};

TEST_F(Sink, TheTemporaryFilesAreMadeInTheMakersFolder) {
  EXPECT_EQ(FilesInFolder(), 3u);
  for (int i = 0; i < 3; ++i) {
    const std::u16string path(sink->path[i]);
    EXPECT_EQ(path.rfind(u"C:\\Users\\user\\AppData\\Local\\Veltrin\\VLQ", 0), 0u) << i;
  }
  DestroyOutputSink(sink);
  // Null here because TearDown passes sink to DestroyOutputSink again.
  sink = nullptr;
  EXPECT_EQ(FilesInFolder(), 0u) << "the page end deletes the files still open";
}

TEST_F(Sink, EachStreamIsPaddedByItsOwnCount) {
  EXPECT_EQ(Write("ABCDEF", 0, true), 0);
  EXPECT_EQ(Write("GHIJ", 0, true), 0);
  // 6 bytes need 2 zero bytes to reach 8, and these go out as a separate write; 8 + 4 is already a
  // multiple of 4.
  EXPECT_EQ(spool.sizes, (std::vector<DWORD>{6, 2, 4}));
  EXPECT_EQ(spool.bytes, std::string("ABCDEF\0\0GHIJ", 12));
  // Only the recorder is emptied. The sink's own count stays at 12, a multiple of 4, so the sums
  // below can start from 0.
  spool.sizes.clear();
  EXPECT_EQ(Write("abc", 0, false), 0);
  EXPECT_EQ(Write("defgh", 0, true), 0);
  EXPECT_EQ(spool.sizes, (std::vector<DWORD>{3, 5})) << "(3 + 5) mod 4 = 0: nothing added";
  // A temporary stream's bytes do not move the spool stream's count, nor the other way round.
  EXPECT_EQ(Write("x", 2, false), 0);
  EXPECT_EQ(Write("yz", 0, true), 0);
  EXPECT_EQ(spool.sizes, (std::vector<DWORD>{3, 5, 2, 2})) << "8 + 2 bytes: 2 zero bytes";
  EXPECT_EQ(Write("abc", 2, true), 0);
  EXPECT_EQ(sink->written[1], 4u) << "1 + 3 bytes: stream 2 is aligned without padding";
  EXPECT_EQ(Write("pq", 1, false), 0);
  EXPECT_EQ(Write("r", 0, true), 0);
  EXPECT_EQ(spool.sizes.back(), 3u) << "12 + 1 bytes: 3 zero bytes, whatever stream 1 holds";
  EXPECT_EQ(Write("s", 1, true), 0);
  EXPECT_EQ(sink->written[0], 4u) << "2 + 1 bytes and one zero byte";
}

TEST_F(Sink, ACopyAddsTheAppendedBytesToTheSpoolStreamsCount) {
  // A temporary stream left unaligned: after its copy the spool stream pads from where it ends.
  ASSERT_EQ(Write("abcde", 1, false), 0);
  ASSERT_EQ(Write("12", 0, false), 0);
  ASSERT_EQ(Copy(1), 0);
  // Had the 5 copied bytes not been counted, 2 + 1 would look unaligned and a zero byte would
  // follow the z.
  ASSERT_EQ(Write("z", 0, true), 0);
  EXPECT_EQ(spool.bytes, std::string("12abcdez", 8)) << "2 + 5 + 1 bytes: no padding";
  ASSERT_EQ(Write("w", 0, true), 0);
  EXPECT_EQ(spool.bytes, std::string("12abcdezw\0\0\0", 12));
}

TEST_F(Sink, ACopyAppendsTheFileInBlocksAndDeletesIt) {
  const struct {
    // Both sizes are multiples of 4, so the padded write adds nothing to the blocks; 2048 also
    // shows that a file ending on a block edge causes no empty last write.
    std::size_t size;
    std::vector<DWORD> blocks;
  } cases[] = {{2048, {1024, 1024}}, {1500, {1024, 476}}};
  int stream = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    spool.sizes.clear();
    spool.bytes.clear();
    const std::string data(c.size, static_cast<char>('a' + stream));
    ASSERT_EQ(Write(data, stream, true), 0);
    ASSERT_EQ(Copy(stream), 0);
    EXPECT_EQ(spool.sizes, c.blocks);
    EXPECT_EQ(spool.bytes, data);
    EXPECT_EQ(sink->file[stream - 1], nullptr);
    ++stream;
  }
  EXPECT_EQ(FilesInFolder(), 1u);
  EXPECT_EQ(Copy(1), -490) << "the file of stream 1 is gone";
  EXPECT_EQ(Copy(2), -491);
  EXPECT_EQ(Write("late", 1, true), -494) << "writing to a copied stream";
  EXPECT_EQ(Copy(0), -495);
  EXPECT_EQ(Copy(4), -495);
  EXPECT_EQ(Write("bad", 4, false), -494);
}

TEST_F(Sink, ASpoolFailureDuringTheCopyIsReportedAfterTheWholeCopy) {
  ASSERT_EQ(Write(std::string(3000, 'q'), 3, true), 0);
  spool.failFrom = 1;
  // 3000 bytes make blocks of 1024, 1024 and 952, and only the first is accepted. A copy reports
  // this as -493, while a direct write to the spool gives -401.
  EXPECT_EQ(Copy(3), -493);
  EXPECT_EQ(spool.sizes, std::vector<DWORD>{1024});
  EXPECT_EQ(Write("zz", 0, true), -401);
}

TEST_F(Sink, ATemporaryStreamThatCannotBeWrittenFailsThePage) {
  // The stream's file replaced by a handle that only reads.
  CloseHandle(sink->file[0]);
  // The original handle is closed first because its slot is overwritten here; a write through the
  // new one must fail for lack of write access.
  sink->file[0] = CreateFileW(sink->path[0], GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(sink->file[0], INVALID_HANDLE_VALUE);
  EXPECT_EQ(Write("ROWS", 1, true), -494);
}

TEST_F(Sink, AFileThatComesBackShortFailsTheCopy) {
  ASSERT_EQ(Write(std::string(1500, 'r'), 1, true), 0);
  // The sink took 1500 bytes for the stream but the file is cut to 1000, so the copy reads back
  // fewer than were written. The flush comes first so that no buffered bytes reach the file after
  // the cut.
  FlushFileBuffers(sink->file[0]);
  fs::resize_file(kq::host::MapPath(std::u16string_view(sink->path[0])), 1000);
  EXPECT_EQ(Copy(1), -492);
  EXPECT_EQ(FilesInFolder(), 2u) << "the short file is deleted all the same";
}

TEST(SinkCreation, AFolderThatCannotBeMadeFailsWithFileOpen) {
  kq::testkit::TempHostRoot root;
  // Only the last folder is blocked: its parent exists and a plain file takes its name.
  fs::create_directories(root.path() / "Users/user/AppData/Local");
  { std::ofstream(root.path() / "Users/user/AppData/Local/Veltrin") << "x"; }
  SpoolRecorder spool;
  PDEVOBJ pdev{};
  int code = 0;
  EXPECT_EQ(CreateOutputSink(&pdev, &spool, &code), nullptr);
  EXPECT_EQ(code, -4);
}

}  // namespace
