// The report-view list view.
#include <algorithm>
#include <string>

#include "control.h"
#include "looks.h"
#include "wide_text.h"

namespace kq::ui::detail {
namespace {

using kq::host::detail::Wide;

// Where a list view's parts lie: the column headings at the top (in report view), then the rows.
struct Rows {
  RECT inside{};
  int line = 1;    // a row's height
  int header = 0;  // the headings' height (0: none)
  int Top() const { return inside.top + header; }
  int Page() const { return std::max(1, static_cast<int>(inside.bottom - Top()) / line); }
};

// Works the geometry out afresh from the window's size, styles and font, so nothing has to be kept
// in step when they change. It sends WM_GETFONT, so callers run it before they take the lock.
Rows RowsOf(HWND w) {
  RECT r{};
  GetClientRect(w, &r);
  Rows rows;
  rows.inside = InsideBorder(w, r);
  rows.line = LineHeightOf(reinterpret_cast<HFONT>(SendMessageW(w, WM_GETFONT, 0, 0))) + 2;
  DWORD style = static_cast<DWORD>(GetWindowLongW(w, GWL_STYLE));
  // The low two style bits hold the kind of view as a number, so they are compared as a whole and
  // not tested as flags. The headings' height is the same line + 2 that PaintListViewLook moves
  // down by, which keeps clicks and picture in step.
  if ((style & 3) == LVS_REPORT && !(style & LVS_NOCOLUMNHEADER)) rows.header = rows.line + 2;
  return rows;
}

// The rows from top on; the focused row (-1: none) shows a focus rectangle while the view has the
// focus.
void PaintListViewLook(HWND w, HDC dc, const std::vector<std::pair<std::u16string, int>>& columns,
                       const std::vector<std::vector<std::u16string>>& rows, const std::vector<bool>& selected,
                       bool grid, std::size_t top, int focused) {
  // Draws only from the copies passed in, so it needs no lock on the list's data.
  RECT r{};
  GetClientRect(w, &r);
  // The whole background goes first, because rows that are not selected fill nothing of their own.
  Solid(dc, r, GetSysColor(COLOR_WINDOW));
  // Draws the border and returns the same rectangle that InsideBorder gives RowsOf, so the rows
  // are drawn where ListViewInput looks for them.
  RECT inside = Border(w, dc, r);
  UseFont(w, dc);
  SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  Rows layout = RowsOf(w);
  // A text wider than its cell, or than what shows of it, ends in an ellipsis where it is cut.
  constexpr UINT kCell = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS;
  int line = layout.line;
  int y = inside.top;
  if (layout.header) {
    int x = inside.left;
    for (const auto& [heading, width] : columns) {
      RECT h{x, y, x + width, y + line + 2};
      Solid(dc, h, GetSysColor(COLOR_BTNFACE));
      Frame3d(dc, h, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW));
      // The text stops 2 pixels short of the column's or the view's right edge, whichever comes
      // first, so that its ellipsis lies in the part that shows. A column 60 wide at x 0 leaves 4
      // to 58 for its text.
      RECT t{h.left + 4, h.top, std::min<LONG>(h.right, inside.right) - 2, h.bottom};
      Text(w, dc, heading, t, kCell);
      x += width;
    }
    y += line + 2;
  }
  bool focus = GetFocus() == w;
  // Tests the row's top edge, so a last row that is cut by the bottom of the view is still drawn.
  for (std::size_t i = top; i < rows.size() && y < inside.bottom; ++i, y += line) {
    RECT row{inside.left, y, inside.right, y + line};
    // Put back after the cells, so that the highlight's text colour does not carry over to the
    // next row.
    COLORREF ink = GetTextColor(dc);
    if (selected[i]) {
      Solid(dc, row, GetSysColor(COLOR_HIGHLIGHT));
      SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    }
    int x = inside.left;
    for (std::size_t c = 0; c < columns.size(); ++c) {
      int width = columns[c].second;
      RECT t{x + 4, y, std::min<LONG>(x + width, inside.right) - 2, y + line};
      // Cells the row has no text for stay blank, and texts beyond the last column are not drawn.
      if (c < rows[i].size()) Text(w, dc, rows[i][c], t, kCell);
      x += width;
      // The line takes the column's last pixel: a column from x 0 to 60 has it at 59, clear of the
      // next cell.
      if (grid) VLine(dc, x - 1, y, y + line, GetSysColor(COLOR_BTNFACE));
    }
    SetTextColor(dc, ink);
    if (grid) HLine(dc, inside.left, inside.right, y + line - 1, GetSysColor(COLOR_BTNFACE));
    // Drawn last, so that neither the highlight nor the texts and grid lines cover it.
    if (focus && static_cast<int>(i) == focused) DrawFocusRect(dc, &row);
  }
}

// The defaults are what a new column keeps for each field the caller's mask leaves out.
struct LvColumn {
  std::u16string text;
  int width = 60;
  int fmt = LVCFMT_LEFT;
};
// One row. texts[0] is the item's own text and texts[n] the one under column n, so ColumnMessage
// shifts them when a column comes or goes. The vector may be shorter or longer than the list of
// columns.
struct LvItem {
  std::vector<std::u16string> texts;
  // The caller's own value, stored and handed back without being looked at.
  LPARAM param = 0;
  UINT state = 0;
};
// The whole state of one list view. It is read and changed under Mutex(); what must outlast the
// lock, such as texts to measure or draw, is copied out first.
struct ListViewData : ControlData {
  std::vector<LvColumn> columns;
  std::vector<LvItem> items;
  DWORD exStyle = 0;
  std::size_t top = 0;  // the first row shown
};

// A column's width for a text: the text in the list's font and the cell's margins each side.
int TextWidth(HWND window, const std::u16string& t) {
  HDC dc = CreateCompatibleDC(nullptr);
  UseFont(window, dc);
  SIZE s{};
  GetTextExtentPoint32W(dc, t.c_str(), static_cast<int>(t.size()), &s);
  DeleteDC(dc);
  // The margins a cell really uses are 4 and 2 pixels, so 12 leaves 6 to spare and the widest text
  // is not cut where its whole column shows.
  return static_cast<int>(s.cx) + 12;
}

LRESULT ListViewMessage(HWND window, ListViewData* d, UINT message, WPARAM wParam, LPARAM lParam);

// Tells the parent of a list view (WM_NOTIFY) with the record the code takes.
void NotifyView(HWND window, UINT code, int item, int subItem, UINT newState, UINT oldState, POINT at) {
  HWND parent = ParentOf(window);
  if (!parent) return;
  // NMITEMACTIVATE begins with the same fields as NMLISTVIEW, so one record serves the clicks as
  // well as LVN_COLUMNCLICK and LVN_ITEMCHANGED.
  NMITEMACTIVATE n{};
  n.hdr.hwndFrom = window;
  n.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(window));
  n.hdr.code = code;
  n.iItem = item;
  n.iSubItem = subItem;
  n.uNewState = newState;
  n.uOldState = oldState;
  n.uChanged = code == LVN_ITEMCHANGED ? LVIF_STATE : 0;
  n.ptAction = at;
  // Sent and not posted, because the record lives on this stack frame. The callers have released
  // the lock by now, as the parent's handler may message the list back.
  SendMessageW(parent, WM_NOTIFY, n.hdr.idFrom, reinterpret_cast<LPARAM>(&n));
}

