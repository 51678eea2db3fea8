// Trackbars.
#include <algorithm>

#include "control.h"
#include "looks.h"

namespace kq::ui::detail {
namespace {

// Also sets the track's inset in TrackOf, so a change here moves both ends of the channel.
constexpr int kThumbLong = 11;

// Where a trackbar's values lie along it: the channel runs from start to end, the thumb's middle
// stands at a value's place.
struct Track {
  // Pixel positions run along the control's long axis; mid is the channel's centre line across it.
  bool vertical = false;
  int start = 0, end = 0, mid = 0;
  int low = 0, high = 0;
  int At(int v) const {
    // An empty range would divide by zero, hence the span of at least 1. A high below low would
    // give clamp reversed bounds, so every value then sits at start. With start 7, end 193 and
    // range 0 to 100, value 50 lands at 7 + 186 * 50 / 100 = 100.
    int span = std::max(1, high - low);
    return start + (end - start) * (std::clamp(v, low, std::max(low, high)) - low) / span;
  }
  // The value nearest a place along the track.
  int ValueAt(int coord) const {
    int length = std::max(1, end - start);
    // Half the length is added with the offset's sign because integer division truncates toward
    // zero. On that same track, place 101 gives (94 * 100 + 93) / 186 = 51, where plain truncation
    // would give 50.
    int v = low + static_cast<int>((static_cast<long long>(coord - start) * (high - low) +
                                    (coord >= start ? length / 2 : -length / 2)) /
                                   length);
    return std::clamp(v, low, std::max(low, high));
  }
  RECT Thumb(int pos) const {
    int p = At(pos);
    // Right and bottom edges are exclusive, so the extra 1 makes the full 11 pixels: a middle at
    // 100 spans 95 to 106.
    return vertical ? RECT{mid - 8, p - kThumbLong / 2, mid + 8, p + kThumbLong / 2 + 1}
                    : RECT{p - kThumbLong / 2, mid - 8, p + kThumbLong / 2 + 1, mid + 8};
  }
};

// Painting and mouse handling both take their geometry from here, so a press is tested against the
// thumb as drawn. It is worked out anew from the current client size on each call.
Track TrackOf(HWND w, int low, int high) {
  RECT r{};
  GetClientRect(w, &r);
  Track t;
  t.vertical = (static_cast<DWORD>(GetWindowLongW(w, GWL_STYLE)) & TBS_VERT) != 0;
  int length = t.vertical ? r.bottom : r.right, across = t.vertical ? r.right : r.bottom;
  t.start = kThumbLong / 2 + 2;
  t.end = length - kThumbLong / 2 - 2;
  // The cap of 10 keeps the thumb near the top or left edge of a deep control, leaving room beyond
  // it for the ticks.
  t.mid = std::min(across / 2, 10);
  t.low = low;
  t.high = high;
  return t;
}

void PaintTrackbarLook(HWND w, HDC dc, int low, int high, int pos, int freq) {
  RECT r{};
  GetClientRect(w, &r);
  ParentColours(w, dc, WM_CTLCOLORSTATIC, r, GetSysColor(COLOR_BTNFACE));
  DWORD style = static_cast<DWORD>(GetWindowLongW(w, GWL_STYLE));
  Track track = TrackOf(w, low, high);
  bool vertical = track.vertical;
  int start = track.start, end = track.end, mid = track.mid;
  RECT channel = vertical ? RECT{mid - 2, start, mid + 2, end} : RECT{start, mid - 2, end, mid + 2};
  Solid(dc, channel, GetSysColor(COLOR_WINDOW));
  Frame3d(dc, channel, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
  auto at = [&](int v) { return track.At(v); };
  if ((style & TBS_AUTOTICKS) && !(style & TBS_NOTICKS) && freq > 0)
    for (int v = low; v <= high && (v - low) / freq < 200; v += freq) {
      int p = at(v);
      if (vertical)
        HLine(dc, mid + 8, mid + 11, p, GetSysColor(COLOR_BTNTEXT));
      else
        VLine(dc, p, mid + 9, mid + 12, GetSysColor(COLOR_BTNTEXT));
    }
  RECT thumb = track.Thumb(pos);
  Solid(dc, thumb, GetSysColor(COLOR_BTNFACE));
  Raised(dc, thumb);
  if (GetFocus() == w) {
    RECT f = r;
    DrawFocusRect(dc, &f);
  }
}

// Made by EnsureData on the window's first message; its fields are read and written under Mutex().
struct TrackbarData : ControlData {
  int min = 0, max = 100, pos = 0, page = 20, line = 1, freq = 1;
  std::vector<int> tics;
  HWND buddy[2]{};
  ThumbHold hold;  // the thumb dragged (grip: from its middle), or the channel pressed (it paged)
  bool Position(ControlPosition& p) const override {
    p = {pos, min, max};
    return true;
  }
};
// Declared early because TrackbarProc calls it ahead of its definition in the second unnamed
// namespace.
LRESULT TrackbarMessage(HWND window, TrackbarData* d, UINT message, WPARAM wParam, LPARAM lParam);

// Moves the thumb as the person does, and tells the parent with the scroll code.
void MoveBy(HWND window, TrackbarData* d, WORD code, int pos) {
  bool vertical = (StyleOf(window) & TBS_VERT) != 0;
  // Going through the window's own message lets TBM_SETPOS clamp the value and TrackbarProc
  // repaint if it changed.
  SendMessageW(window, TBM_SETPOS, TRUE, pos);
  int now;
  {
    Lock lock(Mutex());
    // Reads back what was stored, which may differ from the request: 95 plus a page of 20 asks for
    // 115, but with a maximum of 100 the parent hears 100. The parent is told even if nothing
    // moved.
    now = d->pos;
  }
  NotifyScroll(window, vertical, code, now);
}

// The mouse drags the thumb (TB_THUMBTRACK while it moves, TB_THUMBPOSITION and TB_ENDTRACK at
// the release) or pages toward a press on the channel; the keys step by a line or a page or go
// to an end, with TB_ENDTRACK as the key comes up.
LRESULT TrackbarInput(HWND window, TrackbarData* d, UINT message, WPARAM wParam, LPARAM lParam) {
  int low, high, pos, page, line;
  {
    Lock lock(Mutex());
    // Copied so that the lock is free again before MoveBy sends messages; pos stays the position
    // from before this input.
    low = d->min, high = d->max, pos = d->pos, page = d->page, line = d->line;
  }
  Track track = TrackOf(window, low, high);
  // For key messages lParam holds no point; their cases leave p and along unused.
  POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  int along = track.vertical ? p.y : p.x;
  bool vertical = track.vertical;
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      if (GetFocus() != window) SetFocus(window);
      RECT thumb = track.Thumb(pos);
      // Keeps moves and the release coming here when the mouse leaves the control.
      SetCapture(window);
      if (PtInRect(&thumb, p)) {
        Lock lock(Mutex());
        d->hold.dragging = true;
        // Remembers how far from the thumb's middle it was gripped, so it doesn't jump on the
        // first move. Pressed at 103 with the middle at 100, grip is 3, and a move to 104 looks up
        // the value at 101.
        d->hold.grip = along - track.At(pos);
        return 0;
      }
      {
        Lock lock(Mutex());
        d->hold.held = true;
      }
      // The press moves by a page, not to the pressed place. One level with the thumb's middle but
      // beside the thumb pages down.
      if (along < track.At(pos))
        MoveBy(window, d, TB_PAGEUP, pos - page);
      else
        MoveBy(window, d, TB_PAGEDOWN, pos + page);
      return 0;
    }
    case WM_MOUSEMOVE: {
      bool dragging;
      int grip;
      {
        Lock lock(Mutex());
        dragging = d->hold.dragging;
        grip = d->hold.grip;
      }
      if (!dragging) return 0;
      int v = track.ValueAt(along - grip);
      // Moves that stay within the same value send the parent nothing.
      if (v != pos) MoveBy(window, d, TB_THUMBTRACK, v);
      return 0;
    }
    case WM_LBUTTONUP:
    // Losing the capture ends the hold as a release does; message tells EndHold which of the two
    // happened.
    case WM_CAPTURECHANGED: EndHold(window, d->hold, message, vertical, pos, pos); return 0;
    case WM_KEYDOWN: {
      int code = ScrollCodeOfKey(static_cast<int>(wParam));
      switch (code) {
        case SB_LINEUP: MoveBy(window, d, TB_LINEUP, pos - line); break;
        case SB_LINEDOWN: MoveBy(window, d, TB_LINEDOWN, pos + line); break;
        case SB_PAGEUP: MoveBy(window, d, TB_PAGEUP, pos - page); break;
        case SB_PAGEDOWN: MoveBy(window, d, TB_PAGEDOWN, pos + page); break;
        case SB_TOP: MoveBy(window, d, TB_TOP, low); break;
        case SB_BOTTOM: MoveBy(window, d, TB_BOTTOM, high); break;
        default: break;
      }
      return 0;
    }
    case WM_KEYUP:
      // A negative code means the key doesn't scroll, so releasing it sends no TB_ENDTRACK.
      if (ScrollCodeOfKey(static_cast<int>(wParam)) >= 0) NotifyScroll(window, vertical, TB_ENDTRACK, pos);
      return 0;
    default: return 0;
  }
}

}  // namespace

