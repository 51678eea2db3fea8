// The desktop display on SDL2: one thread owns the video subsystem, its windows and its event
// loop. Requests from the window system's threads are queued and the thread is woken by an event
// of its own; what the desktop reports goes to DisplayEvents from this thread.
#include "sdl_display.h"

#include <SDL.h>

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "platform/host.h"
#include "sdl_keys.h"
#include "x11_errors.h"
#include "x11_windows.h"

namespace kq::ui::detail {
namespace {

// One desktop window and what the display thread keeps of it.
struct DesktopWindow {
  SDL_Window* sdl = nullptr;
  TopLevel shape;
  std::shared_ptr<const Frame> frame;  // the last frame presented, shown again when uncovered
  bool shown = false;                  // the window system shows it
  bool mapped = false;                 // it is on the desktop: from its first frame on, so it never shows blank
  bool due = false;                    // a frame is waiting to be drawn
  RECT place{};                        // the place last asked for, so the desktop's echo of it is not reported back
};

// Why SDL's video subsystem cannot start here, before anything is tried: no desktop is named.
std::string NoDesktopNamed() {
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if ((!x || !*x) && (!wayland || !*wayland)) return "neither DISPLAY nor WAYLAND_DISPLAY is set";
  return {};
}

// The video drivers to try, in order: the one the user named for SDL, else the desktops named.
std::vector<std::string> DriversToTry() {
  if (const char* named = std::getenv("SDL_VIDEODRIVER"); named && *named) return {named};
  std::vector<std::string> drivers;
  if (const char* x = std::getenv("DISPLAY"); x && *x) drivers.push_back("x11");
  if (const char* w = std::getenv("WAYLAND_DISPLAY"); w && *w) drivers.push_back("wayland");
  return drivers;
}

std::string DesktopNamed() {
  std::string named;
  if (const char* x = std::getenv("DISPLAY"); x && *x) named = std::string("DISPLAY=") + x;
  if (const char* w = std::getenv("WAYLAND_DISPLAY"); w && *w)
    named += (named.empty() ? "" : " or ") + std::string("WAYLAND_DISPLAY=") + w;
  return named;
}

SDL_Surface* SurfaceOf(const Frame& f) {
  // The frame's pixels are 0xAARRGGBB words: SDL's ARGB8888. SDL copies what it keeps.
  return SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint32_t*>(f.pixels.data()), f.width, f.height, 32,
                                            f.width * 4, SDL_PIXELFORMAT_ARGB8888);
}

class SdlDisplay final : public Display {
 public:
  explicit SdlDisplay(DisplayEvents& events) : events_(events) {}

  // Starts the display thread and waits until it has connected to the desktop or failed.
  bool Start(std::string* reason) {
    std::promise<std::string> started;
    auto result = started.get_future();
    thread_ = std::thread([this, &started] { Run(started); });
    std::string why = result.get();
    if (!why.empty()) {
      thread_.join();
      if (reason) *reason = why;
      return false;
    }
    return true;  // the thread runs until Close, or as long as the process
  }

