/*
 * Runs the platform's Win32-style file calls against a temporary host folder and checks what they
 * return, what they leave in GetLastError and which bytes reach the host. Tests open, read, write
 * and close through handles, while HostBytes reads the same file with plain stdio, so bytes a
 * handle still holds back show up as a difference. Each error code is read straight after the call
 * that set it, since a later call may replace it. Handles are closed before the next exclusive
 * open of the same file, which would otherwise be refused.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/kernel.h"
#include "testkit/hostroot.h"

namespace {

// Maps to Windows/kqdata.kqd below the fixture's root, which is the relative path the host-side
// checks use for the same file.
constexpr const char16_t* kMessageFile = u"C:\\Windows\\kqdata.kqd";

// Fixes the arguments these tests never vary. A failed open gives INVALID_HANDLE_VALUE, not null,
// and a successful one must be closed by the caller.
HANDLE Open(const char16_t* name, DWORD access, DWORD share, DWORD disposition) {
  return CreateFileW(name, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

class Files : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so no test sees files another one made.
  kq::testkit::TempHostRoot root_;
};

TEST_F(Files, WriteThenReadBackBelowTheRoot) {
  std::vector<unsigned char> record(2024, 0);
  record[0] = 1;
  // The 23 bytes are the text without its terminator; the zero-filled record supplies the NUL
  // behind it. The text starts at offset 4, which the seek below relies on.
  std::memcpy(&record[4], "Platen Size Error(-422)", 23);
  HANDLE w = Open(kMessageFile, GENERIC_WRITE, 0, CREATE_ALWAYS);
  ASSERT_NE(w, INVALID_HANDLE_VALUE);
  // A CREATE_ALWAYS that made a new file reports success here; the same call at the end of the
  // test finds the file and reports ERROR_ALREADY_EXISTS.
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(w, record.data(), 2024, &written, nullptr));
  EXPECT_EQ(written, 2024u);
  DWORD n = 0;
  EXPECT_FALSE(ReadFile(w, record.data(), 4, &n, nullptr));  // opened for writing only
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  // The handle shares nothing, so the open for reading below would fail while it is still there.
  CloseHandle(w);
  EXPECT_TRUE(std::filesystem::exists(root_.path() / "Windows" / "kqdata.kqd"));

  HANDLE r = Open(kMessageFile, GENERIC_READ, 0, OPEN_EXISTING);
  ASSERT_NE(r, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetFileSize(r, nullptr), 2024u);
  // The buffer is larger than the file and filled with a byte other than zero, so the zeros of the
  // record must really have been read to compare equal.
  std::vector<unsigned char> back(3000, 0xEE);
  DWORD read = 0;
  ASSERT_TRUE(ReadFile(r, back.data(), 3000, &read, nullptr));
  EXPECT_EQ(read, 2024u);  // a short read at the end is not a failure
  EXPECT_TRUE(std::equal(record.begin(), record.end(), back.begin()));
  // At the end of the file a read succeeds with a count of 0, so callers must look at the count
  // and not at the result.
  ASSERT_TRUE(ReadFile(r, back.data(), 10, &read, nullptr));
  EXPECT_EQ(read, 0u);
  EXPECT_EQ(SetFilePointer(r, 4, nullptr, FILE_BEGIN), 4u);
  ASSERT_TRUE(ReadFile(r, back.data(), 6, &read, nullptr));
  EXPECT_EQ(std::string(back.begin(), back.begin() + 6), "Platen");
  CloseHandle(r);

  // CREATE_ALWAYS on an existing file truncates it and says it existed.
  w = Open(kMessageFile, GENERIC_WRITE, 0, CREATE_ALWAYS);
  // Has to come directly after the open: the handle is valid, and this code is the one sign that a
  // file was replaced.
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_EQ(GetFileSize(w, nullptr), 0u);
  CloseHandle(w);
}

TEST_F(Files, OpenFailuresNameTheirCause) {
  struct Case {
    const char* what;
    const char16_t* name;
    DWORD disposition;
    DWORD error;
  } cases[] = {
      {"missing file", u"C:\\Windows\\none.kqd", OPEN_EXISTING, ERROR_FILE_NOT_FOUND},
      {"missing folder", u"C:\\NoSuchFolder\\x.kqd", CREATE_ALWAYS, ERROR_PATH_NOT_FOUND},
      {"a folder", u"C:\\Windows", OPEN_EXISTING, ERROR_ACCESS_DENIED},
      {"bad disposition", u"C:\\Windows\\x.kqd", 9, ERROR_INVALID_PARAMETER},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the code left by the previous case, so that a call which fails without setting one
    // cannot pass.
    SetLastError(0);
    // The folder case tells the two path errors apart: a missing last part gives
    // ERROR_FILE_NOT_FOUND, a missing folder on the way gives ERROR_PATH_NOT_FOUND even when the
    // file was to be created.
    EXPECT_EQ(Open(c.name, GENERIC_READ, 0, c.disposition), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), c.error);
  }
  // CREATE_NEW works once per name. The second try must fail with ERROR_FILE_EXISTS, unlike
  // CREATE_ALWAYS, which succeeds and reports ERROR_ALREADY_EXISTS.
  HANDLE h = Open(u"C:\\Windows\\new.kqd", GENERIC_WRITE, 0, CREATE_NEW);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  EXPECT_EQ(Open(u"C:\\Windows\\new.kqd", GENERIC_WRITE, 0, CREATE_NEW), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
  // No open returned this number, so the call must end at the handle and not get as far as the
  // null buffer.
  EXPECT_FALSE(ReadFile(reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(0x4321)), nullptr, 0, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(Files, ShareModesDecideASecondOpen) {
  // The cases open with OPEN_EXISTING, so the file has to be there first.
  root_.WriteFile("Windows/kqdata.kqd", "x");
  struct Case {
    const char* what;
    DWORD firstAccess, firstShare, secondAccess, secondShare;
    bool allowed;
  } cases[] = {
      {"no sharing", GENERIC_WRITE, 0, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, false},
      {"readers share reading", GENERIC_READ, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_READ, true},
      {"a reader that shares only reading refuses a writer", GENERIC_READ, FILE_SHARE_READ, GENERIC_WRITE,
       FILE_SHARE_READ | FILE_SHARE_WRITE, false},
      {"the second may not deny what the first does", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, GENERIC_WRITE,
       FILE_SHARE_WRITE, false},
      {"full sharing", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, GENERIC_READ | GENERIC_WRITE,
       FILE_SHARE_READ | FILE_SHARE_WRITE, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HANDLE first = Open(kMessageFile, c.firstAccess, c.firstShare, OPEN_EXISTING);
    ASSERT_NE(first, INVALID_HANDLE_VALUE);
    SetLastError(0);
    HANDLE second = Open(kMessageFile, c.secondAccess, c.secondShare, OPEN_EXISTING);
    // Both directions count: the second access must be covered by the first handle's sharing, and
    // the first access by the second's. In the fourth case the first handle shares writing, but
    // the second shares no reading while the first reads, so it is refused.
    EXPECT_EQ(second != INVALID_HANDLE_VALUE, c.allowed);
    if (second != INVALID_HANDLE_VALUE)
      CloseHandle(second);
    else
      EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    // Must close in each round, or this handle's sharing would decide the next case.
    CloseHandle(first);
  }
  HANDLE again = Open(kMessageFile, GENERIC_READ, 0, OPEN_EXISTING);  // nothing left locked
  EXPECT_NE(again, INVALID_HANDLE_VALUE);
  CloseHandle(again);
}

TEST_F(Files, CopyAndDelete) {
  root_.WriteFile("Temp/job.tmp", "print data");
  // TRUE forbids replacing, so the same call succeeds once and then fails; with FALSE below it
  // overwrites. The A and W forms work on the same files.
  EXPECT_TRUE(CopyFileW(u"C:\\Temp\\job.tmp", u"C:\\Temp\\job.qdv6", TRUE));
  EXPECT_FALSE(CopyFileW(u"C:\\Temp\\job.tmp", u"C:\\Temp\\job.qdv6", TRUE));
  EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
  EXPECT_TRUE(CopyFileA("C:\\Temp\\job.tmp", "C:\\Temp\\job.qdv6", FALSE));
  EXPECT_TRUE(DeleteFileA("C:\\Temp\\job.tmp"));
  EXPECT_FALSE(DeleteFileW(u"C:\\Temp\\job.tmp"));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_TRUE(std::filesystem::exists(root_.path() / "Temp" / "job.qdv6"));
}

}  // namespace

namespace {

// Reads the file past the handle layer. A file that cannot be opened gives an empty string, the
// same as an empty file, so compare with non-empty bytes.
std::string HostBytes(const kq::testkit::TempHostRoot& root, const char* relative) {
  std::string out;
  if (std::FILE* f = std::fopen((root.path() / relative).c_str(), "rb")) {
    char block[4096];
    for (std::size_t n; (n = std::fread(block, 1, sizeof block, f)) > 0;) out.append(block, n);
    std::fclose(f);
  }
  return out;
}

// A handle that no other handle may read beside keeps small writes and reads ahead: whatever it
// does, every view of the file through the handle, and every handle after it, sees the bytes
// in the order they were written.
TEST_F(Files, AHandleOfItsOwnGivesEveryViewOfTheFileTheBytesItWrote) {
  // A model of the file: each write goes to both, and every view is compared with this string.
  std::string expected;
  HANDLE h = Open(u"C:\\Temp\\rows.tmp", GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  for (int row = 0; row < 3000; ++row) {  // rows of 37 bytes, far more than one block
    std::string bytes(37, static_cast<char>('a' + row % 26));
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(h, bytes.data(), 37, &written, nullptr));
    ASSERT_EQ(written, 37u);
    expected += bytes;
    if (row == 10) {
      // Rows 0 to 10 are eleven rows, 407 bytes, whether or not they have reached the host yet.
      EXPECT_EQ(GetFileSize(h, nullptr), 11u * 37) << "the size counts what the handle holds";
    }
  }
  EXPECT_EQ(GetFileSize(h, nullptr), expected.size());
  // Moving by 0 from the current position changes nothing and returns where the handle stands.
  EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_CURRENT), expected.size());

  // Read back in small pieces: the position is where the reader is, not where it read ahead.
  ASSERT_EQ(SetFilePointer(h, 100, nullptr, FILE_BEGIN), 100u);
  char piece[10];
  DWORD got = 0;
  ASSERT_TRUE(ReadFile(h, piece, sizeof piece, &got, nullptr));
  EXPECT_EQ(std::string(piece, got), expected.substr(100, 10));
  // 100 plus the 10 bytes delivered. A position taken from the end of a block read ahead would be
  // larger.
  EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_CURRENT), 110u);
  // A write after a read lands where the reader stood.
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(h, "XYZ", 3, &written, nullptr));
  expected.replace(110, 3, "XYZ");
  ASSERT_TRUE(ReadFile(h, piece, sizeof piece, &got, nullptr));
  // The write covered 110 to 112, so the next read starts at 113; it must not return bytes read
  // ahead before the write.
  EXPECT_EQ(std::string(piece, got), expected.substr(113, 10));
  ASSERT_TRUE(CloseHandle(h));
  EXPECT_EQ(HostBytes(root_, "Temp/rows.tmp"), expected) << "the close hands over everything";

  // Read to its end through a new handle of its own, in pieces that do not divide it.
  HANDLE r = Open(u"C:\\Temp\\rows.tmp", GENERIC_READ, 0, OPEN_EXISTING);
  ASSERT_NE(r, INVALID_HANDLE_VALUE);
  std::string back;
  char block[1000];
  // 3000 rows of 37 bytes are 111000 bytes, so 111 full blocks are followed by a read of 0 bytes,
  // which ends the loop.
  do {
    ASSERT_TRUE(ReadFile(r, block, sizeof block, &got, nullptr));
    back.append(block, got);
  } while (got == sizeof block);
  EXPECT_EQ(back, expected);
  CloseHandle(r);
}

TEST_F(Files, AHandleThatSharesReadingWritesThroughAtOnce) {
  HANDLE w = Open(u"C:\\Temp\\shared.txt", GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS);
  ASSERT_NE(w, INVALID_HANDLE_VALUE);
  // The reader must itself share writing, because the first handle already has write access.
  HANDLE r = Open(u"C:\\Temp\\shared.txt", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
  ASSERT_NE(r, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  ASSERT_TRUE(WriteFile(w, "first", 5, &n, nullptr));
  // Checked while the writer is still open and without a flush: a handle that lets others read
  // must not hold bytes back.
  EXPECT_EQ(HostBytes(root_, "Temp/shared.txt"), "first");
  char got[16] = {};
  ASSERT_TRUE(ReadFile(r, got, sizeof got, &n, nullptr));
  EXPECT_EQ(std::string(got, n), "first");
  ASSERT_TRUE(WriteFile(w, " second", 7, &n, nullptr));
  // The reader has already met the end at byte 5. The same handle must now find the 7 new bytes
  // and not remember the end.
  ASSERT_TRUE(ReadFile(r, got, sizeof got, &n, nullptr));
  EXPECT_EQ(std::string(got, n), " second") << "a reader that shares writing reads no stale block";
  CloseHandle(r);
  CloseHandle(w);
}

// A file of many megabytes in small writes, with large ones among them: the handle's blocks go
// to the file while it takes more, and the file still gets every byte in its place.
TEST_F(Files, AHandleOfItsOwnWritingManyMegabytesGivesTheFileEveryByteInOrder) {
  HANDLE h = Open(u"C:\\Temp\\large.tmp", GENERIC_WRITE, 0, CREATE_ALWAYS);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  std::string expected;
  // i * 7 alone repeats every 256 bytes; the i / 4099 term shifts the pattern, so blocks that were
  // swapped or written twice show up. Byte 4099 is 22 instead of 21.
  const auto byteAt = [](std::size_t i) { return static_cast<char>((i * 7 + i / 4099) & 0xFF); };
  const auto write = [&](std::size_t size) {
    std::string bytes(size, 0);
    for (std::size_t k = 0; k < size; ++k) bytes[k] = byteAt(expected.size() + k);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(h, bytes.data(), static_cast<DWORD>(size), &written, nullptr));
    ASSERT_EQ(written, size);
    expected += bytes;
  };
  while (expected.size() < (std::size_t{7} << 20)) write(1000 + expected.size() % 3);
  write(std::size_t{3} << 19);  // one write larger than a block
  EXPECT_EQ(GetFileSize(h, nullptr), expected.size()) << "the size counts every byte written";
  while (expected.size() < (std::size_t{13} << 20)) write(4096);
  // A short tail, so that the close has a small remainder to write.
  write(17);
  ASSERT_TRUE(CloseHandle(h));
  const std::string back = HostBytes(root_, "Temp/large.tmp");
  ASSERT_EQ(back.size(), expected.size());
  // Compared as a bool, so a failure prints the first differing position and not megabytes of
  // text.
  EXPECT_TRUE(back == expected) << "the bytes differ from byte "
                                << std::mismatch(back.begin(), back.end(), expected.begin()).first - back.begin();
}

// A file that takes no more than 3 MiB: writes going to it ahead of the writer still end in a
// failed call, and the flush after the last write fails too.
TEST_F(Files, AFileThatCannotTakeAHandlesBlocksFailsALaterWriteAndTheFlush) {
  // The size limit holds for a whole process and an unprivileged one cannot raise the hard limit
  // again, so a child takes it. The child reports through its exit code and leaves with _exit,
  // which runs neither destructors nor the rest of the tests.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{3u << 20, 3u << 20};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    HANDLE h = Open(u"C:\\Temp\\full.tmp", GENERIC_WRITE, 0, CREATE_ALWAYS);
    if (h == INVALID_HANDLE_VALUE) _exit(10);
    const std::string row(4096, 'r');
    std::size_t given = 0, firstFailure = 0;
    // Goes on after a failure, well beyond the limit, so a failure that is reported late is still
    // seen.
    while (given < (std::size_t{16} << 20)) {
      DWORD written = 0;
      if (!WriteFile(h, row.data(), 4096, &written, nullptr)) {
        if (GetLastError() != ERROR_FILE_TOO_LARGE) _exit(11);
        // The end offset of the failed write, never 0, so 0 can mean that no write has failed.
        if (!firstFailure) firstFailure = given + 4096;
      }
      given += 4096;
    }
    if (!firstFailure || firstFailure > (std::size_t{12} << 20)) _exit(12);  // told within two blocks
    // The error has to stay with the handle: the flush reports it too, although earlier calls
    // already did.
    if (FlushFileBuffers(h) || GetLastError() != ERROR_FILE_TOO_LARGE) _exit(13);
    CloseHandle(h);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // False if a signal ended the child, as an unignored SIGXFSZ would.
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the step that went wrong (10 to 13)";
  // What fitted below the limit is on the host in full: exactly 3 MiB.
  EXPECT_EQ(HostBytes(root_, "Temp/full.tmp").size(), std::size_t{3} << 20);
}

}  // namespace
