// The pieces the standard controls' faces are drawn with: a plain, classic face for each kind,
// drawn with the platform's GDI on the control's surface when it paints. Colours come from the
// system colours and from the parent's answer to WM_CTLCOLOR* (its brush fills the background,
// its text colour and background mode draw the text); a null brush leaves the background
// unpainted, so what is under the control shows in a picture.
#pragma once

#include <string>

#include "ui_internal.h"

namespace kq::ui::detail {

void Solid(HDC dc, RECT r, COLORREF c);
void HLine(HDC dc, int x0, int x1, int y, COLORREF c);
void VLine(HDC dc, int x, int y0, int y1, COLORREF c);
// A one-pixel frame: top and left in one colour, bottom and right in another.
void Frame3d(HDC dc, RECT r, COLORREF topLeft, COLORREF bottomRight);
// The two-pixel edges of classic controls; returns the rectangle inside them.
RECT Raised(HDC dc, RECT r);
RECT Sunken(HDC dc, RECT r);
// The border a control's styles ask for: WS_EX_CLIENTEDGE sunken, WS_EX_STATICEDGE a thin sunken
// line, WS_BORDER a black line; returns the rectangle inside it.
RECT Border(HWND w, HDC dc, RECT r);
// The rectangle inside that border, without drawing it.
RECT InsideBorder(HWND w, RECT r);

enum class Arrow { Up, Down, Left, Right };

// A small solid triangle centred in r.
void Triangle(HDC dc, RECT r, Arrow a, COLORREF c);
// A filled disc of radius r (in half pixels from the centre of a size x size box at (x, y)).
void Disc(HDC dc, int x, int y, int size, double radius, COLORREF c);
// Asks the parent for the control's colours (the dc gets them) and fills the background with
// its brush unless it is the null brush.
void ParentColours(HWND w, HDC dc, UINT message, RECT fill, COLORREF fallback);
void UseFont(HWND w, HDC dc);
// Text in the dc's colour (grey when the control is disabled), transparent over what is drawn.
void Text(HWND w, HDC dc, const std::u16string& text, RECT r, UINT format);
void DrawBitmapAt(HDC dc, HBITMAP bitmap, RECT area, bool centre);
bool IsBitmap(HANDLE image);

}  // namespace kq::ui::detail
