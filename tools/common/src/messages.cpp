/*
 * Both boxes choose their owner through OwnerOr and leave the string lookup and the display to
 * hosthelpers::ShowLangBox.
 */
#include "toolscommon/messages.h"

#include "hosthelpers/hostenv.h"

namespace toolscommon {
namespace {

thread_local HWND t_mainWindow = nullptr;

HWND OwnerOr(HWND owner) {
  // A handle whose window is already destroyed counts as no owner: the choice falls to the
  // thread's main window, and to none if that is gone too.
  if (owner && IsWindow(owner)) return owner;
  HWND main = GetThreadMainWindow();
  return main && IsWindow(main) ? main : nullptr;
}

}  // namespace

void SetThreadMainWindow(HWND window) { t_mainWindow = window; }
HWND GetThreadMainWindow() { return t_mainWindow; }

int ShowWarningBox(const WCHAR* caption, UINT id, int code) {
  return hosthelpers::ShowLangBox(OwnerOr(nullptr), caption, id, code, MB_ICONWARNING);
}

int ShowInfoBox(const WCHAR* caption, UINT id, HWND owner) {
  return hosthelpers::ShowLangBox(OwnerOr(owner), caption, id, 0, MB_OK);
}

}  // namespace toolscommon
