// The IP address control and the report-view list view.
#include <algorithm>
#include <cstring>
#include <string>

#include "../host/wide_text.h"
#include "ui_internal.h"

namespace kq::ui::detail {
namespace {

using kq::host::detail::Wide;

// ---- IP address -------------------------------------------------------------------------------

struct IpData : ControlData {
  int field[4] = {-1, -1, -1, -1};  // -1 blank
  // Inclusive limits for each field, replaced one field at a time by IPM_SETRANGE. ParseIp clamps
  // to both; typing applies only the upper one.
  int low[4] = {0, 0, 0, 0};
  int high[4] = {255, 255, 255, 255};
  int current = 0;       // the field being typed
  int digits = 0;        // digits typed into it
  bool replace = false;  // the whole address is selected: the next character starts afresh
};

// Builds the dotted text with all three dots in place even when fields are blank: {10, -1, 0, 1}
// gives "10..0.1", and a fully blank address gives "...".
std::u16string IpText(const IpData& d) {
  std::u16string t;
  for (int i = 0; i < 4; ++i) {
    if (i) t.push_back(u'.');
    if (d.field[i] >= 0) {
      std::string n = std::to_string(d.field[i]);
      t.append(n.begin(), n.end());
    }
  }
  return t;
}

// Stores the address into the window text (under the lock).
void SyncIpText(HWND window, const IpData& d) {
  if (Window* w = FindLocked(window)) w->text = IpText(d);
}

// Splits the text at dots into the four fields. A part that is empty, longer than three characters
// or not purely digits leaves its field blank; other parts are clamped to the field's range. With
// default ranges "10.300.x.5" becomes 10, 255, blank, 5. Missing parts stay blank, and text after
// the fourth part is ignored.
void ParseIp(IpData& d, std::u16string_view text) {
  int i = 0;
  for (int& f : d.field) f = -1;
  std::size_t start = 0;
  for (std::size_t k = 0; k <= text.size() && i < 4; ++k) {
    // The end of the text counts as a separator, which is why the loop runs to k == size;
    // otherwise the last part would never be stored.
    if (k == text.size() || text[k] == u'.') {
      std::u16string_view part = text.substr(start, k - start);
      int v = -1;
      if (!part.empty() && part.size() <= 3 &&
          std::all_of(part.begin(), part.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; })) {
        v = 0;
        // The three-character limit above keeps this at 999 or less, so it can't overflow.
        for (char16_t c : part) v = v * 10 + (c - u'0');
        v = std::clamp(v, d.low[i], d.high[i]);
      }
      d.field[i++] = v;
      start = k + 1;
    }
  }
}

// ---- List view -------------------------------------------------------------------------------

struct LvColumn {
  std::u16string text;
  int width = 60;
  int fmt = LVCFMT_LEFT;
};
struct LvItem {
  // Indexed by sub-item, with 0 being the item's own text. A row may hold fewer entries than there
  // are columns; readers treat the missing ones as empty.
  std::vector<std::u16string> texts;
  LPARAM param = 0;
  UINT state = 0;
};
// State behind one list view. ListViewProc and the functions below touch it only while holding
// Mutex().
struct ListViewData : ControlData {
  std::vector<LvColumn> columns;
  std::vector<LvItem> items;
  DWORD exStyle = 0;
};

// Estimated pixel width: 6 per character plus 12 of padding, so five characters give 42.
int TextWidth(const std::u16string& t) { return static_cast<int>(t.size()) * 6 + 12; }

}  // namespace

