/*
 * Starts the updater and runs it to its end inside InitInstance. The command line and the
 * program's file name decide demonstration mode and language, a named mutex then keeps a second
 * copy out, and the modal wizard follows. The mutex handle stays with the application object,
 * whose destructor releases it.
 */
#include "firmup_app.h"

#include "firmup_sheet.h"
#include "hosthelpers/hostenv.h"
#include "platform/host.h"
#include "platform/kernel.h"
#include "platform/loader.h"
#include "resource.h"
#include "toolscommon/messages.h"

namespace flashkit {

StartChoice ChooseStart(std::u16string_view arguments, std::u16string_view modulePath) {
  StartChoice choice;
  const std::u16string fileName = hosthelpers::ProgramFileNameLower(modulePath.substr(0, kModulePathUnits));
  if (hosthelpers::CommandLineMeansDemo(arguments) || hosthelpers::FileNameMeansDemo(fileName)) choice.demoMode = 1;
  choice.language = hosthelpers::ChooseUiLanguage(fileName.c_str());
  return choice;
}

int ShowWarningBox(UINT id, int code) { return toolscommon::ShowWarningBox(kCaption, id, code); }

}  // namespace flashkit

BOOL CKQFirmUpApp::InitInstance() {
  ::InitCommonControls();
  CWinApp::InitInstance();
  DemoMode = 0;
  WCHAR path[flashkit::kModulePathUnits] = {};
  ::GetModuleFileNameW(nullptr, path, flashkit::kModulePathUnits);
  const flashkit::StartChoice choice =
      flashkit::ChooseStart(m_lpCmdLine, std::u16string_view(path, kq::host::WideLength(path)));
  DemoMode = choice.demoMode;
  Language = choice.language;
  hosthelpers::SetAppLanguage(Language);

  mutex_ = ::CreateMutexW(nullptr, TRUE, flashkit::kInstanceMutexName);
  if (!mutex_) return FALSE;
  // CreateMutexW also succeeds when the name exists, so only the last error tells, and it must be
  // read before another call changes it. The handle is nulled because the destructor would
  // otherwise release a mutex this copy doesn't own.
  if (::GetLastError() == ERROR_ALREADY_EXISTS) {
    flashkit::ShowWarningBox(IDS_ALREADY_STARTED, 0);
    ::CloseHandle(mutex_);
    mutex_ = nullptr;
    return FALSE;
  }
  CFirmUpSheet sheet(*this);
  m_pMainWnd = &sheet;
  sheet.DoModal();
  m_pMainWnd = nullptr;
  return FALSE;
}

CKQFirmUpApp::~CKQFirmUpApp() {
  if (mutex_) {
    ::ReleaseMutex(mutex_);
    ::CloseHandle(mutex_);
  }
}
