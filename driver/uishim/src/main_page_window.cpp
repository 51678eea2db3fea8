// The Main Setting page on the window system: its window procedure, its callback in the common
// UI and the sheet's windows as the start-page switch uses them.
#include "common_ui.h"
#include "main_page.h"

namespace kq::uishim {

void CustomizeCommonPage(HWND) {}
int SheetPageIndex(HWND) { return 0; }
void PostSheetSelect(HWND, int) {}
void SendSheetSelect(HWND, int) {}
void InvalidateSheetWindow(HWND) {}

INT_PTR MainPageDlgProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

LONG CPSUICallBackAddedPage(CPSUICBPARAM* cb) {
  if (!cb) return 0;
  driver::OemPrivateDevmode* part = PartOf(reinterpret_cast<OEMUIPSPARAM*>(cb->UserData));
  if (!part) return 0;
  switch (cb->Reason) {
    case CPSUICB_REASON_SETACTIVE:
      MainPageActivated(*part, cb->hDlg, SheetWindows());
      return 0;
    default:
      return 0;
  }
}

}  // namespace kq::uishim
