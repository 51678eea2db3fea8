// Where windows are and whether they show: showing and enabling, window and client rectangles,
// moving and sizing, coordinates, windows at a point, and the cursor's position.
#include <algorithm>

#include "desktop/hooks.h"
#include "ui_internal.h"

namespace kq::ui::detail {

// Adds up the positions from the window to its first ancestor without WS_CHILD, since a child's
// rect is relative to its parent. A child at (10,20) in a top-level window at (100,50) gives
// (110,70). An unknown handle gives (0,0). The caller holds the lock.
POINT ScreenOriginLocked(HWND window) {
  POINT p{0, 0};
  for (Window* w = FindLocked(window); w; w = FindLocked(w->parent)) {
    p.x += w->rect.left;
    p.y += w->rect.top;
    if (!(w->style & WS_CHILD)) break;
  }
  return p;
}

}  // namespace kq::ui::detail

using namespace kq::ui::detail;

// ---- State ---------------------------------------------------------------------------------------

BOOL ShowWindow(HWND window, int command) {
  // Works in two locked steps with WM_SHOWWINDOW sent between them, outside the lock. What the
  // later notifications need is kept in these locals, because the Window pointer may not outlive
  // the lock.
  bool was, now, wasMinimized, minimized, activate = false, deactivated = false;
  HWND owner = nullptr;
  {
    Lock lock(Mutex());
    Window* w = FindOrFail(window);
    if (!w) return FALSE;
    // The earlier visibility is also the return value, so TRUE means the window was showing
    // before, not that the call succeeded.
    was = (w->style & WS_VISIBLE) != 0;
    now = command != SW_HIDE;
    wasMinimized = (w->style & WS_MINIMIZE) != 0;
    if (command == SW_MINIMIZE || command == SW_SHOWMINIMIZED || command == SW_SHOWMINNOACTIVE)
      w->style |= WS_MINIMIZE;
    else if (command == SW_RESTORE || command == SW_SHOWNORMAL)
      w->style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
    else if (command == SW_MAXIMIZE)
      w->style |= WS_MAXIMIZE;
    minimized = (w->style & WS_MINIMIZE) != 0;
  }
  // Sent while WS_VISIBLE still has its old value, so a handler that calls IsWindowVisible sees
  // the state before the change.
  if (was != now) SendMessageW(window, WM_SHOWWINDOW, now ? TRUE : FALSE, 0);
  {
    Lock lock(Mutex());
    // The handler may have destroyed the window, so it is looked up afresh.
    Window* w = FindLocked(window);
    if (!w) return was;
    if (now)
      w->style |= WS_VISIBLE;
    else
      w->style &= ~WS_VISIBLE;
    bool top = !(w->style & WS_CHILD);
    // Children are never activated from here, nor are windows shown by a command that asks for no
    // activation or minimises.
    activate = now && top && command != SW_SHOWNA && command != SW_SHOWNOACTIVATE && command != SW_MINIMIZE &&
               command != SW_SHOWMINNOACTIVE;
    // The active and foreground entries are cleared under the lock, before WM_ACTIVATE goes out,
    // so no one finds a hidden window still recorded as active.
    if (!now && top)
      if (ThreadQueue* q = QueueLocked(w->thread); q && q->active == window) {
        // A hidden window gives up being active; its owner (or another window) takes over.
        q->active = nullptr;
        if (ForegroundLocked() == window) ForegroundLocked() = nullptr;
        deactivated = true;
        owner = w->owner;
      }
  }
  if (now && !was) DesktopShown(window);
  if (!now && was) DesktopHidden(window);
  if (minimized != wasMinimized) DesktopMinimized(window, minimized);
  if (activate) ActivateTop(window, WA_ACTIVE);
  // The window first hears that it is inactive; then ActivateNext is given the owner, saved above
  // while the lock was held.
  if (deactivated) {
    SendMessageW(window, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), 0);
    ActivateNext(window, owner);
  }
  // A window that appears is painted whole, with everything inside it.
  if (now && !was) Invalidate(window, nullptr, true, true);
  return was ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND window) {
  Lock lock(Mutex());
  Window* w = FindLocked(window);
  if (!w) return FALSE;
  // A window counts as visible only if it and its ancestors up to the top-level window have
  // WS_VISIBLE. Showing a child of a hidden parent therefore still gives FALSE.
  for (; w; w = (w->style & WS_CHILD) ? FindLocked(w->parent) : nullptr)
    if (!(w->style & WS_VISIBLE)) return FALSE;
  return TRUE;
}

