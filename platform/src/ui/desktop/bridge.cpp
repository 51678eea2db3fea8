// The desktop's events turned into the window system's messages, on the window's own thread.
#include "bridge.h"

#include <set>

#include "../ui_internal.h"

namespace kq::ui::detail {
namespace {

// Runs body on the window's thread without waiting for it (the display thread never waits for
// a window's thread, which may itself be waiting for the display).
void OnWindowThread(HWND window, std::function<void()> body) {
  if (DWORD thread = ThreadOf(window)) RunOn(thread, std::move(body), false);
}

// Mouse button flags of wParam (MK_*), as the window system's mouse messages carry them.
constexpr UINT kWmMButtonDown = 0x0207;  // the middle button, which the header leaves out
constexpr WPARAM kMkLeft = 0x0001, kMkRight = 0x0002, kMkShift = 0x0004, kMkControl = 0x0008, kMkMiddle = 0x0010;

// The deepest shown child under a point of the window (client coordinates), with the point in
// its own client coordinates; static texts and group boxes let the mouse through to what is
// under them. Under Mutex().
HWND DeepestAtLocked(HWND window, POINT& point) {
  Window* w = FindLocked(window);
  while (w) {
    Window* hit = nullptr;
    for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) {
      Window* c = FindLocked(*it);
      if (!c || !(c->style & WS_VISIBLE)) continue;
      if (point.x < c->rect.left || point.y < c->rect.top || point.x >= c->rect.right || point.y >= c->rect.bottom)
        continue;
      const bool transparent = EqualNoCase(c->className, u"Static") ||
                               (EqualNoCase(c->className, u"Button") && (c->style & 0xF) == BS_GROUPBOX);
      if (transparent) continue;
      hit = c;
      break;
    }
    if (!hit) return w->handle;
    point.x -= hit->rect.left;
    point.y -= hit->rect.top;
    w = hit;
  }
  return nullptr;
}

// The desktop's input delivered to the window system's queues: the mouse to the window it is
// over (or the one that captured it), keys and text to the window with the keyboard focus of
// the top-level window's thread. Runs on the display thread; only posts.
class Bridge final : public DisplayEvents {
 public:
  void MouseMove(HWND window, POINT point) override { Mouse(window, point, WM_MOUSEMOVE); }
  void MouseLeave(HWND) override {}
  void MouseButton(HWND window, POINT point, kq::ui::detail::MouseButton button, bool down, int clicks) override {
    WPARAM bit = button == MouseButton::Left ? kMkLeft : button == MouseButton::Right ? kMkRight : kMkMiddle;
    buttons_ = down ? (buttons_ | bit) : (buttons_ & ~bit);
    const UINT first = button == MouseButton::Left    ? WM_LBUTTONDOWN
                       : button == MouseButton::Right ? WM_RBUTTONDOWN
                                                      : kWmMButtonDown;
    // Down, up and double-click follow each other in the message numbers of each button.
    Mouse(window, point, down ? (clicks == 2 ? first + 2 : first) : first + 1);
  }
  void MouseWheel(HWND window, POINT point, int notches) override {
    HWND target = KeyTarget(window);
    if (!target) return;
    POINT screen = point;
    ClientToScreen(window, &screen);
    PostMessageW(target, WM_MOUSEWHEEL, MAKEWPARAM(static_cast<WORD>(Flags()), static_cast<WORD>(notches * 120)),
                 MAKELPARAM(static_cast<WORD>(screen.x), static_cast<WORD>(screen.y)));
  }
  void Key(HWND window, int vk, bool down, bool repeat) override {
    if (vk == VK_SHIFT || vk == VK_CONTROL || vk == VK_MENU) {
      if (down)
        held_.insert(vk);
      else
        held_.erase(vk);
      SetKeysHeld(std::vector<int>(held_.begin(), held_.end()));
    }
    HWND target = KeyTarget(window);
    if (!target) return;
    const bool alt = held_.count(VK_MENU) && !held_.count(VK_CONTROL);
    const UINT message = down ? (alt ? WM_SYSKEYDOWN : WM_KEYDOWN) : (alt ? WM_SYSKEYUP : WM_KEYUP);
    LPARAM flags = 1;                        // one repeat
    if (repeat || !down) flags |= 1L << 30;  // the key was down before
    if (!down) flags |= 1L << 31;            // released
    if (alt) flags |= 1L << 29;              // with Alt
    PostMessageW(target, message, static_cast<WPARAM>(vk), flags);
    // The characters of keys that type no text: Backspace, Tab, Enter, Escape and Ctrl+letter.
    if (!down || alt) return;
    WPARAM ch = 0;
    if (vk == VK_BACK || vk == VK_TAB || vk == VK_RETURN || vk == VK_ESCAPE) ch = static_cast<WPARAM>(vk);
    if (held_.count(VK_CONTROL) && vk >= 'A' && vk <= 'Z') ch = static_cast<WPARAM>(vk - 'A' + 1);
    if (ch) PostMessageW(target, WM_CHAR, ch, flags);
  }
  void Text(HWND window, std::u16string text) override {
    HWND target = KeyTarget(window);
    if (!target) return;
    for (char16_t unit : text) PostMessageW(target, WM_CHAR, static_cast<WPARAM>(unit), 1);
  }
  void Composition(HWND, std::u16string, int) override {}  // the input method shows its own
  void Focus(HWND, bool) override {}

