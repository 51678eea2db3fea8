// Owner drawing through the class library: the dialog's OnMeasureItem and OnDrawItem, and a
// control object drawing its own items when the dialog leaves WM_DRAWITEM to it.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/afx.h"
#include "platform/kernel.h"
#include "platform/uitest.h"
#include "testkit/hostroot.h"

namespace {

namespace ut = kq::ui::test;

// A colour list drawing its own entries: each item's data is its colour.
class CColorList : public CComboBox {
 public:
  std::vector<std::pair<int, CString>> drawn;  // item id, text
  void DrawItem(DRAWITEMSTRUCT* item) override {
    CString text;
    if (static_cast<int>(item->itemID) >= 0) GetLBText(static_cast<int>(item->itemID), text);
    drawn.emplace_back(static_cast<int>(item->itemID), text);
    CDC* dc = CDC::FromHandle(item->hDC);
    CRect r(item->rcItem);
    dc->FillSolidRect(&r, GetSysColor((item->itemState & ODS_SELECTED) ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    CRect swatch(r.left + 2, r.top + 2, r.left + r.Width() / 7, r.bottom - 2);
    dc->FillSolidRect(&swatch, static_cast<COLORREF>(item->itemData));
    CBrush frame(RGB(0x5A, 0x5A, 0x5A));
    dc->FrameRect(&swatch, &frame);
  }
};

class CSwatchDlg : public CDialog {
 public:
  CSwatchDlg() : CDialog(620) {}
  CColorList list;
  std::vector<UINT> measured;     // control ids
  std::vector<UINT> buttonDraws;  // item states of the swatch button
  void DoDataExchange(CDataExchange* dx) override { DDX_Control(dx, 1003, list); }
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    const std::pair<const char16_t*, COLORREF> entries[] = {{u"Red (255,0,0)", RGB(255, 0, 0)},
                                                            {u"Blue (0,0,255)", RGB(0, 0, 255)}};
    for (auto [text, colour] : entries) list.SetItemData(list.AddString(text), colour);
    list.SetCurSel(1);
    return TRUE;
  }
  void OnMeasureItem(int id, MEASUREITEMSTRUCT* item) override {
    measured.push_back(static_cast<UINT>(id));
    item->itemHeight = 18;
  }
  void OnDrawItem(int id, DRAWITEMSTRUCT* item) override {
    if (id == 1004)
      buttonDraws.push_back(item->itemState);
    else
      CDialog::OnDrawItem(id, item);  // the list draws itself
  }
};

TEST(AfxOwnerDraw, TheDialogMeasuresAndTheListObjectDrawsItsOwnItems) {
  kq::testkit::TempHostRoot root;
  CSwatchDlg dlg;
  INT_PTR result = 0;
  std::thread ui = kq::kernel::StartThread([&] { result = dlg.DoModal(); });
  HWND h = ut::FindDialog(620);
  ASSERT_NE(h, nullptr);
  std::vector<UINT> measured;
  std::vector<std::pair<int, CString>> drawn;
  std::vector<UINT> buttonDraws;
  auto read = [&] {
    ut::RunOnWindowThread(h, [&] {
      measured = dlg.measured;
      drawn = dlg.list.drawn;
      buttonDraws = dlg.buttonDraws;
    });
  };
  read();
  // The combo box asked for its field and its items, before the dialog's controls were attached.
  EXPECT_EQ(measured, (std::vector<UINT>{1003, 1003}));
  ASSERT_FALSE(drawn.empty());
  EXPECT_EQ(drawn.back(), (std::pair<int, CString>{1, u"Blue (0,0,255)"}));
  EXPECT_FALSE(buttonDraws.empty());
  ASSERT_TRUE(ut::Select(ut::Control(h, 1003), 0));
  read();
  EXPECT_EQ(drawn.back(), (std::pair<int, CString>{0, u"Red (255,0,0)"}));
  // The list's own drawing shows in the dialog's picture: the red swatch framed in grey.
  RECT place = ut::PlaceIn(h, ut::Control(h, 1003));
  ut::Picture p = ut::TakePicture(h);
  EXPECT_EQ(p.At(place.left + 3 + 5, place.top + 3 + 8), RGB(255, 0, 0));
  EXPECT_EQ(p.At(place.left + 3 + 2, place.top + 3 + 2), RGB(0x5A, 0x5A, 0x5A));
  ASSERT_TRUE(ut::FocusOn(ut::Control(h, 1004)));
  read();
  ASSERT_FALSE(buttonDraws.empty());
  EXPECT_TRUE(buttonDraws.back() & ODS_FOCUS);
  EXPECT_TRUE(ut::PressEscape(h));
  ui.join();
  EXPECT_EQ(result, IDCANCEL);
}

}  // namespace
