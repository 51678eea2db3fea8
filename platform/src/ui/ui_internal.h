// The window system's shared state: windows, classes, per-thread queues, and the helpers the
// areas of ui/ (core, dialogs, controls, sheets, GDI, choosers, test driver) share.
//
// One mutex guards every window, class and queue. It is never held while a window procedure,
// dialog procedure, hook or answerer runs.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/ui.h"

namespace kq::ui::detail {

std::recursive_mutex& Mutex();
using Lock = std::lock_guard<std::recursive_mutex>;

// A slider's, bar's or up-down's position and range.
struct ControlPosition {
  int pos = 0;
  int min = 0;
  int max = 0;
};

// State of a built-in control, one kind per class. The reads are for the test driver, under the
// lock.
struct ControlData {
  virtual ~ControlData() = default;
  // The position and range of a control that has them; false for the other kinds.
  virtual bool Position(ControlPosition&) const { return false; }
  // The image a static control or a button shows.
  virtual HANDLE Image() const { return nullptr; }
};

struct Surface;  // surface.h

struct SubclassEntry {
  SUBCLASSPROC proc;
  UINT_PTR id;
  DWORD_PTR refData;
};

struct DialogData {
  DLGPROC proc = nullptr;
  LONG_PTR msgResult = 0;
  LONG_PTR user = 0;
  bool modal = false;
  bool ended = false;
  INT_PTR result = -1;
  int templateId = 0;
  HINSTANCE module = nullptr;
  int baseX = 6;  // dialog base units of the dialog's font, in pixels
  int baseY = 13;
  HFONT font = nullptr;
  bool ownsFont = false;
  WORD defId = IDOK;
  HWND focusSave = nullptr;  // where the focus was when the dialog was last deactivated
};

struct Window {
  HWND handle = nullptr;
  DWORD thread = 0;
  std::u16string className;
  WNDPROC proc = nullptr;
  HINSTANCE instance = nullptr;
  std::u16string text;
  DWORD style = 0;
  DWORD exStyle = 0;
  HWND parent = nullptr;  // child windows only
  HWND owner = nullptr;   // top-level windows only
  int id = 0;
  RECT rect{};  // in the parent's client coordinates (screen for top-level windows)
  LONG_PTR userData = 0;
  std::vector<BYTE> extra;
  std::map<std::u16string, HANDLE> props;
  std::vector<HWND> children;  // in creation (z) order
  HFONT font = nullptr;
  HICON iconBig = nullptr;
  HICON iconSmall = nullptr;
  HMENU systemMenu = nullptr;
  HMENU menu = nullptr;
  std::vector<SubclassEntry> subclasses;  // the last one runs first
  std::unique_ptr<DialogData> dialog;
  std::shared_ptr<ControlData> control;
  SCROLLINFO scroll[2]{};
  bool destroying = false;
  std::uint64_t created = 0;  // creation order
  // Painting: the part of the client area waiting to be painted (kept until BeginPaint takes it),
  // whether WM_PAINT is still to come from the thread's loop, and whether BeginPaint erases first.
  RECT update{};
  std::shared_ptr<Surface> surface;  // what its device contexts draw on (client-sized)
  HBRUSH background = nullptr;       // the class brush WM_ERASEBKGND paints with
  UINT classStyle = 0;               // its class's CS_* bits
  HCURSOR cursor = nullptr;          // its class's cursor, shown over its client area
  bool hasUpdate = false;
  bool paintDue = false;
  bool erase = false;
};

// A message sent from another thread, or an action queued by the test driver (closure).
struct SentItem {
  HWND window = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  std::function<void()> closure;
  LRESULT result = 0;
  bool started = false;
  bool done = false;
  DWORD replyThread = 0;  // 0: nobody waits
};

struct Timer {
  HWND window;
  UINT_PTR id;
  UINT elapse;
  std::uint64_t due;
  TIMERPROC proc;
};

// An event of the person at the desktop, queued for the thread of its top-level window until the
// thread's loop takes it (input.h).
struct InputEvent {
  enum class Kind {
    MouseMove,
    MouseButton,
    MouseWheel,
    MouseLeave,
    Key,
    Text,
    Activate,
    Close,
    Moved,
    Minimized,
    SystemMenu
  };
  Kind kind = Kind::MouseMove;
  HWND top = nullptr;
  POINT point{0, 0};  // in the top-level window's client area (Moved: on the screen)
  int button = 0;     // 0 left, 1 right, 2 middle
  bool down = false;  // a press; Activate: active; Minimized: minimised
  bool repeat = false;
  UINT modifiers = 0;  // MK_SHIFT, MK_CONTROL
  int value = 0;       // the wheel's delta, or the virtual key
  std::u16string text;
  DWORD time = 0;
};

struct ThreadQueue {
  DWORD thread = 0;
  int fd = -1;  // eventfd: readable while something may be waiting for the thread
  std::deque<MSG> posted;
  std::deque<std::shared_ptr<SentItem>> sent;
  bool quit = false;
  int quitCode = 0;
  bool alive = true;
  std::vector<Timer> timers;
  HWND focus = nullptr;
  HWND active = nullptr;
  HWND capture = nullptr;
  int inSend = 0;
  DWORD lastTime = 0;
  std::set<HWND> paints;         // windows of the thread with WM_PAINT to come
  std::deque<InputEvent> input;  // events not yet taken
  std::deque<MSG> ready;         // the messages of the last event taken, not yet retrieved
  HWND caretWindow = nullptr;    // the window showing the thread's caret, and where (its client)
  RECT caret{};
};

// A window's own scroll bars (scrollbar.cpp), drawn and worked by the window system for a window
// that is no standard control (those draw their own): along its right (vertical) or bottom
// (horizontal) edge over its client area, once it shows the bar (WS_VSCROLL, WS_HSCROLL) and
// has its scroll range set. place: in the window's client coordinates.
struct OwnBar {
  int bar = SB_VERT;
  RECT place{};
  SCROLLINFO info{};
};
std::vector<OwnBar> OwnBarsLocked(const Window& w);
// HTVSCROLL or HTHSCROLL over an own bar, else HTCLIENT.
LRESULT OwnBarHit(HWND window, POINT client);
// A press on an own bar (WM_NCLBUTTONDOWN): the window gets its WM_VSCROLL or WM_HSCROLL
// messages until the release.
void TrackOwnBar(HWND window, LRESULT hit, POINT client);
// A turn of the wheel (WHEEL_DELTA a notch, positive away from the user) over a window with an
// own vertical bar that has something to scroll: the window gets its WM_VSCROLL messages and
// true; false when the wheel is not its to take.
bool WheelOwnBar(HWND window, int delta);

// Lookups; under Mutex().
Window* FindLocked(HWND window);
// Sets ERROR_INVALID_WINDOW_HANDLE when missing.
Window* FindOrFail(HWND window);
ThreadQueue* QueueLocked(DWORD thread);  // null when the thread has none
ThreadQueue& OwnQueue();                 // the calling thread's, made on first use
void Signal(ThreadQueue& q);
std::vector<HWND> AllWindowsLocked();  // creation order
// Whether the window and every parent up to its top-level window are visible.
bool ShownLocked(const Window* w);
// The windows of an ended thread go with it, without messages.
void DropThreadWindowsLocked(DWORD thread);
// The foreground window of the process (null: none).
HWND& ForegroundLocked();
// A window's client origin in screen coordinates.
POINT ScreenOriginLocked(HWND window);

// Whether a message passes GetMessage's window and range filter.
bool MessageMatches(const MSG& m, HWND filter, UINT minMsg, UINT maxMsg);
// The next input message for GetMessage / PeekMessage (input.cpp): translates queued events on the
// thread as they are reached; false when none passes the filter.
bool TakeInput(ThreadQueue& q, MSG* out, HWND filter, UINT minMsg, UINT maxMsg, bool remove);
// Activation of a top-level window of the calling thread (how: WA_ACTIVE, WA_CLICKACTIVE): the old
// active window gets WM_ACTIVATE WA_INACTIVE, the new one WM_ACTIVATE (whose default handling
// gives it the focus). Deactivate: the window is no longer active and the thread's focus goes.
void ActivateTop(HWND top, WORD how);
void DeactivateTop(HWND top);
// After the active window went (hidden or destroyed): activates its owner, else the thread's
// newest shown, enabled top-level window.
void ActivateNext(HWND gone, HWND owner);
// True while SetFocus activates the window it focuses (the activation then leaves the focus).
bool FocusingNow();
// The dialog manager hears where the focus went (the default push button's look follows it).
void FocusMoved(HWND focus);
// The thread's caret: where a focused control shows it (null window: none).
void SetCaret(HWND window, const RECT* rect);

// Runs a window's procedure chain (its newest subclass first) on the calling thread.
LRESULT DispatchHere(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Mouse and keyboard hooks see an input message as it leaves the queue; a non-zero answer
// drops it. Returns whether the message is dropped.
bool HookDrops(MSG& m);
// Timers of a queue, under the lock: whether one is due at now, and the earliest due time (0: none).
bool TimerDueLocked(const ThreadQueue& q, std::uint64_t now);
std::uint64_t NextDueLocked(const ThreadQueue& q);

// The control data of a window as the kind T, or null.
template <class T>
std::shared_ptr<T> DataOf(HWND window) {
  Lock lock(Mutex());
  Window* w = FindLocked(window);
  return w ? std::dynamic_pointer_cast<T>(w->control) : nullptr;
}

// The control data of a window as the kind T, made on first use; null for a missing window.
template <class T>
std::shared_ptr<T> EnsureData(HWND window) {
  Lock lock(Mutex());
  Window* w = FindLocked(window);
  if (!w) return nullptr;
  auto d = std::dynamic_pointer_cast<T>(w->control);
  if (!d) {
    d = std::make_shared<T>();
    w->control = d;
  }
  return d;
}

// Classes.
struct WindowClass {
  std::u16string name;
  ATOM atom = 0;
  UINT style = 0;
  WNDPROC proc = nullptr;
  int clsExtra = 0;
  int wndExtra = 0;
  HINSTANCE instance = nullptr;
  HICON icon = nullptr;
  HCURSOR cursor = nullptr;
  HBRUSH background = nullptr;
  bool system = false;
};
void RegisterSystemClass(const std::u16string& name, WNDPROC proc, int wndExtra = 0, UINT style = 0,
                         LPCWSTR cursor = nullptr);
// Registers the system's classes once, before the first class or window is made.
void EnsureBuiltins();
// The class of a name or atom (a program's before the system's of the same name), or null.
const WindowClass* FindClassLocked(LPCWSTR name);

// Marks a window's client area (all of it for a null rect) as needing paint; WM_PAINT then comes
// from its thread's loop once nothing is posted (a hidden window waits until shown). erase: its
// BeginPaint sends WM_ERASEBKGND first. children: its descendants too. Any thread.
void Invalidate(HWND window, const RECT* rect, bool erase, bool children = false);
// Sends WM_PAINT now to the window (and its descendants) when paint is due and it is visible;
// on the window's thread.
void PaintNow(HWND window, bool children);

// Sends to a window of the calling thread or of another one.
LRESULT Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Runs body on the thread of the window. wait: block until it ran (serving sent messages);
// otherwise queue it and return the item so that a caller can see whether it started.
std::shared_ptr<SentItem> RunOn(DWORD thread, std::function<void()> body, bool wait);
DWORD ThreadOf(HWND window);

// Tells the parent of a control about it (WM_COMMAND with the code in the high word).
void NotifyParent(HWND control, WORD code);
// Text helpers.
std::u16string TextOf(HWND window);
bool EqualNoCase(std::u16string_view a, std::u16string_view b);
std::u16string Upper(std::u16string_view s);
// Copies text into a caller's buffer of size units (cut, terminated); returns the units copied.
int CopyOut(const std::u16string& text, LPWSTR buffer, int size);

// Dialog helpers shared with the sheet.
HWND CreateDialogFromTemplate(HINSTANCE instance, const void* bytes, HWND parent, DLGPROC proc, LPARAM param,
                              int templateId, bool forceChild);
const void* FindDialogTemplate(HINSTANCE instance, LPCWSTR name);
// The client size in pixels a dialog made from the template has (its dialog units in its font's
// base units); false when the template cannot be read.
bool DialogTemplateSize(const void* bytes, SIZE& size);
INT_PTR RunModalLoop(HWND dialog);
bool IsDialogWindow(HWND window);
// A push button (BS_PUSHBUTTON or BS_DEFPUSHBUTTON) of the Button class.
bool IsPushButton(HWND window);
DialogData* DialogLocked(HWND window);

// The sheet: handles a test driver's button press on the sheet's thread.
bool SheetPress(HWND sheet, int button);
bool IsSheet(HWND window);
// Ctrl+Tab and Ctrl+Shift+Tab in a property sheet: the next or the previous page (not in a wizard).
bool SheetStep(HWND sheet, bool forward);
// The caption a dialog template gives its dialog.
std::u16string TemplateCaption(const void* bytes);
// A sheet's state for the test driver.
HWND SheetCurrentPage(HWND sheet);
int SheetCurrentIndex(HWND sheet);
INT_PTR SheetResult(HWND sheet);

// GDI objects for the dialog manager.
HFONT MakeFont(const LOGFONTW& font);
HFONT DefaultGuiFont();
int ScreenDpi();
int ScreenWidth();
int ScreenHeight();
// The height of a line of text in the font (the default GUI font for null).
int LineHeightOf(HFONT font);
HDC MakeDc(HWND window);
void FreeDc(HDC dc);
struct DcState {
  COLORREF text = 0;
  COLORREF background = 0xFFFFFF;
  int mode = 2;
};
DcState DcStateOf(HDC dc);
HBITMAP LoadBitmapResource(HINSTANCE instance, LPCWSTR name);
HICON MakeIcon(HINSTANCE instance, LPCWSTR name, int cx, int cy, bool cursor);
HMENU MakeSystemMenu();
// Opens the window's system menu under its caption, at the client area's top-left (menu.cpp):
// the items that do not fit the window's styles and state greyed, the person's keys and mouse
// working it until an item is chosen (the window then gets WM_SYSCOMMAND with its id, posted)
// or the menu is left. On the window's thread; returns when the menu has closed.
void OpenSystemMenu(HWND window);
// Shows a pop-up menu's items at a screen point (kept on the screen) and runs the thread's loop
// until the person chooses an item (its id is returned) or leaves the menu (0): Up and Down move
// over the items that can be chosen, Enter or a click chooses, Escape, a click outside or the
// owner's deactivation leaves. On the owner's thread.
UINT TrackMenu(HMENU menu, POINT at, HWND owner);

// A step of an up-down control as the person makes it: the position moves (wrapping with
// UDS_WRAP), a UDS_SETBUDDYINT buddy shows it, the parent gets SB_THUMBPOSITION.
void StepUpDownBy(HWND updown, int steps);

// Files dropped on a window.
HDROP MakeDrop(const std::vector<std::u16string>& paths, POINT point);

// Direct reads of the built-in controls' state for the test driver (no message).
UINT ButtonCheckOf(HWND button);
std::vector<std::u16string> ItemsOf(HWND list);
int SelectionOf(HWND list);
LRESULT ItemDataOf(HWND list, int index);
bool PositionOf(HWND control, int* pos, int* minPos, int* maxPos);
HANDLE ImageOf(HWND control);
std::vector<std::vector<std::u16string>> ListViewRowsOf(HWND window);
std::vector<std::pair<std::u16string, int>> ListViewColumnsOf(HWND window);

// Key state held by tests, and kept by the input path as it takes key and button events.
void SetKeysHeld(const std::vector<int>& keys);
void SetKeyHeld(int key, bool down);
HCURSOR CursorShown();

}  // namespace kq::ui::detail
