// flashkit: the firmware updater's program. Its one application object runs the wizard, and the
// process ends when it closes. The updater finds its printers among the model's queues, so the
// machine gets the printer driver first.
#include "driversetup/driversetup.h"
#include "firmup_app.h"

CKQFirmUpApp theApp;

int main() {
  driversetup::SetUpOnStart("flashkit");
  return AfxWinMain();
}
