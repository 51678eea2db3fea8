// Tab controls: the row of tabs over a property sheet's pages. A click on a tab (or Left and Right
// while the control has the focus) asks the parent whether the tab may change and tells it when
// it did.
#include <algorithm>
#include <string>
#include <vector>

#include "control.h"
#include "looks.h"
#include "wide_text.h"

namespace kq::ui::detail {
namespace {

using kq::host::detail::Wide;

// State kept per tab window. The procedures read and write it under Mutex(), and they let go of
// the lock before calling the parent or painting.
struct TabData : ControlData {
  std::vector<std::u16string> items;
  // Stays 0 while there are no items; TCM_GETCURSEL turns that case into -1.
  int selection = 0;
};

// Where the tabs lie: a row along the top, each as wide as its text and a margin.
std::vector<RECT> TabRects(HWND w, HDC dc, const std::vector<std::u16string>& items) {
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  // A font 13 pixels high gives tabs of 19; a tiny font still gives 14.
  int height = std::max<int>(tm.tmHeight, 8) + 6;
  std::vector<RECT> out;
  int x = 2;
  for (const auto& text : items) {
    // Stays zero for an empty caption, which then gets the minimum width.
    SIZE s{};
    if (!text.empty()) GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &s);
    // A text 40 pixels wide gives a tab of 52, from x = 2 to 54, and the next one starts at 54. A
    // text of 5 would give 17 and is raised to 24.
    int width = std::max<int>(s.cx + 12, 24);
    out.push_back(RECT{x, 2, x + width, 2 + height});
    x += width;
  }
  return out;
}

// For callers outside painting. It selects the same font and uses the same layout as the paint
// code, so the hit areas match the tabs drawn.
std::vector<RECT> TabRectsOf(HWND w, const std::vector<std::u16string>& items) {
  HDC dc = GetDC(w);
  UseFont(w, dc);
  auto rects = TabRects(w, dc, items);
  ReleaseDC(w, dc);
  return rects;
}

// The display area under the tabs framed as a panel; the chosen tab stands up out of it.
void PaintTabsLook(HWND w, HDC dc, const std::vector<std::u16string>& items, int selection) {
  RECT r{};
  GetClientRect(w, &r);
  ParentColours(w, dc, WM_CTLCOLORSTATIC, r, GetSysColor(COLOR_BTNFACE));
  UseFont(w, dc);
  auto tabs = TabRects(w, dc, items);
  RECT panel = r;
  // Without tabs the panel takes the whole client area.
  if (!tabs.empty()) panel.top = tabs.front().bottom;
  Solid(dc, panel, GetSysColor(COLOR_BTNFACE));
  Frame3d(dc, panel, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW));
  SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    RECT t = tabs[i];
    bool chosen = static_cast<int>(i) == selection;
    if (chosen) InflateRect(&t, 2, 2);
    // Replaces the bottom that InflateRect moved: every tab ends at the panel's top, and the
    // chosen one goes a pixel further, so that its fill opens the panel's edge below it.
    t.bottom = panel.top + (chosen ? 1 : 0);
    Solid(dc, t, GetSysColor(COLOR_BTNFACE));
    HLine(dc, t.left + 1, t.right - 1, t.top, GetSysColor(COLOR_BTNHIGHLIGHT));
    VLine(dc, t.left, t.top + 1, t.bottom, GetSysColor(COLOR_BTNHIGHLIGHT));
    VLine(dc, t.right - 1, t.top + 1, t.bottom, GetSysColor(COLOR_BTNSHADOW));
    Text(w, dc, items[i], t, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    if (chosen && GetFocus() == w) {
      RECT f = t;
      InflateRect(&f, -3, -3);
      DrawFocusRect(dc, &f);
    }
  }
}

// Sends, not posts, so the header on the stack outlives its use and the parent's answer can be
// returned. Without a parent the answer is 0, which ChooseTab takes as consent.
LRESULT NotifyTabs(HWND window, UINT code) {
  HWND parent = ParentOf(window);
  if (!parent) return 0;
  NMHDR n{window, static_cast<UINT_PTR>(GetDlgCtrlID(window)), code};
  return SendMessageW(parent, WM_NOTIFY, n.idFrom, reinterpret_cast<LPARAM>(&n));
}

// The person chose a tab: the parent may keep the old one; otherwise it hears of the change.
void ChooseTab(HWND window, TabData* d, int index) {
  {
    // The lock covers just the check. It must be free before NotifyTabs, which runs the parent's
    // code.
    Lock lock(Mutex());
    if (index < 0 || index >= static_cast<int>(d->items.size()) || index == d->selection) return;
  }
  // A nonzero answer is the parent's refusal; the selection then stays and TCN_SELCHANGE is not
  // sent.
  if (NotifyTabs(window, TCN_SELCHANGING)) return;
  {
    Lock lock(Mutex());
    // Stored before TCN_SELCHANGE goes out, so a parent that answers it with TCM_GETCURSEL gets
    // the new tab.
    d->selection = index;
  }
  Invalidate(window, nullptr, true);
  NotifyTabs(window, TCN_SELCHANGE);
}

