// The maintenance tool's procedures on the desktop, each taken to its last page against the
// printer the emulator plays as this model (testkit/model_printer.h), worked with the mouse and
// the keyboard: the procedure chosen in the menu (scrolled by its scroll bar where it is not in
// view), the check boxes and radio buttons clicked, values picked in the lists and typed, and
// Next clicked or pressed by Enter. Each test then checks the bytes the printer received against
// the values the procedure sends for what was chosen.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop_kit.h"
#include "platform/host.h"
#include "platform/spooler.h"
#include "testkit/emulator.h"
#include "testkit/hostroot.h"
#include "testkit/model_printer.h"
#include "testkit/screen.h"

namespace desktop_test {
namespace {

using kq::testkit::PngPicture;
using kq::testkit::ScreenRect;
using Bytes = kq::testkit::wire::Bytes;

constexpr const char* kSheet = "KQV-6 Polytint PLVM Maintenance";

// The procedures in the menu's order.
enum Procedure {
  kHeadReplacement = 0,
  kColorHeads = 1,
  kFiring = 2,
  kSameColorHeads = 3,
  kPlatenRolling = 4,
  kWhiteColorAlignment = 5,
  kNozzleCheckTime = 6,
  kCirculation = 7,
  kHumidification = 8,
  kIpAddress = 9,
  kLogRetrieval = 10,
};
constexpr int kProcedures = 11;

// A printer of this model on the network behind the queue "KQV-6 Polytint PLVM", as the
// installer sets it up (the user who installed it may administer it, so check patterns go out).
struct ModelNetworkPrinter {
  explicit ModelNetworkPrinter(const std::string& address) : emulator(address), model(emulator) {
    emulator.SetDeviceId("MFG:Veltrin;CMD:QDV;MDL:KQV600 PLVM;CLS:PRINTER;");
    emulator.AcceptPrintJobs(9100);
    EXPECT_TRUE(AddNetworkQueue(address, u"KQV-6 Polytint PLVM", {u"admin", kq::spooler::CurrentUser()}));
  }
  // The payloads of the request items with this code, in the order they came.
  std::vector<Bytes> Items(std::uint16_t code) const { return RequestItems(emulator, code); }
  // The codes of the request items in the order they came.
  std::vector<std::uint16_t> Codes() const {
    std::vector<std::uint16_t> out;
    for (const auto& r : emulator.Requests())
      if (r.request)
        for (const auto& item : r.request->items) out.push_back(item.code);
    return out;
  }
  // Whether print job i carries this job name.
  bool JobNamed(std::size_t i, const std::string& name) const {
    const auto jobs = emulator.PrintJobs();
    if (i >= jobs.size()) return false;
    return std::search(jobs[i].begin(), jobs[i].end(), name.begin(), name.end()) != jobs[i].end();
  }
  kq::testkit::PrinterEmulator emulator;
  kq::testkit::ModelPrinter model;
};

// The tool on a screen of its own with the model's printer at `address`.
class CaredeskProcedure : public ::testing::Test {
 protected:
  void Start(const std::string& address) {
    printer_ = std::make_unique<ModelNetworkPrinter>(address);
    screen_ = std::make_unique<kq::testkit::Screen>(1280, 1024);
    ASSERT_TRUE(screen_->ok()) << screen_->error();
    program_ =
        std::make_unique<kq::testkit::ScreenProgram>(*screen_, KQ_CAREDESK_PROGRAM, std::vector<std::string>{},
                                                     std::vector<std::string>{"KQ_HOST_ROOT=" + root_.path().string()});
    sheet_ = screen_->WaitWindow(kSheet);
    ASSERT_NE(sheet_, 0u) << "the tool did not show";
    place_ = screen_->Place(sheet_);
    screen_->Focus(sheet_);
    all_ = {0, 0, place_.width, place_.height};
    buttonRow_ = {0, place_.height - 45, place_.width, 45};
    // The main page is ready once its printer shows selected and Next is offered.
    now_ = screen_->WaitFor(place_, [&](const PngPicture& p) {
      const auto buttons = kq::testkit::FindButtons(p, buttonRow_);
      return kq::testkit::BoundsOfColour(p, kSelection, all_).width > 0 && buttons.size() == 3 &&
             kq::testkit::ShowsBlackText(p, buttons[1]);
    });
    ASSERT_GT(now_.width, 0) << "the main page does not show its printer";
    box_ = kq::testkit::BoundsOfColour(now_, kSelection, all_);
  }

  kq::testkit::Screen& screen() { return *screen_; }
  ModelNetworkPrinter& printer() { return *printer_; }

  void Click(const ScreenRect& r) { screen_->Click(place_.x + r.CenterX(), place_.y + r.CenterY()); }
  void Shot(const std::string& name) { screen_->SaveScreenshot(name); }

