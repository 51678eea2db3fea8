// Window classes and windows, their state and placement, focus and capture, the per-thread
// message queues, timers, keys and hooks. Included by platform/ui.h.
#pragma once

#include "platform/uimessages.h"

// ---- Window classes and windows ----------------------------------------------------------------

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using DLGPROC = INT_PTR (*)(HWND, UINT, WPARAM, LPARAM);
using TIMERPROC = void (*)(HWND, UINT, UINT_PTR, DWORD);
using WNDENUMPROC = BOOL (*)(HWND, LPARAM);

constexpr UINT CS_VREDRAW = 0x1;
constexpr UINT CS_HREDRAW = 0x2;
constexpr UINT CS_DBLCLKS = 0x8;
constexpr UINT CS_GLOBALCLASS = 0x4000;

struct WNDCLASSEXW {
  UINT cbSize;
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCWSTR lpszMenuName;
  LPCWSTR lpszClassName;
  HICON hIconSm;
};

struct WNDCLASSW {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCWSTR lpszMenuName;
  LPCWSTR lpszClassName;
};

struct CREATESTRUCTW {
  LPVOID lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  int cy;
  int cx;
  int y;
  int x;
  LONG style;
  LPCWSTR lpszName;
  LPCWSTR lpszClass;
  DWORD dwExStyle;
};

// Window styles.
constexpr DWORD WS_OVERLAPPED = 0x00000000;
constexpr DWORD WS_POPUP = 0x80000000u;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_MINIMIZE = 0x20000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_DISABLED = 0x08000000;
constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
constexpr DWORD WS_MAXIMIZE = 0x01000000;
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_BORDER = 0x00800000;
constexpr DWORD WS_DLGFRAME = 0x00400000;
constexpr DWORD WS_VSCROLL = 0x00200000;
constexpr DWORD WS_HSCROLL = 0x00100000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_THICKFRAME = 0x00040000;
constexpr DWORD WS_GROUP = 0x00020000;
constexpr DWORD WS_TABSTOP = 0x00010000;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
constexpr DWORD WS_OVERLAPPEDWINDOW = 0x00CF0000;
constexpr DWORD WS_POPUPWINDOW = 0x80880000u;
constexpr DWORD WS_EX_DLGMODALFRAME = 0x00000001;
constexpr DWORD WS_EX_NOPARENTNOTIFY = 0x00000004;
constexpr DWORD WS_EX_TOPMOST = 0x00000008;
constexpr DWORD WS_EX_ACCEPTFILES = 0x00000010;
constexpr DWORD WS_EX_TRANSPARENT = 0x00000020;
constexpr DWORD WS_EX_TOOLWINDOW = 0x00000080;
constexpr DWORD WS_EX_WINDOWEDGE = 0x00000100;
constexpr DWORD WS_EX_CLIENTEDGE = 0x00000200;
constexpr DWORD WS_EX_CONTEXTHELP = 0x00000400;
constexpr DWORD WS_EX_CONTROLPARENT = 0x00010000;
constexpr DWORD WS_EX_STATICEDGE = 0x00020000;
constexpr DWORD WS_EX_APPWINDOW = 0x00040000;

constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000u);

inline HWND const HWND_DESKTOP = nullptr;
inline HWND const HWND_MESSAGE = reinterpret_cast<HWND>(static_cast<std::intptr_t>(-3));
inline HWND const HWND_TOP = nullptr;
inline HWND const HWND_BOTTOM = reinterpret_cast<HWND>(static_cast<std::intptr_t>(1));
inline HWND const HWND_TOPMOST = reinterpret_cast<HWND>(static_cast<std::intptr_t>(-1));
inline HWND const HWND_NOTOPMOST = reinterpret_cast<HWND>(static_cast<std::intptr_t>(-2));
inline HWND const HWND_BROADCAST = reinterpret_cast<HWND>(static_cast<std::intptr_t>(0xFFFF));