LRESULT IpAddressProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto d = EnsureData<IpData>(window);
  if (!d) return 0;
  // Called after the inner blocks below have closed and released the lock, so the repaint request
  // and the parent's EN_CHANGE are issued once fields and window text already agree.
  auto changed = [&] {
    Invalidate(window, nullptr, true);
    NotifyParent(window, EN_CHANGE);
  };
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(window, &ps);
      PaintEditLook(window, dc, 0);
      EndPaint(window, &ps);
      return 0;
    }
    case IPM_CLEARADDRESS: {
      {
        Lock lock(Mutex());
        for (int& f : d->field) f = -1;
        d->current = d->digits = 0;
        SyncIpText(window, *d);
      }
      changed();
      return 0;
    }
    case IPM_SETADDRESS: {
      {
        Lock lock(Mutex());
        auto a = static_cast<DWORD>(lParam);
        // Field 0 is the highest byte: 0xC0A80001 gives 192, 168, 0, 1.
        for (int i = 0; i < 4; ++i) d->field[i] = static_cast<int>((a >> (24 - 8 * i)) & 0xFF);
        SyncIpText(window, *d);
      }
      changed();
      return TRUE;
    }
    case IPM_GETADDRESS: {
      Lock lock(Mutex());
      DWORD a = 0;
      int filled = 0;
      for (int i = 0; i < 4; ++i) {
        if (d->field[i] >= 0) ++filled;
        a |= static_cast<DWORD>(std::max(d->field[i], 0)) << (24 - 8 * i);
      }
      if (lParam) *reinterpret_cast<DWORD*>(lParam) = a;
      return filled;
    }
    case IPM_ISBLANK: {
      Lock lock(Mutex());
      return std::all_of(std::begin(d->field), std::end(d->field), [](int f) { return f < 0; }) ? TRUE : FALSE;
    }
    case IPM_SETRANGE: {
      Lock lock(Mutex());
      if (wParam > 3) return FALSE;
      // The low byte is the lower limit and the next byte the upper one: 0xC80A allows 10 to 200.
      // A value already in the field is left as it is until it is next parsed or typed.
      d->low[wParam] = static_cast<int>(lParam & 0xFF);
      d->high[wParam] = static_cast<int>((lParam >> 8) & 0xFF);
      return TRUE;
    }
    case IPM_SETFOCUS: {
      Lock lock(Mutex());
      // An index above 3 selects the first field. Clearing the digit count makes the next digit
      // overwrite the field's value instead of extending it.
      d->current = wParam < 4 ? static_cast<int>(wParam) : 0;
      d->digits = 0;
      return 0;
    }
    case WM_SETTEXT: {
      {
        Lock lock(Mutex());
        ParseIp(*d, Wide(reinterpret_cast<LPCWSTR>(lParam)));
        SyncIpText(window, *d);
      }
      changed();
      return TRUE;
    }
    case EM_SETSEL: {
      Lock lock(Mutex());
      // 0 and -1 is the edit control's "select all"; any other selection cancels the pending
      // replacement.
      d->replace = static_cast<int>(wParam) == 0 && static_cast<LONG>(lParam) == -1;
      return 0;
    }
    case WM_CHAR: {
      auto c = static_cast<char16_t>(wParam);
      {
        Lock lock(Mutex());
        // The replacement happens once: the fields are blanked, then the same character is handled
        // below as the first one typed into field 0.
        if (d->replace) {
          for (int& f : d->field) f = -1;
          d->current = d->digits = 0;
          d->replace = false;
        }
        if (c >= u'0' && c <= u'9') {
          // A fourth digit moves on to the next field, so typing 1921 gives 192 and then 1. In the
          // last field there is nowhere to go and the digit is dropped.
          if (d->digits == 3 && d->current < 3) {
            ++d->current;
            d->digits = 0;
          }
          if (d->digits < 3) {
            int& f = d->field[d->current];
            // The first digit discards the old value and later ones shift it left. With an upper
            // limit of 255, typing 2, 5, 6 gives 2, 25, then 256 cut to 255.
            f = (f < 0 || d->digits == 0 ? 0 : f) * 10 + (c - u'0');
            // The lower limit can't be applied to a partly typed number: with a range of 100 to
            // 200, the 1 that begins 150 is already below it.
            f = std::min(f, d->high[d->current]);
            ++d->digits;
          }
        } else if ((c == u'.' || c == u' ') && d->digits > 0 && d->current < 3) {
          // Moves on only once a digit has been typed here, so a doubled dot doesn't skip a field.
          // A separator that fails the test reaches the final branch and returns without notifying
          // the parent.
          ++d->current;
          d->digits = 0;
        } else if (c == VK_BACK) {
          int& f = d->field[d->current];
          if (d->digits > 0 && f >= 0) {
            // Drops the last digit: 192 becomes 19, then 1, then blank. The field goes to -1
            // rather than 0 when no digits remain, so that it counts as empty again.
            f = --d->digits == 0 ? -1 : f / 10;
          } else if (d->current > 0) {
            --d->current;
            // Stepping back deletes nothing itself. It restores the digit count from the stored
            // value, 3 for 192, so the next backspace removes that field's last digit.
            d->digits = d->field[d->current] < 0 ? 0 : static_cast<int>(std::to_string(d->field[d->current]).size());
          }
        } else {
          return 0;
        }
        SyncIpText(window, *d);
      }
      changed();
      return 0;
    }
    // Asks the dialog manager to pass characters and arrow keys to this control rather than use
    // them for dialog navigation.
    case WM_GETDLGCODE: return DLGC_WANTCHARS | DLGC_WANTARROWS;
    case WM_SETFOCUS: NotifyParent(window, EN_SETFOCUS); return 0;
    case WM_KILLFOCUS: NotifyParent(window, EN_KILLFOCUS); return 0;
    default: return DefWindowProcW(window, message, wParam, lParam);
  }
}

