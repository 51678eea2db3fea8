// Dialogs from the templates kqrc compiles, their controls, and the test driver acting on a dialog
// whose modal loop runs on another platform thread.
#include <gtest/gtest.h>

#include <atomic>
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

// The sample dialog (template 500 of the test program): what its procedure saw, and what it does.
struct Sample {
  // The dialog's thread fills these fields while the test reads them from its own thread, so a
  // test reads them after a driver call or a join.
  std::vector<std::pair<int, WORD>> commands;  // control id, notification
  std::vector<int> scrolls;                    // trackbar positions told by WM_HSCROLL
  int endsWith = 0;
  bool redStatic = false;
  LPARAM initParam = 0;
  // DialogBoxParamW returns -1 on failure and this dialog ends with IDCANCEL or at least 100, so
  // -2 means it has not ended yet.
  INT_PTR result = -2;
};
// Lets the plain procedure reach the Sample of the running test. It must be set before a dialog is
// made, since WM_INITDIALOG already writes through it.
Sample* g_sample = nullptr;

// Fills the controls, records what they report and ends the dialog on OK or Cancel. The tests
// below depend on the texts, ranges and limits set here.
INT_PTR SampleProc(HWND dlg, UINT m, WPARAM wp, LPARAM lp) {
  switch (m) {
    case WM_INITDIALOG: {
      g_sample->initParam = lp;
      HWND combo = GetDlgItem(dlg, 1005);
      for (const char16_t* s : {u"Color+White Ink", u"White Ink Only", u"Color Ink Only"})
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
      SendMessageW(combo, CB_SETCURSEL, 0, 0);
      HWND list = GetDlgItem(dlg, 1006);
      SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"KQV-6 (USB001)"));
      SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"KQV-6 (192.168.0.10)"));
      // The range travels as two 16-bit words, so -5 is cast to a WORD and read back as a signed
      // value.
      SendDlgItemMessageW(dlg, 1007, TBM_SETRANGE, TRUE, MAKELPARAM(static_cast<WORD>(-5), 5));
      // 42001 is above 32767, the largest signed 16-bit value, so the range is sent with the
      // 32-bit message.
      SendDlgItemMessageW(dlg, 1008, PBM_SETRANGE32, 0, 42001);
      CheckRadioButton(dlg, 1003, 1004, 1003);
      SendDlgItemMessageW(dlg, 1001, EM_LIMITTEXT, 8, 0);
      // TRUE lets the dialog manager set the focus to the first tab stop, which a test checks as
      // control 1001.
      return TRUE;
    }
    case WM_COMMAND:
      // The low word of wParam is the control id and the high word the notification. The entry is
      // recorded before the dialog can end, so OK and Cancel are in the list too.
      g_sample->commands.emplace_back(LOWORD(static_cast<DWORD>(wp)), HIWORD(static_cast<DWORD>(wp)));
      if (LOWORD(static_cast<DWORD>(wp)) == IDOK || LOWORD(static_cast<DWORD>(wp)) == IDCANCEL) {
        // OK returns 100 plus the number in edit 1009, so 42 gives 142, and text that is no number
        // counts as 0 and gives 100. The offset keeps these results apart from IDCANCEL, which is
        // 2.
        EndDialog(dlg, LOWORD(static_cast<DWORD>(wp)) == IDOK
                           ? 100 + static_cast<int>(GetDlgItemInt(dlg, 1009, nullptr, FALSE))
                           : IDCANCEL);
        return TRUE;
      }
      return TRUE;
    case WM_HSCROLL:
      // Only the final position of a move is recorded. It is read from the trackbar named by lp,
      // so the list holds the clamped value and not the one asked for.
      if (LOWORD(static_cast<DWORD>(wp)) == TB_THUMBPOSITION)
        g_sample->scrolls.push_back(static_cast<int>(SendMessageW(reinterpret_cast<HWND>(lp), TBM_GETPOS, 0, 0)));
      return TRUE;
    case WM_CTLCOLORSTATIC:
      if (g_sample->redStatic && GetDlgCtrlID(reinterpret_cast<HWND>(lp)) == 1000) {
        SetTextColor(reinterpret_cast<HDC>(wp), RGB(255, 0, 0));
        SetBkMode(reinterpret_cast<HDC>(wp), TRANSPARENT);
        // For the WM_CTLCOLOR messages a dialog procedure returns the brush itself. The null brush
        // paints nothing, which goes with the transparent text background.
        return reinterpret_cast<INT_PTR>(GetStockObject(NULL_BRUSH));
      }
      // FALSE leaves the control with the default colours.
      return FALSE;
    default: return FALSE;
  }
}