  // The procedure's radio button in the menu, clicked: the first five show at the menu's top;
  // the last ones show once the scroll bar's thumb is dragged to the bar's end; the one between
  // is found from how far a drag half-way moved the menu.
  bool ChooseProcedure(int procedure) {
    const ScreenRect track = FindTrack(now_, {0, Bottom(box_), place_.width, place_.height - Bottom(box_)});
    if (track.width == 0) return Fail("the procedure menu shows no scroll bar");
    const ScreenRect menu{0, Bottom(box_) + 2, track.x, Bottom(track) + 20 - (Bottom(box_) + 2)};
    auto radios = [&](const PngPicture& p) {
      auto found = kq::testkit::FindRadioButtons(p, menu);
      std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.place.y < b.place.y; });
      return found;
    };
    const PngPicture top = now_;
    const auto atTop = radios(top);
    if (atTop.size() < 4) return Fail("the menu's radio buttons do not show");
    std::optional<ScreenRect> target;
    if (procedure < static_cast<int>(atTop.size()) && Bottom(atTop[procedure].place) < Bottom(menu) - 20) {
      target = atTop[procedure].place;
    } else {
      // The thumb dragged past the bar's end: the menu's last procedures show, the last at the
      // bottom (drawn anew in steps as it moves: taken once the last one shows there).
      const int x = place_.x + track.CenterX();
      const int drag = track.height + 120;
      screen_->Press(x, place_.y + track.y - 6);
      screen_->MoveMouse(x, place_.y + track.y - 6 + drag / 2);
      screen_->MoveMouse(x, place_.y + track.y - 6 + drag);
      screen_->Release(x, place_.y + track.y - 6 + drag);
      const int spacing = atTop[1].place.y - atTop[0].place.y;
      now_ = screen_->WaitFor(place_, [&](const PngPicture& p) {
        const auto shown = radios(p);
        return kq::testkit::CountDifferent(p, top, menu) > 3000 && shown.size() >= 4 &&
               Bottom(shown.back().place) > Bottom(menu) - 20 - spacing;
      });
      if (now_.width == 0) return Fail("the menu did not scroll to its end");
      // A known radio button followed as the menu moves: the last procedure's, at first.
      int refIndex = kProcedures - 1, refY = radios(now_).back().place.y;
      // One not in view above: the bar's up arrow, one line of the menu's text a click (less
      // than a procedure's spacing), until it shows.
      const ScreenRect end = FindTrack(now_, {0, Bottom(box_), place_.width, place_.height - Bottom(box_)});
      const ScreenRect menuOnScreen{place_.x + menu.x, place_.y + menu.y, menu.width, menu.height};
      while (refY - (refIndex - procedure) * spacing < end.y) {  // below the up arrow
        const PngPicture before = screen_->Capture(menuOnScreen);
        screen_->Click(x, place_.y + end.y - 8);
        if (screen_->WaitChange(menuOnScreen, before).width == 0) return Fail("the menu's up arrow did not scroll it");
        now_ = screen_->Capture(place_);
        // The followed one moved down by the step: the one just below where it was.
        auto below = [&](int y) {
          std::optional<int> found;
          for (const auto& r : radios(now_))
            if (r.place.y > y && r.place.y < y + spacing) found = r.place.y;
          return found;
        };
        std::optional<int> moved = below(refY);
        if (!moved) {  // gone past the bottom: the one above it is followed
          moved = below(refY - spacing);
          if (!moved) return Fail("the menu's radio buttons cannot be followed");
          --refIndex;
        }
        refY = *moved;
      }
      const int y = refY - (refIndex - procedure) * spacing;
      for (const auto& r : radios(now_)) {
        if (std::abs(r.place.y - y) <= 3) target = r.place;
      }
      if (!target) return Fail("the procedure does not show in the menu");
    }
    Click(*target);
    // Taken once the radio button shows checked and the printer's list has lost its highlight
    // with the keyboard focus: the first procedure is checked from the start, and the focus
    // leaving the list (some 3000 pixels) would otherwise pass for the next page after Next.
    const ScreenRect chosen = *target;
    now_ = screen_->WaitFor(place_, [&](const PngPicture& p) {
      if (kq::testkit::BoundsOfColour(p, kSelection, box_).width > 0) return false;
      for (const auto& r : kq::testkit::FindRadioButtons(p, chosen))
        if (r.checked) return true;
      return false;
    });
    if (now_.width == 0) return Fail("the procedure was not chosen");
    return ClickNext("the procedure's first page");
  }

  std::vector<ScreenRect> Buttons(const PngPicture& p) const { return kq::testkit::FindButtons(p, buttonRow_); }
  bool NextOffered(const PngPicture& p) const {
    const auto buttons = Buttons(p);
    return buttons.size() == 3 && kq::testkit::ShowsBlackText(p, buttons[1]);
  }

  // Waits for the page after `before`: drawn anew, with its three wizard buttons; `offersNext`:
  // once Next shows enabled (the page draws before its wizard buttons are set).
  bool WaitPage(const PngPicture& before, const std::string& what, bool offersNext) {
    now_ = screen_->WaitFor(place_, [&](const PngPicture& p) {
      return kq::testkit::CountDifferent(p, before) > 3000 && Buttons(p).size() == 3 && (!offersNext || NextOffered(p));
    });
    return now_.width > 0 || Fail(what + " did not follow");
  }

  // Waits until Next is offered on this page, then clicks it and waits for the page `what`.
  bool ClickNext(const std::string& what, bool offersNext = false) {
    now_ = screen_->WaitFor(place_, [&](const PngPicture& p) { return NextOffered(p); });
    if (now_.width == 0) return Fail("Next is not offered before " + what);
    const PngPicture before = now_;
    Click(Buttons(now_)[1]);
    return WaitPage(before, what, offersNext);
  }

