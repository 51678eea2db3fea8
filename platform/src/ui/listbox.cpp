// List boxes.
#include <algorithm>

#include "list.h"
#include "looks.h"

namespace kq::ui::detail {
namespace {

// Draws from copies of the items, so the parent can be asked for colours without the lock held.
// Rows go down from top until one would start at or below the inside's bottom: with 40 pixels and
// rows of 16, those at 0, 16 and 32 are drawn, the last in part.
void PaintListLook(HWND w, HDC dc, const std::vector<std::u16string>& items, const std::vector<bool>& selected, int top,
                   int itemHeight, int caret) {
  RECT r{};
  GetClientRect(w, &r);
  ParentColours(w, dc, WM_CTLCOLORLISTBOX, r, GetSysColor(COLOR_WINDOW));
  RECT inside = Border(w, dc, r);
  UseFont(w, dc);
  bool focus = GetFocus() == w;
  int y = inside.top;
  for (int i = std::max(top, 0); i < static_cast<int>(items.size()) && y < inside.bottom; ++i, y += itemHeight) {
    RECT item{inside.left, y, inside.right, y + itemHeight};
    COLORREF ink = GetTextColor(dc);
    if (selected[static_cast<std::size_t>(i)]) {
      Solid(dc, item, GetSysColor(COLOR_HIGHLIGHT));
      SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    }
    RECT t{item.left + 2, item.top, item.right, item.bottom};
    Text(w, dc, items[static_cast<std::size_t>(i)], t, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    // A selected row changed the text colour; without this the rows below it would be drawn in the
    // highlight's colour.
    SetTextColor(dc, ink);
    if (focus && i == caret) DrawFocusRect(dc, &item);
  }
}

// A copy of what drawing an item needs, so that the parent can draw it after the lock is released.
struct ItemView {
  int index;
  RECT rect;
  LRESULT data;
  bool selected;
};

// The items of a list box that fall in its client area, from its top index down.
std::vector<ItemView> VisibleItems(HWND window, const ListData& d) {
  // Rectangles start at the client area's top and use an item's own height where one was measured,
  // else the common one. With heights 20, 0 and 30 and a common height of 16, they span 0-20,
  // 20-36 and 36-66. ListItemAt tests points against these same rectangles, so clicks agree with
  // what was drawn.
  RECT client = ClientOf(window);
  bool variable = Variable(StyleOf(window));
  std::vector<ItemView> out;
  Lock lock(Mutex());
  // A combo box's drop-down shows its highlighted item; a list box its selection.
  int shown = d.popup == window ? d.hot : d.selection;
  int y = 0;
  for (int i = std::max(d.top, 0); i < static_cast<int>(d.items.size()) && y < client.bottom; ++i) {
    const ListItem& it = d.items[static_cast<std::size_t>(i)];
    int h = variable && it.height > 0 ? it.height : d.itemHeight;
    out.push_back({i, RECT{0, y, client.right, y + h}, it.data, it.selected || shown == i});
    y += h;
  }
  return out;
}

// The item that carries the focus rectangle: the selection, else the first item.
int CaretOf(const ListData& d) {
  Lock lock(Mutex());
  if (d.items.empty()) return -1;
  return d.selection >= 0 ? d.selection : 0;
}

void PaintListBox(HWND window, ListData& d) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window, &ps);
  if (StyleOf(window) & kOwnerDrawBits) {
    // -2 means no focus, and must differ from the -1 that CaretOf gives for an empty list: that
    // one leads to the item -1 drawing below.
    int caret = HasFocus(window) ? CaretOf(d) : -2;
    HWND popupOf;
    {
      Lock lock(Mutex());
      popupOf = d.popup == window ? d.combo : nullptr;
    }
    auto items = VisibleItems(window, d);
    for (const ItemView& v : items) {
      UINT state = (v.selected ? ODS_SELECTED : 0) | (caret == v.index ? ODS_FOCUS : 0) | DisabledState(window);
      // A combo box's drop-down is drawn by the combo box's parent, as the combo box's items.
      if (popupOf)
        DrawItem(popupOf, ODT_COMBOBOX, static_cast<UINT>(v.index), ODA_DRAWENTIRE, state, dc, v.rect,
                 static_cast<ULONG_PTR>(v.data));
      else
        DrawItem(window, ODT_LISTBOX, static_cast<UINT>(v.index), ODA_DRAWENTIRE, state, dc, v.rect,
                 static_cast<ULONG_PTR>(v.data));
    }
    // An empty list that has the focus still shows where it is (item -1).
    if (caret == -1) {
      int h;
      {
        Lock lock(Mutex());
        h = d.itemHeight;
      }
      DrawItem(window, ODT_LISTBOX, static_cast<UINT>(-1), ODA_FOCUS, ODS_FOCUS | DisabledState(window), dc,
               RECT{0, 0, ClientOf(window).right, h}, 0);
    }
  } else {
    std::vector<std::u16string> texts;
    std::vector<bool> selected;
    int top, height;
    {
      Lock lock(Mutex());
      // The texts and selection flags are copied under one lock, so the two vectors have the same
      // length and PaintListLook can index both with i.
      for (std::size_t i = 0; i < d.items.size(); ++i) {
        texts.push_back(d.items[i].text);
        selected.push_back(d.items[i].selected || (d.popup == window ? d.hot : d.selection) == static_cast<int>(i));
      }
      top = d.top;
      height = d.itemHeight;
    }
    PaintListLook(window, dc, texts, selected, top, height, CaretOf(d));
  }
  // Painted last, so that the bar covers the right end of the rows, which run the full width.
  PaintDropBar(window, dc, DropBarOf(window, d));
  EndPaint(window, &ps);
}

}  // namespace

