// The viewer's entry: KQV6Quick through the loader by name, as the launcher and the messenger
// call it, and the first-bytes test that tells print files from trans files.
#include <gtest/gtest.h>

#include <cstring>

#include "entry.h"
#include "platform/loader.h"
#include "testkit/hostroot.h"

namespace kq::viewer::testing {
namespace {

ViewerArgs Args(int mode, const char16_t* path) {
  ViewerArgs a;
  std::memset(&a, 0, sizeof a);
  a.mode = mode;
  // Copying stops one unit short of the array, so the last unit keeps the zero from the memset: a
  // longer path is cut but still terminated.
  for (std::size_t i = 0; path[i] != 0 && i + 1 < JOBPEEK_PATH_UNITS; ++i) a.path[i] = path[i];
  return a;
}

class Entry : public ::testing::Test {
 protected:
  void SetUp() override {
    module_ = LoadLibraryW(u"jobpeeklib.dll");
    ASSERT_NE(module_, nullptr);
    entry_ = reinterpret_cast<KQV6QuickProc>(GetProcAddress(module_, "KQV6Quick"));
    ASSERT_NE(entry_, nullptr);
  }
  void TearDown() override {
    // TearDown runs even when an ASSERT in SetUp has failed, so the module may still be null here.
    if (module_) FreeLibrary(module_);
  }

  kq::testkit::TempHostRoot root_;
  HMODULE module_ = nullptr;
  KQV6QuickProc entry_ = nullptr;
};

TEST_F(Entry, RunsNoDialogForOtherModesAndUnreadableFiles) {
  root_.WriteFile("Users/op/empty.qdv6", "");
  struct Case {
    const char* name;
    ViewerArgs args;
  } cases[] = {
      {"mode 2", Args(2, u"")},
      {"mode -1", Args(-1, u"")},
      {"mode 1 without a path", Args(1, u"")},
      {"mode 1 with a missing file", Args(1, u"C:\\Users\\op\\missing.qdv6")},
      {"mode 1 with an empty file", Args(1, u"C:\\Users\\op\\empty.qdv6")},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case expects the same -1, so the trace name is what tells a failing case apart.
    EXPECT_EQ(entry_(&c.args), -1);
  }
  EXPECT_EQ(entry_(nullptr), -1);
}

TEST_F(Entry, APathWithoutTerminatorIsRefused) {
  root_.WriteFile("Users/op/job.qdv6", std::string(64, '\0'));
  ViewerArgs a = Args(1, u"C:\\Users\\op\\job.qdv6");
  // Every zero unit is overwritten, the last one included, so the array starts with the path of an
  // existing file but has no end.
  for (std::size_t i = 0; i < JOBPEEK_PATH_UNITS; ++i)
    if (a.path[i] == 0) a.path[i] = u'x';
  // The entry returns -1 for unreadable files too; this check ties the refusal to the path itself.
  EXPECT_TRUE(ArgsPath(a).empty());
  EXPECT_EQ(entry_(&a), -1);
}

TEST_F(Entry, FirstFourBytesTellPrintFilesFromTransFiles) {
  struct Case {
    const char* name;
    // The contents hold zero bytes, so the sharp command passes its length of 8; without it the
    // string would end at the first zero, as "##".
    std::string bytes;
    FileKind kind;
  } cases[] = {
      {"zero lead-in", std::string(2432, '\0') + "\x1B|10@", FileKind::PrintFile},
      {"exactly four zeros", std::string(4, '\0'), FileKind::PrintFile},
      {"three zeros", std::string(3, '\0'), FileKind::TransFile},
      {"a sharp command first", std::string("##\0\x01\0\0\0\x08", 8), FileKind::TransFile},
      {"one byte", "A", FileKind::TransFile},
      {"empty", "", FileKind::Unreadable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    root_.WriteFile("Users/op/file.bin", c.bytes);
    EXPECT_EQ(ClassifyFile(u"C:\\Users\\op\\file.bin"), c.kind);
  }
  // A missing file and an empty path give the same kind as an empty file.
  EXPECT_EQ(ClassifyFile(u"C:\\Users\\op\\none.bin"), FileKind::Unreadable);
  EXPECT_EQ(ClassifyFile(u""), FileKind::Unreadable);
}

}  // namespace
}  // namespace kq::viewer::testing
