// Drawing: memory device contexts and bitmaps, the drawing calls on their pixels, DIBs, text, and windows painting
// their own surfaces through WM_ERASEBKGND and WM_PAINT.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui.h"
#include "testkit/hostroot.h"

namespace {

constexpr COLORREF kRed = RGB(255, 0, 0), kGreen = RGB(0, 255, 0), kBlue = RGB(0, 0, 255);
constexpr COLORREF kWhite = RGB(255, 255, 255), kBlack = RGB(0, 0, 0);

// A memory device context with a bitmap of its own, filled with one colour.
class Canvas {
 public:
  Canvas(int cx, int cy, COLORREF fill = kWhite) {
    dc = CreateCompatibleDC(nullptr);
    bitmap = CreateCompatibleBitmap(dc, cx, cy);
    old = SelectObject(dc, bitmap);
    Paint(RECT{0, 0, cx, cy}, fill);
  }
  ~Canvas() {
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  void Paint(RECT r, COLORREF c) {
    HBRUSH b = CreateSolidBrush(c);
    FillRect(dc, &r, b);
    DeleteObject(b);
  }
  COLORREF At(int x, int y) const { return GetPixel(dc, x, y); }
  HDC dc;
  HBITMAP bitmap;
  HGDIOBJ old;
};

TEST(UiGdi, BrushesPensAndLinesPaintTheirPixels) {
  kq::testkit::TempHostRoot root;
  struct Case {
    const char* what;
    std::function<void(Canvas&)> draw;
    std::vector<std::pair<POINT, COLORREF>> expect;
  };
  const Case cases[] = {
      {"FillRect covers left..right-1, top..bottom-1",
       [](Canvas& c) {
         c.Paint(RECT{1, 1, 3, 2}, kRed);
       },
       {{{1, 1}, kRed}, {{2, 1}, kRed}, {{3, 1}, kWhite}, {{1, 2}, kWhite}, {{0, 0}, kWhite}}},
      {"a system colour index + 1 is that colour's brush",
       [](Canvas& c) {
         RECT r{0, 0, 2, 2};
         FillRect(c.dc, &r, reinterpret_cast<HBRUSH>(static_cast<std::uintptr_t>(COLOR_HIGHLIGHT + 1)));
       },
       {{{1, 1}, GetSysColor(COLOR_HIGHLIGHT)}}},
      {"FrameRect draws a one-pixel border only",
       [](Canvas& c) {
         RECT r{0, 0, 5, 4};
         HBRUSH b = CreateSolidBrush(kBlue);
         FrameRect(c.dc, &r, b);
         DeleteObject(b);
       },
       {{{0, 0}, kBlue}, {{4, 3}, kBlue}, {{4, 0}, kBlue}, {{2, 2}, kWhite}, {{1, 1}, kWhite}}},
      {"Rectangle: the pen's outline around the brush's inside",
       [](Canvas& c) {
         HPEN pen = CreatePen(PS_SOLID, 1, kRed);
         HBRUSH brush = CreateSolidBrush(kGreen);
         HGDIOBJ op = SelectObject(c.dc, pen), ob = SelectObject(c.dc, brush);
         Rectangle(c.dc, 0, 0, 4, 4);
         SelectObject(c.dc, op);
         SelectObject(c.dc, ob);
         DeleteObject(pen);
         DeleteObject(brush);
       },
       {{{0, 0}, kRed}, {{3, 3}, kRed}, {{1, 1}, kGreen}, {{2, 2}, kGreen}, {{4, 4}, kWhite}}},
      {"a null brush leaves the inside alone",
       [](Canvas& c) {
         HGDIOBJ ob = SelectObject(c.dc, GetStockObject(NULL_BRUSH));
         Rectangle(c.dc, 0, 0, 4, 4);
         SelectObject(c.dc, ob);
       },
       {{{0, 0}, kBlack}, {{1, 1}, kWhite}}},
      {"LineTo draws up to, not including, its end point",
       [](Canvas& c) {
         MoveToEx(c.dc, 0, 1, nullptr);
         LineTo(c.dc, 4, 1);
       },
       {{{0, 1}, kBlack}, {{3, 1}, kBlack}, {{4, 1}, kWhite}, {{0, 0}, kWhite}}},
      {"a diagonal line steps one pixel each way",
       [](Canvas& c) {
         HPEN pen = CreatePen(PS_SOLID, 1, kBlue);
         HGDIOBJ op = SelectObject(c.dc, pen);
         MoveToEx(c.dc, 0, 0, nullptr);
         LineTo(c.dc, 3, 3);
         SelectObject(c.dc, op);
         DeleteObject(pen);
       },
       {{{0, 0}, kBlue}, {{1, 1}, kBlue}, {{2, 2}, kBlue}, {{3, 3}, kWhite}, {{1, 0}, kWhite}}},
      {"SetPixel", [](Canvas& c) { SetPixel(c.dc, 2, 3, kGreen); }, {{{2, 3}, kGreen}, {{3, 3}, kWhite}}},
      {"PatBlt paints the brush, whiteness and blackness, and inverts",
       [](Canvas& c) {
         HBRUSH b = CreateSolidBrush(kRed);
         HGDIOBJ ob = SelectObject(c.dc, b);
         PatBlt(c.dc, 0, 0, 2, 1, PATCOPY);
         PatBlt(c.dc, 0, 1, 2, 1, BLACKNESS);
         PatBlt(c.dc, 0, 1, 1, 1, DSTINVERT);
         SelectObject(c.dc, ob);
         DeleteObject(b);
       },
       {{{0, 0}, kRed}, {{1, 0}, kRed}, {{0, 1}, kWhite}, {{1, 1}, kBlack}}},
      {"a focus rectangle drawn twice leaves nothing",
       [](Canvas& c) {
         RECT r{0, 0, 4, 4};
         DrawFocusRect(c.dc, &r);
         DrawFocusRect(c.dc, &r);
       },
       {{{0, 0}, kWhite}, {{2, 0}, kWhite}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Canvas canvas(6, 5);
    c.draw(canvas);
    for (auto [p, colour] : c.expect) {
      SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
      EXPECT_EQ(canvas.At(p.x, p.y), colour);
    }
  }
}

TEST(UiGdi, BlitsCopyAndScaleBetweenContextsAndDibs) {
  kq::testkit::TempHostRoot root;
  Canvas source(2, 2);
  SetPixel(source.dc, 0, 0, kRed);
  SetPixel(source.dc, 1, 0, kGreen);
  SetPixel(source.dc, 0, 1, kBlue);
  // BitBlt copies one to one at an offset.
  Canvas copy(4, 4);
  ASSERT_TRUE(BitBlt(copy.dc, 1, 1, 2, 2, source.dc, 0, 0, SRCCOPY));
  EXPECT_EQ(copy.At(1, 1), kRed);
  EXPECT_EQ(copy.At(2, 1), kGreen);
  EXPECT_EQ(copy.At(1, 2), kBlue);
  EXPECT_EQ(copy.At(2, 2), kWhite);
  EXPECT_EQ(copy.At(0, 0), kWhite);
  // StretchBlt doubles each pixel.
  Canvas big(4, 4, kBlack);
  ASSERT_TRUE(StretchBlt(big.dc, 0, 0, 4, 4, source.dc, 0, 0, 2, 2, SRCCOPY));
  EXPECT_EQ(big.At(1, 1), kRed);
  EXPECT_EQ(big.At(3, 0), kGreen);
  EXPECT_EQ(big.At(0, 3), kBlue);
  EXPECT_EQ(big.At(3, 3), kWhite);

  // A bottom-up 24-bit DIB: its first stored row is the bottom one; the source rectangle's y
  // counts from the bottom.
  BITMAPINFO info{};
  info.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 2, 2, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  const BYTE bits[16] = {0xFF, 0, 0,    0,    0xFF, 0,    0, 0,   // bottom: blue, green
                         0,    0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0};  // top: red, white
  Canvas preview(4, 4, kBlack);
  EXPECT_EQ(StretchDIBits(preview.dc, 0, 0, 4, 4, 0, 0, 2, 2, bits, &info, DIB_RGB_COLORS, SRCCOPY), 2);
  EXPECT_EQ(preview.At(0, 0), kRed);
  EXPECT_EQ(preview.At(3, 1), kWhite);
  EXPECT_EQ(preview.At(1, 2), kBlue);
  EXPECT_EQ(preview.At(2, 3), kGreen);
  // Only the bottom row (y 0 from the bottom, one row high), stretched over the whole target.
  Canvas strip(2, 2, kBlack);
  StretchDIBits(strip.dc, 0, 0, 2, 2, 0, 0, 2, 1, bits, &info, DIB_RGB_COLORS, SRCCOPY);
  EXPECT_EQ(strip.At(0, 0), kBlue);
  EXPECT_EQ(strip.At(1, 1), kGreen);
  // SetDIBitsToDevice places it one to one.
  Canvas placed(3, 3);
  EXPECT_EQ(SetDIBitsToDevice(placed.dc, 1, 1, 2, 2, 0, 0, 0, 2, bits, &info, DIB_RGB_COLORS), 2);
  EXPECT_EQ(placed.At(1, 1), kRed);
  EXPECT_EQ(placed.At(2, 2), kGreen);
  EXPECT_EQ(placed.At(0, 0), kWhite);
  // Bits a program cannot hand over are refused.
  EXPECT_EQ(StretchDIBits(preview.dc, 0, 0, 4, 4, 0, 0, 2, 2, nullptr, &info, DIB_RGB_COLORS, SRCCOPY), 0);
  BITMAPINFO huge = info;
  huge.bmiHeader.biWidth = 1 << 30;
  EXPECT_EQ(StretchDIBits(preview.dc, 0, 0, 4, 4, 0, 0, 2, 2, bits, &huge, DIB_RGB_COLORS, SRCCOPY), 0);
}

TEST(UiGdi, ADibSectionsBitsAreItsPixels) {
  kq::testkit::TempHostRoot root;
  BITMAPINFO info{};
  info.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 3, -2, 1, 32, BI_RGB, 0, 0, 0, 0, 0};  // top-down
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(dib, nullptr);
  ASSERT_NE(bits, nullptr);
  auto* px = static_cast<std::uint32_t*>(bits);
  px[4] = 0x000000FF;  // x 1, y 1: blue (bytes blue, green, red, unused)
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, dib);
  EXPECT_EQ(GetPixel(dc, 1, 1), kBlue);
  SetPixel(dc, 2, 0, kRed);
  EXPECT_EQ(px[2] & 0xFFFFFF, 0xFF0000u);
  BITMAP bm{};
  ASSERT_EQ(GetObjectW(dib, sizeof bm, &bm), static_cast<int>(sizeof bm));
  EXPECT_EQ(bm.bmWidth, 3);
  EXPECT_EQ(bm.bmHeight, 2);
  EXPECT_EQ(bm.bmBits, bits);
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(dib);
  // Only 32-bit sections are made.
  info.bmiHeader.biBitCount = 24;
  EXPECT_EQ(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
  EXPECT_EQ(bits, nullptr);
}

TEST(UiGdi, BitmapResourcesCarryTheirPixels) {
  kq::testkit::TempHostRoot root;
  HBITMAP picture = LoadBitmapW(nullptr, MAKEINTRESOURCEW(104));
  ASSERT_NE(picture, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, picture);
  EXPECT_EQ(GetPixel(dc, 0, 0), kRed);
  EXPECT_EQ(GetPixel(dc, 1, 0), kWhite);
  EXPECT_EQ(GetPixel(dc, 0, 1), kBlue);
  EXPECT_EQ(GetPixel(dc, 1, 1), kGreen);
  EXPECT_EQ(GetPixel(dc, 2, 0), CLR_INVALID);
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(picture);
  // A window's device context takes no bitmap.
  HDC screen = GetDC(nullptr);
  EXPECT_EQ(SelectObject(screen, picture), nullptr);
  ReleaseDC(nullptr, screen);
}

TEST(UiGdi, IconResourcesAreDrawnWithTheirTransparency) {
  kq::testkit::TempHostRoot root;
  // Icon 7 of the test program: a blue drop, drawn by the build in 16 and 32 pixels.
  constexpr COLORREF kDrop = RGB(0x20, 0x60, 0xC0);
  struct Case {
    const char* what;
    HICON icon;
    POINT inside, outside;
  };
  const Case cases[] = {
      {"LoadIconW: the 32-pixel image", LoadIconW(nullptr, MAKEINTRESOURCEW(7)), {16, 20}, {0, 0}},
      {"LoadImageW at 16 pixels: the small image",
       static_cast<HICON>(LoadImageW(nullptr, MAKEINTRESOURCEW(7), IMAGE_ICON, 16, 16, 0)),
       {8, 10},
       {15, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NE(c.icon, nullptr);
    Canvas canvas(32, 32);
    EXPECT_TRUE(DrawIconEx(canvas.dc, 0, 0, c.icon, 0, 0, 0, nullptr, DI_NORMAL));
    EXPECT_EQ(canvas.At(c.inside.x, c.inside.y), kDrop);
    EXPECT_EQ(canvas.At(c.outside.x, c.outside.y), kWhite);
    DestroyIcon(c.icon);
  }
  // DrawIcon draws at the icon's size; an icon the module does not carry draws nothing.
  Canvas canvas(32, 32);
  HICON icon = LoadIconW(nullptr, MAKEINTRESOURCEW(7));
  EXPECT_TRUE(DrawIcon(canvas.dc, 0, 0, icon));
  EXPECT_EQ(canvas.At(16, 20), kDrop);
  HICON missing = LoadIconW(nullptr, MAKEINTRESOURCEW(99));
  ASSERT_NE(missing, nullptr);
  Canvas blank(32, 32);
  EXPECT_TRUE(DrawIcon(blank.dc, 0, 0, missing));
  EXPECT_EQ(blank.At(16, 20), kWhite);
  DestroyIcon(icon);
  DestroyIcon(missing);
}

// ---- Text -----------------------------------------------------------------------------------------

// The dialog font: 8 points at 96 dpi.
HFONT DialogFont(LONG weight = FW_NORMAL, bool italic = false, bool underline = false,
                 const char16_t* face = u"MS Shell Dlg") {
  LOGFONTW lf{};
  lf.lfHeight = -11;
  lf.lfWeight = weight;
  lf.lfItalic = italic;
  lf.lfUnderline = underline;
  std::u16string f(face);
  std::memcpy(lf.lfFaceName, f.c_str(), (f.size() + 1) * sizeof(char16_t));
  return CreateFontIndirectW(&lf);
}

// Where a text drawn in black on white leaves ink (any pixel darker than the paper), row by row.
std::vector<bool> Ink(HFONT font, std::u16string_view text, UINT format = DT_SINGLELINE, int cx = 200, int cy = 40) {
  Canvas c(cx, cy);
  HGDIOBJ old = SelectObject(c.dc, font);
  SetTextColor(c.dc, kBlack);
  SetBkMode(c.dc, TRANSPARENT);
  RECT r{0, 0, cx, cy};
  DrawTextW(c.dc, text.data(), static_cast<int>(text.size()), &r, format);
  SelectObject(c.dc, old);
  std::vector<bool> ink(static_cast<std::size_t>(cx) * cy);
  for (int y = 0; y < cy; ++y)
    for (int x = 0; x < cx; ++x) ink[static_cast<std::size_t>(y) * cx + x] = c.At(x, y) != kWhite;
  return ink;
}
int Count(const std::vector<bool>& ink) { return static_cast<int>(std::count(ink.begin(), ink.end(), true)); }

SIZE Extent(HFONT font, std::u16string_view text) {
  Canvas c(1, 1);
  HGDIOBJ old = SelectObject(c.dc, font);
  SIZE s{};
  EXPECT_TRUE(GetTextExtentPoint32W(c.dc, text.data(), static_cast<int>(text.size()), &s));
  SelectObject(c.dc, old);
  return s;
}

TEST(UiText, LettersAreDrawnFromTheFontNotAsBoxes) {
  kq::testkit::TempHostRoot root;
  HFONT font = DialogFont();
  // Two words of the same length leave different ink; so do two letters of the same width.
  const auto printer = Ink(font, u"Printer"), cutters = Ink(font, u"Cutters");
  EXPECT_GT(Count(printer), 20);
  EXPECT_NE(printer, cutters);
  EXPECT_NE(Ink(font, u"O"), Ink(font, u"Q"));
  // Glyphs are anti-aliased: an 'O' in black on white has grey pixels at its curves, and its
  // stems are near the full colour.
  Canvas c(20, 20);
  SelectObject(c.dc, font);
  SetBkMode(c.dc, TRANSPARENT);
  RECT r{0, 0, 20, 20};
  DrawTextW(c.dc, u"O", -1, &r, DT_SINGLELINE);
  int grey = 0, dark = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) {
      COLORREF p = c.At(x, y);
      ASSERT_TRUE(GetRValue(p) == GetGValue(p) && GetGValue(p) == GetBValue(p));
      if (GetRValue(p) < 0x30) ++dark;
      if (p != kBlack && p != kWhite) ++grey;
    }
  EXPECT_GT(grey, 4);
  EXPECT_GT(dark, 4);
  // The text colour is the ink's colour.
  SetTextColor(c.dc, kBlue);
  RECT r2{0, 0, 20, 20};
  DrawTextW(c.dc, u"l", -1, &r2, DT_SINGLELINE | DT_CENTER);
  bool blue = false;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) {
      COLORREF p = c.At(x, y);
      blue = blue || (GetBValue(p) > 0xD0 && GetRValue(p) < 0x30 && GetGValue(p) < 0x30);
    }
  EXPECT_TRUE(blue);
  DeleteObject(font);
}

TEST(UiText, EveryScriptOfTheLanguagesShows) {
  kq::testkit::TempHostRoot root;
  HFONT font = DialogFont();
  struct Case {
    const char* what;
    std::u16string_view text;
  };
  const Case cases[] = {
      {"English", u"Maintenance"},
      {"German", u"Größe ändern: Übertragung"},
      {"French", u"Paramètres de l'élève, ça, œuvre"},
      {"Italian", u"Qualità è già però"},
      {"Spanish", u"¿Configuración? ¡Sí, año!"},
      {"Turkish", u"Yazıcı ayarları: ğ ş İ ı Ç Ö Ü"},
      {"Russian", u"Настройки принтера"},
      {"Japanese kana and kanji", u"プリンターの設定"},
      {"Korean", u"프린터 설정"},
      {"simplified Chinese", u"打印机设置"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(kq::ui::MissingCharacters(font, c.text), u"");
    EXPECT_GT(Count(Ink(font, c.text)), 30);
  }
  // Kana draw ink of their own, each character different.
  EXPECT_NE(Ink(font, u"あ"), Ink(font, u"い"));
  // A character no installed face has is reported (a code point of a private use area).
  EXPECT_EQ(kq::ui::MissingCharacters(font, u"A\xE000"), u"\xE000");
  DeleteObject(font);
}

TEST(UiText, ExtentsAndMetricsComeFromTheFont) {
  kq::testkit::TempHostRoot root;
  HFONT font = DialogFont();
  // Wider strings measure wider, narrow letters narrower than wide ones.
  const SIZE i4 = Extent(font, u"iiii"), w4 = Extent(font, u"WWWW");
  EXPECT_LT(i4.cx, w4.cx);
  EXPECT_GT(i4.cx, 0);
  EXPECT_LT(Extent(font, u"Print").cx, Extent(font, u"Printer").cx);
  EXPECT_LT(Extent(font, u"Printer").cx, Extent(font, u"Printer settings").cx);
  EXPECT_EQ(Extent(font, u"").cx, 0);
  // A line is the font's ascent and descent; 8 points are 11 pixels of character height.
  Canvas c(1, 1);
  SelectObject(c.dc, font);
  TEXTMETRICW tm{};
  ASSERT_TRUE(GetTextMetricsW(c.dc, &tm));
  EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
  EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, 11);
  EXPECT_EQ(i4.cy, tm.tmHeight);
  EXPECT_GT(tm.tmAveCharWidth, 3);
  EXPECT_LT(tm.tmAveCharWidth, 9);
  // Character widths agree with the extent of the characters.
  INT widths[3] = {};
  ASSERT_TRUE(GetCharWidth32W(c.dc, u'i', u'k', widths));
  EXPECT_EQ(widths[0] * 4, i4.cx);
  EXPECT_EQ(widths[0] + widths[1] + widths[2], Extent(font, u"ijk").cx);
  // Bold is wider than regular; a Japanese dialog face has a taller line than its points alone.
  HFONT bold = DialogFont(FW_BOLD), semibold = DialogFont(FW_SEMIBOLD);
  EXPECT_GT(Extent(bold, u"Printer settings").cx, Extent(font, u"Printer settings").cx);
  EXPECT_GT(Extent(semibold, u"Printer settings").cx, Extent(font, u"Printer settings").cx);
  EXPECT_NE(Ink(bold, u"Printer"), Ink(font, u"Printer"));
  // Italic leans the same letters; underline adds a row of ink below them.
  HFONT italic = DialogFont(FW_NORMAL, true), underline = DialogFont(FW_NORMAL, false, true);
  EXPECT_NE(Ink(italic, u"Printer"), Ink(font, u"Printer"));
  EXPECT_GT(Count(Ink(underline, u"Printer")), Count(Ink(font, u"Printer")) + 20);
  for (HFONT f : {bold, semibold, italic, underline, font}) DeleteObject(f);
}

TEST(UiText, DrawTextLaysOutLinesAsItsFlagsSay) {
  kq::testkit::TempHostRoot root;
  HFONT font = DialogFont();
  Canvas c(200, 100);
  SelectObject(c.dc, font);
  TEXTMETRICW tm{};
  GetTextMetricsW(c.dc, &tm);
  const LONG line = tm.tmHeight;
  auto calc = [&](std::u16string_view text, UINT format, LONG width) {
    RECT r{10, 20, 10 + width, 20};
    int h = DrawTextW(c.dc, text.data(), static_cast<int>(text.size()), &r, format | DT_CALCRECT);
    EXPECT_EQ(h, r.bottom - r.top);
    return r;
  };
  // One line: the text's extent; a line feed starts a second line unless DT_SINGLELINE.
  RECT one = calc(u"Printer settings", DT_SINGLELINE, 300);
  EXPECT_EQ(one.right - one.left, Extent(font, u"Printer settings").cx);
  EXPECT_EQ(one.bottom - one.top, line);
  EXPECT_EQ(calc(u"one\ntwo", 0, 300).bottom - 20, 2 * line);
  EXPECT_EQ(calc(u"one\ntwo", DT_SINGLELINE, 300).bottom - 20, line);
  // Word breaks: each line as wide as fits, never wider than the rectangle.
  const LONG narrow = Extent(font, u"three four").cx;
  RECT wrapped = calc(u"one two three four five six", DT_WORDBREAK, narrow);
  EXPECT_LE(wrapped.right - wrapped.left, narrow);
  EXPECT_EQ(wrapped.bottom - wrapped.top, 3 * line);  // "one two" "three four" "five six"
  // A word longer than the line is cut at the last character that fits.
  RECT longWord = calc(u"Unterbrechungsfreie", DT_WORDBREAK, Extent(font, u"Unterbr").cx);
  EXPECT_GE(longWord.bottom - longWord.top, 2 * line);
  // Text written without blanks breaks between its characters.
  RECT kana = calc(u"プリンターの設定とメンテナンス", DT_WORDBREAK, Extent(font, u"プリンター").cx);
  EXPECT_GE(kana.bottom - kana.top, 3 * line);
  // The mnemonic's '&' takes no room unless DT_NOPREFIX; "&&" shows one.
  EXPECT_EQ(calc(u"&Next", DT_SINGLELINE, 300).right - 10, Extent(font, u"Next").cx);
  EXPECT_EQ(calc(u"&Next", DT_SINGLELINE | DT_NOPREFIX, 300).right - 10, Extent(font, u"&Next").cx);
  EXPECT_EQ(calc(u"A && B", DT_SINGLELINE, 300).right - 10, Extent(font, u"A & B").cx);
  // Tabs expand to stops of eight average characters.
  EXPECT_EQ(calc(u"\tX", DT_SINGLELINE | DT_EXPANDTABS, 300).right - 10, 8 * tm.tmAveCharWidth + Extent(font, u"X").cx);
  // An ellipsis ends what does not fit, within the width.
  const LONG room = Extent(font, u"Printer set").cx;
  RECT cut = calc(u"Printer settings", DT_SINGLELINE | DT_END_ELLIPSIS, room);
  EXPECT_LE(cut.right - cut.left, room);
  EXPECT_GT(cut.right - cut.left, Extent(font, u"...").cx);
  // The mnemonic is underlined: "&Next" leaves the ink of "Next" and a line under the N.
  const auto plain = Ink(font, u"Next"), marked = Ink(font, u"&Next");
  EXPECT_GT(Count(marked), Count(plain));
  for (std::size_t k = 0; k < plain.size(); ++k)
    if (plain[k]) {
      EXPECT_TRUE(marked[k]) << k;
    }
  DeleteObject(font);
}

TEST(UiText, TextIsPlacedAtItsAlignment) {
  kq::testkit::TempHostRoot root;
  HFONT font = DialogFont();
  // The columns and rows a text's ink covers in a 200 x 60 canvas.
  struct Box {
    int left = 1000, top = 1000, right = -1, bottom = -1;
  };
  auto inkBox = [&](const std::function<void(HDC)>& draw) {
    Canvas c(200, 60);
    SelectObject(c.dc, font);
    SetBkMode(c.dc, TRANSPARENT);
    draw(c.dc);
    Box b;
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < 200; ++x)
        if (c.At(x, y) != kWhite) {
          b.left = std::min(b.left, x);
          b.right = std::max(b.right, x);
          b.top = std::min(b.top, y);
          b.bottom = std::max(b.bottom, y);
        }
    return b;
  };
  auto text = [](UINT align) {
    return [align](HDC dc) {
      SetTextAlign(dc, align);
      TextOutW(dc, 100, 30, u"HHHH", 4);
    };
  };
  Box left = inkBox(text(TA_LEFT | TA_TOP)), right = inkBox(text(TA_RIGHT | TA_TOP));
  Box centre = inkBox(text(TA_CENTER | TA_TOP)), base = inkBox(text(TA_LEFT | TA_BASELINE));
  EXPECT_GE(left.left, 100);
  EXPECT_LT(right.right, 100);
  EXPECT_LT(centre.left, 100);
  EXPECT_GT(centre.right, 100);
  EXPECT_GE(left.top, 30);
  EXPECT_LT(base.bottom, 30);  // capitals end on the baseline
  // DrawTextW: centred and right-aligned in the rectangle, vertically centred or at the bottom.
  auto drawn = [](UINT format) {
    return [format](HDC dc) {
      RECT r{20, 10, 180, 50};
      DrawTextW(dc, u"HHHH", -1, &r, format | DT_SINGLELINE);
    };
  };
  Box l = inkBox(drawn(DT_LEFT)), c = inkBox(drawn(DT_CENTER | DT_VCENTER)), r = inkBox(drawn(DT_RIGHT | DT_BOTTOM));
  EXPECT_GE(l.left, 20);
  EXPECT_LT(l.left, 24);
  EXPECT_LE(r.right, 180);
  EXPECT_GT(r.right, 175);
  EXPECT_LE(std::abs((c.left + c.right) - 200), 2);
  EXPECT_LE(std::abs((c.top + c.bottom) - 60), 4);
  EXPECT_GT(r.bottom, 42);
  EXPECT_LT(l.top, 20);
  // ExtTextOutW: ETO_OPAQUE fills the rectangle with the background colour, ETO_CLIPPED keeps the
  // text inside it; dx spaces the characters as given.
  Canvas o(200, 60);
  SelectObject(o.dc, font);
  SetBkColor(o.dc, kGreen);
  RECT fill{10, 10, 50, 30};
  EXPECT_TRUE(ExtTextOutW(o.dc, 12, 12, ETO_OPAQUE | ETO_CLIPPED, &fill, u"WWWWWWWW", 8, nullptr));
  EXPECT_EQ(o.At(11, 11), kGreen);
  EXPECT_EQ(o.At(49, 29), kGreen);
  for (int y = 0; y < 60; ++y)
    for (int x = 50; x < 200; ++x) ASSERT_EQ(o.At(x, y), kWhite) << x << "," << y;
  const INT steps[2] = {40, 10};
  Box spaced = inkBox([&](HDC dc) { ExtTextOutW(dc, 10, 10, 0, nullptr, u"II", 2, steps); });
  EXPECT_GE(spaced.right - spaced.left, 40);
  DeleteObject(font);
}

// ---- Windows painting their surfaces ---------------------------------------------------------------

struct Painted {
  int paints = 0;
  RECT last{};
  bool validate = true;
};
Painted* g_painted = nullptr;

LRESULT CALLBACK PainterProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_PAINT) {
    ++g_painted->paints;
    if (!g_painted->validate) return 0;  // a handler that never validates
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(w, &ps);
    g_painted->last = ps.rcPaint;
    RECT mark{2, 2, 4, 4};
    HBRUSH b = CreateSolidBrush(kRed);
    FillRect(dc, &mark, b);
    DeleteObject(b);
    EndPaint(w, &ps);
    return 0;
  }
  return DefWindowProcW(w, m, wp, lp);
}

