// The frame and caption a desktop draws around a top-level window (see frame.h).
#include "frame.h"

#include <algorithm>
#include <cstring>

#include "fonts.h"
#include "surface.h"
#include "ui_internal.h"

namespace kq::ui::detail {
namespace {

// The caption's 22 pixels go on top of the border, so a captioned window with a sizing frame has
// left 4 and top 26. The functions below take top > left as the sign that there is a caption.
constexpr int kCaption = 22;
constexpr int kButtonWidth = 26;
constexpr int kButtonHeight = 17;
constexpr int kIcon = 16;

// A copy of a window's fields taken under the lock, so the drawing can go on without it. child
// starts true: a handle that names no window then gets no frame at all.
struct Looked {
  DWORD style = 0;
  bool child = true;
  std::u16string text;
  HICON icon = nullptr;
};

Looked Look(HWND window) {
  Lock lock(Mutex());
  Looked l;
  if (Window* w = FindLocked(window)) {
    l.style = w->style;
    l.child = (w->style & WS_CHILD) != 0;
    l.text = w->text;
    // The small icon is preferred, the big one serves when there is none, and with neither the
    // handle stays null and the caption's text moves left.
    l.icon = w->iconSmall ? w->iconSmall : w->iconBig;
  }
  return l;
}

// A cross of two anti-aliased-free diagonals, two pixels thick, centred in r.
void Cross(Surface& s, RECT r, std::uint32_t pixel) {
  // For a 26 x 17 button n is 17 / 2 - 4 = 4, so the cross spans nine rows, each a two-pixel piece
  // of both diagonals. A rectangle too small gives a negative n and nothing is drawn.
  const int n = std::min(r.right - r.left, r.bottom - r.top) / 2 - 4;
  const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  for (int i = -n; i <= n; ++i) {
    Fill(s, RECT{cx + i - 1, cy + i, cx + i + 1, cy + i + 1}, pixel);
    Fill(s, RECT{cx + i - 1, cy - i, cx + i + 1, cy - i + 1}, pixel);
  }
}

}  // namespace

FrameSizes FrameOf(HWND window) {
  const Looked l = Look(window);
  FrameSizes f;
  if (l.child) return f;
  int border = 0;
  // Styles combine, so the widest frame is tested first. WS_CAPTION contains both WS_BORDER and
  // WS_DLGFRAME, hence a captioned window without a sizing frame gets 3, not 1.
  if (l.style & WS_THICKFRAME)
    border = 4;
  else if ((l.style & WS_DLGFRAME) || (l.style & DS_MODALFRAME))
    border = 3;
  else if (l.style & WS_BORDER)
    border = 1;
  f.left = f.right = f.bottom = f.top = border;
  // WS_CAPTION is two bits and both must be set; a plain non-zero test would give a window with
  // just a border a caption.
  if ((l.style & WS_CAPTION) == WS_CAPTION) f.top += kCaption;
  return f;
}

std::vector<std::uint32_t> Framed(HWND window, const FrameSizes& f, const std::uint32_t* client, int width,
                                  int height) {
  // A client of 100 x 50 in a frame of 4, 26, 4, 4 makes a 108 x 80 picture, and client row 0
  // lands in row 26 from column 4. The client rows must follow each other without padding.
  Surface whole(width + f.left + f.right, height + f.top + f.bottom);
  DrawFrame(window, whole, f);
  for (int y = 0; y < height; ++y)
    std::copy_n(client + static_cast<std::size_t>(y) * width, width, whole.Row(y + f.top) + f.left);
  return std::move(whole.pixels);
}

// Has to agree with the first button DrawFrame places. For a 200-pixel window with left 4, top 26
// and right 4 the box is 168..194 across and 6..23 down. The window's styles are not looked at
// here.
RECT CloseBoxOf(const FrameSizes& f, int windowWidth) {
  if (f.top <= f.left) return RECT{};
  const int right = windowWidth - f.right - 2;
  const int top = f.left + (f.top - f.left - kButtonHeight) / 2;
  return RECT{right - kButtonWidth, top, right, top + kButtonHeight};
}

RECT IconBoxOf(HWND window, const FrameSizes& f) {
  if (f.top <= f.left || !Look(window).icon) return RECT{};
  // With left 4 and top 26 the icon sits 4 + (22 - 16) / 2 = 7 pixels down, in the box 8..24 by
  // 7..23.
  const int top = f.left + (f.top - f.left - kIcon) / 2;
  return RECT{f.left + 4, top, f.left + 4 + kIcon, top + kIcon};
}

void DrawFrame(HWND window, Surface& s, const FrameSizes& f) {
  const Looked l = Look(window);
  if (l.child || (f.left == 0 && f.top == 0)) return;
  const std::uint32_t edge = PixelOf(GetSysColor(COLOR_WINDOWFRAME));
  const std::uint32_t band = PixelOf(GetSysColor(COLOR_ACTIVECAPTION));
  // The band colour also covers the client area, so the client's pixels must be copied in
  // afterwards, as Framed does.
  Fill(s, RECT{0, 0, s.width, s.height}, band);
  Frame(s, RECT{0, 0, s.width, s.height}, 1, edge);
  if (f.top <= f.left) return;
  // The caption bar: the small icon, the window's text, the buttons at the right.
  const RECT bar{f.left, f.left, s.width - f.right, f.top};
  int x = bar.left + 4;
  // DrawIconEx needs a device context, so the icon is drawn on a small bitmap first and copied
  // over pixel by pixel. The bitmap is filled with the caption colour beforehand, so the icon's
  // transparent parts show the band.
  if (const RECT icon = IconBoxOf(window, f); !IsRectEmpty(&icon)) {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, kIcon, kIcon);
    HGDIOBJ old = SelectObject(dc, bitmap);
    RECT all{0, 0, kIcon, kIcon};
    HBRUSH brush = CreateSolidBrush(GetSysColor(COLOR_ACTIVECAPTION));
    FillRect(dc, &all, brush);
    DeleteObject(brush);
    DrawIconEx(dc, 0, 0, l.icon, kIcon, kIcon, 0, nullptr, DI_NORMAL);
    for (int y = 0; y < kIcon; ++y)
      for (int i = 0; i < kIcon; ++i) Plot(s, icon.left + i, icon.top + y, PixelOf(GetPixel(dc, i, y)));
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    x = icon.right + 4;
  }
  int right = bar.right - 2;
  const int top = bar.top + (bar.bottom - bar.top - kButtonHeight) / 2;
  // Buttons are laid from right to left: each call takes the place at right and moves it 27 pixels
  // left. The order of the calls is therefore the order on screen, and without a close box the
  // maximize button takes the outermost place.
  auto button = [&](std::uint32_t face) {
    RECT r{right - kButtonWidth, top, right, top + kButtonHeight};
    Fill(s, r, face);
    Frame(s, r, 1, edge);
    right -= kButtonWidth + 1;
    return r;
  };
  const std::uint32_t ink = PixelOf(GetSysColor(COLOR_BTNTEXT));
  if (l.style & WS_SYSMENU) Cross(s, button(PixelOf(RGB(0xC7, 0x50, 0x50))), PixelOf(RGB(0xFF, 0xFF, 0xFF)));
  // Either style brings both buttons; the one the window lacks is drawn in the grey text colour.
  if (l.style & (WS_MAXIMIZEBOX | WS_MINIMIZEBOX)) {
    const std::uint32_t face = PixelOf(GetSysColor(COLOR_BTNFACE));
    RECT max = button(face);
    RECT box{max.left + 8, max.top + 4, max.right - 8, max.bottom - 4};
    Frame(s, box, 1, (l.style & WS_MAXIMIZEBOX) ? ink : PixelOf(GetSysColor(COLOR_GRAYTEXT)));
    Fill(s, RECT{box.left, box.top, box.right, box.top + 2},
         (l.style & WS_MAXIMIZEBOX) ? ink : PixelOf(GetSysColor(COLOR_GRAYTEXT)));
    RECT min = button(face);
    Fill(s, RECT{min.left + 8, min.bottom - 6, min.right - 8, min.bottom - 4},
         (l.style & WS_MINIMIZEBOX) ? ink : PixelOf(GetSysColor(COLOR_GRAYTEXT)));
  }
  // The caption's text in the caption font (9 points), cut where the buttons begin.
  LOGFONTW lf{};
  lf.lfHeight = -12;
  lf.lfWeight = FW_NORMAL;
  const char16_t face[] = u"Segoe UI";
  std::memcpy(lf.lfFaceName, face, sizeof face);
  auto font = FontFor(lf, ScreenDpi());
  const FontMeasures& m = font->Measures();
  // After the buttons, right is where the next one would end. With the close box alone in a
  // 200-pixel window that is 167, and the text is cut at 165.
  const RECT clip{x, bar.top, right - 2, bar.bottom};
  const int baseline = bar.top + (bar.bottom - bar.top - m.height) / 2 + m.ascent;
  DrawRun(s, x, baseline, l.text, *font, FormsOf(l.text, lf), PixelOf(GetSysColor(COLOR_CAPTIONTEXT)), &clip);
}