  void Moved(HWND window, POINT topLeft) override {
    OnWindowThread(window, [window, topLeft] {
      SetWindowPos(window, nullptr, topLeft.x, topLeft.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    });
  }
  void Resized(HWND window, SIZE size) override {
    OnWindowThread(window, [window, size] {
      SetWindowPos(window, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    });
  }
  // The close box, the desktop's close command and Alt+F4 of the window manager: the window's
  // procedure decides (DefWindowProc closes it; a wizard asks first).
  void CloseAsked(HWND window) override { PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0); }
  void Minimized(HWND window) override { PostMessageW(window, WM_SYSCOMMAND, SC_MINIMIZE, 0); }
  void Restored(HWND window) override { PostMessageW(window, WM_SYSCOMMAND, SC_RESTORE, 0); }

 private:
  WPARAM Flags() const {
    WPARAM f = buttons_;
    if (held_.count(VK_SHIFT)) f |= kMkShift;
    if (held_.count(VK_CONTROL)) f |= kMkControl;
    return f;
  }

  // A mouse message for the window under the point, or for the window that captured the mouse.
  void Mouse(HWND window, POINT point, UINT message) {
    HWND target = nullptr;
    {
      Lock lock(Mutex());
      Window* top = FindLocked(window);
      if (!top || (top->style & WS_DISABLED)) return;  // a disabled window takes no input
      ThreadQueue* q = QueueLocked(top->thread);
      if (q && q->capture && FindLocked(q->capture)) {
        target = q->capture;
        POINT origin = ScreenOriginLocked(target);
        POINT topOrigin = ScreenOriginLocked(window);
        point.x += topOrigin.x - origin.x;
        point.y += topOrigin.y - origin.y;
      } else {
        target = DeepestAtLocked(window, point);
      }
    }
    if (!target) return;
    PostMessageW(target, message, Flags(), MAKELPARAM(static_cast<WORD>(point.x), static_cast<WORD>(point.y)));
  }

  // The window that takes the keys of a top-level window: the focus of its thread when it lies
  // in that window, else the window itself; null when it is disabled.
  HWND KeyTarget(HWND window) {
    Lock lock(Mutex());
    Window* top = FindLocked(window);
    if (!top || (top->style & WS_DISABLED)) return nullptr;
    ThreadQueue* q = QueueLocked(top->thread);
    HWND focus = q ? q->focus : nullptr;
    if (focus && FindLocked(focus) && (focus == window || IsChild(window, focus))) return focus;
    return window;
  }

  WPARAM buttons_ = 0;  // the display thread's own
  std::set<int> held_;  // Shift, Ctrl and Alt held, likewise
};

}  // namespace

DisplayEvents& DesktopBridge() {
  static auto* bridge = new Bridge;  // lives as long as the display thread that calls it
  return *bridge;
}

}  // namespace kq::ui::detail
