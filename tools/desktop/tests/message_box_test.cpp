// A message box on the desktop, answered from the keyboard: the warning a second copy of caredesk
// shows while the first runs, taken with Enter (its OK button is the default).
#include <gtest/gtest.h>

#include <string>

#include "platform/kernel.h"
#include "testkit/hostroot.h"
#include "testkit/program.h"
#include "testkit/screen.h"

namespace desktop_test {
namespace {

TEST(DesktopMessageBox, TheWarningOfASecondCopyIsAnsweredWithEnter) {
  if (std::string missing = kq::testkit::ScreenMissing(); !missing.empty()) GTEST_SKIP() << missing;
  kq::testkit::TempHostRoot root;
  HANDLE first = CreateMutexW(nullptr, TRUE, u"CAREDESK");  // the first copy, as far as caredesk can tell
  ASSERT_NE(first, nullptr);
  kq::testkit::Screen screen(1024, 768);
  ASSERT_TRUE(screen.ok()) << screen.error();
  kq::testkit::ScreenProgram copy(screen, KQ_CAREDESK_PROGRAM, {}, {"KQ_HOST_ROOT=" + root.path().string()});
  const unsigned long box = screen.WaitWindow("KQV-6 Polytint PLVM Maintenance");
  ASSERT_NE(box, 0u) << "no message box showed";
  const kq::testkit::ScreenRect place = screen.Place(box);
  EXPECT_GT(place.width, 100);
  ASSERT_TRUE(screen.WaitPainted(box));
  screen.SaveScreenshot("message-box-before-enter");
  // Nothing was answered yet: the box waits for its user.
  EXPECT_EQ(kq::testkit::RecordedMessageBoxes(root.path()), "");

  screen.Focus(box);
  screen.Key("Return");
  EXPECT_EQ(copy.Wait(), 0);
  EXPECT_TRUE(screen.WaitNoWindow("KQV-6 Polytint PLVM Maintenance"));
  const std::string lines = kq::testkit::RecordedMessageBoxes(root.path());
  EXPECT_NE(lines.find("\"text\":\"KQV-6 Polytint PLVM Maintenance has already started.\""), std::string::npos)
      << lines;
  EXPECT_NE(lines.find("\"answer\":1"), std::string::npos) << lines;  // IDOK
  CloseHandle(first);
}

}  // namespace
}  // namespace desktop_test
