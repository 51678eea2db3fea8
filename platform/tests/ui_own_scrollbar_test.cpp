// A window's own scroll bar (WS_VSCROLL on a window that is no standard control), worked by the
// mouse through the input path: its arrows step and its track pages (each followed by
// SB_ENDSCROLL), held down they step again and again, its thumb drags, a press on it reaches the window and not the
// child under it, and the window scrolls its children with ScrollWindow as the messages tell it.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/host.h"
#include "platform/kernel.h"
#include "platform/ui.h"
#include "platform/uitest.h"
#include "testkit/hostroot.h"

namespace {

namespace ut = kq::ui::test;

constexpr int kWidth = 200, kHeight = 150;  // the client area; the bar takes its right 17 pixels
constexpr int kBar = 17;
constexpr int kChildId = 21;
constexpr int kChildTop = 118;

struct Scroll {
  WORD code;
  int pos;
  LPARAM bar;
};
std::vector<Scroll>* g_scrolls = nullptr;
int* g_childClicks = nullptr;

// Scrolls as applications do: a line is 1, a page 50, the thumb where it is dragged; the range is
// 0 to 300 with a page of 100 (so positions 0 to 201).
LRESULT CALLBACK PanelProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_VSCROLL) {
    const WORD code = LOWORD(static_cast<DWORD>(wParam));
    g_scrolls->push_back({code, static_cast<SHORT>(HIWORD(static_cast<DWORD>(wParam))), lParam});
    const int now = GetScrollPos(window, SB_VERT);
    int to = now;
    if (code == SB_LINEDOWN) to = now + 1;
    if (code == SB_LINEUP) to = now - 1;
    if (code == SB_PAGEDOWN) to = now + 50;
    if (code == SB_PAGEUP) to = now - 50;
    if (code == SB_THUMBTRACK || code == SB_THUMBPOSITION) to = static_cast<SHORT>(HIWORD(static_cast<DWORD>(wParam)));
    to = std::clamp(to, 0, 201);
    if (to != now) {
      SetScrollPos(window, SB_VERT, to, TRUE);
      ScrollWindow(window, 0, now - to, nullptr, nullptr);
    }
    return 0;
  }
  if (message == WM_COMMAND && LOWORD(static_cast<DWORD>(wParam)) == kChildId) {
    ++*g_childClicks;
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

class OwnScrollBar : public ::testing::Test {
 protected:
  void SetUp() override {
    // The clock moves only as a test says: a press is held as long as the test holds it.
    kq::clock::SetManual();
    g_scrolls = &scrolls_;
    g_childClicks = &childClicks_;
    WNDCLASSW wc{};
    wc.lpfnWndProc = PanelProc;
    wc.lpszClassName = u"KqOwnBarPanel";
    RegisterClassW(&wc);
    ui_ = kq::kernel::StartThread([this] {
      HWND w = CreateWindowExW(0, u"KqOwnBarPanel", u"Panel", WS_POPUP | WS_CAPTION | WS_VISIBLE | WS_VSCROLL, 40, 40,
                               kWidth, kHeight, nullptr, nullptr, nullptr, nullptr);
      SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, 300, 100, 0, 0};
      SetScrollInfo(w, SB_VERT, &info, TRUE);
      // A button that reaches under the bar's down arrow.
      child_ =
          CreateWindowExW(0, u"Button", u"Under", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 100, kChildTop, kWidth - 100,
                          28, w, reinterpret_cast<HMENU>(static_cast<std::intptr_t>(kChildId)), nullptr, nullptr);
      window_ = w;
      MSG msg;
      while (GetMessageW(&msg, nullptr, 0, 0)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
      DestroyWindow(w);
    });
    ASSERT_TRUE(ut::Settle());
    ASSERT_NE(window_.load(), nullptr);
  }
  void TearDown() override {
    if (window_) ut::RunOnWindowThread(window_, [] { PostQuitMessage(0); });
    if (ui_.joinable()) ui_.join();
    UnregisterClassW(u"KqOwnBarPanel", nullptr);
    g_scrolls = nullptr;
    g_childClicks = nullptr;
    kq::clock::SetReal();
  }
  std::vector<WORD> Codes() const {
    std::vector<WORD> out;
    for (const Scroll& s : scrolls_) out.push_back(s.code);
    return out;
  }
  int ChildTop() const {
    RECT r{};
    GetWindowRect(child_, &r);
    POINT p{r.left, r.top};
    ScreenToClient(window_, &p);
    return p.y;
  }
  // The bar's middle, across.
  static constexpr int kBarX = kWidth - kBar / 2;

  kq::testkit::TempHostRoot root_;
  std::vector<Scroll> scrolls_;
  int childClicks_ = 0;
  std::thread ui_;
  std::atomic<HWND> window_{nullptr};
  HWND child_ = nullptr;
};

TEST_F(OwnScrollBar, TheArrowsStepTheTrackPagesAndEachEndsTheScroll) {
  struct Case {
    const char* where;
    int y;  // in the client area
    WORD code;
  } cases[] = {
      {"the down arrow", kHeight - 5, SB_LINEDOWN},
      {"the track below the thumb", kHeight - 30, SB_PAGEDOWN},
      {"the up arrow", 5, SB_LINEUP},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    scrolls_.clear();
    ASSERT_TRUE(ut::ClickAt(window_, POINT{kBarX, c.y}));
    EXPECT_EQ(Codes(), (std::vector<WORD>{c.code, SB_ENDSCROLL}));
    // The window's own bar: no scroll bar control in lParam.
    for (const Scroll& s : scrolls_) EXPECT_EQ(s.bar, 0);
  }
  // Down a line, down a page, up a line: 1 + 50 - 1; the child moved up with the contents.
  EXPECT_EQ(GetScrollPos(window_, SB_VERT), 50);
  EXPECT_EQ(ChildTop(), kChildTop - 50);
}

TEST_F(OwnScrollBar, AnArrowHeldDownStepsAgainAndAgainUntilItIsLetGo) {
  ASSERT_TRUE(ut::MouseDownAt(window_, POINT{kBarX, kHeight - 5}));
  ASSERT_TRUE(ut::Settle());
  EXPECT_EQ(Codes(), (std::vector<WORD>{SB_LINEDOWN}));
  // A moment later it steps again, then at a quicker pace while it is held.
  kq::clock::Advance(300);
  ASSERT_TRUE(ut::Settle());
  EXPECT_EQ(Codes(), (std::vector<WORD>{SB_LINEDOWN, SB_LINEDOWN}));
  for (int i = 0; i < 3; ++i) {
    kq::clock::Advance(50);
    ASSERT_TRUE(ut::Settle());
  }
  EXPECT_EQ(Codes(), (std::vector<WORD>(5, SB_LINEDOWN)));
  ASSERT_TRUE(ut::MouseUpAt(window_, POINT{kBarX, kHeight - 5}));
  ASSERT_TRUE(ut::Settle());
  kq::clock::Advance(500);
  ASSERT_TRUE(ut::Settle());
  std::vector<WORD> expected(5, SB_LINEDOWN);
  expected.push_back(SB_ENDSCROLL);
  EXPECT_EQ(Codes(), expected);
  EXPECT_EQ(GetScrollPos(window_, SB_VERT), 5);
}

TEST_F(OwnScrollBar, TheThumbDragsToTheEndAndTheReleaseSetsItsPlace) {
  // The thumb starts right under the up arrow; dragged past the bar's end it reaches the last
  // position, 300 - 100 + 1.
  ASSERT_TRUE(ut::DragTo(window_, POINT{kBarX, kBar + 4}, POINT{kBarX, kHeight + 60}));
  ASSERT_GE(scrolls_.size(), 3u);
  EXPECT_EQ(scrolls_.front().code, SB_THUMBTRACK);
  const Scroll& position = scrolls_[scrolls_.size() - 2];
  EXPECT_EQ(position.code, SB_THUMBPOSITION);
  EXPECT_EQ(position.pos, 201);
  EXPECT_EQ(scrolls_.back().code, SB_ENDSCROLL);
  for (std::size_t i = 1; i + 2 < scrolls_.size(); ++i) {
    EXPECT_EQ(scrolls_[i].code, SB_THUMBTRACK);
    EXPECT_GT(scrolls_[i].pos, scrolls_[i - 1].pos) << "the drag went down only";
  }
  EXPECT_EQ(GetScrollPos(window_, SB_VERT), 201);
  EXPECT_EQ(ChildTop(), kChildTop - 201);
}

TEST_F(OwnScrollBar, APressOnTheBarIsNotTheChildsUnderIt) {
  ASSERT_TRUE(ut::ClickAt(window_, POINT{kBarX, kHeight - 8}));  // the down arrow, over the button's end
  EXPECT_EQ(childClicks_, 0);
  EXPECT_EQ(Codes(), (std::vector<WORD>{SB_LINEDOWN, SB_ENDSCROLL}));
  // Left of the bar the button, a line higher now, takes its click.
  EXPECT_EQ(ChildTop(), kChildTop - 1);
  ASSERT_TRUE(ut::ClickAt(window_, POINT{120, ChildTop() + 14}));
  EXPECT_EQ(childClicks_, 1);
}

// A wheel's notch moves three lines of the window's font (its default font here), whatever the
// window's own line is; it reaches the window through the child under the pointer, and the
// keyboard's focus elsewhere does not take it.
TEST_F(OwnScrollBar, TheWheelUnderThePointerScrollsThreeLinesOfTheFontANotch) {
  HDC dc = CreateCompatibleDC(nullptr);
  SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  DeleteDC(dc);
  const int notch = 3 * tm.tmHeight;
  ASSERT_GT(notch, 3);
  // An edit at the top has the keyboard.
  HWND edit = nullptr;
  ASSERT_TRUE(ut::RunOnWindowThread(window_, [&] {
    edit = CreateWindowExW(0, u"Edit", u"", WS_CHILD | WS_VISIBLE | WS_BORDER, 4, 4, 80, 20, window_, nullptr, nullptr,
                           nullptr);
    SetFocus(edit);
  }));
  struct Turn {
    const char* what;
    POINT at;
    int delta;  // WHEEL_DELTA a notch, positive away from the user
    int pos;    // where the bar is after it
  } turns[] = {
      {"a notch toward the user over the button", {120, kChildTop + 14}, -WHEEL_DELTA, notch},
      {"two more over the window's empty middle", {60, 70}, -2 * WHEEL_DELTA, 3 * notch},
      {"away from the user over the edit", {30, 10}, WHEEL_DELTA, 2 * notch},
      {"far past the end", {60, 70}, -40 * WHEEL_DELTA, 201},
      {"far past the start", {60, 70}, 40 * WHEEL_DELTA, 0},
  };
  for (const Turn& t : turns) {
    SCOPED_TRACE(t.what);
    scrolls_.clear();
    const int before = GetScrollPos(window_, SB_VERT);
    const int childBefore = ChildTop();
    ASSERT_TRUE(ut::WheelAt(window_, t.at, t.delta));
    EXPECT_EQ(GetScrollPos(window_, SB_VERT), t.pos);
    EXPECT_EQ(ChildTop(), childBefore - (t.pos - before));
    EXPECT_EQ(Codes(), (std::vector<WORD>{SB_THUMBPOSITION, SB_ENDSCROLL}));
    if (!scrolls_.empty()) {
      EXPECT_EQ(scrolls_.front().pos, t.pos);
    }
  }
  EXPECT_EQ(ut::Focus(window_), edit);
  // At the start already: nothing more to say to the window.
  scrolls_.clear();
  ASSERT_TRUE(ut::WheelAt(window_, POINT{60, 70}, WHEEL_DELTA));
  EXPECT_TRUE(scrolls_.empty());
}

}  // namespace
