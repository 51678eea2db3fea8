// notifier: no command line, no window; the messenger's loop runs until its terminal event.
#include "notifier.h"

int main() {
  notifier::RunMessageLoop();
  return 0;
}
