// Text on FreeType with fontconfig: a LOGFONTW resolved to installed faces, its measures as
// GetTextMetricsW gives them, greyscale anti-aliased glyphs kept per face and size, and the runs
// of text the device contexts draw.
//
// Face names the package asks for ("MS Shell Dlg", "MS UI Gothic", "Arial", ...) map to installed
// families (FontFor); every character the first face lacks comes from the next face that has
// it: the CJK family of the text's Han forms, then whatever installed face fontconfig finds
// for the character. Only a character no installed face has is drawn as the first face's
// missing-glyph mark, and kq::ui::MissingCharacters reports it.
//
// Fonts are shared by every thread; a font's glyphs are made under the engine's lock on first
// use and never change after, so a glyph once returned is read without the lock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui.h"

namespace kq::ui::detail {

struct Surface;

// A font's measures in pixels, as GetTextMetricsW reports them.
struct FontMeasures {
  int height = 0;  // ascent + descent: the height of a line
  int ascent = 0;
  int descent = 0;
  int internalLeading = 0;  // height less the character (em) height
  int externalLeading = 0;
  int aveCharWidth = 0;
  int maxCharWidth = 0;
  int weight = FW_NORMAL;
  int underlineOffset = 1;  // the underline's top, below the baseline
  int underlineThickness = 1;
  int strikeOffset = 3;  // the strike-out's top, above the baseline
  bool italic = false;
  bool underline = false;
  bool strikeOut = false;
  BYTE charSet = DEFAULT_CHARSET;
  BYTE pitchAndFamily = 0;
};

struct Glyph {
  int advance = 0;  // the pen moves this far, in whole pixels
  int left = 0;     // the image's left edge from the pen
  int top = 0;      // the image's top row above the baseline
  int width = 0;
  int rows = 0;
  std::vector<std::uint8_t> coverage;  // width x rows, row by row from the top, 0 (none) to 255
  bool found = true;                   // false: no installed face has the character
};

// Which forms Han characters take: a Japanese text's kanji look Japanese, a Korean text's hanja
// Korean, other Han text simplified Chinese.
enum class HanForms { Chinese, Japanese, Korean };

class Font {
 public:
  struct Faces;  // fonts.cpp
  explicit Font(std::unique_ptr<Faces> faces);
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  const FontMeasures& Measures() const { return measures_; }
  // The family the font draws Latin text with.
  const std::u16string& Family() const { return family_; }
  // The glyph of a character (UTF-32): made on first use, valid for the font's life.
  const Glyph& GlyphOf(char32_t c, HanForms forms);

 private:
  std::unique_ptr<Faces> faces_;
  FontMeasures measures_;
  std::u16string family_;
};

// The font a LOGFONTW describes (lfHeight < 0: the character height in pixels, > 0: the cell
// height, 0: 8 points at the screen's dpi). Equal LOGFONTWs share one font. Never null: a face
// name nothing matches draws in the user-interface face.
std::shared_ptr<Font> FontFor(const LOGFONTW& lf, int dpi);

// A dialog's base units in the font, as Windows computes them: the average width of the 52
// letters A-Z and a-z, (width / 26 + 1) / 2, and the height of a line.
void DialogBaseUnits(const LOGFONTW& lf, int dpi, int& x, int& y);

// The Han forms a text wants: by its kana or Hangul, else by the font's character set or face.
HanForms FormsOf(std::u16string_view text, const LOGFONTW& font);

// The pen advance of each UTF-16 unit of a line (the second unit of a surrogate pair: 0); tabs
// and line breaks advance as blanks.
std::vector<int> Advances(Font& font, std::u16string_view text, HanForms forms);
int WidthOf(Font& font, std::u16string_view text, HanForms forms);

// Draws a line of text with the pen starting at x on the baseline, each glyph's coverage
// blended over the surface in the colour given; the font's own underline and strike-out too.
// dx: the pen steps per UTF-16 unit to use instead of the font's (ExtTextOutW), or empty.
void DrawRun(Surface& s, int x, int baseline, std::u16string_view text, Font& font, HanForms forms, std::uint32_t pixel,
             const RECT* clip, const std::vector<int>& dx = {});

}  // namespace kq::ui::detail
