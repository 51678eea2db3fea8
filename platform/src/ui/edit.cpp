// Edit controls.
#include <algorithm>

#include "../host/wide_text.h"
#include "control.h"
#include "looks.h"

namespace kq::ui::detail {
namespace {

using kq::host::detail::Wide;

struct EditData : ControlData {
  DWORD selStart = 0, selEnd = 0;
  DWORD limit = 30000;
  bool modified = false;
  WCHAR passwordChar = 0;
};

// Replaces the selection with a text and puts the caret after it; byUser: the limit applies (the
// rest is dropped, EN_MAXTEXT).
void ReplaceSelection(HWND window, EditData* d, std::u16string_view insert, bool byUser) {
  bool maxed = false, changed = false;
  {
    Lock lock(Mutex());
    Window* w = FindLocked(window);
    if (!w) return;
    std::u16string& t = w->text;
    DWORD a = std::min<DWORD>(std::min(d->selStart, d->selEnd), static_cast<DWORD>(t.size()));
    DWORD b = std::min<DWORD>(std::max(d->selStart, d->selEnd), static_cast<DWORD>(t.size()));
    std::u16string ins(insert);
    if (byUser) {
      std::size_t kept = t.size() - (b - a);
      std::size_t room = d->limit > kept ? d->limit - kept : 0;
      if (ins.size() > room) {
        ins.resize(room);
        maxed = true;
      }
    }
    if (w->style & ES_UPPERCASE) ins = Upper(ins);
    if (w->style & ES_LOWERCASE)
      for (auto& c : ins)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
    if (!ins.empty() || a != b) {
      t.replace(a, b - a, ins);
      d->selStart = d->selEnd = a + static_cast<DWORD>(ins.size());
      d->modified = true;
      changed = true;
    }
  }
  if (changed) {
    Invalidate(window, nullptr, true);
    NotifyParent(window, EN_UPDATE);
    NotifyParent(window, EN_CHANGE);
  }
  if (maxed) NotifyParent(window, EN_MAXTEXT);
}

// Messages that change the text: set, typed, cleared, cut, pasted, replaced.
LRESULT EditTextMessage(HWND window, EditData* d, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE: {
      // Creation with a text selects nothing; the caret is at the end.
      Lock lock(Mutex());
      if (Window* w = FindLocked(window)) d->selStart = d->selEnd = static_cast<DWORD>(w->text.size());
      return 0;
    }
    case WM_SETTEXT: {
      bool same;
      {
        Lock lock(Mutex());
        Window* w = FindLocked(window);
        if (!w) return FALSE;
        std::u16string next = Wide(reinterpret_cast<LPCWSTR>(lParam));
        same = next == w->text;
        w->text = std::move(next);
        d->selStart = d->selEnd = 0;
        d->modified = false;
      }
      // A text set by the program notifies the parent too (as on Windows).
      if (!same) Invalidate(window, nullptr, true);
      NotifyParent(window, EN_UPDATE);
      NotifyParent(window, EN_CHANGE);
      return TRUE;
    }
    case WM_CHAR: {
      DWORD style = StyleOf(window);
      if (style & ES_READONLY) return 0;
      auto c = static_cast<char16_t>(wParam);
      if (c == VK_BACK) {
        {
          Lock lock(Mutex());
          if (d->selStart == d->selEnd && d->selStart > 0) --d->selStart;
        }
        ReplaceSelection(window, d, u"", false);
        return 0;
      }
      if (c == u'\r') {
        if ((style & ES_MULTILINE) && (style & ES_WANTRETURN)) ReplaceSelection(window, d, u"\r\n", true);
        return 0;
      }
      if (c < 0x20 && c != u'\t') return 0;
      if ((style & ES_NUMBER) && (c < u'0' || c > u'9')) {
        MessageBeep(0);
        return 0;
      }
      ReplaceSelection(window, d, std::u16string_view(&c, 1), true);
      return 0;
    }
    case WM_CLEAR:
    case WM_CUT:
      if (!(StyleOf(window) & ES_READONLY)) ReplaceSelection(window, d, u"", false);
      return 0;
    case WM_PASTE: return 0;
    case EM_REPLACESEL: ReplaceSelection(window, d, Wide(reinterpret_cast<LPCWSTR>(lParam)), false); return 0;
    default: return DefWindowProcW(window, message, wParam, lParam);
  }
}

// Messages that read or set the selection and the edit's state.
LRESULT EditStateMessage(HWND window, EditData* d, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case EM_SETSEL: {
      Lock lock(Mutex());
      Window* w = FindLocked(window);
      if (!w) return 0;
      auto size = static_cast<DWORD>(w->text.size());
      auto start = static_cast<LONG>(wParam), end = static_cast<LONG>(lParam);
      if (start == -1) {
        d->selStart = d->selEnd = size;
        return 0;
      }
      d->selStart = std::min<DWORD>(static_cast<DWORD>(std::max(start, 0)), size);
      d->selEnd = end < 0 ? size : std::min<DWORD>(static_cast<DWORD>(end), size);
      if (d->selStart > d->selEnd) std::swap(d->selStart, d->selEnd);
      return 0;
    }
    case EM_GETSEL: {
      Lock lock(Mutex());
      if (wParam) *reinterpret_cast<DWORD*>(wParam) = d->selStart;
      if (lParam) *reinterpret_cast<DWORD*>(lParam) = d->selEnd;
      return static_cast<LRESULT>(MAKELONG(static_cast<WORD>(d->selStart), static_cast<WORD>(d->selEnd)));
    }
    case EM_LIMITTEXT: {
      Lock lock(Mutex());
      d->limit = wParam ? static_cast<DWORD>(wParam) : 0x7FFFFFFEu;
      return 0;
    }
    case EM_GETLIMITTEXT: {
      Lock lock(Mutex());
      return d->limit;
    }
    case EM_GETMODIFY: {
      Lock lock(Mutex());
      return d->modified ? TRUE : FALSE;
    }
    case EM_SETMODIFY: {
      Lock lock(Mutex());
      d->modified = wParam != 0;
      return 0;
    }
    case EM_SETREADONLY: {
      {
        Lock lock(Mutex());
        if (Window* w = FindLocked(window)) {
          if (wParam)
            w->style |= ES_READONLY;
          else
            w->style &= ~ES_READONLY;
        }
      }
      Invalidate(window, nullptr, true);
      return TRUE;
    }
    case EM_SETPASSWORDCHAR: {
      {
        Lock lock(Mutex());
        d->passwordChar = static_cast<WCHAR>(wParam);
      }
      Invalidate(window, nullptr, true);
      return 0;
    }
    case EM_GETLINECOUNT: {
      std::u16string t = TextOf(window);
      return 1 + std::count(t.begin(), t.end(), u'\n');
    }
    case EM_SCROLLCARET:
    case EM_CANUNDO: return 0;
    default: return DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace

LRESULT EditProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto d = EnsureData<EditData>(window);
  if (!d) return 0;
  switch (message) {
    case WM_CREATE:
    case WM_SETTEXT:
    case WM_CHAR:
    case WM_CLEAR:
    case WM_CUT:
    case WM_PASTE:
    case EM_REPLACESEL: return EditTextMessage(window, d.get(), message, wParam, lParam);
    case EM_SETSEL:
    case EM_GETSEL:
    case EM_LIMITTEXT:
    case EM_GETLIMITTEXT:
    case EM_GETMODIFY:
    case EM_SETMODIFY:
    case EM_SETREADONLY:
    case EM_SETPASSWORDCHAR:
    case EM_GETLINECOUNT:
    case EM_SCROLLCARET:
    case EM_CANUNDO: return EditStateMessage(window, d.get(), message, wParam, lParam);
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(window, &ps);
      WCHAR password;
      {
        Lock lock(Mutex());
        password = d->passwordChar;
      }
      PaintEditLook(window, dc, password);
      EndPaint(window, &ps);
      return 0;
    }
    case WM_GETDLGCODE: {
      LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
      DWORD style = StyleOf(window);
      if ((style & ES_MULTILINE) && (style & ES_WANTRETURN)) code |= DLGC_WANTALLKEYS;
      return code;
    }
    case WM_SETFOCUS: NotifyParent(window, EN_SETFOCUS); return 0;
    case WM_KILLFOCUS: NotifyParent(window, EN_KILLFOCUS); return 0;
    default: return DefWindowProcW(window, message, wParam, lParam);
  }
}

void PaintEditLook(HWND w, HDC dc, WCHAR passwordChar) {
  DWORD style = static_cast<DWORD>(GetWindowLongW(w, GWL_STYLE));
  RECT r{};
  GetClientRect(w, &r);
  bool plain = (style & ES_READONLY) || !IsWindowEnabled(w);
  ParentColours(w, dc, plain ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT, r,
                GetSysColor(plain ? COLOR_BTNFACE : COLOR_WINDOW));
  RECT inside = Border(w, dc, r);
  InflateRect(&inside, -1, -1);
  UseFont(w, dc);
  std::u16string text = TextOf(w);
  if ((style & ES_PASSWORD) || passwordChar) text.assign(text.size(), passwordChar ? passwordChar : u'*');
  UINT format = DT_NOPREFIX | ((style & ES_MULTILINE) ? DT_WORDBREAK : DT_SINGLELINE);
  if (style & ES_CENTER)
    format |= DT_CENTER;
  else if (style & ES_RIGHT)
    format |= DT_RIGHT;
  Text(w, dc, text, inside, format);
}

}  // namespace kq::ui::detail
