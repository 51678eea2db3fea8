// CFontSize: the three fonts the operator programs derive from a dialog's own font (one unit
// smaller, bold, and three units larger and bold) and give to their titles, headings and long
// explanations. Shared by caredesk and flashkit.
//
// The fonts are made once, from the font of the first window an Apply call is given; later
// calls reuse them for every window. The object owns the fonts and deletes them on destruction;
// it must outlive the windows that use them. UI thread only.
#pragma once

#include "platform/ui.h"

namespace toolscommon {

class CFontSize {
 public:
  CFontSize() = default;
  ~CFontSize();
  CFontSize(const CFontSize&) = delete;
  CFontSize& operator=(const CFontSize&) = delete;

  void ApplySmallFont(HWND window);
  void ApplyBoldFont(HWND window);
  void ApplyLargeBoldFont(HWND window);

  // The derived fonts (null until the first Apply call).
  HFONT SmallFont() const { return small_; }
  HFONT BoldFont() const { return bold_; }
  HFONT LargeBoldFont() const { return largeBold_; }

 private:
  // Makes the three fonts from the window's font (WM_GETFONT), once.
  void CreateFonts(HWND window);
  void Apply(HWND window, HFONT font);

  int created_ = 0;
  HFONT small_ = nullptr;
  HFONT bold_ = nullptr;
  HFONT largeBold_ = nullptr;
};

// Heights of the derived fonts from a font height h (negative: character height, positive:
// cell height): one unit smaller, three units larger.
constexpr LONG SmallerHeight(LONG h) { return h <= 0 ? h + 1 : h - 1; }
constexpr LONG LargerHeight(LONG h) { return h <= 0 ? h - 3 : h + 3; }
constexpr LONG kDerivedBoldWeight = 600;

}  // namespace toolscommon