BOOL EnableWindow(HWND window, BOOL enable) {
  bool wasDisabled;
  {
    Lock lock(Mutex());
    Window* w = FindOrFail(window);
    if (!w) return FALSE;
    wasDisabled = (w->style & WS_DISABLED) != 0;
    if (enable)
      w->style &= ~WS_DISABLED;
    else
      w->style |= WS_DISABLED;
    // A disabled window must not go on holding its thread's keyboard focus.
    if (!enable)
      if (ThreadQueue* q = QueueLocked(w->thread); q && q->focus == window) q->focus = nullptr;
  }
  // Nothing changed: disabling a disabled window compares true with true, enabling an enabled one
  // false with false. No message or repaint follows. The result is the former disabled state, not
  // success.
  if (wasDisabled == !enable) return wasDisabled ? TRUE : FALSE;
  SendMessageW(window, WM_ENABLE, enable ? TRUE : FALSE, 0);
  Invalidate(window, nullptr, true);  // drawn in its enabled or disabled look
  return wasDisabled ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND window) {
  Lock lock(Mutex());
  Window* w = FindLocked(window);
  return w && !(w->style & WS_DISABLED) ? TRUE : FALSE;
}

BOOL IsIconic(HWND window) {
  Lock lock(Mutex());
  Window* w = FindLocked(window);
  return w && (w->style & WS_MINIMIZE) ? TRUE : FALSE;
}

BOOL IsZoomed(HWND window) {
  Lock lock(Mutex());
  Window* w = FindLocked(window);
  return w && (w->style & WS_MAXIMIZE) ? TRUE : FALSE;
}

// ---- Rectangles ----------------------------------------------------------------------------------

BOOL GetWindowRect(HWND window, RECT* rect) {
  if (!rect) return FALSE;
  if (window == GetDesktopWindow()) {
    *rect = RECT{0, 0, ScreenWidth(), ScreenHeight()};
    return TRUE;
  }
  Lock lock(Mutex());
  Window* w = FindOrFail(window);
  if (!w) return FALSE;
  // The size comes from the stored rect, but the position must be summed over the parents, as a
  // child's rect is not in screen coordinates.
  POINT o = ScreenOriginLocked(window);
  *rect = RECT{o.x, o.y, o.x + (w->rect.right - w->rect.left), o.y + (w->rect.bottom - w->rect.top)};
  return TRUE;
}

