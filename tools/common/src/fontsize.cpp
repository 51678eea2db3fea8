/*
 * Each public Apply call makes sure all three fonts exist, then sends its own one to the window.
 * The first window that yields a readable font sets the base for them all.
 */
#include "toolscommon/fontsize.h"

namespace toolscommon {

CFontSize::~CFontSize() {
  if (largeBold_) DeleteObject(largeBold_);
  if (bold_) DeleteObject(bold_);
  if (small_) DeleteObject(small_);
}

void CFontSize::CreateFonts(HWND window) {
  if (created_) return;
  // A window that was never given a font answers null; the stock GUI font then serves as the base.
  HFONT font = reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0));
  if (!font) font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  LOGFONTW base{};
  // created_ stays 0 on this path, so the next Apply call tries again with its own window; until
  // then Apply skips the null fonts.
  if (GetObjectW(font, sizeof(base), &base) != sizeof(base)) return;
  LOGFONTW f = base;
  f.lfHeight = SmallerHeight(base.lfHeight);
  small_ = CreateFontIndirectW(&f);
  f = base;
  f.lfWeight = kDerivedBoldWeight;
  bold_ = CreateFontIndirectW(&f);
  f = base;
  f.lfHeight = LargerHeight(base.lfHeight);
  f.lfWeight = kDerivedBoldWeight;
  largeBold_ = CreateFontIndirectW(&f);
  created_ = 1;
}

void CFontSize::Apply(HWND window, HFONT font) {
  if (font && window) SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
}

void CFontSize::ApplySmallFont(HWND window) {
  if (!window) return;
  CreateFonts(window);
  Apply(window, small_);
}

void CFontSize::ApplyBoldFont(HWND window) {
  if (!window) return;
  CreateFonts(window);
  Apply(window, bold_);
}

void CFontSize::ApplyLargeBoldFont(HWND window) {
  if (!window) return;
  CreateFonts(window);
  Apply(window, largeBold_);
}

}  // namespace toolscommon
