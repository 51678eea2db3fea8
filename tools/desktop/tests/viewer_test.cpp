// The viewer on the desktop, as its user works it: started without a file it asks for one in the
// file chooser, which takes the printed file's path typed at the keyboard; the viewer then shows
// that file, and a click on "White Data" switches its preview to the white layer. Its background
// colour is chosen in the colour dialog that "Change..." opens, by the colour's values typed into
// its fields, and the preview's background follows. Given print files on its command line as
// Linux paths, relative or absolute, inside the machine or in the user's own folders, it opens
// and shows each. Worked by the keyboard alone, its buttons are reached by Tab in their order and
// pressed by Enter, and its dialogs close by Escape with the keyboard back in the viewer.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "chooser_walk.h"
#include "desktop_kit.h"
#include "platform/host.h"
#include "testkit/hostroot.h"
#include "testkit/program.h"
#include "testkit/screen.h"

namespace desktop_test {
namespace {

constexpr const char* kPrinted = "C:\\spooler\\output\\Test chart.qdv6e";  // the print command's test chart

// The view's empty check boxes, below the caption bar above the window (whose buttons are no
// check boxes).
std::vector<kq::testkit::ScreenRect> ViewBoxes(const kq::testkit::PngPicture& p) {
  auto boxes = kq::testkit::FindEmptyBoxes(p);
  boxes.erase(std::remove_if(boxes.begin(), boxes.end(), [](const kq::testkit::ScreenRect& r) { return r.y < 40; }),
              boxes.end());
  return boxes;
}

// The pixels within area that show a colour (not a grey): the test chart's colours, which the
// white layer's view shows as greys.
int CountColourful(const kq::testkit::PngPicture& p, kq::testkit::ScreenRect area) {
  int n = 0;
  for (int y = std::max(0, area.y); y < std::min(p.height, area.y + area.height); ++y)
    for (int x = std::max(0, area.x); x < std::min(p.width, area.x + area.width); ++x) {
      const std::uint32_t c = p.Rgba(x, y);
      const int r = static_cast<int>((c >> 24) & 0xFF), g = static_cast<int>((c >> 16) & 0xFF),
                b = static_cast<int>((c >> 8) & 0xFF);
      if (std::max({r, g, b}) - std::min({r, g, b}) > 80) ++n;
    }
  return n;
}

// A machine of its own whose spooler holds the test chart the print command printed into it
// (the program's print when no image is named).
class DesktopViewer : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string missing = kq::testkit::ScreenMissing(); !missing.empty()) GTEST_SKIP() << missing;
    const auto printed = kq::testkit::RunProgram(KQ_KQPRINT_PROGRAM, {}, {rootVariable_, "PATH=/usr/bin:/bin"}, 60000);
    ASSERT_EQ(printed.status, 0) << printed.err;
  }
  // A copy of the printed file in the folder (made when missing), by this name.
  std::filesystem::path CopyOfThePrint(const std::filesystem::path& folder, const std::string& name) const {
    std::filesystem::create_directories(folder);
    std::filesystem::path copy = folder / name;
    std::filesystem::copy_file(root_.path() / "spooler" / "output" / "Test chart.qdv6e", copy);
    return copy;
  }

  kq::testkit::TempHostRoot root_;
  const std::string rootVariable_ = "KQ_HOST_ROOT=" + root_.path().string();
};