// The person chose a row (-1: none): it alone is selected and focused, it comes into view, and
// the parent hears of every row whose state changed.
void ChooseRow(HWND window, ListViewData* d, int row) {
  // A row's change, gathered under the lock and reported once it is released.
  struct Change {
    int item;
    UINT before, after;
  };
  std::vector<Change> changes;
  Rows layout = RowsOf(window);
  {
    Lock lock(Mutex());
    for (std::size_t i = 0; i < d->items.size(); ++i) {
      UINT before = d->items[i].state;
      // Only these two bits change. If row 0 was selected and focused and row 2 is chosen, both
      // rows are recorded; choosing row 2 again records nothing. A row of -1 matches no index, so
      // every row loses the bits.
      UINT after = static_cast<int>(i) == row ? (before | LVIS_SELECTED | LVIS_FOCUSED)
                                              : (before & ~(LVIS_SELECTED | LVIS_FOCUSED));
      if (before != after) {
        d->items[i].state = after;
        changes.push_back({static_cast<int>(i), before, after});
      }
    }
    if (row >= 0) {
      auto r = static_cast<std::size_t>(row), page = static_cast<std::size_t>(layout.Page());
      // Scrolls no further than needed: a row above the view becomes its first, a row below it the
      // last of the page. With top 0 and a page of 4, row 6 sets top to 6 - 4 + 1 = 3, showing
      // rows 3 to 6.
      if (r < d->top) d->top = r;
      if (r >= d->top + page) d->top = r - page + 1;
    }
  }
  Invalidate(window, nullptr, true);
  // Told only after all the states are stored, so a parent that queries the list from its handler
  // finds the finished selection.
  for (const Change& c : changes) NotifyView(window, LVN_ITEMCHANGED, c.item, 0, c.after, c.before, POINT{0, 0});
}

