// Up-down controls.
#include <algorithm>

#include "control.h"
#include "looks.h"

namespace kq::ui::detail {
namespace {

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

struct UpDownData : ControlData {
  int low = 100, high = 0, pos = 0;  // Windows' default range runs backwards
  HWND buddy = nullptr;
  bool Position(ControlPosition& p) const override {
    p = {pos, low, high};
    return true;
  }
};

}  // namespace

LRESULT UpDownProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto d = EnsureData<UpDownData>(window);
  if (!d) return 0;
  if (message == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    PaintUpDownLook(window, dc);
    EndPaint(window, &ps);
    return 0;
  }
  Lock lock(Mutex());
  auto clamp = [&](int v) { return std::clamp(v, std::min(d->low, d->high), std::max(d->low, d->high)); };
  switch (message) {
    case UDM_SETRANGE:
      d->high = static_cast<SHORT>(LOWORD(static_cast<DWORD>(lParam)));
      d->low = static_cast<SHORT>(HIWORD(static_cast<DWORD>(lParam)));
      d->pos = clamp(d->pos);
      return 0;
    case UDM_SETRANGE32:
      d->low = static_cast<int>(wParam);
      d->high = static_cast<int>(lParam);
      d->pos = clamp(d->pos);
      return 0;
    case UDM_GETRANGE: return static_cast<LRESULT>(MAKELONG(static_cast<WORD>(d->high), static_cast<WORD>(d->low)));
    case UDM_GETRANGE32:
      if (wParam) *reinterpret_cast<int*>(wParam) = d->low;
      if (lParam) *reinterpret_cast<int*>(lParam) = d->high;
      return 0;
    case UDM_SETPOS:
    case UDM_SETPOS32: {
      int old = d->pos;
      d->pos = clamp(
          static_cast<int>(message == UDM_SETPOS ? static_cast<SHORT>(LOWORD(static_cast<DWORD>(lParam))) : lParam));
      return old;
    }
    case UDM_GETPOS:
    case UDM_GETPOS32: return d->pos;
    case UDM_SETBUDDY: {
      HWND old = d->buddy;
      d->buddy = reinterpret_cast<HWND>(wParam);
      return reinterpret_cast<LRESULT>(old);
    }
    case UDM_GETBUDDY: return reinterpret_cast<LRESULT>(d->buddy);
    default: return DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace kq::ui::detail
