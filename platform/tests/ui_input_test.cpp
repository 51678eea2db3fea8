// The window system's input path, driven as the person at the desktop drives it: mouse events
// hit-tested to the control under the pointer, keys at the focus, text typed, and the desktop's
// own acts on a window; the dialog manager's keys and the standard controls' reactions.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "platform/host.h"
#include "platform/kernel.h"
#include "platform/ui.h"
#include "platform/uitest.h"
#include "testkit/hostroot.h"

namespace {

namespace ut = kq::ui::test;

constexpr int kName = 1401, kSmall = 1403, kLarge = 1404, kCustom = 1405, kMirror = 1406, kNumber = 1407, kList = 1408,
              kCombo = 1409, kSlider = 1410, kApply = 1412, kDisabled = 1413, kOver = 1414;

// The item a program adds to its dialog's system menu.
constexpr UINT kAboutCommand = 16;

// What the input dialog's procedure saw.
struct Seen {
  std::vector<std::pair<int, WORD>> commands;  // control id, notification
  std::vector<int> scrollCodes;                // WM_HSCROLL and WM_VSCROLL codes
  std::vector<WPARAM> sysCommands;             // WM_SYSCOMMAND but the one that opens the menu
  std::vector<std::pair<UINT, int>> notes;     // WM_NOTIFY: code, item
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
    case WM_HSCROLL:
    case WM_VSCROLL: g_seen->scrollCodes.push_back(LOWORD(static_cast<DWORD>(wp))); return TRUE;
    case WM_NOTIFY: {
      const auto* n = reinterpret_cast<const NMLISTVIEW*>(lp);
      g_seen->notes.emplace_back(n->hdr.code, n->iItem);
      return TRUE;
    }
    case WM_MOVE: ++g_seen->moves; return FALSE;
    case WM_SYSCOMMAND:
      if ((wp & 0xFFF0) != SC_KEYMENU) g_seen->sysCommands.push_back(wp);
      return wp == kAboutCommand ? TRUE : FALSE;
    default: return FALSE;
  }
}

