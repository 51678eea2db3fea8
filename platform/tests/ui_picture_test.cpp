// Pictures of dialogs: the standard controls' own look, the parent's colours, owner drawing, and
// the picture written as a PNG file.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "platform/imaging.h"
#include "platform/kernel.h"
#include "platform/ui.h"
#include "platform/uitest.h"
#include "testkit/hostroot.h"

namespace {

namespace ut = kq::ui::test;

constexpr COLORREF kRed = RGB(255, 0, 0);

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
  // 160 x 100 dialog units at 7 x 14 pixels a base unit.
  EXPECT_EQ(p.width, 280);
  EXPECT_EQ(p.height, 175);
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
      {"the label's first letter, in the parent's red", {label.left + 2, label.top + 6}, kRed},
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
  // "OK" is centred on the button: its text boxes in the button text colour.
  bool text = false;
  for (int x = ok.left + 3; x < ok.right - 3; ++x)
    text = text || p.At(x, (ok.top + ok.bottom) / 2) == GetSysColor(COLOR_BTNTEXT);
  EXPECT_TRUE(text);
}

TEST_F(UiPicture, ChangesShowInTheNextPicture) {
  ASSERT_NE(Open(), nullptr);
  RECT check = Place(1302), bar = Place(1304);
  const int tickY = (check.top + check.bottom - 13) / 2;
  // Disabled: the tick turns grey. Hidden: the control leaves the picture.
  ASSERT_TRUE(ut::RunOnWindowThread(dlg_, [&] {
    EnableWindow(ut::Control(dlg_, 1302), FALSE);
    ShowWindow(ut::Control(dlg_, 1304), SW_HIDE);
  }));
  ut::Picture p = ut::TakePicture(dlg_);
  EXPECT_EQ(p.At(check.left + 4, tickY + 7), GetSysColor(COLOR_GRAYTEXT));
  EXPECT_EQ(p.At(bar.left + 5, (bar.top + bar.bottom) / 2), GetSysColor(COLOR_BTNFACE));
  // Typing shows text boxes in the edit.
  RECT edit = Place(1301);
  ASSERT_TRUE(ut::Type(ut::Control(dlg_, 1301), u"HH"));
  p = ut::TakePicture(dlg_);
  bool ink = false;
  for (int y = edit.top; y < edit.bottom; ++y) ink = ink || p.At(edit.left + 4, y) == GetSysColor(COLOR_WINDOWTEXT);
  EXPECT_TRUE(ink);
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
  EXPECT_EQ(w, 280u);
  EXPECT_EQ(h, 175u);
  RECT label = Place(1300);
  img::ARGB argb = 0;
  ASSERT_EQ(img::GdipBitmapGetPixel(b, label.left + 2, label.top + 6, &argb), img::Ok);
  EXPECT_EQ(argb, 0xFFFF0000u);  // opaque red
  ASSERT_EQ(img::GdipBitmapGetPixel(b, 1, 1, &argb), img::Ok);
  EXPECT_EQ(argb, 0xFFF0F0F0u);  // the button face
  img::GdipDisposeImage(reinterpret_cast<img::GpImage*>(b));
  img::GdiplusShutdown(token);
  // An empty picture and a folder that is not there write nothing.
  EXPECT_FALSE(ut::SavePicture(ut::Picture{}, u"C:\\Temp\\empty.png"));
  EXPECT_FALSE(ut::SavePicture(p, u"C:\\NoSuchFolder\\looks.png"));
}

}  // namespace
