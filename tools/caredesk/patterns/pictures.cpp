#include "pictures.h"

#include <cstdlib>
#include <functional>
#include <string>

#include "glyphs.h"
#include "layout.h"

namespace procres {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct Rgb {
  std::uint8_t r, g, b;
};
constexpr Rgb kWhite{255, 255, 255}, kBlack{0, 0, 0}, kRed{230, 0, 0}, kFrame{200, 200, 205}, kPlaten{110, 110, 118},
    kGrey{150, 150, 150}, kDark{20, 20, 20}, kInk{40, 40, 40};

void LE32(Bytes& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

class Picture {
 public:
  Picture(int w, int h, Rgb ground = kWhite) : w_(w), h_(h), px_(static_cast<std::size_t>(w * h), ground) {}
  int width() const { return w_; }
  int height() const { return h_; }
  void Put(int x, int y, Rgb c) {
    if (x >= 0 && y >= 0 && x < w_ && y < h_) px_[At(x, y)] = c;
  }
  void Fill(int x0, int y0, int x1, int y1, Rgb c) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) Put(x, y, c);
  }
  void Frame(int x0, int y0, int x1, int y1, Rgb c) {
    for (int x = x0; x < x1; ++x) Put(x, y0, c), Put(x, y1 - 1, c);
    for (int y = y0; y < y1; ++y) Put(x0, y, c), Put(x1 - 1, y, c);
  }
  // A red ring around a rectangle: a frame two pixels wide, clear of the number above it.
  void Ring(int x0, int y0, int x1, int y1) {
    for (int k = 2; k < 4; ++k) Frame(x0 - k, y0 - k, x1 + k, y1 + k, kRed);
  }
  // Text in glyph cells of `cell` pixels, its top-left corner at (x, y).
  void Text(int x, int y, const std::string& text, int cell, Rgb c) {
    ForEachTextCell(text, [&](int col, int row) {
      Fill(x + col * cell, y + row * cell, x + (col + 1) * cell, y + (row + 1) * cell, c);
    });
  }
  void TextCentred(int cx, int y, const std::string& text, int cell, Rgb c) {
    Text(cx - TextColumns(text) * cell / 2, y, text, cell, c);
  }
  // A sheet placed on the platen with its corners marked.
  void Sheet(int x0, int y0, int x1, int y1, Rgb c) {
    Fill(x0, y0, x1, y1, c);
    for (int k = 0; k < 4; ++k) {
      Put(x0 + k, y0, kRed), Put(x0, y0 + k, kRed), Put(x1 - 1 - k, y0, kRed), Put(x1 - 1, y0 + k, kRed);
      Put(x0 + k, y1 - 1, kRed), Put(x0, y1 - 1 - k, kRed), Put(x1 - 1 - k, y1 - 1, kRed),
          Put(x1 - 1, y1 - 1 - k, kRed);
    }
  }
  Bytes Bmp() const {
    const auto stride = static_cast<std::uint32_t>((w_ * 3 + 3) / 4 * 4);
    const std::uint32_t size = 54 + stride * static_cast<std::uint32_t>(h_);
    Bytes b = {'B', 'M'};
    LE32(b, size);
    LE32(b, 0);
    LE32(b, 54);
    LE32(b, 40);
    LE32(b, static_cast<std::uint32_t>(w_));
    LE32(b, static_cast<std::uint32_t>(h_));
    b.push_back(1), b.push_back(0), b.push_back(24), b.push_back(0);
    LE32(b, 0);
    LE32(b, stride * static_cast<std::uint32_t>(h_));
    LE32(b, 2835);
    LE32(b, 2835);
    LE32(b, 0);
    LE32(b, 0);
    for (int y = h_ - 1; y >= 0; --y) {  // bottom-up rows
      for (int x = 0; x < w_; ++x) {
        const Rgb c = px_[At(x, y)];
        b.push_back(c.b), b.push_back(c.g), b.push_back(c.r);
      }
      for (auto k = static_cast<std::uint32_t>(w_ * 3); k < stride; ++k) b.push_back(0);
    }
    return b;
  }

 private:
  // The pixel (x, y) in px_, rows top-down; both inside the picture.
  std::size_t At(int x, int y) const {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(w_) + static_cast<std::size_t>(x);
  }

  int w_, h_;
  std::vector<Rgb> px_;
};

// ---- Where the medium goes ----

enum class Scene { FrontCentreLandscape, Middle, FrontRightPortrait, FrontCentrePortrait, Shirt };

