// The window system's input path, driven as the person at the desktop drives it: mouse events
// hit-tested to the control under the pointer, keys at the focus, text typed, and the desktop's
// own acts on a window; the dialog manager's keys and the standard controls' reactions.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/kernel.h"
#include "platform/ui.h"
#include "platform/uitest.h"
#include "testkit/hostroot.h"

namespace {

namespace ut = kq::ui::test;

constexpr int kName = 1401, kSmall = 1403, kLarge = 1404, kCustom = 1405, kMirror = 1406, kNumber = 1407, kList = 1408,
              kCombo = 1409, kSlider = 1410, kApply = 1412, kDisabled = 1413, kOver = 1414;

// What the input dialog's procedure saw.
struct Seen {
  std::vector<std::pair<int, WORD>> commands;  // control id, notification
  std::vector<int> scrollCodes;                // the trackbar's WM_HSCROLL codes
  int moves = 0;                               // WM_MOVE
  bool nestOnApply = false;                    // Apply opens a modal dialog over this one
  INT_PTR nestedResult = -2;
};
Seen* g_seen = nullptr;

INT_PTR NestedProc(HWND dlg, UINT m, WPARAM wp, LPARAM) {
  if (m == WM_COMMAND && (LOWORD(static_cast<DWORD>(wp)) == IDOK || LOWORD(static_cast<DWORD>(wp)) == IDCANCEL)) {
    EndDialog(dlg, LOWORD(static_cast<DWORD>(wp)));
    return TRUE;
  }
  return m == WM_INITDIALOG ? TRUE : FALSE;
}

INT_PTR InputProc(HWND dlg, UINT m, WPARAM wp, LPARAM lp) {
  switch (m) {
    case WM_INITDIALOG: {
      for (const char16_t* s : {u"Apple", u"Banana", u"Blueberry", u"Cherry", u"Date"})
        SendDlgItemMessageW(dlg, kList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
      for (const char16_t* s : {u"Color+White Ink", u"White Ink Only", u"Color Ink Only"})
        SendDlgItemMessageW(dlg, kCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
      SendDlgItemMessageW(dlg, kCombo, CB_SETCURSEL, 0, 0);
      SendDlgItemMessageW(dlg, kSlider, TBM_SETRANGE, TRUE, MAKELPARAM(0, 10));
      SendDlgItemMessageW(dlg, kSlider, TBM_SETPAGESIZE, 0, 5);
      CheckRadioButton(dlg, kSmall, kCustom, kSmall);
      return TRUE;
    }
    case WM_COMMAND: {
      int id = LOWORD(static_cast<DWORD>(wp));
      g_seen->commands.emplace_back(id, HIWORD(static_cast<DWORD>(wp)));
      if (id == kApply && g_seen->nestOnApply)
        g_seen->nestedResult = DialogBoxParamW(nullptr, MAKEINTRESOURCEW(530), dlg, NestedProc, 0);
      if (id == IDOK || id == IDCANCEL) EndDialog(dlg, id);
      return TRUE;
    }
    case WM_HSCROLL: g_seen->scrollCodes.push_back(LOWORD(static_cast<DWORD>(wp))); return TRUE;
    case WM_MOVE: ++g_seen->moves; return FALSE;
    default: return FALSE;
  }
}

class UiInput : public ::testing::Test {
 protected:
  void SetUp() override { g_seen = &seen_; }
  void TearDown() override {
    if (dlg_ && IsWindow(dlg_)) ut::PressEscape(dlg_);
    if (ui_.joinable()) ui_.join();
    g_seen = nullptr;
  }
  // Runs the input dialog modally on a platform thread and returns it once it shows.
  HWND Open() {
    ui_ = kq::kernel::StartThread(
        [this] { result_ = DialogBoxParamW(nullptr, MAKEINTRESOURCEW(540), nullptr, InputProc, 0); });
    dlg_ = ut::FindDialog(540);
    return dlg_;
  }
  HWND C(int id) const { return ut::Control(dlg_, id); }
  int Count(int id, WORD code) const {
    int n = 0;
    for (auto& c : seen_.commands) n += c.first == id && c.second == code;
    return n;
  }
  // Ends the dialog's thread and gives the dialog's result.
  INT_PTR Result() {
    if (ui_.joinable()) ui_.join();
    dlg_ = nullptr;
    return result_;
  }
  Seen seen_;
  std::thread ui_;
  HWND dlg_ = nullptr;
  INT_PTR result_ = -2;
  kq::testkit::TempHostRoot root_;
};

TEST_F(UiInput, AButtonClicksOnlyWhenReleasedOverIt) {
  struct Case {
    const char* name;
    POINT down, via, up;  // in the button's client coordinates
    int clicks;
  };
  const Case cases[] = {
      {"pressed and released inside", {10, 5}, {12, 6}, {20, 8}, 1},
      {"released outside", {10, 5}, {-30, -30}, {-30, -30}, 0},
      {"dragged out and back in", {10, 5}, {-30, -30}, {15, 6}, 1},
      {"pressed outside, released inside", {-30, -30}, {10, 5}, {10, 5}, 0},
  };
  ASSERT_NE(Open(), nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int before = Count(kApply, BN_CLICKED);
    ASSERT_TRUE(ut::MouseDownAt(C(kApply), c.down));
    ASSERT_TRUE(ut::MouseMoveTo(C(kApply), c.via));
    ASSERT_TRUE(ut::MouseUpAt(C(kApply), c.up));
    EXPECT_EQ(Count(kApply, BN_CLICKED) - before, c.clicks);
    EXPECT_EQ(SendMessageW(C(kApply), BM_GETSTATE, 0, 0) & BST_PUSHED, 0);
  }
}

TEST_F(UiInput, AButtonLooksPressedWhileHeldOverIt) {
  ASSERT_NE(Open(), nullptr);
  ASSERT_TRUE(ut::MouseDownAt(C(kApply), {10, 5}));
  EXPECT_EQ(SendMessageW(C(kApply), BM_GETSTATE, 0, 0) & BST_PUSHED, BST_PUSHED);
  EXPECT_EQ(ut::Focus(dlg_), C(kApply));
  ASSERT_TRUE(ut::MouseMoveTo(C(kApply), {-30, 5}));
  EXPECT_EQ(SendMessageW(C(kApply), BM_GETSTATE, 0, 0) & BST_PUSHED, 0);
  ASSERT_TRUE(ut::MouseMoveTo(C(kApply), {10, 5}));
  EXPECT_EQ(SendMessageW(C(kApply), BM_GETSTATE, 0, 0) & BST_PUSHED, BST_PUSHED);
  ASSERT_TRUE(ut::MouseUpAt(C(kApply), {10, 5}));
  EXPECT_EQ(Count(kApply, BN_CLICKED), 1);
}

TEST_F(UiInput, TheSpaceBarClicksTheFocusedButtonOnItsRelease) {
  ASSERT_NE(Open(), nullptr);
  ASSERT_TRUE(ut::FocusOn(C(kMirror)));
  ASSERT_TRUE(ut::KeyDown(dlg_, VK_SPACE));
  EXPECT_EQ(SendMessageW(C(kMirror), BM_GETSTATE, 0, 0) & BST_PUSHED, BST_PUSHED);
  EXPECT_FALSE(ut::Checked(C(kMirror)));
  ASSERT_TRUE(ut::KeyUp(dlg_, VK_SPACE));
  EXPECT_TRUE(ut::Checked(C(kMirror)));
  EXPECT_EQ(Count(kMirror, BN_CLICKED), 1);
}

TEST_F(UiInput, ClicksFindTheControlUnderThePointer) {
  ASSERT_NE(Open(), nullptr);
  // A label lying over a push button lets the click through to it.
  ASSERT_TRUE(ut::ClickAt(C(kOver)));
  EXPECT_EQ(Count(kApply, BN_CLICKED), 1);
  EXPECT_EQ(Count(kOver, STN_CLICKED), 0);
  // A group box above the radio buttons it frames lets the click through to them.
  ASSERT_TRUE(ut::ClickAt(C(kLarge), {4, 4}));
  EXPECT_TRUE(ut::Checked(C(kLarge)));
  EXPECT_FALSE(ut::Checked(C(kSmall)));
  // A disabled button takes nothing, not even the focus.
  HWND focus = ut::Focus(dlg_);
  ASSERT_TRUE(ut::ClickAt(C(kDisabled)));
  EXPECT_EQ(Count(kDisabled, BN_CLICKED), 0);
  EXPECT_EQ(ut::Focus(dlg_), focus);
}

TEST_F(UiInput, TheCursorIsTheOneOfTheControlUnderThePointer) {
  ASSERT_NE(Open(), nullptr);
  ASSERT_TRUE(ut::MouseMoveTo(C(kName), {5, 5}));
  EXPECT_EQ(ut::CurrentCursor(), LoadCursorW(nullptr, IDC_IBEAM));
  ASSERT_TRUE(ut::MouseMoveTo(C(kApply), {5, 5}));
  EXPECT_EQ(ut::CurrentCursor(), LoadCursorW(nullptr, IDC_ARROW));
  ASSERT_TRUE(ut::MouseMoveTo(C(kNumber), {5, 5}));
  EXPECT_EQ(ut::CurrentCursor(), LoadCursorW(nullptr, IDC_IBEAM));
  ASSERT_TRUE(ut::MouseMoveTo(dlg_, {2, 2}));
  EXPECT_EQ(ut::CurrentCursor(), LoadCursorW(nullptr, IDC_ARROW));
}

TEST_F(UiInput, TabAndShiftTabVisitTheTabStopsInOrder) {
  ASSERT_NE(Open(), nullptr);
  // The template's tab stops: the radio group is entered at its checked button, the disabled
  // button is passed over, and the walk goes round.
  const int forward[] = {kName, kSmall, kMirror, kNumber, kList, kCombo, kSlider, kApply, IDOK, IDCANCEL, kName};
  EXPECT_EQ(ut::Focus(dlg_), C(kName));
  for (std::size_t i = 1; i < std::size(forward); ++i) {
    SCOPED_TRACE(forward[i]);
    ASSERT_TRUE(ut::Keystroke(dlg_, VK_TAB));
    EXPECT_EQ(ut::Focus(dlg_), C(forward[i]));
  }
  for (std::size_t i = std::size(forward) - 1; i > 0; --i) {
    SCOPED_TRACE(forward[i - 1]);
    ASSERT_TRUE(ut::Keystroke(dlg_, VK_TAB, {VK_SHIFT}));
    EXPECT_EQ(ut::Focus(dlg_), C(forward[i - 1]));
  }
  // Into the radio group where the checked button is not the first.
  ASSERT_TRUE(ut::ClickAt(C(kCustom)));
  ASSERT_TRUE(ut::FocusOn(C(kName)));
  ASSERT_TRUE(ut::Keystroke(dlg_, VK_TAB));
  EXPECT_EQ(ut::Focus(dlg_), C(kCustom));
}

TEST_F(UiInput, EnterPressesTheDefaultButton) {
  ASSERT_NE(Open(), nullptr);
  ASSERT_TRUE(ut::ClickAt(C(kName)));
  ASSERT_TRUE(ut::Keystroke(dlg_, VK_RETURN));
  EXPECT_EQ(Result(), IDOK);
  EXPECT_EQ(Count(IDOK, BN_CLICKED), 1);
}

TEST_F(UiInput, EscapeCancels) {
  ASSERT_NE(Open(), nullptr);
  ASSERT_TRUE(ut::Keystroke(dlg_, VK_ESCAPE));
  EXPECT_EQ(Result(), IDCANCEL);
}

TEST_F(UiInput, TheFocusedPushButtonIsTheDefaultWhileItHasTheFocus) {
  ASSERT_NE(Open(), nullptr);
  auto type = [](HWND b) { return ut::Style(b) & BS_TYPEMASK; };
  EXPECT_EQ(type(C(IDOK)), static_cast<DWORD>(BS_DEFPUSHBUTTON));
  ASSERT_TRUE(ut::FocusOn(C(kApply)));
  EXPECT_EQ(type(C(kApply)), static_cast<DWORD>(BS_DEFPUSHBUTTON));
  EXPECT_EQ(type(C(IDOK)), static_cast<DWORD>(BS_PUSHBUTTON));
  // Enter now presses the focused button, not OK.
  ASSERT_TRUE(ut::Keystroke(dlg_, VK_RETURN));
  EXPECT_EQ(Count(kApply, BN_CLICKED), 1);
  EXPECT_EQ(Count(IDOK, BN_CLICKED), 0);
  // Away from the push buttons, OK is the default again.
  ASSERT_TRUE(ut::Keystroke(dlg_, VK_TAB, {VK_SHIFT}));
  EXPECT_EQ(type(C(IDOK)), static_cast<DWORD>(BS_DEFPUSHBUTTON));
  EXPECT_EQ(type(C(kApply)), static_cast<DWORD>(BS_PUSHBUTTON));
}

TEST_F(UiInput, MnemonicsFocusOrClickTheControlTheyName) {
  ASSERT_NE(Open(), nullptr);
  ASSERT_TRUE(ut::FocusOn(C(kApply)));
  // A label's mnemonic focuses the control after it.
  ASSERT_TRUE(ut::Keystroke(dlg_, 'N', {VK_MENU}));
  EXPECT_EQ(ut::Focus(dlg_), C(kName));
  // A check box's clicks it; typed into an edit, the same letter is text.
  ASSERT_TRUE(ut::Keystroke(dlg_, 'M', {VK_MENU}));
  EXPECT_EQ(ut::Focus(dlg_), C(kMirror));
  EXPECT_TRUE(ut::Checked(C(kMirror)));
  // Without Alt, where the focus takes no characters: a radio button's letter checks it.
  ASSERT_TRUE(ut::TypeText(dlg_, u"l"));
  EXPECT_TRUE(ut::Checked(C(kLarge)));
  EXPECT_EQ(ut::Focus(dlg_), C(kLarge));
  // The group box's mnemonic names the first control inside it.
  ASSERT_TRUE(ut::Keystroke(dlg_, 'P', {VK_MENU}));
  EXPECT_EQ(ut::Focus(dlg_), C(kSmall));
}

TEST_F(UiInput, ArrowsMoveWithinARadioGroupAndCheck) {
  ASSERT_NE(Open(), nullptr);
  ASSERT_TRUE(ut::FocusOn(C(kSmall)));
  const int down[] = {kLarge, kCustom, kSmall};
  for (int id : down) {
    SCOPED_TRACE(id);
    ASSERT_TRUE(ut::Keystroke(dlg_, VK_DOWN));
    EXPECT_EQ(ut::Focus(dlg_), C(id));
    EXPECT_TRUE(ut::Checked(C(id)));
    for (int other : {kSmall, kLarge, kCustom}) {
      if (other != id) {
        EXPECT_FALSE(ut::Checked(C(other)));
      }
    }
  }
  ASSERT_TRUE(ut::Keystroke(dlg_, VK_UP));
  EXPECT_TRUE(ut::Checked(C(kCustom)));
}

TEST_F(UiInput, ANumberEditRefusesALetter) {
  ASSERT_NE(Open(), nullptr);
  ASSERT_TRUE(ut::ClickAt(C(kNumber)));
  ASSERT_TRUE(ut::TypeText(dlg_, u"4a2-"));
  EXPECT_EQ(ut::Text(C(kNumber)), u"42");
}

TEST_F(UiInput, AnOwnerUnderAModalDialogTakesNoInput) {
  ASSERT_NE(Open(), nullptr);
  seen_.nestOnApply = true;
  ASSERT_TRUE(ut::ClickAt(C(kApply)));
  HWND nested = ut::FindDialog(530);
  ASSERT_NE(nested, nullptr);
  EXPECT_FALSE(ut::Enabled(dlg_));
  // Clicks and keys meant for the owner do nothing there; the dialog over it has the keyboard.
  ASSERT_TRUE(ut::ClickAt(C(IDOK)));
  ASSERT_TRUE(ut::ClickAt(C(kMirror)));
  EXPECT_FALSE(ut::Checked(C(kMirror)));
  EXPECT_EQ(Count(IDOK, BN_CLICKED), 0);
  EXPECT_TRUE(IsChild(nested, ut::Focus(nested)) || ut::Focus(nested) == nested);
  ASSERT_TRUE(ut::Keystroke(nested, VK_ESCAPE));
  EXPECT_EQ(seen_.nestedResult, IDCANCEL);
  // Back on the owner, the focus is where it was.
  EXPECT_TRUE(ut::Enabled(dlg_));
  EXPECT_EQ(ut::Focus(dlg_), C(kApply));
  ASSERT_TRUE(ut::Keystroke(dlg_, VK_ESCAPE));
  EXPECT_EQ(Result(), IDCANCEL);
}

TEST_F(UiInput, TheDesktopClosesMovesMinimisesAndActivates) {
  ASSERT_NE(Open(), nullptr);
  ASSERT_TRUE(ut::DesktopMove(dlg_, {300, 200}));
  EXPECT_EQ(ut::WindowRect(dlg_).left, 300);
  EXPECT_EQ(ut::WindowRect(dlg_).top, 200);
  EXPECT_EQ(seen_.moves, 1);
  ASSERT_TRUE(ut::DesktopMinimize(dlg_, true));
  EXPECT_TRUE(IsIconic(dlg_));
  ASSERT_TRUE(ut::DesktopMinimize(dlg_, false));
  EXPECT_FALSE(IsIconic(dlg_));
  // Leaving the window takes the focus; coming back puts it where it was.
  ASSERT_TRUE(ut::FocusOn(C(kMirror)));
  ASSERT_TRUE(ut::DesktopActivate(dlg_, false));
  EXPECT_EQ(ut::Focus(dlg_), nullptr);
  ASSERT_TRUE(ut::Keystroke(dlg_, VK_SPACE));
  EXPECT_FALSE(ut::Checked(C(kMirror)));
  ASSERT_TRUE(ut::DesktopActivate(dlg_, true));
  EXPECT_EQ(ut::Focus(dlg_), C(kMirror));
  ASSERT_TRUE(ut::DesktopClose(dlg_));
  EXPECT_EQ(Result(), IDCANCEL);
}

TEST_F(UiInput, AltF4Closes) {
  ASSERT_NE(Open(), nullptr);
  ASSERT_TRUE(ut::Keystroke(dlg_, VK_F4, {VK_MENU}));
  EXPECT_EQ(Result(), IDCANCEL);
}

}  // namespace
