// notifier: no command line, no window; its application object runs the messenger's loop.
#include "app.h"

notifier::CKQMsgApp theApp;

int main() { return AfxWinMain(); }
