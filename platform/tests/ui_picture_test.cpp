// Pictures of dialogs: the standard controls' own look, the parent's colours, owner drawing, and
// the picture written as a PNG file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/host.h"
#include "platform/imaging.h"
#include "platform/kernel.h"
#include "platform/ui.h"
#include "platform/uitest.h"
#include "testkit/hostroot.h"

namespace {

namespace ut = kq::ui::test;

constexpr COLORREF kRed = RGB(255, 0, 0);

// Whether a text in this colour shows in a rectangle of the picture: some pixel of it is the
// colour, or nearly (a glyph's anti-aliased stems cover most of a pixel).
bool InkIn(const ut::Picture& p, RECT r, COLORREF colour) {
  auto near = [](int a, int b) { return std::abs(a - b) < 0x30; };
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) {
      COLORREF c = p.At(x, y);
      if (c != CLR_INVALID && near(GetRValue(c), GetRValue(colour)) && near(GetGValue(c), GetGValue(colour)) &&
          near(GetBValue(c), GetBValue(colour)))
        return true;
    }
  return false;
}

INT_PTR LooksProc(HWND dlg, UINT m, WPARAM wp, LPARAM lp) {
  switch (m) {
    case WM_INITDIALOG:
      SendDlgItemMessageW(dlg, 1304, PBM_SETRANGE32, 0, 100);
      SendDlgItemMessageW(dlg, 1304, PBM_SETPOS, 50, 0);
      CheckDlgButton(dlg, 1302, BST_CHECKED);
      return TRUE;
    case WM_CTLCOLORSTATIC:
      // The label in red over the dialog's own background. The handler also sets state the
      // controls already have, as programs do; that must not make them paint again and again.
      if (GetDlgCtrlID(reinterpret_cast<HWND>(lp)) == 1300) {
        SetWindowTextW(reinterpret_cast<HWND>(lp), u"Name:");
        CheckDlgButton(dlg, 1302, IsDlgButtonChecked(dlg, 1302));
        SetTextColor(reinterpret_cast<HDC>(wp), kRed);
        SetBkMode(reinterpret_cast<HDC>(wp), TRANSPARENT);
        return reinterpret_cast<INT_PTR>(GetStockObject(NULL_BRUSH));
      }
      return FALSE;
    case WM_COMMAND:
      if (LOWORD(static_cast<DWORD>(wp)) == IDOK || LOWORD(static_cast<DWORD>(wp)) == IDCANCEL) {
        EndDialog(dlg, LOWORD(static_cast<DWORD>(wp)));
        return TRUE;
      }
      return FALSE;
    default: return FALSE;
  }
}

class UiPicture : public ::testing::Test {
 protected:
  void TearDown() override {
    if (dlg_) ut::PressEscape(dlg_);
    if (ui_.joinable()) ui_.join();
  }
  HWND Open() {
    ui_ = kq::kernel::StartThread([] { DialogBoxParamW(nullptr, MAKEINTRESOURCEW(530), nullptr, LooksProc, 0); });
    dlg_ = ut::FindDialog(530);
    return dlg_;
  }
  RECT Place(int id) { return ut::PlaceIn(dlg_, ut::Control(dlg_, id)); }
  HWND dlg_ = nullptr;
  std::thread ui_;
  kq::testkit::TempHostRoot root_;
};

