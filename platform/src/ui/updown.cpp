// Up-down controls: a click on an arrow (or Up and Down in a buddy that takes UDS_ARROWKEYS) steps
// the position, tells the parent and sets a buddy's number.
#include <algorithm>
#include <string>

#include "control.h"
#include "looks.h"

namespace kq::ui::detail {
namespace {

// The client area is halved with integer division and the second arrow takes the odd pixel: at
// height 21 the first covers rows 0 to 9 and the second rows 10 to 20. UpDownInput splits at the
// same point, so a change here must be made there too, or clicks stop matching the picture.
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

// Low may be greater than high, so code that needs an ordered pair sorts the two first. Fields are
// read and written under Mutex().
struct UpDownData : ControlData {
  int low = 100, high = 0, pos = 0;  // Windows' default range runs backwards
  HWND buddy = nullptr;
  bool held = false;  // an arrow is pressed: the control has the capture until the release
  bool Position(ControlPosition& p) const override {
    p = {pos, low, high};
    return true;
  }
};

// The keys of a buddy that the up-down steps with: Up and Down.
LRESULT BuddyKeys(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR updown) {
  // Only the key press is taken. Returning 0 without calling DefSubclassProc keeps the buddy from
  // also acting on the key, such as by moving its caret.
  if (message == WM_KEYDOWN && (wParam == VK_UP || wParam == VK_DOWN)) {
    StepUpDownBy(reinterpret_cast<HWND>(updown), wParam == VK_UP ? 1 : -1);
    return 0;
  }
  return DefSubclassProc(window, message, wParam, lParam);
}

// The lock is held just for the moments that touch the data, because StepUpDownBy and SendMessageW
// run other window procedures.
LRESULT UpDownInput(HWND window, UpDownData* d, UINT message, LPARAM lParam) {
  POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      RECT r = ClientOf(window);
      bool horizontal = (StyleOf(window) & UDS_HORZ) != 0;
      // The up (or right) arrow steps on, the down (or left) one back.
      bool on = horizontal ? p.x >= r.right / 2 : p.y < r.bottom / 2;
      SetCapture(window);
      {
        Lock lock(Mutex());
        d->held = true;
      }
      StepUpDownBy(window, on ? 1 : -1);
      return 0;
    }
    // A press ends either with the button release or with loss of the capture, and both must tell
    // the parent exactly once.
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED: {
      bool held;
      {
        Lock lock(Mutex());
        held = d->held;
        // Cleared before ReleaseCapture, which itself causes WM_CAPTURECHANGED: that nested
        // message finds held false and returns, so SB_ENDSCROLL isn't sent twice.
        d->held = false;
      }
      if (!held) return 0;
      if (message == WM_LBUTTONUP) ReleaseCapture();
      int pos;
      {
        Lock lock(Mutex());
        pos = d->pos;
      }
      UINT scroll = (StyleOf(window) & UDS_HORZ) ? WM_HSCROLL : WM_VSCROLL;
      SendMessageW(ParentOf(window), scroll, MAKEWPARAM(SB_ENDSCROLL, static_cast<WORD>(pos)),
                   reinterpret_cast<LPARAM>(window));
      return 0;
    }
    default: return 0;
  }
}

}  // namespace

// Works purely through messages to the control, so it must be called without the lock held. The
// parent is told last, when position and buddy text are already new, and it is told even if the
// position didn't change.
void StepUpDownBy(HWND updown, int steps) {
  int lo = 0, hi = 0;
  SendMessageW(updown, UDM_GETRANGE32, reinterpret_cast<WPARAM>(&lo), reinterpret_cast<LPARAM>(&hi));
  int pos = static_cast<int>(SendMessageW(updown, UDM_GETPOS32, 0, 0));
  int a = std::min(lo, hi), b = std::max(lo, hi);
  // A positive step moves towards high. With the default range of 100 to 0, Up gives pos - 1 and
  // Down pos + 1.
  int next = pos + (lo <= hi ? steps : -steps);
  if (StyleOf(updown) & UDS_WRAP) {
    int span = b - a + 1;
    // The second addition of span handles the negative remainder C++ gives. In a range of 0 to 10,
    // span is 11: 11 wraps to 0, and -1 gives -1 + 11 = 10.
    next = a + ((next - a) % span + span) % span;
  } else {
    next = std::clamp(next, a, b);
  }
  SendMessageW(updown, UDM_SETPOS32, 0, next);
  if (StyleOf(updown) & UDS_SETBUDDYINT)
    if (auto buddy = reinterpret_cast<HWND>(SendMessageW(updown, UDM_GETBUDDY, 0, 0))) {
      std::string s = std::to_string(next);
      // to_string yields only ASCII digits and a minus sign, so widening char by char is enough.
      std::u16string w(s.begin(), s.end());
      SetWindowTextW(buddy, w.c_str());
    }
  UINT message = (StyleOf(updown) & UDS_HORZ) ? WM_HSCROLL : WM_VSCROLL;
  // The message carries just the low 16 bits of the position: 70000 arrives as 4464. UDM_GETPOS32
  // gives the full value.
  SendMessageW(GetParent(updown), message, MAKEWPARAM(SB_THUMBPOSITION, static_cast<WORD>(next)),
               reinterpret_cast<LPARAM>(updown));
}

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
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED: return UpDownInput(window, d.get(), message, lParam);
    // Handled ahead of the common lock below, so that the subclass calls run unlocked. Arrow keys
    // are hooked according to the style at this moment.
    case UDM_SETBUDDY: {
      HWND old;
      {
        Lock lock(Mutex());
        old = d->buddy;
        d->buddy = reinterpret_cast<HWND>(wParam);
      }
      if (StyleOf(window) & UDS_ARROWKEYS) {
        if (old) RemoveWindowSubclass(old, BuddyKeys, 0);
        if (wParam)
          SetWindowSubclass(reinterpret_cast<HWND>(wParam), BuddyKeys, 0, reinterpret_cast<DWORD_PTR>(window));
      }
      return reinterpret_cast<LRESULT>(old);
    }
    default: break;
  }
  Lock lock(Mutex());
  // std::clamp needs its lower bound first, hence min and max for a range that may run backwards.
  auto clamp = [&](int v) { return std::clamp(v, std::min(d->low, d->high), std::max(d->low, d->high)); };
  switch (message) {
    case UDM_SETRANGE:
      // The low word holds high and the high word holds low, both signed: 0xFFFF means -1.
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
    case UDM_GETBUDDY: return reinterpret_cast<LRESULT>(d->buddy);
    default: return DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace kq::ui::detail