// The mouse and keys: a click selects the row under it (or clicks a column heading), a double
// click tells the parent, the movement keys move the selection, the wheel scrolls.
LRESULT ListViewInput(HWND window, ListViewData* d, UINT message, WPARAM wParam, LPARAM lParam) {
  Rows layout = RowsOf(window);
  // Only the button messages use this point; lParam holds no client position for the keys or the
  // wheel.
  POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  // current stays -1 when no row is focused. LVM_SETITEMSTATE can focus several rows, and then the
  // last of them counts, as it does when painting.
  int count, current = -1;
  std::size_t top;
  {
    // Held just for this copy, since the cases below send messages to this window and its parent.
    Lock lock(Mutex());
    count = static_cast<int>(d->items.size());
    top = d->top;
    for (std::size_t i = 0; i < d->items.size(); ++i)
      if (d->items[i].state & LVIS_FOCUSED) current = static_cast<int>(i);
  }
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      if (GetFocus() != window) SetFocus(window);
      if (layout.header && p.y < layout.Top()) {
        // Steps through the columns just as they are painted. With inside.left 2 and widths 60 and
        // 80, a click at x 70 lies in 62 to 141, which is column 1.
        int x = layout.inside.left, column = -1, i = 0;
        for (const auto& [heading, width] : ListViewColumnsOf(window)) {
          if (p.x >= x && p.x < x + width) column = i;
          x += width;
          ++i;
        }
        // A click right of the last heading tells the parent nothing. The column travels as the
        // subitem, with -1 for the item.
        if (column >= 0) NotifyView(window, LVN_COLUMNCLICK, -1, column, 0, 0, p);
        return 0;
      }
      int row = p.y < layout.Top() ? -1 : static_cast<int>(top) + (p.y - layout.Top()) / layout.line;
      // A click in the empty space below the rows chooses none, which clears the selection.
      if (row >= count) row = -1;
      ChooseRow(window, d, row);
      // Comes after ChooseRow, so the parent hears of the changed states first and finds the
      // clicked row already selected.
      NotifyView(window, message == WM_LBUTTONDBLCLK ? NM_DBLCLK : NM_CLICK, row, 0, 0, 0, p);
      return 0;
    }
    case WM_KEYDOWN: {
      int to = NavigateTo(static_cast<int>(wParam), current, count, layout.Page());
      // A negative answer must not reach ChooseRow, which would take it as a wish to clear the
      // selection.
      if (to >= 0) ChooseRow(window, d, to);
      return 0;
    }
    case WM_MOUSEWHEEL: {
      // A notch away from the person is +120 and gives -3 rows, towards the start of the list.
      int rows = -3 * (GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA);
      {
        Lock lock(Mutex());
        // The furthest top that still fills a page: 10 rows with a page of 4 stop at 6, and a list
        // shorter than its page stays at 0. The selection is left alone.
        int last = std::max(0, count - layout.Page());
        d->top = static_cast<std::size_t>(std::clamp(static_cast<int>(d->top) + rows, 0, last));
      }
      Invalidate(window, nullptr, true);
      return 0;
    }
    default: return 0;
  }
}

}  // namespace

