// The dialog manager: the dialog's default procedure, the modal loop, the dialog keys, ending a
// dialog, and the dialog item helpers.
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

#include "ui_internal.h"

namespace kq::ui::detail {

// Check boxes, radio buttons and group boxes share the Button class, so the type bits of the style
// decide as well.
bool IsPushButton(HWND w) {
  Lock lock(Mutex());
  Window* win = FindLocked(w);
  if (!win || !EqualNoCase(win->className, u"Button")) return false;
  DWORD type = win->style & BS_TYPEMASK;
  return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON;
}

// Call with Mutex() held. The data is made on first use, so null means only that the window is
// gone, and asking for it turns a plain window into a dialog for IsDialogWindow.
DialogData* DialogLocked(HWND window) {
  Window* w = FindLocked(window);
  if (!w) return nullptr;
  if (!w->dialog) w->dialog = std::make_unique<DialogData>();
  return w->dialog.get();
}

// Looks at the field directly, because DialogLocked would create the data it is asked about.
bool IsDialogWindow(HWND window) {
  Lock lock(Mutex());
  Window* w = FindLocked(window);
  return w && w->dialog;
}

// Runs until EndDialog marks the dialog, and returns its result; -1 if the window vanishes or
// WM_QUIT arrives first. The caller destroys the window.
INT_PTR RunModalLoop(HWND dialog) {
  {
    Lock lock(Mutex());
    if (DialogData* d = DialogLocked(dialog)) d->modal = true;
  }
  for (;;) {
    {
      // Looked at before waiting for a message, since the dialog may have been ended already in
      // WM_INITDIALOG.
      Lock lock(Mutex());
      DialogData* d = DialogLocked(dialog);
      if (!d) return -1;
      if (d->ended) return d->result;
    }
    MSG msg;
    if (!GetMessageW(&msg, nullptr, 0, 0)) {
      // The quit message has been taken from the queue here; posting it again lets the outer
      // message loop end too.
      PostQuitMessage(static_cast<int>(msg.wParam));
      Lock lock(Mutex());
      DialogData* d = DialogLocked(dialog);
      return d && d->ended ? d->result : -1;
    }
    // Messages of the thread's other windows are refused here and dispatched below, so those
    // windows keep working during the modal loop.
    if (!IsDialogMessageW(dialog, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
}

}  // namespace kq::ui::detail

using namespace kq::ui::detail;

// Only marks and hides the dialog. RunModalLoop sees the mark and returns, and DialogBoxFrom then
// destroys the window; a modeless dialog stays in existence, hidden.
BOOL EndDialog(HWND dialog, INT_PTR result) {
  {
    Lock lock(Mutex());
    DialogData* d = DialogLocked(dialog);
    if (!d) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    d->ended = true;
    d->result = result;
  }
  ShowWindow(dialog, SW_HIDE);
  PostMessageW(dialog, WM_NULL, 0, 0);  // wakes the modal loop to look
  return TRUE;
}

// The dialog's own procedure is asked first, and the defaults below run only when it returns 0.
// The lock is let go before that call, as the procedure may call EndDialog and others that take
// it.
LRESULT DefDlgProcW(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  DLGPROC proc = nullptr;
  {
    Lock lock(Mutex());
    DialogData* d = DialogLocked(dialog);
    if (!d) return 0;
    proc = d->proc;
    // Cleared for each message, so that an answer left by an earlier one is not returned for this
    // one.
    d->msgResult = 0;
  }
  if (proc) {
    INT_PTR r = proc(dialog, message, wParam, lParam);
    if (r) {
      // For these messages the procedure's return value is itself the answer. For others a nonzero
      // return only says "handled", and the answer is read from msgResult.
      switch (message) {
        case WM_CTLCOLORMSGBOX:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSCROLLBAR:
        case WM_CTLCOLORSTATIC:
        case WM_INITDIALOG:
        case 0x0039:  // WM_COMPAREITEM
        case 0x002E:  // WM_VKEYTOITEM
        case 0x002F:  // WM_CHARTOITEM
        case 0x0037:  // WM_QUERYDRAGICON
          return r;
        default: {
          Lock lock(Mutex());
          // Looked up again, since the procedure may have destroyed the dialog.
          DialogData* d = DialogLocked(dialog);
          return d ? d->msgResult : 0;
        }
      }
    }
  }
  switch (message) {
    case WM_INITDIALOG: return 0;
    case WM_ACTIVATE: {
      // A dialog keeps where its focus was while another window is active, and puts it back.
      HWND focus = GetFocus();
      bool inside = focus && (focus == dialog || IsChild(dialog, focus));
      if (LOWORD(static_cast<DWORD>(wParam)) == WA_INACTIVE) {
        Lock lock(Mutex());
        if (DialogData* d = DialogLocked(dialog); d && inside) d->focusSave = focus;
        return 0;
      }
      if (inside || FocusingNow()) return 0;
      HWND saved;
      {
        Lock lock(Mutex());
        DialogData* d = DialogLocked(dialog);
        saved = d ? d->focusSave : nullptr;
      }
      // A saved control that has since been hidden, disabled or removed gives way to the first tab
      // stop, and without one the dialog itself takes the focus.
      if (!saved || !IsChild(dialog, saved) || !IsWindowVisible(saved) || !IsWindowEnabled(saved))
        saved = GetNextDlgTabItem(dialog, nullptr, FALSE);
      SetFocus(saved ? saved : dialog);
      return 0;
    }
    case WM_CLOSE: {
      HWND cancel = GetDlgItem(dialog, IDCANCEL);
      // A disabled Cancel button blocks closing. Without such a button the command is still sent,
      // with a null control, and the procedure decides whether to end the dialog.
      if (cancel && !IsWindowEnabled(cancel)) return 0;
      SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
      return 0;
    }
    case DM_GETDEFID: {
      Lock lock(Mutex());
      DialogData* d = DialogLocked(dialog);
      return d ? static_cast<LRESULT>(MAKELONG(d->defId, DC_HASDEFID)) : 0;
    }
    case DM_SETDEFID: {
      Lock lock(Mutex());
      DialogData* d = DialogLocked(dialog);
      if (d) d->defId = static_cast<WORD>(wParam);
      return TRUE;
    }
    case WM_NCDESTROY: {
      HFONT font = nullptr;
      {
        Lock lock(Mutex());
        DialogData* d = DialogLocked(dialog);
        // Ownership is given up under the lock before the font is deleted, so a repeated message
        // cannot delete it twice.
        if (d && d->ownsFont) {
          font = d->font;
          d->ownsFont = false;
        }
      }
      if (font) DeleteObject(font);
      return 0;
    }
    case WM_COMMAND:
    case WM_NOTIFY: return 0;
    case WM_ERASEBKGND: {
      // A dialog erases with the brush its WM_CTLCOLORDLG answer names (the button face's).
      HDC dc = reinterpret_cast<HDC>(wParam);
      auto brush =
          reinterpret_cast<HBRUSH>(SendMessageW(dialog, WM_CTLCOLORDLG, wParam, reinterpret_cast<LPARAM>(dialog)));
      if (!brush) brush = GetSysColorBrush(COLOR_BTNFACE);
      RECT client;
      GetClientRect(dialog, &client);
      FillRect(dc, &client, brush);
      return 1;
    }
    default: return DefWindowProcW(dialog, message, wParam, lParam);
  }
}

BOOL MapDialogRect(HWND dialog, RECT* rect) {
  if (!rect) return FALSE;
  Lock lock(Mutex());
  DialogData* d = DialogLocked(dialog);
  if (!d) return FALSE;
  // Rounds to the nearest pixel, halves away from zero: 5 units at base 7 give (35 + 2) / 4 = 9,
  // and -5 give -9.
  auto scale = [](LONG v, int base, int units) {
    return static_cast<LONG>((static_cast<long long>(v) * base + (v >= 0 ? units / 2 : -units / 2)) / units);
  };
  rect->left = scale(rect->left, d->baseX, 4);
  rect->right = scale(rect->right, d->baseX, 4);
  rect->top = scale(rect->top, d->baseY, 8);
  rect->bottom = scale(rect->bottom, d->baseY, 8);
  return TRUE;
}

// Fixed, whatever font a dialog uses; MapDialogRect works with the dialog's own units.
LONG GetDialogBaseUnits() { return static_cast<LONG>(MAKELONG(8, 16)); }

BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text) {
  HWND c = GetDlgItem(dialog, id);
  return c ? SetWindowTextW(c, text) : FALSE;
}

UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR text, int size) {
  HWND c = GetDlgItem(dialog, id);
  if (!c) {
    // The caller's buffer becomes an empty string even when the control does not exist.
    if (text && size > 0) text[0] = 0;
    return 0;
  }
  return static_cast<UINT>(GetWindowTextW(c, text, size));
}

BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned) {
  // The same bits read differently: 0xFFFFFFFF is written as "-1" when signed and "4294967295"
  // when not.
  std::string s = isSigned ? std::to_string(static_cast<int>(value)) : std::to_string(value);
  std::u16string w(s.begin(), s.end());
  return SetDlgItemTextW(dialog, id, w.c_str());
}

