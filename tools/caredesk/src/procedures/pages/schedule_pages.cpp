// The schedule procedures and the clock page: white-ink circulation (145 set or cancel, 146 the
// start times), humidification (147 set or cancel, 148 the week, 149 the extension) and the
// check-pattern clock (144). The printer's clock is set from the PC's before a schedule is sent,
// so that both sides read the times alike.
#include <array>

#include "messages.h"
#include "procedures/circulation_rules.h"
#include "procedures/humidify_rules.h"
#include "procedures/pages/adjust_pages.h"
#include "procedures/time_text.h"

namespace caredesk {
namespace {

using namespace procedures;

// The time box's text normalised: a valid time as "hh:mm", anything else emptied (a time out
// of range with warning 503). 1 for a valid time, else 0. The text is rewritten only when it
// changes, so that the rewrite's own change notification finds nothing to do.
int NormaliseTimeBox(HWND box) {
  // The length doesn't count the terminating null, so the buffer is one longer for the call. The
  // null is cut off again below, because with it the text would differ from the normalised one
  // even when nothing changed.
  const int length = ::GetWindowTextLengthW(box);
  std::u16string text(static_cast<std::size_t>(length) + 1, u'\0');
  ::GetWindowTextW(box, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(length));
  const NormalisedTime n = NormaliseTimeText(text);
  if (n.text != text) ::SetWindowTextW(box, n.text.c_str());
  // The warning comes after the rewrite, so the box is already corrected while the message is open
  // and takes the focus away from it.
  if (n.warnRange) ShowWarningBox(kStringTimeRange, 0);
  return n.answer;
}

// ---- White-ink circulation ----

constexpr int kRadioSet = 1312, kRadioCancel = 1313;
// Both rows of eight controls have consecutive ids, and equal offsets belong together: box 2 is
// 1331 and its check mark is 1323.
constexpr int kFirstBox = 1329, kFirstEnhanced = 1321;

class CCirculationSchedule1Page : public CProcedurePage {
 public:
  explicit CCirculationSchedule1Page(CMelvoSheet& sheet) : CProcedurePage(kPageCirculationSchedule1, sheet) {}

  BOOL OnSetActive() override {
    ::CheckRadioButton(m_hWnd, kRadioSet, kRadioCancel, kRadioSet);
    Buttons(PSWIZB_BACK | PSWIZB_NEXT);
    return CProcedurePage::OnSetActive();
  }
  LRESULT OnWizardBack() override {
    Sheet()->SetReturnMarker(kPageCirculationSchedule1);
    return kMainPage;
  }
  LRESULT OnWizardNext() override {
    CMelvoSheet& s = *Sheet();
    // Setting a schedule sends nothing yet; it only refreshes the sheet's copy, from which the
    // next page fills its boxes. Cancelling is completed on this page.
    if (IsChecked(kRadioSet)) {
      (void)s.FetchCirculationSchedule();  // a printer that can't be read leaves the sheet's schedule
      return kPageCirculationSchedule2;
    }
    // A count of 0 with zeroed arrays cancels the circulation. As no times are sent, the printer's
    // clock is left alone here.
    const std::uint32_t none[kCirculationSlots] = {};
    const int code = s.UpdateCirculationSchedule(0, none, none);
    if (code != 0) return Failed(code);
    ShowInfo(488);
    return kMainPage;
  }

 protected:
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
    const int id = LOWORD(wParam);
    if ((id == kRadioSet || id == kRadioCancel) && HIWORD(wParam) == BN_CLICKED) Buttons(PSWIZB_BACK | PSWIZB_NEXT);
    return CProcedurePage::OnCommand(wParam, lParam);
  }
};

// The boxes themselves hold the schedule being edited; the sheet only supplies the first filling.
// Times are normalised while typing, on leaving a box with Tab or Enter, on a mouse click in the
// page and again on Next, which then checks and sends them.
class CCirculationSchedule2Page : public CProcedurePage {
 public:
  explicit CCirculationSchedule2Page(CMelvoSheet& sheet) : CProcedurePage(kPageCirculationSchedule2, sheet) {}