  // Enter for Next: waits until Next is offered, presses Return, waits for the page `what`.
  bool EnterNext(const std::string& what, bool offersNext = false) {
    now_ = screen_->WaitFor(place_, [&](const PngPicture& p) { return NextOffered(p); });
    if (now_.width == 0) return Fail("Next is not offered before " + what);
    const PngPicture before = now_;
    screen_->Key("Return");
    return WaitPage(before, what, offersNext);
  }

  // Waits until the page's wizard buttons are set: they show all off first and are set a moment
  // later, so that a click that offers Next before then would be undone (Back is offered on every
  // page with a check box or radio button to click).
  bool Settle() {
    now_ = screen_->WaitFor(place_, [&](const PngPicture& p) {
      const auto buttons = Buttons(p);
      return buttons.size() == 3 && kq::testkit::ShowsBlackText(p, buttons[0]);
    });
    return now_.width > 0 || Fail("the page's buttons did not settle");
  }

  // Clicks the page's i-th empty check box (left to right, top to bottom) and waits for its tick.
  bool Tick(std::size_t i = 0) {
    if (!Settle()) return false;
    const auto boxes = kq::testkit::FindEmptyBoxes(now_);
    if (i >= boxes.size()) return Fail("the check box does not show");
    const PngPicture before = now_;
    Click(boxes[i]);
    now_ = screen_->WaitFor(place_,
                            [&](const PngPicture& p) { return kq::testkit::CountDifferent(p, before, boxes[i]) > 5; });
    return now_.width > 0 || Fail("the check box did not take the click");
  }

  // The page's radio buttons, top to bottom.
  std::vector<kq::testkit::RadioButton> Radios() const {
    auto found = kq::testkit::FindRadioButtons(now_, all_);
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
      return a.place.y != b.place.y ? a.place.y < b.place.y : a.place.x < b.place.x;
    });
    return found;
  }

  // Clicks the page's i-th radio button (top to bottom) and waits until it shows checked.
  bool Choose(std::size_t i) {
    if (!Settle()) return false;
    const auto radios = Radios();
    if (i >= radios.size()) return Fail("the radio button does not show");
    const ScreenRect r = radios[i].place;
    Click(r);
    now_ = screen_->WaitFor(place_, [&](const PngPicture& p) {
      for (const auto& found : kq::testkit::FindRadioButtons(p, r))
        if (found.checked) return true;
      return false;
    });
    return now_.width > 0 || Fail("the radio button did not take the click");
  }

  // The result page: Yes, then Next (by Enter when `enter`), to the page `what`.
  bool ConfirmResult(const std::string& what, bool enter = false) {
    if (!Choose(0)) return false;
    return enter ? EnterNext(what) : ClickNext(what);
  }
  // The last result page: Yes, then Next (by Enter when `enter`); the completion's message box
  // answered, the main page again.
  bool ConfirmLastResult(const std::string& message, bool enter = false) {
    if (!Choose(0)) return false;
    now_ = screen_->WaitFor(place_, [&](const PngPicture& p) { return NextOffered(p); });
    if (now_.width == 0) return Fail("Next is not offered after Yes");
    if (enter)
      screen_->Key("Return");
    else
      Click(Buttons(now_)[1]);
    return AnswerMessageBox(message) && WaitMainPage();
  }

  // Waits for a message box over the sheet, then answers it with Return and waits for it to go.
  bool AnswerMessageBox(const std::string& what) {
    auto boxes = [&] {
      const auto titles = screen_->Titles();
      return std::count(titles.begin(), titles.end(), std::string(kSheet));
    };
    if (screen_->WaitFor(ScreenRect{}, [&](const PngPicture&) { return boxes() == 2; }).width == 0)
      return Fail("no message box " + what);
    Shot(Name() + "-message");
    screen_->Key("Return");
    return screen_->WaitFor(ScreenRect{}, [&](const PngPicture&) { return boxes() == 1; }).width > 0 ||
           Fail("the message box " + what + " did not go");
  }

  // Waits for the main page: the procedure menu with its scroll bar.
  bool WaitMainPage() {
    now_ = screen_->WaitFor(place_, [&](const PngPicture& p) {
      return FindTrack(p, {0, Bottom(box_), place_.width, place_.height - Bottom(box_)}).width > 0 &&
             kq::testkit::FindRadioButtons(p, all_).size() >= 4 && NextOffered(p);
    });
    return now_.width > 0 || Fail("the main page did not come back");
  }

  // The list (combo box) whose face holds the point: opened by a click, the item `steps` rows
  // below the selected one clicked in the list that drops down.
  bool PickInList(const ScreenRect& face, int steps) {
    const PngPicture before = now_;
    Click(face);
    const ScreenRect below{0, Bottom(face), place_.width, place_.height - Bottom(face)};
    now_ = screen_->WaitFor(
        place_, [&](const PngPicture& p) { return kq::testkit::BoundsOfColour(p, kSelection, below).width > 0; });
    if (now_.width == 0) return Fail("the list did not drop down");
    const ScreenRect selected = kq::testkit::BoundsOfColour(now_, kSelection, below);
    const ScreenRect item{selected.x, selected.y + steps * selected.height, selected.width, selected.height};
    Click(item);
    now_ = screen_->WaitFor(place_, [&](const PngPicture& p) {
      return kq::testkit::BoundsOfColour(p, kSelection, below).width == 0 &&
             kq::testkit::CountDifferent(p, before, face) > 5;
    });
    return now_.width > 0 || Fail("the list did not take the choice");
  }

  // The list that has the focus: its selection field, highlighted.
  ScreenRect FocusedList() const { return kq::testkit::BoundsOfColour(now_, kSelection, all_); }

  // A key pressed in the list that has the focus; waits until its field shows another value.
  bool KeyInList(const char* key) {
    const ScreenRect face = FocusedList();
    if (face.width == 0) return Fail("no list has the focus");
    const PngPicture before = now_;
    screen_->Key(key);
    now_ =
        screen_->WaitFor(place_, [&](const PngPicture& p) { return kq::testkit::CountDifferent(p, before, face) > 5; });
    return now_.width > 0 || Fail(std::string("the list did not take ") + key);
  }

  bool Fail(const std::string& what) {
    ADD_FAILURE() << what;
    Shot(Name() + "-stuck");
    return false;
  }
  static std::string Name() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }

  kq::testkit::TempHostRoot root_;
  std::unique_ptr<ModelNetworkPrinter> printer_;
  std::unique_ptr<kq::testkit::Screen> screen_;
  std::unique_ptr<kq::testkit::ScreenProgram> program_;
  unsigned long sheet_ = 0;
  ScreenRect place_, all_, buttonRow_, box_;
  PngPicture now_;
};

