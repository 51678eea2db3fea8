// What the tests of the programs on the desktop share: a user's home folder of their own, a
// network printer's queue, the items a printer received, a reply held back, the maintenance
// tool's colours and scroll-bar track, and the update wizard's file and pages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "testkit/emulator.h"
#include "testkit/hostroot.h"
#include "testkit/program.h"
#include "testkit/screen.h"
#include "testkit/update_file.h"

namespace desktop_test {

// A home folder of a user of their own, in the temporary folder; removed with all it holds at
// the end. Its path is empty when it could not be made.
class TempHome {
 public:
  TempHome();
  ~TempHome();
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A queue of the model's driver on a standard TCP/IP port to the printer at the address (the
// port named "IP_" and the address); false when the spooler refused either.
bool AddNetworkQueue(const std::string& address, const std::u16string& queue,
                     std::vector<std::u16string> fullAccess = {u"admin"});

// The operator's "--add-printer usb" on the machine `root`, whose kernel tree holds a printer on
// the USB cable: `machine` is the variables that name that machine to a program, `added` what the
// print command did.
struct UsbPrinterAdded {
  std::vector<std::string> machine;
  kq::testkit::ProgramResult added;
};
UsbPrinterAdded AddUsbPrinter(const kq::testkit::TempHostRoot& root);

// The payloads of the request items with this code the printer received, in the order they came.
std::vector<kq::testkit::wire::Bytes> RequestItems(const kq::testkit::PrinterEmulator& printer, std::uint16_t code);

// The reply to a request held back until the test lets it go (or the test ends).
class HeldReply {
 public:
  HeldReply() : released_(release_.get_future().share()) {}
  ~HeldReply() { Release(); }
  HeldReply(const HeldReply&) = delete;
  HeldReply& operator=(const HeldReply&) = delete;
  void Release() {
    if (!done_) release_.set_value();
    done_ = true;
  }
  void WaitForRelease() const { released_.wait(); }

 private:
  std::promise<void> release_;
  std::shared_future<void> released_;
  bool done_ = false;
};

// ---- The maintenance tool ----
constexpr std::uint32_t kSelection = 0x3399FF;  // the selected item's highlight
constexpr std::uint32_t kTrack = 0xC8C8C8;      // a scroll bar's track

inline int Bottom(const kq::testkit::ScreenRect& r) { return r.y + r.height; }

// A scroll bar's track: the columns where its colour runs at least 40 pixels down (text has the
// colour in single pixels only); the run of the middle column.
kq::testkit::ScreenRect FindTrack(const kq::testkit::PngPicture& p, kq::testkit::ScreenRect area);

// caredesk started on the machine (the environment names it), without -demo and without the
// emulator: its printer box shows the machine's printer, selected; the first procedure's first
// pages (Next, Next) reach that printer, which the tool did not talk to before a procedure asked.
// The screenshots are named after shots.
void MaintainTheMachinesPrinter(kq::testkit::PrinterEmulator& emulator, const std::vector<std::string>& environment,
                                const std::string& shots);

// ---- The firmware updater ----

// An update file of every part, the main part at version 4.01.0a2b, the others at 1.02.0003.
kq::testkit::UpdateFileSpec UpdateSpec();

// The update wizard's pages as its Next button turns them. Its buttons, Back, Next (Finish on
// the last page) and Cancel, lie along the bottom of the sheet.
class WizardPages {
 public:
  // Waits for the wizard's sheet of this title, painted, and gives it the focus. stuckShot names
  // the screenshot saved when a page does not follow.
  WizardPages(kq::testkit::Screen& screen, const char* title, std::string stuckShot);
  bool Shown() const { return sheet_ != 0; }
  unsigned long Sheet() const { return sheet_; }
  const kq::testkit::ScreenRect& Place() const { return place_; }
  std::optional<kq::testkit::ScreenRect> Button(const kq::testkit::PngPicture& now, std::size_t i) const;
  // Button i shows its text in black.
  bool Enabled(const kq::testkit::PngPicture& now, std::size_t i) const;
  // Waits for the next page: new when most of the sheet is drawn anew (the pressed button alone
  // is not), and, when nextEnabled, once its Next button is enabled (some pages enable it a
  // moment later). False, with a failure naming what did not follow, when it does not come.
  bool Next(const char* what, bool nextEnabled);
  // Waits until Next is enabled on the page.
  bool WaitNextEnabled();
  // Types the update file's path on the first page, then Enter on it and on the two pages after
  // it (each once its Next is enabled), up to the page of the parts to update.
  bool ToThePartsPage(const std::string& path);
  // The page as last seen, or seen now.
  const kq::testkit::PngPicture& Page() const { return page_; }
  const kq::testkit::PngPicture& Capture();

 private:
  kq::testkit::Screen& screen_;
  unsigned long sheet_ = 0;
  kq::testkit::ScreenRect place_;
  kq::testkit::ScreenRect buttonRow_;
  std::string stuckShot_;
  kq::testkit::PngPicture page_;
};

}  // namespace desktop_test
