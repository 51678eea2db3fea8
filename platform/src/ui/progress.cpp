// Progress bars.
#include <algorithm>

#include "control.h"
#include "looks.h"

namespace kq::ui::detail {
namespace {

// Draws a progress bar and answers its messages. ProgressProc fetches the window's ProgressData
// and either paints from a copy of its numbers or hands the message to ProgressMessage, which
// reads and changes them under the shared lock. What PositionOf reports before and after that call
// is compared, so a message that leaves position and range alone causes no repaint here.
void PaintProgressLook(HWND w, HDC dc, int low, int high, int pos) {
  RECT r{};
  GetClientRect(w, &r);
  Solid(dc, r, GetSysColor(COLOR_BTNFACE));
  Frame3d(dc, r, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
  RECT in = r;
  InflateRect(&in, -1, -1);
  bool vertical = (GetWindowLongW(w, GWL_STYLE) & PBS_VERTICAL) != 0;
  // Widened before subtracting, since a 32-bit range such as INT_MIN to INT_MAX would overflow an
  // int.
  long long span = static_cast<long long>(high) - low;
  // An empty or reversed range leaves just the framed background, and the divisions below never
  // see zero.
  if (span <= 0) return;
  long long done = std::clamp<long long>(static_cast<long long>(pos) - low, 0, span);
  RECT bar = in;
  // A vertical bar grows upward from the bottom, a horizontal one rightward: 200 pixels wide,
  // range 0 to 100 and position 25 fill 50.
  if (vertical)
    bar.top = in.bottom - static_cast<LONG>((in.bottom - in.top) * done / span);
  else
    bar.right = in.left + static_cast<LONG>((in.right - in.left) * done / span);
  Solid(dc, bar, GetSysColor(COLOR_HIGHLIGHT));
}

struct ProgressData : ControlData {
  int low = 0, high = 100, pos = 0, step = 10;
  bool Position(ControlPosition& p) const override {
    p = {pos, low, high};
    return true;
  }
};
LRESULT ProgressMessage(HWND window, ProgressData* d, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace

LRESULT ProgressProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto d = EnsureData<ProgressData>(window);
  if (!d) return 0;
  if (message == WM_PAINT) {
    int low, high, pos;
    {
      // Copied under the lock so that the drawing below runs without holding it.
      Lock lock(Mutex());
      low = d->low, high = d->high, pos = d->pos;
    }
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    PaintProgressLook(window, dc, low, high, pos);
    EndPaint(window, &ps);
    return 0;
  }
  int before[3] = {}, after[3] = {};
  PositionOf(window, &before[0], &before[1], &before[2]);
  LRESULT r = ProgressMessage(window, d.get(), message, wParam, lParam);
  PositionOf(window, &after[0], &after[1], &after[2]);
  if (!std::equal(before, before + 3, after)) Invalidate(window, nullptr, true);
  return r;
}

namespace {
LRESULT ProgressMessage(HWND window, ProgressData* d, UINT message, WPARAM wParam, LPARAM lParam) {
  Lock lock(Mutex());
  // PBM_SETRANGE32 can store low above high, and std::clamp needs its bounds in order, hence the
  // min and max.
  auto clamp = [&](int v) { return std::clamp(v, std::min(d->low, d->high), std::max(d->low, d->high)); };
  switch (message) {
    case PBM_SETRANGE: {
      // The old range is packed into two 16-bit halves, so wider limits lose their upper bits in
      // the result.
      LRESULT old = MAKELONG(static_cast<WORD>(d->low), static_cast<WORD>(d->high));
      d->low = LOWORD(static_cast<DWORD>(lParam));
      d->high = HIWORD(static_cast<DWORD>(lParam));
      d->pos = clamp(d->pos);
      return old;
    }
    case PBM_SETRANGE32: {
      LRESULT old = MAKELONG(static_cast<WORD>(d->low), static_cast<WORD>(d->high));
      d->low = static_cast<int>(wParam);
      d->high = static_cast<int>(lParam);
      d->pos = clamp(d->pos);
      return old;
    }
    case PBM_GETRANGE: {
      if (lParam) *reinterpret_cast<PBRANGE*>(lParam) = PBRANGE{d->low, d->high};
      return wParam ? d->low : d->high;
    }
    case PBM_SETPOS: {
      int old = d->pos;
      d->pos = clamp(static_cast<int>(wParam));
      return old;
    }
    case PBM_DELTAPOS: {
      int old = d->pos;
      d->pos = clamp(d->pos + static_cast<int>(wParam));
      return old;
    }
    case PBM_SETSTEP: {
      int old = d->step;
      d->step = static_cast<int>(wParam);
      return old;
    }
    case PBM_STEPIT: {
      int old = d->pos;
      d->pos += d->step;
      // With range 0 to 100 and step 10, position 95 reaches 105 and wraps to 5. A negative step
      // doesn't wrap; the clamp stops it at the low end.
      if (d->pos > d->high) d->pos = d->low + (d->pos - d->high);  // wraps, as on Windows
      d->pos = clamp(d->pos);
      return old;
    }
    case PBM_GETPOS: return d->pos;
    case PBM_SETBARCOLOR:
    case PBM_SETBKCOLOR: return static_cast<LRESULT>(CLR_INVALID);
    case PBM_SETMARQUEE: return TRUE;
    default: return DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace

}  // namespace kq::ui::detail