// 16 bytes: the four values of a head-data item, each a big-endian u32.
Bytes Words(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
  Bytes out;
  for (std::uint32_t v : {a, b, c, d})
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
  return out;
}

TEST_F(CaredeskProcedure, ColorHeadsAdjustmentGoesToItsResultForBothPairs) {
  if (std::string missing = kq::testkit::ScreenMissing(); !missing.empty()) GTEST_SKIP() << missing;
  Start("127.0.0.189");
  ASSERT_TRUE(ChooseProcedure(kColorHeads));
  ASSERT_TRUE(Tick());  // the head replacement is done
  ASSERT_TRUE(ClickNext("the pair selection", true));
  for (int pair = 0; pair < 2; ++pair) {
    SCOPED_TRACE(pair == 0 ? "the colour pair" : "the PL/VM pair");
    ASSERT_TRUE(ClickNext("the send page", true));
    if (pair == 0) {
      ASSERT_TRUE(Tick());  // reset the existing settings (the PL/VM pair: not)
    }
    ASSERT_TRUE(ClickNext("the print page", true));
    ASSERT_TRUE(ClickNext("the value page", true));
    // The colour pair: +4, the last of the nine values the list drops down; the PL/VM pair: -1,
    // by the Up key in the list that has the focus.
    if (pair == 0) {
      ASSERT_TRUE(PickInList(FocusedList(), 4));
      Shot("caredesk-color-values");
    } else {
      ASSERT_TRUE(KeyInList("Up"));
    }
    ASSERT_TRUE(ClickNext("the reprint page", true));
    ASSERT_TRUE(ClickNext("the result page"));
    if (pair == 0) {
      ASSERT_TRUE(ConfirmResult("the pair selection", true));
    } else {
      ASSERT_TRUE(ConfirmLastResult("saying the adjustments are complete"));
    }
  }
  // The colour pair (selector 0) was reset, then got +4 and -4; the PL/VM pair (selector 2) -1
  // and +1.
  EXPECT_EQ(printer().Items(116),
            (std::vector<Bytes>{{0, 1, 0, 0, 0, 0, 0, 0}, {0, 0, 4, 0xFC, 0, 0, 0, 0}, {2, 0, 0xFF, 1, 0, 0, 0, 0}}));
  ASSERT_TRUE(printer().emulator.WaitForPrintJobs(2));
  EXPECT_TRUE(printer().JobNamed(0, "COLOR ADJUSTMENT_COLOR"));
  EXPECT_TRUE(printer().JobNamed(1, "COLOR ADJUSTMENT_PLVM"));
}

