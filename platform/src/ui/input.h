// The window system's input path: what a display backend (and the test driver's input form) hands
// over when the person at the desktop moves the mouse, clicks, turns the wheel, presses keys, types
// or composes text, or moves, minimises, closes, activates or leaves a top-level window.
//
// Every entry point may be called from any thread (the backend's display thread, a test). It
// never runs window code itself: it queues the event on the input queue of the thread that owns
// the top-level window, wakes that thread, and returns. The window's own thread takes the event in
// its message loop (GetMessageW / PeekMessageW, after the messages posted to it and before paint
// and timers, as Windows orders them) and the window system does the rest there, as Windows does:
//   - the mouse point is hit-tested from the top-level window down to the deepest visible, enabled
//     child under it; a child answering WM_NCHITTEST with HTTRANSPARENT (static texts without
//     SS_NOTIFY, group boxes) lets the point through to what is under it; a disabled child gives
//     the point to its parent. While a window holds the capture (SetCapture), every mouse event
//     goes to it, in its client coordinates, wherever the point is.
//   - a move sends WM_SETCURSOR to the window under the mouse (DefWindowProcW asks the parent
//     first, then shows the class cursor: the arrow, the I-beam over edits) and delivers
//     WM_MOUSEMOVE; a button press activates the top-level window (WM_MOUSEACTIVATE,
//     WM_ACTIVATE with WA_CLICKACTIVE) and delivers WM_xBUTTONDOWN, or WM_xBUTTONDBLCLK for a
//     second press of the same button within the double-click time and distance on a window whose
//     class has CS_DBLCLKS; a release delivers WM_xBUTTONUP; the wheel delivers WM_MOUSEWHEEL to
//     the window under the pointer (the capture's while a window holds it; screen coordinates),
//     and DefWindowProcW hands it on to the parent until a window with its own scroll bar
//     scrolls.
//   - keys go to the thread's focus window (its active window when nothing has the focus) as
//     WM_KEYDOWN / WM_KEYUP, or WM_SYSKEYDOWN / WM_SYSKEYUP while Alt is held (and for F10);
//     TranslateMessage adds the characters the keys themselves stand for (Backspace, Tab, Enter,
//     Escape, Ctrl+letter as WM_CHAR; Alt+letter or digit as WM_SYSCHAR for mnemonics, Alt+Space
//     as WM_SYSCHAR ' ', which DefWindowProcW turns into the system menu). Printable text comes
//     only from Text(), so a key and its text never arrive twice.
//   - text goes to the focus window as WM_CHAR, one UTF-16 unit each (a surrogate pair as two),
//     whatever produced it: a key, a dead key and its letter, or an input method's committed
//     composition.
//   - a top-level window that is disabled (the owner of a modal dialog) takes no input: its mouse
//     and key events are dropped, and a press on it activates its enabled owned window instead.
// Modifier keys reach GetKeyState as the thread takes their events, so a handler sees the state
// its message was sent in.
//
// Points are in pixels in the top-level window's client area. time is the event's time in
// milliseconds on any steady scale the caller keeps (the display's event time); 0 takes the
// platform clock's. Events of one thread are taken in the order they were queued; an event for a
// window that is gone by the time it is taken is dropped.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/ui.h"

namespace kq::ui::input {

enum class Button { Left, Right, Middle };

// Modifiers held with a mouse event, as a WM_MOUSEMOVE's wParam names them (MK_SHIFT, MK_CONTROL);
// the buttons' own bits come from the input path's state.
void MouseMove(HWND top, POINT point, UINT modifiers = 0, DWORD time = 0);
void MouseButton(HWND top, POINT point, Button button, bool down, UINT modifiers = 0, DWORD time = 0);
// delta: in WHEEL_DELTA steps (120 a notch), positive away from the user.
void MouseWheel(HWND top, POINT point, int delta, UINT modifiers = 0, DWORD time = 0);
// The pointer left the top-level window (no window is under it any more).
void MouseLeave(HWND top);

// A key as its virtual-key code (VK_*, 'A'..'Z', '0'..'9'); repeat: an auto-repeat of a key held
// down. Alt itself is VK_MENU; while it is held the keys are system keys.
void Key(HWND top, int virtualKey, bool down, bool repeat = false, DWORD time = 0);
// Committed text, in UTF-16 (from the desktop's text input, a dead key's result, an input method).
void Text(HWND top, std::u16string_view text, DWORD time = 0);

// The desktop made the window the active one (its keyboard focus) or took that away:
// WM_ACTIVATE (WA_ACTIVE / WA_INACTIVE), with WM_SETFOCUS / WM_KILLFOCUS as the focus follows.
void Activate(HWND top, bool active);
// The desktop's close button or Alt+F4 from the window manager: WM_SYSCOMMAND SC_CLOSE.
void Close(HWND top);
// The window manager moved the window to a screen point (its client area's top-left): the
// window's rectangle follows and it gets WM_MOVE; nothing is asked of the display again.
void Moved(HWND top, POINT screen);
// The window manager minimised or restored the window: WM_SYSCOMMAND SC_MINIMIZE / SC_RESTORE.
void Minimized(HWND top, bool minimized);
// A click on the icon of the caption the window system draws (where no window manager runs):
// WM_SYSCOMMAND SC_MOUSEMENU, which opens the window's system menu.
void SystemMenu(HWND top);

// ---- What the backend shows ------------------------------------------------------------------

// The cursor the window system asks for (the last SetCursor, from WM_SETCURSOR or the program).
enum class Cursor { None, Arrow, IBeam, Wait, Hand, AppStarting, Other };
Cursor CurrentCursor();
// Whether a window of top's thread holds the mouse capture (the backend then keeps the pointer's
// events for top while a button is held outside it).
bool HasCapture(HWND top);
// The caret of the focus window in top's client coordinates (where an input method shows its
// candidates); false when the focus window of top's thread has no caret.
bool CaretRect(HWND top, RECT* rect);

// ---- The clipboard ---------------------------------------------------------------------------

// Unicode text shared with the desktop. Edit controls cut, copy and paste through it. The
// process keeps its own text until a backend connects the desktop's; the calls may come from any
// thread and the connected clipboard serves them on its own terms (a backend hands them to its
// display thread).
class Clipboard {
 public:
  virtual ~Clipboard() = default;
  // False when the clipboard holds no text.
  virtual bool GetText(std::u16string& text) = 0;
  virtual void SetText(const std::u16string& text) = 0;
};
// Connects a clipboard (null: back to the process's own).
void SetClipboard(std::shared_ptr<Clipboard> clipboard);
bool ClipboardText(std::u16string& text);
void SetClipboardText(const std::u16string& text);

}  // namespace kq::ui::input
