#include "app.h"

#include "launcher.h"

namespace jobpeek {

CKQQuickApp::CKQQuickApp() : CWinApp(kProgramName) {}

BOOL CKQQuickApp::InitInstance() {
  CWinApp::InitInstance();
  RunLauncher();
  return FALSE;
}

}  // namespace jobpeek
