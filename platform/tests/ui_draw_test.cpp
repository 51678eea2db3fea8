// Owner drawing: the parent measures and draws owner-drawn list boxes, combo boxes, buttons and
// statics when they are made, shown, changed, selected, focused or invalidated.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/kernel.h"
#include "platform/ui.h"
#include "platform/uitest.h"
#include "testkit/hostroot.h"

namespace {

namespace ut = kq::ui::test;

// One WM_MEASUREITEM or WM_DRAWITEM as the parent saw it.
struct Seen {
  UINT message = 0;
  UINT type = 0, id = 0, item = 0, action = 0, state = 0;
  RECT rect{};
  ULONG_PTR data = 0;
  std::u16string text;  // a combo item's text, read back while drawing
  bool beforeInit = false;
  bool dcWorks = false;  // the device context answered
};

struct Log {
  std::vector<Seen> seen;
  bool initialised = false;
  INT_PTR result = -2;
};
Log* g_log = nullptr;

constexpr COLORREF kRed = RGB(255, 0, 0), kGreen = RGB(0, 255, 0), kBlue = RGB(0, 0, 255);

INT_PTR OwnerProc(HWND dlg, UINT m, WPARAM wp, LPARAM lp) {
  switch (m) {
    case WM_MEASUREITEM: {
      auto* mi = reinterpret_cast<MEASUREITEMSTRUCT*>(lp);
      Seen s;
      s.message = m;
      s.type = mi->CtlType, s.id = mi->CtlID, s.item = mi->itemID, s.data = mi->itemData;
      s.rect = RECT{0, 0, static_cast<LONG>(mi->itemWidth), static_cast<LONG>(mi->itemHeight)};
      s.beforeInit = !g_log->initialised;
      g_log->seen.push_back(s);
      if (mi->CtlID == 1201) mi->itemHeight = mi->itemID == static_cast<UINT>(-1) ? 20 : 18;
      if (mi->CtlID == 1202) mi->itemHeight = 16;
      return TRUE;
    }
    case WM_DRAWITEM: {
      auto* di = reinterpret_cast<DRAWITEMSTRUCT*>(lp);
      Seen s;
      s.message = m;
      s.type = di->CtlType, s.id = di->CtlID, s.item = di->itemID, s.action = di->itemAction, s.state = di->itemState;
      s.rect = di->rcItem;
      s.data = di->itemData;
      s.dcWorks = SetTextColor(di->hDC, RGB(1, 2, 3)) != CLR_INVALID;
      if (di->CtlType == ODT_COMBOBOX && di->itemID != static_cast<UINT>(-1)) {
        WCHAR text[64] = {};
        SendMessageW(di->hwndItem, CB_GETLBTEXT, di->itemID, reinterpret_cast<LPARAM>(text));
        s.text = text;
      }
      g_log->seen.push_back(s);
      // The colour list's entries: a swatch of the item's colour in the left seventh.
      if (di->CtlType == ODT_COMBOBOX) {
        HBRUSH back = GetSysColorBrush((di->itemState & ODS_SELECTED) ? COLOR_HIGHLIGHT : COLOR_WINDOW);
        FillRect(di->hDC, &di->rcItem, back);
        if (di->itemID != static_cast<UINT>(-1)) {
          RECT swatch{di->rcItem.left + 2, di->rcItem.top + 2,
                      di->rcItem.left + (di->rcItem.right - di->rcItem.left) / 7, di->rcItem.bottom - 2};
          HBRUSH colour = CreateSolidBrush(static_cast<COLORREF>(di->itemData));
          FillRect(di->hDC, &swatch, colour);
          DeleteObject(colour);
          HBRUSH frame = CreateSolidBrush(RGB(0x5A, 0x5A, 0x5A));
          FrameRect(di->hDC, &swatch, frame);
          DeleteObject(frame);
        }
      }
      return TRUE;
    }
    case WM_INITDIALOG: {
      g_log->initialised = true;
      HWND combo = GetDlgItem(dlg, 1201);
      const std::pair<const char16_t*, COLORREF> colours[] = {{u"Red", kRed}, {u"Green", kGreen}, {u"Blue", kBlue}};
      for (auto [name, colour] : colours) {
        auto i = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
        SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(i), static_cast<LPARAM>(colour));
      }
      SendMessageW(combo, CB_SETCURSEL, 1, 0);
      HWND list = GetDlgItem(dlg, 1202);
      for (LPARAM data : {11, 22, 33}) SendMessageW(list, LB_ADDSTRING, 0, data);
      return FALSE;  // the focus stays where it is
    }
    case WM_COMMAND:
      if (LOWORD(static_cast<DWORD>(wp)) == IDOK || LOWORD(static_cast<DWORD>(wp)) == IDCANCEL) {
        EndDialog(dlg, LOWORD(static_cast<DWORD>(wp)));
        return TRUE;
      }
      return FALSE;
    default: return FALSE;
  }
}

