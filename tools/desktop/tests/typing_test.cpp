// Text typed at the desktop reaches an edit of a real program as WM_CHAR: flashkit's firmware
// file page takes a path with Japanese letters, typed key by key through the X keyboard, and
// the wizard goes on to its next page only because the file of that name was found. The
// pointer over that edit shows the desktop's I-beam, over the page the arrow.
#include <gtest/gtest.h>

#include <string>

#include "desktop_kit.h"
#include "testkit/hostroot.h"
#include "testkit/screen.h"
#include "testkit/update_file.h"

namespace desktop_test {
namespace {

constexpr const char* kSheet = "KQV-6 Update";
constexpr const char* kWarning = "KQV-6 Polytint PLVM Firmware Update";  // the caption of its message boxes

// The widest run of white pixels in a row of the picture: an edit's inside (the dialog's face is
// grey, a button's white edge is shorter than a path's edit).
kq::testkit::ScreenRect WidestWhiteRun(const kq::testkit::PngPicture& p) {
  kq::testkit::ScreenRect best;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width;) {
      int end = x;
      while (end < p.width && (p.Rgba(end, y) >> 8) == 0xFFFFFF) ++end;
      if (end - x > best.width) best = {x, y, end - x, 1};
      x = end > x ? end : x + 1;
    }
  return best;
}

TEST(DesktopTyping, AnEditTakesJapaneseTextTypedAtTheKeyboard) {
  if (std::string missing = kq::testkit::ScreenMissing(); !missing.empty()) GTEST_SKIP() << missing;
  kq::testkit::TempHostRoot root;
  root.WriteFile("Firmware/更新データ.vwf", kq::testkit::MakeUpdateFile(UpdateSpec()));
  kq::testkit::Screen screen(1280, 1024);
  ASSERT_TRUE(screen.ok()) << screen.error();
  const kq::testkit::PngPicture arrow = screen.DesktopCursor("left_ptr"), ibeam = screen.DesktopCursor("xterm");
  ASSERT_GT(arrow.width, 0) << "the server's cursors cannot be read";
  ASSERT_NE(kq::testkit::CountDifferent(arrow, ibeam), 0);
  kq::testkit::ScreenProgram flashkit(screen, KQ_FLASHKIT_PROGRAM, {"-demo"}, {"KQ_HOST_ROOT=" + root.path().string()});
  const unsigned long sheet = screen.WaitWindow(kSheet);
  ASSERT_NE(sheet, 0u) << "the wizard did not show";
  ASSERT_TRUE(screen.WaitPainted(sheet));
  const kq::testkit::ScreenRect place = screen.Place(sheet);
  screen.Focus(sheet);  // the file's edit is the page's first control and takes the keys
  const kq::testkit::PngPicture empty = screen.Capture(place);

  // The pointer over the edit shows the I-beam; over the page's face, the arrow.
  const kq::testkit::ScreenRect edit = WidestWhiteRun(empty);
  ASSERT_GT(edit.width, 200) << "the page shows no edit for the file's path";
  screen.MoveMouse(place.x + edit.CenterX(), place.y + edit.y);
  EXPECT_TRUE(screen.WaitCursor(ibeam)) << "no I-beam over the edit";
  screen.MoveMouse(place.x + 10, place.y + 40);  // below the caption bar
  EXPECT_TRUE(screen.WaitCursor(arrow)) << "no arrow over the page";

  screen.Type("C:\\Firmware\\更新データ.vwf");
  // Shift+Home selects what the edit holds: the selection shows once every letter typed before
  // it has arrived, the whole path's width.
  screen.Key("Home", {"Shift_L"});
  const kq::testkit::ScreenRect line{edit.x, edit.y - 4, edit.width, 24};
  const kq::testkit::PngPicture typed = screen.WaitFor(place, [&](const kq::testkit::PngPicture& p) {
    return kq::testkit::BoundsOfColour(p, kSelection, line).width > 0;
  });
  ASSERT_GT(typed.width, 0) << "the typed text did not show selected";
  // 24 characters of which four are Japanese letters, each wider than a Latin one.
  EXPECT_GT(kq::testkit::BoundsOfColour(typed, kSelection, line).width, 24 * 5) << "the path shows cut short";
  screen.SaveScreenshot("typing-japanese-path");

  // Enter presses Next: the file of the typed name is read and the wizard's first page follows
  // (a wrong name would keep the page and raise the warning box instead).
  screen.Key("Return");
  // Drawn step by step (the pressed button, then the new page): waited for until the page is new.
  const kq::testkit::PngPicture next =
      screen.WaitFor(place, [&](const auto& now) { return kq::testkit::CountDifferent(now, typed) > 5000; });
  ASSERT_GT(next.width, 0) << "the page did not change";
  for (const std::string& title : screen.Titles())
    EXPECT_NE(title, kWarning) << "the file was not found under the typed name";
  screen.SaveScreenshot("typing-next-page");
}

}  // namespace
}  // namespace desktop_test
