// The IP address control.
#include <algorithm>
#include <string>

#include "control.h"
#include "looks.h"
#include "wide_text.h"

namespace kq::ui::detail {
namespace {

using kq::host::detail::Wide;

// Keeps a four-part address as numbers and mirrors it as dotted text in the window. Messages and
// typed characters change the fields in IpAddressProc, which rewrites the window text through
// SyncIpText in the same locked section, so numbers and text agree. Once the lock is released it
// asks for a repaint and tells the parent. Painting works from a copy of the fields, so drawing
// runs without the lock.
struct IpData : ControlData {
  int field[4] = {-1, -1, -1, -1};  // -1 blank
  int low[4] = {0, 0, 0, 0};
  int high[4] = {255, 255, 255, 255};
  int current = 0;       // the field being typed
  // Counts keystrokes, not the length of the value: typing 0, 0, 7 gives 3 digits and a field of
  // 7.
  int digits = 0;        // digits typed into it
  bool replace = false;  // the whole address is selected: the next character starts afresh
};

// A blank field leaves nothing between its dots: 10, blank, 0, 1 gives "10..0.1", and four blanks
// give "...".
std::u16string IpText(const IpData& d) {
  std::u16string t;
  for (int i = 0; i < 4; ++i) {
    if (i) t.push_back(u'.');
    if (d.field[i] >= 0) {
      std::string n = std::to_string(d.field[i]);
      t.append(n.begin(), n.end());
    }
  }
  return t;
}

// Stores the address into the window text (under the lock).
void SyncIpText(HWND window, const IpData& d) {
  if (Window* w = FindLocked(window)) w->text = IpText(d);
}

// A part that is empty, longer than three characters or not all digits becomes blank, as do
// missing parts; whatever follows the fourth is ignored. With the default ranges "10.300.x" gives
// 10, 255, blank, blank.
void ParseIp(IpData& d, std::u16string_view text) {
  int i = 0;
  for (int& f : d.field) f = -1;
  std::size_t start = 0;
  // k reaches text.size() itself so that the last part, which has no dot after it, is stored too.
  for (std::size_t k = 0; k <= text.size() && i < 4; ++k) {
    if (k == text.size() || text[k] == u'.') {
      std::u16string_view part = text.substr(start, k - start);
      int v = -1;
      if (!part.empty() && part.size() <= 3 &&
          std::all_of(part.begin(), part.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; })) {
        v = 0;
        for (char16_t c : part) v = v * 10 + (c - u'0');
        v = std::clamp(v, d.low[i], d.high[i]);
      }
      d.field[i++] = v;
      start = k + 1;
    }
  }
}

// The control as Windows draws it: a sunken field, each number centred in its quarter with the
// dots between them, on the middle of the field's height; while it has the focus, the caret
// after the digits of the number being typed.
void PaintIp(HWND window, HDC dc, const IpData& d) {
  RECT r{};
  GetClientRect(window, &r);
  const bool enabled = IsWindowEnabled(window) != 0;
  ParentColours(window, dc, enabled ? WM_CTLCOLOREDIT : WM_CTLCOLORSTATIC, r,
                GetSysColor(enabled ? COLOR_WINDOW : COLOR_BTNFACE));
  const RECT inside = Sunken(dc, r);
  UseFont(window, dc);
  const LONG quarter = (inside.right - inside.left) / 4;
  constexpr UINT kLine = DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX;
  RECT caret{};
  for (int i = 0; i < 4; ++i) {
    // The last field runs to the edge and takes the remainder of the division: a width of 103
    // gives 25, 25, 25 and 28.
    const RECT f{inside.left + i * quarter, inside.top, i == 3 ? inside.right : inside.left + (i + 1) * quarter,
                 inside.bottom};
    const std::string n = d.field[i] >= 0 ? std::to_string(d.field[i]) : std::string();
    const std::u16string number(n.begin(), n.end());
    if (!number.empty()) Text(window, dc, number, f, kLine);
    if (i < 3) Text(window, dc, u".", RECT{f.right - 4, f.top, f.right + 4, f.bottom}, kLine);
    if (i == d.current) {
      // The caret's height comes from a "0", so a blank field has a full-height caret as well.
      SIZE s{};
      GetTextExtentPoint32W(dc, u"0", 1, &s);
      SIZE w{};
      if (!number.empty()) GetTextExtentPoint32W(dc, number.c_str(), static_cast<int>(number.size()), &w);
      // Centred text ends half its width past the middle: in a field from 0 to 40, a number 18
      // wide ends at 29. With no number the caret stands in the middle.
      const LONG x = (f.left + f.right + w.cx) / 2;
      caret = RECT{x, (f.top + f.bottom - s.cy) / 2, x + 1, (f.top + f.bottom + s.cy) / 2};
    }
  }
  if (GetFocus() == window) SetCaret(window, &caret);
}

}  // namespace

