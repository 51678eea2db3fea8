// The user's own files beside the machine: names on the file-system drive, what reaches them
// (only what the user named), Linux paths on the command line, and the profile folders.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/host.h"
#include "platform/kernel.h"
#include "platform/shell.h"
#include "platform/spooler.h"
#include "testkit/hostroot.h"

namespace {

namespace fs = std::filesystem;
using kq::host::MapPath;
using kq::host::WindowsPathOf;

std::string Read(const std::u16string& name) {
  std::ifstream in(MapPath(name), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void Write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

// A root for the machine and, apart from it, a folder playing the user's own files.
class UserFiles : public ::testing::Test {
 protected:
  UserFiles() {
    std::string tmpl = (fs::temp_directory_path() / "kquser-XXXXXX").string();
    EXPECT_NE(::mkdtemp(tmpl.data()), nullptr);
    home_ = tmpl;
  }
  ~UserFiles() override {
    std::error_code ec;
    fs::remove_all(home_, ec);
  }
  // The Windows name of a file of the user's folder ("Z:\tmp\kquser-...\a\b").
  std::u16string Name(const std::string& relative) const { return WindowsPathOf(home_ / relative); }

  kq::testkit::TempHostRoot root_;
  fs::path home_;
};

TEST_F(UserFiles, EveryFileHasAWindowsNameAndMapsBackOnceTheUserNamedIt) {
  const struct {
    fs::path file;
    std::u16string name;
  } rows[] = {
      {root_.path() / "Temp" / "a.png", u"C:\\Temp\\a.png"},
      {root_.path(), u"C:\\"},
      {root_.path() / "spooler" / "." / "output" / ".." / "x", u"C:\\spooler\\x"},
      {"/", u"Z:\\"},
      {"/home/ann/Downloads/photo.qdv6e", u"Z:\\home\\ann\\Downloads\\photo.qdv6e"},
      {"/usr/../srv/print files/é.png", u"Z:\\srv\\print files\\é.png"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.file.string());
    EXPECT_EQ(WindowsPathOf(row.file), row.name);
    kq::host::UserNamed(row.name);
    EXPECT_EQ(MapPath(row.name), row.file.lexically_normal());
  }
}

TEST_F(UserFiles, OnlyWhatTheUserNamedIsReachedOutsideTheRoot) {
  Write(home_ / "Downloads" / "photo.qdv6e", "mailed");
  Write(home_ / "Downloads" / "beside.txt", "beside");
  Write(home_ / "Private" / "secret.txt", "secret");
  Write(home_ / "Chosen" / "deep" / "inner.txt", "inner");
  // Before anything is named, a name on the drive is the same path below the root: a document
  // or a reply that names the user's files reaches nothing of theirs.
  EXPECT_EQ(MapPath(Name("Downloads/photo.qdv6e")), root_.path() / home_.relative_path() / "Downloads/photo.qdv6e");
  EXPECT_EQ(Read(Name("Downloads/photo.qdv6e")), "");

  kq::host::UserNamed(Name("Downloads/photo.qdv6e"));  // a file: it and what lies beside it
  kq::host::UserNamed(Name("Chosen"));                 // a folder: all below it
  const struct {
    std::string file;
    std::string text;  // empty: not reached
  } rows[] = {
      {"Downloads/photo.qdv6e", "mailed"},  {"Downloads/beside.txt", "beside"},
      {"Chosen/deep/inner.txt", "inner"},   {"Chosen/deep/../deep/inner.txt", "inner"},
      {"Private/secret.txt", ""},           {"Downloads/../Private/secret.txt", ""},
      {"Chosen/../Private/secret.txt", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.file);
    const std::u16string name = WindowsPathOf(home_) + u"\\" + kq::host::Utf8ToWide(row.file);
    EXPECT_EQ(Read(name), row.text);
  }
  // ".." never climbs above the file system's top.
  kq::host::UserNamed(Name("Chosen"));
  EXPECT_EQ(MapPath(u"Z:\\..\\..\\" + Name("Chosen").substr(3) + u"\\deep"), home_ / "Chosen" / "deep");
  // Through the platform's own file calls, as the package opens files.
  const std::u16string made = Name("Downloads/made.png");
  HANDLE file = CreateFileW(made.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  CloseHandle(file);
  EXPECT_TRUE(fs::exists(home_ / "Downloads" / "made.png"));
  EXPECT_EQ(GetFileAttributesW(Name("Private/secret.txt").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(UserFiles, LinuxPathsOnTheCommandLineBecomeTheirNames) {
  Write(home_ / "work" / "photo.qdv6e", "x");
  fs::create_directories(home_ / "work" / "out");
  Write(root_.path() / "spooler" / "output" / "chart.qdv6e", "chart");
  std::error_code ec;
  const fs::path before = fs::current_path();
  fs::current_path(home_ / "work");
  const std::u16string work = WindowsPathOf(home_ / "work");
  const struct {
    std::string argument;
    std::u16string expected;
  } rows[] = {
      {"photo.qdv6e", work + u"\\photo.qdv6e"},
      {"./out/../photo.qdv6e", work + u"\\photo.qdv6e"},
      {(home_ / "work" / "photo.qdv6e").string(), work + u"\\photo.qdv6e"},
      {"out/", work + u"\\out"},
      {"out/new.qdv6e", work + u"\\out\\new.qdv6e"},  // to be written, in a folder that exists
      {(root_.path() / "spooler" / "output" / "chart.qdv6e").string(), u"C:\\spooler\\output\\chart.qdv6e"},
      {"missing.qdv6e", u"missing.qdv6e"},  // a word that names no file
      {"nowhere/new.qdv6e", u"nowhere/new.qdv6e"},
      {"-demo", u"-demo"},
      {"/demo", u"/demo"},
      {"C:\\spooler\\output\\chart.qdv6e", u"C:\\spooler\\output\\chart.qdv6e"},
      {"", u""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.argument);
    EXPECT_EQ(kq::host::CommandLineArgument(row.argument), row.expected);
  }
  // What the command line named is the user's: the program opens it.
  EXPECT_EQ(Read(work + u"\\photo.qdv6e"), "x");
  fs::current_path(before);
}

TEST_F(UserFiles, TheProfileFoldersAreTheUsersRealOnes) {
  Write(home_ / ".config" / "user-dirs.dirs",
        "# written by xdg-user-dirs-update\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n"
        "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
  const char* oldHome = std::getenv("HOME");
  const std::string savedHome = oldHome ? oldHome : "";
  ::setenv("HOME", home_.c_str(), 1);
  ::unsetenv("XDG_CONFIG_HOME");
  ::unsetenv("KQ_USER_FOLDERS");
  auto folder = [](int csidl) {
    WCHAR path[MAX_PATH] = {};
    EXPECT_EQ(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path), S_OK);
    return std::u16string(path);
  };
  EXPECT_EQ(folder(CSIDL_PERSONAL), Name("Dokumente"));
  EXPECT_EQ(folder(CSIDL_DESKTOPDIRECTORY), Name("Schreibtisch"));
  EXPECT_EQ(folder(CSIDL_MYPICTURES), Name("Pictures"));  // not in the file: below the home folder
  EXPECT_EQ(folder(CSIDL_PROFILE), WindowsPathOf(home_));
  EXPECT_EQ(kq::host::UserFolder("Downloads"), home_ / "Downloads");
  // A file the package keeps in Documents is in the user's own.
  HANDLE file =
      CreateFileW((Name("Dokumente") + u"\\log.csv").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  CloseHandle(file);
  EXPECT_TRUE(fs::exists(home_ / "Dokumente" / "log.csv"));
  // A test's machine keeps them below its root.
  ::setenv("KQ_USER_FOLDERS", "root", 1);
  EXPECT_EQ(folder(CSIDL_PERSONAL), u"C:\\Users\\" + kq::spooler::CurrentUser() + u"\\Documents");
  ::setenv("HOME", savedHome.c_str(), 1);
}

TEST_F(UserFiles, AFolderTheUserMayNotReadIsNotAnEmptyOne) {
  if (::geteuid() == 0) GTEST_SKIP() << "the superuser reads every folder";
  fs::create_directories(home_ / "locked" / "inside");
  fs::permissions(home_ / "locked", fs::perms::none);
  kq::host::UserNamed(Name("locked"));
  WIN32_FIND_DATAW data{};
  EXPECT_EQ(FindFirstFileW((Name("locked") + u"\\*").c_str(), &data), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  fs::permissions(home_ / "locked", fs::perms::owner_all);
}

TEST(DefaultRoot, IsTheXdgDataFolderUnlessTheVariableNamesAnother) {
  const char* oldData = std::getenv("XDG_DATA_HOME");
  const std::string saved = oldData ? oldData : "";
  const char* oldHome = std::getenv("HOME");
  const std::string savedHome = oldHome ? oldHome : "";
  ::setenv("XDG_DATA_HOME", "/srv/data", 1);
  EXPECT_EQ(kq::host::DefaultRoot(), fs::path("/srv/data/kq-hostroot"));
  ::setenv("XDG_DATA_HOME", "relative/is/ignored", 1);
  ::setenv("HOME", "/home/ann", 1);
  EXPECT_EQ(kq::host::DefaultRoot(), fs::path("/home/ann/.local/share/kq-hostroot"));
  ::setenv("HOME", savedHome.c_str(), 1);
  if (oldData)
    ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
  else
    ::unsetenv("XDG_DATA_HOME");
}

}  // namespace