TEST_F(UiPicture, TheControlsShowTheirPlainLookInTheParentsColours) {
  ASSERT_NE(Open(), nullptr);
  EXPECT_TRUE(ut::Settle());  // the dialog's thread comes to rest
  ut::Picture p = ut::TakePicture(dlg_);
  // 160 x 100 dialog units at 7 x 14 pixels a base unit, in a dialog frame of 3 pixels with a
  // caption bar of 22 above.
  EXPECT_EQ(p.width, 280 + 2 * 3);
  EXPECT_EQ(p.height, 175 + 22 + 2 * 3);
  EXPECT_EQ(p.client.x, 3);
  EXPECT_EQ(p.client.y, 25);
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  RECT label = Place(1300), edit = Place(1301), check = Place(1302), group = Place(1303), bar = Place(1304);
  RECT picture = Place(1305), ok = Place(IDOK);
  struct Probe {
    const char* what;
    POINT at;
    COLORREF colour;
  };
  const int tickY = (check.top + check.bottom - 13) / 2;
  const Probe probes[] = {
      {"the dialog's background", {1, 1}, face},
      {"the label's null brush leaves the dialog showing", {label.left + 1, label.top + 1}, face},
      {"the edit's border", {edit.left, edit.top}, GetSysColor(COLOR_WINDOWFRAME)},
      {"the empty edit's inside", {edit.left + 5, edit.top + 5}, GetSysColor(COLOR_WINDOW)},
      {"the check box's frame", {check.left, tickY}, GetSysColor(COLOR_BTNSHADOW)},
      {"the tick of the checked box", {check.left + 4, tickY + 7}, GetSysColor(COLOR_WINDOWTEXT)},
      {"the box's paper beside the tick", {check.left + 10, tickY + 10}, GetSysColor(COLOR_WINDOW)},
      {"the group box's frame at its bottom left", {group.left, group.bottom - 2}, GetSysColor(COLOR_BTNSHADOW)},
      {"the group box's inside shows the dialog",
       {(group.left + group.right) / 2, (group.top + group.bottom) / 2},
       face},
      {"the progress bar's first half", {bar.left + 5, (bar.top + bar.bottom) / 2}, GetSysColor(COLOR_HIGHLIGHT)},
      {"the progress bar's second half", {bar.right - 5, (bar.top + bar.bottom) / 2}, face},
      {"the bitmap static's picture: red at its top left", {picture.left, picture.top}, kRed},
      {"... and green at the bottom right of its 2 x 2 pixels", {picture.left + 1, picture.top + 1}, RGB(0, 255, 0)},
      {"the icon static's drop, in the icon's blue",
       {Place(1306).left + 16, Place(1306).top + 20},
       RGB(0x20, 0x60, 0xC0)},
      {"the icon's transparent corner", {Place(1306).left, Place(1306).top}, face},
      {"the default button's dark frame", {ok.left, ok.top}, GetSysColor(COLOR_WINDOWFRAME)},
      {"the default button's face", {ok.left + 4, ok.top + 4}, face},
  };
  for (const Probe& probe : probes) {
    SCOPED_TRACE(probe.what);
    EXPECT_EQ(p.At(probe.at.x, probe.at.y), probe.colour);
  }
  // The frame's outer edge, the caption bar with the dialog's text and its close button.
  EXPECT_EQ(p.At(-3, -25), GetSysColor(COLOR_WINDOWFRAME));
  EXPECT_EQ(p.At(2, -20), GetSysColor(COLOR_ACTIVECAPTION));
  EXPECT_TRUE(InkIn(p, RECT{0, -22, 60, 0}, GetSysColor(COLOR_CAPTIONTEXT)));
  EXPECT_TRUE(InkIn(p, RECT{250, -22, 280, 0}, RGB(0xC7, 0x50, 0x50)));
  // The label's letters in the parent's red; "OK" on the button in the button text colour.
  EXPECT_TRUE(InkIn(p, label, kRed));
  EXPECT_TRUE(InkIn(p, RECT{ok.left + 3, ok.top + 3, ok.right - 3, ok.bottom - 3}, GetSysColor(COLOR_BTNTEXT)));
}