// Painting, input, focus and the dialog-code question are answered here. The other messages go on
// to ListViewMessage, and those that can change the look then invalidate the window.
LRESULT ListViewProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto d = EnsureData<ListViewData>(window);
  if (!d) return 0;
  if (message == WM_PAINT) {
    std::vector<bool> selected;
    bool grid;
    std::size_t top;
    int focused = -1;
    {
      Lock lock(Mutex());
      for (const auto& it : d->items) {
        // The size before the push is the index of the row being looked at.
        if (it.state & LVIS_FOCUSED) focused = static_cast<int>(selected.size());
        selected.push_back((it.state & LVIS_SELECTED) != 0);
      }
      grid = (d->exStyle & LVS_EX_GRIDLINES) != 0;
      top = std::min(d->top, d->items.size());
    }
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    PaintListViewLook(window, dc, ListViewColumnsOf(window), ListViewRowsOf(window), selected, grid, top, focused);
    EndPaint(window, &ps);
    return 0;
  }
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_KEYDOWN:
    case WM_MOUSEWHEEL: return ListViewInput(window, d.get(), message, wParam, lParam);
    // Asks a dialog to leave the arrow keys and characters to the list; its keyboard handling
    // would otherwise use the arrows to move between controls.
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFOCUS:
    // The focus rectangle comes and goes with the focus, so either change needs a repaint.
    case WM_KILLFOCUS: Invalidate(window, nullptr, true); return 0;
    default: break;
  }
  if (message == LVM_SETCOLUMNWIDTH) {
    // Read as a signed 16-bit number because the two automatic widths are negative: a low word of
    // 0xFFFF has to come out as -1, LVSCW_AUTOSIZE.
    const int w = static_cast<SHORT>(LOWORD(static_cast<DWORD>(lParam)));
    if (w == LVSCW_AUTOSIZE || w == LVSCW_AUTOSIZE_USEHEADER) {
      // The width of the longest text as the list draws it. The texts are copied under the lock
      // and measured outside it: measuring asks the window for its font (WM_GETFONT), which can
      // pass through a subclass's procedure that takes locks of its own.
      std::vector<std::u16string> texts;
      {
        Lock lock(Mutex());
        if (wParam >= d->columns.size()) return FALSE;
        if (w == LVSCW_AUTOSIZE_USEHEADER) texts.push_back(d->columns[wParam].text);
        for (const auto& it : d->items)
          if (wParam < it.texts.size()) texts.push_back(it.texts[wParam]);
      }
      // A column without any texts gets the bare 12 of margins. With the heading included the
      // start can be 0, since TextWidth adds those 12 even to an empty heading.
      int widest = w == LVSCW_AUTOSIZE_USEHEADER ? 0 : 12;
      for (const auto& t : texts) widest = std::max(widest, TextWidth(window, t));
      // Goes on as an ordinary width for ColumnMessage to store: a longest text of 88 pixels
      // becomes a request for 100.
      lParam = MAKELPARAM(widest, 0);
    }
  }
  LRESULT r = ListViewMessage(window, d.get(), message, wParam, lParam);
  // Runs after ListViewMessage has released the lock. Messages that only read are not listed, so a
  // query causes no repaint.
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

// A negative index arrives as a huge WPARAM; read back as an int it is refused, and so is an index
// equal to the count. Callers subscript items directly once this holds.
bool ValidItem(const ListViewData& d, WPARAM i) {
  return static_cast<int>(i) >= 0 && static_cast<std::size_t>(i) < d.items.size();
}

