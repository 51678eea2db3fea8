/*
 * Computes where the preview and platen lie in the window, and which part of the bitmap is in
 * view. Scroll positions count bitmap cells, and each move of an axis ends in Clamp, so a position
 * stays in range for the zoom passed in.
 */
#include "viewgeometry.h"

#include <algorithm>
#include <cstdio>

#include "platform/host.h"

namespace kq::viewer {

PixelRect PreviewArea(int clientWidth, int clientHeight, int panelRight, double dpiFactor) {
  PixelRect r;
  r.left = panelRight + static_cast<int>(45 * dpiFactor);
  r.top = 40;
  r.right = clientWidth - 35;
  r.bottom = clientHeight - 125;
  return r;
}

// An 800 by 720 area and a 14 by 16 platen give min(800/16, 720/18) = 40 pixels per inch, so 560
// by 640, made odd as 559 by 639. The minimums of 16 and 18 also prevent division by zero.
PixelRect PlatenRect(const PixelRect& area, int platenWidthInches, int platenHeightInches) {
  const int w = std::max(0, area.Width()), h = std::max(0, area.Height());
  const double scale = std::min(static_cast<double>(w) / std::max(platenWidthInches, 16),
                                static_cast<double>(h) / std::max(platenHeightInches, 18));
  int width = static_cast<int>(platenWidthInches * scale);
  int height = static_cast<int>(platenHeightInches * scale);
  if (width > 0 && width % 2 == 0) --width;
  if (height > 0 && height % 2 == 0) --height;
  PixelRect r;
  r.left = area.left + (w - width) / 2;
  r.top = area.top;
  r.right = r.left + width;
  r.bottom = r.top + height;
  return r;
}

// Zero when the page covers everything, which also keeps Clamp's bounds in order.
int ScrollAxis::MaxPosition(int zoom) const { return std::max(0, size - Page(zoom)); }

void ScrollAxis::Clamp(int zoom) { position = std::clamp(position, 0, MaxPosition(zoom)); }

// Pages of 400 then 200 move position 100 to 200; the centre stays at 300 unless clamped.
void ScrollAxis::Rezoom(int oldZoom, int newZoom) {
  position += (Page(oldZoom) - Page(newZoom)) / 2;
  Clamp(newZoom);
}

void ScrollAxis::Line(int zoom, int direction) {
  position += direction * std::max(1, Page(zoom) / 16);
  Clamp(zoom);
}

void ScrollAxis::PageStep(int zoom, int direction) {
  position += direction * Page(zoom);
  Clamp(zoom);
}

void ScrollAxis::Thumb(int zoom, int to) {
  position = to;
  Clamp(zoom);
}

// The product is widened to 64 bits before dividing, so large grids don't overflow.
int PanCells(int pixels, int gridSize, int zoom, int previewPixels) {
  if (zoom <= 0 || previewPixels <= 0) return 0;
  return static_cast<int>(static_cast<long long>(pixels) * gridSize * 100 / zoom / previewPixels);
}

RulerTexts RulerLabels(const ScrollAxis& axis, int zoom, int platenInches) {
  auto inches = [&](double cells) {
    const double at = axis.size > 0 ? cells * platenInches / axis.size : 0.0;
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", at - platenInches / 2.0);
    return kq::host::Utf8ToWide(text);
  };
  const int page = axis.Page(zoom);
  return {inches(axis.position), inches(axis.position + page / 2.0), inches(axis.position + page)};
}

}  // namespace kq::viewer