// Runs the sample dialog on a second thread while the test acts as its user. Open starts it, the
// ut functions drive it, and joining ui_ makes its result available.
class UiDialog : public ::testing::Test {
 protected:
  void SetUp() override { g_sample = &sample_; }
  void TearDown() override {
    // The join comes first because the dialog's thread uses g_sample until the dialog ends. It
    // waits for that end, so a test that opened the dialog must also close it.
    if (ui_.joinable()) ui_.join();
    g_sample = nullptr;
    kq::ui::SetMessageBoxAnswerer(nullptr);
    kq::ui::ClearMessageBoxLog();
    // Held keys are global state and would otherwise show up in the next test.
    ut::ReleaseKeys();
  }
  // Runs the sample dialog modally on a platform thread and returns it once it shows.
  HWND Open() {
    // DialogBoxParamW blocks this thread until EndDialog, so sample_.result is valid only after a
    // join. The 77 must arrive as the lParam of WM_INITDIALOG.
    ui_ = kq::kernel::StartThread(
        [this] { sample_.result = DialogBoxParamW(nullptr, MAKEINTRESOURCEW(500), nullptr, SampleProc, 77); });
    return ut::FindDialog(500);
  }
  // Keeps the order of arrival, so back() on the result is the control's latest notification.
  std::vector<std::pair<int, WORD>> CommandsOf(int id) const {
    std::vector<std::pair<int, WORD>> out;
    for (auto& c : sample_.commands)
      if (c.first == id) out.push_back(c);
    return out;
  }
  Sample sample_;
  std::thread ui_;
  kq::testkit::TempHostRoot root_;
};

TEST_F(UiDialog, TemplateBuildsTheControlsWithTheirFontAndTexts) {
  HWND dlg = Open();
  ASSERT_NE(dlg, nullptr);
  EXPECT_EQ(ut::FindWindowByCaption(u"Sample Dialog"), dlg);
  EXPECT_EQ(sample_.initParam, 77);
  EXPECT_EQ(ut::Text(ut::Control(dlg, 1000)), u"Name:");
  EXPECT_EQ(ut::ClassName(ut::Control(dlg, 1007)), u"msctls_trackbar32");
  // FONT 9, "MS Shell Dlg" at 96 dpi: lfHeight -12, on the dialog and every control.
  LOGFONTW lf{};
  ASSERT_TRUE(kq::ui::FontOf(ut::Font(dlg), &lf));
  // 9 points at 96 dpi are 9 * 96 / 72 = 12 pixels. The minus sign means character height and not
  // cell height.
  EXPECT_EQ(lf.lfHeight, -12);
  EXPECT_EQ(std::u16string(lf.lfFaceName), u"MS Shell Dlg");
  EXPECT_EQ(ut::Font(ut::Control(dlg, 1001)), ut::Font(dlg));
  // The picture static shows bitmap 103 (2 x 3).
  BITMAP bm{};
  ASSERT_EQ(GetObjectW(static_cast<HGDIOBJ>(ut::Image(ut::Control(dlg, 1010))), sizeof bm, &bm),
            static_cast<int>(sizeof bm));
  EXPECT_EQ(bm.bmWidth, 2);
  EXPECT_EQ(bm.bmHeight, 3);
  // The first tab stop has the focus; the default push button is OK.
  EXPECT_EQ(ut::Focus(dlg), ut::Control(dlg, 1001));
  EXPECT_EQ(ut::Items(ut::Control(dlg, 1005)).size(), 3u);
  EXPECT_EQ(ut::Text(ut::Control(dlg, 1005)), u"Color+White Ink");
  EXPECT_TRUE(ut::Checked(ut::Control(dlg, 1003)));
  EXPECT_EQ(ut::RangeOf(ut::Control(dlg, 1007)).min, -5);
  EXPECT_EQ(ut::RangeOf(ut::Control(dlg, 1008)).max, 42001);
  EXPECT_TRUE(ut::PressEscape(dlg));
  // Joined here and not left to TearDown, because the result is written only when the modal call
  // returns.
  ui_.join();
  EXPECT_EQ(sample_.result, IDCANCEL);
}

