// Trackbars.
#include <algorithm>

#include "control.h"
#include "looks.h"

namespace kq::ui::detail {
namespace {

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

struct TrackbarData : ControlData {
  int min = 0, max = 100, pos = 0, page = 20, line = 1, freq = 1;
  std::vector<int> tics;
  HWND buddy[2]{};
  bool Position(ControlPosition& p) const override {
    p = {pos, min, max};
    return true;
  }
};
LRESULT TrackbarMessage(HWND window, TrackbarData* d, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace

LRESULT TrackbarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto d = EnsureData<TrackbarData>(window);
  if (!d) return 0;
  if (message == WM_PAINT) {
    int low, high, pos, freq;
    {
      Lock lock(Mutex());
      low = d->min, high = d->max, pos = d->pos, freq = d->freq;
    }
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    PaintTrackbarLook(window, dc, low, high, pos, freq);
    EndPaint(window, &ps);
    return 0;
  }
  int before[3] = {}, after[3] = {};
  PositionOf(window, &before[0], &before[1], &before[2]);
  LRESULT r = TrackbarMessage(window, d.get(), message, wParam, lParam);
  PositionOf(window, &after[0], &after[1], &after[2]);
  if (!std::equal(before, before + 3, after) || message == TBM_SETTICFREQ || message == WM_SETFOCUS ||
      message == WM_KILLFOCUS)
    Invalidate(window, nullptr, true);
  return r;
}

namespace {
LRESULT TrackbarMessage(HWND window, TrackbarData* d, UINT message, WPARAM wParam, LPARAM lParam) {
  Lock lock(Mutex());
  auto clamp = [&](int v) { return std::clamp(v, d->min, std::max(d->min, d->max)); };
  switch (message) {
    case TBM_GETPOS: return d->pos;
    case TBM_GETRANGEMIN: return d->min;
    case TBM_GETRANGEMAX: return d->max;
    case TBM_SETPOS: d->pos = clamp(static_cast<int>(lParam)); return 0;
    case TBM_SETRANGE:
      d->min = static_cast<SHORT>(LOWORD(static_cast<DWORD>(lParam)));
      d->max = static_cast<SHORT>(HIWORD(static_cast<DWORD>(lParam)));
      d->pos = clamp(d->pos);
      return 0;
    case TBM_SETRANGEMIN:
      d->min = static_cast<int>(lParam);
      d->pos = clamp(d->pos);
      return 0;
    case TBM_SETRANGEMAX:
      d->max = static_cast<int>(lParam);
      d->pos = clamp(d->pos);
      return 0;
    case TBM_SETTIC: d->tics.push_back(static_cast<int>(lParam)); return TRUE;
    case TBM_GETTIC: return static_cast<std::size_t>(wParam) < d->tics.size() ? d->tics[wParam] : -1;
    case TBM_CLEARTICS: d->tics.clear(); return 0;
    case TBM_SETTICFREQ: d->freq = static_cast<int>(wParam); return 0;
    case TBM_SETPAGESIZE: {
      int old = d->page;
      d->page = static_cast<int>(lParam);
      return old;
    }
    case TBM_GETPAGESIZE: return d->page;
    case TBM_SETLINESIZE: {
      int old = d->line;
      d->line = static_cast<int>(lParam);
      return old;
    }
    case TBM_GETLINESIZE: return d->line;
    case TBM_SETBUDDY: {
      HWND& slot = d->buddy[wParam ? 0 : 1];
      HWND old = slot;
      slot = reinterpret_cast<HWND>(lParam);
      return reinterpret_cast<LRESULT>(old);
    }
    case TBM_GETBUDDY: return reinterpret_cast<LRESULT>(d->buddy[wParam ? 0 : 1]);
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    default: return DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace

}  // namespace kq::ui::detail
