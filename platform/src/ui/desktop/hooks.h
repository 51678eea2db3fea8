// What the window manager tells the desktop about its windows (hooks.cpp). Each call is cheap and
// does nothing when the process is headless; none is made under the window lock.
#pragma once

#include "platform/ui.h"

namespace kq::ui::detail {

// Before a top-level window is made: false, with ERROR_ACCESS_DENIED, when the windows are for
// the desktop and there is none (the window is then not made, as on a machine without a desktop
// to show it on).
bool DesktopAllowsTopLevel();

// A window changed; each acts only for a top-level window (others are part of one).
void DesktopShown(HWND window);
void DesktopHidden(HWND window);
void DesktopDestroyed(HWND window);
void DesktopPlaced(HWND window);  // moved or sized
void DesktopCaptionChanged(HWND window);
void DesktopIconChanged(HWND window);
void DesktopMinimized(HWND window, bool minimized);
void DesktopActivated(HWND window);

// Something was drawn in the window (a device context of it was made): its top-level window is
// shown again on the desktop once its thread has painted everything due.
void DesktopDrawn(HWND window);
// On a window's thread when nothing is left to paint: shows what was drawn since the last call
// in each of the thread's top-level windows.
void DesktopPresentDrawn();

// The desktop screen's size, when the windows are for the desktop; false when headless.
bool DesktopScreenSize(SIZE* size);

// The cursor the window system shows.
void DesktopCursorSet(HCURSOR cursor);

}  // namespace kq::ui::detail
