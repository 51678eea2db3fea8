// Buttons: push buttons, check boxes, radio buttons, group boxes and owner-drawn buttons.
#include <algorithm>

#include "control.h"
#include "looks.h"
#include "textarea.h"

namespace kq::ui::detail {
namespace {

void PaintButtonLook(HWND w, HDC dc, UINT check, bool pushed, HANDLE image) {
  DWORD style = static_cast<DWORD>(GetWindowLongW(w, GWL_STYLE));
  DWORD type = style & BS_TYPEMASK;
  RECT r{};
  GetClientRect(w, &r);
  UseFont(w, dc);
  std::u16string text = TextOf(w);
  // Where and how the text goes is what the layout check reads (textarea.h).
  const kq::ui::test::TextArea area =
      TextAreaFor(u"Button", style, static_cast<DWORD>(GetWindowLongW(w, GWL_EXSTYLE)), r, nullptr);
  bool focus = GetFocus() == w;
  bool push = type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || (style & BS_PUSHLIKE);
  if (push) {
    ParentColours(w, dc, WM_CTLCOLORBTN, r, GetSysColor(COLOR_BTNFACE));
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    Solid(dc, r, GetSysColor(COLOR_BTNFACE));
    RECT face = r;
    if (type == BS_DEFPUSHBUTTON) {
      Frame3d(dc, face, GetSysColor(COLOR_WINDOWFRAME), GetSysColor(COLOR_WINDOWFRAME));
      InflateRect(&face, -1, -1);
    }
    bool down = pushed || ((style & BS_PUSHLIKE) && check == BST_CHECKED);
    RECT inside = down ? Sunken(dc, face) : Raised(dc, face);
    if (down) OffsetRect(&inside, 1, 1);
    if (image && (style & (BS_BITMAP | BS_ICON))) {
      if (IsBitmap(image))
        DrawBitmapAt(dc, static_cast<HBITMAP>(image), inside, true);
      else
        DrawIconEx(dc, (inside.left + inside.right - 32) / 2, (inside.top + inside.bottom - 32) / 2,
                   static_cast<HICON>(image), 0, 0, 0, nullptr, DI_NORMAL);
    } else {
      RECT t = area.rect;
      if (down) OffsetRect(&t, 1, 1);
      if (area.format & DT_WORDBREAK) {  // several lines, centred as one block
        RECT calc = t;
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &calc, area.format | DT_CALCRECT);
        OffsetRect(&t, 0, std::max<LONG>(0, ((t.bottom - t.top) - (calc.bottom - calc.top)) / 2));
      }
      Text(w, dc, text, t, area.format);
    }
    if (focus) {
      RECT f = face;
      InflateRect(&f, -3, -3);
      DrawFocusRect(dc, &f);
    }
    return;
  }
  if (type == BS_GROUPBOX) {
    // A frame with the text in a gap of its top line; the inside is left to what is under it.
    SIZE s{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &s);
    int mid = s.cy / 2;
    RECT frame{r.left, r.top + mid, r.right, r.bottom};
    Frame3d(dc, frame, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
    InflateRect(&frame, -1, -1);
    Frame3d(dc, frame, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW));
    if (!text.empty()) {
      RECT label{r.left + 7, r.top, std::min<LONG>(r.left + 9 + s.cx, r.right), r.top + s.cy};
      ParentColours(w, dc, WM_CTLCOLORSTATIC, label, GetSysColor(COLOR_BTNFACE));
      RECT t{area.rect.left, label.top, std::min(label.right, area.rect.right), label.bottom};
      Text(w, dc, text, t, area.format);
    }
    return;
  }
  // Check boxes and radio buttons: a 13-pixel mark beside the text.
  ParentColours(w, dc, WM_CTLCOLORSTATIC, r, GetSysColor(COLOR_BTNFACE));
  constexpr int kMark = 13;
  bool right = (style & BS_LEFTTEXT) != 0;
  int y = (r.top + r.bottom - kMark) / 2;
  int x = right ? r.right - kMark : r.left;
  bool enabled = IsWindowEnabled(w) != 0;
  COLORREF ink = GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT);
  COLORREF paper = GetSysColor(enabled ? COLOR_WINDOW : COLOR_BTNFACE);
  if (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON) {
    Disc(dc, x, y, kMark, 6.3, GetSysColor(COLOR_BTNSHADOW));
    Disc(dc, x, y, kMark, 5.2, paper);
    if (check == BST_CHECKED) Disc(dc, x, y, kMark, 2.3, ink);
  } else {
    RECT box{x, y, x + kMark, y + kMark};
    Solid(dc, box, paper);
    Frame3d(dc, box, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNSHADOW));
    if (check == BST_CHECKED) {
      // A tick: down from the left, then up to the right, three pixels thick.
      for (int i = 0; i < 3; ++i) {
        for (int k = 0; k <= 2; ++k) SetPixel(dc, x + 3 + k, y + 5 + k + i, ink);
        for (int k = 0; k <= 4; ++k) SetPixel(dc, x + 5 + k, y + 7 - k + i, ink);
      }
    } else if (check == BST_INDETERMINATE) {
      RECT inner{x + 3, y + 3, x + kMark - 3, y + kMark - 3};
      Solid(dc, inner, GetSysColor(COLOR_GRAYTEXT));
    }
  }
  RECT t = area.rect;
  if (area.format & DT_WORDBREAK) {  // several lines, centred on the mark
    RECT calc = t;
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &calc, area.format | DT_CALCRECT);
    OffsetRect(&t, 0, std::max<LONG>(0, ((t.bottom - t.top) - (calc.bottom - calc.top)) / 2));
  }
  Text(w, dc, text, t, area.format);
  if (focus && !text.empty()) {
    // Round the text as drawn: its one line on the middle of the control, or its lines as the
    // block placed above; the side the text is aligned to.
    RECT calc = t;
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &calc,
              DT_CALCRECT | (area.format & (DT_SINGLELINE | DT_WORDBREAK | DT_NOPREFIX)));
    const LONG w = std::min(calc.right - calc.left, t.right - t.left), h = calc.bottom - calc.top;
    const LONG left = (area.format & DT_RIGHT) ? t.right - w : t.left;
    const LONG top = (area.format & DT_WORDBREAK) ? t.top : (r.top + r.bottom - h) / 2;
    RECT f{left - 1, std::max<LONG>(r.top, top - 1), left + w + 1, std::min<LONG>(r.bottom, top + h + 1)};
    DrawFocusRect(dc, &f);
  }
}