// Columns: added, changed, read, removed and sized.
LRESULT ColumnMessage(HWND window, ListViewData* d, UINT message, WPARAM wParam, LPARAM lParam) {
  // Runs under the lock ListViewMessage took, as do ItemMessage and ItemStateMessage.
  switch (message) {
    case LVM_INSERTCOLUMNW:
    case LVM_SETCOLUMNW: {
      auto* c = reinterpret_cast<const LVCOLUMNW*>(lParam);
      if (!c) return -1;
      // An insert past the end appends: with 3 columns, index 9 becomes 3. For a change, the clamp
      // turns any bad index into the count, which the next line refuses.
      auto at = static_cast<std::size_t>(std::min<WPARAM>(wParam, d->columns.size()));
      if (message == LVM_SETCOLUMNW && at >= d->columns.size()) return FALSE;
      if (message == LVM_INSERTCOLUMNW) {
        d->columns.insert(d->columns.begin() + static_cast<std::ptrdiff_t>(at), LvColumn{});
        // Texts move along with their columns: A, B with a column inserted at 1 becomes A, empty,
        // B. A row that ends before that place needs nothing, as a missing text reads as empty.
        for (auto& it : d->items)
          if (it.texts.size() > at) it.texts.insert(it.texts.begin() + static_cast<std::ptrdiff_t>(at), u"");
      }
      LvColumn& col = d->columns[at];
      // Only the fields named in the mask are taken; the rest keep the default or their earlier
      // value.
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
      // The texts under the column go with it, so the later ones stay under their headings: A, B,
      // C without column 1 becomes A, C.
      for (auto& it : d->items)
        if (it.texts.size() > wParam) it.texts.erase(it.texts.begin() + static_cast<std::ptrdiff_t>(wParam));
      return TRUE;
    case LVM_SETCOLUMNWIDTH: {
      if (wParam >= d->columns.size()) return FALSE;
      LvColumn& col = d->columns[wParam];
      // A width sized to the contents was measured by ListViewProc before the lock was taken.
      col.width = static_cast<SHORT>(LOWORD(static_cast<DWORD>(lParam)));
      return TRUE;
    }
    case LVM_GETCOLUMNWIDTH: return wParam < d->columns.size() ? d->columns[wParam].width : 0;
    default: return DefWindowProcW(window, message, wParam, lParam);
  }
}

// Items and their texts: added, changed, read and removed.
LRESULT ItemMessage(HWND window, ListViewData* d, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case LVM_INSERTITEMW: {
      auto* item = reinterpret_cast<const LVITEMW*>(lParam);
      // Only a whole item can be inserted, not a subitem. Failure is -1 because 0 is a valid
      // index.
      if (!item || item->iSubItem != 0) return -1;
      // Out-of-range places are clamped, so with 5 items an iItem of 1000 appends at 5; the
      // returned index tells the caller where the row went.
      auto at = static_cast<std::size_t>(std::clamp<int>(item->iItem, 0, static_cast<int>(d->items.size())));
      LvItem it;
      // At least one text even before any column exists, because texts[0] is written next.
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
      // One message carries the index in wParam, the other in the record; the -1 stands in when
      // there is no record to read.
      int index = message == LVM_SETITEMTEXTW ? static_cast<int>(wParam) : (item ? item->iItem : -1);
      if (!item || !ValidItem(*d, static_cast<WPARAM>(index)) || item->iSubItem < 0) return FALSE;
      LvItem& it = d->items[static_cast<std::size_t>(index)];
      auto sub = static_cast<std::size_t>(item->iSubItem);
      // LVM_SETITEMTEXTW sets the text whatever the mask says, since its callers need fill in only
      // the subitem and the text.
      if (message == LVM_SETITEMTEXTW || (item->mask & LVIF_TEXT)) {
        // Grows a short row with empty texts: subitem 3 on a row of one text makes four.
        if (it.texts.size() <= sub) it.texts.resize(sub + 1);
        it.texts[sub] = Wide(item->pszText);
      }
      if (message == LVM_SETITEMW && (item->mask & LVIF_PARAM)) it.param = item->lParam;
      // Bits outside stateMask survive. A row both focused (1) and selected (2), given mask 2 and
      // state 0, ends as 1: focused only.
      if (message == LVM_SETITEMW && (item->mask & LVIF_STATE))
        it.state = (it.state & ~item->stateMask) | (item->state & item->stateMask);
      return TRUE;
    }
    case LVM_GETITEMTEXTW: {
      auto* item = reinterpret_cast<LVITEMW*>(lParam);
      if (!item || !ValidItem(*d, wParam)) return 0;
      const LvItem& it = d->items[wParam];
      // A negative subitem reads the item's own text, and one beyond the row's texts gives an
      // empty string.
      auto sub = static_cast<std::size_t>(std::max(item->iSubItem, 0));
      std::u16string t = sub < it.texts.size() ? it.texts[sub] : std::u16string();
      return item->pszText ? CopyOut(t, item->pszText, item->cchTextMax) : 0;
    }
    case LVM_GETITEMW: {
      auto* item = reinterpret_cast<LVITEMW*>(lParam);
      if (!item || !ValidItem(*d, static_cast<WPARAM>(item->iItem))) return FALSE;
      const LvItem& it = d->items[static_cast<std::size_t>(item->iItem)];
      auto sub = static_cast<std::size_t>(std::max(item->iSubItem, 0));
      if ((item->mask & LVIF_TEXT) && item->pszText)
        CopyOut(sub < it.texts.size() ? it.texts[sub] : std::u16string(), item->pszText, item->cchTextMax);
      if (item->mask & LVIF_PARAM) item->lParam = it.param;
      if (item->mask & LVIF_STATE) item->state = it.state & item->stateMask;
      return TRUE;
    }
    case LVM_GETITEMCOUNT: return static_cast<LRESULT>(d->items.size());
    case LVM_DELETEITEM:
      if (!ValidItem(*d, wParam)) return FALSE;
      d->items.erase(d->items.begin() + static_cast<std::ptrdiff_t>(wParam));
      return TRUE;
    case LVM_DELETEALLITEMS: d->items.clear(); return TRUE;
    default: return DefWindowProcW(window, message, wParam, lParam);
  }
}

