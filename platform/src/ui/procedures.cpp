// Window procedures: the chain of a window's subclasses and its procedure, and the default
// handling of messages.
#include <vector>

#include "desktop/hooks.h"
#include "ui_internal.h"
#include "wide_text.h"

namespace kq::ui::detail {
namespace {

using kq::host::detail::Wide;

// Where DefSubclassProc continues: per window being called on this thread, the next index.
struct ChainFrame {
  HWND window;
  // Counted from the newest subclass, which is 0. The value -1 marks a frame that is running the
  // window's own procedure, with nothing left to continue to.
  std::size_t next;
};
// A stack, because a procedure can send messages that start further chains, to the same window or
// to others. The innermost call is at the back.
thread_local std::vector<ChainFrame> t_chain;

// Calls the window's procedure chain from position `from` (0: the newest subclass).
LRESULT CallChain(HWND window, std::size_t from, UINT message, WPARAM wParam, LPARAM lParam) {
  // The entry or procedure is copied out under the lock and called after its release, so the
  // callee is free to send messages, change the subclasses or destroy the window.
  SubclassEntry entry{};
  WNDPROC proc = nullptr;
  bool subclass = false;
  {
    Lock lock(Mutex());
    Window* w = FindLocked(window);
    if (!w) return 0;
    if (from < w->subclasses.size()) {
      // Subclasses are stored oldest first but called newest first. With three of them, from 0
      // picks index 2, from 2 picks index 0, and from 3 reaches the window's procedure.
      entry = w->subclasses[w->subclasses.size() - 1 - from];
      subclass = true;
    } else {
      proc = w->proc;
    }
  }
  if (subclass) {
    // The frame tells DefSubclassProc where to go on, so it must be in place before the call and
    // be removed after it.
    t_chain.push_back({window, from + 1});
    LRESULT r = entry.proc(window, message, wParam, lParam, entry.id, entry.refData);
    t_chain.pop_back();
    return r;
  }
  t_chain.push_back({window, static_cast<std::size_t>(-1)});
  // A window without a procedure still gets the default handling.
  LRESULT r = proc ? proc(window, message, wParam, lParam) : DefWindowProcW(window, message, wParam, lParam);
  t_chain.pop_back();
  return r;
}

}  // namespace

// Runs the full chain on the calling thread; it does not switch to the thread that owns the
// window.
LRESULT DispatchHere(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return CallChain(window, 0, message, wParam, lParam);
}

}  // namespace kq::ui::detail

using namespace kq::ui::detail;
using kq::host::detail::Wide;

// ---- Default handling ----------------------------------------------------------------------------

