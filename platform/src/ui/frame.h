// The frame and caption a desktop draws around a top-level window, for the test driver's
// pictures (on a desktop the desktop's own window manager draws them).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/ui.h"

namespace kq::ui::detail {

struct Surface;

// How far the frame reaches past the client area on each side, the caption bar in the top.
struct FrameSizes {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};
// Child windows have none; a top-level window a border by its styles (a sizing frame 4 pixels,
// a dialog frame 3, a thin border 1) and, with WS_CAPTION, a caption bar 22 pixels high.
FrameSizes FrameOf(HWND window);

// Draws the frame and caption of the window on a surface the size of the whole window: the
// border, the caption bar with the window's small icon and text, and the caption's buttons its
// styles ask for (minimize, maximize, close).
void DrawFrame(HWND window, Surface& s, const FrameSizes& f);

// The whole window's picture: the frame and caption drawn round the client area's pixels
// (0xAARRGGBB rows, width x height); (width + left + right) x (height + top + bottom) pixels.
std::vector<std::uint32_t> Framed(HWND window, const FrameSizes& f, const std::uint32_t* client, int width, int height);

// The caption's close box on a window of that width with that frame, in the coordinates of the
// whole window (empty without a caption).
RECT CloseBoxOf(const FrameSizes& f, int windowWidth);
// The caption's icon (16 x 16 at its left) in the same coordinates; empty without a caption or
// an icon.
RECT IconBoxOf(HWND window, const FrameSizes& f);

// A window's own scroll bar (WS_VSCROLL, WS_HSCROLL) over the strip of its area it takes, as a
// desktop draws one: the track, the two arrow buttons and the thumb at the bar's position. pixels
// are the 0xAARRGGBB rows (stride pixels apart) the window is composed into; clip bounds the
// drawing. Under the window system's lock or on the window's thread.
void DrawScrollBar(std::uint32_t* pixels, int stride, RECT bar, RECT clip, const SCROLLINFO& info, bool vertical);
constexpr int kScrollBarSize = 17;

}  // namespace kq::ui::detail
