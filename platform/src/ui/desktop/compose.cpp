#include "compose.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "../surface.h"
#include "../ui_internal.h"

namespace kq::ui::detail {
namespace {

struct Target {
  std::uint32_t* pixels;
  int width;
  int height;
};

// A window's own scroll bar, drawn over its children once the walk is done (its face is drawn
// with GDI, which does not run under the window lock).
struct BarToDraw {
  OwnBar bar;
  POINT origin;  // of the window in the frame
  RECT clip;
};

void Compose(const Target& t, HWND window, POINT origin, RECT clip, std::vector<BarToDraw>& bars) {
  Window* w = FindLocked(window);
  if (!w) return;
  if (const Surface* surface = w->surface.get()) {
    const LONG left = std::max<LONG>(clip.left, origin.x);
    const LONG top = std::max<LONG>(clip.top, origin.y);
    const LONG right = std::min<LONG>(clip.right, origin.x + surface->width);
    const LONG bottom = std::min<LONG>(clip.bottom, origin.y + surface->height);
    for (LONG y = top; y < bottom; ++y) {
      const std::uint32_t* from = surface->Row(y - origin.y) + (left - origin.x);
      std::uint32_t* to = t.pixels + static_cast<std::size_t>(y) * t.width + left;
      for (LONG x = 0; x < right - left; ++x)
        if (from[x] >> 24) to[x] = from[x] | kOpaque;
    }
  }
  for (HWND c : w->children) {
    Window* cw = FindLocked(c);
    if (!cw || !(cw->style & WS_VISIBLE)) continue;
    const RECT& r = cw->rect;
    RECT inner{std::max<LONG>(clip.left, origin.x + r.left), std::max<LONG>(clip.top, origin.y + r.top),
               std::min<LONG>(clip.right, origin.x + r.right), std::min<LONG>(clip.bottom, origin.y + r.bottom)};
    if (inner.right > inner.left && inner.bottom > inner.top)
      Compose(t, c, POINT{origin.x + r.left, origin.y + r.top}, inner, bars);
  }
  for (const OwnBar& b : OwnBarsLocked(*w)) bars.push_back({b, origin, clip});
}

void Draw(const Target& t, const BarToDraw& d) {
  const std::vector<std::uint32_t> face = OwnBarPixels(d.bar);
  const LONG width = d.bar.place.right - d.bar.place.left;
  const LONG x0 = d.origin.x + d.bar.place.left, y0 = d.origin.y + d.bar.place.top;
  const LONG left = std::max<LONG>({d.clip.left, x0, 0}), right = std::min<LONG>({d.clip.right, x0 + width, t.width});
  const LONG top = std::max<LONG>({d.clip.top, y0, 0});
  const LONG bottom = std::min<LONG>({d.clip.bottom, d.origin.y + d.bar.place.bottom, t.height});
  if (face.empty()) return;
  for (LONG y = top; y < bottom; ++y)
    for (LONG x = left; x < right; ++x)
      t.pixels[static_cast<std::size_t>(y) * t.width + x] = face[static_cast<std::size_t>(y - y0) * width + (x - x0)];
}

}  // namespace

void ComposeWindow(HWND window, std::uint32_t* pixels, int width, int height) {
  if (!pixels || width <= 0 || height <= 0) return;
  const Target target{pixels, width, height};
  std::vector<BarToDraw> bars;
  {
    Lock lock(Mutex());
    Compose(target, window, POINT{0, 0}, RECT{0, 0, width, height}, bars);
  }
  for (const BarToDraw& b : bars) Draw(target, b);
}

}  // namespace kq::ui::detail