// Accepts one whole decimal number with spaces around it: " 12 " gives 12, "12a" fails. Failure
// returns 0, so only ok tells it from a real zero.
UINT GetDlgItemInt(HWND dialog, int id, BOOL* ok, BOOL isSigned) {
  if (ok) *ok = FALSE;
  HWND c = GetDlgItem(dialog, id);
  if (!c) return 0;
  int n = GetWindowTextLengthW(c);
  std::u16string t(static_cast<std::size_t>(n) + 1, u'\0');
  GetWindowTextW(c, t.data(), n + 1);
  t.resize(static_cast<std::size_t>(n));
  std::size_t i = 0;
  while (i < t.size() && t[i] == u' ') ++i;
  bool negative = false;
  if (isSigned && i < t.size() && t[i] == u'-') {
    negative = true;
    ++i;
  }
  std::size_t start = i;
  unsigned long long v = 0;
  while (i < t.size() && t[i] >= u'0' && t[i] <= u'9') {
    v = v * 10 + static_cast<unsigned>(t[i] - u'0');
    // Tested after each digit, so a long row of digits stops here before it could overflow 64
    // bits.
    if (v > 0xFFFFFFFFull) return 0;
    ++i;
  }
  if (i == start) return 0;
  while (i < t.size() && t[i] == u' ') ++i;
  if (i != t.size()) return 0;
  if (isSigned) {
    // The sign is applied in 64 bits, so -2147483648 passes while 2147483648 is refused.
    long long sv = negative ? -static_cast<long long>(v) : static_cast<long long>(v);
    if (sv < INT32_MIN || sv > INT32_MAX) return 0;
    if (ok) *ok = TRUE;
    return static_cast<UINT>(static_cast<int>(sv));
  }
  if (ok) *ok = TRUE;
  return static_cast<UINT>(v);
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
  HWND c = GetDlgItem(dialog, id);
  if (!c) return FALSE;
  SendMessageW(c, BM_SETCHECK, check, 0);
  return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
  HWND c = GetDlgItem(dialog, id);
  return c ? static_cast<UINT>(SendMessageW(c, BM_GETCHECK, 0, 0)) : 0;
}

// Unchecks the rest of the range by id, skipping ids without a control; a checkId outside the
// range leaves all unchecked.
BOOL CheckRadioButton(HWND dialog, int firstId, int lastId, int checkId) {
  for (int id = firstId; id <= lastId; ++id)
    if (HWND c = GetDlgItem(dialog, id)) SendMessageW(c, BM_SETCHECK, id == checkId ? BST_CHECKED : BST_UNCHECKED, 0);
  return TRUE;
}
