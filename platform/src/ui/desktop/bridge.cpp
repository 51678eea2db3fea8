// The desktop's events turned into the window system's messages, on the window's own thread.
#include "bridge.h"

#include "../ui_internal.h"

namespace kq::ui::detail {
namespace {

// Runs body on the window's thread without waiting for it (the display thread never waits for
// a window's thread, which may itself be waiting for the display).
void OnWindowThread(HWND window, std::function<void()> body) {
  if (DWORD thread = ThreadOf(window)) RunOn(thread, std::move(body), false);
}

class Bridge final : public DisplayEvents {
 public:
  void MouseMove(HWND, POINT) override {}
  void MouseLeave(HWND) override {}
  void MouseButton(HWND, POINT, kq::ui::detail::MouseButton, bool, int) override {}
  void MouseWheel(HWND, POINT, int) override {}
  void Key(HWND, int, bool, bool) override {}
  void Text(HWND, std::u16string) override {}
  void Composition(HWND, std::u16string, int) override {}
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
};

}  // namespace

DisplayEvents& DesktopBridge() {
  static auto* bridge = new Bridge;  // lives as long as the display thread that calls it
  return *bridge;
}

}  // namespace kq::ui::detail
