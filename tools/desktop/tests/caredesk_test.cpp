// The maintenance tool on the desktop with printers the emulator plays, worked with the mouse and
// the keyboard as its operator works it: the second printer chosen in the list that the printer
// box drops down, the procedure menu scrolled by its scroll bar's thumb to the white-circulation
// schedule, that procedure's radio button clicked, Next, six start times typed with the
// enhanced circulation ticked beside the first, Next; the printer chosen received the schedule,
// the other printer nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "desktop_kit.h"
#include "platform/host.h"
#include "platform/spooler.h"
#include "testkit/emulator.h"
#include "testkit/emulator_service.h"
#include "testkit/hostroot.h"
#include "testkit/model_printer.h"
#include "testkit/printer_settings.h"
#include "testkit/program.h"
#include "testkit/screen.h"
#include "testkit/usb_device.h"

namespace desktop_test {
namespace {

using kq::testkit::BoundsOfColour;
using kq::testkit::PngPicture;
using kq::testkit::ScreenRect;

constexpr const char* kSheet = "KQV-6 Polytint PLVM Maintenance";

kq::testkit::wire::Bytes Result0() { return kq::testkit::wire::Bytes(16, 0); }

// A printer of this model on the network: the emulator at the address behind a queue of that
// name, answering the requests of the tool's procedures.
struct NetworkPrinter {
  NetworkPrinter(const std::string& address, const std::u16string& queue) : emulator(address) {
    emulator.SetDeviceId("MFG:Veltrin;CMD:QDV;MDL:KQV600 PLVM;CLS:PRINTER;");
    settings = std::make_unique<kq::testkit::PrinterSettings>(emulator);
    eeprom.Attach(emulator);
    for (auto [request, reply] : {std::pair<std::uint16_t, std::uint16_t>{48, 34},
                                  {116, 97},
                                  {63, 35},
                                  {62, 35},
                                  {157, 103},
                                  {109, 61},
                                  {114, 62},
                                  {49, 52},
                                  {50, 88}})
      emulator.Answer(request, reply, Result0());
    EXPECT_TRUE(AddNetworkQueue(address, queue));
  }
  // The payloads of the schedule items (130) the printer received.
  std::vector<kq::testkit::wire::Bytes> Schedules() const { return RequestItems(emulator, 130); }
  kq::testkit::PrinterEmulator emulator;
  std::unique_ptr<kq::testkit::PrinterSettings> settings;
  kq::testkit::EepromState eeprom;
};

TEST(DesktopCaredesk, TheWhiteCirculationScheduleGoesToThePrinterChosenInTheList) {
  if (std::string missing = kq::testkit::ScreenMissing(); !missing.empty()) GTEST_SKIP() << missing;
  kq::testkit::TempHostRoot root;
  NetworkPrinter first("127.0.0.71", u"KQV-6 Polytint PLVM");
  NetworkPrinter second("127.0.0.72", u"KQV-6 Polytint PLVM (back room)");
  kq::testkit::Screen screen(1280, 1024);
  ASSERT_TRUE(screen.ok()) << screen.error();
  kq::testkit::ScreenProgram caredesk(screen, KQ_CAREDESK_PROGRAM, {}, {"KQ_HOST_ROOT=" + root.path().string()});
  const unsigned long sheet = screen.WaitWindow(kSheet);
  ASSERT_NE(sheet, 0u) << "the tool did not show";
  const ScreenRect place = screen.Place(sheet);
  const ScreenRect all{0, 0, place.width, place.height};
  screen.Focus(sheet);
  auto at = [&](const ScreenRect& r) { return std::pair{place.x + r.CenterX(), place.y + r.CenterY()}; };

  // The printer box has the focus: its printer shows selected.
  PngPicture now =
      screen.WaitFor(place, [&](const PngPicture& p) { return BoundsOfColour(p, kSelection, all).width > 0; });
  ASSERT_GT(now.width, 0) << "the printer box does not show its printer";
  const ScreenRect box = BoundsOfColour(now, kSelection, all);
  screen.SaveScreenshot("caredesk-started");

  // A click opens its list below it; the second printer is the row under the first.
  auto [bx, by] = at(box);
  screen.Click(bx, by);
  const ScreenRect below{place.x, place.y + Bottom(box) + 2, place.width, 200};
  PngPicture screenNow = screen.WaitFor(below, [&](const PngPicture& p) {
    return BoundsOfColour(p, kSelection, {0, 0, p.width, p.height}).width > 0;
  });
  ASSERT_GT(screenNow.width, 0) << "the printer box's list did not drop down";
  const ScreenRect row = BoundsOfColour(screenNow, kSelection, {0, 0, screenNow.width, screenNow.height});
  screen.SaveScreenshot("caredesk-printer-list");
  screen.Click(below.x + row.CenterX(), below.y + row.CenterY() + row.height);
  // The list closes and the box shows the other printer.
  now = screen.WaitFor(place, [&](const PngPicture& p) {
    return BoundsOfColour(p, kSelection, {0, Bottom(box) + 2, p.width, p.height}).width == 0 &&
           kq::testkit::CountDifferent(p, now, box) > 20;
  });
  ASSERT_GT(now.width, 0) << "the second printer was not chosen";
  screen.SaveScreenshot("caredesk-printer-chosen");

  // The menu's scroll bar: its thumb, at the top, dragged past the bar's end.
  const ScreenRect track = FindTrack(now, {0, Bottom(box), place.width, place.height - Bottom(box)});
  ASSERT_GT(track.width, 0) << "the procedure menu shows no scroll bar";
  const PngPicture menuTop = now;
  // The menu: left of its bar, from under the printer box down to the bar's end.
  const ScreenRect menu{0, Bottom(box) + 2, track.x, Bottom(track) + 20 - (Bottom(box) + 2)};
  screen.Press(place.x + track.CenterX(), place.y + track.y - 6);
  screen.MoveMouse(place.x + track.CenterX(), place.y + Bottom(track) + 40);
  screen.MoveMouse(place.x + track.CenterX(), place.y + Bottom(track) + 120);
  screen.Release(place.x + track.CenterX(), place.y + Bottom(track) + 120);
  // Drawn anew in steps as its contents move: waited for until the radio buttons show again.
  now = screen.WaitFor(place, [&](const PngPicture& p) {
    return kq::testkit::CountDifferent(p, menuTop, menu) > 3000 && kq::testkit::FindRadioButtons(p, menu).size() >= 4;
  });
  ASSERT_GT(now.width, 0) << "the menu did not scroll to its end";
  screen.SaveScreenshot("caredesk-menu-scrolled");

  // At the menu's end its last four procedures show: the white-circulation schedule, the
  // humidification schedule, the IP address and the log data.
  std::vector<kq::testkit::RadioButton> radios = kq::testkit::FindRadioButtons(now, menu);
  std::sort(radios.begin(), radios.end(), [](const auto& a, const auto& b) { return a.place.y < b.place.y; });
  ASSERT_GE(radios.size(), 4u) << "the menu's radio buttons do not show";
  const ScreenRect circulation = radios[radios.size() - 4].place;
  auto [cx, cy] = at(circulation);
  screen.Click(cx, cy);
  now = screen.WaitFor(place, [&](const PngPicture& p) {
    for (const auto& r : kq::testkit::FindRadioButtons(p, circulation))
      if (r.checked) return true;
    return false;
  });
  ASSERT_GT(now.width, 0) << "the white-circulation schedule was not chosen";
  screen.SaveScreenshot("caredesk-circulation-chosen");

  // Next: the procedure's first page, whose "set the schedule" is ticked; Next again: the times.
  const ScreenRect buttonRow{0, place.height - 45, place.width, 45};
  // A page is there once it differs from the one before and shows its radio buttons; where the
  // page offers Next at once, once Next shows enabled too (the page draws before its wizard
  // buttons are set, and a Return pressed on a disabled Next is lost, as for a person).
  auto nextPage = [&](const char* what, std::size_t radios, bool offersNext) {
    const PngPicture before = now;
    now = screen.WaitFor(place, [&](const PngPicture& p) {
      const auto buttons = kq::testkit::FindButtons(p, buttonRow);
      return kq::testkit::CountDifferent(p, before) > 5000 && buttons.size() == 3 &&
             kq::testkit::FindRadioButtons(p, all).size() == radios &&
             (!offersNext || kq::testkit::ShowsBlackText(p, buttons[1]));
    });
    if (now.width > 0) return true;
    ADD_FAILURE() << what << " did not follow";
    screen.SaveScreenshot("caredesk-stuck");
    return false;
  };
  screen.Key("Return");
  ASSERT_TRUE(nextPage("the procedure's first page", 2, true));  // set the schedule, or cancel it
  screen.SaveScreenshot("caredesk-circulation-first");
  screen.Key("Return");
  ASSERT_TRUE(nextPage("the times page", 8, false));  // one beside each of the eight boxes
  screen.SaveScreenshot("caredesk-circulation-times");

  // The first box's radio button (the enhanced circulation) and, right of it, the box itself.
  std::vector<kq::testkit::RadioButton> beside = kq::testkit::FindRadioButtons(now, all);
  ASSERT_EQ(beside.size(), 8u) << "the eight boxes' radio buttons do not show";
  const ScreenRect enhanced = beside.front().place;  // [1], top left
  // The box right of a radio button: from the first white pixel right of it.
  auto boxRightOf = [&](const ScreenRect& radio) {
    int x = radio.x + radio.width;
    while (x < place.width && (now.Rgba(x, radio.CenterY()) >> 8) != 0xFFFFFF) ++x;
    return x;
  };
  const int boxX = boxRightOf(enhanced);
  ASSERT_LT(boxX, place.width) << "no box right of the first radio button";
  // [6]: the second of the right column, whose box takes the sixth time.
  std::vector<ScreenRect> right;
  for (const auto& r : beside)
    if (r.place.x > enhanced.x + 40) right.push_back(r.place);
  std::sort(right.begin(), right.end(), [](const ScreenRect& a, const ScreenRect& b) { return a.y < b.y; });
  ASSERT_EQ(right.size(), 4u) << "the right column's radio buttons do not show";
  const ScreenRect sixth{boxRightOf(right[1]) + 2, right[1].y - 2, 50, right[1].height + 4};
  ASSERT_FALSE(kq::testkit::ShowsBlackText(now, sixth)) << "the sixth box is not empty, or not where it was looked for";
  screen.Click(place.x + boxX + 10, place.y + enhanced.CenterY());
  // Six start times four hours apart, each box left with Tab for the next; the last one shown
  // before the pointer goes on, as a person sees what they typed.
  const PngPicture empty = now;
  for (const char* time : {"0000", "0400", "0800", "1200", "1600", "2000"}) {
    screen.Type(time);
    screen.Key("Tab");
  }
  ASSERT_GT(screen.WaitFor(place, [&](const PngPicture& p) { return kq::testkit::ShowsBlackText(p, sixth); }).width, 0)
      << "the sixth time does not show";
  auto [ex, ey] = at(enhanced);
  screen.Click(ex, ey);
  now = screen.WaitFor(place, [&](const PngPicture& p) {
    const auto buttons = kq::testkit::FindButtons(p, buttonRow);
    for (const auto& r : kq::testkit::FindRadioButtons(p, enhanced))
      if (r.checked && buttons.size() == 3 && kq::testkit::ShowsBlackText(p, buttons[1])) return true;
    return false;
  });
  ASSERT_GT(now.width, 0) << "the times or the enhanced circulation did not take, or Next is not offered";
  EXPECT_GT(kq::testkit::CountDifferent(now, empty), 300) << "the typed times do not show";
  screen.SaveScreenshot("caredesk-circulation-typed");

  // Next sends the printer's clock and the schedule, and a message box says it is set.
  screen.Key("Return");
  ASSERT_TRUE(screen
                  .WaitFor(ScreenRect{},
                           [&](const PngPicture&) {
                             const auto titles = screen.Titles();
                             return std::count(titles.begin(), titles.end(), std::string(kSheet)) == 2;
                           })
                  .width > 0)
      << "no message box followed the schedule";
  screen.SaveScreenshot("caredesk-circulation-sent");
  const std::vector<std::uint8_t> schedule = {0x06, 0, 0,    0,      // six starts
                                              0x02, 0, 0x00, 0x00,   // 00:00, the enhanced circulation
                                              0x01, 0, 0x04, 0x00,   // 04:00
                                              0x01, 0, 0x08, 0x00,   // 08:00
                                              0x01, 0, 0x0C, 0x00,   // 12:00
                                              0x01, 0, 0x10, 0x00,   // 16:00
                                              0x01, 0, 0x14, 0x00};  // 20:00
  EXPECT_EQ(second.Schedules(), std::vector<kq::testkit::wire::Bytes>{schedule});
  EXPECT_TRUE(first.Schedules().empty()) << "the printer not chosen got a schedule";

  // The box's OK returns to the main page: the procedure menu with its scroll bar again.
  screen.Key("Return");
  now = screen.WaitFor(place, [&](const PngPicture& p) {
    return FindTrack(p, {0, Bottom(box), place.width, place.height - Bottom(box)}).width > 0 &&
           kq::testkit::FindRadioButtons(p, menu).size() >= 4;
  });
  EXPECT_GT(now.width, 0) << "the main page did not come back after the box's OK";
  screen.SaveScreenshot("caredesk-main-again");
}

// The operator's own printer: added by its address with the print command, then found by the
// maintenance tool started as its operator starts it (no demonstration, no emulator of its own),
// which talks to it once a procedure asks: the first procedure's head selection, Next, reads the
// head's V-rating from the printer.
TEST(DesktopCaredesk, APrinterAddedByItsAddressIsTheOneTheToolMaintains) {
  if (std::string missing = kq::testkit::ScreenMissing(); !missing.empty()) GTEST_SKIP() << missing;
  kq::testkit::TempHostRoot root;
  kq::testkit::PrinterEmulator emulator("127.0.0.207");
  emulator.SetDeviceId("MFG:Veltrin;CMD:QDV;MDL:KQV600 PLVM;CLS:PRINTER;");
  kq::testkit::ModelPrinter model(emulator);
  const std::string rootVariable = "KQ_HOST_ROOT=" + root.path().string();
  const auto added = kq::testkit::RunProgram(KQ_KQPRINT_PROGRAM, {"--add-printer", "127.0.0.207"},
                                             {rootVariable, "PATH=/usr/bin:/bin"}, 60000);
  ASSERT_EQ(added.status, 0) << added.err;
  EXPECT_NE(added.out.find("KQV-6 Polytint PLVM (127.0.0.207)"), std::string::npos) << added.out;
  EXPECT_TRUE(emulator.Requests().empty()) << "adding the printer talked to it";
  MaintainTheMachinesPrinter(emulator, {rootVariable}, "caredesk-added-printer");
}

// A printer of the kernel's usblp driver (a sysfs tree and a device file the test's printer
// serves): added by "usb", maintained through its device file.
TEST(DesktopCaredesk, APrinterOnTheUsbCableIsTheOneTheToolMaintains) {
  if (std::string missing = kq::testkit::ScreenMissing(); !missing.empty()) GTEST_SKIP() << missing;
  kq::testkit::TempHostRoot root;
  kq::testkit::PrinterEmulator emulator("127.0.0.1", 0, 0, -1);
  kq::testkit::ModelPrinter model(emulator);
  kq::testkit::KernelUsbPrinter cable(emulator, root.KernelTree());
  const auto [machine, added] = AddUsbPrinter(root);
  ASSERT_EQ(added.status, 0) << added.err;
  EXPECT_NE(added.out.find("Added the printer on the USB cable: the queue \"Veltrin KQV-6 Polytint PLVM (USB001)\""),
            std::string::npos)
      << added.out;
  EXPECT_TRUE(emulator.Requests().empty()) << "adding the printer talked to it";
  MaintainTheMachinesPrinter(emulator, machine, "caredesk-usb-printer");
  EXPECT_FALSE(cable.Jobs().empty()) << "the requests did not come down the cable";
}

}  // namespace
}  // namespace desktop_test

