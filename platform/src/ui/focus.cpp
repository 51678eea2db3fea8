// Keyboard focus, the active and foreground windows, and mouse capture.
#include "ui_internal.h"

namespace kq::ui::detail {

HWND& ForegroundLocked() {
  static HWND foreground = nullptr;
  return foreground;
}

}  // namespace kq::ui::detail

using namespace kq::ui::detail;

HWND SetFocus(HWND window) {
  ThreadQueue& q = OwnQueue();
  HWND old;
  {
    Lock lock(Mutex());
    old = q.focus;
    if (window) {
      Window* w = FindOrFail(window);
      if (!w || (w->style & WS_DISABLED)) return nullptr;
    }
    if (old == window) return old;
    q.focus = window;
  }
  if (old && IsWindow(old)) SendMessageW(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(window), 0);
  if (window && IsWindow(window)) SendMessageW(window, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  return old;
}

HWND GetFocus() {
  ThreadQueue& q = OwnQueue();
  Lock lock(Mutex());
  return FindLocked(q.focus) ? q.focus : nullptr;
}

HWND SetActiveWindow(HWND window) {
  ThreadQueue& q = OwnQueue();
  Lock lock(Mutex());
  HWND old = q.active;
  if (window && !FindLocked(window)) return nullptr;
  q.active = window;
  return old;
}

HWND GetActiveWindow() {
  ThreadQueue& q = OwnQueue();
  Lock lock(Mutex());
  return FindLocked(q.active) ? q.active : nullptr;
}

BOOL SetForegroundWindow(HWND window) {
  Lock lock(Mutex());
  if (!FindLocked(window)) return FALSE;
  ForegroundLocked() = window;
  return TRUE;
}

HWND GetForegroundWindow() {
  Lock lock(Mutex());
  return FindLocked(ForegroundLocked()) ? ForegroundLocked() : nullptr;
}

BOOL BringWindowToTop(HWND window) { return IsWindow(window); }

HWND SetCapture(HWND window) {
  ThreadQueue& q = OwnQueue();
  Lock lock(Mutex());
  HWND old = q.capture;
  q.capture = window;
  return old;
}

BOOL ReleaseCapture() {
  ThreadQueue& q = OwnQueue();
  Lock lock(Mutex());
  q.capture = nullptr;
  return TRUE;
}

HWND GetCapture() {
  ThreadQueue& q = OwnQueue();
  Lock lock(Mutex());
  return q.capture;
}

BOOL FlashWindow(HWND window, BOOL) { return IsWindow(window); }