class UiInput : public ::testing::Test {
 protected:
  void SetUp() override { g_seen = &seen_; }
  void TearDown() override {
    if (dlg_ && IsWindow(dlg_)) ut::RunOnWindowThread(dlg_, [this] { EndDialog(dlg_, IDCANCEL); });
    if (ui_.joinable()) ui_.join();
    g_seen = nullptr;
    ut::ReleaseKeys();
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
  // Makes a control in the dialog (on its thread).
  HWND Make(const char16_t* cls, DWORD style, RECT r, int id, const char16_t* text = u"") {
    HWND made = nullptr;
    EXPECT_TRUE(ut::RunOnWindowThread(dlg_, [&] {
      made = CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, r.left, r.top, r.right - r.left,
                             r.bottom - r.top, dlg_, reinterpret_cast<HMENU>(static_cast<std::intptr_t>(id)), nullptr,
                             nullptr);
      SendMessageW(made, WM_SETFONT, SendMessageW(dlg_, WM_GETFONT, 0, 0), FALSE);
    }));
    return made;
  }
  DWORD Selection(HWND edit) const {
    DWORD a = 0, b = 0;
    SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
    return MAKELONG(static_cast<WORD>(a), static_cast<WORD>(b));
  }
  int NotesOf(UINT code) const {
    int n = 0;
    for (auto& x : seen_.notes) n += x.first == code;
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

// A click on an auto radio button clears the others of its group on the screen too: the button
// that loses its dot is drawn again at once, like one that never had it.
TEST_F(UiInput, ARadioButtonThatLosesItsDotIsDrawnAgain) {
  ASSERT_NE(Open(), nullptr);
  auto circle = [&](const ut::Picture& p, int id) {  // the button's left 12 pixels: its circle
    const RECT r = ut::PlaceIn(dlg_, C(id));
    std::vector<COLORREF> px;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.left + 12; ++x) px.push_back(p.At(x, y));
    return px;
  };
  const ut::Picture before = ut::TakePicture(dlg_);
  const auto unchecked = circle(before, kCustom), checked = circle(before, kSmall);
  ASSERT_NE(checked, unchecked);
  ASSERT_TRUE(ut::ClickAt(C(kLarge), {5, 5}));
  const ut::Picture after = ut::TakePicture(dlg_);
  EXPECT_EQ(circle(after, kSmall), unchecked);
  EXPECT_EQ(circle(after, kLarge), checked);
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

// ---- The system menu -------------------------------------------------------------------------

// The system menu's window while it shows, else null.
HWND MenuWindow() {
  for (HWND h : ut::TopLevelWindows())
    if (ut::ClassName(h) == u"#32768") return h;
  return nullptr;
}

// The input dialog with an About item at the end of its system menu, as the programs add theirs.
class UiSystemMenu : public UiInput {
 protected:
  HWND OpenWithAbout() {
    if (!Open()) return nullptr;
    EXPECT_TRUE(ut::RunOnWindowThread(dlg_, [this] {
      HMENU menu = GetSystemMenu(dlg_, FALSE);
      AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
      AppendMenuW(menu, MF_STRING, kAboutCommand, u"&About Input...");
    }));
    return dlg_;
  }
};

TEST_F(UiSystemMenu, AltSpaceOpensItAtTheWindowsTopLeftWithWhatAFixedDialogCannotDoGreyed) {
  ASSERT_NE(OpenWithAbout(), nullptr);
  ASSERT_TRUE(ut::FocusOn(C(kName)));
  ASSERT_TRUE(ut::Keystroke(dlg_, VK_SPACE, {VK_MENU}));
  HWND menu = MenuWindow();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(ut::WindowRect(menu).left, ut::WindowRect(dlg_).left);
  EXPECT_EQ(ut::WindowRect(menu).top, ut::WindowRect(dlg_).top);
  // The keys are the menu's: the space went into no edit, the focus stayed where it was.
  EXPECT_EQ(ut::Text(C(kName)), u"");
  EXPECT_EQ(ut::Focus(dlg_), C(kName));
  struct Row {
    UINT id;
    bool greyed;
  };
  // A dialog of a fixed size without minimise or maximise boxes can be moved and closed only.
  const Row rows[] = {{SC_RESTORE, true},  {SC_MOVE, false},  {SC_SIZE, true},       {SC_MINIMIZE, true},
                      {SC_MAXIMIZE, true}, {SC_CLOSE, false}, {kAboutCommand, false}};
  const auto items = ut::SystemMenu(dlg_);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    auto it = std::find_if(items.begin(), items.end(), [&](const kq::ui::MenuItem& i) { return i.id == r.id; });
    ASSERT_NE(it, items.end());
    EXPECT_EQ((it->flags & MF_GRAYED) != 0, r.greyed);
  }
  ASSERT_TRUE(ut::Keystroke(dlg_, VK_ESCAPE));
  EXPECT_EQ(MenuWindow(), nullptr);
}

// Up and Down go over the items that can be chosen (round the ends), Enter sends the one
// reached to the window; Escape and a click outside the menu leave it with nothing sent.
TEST_F(UiSystemMenu, TheKeysChooseAnItemAndItsCommandReachesTheWindow) {
  struct Case {
    const char* name;
    std::vector<int> keys;
    std::vector<WPARAM> sent;
  };
  const Case cases[] = {
      {"down to About", {VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN}, {kAboutCommand}},
      {"up round to About", {VK_UP, VK_RETURN}, {kAboutCommand}},
      {"down to Move", {VK_DOWN, VK_RETURN}, {SC_MOVE}},
      {"down round to Move", {VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN}, {SC_MOVE}},
      {"down and up", {VK_DOWN, VK_DOWN, VK_UP, VK_RETURN}, {SC_MOVE}},
      {"escape", {VK_DOWN, VK_DOWN, VK_DOWN, VK_ESCAPE}, {}},
      {"enter on nothing", {VK_RETURN}, {}},
  };
  ASSERT_NE(OpenWithAbout(), nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    seen_.sysCommands.clear();
    ASSERT_TRUE(ut::Keystroke(dlg_, VK_SPACE, {VK_MENU}));
    ASSERT_NE(MenuWindow(), nullptr);
    for (int key : c.keys) ASSERT_TRUE(ut::Keystroke(dlg_, key));
    EXPECT_EQ(MenuWindow(), nullptr);
    EXPECT_EQ(seen_.sysCommands, c.sent);
    // The dialog's own keys are its own again: none of the menu's went to its buttons.
    EXPECT_EQ(Count(IDOK, BN_CLICKED), 0);
    EXPECT_TRUE(IsWindow(dlg_) && ut::Visible(dlg_));
  }
  ASSERT_TRUE(ut::Keystroke(dlg_, VK_SPACE, {VK_MENU}));
  ASSERT_TRUE(ut::ClickAt(C(kMirror)));
  EXPECT_EQ(MenuWindow(), nullptr);
  EXPECT_FALSE(ut::Checked(C(kMirror)));
  EXPECT_TRUE(seen_.sysCommands.empty());
}

TEST_F(UiSystemMenu, CloseClosesTheWindowAsAltF4Does) {
  ASSERT_NE(OpenWithAbout(), nullptr);
  ASSERT_TRUE(ut::Keystroke(dlg_, VK_SPACE, {VK_MENU}));
  for (int key : {VK_DOWN, VK_DOWN, VK_RETURN}) ASSERT_TRUE(ut::Keystroke(dlg_, key));
  EXPECT_EQ(Result(), IDCANCEL);
  EXPECT_EQ(seen_.sysCommands, std::vector<WPARAM>{SC_CLOSE});
}

// The system's items speak the machine's UI language, English for one the package does not carry.
TEST_F(UiSystemMenu, ItsItemsSpeakTheMachinesLanguage) {
  struct Case {
    LANGID language;
    std::vector<std::u16string> texts;  // Restore, Move, Size, Minimize, Maximize, Close
  };
  const Case cases[] = {
      {1033, {u"&Restore", u"&Move", u"&Size", u"Mi&nimize", u"Ma&ximize", u"&Close\tAlt+F4"}},
      {1031,
       {u"&Wiederherstellen", u"&Verschieben", u"&Größe ändern", u"Mi&nimieren", u"Ma&ximieren",
        u"&Schließen\tAlt+F4"}},
      {1041,
       {u"元のサイズに戻す(&R)", u"移動(&M)", u"サイズ変更(&S)", u"最小化(&N)", u"最大化(&X)", u"閉じる(&C)\tAlt+F4"}},
      {1043, {u"&Restore", u"&Move", u"&Size", u"Mi&nimize", u"Ma&ximize", u"&Close\tAlt+F4"}},  // Dutch
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    kq::host::SetUserDefaultUILanguage(c.language);
    HWND w = CreateWindowExW(0, u"#32770", u"Menu", WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 10, 10, nullptr, nullptr,
                             nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    std::vector<std::u16string> texts;
    for (const auto& item : ut::SystemMenu(w))
      if (!(item.flags & MF_SEPARATOR)) texts.push_back(item.text);
    EXPECT_EQ(texts, c.texts);
    DestroyWindow(w);
  }
}

// ---- Lists and combo boxes -------------------------------------------------------------------

// The middle of a list box's item as the list is scrolled (its items begin under a one-pixel
// border).
POINT ItemPoint(HWND list, int index, int border = 1) {
  int h = static_cast<int>(SendMessageW(list, LB_GETITEMHEIGHT, 0, 0));
  int top = static_cast<int>(SendMessageW(list, LB_GETTOPINDEX, 0, 0));
  return POINT{10, border + h * (index - top) + h / 2};
}

TEST_F(UiInput, AClickAndTheArrowsChooseAListBoxItem) {
  ASSERT_NE(Open(), nullptr);
  ASSERT_TRUE(ut::ClickAt(C(kList), ItemPoint(C(kList), 2)));
  EXPECT_EQ(ut::Selection(C(kList)), 2);
  EXPECT_EQ(ut::Focus(dlg_), C(kList));
  EXPECT_EQ(Count(kList, LBN_SELCHANGE), 1);
  struct Case {
    int key, selection;
  };
  const Case cases[] = {{VK_DOWN, 3}, {VK_DOWN, 4}, {VK_DOWN, 4}, {VK_HOME, 0}, {VK_UP, 0}, {VK_END, 4}, {VK_UP, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    ASSERT_TRUE(ut::Keystroke(dlg_, c.key));
    EXPECT_EQ(ut::Selection(C(kList)), c.selection);
  }
  // Only real changes are told: the click and five of the seven keys.
  EXPECT_EQ(Count(kList, LBN_SELCHANGE), 6);
  ASSERT_TRUE(ut::DoubleClickAt(C(kList), ItemPoint(C(kList), 1)));
  EXPECT_EQ(ut::Selection(C(kList)), 1);
  EXPECT_EQ(Count(kList, LBN_DBLCLK), 1);
}

TEST_F(UiInput, TypeAheadInAListBoxSelects) {
  struct Case {
    const char16_t* typed;
    int selection;
  };
  // Apple, Banana, Blueberry, Cherry, Date; each row starts at Apple, a second after the last keys.
  const Case cases[] = {
      {u"c", 3}, {u"bl", 2}, {u"b", 1}, {u"bb", 2}, {u"DA", 4}, {u"x", 0}, {u"bx", 1},
  };
  ASSERT_NE(Open(), nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.typed, c.typed + std::char_traits<char16_t>::length(c.typed)));
    SendMessageW(C(kList), LB_SETTOPINDEX, 0, 0);
    ASSERT_TRUE(ut::ClickAt(C(kList), ItemPoint(C(kList), 0)));
    ASSERT_EQ(ut::Selection(C(kList)), 0);
    ASSERT_TRUE(ut::TypeText(dlg_, c.typed));
    EXPECT_EQ(ut::Selection(C(kList)), c.selection);
  }
}

HWND DropDown() {
  for (HWND h : ut::TopLevelWindows())
    if (ut::ClassName(h) == u"ComboLBox") return h;
  return nullptr;
}

TEST_F(UiInput, AComboBoxListOpensByClickAndAnItemIsPicked) {
  ASSERT_NE(Open(), nullptr);
  ASSERT_TRUE(ut::ClickAt(C(kCombo)));
  EXPECT_EQ(SendMessageW(C(kCombo), CB_GETDROPPEDSTATE, 0, 0), TRUE);
  EXPECT_EQ(Count(kCombo, CBN_DROPDOWN), 1);
  HWND list = DropDown();
  ASSERT_NE(list, nullptr);
  // The list lies under the combo box; the focus stays on the combo box.
  EXPECT_EQ(ut::WindowRect(list).top, ut::WindowRect(C(kCombo)).bottom);
  EXPECT_EQ(ut::Focus(dlg_), C(kCombo));
  ASSERT_TRUE(ut::ClickAt(list, ItemPoint(list, 2)));
  EXPECT_EQ(SendMessageW(C(kCombo), CB_GETDROPPEDSTATE, 0, 0), FALSE);
  EXPECT_EQ(DropDown(), nullptr);
  EXPECT_EQ(ut::Selection(C(kCombo)), 2);
  EXPECT_EQ(ut::Text(C(kCombo)), u"Color Ink Only");
  EXPECT_EQ(Count(kCombo, CBN_SELCHANGE), 1);
  EXPECT_EQ(Count(kCombo, CBN_SELENDOK), 1);
  EXPECT_EQ(Count(kCombo, CBN_CLOSEUP), 1);
}

TEST_F(UiInput, TheDropDownOpensWithAltDownAndClosesWithEnterOrEscape) {
  ASSERT_NE(Open(), nullptr);
  ASSERT_TRUE(ut::FocusOn(C(kCombo)));
  // Escape closes the list and goes back to where it opened; the dialog stays.
  ASSERT_TRUE(ut::Keystroke(dlg_, VK_DOWN, {VK_MENU}));
  ASSERT_NE(DropDown(), nullptr);
  ASSERT_TRUE(ut::Keystroke(dlg_, VK_DOWN));
  EXPECT_EQ(ut::Selection(C(kCombo)), 1);
  ASSERT_TRUE(ut::Keystroke(dlg_, VK_ESCAPE));
  EXPECT_EQ(DropDown(), nullptr);
  EXPECT_EQ(ut::Selection(C(kCombo)), 0);
  EXPECT_EQ(Count(kCombo, CBN_SELENDCANCEL), 1);
  EXPECT_TRUE(IsWindow(dlg_) && ut::Visible(dlg_));
  // Enter takes the item the keys reached, and is not the dialog's default button.
  ASSERT_TRUE(ut::Keystroke(dlg_, VK_F4));
  ASSERT_NE(DropDown(), nullptr);
  ASSERT_TRUE(ut::Keystroke(dlg_, VK_END));
  ASSERT_TRUE(ut::Keystroke(dlg_, VK_RETURN));
  EXPECT_EQ(DropDown(), nullptr);
  EXPECT_EQ(ut::Selection(C(kCombo)), 2);
  EXPECT_EQ(Count(IDOK, BN_CLICKED), 0);
  // Closed, the keys and the letters still choose.
  ASSERT_TRUE(ut::Keystroke(dlg_, VK_HOME));
  EXPECT_EQ(ut::Selection(C(kCombo)), 0);
  ASSERT_TRUE(ut::TypeText(dlg_, u"w"));
  EXPECT_EQ(ut::Text(C(kCombo)), u"White Ink Only");
}

TEST_F(UiInput, AClickOutsideTheDropDownClosesItUnchanged) {
  ASSERT_NE(Open(), nullptr);
  ASSERT_TRUE(ut::ClickAt(C(kCombo)));
  HWND list = DropDown();
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(ut::MouseMoveTo(list, ItemPoint(list, 1)));
  ASSERT_TRUE(ut::ClickAt(C(kMirror)));
  EXPECT_EQ(DropDown(), nullptr);
  EXPECT_EQ(ut::Selection(C(kCombo)), 0);
  // The click that closed the list went nowhere else.
  EXPECT_FALSE(ut::Checked(C(kMirror)));
}

// ---- Trackbars, scroll bars, up-downs, list views ------------------------------------------

TEST_F(UiInput, DraggingATrackbarsThumbSendsItsNotifications) {
  ASSERT_NE(Open(), nullptr);
  RECT r{};
  GetClientRect(C(kSlider), &r);
  // The thumb of position 0 stands at the channel's start, 7 pixels in.
  ASSERT_TRUE(ut::DragTo(C(kSlider), {7, 10}, {r.right - 7, 10}));
  EXPECT_EQ(ut::Position(C(kSlider)), 10);
  ASSERT_GE(seen_.scrollCodes.size(), 3u);
  std::vector<int> tail(seen_.scrollCodes.end() - 2, seen_.scrollCodes.end());
  EXPECT_EQ(tail, (std::vector<int>{TB_THUMBPOSITION, TB_ENDTRACK}));
  for (std::size_t i = 0; i + 2 < seen_.scrollCodes.size(); ++i) EXPECT_EQ(seen_.scrollCodes[i], TB_THUMBTRACK);
  // A press on the channel pages toward it.
  seen_.scrollCodes.clear();
  ASSERT_TRUE(ut::ClickAt(C(kSlider), {r.right / 4, 10}));
  EXPECT_EQ(ut::Position(C(kSlider)), 5);
  EXPECT_EQ(seen_.scrollCodes, (std::vector<int>{TB_PAGEUP, TB_ENDTRACK}));
}

TEST_F(UiInput, TheKeysStepATrackbar) {
  struct Case {
    int key, pos, code;
  };
  // Range 0 to 10, a page of 5, a line of 1.
  const Case cases[] = {{VK_RIGHT, 1, TB_LINEDOWN}, {VK_NEXT, 6, TB_PAGEDOWN}, {VK_NEXT, 10, TB_PAGEDOWN},
                        {VK_LEFT, 9, TB_LINEUP},    {VK_HOME, 0, TB_TOP},      {VK_END, 10, TB_BOTTOM},
                        {VK_PRIOR, 5, TB_PAGEUP},   {VK_UP, 4, TB_LINEUP}};
  ASSERT_NE(Open(), nullptr);
  ASSERT_TRUE(ut::FocusOn(C(kSlider)));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    seen_.scrollCodes.clear();
    ASSERT_TRUE(ut::Keystroke(dlg_, c.key));
    EXPECT_EQ(ut::Position(C(kSlider)), c.pos);
    EXPECT_EQ(seen_.scrollCodes, (std::vector<int>{c.code, TB_ENDTRACK}));
  }
}