  BOOL OnInitDialog() override {
    CProcedurePage::OnInitDialog();
    // Five characters are enough for "hh:mm". The limit applies to what the operator types or
    // pastes, not to texts the page sets.
    for (int i = 0; i < 8; ++i) ::SendDlgItemMessageW(m_hWnd, kFirstBox + i, EM_LIMITTEXT, 5, 0);
    SetText(1315, u"--:--");
    SetRedText(1320);
    StartClock(1315);
    return TRUE;
  }
  BOOL OnSetActive() override {
    // The boxes are filled from the sheet once. Later activations keep what the operator entered,
    // for example after Back and Next.
    if (!loaded_) {
      std::uint32_t count = 0, times[kCirculationSlots] = {}, longs[kCirculationSlots] = {};
      Sheet()->GetCirculationSchedule(count, times, longs);
      ShowBoxes(BoxesFromSchedule(count, times, longs));
      loaded_ = 1;
    }
    // ShowBoxes suppresses the handling of change notifications, so the buttons have to be worked
    // out here.
    UpdateButtons();
    return CProcedurePage::OnSetActive();
  }
  BOOL PreTranslateMessage(MSG* message) override {
    // Releasing a mouse button over the page or one of its controls normalises all boxes before
    // the control gets the message. The message is passed on afterwards, so the click still works.
    if (message->message == WM_LBUTTONUP || message->message == WM_RBUTTONUP) {
      if (message->hwnd == m_hWnd || ::IsChild(m_hWnd, message->hwnd)) NormaliseAllTimeBoxes();
    } else if (message->message == WM_KEYDOWN && (message->wParam == VK_TAB || message->wParam == VK_RETURN)) {
      // Tab and Enter are handled here only while one of the eight boxes has the focus. Returning
      // TRUE consumes the key, so that the dialog neither moves the focus a second time nor
      // presses its default button.
      const int box = BoxIndex(::GetFocus());
      if (box >= 0) {
        NormaliseTimeBox(Item(kFirstBox + box));
        // The high bit of the key state means that Shift is down. Focus moves in a ring: Shift+Tab
        // in box 0 gives (0 + 7) % 8 = 7, and Tab in box 7 gives 0. Enter moves forward even with
        // Shift.
        const bool back = message->wParam == VK_TAB && (::GetKeyState(VK_SHIFT) & 0x8000) != 0;
        ::SetFocus(Item(kFirstBox + (back ? (box + 7) % 8 : (box + 1) % 8)));
        return TRUE;
      }
    }
    return CProcedurePage::PreTranslateMessage(message);
  }
  LRESULT OnWizardBack() override {
    Sheet()->SetReturnMarker(kPageCirculationSchedule2);
    return kPageCirculationSchedule1;
  }
  LRESULT OnWizardNext() override {
    // Normalising comes first, because ReadBoxes takes the texts straight from the controls.
    const int ok = NormaliseAllTimeBoxes();
    const CollectedTimes collected = CollectTimes(ReadBoxes());
    // Sending works on the times collected before it, so the boxes can be rewritten afterwards
    // without affecting what was sent.
    const LRESULT result = Send(ok, collected);
    ShowBoxes(BoxesFromTimes(collected));  // in order, without gaps or repeats, whatever the outcome
    return result;
  }

 protected:
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
    const int box = static_cast<int>(LOWORD(wParam)) - kFirstBox;
    // The subtraction turns the control id into a box number, 1331 into 2, and the range test
    // drops all other controls. Changes the page makes itself are skipped through rewriting_.
    if (box >= 0 && box < 8 && HIWORD(wParam) == EN_CHANGE && !rewriting_) OnTimeChanged(box);
    return CProcedurePage::OnCommand(wParam, lParam);
  }

