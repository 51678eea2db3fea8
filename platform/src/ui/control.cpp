// What the standard and common controls share, and the direct reads of their state.
#include <algorithm>

#include "control.h"

namespace kq::ui::detail {

DWORD StyleOf(HWND w) {
  Lock lock(Mutex());
  Window* win = FindLocked(w);
  return win ? win->style : 0;
}

HWND ParentOf(HWND w) {
  Lock lock(Mutex());
  Window* win = FindLocked(w);
  return win ? win->parent : nullptr;
}

bool HasFocus(HWND w) {
  Lock lock(Mutex());
  Window* win = FindLocked(w);
  ThreadQueue* q = win ? QueueLocked(win->thread) : nullptr;
  return q && q->focus == w;
}

RECT ClientOf(HWND w) {
  RECT r{};
  GetClientRect(w, &r);
  return r;
}

// Asks the control's parent to draw an item (WM_DRAWITEM). A null dc: a device context of the
// control for this one call (drawing outside WM_PAINT, as a selection or focus change does).
void DrawItem(HWND control, UINT type, UINT item, UINT action, UINT state, HDC dc, const RECT& rc, ULONG_PTR data) {
  HWND parent = ParentOf(control);
  if (!parent) return;
  HDC own = dc ? nullptr : GetDC(control);
  DRAWITEMSTRUCT d{type, static_cast<UINT>(GetDlgCtrlID(control)), item, action, state, control, dc ? dc : own, rc,
                   data};
  SendMessageW(parent, WM_DRAWITEM, d.CtlID, reinterpret_cast<LPARAM>(&d));
  if (own) ReleaseDC(control, own);
}

// Asks the parent for an item's height (WM_MEASUREITEM); the default is a line of the font the
// control will get (its own, else its parent's).
UINT MeasureItem(HWND control, UINT type, UINT item, ULONG_PTR data) {
  HWND parent = ParentOf(control);
  HFONT font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
  if (!font && parent) font = reinterpret_cast<HFONT>(SendMessageW(parent, WM_GETFONT, 0, 0));
  RECT client = ClientOf(control);
  MEASUREITEMSTRUCT m{type,
                      static_cast<UINT>(GetDlgCtrlID(control)),
                      item,
                      static_cast<UINT>(client.right - client.left),
                      static_cast<UINT>(LineHeightOf(font)),
                      data};
  if (parent) SendMessageW(parent, WM_MEASUREITEM, m.CtlID, reinterpret_cast<LPARAM>(&m));
  return m.itemHeight;
}

UINT DisabledState(HWND w) { return IsWindowEnabled(w) ? 0 : ODS_DISABLED; }

// A control repaints when a change shows; what does not change leaves it alone, so that a parent
// setting the same state while the control paints (its WM_CTLCOLOR* handler) cannot keep it busy.
LRESULT SetTextAndRepaint(HWND w, WPARAM wParam, LPARAM lParam) {
  std::u16string before = TextOf(w);
  LRESULT r = DefWindowProcW(w, WM_SETTEXT, wParam, lParam);
  if (TextOf(w) != before) Invalidate(w, nullptr, true);
  return r;
}

void NotifyParent(HWND control, WORD code) {
  HWND parent = nullptr;
  int id = 0;
  {
    Lock lock(Mutex());
    Window* w = FindLocked(control);
    if (!w) return;
    parent = w->parent;
    id = w->id;
  }
  if (parent) Send(parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), code), reinterpret_cast<LPARAM>(control));
}

int NavigateTo(int key, int current, int count, int page) {
  if (count <= 0) return -2;
  page = std::max(page, 1);
  int to;
  switch (key) {
    case VK_UP:
    case VK_LEFT: to = current < 0 ? 0 : current - 1; break;
    case VK_DOWN:
    case VK_RIGHT: to = current < 0 ? 0 : current + 1; break;
    case VK_PRIOR: to = current < 0 ? 0 : current - (page - 1); break;
    case VK_NEXT: to = current < 0 ? 0 : current + (page - 1); break;
    case VK_HOME: to = 0; break;
    case VK_END: to = count - 1; break;
    default: return -2;
  }
  return std::clamp(to, 0, count - 1);
}

int ScrollCodeOfKey(int key) {
  switch (key) {
    case VK_LEFT:
    case VK_UP: return SB_LINEUP;
    case VK_RIGHT:
    case VK_DOWN: return SB_LINEDOWN;
    case VK_PRIOR: return SB_PAGEUP;
    case VK_NEXT: return SB_PAGEDOWN;
    case VK_HOME: return SB_TOP;
    case VK_END: return SB_BOTTOM;
    default: return -1;
  }
}

void NotifyScroll(HWND control, bool vertical, WORD code, int pos) {
  HWND parent = ParentOf(control);
  if (parent)
    SendMessageW(parent, vertical ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, static_cast<WORD>(pos)),
                 reinterpret_cast<LPARAM>(control));
}

bool EndHold(HWND window, ThumbHold& hold, UINT message, bool vertical, int thumbPos, int pos) {
  bool dragging, held;
  {
    Lock lock(Mutex());
    dragging = hold.dragging;
    held = hold.held;
    hold.dragging = hold.held = false;
  }
  if (!dragging && !held) return false;
  if (message == WM_LBUTTONUP) ReleaseCapture();
  if (dragging) NotifyScroll(window, vertical, SB_THUMBPOSITION, thumbPos);
  NotifyScroll(window, vertical, SB_ENDSCROLL, pos);
  return true;
}

bool PositionOf(HWND control, int* pos, int* minPos, int* maxPos) {
  Lock lock(Mutex());
  Window* w = FindLocked(control);
  ControlPosition p;
  if (!w || !w->control || !w->control->Position(p)) return false;
  if (pos) *pos = p.pos;
  if (minPos) *minPos = p.min;
  if (maxPos) *maxPos = p.max;
  return true;
}

HANDLE ImageOf(HWND control) {
  Lock lock(Mutex());
  Window* w = FindLocked(control);
  return w && w->control ? w->control->Image() : nullptr;
}

}  // namespace kq::ui::detail

void InitCommonControls() {}
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init) {
  return init && init->dwSize == sizeof(INITCOMMONCONTROLSEX) ? TRUE : FALSE;
}
