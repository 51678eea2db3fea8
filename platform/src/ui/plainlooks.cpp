// The faces of the common controls no part drives (tree views, date pickers, rich edits, links):
// windows that keep their text, drawn as their kind looks so that a picture shows them.
#include <algorithm>
#include <string>
#include <vector>

#include "looks.h"

namespace kq::ui::detail {
namespace {

// A link's text: the parts inside <a ...>...</a> are links, the rest plain.
struct Piece {
  std::u16string text;
  bool link = false;
};
std::vector<Piece> LinkPieces(const std::u16string& text) {
  std::vector<Piece> out;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t open = text.find(u"<a", at);
    if (open == std::u16string::npos) open = text.find(u"<A", at);
    if (open == std::u16string::npos) break;
    const std::size_t tagEnd = text.find(u'>', open);
    std::size_t close = text.find(u"</a>", open);
    if (close == std::u16string::npos) close = text.find(u"</A>", open);
    if (tagEnd == std::u16string::npos || close == std::u16string::npos || close < tagEnd) break;
    if (open > at) out.push_back({text.substr(at, open - at), false});
    out.push_back({text.substr(tagEnd + 1, close - tagEnd - 1), true});
    at = close + 4;
  }
  if (at < text.size()) out.push_back({text.substr(at), false});
  return out;
}

void PaintLink(HWND w, HDC dc, RECT r) {
  ParentColours(w, dc, WM_CTLCOLORSTATIC, r, GetSysColor(COLOR_BTNFACE));
  HGDIOBJ plain = reinterpret_cast<HGDIOBJ>(SendMessageW(w, WM_GETFONT, 0, 0));
  if (!plain) plain = GetStockObject(DEFAULT_GUI_FONT);
  LOGFONTW lf{};
  GetObjectW(plain, sizeof lf, &lf);
  lf.lfUnderline = TRUE;
  HFONT underlined = CreateFontIndirectW(&lf);
  HGDIOBJ old = SelectObject(dc, plain);
  const COLORREF text = GetTextColor(dc);
  SetBkMode(dc, TRANSPARENT);
  int x = r.left;
  for (const Piece& p : LinkPieces(TextOf(w))) {
    SelectObject(dc, p.link ? underlined : plain);
    SetTextColor(dc, p.link ? GetSysColor(COLOR_HOTLIGHT) : text);
    if (!IsWindowEnabled(w)) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    SIZE s{};
    GetTextExtentPoint32W(dc, p.text.c_str(), static_cast<int>(p.text.size()), &s);
    RECT piece{x, r.top, r.right, r.bottom};
    DrawTextW(dc, p.text.c_str(), static_cast<int>(p.text.size()), &piece, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX);
    x += s.cx;
  }
  SelectObject(dc, old);
  DeleteObject(underlined);
}

// A white field in its border with the window's text: a rich edit's lines, a tree's items as the
// program put them in its text, a date picker's value beside its drop-down button.
void PaintField(HWND w, HDC dc, RECT r, bool dropDown, UINT format) {
  ParentColours(w, dc, WM_CTLCOLOREDIT, r, GetSysColor(COLOR_WINDOW));
  const bool enabled = IsWindowEnabled(w) != 0;
  Solid(dc, r, GetSysColor(enabled ? COLOR_WINDOW : COLOR_BTNFACE));
  RECT inside = Border(w, dc, r);
  if (dropDown) {
    const int side = std::min<int>(inside.bottom - inside.top, 17);
    RECT button{inside.right - side, inside.top, inside.right, inside.bottom};
    Solid(dc, button, GetSysColor(COLOR_BTNFACE));
    Triangle(dc, Raised(dc, button), Arrow::Down, GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    inside.right = button.left;
  }
  UseFont(w, dc);
  SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  InflateRect(&inside, -2, -1);
  Text(w, dc, TextOf(w), inside, format | DT_NOPREFIX);
}

}  // namespace

LRESULT CALLBACK CommonLookProc(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(w, &ps);
    RECT r{};
    GetClientRect(w, &r);
    const std::u16string cls = [&] {
      Lock lock(Mutex());
      Window* win = FindLocked(w);
      return win ? win->className : std::u16string();
    }();
    if (EqualNoCase(cls, u"SysLink"))
      PaintLink(w, dc, r);
    else if (EqualNoCase(cls, u"SysDateTimePick32"))
      PaintField(w, dc, r, true, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    else if (EqualNoCase(cls, u"SysTreeView32"))
      PaintField(w, dc, r, false, DT_LEFT | DT_EXPANDTABS);
    else
      PaintField(w, dc, r, false, DT_LEFT | DT_WORDBREAK | DT_EXPANDTABS);
    EndPaint(w, &ps);
    return 0;
  }
  if (message == WM_SETTEXT) {
    LRESULT done = DefWindowProcW(w, message, wParam, lParam);
    InvalidateRect(w, nullptr, TRUE);
    return done;
  }
  return DefWindowProcW(w, message, wParam, lParam);
}

}  // namespace kq::ui::detail
