// The window system's core: classes and procedures, messages across threads, queues and loops,
// timers on the manual clock, window data and subclassing, focus and rectangles.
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

// What a recording window procedure saw, in order.
struct Seen {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};
std::vector<Seen>* g_seen = nullptr;  // for windows on other threads; read after the thread settles

// Answers two private messages itself and hands the rest to DefWindowProcW. It runs on the thread
// that owns the window and appends without a lock, so a test may read the record only while that
// thread is idle.
LRESULT Recorder(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  // Creation's first message and the text queries are left out, which lets the tests compare exact
  // sequences: creating a window records WM_CREATE alone.
  if (g_seen && m != WM_NCCREATE && m != WM_GETTEXT && m != WM_GETTEXTLENGTH) g_seen->push_back({m, wp, lp});
  if (m == WM_USER + 1) return static_cast<LRESULT>(wp * 2);
  // The thread id in the reply lets a sender prove where the procedure ran.
  if (m == WM_USER + 2) return static_cast<LRESULT>(GetCurrentThreadId());
  return DefWindowProcW(w, m, wp, lp);
}

ATOM RegisterRecorder(const char16_t* name = u"KqRecorder") {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = Recorder;
  wc.lpszClassName = name;
  // Room for two 8-byte values, at offsets 0 and 8; offset 16 is the first one past the end.
  wc.cbWndExtra = 16;
  return RegisterClassExW(&wc);
}

class UiWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    seen_.clear();
    g_seen = &seen_;
  }
  void TearDown() override {
    // Cut the recorder off before seen_ is destroyed, so that a late message is not appended to a
    // dead vector.
    g_seen = nullptr;
    // A class name can be registered once, so a class left behind would make the next test's
    // RegisterRecorder return 0.
    UnregisterClassW(u"KqRecorder", nullptr);
    kq::clock::SetReal();
  }
  std::vector<UINT> Messages() const {
    std::vector<UINT> out;
    for (const auto& s : seen_) out.push_back(s.message);
    return out;
  }
  std::vector<Seen> seen_;
  kq::testkit::TempHostRoot root_;
};

TEST_F(UiWindow, ClassesCreateWindowsThatRunTheirProcedure) {
  ASSERT_NE(RegisterRecorder(), 0);
  // A second class of the same name in the same module is refused.
  SetLastError(0);
  EXPECT_EQ(RegisterRecorder(), 0);
  EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);

  // The name is given in lower case on purpose: class lookup ignores case, while GetClassNameW
  // below returns the spelling that was registered.
  HWND w = CreateWindowExW(0, u"kqrecorder", u"Title", WS_OVERLAPPEDWINDOW, 10, 20, 300, 200, nullptr, nullptr, nullptr,
                           nullptr);
  ASSERT_NE(w, nullptr);
  WCHAR cls[32];
  GetClassNameW(w, cls, 32);
  EXPECT_EQ(std::u16string(cls), u"KqRecorder");
  EXPECT_EQ(Messages(), (std::vector<UINT>{WM_CREATE}));
  EXPECT_EQ(SendMessageW(w, WM_USER + 1, 21, 0), 42);

  seen_.clear();
  HWND child =
      CreateWindowExW(0, u"KqRecorder", u"", WS_CHILD, 0, 0, 10, 10, w, reinterpret_cast<HMENU>(7), nullptr, nullptr);
  EXPECT_EQ(GetDlgItem(w, 7), child);
  EXPECT_EQ(GetDlgCtrlID(child), 7);
  EXPECT_TRUE(IsChild(w, child));
  seen_.clear();
  EXPECT_TRUE(DestroyWindow(w));
  // The parent hears WM_DESTROY first, its child is destroyed whole, and WM_NCDESTROY comes last.
  EXPECT_EQ(Messages(), (std::vector<UINT>{WM_DESTROY, WM_DESTROY, WM_NCDESTROY, WM_NCDESTROY}));
  EXPECT_FALSE(IsWindow(child));

  SetLastError(0);
  EXPECT_EQ(CreateWindowExW(0, u"NoSuchClass", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_CANNOT_FIND_WND_CLASS);
}