// Owner-drawn items can differ in height, so their rectangles are searched; otherwise the row is
// computed, and just the vertical position counts. With top 5, rows of 16 and a point 37 pixels
// down, it is 5 + 37 / 16 = 7. A point below the last item gives -1.
int ListItemAt(HWND window, const ListData& d, POINT p) {
  if (StyleOf(window) & kOwnerDrawBits) {
    for (const ItemView& v : VisibleItems(window, d))
      if (PtInRect(&v.rect, p)) return v.index;
    return -1;
  }
  RECT inside = InsideBorder(window, ClientOf(window));
  if (p.y < inside.top || p.y >= inside.bottom) return -1;
  Lock lock(Mutex());
  int i = std::max(d.top, 0) + (p.y - inside.top) / std::max(d.itemHeight, 1);
  return i < static_cast<int>(d.items.size()) ? i : -1;
}

// A bar is shown when the window has WS_VSCROLL, is the drop-down of d, and holds more items than
// fit. Otherwise shown stays false and the rectangles stay empty.
DropBar DropBarOf(HWND window, const ListData& d) {
  DropBar b;
  if (!(StyleOf(window) & WS_VSCROLL)) return b;
  const RECT inside = InsideBorder(window, ClientOf(window));
  {
    Lock lock(Mutex());
    if (d.popup != window) return b;
    b.count = static_cast<int>(d.items.size());
    b.top = d.top;
    b.page = std::max(1, static_cast<int>(inside.bottom - inside.top) / std::max(d.itemHeight, 1));
  }
  if (b.count <= b.page) return b;
  const LONG thick = GetSystemMetrics(SM_CXVSCROLL);
  b.shown = true;
  b.bar = RECT{std::max(inside.left, inside.right - thick), inside.top, inside.right, inside.bottom};
  // The min here and the max for the lower button keep the two from overlapping when the bar is
  // shorter than both; the track is then short or empty, but never negative.
  b.up = RECT{b.bar.left, b.bar.top, b.bar.right, std::min(b.bar.bottom, b.bar.top + thick)};
  b.down = RECT{b.bar.left, std::max(b.up.bottom, b.bar.bottom - thick), b.bar.right, b.bar.bottom};
  const LONG track = b.down.top - b.up.bottom;
  // The thumb's length is to the track as the page is to the count, but at least 8 pixels where
  // the track has them. For a bar 100 high with buttons of 17, the track is 66; with a page of 6
  // and 24 items the length is 16. At top 9 of a range of 18 the thumb starts at 17 + 50 * 9 / 18
  // = 42.
  const LONG length = std::max<LONG>(std::min<LONG>(8, track), track * b.page / b.count);
  const int range = b.count - b.page;
  const LONG at = b.up.bottom + (track - length) * std::clamp(b.top, 0, range) / std::max(range, 1);
  b.thumb = RECT{b.bar.left, at, b.bar.right, at + length};
  return b;
}

