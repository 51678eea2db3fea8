/*
 * Changes the printer's IP settings: the method page leads to the three address fields for manual
 * and to the host name for automatic. Values are loaded into the sheet before the page that shows
 * them opens, OnSetActive copies them into the controls, and Next passes the edited values back
 * through the sheet. A failing step shows a message and keeps the page. Going back from either
 * value page reads the method again first.
 */
#include "network_pages.h"

#include "messages.h"
#include "network_values.h"

namespace caredesk {

CAREDESK_REGISTER_PAGE(CIp1Page, kPageIp1);
CAREDESK_REGISTER_PAGE(CIp2Page, kPageIp2);
CAREDESK_REGISTER_PAGE(CIp3Page, kPageIp3);
CAREDESK_REGISTER_PAGE(CIp4Page, kPageIp4);

namespace {

constexpr int kRadioManual = 1170;
constexpr int kRadioAutomatic = 1171;
constexpr int kAddressControls[3] = {1162, 1163, 1164};
constexpr int kHostNameEdit = 1173;
constexpr UINT kAssigned = 509;

// Re-reads the method and goes back to the method page, or stays with the code's message.
LRESULT BackToMethod(CMelvoSheet& sheet) {
  // The method page takes its selection from the sheet, so the sheet is refreshed before that page
  // opens.
  int code = sheet.FetchIpAddressConfiguration();
  if (code != 0) {
    ShowKqBidiError(code);
    return kStay;
  }
  return kPageIp3;
}

// The host-name field's filter: the previous window procedure of the one subclassed edit.
WNDPROC g_hostNameProc = nullptr;

// Returning 0 swallows a refused character before the edit control sees it. Backspace also arrives
// as WM_CHAR, so HostNameCharAllowed decides about it too. Other messages must reach the previous
// procedure, or the field could neither paint nor edit.
LRESULT HostNameFilter(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CHAR && !HostNameCharAllowed(static_cast<char16_t>(wParam))) return 0;
  return ::CallWindowProcW(g_hostNameProc, window, message, wParam, lParam);
}

}  // namespace

// ---- CIp3Page: the method ----

BOOL CIp3Page::OnInitDialog() {
  CMelvoPage::OnInitDialog();
  SetBoldText(1168, 227);
  SetText(1169, 382);
  SetText(kRadioManual, 383);
  SetText(kRadioAutomatic, 384);
  return TRUE;
}

BOOL CIp3Page::OnSetActive() {
  Sheet()->SetWizButtonsDeferred(PSWIZB_BACK | PSWIZB_NEXT);
  // A value other than 0 selects automatic, which fits the 0 and 1 that OnWizardNext passes on.
  std::int32_t method = 0;
  Sheet()->GetIpAddressConfiguration(method);
  ::CheckRadioButton(GetSafeHwnd(), kRadioManual, kRadioAutomatic, method == 0 ? kRadioManual : kRadioAutomatic);
  return CMelvoPage::OnSetActive();
}

LRESULT CIp3Page::OnWizardBack() { return kPageMain; }

LRESULT CIp3Page::OnWizardNext() {
  bool automatic = ::IsDlgButtonChecked(GetSafeHwnd(), kRadioAutomatic) == BST_CHECKED;
  int code = Sheet()->UpdateIpAddressConfiguration(automatic ? 1 : 0);
  // Loads what the next page will show, and only once the method was accepted, so code keeps the
  // first failure. If this second step fails, the page stays although the method has already been
  // updated.
  if (code == 0) code = automatic ? Sheet()->FetchHostname() : Sheet()->LoadNetworkBlock();
  if (code != 0) {
    ShowKqBidiError(code);
    return kStay;
  }
  return automatic ? kPageIp4 : kPageIp1;
}

// ---- CIp1Page: static address ----

BOOL CIp1Page::OnInitDialog() {
  CMelvoPage::OnInitDialog();
  SetBoldText(1156, 228);
  SetText(1157, 373);
  SetText(1158, 374);
  SetText(1159, 375);
  SetText(1160, 376);
  SetText(1161, 377);
  return TRUE;
}