struct ButtonData : ControlData {
  UINT check = BST_UNCHECKED;
  bool pushed = false;
  bool mouseHeld = false;  // pressed by the mouse: the button holds the capture until the release
  bool spaceHeld = false;  // pressed by the space bar: the click comes with the key's release
  HANDLE image = nullptr;
  HANDLE Image() const override { return image; }
};

bool IsRadio(DWORD style) {
  DWORD t = style & BS_TYPEMASK;
  return t == BS_RADIOBUTTON || t == BS_AUTORADIOBUTTON;
}

// An auto radio button that becomes checked clears the other auto radio buttons of its group.
void ClearGroup(HWND button) {
  HWND parent = ParentOf(button);
  if (!parent) return;
  std::vector<HWND> siblings;
  {
    Lock lock(Mutex());
    Window* p = FindLocked(parent);
    if (!p) return;
    siblings = p->children;
  }
  auto it = std::find(siblings.begin(), siblings.end(), button);
  if (it == siblings.end()) return;
  auto start = it;
  while (start != siblings.begin() && !(StyleOf(*start) & WS_GROUP)) --start;
  auto end = it + 1;
  while (end != siblings.end() && !(StyleOf(*end) & WS_GROUP)) ++end;
  for (auto s = start; s != end; ++s) {
    if (*s == button) continue;
    bool cleared = false;
    {
      Lock lock(Mutex());
      Window* w = FindLocked(*s);
      if (!w || !EqualNoCase(w->className, u"Button") || (w->style & BS_TYPEMASK) != BS_AUTORADIOBUTTON) continue;
      auto d = std::dynamic_pointer_cast<ButtonData>(w->control);
      if (d && d->check != BST_UNCHECKED) {
        d->check = BST_UNCHECKED;
        cleared = true;
      }
    }
    // The button it clears shows so on the screen at once, as the new one shows its dot.
    if (cleared) Invalidate(*s, nullptr, true);
  }
}