void PaintDropBar(HWND window, HDC dc, const DropBar& b) {
  if (!b.shown) return;
  Solid(dc, b.bar, RGB(0xC8, 0xC8, 0xC8));
  const COLORREF ink = GetSysColor(IsWindowEnabled(window) ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
  for (const auto& [r, arrow] : {std::pair{b.up, Arrow::Up}, std::pair{b.down, Arrow::Down}}) {
    Solid(dc, r, GetSysColor(COLOR_BTNFACE));
    // Raised is called first, as an argument, and the rectangle it returns is where the arrow
    // goes.
    Triangle(dc, Raised(dc, r), arrow, ink);
  }
  Solid(dc, b.thumb, GetSysColor(COLOR_BTNFACE));
  Raised(dc, b.thumb);
}

// Counts whole rows, so a row cut off at the bottom does not count: 100 pixels with rows of 16
// make 6. It is at least 1, so that paging and scrolling still move in a very small window.
int ListPageOf(HWND window, const ListData& d) {
  RECT inside = InsideBorder(window, ClientOf(window));
  Lock lock(Mutex());
  return std::max(1, static_cast<int>(inside.bottom - inside.top) / std::max(d.itemHeight, 1));
}

namespace {

// Scrolls the list so that an item shows.
void EnsureVisible(HWND window, ListData& d, int index) {
  int page = ListPageOf(window, d), top;
  {
    Lock lock(Mutex());
    top = d.top;
  }
  // Scrolls no further than needed. With top 5 and a page of 6, item 3 makes the top 3, item 12
  // makes it 12 - 6 + 1 = 7, and item 10 leaves it at 5.
  int next = index < top ? index : index >= top + page ? index - page + 1 : top;
  if (next != top) SendMessageW(window, LB_SETTOPINDEX, static_cast<WPARAM>(std::max(next, 0)), 0);
}

}  // namespace

// The person chose an item: it becomes the selection and comes into view, and the list's owner
// hears of the change (a list box's parent, or the combo box a drop-down list belongs to).
void ChooseItem(HWND window, ListData& d, int index) {
  // ListItemAt and TypeAheadTo give -1 when they find nothing, and callers pass that straight in.
  if (index < 0) return;
  EnsureVisible(window, d, index);
  int before;
  HWND combo;
  {
    Lock lock(Mutex());
    before = d.selection;
    combo = d.popup == window ? d.combo : nullptr;
  }
  // Ends here when the item is already selected, so a drag within one item does not notify the
  // owner again. The item has still been scrolled into view.
  if (before == index) return;
  if (combo) {
    // The selection goes through the combo box's own message. The drop-down is another window, so
    // it is invalidated separately, and the owner is told last, when the new selection can be
    // read.
    SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    Invalidate(window, nullptr, true);
    NotifyParent(combo, CBN_SELCHANGE);
    return;
  }
  // LB_SETCURSEL itself sends no notification, so a program that sets the selection hears nothing
  // back; the notice for a person's choice is sent here.
  SendMessageW(window, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
  if (StyleOf(window) & LBS_NOTIFY) NotifyParent(window, LBN_SELCHANGE);
}

namespace {

// The mouse and keyboard: a click chooses the item under it (a drag follows the pointer), a
// double click tells the parent, the movement keys and type-ahead choose, the wheel scrolls.
LRESULT ListBoxInput(HWND window, ListData& d, UINT message, WPARAM wParam, LPARAM lParam) {
  // Meaningful for button and move messages: the wheel's lParam holds screen coordinates, and a
  // key's holds no point at all.
  POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      if (GetFocus() != window) SetFocus(window);
      ChooseItem(window, d, ListItemAt(window, d, p));
      {
        Lock lock(Mutex());
        d.tracking = true;
      }
      SetCapture(window);
      // Sent after ChooseItem, so the parent finds the double-clicked item already selected.
      if (message == WM_LBUTTONDBLCLK && (StyleOf(window) & LBS_NOTIFY)) NotifyParent(window, LBN_DBLCLK);
      return 0;
    }
    case WM_MOUSEMOVE: {
      bool tracking;
      {
        Lock lock(Mutex());
        tracking = d.tracking;
      }
      // A pointer dragged off the items gives -1, which ChooseItem ignores, so the last item stays
      // selected.
      if (tracking) ChooseItem(window, d, ListItemAt(window, d, p));
      return 0;
    }
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED: {
      bool tracking;
      {
        Lock lock(Mutex());
        tracking = d.tracking;
        // Cleared before ReleaseCapture, which brings WM_CAPTURECHANGED back to this window; that
        // message then finds no drag to end. When another window takes the capture, the drag ends
        // here without a release.
        d.tracking = false;
      }
      if (tracking && message == WM_LBUTTONUP) ReleaseCapture();
      return 0;
    }
    case WM_KEYDOWN: {
      int current, count;
      {
        Lock lock(Mutex());
        current = d.selection;
        count = static_cast<int>(d.items.size());
      }
      int to = NavigateTo(static_cast<int>(wParam), current, count, ListPageOf(window, d));
      if (to >= 0) ChooseItem(window, d, to);
      return 0;
    }
    case WM_CHAR:
      // Control characters such as Backspace and Enter also come as WM_CHAR and must not join the
      // typed text.
      if (wParam >= u' ') ChooseItem(window, d, TypeAheadTo(d, static_cast<char16_t>(wParam), GetMessageTime()));
      return 0;
    case WM_MOUSEWHEEL: {
      int top, count;
      {
        Lock lock(Mutex());
        top = d.top;
        count = static_cast<int>(d.items.size());
      }
      // A notch of the wheel moves three rows and leaves the selection alone. With top 10, 24
      // items and a page of 6, a notch up gives 7 and a notch down 13; the limit is 24 - 6 = 18,
      // where the last page is full.
      int next = std::clamp(top - 3 * (GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA), 0,
                            std::max(0, count - ListPageOf(window, d)));
      SendMessageW(window, LB_SETTOPINDEX, static_cast<WPARAM>(next), 0);
      return 0;
    }
    default: return 0;
  }
}
}  // namespace

