// Message boxes and dialogs: templates, the dialog manager and the dialog item helpers. Included
// by platform/ui.h.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/uiwindow.h"

// ---- Message boxes -----------------------------------------------------------------------------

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
constexpr int IDCLOSE = 8;
constexpr int IDHELP = 9;

// Shows (records and answers) a message box; returns the button id. MessageBoxA takes text in
// the ANSI code page.
KQ_PLATFORM_API int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);
KQ_PLATFORM_API int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
KQ_PLATFORM_API BOOL MessageBeep(UINT type);

// ---- Dialogs -----------------------------------------------------------------------------------

constexpr DWORD DS_ABSALIGN = 0x01;
constexpr DWORD DS_SYSMODAL = 0x02;
constexpr DWORD DS_3DLOOK = 0x04;
constexpr DWORD DS_FIXEDSYS = 0x08;
constexpr DWORD DS_NOFAILCREATE = 0x10;
constexpr DWORD DS_SETFONT = 0x40;
constexpr DWORD DS_MODALFRAME = 0x80;
constexpr DWORD DS_SETFOREGROUND = 0x200;
constexpr DWORD DS_CONTROL = 0x400;
constexpr DWORD DS_CENTER = 0x800;
constexpr DWORD DS_CENTERMOUSE = 0x1000;
constexpr DWORD DS_CONTEXTHELP = 0x2000;
constexpr DWORD DS_SHELLFONT = 0x48;

constexpr UINT DM_GETDEFID = WM_USER + 0;
constexpr UINT DM_SETDEFID = WM_USER + 1;
constexpr UINT DM_REPOSITION = WM_USER + 2;
constexpr WORD DC_HASDEFID = 0x534B;

constexpr UINT DLGC_WANTARROWS = 0x0001;
constexpr UINT DLGC_WANTTAB = 0x0002;
constexpr UINT DLGC_WANTALLKEYS = 0x0004;
constexpr UINT DLGC_WANTMESSAGE = 0x0004;
constexpr UINT DLGC_HASSETSEL = 0x0008;
constexpr UINT DLGC_DEFPUSHBUTTON = 0x0010;
constexpr UINT DLGC_UNDEFPUSHBUTTON = 0x0020;
constexpr UINT DLGC_RADIOBUTTON = 0x0040;
constexpr UINT DLGC_WANTCHARS = 0x0080;
constexpr UINT DLGC_STATIC = 0x0100;
constexpr UINT DLGC_BUTTON = 0x2000;

// The classic template header (a template that starts with the version 1 and 0xFFFF signature
// is the extended form kqrc writes; both are read).
#pragma pack(push, 2)
struct DLGTEMPLATE {
  DWORD style;
  DWORD dwExtendedStyle;
  WORD cdit;
  SHORT x;
  SHORT y;
  SHORT cx;
  SHORT cy;
};
#pragma pack(pop)
using LPCDLGTEMPLATEW = const DLGTEMPLATE*;

// Dialogs from a template resource of the module (RT_DIALOG), or from template bytes. The
// dialog procedure gets WM_INITDIALOG with param; its TRUE/FALSE says whether it handled a
// message, and its result for WM_NOTIFY and the like goes in DWLP_MSGRESULT. DialogBoxParamW
// disables the owner and runs a modal loop until EndDialog; it returns the EndDialog value, or -1
// when the template is missing (ERROR_RESOURCE_NAME_NOT_FOUND) or a control cannot be created.
KQ_PLATFORM_API INT_PTR DialogBoxParamW(HINSTANCE instance, LPCWSTR templateName, HWND owner, DLGPROC proc,
                                        LPARAM param);
KQ_PLATFORM_API INT_PTR DialogBoxIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATEW dialogTemplate, HWND owner,
                                                DLGPROC proc, LPARAM param);
KQ_PLATFORM_API HWND CreateDialogParamW(HINSTANCE instance, LPCWSTR templateName, HWND parent, DLGPROC proc,
                                        LPARAM param);
KQ_PLATFORM_API HWND CreateDialogIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATEW dialogTemplate, HWND parent,
                                                DLGPROC proc, LPARAM param);
inline INT_PTR DialogBoxW(HINSTANCE instance, LPCWSTR name, HWND owner, DLGPROC proc) {
  return DialogBoxParamW(instance, name, owner, proc, 0);
}
inline HWND CreateDialogW(HINSTANCE instance, LPCWSTR name, HWND parent, DLGPROC proc) {
  return CreateDialogParamW(instance, name, parent, proc, 0);
}
// Ends a modal dialog's loop with the result (the dialog is hidden at once and destroyed when its
// loop returns). On a modeless dialog it only hides it and records the result.
KQ_PLATFORM_API BOOL EndDialog(HWND dialog, INT_PTR result);
KQ_PLATFORM_API LRESULT DefDlgProcW(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Handles the dialog keys of a message for the dialog (Enter: the default button or IDOK,
// Escape: IDCANCEL, Tab: the next tab stop) and dispatches any other message of the dialog or
// its controls; FALSE when the message is not the dialog's.
KQ_PLATFORM_API BOOL IsDialogMessageW(HWND dialog, MSG* msg);
KQ_PLATFORM_API BOOL MapDialogRect(HWND dialog, RECT* rect);
KQ_PLATFORM_API LONG GetDialogBaseUnits();
KQ_PLATFORM_API HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous);
KQ_PLATFORM_API HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous);

KQ_PLATFORM_API BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text);
KQ_PLATFORM_API UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR text, int size);
KQ_PLATFORM_API BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned);
// The text as a decimal number (leading and trailing blanks allowed); *ok says whether it was one.
KQ_PLATFORM_API UINT GetDlgItemInt(HWND dialog, int id, BOOL* ok, BOOL isSigned);
KQ_PLATFORM_API BOOL CheckDlgButton(HWND dialog, int id, UINT check);
KQ_PLATFORM_API UINT IsDlgButtonChecked(HWND dialog, int id);
KQ_PLATFORM_API BOOL CheckRadioButton(HWND dialog, int firstId, int lastId, int checkId);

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
