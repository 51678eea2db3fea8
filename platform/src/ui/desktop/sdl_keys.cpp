/*
 * Translates SDL keycodes into Windows virtual-key codes for the display thread's key events.
 * Letters, digits, F1 to F12 and the keypad digits are computed from their offset in a contiguous
 * run; other keys are looked up in a table. A key found in neither gives 0, and the display then
 * reports no key event for it, though text it types still arrives through SDL_TEXTINPUT.
 */
#include "sdl_keys.h"

#include <SDL_keycode.h>

#include "platform/ui.h"

namespace kq::ui::detail {
namespace {

// Virtual-key codes the window system's own header does not name (it names those the package
// itself uses).
constexpr int kVkPause = 0x13;
constexpr int kVkCapital = 0x14;
constexpr int kVkInsert = 0x2D;
constexpr int kVkLeftWindows = 0x5B;
constexpr int kVkRightWindows = 0x5C;
constexpr int kVkApps = 0x5D;
constexpr int kVkNumpad0 = 0x60;
constexpr int kVkMultiply = 0x6A;
constexpr int kVkAdd = 0x6B;
constexpr int kVkSubtract = 0x6D;
constexpr int kVkDecimal = 0x6E;
constexpr int kVkDivide = 0x6F;
constexpr int kVkNumLock = 0x90;
constexpr int kVkScroll = 0x91;
constexpr int kVkOem1 = 0xBA;  // ;:
constexpr int kVkOemPlus = 0xBB;
constexpr int kVkOemComma = 0xBC;
constexpr int kVkOemMinus = 0xBD;
constexpr int kVkOemPeriod = 0xBE;
constexpr int kVkOem2 = 0xBF;  // /?
constexpr int kVkOem3 = 0xC0;  // `~
constexpr int kVkOem4 = 0xDB;  // [{
constexpr int kVkOem5 = 0xDC;  // backslash |
constexpr int kVkOem6 = 0xDD;  // ]}
constexpr int kVkOem7 = 0xDE;  // '"

struct KeyRow {
  SDL_Keycode sdl;
  int vk;
};

// Several keys may share one code: left and right Shift, Ctrl and Alt become the code without a
// side, and keypad Enter equals Return. Each SDL key should appear once, since the first match
// wins.
constexpr KeyRow kKeys[] = {
    {SDLK_BACKSPACE, VK_BACK},
    {SDLK_TAB, VK_TAB},
    {SDLK_RETURN, VK_RETURN},
    {SDLK_KP_ENTER, VK_RETURN},
    {SDLK_LSHIFT, VK_SHIFT},
    {SDLK_RSHIFT, VK_SHIFT},
    {SDLK_LCTRL, VK_CONTROL},
    {SDLK_RCTRL, VK_CONTROL},
    {SDLK_LALT, VK_MENU},
    {SDLK_RALT, VK_MENU},
    {SDLK_PAUSE, kVkPause},
    {SDLK_CAPSLOCK, kVkCapital},
    {SDLK_ESCAPE, VK_ESCAPE},
    {SDLK_SPACE, VK_SPACE},
    {SDLK_PAGEUP, VK_PRIOR},
    {SDLK_PAGEDOWN, VK_NEXT},
    {SDLK_END, VK_END},
    {SDLK_HOME, VK_HOME},
    {SDLK_LEFT, VK_LEFT},
    {SDLK_UP, VK_UP},
    {SDLK_RIGHT, VK_RIGHT},
    {SDLK_DOWN, VK_DOWN},
    {SDLK_INSERT, kVkInsert},
    {SDLK_DELETE, VK_DELETE},
    {SDLK_LGUI, kVkLeftWindows},
    {SDLK_RGUI, kVkRightWindows},
    {SDLK_APPLICATION, kVkApps},
    {SDLK_KP_MULTIPLY, kVkMultiply},
    {SDLK_KP_PLUS, kVkAdd},
    {SDLK_KP_MINUS, kVkSubtract},
    {SDLK_KP_PERIOD, kVkDecimal},
    {SDLK_KP_DIVIDE, kVkDivide},
    {SDLK_NUMLOCKCLEAR, kVkNumLock},
    {SDLK_SCROLLLOCK, kVkScroll},
    {SDLK_SEMICOLON, kVkOem1},
    {SDLK_EQUALS, kVkOemPlus},
    {SDLK_COMMA, kVkOemComma},
    {SDLK_MINUS, kVkOemMinus},
    {SDLK_PERIOD, kVkOemPeriod},
    {SDLK_SLASH, kVkOem2},
    {SDLK_BACKQUOTE, kVkOem3},
    {SDLK_LEFTBRACKET, kVkOem4},
    {SDLK_BACKSLASH, kVkOem5},
    {SDLK_RIGHTBRACKET, kVkOem6},
    {SDLK_QUOTE, kVkOem7},
};

}  // namespace

int VirtualKeyOf(std::int32_t sdlKey) {
  // SDL names letter keys by their lower-case character, while virtual keys use the upper-case
  // one: SDLK_c is 'A' + 2, 'C'.
  if (sdlKey >= SDLK_a && sdlKey <= SDLK_z) return 'A' + (sdlKey - SDLK_a);
  if (sdlKey >= SDLK_0 && sdlKey <= SDLK_9) return '0' + (sdlKey - SDLK_0);
  if (sdlKey >= SDLK_F1 && sdlKey <= SDLK_F12) return VK_F1 + (sdlKey - SDLK_F1);
  // SDL puts keypad 0 after keypad 9, but the virtual keys start at 0, hence the 1 added here and
  // the separate test below: keypad 3 gives 0x60 + 1 + 2 = 0x63.
  if (sdlKey >= SDLK_KP_1 && sdlKey <= SDLK_KP_9) return kVkNumpad0 + 1 + (sdlKey - SDLK_KP_1);
  if (sdlKey == SDLK_KP_0) return kVkNumpad0;
  for (const KeyRow& row : kKeys)
    if (row.sdl == sdlKey) return row.vk;
  return 0;
}

}  // namespace kq::ui::detail
