// jobpeek: starts the viewer on the file named on the command line (or its file chooser).
#include "app.h"

jobpeek::CKQQuickApp theApp;

int main() { return AfxWinMain(); }
