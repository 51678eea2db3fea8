// The input path: events queued for a window's thread, and their translation there into the
// messages Windows delivers (hit testing, capture, cursors, activation, double clicks, keys).
#include "input.h"

#include <cstdlib>

#include "platform/host.h"
#include "platform/kernel.h"
#include "ui_internal.h"

namespace kq::ui::detail {
namespace {

constexpr DWORD kDoubleClickTime = 500;  // ms, as GetDoubleClickTime answers by default
constexpr int kDoubleClickDistance = 2;  // pixels each way (half of SM_CXDOUBLECLK)

// What the input path remembers between events, under the lock.
struct InputState {
  // The last press, for double clicks.
  HWND lastWindow = nullptr;
  int lastButton = -1;
  DWORD lastTime = 0;
  POINT lastPoint{0, 0};
  UINT buttons = 0;  // MK_LBUTTON, MK_RBUTTON, MK_MBUTTON held
  std::shared_ptr<input::Clipboard> clipboard;
  std::u16string ownClipboard;
  bool ownClipboardFull = false;
};

InputState& S() {
  static InputState* s = new InputState;
  return *s;
}

constexpr UINT kButtonBit[3] = {MK_LBUTTON, MK_RBUTTON, MK_MBUTTON};
constexpr int kButtonKey[3] = {VK_LBUTTON, VK_RBUTTON, VK_MBUTTON};
constexpr UINT kDown[3] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
constexpr UINT kUp[3] = {WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP};
constexpr UINT kDouble[3] = {WM_LBUTTONDBLCLK, WM_RBUTTONDBLCLK, WM_MBUTTONDBLCLK};

LPARAM PointParam(POINT p) { return MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y)); }

// A key that goes up (or down) is up whatever becomes of its window's message.
void KeepKeyState(const InputEvent& e) {
  if (e.kind == InputEvent::Kind::Key) SetKeyHeld(e.value, e.down);
  if (e.kind == InputEvent::Kind::MouseButton) {
    SetKeyHeld(kButtonKey[e.button], e.down);
    Lock lock(Mutex());
    if (e.down)
      S().buttons |= kButtonBit[e.button];
    else
      S().buttons &= ~kButtonBit[e.button];
  }
}

void Queue(InputEvent e) {
  if (e.time == 0) e.time = GetTickCount();
  Lock lock(Mutex());
  Window* w = FindLocked(e.top);
  ThreadQueue* q = w && !(w->style & WS_CHILD) ? QueueLocked(w->thread) : nullptr;
  if (!q || !q->alive) {
    KeepKeyState(e);
    return;
  }
  // Moves not yet taken give way to the newest, as the desktop's pointer does.
  if (e.kind == InputEvent::Kind::MouseMove && !q->input.empty() &&
      q->input.back().kind == InputEvent::Kind::MouseMove && q->input.back().top == e.top)
    q->input.back() = std::move(e);
  else
    q->input.push_back(std::move(e));
  Signal(*q);
}

InputEvent Event(InputEvent::Kind kind, HWND top) {
  InputEvent e;
  e.kind = kind;
  e.top = top;
  return e;
}

// The window under a point of a top-level window's client area and the point in its client
// coordinates: the deepest shown child that takes the point (a disabled child gives it to its
// parent, a transparent one to what is under it).
HWND HitTest(HWND top, POINT point, POINT* local, LRESULT* hit) {
  HWND at = top;
  POINT p = point;
  *hit = HTCLIENT;
  {
    // The top-level window's own scroll bars lie over its children.
    POINT screen = point;
    ClientToScreen(top, &screen);
    const LRESULT h = SendMessageW(top, WM_NCHITTEST, 0, PointParam(screen));
    if (h == HTVSCROLL || h == HTHSCROLL) {
      *hit = h;
      *local = point;
      return top;
    }
  }
  for (;;) {
    std::vector<HWND> children;
    {
      Lock lock(Mutex());
      Window* w = FindLocked(at);
      if (!w) break;
      children = w->children;
    }
    HWND next = nullptr;
    POINT inside{};
    // The first child is the top of the siblings' order (a dialog's first control is above the
    // ones after it, which is why a group box must let the point through).
    for (auto it = children.begin(); it != children.end() && !next; ++it) {
      RECT r;
      bool shown, enabled;
      {
        Lock lock(Mutex());
        Window* c = FindLocked(*it);
        if (!c) continue;
        r = c->rect;
        shown = (c->style & WS_VISIBLE) != 0;
        enabled = !(c->style & WS_DISABLED);
      }
      if (!shown || !PtInRect(&r, p)) continue;
      if (!enabled) break;  // the parent takes it
      POINT screen = point;
      ClientToScreen(top, &screen);
      LRESULT h = SendMessageW(*it, WM_NCHITTEST, 0, PointParam(screen));
      if (h == HTTRANSPARENT) continue;
      next = *it;
      inside = POINT{p.x - r.left, p.y - r.top};
      *hit = h;
    }
    if (!next) break;
    at = next;
    p = inside;
    // On the window's own scroll bar the point is the window's, not its children's.
    if (*hit == HTVSCROLL || *hit == HTHSCROLL) break;
  }
  *local = p;
  return at;
}