 private:
  void OnTimeChanged(int box) {
    if (NormaliseCirculationBoxWhileTyping(Text(kFirstBox + box))) {
      // Setting a window's text sends EN_CHANGE before the call returns. Without the flag the
      // rewrite would enter this method again from inside itself.
      rewriting_ = true;
      NormaliseTimeBox(Item(kFirstBox + box));
      rewriting_ = false;
    }
    UpdateButtons();
  }
  // The result of the last non-empty box; 0 when every box is empty.
  int NormaliseAllTimeBoxes() {
    // Each non-empty box overwrites the answer, so an invalid box that was just emptied doesn't
    // count against a valid one after it: results 0 and then 1 give 1.
    int answer = 0;
    rewriting_ = true;
    for (int i = 0; i < 8; ++i)
      if (!Text(kFirstBox + i).empty()) answer = NormaliseTimeBox(Item(kFirstBox + i));
    rewriting_ = false;
    UpdateButtons();
    return answer;
  }
  // Checks, then sets the printer's clock, then sends the schedule, and stops at the first step
  // that fails. If only the schedule fails, the clock has already been set; Next then starts again
  // from the check.
  LRESULT Send(int ok, const CollectedTimes& collected) const {
    // The check answers 0 when the times may be sent, otherwise the string id of the warning to
    // show. Nothing has reached the printer at this point.
    if (const unsigned warning = CheckCirculationTimes(ok, collected)) {
      ShowWarning(warning);
      return -1;
    }
    CMelvoSheet& s = *Sheet();
    int code = s.UpdateLocalTime(PcUnixSeconds());
    if (code != 0) return Failed(code);
    const CirculationEntries entries = BuildCirculationEntries(collected);
    code = s.UpdateCirculationSchedule(entries.count, entries.times.data(), entries.longFlags.data());
    if (code != 0) return Failed(code);
    ShowInfo(502);
    return kMainPage;
  }
  CirculationBoxes ReadBoxes() const {
    CirculationBoxes boxes;
    for (std::size_t i = 0; i < 8; ++i) {
      boxes.texts[i] = Text(kFirstBox + static_cast<int>(i));
      boxes.enhanced[i] = IsChecked(kFirstEnhanced + static_cast<int>(i));
    }
    return boxes;
  }
  void ShowBoxes(const CirculationBoxes& boxes) {
    rewriting_ = true;
    for (std::size_t i = 0; i < 8; ++i) {
      // Only differing texts are written, because setting a text moves the caret of its box to the
      // start even when the text is the same.
      if (Text(kFirstBox + static_cast<int>(i)) != boxes.texts[i])
        SetText(kFirstBox + static_cast<int>(i), boxes.texts[i]);
      SetChecked(kFirstEnhanced + static_cast<int>(i), boxes.enhanced[i]);
    }
    rewriting_ = false;
  }
  // Next needs only one box with some text in it, not a valid time; validity is judged in Send.
  // The search stops at the first text found.
  void UpdateButtons() const {
    bool any = false;
    for (int i = 0; i < 8 && !any; ++i) any = !Text(kFirstBox + i).empty();
    Buttons(any ? PSWIZB_BACK | PSWIZB_NEXT : PSWIZB_BACK);
  }
  int BoxIndex(HWND window) const {
    // The test for a null window matters because GetFocus can return null, and a control that
    // isn't found would then compare equal to it.
    for (int i = 0; i < 8; ++i)
      if (window && window == Item(kFirstBox + i)) return i;
    return -1;
  }

  std::int32_t loaded_ = 0;
  // True while the page writes its own boxes. The notifications arrive within the writing call, so
  // a plain flag set around it is enough; whoever sets it must refresh the buttons afterwards.
  bool rewriting_ = false;
};

// ---- Humidification ----