namespace {

// The default answer to each message, one function a message (or a family of them).

LRESULT DefaultSetText(HWND window, LPARAM lParam) {
  {
    Lock lock(Mutex());
    Window* w = FindLocked(window);
    if (!w) return FALSE;
    w->text = Wide(reinterpret_cast<LPCWSTR>(lParam));
  }
  // Called after the lock is released and the new text is stored.
  DesktopCaptionChanged(window);
  return TRUE;
}

LRESULT DefaultGetText(HWND window, WPARAM wParam, LPARAM lParam) {
  Lock lock(Mutex());
  Window* w = FindLocked(window);
  // wParam is the buffer's size in characters.
  return w ? CopyOut(w->text, reinterpret_cast<LPWSTR>(lParam), static_cast<int>(wParam)) : 0;
}

LRESULT DefaultGetTextLength(HWND window) {
  Lock lock(Mutex());
  Window* w = FindLocked(window);
  // Counts UTF-16 units without a terminator, so a buffer for WM_GETTEXT needs one more.
  return w ? static_cast<LRESULT>(w->text.size()) : 0;
}

LRESULT DefaultSetFont(HWND window, WPARAM wParam) {
  Lock lock(Mutex());
  // Only the handle is kept. The font still belongs to the sender and must live as long as the
  // window uses it.
  if (Window* w = FindLocked(window)) w->font = reinterpret_cast<HFONT>(wParam);
  return 0;
}

LRESULT DefaultGetFont(HWND window) {
  Lock lock(Mutex());
  Window* w = FindLocked(window);
  return w ? reinterpret_cast<LRESULT>(w->font) : 0;
}

LRESULT DefaultSetIcon(HWND window, WPARAM wParam, LPARAM lParam) {
  HICON old;
  {
    Lock lock(Mutex());
    Window* w = FindLocked(window);
    if (!w) return 0;
    // ICON_BIG selects the big icon and any other value the small one. The reference points into
    // the Window, so it is used only under the lock; the old handle is copied out for the return
    // value.
    HICON& slot = wParam == ICON_BIG ? w->iconBig : w->iconSmall;
    old = slot;
    slot = reinterpret_cast<HICON>(lParam);
  }
  DesktopIconChanged(window);
  return reinterpret_cast<LRESULT>(old);
}

LRESULT DefaultGetIcon(HWND window, WPARAM wParam) {
  Lock lock(Mutex());
  Window* w = FindLocked(window);
  if (!w) return 0;
  return reinterpret_cast<LRESULT>(wParam == ICON_BIG ? w->iconBig : w->iconSmall);
}

LRESULT DefaultSysCommand(HWND window, WPARAM wParam, LPARAM lParam) {
  // The low four bits of a system command are reserved for the system and must be masked off
  // before comparing: 0xF061 is still SC_CLOSE, 0xF060.
  switch (wParam & 0xFFF0) {
    case SC_KEYMENU:
      // Alt+Space; Alt with another key would open a menu bar, which no window here has.
      if (lParam == u' ') OpenSystemMenu(window);
      break;
    case SC_MOUSEMENU: OpenSystemMenu(window); break;
    // Goes through WM_CLOSE instead of destroying the window directly, so its procedure can ask
    // the user or refuse.
    case SC_CLOSE: SendMessageW(window, WM_CLOSE, 0, 0); break;
    case SC_MINIMIZE: ShowWindow(window, SW_MINIMIZE); break;
    case SC_MAXIMIZE: ShowWindow(window, SW_MAXIMIZE); break;
    case SC_RESTORE: ShowWindow(window, SW_RESTORE); break;
    default: break;
  }
  return 0;
}

// Alt+Space asks the top-level window for its system menu.
LRESULT DefaultSysChar(HWND window, WPARAM wParam) {
  // Sent to the root, since the focus may be in a child. The space in lParam is what
  // DefaultSysCommand checks before it opens the menu.
  if (wParam == u' ') SendMessageW(GetAncestor(window, GA_ROOT), WM_SYSCOMMAND, SC_KEYMENU, u' ');
  return 0;
}

// Alt+F4 closes the top-level window.
LRESULT DefaultSysKeyDown(HWND window, WPARAM wParam, LPARAM lParam) {
  // Bit 29 of lParam is set while Alt is down, so F10 or a plain F4 does nothing here. The command
  // is posted, so the window closes only after this key message has been handled.
  if (wParam == VK_F4 && (lParam & (1 << 29))) PostMessageW(GetAncestor(window, GA_ROOT), WM_SYSCOMMAND, SC_CLOSE, 0);
  return 0;
}

// An activated window that is not minimised takes the focus, unless it is inside already.
LRESULT DefaultActivate(HWND window, WPARAM wParam) {
  // The low word holds the activation state, the high word is nonzero for a minimised window.
  if (LOWORD(static_cast<DWORD>(wParam)) != WA_INACTIVE && !HIWORD(static_cast<DWORD>(wParam)) && !FocusingNow()) {
    HWND focus = GetFocus();
    // Focus already on a control inside the window stays there.
    if (focus != window && !IsChild(window, focus)) SetFocus(window);
  }
  return 0;
}

// A child window's parent, else null.
HWND ParentOfChild(HWND window) { return (GetWindowLongW(window, GWL_STYLE) & WS_CHILD) ? GetParent(window) : nullptr; }

// The parent decides first; then the class cursor shows over the client area.
LRESULT DefaultSetCursor(HWND window, WPARAM wParam, LPARAM lParam) {
  HWND parent = ParentOfChild(window);
  // A parent that is itself a child asks its own parent in the same way, so the outermost window
  // decides first.
  if (parent && SendMessageW(parent, WM_SETCURSOR, wParam, lParam)) return TRUE;
  // Asked on a child's behalf, a window leaves the cursor to the child's class.
  if (reinterpret_cast<HWND>(wParam) != window) return FALSE;
  // The hit code is signed, since some codes, such as HTERROR, are negative.
  if (static_cast<SHORT>(LOWORD(static_cast<DWORD>(lParam))) != HTCLIENT) return FALSE;
  HCURSOR cursor;
  {
    Lock lock(Mutex());
    Window* w = FindLocked(window);
    // Read under the lock but set after it; a vanished window counts as having no cursor.
    cursor = w ? w->cursor : nullptr;
  }
  if (!cursor) return FALSE;
  SetCursor(cursor);
  return TRUE;
}

// Controls' colours: window colours for edits and list boxes, the button face for the rest.
LRESULT DefaultControlColour(UINT message, WPARAM wParam) {
  HDC dc = reinterpret_cast<HDC>(wParam);
  const bool window = message == WM_CTLCOLOREDIT || message == WM_CTLCOLORLISTBOX;
  SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  SetBkColor(dc, GetSysColor(window ? COLOR_WINDOW : COLOR_BTNFACE));
  // A system brush, shared by everyone: the control paints with it but must not delete it.
  return reinterpret_cast<LRESULT>(GetSysColorBrush(window ? COLOR_WINDOW : COLOR_BTNFACE));
}

// The window's own scroll bars lie over its client area's edges.
LRESULT DefaultHitTest(HWND window, LPARAM lParam) {
  // lParam carries screen coordinates. The signed macros matter because these can be negative,
  // left of or above the main screen.
  POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  ScreenToClient(window, &p);
  return OwnBarHit(window, p);
}

LRESULT DefaultNonClientButtonDown(HWND window, WPARAM wParam, LPARAM lParam) {
  // Only presses on the window's own scroll bars are tracked; a press on any other part is
  // ignored.
  if (static_cast<LRESULT>(wParam) == HTVSCROLL || static_cast<LRESULT>(wParam) == HTHSCROLL) {
    POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    ScreenToClient(window, &p);
    TrackOwnBar(window, static_cast<LRESULT>(wParam), p);
  }
  return 0;
}

// A window with its own scroll bar scrolls; any other child hands the wheel to its parent.
LRESULT DefaultMouseWheel(HWND window, WPARAM wParam, LPARAM lParam) {
  // If the bar does not take the wheel, the message climbs parent by parent and ends with 0 at the
  // top-level window.
  if (WheelOwnBar(window, GET_WHEEL_DELTA_WPARAM(wParam))) return 0;
  HWND parent = ParentOfChild(window);
  return parent ? SendMessageW(parent, WM_MOUSEWHEEL, wParam, lParam) : 0;
}

// A child lets its parent answer.
LRESULT DefaultMouseActivate(HWND window, WPARAM wParam, LPARAM lParam) {
  // A nonzero answer from the parent is final. Zero, or having no parent, falls through to
  // MA_ACTIVATE.
  if (HWND parent = ParentOfChild(window))
    if (LRESULT r = SendMessageW(parent, WM_MOUSEACTIVATE, wParam, lParam)) return r;
  return MA_ACTIVATE;
}

LRESULT DefaultEraseBackground(HWND window, WPARAM wParam) {
  HBRUSH brush;
  {
    Lock lock(Mutex());
    Window* w = FindLocked(window);
    brush = w ? w->background : nullptr;
  }
  // Zero tells the sender that the background was not erased; 1 below says that it was.
  if (!brush) return 0;
  RECT client;
  GetClientRect(window, &client);
  FillRect(reinterpret_cast<HDC>(wParam), &client, brush);
  return 1;
}

LRESULT DefaultPaint(HWND window) {
  PAINTSTRUCT ps;
  // Draws nothing, but the BeginPaint and EndPaint pair validates the update area, so the same
  // paint does not stay pending.
  BeginPaint(window, &ps);
  EndPaint(window, &ps);
  return 0;
}

}  // namespace

LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    // Answering FALSE here would make the window's creation fail.
    case WM_NCCREATE: return TRUE;
    case WM_SETTEXT: return DefaultSetText(window, lParam);
    case WM_GETTEXT: return DefaultGetText(window, wParam, lParam);
    case WM_GETTEXTLENGTH: return DefaultGetTextLength(window);
    case WM_SETFONT: return DefaultSetFont(window, wParam);
    case WM_GETFONT: return DefaultGetFont(window);
    case WM_SETICON: return DefaultSetIcon(window, wParam, lParam);
    case WM_GETICON: return DefaultGetIcon(window, wParam);
    // Reached only when the window's procedures pass WM_CLOSE on; one that keeps the message
    // prevents the destruction.
    case WM_CLOSE: DestroyWindow(window); return 0;
    case WM_SYSCOMMAND: return DefaultSysCommand(window, wParam, lParam);
    case WM_SYSKEYDOWN: return DefaultSysKeyDown(window, wParam, lParam);
    case WM_SYSCHAR: return DefaultSysChar(window, wParam);
    case WM_ACTIVATE: return DefaultActivate(window, wParam);
    case WM_SETCURSOR: return DefaultSetCursor(window, wParam, lParam);
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC: return DefaultControlColour(message, wParam);
    case WM_NCHITTEST: return DefaultHitTest(window, lParam);
    case WM_NCLBUTTONDOWN:
    // A double click counts as another press, so quick clicks on a scroll bar are not lost.
    case WM_NCLBUTTONDBLCLK: return DefaultNonClientButtonDown(window, wParam, lParam);
    case WM_MOUSEWHEEL: return DefaultMouseWheel(window, wParam, lParam);
    case WM_MOUSEACTIVATE: return DefaultMouseActivate(window, wParam, lParam);
    case WM_ERASEBKGND: return DefaultEraseBackground(window, wParam);
    case WM_PAINT: return DefaultPaint(window);
    default: return 0;
  }
}

