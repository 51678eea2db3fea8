// CMelvoToolApp: caredesk's application object. Its start chooses demo mode and the UI
// language, makes sure only one copy runs, runs the wizard sheet modally and ends the process
// (InitInstance returns FALSE in every case).
#pragma once

#include <string>

#include "platform/afx.h"

namespace caredesk {

class CMelvoToolApp : public CWinApp {
 public:
  BOOL InitInstance() override;

  int DemoMode = 0;
  std::u16string ModulePath;
  LANGID UiLanguage = 1033;
};

// The start after the class library's own initialisation, for the application object and the
// tests: reads the module path (520 characters) and the command line's arguments into the
// three values, sets the UI language, takes the single-instance mutex "CAREDESK" (a second copy shows
// message 214 and returns; a failed creation returns silently), then runs the sheet modally
// (as the application's main window when there is an application) until it closes. The mutex
// is held for the whole run.
void RunMaintenanceTool(int& demoMode, std::u16string& modulePath, LANGID& uiLanguage);

}  // namespace caredesk