  void Show(const TopLevel& window) override {
    Queue([this, window] { DoShow(window); });
  }
  void Hide(HWND window) override {
    Queue([this, window] {
      if (auto* w = Find(window); w && w->shown) {
        HandKeyboardToOwner(*w);
        SDL_HideWindow(w->sdl);
        w->shown = w->mapped = false;
      }
    });
  }
  void Destroy(HWND window) override {
    Queue([this, window] { DoDestroy(window); });
  }
  void Move(HWND window, RECT place) override {
    Queue([this, window, place] { DoMove(window, place); });
  }
  void SetCaption(HWND window, std::u16string caption) override {
    Queue([this, window, caption = std::move(caption)] {
      if (auto* w = Find(window)) {
        w->shape.caption = caption;
        SDL_SetWindowTitle(w->sdl, kq::host::WideToUtf8(caption).c_str());
      }
    });
  }
  void SetIcon(HWND window, std::shared_ptr<const Frame> icon) override {
    Queue([this, window, icon = std::move(icon)] {
      auto* w = Find(window);
      if (!w || !icon || icon->width <= 0 || icon->height <= 0) return;
      if (SDL_Surface* s = SurfaceOf(*icon)) {
        SDL_SetWindowIcon(w->sdl, s);
        SDL_FreeSurface(s);
      }
    });
  }
  void Present(HWND window, std::shared_ptr<const Frame> frame) override {
    Queue([this, window, frame = std::move(frame)] {
      if (auto* w = Find(window)) {
        w->frame = frame;
        w->due = true;
      }
    });
  }
  void Activate(HWND window) override {
    Queue([this, window] {
      if (auto* w = Find(window); w && w->mapped) SDL_RaiseWindow(w->sdl);
    });
  }
  void Minimize(HWND window) override {
    Queue([this, window] {
      if (auto* w = Find(window)) SDL_MinimizeWindow(w->sdl);
    });
  }
  void Restore(HWND window) override {
    Queue([this, window] {
      if (auto* w = Find(window)) SDL_RestoreWindow(w->sdl);
    });
  }
  void SetCursor(CursorShape shape) override {
    Queue([this, shape] { DoCursor(shape); });
  }
  void TextInput(HWND window, bool on, RECT caret) override {
    Queue([this, window, on, caret] {
      if (!on) {
        SDL_StopTextInput();
        return;
      }
      SDL_Rect r{caret.left, caret.top, caret.right - caret.left, caret.bottom - caret.top};
      SDL_SetTextInputRect(&r);
      SDL_StartTextInput();
      (void)window;
    });
  }
  void SetClipboardText(std::u16string text) override {
    Queue([text = std::move(text)] { SDL_SetClipboardText(kq::host::WideToUtf8(text).c_str()); });
  }
  std::optional<std::u16string> ClipboardText() override {
    auto answer = std::make_shared<std::promise<std::optional<std::u16string>>>();
    auto result = answer->get_future();
    const bool queued = Queue([answer] {
      std::optional<std::u16string> text;
      if (SDL_HasClipboardText()) {
        char* utf8 = SDL_GetClipboardText();
        if (utf8) {
          text = kq::host::Utf8ToWide(utf8);
          SDL_free(utf8);
        }
      }
      answer->set_value(std::move(text));
    });
    if (!queued) return std::nullopt;
    return result.get();
  }
  void Flush() override {
    auto done = std::make_shared<std::promise<void>>();
    auto result = done->get_future();
    if (!Queue([this, done] {
          DrawDue();
          done->set_value();
        }))
      return;
    result.wait();
  }
  SIZE ScreenSize() const override { return screen_; }
  bool DrawsFrames() const override { return drawsFrames_; }
  void Close() override {
    // On the display thread itself (the process ending from there) there is nothing to wait for.
    if (thread_.get_id() == std::this_thread::get_id()) return;
    {
      std::lock_guard lock(mutex_);
      if (closing_) return;
      closing_ = true;  // nothing is queued after the request to stop
      pending_.push_back([this] { stop_ = true; });
    }
    Wake();
    if (thread_.joinable()) thread_.join();
  }

 private:
  // Runs body on the display thread, in the order queued; false (dropped) once the display is
  // closing.
  bool Queue(std::function<void()> body) {
    bool wake;
    {
      std::lock_guard lock(mutex_);
      if (closing_) return false;
      wake = pending_.empty();
      pending_.push_back(std::move(body));
    }
    if (wake) Wake();
    return true;
  }

  void Wake() {
    SDL_Event e{};
    e.type = wakeType_;
    SDL_PushEvent(&e);  // SDL's event queue takes events from any thread
  }

