// List boxes.
#include <algorithm>

#include "list.h"
#include "looks.h"

namespace kq::ui::detail {
namespace {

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
    SetTextColor(dc, ink);
    if (focus && i == caret) DrawFocusRect(dc, &item);
  }
}

struct ItemView {
  int index;
  RECT rect;
  LRESULT data;
  bool selected;
};

// The items of a list box that fall in its client area, from its top index down.
std::vector<ItemView> VisibleItems(HWND window, const ListData& d) {
  RECT client = ClientOf(window);
  bool variable = Variable(StyleOf(window));
  std::vector<ItemView> out;
  Lock lock(Mutex());
  int y = 0;
  for (int i = std::max(d.top, 0); i < static_cast<int>(d.items.size()) && y < client.bottom; ++i) {
    const ListItem& it = d.items[static_cast<std::size_t>(i)];
    int h = variable && it.height > 0 ? it.height : d.itemHeight;
    out.push_back({i, RECT{0, y, client.right, y + h}, it.data, it.selected || d.selection == i});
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
    int caret = HasFocus(window) ? CaretOf(d) : -2;
    auto items = VisibleItems(window, d);
    for (const ItemView& v : items) {
      UINT state = (v.selected ? ODS_SELECTED : 0) | (caret == v.index ? ODS_FOCUS : 0) | DisabledState(window);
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
      for (std::size_t i = 0; i < d.items.size(); ++i) {
        texts.push_back(d.items[i].text);
        selected.push_back(d.items[i].selected || d.selection == static_cast<int>(i));
      }
      top = d.top;
      height = d.itemHeight;
    }
    PaintListLook(window, dc, texts, selected, top, height, CaretOf(d));
  }
  EndPaint(window, &ps);
}

}  // namespace

// Draws one item of an owner-drawn list box outside WM_PAINT (a selection or focus change).
void DrawListItem(HWND window, const ListData& d, int index, UINT action) {
  if (index < 0 || !IsWindowVisible(window)) return;
  bool focus = HasFocus(window) && CaretOf(d) == index;
  for (const ItemView& v : VisibleItems(window, d)) {
    if (v.index != index) continue;
    UINT state = (v.selected ? ODS_SELECTED : 0) | (focus ? ODS_FOCUS : 0) | DisabledState(window);
    DrawItem(window, ODT_LISTBOX, static_cast<UINT>(index), action, state, nullptr, v.rect,
             static_cast<ULONG_PTR>(v.data));
  }
}

LRESULT ListBoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto d = EnsureData<ListData>(window);
  if (!d) return 0;
  switch (message) {
    case WM_CREATE: MeasureAtCreation(window, *d, false); return 0;
    case WM_PAINT: PaintListBox(window, *d); return 0;
    case LB_SETSEL: {
      {
        Lock lock(Mutex());
        int i = static_cast<int>(lParam);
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
      for (int k = 0; k < static_cast<int>(d->items.size()) && n < static_cast<int>(wParam); ++k)
        if (d->items[static_cast<std::size_t>(k)].selected) out[n++] = k;
      return n;
    }
    case LB_SETTOPINDEX: {
      bool changed;
      {
        Lock lock(Mutex());
        changed = d->top != static_cast<int>(wParam);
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
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      if (StyleOf(window) & kOwnerDrawBits) {
        int caret = CaretOf(*d);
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
    before = d->selection;
    r = ListMessage(window, *d, kLb, false, message, wParam, lParam, handled);
  }
  if (!handled) return DefWindowProcW(window, message, wParam, lParam);
  AfterListChange(window, *d, false, message, lParam, r, before);
  return r;
}

}  // namespace kq::ui::detail