TEST_F(UiDialog, TheDriverTypesClicksAndSelectsAsAUserWould) {
  HWND dlg = Open();
  ASSERT_NE(dlg, nullptr);
  HWND name = ut::Control(dlg, 1001);
  // The edit keeps 8 characters (EM_LIMITTEXT) and tells its parent of every change.
  EXPECT_TRUE(ut::Type(name, u"Polytint PLVM"));
  // 13 characters were typed and the limit is 8, so " PLVM" is refused.
  EXPECT_EQ(ut::Text(name), u"Polytint");
  int changes = 0, full = 0;
  for (auto& c : CommandsOf(1001)) {
    changes += c.second == EN_CHANGE;
    full += c.second == EN_MAXTEXT;
  }
  // Each accepted character gives one EN_CHANGE. The refused ones show up as EN_MAXTEXT instead.
  EXPECT_EQ(changes, 8);
  EXPECT_GE(full, 1);
  // A number edit refuses letters.
  EXPECT_TRUE(ut::Type(ut::Control(dlg, 1009), u"4x2"));
  // The "x" is dropped and the digits stay. This 42 is also the number behind the dialog's result
  // at the end of the test.
  EXPECT_EQ(ut::Text(ut::Control(dlg, 1009)), u"42");
  // Leaving the first edit told it so.
  bool killed = false;
  // Searches the whole list, since EN_KILLFOCUS need not be the last notification of this edit.
  for (auto& c : CommandsOf(1001)) killed = killed || c.second == EN_KILLFOCUS;
  EXPECT_TRUE(killed);

  HWND remember = ut::Control(dlg, 1002);
  EXPECT_TRUE(ut::Click(remember));
  EXPECT_TRUE(ut::Checked(remember));
  EXPECT_EQ(CommandsOf(1002).back().second, BN_CLICKED);
  // Auto radio buttons of one group clear each other.
  EXPECT_TRUE(ut::Click(dlg, 1004));
  EXPECT_TRUE(ut::Checked(ut::Control(dlg, 1004)));
  EXPECT_FALSE(ut::Checked(ut::Control(dlg, 1003)));

  EXPECT_TRUE(ut::Select(ut::Control(dlg, 1005), u"Color Ink Only"));
  // Selections count from 0, so the third text is 2.
  EXPECT_EQ(ut::Selection(ut::Control(dlg, 1005)), 2);
  EXPECT_EQ(ut::Text(ut::Control(dlg, 1005)), u"Color Ink Only");
  EXPECT_EQ(CommandsOf(1005).back().second, CBN_SELCHANGE);
  EXPECT_TRUE(ut::Select(ut::Control(dlg, 1006), 1));
  EXPECT_EQ(CommandsOf(1006).back().second, LBN_SELCHANGE);
  EXPECT_FALSE(ut::Select(ut::Control(dlg, 1006), 5));  // no such item

  // A trackbar move is clamped to the range and told through WM_HSCROLL.
  EXPECT_TRUE(ut::SetSliderPos(ut::Control(dlg, 1007), 9));
  // 9 lies above the range of -5 to 5, so the dialog is told 5, and just once.
  EXPECT_EQ(sample_.scrolls, (std::vector<int>{5}));

  // Enter chooses the default button: the dialog ends with 100 + the number typed.
  EXPECT_TRUE(ut::PressEnter(dlg));
  ui_.join();
  EXPECT_EQ(sample_.result, 142);
}

