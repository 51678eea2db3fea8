// Scroll bar controls, and a window's own scroll bars.
#include <algorithm>
#include <cstring>

#include "control.h"
#include "looks.h"

namespace kq::ui::detail {
namespace {

// A scroll bar's parts: the arrow buttons at its ends and the thumb on the track between them.
struct Parts {
  bool vertical = false;
  int length = 0, button = 0, track = 0, thumb = 0, at = 0;  // along the bar
  bool hasThumb = false;
  // Where the thumb starts for a position, and the position whose thumb starts at a place.
  int range = 1, span = 1, min = 0;
  int PosAt(int thumbStart) const {
    if (track <= thumb) return min;
    return min + static_cast<int>(static_cast<long long>(thumbStart - button) * range / (track - thumb));
  }
};

Parts PartsOf(HWND w, const SCROLLINFO& s, bool vertical) {
  RECT r{};
  GetClientRect(w, &r);
  Parts p;
  p.vertical = vertical;
  p.length = vertical ? r.bottom : r.right;
  int thickness = vertical ? r.right : r.bottom;
  p.button = std::min(thickness, p.length / 2);
  p.track = p.length - 2 * p.button;
  p.span = std::max(1, s.nMax - s.nMin + 1);
  p.thumb = s.nPage ? std::max(8, p.track * static_cast<int>(s.nPage) / p.span) : std::min(p.track, thickness);
  p.hasThumb = p.track > p.thumb;
  p.range = std::max(1, p.span - static_cast<int>(s.nPage ? s.nPage : 1));
  p.min = s.nMin;
  p.at = p.button + (p.hasThumb ? (p.track - p.thumb) * std::clamp(s.nPos - s.nMin, 0, p.range) / p.range : 0);
  return p;
}

void PaintScrollLook(HWND w, HDC dc, const SCROLLINFO& s, bool vertical) {
  RECT r{};
  GetClientRect(w, &r);
  ParentColours(w, dc, WM_CTLCOLORSCROLLBAR, r, GetSysColor(COLOR_SCROLLBAR));
  Solid(dc, r, GetSysColor(COLOR_SCROLLBAR));
  Parts parts = PartsOf(w, s, vertical);
  int button = parts.button;
  RECT first = vertical ? RECT{0, 0, r.right, button} : RECT{0, 0, button, r.bottom};
  RECT last = vertical ? RECT{0, r.bottom - button, r.right, r.bottom} : RECT{r.right - button, 0, r.right, r.bottom};
  for (RECT b : {first, last}) {
    Solid(dc, b, GetSysColor(COLOR_BTNFACE));
    RECT face = Raised(dc, b);
    bool isFirst = b.left == first.left && b.top == first.top;
    Triangle(dc, face, vertical ? (isFirst ? Arrow::Up : Arrow::Down) : (isFirst ? Arrow::Left : Arrow::Right),
             GetSysColor(COLOR_BTNTEXT));
  }
  if (!parts.hasThumb) return;
  int at = parts.at, thumb = parts.thumb;
  RECT t = vertical ? RECT{0, at, r.right, at + thumb} : RECT{at, 0, at + thumb, r.bottom};
  Solid(dc, t, GetSysColor(COLOR_BTNFACE));
  Raised(dc, t);
}

struct ScrollData : ControlData {
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_ALL, 0, 100, 0, 0, 0};
  // Held by the mouse: the thumb (dragging, grip along it) or an arrow or the track (one step).
  bool dragging = false;
  bool held = false;
  int grip = 0;
  bool Position(ControlPosition& p) const override {
    p = {info.nPos, info.nMin, info.nMax};
    return true;
  }
};

int ClampPos(const SCROLLINFO& s, int pos) {
  int maxPos = s.nMax - (s.nPage ? static_cast<int>(s.nPage) - 1 : 0);
  if (maxPos < s.nMin) maxPos = s.nMin;
  return std::clamp(pos, s.nMin, maxPos);
}

void Apply(SCROLLINFO& s, const SCROLLINFO& in) {
  if (in.fMask & SIF_RANGE) {
    s.nMin = in.nMin;
    s.nMax = in.nMax;
  }
  if (in.fMask & SIF_PAGE) s.nPage = in.nPage;
  if (in.fMask & SIF_POS) s.nPos = in.nPos;
  if (in.fMask & SIF_TRACKPOS) s.nTrackPos = in.nTrackPos;
  s.nPos = ClampPos(s, s.nPos);
}

void Fill(const SCROLLINFO& s, SCROLLINFO* out) {
  UINT mask = out->fMask;
  if (mask & SIF_RANGE) {
    out->nMin = s.nMin;
    out->nMax = s.nMax;
  }
  if (mask & SIF_PAGE) out->nPage = s.nPage;
  if (mask & SIF_POS) out->nPos = s.nPos;
  if (mask & SIF_TRACKPOS) out->nTrackPos = s.nTrackPos;
}

// The SCROLLINFO a bar of a window lives in, under the lock.
SCROLLINFO* BarLocked(HWND window, int bar) {
  Window* w = FindLocked(window);
  if (!w) return nullptr;
  if (bar == SB_CTL) {
    auto d = std::dynamic_pointer_cast<ScrollData>(w->control);
    return d ? &d->info : nullptr;
  }
  if (bar != SB_HORZ && bar != SB_VERT) return nullptr;
  SCROLLINFO& s = w->scroll[bar];
  if (s.cbSize == 0) s = SCROLLINFO{sizeof(SCROLLINFO), SIF_ALL, 0, 100, 0, 0, 0};
  return &s;
}

LRESULT ScrollBarMessage(HWND window, ScrollData* d, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace

namespace {

// The mouse: the arrows step a line, the track a page toward the press, the thumb drags
// (SB_THUMBTRACK while it moves, SB_THUMBPOSITION at the release), SB_ENDSCROLL after each;
// the keys of a focused scroll bar step, page and go to the ends. The parent moves the bar, as
// it does on Windows: the bar tells it what the person asked for.
LRESULT ScrollBarInput(HWND window, ScrollData* d, UINT message, WPARAM wParam, LPARAM lParam) {
  bool vertical = (StyleOf(window) & SBS_VERT) != 0;
  SCROLLINFO info;
  {
    Lock lock(Mutex());
    info = d->info;
  }
  Parts parts = PartsOf(window, info, vertical);
  POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  int along = vertical ? p.y : p.x;
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      if (StyleOf(window) & WS_TABSTOP) SetFocus(window);
      SetCapture(window);
      if (parts.hasThumb && along >= parts.at && along < parts.at + parts.thumb) {
        Lock lock(Mutex());
        d->dragging = true;
        d->grip = along - parts.at;
        d->info.nTrackPos = info.nPos;
        return 0;
      }
      {
        Lock lock(Mutex());
        d->held = true;
      }
      WORD code = along < parts.button                   ? SB_LINEUP
                  : along >= parts.length - parts.button ? SB_LINEDOWN
                  : along < parts.at                     ? SB_PAGEUP
                                                         : SB_PAGEDOWN;
      NotifyScroll(window, vertical, code, info.nPos);
      return 0;
    }
    case WM_MOUSEMOVE: {
      bool dragging;
      int grip;
      {
        Lock lock(Mutex());
        dragging = d->dragging;
        grip = d->grip;
      }
      if (!dragging) return 0;
      int pos = ClampPos(info, parts.PosAt(along - grip));
      if (pos == info.nTrackPos) return 0;
      {
        Lock lock(Mutex());
        d->info.nTrackPos = pos;
      }
      NotifyScroll(window, vertical, SB_THUMBTRACK, pos);
      return 0;
    }
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED: {
      bool dragging, held;
      {
        Lock lock(Mutex());
        dragging = d->dragging;
        held = d->held;
        d->dragging = d->held = false;
      }
      if (!dragging && !held) return 0;
      if (message == WM_LBUTTONUP) ReleaseCapture();
      if (dragging) NotifyScroll(window, vertical, SB_THUMBPOSITION, info.nTrackPos);
      NotifyScroll(window, vertical, SB_ENDSCROLL, info.nPos);
      return 0;
    }
    case WM_KEYDOWN: {
      int code = ScrollCodeOfKey(static_cast<int>(wParam));
      if (code >= 0) NotifyScroll(window, vertical, static_cast<WORD>(code), info.nPos);
      return 0;
    }
    case WM_KEYUP:
      if (ScrollCodeOfKey(static_cast<int>(wParam)) >= 0) NotifyScroll(window, vertical, SB_ENDSCROLL, info.nPos);
      return 0;
    default: return 0;
  }
}

}  // namespace