  void Run(std::promise<std::string>& started) {
    if (std::string why = NoDesktopNamed(); !why.empty()) {
      started.set_value(why);
      return;
    }
    // Ctrl+C and a kill end the program as they would without a display.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // A click on a window that is not active reaches it, as on Windows.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    // An input method (IBus, Fcitx) shows the text being composed and its candidates in windows
    // of its own: the edit gets the composed text once it is committed, as WM_CHAR.
    SDL_SetHint(SDL_HINT_IME_INTERNAL_EDITING, "1");
    SDL_SetHint(SDL_HINT_IME_SHOW_UI, "1");
    // The window system draws everything in software; no accelerated frame buffer is needed.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    IgnoreX11Errors();
    std::string errors;
    bool up = false;
    for (const std::string& driver : DriversToTry()) {
      SDL_SetHint(SDL_HINT_VIDEODRIVER, driver.c_str());
      if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
        up = true;
        break;
      }
      errors += (errors.empty() ? "" : "; ") + driver + ": " + SDL_GetError();
    }
    if (!up) {
      started.set_value("cannot connect to " + DesktopNamed() + " (" + errors + ")");
      return;
    }
    wakeType_ = SDL_RegisterEvents(1);
    // Without a window manager (a bare X server) nothing would frame the windows.
    drawsFrames_ = std::strcmp(SDL_GetCurrentVideoDriver(), "x11") == 0 && !X11WindowManagerRunsOnDisplay();
    SDL_DisplayMode mode{};
    if (SDL_GetDesktopDisplayMode(0, &mode) == 0 && mode.w > 0 && mode.h > 0) screen_ = SIZE{mode.w, mode.h};
    started.set_value({});
    Loop();
  }

  void Loop() {
    SDL_Event e;
    while (!stop_) {
      if (!SDL_WaitEvent(&e)) continue;
      Handle(e);
      // Drain what else is waiting before drawing, so a burst of requests draws once.
      while (!stop_ && SDL_PollEvent(&e)) Handle(e);
      ReportFocusLost();
      DrawDue();
    }
    // Closed: what the thread made goes, then the connection.
    RunPending();
    for (auto& [handle, w] : windows_) SDL_DestroyWindow(w.sdl);
    windows_.clear();
    ids_.clear();
    for (auto& [id, cursor] : cursors_) SDL_FreeCursor(cursor);
    cursors_.clear();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_Quit();
  }

  void RunPending() {
    std::vector<std::function<void()>> batch;
    {
      std::lock_guard lock(mutex_);
      batch.swap(pending_);
    }
    for (auto& body : batch) body();
  }

  DesktopWindow* Find(HWND window) {
    auto it = windows_.find(window);
    return it == windows_.end() ? nullptr : &it->second;
  }

  HWND WindowOf(std::uint32_t id) {
    auto it = ids_.find(id);
    return it == ids_.end() ? nullptr : it->second;
  }

  // The desktop window's place for a client area: with the frame the window system draws, where
  // it draws one.
  static RECT Outer(const TopLevel& shape, RECT client) {
    return RECT{client.left - shape.frameLeft, client.top - shape.frameTop, client.right + shape.frameRight,
                client.bottom + shape.frameBottom};
  }

  // Goes on with a move by the caption: the window follows the pointer; true while one is on.
  bool Dragging(HWND window) {
    if (dragged_ != window) return false;
    DesktopWindow* w = Find(window);
    if (!w) return false;
    int x = 0, y = 0;
    SDL_GetGlobalMouseState(&x, &y);
    const int left = dragOrigin_.x + x - dragFrom_.x, top = dragOrigin_.y + y - dragFrom_.y;
    SDL_SetWindowPosition(w->sdl, left, top);
    const POINT client{left + w->shape.frameLeft, top + w->shape.frameTop};
    if (client.x != w->place.left || client.y != w->place.top) {
      OffsetRect(&w->place, client.x - w->place.left, client.y - w->place.top);
      events_.Moved(window, client);
    }
    return true;
  }