namespace {
LRESULT ListViewMessage(HWND window, ListViewData* d, UINT message, WPARAM wParam, LPARAM lParam);
}  // namespace

// Handles painting here and passes everything else to ListViewMessage, which does its work under
// the lock. The repaint request follows once that call has returned and released it.
LRESULT ListViewProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto d = EnsureData<ListViewData>(window);
  if (!d) return 0;
  if (message == WM_PAINT) {
    // Selection and grid flag are copied under the lock, and the column and row helpers return
    // copies too, so painting never reads the live vectors.
    std::vector<bool> selected;
    bool grid;
    {
      Lock lock(Mutex());
      for (const auto& it : d->items) selected.push_back((it.state & LVIS_SELECTED) != 0);
      grid = (d->exStyle & LVS_EX_GRIDLINES) != 0;
    }
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    PaintListViewLook(window, dc, ListViewColumnsOf(window), ListViewRowsOf(window), selected, grid);
    EndPaint(window, &ps);
    return 0;
  }
  LRESULT r = ListViewMessage(window, d.get(), message, wParam, lParam);
  // Messages that can change what is drawn. The repaint is requested whatever the result, even
  // when the call failed; a new message that alters visible state has to be added here.
  switch (message) {
    case LVM_INSERTITEMW:
    case LVM_SETITEMTEXTW:
    case LVM_SETITEMW:
    case LVM_DELETEITEM:
    case LVM_DELETEALLITEMS:
    case LVM_INSERTCOLUMNW:
    case LVM_SETCOLUMNW:
    case LVM_SETCOLUMNWIDTH:
    case LVM_DELETECOLUMN:
    case LVM_SETITEMSTATE:
    case LVM_SETEXTENDEDLISTVIEWSTYLE: Invalidate(window, nullptr, true); break;
    default: break;
  }
  return r;
}