// The newest shown, enabled window owned by a top-level window (the dialog that disabled it).
HWND EnabledOwned(HWND top) {
  Lock lock(Mutex());
  auto all = AllWindowsLocked();
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    Window* w = FindLocked(*it);
    if (!w || (w->style & WS_CHILD) || !(w->style & WS_VISIBLE) || w->owner != top) continue;
    if (w->style & WS_DISABLED) {
      if (HWND deeper = EnabledOwned(*it)) return deeper;
      continue;
    }
    return *it;
  }
  return nullptr;
}

void Deliver(ThreadQueue& q, HWND window, UINT message, WPARAM wParam, LPARAM lParam, DWORD time) {
  POINT cursor{};
  GetCursorPos(&cursor);
  Lock lock(Mutex());
  q.ready.push_back(MSG{window, message, wParam, lParam, time, cursor});
}

UINT MouseKeys(UINT modifiers) {
  Lock lock(Mutex());
  return S().buttons | (modifiers & (MK_SHIFT | MK_CONTROL));
}

bool ClassHasDoubleClicks(HWND window) {
  Lock lock(Mutex());
  Window* w = FindLocked(window);
  return w && (w->classStyle & CS_DBLCLKS);
}

void TranslateMouse(ThreadQueue& q, const InputEvent& e) {
  POINT screen = e.point;
  if (!ClientToScreen(e.top, &screen)) return;
  SetCursorPos(screen.x, screen.y);
  bool press = e.kind == InputEvent::Kind::MouseButton && e.down;
  int b = e.kind == InputEvent::Kind::MouseButton ? e.button : 0;
  if (!IsWindowEnabled(e.top)) {
    // A modal dialog's owner: a press brings the dialog forward instead.
    if (press)
      if (HWND owned = EnabledOwned(e.top)) ActivateTop(owned, WA_CLICKACTIVE);
    return;
  }
  HWND capture = GetCapture();
  HWND target;
  POINT local;
  LRESULT hit = HTCLIENT;
  if (capture) {
    target = capture;
    local = screen;
    ScreenToClient(capture, &local);
  } else {
    RECT client;
    GetClientRect(e.top, &client);
    // Outside its window the pointer is over some other window of the desktop.
    if (!PtInRect(&client, e.point)) return;
    target = HitTest(e.top, e.point, &local, &hit);
  }
  if (e.kind == InputEvent::Kind::MouseWheel) {
    // The wheel turns what is under the pointer, as desktops do (the window holding the capture
    // while it has it), whichever window has the keyboard.
    Deliver(q, target, WM_MOUSEWHEEL, MAKEWPARAM(static_cast<WORD>(MouseKeys(e.modifiers)), static_cast<WORD>(e.value)),
            PointParam(screen), e.time);
    return;
  }
  UINT message = e.kind == InputEvent::Kind::MouseMove ? WM_MOUSEMOVE : (e.down ? kDown[b] : kUp[b]);
  // Over a window's own scroll bar the left button and the moves are the window frame's.
  const bool onBar = !capture && (hit == HTVSCROLL || hit == HTHSCROLL);
  if (press && !capture && GetActiveWindow() != e.top) {
    LRESULT r = SendMessageW(target, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(e.top), MAKELPARAM(hit, message));
    if (r == MA_ACTIVATE || r == MA_ACTIVATEANDEAT) ActivateTop(e.top, WA_CLICKACTIVE);
    if (r == MA_ACTIVATEANDEAT || r == MA_NOACTIVATEANDEAT) return;
    if (!IsWindow(target)) return;
  }
  if (!capture && (e.kind == InputEvent::Kind::MouseMove || press))
    SendMessageW(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target), MAKELPARAM(hit, message));
  if (press) {
    bool twice;
    {
      Lock lock(Mutex());
      auto& s = S();
      twice = s.lastWindow == target && s.lastButton == b && e.time - s.lastTime <= kDoubleClickTime &&
              std::abs(screen.x - s.lastPoint.x) <= kDoubleClickDistance &&
              std::abs(screen.y - s.lastPoint.y) <= kDoubleClickDistance;
      // A double click ends the pair: a third press starts a new one.
      s.lastWindow = twice ? nullptr : target;
      s.lastButton = b;
      s.lastTime = e.time;
      s.lastPoint = screen;
    }
    if (twice && ClassHasDoubleClicks(target)) message = kDouble[b];
  }
  if (onBar && (message == WM_MOUSEMOVE || b == 0)) {
    const UINT frame = message == WM_MOUSEMOVE       ? WM_NCMOUSEMOVE
                       : message == WM_LBUTTONDBLCLK ? WM_NCLBUTTONDBLCLK
                       : e.down                      ? WM_NCLBUTTONDOWN
                                                     : WM_NCLBUTTONUP;
    Deliver(q, target, frame, static_cast<WPARAM>(hit), PointParam(screen), e.time);
    return;
  }
  Deliver(q, target, message, MouseKeys(e.modifiers), PointParam(local), e.time);
}

