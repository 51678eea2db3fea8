// What an X11 desktop is told of a window beyond what SDL says: that it is a dialog, which parts
// of its frame the window manager may offer, and whether a window manager runs at all.
#pragma once

struct SDL_Window;

namespace kq::ui::detail {

struct X11WindowTraits {
  bool dialog = false;       // typed as a dialog window (_NET_WM_WINDOW_TYPE_DIALOG)
  bool sizable = false;      // the frame may resize it (and maximise it with its box)
  bool minimizeBox = false;  // the frame offers minimise
  bool maximizeBox = false;  // the frame offers maximise
};

// Sets the window's type and the functions and decorations its frame offers, before the window
// is mapped. Nothing where the window is not on X11. On the display thread.
void SetX11WindowTraits(SDL_Window* sdl, const X11WindowTraits& traits);

// Whether a window manager runs on the X display that DISPLAY names (it names itself on the
// root window, as every EWMH window manager does), asked on a connection of its own; true where
// the display cannot be reached.
bool X11WindowManagerRunsOnDisplay();

}  // namespace kq::ui::detail
