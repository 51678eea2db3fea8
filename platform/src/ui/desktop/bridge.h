// What the desktop's events do in the window system (bridge.cpp).
#pragma once

#include "display.h"

namespace kq::ui::detail {

// The window system's answer to the desktop: input goes to the window's thread through the
// window system's input path, and the desktop's moves, closes and minimises arrive there as the
// messages a window gets when its user does these things. Never waits for a window's thread.
DisplayEvents& DesktopBridge();
// Makes the desktop's clipboard the one the window system's edits cut, copy and paste through.
void ConnectDesktopClipboard(Display& display);

}  // namespace kq::ui::detail
