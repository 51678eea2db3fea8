// Files dragged from the desktop onto a program's window, as from a file manager: the
// transparency tool makes the white of a dropped picture transparent beside it, for a picture in
// the machine as for one anywhere else in the user's file system. Its window, a dialog without a
// control to tab to, is closed by the keyboard alone as a dialog is: Enter (its OK) or Escape
// (its Cancel), with Tab before them keeping the keyboard in the window.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "testkit/hostroot.h"
#include "testkit/pngfile.h"
#include "testkit/screen.h"

namespace desktop_test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kTool = "Veltrin KQ Transparency";

// Two rows of four opaque pixels: white, red, white, blue / grey, white, black, white.
kq::testkit::PngPicture Picture() {
  kq::testkit::PngPicture p;
  p.width = 4;
  p.height = 2;
  p.alpha = true;
  const std::uint32_t colours[8] = {0xFFFFFF, 0xFF0000, 0xFFFFFF, 0x0000FF, 0x808080, 0xFFFFFF, 0x000000, 0xFFFFFF};
  for (std::uint32_t c : colours) {
    p.samples.push_back(static_cast<std::uint8_t>(c >> 16));
    p.samples.push_back(static_cast<std::uint8_t>(c >> 8));
    p.samples.push_back(static_cast<std::uint8_t>(c));
    p.samples.push_back(255);
  }
  return p;
}

TEST(DesktopDrop, APictureDroppedOnTheTransparencyToolGetsItsTransparentCopy) {
  if (std::string missing = kq::testkit::ScreenMissing(); !missing.empty()) GTEST_SKIP() << missing;
  kq::testkit::TempHostRoot root;
  fs::create_directories(root.path() / "Pictures");
  const fs::path inside = root.path() / "Pictures" / "logo.png";
  kq::testkit::WritePng(inside, Picture());
  // Beside the root, not in it: a picture of the user's own.
  const fs::path outside = root.path().parent_path() / (root.path().filename().string() + "-outside.png");
  kq::testkit::WritePng(outside, Picture());
  struct Removed {
    fs::path file;
    ~Removed() {
      std::error_code ec;
      fs::remove(file, ec);
      fs::remove(fs::path(file.string() + "_out.png"), ec);
    }
  } removed{outside};

  kq::testkit::Screen screen(1280, 1024);
  ASSERT_TRUE(screen.ok()) << screen.error();
  kq::testkit::ScreenProgram tool(screen, KQ_ALPHAMAKER_PROGRAM, {}, {"KQ_HOST_ROOT=" + root.path().string()});
  const unsigned long window = screen.WaitWindow(kTool);
  ASSERT_NE(window, 0u) << "the tool did not show";
  ASSERT_TRUE(screen.WaitPainted(window));
  const kq::testkit::ScreenRect place = screen.Place(window);
  ASSERT_TRUE(screen.DropFiles(window, place.CenterX(), place.CenterY(), {outside, inside}))
      << "the window did not take the drop";
  screen.SaveScreenshot("drop-transparency-tool");
  // The tool deals with the drop before the close that follows it, and then ends.
  screen.AskToClose(window);
  EXPECT_EQ(tool.Wait(), 0);

  for (const fs::path& dropped : {inside, outside}) {
    SCOPED_TRACE(dropped.string());
    const std::optional<kq::testkit::PngPicture> made = kq::testkit::ReadPng(dropped.string() + "_out.png");
    ASSERT_TRUE(made.has_value()) << "no transparent copy beside the dropped picture";
    ASSERT_TRUE(made->alpha);
    ASSERT_EQ(made->width, 4);
    ASSERT_EQ(made->height, 2);
    // Red, green, blue and alpha: the white pixels transparent, the others as they were.
    const std::uint32_t expected[8] = {0xFFFFFF00, 0xFF0000FF, 0xFFFFFF00, 0x0000FFFF,
                                       0x808080FF, 0xFFFFFF00, 0x000000FF, 0xFFFFFF00};
    for (int i = 0; i < 8; ++i) {
      SCOPED_TRACE("pixel " + std::to_string(i));
      EXPECT_EQ(made->Rgba(i % 4, i / 4), expected[i]);
    }
  }
}

// Each row: the keys pressed in the tool's window ("Shift_L+Tab": Tab with Shift held), after
// which it closes and the tool ends.
TEST(DesktopDrop, TheTransparencyToolClosesByTheKeyboardAlone) {
  if (std::string missing = kq::testkit::ScreenMissing(); !missing.empty()) GTEST_SKIP() << missing;
  const std::vector<std::vector<const char*>> rows = {
      {"Escape"}, {"Return"}, {"Tab", "Escape"}, {"Tab", "Tab", "Return"}, {"Shift_L+Tab", "Return"}};
  kq::testkit::TempHostRoot root;
  kq::testkit::Screen screen(1280, 1024);
  ASSERT_TRUE(screen.ok()) << screen.error();
  for (const auto& keys : rows) {
    std::string named;
    for (const char* key : keys) named += std::string(named.empty() ? "" : ", ") + key;
    SCOPED_TRACE(named);
    kq::testkit::ScreenProgram tool(screen, KQ_ALPHAMAKER_PROGRAM, {}, {"KQ_HOST_ROOT=" + root.path().string()});
    const unsigned long window = screen.WaitWindow(kTool);
    ASSERT_NE(window, 0u) << "the tool did not show";
    ASSERT_TRUE(screen.WaitPainted(window));
    screen.Focus(window);  // no window manager gives it the keyboard
    for (const std::string key : keys) {
      const auto plus = key.find('+');
      if (plus == std::string::npos)
        screen.Key(key);
      else
        screen.Key(key.substr(plus + 1), {key.substr(0, plus)});
    }
    EXPECT_TRUE(screen.WaitNoWindow(kTool)) << "the keys did not close the window";
    EXPECT_EQ(tool.Wait(), 0);
  }
}

}  // namespace
}  // namespace desktop_test