  // A button on the frame the window system draws: the caption moves the window, its close box
  // asks the window to close, its icon for the system menu; a press anywhere on a window gives it the keyboard, as a
  // window manager would. True when the frame took the event.
  bool OnOwnFrame(HWND window, const SDL_MouseButtonEvent& e) {
    DesktopWindow* w = Find(window);
    if (!w || !drawsFrames_ || w->shape.kind != WindowKind::Framed) return false;
    const bool down = e.type == SDL_MOUSEBUTTONDOWN;
    if (down) {
      // A window a modal dialog disables gives the keyboard to the dialog.
      DesktopWindow* focus = w;
      for (auto& [handle, other] : windows_)
        if (other.mapped && other.shape.modal && other.shape.owner == window) focus = &other;
      // Only a window without the keyboard is given it: a window that has it keeps it, so that a
      // press on one of its buttons is not followed by the window's activation, which hands the
      // focus back to the control that had it and so cancels the button's click.
      if ((SDL_GetWindowFlags(focus->sdl) & SDL_WINDOW_INPUT_FOCUS) == 0) {
        SDL_RaiseWindow(focus->sdl);
        SDL_SetWindowInputFocus(focus->sdl);
      }
    }
    if (!down && dragged_ == window) {
      Dragging(window);
      dragged_ = nullptr;
      return true;
    }
    const POINT p{e.x, e.y};
    if (!down && closePressed_ == window) {
      closePressed_ = nullptr;
      if (PtInRect(&w->shape.closeBox, p)) events_.CloseAsked(window);
      return true;
    }
    int width = 0, height = 0;
    SDL_GetWindowSize(w->sdl, &width, &height);
    const bool inClient = p.x >= w->shape.frameLeft && p.y >= w->shape.frameTop && p.x < width - w->shape.frameRight &&
                          p.y < height - w->shape.frameBottom;
    if (inClient) return false;
    if (!down || e.button != SDL_BUTTON_LEFT) return true;
    if (PtInRect(&w->shape.closeBox, p)) {
      closePressed_ = window;
    } else if (PtInRect(&w->shape.iconBox, p)) {
      events_.SystemMenuAsked(window);
    } else if (p.y < w->shape.frameTop) {
      // Where the press was, from the press itself (the pointer may have gone on since).
      dragged_ = window;
      SDL_GetWindowPosition(w->sdl, &dragOrigin_.x, &dragOrigin_.y);
      dragFrom_ = POINT{dragOrigin_.x + e.x, dragOrigin_.y + e.y};
    }
    return true;
  }

  void DoShow(const TopLevel& shape) {
    if (DesktopWindow* w = Find(shape.window)) {
      w->shape = shape;
      if (!w->shown) {
        w->shown = true;
        w->due = w->frame != nullptr;
      }
      return;
    }
    Uint32 flags = SDL_WINDOW_HIDDEN;
    if (shape.kind == WindowKind::Popup) flags |= SDL_WINDOW_POPUP_MENU | SDL_WINDOW_BORDERLESS;
    if (shape.kind == WindowKind::Tooltip) flags |= SDL_WINDOW_TOOLTIP | SDL_WINDOW_BORDERLESS;
    if (shape.kind == WindowKind::Framed && shape.sizable) flags |= SDL_WINDOW_RESIZABLE;
    const RECT outer = Outer(shape, shape.place);
    const int width = std::max<int>(1, outer.right - outer.left);
    const int height = std::max<int>(1, outer.bottom - outer.top);
    SDL_Window* sdl =
        SDL_CreateWindow(kq::host::WideToUtf8(shape.caption).c_str(), outer.left, outer.top, width, height, flags);
    if (!sdl) return;
    DesktopWindow& w = windows_[shape.window];
    w.sdl = sdl;
    w.shape = shape;
    w.place = shape.place;
    ids_[SDL_GetWindowID(sdl)] = shape.window;
    if (DesktopWindow* owner = Find(shape.owner)) SDL_SetWindowModalFor(sdl, owner->sdl);
    if (shape.kind == WindowKind::Framed) {
      // What the window is, for the window manager: a dialog stays above its owner, and a frame
      // offers only what the window's styles ask for (a message box is neither resized nor
      // maximised).
      SetX11WindowTraits(sdl, {shape.dialog, shape.sizable, shape.minimizeBox, shape.maximizeBox});
    }
    w.shown = true;
  }

  // A window that goes while it has the keyboard (a dialog closed by its button or by Escape)
  // hands it to its owner, as the window system activates the owner of a window that closes.
  // Without a window manager nobody else would: the keyboard would go nowhere.
  void HandKeyboardToOwner(const DesktopWindow& w) {
    if (!drawsFrames_ || !w.mapped || SDL_GetKeyboardFocus() != w.sdl) return;
    if (DesktopWindow* owner = Find(w.shape.owner); owner && owner->mapped && owner->shape.kind == WindowKind::Framed) {
      SDL_RaiseWindow(owner->sdl);
      SDL_SetWindowInputFocus(owner->sdl);
    }
  }