class UiOwnerDraw : public ::testing::Test {
 protected:
  void SetUp() override { g_log = &log_; }
  void TearDown() override {
    if (dlg_) ut::PressEscape(dlg_);
    if (ui_.joinable()) ui_.join();
    g_log = nullptr;
  }
  HWND Open() {
    ui_ = kq::kernel::StartThread(
        [this] { log_.result = DialogBoxParamW(nullptr, MAKEINTRESOURCEW(520), nullptr, OwnerProc, 0); });
    dlg_ = ut::FindDialog(520);
    return dlg_;
  }
  // What was drawn for a control since the last Clear, in order.
  std::vector<Seen> Drawn(UINT id) {
    std::vector<Seen> out;
    ut::RunOnWindowThread(dlg_, [&] {
      for (const Seen& s : log_.seen)
        if (s.message == WM_DRAWITEM && s.id == id) out.push_back(s);
    });
    return out;
  }
  void Clear() {
    ut::RunOnWindowThread(dlg_, [&] { log_.seen.clear(); });
  }
  Log log_;
  HWND dlg_ = nullptr;
  std::thread ui_;
  kq::testkit::TempHostRoot root_;
};

TEST_F(UiOwnerDraw, TheParentMeasuresWhileTheControlsAreMadeBeforeItsInitDialog) {
  ASSERT_NE(Open(), nullptr);
  std::vector<Seen> measured;
  ut::RunOnWindowThread(dlg_, [&] {
    for (const Seen& s : log_.seen)
      if (s.message == WM_MEASUREITEM) measured.push_back(s);
  });
  // The combo box asks for its field (-1) and its items (0), the list box for its items; a
  // line of the 9-point dialog font (12 pixels of character height in the user-interface face:
  // ascent 11, descent 3) is 14 pixels by default.
  struct Row {
    UINT type, id, item;
  };
  const Row rows[] = {{ODT_COMBOBOX, 1201, static_cast<UINT>(-1)}, {ODT_COMBOBOX, 1201, 0}, {ODT_LISTBOX, 1202, 0}};
  ASSERT_EQ(measured.size(), std::size(rows));
  for (std::size_t i = 0; i < measured.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(measured[i].type, rows[i].type);
    EXPECT_EQ(measured[i].id, rows[i].id);
    EXPECT_EQ(measured[i].item, rows[i].item);
    EXPECT_EQ(measured[i].rect.bottom, 14);
    EXPECT_TRUE(measured[i].beforeInit);
  }
  // The heights the parent gave are the controls' own; the combo box is as tall as its field
  // and frame (20 + 6), not the height of its list.
  HWND combo = ut::Control(dlg_, 1201);
  EXPECT_EQ(SendMessageW(combo, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0), 20);
  EXPECT_EQ(SendMessageW(combo, CB_GETITEMHEIGHT, 0, 0), 18);
  EXPECT_EQ(SendMessageW(ut::Control(dlg_, 1202), LB_GETITEMHEIGHT, 0, 0), 16);
  RECT r = ut::WindowRect(combo);
  EXPECT_EQ(r.bottom - r.top, 26);
}

