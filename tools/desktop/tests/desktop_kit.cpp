/*
 * Drives wizard-style windows on a test screen by reading their pixels: each step clicks or
 * presses a key, then waits for a picture that shows the effect. Around that sit helpers which add
 * printers, collect what an emulated printer received and build an update file's description.
 * Button rows are searched in the bottom 45 pixels of a window, and the middle of three buttons is
 * taken as Next. Rectangles found in a picture are relative to the window, so its screen position
 * is added before a click. A wait that fails gives a picture of width 0, which callers test before
 * going on.
 */
#include "desktop_kit.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>
#include <utility>

#include "platform/host.h"
#include "platform/spooler.h"

namespace desktop_test {

namespace fs = std::filesystem;

TempHome::TempHome() {
  std::string tmpl = (fs::temp_directory_path() / "kqhome-XXXXXX").string();
  // mkdtemp replaces the X's in place, so tmpl holds the real name afterwards. On failure path_
  // stays empty, which the destructor checks.
  if (::mkdtemp(tmpl.data())) path_ = tmpl;
}

TempHome::~TempHome() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  if (!path_.empty()) fs::remove_all(path_, ec);
}

namespace {

using kq::testkit::PngPicture;
using kq::testkit::ScreenRect;

// caredesk's main page: its button row along the bottom of the sheet, Next the middle one.
struct MainPage {
  ScreenRect place;
  ScreenRect row;
  bool NextOffered(const PngPicture& p) const {
    const auto buttons = kq::testkit::FindButtons(p, row);
    // The count comes first because it guards buttons[1]; a half-drawn row counts as not offered.
    return buttons.size() == 3 && kq::testkit::ShowsBlackText(p, buttons[1]);
  }
};

// Next on the page shown now; the next page once most of the sheet is drawn anew (width 0 when
// it does not follow).
PngPicture PressNext(kq::testkit::Screen& screen, const MainPage& page, const PngPicture& now) {
  // Indexed without a check: the caller must pass a picture in which the row's three buttons were
  // already found, as both calls do after NextOffered held.
  const ScreenRect next = kq::testkit::FindButtons(now, page.row)[1];
  screen.Click(page.place.x + next.CenterX(), page.place.y + next.CenterY());
  return screen.WaitFor(page.place, [&](const PngPicture& p) {
    return kq::testkit::CountDifferent(p, now) > 3000 && kq::testkit::FindButtons(p, page.row).size() == 3;
  });
}

// Next (the first procedure is chosen), then Next on its head selection, which asks the printer.
void TurnToTheFirstRequest(kq::testkit::Screen& screen, const MainPage& page,
                           const kq::testkit::PrinterEmulator& emulator, PngPicture now, const std::string& shots) {
  now = PressNext(screen, page, now);
  ASSERT_GT(now.width, 0) << "the head selection did not follow";
  // Must stand between the two presses, since the second one makes the tool ask the printer.
  EXPECT_TRUE(emulator.Requests().empty()) << "the tool talked to the printer before a procedure asked";
  now = screen.WaitFor(page.place, [&](const PngPicture& p) { return page.NextOffered(p); });
  ASSERT_GT(now.width, 0) << "Next is not offered on the head selection";
  now = PressNext(screen, page, now);
  ASSERT_GT(now.width, 0) << "the head's serial number and V-rating did not follow";
  screen.SaveScreenshot(shots + "-procedure");
  // Waits before front() is read below, because the request may arrive later than the page is
  // drawn.
  ASSERT_TRUE(emulator.WaitForRequests(1)) << "the tool sent the printer nothing";
  EXPECT_TRUE(emulator.Requests().front().request.has_value()) << "not a request of the printer's protocol";
}

}  // namespace

