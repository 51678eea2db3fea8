// The arithmetic of the main dialog's preview: where the platen rectangle lies, which part of
// the preview grid it shows at a zoom and scroll position, how zoom, scroll bars and panning move
// that part, and the inch values of the rulers. Plain values, no window.
#pragma once

#include <string>

#include "platform/win.h"

namespace kq::viewer {

constexpr int kZoomMin = 100;
constexpr int kZoomMax = 600;
// The zoom slider's positions 0-10 (a tick every 2) are 100 % to 600 % in steps of 50.
constexpr int ZoomOfPosition(int position) { return position * 50 + 100; }

struct PixelRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool operator==(const PixelRect&) const = default;
};

// The preview area of a client rectangle: from `panelRight` (the panel separator's right edge)
// plus 45 DPI-scaled pixels, 40 below the top, 35 from the right and 125 from the bottom.
PixelRect PreviewArea(int clientWidth, int clientHeight, int panelRight, double dpiFactor);
// The platen rectangle inside the area: the platen's proportions at the scale
// min(area width / max(width, 16), area height / max(height, 18)) pixels per inch, centred
// across, aligned to the top, its width and height made odd (one pixel less when even).
PixelRect PlatenRect(const PixelRect& area, int platenWidthInches, int platenHeightInches);

// One axis of the preview: the grid's size, the zoom and the scroll position.
struct ScrollAxis {
  int size = 0;      // preview grid columns or rows
  int position = 0;  // first visible column or row

  // Visible columns or rows at a zoom: size * 100 / zoom.
  int Page(int zoom) const { return size * 100 / zoom; }
  // The largest position the scroll range allows: size - page, at least 0.
  int MaxPosition(int zoom) const;
  void Clamp(int zoom);
  // A new zoom keeps the view centre: the position moves by half the change of the page.
  void Rezoom(int oldZoom, int newZoom);
  // Scroll bar requests: a line is page / 16, a page one page.
  void Line(int zoom, int direction);
  void PageStep(int zoom, int direction);
  void Thumb(int zoom, int to);
};

// A panning step: the grid cells that a mouse move of `pixels` over a preview of `previewPixels`
// moves the view by: pixels * grid size * 100 / zoom / preview size.
int PanCells(int pixels, int gridSize, int zoom, int previewPixels);

// The ruler labels of one axis in inches ("%.1f"), relative to the platen centre: the first
// visible edge, the centre of the visible part and the last visible edge.
struct RulerTexts {
  std::u16string first, centre, last;
};
RulerTexts RulerLabels(const ScrollAxis& axis, int zoom, int platenInches);

}  // namespace kq::viewer
