#include "launcher.h"

#include <string>

#include "platform/host.h"
#include "platform/loader.h"
#include "platform/ui.h"
#include "viewer/jobpeeklib.h"

namespace jobpeek {
namespace {

inline constexpr char16_t kProgramName[] = u"jobpeek";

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
    WCHAR text[256] = {};
    LoadStringW(nullptr, kMissingLibraryString, text, 256);
    MessageBoxW(nullptr, text, kProgramName, MB_OK);
    return;
  }
  if (auto entry = reinterpret_cast<KQV6QuickProc>(GetProcAddress(viewer, "KQV6Quick"))) {
    ViewerArgs args{};  // mode 0, flag 0, an empty path
    entry(&args);
  }
  FreeLibrary(viewer);
}

}  // namespace jobpeek