  void DoDestroy(HWND window) {
    auto it = windows_.find(window);
    if (it == windows_.end()) return;
    HandKeyboardToOwner(it->second);
    ids_.erase(SDL_GetWindowID(it->second.sdl));
    SDL_DestroyWindow(it->second.sdl);
    windows_.erase(it);
    active_.erase(window);
    lost_.erase(window);
    if (dragged_ == window) dragged_ = nullptr;
    if (closePressed_ == window) closePressed_ = nullptr;
  }

  void DoMove(HWND window, RECT place) {
    DesktopWindow* w = Find(window);
    // Already there: the echo of a move the desktop made itself.
    if (!w || (w->place.left == place.left && w->place.top == place.top && w->place.right == place.right &&
               w->place.bottom == place.bottom))
      return;
    w->place = place;
    w->shape.place = place;
    const RECT outer = Outer(w->shape, place);
    SDL_SetWindowPosition(w->sdl, outer.left, outer.top);
    const int width = std::max<int>(1, outer.right - outer.left);
    const int height = std::max<int>(1, outer.bottom - outer.top);
    int now_w = 0, now_h = 0;
    SDL_GetWindowSize(w->sdl, &now_w, &now_h);
    if (now_w != width || now_h != height) {
      SDL_SetWindowSize(w->sdl, width, height);
      w->due = w->frame != nullptr;
    }
  }

  void DoCursor(CursorShape shape) {
    if (shape == CursorShape::None) {
      SDL_ShowCursor(SDL_DISABLE);
      return;
    }
    SDL_SystemCursor id = SDL_SYSTEM_CURSOR_ARROW;
    switch (shape) {
      case CursorShape::IBeam: id = SDL_SYSTEM_CURSOR_IBEAM; break;
      case CursorShape::Wait: id = SDL_SYSTEM_CURSOR_WAIT; break;
      case CursorShape::Hand: id = SDL_SYSTEM_CURSOR_HAND; break;
      case CursorShape::AppStarting: id = SDL_SYSTEM_CURSOR_WAITARROW; break;
      default: break;
    }
    SDL_Cursor*& cursor = cursors_[id];
    if (!cursor) cursor = SDL_CreateSystemCursor(id);
    if (cursor) SDL_SetCursor(cursor);
    SDL_ShowCursor(SDL_ENABLE);
  }

  // Copies each due frame into its window's surface and hands it to the desktop.
  void DrawDue() {
    RunPending();
    for (auto& [handle, w] : windows_) {
      if (!w.due || !w.shown || !w.frame) continue;
      w.due = false;
      if (!w.mapped) {
        // A pop-up (a combo box's list, a tooltip) shows without taking the keyboard from its
        // owner, which would end it at once.
        SDL_SetHint(SDL_HINT_WINDOW_NO_ACTIVATION_WHEN_SHOWN, w.shape.kind == WindowKind::Framed ? "0" : "1");
        SDL_ShowWindow(w.sdl);
        w.mapped = true;
        // A new dialog takes the keyboard from its owner, as on Windows, whatever the window
        // manager would decide for a window it did not see the user ask for.
        if (w.shape.kind == WindowKind::Framed && (w.shape.dialog || w.shape.modal)) {
          SDL_RaiseWindow(w.sdl);
          SDL_SetWindowInputFocus(w.sdl);
        }
      }
      Draw(w);
    }
  }

  void Draw(DesktopWindow& w) {
    SDL_Surface* target = SDL_GetWindowSurface(w.sdl);
    if (!target) return;
    const Frame& f = *w.frame;
    const int width = std::min(f.width, target->w);
    const int height = std::min(f.height, target->h);
    if (SDL_MUSTLOCK(target)) SDL_LockSurface(target);
    if (width > 0 && height > 0) {
      if (target->format->format == SDL_PIXELFORMAT_RGB888 || target->format->format == SDL_PIXELFORMAT_ARGB8888) {
        // The same word layout: rows are copied as they are.
        for (int y = 0; y < height; ++y)
          std::memcpy(static_cast<std::uint8_t*>(target->pixels) + static_cast<std::size_t>(y) * target->pitch,
                      f.pixels.data() + static_cast<std::size_t>(y) * f.width, static_cast<std::size_t>(width) * 4);
      } else {
        SDL_ConvertPixels(width, height, SDL_PIXELFORMAT_ARGB8888, f.pixels.data(), f.width * 4, target->format->format,
                          target->pixels, target->pitch);
      }
    }
    if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
    SDL_UpdateWindowSurface(w.sdl);
  }