TEST_F(UiDialog, DisabledOrHiddenControlsCannotBeUsed) {
  HWND dlg = Open();
  ASSERT_NE(dlg, nullptr);
  HWND remember = ut::Control(dlg, 1002);
  // Window state is changed on the thread that owns the dialog, as the program's own code would do
  // it.
  ut::RunOnWindowThread(dlg, [&] { EnableWindow(remember, FALSE); });
  EXPECT_FALSE(ut::Click(remember));
  EXPECT_FALSE(ut::Checked(remember));
  ut::RunOnWindowThread(dlg, [&] { ShowWindow(GetDlgItem(dlg, 1001), SW_HIDE); });
  EXPECT_FALSE(ut::Type(ut::Control(dlg, 1001), u"x"));
  // The refused click must not reach the dialog as a notification either.
  EXPECT_TRUE(CommandsOf(1002).empty());
  // With OK disabled, Enter does nothing; the close box still cancels.
  ut::RunOnWindowThread(dlg, [&] { EnableWindow(GetDlgItem(dlg, IDOK), FALSE); });
  // The driver reports that the key was delivered, not that it had an effect, so the next line
  // checks that the dialog is still there.
  EXPECT_TRUE(ut::PressEnter(dlg));
  EXPECT_TRUE(ut::Visible(dlg));
  EXPECT_TRUE(ut::Close(dlg));
  ui_.join();
  EXPECT_EQ(sample_.result, IDCANCEL);
}

TEST_F(UiDialog, ParentColoursAControlThroughCtlColor) {
  // Set before Open, so that the procedure already sees it the first time it is asked for colours.
  sample_.redStatic = true;
  HWND dlg = Open();
  ASSERT_NE(dlg, nullptr);
  auto red = ut::ControlColors(ut::Control(dlg, 1000));
  EXPECT_EQ(red.text, RGB(255, 0, 0));
  EXPECT_EQ(red.backgroundMode, TRANSPARENT);
  EXPECT_EQ(red.brush, GetStockObject(NULL_BRUSH));
  // A control the procedure leaves alone gets the system's colours.
  auto plain = ut::ControlColors(ut::Control(dlg, 1002));
  EXPECT_EQ(plain.text, GetSysColor(COLOR_WINDOWTEXT));
  EXPECT_EQ(plain.brush, GetSysColorBrush(COLOR_BTNFACE));
  // No join is needed here, as TearDown does it and the result is not checked.
  EXPECT_TRUE(ut::PressEscape(dlg));
}

TEST_F(UiDialog, AMessageBoxFromAButtonIsAnsweredOnTheDialogsThread) {
  HWND dlg = Open();
  ASSERT_NE(dlg, nullptr);
  DWORD boxThread = 0;
  // Captures locals by reference, so it must not be called after this test. TearDown removes it.
  kq::ui::SetMessageBoxAnswerer([&](const kq::ui::MessageBoxCall&) {
    boxThread = GetCurrentThreadId();
    return IDNO;
  });
  int answer = 0;
  // The call returns after the lambda has run, so answer can be read on the next line.
  ut::RunOnWindowThread(dlg, [&] { answer = MessageBoxW(dlg, u"Send the job?", u"KQV-6", MB_YESNO); });
  EXPECT_EQ(answer, IDNO);
  EXPECT_EQ(boxThread, GetWindowThreadProcessId(dlg, nullptr));
  EXPECT_TRUE(ut::PressEscape(dlg));
}