TEST_F(UiInput, AScrollBarTellsItsParentWhatWasAskedFor) {
  ASSERT_NE(Open(), nullptr);
  HWND bar = Make(u"ScrollBar", SBS_HORZ, RECT{10, 250, 210, 267}, 1450);
  ASSERT_NE(bar, nullptr);
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_ALL, 0, 99, 10, 0, 0};
  SendMessageW(bar, SBM_SETSCROLLINFO, TRUE, reinterpret_cast<LPARAM>(&info));
  struct Case {
    const char* what;
    POINT at;
    std::vector<int> codes;
  };
  // 200 x 17: arrows of 17 at each end, the thumb (10 of 100) at the track's start.
  const Case cases[] = {
      {"the right arrow", {195, 8}, {SB_LINEDOWN, SB_ENDSCROLL}},
      {"the left arrow", {5, 8}, {SB_LINEUP, SB_ENDSCROLL}},
      {"the track right of the thumb", {120, 8}, {SB_PAGEDOWN, SB_ENDSCROLL}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    seen_.scrollCodes.clear();
    ASSERT_TRUE(ut::ClickAt(bar, c.at));
    EXPECT_EQ(seen_.scrollCodes, c.codes);
  }
  seen_.scrollCodes.clear();
  ASSERT_TRUE(ut::DragTo(bar, {20, 8}, {120, 8}));
  ASSERT_GE(seen_.scrollCodes.size(), 3u);
  EXPECT_EQ(seen_.scrollCodes.front(), SB_THUMBTRACK);
  std::vector<int> tail(seen_.scrollCodes.end() - 2, seen_.scrollCodes.end());
  EXPECT_EQ(tail, (std::vector<int>{SB_THUMBPOSITION, SB_ENDSCROLL}));
}

