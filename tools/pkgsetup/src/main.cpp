// pkgsetup: the LANGID of its messages on the command line; exit code 1 when the installation
// failed (after its error box), else 0.
#include "app.h"

pkgsetup::CPminstApp theApp;

int main() { return AfxWinMain(); }