TEST_F(UiDialog, ControlMessagesFollowTheirContracts) {
  // A modeless dialog on the test's own thread. Messages go straight to its controls, with no
  // modal loop or second thread in between.
  HWND dlg = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(500), nullptr, SampleProc, 0);
  ASSERT_NE(dlg, nullptr);
  HWND combo = GetDlgItem(dlg, 1005), list = GetDlgItem(dlg, 1006), edit = GetDlgItem(dlg, 1001);
  // The rows build on each other and must stay in this order. For example, selecting "White" makes
  // item 1 current, inserting at 0 moves it to 2, and deleting list item 0 leaves the other text
  // at index 0. A search start of -1 searches from the first item.
  struct Case {
    const char* what;
    HWND to;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    LRESULT expected;
  } cases[] = {
      {"combo count", combo, CB_GETCOUNT, 0, 0, 3},
      {"combo exact find ignores case", combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
       reinterpret_cast<LPARAM>(u"white ink only"), 1},
      {"combo prefix find", combo, CB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"Color I"), 2},
      {"combo missing", combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"Black"), CB_ERR},
      {"combo text length", combo, CB_GETLBTEXTLEN, 1, 0, 14},
      {"combo bad index", combo, CB_GETLBTEXTLEN, 9, 0, CB_ERR},
      {"combo select string", combo, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"White"), 1},
      {"combo selection", combo, CB_GETCURSEL, 0, 0, 1},
      {"combo set data", combo, CB_SETITEMDATA, 2, 0x1234, 0},
      {"combo get data", combo, CB_GETITEMDATA, 2, 0, 0x1234},
      {"combo insert", combo, CB_INSERTSTRING, 0, reinterpret_cast<LPARAM>(u"Black Ink Only"), 0},
      {"combo selection moves with the insert", combo, CB_GETCURSEL, 0, 0, 2},
      {"list count", list, LB_GETCOUNT, 0, 0, 2},
      {"list no selection", list, LB_GETCURSEL, 0, 0, LB_ERR},
      {"list delete", list, LB_DELETESTRING, 0, 0, 1},
      {"list exact find", list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
       reinterpret_cast<LPARAM>(u"KQV-6 (192.168.0.10)"), 0},
      {"edit limit", edit, EM_GETLIMITTEXT, 0, 0, 8},
      {"progress position", GetDlgItem(dlg, 1008), PBM_SETPOS, 50000, 0, 0},
      {"progress clamps to its range", GetDlgItem(dlg, 1008), PBM_GETPOS, 0, 0, 42001},
      {"progress delta", GetDlgItem(dlg, 1008), PBM_DELTAPOS, static_cast<WPARAM>(-1), 0, 42001},
      {"trackbar position clamps", GetDlgItem(dlg, 1007), TBM_SETPOS, TRUE, -9, 0},
      {"trackbar reads the clamp", GetDlgItem(dlg, 1007), TBM_GETPOS, 0, 0, -5},
      {"button check", GetDlgItem(dlg, 1002), BM_SETCHECK, BST_CHECKED, 0, 0},
      {"button reads it", GetDlgItem(dlg, 1002), BM_GETCHECK, 0, 0, BST_CHECKED},
      {"default id", dlg, DM_GETDEFID, 0, 0, static_cast<LRESULT>(MAKELONG(IDOK, DC_HASDEFID))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Some messages return the old value: PBM_SETPOS gives the 0 from before, and PBM_DELTAPOS the
    // clamped 42001 from before its step.
    EXPECT_EQ(SendMessageW(c.to, c.message, c.wParam, c.lParam), c.expected);
  }
  WCHAR text[32];
  SendMessageW(combo, CB_GETLBTEXT, 1, reinterpret_cast<LPARAM>(text));
  // This text was item 0 until the table inserted "Black Ink Only" in front of it.
  EXPECT_EQ(std::u16string(text), u"Color+White Ink");

  // The dialog item helpers.
  EXPECT_TRUE(SetDlgItemInt(dlg, 1009, static_cast<UINT>(-17), TRUE));
  BOOL ok = FALSE;
  EXPECT_EQ(static_cast<int>(GetDlgItemInt(dlg, 1009, &ok, TRUE)), -17);
  EXPECT_TRUE(ok);
  // "-17" is no unsigned number, so the same text that was read as signed now sets ok to FALSE.
  GetDlgItemInt(dlg, 1009, &ok, FALSE);
  EXPECT_FALSE(ok);
  SetDlgItemTextW(dlg, 1009, u" 12 ");
  // Spaces around the number are accepted.
  EXPECT_EQ(GetDlgItemInt(dlg, 1009, &ok, FALSE), 12u);
  EXPECT_TRUE(ok);
  EXPECT_TRUE(CheckDlgButton(dlg, 1002, BST_UNCHECKED));
  EXPECT_EQ(IsDlgButtonChecked(dlg, 1002), BST_UNCHECKED);
  CheckRadioButton(dlg, 1003, 1004, 1004);
  EXPECT_EQ(IsDlgButtonChecked(dlg, 1003), BST_UNCHECKED);
  EXPECT_EQ(IsDlgButtonChecked(dlg, 1004), BST_CHECKED);
  // Dialog units follow the font: 9 points gives 7 x 14 pixel base units.
  RECT r{0, 0, 4, 8};
  // Four horizontal units make one base width and eight vertical units one base height, so (4, 8)
  // gives 4 * 7 / 4 = 7 and 8 * 14 / 8 = 14.
  MapDialogRect(dlg, &r);
  EXPECT_EQ(r.right, 7);
  EXPECT_EQ(r.bottom, 14);
  // A modeless dialog is ended with DestroyWindow, since there is no modal loop for EndDialog to
  // stop.
  DestroyWindow(dlg);
}

