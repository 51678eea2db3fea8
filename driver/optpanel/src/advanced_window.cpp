// The advanced-settings dialog on the window system.
#include "advanced.h"

namespace kq::optpanel {

int RunAdvancedDialog(AdvancedExchangeRecord&) { return -1; }

}  // namespace kq::optpanel
