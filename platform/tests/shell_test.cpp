/*
 * Checks folder lookup, temporary file names, the current directory, drive types and command-line
 * splitting as the platform layer answers them. Folder tests compare in two directions: Windows
 * paths returned by the calls, and the real files and directories that appear beneath the
 * temporary host root. The fixture creates that root before each of its tests, so files written by
 * one do not reach the next. Folder and Split hide buffer handling and return owned strings.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/kernel.h"
#include "testkit/hostroot.h"

namespace {

std::u16string Folder(int csidl) {
  WCHAR path[MAX_PATH];
  EXPECT_EQ(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path), S_OK);
  return path;
}

// A null argv would come with n still 0, so the loop would copy nothing. Otherwise the strings are
// copied first, since freeing argv ends their life.
std::vector<std::u16string> Split(const char16_t* line) {
  int n = 0;
  LPWSTR* argv = CommandLineToArgvW(line, &n);
  std::vector<std::u16string> out;
  for (int i = 0; i < n; ++i) out.emplace_back(argv[i]);
  LocalFree(argv);
  return out;
}

class Shell : public ::testing::Test {
 protected:
  kq::testkit::TempHostRoot root_;
};

TEST_F(Shell, SpecialFoldersOfTheMachinesUser) {
  EXPECT_EQ(Folder(CSIDL_LOCAL_APPDATA), u"C:\\Users\\user\\AppData\\Local");
  EXPECT_EQ(Folder(CSIDL_PERSONAL), u"C:\\Users\\user\\Documents");
  EXPECT_EQ(Folder(CSIDL_COMMON_APPDATA), u"C:\\ProgramData");
  // The folders above were answered for "user". Writing this file between two lookups changes the
  // next answer to "operator", so the user name must not be cached from the first lookup.
  root_.WriteFile("machine.json", "{\"user\": \"operator\"}");
  EXPECT_EQ(Folder(CSIDL_APPDATA), u"C:\\Users\\operator\\AppData\\Roaming");
  // A plain lookup only forms a path. The directory appears on the host once CSIDL_FLAG_CREATE is
  // combined with the folder number, as the next two checks show.
  EXPECT_FALSE(std::filesystem::exists(root_.path() / "Users/operator/Documents"));
  EXPECT_EQ(Folder(CSIDL_PERSONAL | CSIDL_FLAG_CREATE), u"C:\\Users\\operator\\Documents");
  EXPECT_TRUE(std::filesystem::is_directory(root_.path() / "Users/operator/Documents"));
  WCHAR path[MAX_PATH];
  EXPECT_EQ(SHGetFolderPathW(nullptr, 0x77, nullptr, 0, path), E_INVALIDARG);
}

TEST_F(Shell, TemporaryFilesInAFolderOfTheirOwn) {
  std::u16string folder = Folder(CSIDL_LOCAL_APPDATA) + u"\\Veltrin";
  EXPECT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  // Creating a directory that is already there fails instead of counting as success, so callers
  // have to accept ERROR_ALREADY_EXISTS themselves.
  EXPECT_FALSE(CreateDirectoryW(folder.c_str(), nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_EQ(GetFileAttributesW(folder.c_str()), FILE_ATTRIBUTE_DIRECTORY);

  WCHAR first[MAX_PATH], second[MAX_PATH];
  // With 0 as the number, the call picks a free one and creates the file to reserve it. That is
  // why the second call, made with the same arguments, must give a different name.
  UINT a = GetTempFileNameW(folder.c_str(), u"VLQ", 0, first);
  UINT b = GetTempFileNameW(folder.c_str(), u"VLQ", 0, second);
  ASSERT_NE(a, 0u);
  ASSERT_NE(b, 0u);
  EXPECT_NE(std::u16string(first), std::u16string(second));
  std::u16string name(first);
  EXPECT_EQ(name.rfind(folder + u"\\VLQ", 0), 0u);
  EXPECT_EQ(name.substr(name.size() - 4), u".tmp");
  EXPECT_EQ(GetFileAttributesW(first), FILE_ATTRIBUTE_NORMAL);  // the file exists, empty
  EXPECT_EQ(std::filesystem::file_size(kq::host::MapPath(name)), 0u);

  // A given number only forms the name.
  EXPECT_EQ(GetTempFileNameW(folder.c_str(), u"VLQX", 0x1A2B, first), 0x1A2Bu);
  // Only the first three characters of the prefix are used, so VLQX becomes VLQ, and 0x1A2B is
  // written as the hex digits 1A2B.
  EXPECT_EQ(std::u16string(first), folder + u"\\VLQ1A2B.tmp");
  // No file was created for the given number, unlike the calls with 0 above.
  EXPECT_EQ(GetFileAttributesW(first), INVALID_FILE_ATTRIBUTES);

  // Clearing the last error first makes sure the code read below was set by the failing call and
  // not left from an earlier one.
  SetLastError(0);
  EXPECT_EQ(GetTempFileNameW(u"C:\\Users\\user\\Missing", u"VLQ", 0, first), 0u);
  EXPECT_EQ(GetLastError(), ERROR_DIRECTORY);
  // Only the last part of a path can be created; missing parents are reported, not filled in.
  EXPECT_FALSE(CreateDirectoryW(u"C:\\No\\Such\\Parent", nullptr));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST_F(Shell, CurrentDirectoryAndDrives) {
  WCHAR cwd[MAX_PATH];
  EXPECT_GT(GetCurrentDirectoryW(MAX_PATH, cwd), 0u);
  // The root has this directory without the test creating it, and the stored form loses the
  // trailing backslash, giving 19 characters.
  EXPECT_TRUE(SetCurrentDirectoryW(u"C:\\Windows\\System32\\"));
  EXPECT_EQ(GetCurrentDirectoryW(MAX_PATH, cwd), 19u);
  EXPECT_EQ(std::u16string(cwd), u"C:\\Windows\\System32");
  EXPECT_EQ(GetCurrentDirectoryW(5, cwd), 20u);  // the size needed, with the terminator
  EXPECT_FALSE(SetCurrentDirectoryW(u"C:\\Nowhere"));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  char narrow[MAX_PATH];
  EXPECT_EQ(GetCurrentDirectoryA(MAX_PATH, narrow), 19u);
  EXPECT_STREQ(narrow, "C:\\Windows\\System32");

  EXPECT_EQ(GetDriveTypeW(u"C:\\"), DRIVE_FIXED);
  EXPECT_EQ(GetDriveTypeW(u"E:\\"), DRIVE_NO_ROOT_DIR);
  kq::host::SetRemovableDrives("EF");
  EXPECT_EQ(GetDriveTypeA("e:\\"), DRIVE_REMOVABLE);
  EXPECT_EQ(GetDriveTypeW(nullptr), DRIVE_FIXED);  // the current directory's drive
}

TEST(CommandLine, SplitByTheWindowsRules) {
  struct Case {
    const char16_t* line;
    std::vector<std::u16string> args;
  } cases[] = {
      {u"\"C:\\Program Files\\Veltrin\\jobpeek.exe\" C:\\jobs\\a.qdv6", {u"C:\\Program Files\\Veltrin\\jobpeek.exe", u"C:\\jobs\\a.qdv6"}},
      {u"x \"a b\"  c", {u"x", u"a b", u"c"}},
      {u"x a\\\\\\\"b", {u"x", u"a\\\"b"}},      // three backslashes and a quote: one backslash, a quote
      {u"x a\\\\\"b c\"", {u"x", u"a\\b c"}},    // two backslashes and a quote: one backslash, quoting
      {u"x a\\b\\", {u"x", u"a\\b\\"}},          // backslashes not before a quote are plain
      {u"x \"a\"\"b\"", {u"x", u"a\"b"}},        // a doubled quote inside quotes
      {u"x \"\"", {u"x", u""}},
      {u"installer.exe 1041", {u"installer.exe", u"1041"}},
      {u"", {u""}},
  };
  for (const auto& c : cases) {
    // Names the input line in a failure message, as the loop would otherwise report the same
    // source position for every case.
    SCOPED_TRACE(kq::host::WideToUtf8(c.line));
    EXPECT_EQ(Split(c.line), c.args);
  }
  int n = 0;
  EXPECT_EQ(CommandLineToArgvW(u"x", nullptr), nullptr);
  (void)n;
}

TEST(CommandLine, TheProgramAndWhatALauncherSets) {
  std::u16string line = GetCommandLineW();
  EXPECT_EQ(line.rfind(u"\"C:\\Program Files\\Veltrin\\platform_tests.exe\"", 0), 0u) << kq::host::WideToUtf8(line);
  kq::host::SetCommandLine(u"\"C:\\Program Files\\Veltrin\\jobpeek.exe\" \"C:\\Users\\user\\Documents\\job 1.qdv6\"");
  auto args = Split(GetCommandLineW());
  ASSERT_EQ(args.size(), 2u);
  EXPECT_EQ(args[1], u"C:\\Users\\user\\Documents\\job 1.qdv6");
  kq::host::SetCommandLine(line);
}

}  // namespace