TEST_F(UiDialog, AMissingTemplateFailsTheDialog) {
  // Cleared first, so that the error checked below can only come from this call.
  SetLastError(0);
  // It can run on the test's thread because no dialog appears and the call returns at once.
  EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(4999), nullptr, SampleProc, 0), -1);
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
}

TEST_F(UiDialog, HeldKeysShowInTheKeyState) {
  EXPECT_FALSE(GetKeyState(VK_CONTROL) & 0x8000);
  // The left shift key counts as VK_SHIFT as well, but not as VK_RSHIFT. The bit 0x8000 means the
  // key is down.
  ut::HoldKeys({VK_CONTROL, VK_LSHIFT});
  EXPECT_TRUE(GetKeyState(VK_CONTROL) & 0x8000);
  EXPECT_TRUE(GetAsyncKeyState(VK_SHIFT) & 0x8000);
  EXPECT_TRUE(GetKeyState(VK_LSHIFT) & 0x8000);
  EXPECT_FALSE(GetKeyState(VK_RSHIFT) & 0x8000);
  ut::ReleaseKeys();
  EXPECT_FALSE(GetKeyState(VK_SHIFT) & 0x8000);
}

}  // namespace

namespace {

// Hosts single common controls on the test's own thread, so messages can be sent to them directly.
class UiCommonControls : public ::testing::Test {
 protected:
  void SetUp() override {
    host_ = CreateWindowExW(0, u"#32770", u"Host", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr, nullptr,
                            nullptr);
  }
  // Destroying the host destroys the controls made in it, so tests do not clean them up.
  void TearDown() override { DestroyWindow(host_); }
  // For a child window the menu argument carries the control id, hence the cast.
  HWND Make(const char16_t* cls, DWORD style, int id) {
    return CreateWindowExW(0, cls, u"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | style, 0, 0, 100, 20, host_,
                           reinterpret_cast<HMENU>(static_cast<std::intptr_t>(id)), nullptr, nullptr);
  }
  HWND host_ = nullptr;
  kq::testkit::TempHostRoot root_;
};

TEST_F(UiCommonControls, IpAddressControlTakesTypedAndSetAddresses) {
  HWND ip = Make(u"SysIPAddress32", 0, 1170);
  ASSERT_NE(ip, nullptr);
  EXPECT_TRUE(SendMessageW(ip, IPM_ISBLANK, 0, 0));
  SendMessageW(ip, IPM_SETADDRESS, 0, static_cast<LPARAM>(MAKEIPADDRESS(192, 168, 0, 254)));
  EXPECT_EQ(ut::Text(ip), u"192.168.0.254");
  struct Case {
    const char16_t* typed;
    const char16_t* text;
    DWORD address;
    LRESULT filled;
  } cases[] = {
      {u"192.168.1.10", u"192.168.1.10", MAKEIPADDRESS(192, 168, 1, 10), 4},
      {u"10.0", u"10.0..", MAKEIPADDRESS(10, 0, 0, 0), 2},
      {u"255255255000", u"255.255.255.0", MAKEIPADDRESS(255, 255, 255, 0), 4},  // a third digit moves on
      {u"300.1.2.3", u"255.1.2.3", MAKEIPADDRESS(255, 1, 2, 3), 4},             // clamped to the field's range
      {u"", u"...", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.typed, c.typed + std::char_traits<char16_t>::length(c.typed)));
    // Typing replaces the address of the row before, which is why the empty text leaves all four
    // fields blank.
    EXPECT_TRUE(ut::Type(ip, c.typed));
    EXPECT_EQ(ut::Text(ip), c.text);
    // Starts with all bits set, so the 0 expected for a blank control must have been written by
    // the message.
    DWORD a = 0xFFFFFFFFu;
    EXPECT_EQ(SendMessageW(ip, IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&a)), c.filled);
    EXPECT_EQ(a, c.address);
  }
  SetWindowTextW(ip, u"172.16.5.4");
  DWORD a = 0;
  SendMessageW(ip, IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&a));
  EXPECT_EQ(a, MAKEIPADDRESS(172, 16, 5, 4));
}