// The printer seen from above: its frame, the platen, the medium, and with `arrows` the red
// arrows at the two Print buttons at the front corners.
Picture PlatenScene(Scene scene, Rgb medium, bool arrows) {
  Picture p(120, 80, kFrame);
  p.Fill(28, 6, 92, 70, kPlaten);
  switch (scene) {
    case Scene::FrontCentreLandscape: p.Sheet(36, 42, 84, 68, medium); break;
    case Scene::Middle: p.Sheet(38, 22, 82, 54, medium); break;
    case Scene::FrontRightPortrait: p.Sheet(66, 34, 90, 68, medium); break;
    case Scene::FrontCentrePortrait: p.Sheet(48, 34, 72, 68, medium); break;
    case Scene::Shirt:
      p.Fill(34, 12, 86, 26, medium);  // sleeves
      p.Fill(44, 12, 76, 68, medium);  // body
      break;
  }
  p.Fill(6, 70, 18, 76, kGrey), p.Fill(102, 70, 114, 76, kGrey);  // the Print buttons
  if (arrows) {
    for (int k = 0; k < 8; ++k) {
      p.Fill(12 - k / 2, 60 + k, 13 + k / 2, 61 + k, kRed);
      p.Fill(108 - k / 2, 60 + k, 109 + k / 2, 61 + k, kRed);
    }
  }
  return p;
}

// ---- Print examples ----

// How much a block of the example is off: 0 for the block that looks smooth and even.
using Drawer = std::function<void(Picture&, int x0, int y0, int size, int off, int value)>;

// Vertical lines every 3 pixels, every other band of 2 rows moved by `off` pixels.
void Lines(Picture& p, int x0, int y0, int size, int off, int) {
  for (int y = y0; y < y0 + size; ++y)
    for (int x = x0; x < x0 + size; x += 3) p.Put(x + (((y - y0) / 2) % 2 ? std::min(off, 2) : 0), y, kInk);
}
// Line pairs: head A's line every 8 pixels, head B's 4 after it, moved by `off`.
void Pairs(Picture& p, int x0, int y0, int size, int off, int value) {
  const int moved = std::min(off, 3) * (value < 0 ? -1 : 1);
  for (int x = x0; x + 4 + moved < x0 + size; x += 8)
    for (int y = y0; y < y0 + size; ++y) p.Put(x, y, kInk), p.Put(x + 4 + moved, y, kInk);
}
// A patch whose two heads' bands differ by `off`.
void Patch(Picture& p, int x0, int y0, int size, int off, int) {
  for (int y = y0; y < y0 + size; ++y) {
    const int v = 120 + ((y - y0) / 3 % 2 ? 18 : -18) * std::min(off, 4) / 4;
    const auto c = static_cast<std::uint8_t>(v);
    p.Fill(x0, y, x0 + size, y + 1, Rgb{c, c, c});
  }
}
// A row of numbered blocks in the jobs' layout: the number above each block, the block whose
// value is `best` ringed (none when `best` is out of the row).
void Examples(Picture& p, Family family, const std::vector<int>& values, int best, const Drawer& draw, int x0, int y0,
              int size, int gap, int cell, bool ring) {
  for (std::size_t i = 0; i < values.size(); ++i) {
    const int x = x0 + static_cast<int>(i) * (size + gap);
    p.TextCentred(x + size / 2, y0, ValueText(family, values[i]), cell, kBlack);
    const int top = y0 + kGlyphRows * cell + 6;
    draw(p, x, top, size, std::abs(values[i] - best), values[i]);
    if (ring && values[i] == best) p.Ring(x, top, x + size, top + size);
  }
}

// A row of samples centred in a picture of w x h.
Picture Row(int w, int h, Family family, const std::vector<int>& values, int best, const Drawer& draw, bool ring) {
  Picture p(w, h);
  const int n = static_cast<int>(values.size());
  const int gap = 6;
  const int size = std::min((w - 16 - (n - 1) * gap) / n, h - 40);
  const int cell = size >= 30 ? 2 : 1;
  const int x0 = (w - n * size - (n - 1) * gap) / 2;
  const int y0 = (h - size - kGlyphRows * cell - 6) / 2;
  Examples(p, family, values, best, draw, x0, y0, size, gap, cell, ring);
  return p;
}

// The firing examples of the result page: 4, 5 and 6 beside the A line, straight or not.
Picture FiringResult(bool good) {
  Picture p(210, 162);
  const int size = 40, gap = 8, x0 = 16, y0 = 40, cell = 2;
  Examples(p, Family::Firing, {4, 5, 6}, good ? 5 : 99, Lines, x0, y0, size, gap, cell, false);
  const int lineX = x0 + 3 * (size + gap) + 10;
  p.TextCentred(lineX, y0, "A", cell, kBlack);
  for (int y = y0 + kGlyphRows * cell + 6; y < y0 + kGlyphRows * cell + 6 + 90; ++y) {
    p.Put(lineX, y, kInk);
    if (!good && (y / 4) % 2) p.Put(lineX + 3, y, kInk), p.Put(lineX, y, kWhite);  // the passes apart
  }
  return p;
}

// A column of three samples -1, 0, +1 for the narrow pictures of the feeding result page.
Picture FeedingResult(bool good) {
  Picture p(102, 146);
  const int size = 34, cell = 2;
  for (int k = 0; k < 3; ++k) {
    const int value = k - 1, y = 6 + k * 46;
    p.Text(8, y + (size - kGlyphRows * cell) / 2, ValueText(Family::Feeding, value), cell, kBlack);
    Lines(p, 40, y, size, good ? std::abs(value) : 2, value);
  }
  return p;
}

