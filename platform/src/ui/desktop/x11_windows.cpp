/*
 * Reaches past SDL to the raw X connection and window id, and writes the properties a window
 * manager reads to choose a window's frame and type. Nothing is kept between calls: the traits are
 * turned into bit masks, written to the server and flushed. The question whether a manager runs
 * needs no SDL window, since it opens and closes its own connection.
 */
#include "x11_windows.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace kq::ui::detail {
namespace {

// The Motif window manager hints, which every window manager of the desktop reads for the
// functions and the decorations of a window's frame.
constexpr long kHintsFunctions = 1L << 0, kHintsDecorations = 1L << 1;
constexpr long kFuncResize = 1L << 1, kFuncMove = 1L << 2, kFuncMinimize = 1L << 3, kFuncMaximize = 1L << 4,
               kFuncClose = 1L << 5;
constexpr long kDecorBorder = 1L << 1, kDecorResizeHandle = 1L << 2, kDecorTitle = 1L << 3, kDecorMenu = 1L << 4,
               kDecorMinimize = 1L << 5, kDecorMaximize = 1L << 6;

// The window's X connection and id; false where it is not on X11.
bool X11Of(SDL_Window* sdl, ::Display*& dpy, ::Window& window) {
  SDL_SysWMinfo info;
  // SDL fills the structure only for the version written here, so this must come before the query.
  SDL_VERSION(&info.version);
  if (!sdl || !SDL_GetWindowWMInfo(sdl, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  dpy = info.info.x11.display;
  window = info.info.x11.window;
  return dpy && window;
}

}  // namespace

void SetX11WindowTraits(SDL_Window* sdl, const X11WindowTraits& traits) {
  ::Display* dpy = nullptr;
  ::Window window = 0;
  if (!X11Of(sdl, dpy, window)) return;
  long functions = kFuncMove | kFuncClose, decorations = kDecorBorder | kDecorTitle | kDecorMenu;
  if (traits.sizable) {
    functions |= kFuncResize;
    decorations |= kDecorResizeHandle;
  }
  if (traits.minimizeBox) {
    functions |= kFuncMinimize;
    decorations |= kDecorMinimize;
  }
  // Maximising changes the size, so a maximise box on a fixed-size window is left out.
  if (traits.maximizeBox && traits.sizable) {
    functions |= kFuncMaximize;
    decorations |= kDecorMaximize;
  }
  // Xlib takes format 32 data as an array of long, even where long has 64 bits, so the five fields
  // must stay long.
  long hints[5] = {kHintsFunctions | kHintsDecorations, functions, decorations, 0, 0};
  const Atom motif = XInternAtom(dpy, "_MOTIF_WM_HINTS", False);
  XChangeProperty(dpy, window, motif, motif, 32, PropModeReplace, reinterpret_cast<unsigned char*>(hints), 5);
  if (traits.dialog) {
    const Atom type = XInternAtom(dpy, "_NET_WM_WINDOW_TYPE", False);
    Atom dialog = XInternAtom(dpy, "_NET_WM_WINDOW_TYPE_DIALOG", False);
    XChangeProperty(dpy, window, type, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&dialog), 1);
  }
  XFlush(dpy);
}

namespace {

bool ManagerNamed(::Display* dpy) {
  const Atom check = XInternAtom(dpy, "_NET_SUPPORTING_WM_CHECK", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  bool runs = false;
  if (XGetWindowProperty(dpy, DefaultRootWindow(dpy), check, 0, 1, False, XA_WINDOW, &type, &format, &count, &after,
                         &data) == Success &&
      data) {
    // Without the property the call still succeeds, but with no items; one 32-bit item is the
    // window id a manager left.
    runs = count == 1 && format == 32;
    XFree(data);
  }
  return runs;
}

}  // namespace

bool X11WindowManagerRunsOnDisplay() {
  ::Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) return true;
  const bool runs = ManagerNamed(dpy);
  XCloseDisplay(dpy);
  return runs;
}

}  // namespace kq::ui::detail