// Window data indices.
constexpr int GWLP_WNDPROC = -4;
constexpr int GWLP_HINSTANCE = -6;
constexpr int GWLP_HWNDPARENT = -8;
constexpr int GWLP_ID = -12;
constexpr int GWL_STYLE = -16;
constexpr int GWL_EXSTYLE = -20;
constexpr int GWLP_USERDATA = -21;
// A dialog's own slots: the message result, its dialog procedure and a user value.
constexpr int DWLP_MSGRESULT = 0;
constexpr int DWLP_DLGPROC = 8;
constexpr int DWLP_USER = 16;
constexpr int DLGWINDOWEXTRA = 30;

// ShowWindow commands.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_NORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOWMAXIMIZED = 3;
constexpr int SW_MAXIMIZE = 3;
constexpr int SW_SHOWNOACTIVATE = 4;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_SHOWMINNOACTIVE = 7;
constexpr int SW_SHOWNA = 8;
constexpr int SW_RESTORE = 9;
constexpr int SW_SHOWDEFAULT = 10;

// SetWindowPos flags.
constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOREDRAW = 0x0008;
constexpr UINT SWP_NOACTIVATE = 0x0010;
constexpr UINT SWP_FRAMECHANGED = 0x0020;
constexpr UINT SWP_SHOWWINDOW = 0x0040;
constexpr UINT SWP_HIDEWINDOW = 0x0080;
constexpr UINT SWP_NOOWNERZORDER = 0x0200;

// GetWindow relations.
constexpr UINT GW_HWNDFIRST = 0;
constexpr UINT GW_HWNDLAST = 1;
constexpr UINT GW_HWNDNEXT = 2;
constexpr UINT GW_HWNDPREV = 3;
constexpr UINT GW_OWNER = 4;
constexpr UINT GW_CHILD = 5;
constexpr UINT GA_PARENT = 1;
constexpr UINT GA_ROOT = 2;
constexpr UINT GA_ROOTOWNER = 3;

// The predefined classes ("Button", "Edit", "Static", "ListBox", "ScrollBar", "ComboBox", the
// dialog class "#32770", and the common controls of InitCommonControlsEx) are registered from
// the start. Class names compare without regard to case.
KQ_PLATFORM_API ATOM RegisterClassExW(const WNDCLASSEXW* wc);
KQ_PLATFORM_API ATOM RegisterClassW(const WNDCLASSW* wc);
KQ_PLATFORM_API BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance);
KQ_PLATFORM_API BOOL GetClassInfoExW(HINSTANCE instance, LPCWSTR className, WNDCLASSEXW* wc);
KQ_PLATFORM_API int GetClassNameW(HWND window, LPWSTR name, int size);

// Windows. A child window's control id is passed in menu, as on Windows. WM_NCCREATE and
// WM_CREATE run before this returns (a WM_CREATE result of -1 fails the call); an unknown class
// fails with ERROR_CANNOT_FIND_WND_CLASS.
KQ_PLATFORM_API HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y,
                                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
KQ_PLATFORM_API HWND CreateWindowW(LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                                   int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
// Sends WM_DESTROY to the window and then to its children, destroys the windows it owns first,
// and WM_NCDESTROY last; its timers end with it.
KQ_PLATFORM_API BOOL DestroyWindow(HWND window);
KQ_PLATFORM_API BOOL IsWindow(HWND window);
KQ_PLATFORM_API BOOL IsChild(HWND parent, HWND window);
KQ_PLATFORM_API LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
KQ_PLATFORM_API LRESULT CallWindowProcW(WNDPROC proc, HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Window text goes through WM_SETTEXT and WM_GETTEXT on the window's own thread; from another
// thread GetWindowTextW reads the stored text without a message.
KQ_PLATFORM_API BOOL SetWindowTextW(HWND window, LPCWSTR text);
// Copies up to size - 1 characters and a terminator; returns the length copied.
KQ_PLATFORM_API int GetWindowTextW(HWND window, LPWSTR text, int size);
KQ_PLATFORM_API int GetWindowTextLengthW(HWND window);

KQ_PLATFORM_API HWND GetDlgItem(HWND parent, int id);
KQ_PLATFORM_API int GetDlgCtrlID(HWND window);
KQ_PLATFORM_API HWND GetParent(HWND window);
KQ_PLATFORM_API HWND SetParent(HWND window, HWND parent);
KQ_PLATFORM_API HWND GetAncestor(HWND window, UINT flags);
KQ_PLATFORM_API HWND GetWindow(HWND window, UINT relation);
KQ_PLATFORM_API HWND GetTopWindow(HWND window);
KQ_PLATFORM_API HWND GetDesktopWindow();
KQ_PLATFORM_API HWND FindWindowW(LPCWSTR className, LPCWSTR windowName);
KQ_PLATFORM_API BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM param);
KQ_PLATFORM_API BOOL EnumWindows(WNDENUMPROC proc, LPARAM param);
KQ_PLATFORM_API BOOL EnumThreadWindows(DWORD threadId, WNDENUMPROC proc, LPARAM param);
KQ_PLATFORM_API DWORD GetWindowThreadProcessId(HWND window, DWORD* processId);

KQ_PLATFORM_API LONG_PTR GetWindowLongPtrW(HWND window, int index);
KQ_PLATFORM_API LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value);
KQ_PLATFORM_API LONG GetWindowLongW(HWND window, int index);
KQ_PLATFORM_API LONG SetWindowLongW(HWND window, int index, LONG value);
KQ_PLATFORM_API BOOL SetPropW(HWND window, LPCWSTR name, HANDLE data);
KQ_PLATFORM_API HANDLE GetPropW(HWND window, LPCWSTR name);
KQ_PLATFORM_API HANDLE RemovePropW(HWND window, LPCWSTR name);

