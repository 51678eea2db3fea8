// notifier: no command line, no window; the messenger's loop runs until its terminal event.
#include "notifier.h"
#include "platform/ui.h"

int main() {
  INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), 0x000000FF};  // ICC_WIN95_CLASSES
  InitCommonControlsEx(&controls);
  notifier::RunMessageLoop();
  return 0;
}