TEST_F(UiPicture, ChangesShowInTheNextPicture) {
  ASSERT_NE(Open(), nullptr);
  RECT check = Place(1302), bar = Place(1304);
  const int tickY = (check.top + check.bottom - 13) / 2;
  // Disabled: the tick turns grey. Hidden: the control leaves the picture. (The focus goes to OK,
  // so that the empty edit shows no caret.)
  ASSERT_TRUE(ut::RunOnWindowThread(dlg_, [&] {
    EnableWindow(ut::Control(dlg_, 1302), FALSE);
    ShowWindow(ut::Control(dlg_, 1304), SW_HIDE);
    SetFocus(ut::Control(dlg_, IDOK));
  }));
  ut::Picture p = ut::TakePicture(dlg_);
  EXPECT_EQ(p.At(check.left + 4, tickY + 7), GetSysColor(COLOR_GRAYTEXT));
  EXPECT_EQ(p.At(bar.left + 5, (bar.top + bar.bottom) / 2), GetSysColor(COLOR_BTNFACE));
  // Typing shows its letters in the edit.
  RECT edit = Place(1301);
  RECT inside{edit.left + 2, edit.top + 2, edit.right - 2, edit.bottom - 2};
  EXPECT_FALSE(InkIn(p, inside, GetSysColor(COLOR_WINDOWTEXT)));
  ASSERT_TRUE(ut::Type(ut::Control(dlg_, 1301), u"HH"));
  p = ut::TakePicture(dlg_);
  EXPECT_TRUE(InkIn(p, inside, GetSysColor(COLOR_WINDOWTEXT)));
}

TEST_F(UiPicture, APictureIsWrittenAsAPngFileWithTheSamePixels) {
  ASSERT_NE(Open(), nullptr);
  ut::Picture p = ut::TakePicture(dlg_);
  ASSERT_TRUE(ut::SavePicture(p, u"C:\\Temp\\looks.png"));
  namespace img = kq::imaging;
  ULONG_PTR token = 0;
  img::GdiplusStartupInput input;
  ASSERT_EQ(img::GdiplusStartup(&token, &input, nullptr), img::Ok);
  img::GpBitmap* b = nullptr;
  ASSERT_EQ(img::GdipCreateBitmapFromFile(u"C:\\Temp\\looks.png", &b), img::Ok);
  UINT w = 0, h = 0;
  img::GdipGetImageWidth(reinterpret_cast<img::GpImage*>(b), &w);
  img::GdipGetImageHeight(reinterpret_cast<img::GpImage*>(b), &h);
  EXPECT_EQ(w, static_cast<UINT>(p.width));
  EXPECT_EQ(h, static_cast<UINT>(p.height));
  // A pixel of the label's red text comes back as it was pictured, opaque.
  RECT label = Place(1300);
  POINT letter{-1, -1};
  for (int y = label.top; y < label.bottom && letter.x < 0; ++y)
    for (int x = label.left; x < label.right && letter.x < 0; ++x)
      if (GetRValue(p.At(x, y)) > 0xD0 && GetGValue(p.At(x, y)) < 0x60) letter = POINT{x, y};
  ASSERT_GE(letter.x, 0);
  img::ARGB argb = 0;
  ASSERT_EQ(img::GdipBitmapGetPixel(b, letter.x + p.client.x, letter.y + p.client.y, &argb), img::Ok);
  const COLORREF red = p.At(letter.x, letter.y);
  EXPECT_EQ(argb, 0xFF000000u | (GetRValue(red) << 16) | (GetGValue(red) << 8) | GetBValue(red));
  ASSERT_EQ(img::GdipBitmapGetPixel(b, p.client.x + 1, p.client.y + 1, &argb), img::Ok);
  EXPECT_EQ(argb, 0xFFF0F0F0u);  // the button face
  ASSERT_EQ(img::GdipBitmapGetPixel(b, 0, 0, &argb), img::Ok);
  EXPECT_EQ(argb, 0xFF646464u);  // the frame's edge
  img::GdipDisposeImage(reinterpret_cast<img::GpImage*>(b));
  img::GdiplusShutdown(token);
  // An empty picture and a folder that is not there write nothing.
  EXPECT_FALSE(ut::SavePicture(ut::Picture{}, u"C:\\Temp\\empty.png"));
  EXPECT_FALSE(ut::SavePicture(p, u"C:\\NoSuchFolder\\looks.png"));
}

}  // namespace