BOOL GetClientRect(HWND window, RECT* rect) {
  if (!rect) return FALSE;
  if (window == GetDesktopWindow()) {
    *rect = RECT{0, 0, ScreenWidth(), ScreenHeight()};
    return TRUE;
  }
  // The client area is as large as the window rectangle; no frame or caption is subtracted.
  Lock lock(Mutex());
  Window* w = FindOrFail(window);
  if (!w) return FALSE;
  *rect = RECT{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
  return TRUE;
}

// Stores the new rectangle under the lock, then notifies without it. For a child, x and y are
// relative to the parent. The messages use the local `r`, so they report this call's result even
// if a handler moves the window again.
BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  bool moved = false, sized = false;
  RECT r;
  {
    Lock lock(Mutex());
    Window* w = FindOrFail(window);
    if (!w) return FALSE;
    r = w->rect;
    if (!(flags & SWP_NOMOVE)) {
      // The move keeps the old size and the resize below keeps the new corner. From {10,10,110,60}
      // with x=20, y=10, cx=100, cy=80, the move gives {20,10,120,60} and the resize
      // {20,10,120,90}, with both flags set.
      moved = x != r.left || y != r.top;
      r = RECT{x, y, x + (r.right - r.left), y + (r.bottom - r.top)};
    }
    if (!(flags & SWP_NOSIZE)) {
      // Negative sizes become zero, so right and bottom never fall below left and top.
      cx = std::max(cx, 0);
      cy = std::max(cy, 0);
      sized = cx != r.right - r.left || cy != r.bottom - r.top;
      r.right = r.left + cx;
      r.bottom = r.top + cy;
    }
    w->rect = r;
    if (!(flags & SWP_NOZORDER)) {
      if (insertAfter == HWND_TOPMOST)
        w->exStyle |= WS_EX_TOPMOST;
      else if (insertAfter == HWND_NOTOPMOST)
        w->exStyle &= ~WS_EX_TOPMOST;
    }
  }
  if (flags & SWP_SHOWWINDOW) ShowWindow(window, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
  if (flags & SWP_HIDEWINDOW) ShowWindow(window, SW_HIDE);
  if (moved || sized) DesktopPlaced(window);
  if (moved || sized) SendMessageW(window, WM_WINDOWPOSCHANGED, 0, 0);
  // Each coordinate is cut to 16 bits: -5 travels as 0xFFFB, and the receiver has to sign-extend
  // it, as GET_X_LPARAM does.
  if (moved) SendMessageW(window, WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(r.left), static_cast<WORD>(r.top)));
  if (sized) {
    SendMessageW(window, WM_SIZE, SIZE_RESTORED,
                 MAKELPARAM(static_cast<WORD>(r.right - r.left), static_cast<WORD>(r.bottom - r.top)));
    Invalidate(window, nullptr, true);
  }
  return TRUE;
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL) {
  // SWP_NOZORDER makes the null insertAfter meaningless, so the topmost style stays as it was.
  return SetWindowPos(window, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL ScreenToClient(HWND window, POINT* point) {
  if (!point) return FALSE;
  Lock lock(Mutex());
  if (!FindOrFail(window)) return FALSE;
  POINT o = ScreenOriginLocked(window);
  point->x -= o.x;
  point->y -= o.y;
  return TRUE;
}

BOOL ClientToScreen(HWND window, POINT* point) {
  if (!point) return FALSE;
  Lock lock(Mutex());
  if (!FindOrFail(window)) return FALSE;
  POINT o = ScreenOriginLocked(window);
  point->x += o.x;
  point->y += o.y;
  return TRUE;
}

// Shifts the points by the difference of the two origins; null and the desktop count as (0,0).
// From (100,50) to (30,60) the shift is (70,-10), so (5,5) becomes (75,-5). The shift is returned
// with dx in the low word and dy in the high word.
int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count) {
  Lock lock(Mutex());
  POINT a = from && from != GetDesktopWindow() ? ScreenOriginLocked(from) : POINT{0, 0};
  POINT b = to && to != GetDesktopWindow() ? ScreenOriginLocked(to) : POINT{0, 0};
  LONG dx = a.x - b.x, dy = a.y - b.y;
  // With null points the loop is skipped and the caller still gets the shift.
  for (UINT i = 0; points && i < count; ++i) {
    points[i].x += dx;
    points[i].y += dy;
  }
  return static_cast<int>(MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy)));
}

HWND ChildWindowFromPoint(HWND parent, POINT point) {
  Lock lock(Mutex());
  Window* p = FindLocked(parent);
  if (!p) return nullptr;
  // Later children are tried first, so they win where siblings overlap. Right and bottom edges are
  // outside: a child {0,0,10,10} holds x=9 but not x=10.
  for (auto it = p->children.rbegin(); it != p->children.rend(); ++it) {
    Window* c = FindLocked(*it);
    if (c && point.x >= c->rect.left && point.x < c->rect.right && point.y >= c->rect.top && point.y < c->rect.bottom)
      return *it;
  }
  // No child was hit. The parent is returned without checking that the point lies inside it.
  return parent;
}

HWND WindowFromPoint(POINT point) {
  Lock lock(Mutex());
  auto all = AllWindowsLocked();
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    Window* w = FindLocked(*it);
    if (!w || (w->style & WS_CHILD) || !(w->style & WS_VISIBLE)) continue;
    if (point.x < w->rect.left || point.x >= w->rect.right || point.y < w->rect.top || point.y >= w->rect.bottom)
      continue;
    HWND h = *it;
    // Goes down one level at a time until no child contains the point. Each round converts the
    // original screen point anew. ChildWindowFromPoint locks again while the lock is held here, so
    // the mutex must allow recursive locking.
    for (;;) {
      POINT local = point;
      POINT o = ScreenOriginLocked(h);
      local.x -= o.x;
      local.y -= o.y;
      HWND c = ChildWindowFromPoint(h, local);
      if (!c || c == h) return h;
      h = c;
    }
  }
  return nullptr;
}

namespace {
// Guarded by Mutex(), like the windows.
POINT g_cursor{0, 0};
}
BOOL GetCursorPos(POINT* point) {
  if (!point) return FALSE;
  Lock lock(Mutex());
  *point = g_cursor;
  return TRUE;
}
BOOL SetCursorPos(int x, int y) {
  Lock lock(Mutex());
  g_cursor = POINT{x, y};
  return TRUE;
}
