// Keys of the desktop as the window system's virtual-key codes.
#pragma once

#include <cstdint>

namespace kq::ui::detail {

// The virtual-key code of a key SDL names by its key code (SDL_Keycode); 0 for a key the window
// system has no code for. Letters give their capital ('A' for 'a'), digits themselves, both
// Shift, Ctrl and Alt keys VK_SHIFT, VK_CONTROL and VK_MENU.
int VirtualKeyOf(std::int32_t sdlKey);

}  // namespace kq::ui::detail
