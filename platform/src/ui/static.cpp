// Static controls: texts, frames, rectangles, icons and bitmaps.
#include "control.h"
#include "looks.h"
#include "textarea.h"

namespace kq::ui::detail {
namespace {

// Paints static controls and answers their messages. StaticProc keeps one StaticData per window,
// whose image handle is read and written under the shared Mutex. On WM_PAINT it sends SS_OWNERDRAW
// controls to DrawItem and the others to PaintStaticLook, which picks the look from the
// SS_TYPEMASK bits of the style. Plain rectangles, frames and etched lines are finished inside its
// switch; bitmaps, icons and texts go on to the parent's colours and the borders first.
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
      // Two nested frames with their colours swapped make the groove: for a 100 by 20 control the
      // inner one spans (1,1) to (99,19).
      Frame3d(dc, r, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
      RECT in = r;
      InflateRect(&in, -1, -1);
      Frame3d(dc, in, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW));
      return;
    }
    default: break;
  }
  // Only types that leave the switch get here, so rectangles, frames and etched lines never
  // involve WM_CTLCOLORSTATIC.
  ParentColours(w, dc, WM_CTLCOLORSTATIC, r, GetSysColor(COLOR_BTNFACE));
  // Shrinks by one pixel for SS_SUNKEN, then by whatever Border takes. Images are placed in it,
  // while the text layout below starts from the full r.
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
    // A control may have no image yet. Zero width and height together with DI_DEFAULTSIZE make
    // DrawIconEx use the system icon size.
    if (image)
      DrawIconEx(dc, inside.left, inside.top, static_cast<HICON>(image), 0, 0, 0, nullptr, DI_NORMAL | DI_DEFAULTSIZE);
    return;
  }
  UseFont(w, dc);
  // Where and how the text goes is what the layout check reads (textarea.h).
  const kq::ui::test::TextArea area =
      TextAreaFor(u"Static", style, static_cast<DWORD>(GetWindowLongW(w, GWL_EXSTYLE)), r, nullptr);
  Text(w, dc, TextOf(w), area.rect, area.format);
}

struct StaticData : ControlData {
  HANDLE image = nullptr;
  HANDLE Image() const override { return image; }
};

}  // namespace

LRESULT StaticProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto d = EnsureData<StaticData>(window);
  if (!d) return 0;
  switch (message) {
    case STM_SETIMAGE:
    // STM_SETICON carries the handle in wParam, STM_SETIMAGE in lParam. The previous handle goes
    // back to the sender and nothing is destroyed here, so ownership of both stays outside the
    // control.
    case STM_SETICON: {
      Lock lock(Mutex());
      HANDLE old = d->image;
      d->image = reinterpret_cast<HANDLE>(message == STM_SETICON ? static_cast<LPARAM>(wParam) : lParam);
      if (d->image != old) Invalidate(window, nullptr, true);
      return reinterpret_cast<LRESULT>(old);
    }
    case STM_GETIMAGE:
    case STM_GETICON: {
      Lock lock(Mutex());
      return reinterpret_cast<LRESULT>(d->image);
    }
    case WM_SETTEXT: return SetTextAndRepaint(window, wParam, lParam);
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(window, &ps);
      if ((StyleOf(window) & SS_TYPEMASK) == SS_OWNERDRAW) {
        DrawItem(window, ODT_STATIC, 0, ODA_DRAWENTIRE, DisabledState(window), dc, ClientOf(window), 0);
      } else {
        // The handle is copied out so that the lock is released before painting starts.
        HANDLE image;
        {
          Lock lock(Mutex());
          image = d->image;
        }
        PaintStaticLook(window, dc, image);
      }
      EndPaint(window, &ps);
      return 0;
    }
    case WM_LBUTTONUP:
      if (StyleOf(window) & SS_NOTIFY) NotifyParent(window, STN_CLICKED);
      return 0;
    case WM_GETDLGCODE: return DLGC_STATIC;
    // Without SS_NOTIFY the mouse passes through to the window beneath, so clicks normally reach
    // WM_LBUTTONUP only for notifying controls.
    case WM_NCHITTEST: return (StyleOf(window) & SS_NOTIFY) ? HTCLIENT : -1;  // HTTRANSPARENT
    default: return DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace kq::ui::detail
