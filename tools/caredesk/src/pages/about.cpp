#include "about.h"

#include "hosthelpers/hostenv.h"
#include "main_menu.h"
#include "page_table.h"
#include "toolscommon/about.h"

namespace caredesk {

CAboutDlg::CAboutDlg(CWnd* parent) : CDialog(kDialogAbout, parent) {}

BOOL CAboutDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  HWND dialog = GetSafeHwnd();
  hosthelpers::SetLangWindowText(dialog, 258);
  hosthelpers::SetLangWindowText(::GetDlgItem(dialog, 1039), 262);
  hosthelpers::SetLangWindowText(::GetDlgItem(dialog, 1040), 263);
  // The picture keeps its top-left corner and grows with the screen's DPI.
  toolscommon::ScalePictureForDpi(dialog, 1041);
  return TRUE;
}

}  // namespace caredesk
