// flashkit: the firmware updater's program. The application runs its wizard and the process
// ends when it closes.
#include "firmup_app.h"

int main() {
  CKQFirmUpApp app;
  app.InitInstance();
  return 0;
}