TEST_F(UiInput, AnUpDownStepsByItsArrowsAndItsBuddysKeys) {
  ASSERT_NE(Open(), nullptr);
  HWND buddy = Make(u"Edit", WS_BORDER | WS_TABSTOP, RECT{10, 250, 60, 270}, 1460);
  HWND spin = Make(u"msctls_updown32", UDS_SETBUDDYINT | UDS_ARROWKEYS, RECT{60, 250, 76, 270}, 1461);
  ASSERT_NE(spin, nullptr);
  SendMessageW(spin, UDM_SETBUDDY, reinterpret_cast<WPARAM>(buddy), 0);
  SendMessageW(spin, UDM_SETRANGE32, 0, 5);
  SendMessageW(spin, UDM_SETPOS32, 0, 2);
  ASSERT_TRUE(ut::ClickAt(spin, {8, 4}));
  EXPECT_EQ(ut::Position(spin), 3);
  EXPECT_EQ(ut::Text(buddy), u"3");
  ASSERT_TRUE(ut::ClickAt(spin, {8, 16}));
  ASSERT_TRUE(ut::ClickAt(spin, {8, 16}));
  EXPECT_EQ(ut::Position(spin), 1);
  ASSERT_TRUE(ut::FocusOn(buddy));
  ASSERT_TRUE(ut::Keystroke(dlg_, VK_UP));
  EXPECT_EQ(ut::Position(spin), 2);
  EXPECT_EQ(ut::Text(buddy), u"2");
}

