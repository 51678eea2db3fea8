// Message boxes on the desktop, answered from the keyboard: the warning a second copy of caredesk
// shows while the first runs, taken with Enter (its OK button is the default); a question with a
// warning's icon, answered No with the button's letter; under a window manager, a box a click
// opens takes the keyboard from its owner and says it is a dialog of a fixed size.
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

TEST(DesktopMessageBox, AWarningShowsItsIconAndTakesTheLetterOfItsButton) {
  if (std::string missing = kq::testkit::ScreenMissing(); !missing.empty()) GTEST_SKIP() << missing;
  kq::testkit::Screen screen(800, 600);
  ASSERT_TRUE(screen.ok()) << screen.error();
  constexpr unsigned kYesNoWarning = 0x04 | 0x30;  // MB_YESNO | MB_ICONWARNING
  kq::testkit::ScreenProgram peer(screen, KQ_DESKTOP_PEER, {"--box", std::to_string(kYesNoWarning)});
  const unsigned long box = screen.WaitWindow("Desktop peer box");
  ASSERT_NE(box, 0u) << "no message box showed";
  // The warning's icon: a yellow triangle left of the text.
  constexpr std::uint32_t kWarningYellow = 0xF5C211;
  ASSERT_TRUE(screen.WaitColour(screen.Place(box), kWarningYellow));
  EXPECT_GT(kq::testkit::CountColour(screen.Capture(screen.Place(box)), kWarningYellow), 200);
  screen.SaveScreenshot("message-box-warning");
  screen.Focus(box);
  screen.Key("n");            // "&No"
  EXPECT_EQ(peer.Wait(), 7);  // IDNO
  EXPECT_TRUE(screen.WaitNoWindow("Desktop peer box"));
}

TEST(DesktopMessageBox, UnderAWindowManagerABoxTakesTheKeyboardFromItsOwner) {
  if (std::string missing = kq::testkit::ScreenMissing(); !missing.empty()) GTEST_SKIP() << missing;
  if (std::string missing = kq::testkit::Screen::WindowManagerMissing(); !missing.empty()) GTEST_SKIP() << missing;
  kq::testkit::Screen screen(800, 600);
  ASSERT_TRUE(screen.ok()) << screen.error();
  ASSERT_TRUE(screen.StartWindowManager()) << "openbox did not start";
  constexpr unsigned kOk = 0x00;  // MB_OK
  kq::testkit::ScreenProgram peer(screen, KQ_DESKTOP_PEER, {"--owned-box", std::to_string(kOk)});
  const unsigned long owner = screen.WaitWindow("Desktop peer");
  ASSERT_NE(owner, 0u) << "the peer's window did not show";
  ASSERT_TRUE(screen.WaitPainted(owner));
  const kq::testkit::ScreenRect place = screen.Place(owner);
  // The click gives the window the focus (the manager's doing) and opens the box.
  screen.Click(place.CenterX(), place.CenterY());
  const unsigned long box = screen.WaitWindow("Desktop peer box", 5000);
  screen.SaveScreenshot("message-box-under-openbox");
  ASSERT_NE(box, 0u) << "no message box showed";
  ASSERT_TRUE(screen.WaitPainted(box));
  EXPECT_EQ(screen.WindowType(box), "_NET_WM_WINDOW_TYPE_DIALOG");
  kq::testkit::ScreenRect largest;
  const kq::testkit::ScreenRect smallest = screen.SizeLimits(box, &largest);
  EXPECT_GT(smallest.width, 100);
  EXPECT_EQ(smallest.width, largest.width) << "a message box cannot be resized";
  EXPECT_EQ(smallest.height, largest.height);
  EXPECT_EQ(screen.FocusedWindow(), box);
  // Return reaches the box without the test giving it the focus: its OK is pressed.
  screen.Key("Return");
  EXPECT_EQ(peer.Wait(), 1);  // IDOK
}

}  // namespace
}  // namespace desktop_test