void TranslateKey(ThreadQueue& q, const InputEvent& e, bool wasDown) {
  int vk = e.value;
  if (!IsWindowEnabled(e.top)) return;
  HWND target = GetFocus();
  bool alt = (GetKeyState(VK_MENU) & 0x8000) != 0;
  bool control = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
  // Alt (without Ctrl, which with Alt types characters on some layouts) and F10 make system keys;
  // with nothing focused every key is one, for the active window.
  bool system = (alt && !control) || vk == VK_MENU || vk == VK_F10 || !target;
  if (!target) target = GetActiveWindow();
  if (!target) return;
  // lParam: a repeat count of 1, whether Alt is held, the previous state and the transition.
  DWORD lParam = 1;
  if (alt) lParam |= 1u << 29;
  if (e.down ? (e.repeat || wasDown) : true) lParam |= 1u << 30;
  if (!e.down) lParam |= 1u << 31;
  UINT message = e.down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
  Deliver(q, target, message, static_cast<WPARAM>(vk), static_cast<LPARAM>(lParam), e.time);
}

void TranslateText(ThreadQueue& q, const InputEvent& e) {
  if (!IsWindowEnabled(e.top)) return;
  HWND target = GetFocus();
  if (!target) target = GetActiveWindow();
  if (!target) return;
  for (char16_t c : e.text) Deliver(q, target, WM_CHAR, c, 1, e.time);
}

void Translate(ThreadQueue& q, const InputEvent& e) {
  bool wasDown = e.kind == InputEvent::Kind::Key && (GetKeyState(e.value) & 0x8000) != 0;
  KeepKeyState(e);
  if (!IsWindow(e.top)) return;
  switch (e.kind) {
    case InputEvent::Kind::MouseMove:
    case InputEvent::Kind::MouseButton:
    case InputEvent::Kind::MouseWheel: TranslateMouse(q, e); return;
    case InputEvent::Kind::MouseLeave: {
      Lock lock(Mutex());
      S().lastWindow = nullptr;
      return;
    }
    case InputEvent::Kind::Key: TranslateKey(q, e, wasDown); return;
    case InputEvent::Kind::Text: TranslateText(q, e); return;
    case InputEvent::Kind::Activate:
      if (!e.down) {
        DeactivateTop(e.top);
      } else if (IsWindowEnabled(e.top)) {
        ActivateTop(e.top, WA_ACTIVE);
      } else if (HWND owned = EnabledOwned(e.top)) {
        ActivateTop(owned, WA_ACTIVE);
      }
      return;
    case InputEvent::Kind::Close:
      if (IsWindowEnabled(e.top)) Deliver(q, e.top, WM_SYSCOMMAND, SC_CLOSE, 0, e.time);
      return;
    case InputEvent::Kind::SystemMenu:
      if (IsWindowEnabled(e.top)) Deliver(q, e.top, WM_SYSCOMMAND, SC_MOUSEMENU, 0, e.time);
      return;
    case InputEvent::Kind::Moved:
      SetWindowPos(e.top, nullptr, e.point.x, e.point.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      return;
    case InputEvent::Kind::Minimized:
      Deliver(q, e.top, WM_SYSCOMMAND, e.down ? SC_MINIMIZE : SC_RESTORE, 0, e.time);
      return;
  }
}

}  // namespace

bool TakeInput(ThreadQueue& q, MSG* out, HWND filter, UINT minMsg, UINT maxMsg, bool remove) {
  for (;;) {
    InputEvent e;
    {
      Lock lock(Mutex());
      for (auto it = q.ready.begin(); it != q.ready.end(); ++it) {
        if (!MessageMatches(*it, filter, minMsg, maxMsg)) continue;
        *out = *it;
        if (remove) q.ready.erase(it);
        return true;
      }
      // The next event is translated only once every message of the last one was taken, so that
      // it meets the windows as those messages left them.
      if (!q.ready.empty() || q.input.empty()) return false;
      e = std::move(q.input.front());
      q.input.pop_front();
    }
    Translate(q, e);
  }
}

}  // namespace kq::ui::detail

