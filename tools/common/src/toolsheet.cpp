/*
 * Ties the sheet's life to the thread's main window: OnInitDialog registers it, OnDestroy
 * withdraws it, and boxes without an owner use it in between. Button changes travel through the
 * message queue, first from DeferWizButtons and then from OnTimer. The font calls all end in the
 * one CFontSize member, so the pages share its fonts.
 */
#include "toolscommon/toolsheet.h"

#include <string>

#include "hosthelpers/hostenv.h"
#include "toolscommon/messages.h"

namespace toolscommon {

CToolSheet::CToolSheet(LPCWSTR caption, CWnd* parent, UINT startPage, int iconId, UINT aboutStringId, UINT deferMs)
    : CPropertySheet(caption, parent, startPage), aboutStringId_(aboutStringId), deferMs_(deferMs) {
  m_psh.dwFlags &= ~PSH_HASHELP;
  m_psh.dwFlags |= PSH_USEHICON;
  m_psh.hIcon = static_cast<HICON>(
      LoadImageW(AfxGetResourceHandle(), MAKEINTRESOURCEW(iconId), IMAGE_ICON, 16, 16, LR_DEFAULTCOLOR));
  SetWizardMode();
}

BOOL CToolSheet::OnInitDialog() {
  const BOOL result = CPropertySheet::OnInitDialog();
  SetThreadMainWindow(GetSafeHwnd());
  std::u16string about;
  if (hosthelpers::LoadLangCString(aboutStringId_, about) == 0 && !about.empty()) {
    if (HMENU menu = ::GetSystemMenu(GetSafeHwnd(), FALSE)) {
      ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
      ::AppendMenuW(menu, MF_STRING, kAboutCommand, about.c_str());
    }
  }
  return result;
}

void CToolSheet::OnSysCommand(UINT id, LPARAM lParam) {
  // The system keeps the low four bits of a command id for itself.
  if ((id & 0xFFF0) == kAboutCommand) {
    // Ids 16 to 31 all arrive here: 18, for example, masks to 16.
    ShowAbout();
    return;
  }
  CPropertySheet::OnSysCommand(id, lParam);
}

void CToolSheet::DeferWizButtons(DWORD now, DWORD flags) {
  // Posted, not sent, so the buttons change only after the handler now running has returned to the
  // message loop.
  PostMessage(PSM_SETWIZBUTTONS, 0, static_cast<LPARAM>(now));
  // The id carries the flags to OnTimer, so no field is needed. A second call with the same flags
  // restarts that timer; different flags run a timer of their own.
  SetTimer(flags, deferMs_);
}

void CToolSheet::OnTimer(UINT_PTR id) {
  // A window timer repeats until it is killed. Every id that reaches this method is posted as
  // button flags, so a derived sheet with another timer must handle that one before calling here.
  KillTimer(id);
  PostMessage(PSM_SETWIZBUTTONS, 0, static_cast<LPARAM>(id));
  CPropertySheet::OnTimer(id);
}

void CToolSheet::OnDestroy() {
  // Clears the entry only while it still names this sheet, so a window registered later keeps its
  // place.
  if (GetThreadMainWindow() == GetSafeHwnd()) SetThreadMainWindow(nullptr);
  CPropertySheet::OnDestroy();
}

void CToolSheet::EnableCancelButton(bool enable) {
  ::EnableWindow(::GetDlgItem(GetSafeHwnd(), IDCANCEL), enable ? TRUE : FALSE);
}

void CToolSheet::ApplyBoldFont(CWnd* window) {
  if (window) ApplyBoldFont(window->GetSafeHwnd());
}
void CToolSheet::ApplyLargeBoldFont(CWnd* window) {
  if (window) ApplyLargeBoldFont(window->GetSafeHwnd());
}
void CToolSheet::ApplySmallFont(CWnd* window) {
  if (window) ApplySmallFont(window->GetSafeHwnd());
}
void CToolSheet::ApplyBoldFont(HWND window) {
  if (window) fonts_.ApplyBoldFont(window);
}
void CToolSheet::ApplyLargeBoldFont(HWND window) {
  if (window) fonts_.ApplyLargeBoldFont(window);
}
void CToolSheet::ApplySmallFont(HWND window) {
  if (window) fonts_.ApplySmallFont(window);
}

}  // namespace toolscommon
