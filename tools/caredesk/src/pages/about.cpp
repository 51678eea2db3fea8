#include "about.h"

#include "hosthelpers/hostenv.h"
#include "main_menu.h"
#include "page_table.h"

namespace caredesk {

CAboutDlg::CAboutDlg(CWnd* parent) : CDialog(kDialogAbout, parent) {}

BOOL CAboutDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  HWND dialog = GetSafeHwnd();
  hosthelpers::SetLangWindowText(dialog, 258);
  hosthelpers::SetLangWindowText(::GetDlgItem(dialog, 1039), 262);
  hosthelpers::SetLangWindowText(::GetDlgItem(dialog, 1040), 263);
  // The picture keeps its top-left corner and grows with the screen's DPI.
  if (HWND picture = ::GetDlgItem(dialog, 1041)) {
    RECT r{};
    ::GetWindowRect(picture, &r);
    POINT corner{r.left, r.top};
    ::ScreenToClient(dialog, &corner);
    HDC dc = ::GetDC(dialog);
    int dpi = ::GetDeviceCaps(dc, LOGPIXELSX);
    ::ReleaseDC(dialog, dc);
    ::SetWindowPos(picture, nullptr, corner.x, corner.y, ScaleForDpi(r.right - r.left, dpi),
                   ScaleForDpi(r.bottom - r.top, dpi), SWP_NOZORDER | SWP_NOACTIVATE);
  }
  return TRUE;
}

}  // namespace caredesk
