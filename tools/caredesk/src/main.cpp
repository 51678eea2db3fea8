// caredesk's one application object and the program's entry, which runs it. The tool finds its
// printers among the model's queues, so the machine gets the printer driver first.
#include "driversetup/driversetup.h"
#include "pages/app.h"

caredesk::CMelvoToolApp theApp;

int main() {
  driversetup::SetUpOnStart("caredesk");
  return AfxWinMain();
}