TEST_F(CaredeskProcedure, HeadReplacementSetsEveryHead) {
  if (std::string missing = kq::testkit::ScreenMissing(); !missing.empty()) GTEST_SKIP() << missing;
  Start("127.0.0.190");
  ASSERT_TRUE(ChooseProcedure(kHeadReplacement));
  // Each head in turn, as the page offers it: the serial number typed, the V-rating the printer
  // holds (2) kept, except for the first head, which gets 5.
  const char* serials[] = {"6CA1234", "6CB2345", "6WA3456", "6WB4567", "6CC5678", "6CD6789"};
  for (int head = 0; head < 6; ++head) {
    SCOPED_TRACE(serials[head]);
    ASSERT_TRUE(ClickNext("the head's serial number and V-rating", false));
    // The box is empty (the head set before it emptied), and Next waits for a serial number.
    ASSERT_TRUE(Settle());
    EXPECT_FALSE(NextOffered(now_)) << "Next is offered before a serial number is typed";
    screen().Type(serials[head]);
    // Enter in the serial number's box goes on to the V-rating list: its highlight shows once
    // every typed key was taken. For the first head, three steps down there.
    screen().Key("Return");
    now_ = screen().WaitFor(
        place_, [&](const PngPicture& p) { return kq::testkit::BoundsOfColour(p, kSelection, all_).width > 0; });
    ASSERT_GT(now_.width, 0) << "Enter did not take the focus to the V-rating list";
    if (head == 0) {
      for (int i = 0; i < 3; ++i) ASSERT_TRUE(KeyInList("Down"));
    }
    if (head < 5) {
      ASSERT_TRUE(ClickNext("the head selection", true));
    } else {
      now_ = screen().WaitFor(place_, [&](const PngPicture& p) { return NextOffered(p); });
      ASSERT_GT(now_.width, 0);
      Click(Buttons(now_)[1]);
      ASSERT_TRUE(AnswerMessageBox("saying every head is set"));
      ASSERT_TRUE(WaitMainPage());
    }
  }
  // Serial numbers by head kind and index (item 50), V-ratings (item 49).
  std::vector<Bytes> serialItems, ratingItems;
  const std::uint32_t kinds[] = {0, 0, 1, 1, 2, 2};
  for (int head = 0; head < 6; ++head) {
    Bytes serial = Words(kinds[head], head % 2, 0, 0);
    serial.resize(8);
    serial.insert(serial.end(), serials[head], serials[head] + 7);
    serial.push_back(0);
    serialItems.push_back(serial);
    ratingItems.push_back(Words(kinds[head], head % 2, head == 0 ? 5 : 2, 0));
  }
  EXPECT_EQ(printer().Items(50), serialItems);
  EXPECT_EQ(printer().Items(49), ratingItems);
  // The V-ratings were read from the printer's block before each head (item 28, block 0x8016).
  EXPECT_EQ(printer().Items(28), std::vector<Bytes>(6, Bytes{0, 0, 0x80, 0x16, 0, 0, 0, 0}));
}

TEST_F(CaredeskProcedure, FiringAdjustmentGoesThroughEveryHeadWithEnterForNextAfterYes) {
  if (std::string missing = kq::testkit::ScreenMissing(); !missing.empty()) GTEST_SKIP() << missing;
  Start("127.0.0.191");
  ASSERT_TRUE(ChooseProcedure(kFiring));
  ASSERT_TRUE(Tick());
  ASSERT_TRUE(ClickNext("the head selection", true));
  for (int head = 0; head < 6; ++head) {
    SCOPED_TRACE("head " + std::to_string(head));
    ASSERT_TRUE(ClickNext("the send page", true));
    ASSERT_TRUE(ClickNext("the print page", true));
    ASSERT_TRUE(ClickNext("the value page", true));
    if (head == 0) {
      ASSERT_TRUE(PickInList(FocusedList(), -4));  // "1": the value 4
    }
    ASSERT_TRUE(ClickNext("the reprint page", true));
    ASSERT_TRUE(ClickNext("the result page"));
    // Step 7: Yes, then Enter presses Next, the default button.
    if (head < 5) {
      ASSERT_TRUE(ConfirmResult("the head selection", true));
    } else {
      ASSERT_TRUE(ConfirmLastResult("saying every head is adjusted", true));
    }
  }
  // Each head: reset (selector 1, kind, index, reset 1), then its value doubled in byte 4.
  std::vector<Bytes> expected;
  const std::uint8_t kinds[] = {0, 0, 1, 1, 2, 2};
  for (std::uint8_t head = 0; head < 6; ++head) {
    expected.push_back({1, kinds[head], static_cast<std::uint8_t>(head % 2), 1, 0, 0, 0, 0});
    expected.push_back({1, kinds[head], static_cast<std::uint8_t>(head % 2), 0,
                        static_cast<std::uint8_t>(head == 0 ? 8 : 0), 0, 0, 0});
  }
  EXPECT_EQ(printer().Items(48), expected);
  ASSERT_TRUE(printer().emulator.WaitForPrintJobs(6));
  const char* jobs[] = {"FIRING CHK COLOR_A", "FIRING CHK COLOR_B", "FIRING CHK WHITE_A",
                        "FIRING CHK WHITE_B", "FIRING CHK PLVM_A",  "FIRING CHK PLVM_B"};
  for (std::size_t i = 0; i < 6; ++i) EXPECT_TRUE(printer().JobNamed(i, jobs[i])) << jobs[i];
  // Every adjustment asked first whether the printer accepts maintenance (item 22).
  const auto codes = printer().Codes();
  for (std::size_t i = 0; i < codes.size(); ++i) {
    if (codes[i] == 48) {
      EXPECT_TRUE(i > 0 && codes[i - 1] == 22) << "item 48 without item 22 before it";
    }
  }
}