// caredesk on the machine, without -demo and without the emulator: its printer box shows the
// printer the machine has, selected, and the first procedure's first pages (Next, Next) reach
// that printer, which the tool did not talk to before a procedure asked.
void MaintainTheMachinesPrinter(kq::testkit::PrinterEmulator& emulator, const std::vector<std::string>& environment,
                                const std::string& shots) {
  kq::testkit::Screen screen(1280, 1024);
  ASSERT_TRUE(screen.ok()) << screen.error();
  kq::testkit::ScreenProgram caredesk(screen, KQ_CAREDESK_PROGRAM, {}, environment);
  const unsigned long sheet = screen.WaitWindow("KQV-6 Polytint PLVM Maintenance");
  ASSERT_NE(sheet, 0u) << "the tool did not show";
  MainPage page;
  page.place = screen.Place(sheet);
  page.row = {0, page.place.height - 45, page.place.width, 45};
  const ScreenRect all{0, 0, page.place.width, page.place.height};
  screen.Focus(sheet);
  // The printer box shows the printer, selected, and Next is offered.
  PngPicture now = screen.WaitFor(page.place, [&](const PngPicture& p) {
    return kq::testkit::BoundsOfColour(p, kSelection, all).width > 0 && page.NextOffered(p);
  });
  // Saved before the assertion so that a failed start leaves a picture too.
  screen.SaveScreenshot(shots);
  ASSERT_GT(now.width, 0) << "the main page does not show the machine's printer";
  TurnToTheFirstRequest(screen, page, emulator, now, shots);
}

bool AddNetworkQueue(const std::string& address, const std::u16string& queue, std::vector<std::u16string> fullAccess) {
  const std::u16string host = kq::host::Utf8ToWide(address);
  const std::u16string port = u"IP_" + host;
  return kq::spooler::AddPort({.name = port, .kind = kq::spooler::PortKind::StandardTcpIp, .hostAddress = host}) &&
         kq::spooler::AddQueue({.name = queue,
                                .driver = u"Veltrin KQV-6 Polytint PLVM",
                                .port = port,
                                .fullAccess = std::move(fullAccess)});
}

UsbPrinterAdded AddUsbPrinter(const kq::testkit::TempHostRoot& root) {
  UsbPrinterAdded result;
  result.machine = {"KQ_HOST_ROOT=" + root.path().string(), "KQ_USB_SYSROOT=" + root.KernelTree().string()};
  std::vector<std::string> environment = result.machine;
  // PATH goes only into the copy for the print command; result.machine keeps the two variables
  // that a program started later needs to find the same printer.
  environment.push_back("PATH=/usr/bin:/bin");
  result.added = kq::testkit::RunProgram(KQ_KQPRINT_PROGRAM, {"--add-printer", "usb"}, environment, 60000);
  return result;
}

// Payloads keep the order of arrival, repeats included; entries without a decoded request are
// skipped.
std::vector<kq::testkit::wire::Bytes> RequestItems(const kq::testkit::PrinterEmulator& printer, std::uint16_t code) {
  std::vector<kq::testkit::wire::Bytes> out;
  for (const auto& r : printer.Requests())
    if (r.request)
      for (const auto& item : r.request->items)
        if (item.code == code) out.push_back(item.payload);
  return out;
}

// Finds each column's longest unbroken vertical run of the track colour and keeps columns where it
// reaches 40 pixels, so small specks of that colour don't count. Returns an empty rectangle when
// none qualifies.
kq::testkit::ScreenRect FindTrack(const kq::testkit::PngPicture& p, kq::testkit::ScreenRect area) {
  std::vector<std::pair<int, std::pair<int, int>>> columns;  // x, (top, length)
  for (int x = std::max(0, area.x); x < std::min(p.width, area.x + area.width); ++x) {
    int best = 0, bestTop = 0, run = 0;
    for (int y = std::max(0, area.y); y < std::min(p.height, area.y + area.height); ++y) {
      run = (p.Rgba(x, y) >> 8) == kTrack ? run + 1 : 0;
      if (run > best) {
        best = run;
        // A run of 20 ending at y = 59 starts at 59 - 20 + 1 = 40. Of equal runs the upper one
        // stays.
        bestTop = y - run + 1;
      }
    }
    if (best >= 40) columns.push_back({x, {bestTop, best}});
  }
  if (columns.empty()) return {};
  // Top and height come from the middle column, the width from the outermost ones: columns 300 to
  // 315 give width 16 and the height of column 308.
  const auto& middle = columns[columns.size() / 2];
  return kq::testkit::ScreenRect{columns.front().first, middle.second.first,
                                 columns.back().first - columns.front().first + 1, middle.second.second};
}