// The state an owner-drawn button is drawn in: pushed, focused, disabled.
UINT OwnerButtonState(HWND button, const ButtonData& d) {
  bool pushed;
  {
    Lock lock(Mutex());
    pushed = d.pushed;
  }
  return (pushed ? ODS_SELECTED : 0) | (HasFocus(button) ? ODS_FOCUS : 0) | DisabledState(button);
}

// The mouse and the space bar: the button shows pressed while held (while the pointer is over it)
// and clicks when let go over it; a release elsewhere is no click.
LRESULT ButtonInput(HWND window, ButtonData* d, UINT message, WPARAM wParam, LPARAM lParam) {
  DWORD type = StyleOf(window) & BS_TYPEMASK;
  if (type == BS_GROUPBOX) return 0;
  POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  RECT client = ClientOf(window);
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      SetFocus(window);
      SetCapture(window);
      d->mouseHeld = true;
      SendMessageW(window, BM_SETSTATE, TRUE, 0);
      return 0;
    case WM_MOUSEMOVE:
      if (d->mouseHeld) SendMessageW(window, BM_SETSTATE, PtInRect(&client, p), 0);
      return 0;
    case WM_LBUTTONUP: {
      if (!d->mouseHeld) return 0;
      d->mouseHeld = false;
      ReleaseCapture();
      SendMessageW(window, BM_SETSTATE, FALSE, 0);
      if (PtInRect(&client, p)) SendMessageW(window, BM_CLICK, 0, 0);
      return 0;
    }
    case WM_CAPTURECHANGED:
      if (d->mouseHeld && reinterpret_cast<HWND>(lParam) != window) {
        d->mouseHeld = false;
        SendMessageW(window, BM_SETSTATE, FALSE, 0);
      }
      return 0;
    case WM_KEYDOWN:
      if (wParam == VK_SPACE && !d->mouseHeld && !(lParam & (1 << 30))) {
        d->spaceHeld = true;
        SendMessageW(window, BM_SETSTATE, TRUE, 0);
      }
      return 0;
    case WM_KEYUP:
      if (wParam == VK_SPACE && d->spaceHeld) {
        d->spaceHeld = false;
        SendMessageW(window, BM_SETSTATE, FALSE, 0);
        SendMessageW(window, BM_CLICK, 0, 0);
      }
      return 0;
    default: return 0;
  }
}

}  // namespace

