// The keys held down, and the hooks that see messages as they leave a queue.
#include <algorithm>
#include <set>

#include "platform/kernel.h"
#include "ui_internal.h"

namespace kq::ui::detail {
namespace {

struct Hook {
  HHOOK handle;
  int type;
  HOOKPROC proc;
  DWORD thread;  // 0: every thread of the process
};

struct KeyState {
  std::set<int> keysHeld;
  std::vector<Hook> hooks;  // the newest first, as they are called
  std::uintptr_t nextHook = 0x50000;
};

// Never destroyed: threads still running at exit use it.
KeyState& S() {
  static KeyState* s = new KeyState;
  return *s;
}

// The first hook of a type for the calling thread, or null.
HOOKPROC FirstHook(int type, HHOOK* handle) {
  Lock lock(Mutex());
  DWORD self = GetCurrentThreadId();
  for (const auto& h : S().hooks)
    if (h.type == type && (h.thread == 0 || h.thread == self)) {
      *handle = h.handle;
      return h.proc;
    }
  return nullptr;
}

// Mouse and keyboard hooks see an input message as it leaves the queue; a non-zero answer

}  // namespace

// drops it. Returns whether the message is dropped.
bool HookDrops(MSG& m) {
  HHOOK handle = nullptr;
  if (HOOKPROC get = FirstHook(WH_GETMESSAGE, &handle)) get(0, PM_REMOVE, reinterpret_cast<LPARAM>(&m));
  if (m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST) {
    if (HOOKPROC proc = FirstHook(WH_MOUSE, &handle)) {
      MOUSEHOOKSTRUCT info{{GET_X_LPARAM(m.lParam), GET_Y_LPARAM(m.lParam)}, m.hwnd, static_cast<UINT>(HTCLIENT), 0};
      ClientToScreen(m.hwnd, &info.pt);
      return proc(0, m.message, reinterpret_cast<LPARAM>(&info)) != 0;
    }
  } else if (m.message == WM_KEYDOWN || m.message == WM_KEYUP || m.message == WM_SYSKEYDOWN ||
             m.message == WM_SYSKEYUP) {
    if (HOOKPROC proc = FirstHook(WH_KEYBOARD, &handle)) return proc(0, m.wParam, m.lParam) != 0;
  }
  return false;
}

void SetKeysHeld(const std::vector<int>& keys) {
  Lock lock(Mutex());
  S().keysHeld = std::set<int>(keys.begin(), keys.end());
}

void SetKeyHeld(int key, bool down) {
  Lock lock(Mutex());
  if (down)
    S().keysHeld.insert(key);
  else
    S().keysHeld.erase(key);
}

}  // namespace kq::ui::detail

using namespace kq::ui::detail;

SHORT GetKeyState(int key) {
  Lock lock(Mutex());
  const auto& held = S().keysHeld;
  auto down = [&](int k) { return held.count(k) > 0; };
  bool d = down(key);
  if (key == VK_SHIFT) d = d || down(VK_LSHIFT) || down(VK_RSHIFT);
  if (key == VK_CONTROL) d = d || down(VK_LCONTROL) || down(VK_RCONTROL);
  if (key == VK_MENU) d = d || down(VK_LMENU) || down(VK_RMENU);
  if (key == VK_LSHIFT || key == VK_RSHIFT) d = d || (down(VK_SHIFT) && key == VK_LSHIFT);
  if (key == VK_LCONTROL) d = d || down(VK_CONTROL);
  return d ? static_cast<SHORT>(0x8000) : 0;
}

SHORT GetAsyncKeyState(int key) { return GetKeyState(key); }

HHOOK SetWindowsHookExW(int type, HOOKPROC proc, HINSTANCE, DWORD threadId) {
  if (!proc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Lock lock(Mutex());
  auto& s = S();
  auto h = reinterpret_cast<HHOOK>(s.nextHook);
  s.nextHook += 4;
  s.hooks.insert(s.hooks.begin(), Hook{h, type, proc, threadId});
  return h;
}

BOOL UnhookWindowsHookEx(HHOOK hook) {
  Lock lock(Mutex());
  auto& v = S().hooks;
  auto it = std::find_if(v.begin(), v.end(), [&](const Hook& h) { return h.handle == hook; });
  if (it == v.end()) return FALSE;
  v.erase(it);
  return TRUE;
}

LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam) {
  HOOKPROC next = nullptr;
  {
    Lock lock(Mutex());
    auto& v = S().hooks;
    auto it = std::find_if(v.begin(), v.end(), [&](const Hook& h) { return h.handle == hook; });
    if (it == v.end()) return 0;
    DWORD self = GetCurrentThreadId();
    for (auto n = it + 1; n != v.end(); ++n)
      if (n->type == it->type && (n->thread == 0 || n->thread == self)) {
        next = n->proc;
        break;
      }
  }
  return next ? next(code, wParam, lParam) : 0;
}