TEST_F(DesktopViewer, OpensAPrintedFileChosenInTheChooserAndSwitchesItsPreviewToTheWhiteLayer) {
  kq::testkit::Screen screen(1280, 1024);
  ASSERT_TRUE(screen.ok()) << screen.error();
  kq::testkit::ScreenProgram viewer(screen, KQ_JOBPEEK_PROGRAM, {}, {rootVariable_});
  // Without a file the viewer asks for one.
  const unsigned long chooser = screen.WaitWindow("Open");
  ASSERT_NE(chooser, 0u) << "the file chooser did not show";
  ASSERT_TRUE(screen.WaitPainted(chooser));
  screen.SaveScreenshot("viewer-file-chooser");
  screen.Focus(chooser);  // its name box has the keyboard
  const kq::testkit::PngPicture empty = screen.Capture(screen.Place(chooser));
  screen.Type(kPrinted);
  ASSERT_GT(screen.WaitChange(screen.Place(chooser), empty).width, 0) << "the typed name did not show";
  screen.Key("Return");

  // The viewer's caption is the file it shows.
  const unsigned long window = screen.WaitWindow(kPrinted);
  ASSERT_NE(window, 0u) << "the viewer did not open the printed file";
  EXPECT_TRUE(screen.WaitNoWindow("Open"));
  ASSERT_TRUE(screen.WaitPainted(window));
  const kq::testkit::ScreenRect place = screen.Place(window);
  // The view's two check boxes, "White Data" left of "Polytint Data", below the preview, and the
  // preview in colour above them (drawn once the file is read: waited for).
  auto opened = [](const kq::testkit::PngPicture& now) {
    const auto boxes = ViewBoxes(now);
    return boxes.size() == 2 && CountColourful(now, {0, 0, now.width, boxes[0].y - 20}) > 200;
  };
  const kq::testkit::PngPicture before = screen.WaitFor(place, opened);
  screen.SaveScreenshot("viewer-opened");
  ASSERT_GT(before.width, 0) << "the view's check boxes or its preview in colour do not show";
  const kq::testkit::ScreenRect white = ViewBoxes(before)[0];
  const kq::testkit::ScreenRect preview{0, 40, place.width, white.y - 60};  // below the caption bar

  screen.Click(place.x + white.CenterX(), place.y + white.CenterY());
  // The preview shows the white layer (greys where the chart's colours were), and the box its
  // check (drawn one after the other: waited for until both show).
  auto switched = [&](const kq::testkit::PngPicture& now) {
    return CountColourful(now, preview) < 20 && kq::testkit::CountDifferent(before, now, white) > 10;
  };
  const kq::testkit::PngPicture after = screen.WaitFor(place, switched);
  ASSERT_GT(after.width, 0) << "the preview did not switch to the white layer, or the box shows no check";
  screen.SaveScreenshot("viewer-white-layer");
}

TEST_F(DesktopViewer, OpensPrintFilesNamedByLinuxPathsInTheMachineAndInTheUsersOwnFolders) {
  namespace fs = std::filesystem;
  // A copy mailed to the operator, in a folder of theirs outside any machine.
  const TempHome temp;
  ASSERT_FALSE(temp.path().empty());
  const fs::path mailed = CopyOfThePrint(temp.path() / "Downloads", "mailed chart.qdv6e");

  kq::testkit::Screen screen(1280, 1024);
  ASSERT_TRUE(screen.ok()) << screen.error();
  // Started in the machine's spooler folder with a path relative to it, then from elsewhere
  // with the copy's absolute path: each caption is the name the viewer opened.
  const fs::path before = fs::current_path();
  const struct {
    fs::path folder;
    std::string argument;
    std::string caption;
  } rows[] = {
      {root_.path() / "spooler", "output/Test chart.qdv6e", kPrinted},
      {before, mailed.string(), kq::host::WideToUtf8(kq::host::WindowsPathOf(mailed))},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.argument);
    fs::current_path(row.folder);
    kq::testkit::ScreenProgram viewer(screen, KQ_JOBPEEK_PROGRAM, {row.argument}, {rootVariable_});
    fs::current_path(before);
    const unsigned long window = screen.WaitWindow(row.caption);
    ASSERT_NE(window, 0u) << "the viewer did not open " << row.caption;
    ASSERT_TRUE(screen.WaitPainted(window));
    const kq::testkit::ScreenRect place = screen.Place(window);
    const kq::testkit::PngPicture shown = screen.WaitFor(place, [](const kq::testkit::PngPicture& now) {
      const auto boxes = kq::testkit::FindEmptyBoxes(now);
      return boxes.size() == 2 && CountColourful(now, {0, 0, now.width, boxes[0].y - 20}) > 200;
    });
    screen.SaveScreenshot(row.folder == before ? "viewer-mailed-file" : "viewer-relative-path");
    ASSERT_GT(shown.width, 0) << "the preview of the file does not show";
    screen.AskToClose(window);
    EXPECT_EQ(viewer.Wait(), 0);
  }
}

