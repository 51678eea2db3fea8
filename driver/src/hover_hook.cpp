/*
 * Passes mouse moves over a dialog's direct child windows on to the dialog, using one mouse hook
 * per thread. The first InstallHoverHook on a thread sets the hook, later ones add dialogs to it,
 * and removing the last dialog takes it down. Install and remove must run on the same thread,
 * because the shared map is keyed by the current thread id.
 */
#include "driver/hover_hook.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

#include "platform/kernel.h"

namespace kq::driver {

namespace {

// The hook and the dialogs of each thread that has one.
struct ThreadHook {
  HHOOK hook = nullptr;
  std::vector<HWND> dialogs;
};
std::mutex g_lock;
std::map<DWORD, ThreadHook> g_hooks;

LRESULT MouseHook(int code, WPARAM wParam, LPARAM lParam) {
  // Works on a copy, so the lock is not held while messages are posted or the next hook runs.
  ThreadHook entry;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    auto found = g_hooks.find(GetCurrentThreadId());
    if (found != g_hooks.end()) entry = found->second;
  }
  // A negative code must go straight to the next hook.
  if (code >= 0 && wParam == WM_MOUSEMOVE) {
    const auto* info = reinterpret_cast<const MOUSEHOOKSTRUCT*>(lParam);
    HWND parent = info && info->hwnd && info->wHitTestCode == HTCLIENT ? GetParent(info->hwnd) : nullptr;
    if (parent && std::find(entry.dialogs.begin(), entry.dialogs.end(), parent) != entry.dialogs.end()) {
      POINT p = info->pt;
      // The hook reports screen coordinates, but WM_MOUSEMOVE carries client ones.
      ScreenToClient(parent, &p);
      PostMessageW(parent, WM_MOUSEMOVE, 0, MAKELPARAM(p.x, p.y));
    }
  }
  return CallNextHookEx(entry.hook, code, wParam, lParam);
}

}  // namespace

void InstallHoverHook(HWND dialog) {
  std::lock_guard<std::mutex> guard(g_lock);
  ThreadHook& entry = g_hooks[GetCurrentThreadId()];
  if (!entry.hook) entry.hook = SetWindowsHookExW(WH_MOUSE, MouseHook, nullptr, GetCurrentThreadId());
  // A dialog added twice must be removed twice.
  entry.dialogs.push_back(dialog);
}

void RemoveHoverHook(HWND dialog) {
  HHOOK last = nullptr;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    auto found = g_hooks.find(GetCurrentThreadId());
    if (found == g_hooks.end()) return;
    std::vector<HWND>& dialogs = found->second.dialogs;
    auto at = std::find(dialogs.begin(), dialogs.end(), dialog);
    if (at == dialogs.end()) return;
    dialogs.erase(at);
    if (!dialogs.empty()) return;
    last = found->second.hook;
    g_hooks.erase(found);
  }
  if (last) UnhookWindowsHookEx(last);
}

}  // namespace kq::driver