LRESULT CallWindowProcW(WNDPROC proc, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Calls the procedure directly, without adding a chain frame or running subclasses.
  return proc ? proc(window, message, wParam, lParam) : 0;
}

BOOL SetWindowSubclass(HWND window, SUBCLASSPROC proc, UINT_PTR id, DWORD_PTR refData) {
  Lock lock(Mutex());
  Window* w = FindOrFail(window);
  if (!w || !proc) return FALSE;
  // Procedure and id together identify a subclass. Setting the same pair again replaces only
  // refData and keeps its place in the chain.
  for (auto& e : w->subclasses)
    if (e.proc == proc && e.id == id) {
      e.refData = refData;
      return TRUE;
    }
  // The end of the list is the newest entry, which CallChain runs first.
  w->subclasses.push_back({proc, id, refData});
  return TRUE;
}

BOOL RemoveWindowSubclass(HWND window, SUBCLASSPROC proc, UINT_PTR id) {
  Lock lock(Mutex());
  Window* w = FindLocked(window);
  if (!w) return FALSE;
  auto& v = w->subclasses;
  // Both procedure and id must match, so one procedure installed under two ids is removed one id
  // at a time.
  auto it = std::find_if(v.begin(), v.end(), [&](const SubclassEntry& e) { return e.proc == proc && e.id == id; });
  if (it == v.end()) return FALSE;
  v.erase(it);
  return TRUE;
}

BOOL GetWindowSubclass(HWND window, SUBCLASSPROC proc, UINT_PTR id, DWORD_PTR* refData) {
  Lock lock(Mutex());
  Window* w = FindLocked(window);
  if (!w) return FALSE;
  for (auto& e : w->subclasses)
    if (e.proc == proc && e.id == id) {
      // refData may be null when the caller only wants to know whether the subclass is installed.
      if (refData) *refData = e.refData;
      return TRUE;
    }
  return FALSE;
}

LRESULT DefSubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Searches from the innermost call outwards, as frames of other windows may lie on top. Frames
  // marked -1 are passed over because they have no next entry.
  for (auto it = t_chain.rbegin(); it != t_chain.rend(); ++it)
    if (it->window == window && it->next != static_cast<std::size_t>(-1))
      return CallChain(window, it->next, message, wParam, lParam);
  // No usable frame was found, so the call did not come from a subclass of this window on this
  // thread. The index -2 is beyond any list's size, which takes CallChain straight to the window's
  // procedure.
  return CallChain(window, static_cast<std::size_t>(-2), message, wParam, lParam);
}
