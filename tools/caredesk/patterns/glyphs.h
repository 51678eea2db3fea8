// The digits, signs and letters that the check patterns print beside their blocks, as a 5 x 7
// grid of cells each. The print stream carries dots, not text, so the numbers are drawn: the
// same cells become dots in the jobs and pixels in the pages' example pictures.
#pragma once

#include <string_view>

namespace procres {

inline constexpr int kGlyphColumns = 5;
inline constexpr int kGlyphRows = 7;
// Cells of one text: each glyph is followed by one empty column, but the last.
constexpr int TextColumns(std::string_view text) {
  return text.empty() ? 0 : static_cast<int>(text.size()) * (kGlyphColumns + 1) - 1;
}

// Whether cell (column, row) of a character's glyph is set; false for a character without a
// glyph (and for the space).
bool GlyphCell(char c, int column, int row);

// Calls cell(column, row) for every set cell of the text, columns counted from its left edge.
template <class F>
void ForEachTextCell(std::string_view text, F&& cell) {
  for (std::size_t i = 0; i < text.size(); ++i)
    for (int r = 0; r < kGlyphRows; ++r)
      for (int c = 0; c < kGlyphColumns; ++c)
        if (GlyphCell(text[i], c, r)) cell(static_cast<int>(i) * (kGlyphColumns + 1) + c, r);
}

}  // namespace procres