kq::testkit::UpdateFileSpec UpdateSpec() {
  kq::testkit::UpdateFileSpec spec;
  const char* images[] = {"MAIN", "ACT", "MSG01", "TEST-PRINT", "HEAD", "LCD-PANEL"};
  // Needs a name in images for every part; the first part's version is then replaced by its own.
  for (std::size_t p = 0; p < spec.parts.size(); ++p) spec.parts[p] = {0x01020003, images[p]};
  spec.parts[0].version = 0x04010A2B;
  return spec;
}

WizardPages::WizardPages(kq::testkit::Screen& screen, const char* title, std::string stuckShot)
    : screen_(screen), sheet_(screen.WaitWindow(title)), stuckShot_(std::move(stuckShot)) {
  if (!sheet_ || !screen.WaitPainted(sheet_)) {
    // A zero sheet_ marks a window that did not show or paint; the rest is not set up.
    sheet_ = 0;
    return;
  }
  place_ = screen.Place(sheet_);
  buttonRow_ = {0, place_.height - 45, place_.width, 45};
  screen.Focus(sheet_);
  // The picture the first Next compares against.
  page_ = screen.Capture(place_);
}

// i runs from 0 to 2, with 1 for Next; empty unless exactly three buttons are found.
std::optional<kq::testkit::ScreenRect> WizardPages::Button(const kq::testkit::PngPicture& now, std::size_t i) const {
  const auto buttons = kq::testkit::FindButtons(now, buttonRow_);
  return buttons.size() == 3 ? std::optional(buttons[i]) : std::nullopt;
}

bool WizardPages::Enabled(const kq::testkit::PngPicture& now, std::size_t i) const {
  const auto b = Button(now, i);
  return b && kq::testkit::ShowsBlackText(now, *b);
}

// Presses nothing itself: the caller sends the key first, while page_ still holds the picture from
// before it. With nextEnabled it also waits for Next's black text, as a Return on a disabled Next
// is lost.
bool WizardPages::Next(const char* what, bool nextEnabled) {
  const kq::testkit::PngPicture before = page_;
  page_ = screen_.WaitFor(place_, [&](const kq::testkit::PngPicture& now) {
    return kq::testkit::CountDifferent(now, before) > 5000 && (!nextEnabled || Enabled(now, 1));
  });
  if (page_.width > 0) return true;
  ADD_FAILURE() << what << " did not follow";
  screen_.SaveScreenshot(stuckShot_);
  return false;
}

// Records no test failure; the caller has to judge the result.
bool WizardPages::WaitNextEnabled() {
  page_ = screen_.WaitFor(place_, [&](const kq::testkit::PngPicture& now) { return Enabled(now, 1); });
  return page_.width > 0;
}

bool WizardPages::ToThePartsPage(const std::string& path) {
  screen_.Type(path);
  if (screen_.WaitChange(place_, page_).width == 0) {
    ADD_FAILURE() << "the typed path did not show";
    return false;
  }
  // Takes the typed path into page_, so that the first Next below measures only the page turn.
  Capture();
  for (const char* page : {"the welcome page", "the printer page", "the page of the parts to update"}) {
    screen_.Key("Return");
    if (!Next(page, true)) return false;
  }
  return true;
}

// The reference is to page_ itself, so the next wait or capture changes what it shows.
const kq::testkit::PngPicture& WizardPages::Capture() {
  page_ = screen_.Capture(place_);
  return page_;
}

}  // namespace desktop_test