// Subclassing by a chain of procedures; DefSubclassProc calls the next one down (and at last the
// window's own procedure).
using SUBCLASSPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM, UINT_PTR id, DWORD_PTR refData);
KQ_PLATFORM_API BOOL SetWindowSubclass(HWND window, SUBCLASSPROC proc, UINT_PTR id, DWORD_PTR refData);
KQ_PLATFORM_API BOOL RemoveWindowSubclass(HWND window, SUBCLASSPROC proc, UINT_PTR id);
KQ_PLATFORM_API BOOL GetWindowSubclass(HWND window, SUBCLASSPROC proc, UINT_PTR id, DWORD_PTR* refData);
KQ_PLATFORM_API LRESULT DefSubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// State. ShowWindow returns whether the window was visible before; EnableWindow whether it was
// disabled before. IsWindowVisible needs the window and all its parents visible.
KQ_PLATFORM_API BOOL ShowWindow(HWND window, int command);
KQ_PLATFORM_API BOOL IsWindowVisible(HWND window);
KQ_PLATFORM_API BOOL EnableWindow(HWND window, BOOL enable);
KQ_PLATFORM_API BOOL IsWindowEnabled(HWND window);
KQ_PLATFORM_API BOOL IsIconic(HWND window);
KQ_PLATFORM_API BOOL IsZoomed(HWND window);
// The standard controls paint a plain look and ask their parent for colours (WM_CTLCOLOR*) each
// time they paint; they repaint when their state changes (setting what they already show does
// nothing). Painting: a window is invalid once shown, resized, enabled or disabled, or named by
// InvalidateRect; its thread's loop then sends it WM_PAINT when nothing is posted (parents
// before their children; hidden windows wait until shown). BeginPaint takes the update rectangle
// (sending WM_ERASEBKGND first when an erase was asked) and EndPaint ends it; DefWindowProc does
// both. UpdateWindow paints a window now when it is invalid; RedrawWindow with RDW_UPDATENOW does
// too, with RDW_ALLCHILDREN also for every window inside.
KQ_PLATFORM_API BOOL UpdateWindow(HWND window);
KQ_PLATFORM_API BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase);
KQ_PLATFORM_API BOOL ValidateRect(HWND window, const RECT* rect);
KQ_PLATFORM_API BOOL GetUpdateRect(HWND window, RECT* rect, BOOL erase);
KQ_PLATFORM_API BOOL RedrawWindow(HWND window, const RECT* rect, void* region, UINT flags);
KQ_PLATFORM_API BOOL DrawMenuBar(HWND window);
constexpr UINT RDW_INVALIDATE = 0x1;
constexpr UINT RDW_INTERNALPAINT = 0x2;
constexpr UINT RDW_ERASE = 0x4;
constexpr UINT RDW_VALIDATE = 0x8;
constexpr UINT RDW_NOERASE = 0x20;
constexpr UINT RDW_NOCHILDREN = 0x40;
constexpr UINT RDW_FRAME = 0x400;
constexpr UINT RDW_ALLCHILDREN = 0x80;
constexpr UINT RDW_UPDATENOW = 0x100;
constexpr UINT RDW_ERASENOW = 0x200;

