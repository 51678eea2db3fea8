// The pieces the standard controls' faces are drawn with.
#include <algorithm>

#include "looks.h"
#include "surface.h"

namespace kq::ui::detail {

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
RECT InsideBorder(HWND w, RECT r) {
  DWORD ex = static_cast<DWORD>(GetWindowLongW(w, GWL_EXSTYLE)),
        style = static_cast<DWORD>(GetWindowLongW(w, GWL_STYLE));
  int edge = (ex & WS_EX_CLIENTEDGE) ? 2 : (ex & WS_EX_STATICEDGE) || (style & WS_BORDER) ? 1 : 0;
  InflateRect(&r, -edge, -edge);
  return r;
}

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
  if (!parent || !brush) {
    Solid(dc, fill, fallback);
  } else if (brush != GetStockObject(NULL_BRUSH)) {
    FillRect(dc, &fill, brush);
  } else {
    // No background of its own: what lies under the control shows through (the control's
    // earlier drawing goes, so that a text drawn again does not darken on its old self).
    Lock lock(Mutex());
    if (Window* own = FindLocked(w); own && own->surface) Fill(*own->surface, fill, 0u);
  }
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

}  // namespace kq::ui::detail