constexpr int kRadioHumidSet = 1241, kRadioHumidCancel = 1242;
// Equal offsets belong to one day: offset 2 is the check box 1254, the start 1261 and the end
// 1268. TimeBox relies on the end boxes following the start boxes without a gap.
constexpr int kFirstDay = 1252, kFirstStart = 1259, kFirstEnd = 1266;
constexpr int kFirstExtension = 1277;

class CHumid1Page : public CProcedurePage {
 public:
  explicit CHumid1Page(CMelvoSheet& sheet) : CProcedurePage(kPageHumid1, sheet) {}

  BOOL OnSetActive() override {
    Buttons(PSWIZB_BACK | PSWIZB_NEXT);
    // Set is preselected only on arrival from the main page. On the way back from the later pages
    // the operator's own choice stays.
    if (Sheet()->GetReturnMarker() == kMainPage)
      ::CheckRadioButton(m_hWnd, kRadioHumidSet, kRadioHumidCancel, kRadioHumidSet);
    return CProcedurePage::OnSetActive();
  }
  LRESULT OnWizardBack() override {
    Sheet()->SetReturnMarker(kPageHumid1);
    return kMainPage;
  }
  LRESULT OnWizardNext() override {
    CMelvoSheet& s = *Sheet();
    if (IsChecked(kRadioHumidSet)) {
      (void)s.FetchHumidifySchedule();  // a failed read opens the week with the sheet's earlier rows
      return kPageHumid2;
    }
    const std::uint32_t none[kHumidifyDays] = {};
    int code = s.UpdateHumidifySchedule(0, none, none);
    // The third page shows the extension from the sheet, so it is read from the printer first, but
    // only once the cancelling was accepted. The test below covers a failure of either call.
    if (code == 0) code = s.FetchHumidifyExtension();
    if (code != 0) return Failed(code);
    // The third page reads this marker twice: for its text, which differs after cancelling, and
    // for the target of its Back button.
    s.SetReturnMarker(kPageHumid1);
    return kPageHumid3;
  }
};

// Edits the week, one row per day with a check box, a start and an end. A row's times count for
// the operator only while its day is ticked, and the tick also decides whether the two boxes can
// be edited.
class CHumid2Page : public CProcedurePage {
 public:
  explicit CHumid2Page(CMelvoSheet& sheet) : CProcedurePage(kPageHumid2, sheet) {}

  BOOL OnInitDialog() override {
    CProcedurePage::OnInitDialog();
    SetText(1244, u"--:--");
    SetRedText(1251);
    return TRUE;
  }
  BOOL OnSetActive() override {
    if (!loaded_) {
      std::uint32_t count = 0, starts[kHumidifyDays] = {}, ends[kHumidifyDays] = {};
      Sheet()->GetHumidifySchedule(count, starts, ends);
      ShowRows(RowsFromSchedule(count, starts, ends));
      loaded_ = 1;
    }
    // Setting a check mark from code sends no BN_CLICKED, so the boxes' enabled state and the Next
    // button have to be brought in line after the rows are filled.
    UpdateDayBoxes();
    StartClock(1244);
    return CProcedurePage::OnSetActive();
  }
  BOOL PreTranslateMessage(MSG* message) override {
    if (message->message == WM_KEYDOWN && message->wParam == VK_RETURN && TimeBox(message->hwnd)) {
      ::SetFocus(::GetNextDlgTabItem(m_hWnd, message->hwnd, FALSE));  // Enter acts as Tab
      return TRUE;
    }
    return CProcedurePage::PreTranslateMessage(message);
  }
  LRESULT OnWizardBack() override {
    Sheet()->SetReturnMarker(kPageHumid2);
    return kPageHumid1;
  }
  LRESULT OnWizardNext() override {
    // The rows are read once, and the same copy is checked and sent.
    const HumidifyRows rows = ReadRows();
    if (const unsigned warning = ValidateDays(rows)) {
      ShowWarning(warning);
      return -1;
    }
    CMelvoSheet& s = *Sheet();
    int code = s.UpdateLocalTime(PcUnixSeconds());
    if (code != 0) return Failed(code);
    const HumidifyEntries entries = BuildHumidifyEntries(rows);
    // The count is that of the whole week, however many days are ticked, so the entries must hold
    // a start and an end for every day. A count of 0 is the cancelling on the first page.
    code = s.UpdateHumidifySchedule(kHumidifyDays, entries.starts.data(), entries.ends.data());
    if (code != 0) return Failed(code);
    // If this read fails the page stays although the schedule was accepted; pressing Next again
    // sends the clock and the schedule once more.
    code = s.FetchHumidifyExtension();
    if (code != 0) return Failed(code);
    s.SetReturnMarker(kPageHumid2);
    return kPageHumid3;
  }

