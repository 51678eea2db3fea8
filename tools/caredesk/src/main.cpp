// caredesk's one application object and the program's entry, which runs it.
#include "pages/app.h"

caredesk::CMelvoToolApp theApp;

int main() { return AfxWinMain(); }
