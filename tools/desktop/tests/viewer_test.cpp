// The viewer on the desktop, as its user works it: started without a file it asks for one in the
// file chooser, which takes the printed file's path typed at the keyboard; the viewer then shows
// that file, and a click on "White Data" switches its preview to the white layer.
#include <gtest/gtest.h>

#include <string>

#include "testkit/hostroot.h"
#include "testkit/program.h"
#include "testkit/screen.h"

namespace desktop_test {
namespace {

constexpr const char* kPrinted = "C:\\spooler\\output\\job-1.prn";  // the print command's first job

TEST(DesktopViewer, OpensAPrintedFileChosenInTheChooserAndSwitchesItsPreviewToTheWhiteLayer) {
  if (std::string missing = kq::testkit::ScreenMissing(); !missing.empty()) GTEST_SKIP() << missing;
  kq::testkit::TempHostRoot root;
  const std::string rootVariable = "KQ_HOST_ROOT=" + root.path().string();
  const auto printed = kq::testkit::RunProgram(KQ_KQPRINT_PROGRAM, {}, {rootVariable, "PATH=/usr/bin:/bin"}, 60000);
  ASSERT_EQ(printed.status, 0) << printed.err;

  kq::testkit::Screen screen(1280, 1024);
  ASSERT_TRUE(screen.ok()) << screen.error();
  kq::testkit::ScreenProgram viewer(screen, KQ_JOBPEEK_PROGRAM, {}, {rootVariable});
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
  // The view's two check boxes, "White Data" left of "Polytint Data", below the preview (drawn
  // once the file is read: waited for).
  kq::testkit::PngPicture before = screen.Capture(place);
  std::vector<kq::testkit::ScreenRect> boxes = kq::testkit::FindEmptyBoxes(before);
  while (boxes.size() != 2 && before.width > 0) {
    before = screen.WaitChange(place, before, 5000);
    boxes = kq::testkit::FindEmptyBoxes(before);
  }
  screen.SaveScreenshot("viewer-opened");
  ASSERT_EQ(boxes.size(), 2u) << "the view's check boxes are not where a person finds them";
  const kq::testkit::ScreenRect white = boxes[0];

  screen.Click(place.x + white.CenterX(), place.y + white.CenterY());
  // The preview above the check boxes changes to the white layer, and the box shows its check
  // (drawn one after the other: waited for until both show).
  const kq::testkit::ScreenRect preview{0, 0, place.width, white.y - 20};
  auto switched = [&](const kq::testkit::PngPicture& now) {
    return kq::testkit::CountDifferent(before, now, preview) >= 500 &&
           kq::testkit::CountDifferent(before, now, white) > 10;
  };
  kq::testkit::PngPicture after = before;
  while (after.width > 0 && !switched(after)) after = screen.WaitChange(place, after);
  ASSERT_GT(after.width, 0) << "the preview did not change, or the box shows no check";
  screen.SaveScreenshot("viewer-white-layer");
}

}  // namespace
}  // namespace desktop_test