TEST_F(CaredeskProcedure, SameColorHeadsAdjustmentGoesThroughEveryPair) {
  if (std::string missing = kq::testkit::ScreenMissing(); !missing.empty()) GTEST_SKIP() << missing;
  Start("127.0.0.192");
  ASSERT_TRUE(ChooseProcedure(kSameColorHeads));
  ASSERT_TRUE(Tick());
  ASSERT_TRUE(ClickNext("the pair selection", true));
  for (int pair = 0; pair < 3; ++pair) {
    SCOPED_TRACE("pair " + std::to_string(pair));
    ASSERT_TRUE(ClickNext("the send page", true));
    if (pair == 1) {
      ASSERT_TRUE(Tick());  // the white pair: reset first
    }
    ASSERT_TRUE(ClickNext("the print page", true));
    ASSERT_TRUE(ClickNext("the value page", true));
    if (pair == 0) {
      ASSERT_TRUE(PickInList(FocusedList(), -3));  // "+3"
    }
    if (pair == 2) {
      ASSERT_TRUE(KeyInList("Down"));  // "-1"
    }
    ASSERT_TRUE(ClickNext("the reprint page", true));
    ASSERT_TRUE(ClickNext("the result page"));
    if (pair < 2) {
      ASSERT_TRUE(ConfirmResult("the pair selection"));
    } else {
      ASSERT_TRUE(ConfirmLastResult("saying every pair is adjusted"));
    }
  }
  EXPECT_EQ(
      printer().Items(157),
      (std::vector<Bytes>{
          {1, 0, 0, 3, 0, 0, 0, 0}, {1, 1, 1, 0, 0, 0, 0, 0}, {1, 1, 0, 0, 0, 0, 0, 0}, {1, 2, 0, 0xFF, 0, 0, 0, 0}}));
  ASSERT_TRUE(printer().emulator.WaitForPrintJobs(3));
  EXPECT_TRUE(printer().JobNamed(0, "HEAD POSITION ADJUSTMENT_COLOR"));
  EXPECT_TRUE(printer().JobNamed(1, "HEAD POSITION ADJUSTMENT_WHITE"));
  EXPECT_TRUE(printer().JobNamed(2, "HEAD POSITION ADJUSTMENT_PLVM"));
}

TEST_F(CaredeskProcedure, PlatenRollingAdjustmentGoesThroughBothPhases) {
  if (std::string missing = kq::testkit::ScreenMissing(); !missing.empty()) GTEST_SKIP() << missing;
  Start("127.0.0.193");
  ASSERT_TRUE(ChooseProcedure(kPlatenRolling));
  ASSERT_TRUE(Tick());
  ASSERT_TRUE(ClickNext("the first feeding pattern's page", true));
  ASSERT_TRUE(ClickNext("the print page", true));
  ASSERT_TRUE(ClickNext("the forward and reverse values", true));
  ASSERT_TRUE(PickInList(FocusedList(), -2));  // forward "+2"; reverse stays "0"
  ASSERT_TRUE(ClickNext("the reprint page", true));
  ASSERT_TRUE(ClickNext("the result page"));
  ASSERT_TRUE(ConfirmResult("the second feeding pattern's page"));
  ASSERT_TRUE(ClickNext("the print page", true));
  ASSERT_TRUE(ClickNext("the belt pitch values", true));
  // The first list's 21 values drop down with a scroll bar: its down arrow moves them; Escape
  // closes the list as it was.
  {
    const ScreenRect face = FocusedList();
    ASSERT_GT(face.width, 0) << "no list has the focus";
    const PngPicture closed = now_;
    Click(face);
    const ScreenRect below{0, Bottom(face), place_.width, place_.height - Bottom(face)};
    now_ = screen().WaitFor(place_, [&](const PngPicture& p) {
      return kq::testkit::BoundsOfColour(p, kSelection, below).width > 0 && FindTrack(p, below).width > 0;
    });
    ASSERT_GT(now_.width, 0) << "the list dropped down without its scroll bar";
    Shot("caredesk-list-scroll-bar");
    const ScreenRect track = FindTrack(now_, below);
    const ScreenRect list{face.x, Bottom(face), track.x + track.width - face.x, Bottom(track) - Bottom(face)};
    const PngPicture before = now_;
    // The down arrow: the bar's bottom square, under its track.
    screen().Click(place_.x + track.CenterX(), place_.y + Bottom(track) + track.width / 2 + 2);
    now_ = screen().WaitFor(place_,
                            [&](const PngPicture& p) { return kq::testkit::CountDifferent(p, before, list) > 20; });
    ASSERT_GT(now_.width, 0) << "the scroll bar's arrow did not move the list";
    screen().Key("Escape");
    now_ = screen().WaitFor(place_, [&](const PngPicture& p) {
      return kq::testkit::CountDifferent(p, closed, list) == 0 && kq::testkit::CountDifferent(p, closed, face) == 0;
    });
    ASSERT_GT(now_.width, 0) << "Escape did not close the list as it was";
  }
  ASSERT_TRUE(KeyInList("Up"));  // the first "+1"
  now_ = screen().WaitFor(place_, [&](const PngPicture& p) { return NextOffered(p); });
  ASSERT_GT(now_.width, 0);
  Click(Buttons(now_)[1]);
  ASSERT_TRUE(AnswerMessageBox("saying the platen rolling is adjusted"));
  ASSERT_TRUE(WaitMainPage());
  // The reset, then the reverse value before the forward one.
  EXPECT_EQ(printer().Items(109), (std::vector<Bytes>{{1, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 2, 0, 0, 0, 0, 0}}));
  EXPECT_EQ(printer().Items(114), (std::vector<Bytes>{{1, 0, 0, 0, 0, 0, 0, 0}}));
  ASSERT_TRUE(printer().emulator.WaitForPrintJobs(2));
  EXPECT_TRUE(printer().JobNamed(0, "FEEDING PATTERN(1)"));
  EXPECT_TRUE(printer().JobNamed(1, "FEEDING PATTERN(2)"));
}

