// Scroll bar controls, and a window's own scroll bars.
#include <algorithm>
#include <cstring>

#include "control.h"
#include "desktop/hooks.h"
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

// The parts of a bar that fills r (at the origin).
Parts PartsIn(RECT r, const SCROLLINFO& s, bool vertical) {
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

Parts PartsOf(HWND w, const SCROLLINFO& s, bool vertical) {
  RECT r{};
  GetClientRect(w, &r);
  return PartsIn(r, s, vertical);
}

// A bar's face in r (at the origin): the arrow buttons, the track and the thumb.
void PaintBar(HDC dc, RECT r, const SCROLLINFO& s, bool vertical) {
  Solid(dc, r, GetSysColor(COLOR_SCROLLBAR));
  Parts parts = PartsIn(r, s, vertical);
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

void PaintScrollLook(HWND w, HDC dc, const SCROLLINFO& s, bool vertical) {
  RECT r{};
  GetClientRect(w, &r);
  ParentColours(w, dc, WM_CTLCOLORSCROLLBAR, r, GetSysColor(COLOR_SCROLLBAR));
  PaintBar(dc, r, s, vertical);
}

struct ScrollData : ControlData {
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_ALL, 0, 100, 0, 0, 0};
  ThumbHold hold;     // the thumb dragged, or an arrow or the track pressed
  WORD heldCode = 0;  // the step an arrow or the track held repeats
  int pointerAt = 0;  // where the pointer is now, along the bar
  bool Position(ControlPosition& p) const override {
    p = {info.nPos, info.nMin, info.nMax};
    return true;
  }
};

// An arrow or the track held down steps again after a moment, then again and again, as long as
// the pointer stays on the part pressed (the track: until the thumb reaches the pointer).
constexpr UINT kRepeatFirstMs = 300;
constexpr UINT kRepeatNextMs = 50;
constexpr UINT_PTR kRepeatTimer = 0x5B01;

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

// Whether the pointer, at `along` on the bar, is still on the part whose step `code` is: the
// arrow pressed, or the track beyond the thumb toward the press.
bool StillOnPart(const Parts& parts, WORD code, int along) {
  switch (code) {
    case SB_LINEUP: return along >= 0 && along < parts.button;
    case SB_LINEDOWN: return along >= parts.length - parts.button && along < parts.length;
    case SB_PAGEUP: return along >= parts.button && along < parts.at;
    case SB_PAGEDOWN: return along >= parts.at + parts.thumb && along < parts.length - parts.button;
    default: return false;
  }
}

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
        d->hold.dragging = true;
        d->hold.grip = along - parts.at;
        d->info.nTrackPos = info.nPos;
        return 0;
      }
      {
        Lock lock(Mutex());
        d->hold.held = true;
      }
      WORD code = along < parts.button                   ? SB_LINEUP
                  : along >= parts.length - parts.button ? SB_LINEDOWN
                  : along < parts.at                     ? SB_PAGEUP
                                                         : SB_PAGEDOWN;
      {
        Lock lock(Mutex());
        d->heldCode = code;
        d->pointerAt = along;
      }
      NotifyScroll(window, vertical, code, info.nPos);
      SetTimer(window, kRepeatTimer, kRepeatFirstMs, nullptr);
      return 0;
    }
    case WM_TIMER: {
      if (wParam != kRepeatTimer) return 0;
      WORD code;
      int at;
      {
        Lock lock(Mutex());
        code = d->hold.held ? d->heldCode : 0;
        at = d->pointerAt;
      }
      if (!code) {
        KillTimer(window, kRepeatTimer);
        return 0;
      }
      if (StillOnPart(parts, code, at)) NotifyScroll(window, vertical, code, info.nPos);
      SetTimer(window, kRepeatTimer, kRepeatNextMs, nullptr);
      return 0;
    }
    case WM_MOUSEMOVE: {
      bool dragging;
      int grip;
      {
        Lock lock(Mutex());
        dragging = d->hold.dragging;
        grip = d->hold.grip;
        d->pointerAt = along;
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
    case WM_CAPTURECHANGED:
      KillTimer(window, kRepeatTimer);
      EndHold(window, d->hold, message, vertical, info.nTrackPos, info.nPos);
      return 0;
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
    case WM_KEYUP:
    case WM_TIMER: return ScrollBarInput(window, d.get(), message, wParam, lParam);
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

int SetScrollInfo(HWND window, int bar, const SCROLLINFO* info, BOOL redraw) {
  if (!info) return 0;
  if (bar == SB_CTL)
    return static_cast<int>(SendMessageW(window, SBM_SETSCROLLINFO, TRUE, reinterpret_cast<LPARAM>(info)));
  int pos;
  {
    Lock lock(Mutex());
    SCROLLINFO* s = BarLocked(window, bar);
    if (!s) return 0;
    Apply(*s, *info);
    pos = s->nPos;
  }
  // A bar the window system draws shows its new state in the window's next picture.
  if (redraw) DesktopDrawn(window);
  return pos;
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
  DesktopDrawn(window);
  return TRUE;
}

BOOL EnableScrollBar(HWND window, UINT, UINT) { return IsWindow(window); }

// The contents move as a whole: with no rectangle named the children move with them, and the
// window is drawn anew where they now are.
BOOL ScrollWindow(HWND window, int dx, int dy, const RECT* rect, const RECT*) {
  std::vector<std::pair<HWND, RECT>> children;
  {
    Lock lock(Mutex());
    Window* w = FindOrFail(window);
    if (!w) return FALSE;
    if (!rect)
      for (HWND c : w->children)
        if (Window* cw = FindLocked(c)) children.emplace_back(c, cw->rect);
  }
  for (const auto& [child, r] : children)
    SetWindowPos(child, nullptr, r.left + dx, r.top + dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  Invalidate(window, nullptr, true, true);
  return TRUE;
}

// ---- The window system's own drawing and working of them ---------------------------------------

namespace kq::ui::detail {

std::vector<OwnBar> OwnBarsLocked(const Window& w) {
  std::vector<OwnBar> bars;
  // Standard controls draw and work their own; the others get the window system's.
  if (w.control) return bars;
  const bool vertical = (w.style & WS_VSCROLL) && w.scroll[SB_VERT].cbSize;
  const bool horizontal = (w.style & WS_HSCROLL) && w.scroll[SB_HORZ].cbSize;
  const LONG width = w.rect.right - w.rect.left, height = w.rect.bottom - w.rect.top;
  const LONG thick = GetSystemMetrics(SM_CXVSCROLL);
  if (vertical && width > thick)
    bars.push_back({SB_VERT, RECT{width - thick, 0, width, height - (horizontal ? thick : 0)}, w.scroll[SB_VERT]});
  if (horizontal && height > thick)
    bars.push_back({SB_HORZ, RECT{0, height - thick, width - (vertical ? thick : 0), height}, w.scroll[SB_HORZ]});
  return bars;
}

LRESULT OwnBarHit(HWND window, POINT client) {
  Lock lock(Mutex());
  Window* w = FindLocked(window);
  if (!w) return HTCLIENT;
  for (const OwnBar& b : OwnBarsLocked(*w))
    if (PtInRect(&b.place, client)) return b.bar == SB_VERT ? HTVSCROLL : HTHSCROLL;
  return HTCLIENT;
}

// As on Windows, the press holds the mouse in a loop of its own until the release: an arrow
// steps a line and the track a page toward the press (SB_ENDSCROLL after), the thumb drags
// (SB_THUMBTRACK while it moves, SB_THUMBPOSITION and SB_ENDSCROLL at the release). The window
// moves the bar itself, as the messages tell it; what else comes meanwhile is dispatched.
void TrackOwnBar(HWND window, LRESULT hit, POINT client) {
  const int which = hit == HTVSCROLL ? SB_VERT : SB_HORZ;
  const bool vertical = which == SB_VERT;
  OwnBar bar{};
  {
    Lock lock(Mutex());
    Window* w = FindLocked(window);
    if (!w) return;
    const auto bars = OwnBarsLocked(*w);
    auto it = std::find_if(bars.begin(), bars.end(), [&](const OwnBar& b) { return b.bar == which; });
    if (it == bars.end()) return;
    bar = *it;
  }
  const RECT local{0, 0, bar.place.right - bar.place.left, bar.place.bottom - bar.place.top};
  const Parts parts = PartsIn(local, bar.info, vertical);
  auto along = [&](POINT p) { return vertical ? p.y - bar.place.top : p.x - bar.place.left; };
  const UINT message = vertical ? WM_VSCROLL : WM_HSCROLL;
  auto notify = [&](WORD code, int pos) { SendMessageW(window, message, MAKEWPARAM(code, static_cast<WORD>(pos)), 0); };
  const int pressed = along(client);
  const bool dragging = parts.hasThumb && pressed >= parts.at && pressed < parts.at + parts.thumb;
  const int grip = pressed - parts.at;
  int track = bar.info.nPos;
  WORD code = 0;
  UINT_PTR repeat = 0;
  int pointer = pressed;
  if (!dragging) {
    code = pressed < parts.button                   ? SB_LINEUP
           : pressed >= parts.length - parts.button ? SB_LINEDOWN
           : pressed < parts.at                     ? SB_PAGEUP
                                                    : SB_PAGEDOWN;
    notify(code, bar.info.nPos);
    repeat = SetTimer(nullptr, 0, kRepeatFirstMs, nullptr);
  }
  SetCapture(window);
  MSG m;
  while (GetCapture() == window) {
    if (!GetMessageW(&m, nullptr, 0, 0)) {
      PostQuitMessage(static_cast<int>(m.wParam));
      break;
    }
    if (m.message == WM_LBUTTONUP) break;
    if (m.message == WM_TIMER && !m.hwnd && repeat && m.wParam == repeat) {
      // The part as it stands now: the thumb moved with each step.
      SCROLLINFO now = bar.info;
      {
        Lock lock(Mutex());
        if (Window* w = FindLocked(window)) now = w->scroll[which];
      }
      if (StillOnPart(PartsIn(local, now, vertical), code, pointer)) notify(code, now.nPos);
      KillTimer(nullptr, repeat);
      repeat = SetTimer(nullptr, 0, kRepeatNextMs, nullptr);
      continue;
    }
    if (m.message == WM_MOUSEMOVE && m.hwnd == window)
      pointer = along(POINT{GET_X_LPARAM(m.lParam), GET_Y_LPARAM(m.lParam)});
    if (m.message == WM_MOUSEMOVE && m.hwnd == window && dragging) {
      const POINT p{GET_X_LPARAM(m.lParam), GET_Y_LPARAM(m.lParam)};
      const int pos = ClampPos(bar.info, parts.PosAt(along(p) - grip));
      if (pos != track) {
        track = pos;
        {
          Lock lock(Mutex());
          if (Window* w = FindLocked(window)) w->scroll[which].nTrackPos = pos;
        }
        notify(SB_THUMBTRACK, pos);
      }
      continue;
    }
    if (m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST) continue;  // the bar holds the mouse
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
  if (repeat) KillTimer(nullptr, repeat);
  if (GetCapture() == window) ReleaseCapture();
  if (!IsWindow(window)) return;
  if (dragging) notify(SB_THUMBPOSITION, track);
  notify(SB_ENDSCROLL, GetScrollPos(window, which));
}

// A notch moves three lines of the window's font, as a desktop's wheel scrolls text, and the
// window hears it as the thumb moved there (SB_THUMBPOSITION, then SB_ENDSCROLL): a window whose
// line is a pixel still moves by a reader's step.
bool WheelOwnBar(HWND window, int delta) {
  SCROLLINFO info{};
  {
    Lock lock(Mutex());
    Window* w = FindLocked(window);
    if (!w) return false;
    const auto bars = OwnBarsLocked(*w);
    auto it = std::find_if(bars.begin(), bars.end(), [](const OwnBar& b) { return b.bar == SB_VERT; });
    if (it == bars.end()) return false;
    info = it->info;
  }
  // Nothing to scroll: the wheel is the parent's.
  if (ClampPos(info, info.nMax) == info.nMin) return false;
  HDC dc = CreateCompatibleDC(nullptr);
  auto font = reinterpret_cast<HGDIOBJ>(SendMessageW(window, WM_GETFONT, 0, 0));
  HGDIOBJ old = SelectObject(dc, font ? font : GetStockObject(DEFAULT_GUI_FONT));
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  SelectObject(dc, old);
  DeleteDC(dc);
  constexpr int kLinesPerNotch = 3;
  const int step = delta * kLinesPerNotch * std::max<int>(1, tm.tmHeight) / WHEEL_DELTA;
  const int pos = ClampPos(info, info.nPos - step);
  if (pos != info.nPos) {
    {
      Lock lock(Mutex());
      if (Window* w = FindLocked(window)) w->scroll[SB_VERT].nTrackPos = pos;
    }
    SendMessageW(window, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, static_cast<WORD>(pos)), 0);
    SendMessageW(window, WM_VSCROLL, MAKEWPARAM(SB_ENDSCROLL, static_cast<WORD>(GetScrollPos(window, SB_VERT))), 0);
  }
  return true;
}

}  // namespace kq::ui::detail
