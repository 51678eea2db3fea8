// The layout check over a dialog as the window system shows it: controls inside the dialog and
// texts inside their controls, with the real font.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui.h"
#include "platform/uitest.h"
#include "testkit/hostroot.h"
#include "testkit/layout.h"

namespace {

INT_PTR CALLBACK Plain(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG ? TRUE : FALSE; }

class UiLayout : public ::testing::Test {
 protected:
  void SetUp() override {
    dlg_ = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(500), nullptr, Plain, 0);
    ASSERT_NE(dlg_, nullptr);
  }
  void TearDown() override { DestroyWindow(dlg_); }
  // The faults found, each only checked for naming the control and the kind of fault.
  bool Finds(int id, const std::string& what) {
    for (const std::string& p : kq::testkit::LayoutProblems(dlg_))
      if (p.rfind(std::to_string(id) + " (", 0) == 0 && p.find(what) != std::string::npos) return true;
    return false;
  }
  kq::testkit::TempHostRoot root_;
  HWND dlg_ = nullptr;
};

TEST_F(UiLayout, ADialogAsItsTemplateLaysItOutHasNoFault) {
  EXPECT_EQ(kq::testkit::LayoutProblems(dlg_), std::vector<std::string>{});
}

TEST_F(UiLayout, AControlMovedOutsideTheDialogIsFound) {
  RECT client{};
  GetClientRect(dlg_, &client);
  struct Case {
    const char* what;
    int x, y;
  };
  const Case cases[] = {{"past the right edge", client.right - 10, 10},
                        {"below the bottom", 10, client.bottom - 2},
                        {"left of the dialog", -3, 10},
                        {"above it", 10, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HWND check = GetDlgItem(dlg_, 1002);
    RECT was = kq::ui::test::WindowRect(check);
    MoveWindow(check, c.x, c.y, was.right - was.left, was.bottom - was.top, FALSE);
    EXPECT_TRUE(Finds(1002, "outside the dialog"));
    // Only that control is outside (moved over another's text it may also meet that text).
    int outside = 0;
    for (const std::string& p : kq::testkit::LayoutProblems(dlg_)) outside += p.find("outside") != std::string::npos;
    EXPECT_EQ(outside, 1);
    MoveWindow(check, 10, 10, was.right - was.left, was.bottom - was.top, FALSE);
    EXPECT_FALSE(Finds(1002, "outside the dialog"));
  }
}

TEST_F(UiLayout, ATextLongerThanItsControlIsFound) {
  struct Case {
    const char* what;
    int id;
    const char16_t* text;
    const char* fault;
  };
  const Case cases[] = {
      {"a label's lines below its one-line height", 1000, u"Name of the printer and its port:", "lines take"},
      {"a word wider than the label", 1000, u"Druckereinstellungen:", "the word"},
      {"a check box's text past its width", 1002, u"Remember the settings of this printer", "the text takes"},
      {"a radio button's text", 1003, u"Normal and fast printing", "the text takes"},
      {"a push button's text", IDCANCEL, u"Cancel the changes", "the text takes"},
      {"a character no installed face has", 1000, u"A\xE000", "no face has"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HWND control = GetDlgItem(dlg_, c.id);
    const std::u16string was = kq::ui::test::Text(control);
    SetWindowTextW(control, c.text);
    EXPECT_TRUE(Finds(c.id, c.fault));
    SetWindowTextW(control, was.c_str());
    EXPECT_EQ(kq::testkit::LayoutProblems(dlg_), std::vector<std::string>{});
  }
  // Texts that fit: a label of two words on two lines of a taller label, a mnemonic's '&'.
  HWND label = GetDlgItem(dlg_, 1000);
  MoveWindow(label, 10, 10, 60, 40, FALSE);
  SetWindowTextW(label, u"Printer name:");
  SetWindowTextW(GetDlgItem(dlg_, IDOK), u"&OK");
  EXPECT_EQ(kq::testkit::LayoutProblems(dlg_), std::vector<std::string>{});
}

TEST_F(UiLayout, TextsThatRunIntoEachOtherAreFound) {
  // Two labels in a row, a right-aligned one left of a left-aligned one, as a slider's end labels.
  auto label = [&](int id, DWORD align, int x, int width) {
    HWND l = CreateWindowExW(0, u"Static", u"600 %", WS_CHILD | WS_VISIBLE | align, x, 120, width, 16, dlg_,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
    SendMessageW(l, WM_SETFONT, SendMessageW(dlg_, WM_GETFONT, 0, 0), FALSE);
    return l;
  };
  HWND left = label(1100, SS_RIGHT, 150, 50);
  HWND right = label(1101, SS_LEFT, 200, 50);
  struct Case {
    const char* what;
    int rightX;        // where the second label starts
    bool shown;        // whether it is shown
    bool runTogether;  // whether the check finds the two
  };
  const Case cases[] = {{"side by side with no gap", 200, true, true},
                        {"one over the other", 170, true, true},
                        {"with a gap of a space", 206, true, false},
                        {"the second hidden", 170, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MoveWindow(right, c.rightX, 120, 50, 16, FALSE);
    ShowWindow(right, c.shown ? SW_SHOW : SW_HIDE);
    EXPECT_EQ(Finds(1100, "run into each other"), c.runTogether);
  }
  // Texts on different lines do not meet, however close their controls.
  MoveWindow(right, 170, 137, 50, 16, FALSE);
  ShowWindow(right, SW_SHOW);
  EXPECT_EQ(kq::testkit::LayoutProblems(dlg_), std::vector<std::string>{});
  DestroyWindow(left);
  DestroyWindow(right);
}

// A description wrapped over lines above the next control: its lines must end above it. The next
// control may show no text of its own (an edit box), and a group box round both holds them.
TEST_F(UiLayout, WrappedLinesThatRunIntoTheNextControlAreFound) {
  auto make = [&](const char16_t* cls, int id, const char16_t* text, DWORD style, RECT r) {
    HWND c =
        CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, r.left, r.top, r.right - r.left, r.bottom - r.top,
                        dlg_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
    SendMessageW(c, WM_SETFONT, SendMessageW(dlg_, WM_GETFONT, 0, 0), FALSE);
    return c;
  };
  // Alone in the dialog: the template's own controls are hidden.
  for (HWND c = GetWindow(dlg_, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) ShowWindow(c, SW_HIDE);
  // Three lines at this width, about 45 pixels of the text's font.
  const char16_t* kLong = u"Adjust this setting when the edges of the print look vague or after a head is replaced.";
  struct Case {
    const char* what;
    const char16_t* text;
    const char16_t* nextClass;
    int nextTop;  // where the next control starts
    bool finds;
  };
  const Case cases[] = {
      {"three lines over the next radio button", kLong, u"Button", 150, true},
      {"three lines over an edit box, which shows no text", kLong, u"Edit", 150, true},
      {"three lines ending above the next radio button", kLong, u"Button", 190, false},
      {"one line above the next radio button", u"Adjust this setting.", u"Button", 140, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HWND text = make(u"Static", 1200, c.text, SS_LEFT, RECT{10, 125, 190, 190});
    HWND next = make(c.nextClass, 1201, u"", std::u16string_view(c.nextClass) == u"Button" ? BS_AUTORADIOBUTTON : 0,
                     RECT{10, c.nextTop, 190, c.nextTop + 16});
    // The description's own box ends where the next control starts.
    MoveWindow(text, 10, 125, 180, c.nextTop - 125, FALSE);
    EXPECT_EQ(Finds(1200, "its wrapped lines run into 1201"), c.finds);
    DestroyWindow(next);
    DestroyWindow(text);
  }
  // The same lines inside a group box that holds them: the box is no next control.
  HWND group = make(u"Button", 1202, u"", BS_GROUPBOX, RECT{5, 115, 195, 200});
  HWND text = make(u"Static", 1200, kLong, SS_LEFT, RECT{10, 125, 190, 190});
  EXPECT_FALSE(Finds(1200, "its wrapped lines run into"));
  DestroyWindow(text);
  DestroyWindow(group);
}

}  // namespace