 protected:
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
    const int id = LOWORD(wParam);
    const WORD code = HIWORD(wParam);
    // A time box is handled on two occasions: while typing, when the parser asks for a rewrite,
    // and on losing the focus, when any remaining text is normalised. An empty box is left as it
    // is.
    if (HWND control = Item(id); control && TimeBox(control) && !rewriting_) {
      if (code == EN_CHANGE && ParseHumidifyBoxWhileTyping(Text(id)))
        Rewrite(control);
      else if (code == EN_KILLFOCUS && !Text(id).empty())
        Rewrite(control);
    } else if (code == BN_CLICKED && id >= kFirstDay && id < kFirstDay + kHumidifyDays) {
      UpdateDayBoxes();
    }
    return CProcedurePage::OnCommand(wParam, lParam);
  }

 private:
  void Rewrite(HWND box) {
    // The flag stays set while a range warning is open. The loss of focus that the message box
    // causes therefore doesn't normalise the same box a second time.
    rewriting_ = true;
    NormaliseTimeBox(box);
    rewriting_ = false;
  }
  bool TimeBox(HWND window) const {
    for (int id = kFirstStart; id < kFirstEnd + kHumidifyDays; ++id)
      if (window && window == Item(id)) return true;
    return false;
  }
  // Each day's boxes are enabled while its day is ticked; Next while any day is.
  void UpdateDayBoxes() const {
    // Disabling a box doesn't clear it, so a day that is unticked and ticked again still has its
    // times.
    bool any = false;
    for (int k = 0; k < kHumidifyDays; ++k) {
      const bool ticked = IsChecked(kFirstDay + k);
      Enable(kFirstStart + k, ticked);
      Enable(kFirstEnd + k, ticked);
      any = any || ticked;
    }
    Buttons(any ? PSWIZB_BACK | PSWIZB_NEXT : PSWIZB_BACK);
  }
  HumidifyRows ReadRows() const {
    HumidifyRows rows;
    for (int k = 0; k < kHumidifyDays; ++k)
      rows[static_cast<std::size_t>(k)] = {IsChecked(kFirstDay + k), Text(kFirstStart + k), Text(kFirstEnd + k)};
    return rows;
  }
  void ShowRows(const HumidifyRows& rows) {
    // The flag keeps texts from the sheet from being treated as typing, which could rewrite a box
    // or open a warning while the page is being filled.
    rewriting_ = true;
    for (int k = 0; k < kHumidifyDays; ++k) {
      const auto& row = rows[static_cast<std::size_t>(k)];
      SetChecked(kFirstDay + k, row.ticked);
      SetText(kFirstStart + k, row.start);
      SetText(kFirstEnd + k, row.end);
    }
    rewriting_ = false;
  }

  std::int32_t loaded_ = 0;
  bool rewriting_ = false;
};

class CHumid3Page : public CProcedurePage {
 public:
  explicit CHumid3Page(CMelvoSheet& sheet) : CProcedurePage(kPageHumid3, sheet) {}

