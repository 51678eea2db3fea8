#include "layout.h"

#include "glyphs.h"

namespace procres {
namespace {

constexpr double kGlyphCell = 0.6;  // mm: a digit is 3 mm wide and 4.2 mm high
constexpr double kLabelHeight = kGlyphRows * kGlyphCell;
constexpr double kLabelGap = 2.0;  // between a label and its block

double TextWidth(const std::string& text) { return TextColumns(text) * kGlyphCell; }

// A row of blocks with their labels centred above them; the row's top edge at y.
void Row(Layout& l, Family family, const std::vector<int>& values, double x, double y, double size, double gap,
         int section = 0) {
  for (std::size_t i = 0; i < values.size(); ++i) {
    Block b;
    b.area = {x + static_cast<double>(i) * (size + gap), y + kLabelHeight + kLabelGap, size, size};
    b.value = values[i];
    b.section = section;
    const std::string text = ValueText(family, b.value);
    l.labels.push_back({b.area.x + (size - TextWidth(text)) / 2, y, text});
    l.blocks.push_back(b);
  }
}

// Firing timing: nine blocks 1 to 9 and, to their right, the A line.
Layout Firing() {
  Layout l;
  constexpr double size = 12, gap = 4;
  Row(l, Family::Firing, Values(1, 9), 0, 0, size, gap);
  const double lineX = 9 * (size + gap) + 6;
  l.labels.push_back({lineX - TextWidth("A") / 2, 0, "A"});
  l.lines.push_back({lineX, kLabelHeight + kLabelGap, 0.15, 40});
  l.width = lineX + 4;
  l.height = kLabelHeight + kLabelGap + 40;
  return l;
}

// Sections of a title on the left and two rows of blocks +10 .. 0 and -1 .. -10.
Layout Sections(Family family, const std::vector<std::string>& titles) {
  Layout l;
  constexpr double size = 10, gap = 3, titleRoom = 16, rowPitch = kLabelHeight + 1.2 + size + 4, sectionGap = 8;
  double y = 0;
  for (std::size_t s = 0; s < titles.size(); ++s) {
    l.labels.push_back({0, y + kLabelHeight + kLabelGap + (size - kLabelHeight) / 2, titles[s]});
    Row(l, family, Values(10, 0), titleRoom, y, size, gap, static_cast<int>(s));
    Row(l, family, Values(-1, -10), titleRoom, y + rowPitch, size, gap, static_cast<int>(s));
    y += rowPitch + kLabelHeight + kLabelGap + size + sectionGap;
  }
  l.width = titleRoom + 11 * size + 10 * gap;
  l.height = y - sectionGap;
  return l;
}

// Head B against head A: -8 .. 0 and +1 .. +8.
Layout HeadPosition() {
  Layout l;
  constexpr double size = 12, gap = 4, rowPitch = kLabelHeight + kLabelGap + size + 5;
  Row(l, Family::HeadPosition, Values(-8, 0), 0, 0, size, gap);
  Row(l, Family::HeadPosition, Values(1, 8), 0, rowPitch, size, gap);
  l.width = 9 * size + 8 * gap;
  l.height = 2 * rowPitch - 5;
  return l;
}

// Density: -4 .. +4.
Layout Density() {
  Layout l;
  constexpr double size = 12, gap = 4;
  Row(l, Family::Density, Values(-4, 4), 0, 0, size, gap);
  l.width = 9 * size + 8 * gap;
  l.height = kLabelHeight + kLabelGap + size;
  return l;
}

// White and colour alignment: 13 x 13 squares, the X numbers -6 .. 6 above the columns and the
// Y numbers 6 .. -6 left of the rows, the axis names at the ends of the scales.
Layout Alignment() {
  Layout l;
  constexpr double size = 10, pitch = 12, left = 12, top = kLabelHeight + kLabelGap;
  for (int j = 0; j < 13; ++j) {
    const int y = 6 - j;
    for (int i = 0; i < 13; ++i) {
      Block b;
      b.area = {left + i * pitch, top + j * pitch, size, size};
      b.value = i - 6;
      b.valueY = y;
      l.blocks.push_back(b);
    }
    const std::string text = ValueText(Family::Alignment, y);
    l.labels.push_back({left - kLabelGap - 2 - TextWidth(text), top + j * pitch + (size - kLabelHeight) / 2, text});
  }
  for (int i = 0; i < 13; ++i) {
    const std::string text = ValueText(Family::Alignment, i - 6);
    l.labels.push_back({left + i * pitch + (size - TextWidth(text)) / 2, 0, text});
  }
  l.labels.push_back({left + 13 * pitch + 2, 0, "X"});
  l.labels.push_back({left - kLabelGap - 2 - TextWidth("Y"), top + 13 * pitch + 2, "Y"});
  l.width = left + 13 * pitch + 2 + TextWidth("X");
  l.height = top + 13 * pitch + 2 + kLabelHeight;
  return l;
}

}  // namespace

const std::vector<JobSpec>& Jobs() {
  static const std::vector<JobSpec> jobs = {
      {167, "FIRING CHK COLOR_A", Family::Firing, Ink::Colour, Medium::WhitePaper, Place::FrontRightPortrait},
      {168, "FIRING CHK COLOR_B", Family::Firing, Ink::Colour, Medium::WhitePaper, Place::FrontRightPortrait},
      {169, "FIRING CHK WHITE_A", Family::Firing, Ink::White, Medium::BlackPaper, Place::FrontRightPortrait},
      {170, "FIRING CHK WHITE_B", Family::Firing, Ink::White, Medium::BlackPaper, Place::FrontRightPortrait},
      {171, "FIRING CHK PLVM_A", Family::Firing, Ink::Special, Medium::WhitePaper, Place::FrontRightPortrait},
      {172, "FIRING CHK PLVM_B", Family::Firing, Ink::Special, Medium::WhitePaper, Place::FrontRightPortrait},
      {175, "FEEDING PATTERN(1)", Family::Feeding, Ink::Colour, Medium::WhitePaper, Place::FrontCentrePortrait},
      {176, "FEEDING PATTERN(2)", Family::BeltPitch, Ink::Colour, Medium::WhitePaper, Place::FrontCentrePortrait},
      {179, "HEAD POSITION ADJUSTMENT_COLOR", Family::HeadPosition, Ink::Colour, Medium::WhitePaper,
       Place::FrontRightPortrait},
      {180, "HEAD POSITION ADJUSTMENT_WHITE", Family::HeadPosition, Ink::White, Medium::BlackPaper,
       Place::FrontRightPortrait},
      {181, "HEAD POSITION ADJUSTMENT_PLVM", Family::HeadPosition, Ink::Special, Medium::WhitePaper,
       Place::FrontRightPortrait},
      {515, "COLOR ADJUSTMENT_COLOR", Family::Density, Ink::Colour, Medium::WhitePaper, Place::FrontCentreLandscape},
      {516, "COLOR ADJUSTMENT_PLVM", Family::Density, Ink::Special, Medium::WhitePaper, Place::FrontCentreLandscape},
      // The shirt and the paper jobs of a pair print the same squares; both lie in the middle.
      {520, "ALIGN CHK_COLOR", Family::Alignment, Ink::Colour, Medium::BlackPaper, Place::Middle},
      {521, "ALIGN CHK_COLOR", Family::Alignment, Ink::Colour, Medium::BlackPaper, Place::Middle},
      {522, "ALIGN CHK_PLVM", Family::Alignment, Ink::Special, Medium::BlackPaper, Place::Middle},
      {523, "ALIGN CHK_PLVM", Family::Alignment, Ink::Special, Medium::BlackPaper, Place::Middle},
  };
  return jobs;
}

Layout LayoutOf(Family family) {
  switch (family) {
    case Family::Firing: return Firing();
    case Family::Feeding: return Sections(Family::Feeding, {"FWD", "RVS"});
    case Family::BeltPitch: return Sections(Family::BeltPitch, {"[1]", "[2]", "[3]", "[4]"});
    case Family::HeadPosition: return HeadPosition();
    case Family::Density: return Density();
    case Family::Alignment: return Alignment();
  }
  return {};
}

std::vector<int> Values(int from, int to) {
  std::vector<int> v;
  for (int k = from;; k += from <= to ? 1 : -1) {
    v.push_back(k);
    if (k == to) break;
  }
  return v;
}

std::string ValueText(Family family, int value) {
  // The firing list shows 1 to 9 and the alignment lists -6 to 6 without a plus sign; the
  // others put one before positive values.
  const bool plus = family != Family::Firing && family != Family::Alignment && value > 0;
  return (plus ? "+" : "") + std::to_string(value);
}

Rect SheetOn(Place place) {
  // Letter and A4 both hold a 210 x 279 mm sheet; the front is the platen's far edge from row 0.
  constexpr double w = 210, h = 279;
  switch (place) {
    case Place::FrontRightPortrait: return {kPlatenWidthMm - w, kPlatenLengthMm - h, w, h};
    case Place::FrontCentrePortrait: return {(kPlatenWidthMm - w) / 2, kPlatenLengthMm - h, w, h};
    case Place::FrontCentreLandscape: return {(kPlatenWidthMm - h) / 2, kPlatenLengthMm - w, h, w};
    case Place::Middle: return {(kPlatenWidthMm - w) / 2, (kPlatenLengthMm - h) / 2, w, h};
  }
  return {};
}

}  // namespace procres
