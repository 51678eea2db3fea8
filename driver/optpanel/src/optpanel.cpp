// The library's export. The dialog runs on the caller's thread; its strings come from this
// library's table in the caller's language.
#include "optpanel/optpanel.h"

#include "advanced.h"
#include "hosthelpers/hostenv.h"

extern "C" __attribute__((visibility("default"))) int32_t AdvancedDlg(AdvancedExchangeRecord* record, uint16_t langId) {
  if (!record) return -1;
  hosthelpers::SetAppLanguage(langId);
  return kq::optpanel::RunAdvancedDialog(*record);
}
