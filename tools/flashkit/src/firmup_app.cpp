#include "firmup_app.h"

#include "firmup_sheet.h"
#include "hosthelpers/hostenv.h"
#include "platform/host.h"
#include "platform/kernel.h"
#include "platform/loader.h"

namespace flashkit {

std::u16string_view CommandLineArguments(std::u16string_view commandLine) {
  std::size_t end;
  if (!commandLine.empty() && commandLine[0] == u'"') {
    end = commandLine.find(u'"', 1);
    end = end == std::u16string_view::npos ? commandLine.size() : end + 1;
  } else {
    end = commandLine.find(u' ');
    if (end == std::u16string_view::npos) end = commandLine.size();
  }
  return commandLine.substr(end);
}

StartChoice ChooseStart(std::u16string_view arguments, std::u16string_view modulePath) {
  StartChoice choice;
  const std::u16string fileName = hosthelpers::ProgramFileNameLower(modulePath.substr(0, kModulePathUnits));
  if (hosthelpers::CommandLineMeansDemo(arguments) || hosthelpers::FileNameMeansDemo(fileName)) choice.demoMode = 1;
  choice.language = hosthelpers::ChooseUiLanguage(fileName.c_str());
  return choice;
}

int ShowWarningBox(HWND owner, UINT id, int code) {
  return hosthelpers::ShowLangBox(owner, kCaption, id, code, MB_ICONWARNING);
}

}  // namespace flashkit

void CKQFirmUpApp::InitInstance() {
  InitCommonControls();
  DemoMode = 0;
  WCHAR path[flashkit::kModulePathUnits] = {};
  GetModuleFileNameW(nullptr, path, flashkit::kModulePathUnits);
  const LPCWSTR commandLine = GetCommandLineW();
  const flashkit::StartChoice choice =
      flashkit::ChooseStart(flashkit::CommandLineArguments(commandLine ? commandLine : u""),
                            std::u16string_view(path, kq::host::WideLength(path)));
  DemoMode = choice.demoMode;
  Language = choice.language;
  hosthelpers::SetAppLanguage(Language);

  mutex_ = CreateMutexW(nullptr, TRUE, flashkit::kInstanceMutexName);
  if (!mutex_) return;
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    flashkit::ShowWarningBox(nullptr, 137, 0);
    CloseHandle(mutex_);
    mutex_ = nullptr;
    return;
  }
  CFirmUpSheet sheet(*this);
  sheet.DoModal();
}

CKQFirmUpApp::~CKQFirmUpApp() {
  if (mutex_) {
    ReleaseMutex(mutex_);
    CloseHandle(mutex_);
  }
}
