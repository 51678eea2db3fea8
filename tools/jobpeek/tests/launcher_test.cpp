// The launcher: which library it loads, what it hands the viewer, and the one message it shows.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "app.h"
#include "launcher.h"
#include "platform/host.h"
#include "platform/ui.h"
#include "testkit/hostroot.h"
#include "testkit/manifest.h"

namespace {

std::string ViewerCalls(const kq::testkit::TempHostRoot& root) {
  std::ifstream in(root.path() / "viewer-standin/calls.txt");
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class Launcher : public ::testing::Test {
 protected:
  void SetUp() override { kq::ui::ClearMessageBoxLog(); }
  void TearDown() override { kq::ui::ClearMessageBoxLog(); }
  kq::testkit::TempHostRoot root;
  jobpeek::CKQQuickApp app;  // the application object whose name captions the message box
};

TEST_F(Launcher, TheViewerGetsModeZeroAndReadsTheCommandLineItself) {
  const struct {
    const char16_t* commandLine;
    const char* seen;
  } cases[] = {
      {u"\"C:\\Program Files\\Veltrin\\jobpeek.exe\" \"C:\\Users\\user\\Documents\\shirt.qdv6\"",
       "\"C:\\Program Files\\Veltrin\\jobpeek.exe\" \"C:\\Users\\user\\Documents\\shirt.qdv6\""},
      {u"\"C:\\Program Files\\Veltrin\\jobpeek.exe\"", "\"C:\\Program Files\\Veltrin\\jobpeek.exe\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seen);
    std::filesystem::remove_all(root.path() / "viewer-standin");
    kq::host::SetCommandLine(c.commandLine);
    jobpeek::RunLauncher(u"viewer_standin.dll");
    EXPECT_EQ(ViewerCalls(root), std::string("0\t0\t\t") + c.seen + "\n") << "mode 0, flag 0, empty path";
  }
  EXPECT_TRUE(kq::ui::MessageBoxLog().empty());
}

TEST_F(Launcher, TheSysWow64FolderIsTheSecondPlace) {
  std::filesystem::create_directories(root.path() / "Windows/SysWOW64");
  std::filesystem::copy_file(KQ_VIEWER_STANDIN, root.path() / "Windows/SysWOW64/wowviewer.so");
  jobpeek::RunLauncher(u"wowviewer.dll");
  EXPECT_EQ(ViewerCalls(root).substr(0, 5), "0\t0\t\t");
  EXPECT_TRUE(kq::ui::MessageBoxLog().empty());
}

TEST_F(Launcher, AMissingLibraryIsReportedAndAMissingEntryIsNot) {
  jobpeek::RunLauncher(u"noviewer.dll");
  auto boxes = kq::ui::MessageBoxLog();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"missing Dll module\njobpeek cannot open.");
  EXPECT_EQ(boxes[0].caption, u"jobpeek");
  EXPECT_EQ(boxes[0].type, 0u) << "OK button";

  kq::ui::ClearMessageBoxLog();
  jobpeek::RunLauncher(u"viewer_noentry.dll");
  EXPECT_TRUE(kq::ui::MessageBoxLog().empty());
}

TEST(Manifest, TheProgramRunsWithTheCallersRightsDpiAwareWithVersion6Controls) {
  EXPECT_EQ(kq::testkit::ReadManifestRequests(kq::testkit::OwnManifest()),
            (kq::testkit::ManifestRequests{"asInvoker", "true", "6.0.0.0"}));
}

}  // namespace
