// What list boxes and combo boxes share: their items and the list messages both take.
#include <algorithm>
#include <cstring>

#include "list.h"
#include "wide_text.h"

namespace kq::ui::detail {

using kq::host::detail::Wide;

// Without owner drawing a list holds text whatever its other bits say. An owner-drawn one holds
// text when its has-strings bit is set, and otherwise the caller's value for an item. That bit
// differs between list boxes and combo boxes, so combo must match the window the style came from.
bool HasStrings(DWORD style, bool combo) {
  DWORD hasStrings = combo ? CBS_HASSTRINGS : LBS_HASSTRINGS;
  return !(style & kOwnerDrawBits) || (style & hasStrings);
}

// LBS_OWNERDRAWVARIABLE and CBS_OWNERDRAWVARIABLE have the same value, so one test serves both
// kinds of window.
bool Variable(DWORD style) { return (style & LBS_OWNERDRAWVARIABLE) != 0; }

// Sorted lists compare their texts without regard to case.
int InsertAt(ListData& d, int index, ListItem item, bool sorted) {
  // A sorted insert ignores the index passed in. upper_bound lands after the items that compare
  // equal, so duplicates stay in the order they were added; it relies on the items already being
  // in order.
  if (sorted) {
    std::u16string key = Upper(item.text);
    auto it = std::upper_bound(d.items.begin(), d.items.end(), key,
                               [](const std::u16string& k, const ListItem& x) { return k < Upper(x.text); });
    index = static_cast<int>(it - d.items.begin());
  } else if (index < 0 || index > static_cast<int>(d.items.size())) {
    index = static_cast<int>(d.items.size());
  }
  d.items.insert(d.items.begin() + index, std::move(item));
  // The selection stays on its item: with item 2 selected, an insert at 2 or before makes it 3,
  // and an insert at 3 leaves it alone. No selection (-1) stays -1, as index is at least 0 here.
  if (d.selection >= index) ++d.selection;
  return index;
}

// Searches in a circle from the item after `after`, which itself comes last: with 5 items and
// after 3 the order is 4, 0, 1, 2, 3. An `after` of -1 or out of range starts at item 0. Case is
// ignored, and without exact the text need only match an item's beginning.
int FindItem(const ListData& d, int after, const std::u16string& text, bool exact) {
  int n = static_cast<int>(d.items.size());
  if (n == 0) return -1;
  std::u16string key = Upper(text);
  int start = after < -1 || after >= n ? 0 : after + 1;
  for (int k = 0; k < n; ++k) {
    int i = (start + k) % n;
    std::u16string t = Upper(d.items[static_cast<std::size_t>(i)].text);
    if (exact ? t == key : t.compare(0, key.size(), key) == 0) return i;
  }
  return -1;
}

// ListBoxProc calls this with the lock held, so it changes the data and does nothing else:
// redrawing and measuring, which can reach the parent, are left to AfterListChange once the lock
// is released.
LRESULT ListMessage(HWND window, ListData& d, const ListMessages& m, bool combo, UINT message, WPARAM wParam,
                    LPARAM lParam, bool& handled) {
  handled = true;
  DWORD style = StyleOf(window);
  bool strings = HasStrings(style, combo);
  bool sorted = (style & (combo ? CBS_SORT : LBS_SORT)) != 0;
  auto itemFrom = [&](LPARAM lp) {
    ListItem it;
    if (strings)
      it.text = Wide(reinterpret_cast<LPCWSTR>(lp));
    else
      it.data = lp;
    return it;
  };
  const LRESULT err = -1;
  int n = static_cast<int>(d.items.size());
  auto valid = [&](WPARAM i) { return static_cast<int>(i) >= 0 && static_cast<int>(i) < n; };
  if (message == m.add) return InsertAt(d, -1, itemFrom(lParam), sorted && strings);
  if (message == m.insert) return InsertAt(d, static_cast<int>(wParam), itemFrom(lParam), false);
  if (message == m.remove) {
    if (!valid(wParam)) return err;
    int i = static_cast<int>(wParam);
    d.items.erase(d.items.begin() + i);
    // Removing the selected item leaves nothing selected; removing an earlier one moves the
    // selection down by one so that it stays on the same item.
    if (d.selection == i)
      d.selection = -1;
    else if (d.selection > i)
      --d.selection;
    return static_cast<LRESULT>(d.items.size());
  }
  if (message == m.reset) {
    d.items.clear();
    d.selection = -1;
    return combo ? CB_OKAY : 0;
  }
  if (message == m.count) return n;
  if (message == m.getSel) return d.selection;
  if (message == m.setSel) {
    // An index out of range clears the selection too, but is reported as an error.
    if (static_cast<int>(wParam) == -1 || !valid(wParam)) {
      d.selection = -1;
      return static_cast<int>(wParam) == -1 ? (combo ? err : 0) : err;
    }
    d.selection = static_cast<int>(wParam);
    return d.selection;
  }
  if (message == m.getText) {
    if (!valid(wParam) || !lParam) return err;
    const auto& it = d.items[wParam];
    if (!strings) {
      std::memcpy(reinterpret_cast<void*>(lParam), &it.data, sizeof it.data);
      return sizeof it.data;
    }
    // The terminator is copied but not counted: "cat" writes 4 characters and returns 3. The
    // caller's buffer must have room for it, as no size is passed; getTextLen gives the length
    // beforehand.
    std::memcpy(reinterpret_cast<WCHAR*>(lParam), it.text.c_str(), (it.text.size() + 1) * sizeof(WCHAR));
    return static_cast<LRESULT>(it.text.size());
  }
  if (message == m.getTextLen) {
    if (!valid(wParam)) return err;
    return strings ? static_cast<LRESULT>(d.items[wParam].text.size()) : static_cast<LRESULT>(sizeof(LRESULT));
  }
  if (message == m.find || message == m.findExact || message == m.selectString) {
    if (!strings) {
      for (int i = 0; i < n; ++i)
        if (d.items[static_cast<std::size_t>(i)].data == lParam) return i;
      return err;
    }
    int i = FindItem(d, static_cast<int>(wParam), Wide(reinterpret_cast<LPCWSTR>(lParam)), message == m.findExact);
    if (message == m.selectString && i >= 0) d.selection = i;
    return i >= 0 ? i : err;
  }
  if (message == m.getData) return valid(wParam) ? d.items[wParam].data : err;
  if (message == m.setData) {
    if (!valid(wParam)) return err;
    d.items[wParam].data = lParam;
    return 0;
  }
  if (message == m.setHeight) {
    d.itemHeight = static_cast<int>(lParam);
    return 0;
  }
  if (message == m.getHeight) return d.itemHeight;
  handled = false;
  return 0;
}

// What drawing an item needs, copied out so that no lock is held while the parent draws.
void MeasureAtCreation(HWND window, ListData& d, bool combo) {
  DWORD style = StyleOf(window);
  if (!(style & kOwnerDrawBits)) return;
  UINT type = combo ? ODT_COMBOBOX : ODT_LISTBOX;
  if (combo) {
    UINT field = MeasureItem(window, type, static_cast<UINT>(-1), 0);
    Lock lock(Mutex());
    d.fieldHeight = static_cast<int>(field);
  }
  // Variable lists have no items to measure yet; MeasureAdded does it as each one arrives.
  if (!Variable(style)) {
    UINT h = MeasureItem(window, type, 0, 0);
    Lock lock(Mutex());
    d.itemHeight = static_cast<int>(h);
  }
}

void MeasureAdded(HWND window, ListData& d, bool combo, LRESULT index, LPARAM data) {
  if (index < 0 || !Variable(StyleOf(window))) return;
  UINT h =
      MeasureItem(window, combo ? ODT_COMBOBOX : ODT_LISTBOX, static_cast<UINT>(index), static_cast<ULONG_PTR>(data));
  // The lock was not held while the item was measured, so the list may have shrunk since; the
  // index is checked again before the height is stored.
  Lock lock(Mutex());
  if (index < static_cast<LRESULT>(d.items.size()))
    d.items[static_cast<std::size_t>(index)].height = static_cast<int>(h);
}

// Call it after ListMessage and without the lock. before is the selection as it was ahead of the
// message, and is how a real move is told from setting the same item again. Messages that only
// read the list return without a redraw.
void AfterListChange(HWND window, ListData& d, bool combo, UINT message, LPARAM lParam, LRESULT result, int before) {
  const ListMessages& m = combo ? kCb : kLb;
  if (message == m.add || message == m.insert) {
    if (result < 0) return;
    MeasureAdded(window, d, combo, result, lParam);
  } else if (message == m.setSel || message == m.selectString) {
    int after;
    {
      Lock lock(Mutex());
      after = d.selection;
    }
    if (after == before) return;
    if (!combo && (StyleOf(window) & kOwnerDrawBits) && IsWindowVisible(window)) {
      // Either index may be -1, when nothing was or is selected; DrawListItem skips it.
      DrawListItem(window, d, before, ODA_SELECT);
      DrawListItem(window, d, after, ODA_SELECT);
      return;
    }
  } else if (message != m.remove && message != m.reset && message != m.setData && message != m.setHeight) {
    return;
  }
  Invalidate(window, nullptr, true);
}

int TypeAheadTo(ListData& d, char16_t c, DWORD time) {
  Lock lock(Mutex());
  TypeAhead& t = d.typeAhead;
  // The subtraction is unsigned, so it stays right when the message clock wraps round to 0.
  if (t.typed.empty() || time - t.last > 1000) t.typed.clear();
  t.typed.push_back(c);
  t.last = time;
  bool same = std::all_of(t.typed.begin(), t.typed.end(), [&](char16_t x) { return x == t.typed.front(); });
  // One character (or the same one again): the next item that starts with it; more: the first
  // item from the current one on that starts with them all.
  if (same) return FindItem(d, d.selection, t.typed.substr(0, 1), false);
  // Stepping back by one makes the search begin at the current item, so typing more letters can
  // stay on it: with item 4 selected, 3 is passed and 4 is looked at first. With no selection, -2
  // is passed and the search starts at item 0.
  return FindItem(d, d.selection - 1, t.typed, false);
}

std::vector<std::u16string> ItemsOf(HWND list) {
  Lock lock(Mutex());
  Window* w = FindLocked(list);
  auto d = w ? std::dynamic_pointer_cast<ListData>(w->control) : nullptr;
  std::vector<std::u16string> out;
  if (d)
    for (const auto& it : d->items) out.push_back(it.text);
  return out;
}

int SelectionOf(HWND list) {
  Lock lock(Mutex());
  Window* w = FindLocked(list);
  auto d = w ? std::dynamic_pointer_cast<ListData>(w->control) : nullptr;
  return d ? d->selection : -1;
}

// The cast gives null for a window whose control data is of another kind, so such a handle, an
// unknown one and a bad index all give -1. An item whose own value is -1 looks the same to the
// caller.
LRESULT ItemDataOf(HWND list, int index) {
  Lock lock(Mutex());
  Window* w = FindLocked(list);
  auto d = w ? std::dynamic_pointer_cast<ListData>(w->control) : nullptr;
  if (!d || index < 0 || index >= static_cast<int>(d->items.size())) return -1;
  return d->items[static_cast<std::size_t>(index)].data;
}

}  // namespace kq::ui::detail
