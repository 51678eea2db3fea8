// Text typed at the desktop reaches an edit of a real program as WM_CHAR: flashkit's firmware
// file page takes a path with Japanese letters, typed key by key through the X keyboard, and
// the wizard goes on to its next page only because the file of that name was found.
#include <gtest/gtest.h>

#include <string>

#include "testkit/hostroot.h"
#include "testkit/screen.h"
#include "testkit/update_file.h"

namespace desktop_test {
namespace {

constexpr const char* kSheet = "KQV-6 Update";
constexpr const char* kWarning = "KQV-6 Polytint PLVM Firmware Update";  // the caption of its message boxes

kq::testkit::UpdateFileSpec Spec() {
  kq::testkit::UpdateFileSpec spec;
  const char* images[] = {"MAIN", "ACT", "MSG01", "TEST-PRINT", "HEAD", "LCD-PANEL"};
  for (std::size_t p = 0; p < spec.parts.size(); ++p) spec.parts[p] = {0x01020003, images[p]};
  spec.parts[0].version = 0x04010A2B;
  return spec;
}

TEST(DesktopTyping, AnEditTakesJapaneseTextTypedAtTheKeyboard) {
  if (std::string missing = kq::testkit::ScreenMissing(); !missing.empty()) GTEST_SKIP() << missing;
  kq::testkit::TempHostRoot root;
  root.WriteFile("Firmware/更新データ.vwf", kq::testkit::MakeUpdateFile(Spec()));
  kq::testkit::Screen screen(1280, 1024);
  ASSERT_TRUE(screen.ok()) << screen.error();
  kq::testkit::ScreenProgram flashkit(screen, KQ_FLASHKIT_PROGRAM, {"-demo"}, {"KQ_HOST_ROOT=" + root.path().string()});
  const unsigned long sheet = screen.WaitWindow(kSheet);
  ASSERT_NE(sheet, 0u) << "the wizard did not show";
  ASSERT_TRUE(screen.WaitPainted(sheet));
  const kq::testkit::ScreenRect place = screen.Place(sheet);
  screen.Focus(sheet);  // the file's edit is the page's first control and takes the keys
  const kq::testkit::PngPicture empty = screen.Capture(place);
  screen.Type("C:\\Firmware\\更新データ.vwf");
  const kq::testkit::PngPicture typed = screen.WaitChange(place, empty);
  ASSERT_GT(typed.width, 0) << "the typed text did not show";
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
