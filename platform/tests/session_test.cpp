/*
 * Checks the platform layer's Windows calls for known folders, the current directory, drive types
 * and the command line against fixed expected values. The folder and drive tests run over a
 * temporary host root that the fixture builds anew for each test. Split copies the argument array
 * into owned strings, so the command-line tests can compare plain vectors. Steps inside a test
 * build on each other: a directory or drive set early decides what later calls must answer.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/kernel.h"
#include "platform/shell.h"
#include "platform/spooler.h"
#include "testkit/hostroot.h"

namespace {

std::u16string Folder(int csidl) {
  WCHAR path[MAX_PATH];
  EXPECT_EQ(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path), S_OK);
  return path;
}

// The copies are made before LocalFree because argv and the strings it points to are released
// together; keeping argv[i] itself would leave dangling pointers.
std::vector<std::u16string> Split(const char16_t* line) {
  int n = 0;
  LPWSTR* argv = CommandLineToArgvW(line, &n);
  std::vector<std::u16string> out;
  out.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) out.emplace_back(argv[i]);
  LocalFree(argv);
  return out;
}

class Shell : public ::testing::Test {
 protected:
  kq::testkit::TempHostRoot root_;
};

TEST_F(Shell, DocumentsAndMachineFolders) {
  // The user name is asked for at run time, so this check does not depend on which user is
  // current.
  EXPECT_EQ(Folder(CSIDL_PERSONAL), u"C:\\Users\\" + kq::spooler::CurrentUser() + u"\\Documents");
  EXPECT_EQ(Folder(CSIDL_WINDOWS), u"C:\\Windows");
  EXPECT_EQ(Folder(CSIDL_SYSTEM), u"C:\\Windows\\System32");
  char narrow[MAX_PATH];
  ASSERT_EQ(SHGetFolderPathA(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, narrow), S_OK);
  EXPECT_STREQ(narrow, "C:\\ProgramData");
  EXPECT_EQ(SHGetFolderPathA(nullptr, 0x77, nullptr, 0, narrow), E_INVALIDARG);
}

TEST_F(Shell, CurrentDirectoryAndDrives) {
  WCHAR cwd[MAX_PATH];
  EXPECT_GT(GetCurrentDirectoryW(MAX_PATH, cwd), 0u);
  EXPECT_TRUE(SetCurrentDirectoryW(u"C:\\Windows\\System32\\"));
  // The trailing backslash given above is dropped: 3 characters for the drive root, 7 for Windows,
  // 1 separator and 8 for System32 make 19, without the terminator.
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
  // One letter stands for one drive. E: had no root two lines up and is removable from here on,
  // and the lower-case query shows that case does not matter.
  kq::host::SetRemovableDrives("EF");
  EXPECT_EQ(GetDriveTypeA("e:\\"), DRIVE_REMOVABLE);
  EXPECT_EQ(GetDriveTypeW(nullptr), DRIVE_FIXED);  // the current directory's drive
}

TEST(CommandLine, SplitByTheWindowsRules) {
  struct Case {
    const char16_t* line;
    std::vector<std::u16string> args;
  } cases[] = {
      {u"\"C:\\Program Files\\Veltrin\\jobpeek.exe\" C:\\jobs\\a.qdv6",
       {u"C:\\Program Files\\Veltrin\\jobpeek.exe", u"C:\\jobs\\a.qdv6"}},
      {u"x \"a b\"  c", {u"x", u"a b", u"c"}},
      {u"x a\\\\\\\"b", {u"x", u"a\\\"b"}},    // three backslashes and a quote: one backslash, a quote
      {u"x a\\\\\"b c\"", {u"x", u"a\\b c"}},  // two backslashes and a quote: one backslash, quoting
      {u"x a\\b\\", {u"x", u"a\\b\\"}},        // backslashes not before a quote are plain
      {u"x \"a\"\"b\"", {u"x", u"a\"b"}},      // a doubled quote inside quotes
      {u"x \"\"", {u"x", u""}},
      {u"installer.exe 1041", {u"installer.exe", u"1041"}},
      {u"", {u""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(kq::host::WideToUtf8(c.line));
    EXPECT_EQ(Split(c.line), c.args);
  }
  int n = 0;
  EXPECT_EQ(CommandLineToArgvW(u"x", nullptr), nullptr);
  (void)n;
}

TEST(CommandLine, TheProgramAndWhatALauncherSets) {
  std::u16string line = GetCommandLineW();
  // Searching backwards from position 0 can match only at the start, so this is a prefix test that
  // lets arguments follow the program name.
  EXPECT_EQ(line.rfind(u"\"C:\\Program Files\\Veltrin\\platform_tests.exe\"", 0), 0u) << kq::host::WideToUtf8(line);
  kq::host::SetCommandLine(u"\"C:\\Program Files\\Veltrin\\jobpeek.exe\" \"C:\\Users\\user\\Documents\\job 1.qdv6\"");
  auto args = Split(GetCommandLineW());
  ASSERT_EQ(args.size(), 2u);
  EXPECT_EQ(args[1], u"C:\\Users\\user\\Documents\\job 1.qdv6");
  // The command line outlives the test, so the saved one is put back for tests that run later in
  // the same process.
  kq::host::SetCommandLine(line);
}

}  // namespace
