#include "launcher.h"

#include <string>

#include "platform/afx.h"
#include "platform/host.h"
#include "platform/loader.h"
#include "viewer/jobpeeklib.h"

namespace jobpeek {
namespace {

HMODULE LoadViewer(const char16_t* library) {
  if (HMODULE m = LoadLibraryW(library)) return m;
  WCHAR windows[MAX_PATH] = {};
  GetWindowsDirectoryW(windows, MAX_PATH);
  const std::u16string wow = std::u16string(windows) + u"\\SysWOW64\\" + library;
  return LoadLibraryW(wow.c_str());
}

}  // namespace

void RunLauncher(const char16_t* library) {
  HMODULE viewer = LoadViewer(library);
  if (!viewer) {
    AfxMessageBox(kMissingLibraryString, MB_OK);  // captioned with the application's name
    return;
  }
  if (auto entry = reinterpret_cast<KQV6QuickProc>(GetProcAddress(viewer, "KQV6Quick"))) {
    ViewerArgs args{};  // mode 0, flag 0, an empty path
    entry(&args);
  }
  FreeLibrary(viewer);
}

}  // namespace jobpeek
