// The headless window system: windows with their texts, and message boxes that a test answers.
//
// Nothing is drawn. Every message box is recorded (in the process, and as one JSON line in the
// host root's ui/messageboxes.jsonl so that a test can read what another process showed) and
// answered: by the answerer a test installs, else with the box's default button. A test that
// drives another process can hold that process's boxes open: while the root holds the file
// ui/messagebox-hold, a box without an answerer returns only once the machine-wide event
// "Global\KqMessageBoxRelease" is set (the showing thread is parked meanwhile).
// Window handles are valid process-wide; calls on a destroyed or unknown handle fail with
// ERROR_INVALID_WINDOW_HANDLE.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/loader.h"
#include "platform/win.h"

struct HWND__;
using HWND = HWND__*;
struct HMENU__;
using HMENU = HMENU__*;
using WPARAM = UINT_PTR;
using LPARAM = LONG_PTR;
using LRESULT = LONG_PTR;

constexpr DWORD ERROR_INVALID_WINDOW_HANDLE = 1400;

// Message box buttons, icons, default buttons and modality.
constexpr UINT MB_OK = 0x0;
constexpr UINT MB_OKCANCEL = 0x1;
constexpr UINT MB_ABORTRETRYIGNORE = 0x2;
constexpr UINT MB_YESNOCANCEL = 0x3;
constexpr UINT MB_YESNO = 0x4;
constexpr UINT MB_RETRYCANCEL = 0x5;
constexpr UINT MB_ICONHAND = 0x10;
constexpr UINT MB_ICONSTOP = 0x10;
constexpr UINT MB_ICONERROR = 0x10;
constexpr UINT MB_ICONQUESTION = 0x20;
constexpr UINT MB_ICONEXCLAMATION = 0x30;
constexpr UINT MB_ICONWARNING = 0x30;
constexpr UINT MB_ICONASTERISK = 0x40;
constexpr UINT MB_ICONINFORMATION = 0x40;
constexpr UINT MB_DEFBUTTON1 = 0x0;
constexpr UINT MB_DEFBUTTON2 = 0x100;
constexpr UINT MB_DEFBUTTON3 = 0x200;
constexpr UINT MB_APPLMODAL = 0x0;
constexpr UINT MB_SYSTEMMODAL = 0x1000;
constexpr UINT MB_TASKMODAL = 0x2000;
constexpr UINT MB_SETFOREGROUND = 0x10000;
constexpr UINT MB_TOPMOST = 0x40000;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// Shows (records and answers) a message box; returns the button id. MessageBoxA takes text in
// the ANSI code page.
KQ_PLATFORM_API int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);
KQ_PLATFORM_API int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

// Windows. A child window's control id is passed in menu, as on Windows.
KQ_PLATFORM_API HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y,
                                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
KQ_PLATFORM_API BOOL DestroyWindow(HWND window);
KQ_PLATFORM_API BOOL IsWindow(HWND window);
KQ_PLATFORM_API BOOL SetWindowTextW(HWND window, LPCWSTR text);
// Copies up to size - 1 characters and a terminator; returns the length copied.
KQ_PLATFORM_API int GetWindowTextW(HWND window, LPWSTR text, int size);
KQ_PLATFORM_API int GetWindowTextLengthW(HWND window);
KQ_PLATFORM_API HWND GetDlgItem(HWND parent, int id);
KQ_PLATFORM_API HWND GetParent(HWND window);

namespace kq::ui {

struct MessageBoxCall {
  HWND owner = nullptr;
  std::u16string text;
  std::u16string caption;
  UINT type = 0;
};

// The test's answer to each box (the button id to return); an empty function restores the
// default button. Process-wide; the answerer runs on the thread that shows the box.
using MessageBoxAnswerer = std::function<int(const MessageBoxCall&)>;
KQ_PLATFORM_API void SetMessageBoxAnswerer(MessageBoxAnswerer answerer);

// The boxes this process has shown, oldest first.
KQ_PLATFORM_API std::vector<MessageBoxCall> MessageBoxLog();
KQ_PLATFORM_API void ClearMessageBoxLog();

// The default button of a box of this type (IDOK, IDYES, IDNO, ...).
KQ_PLATFORM_API int DefaultButton(UINT type);

}  // namespace kq::ui