namespace desktop_test {
namespace {

// The tool's main page worked by the keyboard alone: Tab goes from the printer box over Search
// into the procedure menu at its checked procedure, Down checks the next one, Enter presses
// Next (the procedure's first page replaces the menu), Alt+B goes back, Escape ends the tool.
TEST(DesktopCaredesk, TheMainPageIsWorkedByTheKeyboardAlone) {
  if (std::string missing = kq::testkit::ScreenMissing(); !missing.empty()) GTEST_SKIP() << missing;
  kq::testkit::TempHostRoot root;
  kq::testkit::Screen screen(1280, 1024);
  ASSERT_TRUE(screen.ok()) << screen.error();
  kq::testkit::ScreenProgram caredesk(screen, KQ_CAREDESK_PROGRAM, {"-demo"}, {"KQ_HOST_ROOT=" + root.path().string()});
  const unsigned long sheet = screen.WaitWindow(kSheet);
  ASSERT_NE(sheet, 0u) << "the tool did not show";
  const ScreenRect place = screen.Place(sheet);
  const ScreenRect all{0, 0, place.width, place.height};
  screen.Focus(sheet);
  // The menu's radio buttons, and which of them is checked (-1: none shows).
  auto checked = [&](const PngPicture& p) {
    const auto radios = kq::testkit::FindRadioButtons(p, all);
    for (std::size_t i = 0; i < radios.size(); ++i)
      if (radios[i].checked) return static_cast<int>(i);
    return -1;
  };
  PngPicture menu = screen.WaitFor(place, [&](const PngPicture& p) { return checked(p) == 0; });
  ASSERT_GT(menu.width, 0) << "the menu does not show its first procedure checked";
  screen.SaveScreenshot("caredesk-keys-menu");

  screen.Key("Tab");  // Search
  screen.Key("Tab");  // the menu, at its checked procedure
  screen.Key("Down");
  PngPicture moved = screen.WaitFor(place, [&](const PngPicture& p) { return checked(p) == 1; });
  screen.SaveScreenshot("caredesk-keys-down");
  ASSERT_GT(moved.width, 0) << "Down did not check the second procedure";

  screen.Key("Return");  // Next
  PngPicture page = screen.WaitFor(place, [&](const PngPicture& p) { return checked(p) == -1; });
  screen.SaveScreenshot("caredesk-keys-next");
  ASSERT_GT(page.width, 0) << "Enter did not go on to the procedure's page";

  screen.Key("b", {"Alt_L"});  // < Back
  PngPicture back = screen.WaitFor(place, [&](const PngPicture& p) { return checked(p) == 1; });
  ASSERT_GT(back.width, 0) << "Alt+B did not go back to the menu with the procedure chosen";

  screen.Key("Escape");  // Cancel: the tool ends
  EXPECT_TRUE(screen.WaitNoWindow(kSheet));
  EXPECT_NE(caredesk.Wait(), -1);
}

}  // namespace
}  // namespace desktop_test
