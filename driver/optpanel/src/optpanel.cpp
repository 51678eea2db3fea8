// The library's application object and its export. The dialog runs on the caller's thread; its
// strings come from this library's table in the caller's language.
#include "optpanel/optpanel.h"

#include "advanced_dlg.h"

kq::optpanel::CKQAdUiApp theApp;

extern "C" __attribute__((visibility("default"))) int32_t AdvancedDlg(AdvancedExchangeRecord* record, uint16_t langId) {
  if (!record) return -1;
  AfxModuleInit();
  theApp.SetLanguage(langId);
  // The caller's window (the property sheet) owns the dialog and is disabled while it runs.
  kq::optpanel::CAdvancedDlg dialog(CWnd::FromHandle(::GetActiveWindow()));
  dialog.LoadExchangeRecord(*record);
  const INT_PTR result = dialog.DoModal();
  if (result == IDOK) {
    dialog.StoreExchangeRecord(*record);
    return 1;
  }
  return result == -1 ? -1 : 2;
}
