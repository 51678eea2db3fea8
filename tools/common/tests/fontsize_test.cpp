// The derived fonts: heights and weights from the first window's font, made once and reused.
#include <gtest/gtest.h>

#include "platform/ui.h"
#include "testkit/hostroot.h"
#include "toolscommon/fontsize.h"

namespace toolscommon {
namespace {

// If the font cannot be read, the result stays all zero, and a check for weight 600 fails.
LOGFONTW FontOf(HFONT font) {
  LOGFONTW f{};
  GetObjectW(font, sizeof(f), &f);
  return f;
}

// The popup is created without WS_VISIBLE and never shown, so WM_SETFONT needs no redraw.
HWND WindowWithFont(LONG height) {
  HWND w = CreateWindowExW(0, u"Static", u"text", WS_POPUP, 0, 0, 100, 20, nullptr, nullptr, nullptr, nullptr);
  LOGFONTW f{};
  f.lfHeight = height;
  f.lfWeight = FW_NORMAL;
  HFONT font = CreateFontIndirectW(&f);
  SendMessageW(w, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  return w;
}

TEST(CFontSize, DerivedHeightsAndWeights) {
  kq::testkit::TempHostRoot root;
  struct Case {
    // One negative, one positive and one zero height. Zero takes the same branch as the negative
    // ones, giving 0 + 1 = 1 and 0 - 3 = -3, while bold keeps the height.
    LONG height, small, bold, large;
  } cases[] = {{-12, -11, -12, -15}, {16, 15, 16, 19}, {0, 1, 0, -3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.height);
    HWND title = WindowWithFont(c.height);
    HWND heading = WindowWithFont(c.height);
    HWND text = WindowWithFont(c.height);
    // A new object for each case: a shared one would keep the fonts made from the first height,
    // -12.
    CFontSize fonts;
    // This first call already makes all three fonts, from the title's font; the next two only hand
    // theirs out.
    fonts.ApplyBoldFont(title);
    fonts.ApplyLargeBoldFont(heading);
    fonts.ApplySmallFont(text);
    EXPECT_EQ(FontOf(fonts.SmallFont()).lfHeight, c.small);
    EXPECT_EQ(FontOf(fonts.BoldFont()).lfHeight, c.bold);
    EXPECT_EQ(FontOf(fonts.LargeBoldFont()).lfHeight, c.large);
    EXPECT_EQ(FontOf(fonts.SmallFont()).lfWeight, FW_NORMAL);
    EXPECT_EQ(FontOf(fonts.BoldFont()).lfWeight, 600);
    EXPECT_EQ(FontOf(fonts.LargeBoldFont()).lfWeight, 600);
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(title, WM_GETFONT, 0, 0)), fonts.BoldFont());
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(heading, WM_GETFONT, 0, 0)), fonts.LargeBoldFont());
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(text, WM_GETFONT, 0, 0)), fonts.SmallFont());
    // The windows go before `fonts` leaves scope at the end of the pass, as its fonts must outlive
    // the windows using them.
    for (HWND w : {title, heading, text}) DestroyWindow(w);
  }
}

// The two windows start with different heights, so the results show which one the fonts came from.
TEST(CFontSize, FontsAreMadeOnceFromTheFirstWindow) {
  kq::testkit::TempHostRoot root;
  CFontSize fonts;
  HWND first = WindowWithFont(-12);
  HWND other = WindowWithFont(20);
  fonts.ApplyBoldFont(first);
  HFONT bold = fonts.BoldFont();
  fonts.ApplyBoldFont(other);  // another font: the fonts stay those of the first window
  EXPECT_EQ(fonts.BoldFont(), bold);
  // No small font was ever applied here, yet it exists, since one Apply call makes all three. -11
  // comes from the first window's -12; the other window's 20 would have given 19.
  EXPECT_EQ(FontOf(fonts.SmallFont()).lfHeight, -11);
  EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(other, WM_GETFONT, 0, 0)), bold);
  DestroyWindow(first);
  DestroyWindow(other);
}

}  // namespace
}  // namespace toolscommon
