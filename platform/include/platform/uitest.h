// The test driver of the window system: finds windows and controls, reads their state, and acts
// as a user would (types, clicks, selects, presses the sheet's buttons and the dialog keys, drops
// files, chooses system-menu items).
//
// Safe from any thread. An action runs on the window's own thread (queued there like input, so it
// also reaches a dialog whose modal loop runs on another platform thread) and the driver then
// waits until the process is idle (kq::kernel::WaitUntilIdle: every registered thread parked), so
// what the action set off (notifications, posted messages, a nested dialog's loop) has happened
// when it returns. The UI thread must be a platform thread (kq::kernel::StartThread or
// CreateThread) unless it is the caller's own, in which case the action runs at once. An action
// returns false, doing nothing, when a user could not do it: the control is missing, hidden or
// disabled (itself or its top-level window), or the button is not shown; and when the window's
// thread did not take the action before the process became idle (it is parked in a wait other
// than its message loop: the action stays queued and runs when the thread pumps again).
//
// Reads look at the stored state directly (no message), so they never wait for the UI thread.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui.h"

namespace kq::ui::test {

// Waits until the process is idle; false when the real-time guard passed first.
KQ_PLATFORM_API bool Settle();

// ---- Finding -----------------------------------------------------------------------------------

// Visible top-level windows, newest first.
KQ_PLATFORM_API std::vector<HWND> TopLevelWindows();
// The newest visible top-level window with this caption (exact text), after settling; null when none.
KQ_PLATFORM_API HWND FindWindowByCaption(std::u16string_view caption);
// The newest visible dialog (top-level, or a sheet's page) made from this template id; null when none.
KQ_PLATFORM_API HWND FindDialog(int templateId);
// The template id a dialog was made from (0 for none).
KQ_PLATFORM_API int TemplateId(HWND dialog);
// The control with this id in the window, or in a child dialog of it (a sheet's current page
// first, then the sheet's own controls); null when none.
KQ_PLATFORM_API HWND Control(HWND window, int id);

// ---- Reading -----------------------------------------------------------------------------------

KQ_PLATFORM_API std::u16string Text(HWND window);
KQ_PLATFORM_API std::u16string ClassName(HWND window);
// BST_CHECKED, BST_UNCHECKED or BST_INDETERMINATE of a button.
KQ_PLATFORM_API UINT CheckState(HWND button);
KQ_PLATFORM_API bool Checked(HWND button);
KQ_PLATFORM_API bool Enabled(HWND window);  // the window's own flag
KQ_PLATFORM_API bool Visible(HWND window);  // the window and its parents
KQ_PLATFORM_API DWORD Style(HWND window);
KQ_PLATFORM_API DWORD ExStyle(HWND window);
KQ_PLATFORM_API RECT WindowRect(HWND window);  // screen coordinates
// Combo and list boxes: the items' texts, the selection (-1 none) and each item's data.
KQ_PLATFORM_API std::vector<std::u16string> Items(HWND comboOrList);
KQ_PLATFORM_API int Selection(HWND comboOrList);
KQ_PLATFORM_API LRESULT ItemData(HWND comboOrList, int index);
// A list view's rows (each row's column texts) and its columns (heading, width).
KQ_PLATFORM_API std::vector<std::vector<std::u16string>> ListRows(HWND listView);
KQ_PLATFORM_API std::vector<std::pair<std::u16string, int>> ListColumns(HWND listView);
// Trackbars, progress bars, up-downs and scroll bar controls: position and range.
struct Range {
  int min = 0;
  int max = 0;
};
KQ_PLATFORM_API int Position(HWND control);
KQ_PLATFORM_API Range RangeOf(HWND control);
// A window's own scroll bar (SB_HORZ, SB_VERT).
KQ_PLATFORM_API SCROLLINFO ScrollInfo(HWND window, int bar);
KQ_PLATFORM_API HFONT Font(HWND window);
KQ_PLATFORM_API HANDLE Image(HWND staticOrButton);  // STM_SETIMAGE / BM_SETIMAGE
KQ_PLATFORM_API HICON Icon(HWND window, bool big);  // WM_SETICON
KQ_PLATFORM_API HWND Focus(HWND anyWindowOfTheThread);
KQ_PLATFORM_API HCURSOR CurrentCursor();

// What the parent says a control is drawn with: it sends the parent the WM_CTLCOLOR* message of
// the control's kind (static, edit, button, list box, scroll bar; a dialog's own: DLG) with a
// fresh device context, on the window's thread.
struct Colors {
  COLORREF text = 0;
  COLORREF background = 0;
  int backgroundMode = 0;  // OPAQUE or TRANSPARENT
  HBRUSH brush = nullptr;  // the message's result
};
KQ_PLATFORM_API Colors ControlColors(HWND control);

// A wizard's or sheet's buttons as the user sees them.
struct SheetButtons {
  bool backShown = false, backEnabled = false;
  bool nextShown = false, nextEnabled = false;
  bool finishShown = false, finishEnabled = false;
  bool cancelShown = false, cancelEnabled = false;
  bool okShown = false, applyShown = false, applyEnabled = false;
};
KQ_PLATFORM_API SheetButtons Buttons(HWND sheet);
KQ_PLATFORM_API HWND CurrentPage(HWND sheet);
KQ_PLATFORM_API int CurrentPageIndex(HWND sheet);
KQ_PLATFORM_API int CurrentPageId(HWND sheet);  // the current page's template id
// The result a sheet or dialog ended with (PropertySheetW's or EndDialog's), or -1 while running.
KQ_PLATFORM_API INT_PTR EndResult(HWND dialogOrSheet);

// A picture of a window as its user would see it: the window's surface with its shown child
// windows' surfaces on top (each clipped to its parent, later ones over earlier ones), and
// around a top-level window its frame and caption bar (its text, small icon and buttons) as a
// desktop draws them. Whatever is due to be painted is painted first (on the window's thread);
// pixels nothing painted are white. Text shows in its letters (platform/uigdi.h).
struct Picture {
  int width = 0;  // the whole picture, frame and caption included
  int height = 0;
  POINT client{0, 0};            // where the client area's top left lies in the picture
  std::vector<COLORREF> pixels;  // row by row from the top
  // The colour at a point in the window's client coordinates (the frame and caption lie at
  // negative ones); CLR_INVALID outside the picture.
  COLORREF At(int x, int y) const {
    x += client.x;
    y += client.y;
    return x < 0 || y < 0 || x >= width || y >= height ? CLR_INVALID : pixels[static_cast<std::size_t>(y) * width + x];
  }
};
KQ_PLATFORM_API Picture TakePicture(HWND window);
// Where a standard control draws its text (buttons, check boxes, radio buttons, group boxes and
// text statics): the text, the rectangle in the control's client coordinates, DrawTextW's flags
// and the font; shown false for controls that draw no text (images, owner drawing, other kinds).
struct TextArea {
  bool shown = false;
  std::u16string text;
  RECT rect{};
  UINT format = 0;
  HFONT font = nullptr;
};
KQ_PLATFORM_API TextArea TextAreaOf(HWND control);
// The lines DrawText shows a text in, in the device context's font at that width (its mnemonic
// marks gone unless the format keeps them).
KQ_PLATFORM_API std::vector<std::u16string> DrawnLines(HDC dc, std::u16string_view text, UINT format, int width);
// A control's place in a window's picture (its client rectangle in the window's coordinates).
KQ_PLATFORM_API RECT PlaceIn(HWND window, HWND control);
// A picture of a message box as a desktop would show it for this call (its icon, its text
// wrapped at a readable width, its buttons, its caption in a dialog frame), made and taken on the
// calling thread.
KQ_PLATFORM_API Picture PictureOfMessageBox(const MessageBoxCall& box);
// Writes the picture as an 8-bit RGB PNG file (a path under the host root, written through the
// platform's imaging); false when it cannot be written.
KQ_PLATFORM_API bool SavePicture(const Picture& picture, std::u16string_view path);

// ---- Acting ------------------------------------------------------------------------------------

// Focuses the edit, selects its text and types the characters as WM_CHAR (so a subclassed edit
// filters them); an empty text deletes the old one. EN_CHANGE follows each accepted character.
// Also types into a drop-down combo box's edit and into an IP address control ("192.168.1.10").
KQ_PLATFORM_API bool Type(HWND edit, std::u16string_view text);
// Replaces the text at once (WM_SETTEXT, then EN_CHANGE), as a paste would.
KQ_PLATFORM_API bool Paste(HWND edit, std::u16string_view text);
// Moves the focus to the window (the one losing it gets WM_KILLFOCUS, EN_KILLFOCUS).
KQ_PLATFORM_API bool FocusOn(HWND window);
// Focuses and clicks a button (BM_CLICK: check boxes and radio buttons change, BN_CLICKED).
KQ_PLATFORM_API bool Click(HWND button);
KQ_PLATFORM_API bool Click(HWND window, int id);
// Selects an item of a combo or list box as the user would (CBN_SELCHANGE / LBN_SELCHANGE).
KQ_PLATFORM_API bool Select(HWND comboOrList, int index);
KQ_PLATFORM_API bool Select(HWND comboOrList, std::u16string_view text);
// Moves a trackbar (WM_HSCROLL/WM_VSCROLL to its parent), steps an up-down, or scrolls a
// window's scroll bar (WM_VSCROLL/WM_HSCROLL with code and position).
KQ_PLATFORM_API bool SetSliderPos(HWND trackbar, int pos);
KQ_PLATFORM_API bool StepUpDown(HWND updown, int steps);
KQ_PLATFORM_API bool Scroll(HWND window, int bar, WORD code, int pos = 0);
// Keys as the focused window of the dialog gets them, through the thread's message loop (so a
// PreTranslateMessage sees them): Enter chooses the default button (IDOK), Escape IDCANCEL.
KQ_PLATFORM_API bool PressKey(HWND window, int key);
KQ_PLATFORM_API bool PressEnter(HWND window);
KQ_PLATFORM_API bool PressEscape(HWND window);
// Holds keys down for GetKeyState / GetAsyncKeyState (Ctrl+Shift and the like) until released.
KQ_PLATFORM_API void HoldKeys(std::initializer_list<int> keys);
KQ_PLATFORM_API void ReleaseKeys();
// The sheet's buttons, each only when shown and enabled.
KQ_PLATFORM_API bool PressNext(HWND sheet);
KQ_PLATFORM_API bool PressBack(HWND sheet);
KQ_PLATFORM_API bool PressFinish(HWND sheet);
KQ_PLATFORM_API bool PressCancel(HWND sheet);
KQ_PLATFORM_API bool PressOk(HWND sheet);
KQ_PLATFORM_API bool PressApply(HWND sheet);
// Closes a window by its close box (WM_SYSCOMMAND SC_CLOSE).
KQ_PLATFORM_API bool Close(HWND window);
// Chooses a system-menu item (WM_SYSCOMMAND with its id); false when the menu has no such item.
KQ_PLATFORM_API bool ChooseSystemMenu(HWND window, UINT id);
KQ_PLATFORM_API std::vector<MenuItem> SystemMenu(HWND window);
// Drops files (Windows paths) on a window at a client point: WM_DROPFILES goes to the window or
// its nearest parent that accepts files; false when none does.
KQ_PLATFORM_API bool DropFiles(HWND window, const std::vector<std::u16string>& paths, POINT point = {0, 0});
// Moves the mouse over a window at a client point (WM_MOUSEMOVE to it).
KQ_PLATFORM_API bool MouseMove(HWND window, POINT point);
// ---- Acting through the input path ------------------------------------------------------------

// These act as the person at the desktop does, through the same path a display backend feeds: the
// events go to the top-level window's thread, which hit-tests them and delivers the messages a
// real mouse and keyboard give, so what is tested is the controls' own reaction (and a hidden,
// disabled or covered control takes nothing, as on the desktop). Points are in the given window's
// client coordinates and may lie outside it; without one, the middle of its client area. Keys go
// where the keyboard focus is. Each returns false, doing nothing, when the window is gone or not
// shown, and settles after the events. Separate clicks are never taken for a double click.
// modifiers: MK_SHIFT, MK_CONTROL held with the mouse.
KQ_PLATFORM_API bool ClickAt(HWND window, POINT point, UINT modifiers = 0);
KQ_PLATFORM_API bool ClickAt(HWND window);
KQ_PLATFORM_API bool DoubleClickAt(HWND window, POINT point);
KQ_PLATFORM_API bool RightClickAt(HWND window, POINT point);
// A press and a release of the left button, apart (a drag is a press, moves and a release).
KQ_PLATFORM_API bool MouseDownAt(HWND window, POINT point, UINT modifiers = 0);
KQ_PLATFORM_API bool MouseUpAt(HWND window, POINT point, UINT modifiers = 0);
KQ_PLATFORM_API bool MouseMoveTo(HWND window, POINT point, UINT modifiers = 0);
// Press at from, move to to in a few steps, release there.
KQ_PLATFORM_API bool DragTo(HWND window, POINT from, POINT to);
// delta: WHEEL_DELTA a notch, positive away from the user.
KQ_PLATFORM_API bool WheelAt(HWND window, POINT point, int delta);
// A key pressed and released with the keys held around it (VK_SHIFT, VK_CONTROL, VK_MENU), as the
// keyboard gives it to the focus of window's top-level window.
KQ_PLATFORM_API bool Keystroke(HWND window, int key, std::initializer_list<int> held = {});
// A key going down (repeat: auto-repeat while held) or up.
KQ_PLATFORM_API bool KeyDown(HWND window, int key, bool repeat = false);
KQ_PLATFORM_API bool KeyUp(HWND window, int key);
// Text typed or composed (an input method's result) at the focus, as the desktop's text input
// gives it.
KQ_PLATFORM_API bool TypeText(HWND window, std::u16string_view text);
// The desktop's own acts on a top-level window: activating it or taking that away, its close box,
// moving it (its client area's top-left to a screen point), minimising or restoring it.
KQ_PLATFORM_API bool DesktopActivate(HWND top, bool active);
KQ_PLATFORM_API bool DesktopClose(HWND top);
KQ_PLATFORM_API bool DesktopMove(HWND top, POINT screen);
KQ_PLATFORM_API bool DesktopMinimize(HWND top, bool minimized);
// Where the caret of the focus window of top's thread is, in top's client coordinates; false when
// it shows none.
KQ_PLATFORM_API bool CaretIn(HWND top, RECT* rect);
// The desktop's clipboard text as the window system sees it (false: none), and setting it as
// another program would.
KQ_PLATFORM_API bool ClipboardText(std::u16string* text);
KQ_PLATFORM_API void SetClipboardText(std::u16string_view text);

// Posts or sends a message as the window's thread gets it, then settles.
KQ_PLATFORM_API bool Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Runs a function on the window's thread (it may call any window function there), then settles.
KQ_PLATFORM_API bool RunOnWindowThread(HWND window, std::function<void()> body);

}  // namespace kq::ui::test
