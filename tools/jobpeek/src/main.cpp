// jobpeek: starts the viewer on the file named on the command line (or its file chooser). The
// viewer sends jobs to the model's queues, so the machine gets the printer driver first.
#include "app.h"
#include "driversetup/driversetup.h"

jobpeek::CKQQuickApp theApp;

int main() {
  driversetup::SetUpOnStart("jobpeek");
  return AfxWinMain();
}
