// Drawing: memory device contexts and bitmaps, the drawing calls on their pixels, DIBs, text
// boxes, and windows painting their own surfaces through WM_ERASEBKGND and WM_PAINT.
#include <gtest/gtest.h>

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

TEST(UiGdi, TextIsDrawnAsOneBoxACharacterInTheTextColour) {
  kq::testkit::TempHostRoot root;
  // 9 points: 12 pixels high, cells 7 wide, lines 15 high; capitals from row 3 to the baseline
  // at 12, short lower-case letters from row 6.
  LOGFONTW lf{};
  lf.lfHeight = -12;
  HFONT font = CreateFontIndirectW(&lf);
  Canvas c(40, 30);
  HGDIOBJ oldFont = SelectObject(c.dc, font);
  SetTextColor(c.dc, kBlue);
  SetBkMode(c.dc, TRANSPARENT);
  RECT r{0, 0, 40, 15};
  EXPECT_EQ(DrawTextW(c.dc, u"Ao x", -1, &r, DT_LEFT | DT_SINGLELINE), 15);
  EXPECT_EQ(c.At(0, 3), kBlue);  // 'A' from the cap line
  EXPECT_EQ(c.At(5, 11), kBlue);
  EXPECT_EQ(c.At(6, 5), kWhite);  // the gap between cells
  EXPECT_EQ(c.At(3, 2), kWhite);  // above the cap line
  EXPECT_EQ(c.At(8, 4), kWhite);  // 'o' starts lower
  EXPECT_EQ(c.At(8, 7), kBlue);
  EXPECT_EQ(c.At(16, 8), kWhite);  // the blank
  EXPECT_EQ(c.At(22, 8), kBlue);   // 'x'
  // Centred and right-aligned lines; a mnemonic '&' is not shown.
  Canvas d(40, 30);
  SelectObject(d.dc, font);
  SetTextColor(d.dc, kRed);
  SetBkColor(d.dc, kGreen);  // opaque: the text's cells are filled first
  RECT centre{0, 0, 40, 15};
  DrawTextW(d.dc, u"&OK", -1, &centre, DT_CENTER | DT_SINGLELINE);
  EXPECT_EQ(d.At(13, 5), kRed);  // 'O' starts at (40 - 14) / 2 = 13
  EXPECT_EQ(d.At(12, 5), kWhite);
  EXPECT_EQ(d.At(26, 1), kGreen);  // inside the cells, above the letters
  EXPECT_EQ(d.At(13, 12), kRed);   // the underline of the mnemonic
  RECT right{0, 15, 40, 30};
  DrawTextW(d.dc, u"I", -1, &right, DT_RIGHT | DT_SINGLELINE);
  EXPECT_EQ(d.At(38, 20), kRed);
  EXPECT_EQ(d.At(39, 20), kGreen);
  // DT_CALCRECT measures without drawing; word breaks wrap at the width.
  RECT calc{0, 0, 30, 0};
  EXPECT_EQ(DrawTextW(d.dc, u"one two three", -1, &calc, DT_WORDBREAK | DT_CALCRECT), 45);
  EXPECT_EQ(calc.right, 35);  // "three", five cells
  SelectObject(c.dc, oldFont);
  SelectObject(d.dc, oldFont);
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