TEST_F(UiCommonControls, ListViewKeepsItsColumnsAndRows) {
  HWND lv = Make(u"SysListView32", LVS_REPORT | LVS_SINGLESEL, 4070);
  ASSERT_NE(lv, nullptr);
  // A mask of 0 in wParam means that lParam replaces the whole extended style.
  SendMessageW(lv, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
  EXPECT_EQ(SendMessageW(lv, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0),
            static_cast<LRESULT>(LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT));
  LVCOLUMNW col{};
  col.mask = LVCF_TEXT | LVCF_WIDTH;
  col.cx = 100;
  col.pszText = const_cast<LPWSTR>(u"Item");
  EXPECT_EQ(SendMessageW(lv, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&col)), 0);
  col.pszText = const_cast<LPWSTR>(u"Value");
  EXPECT_EQ(SendMessageW(lv, LVM_INSERTCOLUMNW, 1, reinterpret_cast<LPARAM>(&col)), 1);
  for (auto [item, value] : {std::pair{u"Resolution", u"1200 x 1200"}, std::pair{u"Platen", u"16 x 21"}}) {
    LVITEMW it{};
    it.mask = LVIF_TEXT;
    // The current row count is the index after the last row, so each new row is appended.
    it.iItem = static_cast<int>(SendMessageW(lv, LVM_GETITEMCOUNT, 0, 0));
    it.pszText = const_cast<LPWSTR>(item);
    auto row = SendMessageW(lv, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&it));
    // Column 0 is the item itself, so the value in the second column is subitem 1. The row index
    // goes in wParam.
    it.iSubItem = 1;
    it.pszText = const_cast<LPWSTR>(value);
    EXPECT_TRUE(SendMessageW(lv, LVM_SETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&it)));
  }
  EXPECT_EQ(ut::ListRows(lv),
            (std::vector<std::vector<std::u16string>>{{u"Resolution", u"1200 x 1200"}, {u"Platen", u"16 x 21"}}));
  WCHAR text[32];
  LVITEMW get{};
  get.iSubItem = 1;
  get.pszText = text;
  get.cchTextMax = 32;
  // Returns the number of characters copied without the null, and "16 x 21" has 7.
  EXPECT_EQ(SendMessageW(lv, LVM_GETITEMTEXTW, 1, reinterpret_cast<LPARAM>(&get)), 7);
  EXPECT_EQ(std::u16string(text), u"16 x 21");
  // Auto-sizing fits the longest text in the list's font, and a margin of 12 pixels.
  SendMessageW(lv, LVM_SETCOLUMNWIDTH, 1, LVSCW_AUTOSIZE_USEHEADER);
  HDC dc = CreateCompatibleDC(nullptr);
  // Measures with the font the list itself uses. Without one, the device context keeps its default
  // font.
  if (auto font = reinterpret_cast<HGDIOBJ>(SendMessageW(lv, WM_GETFONT, 0, 0))) SelectObject(dc, font);
  SIZE longest{};
  GetTextExtentPoint32W(dc, u"1200 x 1200", 11, &longest);
  DeleteDC(dc);
  // "1200 x 1200" is longer than both "16 x 21" and the header "Value", so it decides the width.
  EXPECT_EQ(SendMessageW(lv, LVM_GETCOLUMNWIDTH, 1, 0), longest.cx + 12);
  EXPECT_TRUE(SendMessageW(lv, LVM_DELETEALLITEMS, 0, 0));
  EXPECT_EQ(SendMessageW(lv, LVM_GETITEMCOUNT, 0, 0), 0);
  // Deleting the items removes the rows and leaves the columns.
  EXPECT_EQ(ut::ListColumns(lv).size(), 2u);
}

}  // namespace