// The items' states (selection and focus) and the searches over them.
LRESULT ItemStateMessage(HWND window, ListViewData* d, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case LVM_SETITEMSTATE: {
      auto* item = reinterpret_cast<const LVITEMW*>(lParam);
      if (!item) return FALSE;
      // An index of -1 addresses every row, so one message can select or clear the whole list.
      for (std::size_t i = 0; i < d->items.size(); ++i)
        if (static_cast<int>(wParam) == -1 || i == wParam)
          d->items[i].state = (d->items[i].state & ~item->stateMask) | (item->state & item->stateMask);
      return TRUE;
    }
    case LVM_GETITEMSTATE:
      return ValidItem(*d, wParam) ? static_cast<LRESULT>(d->items[wParam].state & static_cast<UINT>(lParam)) : 0;
    case LVM_GETSELECTEDCOUNT:
      return std::count_if(d->items.begin(), d->items.end(), [](const LvItem& i) { return i.state & LVIS_SELECTED; });
    case LVM_GETNEXTITEM: {
      UINT flags = LOWORD(static_cast<DWORD>(lParam));
      // The search begins after the given row, so -1 starts at the first and each answer can be
      // passed back in. With rows 1 and 4 selected, LVNI_SELECTED yields 1, then 4, then -1.
      int start = static_cast<int>(wParam) + 1;
      if (start < 0) return -1;
      // LVNI_FOCUSED and LVNI_SELECTED have the values of the matching LVIS_ bits, so the flags
      // are tested directly against the state. LVNI_ALL is 0 and takes the next row whatever its
      // state.
      for (auto i = static_cast<std::size_t>(start); i < d->items.size(); ++i)
        if (flags == LVNI_ALL || (d->items[i].state & flags)) return static_cast<LRESULT>(i);
      return -1;
    }
    default: return DefWindowProcW(window, message, wParam, lParam);
  }
}

LRESULT ListViewMessage(HWND window, ListViewData* d, UINT message, WPARAM wParam, LPARAM lParam) {
  // Held for the whole message, so that columns, items and texts change together; the three
  // handlers take no lock themselves.
  Lock lock(Mutex());
  switch (message) {
    case LVM_INSERTCOLUMNW:
    case LVM_SETCOLUMNW:
    case LVM_GETCOLUMNW:
    case LVM_DELETECOLUMN:
    case LVM_SETCOLUMNWIDTH:
    case LVM_GETCOLUMNWIDTH: return ColumnMessage(window, d, message, wParam, lParam);
    case LVM_INSERTITEMW:
    case LVM_SETITEMW:
    case LVM_SETITEMTEXTW:
    case LVM_GETITEMTEXTW:
    case LVM_GETITEMW:
    case LVM_GETITEMCOUNT:
    case LVM_DELETEITEM:
    case LVM_DELETEALLITEMS: return ItemMessage(window, d, message, wParam, lParam);
    case LVM_SETITEMSTATE:
    case LVM_GETITEMSTATE:
    case LVM_GETSELECTEDCOUNT:
    case LVM_GETNEXTITEM: return ItemStateMessage(window, d, message, wParam, lParam);
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
      DWORD old = d->exStyle;
      // A mask of 0 replaces all the styles; otherwise the bits outside it stay. Old 0x1 with mask
      // and value 0x20 gives 0x21.
      DWORD mask = wParam ? static_cast<DWORD>(wParam) : 0xFFFFFFFFu;
      d->exStyle = (d->exStyle & ~mask) | (static_cast<DWORD>(lParam) & mask);
      return old;
    }
    case LVM_GETEXTENDEDLISTVIEWSTYLE: return d->exStyle;
    case LVM_ENSUREVISIBLE: return TRUE;
    // The headings are no window of their own: PaintListViewLook draws them and ListViewInput
    // finds the clicked one, so there is no handle to give.
    case LVM_GETHEADER: return 0;
    case LVM_SETBKCOLOR:
    case LVM_SETTEXTCOLOR:
    case LVM_SETTEXTBKCOLOR: return TRUE;
    default: return DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace

// Returns copies, which the caller can use after the lock is gone. A window that is unknown or
// holds another kind of control gives an empty result.
std::vector<std::vector<std::u16string>> ListViewRowsOf(HWND window) {
  Lock lock(Mutex());
  Window* w = FindLocked(window);
  auto d = w ? std::dynamic_pointer_cast<ListViewData>(w->control) : nullptr;
  std::vector<std::vector<std::u16string>> out;
  if (!d) return out;
  for (const auto& it : d->items) {
    auto row = it.texts;
    // Short rows are padded with empty texts to the number of columns; longer ones keep their
    // extra texts.
    row.resize(std::max(row.size(), d->columns.size()));
    out.push_back(std::move(row));
  }
  return out;
}

// The headings and widths from left to right, copied in the same way. Painting and the search for
// a clicked heading both go by this order.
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
