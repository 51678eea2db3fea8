// jobpeek: starts the viewer on the file named on the command line (or its file chooser).
#include "launcher.h"

int main() {
  jobpeek::RunLauncher();
  return 0;
}