TEST_F(DesktopViewer, ABackgroundColourPickedInTheColourDialogShowsBehindThePreview) {
  kq::testkit::Screen screen(1280, 1024);
  ASSERT_TRUE(screen.ok()) << screen.error();
  kq::testkit::ScreenProgram viewer(screen, KQ_JOBPEEK_PROGRAM, {kPrinted}, {rootVariable_});
  const unsigned long window = screen.WaitWindow(kPrinted);
  ASSERT_NE(window, 0u) << "the viewer did not open the printed file";
  const kq::testkit::ScreenRect place = screen.Place(window);
  auto opened = [](const kq::testkit::PngPicture& now) { return ViewBoxes(now).size() == 2; };
  const kq::testkit::PngPicture before = screen.WaitFor(place, opened);
  ASSERT_GT(before.width, 0) << "the view's check boxes do not show";
  // "Change..." is the button below the "White Data" box, right of the background's sample.
  const kq::testkit::ScreenRect white = ViewBoxes(before)[0];
  const auto buttons = kq::testkit::FindButtons(before, {white.x - 160, white.y + 14, 160, 40});
  ASSERT_FALSE(buttons.empty()) << "no Change... button below the White Data box";
  const kq::testkit::ScreenRect change = buttons.back();
  screen.Click(place.x + change.CenterX(), place.y + change.CenterY());

  const unsigned long dialog = screen.WaitWindow("Color");
  ASSERT_NE(dialog, 0u) << "Change... opened no colour dialog";
  ASSERT_TRUE(screen.WaitPainted(dialog));
  screen.Focus(dialog);
  // The viewer opens it whole: the value fields take the colour, each reached by its label's letter.
  constexpr std::uint32_t kChosen = 0x28C85A;  // red 40, green 200, blue 90
  for (auto [letter, value] : {std::pair<const char*, const char*>{"r", "40"}, {"g", "200"}, {"u", "90"}}) {
    screen.Key(letter, {"Alt_L"});
    screen.Type(value);
  }
  // The dialog's sample shows the colour typed.
  ASSERT_TRUE(screen.WaitColour(screen.Place(dialog), kChosen)) << "the dialog's sample does not show the colour";
  screen.SaveScreenshot("viewer-colour-dialog");
  screen.Key("Return");  // OK
  EXPECT_TRUE(screen.WaitNoWindow("Color"));
  // The preview's background (most of the preview, round the small chart) is the colour now.
  const kq::testkit::PngPicture after = screen.WaitFor(
      place, [&](const kq::testkit::PngPicture& now) { return kq::testkit::CountColour(now, kChosen) > 100000; });
  screen.SaveScreenshot("viewer-background-chosen");
  EXPECT_GT(after.width, 0) << "the preview's background did not take the colour chosen";
}

// The viewer worked by the keyboard alone: the file typed into the Open dialog; Enter on the
// first button of the window (Details), which has the focus; the details list stepped by the
// arrows and closed by Escape, the keyboard back in the viewer at the button it left; Tab twice
// (Send to Printer, Browse...) and Enter opening the Open dialog again, Escape cancelling it;
// Tab on to Close and Enter ending the viewer.
TEST_F(DesktopViewer, IsWorkedByTheKeyboardAlone) {
  using kq::testkit::PngPicture;
  kq::testkit::Screen screen(1280, 1024);
  ASSERT_TRUE(screen.ok()) << screen.error();
  kq::testkit::ScreenProgram viewer(screen, KQ_JOBPEEK_PROGRAM, {}, {rootVariable_});
  const unsigned long chooser = screen.WaitWindow("Open");
  ASSERT_NE(chooser, 0u) << "the file chooser did not show";
  ASSERT_TRUE(screen.WaitPainted(chooser));
  screen.Focus(chooser);  // the one time the test gives the keyboard: no window had it before
  const PngPicture empty = screen.Capture(screen.Place(chooser));
  screen.Type(kPrinted);
  ASSERT_GT(screen.WaitChange(screen.Place(chooser), empty).width, 0) << "the typed name did not show";
  screen.Key("Return");
  const unsigned long window = screen.WaitWindow(kPrinted);
  ASSERT_NE(window, 0u) << "the viewer did not open the printed file";
  ASSERT_TRUE(screen.WaitNoWindow("Open"));
  const kq::testkit::ScreenRect place = screen.Place(window);
  ASSERT_GT(screen.WaitFor(place, [](const PngPicture& p) { return ViewBoxes(p).size() == 2; }).width, 0)
      << "the view does not show";

  screen.Key("Return");  // Details...
  const unsigned long details = screen.WaitWindow("Details");
  ASSERT_NE(details, 0u) << "Enter on the focused Details button opened nothing";
  ASSERT_TRUE(screen.WaitPainted(details));
  const kq::testkit::ScreenRect list = screen.Place(details);
  const kq::testkit::ScreenRect whole{0, 0, list.width, list.height};
  screen.Key("Down");
  const PngPicture first = screen.WaitFor(
      list, [&](const PngPicture& p) { return kq::testkit::BoundsOfColour(p, kSelection, whole).width > 0; });
  ASSERT_GT(first.width, 0) << "Down selected no row of the details";
  const int firstRow = kq::testkit::BoundsOfColour(first, kSelection, whole).y;
  screen.Key("Down");
  ASSERT_GT(
      screen
          .WaitFor(list,
                   [&](const PngPicture& p) { return kq::testkit::BoundsOfColour(p, kSelection, whole).y > firstRow; })
          .width,
      0)
      << "Down did not move the selection a row down";
  screen.SaveScreenshot("viewer-keys-details");
  screen.Key("Escape");
  ASSERT_TRUE(screen.WaitNoWindow("Details")) << "Escape did not close the details";

  screen.Key("Tab");  // Send to Printer
  screen.Key("Tab");  // Browse...
  screen.Key("Return");
  const unsigned long again = screen.WaitWindow("Open");
  ASSERT_NE(again, 0u) << "Tab, Tab and Enter did not press Browse...";
  ASSERT_TRUE(screen.WaitPainted(again));
  screen.SaveScreenshot("viewer-keys-browse");
  screen.Key("Escape");
  ASSERT_TRUE(screen.WaitNoWindow("Open")) << "Escape did not cancel the Open dialog";
  EXPECT_NE(screen.WaitWindow(kPrinted, 2000), 0u) << "cancelling the Open dialog changed the file shown";

  screen.Key("Tab");  // Close (Escape leaves the viewer open, whichever control has the focus)
  screen.Key("Return");
  EXPECT_TRUE(screen.WaitNoWindow(kPrinted)) << "Tab and Enter did not press Close";
  EXPECT_NE(viewer.Wait(), -1);
}

