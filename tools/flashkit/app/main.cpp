// flashkit: the firmware updater's program. Its one application object runs the wizard, and the
// process ends when it closes.
#include "firmup_app.h"

CKQFirmUpApp theApp;

int main() { return AfxWinMain(); }