namespace {

// The hook writes these on the dialog's thread, and the test reads them after MouseMove has
// returned.
MOUSEHOOKSTRUCT g_hooked{};
int g_hookCalls = 0;
HHOOK g_hook = nullptr;
LRESULT MouseHook(int code, WPARAM message, LPARAM lp) {
  if (message == WM_MOUSEMOVE) {
    // The structure is copied because lp is valid only during the hook call.
    g_hooked = *reinterpret_cast<MOUSEHOOKSTRUCT*>(lp);
    ++g_hookCalls;
  }
  // Passes the message on, so that other hooks and the control still get it.
  return CallNextHookEx(g_hook, code, message, lp);
}

TEST_F(UiDialog, AThreadMouseHookSeesMovesOverControlsInScreenCoordinates) {
  HWND dlg = Open();
  ASSERT_NE(dlg, nullptr);
  // Installed from the dialog's thread, so that GetCurrentThreadId names the thread whose mouse
  // messages are to be seen.
  ut::RunOnWindowThread(dlg, [] { g_hook = SetWindowsHookExW(WH_MOUSE, MouseHook, nullptr, GetCurrentThreadId()); });
  HWND remember = ut::Control(dlg, 1002);
  EXPECT_TRUE(ut::MouseMove(remember, POINT{3, 4}));
  EXPECT_EQ(g_hookCalls, 1);
  EXPECT_EQ(g_hooked.hwnd, remember);
  RECT r = ut::WindowRect(remember);
  // The move was given as (3, 4) inside the control, while the hook reports screen coordinates, so
  // the control's top left corner is added.
  EXPECT_EQ(g_hooked.pt.x, r.left + 3);
  EXPECT_EQ(g_hooked.pt.y, r.top + 4);
  EXPECT_EQ(g_hooked.wHitTestCode, static_cast<UINT>(HTCLIENT));
  ut::RunOnWindowThread(dlg, [] { EXPECT_TRUE(UnhookWindowsHookEx(g_hook)); });
  EXPECT_TRUE(ut::MouseMove(remember, POINT{3, 4}));
  // The second move came after the hook was removed, so the count stays at 1.
  EXPECT_EQ(g_hookCalls, 1);
  EXPECT_TRUE(ut::PressEscape(dlg));
}

}  // namespace
