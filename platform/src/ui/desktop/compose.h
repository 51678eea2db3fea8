// A window as its user sees it: its surface with its shown children's surfaces on top.
#pragma once

#include <cstdint>

#include "platform/ui.h"

namespace kq::ui::detail {

// Puts the window's surface and then its shown children's (each clipped to its parent, later
// ones over earlier ones), and over them each window's own scroll bars, into pixels, a top-down
// 0xAARRGGBB image of width x height whose origin is the window's client origin. Pixels nothing
// painted keep what they held. On the thread that owns the windows' surfaces (the window's own);
// takes the window lock while it reads them.
void ComposeWindow(HWND window, std::uint32_t* pixels, int width, int height);

}  // namespace kq::ui::detail