TEST_F(UiOwnerDraw, ShowingTheDialogDrawsEveryControlAndItem) {
  ASSERT_NE(Open(), nullptr);
  // The colour list's field: the selection (item 1, "Green") with its data and text.
  auto combo = Drawn(1201);
  ASSERT_FALSE(combo.empty());
  const Seen& field = combo.back();
  EXPECT_EQ(field.type, ODT_COMBOBOX);
  EXPECT_EQ(field.item, 1u);
  EXPECT_EQ(field.action, static_cast<UINT>(ODA_DRAWENTIRE));
  EXPECT_TRUE(field.state & ODS_COMBOBOXEDIT);
  EXPECT_EQ(field.data, kGreen);
  EXPECT_EQ(field.text, u"Green");
  EXPECT_EQ(field.rect.bottom - field.rect.top, 20);
  EXPECT_TRUE(field.dcWorks);
  // The list box: its three data items one below the other, 16 pixels each, none selected.
  auto list = Drawn(1202);
  ASSERT_GE(list.size(), 3u);
  std::vector<Seen> last(list.end() - 3, list.end());
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(last[i].type, ODT_LISTBOX);
    EXPECT_EQ(last[i].item, static_cast<UINT>(i));
    EXPECT_EQ(last[i].data, static_cast<ULONG_PTR>(11 * (i + 1)));
    EXPECT_EQ(last[i].rect.top, 16 * i);
    EXPECT_EQ(last[i].rect.bottom, 16 * i + 16);
    EXPECT_EQ(last[i].state & ODS_SELECTED, 0u);
  }
  // The button and the static are drawn whole over their client areas.
  for (UINT id : {1203u, 1204u}) {
    SCOPED_TRACE(id);
    auto d = Drawn(id);
    ASSERT_FALSE(d.empty());
    EXPECT_EQ(d.back().type, id == 1203 ? ODT_BUTTON : ODT_STATIC);
    EXPECT_EQ(d.back().action, static_cast<UINT>(ODA_DRAWENTIRE));
    RECT client{};
    GetClientRect(ut::Control(dlg_, static_cast<int>(id)), &client);
    EXPECT_EQ(d.back().rect.right, client.right);
    EXPECT_EQ(d.back().rect.bottom, client.bottom);
  }
}

TEST_F(UiOwnerDraw, AListBoxRedrawsTheItemsItsSelectionAndFocusMoveBetween) {
  ASSERT_NE(Open(), nullptr);
  HWND list = ut::Control(dlg_, 1202);
  ASSERT_TRUE(ut::Select(list, 0));
  Clear();
  // Choosing item 2: item 0 loses the selection, item 2 gains it with the focus.
  ASSERT_TRUE(ut::Select(list, 2));
  auto moved = Drawn(1202);
  ASSERT_EQ(moved.size(), 2u);
  EXPECT_EQ(moved[0].item, 0u);
  EXPECT_EQ(moved[0].action, static_cast<UINT>(ODA_SELECT));
  EXPECT_EQ(moved[0].state & (ODS_SELECTED | ODS_FOCUS), 0u);
  EXPECT_EQ(moved[1].item, 2u);
  EXPECT_EQ(moved[1].action, static_cast<UINT>(ODA_SELECT));
  EXPECT_EQ(moved[1].state & (ODS_SELECTED | ODS_FOCUS), static_cast<UINT>(ODS_SELECTED | ODS_FOCUS));
  EXPECT_EQ(moved[1].rect.top, 32);
  // The focus leaving takes the focus rectangle off the selected item.
  Clear();
  ASSERT_TRUE(ut::FocusOn(ut::Control(dlg_, 1203)));
  auto left = Drawn(1202);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].item, 2u);
  EXPECT_EQ(left[0].action, static_cast<UINT>(ODA_FOCUS));
  EXPECT_EQ(left[0].state & (ODS_SELECTED | ODS_FOCUS), static_cast<UINT>(ODS_SELECTED));
  // ... and puts it on the button, which is told so.
  auto button = Drawn(1203);
  ASSERT_FALSE(button.empty());
  EXPECT_EQ(button.back().action, static_cast<UINT>(ODA_FOCUS));
  EXPECT_TRUE(button.back().state & ODS_FOCUS);
}