namespace {

// The common controls no part drives still draw their kind's face and their text.
TEST(UiPicturePlainControls, TreeDatePickerRichEditAndLinkPaintTheirContent) {
  kq::testkit::TempHostRoot root;
  HWND top = CreateWindowExW(0, u"#32770", u"Plain", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr, nullptr,
                             nullptr);
  ASSERT_NE(top, nullptr);
  struct Made {
    const char16_t* cls;
    const char16_t* text;
    DWORD exStyle;
    RECT at;
  };
  const Made made[] = {
      {u"SysTreeView32", u"Printers", WS_EX_CLIENTEDGE, {10, 10, 140, 60}},
      {u"SysDateTimePick32", u"12/24/2026", WS_EX_CLIENTEDGE, {150, 10, 290, 32}},
      {u"RichEdit20W", u"A rich text of two lines at this width", WS_EX_CLIENTEDGE, {10, 70, 140, 130}},
      {u"SysLink", u"See <a href=\"x\">the manual</a>", 0, {150, 70, 290, 90}}};
  std::vector<HWND> controls;
  for (const Made& m : made)
    controls.push_back(CreateWindowExW(m.exStyle, m.cls, m.text, WS_CHILD | WS_VISIBLE, m.at.left, m.at.top,
                                       m.at.right - m.at.left, m.at.bottom - m.at.top, top, nullptr, nullptr, nullptr));
  const ut::Picture p = ut::TakePicture(top);
  for (std::size_t i = 0; i < std::size(made); ++i) {
    SCOPED_TRACE(kq::host::WideToUtf8(made[i].cls));
    ASSERT_NE(controls[i], nullptr);
    const RECT r = made[i].at;
    EXPECT_TRUE(InkIn(p, RECT{r.left + 2, r.top + 2, r.right - 2, r.bottom - 2}, GetSysColor(COLOR_WINDOWTEXT)) ||
                InkIn(p, r, GetSysColor(COLOR_HOTLIGHT)));
  }
  // Fields are white inside their sunken edge; the date picker has its drop-down button.
  EXPECT_EQ(p.At(made[0].at.right - 4, made[0].at.bottom - 4), GetSysColor(COLOR_WINDOW));
  EXPECT_EQ(p.At(made[0].at.left, made[0].at.top), GetSysColor(COLOR_BTNSHADOW));
  EXPECT_EQ(p.At(made[1].at.right - 5, made[1].at.top + 4), GetSysColor(COLOR_BTNFACE));
  // The link's words are in the link colour and underlined; "See" is in the text colour.
  const RECT link = made[3].at;
  EXPECT_TRUE(InkIn(p, RECT{link.left, link.top, link.left + 20, link.bottom}, GetSysColor(COLOR_WINDOWTEXT)));
  EXPECT_FALSE(InkIn(p, RECT{link.left, link.top, link.left + 20, link.bottom}, GetSysColor(COLOR_HOTLIGHT)));
  int underline = 0;
  for (int y = link.top; y < link.bottom; ++y) {
    int run = 0;
    for (int x = link.left + 30; x < link.right; ++x) run += p.At(x, y) == GetSysColor(COLOR_HOTLIGHT) ? 1 : 0;
    underline = std::max(underline, run);
  }
  EXPECT_GT(underline, 30) << "a line of the link colour under its words";
  DestroyWindow(top);
}

}  // namespace

namespace {

// A window's own scroll bar shows over its edge: arrow buttons at its ends, the thumb where the
// position puts it, the track elsewhere.
TEST(UiPictureScrollBars, AWindowsOwnScrollBarShowsItsThumbAtItsPosition) {
  kq::testkit::TempHostRoot root;
  HWND top = CreateWindowExW(0, u"#32770", u"Scrolling", WS_POPUP | WS_VISIBLE | WS_VSCROLL, 0, 0, 200, 300, nullptr,
                             nullptr, nullptr, nullptr);
  ASSERT_NE(top, nullptr);
  SCROLLINFO si{sizeof si, SIF_ALL, 0, 999, 100, 0, 0};
  SetScrollInfo(top, SB_VERT, &si, TRUE);
  const int x = 200 - 9;  // the middle of the 17-pixel bar
  ut::Picture p = ut::TakePicture(top);
  EXPECT_EQ(p.At(x, 4), GetSysColor(COLOR_BTNFACE)) << "the up arrow's button";
  EXPECT_EQ(p.At(x, 296), GetSysColor(COLOR_BTNFACE)) << "the down arrow's button";
  EXPECT_EQ(p.At(x, 30), GetSysColor(COLOR_BTNFACE)) << "the thumb at the top";
  EXPECT_EQ(p.At(x, 250), GetSysColor(COLOR_SCROLLBAR)) << "the track below it";
  EXPECT_NE(p.At(150, 150), GetSysColor(COLOR_SCROLLBAR)) << "the window's own area left of the bar";
  si.fMask = SIF_POS;
  si.nPos = 900;
  SetScrollInfo(top, SB_VERT, &si, TRUE);
  p = ut::TakePicture(top);
  EXPECT_EQ(p.At(x, 30), GetSysColor(COLOR_SCROLLBAR)) << "the track where the thumb was";
  EXPECT_EQ(p.At(x, 270), GetSysColor(COLOR_BTNFACE)) << "the thumb at the bottom";
  DestroyWindow(top);
}

}  // namespace