TEST_F(UiInput, AListViewsRowsAreChosenByClickAndArrows) {
  ASSERT_NE(Open(), nullptr);
  HWND lv = Make(u"SysListView32", LVS_REPORT | LVS_SINGLESEL | WS_BORDER | WS_TABSTOP, RECT{10, 200, 210, 300}, 1470);
  ASSERT_NE(lv, nullptr);
  ASSERT_TRUE(ut::RunOnWindowThread(dlg_, [&] {
    for (int c = 0; c < 2; ++c) {
      std::u16string heading = c ? u"Value" : u"Name";
      LVCOLUMNW col{LVCF_TEXT | LVCF_WIDTH, 0, 90, heading.data(), 0, c, 0, 0};
      SendMessageW(lv, LVM_INSERTCOLUMNW, static_cast<WPARAM>(c), reinterpret_cast<LPARAM>(&col));
    }
    for (int i = 0; i < 3; ++i) {
      std::u16string text = u"Row " + std::u16string(1, static_cast<char16_t>(u'A' + i));
      LVITEMW item{};
      item.mask = LVIF_TEXT;
      item.iItem = i;
      item.pszText = text.data();
      SendMessageW(lv, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    }
  }));
  auto selected = [&] {
    return static_cast<int>(SendMessageW(lv, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
  };
  // The rows lie under the headings; a row is as tall as the headings less two pixels.
  RECT r{};
  GetClientRect(lv, &r);
  int line = 0;
  for (int y = 1; y < r.bottom && !line; ++y) {
    seen_.notes.clear();
    ASSERT_TRUE(ut::ClickAt(lv, {20, y}));
    if (selected() == 0) line = y;  // the first y in row 0
  }
  ASSERT_GT(line, 1);
  EXPECT_EQ(NotesOf(LVN_ITEMCHANGED), 1);
  EXPECT_EQ(NotesOf(NM_CLICK), 1);
  ASSERT_TRUE(ut::Keystroke(dlg_, VK_DOWN));
  EXPECT_EQ(selected(), 1);
  ASSERT_TRUE(ut::Keystroke(dlg_, VK_END));
  EXPECT_EQ(selected(), 2);
  EXPECT_EQ(SendMessageW(lv, LVM_GETSELECTEDCOUNT, 0, 0), 1);
  // A click on a heading tells which column.
  seen_.notes.clear();
  ASSERT_TRUE(ut::ClickAt(lv, {100, 2}));
  ASSERT_EQ(NotesOf(LVN_COLUMNCLICK), 1);
  EXPECT_EQ(selected(), 2);
}

// ---- Edits ---------------------------------------------------------------------------------

TEST_F(UiInput, TheCaretIsPlacedByClicksAndMovedByTheKeys) {
  ASSERT_NE(Open(), nullptr);
  HWND edit = C(kName);
  ASSERT_TRUE(ut::ClickAt(edit));
  ASSERT_TRUE(ut::TypeText(dlg_, u"Hello world"));
  RECT r{};
  GetClientRect(edit, &r);
  struct Step {
    const char* what;
    std::function<bool()> act;
    WORD start, end;
  };
  const Step steps[] = {
      {"a click at the left",
       [&] {
         return ut::ClickAt(edit, {3, r.bottom / 2});
       },
       0, 0},
      {"End", [&] { return ut::Keystroke(dlg_, VK_END); }, 11, 11},
      {"Home", [&] { return ut::Keystroke(dlg_, VK_HOME); }, 0, 0},
      {"Right twice", [&] { return ut::Keystroke(dlg_, VK_RIGHT) && ut::Keystroke(dlg_, VK_RIGHT); }, 2, 2},
      {"Shift+Right", [&] { return ut::Keystroke(dlg_, VK_RIGHT, {VK_SHIFT}); }, 2, 3},
      {"Shift+End", [&] { return ut::Keystroke(dlg_, VK_END, {VK_SHIFT}); }, 2, 11},
      {"Left collapses to the start", [&] { return ut::Keystroke(dlg_, VK_LEFT); }, 2, 2},
      {"Ctrl+Right to the next word", [&] { return ut::Keystroke(dlg_, VK_RIGHT, {VK_CONTROL}); }, 6, 6},
      {"a shift-click at the right",
       [&] {
         return ut::ClickAt(edit, {r.right - 3, r.bottom / 2}, MK_SHIFT);
       },
       6, 11},
      {"a click at the right",
       [&] {
         return ut::ClickAt(edit, {r.right - 3, r.bottom / 2});
       },
       11, 11},
      {"a drag from right to left",
       [&] {
         return ut::DragTo(edit, {r.right - 3, r.bottom / 2}, {3, r.bottom / 2});
       },
       0, 11},
      {"Ctrl+A", [&] { return ut::Keystroke(dlg_, 'A', {VK_CONTROL}); }, 0, 11},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    ASSERT_TRUE(s.act());
    EXPECT_EQ(Selection(edit), MAKELONG(s.start, s.end));
  }
}

TEST_F(UiInput, BackspaceAndDeleteRemoveTheSelectionOrACharacter) {
  ASSERT_NE(Open(), nullptr);
  ASSERT_TRUE(ut::ClickAt(C(kName)));
  ASSERT_TRUE(ut::TypeText(dlg_, u"abcdef"));
  struct Step {
    int key;
    std::initializer_list<int> held;
    const char16_t* text;
  };
  const Step steps[] = {
      {VK_BACK, {}, u"abcde"},       {VK_HOME, {}, u"abcde"}, {VK_DELETE, {}, u"bcde"},
      {VK_END, {VK_SHIFT}, u"bcde"}, {VK_BACK, {}, u""},      {VK_BACK, {}, u""},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.key);
    ASSERT_TRUE(ut::Keystroke(dlg_, s.key, s.held));
    EXPECT_EQ(ut::Text(C(kName)), s.text);
  }
}

TEST_F(UiInput, CopyCutAndPasteGoThroughTheClipboard) {
  ASSERT_NE(Open(), nullptr);
  ASSERT_TRUE(ut::ClickAt(C(kName)));
  ASSERT_TRUE(ut::TypeText(dlg_, u"abc"));
  ASSERT_TRUE(ut::Keystroke(dlg_, 'A', {VK_CONTROL}));
  ASSERT_TRUE(ut::Keystroke(dlg_, 'C', {VK_CONTROL}));
  std::u16string clip;
  ASSERT_TRUE(ut::ClipboardText(&clip));
  EXPECT_EQ(clip, u"abc");
  ASSERT_TRUE(ut::Keystroke(dlg_, 'X', {VK_CONTROL}));
  EXPECT_EQ(ut::Text(C(kName)), u"");
  ASSERT_TRUE(ut::Keystroke(dlg_, 'V', {VK_CONTROL}));
  ASSERT_TRUE(ut::Keystroke(dlg_, VK_INSERT, {VK_SHIFT}));
  EXPECT_EQ(ut::Text(C(kName)), u"abcabc");
  // Text from another program: its first line is what a one-line edit takes.
  ut::SetClipboardText(u"one\r\ntwo");
  ASSERT_TRUE(ut::Keystroke(dlg_, 'A', {VK_CONTROL}));
  ASSERT_TRUE(ut::Keystroke(dlg_, 'V', {VK_CONTROL}));
  EXPECT_EQ(ut::Text(C(kName)), u"one");
  // A number edit refuses a paste with a letter in it, as it refuses the letter typed.
  ut::SetClipboardText(u"12a");
  ASSERT_TRUE(ut::ClickAt(C(kNumber)));
  ASSERT_TRUE(ut::Keystroke(dlg_, 'V', {VK_CONTROL}));
  EXPECT_EQ(ut::Text(C(kNumber)), u"");
  ut::SetClipboardText(u"345");
  ASSERT_TRUE(ut::Keystroke(dlg_, 'V', {VK_CONTROL}));
  EXPECT_EQ(ut::Text(C(kNumber)), u"345");
}

TEST_F(UiInput, APasswordEditShowsMasksAndGivesNothingToTheClipboard) {
  ASSERT_NE(Open(), nullptr);
  HWND secret = Make(u"Edit", ES_PASSWORD | WS_BORDER | WS_TABSTOP, RECT{10, 250, 150, 270}, 1480);
  ut::SetClipboardText(u"before");
  ASSERT_TRUE(ut::ClickAt(secret));
  ASSERT_TRUE(ut::TypeText(dlg_, u"hunter2"));
  EXPECT_EQ(ut::Text(secret), u"hunter2");
  ASSERT_TRUE(ut::Keystroke(dlg_, 'A', {VK_CONTROL}));
  ASSERT_TRUE(ut::Keystroke(dlg_, 'C', {VK_CONTROL}));
  ASSERT_TRUE(ut::Keystroke(dlg_, 'X', {VK_CONTROL}));
  std::u16string clip;
  ASSERT_TRUE(ut::ClipboardText(&clip));
  EXPECT_EQ(clip, u"before");
  EXPECT_EQ(ut::Text(secret), u"hunter2");
}

TEST_F(UiInput, ComposedTextArrivesWhole) {
  ASSERT_NE(Open(), nullptr);
  ASSERT_TRUE(ut::ClickAt(C(kName)));
  // An input method's result, and a character beyond the 16-bit range (two UTF-16 units).
  ASSERT_TRUE(ut::TypeText(dlg_, u"日本語"));
  ASSERT_TRUE(ut::TypeText(dlg_, u"\U00020BB7"));
  EXPECT_EQ(ut::Text(C(kName)), u"日本語\U00020BB7");
  // Backspace and the arrows take the pair as one character.
  ASSERT_TRUE(ut::Keystroke(dlg_, VK_BACK));
  EXPECT_EQ(ut::Text(C(kName)), u"日本語");
  ASSERT_TRUE(ut::TypeText(dlg_, u"\U00020BB7"));
  ASSERT_TRUE(ut::Keystroke(dlg_, VK_LEFT));
  EXPECT_EQ(Selection(C(kName)), MAKELONG(3, 3));
}

TEST_F(UiInput, TheLengthLimitStopsTyping) {
  ASSERT_NE(Open(), nullptr);
  SendMessageW(C(kName), EM_LIMITTEXT, 5, 0);
  ASSERT_TRUE(ut::ClickAt(C(kName)));
  ASSERT_TRUE(ut::TypeText(dlg_, u"abcdefg"));
  EXPECT_EQ(ut::Text(C(kName)), u"abcde");
  EXPECT_GE(Count(kName, EN_MAXTEXT), 1);
  ut::SetClipboardText(u"xyz");
  ASSERT_TRUE(ut::Keystroke(dlg_, VK_HOME, {VK_SHIFT}));
  ASSERT_TRUE(ut::Keystroke(dlg_, VK_RIGHT, {VK_SHIFT}));
  EXPECT_EQ(ut::Text(C(kName)), u"abcde");
}

TEST_F(UiInput, AMultiLineEditTakesEnterAndScrollsToTheCaret) {
  ASSERT_NE(Open(), nullptr);
  HWND notes = Make(u"Edit", ES_MULTILINE | ES_WANTRETURN | WS_BORDER | WS_TABSTOP, RECT{10, 250, 150, 290}, 1490);
  ASSERT_TRUE(ut::ClickAt(notes));
  for (const char16_t* line : {u"a", u"b", u"c", u"d", u"e", u"f"}) {
    ASSERT_TRUE(ut::TypeText(dlg_, line));
    ASSERT_TRUE(ut::Keystroke(dlg_, VK_RETURN));
  }
  // Enter made new lines, not the default button's click.
  EXPECT_EQ(ut::Text(notes), u"a\r\nb\r\nc\r\nd\r\ne\r\nf\r\n");
  EXPECT_EQ(Count(IDOK, BN_CLICKED), 0);
  EXPECT_GT(SendMessageW(notes, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
  ASSERT_TRUE(ut::Keystroke(dlg_, VK_HOME, {VK_CONTROL}));
  EXPECT_EQ(SendMessageW(notes, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
  ASSERT_TRUE(ut::Keystroke(dlg_, VK_DOWN));
  ASSERT_TRUE(ut::Keystroke(dlg_, VK_DOWN));
  EXPECT_EQ(Selection(notes), MAKELONG(6, 6));  // the start of "c"
  ASSERT_TRUE(ut::Keystroke(dlg_, VK_END));
  ASSERT_TRUE(ut::Keystroke(dlg_, VK_UP));
  EXPECT_EQ(Selection(notes), MAKELONG(4, 4));  // the end of "b"
}

// ---- What the controls look like in their states ---------------------------------------

// How many pixels of a colour lie in a rectangle of a picture.
int PixelsOf(const ut::Picture& p, RECT r, COLORREF colour) {
  int n = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) n += p.At(x, y) == colour;
  return n;
}

TEST_F(UiInput, ButtonsShowPressedFocusedAndDefault) {
  ASSERT_NE(Open(), nullptr);
  RECT apply = ut::PlaceIn(dlg_, C(kApply)), ok = ut::PlaceIn(dlg_, C(IDOK));
  ut::Picture p = ut::TakePicture(dlg_);
  // OK is the default (a dark frame round it); Apply stands raised (its light edge outermost).
  EXPECT_EQ(p.At(ok.left, ok.top), GetSysColor(COLOR_WINDOWFRAME));
  EXPECT_EQ(p.At(apply.left, apply.top), GetSysColor(COLOR_BTNHIGHLIGHT));
  // Held down, Apply has the focus, so it is the default now, and it is sunk (dark edge inside
  // its frame); OK is a plain button again.
  ASSERT_TRUE(ut::MouseDownAt(C(kApply), {10, 5}));
  p = ut::TakePicture(dlg_);
  EXPECT_EQ(p.At(apply.left, apply.top), GetSysColor(COLOR_WINDOWFRAME));
  EXPECT_EQ(p.At(apply.left + 1, apply.top + 1), GetSysColor(COLOR_BTNSHADOW));
  EXPECT_EQ(p.At(ok.left, ok.top), GetSysColor(COLOR_BTNHIGHLIGHT));
  ASSERT_TRUE(ut::MouseUpAt(C(kApply), {10, 5}));
  p = ut::TakePicture(dlg_);
  EXPECT_EQ(p.At(apply.left + 1, apply.top + 1), GetSysColor(COLOR_BTNHIGHLIGHT));
}

TEST_F(UiInput, AnEditShowsItsSelectionWhileFocused) {
  ASSERT_NE(Open(), nullptr);
  ASSERT_TRUE(ut::ClickAt(C(kName)));
  ASSERT_TRUE(ut::TypeText(dlg_, u"WWWW"));
  RECT edit = ut::PlaceIn(dlg_, C(kName));
  COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
  EXPECT_EQ(PixelsOf(ut::TakePicture(dlg_), edit, highlight), 0);
  ASSERT_TRUE(ut::Keystroke(dlg_, 'A', {VK_CONTROL}));
  EXPECT_GT(PixelsOf(ut::TakePicture(dlg_), edit, highlight), 20);
  // Away from the edit the selection no longer shows.
  ASSERT_TRUE(ut::Keystroke(dlg_, VK_TAB));
  EXPECT_EQ(PixelsOf(ut::TakePicture(dlg_), edit, highlight), 0);
}

TEST_F(UiInput, AFocusedEditShowsItsCaretAtTheInsertionPoint) {
  ASSERT_NE(Open(), nullptr);
  ASSERT_TRUE(ut::ClickAt(C(kName)));
  ASSERT_TRUE(ut::TypeText(dlg_, u"WWWW"));
  RECT caret{};
  ASSERT_TRUE(ut::CaretIn(dlg_, &caret));
  ASSERT_TRUE(ut::Keystroke(dlg_, VK_HOME));
  RECT home{};
  ASSERT_TRUE(ut::CaretIn(dlg_, &home));
  // The caret stands after the text, then at its start; the picture shows it there.
  EXPECT_GT(caret.left, home.left);
  ut::Picture p = ut::TakePicture(dlg_);
  EXPECT_EQ(PixelsOf(p, home, GetSysColor(COLOR_WINDOWTEXT)), home.bottom - home.top);
  // Without the focus there is no caret.
  ASSERT_TRUE(ut::Keystroke(dlg_, VK_TAB));
  EXPECT_FALSE(ut::CaretIn(dlg_, &caret));
}

}  // namespace