TEST_F(UiOwnerDraw, ChangesRedrawTheControlInItsNewState) {
  ASSERT_NE(Open(), nullptr);
  HWND combo = ut::Control(dlg_, 1201);
  struct Case {
    const char* what;
    std::function<void()> change;
    UINT id;
    UINT item;   // of the last draw
    UINT state;  // bits that must be set (besides ODS_COMBOBOXEDIT for the combo box)
    UINT clear;  // bits that must be clear
  };
  const Case cases[] = {
      {"a selection chosen by the user", [&] { ASSERT_TRUE(ut::Select(combo, u"Blue")); }, 1201, 2,
       ODS_SELECTED | ODS_FOCUS, ODS_DISABLED},
      {"the selection cleared", [&] { ut::Post(combo, CB_SETCURSEL, static_cast<WPARAM>(-1), 0); }, 1201,
       static_cast<UINT>(-1), 0, 0},
      {"an item added", [&] { ut::Post(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"Custom (1,2,3)")); }, 1201,
       static_cast<UINT>(-1), 0, 0},
      {"the control disabled", [&] { ut::RunOnWindowThread(dlg_, [&] { EnableWindow(combo, FALSE); }); }, 1201,
       static_cast<UINT>(-1), ODS_DISABLED, ODS_FOCUS},
      {"a button pushed", [&] { ut::Post(ut::Control(dlg_, 1203), BM_SETSTATE, TRUE, 0); }, 1203, 0, ODS_SELECTED, 0},
      {"a static invalidated",
       [&] { ut::RunOnWindowThread(dlg_, [&] { InvalidateRect(ut::Control(dlg_, 1204), nullptr, TRUE); }); }, 1204, 0,
       0, ODS_DISABLED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Clear();
    c.change();
    auto d = Drawn(c.id);
    ASSERT_FALSE(d.empty());
    EXPECT_EQ(d.back().item, c.item);
    EXPECT_EQ(d.back().state & c.state, c.state);
    EXPECT_EQ(d.back().state & c.clear, 0u);
    if (c.id == 1201) {
      EXPECT_TRUE(d.back().state & ODS_COMBOBOXEDIT);
      if (c.item == 2) {
        EXPECT_EQ(d.back().text, u"Blue");
      }
    }
  }
}

TEST_F(UiOwnerDraw, APictureShowsTheSwatchTheParentDrewForTheSelection) {
  ASSERT_NE(Open(), nullptr);
  HWND combo = ut::Control(dlg_, 1201);
  RECT place = ut::PlaceIn(dlg_, combo);
  // The field starts 3 pixels inside the combo box; the swatch 2 pixels inside the field.
  POINT inside{place.left + 3 + 5, place.top + 3 + 10};
  POINT frame{place.left + 3 + 2, place.top + 3 + 2};
  ut::Picture p = ut::TakePicture(dlg_);
  EXPECT_EQ(p.At(inside.x, inside.y), kGreen);
  EXPECT_EQ(p.At(frame.x, frame.y), RGB(0x5A, 0x5A, 0x5A));
  ASSERT_TRUE(ut::Select(combo, u"Blue"));
  p = ut::TakePicture(dlg_);
  EXPECT_EQ(p.At(inside.x, inside.y), kBlue);
  // Selected with the focus: the rest of the field is highlighted.
  EXPECT_EQ(p.At(place.left + 3 + 40, place.top + 3 + 10), GetSysColor(COLOR_HIGHLIGHT));
}

// A variable list measures each item as it comes, with the item's data.
LRESULT CALLBACK VariableParent(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_MEASUREITEM) {
    auto* mi = reinterpret_cast<MEASUREITEMSTRUCT*>(lp);
    mi->itemHeight = static_cast<UINT>(mi->itemData);
    return TRUE;
  }
  return DefWindowProcW(w, m, wp, lp);
}

TEST(UiOwnerDrawVariable, EachItemIsMeasuredWithItsDataAndKeepsItsHeight) {
  kq::testkit::TempHostRoot root;
  WNDCLASSW wc{};
  wc.lpfnWndProc = VariableParent;
  wc.lpszClassName = u"KqVariableParent";
  ASSERT_NE(RegisterClassW(&wc), 0);
  HWND parent =
      CreateWindowExW(0, u"KqVariableParent", u"", WS_POPUP, 0, 0, 200, 200, nullptr, nullptr, nullptr, nullptr);
  HWND list = CreateWindowExW(0, u"ListBox", u"", WS_CHILD | LBS_OWNERDRAWVARIABLE, 0, 0, 100, 100, parent,
                              reinterpret_cast<HMENU>(7), nullptr, nullptr);
  ASSERT_NE(list, nullptr);
  for (LPARAM h : {10, 25, 7}) SendMessageW(list, LB_ADDSTRING, 0, h);
  EXPECT_EQ(SendMessageW(list, LB_GETITEMHEIGHT, 0, 0), 10);
  EXPECT_EQ(SendMessageW(list, LB_GETITEMHEIGHT, 1, 0), 25);
  EXPECT_EQ(SendMessageW(list, LB_GETITEMHEIGHT, 2, 0), 7);
  DestroyWindow(parent);
  UnregisterClassW(u"KqVariableParent", nullptr);
}

}  // namespace