// Draws one item of an owner-drawn list box outside WM_PAINT (a selection or focus change).
void DrawListItem(HWND window, const ListData& d, int index, UINT action) {
  // An item scrolled out of view is not among VisibleItems, so nothing is drawn for it. A null
  // device context is passed because no paint is under way.
  if (index < 0 || !IsWindowVisible(window)) return;
  bool focus = HasFocus(window) && CaretOf(d) == index;
  for (const ItemView& v : VisibleItems(window, d)) {
    if (v.index != index) continue;
    UINT state = (v.selected ? ODS_SELECTED : 0) | (focus ? ODS_FOCUS : 0) | DisabledState(window);
    DrawItem(window, ODT_LISTBOX, static_cast<UINT>(index), action, state, nullptr, v.rect,
             static_cast<ULONG_PTR>(v.data));
  }
}

// Messages that need list box behaviour are answered in the switch; whatever breaks out of it goes
// to ListMessage, and what that does not know goes to DefWindowProcW.
LRESULT ListBoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto d = EnsureData<ListData>(window);
  if (!d) return 0;
  switch (message) {
    case WM_CREATE: MeasureAtCreation(window, *d, false); return 0;
    case WM_PAINT: PaintListBox(window, *d); return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED:
    case WM_KEYDOWN:
    case WM_CHAR:
    case WM_MOUSEWHEEL: return ListBoxInput(window, *d, message, wParam, lParam);
    case LB_SETSEL: {
      {
        Lock lock(Mutex());
        int i = static_cast<int>(lParam);
        // An index of -1 sets or clears the flag of all the items. These flags are separate from
        // d->selection, which is left as it is.
        for (int k = 0; k < static_cast<int>(d->items.size()); ++k)
          if (i == -1 || k == i) d->items[static_cast<std::size_t>(k)].selected = wParam != 0;
      }
      Invalidate(window, nullptr, true);
      return 0;
    }
    case LB_SETITEMHEIGHT:
    case LB_GETITEMHEIGHT: {
      // A variable list keeps a height per item.
      if (!Variable(StyleOf(window))) break;
      Lock lock(Mutex());
      int i = static_cast<int>(wParam);
      if (i < 0 || i >= static_cast<int>(d->items.size())) return LB_ERR;
      auto& h = d->items[static_cast<std::size_t>(i)].height;
      if (message == LB_GETITEMHEIGHT) return h;
      h = static_cast<int>(LOWORD(static_cast<DWORD>(lParam)));
      Invalidate(window, nullptr, true);
      return 0;
    }
    case LB_GETSEL: {
      Lock lock(Mutex());
      int i = static_cast<int>(wParam);
      if (i < 0 || i >= static_cast<int>(d->items.size())) return LB_ERR;
      return d->items[static_cast<std::size_t>(i)].selected || d->selection == i ? 1 : 0;
    }
    case LB_GETSELCOUNT: {
      Lock lock(Mutex());
      return std::count_if(d->items.begin(), d->items.end(), [](const ListItem& x) { return x.selected; });
    }
    case LB_GETSELITEMS: {
      Lock lock(Mutex());
      int n = 0;
      auto* out = reinterpret_cast<int*>(lParam);
      // Writes the indices in ascending order, at most wParam of them, so the caller's array must
      // hold that many. The return value is how many were written.
      for (int k = 0; k < static_cast<int>(d->items.size()) && n < static_cast<int>(wParam); ++k)
        if (d->items[static_cast<std::size_t>(k)].selected) out[n++] = k;
      return n;
    }
    case LB_SETTOPINDEX: {
      bool changed;
      {
        Lock lock(Mutex());
        changed = d->top != static_cast<int>(wParam);
        // Stored as given, without a range check; the painting and hit-testing code treats a
        // negative top as 0.
        d->top = static_cast<int>(wParam);
      }
      if (changed) Invalidate(window, nullptr, true);
      return 0;
    }
    case LB_GETTOPINDEX: {
      Lock lock(Mutex());
      return d->top;
    }
    case LB_SETHORIZONTALEXTENT: return 0;
    // Without these a dialog would take the arrow keys and characters for its own navigation, and
    // the list could not move or search by them.
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      if (StyleOf(window) & kOwnerDrawBits) {
        int caret = CaretOf(*d);
        // An empty list has no item to redraw, so the whole window is painted again, and
        // PaintListBox shows or drops the focus mark of item -1.
        if (caret >= 0)
          DrawListItem(window, *d, caret, ODA_FOCUS);
        else
          Invalidate(window, nullptr, true);
      } else {
        Invalidate(window, nullptr, true);
      }
      if (StyleOf(window) & LBS_NOTIFY) NotifyParent(window, message == WM_SETFOCUS ? LBN_SETFOCUS : LBN_KILLFOCUS);
      return 0;
    default: break;
  }
  bool handled;
  LRESULT r;
  int before;
  {
    Lock lock(Mutex());
    // Read under the same lock as the change, so no other thread can move the selection in
    // between. The lock ends before AfterListChange, which may call on the parent to measure or
    // draw.
    before = d->selection;
    r = ListMessage(window, *d, kLb, false, message, wParam, lParam, handled);
  }
  if (!handled) return DefWindowProcW(window, message, wParam, lParam);
  AfterListChange(window, *d, false, message, lParam, r, before);
  return r;
}

}  // namespace kq::ui::detail
