// The firmware updater's demonstration on the desktop, worked from the keyboard as its user
// works it: the update file's path typed on the first page, Enter for Next on every page once
// Next is offered, the space bar for the check box that the update page waits for, and Enter for
// Finish on the last page (where Cancel is no longer offered), which ends the program. With a
// printer the emulator plays, the pointer shows the wait cursor while the printer page's Next
// asks the printer for its model, and the arrow again once it has answered. An update file kept
// in a folder of the user's, outside the machine, dropped on the first page, is the one it takes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "../../flashkit/tests/printer_fixture.h"
#include "desktop_kit.h"
#include "testkit/hostroot.h"
#include "testkit/model_printer.h"
#include "testkit/program.h"
#include "testkit/screen.h"
#include "testkit/update_file.h"
#include "testkit/usb_device.h"

namespace desktop_test {
namespace {

constexpr const char* kSheet = "KQV-6 Update";

TEST(DesktopFlashkit, TheDemonstrationIsWorkedThroughToItsLastPage) {
  if (std::string missing = kq::testkit::ScreenMissing(); !missing.empty()) GTEST_SKIP() << missing;
  kq::testkit::TempHostRoot root;
  root.WriteFile("Firmware/KQV6PT.vwf", kq::testkit::MakeUpdateFile(UpdateSpec()));
  kq::testkit::Screen screen(1280, 1024);
  ASSERT_TRUE(screen.ok()) << screen.error();
  kq::testkit::ScreenProgram flashkit(screen, KQ_FLASHKIT_PROGRAM, {"-demo"}, {"KQ_HOST_ROOT=" + root.path().string()});
  // Each page is ready for Enter once its Next button is enabled.
  WizardPages pages(screen, kSheet, "flashkit-demo-stuck");
  ASSERT_TRUE(pages.Shown()) << "the wizard did not show";
  ASSERT_TRUE(pages.ToThePartsPage("C:\\Firmware\\KQV6PT.vwf"));
  screen.Key("Return");
  // Next waits for the user's word that the printer restarted: the check box has the focus.
  ASSERT_TRUE(pages.Next("the update page", false));
  EXPECT_FALSE(pages.Enabled(pages.Page(), 1)) << "Next is offered before the restart is confirmed";
  screen.SaveScreenshot("flashkit-demo-updating");
  screen.Key("space");
  ASSERT_TRUE(pages.WaitNextEnabled()) << "the check box did not enable Next";
  screen.Key("Return");
  ASSERT_TRUE(pages.Next("the last page", true));
  // The last page: Finish, and nothing to cancel any more.
  EXPECT_FALSE(pages.Enabled(pages.Page(), 2)) << "Cancel is still offered";
  screen.SaveScreenshot("flashkit-demo-last-page");
  // Enter is Finish there: the wizard, and with it the program, ends.
  screen.Key("Return");
  EXPECT_EQ(flashkit.Wait(), 0);
  EXPECT_TRUE(screen.WaitNoWindow(kSheet));
}

TEST(DesktopFlashkit, TakesAnUpdateFileDroppedFromAFolderOutsideTheMachine) {
  if (std::string missing = kq::testkit::ScreenMissing(); !missing.empty()) GTEST_SKIP() << missing;
  namespace fs = std::filesystem;
  kq::testkit::TempHostRoot root;
  const TempHome home;
  ASSERT_FALSE(home.path().empty());
  const fs::path downloads = home.path() / "Downloads";
  fs::create_directories(downloads);
  const fs::path file = downloads / "KQV6PT.vwf";
  {
    const std::string bytes = kq::testkit::MakeUpdateFile(UpdateSpec());
    std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  kq::testkit::Screen screen(1280, 1024);
  ASSERT_TRUE(screen.ok()) << screen.error();
  kq::testkit::ScreenProgram flashkit(screen, KQ_FLASHKIT_PROGRAM, {"-demo"}, {"KQ_HOST_ROOT=" + root.path().string()});
  const unsigned long sheet = screen.WaitWindow(kSheet);
  ASSERT_NE(sheet, 0u) << "the wizard did not show";
  ASSERT_TRUE(screen.WaitPainted(sheet));
  const kq::testkit::ScreenRect place = screen.Place(sheet);
  const kq::testkit::PngPicture first = screen.Capture(place);
  ASSERT_TRUE(screen.DropFiles(sheet, place.CenterX(), place.CenterY(), {file})) << "the wizard did not take the drop";
  // The file's name shows in the path box; Next reads the file and goes on to the welcome page.
  const kq::testkit::PngPicture named = screen.WaitChange(place, first);
  ASSERT_GT(named.width, 0) << "the dropped file's name did not show";
  screen.SaveScreenshot("flashkit-dropped-file");
  screen.Focus(sheet);
  screen.Key("Return");
  const kq::testkit::PngPicture next =
      screen.WaitFor(place, [&](const auto& now) { return kq::testkit::CountDifferent(now, named) > 5000; });
  screen.SaveScreenshot("flashkit-dropped-file-taken");
  ASSERT_GT(next.width, 0) << "the wizard did not take the dropped update file";
  for (const std::string& title : screen.Titles()) EXPECT_NE(title, "KQV-6 Update Error") << title;
  screen.AskToClose(sheet);
}

TEST(DesktopFlashkit, ThePrinterPageShowsTheWaitCursorWhileThePrinterAnswers) {
  if (std::string missing = kq::testkit::ScreenMissing(); !missing.empty()) GTEST_SKIP() << missing;
  kq::testkit::TempHostRoot root;
  root.WriteFile("Firmware/KQV6PT.vwf", kq::testkit::MakeUpdateFile(UpdateSpec()));
  // The printer: every part one step older than the update file's main part; its identifiers
  // (the model the updater checks) held back until the test has seen the cursor.
  const std::string address = "127.0.0.73";
  ASSERT_TRUE(AddNetworkQueue(address, flashkit_test::kQueue));
  kq::testkit::PrinterEmulator printer(address);
  printer.SetDeviceId("MFG:Veltrin;CMD:QDV;MDL:KQV600 PLVM;CLS:PRINTER;");
  printer.Answer(27, 4, flashkit_test::FirmwareVersionPayload(flashkit_test::AllParts(0x04010A2A)));
  HeldReply identifiers;  // let go before the printer goes, so that its thread ends
  printer.AnswerWith(108, [&identifiers](const kq::testkit::wire::Item&) {
    identifiers.WaitForRelease();
    return std::vector<kq::testkit::wire::Item>{{60, flashkit_test::IdentifiersPayload(flashkit_test::kExpectedModel)}};
  });

  kq::testkit::Screen screen(1280, 1024);
  ASSERT_TRUE(screen.ok()) << screen.error();
  const kq::testkit::PngPicture arrow = screen.DesktopCursor("left_ptr"), wait = screen.DesktopCursor("watch");
  ASSERT_GT(wait.width, 0) << "the server's cursors cannot be read";
  kq::testkit::ScreenProgram flashkit(screen, KQ_FLASHKIT_PROGRAM, {}, {"KQ_HOST_ROOT=" + root.path().string()});
  WizardPages pages(screen, kSheet, "flashkit-cursor-stuck");
  ASSERT_TRUE(pages.Shown()) << "the wizard did not show";
  const kq::testkit::ScreenRect place = pages.Place();
  screen.Type("C:\\Firmware\\KQV6PT.vwf");
  screen.Key("Return");
  ASSERT_TRUE(pages.Next("the welcome page", false));
  screen.Key("Return");
  ASSERT_TRUE(pages.Next("the printer page", false));
  // The pointer rests on the page; Next asks the printer, which has not answered yet.
  screen.MoveMouse(place.x + 10, place.y + 40);  // below the caption bar
  ASSERT_TRUE(screen.WaitCursor(arrow)) << "no arrow over the page";
  screen.Key("Return");
  EXPECT_TRUE(screen.WaitCursor(wait)) << "no wait cursor while the printer is asked";
  screen.SaveScreenshot("flashkit-printer-asked");
  identifiers.Release();
  ASSERT_TRUE(pages.Next("the page of the parts to update", false));
  EXPECT_TRUE(screen.WaitCursor(arrow)) << "the wait cursor stayed after the printer answered";
  screen.SaveScreenshot("flashkit-printer-answered");
}

// The update itself, against the printer the emulator plays as this model (its parts one step
// older than the file's main part): the file's path typed, Enter for Next on every page, the space
// bar for the restart's check box, and Enter for Finish on the last page, which says the firmware
// is updated and ends the program. The printer got the main part, with the file's main version.

// The item codes of each update request (one with item 26) the printer got, and the payloads of
// its items 26.
struct Updates {
  std::vector<std::vector<std::uint16_t>> codes;
  std::vector<kq::testkit::wire::Bytes> images;
};
Updates UpdatesOf(const kq::testkit::PrinterEmulator& printer) {
  Updates u;
  for (const auto& r : printer.Requests()) {
    if (!r.request) continue;
    std::vector<std::uint16_t> codes;
    for (const auto& item : r.request->items) {
      codes.push_back(item.code);
      if (item.code == 26) u.images.push_back(item.payload);
    }
    if (std::find(codes.begin(), codes.end(), 26) != codes.end()) u.codes.push_back(codes);
  }
  return u;
}

// One update request: item 22, then the main part's image (type 1, flag 0, the size, the file's
// main version 4.01.0a2b).
void ExpectTheMainPart(const kq::testkit::PrinterEmulator& printer) {
  const Updates u = UpdatesOf(printer);
  EXPECT_EQ(u.codes, (std::vector<std::vector<std::uint16_t>>{{22, 26}}));
  ASSERT_EQ(u.images.size(), 1u);
  const kq::testkit::wire::Bytes& image = u.images[0];
  ASSERT_GE(image.size(), 16u);
  EXPECT_EQ(kq::testkit::wire::Bytes(image.begin(), image.begin() + 4), (kq::testkit::wire::Bytes{1, 0, 0, 0}));
  EXPECT_EQ(kq::testkit::wire::Bytes(image.begin() + 8, image.begin() + 12),
            (kq::testkit::wire::Bytes{0x04, 0x01, 0x0A, 0x2B}));
  EXPECT_EQ(kq::testkit::wire::ReadBe32(image.data() + 4) + 16, image.size());
}

// From the update page on: the space bar for the restart's check box, Enter, and Finish on the
// last page, which ends the program.
void FinishTheUpdate(kq::testkit::Screen& screen, WizardPages& pages, kq::testkit::ScreenProgram& flashkit) {
  screen.Key("space");
  ASSERT_TRUE(pages.WaitNextEnabled()) << "the check box did not enable Next";
  screen.Key("Return");  // the versions are read again
  ASSERT_TRUE(pages.Next("the last page", true));
  EXPECT_FALSE(pages.Enabled(pages.Page(), 2)) << "Cancel is still offered";
  screen.SaveScreenshot("flashkit-update-last-page");
  screen.Key("Return");  // Finish
  EXPECT_EQ(flashkit.Wait(), 0);
  EXPECT_TRUE(screen.WaitNoWindow(kSheet));
}

// The update walked on the machine the environment names, against its one printer.
void UpdateToTheFinish(const kq::testkit::PrinterEmulator& printer, const std::vector<std::string>& environment) {
  kq::testkit::Screen screen(1280, 1024);
  ASSERT_TRUE(screen.ok()) << screen.error();
  kq::testkit::ScreenProgram flashkit(screen, KQ_FLASHKIT_PROGRAM, {}, environment);
  WizardPages pages(screen, kSheet, "flashkit-update-stuck");
  ASSERT_TRUE(pages.Shown()) << "the wizard did not show";
  // Next on the printer page reads the printer's model and versions.
  ASSERT_TRUE(pages.ToThePartsPage("C:\\Firmware\\KQV6PT.vwf"));
  screen.Key("Return");  // the parts are sent
  ASSERT_TRUE(pages.Next("the update page", false));
  FinishTheUpdate(screen, pages, flashkit);
  ExpectTheMainPart(printer);
}

TEST(DesktopFlashkit, TheUpdateGoesToItsFinishAgainstThePrinter) {
  if (std::string missing = kq::testkit::ScreenMissing(); !missing.empty()) GTEST_SKIP() << missing;
  kq::testkit::TempHostRoot root;
  root.WriteFile("Firmware/KQV6PT.vwf", kq::testkit::MakeUpdateFile(UpdateSpec()));
  const std::string address = "127.0.0.186";
  ASSERT_TRUE(AddNetworkQueue(address, flashkit_test::kQueue));
  kq::testkit::PrinterEmulator printer(address);
  printer.SetDeviceId("MFG:Veltrin;CMD:QDV;MDL:KQV600 PLVM;CLS:PRINTER;");
  kq::testkit::ModelPrinter model(printer);
  UpdateToTheFinish(printer, {"KQ_HOST_ROOT=" + root.path().string()});
}

// The same update of a printer of the kernel's usblp driver (its sysfs tree and a device file
// the test's printer serves), added with "usb": every part goes down its device file.
TEST(DesktopFlashkit, TheUpdateGoesToItsFinishAgainstThePrinterOnTheUsbCable) {
  if (std::string missing = kq::testkit::ScreenMissing(); !missing.empty()) GTEST_SKIP() << missing;
  kq::testkit::TempHostRoot root;
  root.WriteFile("Firmware/KQV6PT.vwf", kq::testkit::MakeUpdateFile(UpdateSpec()));
  kq::testkit::PrinterEmulator printer("127.0.0.1", 0, 0, -1);
  kq::testkit::ModelPrinter model(printer);
  kq::testkit::KernelUsbPrinter cable(printer, root.KernelTree());
  const auto [machine, added] = AddUsbPrinter(root);
  ASSERT_EQ(added.status, 0) << added.err;
  UpdateToTheFinish(printer, machine);
  EXPECT_FALSE(cable.Jobs().empty()) << "the update did not come down the cable";
}

}  // namespace
}  // namespace desktop_test