void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

TEST(UiPaint, AWindowShownIsErasedWithItsClassBrushThenPainted) {
  kq::testkit::TempHostRoot root;
  Painted painted;
  g_painted = &painted;
  HBRUSH background = CreateSolidBrush(RGB(10, 20, 30));
  WNDCLASSW wc{};
  wc.lpfnWndProc = PainterProc;
  wc.hbrBackground = background;
  wc.lpszClassName = u"KqPainter";
  ASSERT_NE(RegisterClassW(&wc), 0);
  HWND w = CreateWindowExW(0, u"KqPainter", u"", WS_POPUP, 0, 0, 8, 6, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(CreateWindowExW(0, u"KqPainter", u"", WS_CHILD | WS_VISIBLE, 4, 0, 4, 4, w, nullptr, nullptr, nullptr),
            nullptr);
  Pump();
  EXPECT_EQ(painted.paints, 0);  // hidden: nothing to paint yet
  ShowWindow(w, SW_SHOW);
  Pump();
  EXPECT_EQ(painted.paints, 2);  // the window and its child
  HDC dc = GetDC(w);
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(10, 20, 30));
  EXPECT_EQ(GetPixel(dc, 2, 2), kRed);
  ReleaseDC(w, dc);
  // An invalidated part comes back as the paint rectangle; UpdateWindow paints at once.
  RECT part{1, 1, 3, 2};
  InvalidateRect(w, &part, TRUE);
  EXPECT_TRUE(UpdateWindow(w));
  EXPECT_EQ(painted.paints, 3);
  EXPECT_EQ(painted.last.left, 1);
  EXPECT_EQ(painted.last.bottom, 2);
  Pump();
  EXPECT_EQ(painted.paints, 3);
  // RedrawWindow with RDW_ALLCHILDREN | RDW_UPDATENOW paints the window and every child now.
  RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  EXPECT_EQ(painted.paints, 5);
  // A handler that never calls BeginPaint gets one WM_PAINT, not an endless stream.
  painted.validate = false;
  InvalidateRect(w, nullptr, FALSE);
  Pump();
  EXPECT_EQ(painted.paints, 6);
  DestroyWindow(w);
  UnregisterClassW(u"KqPainter", nullptr);
  DeleteObject(background);
  g_painted = nullptr;
}

}  // namespace