// The Open dialog walked by the mouse out of the machine: "Home" among the places on its left,
// a folder of the user's there chosen and opened, then the print file in it.
TEST_F(DesktopViewer, OpensAPrintFileTheMouseFindsInAFolderOfTheUsersHome) {
  namespace fs = std::filesystem;
  using kq::testkit::PngPicture;
  const TempHome temp;
  ASSERT_FALSE(temp.path().empty());
  const fs::path& home = temp.path();
  const fs::path mailed = CopyOfThePrint(home / "Prints", "mailed.qdv6e");
  // The user's own folders, as a person's desktop has them (the viewer inherits them).
  ::setenv("HOME", home.c_str(), 1);
  ::unsetenv("XDG_CONFIG_HOME");
  ::unsetenv("KQ_USER_FOLDERS");

  kq::testkit::Screen screen(1280, 1024);
  ASSERT_TRUE(screen.ok()) << screen.error();
  kq::testkit::ScreenProgram viewer(screen, KQ_JOBPEEK_PROGRAM, {}, {rootVariable_});
  ChooserOnScreen chooser = FindChooser(screen, "Open");
  ASSERT_GT(chooser.place.width, 0) << "the file chooser did not show";
  ASSERT_GT(chooser.places.width, 0) << "the chooser shows no places";
  ASSERT_GT(chooser.list.width, 0);
  ASSERT_TRUE(ClickHome(screen, chooser)) << "Home did not take the chooser to the home folder";
  screen.SaveScreenshot("viewer-open-home");
  // "[Prints]" chosen and entered with Enter, then "mailed.qdv6e" in it chosen and opened.
  SelectSecondRow(screen, chooser);
  ASSERT_TRUE(EnterSelectedFolder(screen, chooser)) << "Open did not enter the folder";
  screen.SaveScreenshot("viewer-open-prints");
  SelectSecondRow(screen, chooser);
  screen.Key("Return");
  const std::string caption = kq::host::WideToUtf8(kq::host::WindowsPathOf(mailed));
  const unsigned long window = screen.WaitWindow(caption);
  ASSERT_NE(window, 0u) << "the viewer did not open " << caption;
  EXPECT_TRUE(screen.WaitNoWindow("Open"));
  ASSERT_TRUE(screen.WaitPainted(window));
  const PngPicture shown = screen.WaitFor(screen.Place(window), [](const PngPicture& p) {
    const auto boxes = kq::testkit::FindEmptyBoxes(p);
    return boxes.size() == 2 && CountColourful(p, {0, 0, p.width, boxes[0].y - 20}) > 200;
  });
  screen.SaveScreenshot("viewer-opened-from-home");
  ASSERT_GT(shown.width, 0) << "the preview of the file does not show";
  screen.AskToClose(window);
  EXPECT_EQ(viewer.Wait(), 0);
}

}  // namespace
}  // namespace desktop_test
