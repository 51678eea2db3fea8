// What waits to be painted: update regions, WM_PAINT from the loop, and painting at once.
#include "ui_internal.h"

namespace kq::ui::detail {

// Clips the rectangle to the client area and merges it into the window's update rectangle; null
// stands for the whole client area. If nothing is left after clipping the window itself is not
// marked, but its children are still visited when `children` is set.
void Invalidate(HWND window, const RECT* rect, bool erase, bool children) {
  std::vector<HWND> inside;
  {
    Lock lock(Mutex());
    Window* w = FindLocked(window);
    if (!w) return;
    RECT client{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
    RECT r = client;
    if (rect) IntersectRect(&r, rect, &client);
    if (r.right > r.left && r.bottom > r.top) {
      if (w->hasUpdate)
        UnionRect(&w->update, &w->update, &r);
      else
        w->update = r;
      w->hasUpdate = true;
      w->erase = w->erase || erase;
      // The window enters its thread's paint set once. Further calls before the paint only widen
      // the rectangle: {0,0,10,10} and then {20,20,30,30} leave {0,0,30,30}, with no second
      // signal.
      if (!w->paintDue) {
        w->paintDue = true;
        if (ThreadQueue* q = QueueLocked(w->thread)) {
          q->paints.insert(window);
          Signal(*q);
        }
      }
    }
    if (children) inside = w->children;
  }
  // Children are invalidated whole, since `rect` is in the parent's coordinates. The copied list
  // lets this run after the lock is released.
  for (HWND c : inside) Invalidate(c, nullptr, erase, true);
}

void PaintNow(HWND window, bool children) {
  bool due;
  std::vector<HWND> inside;
  {
    Lock lock(Mutex());
    Window* w = FindLocked(window);
    if (!w) return;
    // A hidden window keeps paintDue and its place in the paint set.
    due = w->paintDue && ShownLocked(w);
    if (due) {
      // Cleared before WM_PAINT is sent, so an invalidation made by the handler queues the window
      // again. The update rectangle is left alone for the handler to use.
      w->paintDue = false;
      if (ThreadQueue* q = QueueLocked(w->thread)) q->paints.erase(window);
    }
    if (children) inside = w->children;
  }
  if (due) SendMessageW(window, WM_PAINT, 0, 0);
  for (HWND c : inside) PaintNow(c, true);
}

}  // namespace kq::ui::detail

using namespace kq::ui::detail;

BOOL UpdateWindow(HWND window) {
  if (!IsWindow(window)) return FALSE;
  PaintNow(window, false);
  return TRUE;
}

BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase) {
  if (!window) {
    // Every window of the process.
    std::vector<HWND> all;
    {
      Lock lock(Mutex());
      // A window destroyed after this snapshot does no harm, because Invalidate looks each handle
      // up again.
      all = AllWindowsLocked();
    }
    for (HWND h : all) Invalidate(h, nullptr, erase != FALSE);
    return TRUE;
  }
  if (!IsWindow(window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  Invalidate(window, rect, erase != FALSE);
  return TRUE;
}

BOOL ValidateRect(HWND window, const RECT*) {
  Lock lock(Mutex());
  Window* w = FindOrFail(window);
  if (!w) return FALSE;
  // The whole pending area is dropped, whatever rectangle was passed, and the queued paint goes
  // with it.
  w->hasUpdate = w->paintDue = w->erase = false;
  if (ThreadQueue* q = QueueLocked(w->thread)) q->paints.erase(window);
  return TRUE;
}

BOOL GetUpdateRect(HWND window, RECT* rect, BOOL) {
  Lock lock(Mutex());
  Window* w = FindOrFail(window);
  if (!w) return FALSE;
  if (rect) *rect = w->hasUpdate ? w->update : RECT{0, 0, 0, 0};
  return w->hasUpdate ? TRUE : FALSE;
}

BOOL RedrawWindow(HWND window, const RECT* rect, void*, UINT flags) {
  if (window && !IsWindow(window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  bool children = (flags & RDW_ALLCHILDREN) != 0;
  std::vector<HWND> targets;
  if (window) {
    targets.push_back(window);
  } else {
    Lock lock(Mutex());
    // Top-level windows are enough here, as the forced `children` below reaches the rest by
    // recursion.
    for (HWND h : AllWindowsLocked())
      if (Window* w = FindLocked(h); w && !(w->style & WS_CHILD)) targets.push_back(h);
    children = true;
  }
  for (HWND h : targets) {
    if (flags & RDW_VALIDATE) ValidateRect(h, nullptr);
    if (flags & RDW_INVALIDATE) Invalidate(h, window ? rect : nullptr, (flags & RDW_ERASE) != 0, children);
    if (flags & RDW_UPDATENOW) PaintNow(h, children);
  }
  return TRUE;
}
BOOL DrawMenuBar(HWND window) { return IsWindow(window); }
