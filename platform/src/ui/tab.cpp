// Tab controls (the property sheet's row of tabs).
#include "control.h"
#include "looks.h"

namespace kq::ui::detail {
namespace {

void PaintPanelLook(HWND w, HDC dc) {
  RECT r{};
  GetClientRect(w, &r);
  Solid(dc, r, GetSysColor(COLOR_BTNFACE));
  Frame3d(dc, r, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW));
}

struct TabData : ControlData {
  int selection = 0;
};

}  // namespace

LRESULT TabProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  constexpr UINT kGetCurSel = 0x130B, kSetCurSel = 0x130C;
  auto d = EnsureData<TabData>(window);
  if (!d) return 0;
  if (message == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    PaintPanelLook(window, dc);
    EndPaint(window, &ps);
    return 0;
  }
  Lock lock(Mutex());
  switch (message) {
    case kGetCurSel: return d->selection;
    case kSetCurSel: {
      int old = d->selection;
      d->selection = static_cast<int>(wParam);
      return old;
    }
    default: return DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace kq::ui::detail