LRESULT ButtonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto d = EnsureData<ButtonData>(window);
  if (!d) return 0;
  switch (message) {
    case BM_GETCHECK: {
      Lock lock(Mutex());
      return d->check;
    }
    case BM_SETCHECK: {
      bool changed;
      {
        Lock lock(Mutex());
        changed = d->check != (static_cast<UINT>(wParam) & 3);
        d->check = static_cast<UINT>(wParam) & 3;
        // A radio button is a tab stop while it is checked, so that Tab enters its group once,
        // at the checked button.
        if (Window* w = FindLocked(window); w && IsRadio(w->style)) {
          if (d->check == BST_CHECKED)
            w->style |= WS_TABSTOP;
          else
            w->style &= ~static_cast<DWORD>(WS_TABSTOP);
        }
      }
      // Checking an auto radio button from code leaves its neighbours alone, as on Windows.
      if (changed) Invalidate(window, nullptr, true);
      return 0;
    }
    case BM_GETSTATE: {
      Lock lock(Mutex());
      return static_cast<LRESULT>(d->check | (d->pushed ? BST_PUSHED : 0));
    }
    case BM_SETSTATE: {
      bool changed;
      {
        Lock lock(Mutex());
        changed = d->pushed != (wParam != 0);
        d->pushed = wParam != 0;
      }
      if (changed) {
        if ((StyleOf(window) & BS_TYPEMASK) == BS_OWNERDRAW && IsWindowVisible(window))
          DrawItem(window, ODT_BUTTON, 0, ODA_SELECT, OwnerButtonState(window, *d), nullptr, ClientOf(window), 0);
        else
          Invalidate(window, nullptr, true);
      }
      return 0;
    }
    case BM_SETSTYLE: {
      bool changed = false;
      {
        Lock lock(Mutex());
        if (Window* w = FindLocked(window)) {
          DWORD style = (w->style & ~0xFFFFu) | (static_cast<DWORD>(wParam) & 0xFFFF);
          changed = style != w->style;
          w->style = style;
        }
      }
      if (changed && lParam) Invalidate(window, nullptr, true);
      return 0;
    }
    case BM_SETIMAGE: {
      HANDLE old;
      {
        Lock lock(Mutex());
        old = d->image;
        d->image = reinterpret_cast<HANDLE>(lParam);
      }
      Invalidate(window, nullptr, true);
      return reinterpret_cast<LRESULT>(old);
    }
    case BM_GETIMAGE: {
      Lock lock(Mutex());
      return reinterpret_cast<LRESULT>(d->image);
    }
    case BM_CLICK: {
      if (!IsWindowEnabled(window)) return 0;
      DWORD style = StyleOf(window);
      DWORD type = style & BS_TYPEMASK;
      if (type == BS_GROUPBOX) return 0;
      {
        Lock lock(Mutex());
        if (type == BS_AUTOCHECKBOX)
          d->check = d->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
        else if (type == BS_AUTO3STATE)
          d->check = (d->check + 1) % 3;
        else if (type == BS_AUTORADIOBUTTON)
          d->check = BST_CHECKED;
      }
      if (type == BS_AUTORADIOBUTTON) ClearGroup(window);
      Invalidate(window, nullptr, true);
      NotifyParent(window, BN_CLICKED);
      return 0;
    }
    case WM_SETTEXT: return SetTextAndRepaint(window, wParam, lParam);
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(window, &ps);
      if ((StyleOf(window) & BS_TYPEMASK) == BS_OWNERDRAW) {
        DrawItem(window, ODT_BUTTON, 0, ODA_DRAWENTIRE, OwnerButtonState(window, *d), dc, ClientOf(window), 0);
      } else {
        UINT check;
        bool pushed;
        HANDLE image;
        {
          Lock lock(Mutex());
          check = d->check;
          pushed = d->pushed;
          image = d->image;
        }
        PaintButtonLook(window, dc, check, pushed, image);
      }
      EndPaint(window, &ps);
      return 0;
    }
    case WM_GETDLGCODE: {
      DWORD type = StyleOf(window) & BS_TYPEMASK;
      if (type == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
      if (type == BS_PUSHBUTTON) return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
      if (IsRadio(StyleOf(window))) return DLGC_BUTTON | DLGC_RADIOBUTTON;
      if (type == BS_GROUPBOX) return DLGC_STATIC;
      return DLGC_BUTTON;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED:
    case WM_KEYDOWN:
    case WM_KEYUP: return ButtonInput(window, d.get(), message, wParam, lParam);
    case WM_NCHITTEST:
      // A group box lets the mouse through to what it frames.
      if ((StyleOf(window) & BS_TYPEMASK) == BS_GROUPBOX) return HTTRANSPARENT;
      return HTCLIENT;
    case WM_KILLFOCUS:
      // A press the focus leaves with is no click.
      if (d->spaceHeld || d->mouseHeld) {
        d->spaceHeld = false;
        if (d->mouseHeld) ReleaseCapture();
        SendMessageW(window, BM_SETSTATE, FALSE, 0);
      }
      [[fallthrough]];
    case WM_SETFOCUS:
      if ((StyleOf(window) & BS_TYPEMASK) == BS_OWNERDRAW && IsWindowVisible(window))
        DrawItem(window, ODT_BUTTON, 0, ODA_FOCUS, OwnerButtonState(window, *d), nullptr, ClientOf(window), 0);
      else
        Invalidate(window, nullptr, true);
      if (StyleOf(window) & BS_NOTIFY) NotifyParent(window, message == WM_SETFOCUS ? BN_SETFOCUS : BN_KILLFOCUS);
      return 0;
    default: return DefWindowProcW(window, message, wParam, lParam);
  }
}

UINT ButtonCheckOf(HWND button) {
  Lock lock(Mutex());
  Window* w = FindLocked(button);
  auto d = w ? std::dynamic_pointer_cast<ButtonData>(w->control) : nullptr;
  return d ? d->check : BST_UNCHECKED;
}

}  // namespace kq::ui::detail
