// The SDL2 display (sdl_display.cpp).
#pragma once

#include <string>

#include "display.h"

namespace kq::ui::detail {

// Starts the display thread on SDL2 and connects it to the desktop; null with the reason when
// there is no desktop to connect to. Once per process (SDL's video subsystem is one per
// process); the display lives until the process ends, and events must too.
Display* StartSdlDisplay(DisplayEvents& events, std::string* reason);

}  // namespace kq::ui::detail
