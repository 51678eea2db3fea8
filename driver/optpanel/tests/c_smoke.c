/* The dialog library's C header, compiled as C and linked against the shared module. */
#include <stddef.h>

#include "optpanel/optpanel.h"

int main(void) {
  int32_t (*dialog)(AdvancedExchangeRecord*, uint16_t) = AdvancedDlg;
  return dialog != NULL && sizeof(AdvancedExchangeRecord) == 108 ? 0 : 1;
}
