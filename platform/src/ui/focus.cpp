// Keyboard focus, activation, the foreground window, mouse capture and the caret.
#include "desktop/hooks.h"
#include "platform/kernel.h"
#include "ui_internal.h"

namespace kq::ui::detail {
namespace {

// Set while SetFocus activates the top-level window of the window it focuses: the activation then
// leaves the focus alone, since SetFocus places it.
thread_local bool t_focusing = false;

// Goes by the thread that owns the window, not the calling one. A handle that no longer resolves
// gives null, which the callers take as nothing to do. The lock must be held.
ThreadQueue* QueueOfLocked(HWND window) {
  Window* w = FindLocked(window);
  return w ? QueueLocked(w->thread) : nullptr;
}

}  // namespace

// One value for the whole process, while active, focus and capture are kept per thread queue. The
// handle can outlive its window, so readers look it up again.
HWND& ForegroundLocked() {
  static HWND foreground = nullptr;
  return foreground;
}

bool FocusingNow() { return t_focusing; }

// State changes under the lock and messages go out after it, because a handler may call back into
// these functions. With A active, activating B sends A WA_INACTIVE naming B, then sends B the
// activation naming A.
void ActivateTop(HWND top, WORD how) {
  HWND old;
  {
    Lock lock(Mutex());
    ThreadQueue* q = QueueOfLocked(top);
    if (!q) return;
    old = FindLocked(q->active) ? q->active : nullptr;
    // Set before the early return: a window already active in its own thread still has to take the
    // foreground from another thread's window.
    ForegroundLocked() = top;
    if (old == top) return;
    q->active = top;
  }
  if (old) SendMessageW(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), reinterpret_cast<LPARAM>(top));
  // The handler of the window just deactivated may have destroyed this one.
  if (IsWindow(top))
    SendMessageW(top, WM_ACTIVATE, MAKEWPARAM(how, IsIconic(top) ? 1 : 0), reinterpret_cast<LPARAM>(old));
}

void DeactivateTop(HWND top) {
  HWND focus = nullptr;
  {
    Lock lock(Mutex());
    ThreadQueue* q = QueueOfLocked(top);
    if (!q || q->active != top) return;
    q->active = nullptr;
    if (ForegroundLocked() == top) ForegroundLocked() = nullptr;
    // Noted before the message goes out: if the handler moves the focus elsewhere, the comparison
    // with GetFocus below fails and the new focus stays.
    focus = q->focus;
  }
  SendMessageW(top, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), 0);
  // The focus leaves with the activation (a dialog keeps where it was for its return).
  if (focus && (focus == top || IsChild(top, focus)) && GetFocus() == focus) SetFocus(nullptr);
}

// Prefers the owner, then another shown and enabled top-level window of the calling thread. With
// neither, the focus is cleared if it was in the window going away.
void ActivateNext(HWND gone, HWND owner) {
  HWND next = nullptr;
  DWORD thread = GetCurrentThreadId();
  {
    Lock lock(Mutex());
    auto shownEnabled = [](const Window* w) {
      return w && !(w->style & WS_CHILD) && (w->style & WS_VISIBLE) && !(w->style & WS_DISABLED);
    };
    if (Window* o = FindLocked(owner); shownEnabled(o) && o->thread == thread) {
      next = owner;
    } else {
      auto all = AllWindowsLocked();
      // Searched from the back, so the last eligible window in the list wins. The one going away
      // may still be listed and visible, hence the test against it.
      for (auto it = all.rbegin(); it != all.rend() && !next; ++it)
        if (Window* w = FindLocked(*it); *it != gone && shownEnabled(w) && w->thread == thread) next = *it;
    }
  }
  if (next) {
    ActivateTop(next, WA_ACTIVE);
    return;
  }
  HWND focus = GetFocus();
  if (focus && (focus == gone || IsChild(gone, focus))) SetFocus(nullptr);
}

void SetCaret(HWND window, const RECT* rect) {
  Lock lock(Mutex());
  ThreadQueue* q = window ? QueueOfLocked(window) : &OwnQueue();
  if (!q) return;
  // A null rectangle takes the caret away but leaves the last position stored.
  q->caretWindow = rect ? window : nullptr;
  if (rect) q->caret = *rect;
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
  }
  // Focusing a window of a top-level window that is not active activates that window first.
  if (window) {
    HWND top = GetAncestor(window, GA_ROOT);
    if (top && top != GetActiveWindow()) {
      // Saved and put back rather than cleared, so a nested SetFocus from an activation handler
      // does not end the outer call's flag early.
      bool was = t_focusing;
      t_focusing = true;
      ActivateTop(top, WA_ACTIVE);
      t_focusing = was;
    }
  }
  {
    Lock lock(Mutex());
    // Read again, since handlers run by the activation may have moved the focus or destroyed the
    // window.
    old = q.focus;
    if (old == window) return old;
    if (window && !FindLocked(window)) return nullptr;
    // Stored before the messages, so GetFocus called in a WM_KILLFOCUS handler already gives the
    // new window.
    q.focus = window;
  }
  if (old && IsWindow(old)) SendMessageW(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(window), 0);
  if (window && IsWindow(window)) SendMessageW(window, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  if (window && IsWindow(window)) FocusMoved(window);
  return old;
}

HWND GetFocus() {
  ThreadQueue& q = OwnQueue();
  Lock lock(Mutex());
  return FindLocked(q.focus) ? q.focus : nullptr;
}

HWND SetActiveWindow(HWND window) {
  ThreadQueue& q = OwnQueue();
  HWND old;
  {
    Lock lock(Mutex());
    old = q.active;
    if (window && !FindLocked(window)) return nullptr;
  }
  if (window)
    ActivateTop(window, WA_ACTIVE);
  else if (old)
    DeactivateTop(old);
  return old;
}

HWND GetActiveWindow() {
  ThreadQueue& q = OwnQueue();
  Lock lock(Mutex());
  return FindLocked(q.active) ? q.active : nullptr;
}

BOOL SetForegroundWindow(HWND window) {
  {
    Lock lock(Mutex());
    if (!FindLocked(window)) return FALSE;
    ForegroundLocked() = window;
  }
  DesktopActivated(window);  // raised on the desktop, with its keyboard focus
  return TRUE;
}

HWND GetForegroundWindow() {
  Lock lock(Mutex());
  return FindLocked(ForegroundLocked()) ? ForegroundLocked() : nullptr;
}

BOOL BringWindowToTop(HWND window) { return IsWindow(window); }

HWND SetCapture(HWND window) {
  ThreadQueue& q = OwnQueue();
  HWND old;
  {
    Lock lock(Mutex());
    old = FindLocked(q.capture) ? q.capture : nullptr;
    // Replaced before the old holder is told, so its handler sees the new capture.
    q.capture = window;
  }
  // The window losing the capture hears of it.
  if (old && old != window) SendMessageW(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(window));
  return old;
}

BOOL ReleaseCapture() {
  ThreadQueue& q = OwnQueue();
  HWND old;
  {
    Lock lock(Mutex());
    old = FindLocked(q.capture) ? q.capture : nullptr;
    q.capture = nullptr;
  }
  // Without a live holder nothing is sent, and the call still succeeds.
  if (old) SendMessageW(old, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

HWND GetCapture() {
  ThreadQueue& q = OwnQueue();
  Lock lock(Mutex());
  return FindLocked(q.capture) ? q.capture : nullptr;
}

BOOL FlashWindow(HWND window, BOOL) { return IsWindow(window); }