  void Handle(const SDL_Event& e) {
    if (e.type == wakeType_) {
      RunPending();
      return;
    }
    switch (e.type) {
      case SDL_WINDOWEVENT: WindowEvent(e.window); break;
      case SDL_MOUSEMOTION:
        if (HWND w = WindowOf(e.motion.windowID)) {
          if (Dragging(w)) break;
          const DesktopWindow* d = Find(w);
          const POINT p{e.motion.x - d->shape.frameLeft, e.motion.y - d->shape.frameTop};
          const RECT client{0, 0, d->shape.place.right - d->shape.place.left,
                            d->shape.place.bottom - d->shape.place.top};
          if (!e.motion.state && !PtInRect(&client, p)) {
            // Over the frame the window system draws: the arrow, and the window hears the
            // pointer leave its client area.
            DoCursor(CursorShape::Arrow);
            events_.MouseLeave(w);
            break;
          }
          events_.MouseMove(w, p);
        }
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        if (HWND w = WindowOf(e.button.windowID)) {
          if (OnOwnFrame(w, e.button)) break;
          MouseButton b = e.button.button == SDL_BUTTON_RIGHT    ? MouseButton::Right
                          : e.button.button == SDL_BUTTON_MIDDLE ? MouseButton::Middle
                                                                 : MouseButton::Left;
          if (e.button.button == SDL_BUTTON_LEFT || e.button.button == SDL_BUTTON_RIGHT ||
              e.button.button == SDL_BUTTON_MIDDLE)
            events_.MouseButton(w, POINT{e.button.x - Find(w)->shape.frameLeft, e.button.y - Find(w)->shape.frameTop},
                                b, e.type == SDL_MOUSEBUTTONDOWN, e.button.clicks);
        }
        break;
      case SDL_MOUSEWHEEL:
        if (HWND w = WindowOf(e.wheel.windowID)) {
          int notches = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
          if (notches) events_.MouseWheel(w, POINT{e.wheel.mouseX, e.wheel.mouseY}, notches);
        }
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        if (HWND w = WindowOf(e.key.windowID)) {
          if (int vk = VirtualKeyOf(e.key.keysym.sym)) events_.Key(w, vk, e.type == SDL_KEYDOWN, e.key.repeat != 0);
        }
        break;
      case SDL_TEXTINPUT:
        if (HWND w = WindowOf(e.text.windowID)) events_.Text(w, kq::host::Utf8ToWide(e.text.text));
        break;
      case SDL_DROPBEGIN: dropped_.clear(); break;
      case SDL_DROPFILE:
        if (e.drop.file) {
          dropped_.emplace_back(e.drop.file);
          SDL_free(e.drop.file);
        }
        break;
      case SDL_DROPCOMPLETE:
        if (HWND w = WindowOf(e.drop.windowID); w && !dropped_.empty()) {
          // Dropped where the pointer is, in the window's client coordinates.
          int x = 0, y = 0, left = 0, top = 0;
          SDL_GetGlobalMouseState(&x, &y);
          if (DesktopWindow* d = Find(w)) {
            SDL_GetWindowPosition(d->sdl, &left, &top);
            left += d->shape.frameLeft;
            top += d->shape.frameTop;
          }
          events_.FilesDropped(w, std::move(dropped_), POINT{x - left, y - top});
        }
        dropped_.clear();
        break;
      case SDL_TEXTEDITING:
        if (HWND w = WindowOf(e.edit.windowID)) events_.Composition(w, kq::host::Utf8ToWide(e.edit.text), e.edit.start);
        break;
      default: break;
    }
  }

