// What list boxes and combo boxes share: their items, and the list messages that both take (as
// LB_* and as CB_*).
#pragma once

#include <string>
#include <vector>

#include "control.h"

namespace kq::ui::detail {

struct ListItem {
  std::u16string text;
  LRESULT data = 0;
  bool selected = false;
  int height = 0;  // variable owner-drawn lists: the height the parent measured
};

// Type-ahead: characters typed within a second of each other search the items' beginnings; the
// same character typed again steps to the next item that starts with it.
struct TypeAhead {
  std::u16string typed;
  DWORD last = 0;
};

struct ListData : ControlData {
  std::vector<ListItem> items;
  int selection = -1;
  int top = 0;
  int itemHeight = 16;
  int fieldHeight = 16;  // a combo box's selection field
  int dropHeight = 0;    // a drop-down combo box's height as made: its dropped list's (0: not known)
  bool dropped = false;
  TypeAhead typeAhead;
  // A combo box's drop-down: the list window and the selection it opened on (Escape goes back).
  HWND popup = nullptr;
  HWND combo = nullptr;
  int selectionAtDrop = -1;
  int hot = -1;           // the drop-down's highlighted item (under the pointer, or reached by the keys)
  int thumbGrab = -1;     // the drop-down's thumb held: where in the thumb it was pressed (-1: not held)
  bool tracking = false;  // a list box's button held: the selection follows the pointer
};

bool HasStrings(DWORD style, bool combo);
bool Variable(DWORD style);
// Sorted lists compare their texts without regard to case.
int InsertAt(ListData& d, int index, ListItem item, bool sorted);
int FindItem(const ListData& d, int after, const std::u16string& text, bool exact);

// The messages shared by both: listMsg true for LB_*, false for CB_*.
struct ListMessages {
  UINT add, insert, remove, reset, count, getSel, setSel, getText, getTextLen, find, findExact, selectString, getData,
      setData, setHeight, getHeight;
};
constexpr ListMessages kLb{LB_ADDSTRING,   LB_INSERTSTRING, LB_DELETESTRING,    LB_RESETCONTENT,
                           LB_GETCOUNT,    LB_GETCURSEL,    LB_SETCURSEL,       LB_GETTEXT,
                           LB_GETTEXTLEN,  LB_FINDSTRING,   LB_FINDSTRINGEXACT, LB_SELECTSTRING,
                           LB_GETITEMDATA, LB_SETITEMDATA,  LB_SETITEMHEIGHT,   LB_GETITEMHEIGHT};
constexpr ListMessages kCb{CB_ADDSTRING,    CB_INSERTSTRING, CB_DELETESTRING,    CB_RESETCONTENT,
                           CB_GETCOUNT,     CB_GETCURSEL,    CB_SETCURSEL,       CB_GETLBTEXT,
                           CB_GETLBTEXTLEN, CB_FINDSTRING,   CB_FINDSTRINGEXACT, CB_SELECTSTRING,
                           CB_GETITEMDATA,  CB_SETITEMDATA,  CB_SETITEMHEIGHT,   CB_GETITEMHEIGHT};

// Handles a list message; handled=false when it is not one.
LRESULT ListMessage(HWND window, ListData& d, const ListMessages& m, bool combo, UINT message, WPARAM wParam,
                    LPARAM lParam, bool& handled);

// The parent measures the items of an owner-drawn list or combo box when it is made: one height
// for all items (and for a combo box's selection field, item -1), or each item's as it is added.
void MeasureAtCreation(HWND window, ListData& d, bool combo);
void MeasureAdded(HWND window, ListData& d, bool combo, LRESULT index, LPARAM data);

// What a list message changed, redrawn: a new item of a variable list is measured; a selection
// that moved in an owner-drawn list box redraws the two items (ODA_SELECT); anything else that
// changed the items redraws the control.
void AfterListChange(HWND window, ListData& d, bool combo, UINT message, LPARAM lParam, LRESULT result, int before);

// The item a typed character leads to (-1: none), at the message's time.
int TypeAheadTo(ListData& d, char16_t c, DWORD time);

// A combo box's drop-down that holds more items than it shows has a scroll bar along its right
// side: its parts in the list's client coordinates (empty when it has none).
struct DropBar {
  RECT bar{}, up{}, down{}, thumb{};
  int page = 1, count = 0, top = 0;
  bool shown = false;
};
DropBar DropBarOf(HWND window, const ListData& d);
void PaintDropBar(HWND window, HDC dc, const DropBar& b);

// The person chose an item of a list box (or of a combo box's drop-down list): it becomes the
// selection, comes into view, and the owner hears of it (LBN_SELCHANGE, CBN_SELCHANGE).
void ChooseItem(HWND window, ListData& d, int index);

LRESULT ListBoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The item under a point of a list box's client area (-1: none), and how many items it shows.
int ListItemAt(HWND window, const ListData& d, POINT p);
int ListPageOf(HWND window, const ListData& d);

// Draws one item of an owner-drawn list box outside WM_PAINT (a selection or focus change).
void DrawListItem(HWND window, const ListData& d, int index, UINT action);

}  // namespace kq::ui::detail