LRESULT TabItemMessage(HWND window, TabData* d, UINT message, WPARAM wParam, LPARAM lParam) {
  Lock lock(Mutex());
  auto n = static_cast<int>(d->items.size());
  auto index = static_cast<int>(wParam);
  switch (message) {
    case TCM_GETITEMCOUNT: return n;
    case TCM_INSERTITEMW: {
      const auto* item = reinterpret_cast<const TCITEMW*>(lParam);
      if (!item) return -1;
      // An index past the end appends, and a negative one inserts at the front.
      int at = std::clamp(index, 0, n);
      d->items.insert(d->items.begin() + at, (item->mask & TCIF_TEXT) ? Wide(item->pszText) : std::u16string());
      // Keeps the same tab chosen when one goes in at or before it: with tab 1 chosen, an insert
      // at 0 makes it 2. The very first item leaves the selection at 0.
      if (at <= d->selection && n > 0) ++d->selection;
      return at;
    }
    case TCM_SETITEMW: {
      const auto* item = reinterpret_cast<const TCITEMW*>(lParam);
      if (!item || index < 0 || index >= n) return FALSE;
      if (item->mask & TCIF_TEXT) d->items[static_cast<std::size_t>(index)] = Wide(item->pszText);
      return TRUE;
    }
    case TCM_GETITEMW: {
      auto* item = reinterpret_cast<TCITEMW*>(lParam);
      if (!item || index < 0 || index >= n) return FALSE;
      // Without a buffer the text is skipped, yet the call still succeeds.
      if ((item->mask & TCIF_TEXT) && item->pszText)
        CopyOut(d->items[static_cast<std::size_t>(index)], item->pszText, item->cchTextMax);
      return TRUE;
    }
    case TCM_DELETEITEM:
      if (index < 0 || index >= n) return FALSE;
      d->items.erase(d->items.begin() + index);
      // n is the count before the erase. With three tabs and 2 chosen, deleting 0 or 2 gives 1;
      // with 1 chosen, deleting 1 leaves 1, now the following tab.
      if (d->selection > index || d->selection >= n - 1) d->selection = std::max(0, d->selection - 1);
      return TRUE;
    case TCM_DELETEALLITEMS:
      d->items.clear();
      d->selection = 0;
      return TRUE;
    case TCM_GETCURSEL: return n ? d->selection : -1;
    case TCM_SETCURSEL: {
      // The program's choice: no notification.
      if (index < 0 || index >= n) return -1;
      int old = d->selection;
      d->selection = index;
      return old;
    }
    default: return DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace

LRESULT TabProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto d = EnsureData<TabData>(window);
  if (!d) return 0;
  std::vector<std::u16string> items;
  int selection;
  {
    // The message works on this copy, so measuring and painting need no lock.
    Lock lock(Mutex());
    items = d->items;
    selection = d->selection;
  }
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(window, &ps);
      PaintTabsLook(window, dc, items, selection);
      EndPaint(window, &ps);
      return 0;
    }
    case WM_NCHITTEST: {
      // Only the tabs take the mouse: what lies in the display area (a sheet's page) is over it.
      POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      // This message carries screen coordinates, while the button messages below already carry
      // client ones.
      ScreenToClient(window, &p);
      for (const RECT& r : TabRectsOf(window, items))
        if (PtInRect(&r, p)) return HTCLIENT;
      return HTTRANSPARENT;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      auto rects = TabRectsOf(window, items);
      for (std::size_t i = 0; i < rects.size(); ++i)
        if (PtInRect(&rects[i], p)) ChooseTab(window, d.get(), static_cast<int>(i));
      return 0;
    }
    case WM_KEYDOWN:
      // Left on the first tab yields -1 and Right on the last yields the count; ChooseTab ignores
      // both, so the keys do not wrap.
      if (wParam == VK_LEFT || wParam == VK_RIGHT) ChooseTab(window, d.get(), selection + (wParam == VK_LEFT ? -1 : 1));
      return 0;
    // Keeps a dialog's keyboard navigation from taking the arrow keys.
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case WM_SETFOCUS:
    // The focus rectangle is part of the painted look, so it is redrawn on either change.
    case WM_KILLFOCUS: Invalidate(window, nullptr, true); return 0;
    case TCM_GETITEMRECT: {
      auto rects = TabRectsOf(window, items);
      // wParam is unsigned, so a negative index arrives as a huge one and fails here too.
      if (wParam >= rects.size() || !lParam) return FALSE;
      *reinterpret_cast<RECT*>(lParam) = rects[wParam];
      return TRUE;
    }
    case TCM_GETITEMCOUNT:
    case TCM_INSERTITEMW:
    case TCM_SETITEMW:
    case TCM_GETITEMW:
    case TCM_DELETEITEM:
    case TCM_DELETEALLITEMS:
    case TCM_GETCURSEL:
    case TCM_SETCURSEL: {
      LRESULT r = TabItemMessage(window, d.get(), message, wParam, lParam);
      // The three messages excluded only read, so they cause no repaint.
      if (message != TCM_GETITEMCOUNT && message != TCM_GETCURSEL && message != TCM_GETITEMW)
        Invalidate(window, nullptr, true);
      return r;
    }
    default: return DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace kq::ui::detail