TEST_F(UiWindow, WindowDataStylesAndProperties) {
  RegisterRecorder();
  HWND w = CreateWindowExW(0, u"KqRecorder", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  // The return value is the previous one, which is 0 for a new window.
  EXPECT_EQ(SetWindowLongPtrW(w, GWLP_USERDATA, 1234), 0);
  EXPECT_EQ(GetWindowLongPtrW(w, GWLP_USERDATA), 1234);
  SetWindowLongPtrW(w, 8, 0x55AA);  // the class's extra bytes
  EXPECT_EQ(GetWindowLongPtrW(w, 8), 0x55AA);
  SetLastError(0);
  // An 8-byte read at 16 starts just past the extra bytes. Since 0 is also a legitimate stored
  // value, the last error is cleared first and tells the two apart.
  EXPECT_EQ(GetWindowLongPtrW(w, 16), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_INDEX);

  SetWindowLongW(w, GWL_EXSTYLE, static_cast<LONG>(GetWindowLongW(w, GWL_EXSTYLE) | WS_EX_CONTEXTHELP));
  EXPECT_TRUE(GetWindowLongW(w, GWL_EXSTYLE) & WS_EX_CONTEXTHELP);

  int value = 5;
  EXPECT_TRUE(SetPropW(w, u"Kq.State", &value));
  EXPECT_EQ(GetPropW(w, u"Kq.State"), &value);
  EXPECT_EQ(RemovePropW(w, u"Kq.State"), &value);
  EXPECT_EQ(GetPropW(w, u"Kq.State"), nullptr);

  // ShowWindow returns whether the window was visible before, not whether it succeeded, so the
  // first call gives FALSE and the later hide gives TRUE.
  EXPECT_FALSE(ShowWindow(w, SW_SHOW));
  EXPECT_TRUE(IsWindowVisible(w));
  EXPECT_TRUE(ShowWindow(w, SW_HIDE));
  EXPECT_FALSE(EnableWindow(w, FALSE));  // was enabled
  EXPECT_FALSE(IsWindowEnabled(w));
  EXPECT_TRUE(EnableWindow(w, TRUE));  // was disabled
  DestroyWindow(w);
  SetLastError(0);
  EXPECT_EQ(GetWindowLongPtrW(w, GWLP_USERDATA), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(UiWindow, RectanglesAreStoredAndMovesAreTold) {
  RegisterRecorder();
  HWND top = CreateWindowExW(0, u"KqRecorder", u"", WS_POPUP, 100, 50, 400, 300, nullptr, nullptr, nullptr, nullptr);
  HWND child = CreateWindowExW(0, u"KqRecorder", u"", WS_CHILD, 10, 20, 30, 40, top, nullptr, nullptr, nullptr);
  RECT r;
  GetWindowRect(child, &r);
  // A child's position is relative to its parent: 100 + 10 = 110 and 50 + 20 = 70. Adding the 30
  // by 40 size gives 140 and 110.
  EXPECT_EQ(r.left, 110);
  EXPECT_EQ(r.top, 70);
  EXPECT_EQ(r.right, 140);
  EXPECT_EQ(r.bottom, 110);
  GetClientRect(child, &r);
  EXPECT_EQ(r.right, 30);
  EXPECT_EQ(r.bottom, 40);
  POINT p{115, 75};
  ScreenToClient(child, &p);
  // 115 - 110 = 5 and 75 - 70 = 5, measured from the child's own corner.
  EXPECT_EQ(p.x, 5);
  EXPECT_EQ(p.y, 5);

  seen_.clear();
  MoveWindow(child, 0, 0, 50, 40, TRUE);
  ASSERT_FALSE(seen_.empty());
  // Each WM_SIZE overwrites the flag, so the last one decides. Its lParam carries the width in the
  // low word and the height in the high word.
  bool sized = false;
  for (const auto& s : seen_)
    if (s.message == WM_SIZE)
      sized = LOWORD(static_cast<DWORD>(s.lParam)) == 50 && HIWORD(static_cast<DWORD>(s.lParam)) == 40;
  EXPECT_TRUE(sized);

  // The two flags make the call ignore the zero position and size, so it changes just the stacking
  // order and, with it, the topmost style bit.
  SetWindowPos(top, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_TRUE(GetWindowLongW(top, GWL_EXSTYLE) & WS_EX_TOPMOST);
  DestroyWindow(top);
}

TEST_F(UiWindow, PostedMessagesComeThroughTheLoopInOrderAndQuitEndsIt) {
  RegisterRecorder();
  HWND w = CreateWindowExW(0, u"KqRecorder", u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  seen_.clear();
  PostMessageW(w, WM_APP + 1, 1, 0);
  PostMessageW(w, WM_APP + 2, 2, 0);
  PostQuitMessage(3);
  MSG msg;
  // A filtered peek takes the matching message only.
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_APP + 2, WM_APP + 2, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 2u);
  while (GetMessageW(&msg, nullptr, 0, 0)) DispatchMessageW(&msg);
  EXPECT_EQ(msg.message, WM_QUIT);
  EXPECT_EQ(msg.wParam, 3u);
  // The filtered peek removed WM_APP + 2 without dispatching it, so the procedure saw just the
  // first message. The quit message, though requested before the loop ran, came after it.
  EXPECT_EQ(Messages(), (std::vector<UINT>{WM_APP + 1}));
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  DestroyWindow(w);
}

TEST_F(UiWindow, SendingToAnotherThreadRunsThereWhileTheCallerWaits) {
  RegisterRecorder();
  // Written by the window's thread and read here, hence atomic.
  std::atomic<HWND> window{nullptr};
  std::atomic<DWORD> uiThread{0};
  std::thread ui = kq::kernel::StartThread([&] {
    uiThread = GetCurrentThreadId();
    window = CreateWindowExW(0, u"KqRecorder", u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0)) DispatchMessageW(&msg);
  });
  // The thread makes its window at its own pace; loading the handle before it has settled could
  // still give null.
  kq::ui::test::Settle();
  ASSERT_NE(window.load(), nullptr);
  EXPECT_EQ(SendMessageW(window, WM_USER + 1, 5, 0), 10);
  EXPECT_EQ(static_cast<DWORD>(SendMessageW(window, WM_USER + 2, 0, 0)), uiThread.load());
  EXPECT_NE(uiThread.load(), GetCurrentThreadId());
  // Text set from here goes through the window's thread too.
  EXPECT_TRUE(SetWindowTextW(window, u"from the test"));
  WCHAR text[32];
  EXPECT_EQ(GetWindowTextW(window, text, 32), 13);
  // PostQuitMessage would end the calling thread's loop, so the quit is posted to the other
  // thread; without it, join would wait forever.
  EXPECT_TRUE(PostThreadMessageW(uiThread, WM_QUIT, 0, 0));
  ui.join();
  // A window whose thread has ended is gone, and sending to it answers 0 at once.
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(SendMessageW(window, WM_USER + 1, 5, 0), 0);
}

TEST_F(UiWindow, TimersFireWhenTheManualClockPassesThem) {
  // The clock is switched before the timer is set, so the 1000 ms period is counted on the manual
  // clock: nothing at 999, one message at 1000.
  kq::clock::SetManual();
  RegisterRecorder();
  std::atomic<HWND> window{nullptr};
  std::thread ui = kq::kernel::StartThread([&] {
    window = CreateWindowExW(0, u"KqRecorder", u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    SetTimer(window, 7, 1000, nullptr);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0)) DispatchMessageW(&msg);
    DestroyWindow(window);
  });
  kq::ui::test::Settle();
  // Reads what the window's thread appends, so each call comes after a Settle.
  auto timers = [&] {
    int n = 0;
    for (const auto& s : seen_)
      if (s.message == WM_TIMER && s.wParam == 7) ++n;
    return n;
  };
  EXPECT_EQ(timers(), 0);
  kq::clock::Advance(999);
  kq::ui::test::Settle();
  EXPECT_EQ(timers(), 0);
  kq::clock::Advance(1);
  kq::ui::test::Settle();
  EXPECT_EQ(timers(), 1);
  // A long step gives one WM_TIMER, not one per period missed.
  kq::clock::Advance(5000);
  kq::ui::test::Settle();
  EXPECT_EQ(timers(), 2);
  // A timer belongs to the thread that owns its window, so it is killed from there.
  kq::ui::test::RunOnWindowThread(window, [&] { KillTimer(window, 7); });
  kq::clock::Advance(5000);
  kq::ui::test::Settle();
  EXPECT_EQ(timers(), 2);
  kq::ui::test::RunOnWindowThread(window, [] { PostQuitMessage(0); });
  ui.join();
}

// A character filter as a subclass: digits pass, others are swallowed.
LRESULT DigitsOnly(HWND w, UINT m, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR ref) {
  // The lower bound lets control characters through, such as backspace (0x08), so the edit can
  // still be operated.
  if (m == WM_CHAR && wp >= 0x20 && (wp < u'0' || wp > u'9')) {
    // The reference value is the address of the test's counter, which must outlive the subclass.
    // Typing 1a2b3 refuses a and b, giving 2.
    ++*reinterpret_cast<int*>(ref);
    return 0;
  }
  return DefSubclassProc(w, m, wp, lp);
}

// UpperCaser forwards to this procedure, so it must be filled in before any character is typed.
WNDPROC g_previous = nullptr;
LRESULT UpperCaser(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  // Lower and upper case letters lie 32 apart: k is 0x6B and K is 0x4B. The hyphen and the 6 pass
  // unchanged.
  if (m == WM_CHAR && wp >= u'a' && wp <= u'z') wp -= 32;
  return CallWindowProcW(g_previous, w, m, wp, lp);
}

TEST_F(UiWindow, SubclassedEditsFilterTheCharactersTyped) {
  HWND parent =
      CreateWindowExW(0, u"#32770", u"Host", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  HWND edit = CreateWindowExW(0, u"Edit", u"", WS_CHILD | WS_VISIBLE, 0, 0, 50, 12, parent, reinterpret_cast<HMENU>(1),
                              nullptr, nullptr);
  int refused = 0;
  ASSERT_TRUE(SetWindowSubclass(edit, DigitsOnly, 1, reinterpret_cast<DWORD_PTR>(&refused)));
  EXPECT_TRUE(kq::ui::test::Type(edit, u"1a2b3"));
  EXPECT_EQ(kq::ui::test::Text(edit), u"123");
  EXPECT_EQ(refused, 2);
  // Removal takes the same procedure and id as the installation. Left in place, the filter would
  // swallow the letters typed next.
  RemoveWindowSubclass(edit, DigitsOnly, 1);

  g_previous = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(UpperCaser)));
  EXPECT_TRUE(kq::ui::test::Type(edit, u"kqv-6"));
  // The edit still held 123, so this also expects Type to replace the text rather than add to it.
  EXPECT_EQ(kq::ui::test::Text(edit), u"KQV-6");
  DestroyWindow(parent);
}

TEST_F(UiWindow, FocusMovesWithKillAndSetFocus) {
  RegisterRecorder();
  HWND parent =
      CreateWindowExW(0, u"KqRecorder", u"", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  HWND a =
      CreateWindowExW(0, u"KqRecorder", u"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, parent, nullptr, nullptr, nullptr);
  HWND b =
      CreateWindowExW(0, u"KqRecorder", u"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, parent, nullptr, nullptr, nullptr);
  // Giving a the focus first means that the move to b has a window to take it from.
  SetFocus(a);
  seen_.clear();
  EXPECT_EQ(SetFocus(b), a);
  EXPECT_EQ(GetFocus(), b);
  ASSERT_EQ(seen_.size(), 2u);
  EXPECT_EQ(seen_[0].message, WM_KILLFOCUS);
  // WM_KILLFOCUS names the window that gains the focus.
  EXPECT_EQ(seen_[0].wParam, reinterpret_cast<WPARAM>(b));
  EXPECT_EQ(seen_[1].message, WM_SETFOCUS);
  // A disabled window takes no focus.
  EnableWindow(a, FALSE);
  EXPECT_EQ(SetFocus(a), nullptr);
  EXPECT_EQ(GetFocus(), b);
  DestroyWindow(parent);
  // The focused child was destroyed along with its parent, so nothing holds the focus.
  EXPECT_EQ(GetFocus(), nullptr);
}

}  // namespace
