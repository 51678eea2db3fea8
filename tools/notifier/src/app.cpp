/*
 * Initialises the common controls, runs the receiver's loop to its end and returns FALSE so that
 * no message pump starts.
 */
#include "app.h"

#include "notifier.h"

namespace notifier {

BOOL CKQMsgApp::InitInstance() {
  INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), 0x000000FF};  // ICC_WIN95_CLASSES
  InitCommonControlsEx(&controls);
  CWinApp::InitInstance();
  RunMessageLoop();
  return FALSE;
}

}  // namespace notifier
