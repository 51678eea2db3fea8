// The window manager's changes of top-level windows passed on to the display, and the pictures
// of what their threads painted.
#include "hooks.h"

#include <algorithm>
#include <map>
#include <set>

#include "../frame.h"
#include "../ui_internal.h"
#include "bridge.h"
#include "compose.h"
#include "display.h"
#include "platform/kernel.h"
#include "platform/uigdi.h"

namespace kq::ui::detail {
namespace {

// The top-level windows drawn in since their thread last presented, by thread; under Mutex().
std::map<DWORD, std::set<HWND>>& DrawnLocked() {
  static auto* drawn = new std::map<DWORD, std::set<HWND>>;
  return *drawn;
}

// The display when the windows are for the desktop and it is there, else null.
Display* Desktop() {
  if (ShowingMode() == Showing::Headless) return nullptr;
  return CurrentDisplay();
}

// The top-level window of a window (itself for one), or null.
HWND TopLevelLocked(HWND window) {
  Window* w = FindLocked(window);
  while (w && (w->style & WS_CHILD)) w = FindLocked(w->parent);
  return w ? w->handle : nullptr;
}

WindowKind KindOf(const Window& w) {
  if ((w.style & WS_CAPTION) == WS_CAPTION) return WindowKind::Framed;
  if (EqualNoCase(w.className, u"tooltips_class32") || (w.exStyle & WS_EX_TOOLWINDOW && w.exStyle & WS_EX_TOPMOST))
    return WindowKind::Tooltip;
  return WindowKind::Popup;
}

// What the desktop needs to know of a top-level window; false for a child window.
bool DescribeLocked(HWND window, TopLevel& out) {
  Window* w = FindLocked(window);
  if (!w || (w->style & WS_CHILD)) return false;
  out.window = window;
  out.owner = w->owner;
  out.kind = KindOf(*w);
  out.place = w->rect;
  out.caption = w->text;
  Window* owner = FindLocked(w->owner);
  out.modal = owner && (owner->style & WS_DISABLED);
  out.dialog = owner != nullptr || (w->dialog && !(w->style & WS_THICKFRAME) && !(w->exStyle & WS_EX_APPWINDOW));
  out.sizable = (w->style & WS_THICKFRAME) != 0;
  out.minimizeBox = (w->style & WS_MINIMIZEBOX) && (w->style & WS_SYSMENU);
  out.maximizeBox = (w->style & WS_MAXIMIZEBOX) && (w->style & WS_SYSMENU);
  return true;
}

bool IsTopLevel(HWND window) {
  Lock lock(Mutex());
  Window* w = FindLocked(window);
  return w && !(w->style & WS_CHILD);
}

// The window's icon as a picture: the small one when set (captions show small icons), else the
// big one; null when it has none.
std::shared_ptr<const Frame> IconPicture(HWND window) {
  HICON icon = nullptr;
  {
    Lock lock(Mutex());
    Window* w = FindLocked(window);
    if (!w) return nullptr;
    icon = w->iconBig ? w->iconBig : w->iconSmall;
  }
  if (!icon) return nullptr;
  constexpr int kSize = 32;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = kSize;
  info.bmiHeader.biHeight = -kSize;  // rows from the top
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap || !bits) return nullptr;
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap);
  // A fresh section is all alpha 0; the icon's drawn pixels are opaque, its transparent ones stay.
  DrawIconEx(dc, 0, 0, icon, kSize, kSize, 0, nullptr, DI_NORMAL);
  auto frame = std::make_shared<Frame>();
  frame->width = frame->height = kSize;
  const auto* words = static_cast<const std::uint32_t*>(bits);
  frame->pixels.assign(words, words + static_cast<std::size_t>(kSize) * kSize);
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(bitmap);
  return frame;
}

CursorShape ShapeOf(HCURSOR cursor) {
  struct Row {
    LPCWSTR id;
    CursorShape shape;
  };
  static const Row kRows[] = {{IDC_IBEAM, CursorShape::IBeam},
                              {IDC_WAIT, CursorShape::Wait},
                              {IDC_HAND, CursorShape::Hand},
                              {IDC_APPSTARTING, CursorShape::AppStarting}};
  if (!cursor) return CursorShape::None;
  for (const Row& r : kRows)
    if (LoadCursorW(nullptr, r.id) == cursor) return r.shape;
  return CursorShape::Arrow;  // the arrow, and cursors of the package's own resources
}

}  // namespace

bool DesktopAllowsTopLevel() {
  if (ShowingMode() == Showing::Headless || CurrentDisplay()) return true;
  SetLastError(ERROR_ACCESS_DENIED);
  return false;
}

