// The head replacement settings: the replaced head (122) and its serial number and V-rating
// (123). The V-ratings are read from the printer on every pass; the serial number is checked
// before it is sent; a head is Done once both were accepted.
#include "hosthelpers/hostenv.h"
#include "procedures/adjust_values.h"
#include "procedures/head_serial.h"
#include "procedures/pages/adjust_pages.h"

namespace caredesk {
namespace {

using namespace procedures;

constexpr int kEditSerial = 1307, kListRating = 1308, kHeadName = 1305;

class CVRating1Page : public CProcedurePage {
 public:
  explicit CVRating1Page(CMelvoSheet& sheet) : CProcedurePage(kPageVRating1, sheet) {}

  BOOL OnSetActive() override {
    Buttons(PSWIZB_BACK | PSWIZB_NEXT);
    const CMelvoSheet& s = *Sheet();
    ShowSpecialRows(s.HasSpecialHeads(), true);
    ::CheckRadioButton(
        m_hWnd, kIdHeadRadio, kIdHeadRadio + 5,
        kIdHeadRadio + FirstHeadNotDone(DoneFlagsOf([&](int head) { return s.IsVRatingDone(head); }), s.HeadCount()));
    for (int head = 0; head < s.HeadCount(); ++head) ShowHeadStatus(head, s.IsVRatingDone(head));
    return CProcedurePage::OnSetActive();
  }
  LRESULT OnWizardBack() override { return kMainPage; }
  LRESULT OnWizardNext() override {
    std::int32_t ratings[6];
    for (std::size_t i = 0; i < 6; ++i) ratings[i] = kPresetVRatings[i];
    const int code = Sheet()->LoadVRatingBlock(ratings);
    if (code != 0) return Failed(code);
    std::array<std::int32_t, 6> values{};
    for (std::size_t i = 0; i < 6; ++i) values[i] = ratings[i];
    Sheet()->SetHeadVRatings(values);
    const int checked = CheckedButton(kIdHeadRadio, kIdHeadRadio + 5);
    Sheet()->SetReplacedHead(checked ? checked - kIdHeadRadio : 0);
    return kPageVRating2;
  }
};

class CVRating2Page : public CProcedurePage {
 public:
  explicit CVRating2Page(CMelvoSheet& sheet) : CProcedurePage(kPageVRating2, sheet) {}

  BOOL OnInitDialog() override {
    CProcedurePage::OnInitDialog();
    FillList(kListRating, NumberListItems(1, kVRatingCount, false));
    SelectPosition(kListRating, kVRatingInitialPosition);
    return TRUE;
  }
  BOOL OnSetActive() override {
    changed_ = 0;
    const CMelvoSheet& s = *Sheet();
    const int head = s.GetReplacedHead();
    std::u16string name;
    if (hosthelpers::LoadLangCString(kStringHeadName + static_cast<UINT>(head), name) == 0)
      SetTextIfChanged(kHeadName, name);
    // A V-rating the printer holds outside 1-17 selects nothing: Next waits for the operator's
    // choice, so that no value is sent that nobody picked.
    SelectPosition(kListRating, VRatingPosition(s.GetReplacedHeadVRating()));
    // Emptying the box of the head set before notifies a change as typing does: only the
    // operator's own change counts, so that Next waits for a serial number to be typed.
    writing_ = true;
    if (s.DemoMode())
      SetTextIfChanged(kEditSerial, DemoSerialNumber(head));
    else
      SetTextIfChanged(kEditSerial, u"");
    writing_ = false;
    UpdateButtons();
    return CProcedurePage::OnSetActive();
  }
  BOOL PreTranslateMessage(MSG* message) override {
    if (message->message == WM_KEYDOWN && message->wParam == VK_RETURN) {
      if (message->hwnd == Item(kEditSerial)) {
        DWORD start = 0, end = 0;
        ::SendMessageW(message->hwnd, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        if (start == end) {
          ::SetFocus(Item(kListRating));
          message->wParam = VK_CONTROL;
          return TRUE;
        }
      } else if (message->hwnd == Item(kListRating) || ::GetParent(message->hwnd) == Item(kListRating)) {
        FocusSerial();
        message->wParam = VK_CONTROL;
        return TRUE;
      }
    }
    return CProcedurePage::PreTranslateMessage(message);
  }
  LRESULT OnWizardBack() override { return kPageVRating1; }
  LRESULT OnWizardNext() override {
    if (Position(kListRating) < 0) return -1;
    const int code = SendSerialNumber();
    if (code != 0) {
      ShowError(code);
      FocusSerial();
      return -1;
    }
    const int rating = static_cast<std::uint8_t>(Position(kListRating) + 1);
    const int update = Sheet()->UpdateVRatingWithIndex(rating);
    if (update != 0) return Failed(update);
    CMelvoSheet& s = *Sheet();
    s.MarkVRatingDone();
    for (int head = 0; head < s.HeadCount(); ++head)
      if (!s.IsVRatingDone(head)) return kPageVRating1;
    ShowInfo(410);
    return kMainPage;
  }

 protected:
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
    if (LOWORD(wParam) == kEditSerial && HIWORD(wParam) == EN_CHANGE && !writing_) OnSerialChanged();
    if (LOWORD(wParam) == kListRating && HIWORD(wParam) == CBN_SELCHANGE) UpdateButtons();
    return CProcedurePage::OnCommand(wParam, lParam);
  }

 private:
  // A scanned "serial<blank>rating" keeps the serial and selects the rating; the first change
  // offers Next.
  void OnSerialChanged() {
    const auto scanned = SplitScannedSerial(Text(kEditSerial));
    if (scanned.hasBlank) {
      SetText(kEditSerial, scanned.serial);
      ::SendDlgItemMessageW(m_hWnd, kListRating, CB_SELECTSTRING, 0, reinterpret_cast<LPARAM>(scanned.rest.c_str()));
      ::SetFocus(Item(kListRating));
    }
    changed_ = 1;
    UpdateButtons();
  }
  // Next once the serial number was entered (prefilled in the demonstration mode) and a
  // V-rating is chosen.
  void UpdateButtons() const {
    const bool serial = changed_ != 0 || Sheet()->DemoMode();
    Buttons(serial && Position(kListRating) >= 0 ? PSWIZB_BACK | PSWIZB_NEXT : PSWIZB_BACK);
  }
  int SendSerialNumber() const {
    const std::u16string serial = NormaliseSerialNumber(Text(kEditSerial));
    if (!IsSerialNumberValid(serial, Sheet()->GetReplacedHead())) return kSerialRefused;
    return Sheet()->UpdatePrintHeadSerialNumber(serial);
  }
  void FocusSerial() const {
    HWND edit = Item(kEditSerial);
    ::SetFocus(edit);
    ::SendMessageW(edit, EM_SETSEL, 0, -1);
    ::SendMessageW(edit, EM_SCROLLCARET, 0, 0);
  }
  void SetTextIfChanged(int control, std::u16string_view text) const {
    if (Text(control) != text) SetText(control, text);
  }

  std::int32_t changed_ = 0;
  bool writing_ = false;  // the page writes the serial number's box itself
};

}  // namespace

CAREDESK_REGISTER_PAGE(CVRating1Page, kPageVRating1);
CAREDESK_REGISTER_PAGE(CVRating2Page, kPageVRating2);

}  // namespace caredesk