LRESULT TrackbarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // The shared pointer keeps the data alive through this call, even if a handler destroys the
  // window meanwhile.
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
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED:
    case WM_KEYDOWN:
    case WM_KEYUP: return TrackbarInput(window, d.get(), message, wParam, lParam);
    default: break;
  }
  // Comparing position and range around the call spares each setter its own repaint. The messages
  // named below change the look without changing these three values. Input returned earlier, but
  // its moves come back through here as TBM_SETPOS.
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
  // If the minimum exceeds the maximum, the position is pinned to the minimum.
  auto clamp = [&](int v) { return std::clamp(v, d->min, std::max(d->min, d->max)); };
  switch (message) {
    case TBM_GETPOS: return d->pos;
    case TBM_GETRANGEMIN: return d->min;
    case TBM_GETRANGEMAX: return d->max;
    case TBM_SETPOS: d->pos = clamp(static_cast<int>(lParam)); return 0;
    case TBM_SETRANGE:
      // The cast to SHORT restores the sign of each 16-bit half: 0xFFF6 becomes -10.
      d->min = static_cast<SHORT>(LOWORD(static_cast<DWORD>(lParam)));
      d->max = static_cast<SHORT>(HIWORD(static_cast<DWORD>(lParam)));
      d->pos = clamp(d->pos);
      return 0;
    case TBM_SETRANGEMIN:
      // Takes the full 32-bit value, unlike TBM_SETRANGE. The position is clamped at once, so the
      // order of separate calls matters: from 0 to 100 at 50, a minimum of 200 moves it to 200
      // before any new maximum arrives.
      d->min = static_cast<int>(lParam);
      d->pos = clamp(d->pos);
      return 0;
    case TBM_SETRANGEMAX:
      d->max = static_cast<int>(lParam);
      d->pos = clamp(d->pos);
      return 0;
    case TBM_SETTIC: d->tics.push_back(static_cast<int>(lParam)); return TRUE;
    // The cast turns a negative index into a huge one, so it too answers -1.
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
      // A non-zero wParam picks slot 0; TBM_GETBUDDY must use the same mapping.
      HWND& slot = d->buddy[wParam ? 0 : 1];
      HWND old = slot;
      slot = reinterpret_cast<HWND>(lParam);
      return reinterpret_cast<LRESULT>(old);
    }
    case TBM_GETBUDDY: return reinterpret_cast<LRESULT>(d->buddy[wParam ? 0 : 1]);
    // Makes the dialog manager leave the arrow keys to the trackbar instead of moving the focus
    // with them.
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    default: return DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace

}  // namespace kq::ui::detail