LRESULT ScrollBarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto d = EnsureData<ScrollData>(window);
  if (!d) return 0;
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED:
    case WM_KEYDOWN:
    case WM_KEYUP: return ScrollBarInput(window, d.get(), message, wParam, lParam);
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    default: break;
  }
  if (message == WM_PAINT) {
    SCROLLINFO info;
    {
      Lock lock(Mutex());
      info = d->info;
    }
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    PaintScrollLook(window, dc, info, (StyleOf(window) & SBS_VERT) != 0);
    EndPaint(window, &ps);
    return 0;
  }
  SCROLLINFO before, after;
  {
    Lock lock(Mutex());
    before = d->info;
  }
  LRESULT r = ScrollBarMessage(window, d.get(), message, wParam, lParam);
  {
    Lock lock(Mutex());
    after = d->info;
  }
  if (std::memcmp(&before, &after, sizeof before) != 0) Invalidate(window, nullptr, true);
  return r;
}

namespace {
LRESULT ScrollBarMessage(HWND window, ScrollData* d, UINT message, WPARAM wParam, LPARAM lParam) {
  Lock lock(Mutex());
  SCROLLINFO& s = d->info;
  switch (message) {
    case SBM_SETPOS: {
      int old = s.nPos;
      s.nPos = ClampPos(s, static_cast<int>(wParam));
      return old;
    }
    case SBM_GETPOS: return s.nPos;
    case SBM_SETRANGE:
      s.nMin = static_cast<int>(wParam);
      s.nMax = static_cast<int>(lParam);
      s.nPos = ClampPos(s, s.nPos);
      return s.nPos;
    case SBM_GETRANGE:
      if (wParam) *reinterpret_cast<int*>(wParam) = s.nMin;
      if (lParam) *reinterpret_cast<int*>(lParam) = s.nMax;
      return 0;
    case SBM_SETSCROLLINFO:
      if (lParam) Apply(s, *reinterpret_cast<const SCROLLINFO*>(lParam));
      return s.nPos;
    case SBM_GETSCROLLINFO:
      if (lParam) Fill(s, reinterpret_cast<SCROLLINFO*>(lParam));
      return TRUE;
    default: return DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace

}  // namespace kq::ui::detail

using namespace kq::ui::detail;

// ---- A window's own scroll bars -----------------------------------------------------------------

int SetScrollInfo(HWND window, int bar, const SCROLLINFO* info, BOOL) {
  if (!info) return 0;
  if (bar == SB_CTL)
    return static_cast<int>(SendMessageW(window, SBM_SETSCROLLINFO, TRUE, reinterpret_cast<LPARAM>(info)));
  Lock lock(Mutex());
  SCROLLINFO* s = BarLocked(window, bar);
  if (!s) return 0;
  Apply(*s, *info);
  return s->nPos;
}

BOOL GetScrollInfo(HWND window, int bar, SCROLLINFO* info) {
  if (!info) return FALSE;
  if (bar == SB_CTL) {
    if (!IsWindow(window)) return FALSE;
    SendMessageW(window, SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(info));
    return TRUE;
  }
  Lock lock(Mutex());
  SCROLLINFO* s = BarLocked(window, bar);
  if (!s) return FALSE;
  Fill(*s, info);
  return TRUE;
}

int SetScrollPos(HWND window, int bar, int pos, BOOL redraw) {
  SCROLLINFO old{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, 0, 0};
  GetScrollInfo(window, bar, &old);
  SCROLLINFO s{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, pos, 0};
  SetScrollInfo(window, bar, &s, redraw);
  return old.nPos;
}

int GetScrollPos(HWND window, int bar) {
  SCROLLINFO s{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, 0, 0};
  return GetScrollInfo(window, bar, &s) ? s.nPos : 0;
}

BOOL SetScrollRange(HWND window, int bar, int minPos, int maxPos, BOOL redraw) {
  SCROLLINFO s{sizeof(SCROLLINFO), SIF_RANGE, minPos, maxPos, 0, 0, 0};
  SetScrollInfo(window, bar, &s, redraw);
  return TRUE;
}

BOOL GetScrollRange(HWND window, int bar, int* minPos, int* maxPos) {
  SCROLLINFO s{sizeof(SCROLLINFO), SIF_RANGE, 0, 0, 0, 0, 0};
  if (!GetScrollInfo(window, bar, &s)) return FALSE;
  if (minPos) *minPos = s.nMin;
  if (maxPos) *maxPos = s.nMax;
  return TRUE;
}

BOOL ShowScrollBar(HWND window, int bar, BOOL show) {
  Lock lock(Mutex());
  Window* w = FindOrFail(window);
  if (!w) return FALSE;
  DWORD bits = bar == SB_HORZ   ? WS_HSCROLL
               : bar == SB_VERT ? WS_VSCROLL
               : bar == SB_BOTH ? (WS_HSCROLL | WS_VSCROLL)
                                : 0;
  if (show)
    w->style |= bits;
  else
    w->style &= ~bits;
  return TRUE;
}

BOOL EnableScrollBar(HWND window, UINT, UINT) { return IsWindow(window); }
BOOL ScrollWindow(HWND window, int, int, const RECT*, const RECT*) { return IsWindow(window); }
