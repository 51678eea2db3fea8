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

void Compose(const Target& t, HWND window, POINT origin, RECT clip) {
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
      Compose(t, c, POINT{origin.x + r.left, origin.y + r.top}, inner);
  }
  // The window's own scroll bars over the edges of its area, once it has set them (a combo or
  // list box's scroll style is its list's, drawn by the list itself).
  const bool lists = EqualNoCase(w->className, u"ComboBox") || EqualNoCase(w->className, u"ListBox");
  const bool vertical = !lists && (w->style & WS_VSCROLL) && w->scroll[SB_VERT].cbSize;
  const bool horizontal = !lists && (w->style & WS_HSCROLL) && w->scroll[SB_HORZ].cbSize;
  const LONG width = w->rect.right - w->rect.left, height = w->rect.bottom - w->rect.top;
  if (vertical)
    DrawScrollBar(t.pixels, t.width,
                  RECT{origin.x + width - kScrollBarSize, origin.y, origin.x + width,
                       origin.y + height - (horizontal ? kScrollBarSize : 0)},
                  clip, w->scroll[SB_VERT], true);
  if (horizontal)
    DrawScrollBar(t.pixels, t.width,
                  RECT{origin.x, origin.y + height - kScrollBarSize, origin.x + width - (vertical ? kScrollBarSize : 0),
                       origin.y + height},
                  clip, w->scroll[SB_HORZ], false);
}

}  // namespace

void ComposeWindow(HWND window, std::uint32_t* pixels, int width, int height) {
  if (!pixels || width <= 0 || height <= 0) return;
  Lock lock(Mutex());
  Compose(Target{pixels, width, height}, window, POINT{0, 0}, RECT{0, 0, width, height});
}

}  // namespace kq::ui::detail