// A 13 x 13 alignment matrix with its X and Y scales on a black ground: the square at the
// printer's offset (ax, ay) shows no white line, every other one a white edge on the side it
// is moved to.
Picture Matrix(int w, int h, Rgb ground, int ax, int ay) {
  Picture p(w, h, ground);
  const int cell = 1, pitch = std::min((w - 24) / 14, (h - 24) / 14), size = pitch - 3;
  const int left = 20, top = 20;
  const Rgb colour{70, 70, 200};
  for (int j = 0; j < 13; ++j) {
    const int y = 6 - j;
    p.Text(left - 4 - TextColumns(std::to_string(y)) * cell, top + j * pitch + (size - kGlyphRows) / 2,
           std::to_string(y), cell, kWhite);
    for (int i = 0; i < 13; ++i) {
      const int x = i - 6;
      const int sx = left + i * pitch, sy = top + j * pitch;
      p.Fill(sx, sy, sx + size, sy + size, kWhite);
      const int dx = x - ax, dy = -(y - ay);
      const int mx = dx == 0 ? 0 : (dx > 0 ? 1 : -1), my = dy == 0 ? 0 : (dy > 0 ? 1 : -1);
      p.Fill(sx + mx, sy + my, sx + size + mx, sy + size + my, colour);
      if (x == ax && y == ay) p.Frame(sx - 2, sy - 2, sx + size + 2, sy + size + 2, kRed);
    }
  }
  // The X numbers on two lines in turn, so that the neighbours' signs stay apart.
  for (int i = 0; i < 13; ++i)
    p.TextCentred(left + i * pitch + size / 2, top - (i % 2 ? 1 : 2) * (kGlyphRows + 2), std::to_string(i - 6), cell,
                  kWhite);
  p.Text(left + 13 * pitch + 2, top - kGlyphRows - 2, "X", cell, kWhite);
  p.Text(left - 10, top + 13 * pitch + 1, "Y", cell, kWhite);
  return p;
}

}  // namespace

std::vector<std::pair<int, Bytes>> Pictures() {
  std::vector<std::pair<int, Bytes>> out;
  const auto add = [&](int id, const Picture& p) { out.emplace_back(id, p.Bmp()); };
  add(182, PlatenScene(Scene::FrontCentreLandscape, kWhite, false));
  add(183, PlatenScene(Scene::FrontCentreLandscape, kWhite, true));
  add(187, PlatenScene(Scene::Middle, kBlack, false));
  add(188, PlatenScene(Scene::Middle, kBlack, true));
  add(199, PlatenScene(Scene::FrontRightPortrait, kWhite, false));
  add(200, PlatenScene(Scene::FrontRightPortrait, kWhite, true));
  add(190, PlatenScene(Scene::FrontRightPortrait, kWhite, false));
  add(191, PlatenScene(Scene::FrontRightPortrait, kWhite, true));
  add(201, PlatenScene(Scene::FrontRightPortrait, kBlack, false));
  add(198, PlatenScene(Scene::FrontRightPortrait, kBlack, true));
  add(202, PlatenScene(Scene::Shirt, kBlack, false));
  add(203, PlatenScene(Scene::Shirt, kBlack, true));
  add(205, PlatenScene(Scene::FrontCentrePortrait, kWhite, false));
  add(206, PlatenScene(Scene::FrontCentrePortrait, kWhite, true));
  // Density patches -4 to +4, 0 the most uniform.
  add(194, Row(429, 211, Family::Density, Values(-4, 4), 0, Patch, true));
  // The nine firing patterns, 2 the smoothest; the result page's good and bad examples.
  add(195, Row(429, 211, Family::Firing, Values(1, 9), 2, Lines, true));
  add(196, FiringResult(true));
  add(197, FiringResult(false));
  // Alignment matrices: the aligned square at X 0, Y 0 in the good examples, elsewhere in the
  // others; on a shirt (black) and on black paper (near black).
  add(184, Matrix(210, 178, kBlack, 2, -1));
  add(185, Matrix(210, 178, kBlack, 0, 0));
  add(186, Matrix(210, 178, kDark, 2, -1));
  add(189, Matrix(210, 178, kDark, 0, 0));
  // Line pairs -4 to +4, uniform at 0.
  add(192, Row(429, 195, Family::HeadPosition, Values(-4, 4), 0, Pairs, true));
  // Feeding: forward +1 to +7 (+4 the most even), reverse -8 to -2 (-5).
  add(207, Row(210, 178, Family::Feeding, Values(1, 7), 4, Lines, true));
  add(208, Row(210, 178, Family::Feeding, Values(-8, -2), -5, Lines, true));
  add(211, FeedingResult(true));
  add(212, FeedingResult(true));
  add(209, FeedingResult(false));
  add(210, FeedingResult(false));
  return out;
}

}  // namespace procres