void DrawScrollBar(std::uint32_t* pixels, int stride, RECT bar, RECT clip, const SCROLLINFO& info, bool vertical) {
  // Every pixel of the bar goes through this clipping, so clip must itself lie inside the pixel
  // buffer.
  auto fill = [&](RECT r, std::uint32_t pixel) {
    const LONG left = std::max(r.left, clip.left), right = std::min(r.right, clip.right);
    for (LONG y = std::max(r.top, clip.top); y < std::min(r.bottom, clip.bottom); ++y)
      for (LONG x = left; x < right; ++x) pixels[static_cast<std::size_t>(y) * stride + x] = pixel;
  };
  auto raised = [&](RECT r) {
    fill(r, PixelOf(GetSysColor(COLOR_BTNFACE)));
    fill(RECT{r.left, r.top, r.right, r.top + 1}, PixelOf(GetSysColor(COLOR_BTNHIGHLIGHT)));
    fill(RECT{r.left, r.top, r.left + 1, r.bottom}, PixelOf(GetSysColor(COLOR_BTNHIGHLIGHT)));
    fill(RECT{r.left, r.bottom - 1, r.right, r.bottom}, PixelOf(GetSysColor(COLOR_BTNSHADOW)));
    fill(RECT{r.right - 1, r.top, r.right, r.bottom}, PixelOf(GetSysColor(COLOR_BTNSHADOW)));
  };
  fill(bar, PixelOf(GetSysColor(COLOR_SCROLLBAR)));
  const int length = vertical ? bar.bottom - bar.top : bar.right - bar.left;
  const int thickness = vertical ? bar.right - bar.left : bar.bottom - bar.top;
  // Capped at half the length so the two buttons of a short bar meet instead of overlapping.
  const int button = std::min(thickness, length / 2);
  const RECT first = vertical ? RECT{bar.left, bar.top, bar.right, bar.top + button}
                              : RECT{bar.left, bar.top, bar.left + button, bar.bottom};
  const RECT last = vertical ? RECT{bar.left, bar.bottom - button, bar.right, bar.bottom}
                             : RECT{bar.right - button, bar.top, bar.right, bar.bottom};
  const std::uint32_t ink = PixelOf(GetSysColor(COLOR_BTNTEXT));
  for (int k = 0; k < 2; ++k) {
    const RECT b = k ? last : first;
    raised(b);
    // The arrow: a small triangle pointing away from the track.
    const int cx = (b.left + b.right) / 2, cy = (b.top + b.bottom) / 2;
    for (int i = 0; i < 4; ++i) {
      // Reversing d for the second button turns the triangle round: the one-pixel tip (i = 0)
      // comes first in the up or left arrow and last in the down or right one.
      const int d = k ? 3 - i : i;
      if (vertical)
        fill(RECT{cx - i, cy - 2 + d, cx + i + 1, cy - 1 + d}, ink);
      else
        fill(RECT{cx - 2 + d, cy - i, cx - 1 + d, cy + i + 1}, ink);
    }
  }
  const int track = length - 2 * button;
  const int span = std::max(1, info.nMax - info.nMin + 1);
  // The thumb's share of the track is the page's share of the range, at least 8 pixels. A track of
  // 100 with range 0..99 and page 10 gives a thumb of 10; without a page the thumb is square.
  const int thumb = info.nPage ? std::max(8, track * static_cast<int>(info.nPage) / span) : std::min(track, thickness);
  // No thumb when it could not move, as when the page covers the whole range or the buttons leave
  // no track.
  if (track <= thumb) return;
  const int range = std::max(1, span - static_cast<int>(info.nPage ? info.nPage : 1));
  // The last reachable position is span less a page, so there the thumb touches the far button.
  // With a track of 100, buttons of 17, a thumb of 10 and position 90 of 90, it starts at 107 and
  // ends at 117.
  const int at = button + (track - thumb) * std::clamp(info.nPos - info.nMin, 0, range) / range;
  raised(vertical ? RECT{bar.left, bar.top + at, bar.right, bar.top + at + thumb}
                  : RECT{bar.left + at, bar.top, bar.left + at + thumb, bar.bottom});
}

}  // namespace kq::ui::detail