namespace kq::ui::input {

using detail::InputEvent;

void MouseMove(HWND top, POINT point, UINT modifiers, DWORD time) {
  InputEvent e = detail::Event(InputEvent::Kind::MouseMove, top);
  e.point = point;
  e.modifiers = modifiers;
  e.time = time;
  detail::Queue(std::move(e));
}

void MouseButton(HWND top, POINT point, Button button, bool down, UINT modifiers, DWORD time) {
  InputEvent e = detail::Event(InputEvent::Kind::MouseButton, top);
  e.point = point;
  e.button = static_cast<int>(button);
  e.down = down;
  e.modifiers = modifiers;
  e.time = time;
  detail::Queue(std::move(e));
}

void MouseWheel(HWND top, POINT point, int delta, UINT modifiers, DWORD time) {
  InputEvent e = detail::Event(InputEvent::Kind::MouseWheel, top);
  e.point = point;
  e.value = delta;
  e.modifiers = modifiers;
  e.time = time;
  detail::Queue(std::move(e));
}

void MouseLeave(HWND top) { detail::Queue(detail::Event(InputEvent::Kind::MouseLeave, top)); }

void Key(HWND top, int virtualKey, bool down, bool repeat, DWORD time) {
  InputEvent e = detail::Event(InputEvent::Kind::Key, top);
  e.value = virtualKey;
  e.down = down;
  e.repeat = repeat;
  e.time = time;
  detail::Queue(std::move(e));
}

void Text(HWND top, std::u16string_view text, DWORD time) {
  if (text.empty()) return;
  InputEvent e = detail::Event(InputEvent::Kind::Text, top);
  e.text = std::u16string(text);
  e.time = time;
  detail::Queue(std::move(e));
}

void Activate(HWND top, bool active) {
  InputEvent e = detail::Event(InputEvent::Kind::Activate, top);
  e.down = active;
  detail::Queue(std::move(e));
}

void Close(HWND top) { detail::Queue(detail::Event(InputEvent::Kind::Close, top)); }

void Moved(HWND top, POINT screen) {
  InputEvent e = detail::Event(InputEvent::Kind::Moved, top);
  e.point = screen;
  detail::Queue(std::move(e));
}

void SystemMenu(HWND top) { detail::Queue(detail::Event(InputEvent::Kind::SystemMenu, top)); }

void Minimized(HWND top, bool minimized) {
  InputEvent e = detail::Event(InputEvent::Kind::Minimized, top);
  e.down = minimized;
  detail::Queue(std::move(e));
}

Cursor CurrentCursor() {
  HCURSOR c = GetCursor();
  if (!c) return Cursor::None;
  struct Known {
    LPCWSTR id;
    Cursor cursor;
  };
  for (const Known& k :
       {Known{IDC_ARROW, Cursor::Arrow}, Known{IDC_IBEAM, Cursor::IBeam}, Known{IDC_WAIT, Cursor::Wait},
        Known{IDC_HAND, Cursor::Hand}, Known{IDC_APPSTARTING, Cursor::AppStarting}})
    if (LoadCursorW(nullptr, k.id) == c) return k.cursor;
  return Cursor::Other;
}

bool HasCapture(HWND top) {
  detail::Lock lock(detail::Mutex());
  detail::Window* w = detail::FindLocked(top);
  detail::ThreadQueue* q = w ? detail::QueueLocked(w->thread) : nullptr;
  return q && q->capture && detail::FindLocked(q->capture);
}

bool CaretRect(HWND top, RECT* rect) {
  HWND window;
  RECT r;
  {
    detail::Lock lock(detail::Mutex());
    detail::Window* w = detail::FindLocked(top);
    detail::ThreadQueue* q = w ? detail::QueueLocked(w->thread) : nullptr;
    if (!q || !q->caretWindow || !detail::FindLocked(q->caretWindow)) return false;
    window = q->caretWindow;
    r = q->caret;
  }
  if (GetAncestor(window, GA_ROOT) != top || !rect) return false;
  MapWindowPoints(window, top, reinterpret_cast<POINT*>(&r), 2);
  *rect = r;
  return true;
}

void SetClipboard(std::shared_ptr<Clipboard> clipboard) {
  detail::Lock lock(detail::Mutex());
  detail::S().clipboard = std::move(clipboard);
}

bool ClipboardText(std::u16string& text) {
  std::shared_ptr<Clipboard> c;
  {
    detail::Lock lock(detail::Mutex());
    c = detail::S().clipboard;
    if (!c) {
      if (!detail::S().ownClipboardFull) return false;
      text = detail::S().ownClipboard;
      return true;
    }
  }
  return c->GetText(text);
}

void SetClipboardText(const std::u16string& text) {
  std::shared_ptr<Clipboard> c;
  {
    detail::Lock lock(detail::Mutex());
    c = detail::S().clipboard;
    if (!c) {
      detail::S().ownClipboard = text;
      detail::S().ownClipboardFull = true;
      return;
    }
  }
  c->SetText(text);
}

}  // namespace kq::ui::input
