// The copying window and the main thread's message pump. The platform's window system has no
// dialogs from templates yet, so the window is not shown and there are no messages to pump.
#include "installer.h"

namespace pkgsetup {

void ShowCopyingDialog(InstallContext&, LANGID) {}
void CloseCopyingDialog(InstallContext& context) { context.copyingDialog = nullptr; }
void PumpMessages() {}

}  // namespace pkgsetup