namespace {
LRESULT ListViewMessage(HWND window, ListViewData* d, UINT message, WPARAM wParam, LPARAM lParam) {
  Lock lock(Mutex());
  // The signed test rejects negative indexes such as -1, which arrive in WPARAM as huge unsigned
  // values.
  auto validItem = [&](WPARAM i) { return static_cast<int>(i) >= 0 && static_cast<std::size_t>(i) < d->items.size(); };
  switch (message) {
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
      DWORD old = d->exStyle;
      // A zero mask means every style bit is replaced. Otherwise only masked bits change: style
      // 0x21 with mask 0x20 and value 0 becomes 0x01. The previous style is returned.
      DWORD mask = wParam ? static_cast<DWORD>(wParam) : 0xFFFFFFFFu;
      d->exStyle = (d->exStyle & ~mask) | (static_cast<DWORD>(lParam) & mask);
      return old;
    }
    case LVM_GETEXTENDEDLISTVIEWSTYLE: return d->exStyle;
    case LVM_INSERTCOLUMNW:
    case LVM_SETCOLUMNW: {
      auto* c = reinterpret_cast<const LVCOLUMNW*>(lParam);
      if (!c) return -1;
      // An index past the end is pulled back to the column count, which makes an insert append and
      // lets the next line refuse a set.
      auto at = static_cast<std::size_t>(std::min<WPARAM>(wParam, d->columns.size()));
      if (message == LVM_SETCOLUMNW && at >= d->columns.size()) return FALSE;
      if (message == LVM_INSERTCOLUMNW) {
        d->columns.insert(d->columns.begin() + static_cast<std::ptrdiff_t>(at), LvColumn{});
        // Rows that reach this index get an empty cell there, which keeps their later texts lined
        // up with the shifted columns. Shorter rows need no change.
        for (auto& it : d->items)
          if (it.texts.size() > at) it.texts.insert(it.texts.begin() + static_cast<std::ptrdiff_t>(at), u"");
      }
      LvColumn& col = d->columns[at];
      if (c->mask & LVCF_TEXT) col.text = Wide(c->pszText);
      if (c->mask & LVCF_WIDTH) col.width = c->cx;
      if (c->mask & LVCF_FMT) col.fmt = c->fmt;
      return message == LVM_INSERTCOLUMNW ? static_cast<LRESULT>(at) : TRUE;
    }
    case LVM_GETCOLUMNW: {
      auto* c = reinterpret_cast<LVCOLUMNW*>(lParam);
      if (!c || wParam >= d->columns.size()) return FALSE;
      const LvColumn& col = d->columns[wParam];
      if (c->mask & LVCF_WIDTH) c->cx = col.width;
      if (c->mask & LVCF_FMT) c->fmt = col.fmt;
      if ((c->mask & LVCF_TEXT) && c->pszText) CopyOut(col.text, c->pszText, c->cchTextMax);
      return TRUE;
    }
    case LVM_DELETECOLUMN:
      if (wParam >= d->columns.size()) return FALSE;
      d->columns.erase(d->columns.begin() + static_cast<std::ptrdiff_t>(wParam));
      // Removes the matching cell from each row that has one; without this the texts to its right
      // would show under the wrong columns.
      for (auto& it : d->items)
        if (it.texts.size() > wParam) it.texts.erase(it.texts.begin() + static_cast<std::ptrdiff_t>(wParam));
      return TRUE;
    case LVM_SETCOLUMNWIDTH: {
      if (wParam >= d->columns.size()) return FALSE;
      LvColumn& col = d->columns[wParam];
      // The cast through SHORT restores the sign of the low word, so 0xFFFF becomes -1 and matches
      // LVSCW_AUTOSIZE.
      int w = static_cast<SHORT>(LOWORD(static_cast<DWORD>(lParam)));
      if (w == LVSCW_AUTOSIZE || w == LVSCW_AUTOSIZE_USEHEADER) {
        // Headless: the width of the longest text at an average character width.
        int widest = w == LVSCW_AUTOSIZE_USEHEADER ? TextWidth(col.text) : 12;
        // With LVSCW_AUTOSIZE_USEHEADER the header competes with the cells: a 4-character header
        // (36) and a longest cell of 10 characters (72) give 72. Plain autosize starts from 12,
        // the width of an empty text.
        for (const auto& it : d->items)
          if (wParam < it.texts.size()) widest = std::max(widest, TextWidth(it.texts[wParam]));
        w = widest;
      }
      col.width = w;
      return TRUE;
    }
    case LVM_GETCOLUMNWIDTH: return wParam < d->columns.size() ? d->columns[wParam].width : 0;
    case LVM_INSERTITEMW: {
      auto* item = reinterpret_cast<const LVITEMW*>(lParam);
      if (!item || item->iSubItem != 0) return -1;
      // Positions outside the list are clamped: a negative index inserts at the front and a large
      // one appends. The index actually used is returned.
      auto at = static_cast<std::size_t>(std::clamp<int>(item->iItem, 0, static_cast<int>(d->items.size())));
      LvItem it;
      // At least one cell is created, so texts[0] exists even when no column has been added yet.
      it.texts.assign(std::max<std::size_t>(d->columns.size(), 1), u"");
      if (item->mask & LVIF_TEXT) it.texts[0] = Wide(item->pszText);
      if (item->mask & LVIF_PARAM) it.param = item->lParam;
      if (item->mask & LVIF_STATE) it.state = item->state & item->stateMask;
      d->items.insert(d->items.begin() + static_cast<std::ptrdiff_t>(at), std::move(it));
      return static_cast<LRESULT>(at);
    }
    case LVM_SETITEMW:
    case LVM_SETITEMTEXTW: {
      auto* item = reinterpret_cast<const LVITEMW*>(lParam);
      // The text message names its item in wParam, the general one in iItem. A null item yields -1
      // here and is refused below.
      int index = message == LVM_SETITEMTEXTW ? static_cast<int>(wParam) : (item ? item->iItem : -1);
      if (!item || !validItem(static_cast<WPARAM>(index)) || item->iSubItem < 0) return FALSE;
      LvItem& it = d->items[static_cast<std::size_t>(index)];
      auto sub = static_cast<std::size_t>(item->iSubItem);
      if (message == LVM_SETITEMTEXTW || (item->mask & LVIF_TEXT)) {
        // Grows a short row up to the requested sub-item; the cells in between become empty
        // strings.
        if (it.texts.size() <= sub) it.texts.resize(sub + 1);
        it.texts[sub] = Wide(item->pszText);
      }
      // LVM_SETITEMTEXTW sets the text whatever the mask says and never touches param or state,
      // hence the message checks.
      if (message == LVM_SETITEMW && (item->mask & LVIF_PARAM)) it.param = item->lParam;
      if (message == LVM_SETITEMW && (item->mask & LVIF_STATE))
        it.state = (it.state & ~item->stateMask) | (item->state & item->stateMask);
      return TRUE;
    }
    case LVM_GETITEMTEXTW: {
      auto* item = reinterpret_cast<LVITEMW*>(lParam);
      if (!item || !validItem(wParam)) return 0;
      const LvItem& it = d->items[wParam];
      auto sub = static_cast<std::size_t>(std::max(item->iSubItem, 0));
      // A sub-item beyond the stored cells reads as an empty string, not as an error.
      std::u16string t = sub < it.texts.size() ? it.texts[sub] : std::u16string();
      return item->pszText ? CopyOut(t, item->pszText, item->cchTextMax) : 0;
    }
    case LVM_GETITEMW: {
      auto* item = reinterpret_cast<LVITEMW*>(lParam);
      if (!item || !validItem(static_cast<WPARAM>(item->iItem))) return FALSE;
      const LvItem& it = d->items[static_cast<std::size_t>(item->iItem)];
      auto sub = static_cast<std::size_t>(std::max(item->iSubItem, 0));
      if ((item->mask & LVIF_TEXT) && item->pszText)
        CopyOut(sub < it.texts.size() ? it.texts[sub] : std::u16string(), item->pszText, item->cchTextMax);
      if (item->mask & LVIF_PARAM) item->lParam = it.param;
      // Returns only the state bits the caller named in stateMask.
      if (item->mask & LVIF_STATE) item->state = it.state & item->stateMask;
      return TRUE;
    }
    case LVM_GETITEMCOUNT: return static_cast<LRESULT>(d->items.size());
    case LVM_DELETEITEM:
      if (!validItem(wParam)) return FALSE;
      d->items.erase(d->items.begin() + static_cast<std::ptrdiff_t>(wParam));
      return TRUE;
    case LVM_DELETEALLITEMS: d->items.clear(); return TRUE;
    case LVM_SETITEMSTATE: {
      auto* item = reinterpret_cast<const LVITEMW*>(lParam);
      if (!item) return FALSE;
      // An index of -1 applies the change to every item; one that matches no item changes nothing
      // and still returns TRUE. Bits outside stateMask are kept: state 3 with mask 2 and new state
      // 0 becomes 1.
      for (std::size_t i = 0; i < d->items.size(); ++i)
        if (static_cast<int>(wParam) == -1 || i == wParam)
          d->items[i].state = (d->items[i].state & ~item->stateMask) | (item->state & item->stateMask);
      return TRUE;
    }
    case LVM_GETITEMSTATE:
      return validItem(wParam) ? static_cast<LRESULT>(d->items[wParam].state & static_cast<UINT>(lParam)) : 0;
    case LVM_GETSELECTEDCOUNT:
      return std::count_if(d->items.begin(), d->items.end(), [](const LvItem& i) { return i.state & LVIS_SELECTED; });
    case LVM_GETNEXTITEM: {
      UINT flags = LOWORD(static_cast<DWORD>(lParam));
      // The search begins after wParam, so -1 starts at item 0, and passing back each result walks
      // through the matches until -1. LVNI_SELECTED and LVNI_FOCUSED share their values with the
      // LVIS_ state bits, which allows the direct test against state.
      for (std::size_t i = static_cast<std::size_t>(static_cast<int>(wParam) + 1); i < d->items.size(); ++i)
        if (flags == LVNI_ALL || (d->items[i].state & flags)) return static_cast<LRESULT>(i);
      return -1;
    }
    case LVM_ENSUREVISIBLE: return TRUE;
    case LVM_GETHEADER: return 0;
    case LVM_SETBKCOLOR:
    case LVM_SETTEXTCOLOR:
    case LVM_SETTEXTBKCOLOR: return TRUE;
    default: return DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace

// Returns a copy of the cell texts, taken under the lock. An unknown window, or one whose control
// data is not a list view's, gives an empty result.
std::vector<std::vector<std::u16string>> ListViewRowsOf(HWND window) {
  Lock lock(Mutex());
  Window* w = FindLocked(window);
  auto d = w ? std::dynamic_pointer_cast<ListViewData>(w->control) : nullptr;
  std::vector<std::vector<std::u16string>> out;
  if (!d) return out;
  for (const auto& it : d->items) {
    auto row = it.texts;
    // Pads short rows to the column count so that a caller can index a row by column; rows that
    // are already longer keep their extra cells.
    row.resize(std::max(row.size(), d->columns.size()));
    out.push_back(std::move(row));
  }
  return out;
}

// Returns header text and width pairs in column order, with the same empty result for an
// unsuitable window as ListViewRowsOf.
std::vector<std::pair<std::u16string, int>> ListViewColumnsOf(HWND window) {
  Lock lock(Mutex());
  Window* w = FindLocked(window);
  auto d = w ? std::dynamic_pointer_cast<ListViewData>(w->control) : nullptr;
  std::vector<std::pair<std::u16string, int>> out;
  if (d)
    for (const auto& c : d->columns) out.emplace_back(c.text, c.width);
  return out;
}

}  // namespace kq::ui::detail