TEST_F(CaredeskProcedure, WhiteColorAlignmentGoesThroughBothPairs) {
  if (std::string missing = kq::testkit::ScreenMissing(); !missing.empty()) GTEST_SKIP() << missing;
  Start("127.0.0.194");
  ASSERT_TRUE(ChooseProcedure(kWhiteColorAlignment));
  ASSERT_TRUE(ClickNext("the pair selection", true));  // on paper, the only background offered
  for (int pair = 0; pair < 2; ++pair) {
    SCOPED_TRACE(pair == 0 ? "white and colour" : "white and PL/VM");
    ASSERT_TRUE(ClickNext("the send page", true));
    if (pair == 1) {
      ASSERT_TRUE(Tick());  // reset the white and PL/VM alignment first
    }
    ASSERT_TRUE(ClickNext("the print page", true));
    ASSERT_TRUE(ClickNext("the X and Y values", true));
    if (pair == 0) {
      ASSERT_TRUE(PickInList(FocusedList(), -2));  // the first list: "2"
    }
    ASSERT_TRUE(ClickNext("the reprint page", true));
    ASSERT_TRUE(ClickNext("the result page"));
    if (pair == 0) {
      ASSERT_TRUE(ConfirmResult("the pair selection"));
    } else {
      ASSERT_TRUE(ConfirmLastResult("saying both alignments are done"));
    }
  }
  // The current offsets were read from the alignment block before each send.
  EXPECT_EQ(printer().Items(28), std::vector<Bytes>(2, Bytes{0, 0, 0x80, 0x13, 0, 0, 0, 0}));
  const std::vector<Bytes> colour = printer().Items(63), special = printer().Items(62);
  ASSERT_EQ(colour.size(), 1u);
  ASSERT_EQ(special.size(), 2u);
  // The value page's first list holds the focus: 2 there is X 2 or Y -2, doubled on the wire.
  EXPECT_TRUE(colour[0] == (Bytes{1, 0, 4, 0, 0, 0, 0, 0}) || colour[0] == (Bytes{1, 0, 0, 0xFC, 0, 0, 0, 0}))
      << "white and colour alignment sent as " << ::testing::PrintToString(colour[0]);
  EXPECT_EQ(special[0], (Bytes{1, 1, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(special[1], (Bytes{1, 0, 0, 0, 0, 0, 0, 0}));
  ASSERT_TRUE(printer().emulator.WaitForPrintJobs(2));
  EXPECT_TRUE(printer().JobNamed(0, "ALIGN CHK_COLOR"));
  EXPECT_TRUE(printer().JobNamed(1, "ALIGN CHK_PLVM"));
}

TEST_F(CaredeskProcedure, NozzleCheckTimeSetsThePrintersClock) {
  if (std::string missing = kq::testkit::ScreenMissing(); !missing.empty()) GTEST_SKIP() << missing;
  Start("127.0.0.195");
  ASSERT_TRUE(ChooseProcedure(kNozzleCheckTime));
  now_ = screen().WaitFor(place_, [&](const PngPicture& p) { return NextOffered(p); });
  ASSERT_GT(now_.width, 0);
  Click(Buttons(now_)[1]);
  ASSERT_TRUE(AnswerMessageBox("saying the clock is set"));
  ASSERT_TRUE(WaitMainPage());
  ASSERT_EQ(printer().Items(128).size(), 1u) << "the clock was not set once";
}

TEST_F(CaredeskProcedure, HumidificationScheduleGoesToThePrinter) {
  if (std::string missing = kq::testkit::ScreenMissing(); !missing.empty()) GTEST_SKIP() << missing;
  Start("127.0.0.196");
  ASSERT_TRUE(ChooseProcedure(kHumidification));
  ASSERT_TRUE(ClickNext("the week", false));  // "set the schedule" is chosen
  // The first day ticked; its start and end typed in the two boxes right of it.
  const auto boxes = kq::testkit::FindEmptyBoxes(now_);
  ASSERT_GE(boxes.size(), 7u) << "the seven days' boxes do not show";
  const ScreenRect monday = boxes.front();
  ASSERT_TRUE(Tick(0));
  int x = monday.x + monday.width + 30;
  while (x < place_.width && (now_.Rgba(x, monday.CenterY()) >> 8) != 0xFFFFFF) ++x;
  ASSERT_LT(x, place_.width) << "no box right of the day";
  screen().Click(place_.x + x + 10, place_.y + monday.CenterY());
  screen().Type("0900");
  screen().Key("Tab");
  screen().Type("1759");
  screen().Key("Tab");
  ASSERT_TRUE(ClickNext("the humidify extension", true));
  ASSERT_TRUE(Choose(2));  // the third: 2 hours
  now_ = screen().WaitFor(place_, [&](const PngPicture& p) { return NextOffered(p); });
  ASSERT_GT(now_.width, 0);
  Click(Buttons(now_)[1]);
  ASSERT_TRUE(AnswerMessageBox("saying the schedule is set"));
  ASSERT_TRUE(WaitMainPage());
  EXPECT_EQ(printer().Items(154).size(), 1u) << "the schedule was not read first";
  EXPECT_EQ(printer().Items(128).size(), 1u) << "the clock was not set before the schedule";
  const auto schedules = printer().Items(153);
  ASSERT_EQ(schedules.size(), 1u);
  EXPECT_EQ(printer().Items(155), (std::vector<Bytes>{{3, 0, 0, 0, 0, 0, 0, 0}}));
}

// The folder the log page offers first: the user's Documents in the host root, made for the test.
std::filesystem::path DocumentsFolder() {
  std::filesystem::path folder = kq::host::MapPath(u"C:\\Users\\" + kq::spooler::CurrentUser() + u"\\Documents");
  std::filesystem::create_directories(folder);
  return folder;
}

std::vector<std::filesystem::path> FilesIn(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) files.push_back(entry.path());
  return files;
}

TEST_F(CaredeskProcedure, LogRetrievalWritesThePrintersLogToAFileNamedAfterItsSerialNumber) {
  if (std::string missing = kq::testkit::ScreenMissing(); !missing.empty()) GTEST_SKIP() << missing;
  const std::filesystem::path documents = DocumentsFolder();
  Start("127.0.0.197");
  ASSERT_TRUE(ChooseProcedure(kLogRetrieval));
  // Next: the identifiers are read, the transfer runs and its page offers Next when it is done.
  ASSERT_TRUE(ClickNext("the end of the transfer", true));
  Shot("caredesk-log-done");
  const auto files = FilesIn(documents);
  ASSERT_EQ(files.size(), 1u);
  const std::string name = files[0].filename().string();
  EXPECT_EQ(name.rfind("KQV6E_xxxx0001_", 0), 0u) << name;  // the last four of "SN0001"
  EXPECT_EQ(name.substr(name.size() - 4), ".log") << name;
  std::ifstream in(files[0], std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, kq::testkit::ModelPrinter::kLogText);
  EXPECT_EQ(printer().Items(35).size(), 1u);
  ASSERT_TRUE(ClickNext("the main page"));
  ASSERT_TRUE(WaitMainPage());
}

TEST_F(CaredeskProcedure, AFailedLogRetrievalLeavesNoFile) {
  if (std::string missing = kq::testkit::ScreenMissing(); !missing.empty()) GTEST_SKIP() << missing;
  const std::filesystem::path documents = DocumentsFolder();
  Start("127.0.0.198");
  // The printer answers who it is, then drops the connection of every later request.
  kq::testkit::PrinterEmulator& emulator = printer().emulator;
  emulator.AnswerWith(108, [&emulator](const kq::testkit::wire::Item&) {
    emulator.SetFaults({.close_without_reply = true});
    return std::vector<kq::testkit::wire::Item>{{60, kq::testkit::ModelPrinter::Identifiers()}};
  });
  ASSERT_TRUE(ChooseProcedure(kLogRetrieval));
  ASSERT_TRUE(ClickNext("the failed transfer", true));
  Shot("caredesk-log-failed");
  EXPECT_TRUE(FilesIn(documents).empty()) << "a file was left: " << FilesIn(documents).front();
}

TEST_F(CaredeskProcedure, CancelOnAProcedurePageEndsTheToolAndSendsNothingMore) {
  if (std::string missing = kq::testkit::ScreenMissing(); !missing.empty()) GTEST_SKIP() << missing;
  Start("127.0.0.199");
  ASSERT_TRUE(ChooseProcedure(kFiring));
  ASSERT_TRUE(Tick());
  ASSERT_TRUE(ClickNext("the head selection", true));
  ASSERT_TRUE(ClickNext("the send page", true));
  const std::size_t before = printer().emulator.Requests().size();
  Click(Buttons(now_)[2]);
  EXPECT_TRUE(screen().WaitNoWindow(kSheet)) << "the tool did not end";
  EXPECT_EQ(printer().emulator.Requests().size(), before);
  EXPECT_TRUE(printer().emulator.PrintJobs().empty());
}

TEST_F(CaredeskProcedure, ThePointerShowsTheWaitCursorWhileThePrinterIsAsked) {
  if (std::string missing = kq::testkit::ScreenMissing(); !missing.empty()) GTEST_SKIP() << missing;
  Start("127.0.0.188");
  const PngPicture arrow = screen().DesktopCursor("left_ptr"), wait = screen().DesktopCursor("watch");
  ASSERT_GT(wait.width, 0) << "the server's cursors cannot be read";
  HeldReply clock;  // let go before the printer goes, so that its thread ends
  printer().emulator.AnswerWith(128, [&clock](const kq::testkit::wire::Item&) {
    clock.WaitForRelease();
    return std::vector<kq::testkit::wire::Item>{{80, Bytes(16, 0)}};
  });
  ASSERT_TRUE(ChooseProcedure(kNozzleCheckTime));
  now_ = screen().WaitFor(place_, [&](const PngPicture& p) { return NextOffered(p); });
  ASSERT_GT(now_.width, 0);
  const ScreenRect next = Buttons(now_)[1];
  screen().MoveMouse(place_.x + next.CenterX(), place_.y + next.CenterY());
  ASSERT_TRUE(screen().WaitCursor(arrow)) << "no arrow over the page";
  Click(next);
  EXPECT_TRUE(screen().WaitCursor(wait)) << "no wait cursor while the printer is asked";
  Shot("caredesk-printer-asked");
  clock.Release();
  ASSERT_TRUE(AnswerMessageBox("saying the clock is set"));
  ASSERT_TRUE(WaitMainPage());
  EXPECT_TRUE(screen().WaitCursor(arrow)) << "the wait cursor stayed after the printer answered";
}

}  // namespace
}  // namespace desktop_test
