// The desktop's events handed to the window system's input path, which queues them for the
// window's own thread; the desktop's clipboard connected to the window system's.
#include "bridge.h"

#include <filesystem>

#include "../input.h"
#include "../ui_internal.h"
#include "platform/host.h"
#include "platform/uichoosers.h"

namespace kq::ui::detail {
namespace {

input::Button ButtonOf(MouseButton b) {
  switch (b) {
    case MouseButton::Right: return input::Button::Right;
    case MouseButton::Middle: return input::Button::Middle;
    default: return input::Button::Left;
  }
}

// Runs on the display thread; every call only queues (the input path never runs window code on
// the caller's thread), so the display thread never waits for a window's thread.
class Bridge final : public DisplayEvents {
 public:
  void MouseMove(HWND window, POINT point) override { input::MouseMove(window, point); }
  void MouseLeave(HWND window) override { input::MouseLeave(window); }
  void MouseButton(HWND window, POINT point, kq::ui::detail::MouseButton button, bool down, int) override {
    // Double clicks are the input path's to tell, by its own time and distance.
    input::MouseButton(window, point, ButtonOf(button), down);
  }
  void MouseWheel(HWND window, POINT point, int notches) override { input::MouseWheel(window, point, notches * 120); }
  void Key(HWND window, int virtualKey, bool down, bool repeat) override {
    input::Key(window, virtualKey, down, repeat);
  }
  void Text(HWND window, std::u16string text) override { input::Text(window, text); }
  // The input method shows its own composition until it commits it as text.
  void Composition(HWND, std::u16string, int) override {}
  void Focus(HWND window, bool gained) override {
    input::Activate(window, gained);
    if (!gained) return;
    // An input method places its candidates at the caret of the focused edit.
    RECT caret{};
    if (Display* d = CurrentDisplay(); d && input::CaretRect(window, &caret)) d->TextInput(window, true, caret);
  }
  void Moved(HWND window, POINT topLeft) override { input::Moved(window, topLeft); }
  void Resized(HWND window, SIZE size) override {
    if (DWORD thread = ThreadOf(window))
      RunOn(
          thread,
          [window, size] {
            SetWindowPos(window, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
          },
          false);
  }
  // The close box, the desktop's close command and Alt+F4 of the window manager: the window's
  // procedure decides (DefWindowProc closes it; a wizard asks first).
  void CloseAsked(HWND window) override { input::Close(window); }
  void SystemMenuAsked(HWND window) override { input::SystemMenu(window); }
  void Minimized(HWND window) override { input::Minimized(window, true); }
  void Restored(HWND window) override { input::Minimized(window, false); }
  // Files dropped from the desktop reach the window under the pointer that accepts files, or the
  // nearest one above it that does (a wizard's page inside its sheet), as WM_DROPFILES, as the
  // test driver's drops do: those below the host root by their names there, any other by its
  // name on the file-system drive, named by the user who dropped it.
  void FilesDropped(HWND window, std::vector<std::string> paths, POINT point) override {
    HWND at = window;
    for (HWND child = ChildWindowFromPoint(at, point); child && child != at; child = ChildWindowFromPoint(at, point)) {
      MapWindowPoints(at, child, &point, 1);
      at = child;
    }
    while (at && !(GetWindowLongW(at, GWL_EXSTYLE) & WS_EX_ACCEPTFILES)) {
      HWND parent = at == window ? nullptr : GetParent(at);
      if (parent) MapWindowPoints(at, parent, &point, 1);
      at = parent;
    }
    if (!at) return;
    std::vector<std::u16string> names;
    for (const std::string& p : paths) {
      std::error_code ec;
      const std::filesystem::path file = std::filesystem::weakly_canonical(p, ec);
      if (ec || !file.is_absolute()) continue;
      names.push_back(kq::host::WindowsPathOf(file));
      kq::host::UserNamed(names.back());
    }
    if (names.empty()) return;
    HDROP drop = MakeDrop(names, point);
    if (!PostMessageW(at, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0)) DragFinish(drop);
  }
};

// The desktop's clipboard for the window system's cut, copy and paste.
class DesktopClipboard final : public input::Clipboard {
 public:
  explicit DesktopClipboard(Display& display) : display_(display) {}
  bool GetText(std::u16string& text) override {
    auto got = display_.ClipboardText();
    if (!got) return false;
    text = std::move(*got);
    return true;
  }
  void SetText(const std::u16string& text) override { display_.SetClipboardText(text); }

 private:
  Display& display_;
};

}  // namespace

DisplayEvents& DesktopBridge() {
  static auto* bridge = new Bridge;  // lives as long as the display thread that calls it
  return *bridge;
}

void ConnectDesktopClipboard(Display& display) { input::SetClipboard(std::make_shared<DesktopClipboard>(display)); }

}  // namespace kq::ui::detail