namespace {

// A focused check box's dotted rectangle goes round its text, one line or several, and never
// through the letters.
TEST(UiPictureFocus, ACheckBoxsFocusRectangleGoesRoundItsTextNotThroughIt) {
  kq::testkit::TempHostRoot root;
  struct Case {
    const char* what;
    DWORD style;
    const char16_t* text;
    int height;
  } cases[] = {
      {"one line", 0, u"Remember the printer", 20},
      {"two lines", BS_MULTILINE,
       u"The initial settings after head replacement, followed by color adjustments, have been completed.", 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HWND top = CreateWindowExW(0, u"#32770", u"Focus", WS_POPUP | WS_VISIBLE, 0, 0, 400, 100, nullptr, nullptr, nullptr,
                               nullptr);
    ASSERT_NE(top, nullptr);
    const RECT at{10, 20, 370, 20 + c.height};
    HWND box = CreateWindowExW(0, u"Button", c.text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX | c.style,
                               at.left, at.top, at.right - at.left, c.height, top, nullptr, nullptr, nullptr);
    SendMessageW(box, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
    const ut::Picture plain = ut::TakePicture(top);
    SetFocus(box);
    ASSERT_EQ(GetFocus(), box);
    const ut::Picture focused = ut::TakePicture(top);
    // The letters: the text colour's pixels right of the mark; the ring: what the focus changed.
    RECT ink{at.right, at.bottom, at.left, at.top}, ring = ink;
    const COLORREF face = plain.At(at.right - 2, at.top + 1);
    for (int y = at.top; y < at.bottom; ++y)
      for (int x = at.left + 16; x < at.right; ++x) {
        auto grow = [&](RECT& r) {
          r = RECT{std::min<LONG>(r.left, x), std::min<LONG>(r.top, y), std::max<LONG>(r.right, x + 1),
                   std::max<LONG>(r.bottom, y + 1)};
        };
        if (plain.At(x, y) != face) grow(ink);
        if (plain.At(x, y) != focused.At(x, y)) grow(ring);
      }
    ASSERT_LT(ink.left, ink.right) << "the text shows";
    ASSERT_LT(ring.left, ring.right) << "the focus shows";
    EXPECT_LE(ring.left, ink.left);
    EXPECT_LE(ring.top, ink.top);
    EXPECT_GE(ring.right, ink.right);
    EXPECT_GE(ring.bottom, ink.bottom);
    int crossing = 0;
    for (int y = ink.top + 1; y < ink.bottom - 1; ++y)
      for (int x = ink.left + 1; x < ink.right - 1; ++x) crossing += plain.At(x, y) != focused.At(x, y) ? 1 : 0;
    EXPECT_EQ(crossing, 0) << "the dotted line runs through the letters";
    DestroyWindow(top);
  }
}

}  // namespace

namespace {

// The IP address control shows a sunken field with its four numbers apart, each in its quarter
// with a dot between, on the middle of its height; a blank address shows the dots alone.
TEST(UiPictureIpAddress, TheFourNumbersShowApartInASunkenField) {
  kq::testkit::TempHostRoot root;
  HWND top = CreateWindowExW(0, u"#32770", u"Address", WS_POPUP | WS_VISIBLE, 0, 0, 300, 100, nullptr, nullptr, nullptr,
                             nullptr);
  ASSERT_NE(top, nullptr);
  const RECT at{20, 20, 220, 44};  // 200 x 24: quarters of 49 pixels inside the edge
  HWND ip = CreateWindowExW(0, u"SysIPAddress32", u"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, at.left, at.top,
                            at.right - at.left, at.bottom - at.top, top, nullptr, nullptr, nullptr);
  ASSERT_NE(ip, nullptr);
  SendMessageW(ip, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
  const COLORREF ink = GetSysColor(COLOR_WINDOWTEXT);
  // The columns of a quarter's middle half, where a number shows and a dot never does.
  auto middle = [&](int i) {
    const LONG left = at.left + 2 + i * 49;
    return RECT{left + 12, at.top + 2, left + 37, at.bottom - 2};
  };
  SendMessageW(ip, IPM_SETADDRESS, 0, static_cast<LPARAM>(0xC0A800FE));  // 192.168.0.254
  ut::Picture p = ut::TakePicture(top);
  EXPECT_EQ(p.At(at.left, at.top), GetSysColor(COLOR_BTNSHADOW)) << "the sunken edge";
  EXPECT_EQ(p.At(at.right - 1, at.bottom - 1), GetSysColor(COLOR_BTNHIGHLIGHT));
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(InkIn(p, middle(i), ink)) << "the number in its quarter";
  }
  // The text's rows: as many above the middle as below it, give or take two.
  int first = -1, last = -1;
  for (int y = at.top + 2; y < at.bottom - 2; ++y)
    if (InkIn(p, RECT{at.left + 2, y, at.right - 2, y + 1}, ink)) {
      if (first < 0) first = y;
      last = y;
    }
  ASSERT_GE(first, 0);
  EXPECT_LE(std::abs((first + last + 1) / 2 - (at.top + at.bottom) / 2), 2);
  // Blank: the dots between the quarters and nothing in them.
  SendMessageW(ip, IPM_CLEARADDRESS, 0, 0);
  p = ut::TakePicture(top);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_FALSE(InkIn(p, middle(i), ink));
    if (i < 3) {
      const LONG edge = at.left + 2 + (i + 1) * 49;
      // A dot is a pixel or two, drawn in greys: something other than the field's white.
      int drawn = 0;
      for (LONG y = at.top + 2; y < at.bottom - 2; ++y)
        for (LONG x = edge - 4; x < edge + 4; ++x) drawn += p.At(x, y) != GetSysColor(COLOR_WINDOW) ? 1 : 0;
      EXPECT_GT(drawn, 0) << "a dot";
    }
  }
  DestroyWindow(top);
}

}  // namespace

namespace {

// A list view's text wider than its cell ends in an ellipsis where the cell cuts it, as in the
// viewer's details, instead of a letter cut in half at the cell's edge.
TEST(UiPictureListView, ACellsTextCutByItsWidthEndsInAnEllipsis) {
  kq::testkit::TempHostRoot root;
  HWND top =
      CreateWindowExW(0, u"#32770", u"List", WS_POPUP | WS_VISIBLE, 0, 0, 300, 120, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(top, nullptr);
  HWND list = CreateWindowExW(WS_EX_CLIENTEDGE, u"SysListView32", u"", WS_CHILD | WS_VISIBLE | LVS_REPORT, 10, 10, 240,
                              80, top, nullptr, nullptr, nullptr);
  ASSERT_NE(list, nullptr);
  SendMessageW(list, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
  std::u16string heading = u"Value";
  LVCOLUMNW column{LVCF_TEXT | LVCF_WIDTH, 0, 90, heading.data(), 0, 0, 0, 0};
  SendMessageW(list, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
  std::u16string text = u"WWWWWWWWWWWWWWWWWWWWWWWW";
  LVITEMW item{LVIF_TEXT, 0, 0, 0, 0, text.data(), 0, 0, 0, 0};
  SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
  const ut::Picture p = ut::TakePicture(top);
  const RECT cell = ut::PlaceIn(top, list);
  // Drawn: darker than the white field (a dot's pixels are anti-aliased greys).
  auto drawn = [&](RECT r) {
    for (LONG y = r.top; y < r.bottom; ++y)
      for (LONG x = r.left; x < r.right; ++x)
        if (const COLORREF c = p.At(x, y); c != CLR_INVALID && GetGValue(c) < 0xB0) return true;
    return false;
  };
  // The item's row: below the header, where its first letters show.
  LONG rowTop = cell.top + 20;
  while (rowTop < cell.bottom && !drawn(RECT{cell.left, rowTop, cell.left + 40, rowTop + 1})) ++rowTop;
  LONG rowBottom = rowTop;
  while (rowBottom < cell.bottom && drawn(RECT{cell.left, rowBottom, cell.left + 40, rowBottom + 1})) ++rowBottom;
  ASSERT_GT(rowBottom - rowTop, 4) << "the text shows";
  // The text's last few columns: the rows holding ink there are the last dot's one or two, not a
  // letter's height.
  LONG last = cell.left + 92;
  while (last > cell.left && !drawn(RECT{last - 1, rowTop, last, rowBottom})) --last;
  int inkedRows = 0;
  for (LONG y = rowTop; y < rowBottom; ++y) inkedRows += drawn(RECT{last - 4, y, last, y + 1}) ? 1 : 0;
  EXPECT_GT(inkedRows, 0) << "the ellipsis shows";
  EXPECT_LE(inkedRows, 3) << "a letter cut at the cell's edge";
  DestroyWindow(top);
}

}  // namespace

namespace {

// A column sized to its contents fits its longest text in the list's font, with the cell's
// margins: a column of narrow letters is narrower than one of wide letters of the same count.
TEST(UiPictureListView, AColumnSizedToItsContentsFitsItsLongestText) {
  kq::testkit::TempHostRoot root;
  HWND top =
      CreateWindowExW(0, u"#32770", u"List", WS_POPUP | WS_VISIBLE, 0, 0, 400, 120, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(top, nullptr);
  HWND list = CreateWindowExW(WS_EX_CLIENTEDGE, u"SysListView32", u"", WS_CHILD | WS_VISIBLE | LVS_REPORT, 10, 10, 380,
                              80, top, nullptr, nullptr, nullptr);
  ASSERT_NE(list, nullptr);
  SendMessageW(list, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
  std::u16string narrow = u"iiiiiiiiiiiiiiii", wide = u"WWWWWWWWWWWWWWWW", heading = u"Item";
  for (int c = 0; c < 2; ++c) {
    LVCOLUMNW column{LVCF_TEXT | LVCF_WIDTH, 0, 50, heading.data(), 0, c, 0, 0};
    SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(c), reinterpret_cast<LPARAM>(&column));
  }
  LVITEMW item{LVIF_TEXT, 0, 0, 0, 0, narrow.data(), 0, 0, 0, 0};
  SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
  LVITEMW sub{LVIF_TEXT, 0, 1, 0, 0, wide.data(), 0, 0, 0, 0};
  SendMessageW(list, LVM_SETITEMTEXTW, 0, reinterpret_cast<LPARAM>(&sub));
  for (int c = 0; c < 2; ++c) SendMessageW(list, LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(c), LVSCW_AUTOSIZE_USEHEADER);
  const int narrowWidth = static_cast<int>(SendMessageW(list, LVM_GETCOLUMNWIDTH, 0, 0));
  const int wideWidth = static_cast<int>(SendMessageW(list, LVM_GETCOLUMNWIDTH, 1, 0));
  HDC dc = CreateCompatibleDC(nullptr);
  SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  SIZE s{};
  GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &s);
  DeleteDC(dc);
  EXPECT_LT(narrowWidth, wideWidth);
  EXPECT_GE(wideWidth, s.cx + 6) << "the text and the cell's margins (4 left, 2 right)";
  DestroyWindow(top);
}

}  // namespace