// Focus and activation are per thread (the foreground window is per process).
KQ_PLATFORM_API HWND SetFocus(HWND window);
KQ_PLATFORM_API HWND GetFocus();
KQ_PLATFORM_API HWND SetActiveWindow(HWND window);
KQ_PLATFORM_API HWND GetActiveWindow();
KQ_PLATFORM_API BOOL SetForegroundWindow(HWND window);
KQ_PLATFORM_API HWND GetForegroundWindow();
KQ_PLATFORM_API BOOL BringWindowToTop(HWND window);
KQ_PLATFORM_API HWND SetCapture(HWND window);
KQ_PLATFORM_API BOOL ReleaseCapture();
KQ_PLATFORM_API HWND GetCapture();
KQ_PLATFORM_API BOOL FlashWindow(HWND window, BOOL invert);

// Rectangles: a child's position is in its parent's client coordinates, a top-level window's in
// screen coordinates; the client area is the whole window (there is no frame). The screen is
// 1920 x 1080 at 96 dots per inch unless kq::ui::SetScreen says otherwise. Moves and size changes
// send WM_WINDOWPOSCHANGED, WM_MOVE and WM_SIZE.
KQ_PLATFORM_API BOOL GetWindowRect(HWND window, RECT* rect);
KQ_PLATFORM_API BOOL GetClientRect(HWND window, RECT* rect);
KQ_PLATFORM_API BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
KQ_PLATFORM_API BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
KQ_PLATFORM_API BOOL ScreenToClient(HWND window, POINT* point);
KQ_PLATFORM_API BOOL ClientToScreen(HWND window, POINT* point);
KQ_PLATFORM_API int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count);
KQ_PLATFORM_API HWND WindowFromPoint(POINT point);
KQ_PLATFORM_API HWND ChildWindowFromPoint(HWND parent, POINT point);
KQ_PLATFORM_API BOOL GetCursorPos(POINT* point);
KQ_PLATFORM_API BOOL SetCursorPos(int x, int y);

KQ_PLATFORM_API BOOL SetRect(RECT* rect, int left, int top, int right, int bottom);
KQ_PLATFORM_API BOOL SetRectEmpty(RECT* rect);
KQ_PLATFORM_API BOOL CopyRect(RECT* to, const RECT* from);
KQ_PLATFORM_API BOOL IsRectEmpty(const RECT* rect);
KQ_PLATFORM_API BOOL PtInRect(const RECT* rect, POINT point);
KQ_PLATFORM_API BOOL UnionRect(RECT* out, const RECT* a, const RECT* b);
KQ_PLATFORM_API BOOL IntersectRect(RECT* out, const RECT* a, const RECT* b);
KQ_PLATFORM_API BOOL OffsetRect(RECT* rect, int dx, int dy);
KQ_PLATFORM_API BOOL InflateRect(RECT* rect, int dx, int dy);

constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_CXVSCROLL = 2;
constexpr int SM_CYHSCROLL = 3;
constexpr int SM_CYCAPTION = 4;
constexpr int SM_CXBORDER = 5;
constexpr int SM_CYBORDER = 6;
constexpr int SM_CXDLGFRAME = 7;
constexpr int SM_CYDLGFRAME = 8;
constexpr int SM_CXICON = 11;
constexpr int SM_CYICON = 12;
constexpr int SM_CXCURSOR = 13;
constexpr int SM_CYCURSOR = 14;
constexpr int SM_CYMENU = 15;
constexpr int SM_CXFULLSCREEN = 16;
constexpr int SM_CYFULLSCREEN = 17;
constexpr int SM_CXFRAME = 32;
constexpr int SM_CYFRAME = 33;
constexpr int SM_CXSMICON = 49;
constexpr int SM_CYSMICON = 50;
constexpr int SM_CXVIRTUALSCREEN = 78;
constexpr int SM_CYVIRTUALSCREEN = 79;
KQ_PLATFORM_API int GetSystemMetrics(int index);
constexpr UINT SPI_GETWORKAREA = 0x0030;
// SPI_GETWORKAREA: the screen's rectangle.
KQ_PLATFORM_API BOOL SystemParametersInfoW(UINT action, UINT uiParam, void* pvParam, UINT winIni);