  BOOL OnSetActive() override {
    const CMelvoSheet& s = *Sheet();
    // The marker is only read here, not taken, because Back needs it again. Text 228 follows a
    // cancelled schedule and 229 a schedule that was set.
    SetText(1273, s.GetReturnMarker() == kPageHumid1 ? 228 : 229);
    std::int32_t value = 0;
    s.GetHumidifyExtension(value);
    // The result is the id of a button, or 0 for none. No button has the id 0, so in that case the
    // loop clears all three.
    const int radio = ExtensionRadio(value);
    for (int id = kFirstExtension; id < kFirstExtension + 3; ++id) SetChecked(id, id == radio);
    // Next only with a choice: a value outside 1-3 from the printer selects none.
    Buttons(radio ? PSWIZB_BACK | PSWIZB_NEXT : PSWIZB_BACK);
    return CProcedurePage::OnSetActive();
  }
  LRESULT OnWizardBack() override {
    // The result of this read is ignored: Back works even when the printer doesn't answer.
    CMelvoSheet& s = *Sheet();
    (void)s.FetchHumidifyExtension();
    const std::int32_t from = s.GetReturnMarker();
    return from == kPageHumid1 ? kPageHumid1 : kPageHumid2;
  }
  LRESULT OnWizardNext() override {
    const int radio = CheckedButton(kFirstExtension, kFirstExtension + 2);
    if (!radio) return -1;
    // The button's id less the base is the value sent, the reverse of what ExtensionRadio does
    // when the page is shown.
    const int code = Sheet()->UpdateHumidifyExtension(radio - kExtensionRadioBase);
    if (code != 0) return Failed(code);
    ShowInfo(468);
    return kMainPage;
  }

 protected:
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
    const int id = LOWORD(wParam);
    // When the page opened without a selection only Back was offered; the first click on one of
    // the three buttons adds Next.
    if (id >= kFirstExtension && id < kFirstExtension + 3 && HIWORD(wParam) == BN_CLICKED)
      Buttons(PSWIZB_BACK | PSWIZB_NEXT);
    return CProcedurePage::OnCommand(wParam, lParam);
  }
};

// ---- The check-pattern clock ----

class CLocalTimeSetting1Page : public CProcedurePage {
 public:
  explicit CLocalTimeSetting1Page(CMelvoSheet& sheet) : CProcedurePage(kPageLocalTimeSetting1, sheet) {}

  BOOL OnInitDialog() override {
    CProcedurePage::OnInitDialog();
    SetRedText(1285);
    // Started once with the dialog; its timer keeps the display current from then on. The display
    // is for the operator only, and Next doesn't read it.
    StartClock(1281);
    return TRUE;
  }
  BOOL OnSetActive() override {
    Buttons(PSWIZB_BACK | PSWIZB_NEXT);
    return CProcedurePage::OnSetActive();
  }
  LRESULT OnWizardBack() override {
    Sheet()->SetReturnMarker(kPageLocalTimeSetting1);
    return kMainPage;
  }
  LRESULT OnWizardNext() override {
    // The moment of Next, not the minute the clock shows.
    const int code = Sheet()->UpdateLocalTime(PcUnixSeconds());
    if (code != 0) return Failed(code);
    ShowInfo(483);
    return kMainPage;
  }
};

}  // namespace

CAREDESK_REGISTER_PAGE(CCirculationSchedule1Page, kPageCirculationSchedule1);
CAREDESK_REGISTER_PAGE(CCirculationSchedule2Page, kPageCirculationSchedule2);
CAREDESK_REGISTER_PAGE(CHumid1Page, kPageHumid1);
CAREDESK_REGISTER_PAGE(CHumid2Page, kPageHumid2);
CAREDESK_REGISTER_PAGE(CHumid3Page, kPageHumid3);
CAREDESK_REGISTER_PAGE(CLocalTimeSetting1Page, kPageLocalTimeSetting1);

}  // namespace caredesk