LRESULT IpAddressProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto d = EnsureData<IpData>(window);
  if (!d) return 0;
  auto changed = [&] {
    Invalidate(window, nullptr, true);
    NotifyParent(window, EN_CHANGE);
  };
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(window, &ps);
      IpData now;
      {
        Lock lock(Mutex());
        std::copy(std::begin(d->field), std::end(d->field), std::begin(now.field));
        now.current = d->current;
      }
      PaintIp(window, dc, now);
      EndPaint(window, &ps);
      return 0;
    }
    case IPM_CLEARADDRESS: {
      {
        Lock lock(Mutex());
        for (int& f : d->field) f = -1;
        d->current = d->digits = 0;
        SyncIpText(window, *d);
      }
      changed();
      return 0;
    }
    case IPM_SETADDRESS: {
      {
        Lock lock(Mutex());
        auto a = static_cast<DWORD>(lParam);
        // The first field is the highest byte: 0xC0A80001 gives 192, 168, 0, 1.
        for (int i = 0; i < 4; ++i) d->field[i] = static_cast<int>((a >> (24 - 8 * i)) & 0xFF);
        SyncIpText(window, *d);
      }
      changed();
      return TRUE;
    }
    case IPM_GETADDRESS: {
      Lock lock(Mutex());
      DWORD a = 0;
      int filled = 0;
      for (int i = 0; i < 4; ++i) {
        if (d->field[i] >= 0) ++filled;
        // A blank field packs as 0, so only the returned count tells it from a real zero.
        a |= static_cast<DWORD>(std::max(d->field[i], 0)) << (24 - 8 * i);
      }
      if (lParam) *reinterpret_cast<DWORD*>(lParam) = a;
      return filled;
    }
    case IPM_ISBLANK: {
      Lock lock(Mutex());
      return std::all_of(std::begin(d->field), std::end(d->field), [](int f) { return f < 0; }) ? TRUE : FALSE;
    }
    case IPM_SETRANGE: {
      Lock lock(Mutex());
      if (wParam > 3) return FALSE;
      // The low byte is the lower limit and the next byte the upper: 0xC80A allows 10 to 200. A
      // number already in the field is left as it is.
      d->low[wParam] = static_cast<int>(lParam & 0xFF);
      d->high[wParam] = static_cast<int>((lParam >> 8) & 0xFF);
      return TRUE;
    }
    case IPM_SETFOCUS: {
      Lock lock(Mutex());
      d->current = wParam < 4 ? static_cast<int>(wParam) : 0;
      // With no digits counted, the next digit typed replaces the field's number instead of
      // extending it.
      d->digits = 0;
      return 0;
    }
    case WM_SETTEXT: {
      {
        Lock lock(Mutex());
        ParseIp(*d, Wide(reinterpret_cast<LPCWSTR>(lParam)));
        SyncIpText(window, *d);
      }
      changed();
      return TRUE;
    }
    case EM_SETSEL: {
      Lock lock(Mutex());
      d->replace = static_cast<int>(wParam) == 0 && static_cast<LONG>(lParam) == -1;
      return 0;
    }
    case WM_CHAR: {
      auto c = static_cast<char16_t>(wParam);
      {
        Lock lock(Mutex());
        // This comes before the character is looked at, so Backspace on a selected address empties
        // all of it.
        if (d->replace) {
          for (int& f : d->field) f = -1;
          d->current = d->digits = 0;
          d->replace = false;
        }
        if (c >= u'0' && c <= u'9') {
          // A fourth digit opens the next field: 1, 9, 2, 1 gives 192 and then 1. In the last
          // field it is ignored.
          if (d->digits == 3 && d->current < 3) {
            ++d->current;
            d->digits = 0;
          }
          if (d->digits < 3) {
            int& f = d->field[d->current];
            f = (f < 0 || d->digits == 0 ? 0 : f) * 10 + (c - u'0');
            // The cap applies after each digit: 25 followed by 6 makes 256, stored as 255 under
            // the default range.
            f = std::min(f, d->high[d->current]);
            ++d->digits;
          }
        } else if ((c == u'.' || c == u' ') && d->digits > 0 && d->current < 3) {
          ++d->current;
          d->digits = 0;
        } else if (c == VK_BACK) {
          int& f = d->field[d->current];
          if (d->digits > 0 && f >= 0) {
            // The count drops first; removing the last digit leaves the field blank, not 0: 25,
            // then 2, then blank.
            f = --d->digits == 0 ? -1 : f / 10;
          } else if (d->current > 0) {
            // This press only steps back and deletes nothing; recounting the digits lets the next
            // Backspace shorten that number.
            --d->current;
            d->digits = d->field[d->current] < 0 ? 0 : static_cast<int>(std::to_string(d->field[d->current]).size());
          }
        } else {
          return 0;
        }
        SyncIpText(window, *d);
      }
      changed();
      return 0;
    }
    case WM_GETDLGCODE: return DLGC_WANTCHARS | DLGC_WANTARROWS;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      // A click while the control has the focus leaves the typing state alone.
      if (GetFocus() != window) SetFocus(window);
      return 0;
    case WM_SETFOCUS: {
      // Coming to the control selects the address: what is typed then replaces it.
      {
        Lock lock(Mutex());
        d->replace = true;
      }
      Invalidate(window, nullptr, true);
      NotifyParent(window, EN_SETFOCUS);
      return 0;
    }
    case WM_KILLFOCUS:
      SetCaret(nullptr, nullptr);
      Invalidate(window, nullptr, true);
      NotifyParent(window, EN_KILLFOCUS);
      return 0;
    default: return DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace kq::ui::detail