void DesktopShown(HWND window) {
  Display* d = Desktop();
  if (!d) return;
  TopLevel t;
  {
    Lock lock(Mutex());
    if (!DescribeLocked(window, t)) return;
  }
  if (t.kind == WindowKind::Framed && d->DrawsFrames()) {
    const FrameSizes f = FrameOf(window);
    t.frameLeft = f.left;
    t.frameTop = f.top;
    t.frameRight = f.right;
    t.frameBottom = f.bottom;
    if (GetWindowLongW(window, GWL_STYLE) & WS_SYSMENU) {
      t.closeBox = CloseBoxOf(f, t.place.right - t.place.left + f.left + f.right);
      t.iconBox = IconBoxOf(window, f);
    }
  }
  d->Show(t);
  if (auto icon = IconPicture(window)) d->SetIcon(window, std::move(icon));
}

void DesktopHidden(HWND window) {
  if (Display* d = Desktop(); d && IsTopLevel(window)) d->Hide(window);
}

void DesktopDestroyed(HWND window) {
  Display* d = Desktop();
  if (!d) return;
  {
    Lock lock(Mutex());
    for (auto& [thread, windows] : DrawnLocked()) windows.erase(window);
  }
  d->Destroy(window);  // a child window was never on the desktop: nothing happens
}

void DesktopPlaced(HWND window) {
  Display* d = Desktop();
  if (!d) return;
  RECT place;
  {
    Lock lock(Mutex());
    Window* w = FindLocked(window);
    if (!w || (w->style & WS_CHILD)) return;
    place = w->rect;
  }
  d->Move(window, place);
}

void DesktopCaptionChanged(HWND window) {
  Display* d = Desktop();
  if (!d) return;
  std::u16string caption;
  {
    Lock lock(Mutex());
    Window* w = FindLocked(window);
    if (!w || (w->style & WS_CHILD)) return;
    caption = w->text;
  }
  d->SetCaption(window, std::move(caption));
  // A caption the window system draws itself shows the new text.
  if (d->DrawsFrames()) DesktopDrawn(window);
}

void DesktopIconChanged(HWND window) {
  if (Display* d = Desktop(); d && IsTopLevel(window)) d->SetIcon(window, IconPicture(window));
}

void DesktopMinimized(HWND window, bool minimized) {
  Display* d = Desktop();
  if (!d || !IsTopLevel(window)) return;
  if (minimized)
    d->Minimize(window);
  else
    d->Restore(window);
}

void DesktopActivated(HWND window) {
  if (Display* d = Desktop(); d && IsTopLevel(window)) d->Activate(window);
}

void DesktopDrawn(HWND window) {
  if (ShowingMode() == Showing::Headless) return;
  Lock lock(Mutex());
  HWND top = TopLevelLocked(window);
  Window* w = FindLocked(top);
  if (!w) return;
  DrawnLocked()[w->thread].insert(top);
  // Drawn from another thread: the window's thread wakes to show it.
  if (w->thread != GetCurrentThreadId())
    if (ThreadQueue* q = QueueLocked(w->thread)) Signal(*q);
}

void DesktopPresentDrawn() {
  if (ShowingMode() == Showing::Headless) return;
  std::set<HWND> drawn;
  {
    Lock lock(Mutex());
    auto it = DrawnLocked().find(GetCurrentThreadId());
    if (it == DrawnLocked().end() || it->second.empty()) return;
    drawn.swap(it->second);
  }
  Display* d = Desktop();
  if (!d) return;
  for (HWND top : drawn) {
    RECT client{};
    if (!IsWindowVisible(top) || !GetClientRect(top, &client) || client.right <= 0 || client.bottom <= 0) continue;
    auto frame = std::make_shared<Frame>();
    frame->width = client.right;
    frame->height = client.bottom;
    // What nothing painted shows as the dialog background would.
    frame->pixels.assign(static_cast<std::size_t>(frame->width) * frame->height, 0xFFFFFFFFu);
    ComposeWindow(top, frame->pixels.data(), frame->width, frame->height);
    if (d->DrawsFrames() && (GetWindowLongW(top, GWL_STYLE) & WS_CAPTION) == WS_CAPTION) {
      // No window manager draws the frame: the window system's frame and caption round it.
      const FrameSizes f = FrameOf(top);
      frame->pixels = Framed(top, f, frame->pixels.data(), frame->width, frame->height);
      frame->width += f.left + f.right;
      frame->height += f.top + f.bottom;
    }
    d->Present(top, std::move(frame));
  }
}

bool DesktopScreenSize(SIZE* size) {
  Display* d = Desktop();
  if (!d) return false;
  *size = d->ScreenSize();
  return true;
}

void DesktopCursorSet(HCURSOR cursor) {
  if (Display* d = Desktop()) d->SetCursor(ShapeOf(cursor));
}

}  // namespace kq::ui::detail
