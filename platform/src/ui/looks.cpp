// The standard controls' own look: a plain, classic face for each kind, drawn with the
// platform's GDI on the control's surface when it paints. Colours come from the system colours
// and from the parent's answer to WM_CTLCOLOR* (its brush fills the background, its text colour
// and background mode draw the text); a null brush leaves the background unpainted, so what is
// under the control shows in a picture.
#include <algorithm>

#include "ui_internal.h"

namespace kq::ui::detail {
namespace {

void Solid(HDC dc, RECT r, COLORREF c) {
  HBRUSH b = CreateSolidBrush(c);
  FillRect(dc, &r, b);
  DeleteObject(b);
}

void HLine(HDC dc, int x0, int x1, int y, COLORREF c) { Solid(dc, RECT{x0, y, x1, y + 1}, c); }
void VLine(HDC dc, int x, int y0, int y1, COLORREF c) { Solid(dc, RECT{x, y0, x + 1, y1}, c); }

// A one-pixel frame: top and left in one colour, bottom and right in another.
void Frame3d(HDC dc, RECT r, COLORREF topLeft, COLORREF bottomRight) {
  if (r.right - r.left < 1 || r.bottom - r.top < 1) return;
  HLine(dc, r.left, r.right - 1, r.top, topLeft);
  VLine(dc, r.left, r.top, r.bottom - 1, topLeft);
  HLine(dc, r.left, r.right, r.bottom - 1, bottomRight);
  VLine(dc, r.right - 1, r.top, r.bottom, bottomRight);
}

// The two-pixel edges of classic controls; returns the rectangle inside them.
RECT Raised(HDC dc, RECT r) {
  Frame3d(dc, r, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(21 /* COLOR_3DDKSHADOW */));
  InflateRect(&r, -1, -1);
  Frame3d(dc, r, GetSysColor(22 /* COLOR_3DLIGHT */), GetSysColor(COLOR_BTNSHADOW));
  InflateRect(&r, -1, -1);
  return r;
}

RECT Sunken(HDC dc, RECT r) {
  Frame3d(dc, r, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
  InflateRect(&r, -1, -1);
  Frame3d(dc, r, GetSysColor(21), GetSysColor(22));
  InflateRect(&r, -1, -1);
  return r;
}

// The border a control's styles ask for: WS_EX_CLIENTEDGE sunken, WS_EX_STATICEDGE a thin sunken
// line, WS_BORDER a black line; returns the rectangle inside it.
RECT Border(HWND w, HDC dc, RECT r) {
  DWORD ex = static_cast<DWORD>(GetWindowLongW(w, GWL_EXSTYLE)),
        style = static_cast<DWORD>(GetWindowLongW(w, GWL_STYLE));
  if (ex & WS_EX_CLIENTEDGE) return Sunken(dc, r);
  if (ex & WS_EX_STATICEDGE) {
    Frame3d(dc, r, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
    InflateRect(&r, -1, -1);
    return r;
  }
  if (style & WS_BORDER) {
    Frame3d(dc, r, GetSysColor(COLOR_WINDOWFRAME), GetSysColor(COLOR_WINDOWFRAME));
    InflateRect(&r, -1, -1);
  }
  return r;
}

enum class Arrow { Up, Down, Left, Right };

// A small solid triangle centred in r.
void Triangle(HDC dc, RECT r, Arrow a, COLORREF c) {
  int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  int n = std::max(2, std::min(r.right - r.left, r.bottom - r.top) / 4);
  for (int i = 0; i < n; ++i) {
    switch (a) {
      case Arrow::Down: HLine(dc, cx - (n - 1 - i), cx + (n - i), cy - n / 2 + i, c); break;
      case Arrow::Up: HLine(dc, cx - i, cx + i + 1, cy - n / 2 + i, c); break;
      case Arrow::Right: VLine(dc, cx - n / 2 + i, cy - (n - 1 - i), cy + (n - i), c); break;
      case Arrow::Left: VLine(dc, cx - n / 2 + i, cy - i, cy + i + 1, c); break;
    }
  }
}

// A filled disc of radius r (in half pixels from the centre of a size x size box at (x, y)).
void Disc(HDC dc, int x, int y, int size, double radius, COLORREF c) {
  double centre = (size - 1) / 2.0;
  for (int j = 0; j < size; ++j)
    for (int i = 0; i < size; ++i)
      if ((i - centre) * (i - centre) + (j - centre) * (j - centre) <= radius * radius) SetPixel(dc, x + i, y + j, c);
}

// Asks the parent for the control's colours (the dc gets them) and fills the background with
// its brush unless it is the null brush.
void ParentColours(HWND w, HDC dc, UINT message, RECT fill, COLORREF fallback) {
  HWND parent = GetParent(w);
  HBRUSH brush = nullptr;
  if (parent)
    brush = reinterpret_cast<HBRUSH>(
        SendMessageW(parent, message, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(w)));
  else
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  if (!parent || !brush)
    Solid(dc, fill, fallback);
  else if (brush != GetStockObject(NULL_BRUSH))
    FillRect(dc, &fill, brush);
}

void UseFont(HWND w, HDC dc) {
  if (auto f = reinterpret_cast<HFONT>(SendMessageW(w, WM_GETFONT, 0, 0))) SelectObject(dc, f);
}

// Text in the dc's colour (grey when the control is disabled), transparent over what is drawn.
void Text(HWND w, HDC dc, const std::u16string& text, RECT r, UINT format) {
  if (!IsWindowEnabled(w)) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  int mode = SetBkMode(dc, TRANSPARENT);
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, format);
  SetBkMode(dc, mode);
}

void DrawBitmapAt(HDC dc, HBITMAP bitmap, RECT area, bool centre) {
  BITMAP bm{};
  if (!bitmap || GetObjectW(bitmap, sizeof bm, &bm) != static_cast<int>(sizeof bm)) return;
  int x = area.left, y = area.top;
  if (centre) {
    x = (area.left + area.right - bm.bmWidth) / 2;
    y = (area.top + area.bottom - bm.bmHeight) / 2;
  }
  HDC memory = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(dc, x, y, bm.bmWidth, bm.bmHeight, memory, 0, 0, SRCCOPY);
  SelectObject(memory, old);
  DeleteDC(memory);
}

bool IsBitmap(HANDLE image) {
  BITMAP bm{};
  return image && GetObjectW(static_cast<HGDIOBJ>(image), sizeof bm, &bm) == static_cast<int>(sizeof bm);
}

}  // namespace

void PaintButtonLook(HWND w, HDC dc, UINT check, bool pushed, HANDLE image) {
  DWORD style = static_cast<DWORD>(GetWindowLongW(w, GWL_STYLE));
  DWORD type = style & BS_TYPEMASK;
  RECT r{};
  GetClientRect(w, &r);
  UseFont(w, dc);
  std::u16string text = TextOf(w);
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
      Text(w, dc, text, inside, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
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
      RECT t{label.left + 1, label.top, label.right, label.bottom};
      Text(w, dc, text, t, DT_LEFT | DT_SINGLELINE);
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
  RECT t = right ? RECT{r.left, r.top, x - 4, r.bottom} : RECT{x + kMark + 4, r.top, r.right, r.bottom};
  UINT format = ((style & BS_MULTILINE) ? DT_WORDBREAK : DT_SINGLELINE | DT_VCENTER) | (right ? DT_RIGHT : DT_LEFT);
  Text(w, dc, text, t, format);
  if (focus && !text.empty()) {
    RECT calc = t;
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &calc, DT_CALCRECT | DT_SINGLELINE);
    int h = calc.bottom - calc.top;
    RECT f{t.left - 1, (r.top + r.bottom - h) / 2 - 1, std::min(calc.right, t.right) + 1,
           (r.top + r.bottom + h) / 2 + 1};
    DrawFocusRect(dc, &f);
  }
}

void PaintStaticLook(HWND w, HDC dc, HANDLE image) {
  DWORD style = static_cast<DWORD>(GetWindowLongW(w, GWL_STYLE));
  DWORD type = style & SS_TYPEMASK;
  RECT r{};
  GetClientRect(w, &r);
  switch (type) {
    case 0x4: Solid(dc, r, GetSysColor(COLOR_WINDOWFRAME)); return;   // SS_BLACKRECT
    case 0x5: Solid(dc, r, GetSysColor(COLOR_BTNSHADOW)); return;     // SS_GRAYRECT
    case 0x6: Solid(dc, r, GetSysColor(COLOR_BTNHIGHLIGHT)); return;  // SS_WHITERECT
    case 0x7: Frame3d(dc, r, GetSysColor(COLOR_WINDOWFRAME), GetSysColor(COLOR_WINDOWFRAME)); return;
    case 0x8: Frame3d(dc, r, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNSHADOW)); return;
    case 0x9: Frame3d(dc, r, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNHIGHLIGHT)); return;
    case 0x10:  // SS_ETCHEDHORZ
      HLine(dc, r.left, r.right, r.top, GetSysColor(COLOR_BTNSHADOW));
      HLine(dc, r.left, r.right, r.top + 1, GetSysColor(COLOR_BTNHIGHLIGHT));
      return;
    case 0x11:  // SS_ETCHEDVERT
      VLine(dc, r.left, r.top, r.bottom, GetSysColor(COLOR_BTNSHADOW));
      VLine(dc, r.left + 1, r.top, r.bottom, GetSysColor(COLOR_BTNHIGHLIGHT));
      return;
    case 0x12: {  // SS_ETCHEDFRAME
      Frame3d(dc, r, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
      RECT in = r;
      InflateRect(&in, -1, -1);
      Frame3d(dc, in, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW));
      return;
    }
    default: break;
  }
  ParentColours(w, dc, WM_CTLCOLORSTATIC, r, GetSysColor(COLOR_BTNFACE));
  RECT inside = r;
  if (style & SS_SUNKEN) {
    Frame3d(dc, r, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
    InflateRect(&inside, -1, -1);
  }
  inside = Border(w, dc, inside);
  if (type == SS_BITMAP) {
    DrawBitmapAt(dc, static_cast<HBITMAP>(image), inside, (style & SS_CENTERIMAGE) != 0);
    return;
  }
  if (type == SS_ICON) {
    if (image)
      DrawIconEx(dc, inside.left, inside.top, static_cast<HICON>(image), 0, 0, 0, nullptr, DI_NORMAL | DI_DEFAULTSIZE);
    return;
  }
  UseFont(w, dc);
  UINT format = (style & SS_NOPREFIX) ? DT_NOPREFIX : 0;
  if (type == 0xB || type == 0xC)
    format |= DT_SINGLELINE;  // SS_SIMPLE, SS_LEFTNOWORDWRAP
  else if (style & SS_CENTERIMAGE)
    format |= DT_SINGLELINE | DT_VCENTER;
  else
    format |= DT_WORDBREAK;
  if (type == SS_CENTER)
    format |= DT_CENTER;
  else if (type == SS_RIGHT)
    format |= DT_RIGHT;
  Text(w, dc, TextOf(w), inside, format);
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

void PaintListLook(HWND w, HDC dc, const std::vector<std::u16string>& items, const std::vector<bool>& selected, int top,
                   int itemHeight, int caret) {
  RECT r{};
  GetClientRect(w, &r);
  ParentColours(w, dc, WM_CTLCOLORLISTBOX, r, GetSysColor(COLOR_WINDOW));
  RECT inside = Border(w, dc, r);
  UseFont(w, dc);
  bool focus = GetFocus() == w;
  int y = inside.top;
  for (int i = std::max(top, 0); i < static_cast<int>(items.size()) && y < inside.bottom; ++i, y += itemHeight) {
    RECT item{inside.left, y, inside.right, y + itemHeight};
    COLORREF ink = GetTextColor(dc);
    if (selected[static_cast<std::size_t>(i)]) {
      Solid(dc, item, GetSysColor(COLOR_HIGHLIGHT));
      SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    }
    RECT t{item.left + 2, item.top, item.right, item.bottom};
    Text(w, dc, items[static_cast<std::size_t>(i)], t, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    SetTextColor(dc, ink);
    if (focus && i == caret) DrawFocusRect(dc, &item);
  }
}

RECT PaintComboFrame(HWND w, HDC dc, bool list) {
  RECT r{};
  GetClientRect(w, &r);
  ParentColours(w, dc, WM_CTLCOLORLISTBOX, r, GetSysColor(COLOR_WINDOW));
  RECT inside = Sunken(dc, r);
  int button = GetSystemMetrics(SM_CXVSCROLL);
  RECT arrow{std::max(inside.left, inside.right - button), inside.top, inside.right, inside.bottom};
  Solid(dc, arrow, GetSysColor(COLOR_BTNFACE));
  RECT face = Raised(dc, arrow);
  Triangle(dc, face, Arrow::Down, GetSysColor(IsWindowEnabled(w) ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
  RECT field{inside.left + 1, inside.top + 1, arrow.left - 1, inside.bottom - 1};
  if (!list && GetFocus() == w) {
    Solid(dc, field, GetSysColor(COLOR_HIGHLIGHT));
    SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
  }
  return field;
}

void PaintComboText(HWND w, HDC dc, RECT field, const std::u16string& text) {
  UseFont(w, dc);
  RECT t{field.left + 1, field.top, field.right, field.bottom};
  Text(w, dc, text, t, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
}

void PaintScrollLook(HWND w, HDC dc, const SCROLLINFO& s, bool vertical) {
  RECT r{};
  GetClientRect(w, &r);
  ParentColours(w, dc, WM_CTLCOLORSCROLLBAR, r, GetSysColor(COLOR_SCROLLBAR));
  Solid(dc, r, GetSysColor(COLOR_SCROLLBAR));
  int length = vertical ? r.bottom : r.right, thickness = vertical ? r.right : r.bottom;
  int button = std::min(thickness, length / 2);
  RECT first = vertical ? RECT{0, 0, r.right, button} : RECT{0, 0, button, r.bottom};
  RECT last = vertical ? RECT{0, r.bottom - button, r.right, r.bottom} : RECT{r.right - button, 0, r.right, r.bottom};
  for (RECT b : {first, last}) {
    Solid(dc, b, GetSysColor(COLOR_BTNFACE));
    RECT face = Raised(dc, b);
    bool isFirst = b.left == first.left && b.top == first.top;
    Triangle(dc, face, vertical ? (isFirst ? Arrow::Up : Arrow::Down) : (isFirst ? Arrow::Left : Arrow::Right),
             GetSysColor(COLOR_BTNTEXT));
  }
  int track = length - 2 * button;
  int span = std::max(1, s.nMax - s.nMin + 1);
  int thumb = s.nPage ? std::max(8, track * static_cast<int>(s.nPage) / span) : std::min(track, thickness);
  if (track <= thumb) return;
  int range = std::max(1, span - static_cast<int>(s.nPage ? s.nPage : 1));
  int at = button + (track - thumb) * std::clamp(s.nPos - s.nMin, 0, range) / range;
  RECT t = vertical ? RECT{0, at, r.right, at + thumb} : RECT{at, 0, at + thumb, r.bottom};
  Solid(dc, t, GetSysColor(COLOR_BTNFACE));
  Raised(dc, t);
}

void PaintProgressLook(HWND w, HDC dc, int low, int high, int pos) {
  RECT r{};
  GetClientRect(w, &r);
  Solid(dc, r, GetSysColor(COLOR_BTNFACE));
  Frame3d(dc, r, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
  RECT in = r;
  InflateRect(&in, -1, -1);
  bool vertical = (GetWindowLongW(w, GWL_STYLE) & PBS_VERTICAL) != 0;
  long long span = static_cast<long long>(high) - low;
  if (span <= 0) return;
  long long done = std::clamp<long long>(static_cast<long long>(pos) - low, 0, span);
  RECT bar = in;
  if (vertical)
    bar.top = in.bottom - static_cast<LONG>((in.bottom - in.top) * done / span);
  else
    bar.right = in.left + static_cast<LONG>((in.right - in.left) * done / span);
  Solid(dc, bar, GetSysColor(COLOR_HIGHLIGHT));
}

void PaintTrackbarLook(HWND w, HDC dc, int low, int high, int pos, int freq) {
  RECT r{};
  GetClientRect(w, &r);
  ParentColours(w, dc, WM_CTLCOLORSTATIC, r, GetSysColor(COLOR_BTNFACE));
  DWORD style = static_cast<DWORD>(GetWindowLongW(w, GWL_STYLE));
  bool vertical = (style & TBS_VERT) != 0;
  constexpr int kThumbLong = 11;
  int length = vertical ? r.bottom : r.right, across = vertical ? r.right : r.bottom;
  int start = kThumbLong / 2 + 2, end = length - kThumbLong / 2 - 2;
  int mid = std::min(across / 2, 10);
  RECT channel = vertical ? RECT{mid - 2, start, mid + 2, end} : RECT{start, mid - 2, end, mid + 2};
  Solid(dc, channel, GetSysColor(COLOR_WINDOW));
  Frame3d(dc, channel, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
  int span = std::max(1, high - low);
  auto at = [&](int v) { return start + (end - start) * (std::clamp(v, low, std::max(low, high)) - low) / span; };
  if ((style & TBS_AUTOTICKS) && !(style & TBS_NOTICKS) && freq > 0)
    for (int v = low; v <= high && (v - low) / freq < 200; v += freq) {
      int p = at(v);
      if (vertical)
        HLine(dc, mid + 8, mid + 11, p, GetSysColor(COLOR_BTNTEXT));
      else
        VLine(dc, p, mid + 9, mid + 12, GetSysColor(COLOR_BTNTEXT));
    }
  int p = at(pos);
  RECT thumb = vertical ? RECT{mid - 8, p - kThumbLong / 2, mid + 8, p + kThumbLong / 2 + 1}
                        : RECT{p - kThumbLong / 2, mid - 8, p + kThumbLong / 2 + 1, mid + 8};
  Solid(dc, thumb, GetSysColor(COLOR_BTNFACE));
  Raised(dc, thumb);
  if (GetFocus() == w) {
    RECT f = r;
    DrawFocusRect(dc, &f);
  }
}

void PaintUpDownLook(HWND w, HDC dc) {
  RECT r{};
  GetClientRect(w, &r);
  bool horizontal = (GetWindowLongW(w, GWL_STYLE) & UDS_HORZ) != 0;
  RECT a = horizontal ? RECT{0, 0, r.right / 2, r.bottom} : RECT{0, 0, r.right, r.bottom / 2};
  RECT b = horizontal ? RECT{r.right / 2, 0, r.right, r.bottom} : RECT{0, r.bottom / 2, r.right, r.bottom};
  Solid(dc, r, GetSysColor(COLOR_BTNFACE));
  Triangle(dc, Raised(dc, a), horizontal ? Arrow::Left : Arrow::Up, GetSysColor(COLOR_BTNTEXT));
  Triangle(dc, Raised(dc, b), horizontal ? Arrow::Right : Arrow::Down, GetSysColor(COLOR_BTNTEXT));
}

void PaintPanelLook(HWND w, HDC dc) {
  RECT r{};
  GetClientRect(w, &r);
  Solid(dc, r, GetSysColor(COLOR_BTNFACE));
  Frame3d(dc, r, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW));
}

void PaintListViewLook(HWND w, HDC dc, const std::vector<std::pair<std::u16string, int>>& columns,
                       const std::vector<std::vector<std::u16string>>& rows, const std::vector<bool>& selected,
                       bool grid) {
  RECT r{};
  GetClientRect(w, &r);
  Solid(dc, r, GetSysColor(COLOR_WINDOW));
  RECT inside = Border(w, dc, r);
  UseFont(w, dc);
  SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  int line = LineHeightOf(reinterpret_cast<HFONT>(SendMessageW(w, WM_GETFONT, 0, 0))) + 2;
  DWORD style = static_cast<DWORD>(GetWindowLongW(w, GWL_STYLE));
  int y = inside.top;
  if ((style & 3) == LVS_REPORT && !(style & LVS_NOCOLUMNHEADER)) {
    int x = inside.left;
    for (const auto& [heading, width] : columns) {
      RECT h{x, y, x + width, y + line + 2};
      Solid(dc, h, GetSysColor(COLOR_BTNFACE));
      Frame3d(dc, h, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW));
      RECT t{h.left + 4, h.top, h.right - 2, h.bottom};
      Text(w, dc, heading, t, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
      x += width;
    }
    y += line + 2;
  }
  for (std::size_t i = 0; i < rows.size() && y < inside.bottom; ++i, y += line) {
    RECT row{inside.left, y, inside.right, y + line};
    COLORREF ink = GetTextColor(dc);
    if (selected[i]) {
      Solid(dc, row, GetSysColor(COLOR_HIGHLIGHT));
      SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    }
    int x = inside.left;
    for (std::size_t c = 0; c < columns.size(); ++c) {
      int width = columns[c].second;
      RECT t{x + 4, y, x + width - 2, y + line};
      if (c < rows[i].size()) Text(w, dc, rows[i][c], t, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
      x += width;
      if (grid) VLine(dc, x - 1, y, y + line, GetSysColor(COLOR_BTNFACE));
    }
    SetTextColor(dc, ink);
    if (grid) HLine(dc, inside.left, inside.right, y + line - 1, GetSysColor(COLOR_BTNFACE));
  }
}

}  // namespace kq::ui::detail