BOOL CIp1Page::OnSetActive() {
  Sheet()->SetWizButtonsDeferred(PSWIZB_BACK | PSWIZB_NEXT);
  Sheet()->GetIpv4Address(Address, Mask, Gateway);
  const std::uint32_t values[3] = {Address, Mask, Gateway};
  for (int i = 0; i < 3; ++i)
    ::SendMessageW(Item(kAddressControls[i]), IPM_SETADDRESS, 0, static_cast<LPARAM>(values[i]));
  return CMelvoPage::OnSetActive();
}

LRESULT CIp1Page::OnWizardBack() {
  Sheet()->SetReturnMarker(kPageIp1);
  return BackToMethod(*Sheet());
}

LRESULT CIp1Page::OnWizardNext() {
  Sheet()->SetReturnMarker(kPageIp1);
  // Same order as in OnSetActive; changing one alone would swap address, mask and gateway.
  std::uint32_t* fields[3] = {&Address, &Mask, &Gateway};
  for (int i = 0; i < 3; ++i) {
    DWORD value = 0;
    ::SendMessageW(Item(kAddressControls[i]), IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&value));
    *fields[i] = value;
  }
  int code = Sheet()->UpdateIpv4Address(Address, Mask, Gateway);
  // Only 0 leaves the page. Codes 12 and 13 have messages of their own, so they do not go through
  // ShowKqBidiError.
  switch (code) {
    case 0: ShowInfoBox(kAssigned, GetSafeHwnd()); return kPageMain;
    case 12: ShowInfoBox(378, GetSafeHwnd()); return kStay;
    case 13: ShowInfoBox(379, GetSafeHwnd()); return kStay;
    default: ShowKqBidiError(code); return kStay;
  }
}

// ---- CIp4Page: host name ----

BOOL CIp4Page::OnInitDialog() {
  CMelvoPage::OnInitDialog();
  SetBoldText(1172, 228);
  SetText(1174, 385);
  SetText(1175, 386);
  SetText(1176, 387);
  SetText(1177, 388);
  HWND edit = Item(kHostNameEdit);
  // g_hostNameProc holds a single previous procedure, so this may run for one edit at a time. Run
  // twice on the same edit, it would store the filter as its own predecessor, and the filter would
  // call itself without end.
  if (edit)
    g_hostNameProc =
        reinterpret_cast<WNDPROC>(::SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&HostNameFilter)));
  return TRUE;
}

BOOL CIp4Page::OnSetActive() {
  Sheet()->SetWizButtonsDeferred(PSWIZB_BACK | PSWIZB_NEXT);
  std::u16string host;
  Sheet()->GetHostname(host);
  ::SetWindowTextW(Item(kHostNameEdit), host.c_str());
  return CMelvoPage::OnSetActive();
}

LRESULT CIp4Page::OnWizardBack() {
  Sheet()->SetReturnMarker(kPageIp4);
  return BackToMethod(*Sheet());
}

LRESULT CIp4Page::OnWizardNext() {
  Sheet()->SetReturnMarker(kPageIp4);
  int code = Sheet()->UpdateHostname(ItemText(kHostNameEdit));
  if (code != 0) {
    ShowKqBidiError(code);
    return kStay;
  }
  ShowInfoBox(kAssigned, GetSafeHwnd());
  return kPageMain;
}

// ---- CIp2Page: confirmation ----

BOOL CIp2Page::OnInitDialog() {
  CMelvoPage::OnInitDialog();
  SetBoldText(1165, 229);
  SetText(1166, 380);
  SetText(1167, 381);
  return TRUE;
}

BOOL CIp2Page::OnSetActive() {
  Sheet()->SetWizButtonsDeferred(PSWIZB_BACK | PSWIZB_NEXT);
  return CMelvoPage::OnSetActive();
}

LRESULT CIp2Page::OnWizardBack() {
  CMelvoSheet* sheet = Sheet();
  std::int32_t marker = sheet->GetReturnMarker();
  // The marker names the page to return to, and that page's values are loaded first. A marker
  // other than kPageIp1 takes the host name branch.
  int code = marker == kPageIp1 ? sheet->LoadNetworkBlock() : sheet->FetchHostname();
  if (code != 0) {
    ShowKqBidiError(code);
    return kStay;
  }
  return marker;
}

LRESULT CIp2Page::OnWizardNext() { return kPageMain; }

}  // namespace caredesk
