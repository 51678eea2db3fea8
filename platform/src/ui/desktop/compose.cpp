/*
 * Walks a window tree depth first and flattens it into one image. ComposeWindow takes the lock and
 * starts at the root; Compose copies a surface, recurses into the children, then draws the scroll
 * bars. The clip only shrinks on the way down, which keeps the pixel copies inside the image.
 */
#include "compose.h"

#include <algorithm>
#include <cstring>

#include "../frame.h"
#include "../surface.h"
#include "../ui_internal.h"

namespace kq::ui::detail {
namespace {

struct Target {
  std::uint32_t* pixels;
  int width;
  int height;
};

// origin and clip are in image coordinates; the caller must hold the window lock.
void Compose(const Target& t, HWND window, POINT origin, RECT clip) {
  Window* w = FindLocked(window);
  if (!w) return;
  if (const Surface* surface = w->surface.get()) {
    const LONG left = std::max<LONG>(clip.left, origin.x);
    const LONG top = std::max<LONG>(clip.top, origin.y);
    const LONG right = std::min<LONG>(clip.right, origin.x + surface->width);
    const LONG bottom = std::min<LONG>(clip.bottom, origin.y + surface->height);
    for (LONG y = top; y < bottom; ++y) {
      // With origin.x 30 and left 40, reading starts at surface column 10.
      const std::uint32_t* from = surface->Row(y - origin.y) + (left - origin.x);
      std::uint32_t* to = t.pixels + static_cast<std::size_t>(y) * t.width + left;
      // Alpha 0 leaves what lies beneath; any other pixel replaces it without blending.
      for (LONG x = 0; x < right - left; ++x)
        if (from[x] >> 24) to[x] = from[x] | kOpaque;
    }
  }
  for (HWND c : w->children) {
    Window* cw = FindLocked(c);
    if (!cw || !(cw->style & WS_VISIBLE)) continue;
    const RECT& r = cw->rect;
    // A child spanning 80 to 120 under a clip ending at 100 keeps 80 to 100.
    RECT inner{std::max<LONG>(clip.left, origin.x + r.left), std::max<LONG>(clip.top, origin.y + r.top),
               std::min<LONG>(clip.right, origin.x + r.right), std::min<LONG>(clip.bottom, origin.y + r.bottom)};
    if (inner.right > inner.left && inner.bottom > inner.top)
      Compose(t, c, POINT{origin.x + r.left, origin.y + r.top}, inner);
  }
  // The window's own scroll bars over the edges of its area, as the window system works them.
  for (const OwnBar& b : OwnBarsLocked(*w)) {
    const RECT place{origin.x + b.place.left, origin.y + b.place.top, origin.x + b.place.right,
                     origin.y + b.place.bottom};
    DrawScrollBar(t.pixels, t.width, place, clip, b.info, b.bar == SB_VERT);
  }
}

}  // namespace

void ComposeWindow(HWND window, std::uint32_t* pixels, int width, int height) {
  if (!pixels || width <= 0 || height <= 0) return;
  Lock lock(Mutex());
  Compose(Target{pixels, width, height}, window, POINT{0, 0}, RECT{0, 0, width, height});
}

}  // namespace kq::ui::detail
