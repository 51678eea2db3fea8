#include "app.h"

#include "hosthelpers/hostenv.h"
#include "messages.h"
#include "platform/kernel.h"
#include "sheet.h"
#include "startup.h"

namespace caredesk {

BOOL CMelvoToolApp::InitInstance() {
  ::InitCommonControls();
  CWinApp::InitInstance();
  RunMaintenanceTool(DemoMode, ModulePath, UiLanguage);
  return FALSE;
}

void RunMaintenanceTool(int& demoMode, std::u16string& modulePath, LANGID& uiLanguage) {
  WCHAR path[520] = {};
  DWORD n = ::GetModuleFileNameW(nullptr, path, 520);
  modulePath.assign(path, n < 520 ? n : 519);
  // Only the arguments count for "-demo": a folder of the program's own path named like "x-demo"
  // must not switch demo mode on (the file-name rule covers the program's name).
  const WCHAR* commandLine = ::GetCommandLineW();
  StartChoice choice = ChooseStart(modulePath, AfxCommandLineArguments(commandLine ? CString(commandLine) : CString()));
  demoMode = choice.demoMode;
  uiLanguage = choice.language;
  hosthelpers::SetAppLanguage(uiLanguage);

  HANDLE mutex = ::CreateMutexW(nullptr, TRUE, kInstanceMutexName);
  if (!mutex) return;
  if (::GetLastError() == ERROR_ALREADY_EXISTS) {
    ShowWarningBox(214, 0);
    ::CloseHandle(mutex);
    return;
  }
  {
    CMelvoSheet sheet(demoMode, nullptr, 0);
    CWinApp* app = AfxGetApp();
    if (app) app->m_pMainWnd = &sheet;
    sheet.DoModal();
    if (app) app->m_pMainWnd = nullptr;
    SetThreadMainWindow(nullptr);
  }
  // The process ends right after the sheet; the mutex goes with the run, so that a later run in
  // the same process (a test) starts afresh.
  ::CloseHandle(mutex);
}

}  // namespace caredesk
