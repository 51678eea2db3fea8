// A window of the window system on a desktop: it shows what it painted, and the desktop's move
// and close reach it as the messages a window gets when its user moves or closes it. With no
// window manager on the desktop the window system frames it itself: its caption moves it when
// dragged, and its close box closes it.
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
  // The client area inside the frame the window system draws: a dialog frame of 3 pixels and
  // the caption of 22.
  EXPECT_EQ(place.width, 3 + 320 + 3);
  EXPECT_EQ(place.height, 3 + 22 + 200 + 3);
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

TEST(DesktopWindow, WithoutAWindowManagerItsOwnCaptionMovesItAndItsCloseBoxClosesIt) {
  if (std::string missing = kq::testkit::ScreenMissing(); !missing.empty()) GTEST_SKIP() << missing;
  kq::testkit::Screen screen(800, 600);
  ASSERT_TRUE(screen.ok()) << screen.error();
  kq::testkit::ScreenProgram peer(screen, KQ_DESKTOP_PEER, {});
  const unsigned long window = screen.WaitWindow("Desktop peer");
  ASSERT_NE(window, 0u) << "the window did not show";
  const kq::testkit::ScreenRect place = screen.Place(window);
  ASSERT_TRUE(screen.WaitColour(place, kRed));
  screen.SaveScreenshot("desktop-window-own-frame");
  // The caption bar above the client area shows the caption's colour, not the window's red.
  const kq::testkit::ScreenRect caption{place.x + 3, place.y + 3, place.width - 6, 22};
  EXPECT_EQ(kq::testkit::CountColour(screen.Capture(caption), kRed), 0);

  // Dragged by its caption (left of its buttons) 100 pixels right and 50 down.
  screen.Press(place.x + 60, place.y + 14);
  screen.MoveMouse(place.x + 110, place.y + 40);
  screen.MoveMouse(place.x + 160, place.y + 64);
  screen.Release(place.x + 160, place.y + 64);
  ASSERT_TRUE(screen.WaitColour({}, kGreen)) << "the window did not hear that it moved";
  // It turns green at its first move, which may be the drag's first step: its place is looked at
  // again as the screen changes until the drag's end has reached it.
  kq::testkit::ScreenRect moved = screen.Place(window);
  screen.WaitFor(
      {},
      [&](const kq::testkit::PngPicture&) {
        moved = screen.Place(window);
        return moved.x == place.x + 100 && moved.y == place.y + 50;
      },
      5000);
  EXPECT_EQ(moved.x, place.x + 100);
  EXPECT_EQ(moved.y, place.y + 50);

  // The close box, the caption's right-most button: WM_SYSCOMMAND SC_CLOSE.
  screen.Click(moved.x + moved.width - 3 - 2 - 13, moved.y + 3 + 11);
  EXPECT_EQ(peer.Wait(), 7);
}

}  // namespace
}  // namespace desktop_test