// ---- Messages and queues -----------------------------------------------------------------------

constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;
constexpr UINT PM_NOYIELD = 0x0002;
constexpr DWORD QS_ALLINPUT = 0x04FF;
constexpr DWORD MWMO_INPUTAVAILABLE = 0x0004;

// The procedure runs on the window's thread. Across threads the caller waits (serving messages
// sent to its own windows meanwhile); a window whose thread has ended answers 0.
KQ_PLATFORM_API LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
KQ_PLATFORM_API LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);
KQ_PLATFORM_API BOOL SendNotifyMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Queues the message on the window's thread (a null window: the calling thread's queue).
KQ_PLATFORM_API BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
KQ_PLATFORM_API BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);
KQ_PLATFORM_API void PostQuitMessage(int exitCode);
// Messages sent from other threads run inside these calls; WM_TIMER comes when nothing else is
// queued and a timer of the thread is due. GetMessageW returns 0 for WM_QUIT and waits parked.
KQ_PLATFORM_API BOOL GetMessageW(MSG* msg, HWND window, UINT filterMin, UINT filterMax);
KQ_PLATFORM_API BOOL PeekMessageW(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT remove);
KQ_PLATFORM_API BOOL WaitMessage();
// Waits for the handles or for a message in the queue (WAIT_OBJECT_0 + count).
KQ_PLATFORM_API DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds,
                                                DWORD wakeMask);
KQ_PLATFORM_API BOOL TranslateMessage(const MSG* msg);
KQ_PLATFORM_API LRESULT DispatchMessageW(const MSG* msg);
KQ_PLATFORM_API BOOL InSendMessage();
KQ_PLATFORM_API BOOL ReplyMessage(LRESULT result);
KQ_PLATFORM_API UINT RegisterWindowMessageW(LPCWSTR name);
KQ_PLATFORM_API DWORD GetMessageTime();
KQ_PLATFORM_API DWORD GetMessagePos();

// Timers: WM_TIMER to the window (or the procedure) every elapse milliseconds of the platform
// clock. A window's timer with the same id is replaced; without a window the id is chosen.
KQ_PLATFORM_API UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC proc);
KQ_PLATFORM_API BOOL KillTimer(HWND window, UINT_PTR id);

// Keyboard state: keys are down only while a test holds them (kq::ui::test::HoldKeys). The high
// bit of the result is set for a key that is down.
KQ_PLATFORM_API SHORT GetKeyState(int key);
KQ_PLATFORM_API SHORT GetAsyncKeyState(int key);

// Thread hooks: WH_MOUSE and WH_KEYBOARD see a mouse or key message as it leaves the thread's
// queue (a non-zero answer drops it; WH_MOUSE gets a MOUSEHOOKSTRUCT with the point in screen
// coordinates), WH_GETMESSAGE sees every message taken. The newest hook runs first;
// CallNextHookEx calls the next one.
constexpr int WH_MOUSE = 7;
constexpr int WH_KEYBOARD = 2;
constexpr int WH_GETMESSAGE = 3;
constexpr int WH_CALLWNDPROC = 4;
constexpr int WH_CBT = 5;
using HOOKPROC = LRESULT (*)(int, WPARAM, LPARAM);
struct MOUSEHOOKSTRUCT {
  POINT pt;
  HWND hwnd;
  UINT wHitTestCode;
  ULONG_PTR dwExtraInfo;
};
KQ_PLATFORM_API HHOOK SetWindowsHookExW(int type, HOOKPROC proc, HINSTANCE module, DWORD threadId);
KQ_PLATFORM_API BOOL UnhookWindowsHookEx(HHOOK hook);
KQ_PLATFORM_API LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam);

namespace kq::ui {

// The screen the windows live on (1920 x 1080 at 96 dots per inch at start).
KQ_PLATFORM_API void SetScreen(int width, int height, int dpi);

}  // namespace kq::ui
