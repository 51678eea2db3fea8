/*
 * Lists the printers found and turns the checked procedure into the first page of its wizard path.
 * Filling the list stores each printer's class bits as item data; a selection change reads them
 * back to set the Next button and the IP address entry, and Next hands name and bits to the sheet.
 * The procedure buttons live in a scrolling child dialog, so their state is asked of the panel's
 * window and not of the page's.
 */
#include "main_page.h"

#include <algorithm>

#include "hosthelpers/discovery.h"
#include "hosthelpers/hostenv.h"
#include "main_menu.h"
#include "messages.h"

namespace caredesk {

CAREDESK_REGISTER_PAGE(CMainPage, kPageMain);

namespace {

constexpr const WCHAR* kVirtualPrinter = u"Virtual printer";
constexpr std::uint32_t kVirtualPrinterBits = 0x40000010u;

// Serves as the discovery's callback and is called directly in demo mode; context is the combo
// box. The bits go to the index in the reply, because a sorted list need not put a new entry last.
// A negative reply means that nothing was added.
int AddPrinter(std::uint32_t bits, const WCHAR* name, void* context) {
  HWND list = static_cast<HWND>(context);
  LRESULT index = ::SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
  if (index >= 0) ::SendMessageW(list, CB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(bits));
  return 1;
}

std::u16string SelectedText(HWND list) {
  LRESULT index = ::SendMessageW(list, CB_GETCURSEL, 0, 0);
  if (index < 0) return {};
  LRESULT n = ::SendMessageW(list, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
  if (n < 0) return {};
  // CB_GETLBTEXT also writes a terminating zero: a name of 5 characters needs 6 places and is cut
  // back to 5 afterwards.
  std::u16string text(static_cast<std::size_t>(n) + 1, u'\0');
  ::SendMessageW(list, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<std::size_t>(n));
  return text;
}

}  // namespace

// ---- The menu panel ---------------------------------------------------------------------------

BOOL CMainPanelDlg::PreTranslateMessage(MSG* message) {
  // CDialog would turn these keys into the panel's own OK and Cancel; FALSE reports them as not
  // handled here.
  if (message->message == WM_KEYDOWN && (message->wParam == VK_RETURN || message->wParam == VK_ESCAPE)) return FALSE;
  return CDialog::PreTranslateMessage(message);
}

// Works out the wanted position only. The cases may overshoot either end, since ScrollTo limits
// the target.
void CMainPanelDlg::OnVScroll(UINT code, UINT position, CScrollBar* bar) {
  SCROLLINFO info{};
  info.cbSize = sizeof(info);
  info.fMask = SIF_ALL;
  ::GetScrollInfo(GetSafeHwnd(), SB_VERT, &info);
  int page = static_cast<int>(info.nPage);
  int target = info.nPos;
  // The panel scrolls in pixels; an arrow steps one line of its text (10 dialog units, the
  // height of a procedure's title).
  RECT line{0, 0, 0, 10};
  ::MapDialogRect(GetSafeHwnd(), &line);
  // At least one pixel, so that an arrow moves the panel even if the conversion yields 0.
  const int step = std::max<int>(1, line.bottom);
  switch (code) {
    case SB_LINEUP: target = info.nPos - step; break;
    case SB_LINEDOWN: target = info.nPos + step; break;
    case SB_PAGEUP: target = info.nPos - page; break;
    case SB_PAGEDOWN: target = info.nPos + page; break;
    case SB_TOP: target = info.nMin; break;
    case SB_BOTTOM: target = info.nMax; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: target = static_cast<int>(position); break;
    // SB_ENDSCROLL, sent when the mouse button is released, ends up here and moves nothing.
    default: return;
  }
  ScrollTo(target);
}

void CMainPanelDlg::ScrollTo(int target) {
  SCROLLINFO info{};
  info.cbSize = sizeof(info);
  info.fMask = SIF_ALL;
  ::GetScrollInfo(GetSafeHwnd(), SB_VERT, &info);
  // The last position that still fills the page: with nMax 600 and a page of 200 it is 400, so a
  // target of 450 becomes 400. The lower limit is applied second, so that content shorter than the
  // page, where highest is negative, rests at nMin.
  int highest = info.nMax - static_cast<int>(info.nPage);
  if (target > highest) target = highest;
  if (target < info.nMin) target = info.nMin;
  // The content moves by old minus new position, child controls included: from 100 to 140 it
  // shifts 40 pixels up. The bar and the content must change together, or later steps would start
  // from a wrong position.
  if (target == info.nPos) return;
  ::SetScrollPos(GetSafeHwnd(), SB_VERT, target, TRUE);
  ::ScrollWindow(GetSafeHwnd(), 0, info.nPos - target, nullptr, nullptr);
}

// Half the integer range lies far beyond either end, and ScrollTo brings it back to the nearest
// valid position.
void CMainPanelDlg::ScrollToTop() { ScrollTo(INT_MIN / 2); }
void CMainPanelDlg::ScrollToBottom() { ScrollTo(INT_MAX / 2); }

// ---- The main page ----------------------------------------------------------------------------

CMainPage::~CMainPage() {
  // The handle is tested because the panel's window, a child of the page, may already have been
  // destroyed with it.
  if (panelMade_ && panel_.GetSafeHwnd()) panel_.DestroyWindow();
}

HWND CMainPage::PanelItem(int id) const { return ::GetDlgItem(panel_.GetSafeHwnd(), id); }
bool CMainPage::PanelChecked(int id) const { return ::IsDlgButtonChecked(panel_.GetSafeHwnd(), id) == BST_CHECKED; }
int CMainPage::PrinterCount() const { return static_cast<int>(::SendMessageW(Item(kPrinterList), CB_GETCOUNT, 0, 0)); }

BOOL CMainPage::OnInitDialog() {
  CMelvoPage::OnInitDialog();
  HWND page = GetSafeHwnd();
  MapCommand(kSearchButton, BN_CLICKED, [this] { OnSearch(); });
  for (int id : {kVariantRadio611, kVariantRadio622, kVariantRadioPlvm})
    MapCommand(id, BN_CLICKED, [this] { OnVariant(); });
  MapCommand(kPrinterList, CBN_SELCHANGE, [this] { OnPrinterChanged(); });

  // The menu panel goes onto the frame's client area and scrolls over its full height.
  panelMade_ = panel_.Create(kDialogMainPanel, this) != FALSE;
  if (panelMade_) {
    HWND panel = panel_.GetSafeHwnd();
    // Measured before the panel is fitted into the frame: it still has its full height here, which
    // becomes the scroll range.
    RECT full{};
    ::GetClientRect(panel, &full);
    // The panel is a child of the page, not of the frame, so the frame's client area is converted
    // to page coordinates.
    RECT frame{};
    HWND frameWindow = Item(kPanelFrame);
    ::GetClientRect(frameWindow, &frame);
    ::MapWindowPoints(frameWindow, page, reinterpret_cast<POINT*>(&frame), 2);
    ::MoveWindow(panel, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top, TRUE);
    // Read again after the move, as the scroll page is the height that now shows.
    RECT visible{};
    ::GetClientRect(panel, &visible);
    SCROLLINFO info{};
    info.cbSize = sizeof(info);
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    info.nMin = 0;
    info.nMax = full.bottom - full.top;
    info.nPage = static_cast<UINT>(visible.bottom - visible.top);
    info.nPos = 0;
    ::SetScrollInfo(panel, SB_VERT, &info, TRUE);
    ::ShowScrollBar(panel, SB_VERT, TRUE);
    ::ShowWindow(panel, SW_SHOW);
  }

  Sheet()->ApplyBoldFont(Item(1058));
  for (const auto& p : kProcedures) Sheet()->ApplySmallFont(PanelItem(p.description));

  SetText(1056, 278);
  SetText(1057, 279);
  SetText(1058, 280);
  for (const auto& p : kProcedures) hosthelpers::SetLangWindowText(PanelItem(p.description), p.descriptionText);
  SetText(kSearchButton, 264);
  SetText(kVariantRadioPlvm, 511);
  SetText(kVariantRadio622, 266);
  SetText(kVariantRadio611, 265);
  for (const auto& p : kProcedures) hosthelpers::SetLangWindowText(PanelItem(p.radio), p.title);

  ::CheckDlgButton(panel_.GetSafeHwnd(), kRadioHeadReplacement, BST_CHECKED);
  ::CheckDlgButton(page, kVariantRadioPlvm, BST_CHECKED);
  for (int id : {kVariantRadioPlvm, kVariantRadio622, kVariantRadio611}) ::ShowWindow(Item(id), SW_HIDE);
  // Comes after the checks above, which it reads. With kVariantRadioPlvm set it leaves the white
  // alignment entry enabled.
  OnVariant();
  return TRUE;
}

void CMainPage::OnVariant() {
  bool variant611 = ::IsDlgButtonChecked(GetSafeHwnd(), kVariantRadio611) == BST_CHECKED;
  ::EnableWindow(PanelItem(kRadioWhiteAlignment), variant611 ? FALSE : TRUE);
  ::EnableWindow(PanelItem(kDescriptionWhiteAlignment), variant611 ? FALSE : TRUE);
  // Disabling a radio button does not uncheck it, and OnWizardNext looks only at the check, so the
  // choice has to move to an entry that is still enabled.
  if (variant611 && PanelChecked(kRadioWhiteAlignment)) {
    ::CheckDlgButton(panel_.GetSafeHwnd(), kRadioWhiteAlignment, BST_UNCHECKED);
    ::CheckDlgButton(panel_.GetSafeHwnd(), kRadioFiring, BST_CHECKED);
  }
}

int CMainPage::FillPrinterCombo() {
  HWND list = Item(kPrinterList);
  // Taken before the reset, which drops the entries and the selection with them.
  std::u16string previous = SelectedText(list);
  ::SendMessageW(list, CB_RESETCONTENT, 0, 0);
  int result = 0;
  if (Sheet()->DemoMode()) {
    AddPrinter(kVirtualPrinterBits, kVirtualPrinter, list);
  } else {
    result = hosthelpers::EnumTargetPrinters(kDiscoveryMask, &AddPrinter, list);
  }
  LRESULT chosen = CB_ERR;
  if (!previous.empty())
    chosen = ::SendMessageW(list, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(previous.c_str()));
  // Reached when nothing was selected before or no entry matches the old text.
  if (chosen == CB_ERR) ::SendMessageW(list, CB_SETCURSEL, 0, 0);
  // Selecting by message sends no CBN_SELCHANGE, so the handler has to be called by hand.
  OnPrinterChanged();
  return result;
}

void CMainPage::OnPrinterChanged() {
  HWND list = Item(kPrinterList);
  bool empty = PrinterCount() <= 0;
  std::uint32_t bits = 0;
  if (!empty) {
    // With entries but no selection, the first entry's bits decide.
    LRESULT index = ::SendMessageW(list, CB_GETCURSEL, 0, 0);
    bits =
        static_cast<std::uint32_t>(::SendMessageW(list, CB_GETITEMDATA, static_cast<WPARAM>(index < 0 ? 0 : index), 0));
  }
  PrinterChoice choice = ChoiceForPrinter(empty, bits);
  ::EnableWindow(PanelItem(kRadioIpAddress), choice.ipEntryEnabled ? TRUE : FALSE);
  ::EnableWindow(PanelItem(kDescriptionIpAddress), choice.ipEntryEnabled ? TRUE : FALSE);
  ::PostMessageW(Sheet()->GetSafeHwnd(), PSM_SETWIZBUTTONS, 0, choice.nextButton ? PSWIZB_NEXT : 0);
  // Both buttons change in one step; without the second, no procedure would be checked and Next
  // would find none.
  if (choice.moveIpCheck && PanelChecked(kRadioIpAddress)) {
    ::CheckDlgButton(panel_.GetSafeHwnd(), kRadioIpAddress, BST_UNCHECKED);
    ::CheckDlgButton(panel_.GetSafeHwnd(), kRadioHeadReplacement, BST_CHECKED);
  }
}

void CMainPage::OnSearch() {
  // Holding Ctrl and Shift during the click turns demo mode on; GetKeyState is negative while a
  // key is down. It has to happen before the refill, which reads the mode to choose between the
  // virtual printer and the discovery.
  if (::GetKeyState(VK_CONTROL) < 0 && ::GetKeyState(VK_SHIFT) < 0) Sheet()->SetDemoMode();
  FillPrinterCombo();
  ::PostMessageW(Sheet()->GetSafeHwnd(), PSM_SETWIZBUTTONS, 0, PrinterCount() > 0 ? PSWIZB_NEXT : 0);
}

BOOL CMainPage::OnSetActive() {
  // The list is built anew on each return to this page, and the printer count below is meaningful
  // only afterwards.
  FillPrinterCombo();
  Sheet()->SetWizButtonsDeferred(PrinterCount() > 0 ? PSWIZB_NEXT : 0);
  Sheet()->EnableCancelButton(true);
  Sheet()->SetCancelButtonText(260);
  if (PanelChecked(kRadioIpAddress) || PanelChecked(kRadioLog))
    panel_.ScrollToBottom();
  else
    panel_.ScrollToTop();
  return CMelvoPage::OnSetActive();
}

LRESULT CMainPage::OnWizardNext() {
  CMelvoSheet* sheet = Sheet();
  std::u16string previousName = sheet->GetPrinterName();
  std::uint32_t previousBits = sheet->GetPrinterClass();

  HWND list = Item(kPrinterList);
  LRESULT index = ::SendMessageW(list, CB_GETCURSEL, 0, 0);
  std::u16string name = SelectedText(list);
  std::uint32_t bits =
      index < 0 ? 0 : static_cast<std::uint32_t>(::SendMessageW(list, CB_GETITEMDATA, static_cast<WPARAM>(index), 0));
  sheet->SetPrinterName(name);
  sheet->SetPrinterClass(bits);
  // Compared with the values read before they were overwritten, so that flags set for one printer
  // do not carry over to another. Choosing the same printer again keeps them.
  if (name != previousName || bits != previousBits) sheet->ClearDoneFlags();

  // The first checked button in kNextRadioOrder wins; with none checked, FirstPageOf receives 0.
  int radio = 0;
  for (int id : kNextRadioOrder) {
    if (PanelChecked(id)) {
      radio = id;
      break;
    }
  }
  LRESULT next = static_cast<LRESULT>(FirstPageOf(radio));
  // The method page shows what the sheet holds, so the configuration is fetched before that page
  // opens. On a failure the page stays, with the printer chosen above already stored.
  if (radio == kRadioIpAddress) {
    int code = sheet->FetchIpAddressConfiguration();
    if (code != 0) {
      ShowKqBidiError(code);
      return kStay;
    }
  }
  // Set only when the page is really left; OnSetActive puts Cancel text 260 back on return.
  sheet->SetReturnMarker(kPageMain);
  sheet->SetCancelButtonText(261);
  return next;
}

}  // namespace caredesk
