#include <gtest/gtest.h>
#include <signal.h>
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

constexpr const char16_t* kMessageFile = u"C:\\Windows\\kqdata.kqd";

HANDLE Open(const char16_t* name, DWORD access, DWORD share, DWORD disposition) {
  return CreateFileW(name, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

class Files : public ::testing::Test {
 protected:
  kq::testkit::TempHostRoot root_;
};

TEST_F(Files, WriteThenReadBackBelowTheRoot) {
  std::vector<unsigned char> record(2024, 0);
  record[0] = 1;
  std::memcpy(&record[4], "Platen Size Error(-422)", 23);
  HANDLE w = Open(kMessageFile, GENERIC_WRITE, 0, CREATE_ALWAYS);
  ASSERT_NE(w, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(w, record.data(), 2024, &written, nullptr));
  EXPECT_EQ(written, 2024u);
  DWORD n = 0;
  EXPECT_FALSE(ReadFile(w, record.data(), 4, &n, nullptr));  // opened for writing only
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  CloseHandle(w);
  EXPECT_TRUE(std::filesystem::exists(root_.path() / "Windows" / "kqdata.kqd"));

  HANDLE r = Open(kMessageFile, GENERIC_READ, 0, OPEN_EXISTING);
  ASSERT_NE(r, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetFileSize(r, nullptr), 2024u);
  std::vector<unsigned char> back(3000, 0xEE);
  DWORD read = 0;
  ASSERT_TRUE(ReadFile(r, back.data(), 3000, &read, nullptr));
  EXPECT_EQ(read, 2024u);  // a short read at the end is not a failure
  EXPECT_TRUE(std::equal(record.begin(), record.end(), back.begin()));
  ASSERT_TRUE(ReadFile(r, back.data(), 10, &read, nullptr));
  EXPECT_EQ(read, 0u);
  EXPECT_EQ(SetFilePointer(r, 4, nullptr, FILE_BEGIN), 4u);
  ASSERT_TRUE(ReadFile(r, back.data(), 6, &read, nullptr));
  EXPECT_EQ(std::string(back.begin(), back.begin() + 6), "Platen");
  CloseHandle(r);

  // CREATE_ALWAYS on an existing file truncates it and says it existed.
  w = Open(kMessageFile, GENERIC_WRITE, 0, CREATE_ALWAYS);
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
    SetLastError(0);
    EXPECT_EQ(Open(c.name, GENERIC_READ, 0, c.disposition), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), c.error);
  }
  HANDLE h = Open(u"C:\\Windows\\new.kqd", GENERIC_WRITE, 0, CREATE_NEW);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  EXPECT_EQ(Open(u"C:\\Windows\\new.kqd", GENERIC_WRITE, 0, CREATE_NEW), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
  EXPECT_FALSE(ReadFile(reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(0x4321)), nullptr, 0, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(Files, ShareModesDecideASecondOpen) {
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
    EXPECT_EQ(second != INVALID_HANDLE_VALUE, c.allowed);
    if (second != INVALID_HANDLE_VALUE)
      CloseHandle(second);
    else
      EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    CloseHandle(first);
  }
  HANDLE again = Open(kMessageFile, GENERIC_READ, 0, OPEN_EXISTING);  // nothing left locked
  EXPECT_NE(again, INVALID_HANDLE_VALUE);
  CloseHandle(again);
}

TEST_F(Files, CopyAndDelete) {
  root_.WriteFile("Temp/job.tmp", "print data");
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