  // The windows that lost the desktop's focus to something other than their own pop-ups.
  void ReportFocusLost() {
    std::set<HWND> lost;
    lost.swap(lost_);
    HWND now = nullptr;
    if (SDL_Window* focus = SDL_GetKeyboardFocus()) now = WindowOf(SDL_GetWindowID(focus));
    const DesktopWindow* holder = Find(now);
    for (HWND window : lost) {
      if (!active_.count(window)) continue;  // a pop-up's, or not told as gained
      if (now == window || (holder && holder->shape.kind != WindowKind::Framed && holder->shape.owner == window))
        continue;
      active_.erase(window);
      events_.Focus(window, false);
    }
  }

  void WindowEvent(const SDL_WindowEvent& e) {
    HWND window = WindowOf(e.windowID);
    DesktopWindow* w = Find(window);
    if (!w) return;
    switch (e.event) {
      case SDL_WINDOWEVENT_EXPOSED: w->due = w->frame != nullptr; break;
      case SDL_WINDOWEVENT_MOVED: {
        const int x = e.data1 + w->shape.frameLeft, y = e.data2 + w->shape.frameTop;
        if (x != w->place.left || y != w->place.top) {
          OffsetRect(&w->place, x - w->place.left, y - w->place.top);
          events_.Moved(window, POINT{x, y});
        }
        break;
      }
      case SDL_WINDOWEVENT_SIZE_CHANGED: {
        const int width = e.data1 - w->shape.frameLeft - w->shape.frameRight;
        const int height = e.data2 - w->shape.frameTop - w->shape.frameBottom;
        if (width != w->place.right - w->place.left || height != w->place.bottom - w->place.top) {
          w->place.right = w->place.left + width;
          w->place.bottom = w->place.top + height;
          events_.Resized(window, SIZE{width, height});
        }
        w->due = w->frame != nullptr;
        break;
      }
      case SDL_WINDOWEVENT_CLOSE: events_.CloseAsked(window); break;
      case SDL_WINDOWEVENT_MINIMIZED: events_.Minimized(window); break;
      case SDL_WINDOWEVENT_RESTORED: events_.Restored(window); break;
      case SDL_WINDOWEVENT_FOCUS_GAINED:
        if (w->shape.kind == WindowKind::Framed) {
          if (active_.insert(window).second) events_.Focus(window, true);
        } else if (DesktopWindow* owner = Find(w->shape.owner)) {
          // A pop-up never takes the window system's focus: the desktop's goes back to its owner.
          SDL_SetWindowInputFocus(owner->sdl);
        }
        break;
      // Told once the events at hand are handled, when the focus has not gone to one of the
      // window's own pop-ups (which hand it back).
      case SDL_WINDOWEVENT_FOCUS_LOST: lost_.insert(window); break;
      case SDL_WINDOWEVENT_LEAVE: events_.MouseLeave(window); break;
      default: break;
    }
  }

  DisplayEvents& events_;
  std::thread thread_;
  Uint32 wakeType_ = 0;       // written before the thread reports that it started
  SIZE screen_{1920, 1080};   // likewise
  bool drawsFrames_ = false;  // likewise
  // A window moved by its caption the window system draws: which, and where the press was
  // (on the screen) with the window's top left then. The display thread's own.
  HWND dragged_ = nullptr;
  POINT dragFrom_{}, dragOrigin_{};
  HWND closePressed_ = nullptr;  // a press on a caption's close box, waiting for its release
  std::mutex mutex_;
  std::vector<std::function<void()>> pending_;  // guarded by mutex_
  bool closing_ = false;                        // guarded by mutex_
  bool stop_ = false;                           // the display thread's own
  // The display thread's own.
  std::map<HWND, DesktopWindow> windows_;
  std::map<std::uint32_t, HWND> ids_;
  std::map<SDL_SystemCursor, SDL_Cursor*> cursors_;
  std::set<HWND> active_;             // told as having the desktop's focus
  std::set<HWND> lost_;               // lost it in the events at hand
  std::vector<std::string> dropped_;  // the files of the drop at hand
};

}  // namespace

Display* StartSdlDisplay(DisplayEvents& events, std::string* reason) {
  auto* display = new SdlDisplay(events);
  if (!display->Start(reason)) {
    delete display;
    return nullptr;
  }
  return display;  // never freed: the display thread runs until the process ends
}

}  // namespace kq::ui::detail
