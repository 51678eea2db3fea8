// A window of the window system on a desktop: it shows what it painted, and the desktop's move
// and close reach it as the messages a window gets when its user moves or closes it.
#include <gtest/gtest.h>

#include "testkit/screen.h"

namespace desktop_test {
namespace {

constexpr std::uint32_t kRed = 0xFF0000;
constexpr std::uint32_t kGreen = 0x00FF00;

TEST(DesktopWindow, ShowsItsPaintingAndHearsTheDesktopMoveAndClose) {
  if (std::string missing = kq::testkit::ScreenMissing(); !missing.empty()) GTEST_SKIP() << missing;
  kq::testkit::Screen screen(800, 600);
  ASSERT_TRUE(screen.ok()) << screen.error();
  kq::testkit::ScreenProgram peer(screen, KQ_DESKTOP_PEER, {});
  ASSERT_TRUE(peer.started());
  const unsigned long window = screen.WaitWindow("Desktop peer");
  ASSERT_NE(window, 0u) << "the window did not show";
  kq::testkit::ScreenRect place = screen.Place(window);
  EXPECT_EQ(place.width, 320);
  EXPECT_EQ(place.height, 200);
  // Its painting, whole: every pixel of the client area is the window's red.
  ASSERT_TRUE(screen.WaitColour(place, kRed));
  EXPECT_EQ(kq::testkit::CountColour(screen.Capture(place), kRed), 320 * 200);
  screen.SaveScreenshot("desktop-window-painted");

  // The desktop moves it: WM_MOVE turns it green where it now is.
  screen.MoveWindow(window, 300, 250);
  place = screen.Place(window);
  EXPECT_EQ(place.x, 300);
  EXPECT_EQ(place.y, 250);
  ASSERT_TRUE(screen.WaitColour(place, kGreen));
  screen.SaveScreenshot("desktop-window-moved");

  // The close box: WM_SYSCOMMAND SC_CLOSE, which ends the program with its code.
  screen.AskToClose(window);
  EXPECT_EQ(peer.Wait(), 7);
}

}  // namespace
}  // namespace desktop_test
