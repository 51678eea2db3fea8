// Combo boxes: simple, drop-down and drop-down list.
#include <algorithm>

#include "list.h"
#include "looks.h"
#include "wide_text.h"

namespace kq::ui::detail {
namespace {

using kq::host::detail::Wide;

RECT PaintComboFrame(HWND w, HDC dc, bool list) {
  RECT r{};
  GetClientRect(w, &r);
  ParentColours(w, dc, WM_CTLCOLORLISTBOX, r, GetSysColor(COLOR_WINDOW));
  RECT inside = Sunken(dc, r);
  int button = GetSystemMetrics(SM_CXVSCROLL);
  RECT arrow{std::max(inside.left, inside.right - button), inside.top, inside.right, inside.bottom};
  Solid(dc, arrow, GetSysColor(COLOR_BTNFACE));
  RECT face = Raised(dc, arrow);
  Triangle(dc, face, Arrow::Down, GetSysColor(IsWindowEnabled(w) ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
  RECT field{inside.left + 1, inside.top + 1, arrow.left - 1, inside.bottom - 1};
  if (!list && GetFocus() == w) {
    Solid(dc, field, GetSysColor(COLOR_HIGHLIGHT));
    SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
  }
  return field;
}

void PaintComboText(HWND w, HDC dc, RECT field, const std::u16string& text) {
  UseFont(w, dc);
  RECT t{field.left + 1, field.top, field.right, field.bottom};
  Text(w, dc, text, t, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
}

void SyncComboText(HWND window, const ListData& d) {
  Lock lock(Mutex());
  Window* w = FindLocked(window);
  if (!w) return;
  if (d.selection >= 0 && d.selection < static_cast<int>(d.items.size()))
    w->text = d.items[static_cast<std::size_t>(d.selection)].text;
  else if ((w->style & 3) == CBS_DROPDOWNLIST)
    w->text.clear();
}

// The selection field of a combo box: inside the frame, left of the drop-down button.
RECT ComboField(HWND window) {
  RECT c = ClientOf(window);
  int button = GetSystemMetrics(SM_CXVSCROLL);
  return RECT{3, 3, std::max(3, c.right - 3 - button), std::max(3, c.bottom - 3)};
}

// A drop-down combo box is as tall as its selection field and frame (the height it was made
// with is its list's, shown only when dropped); a font sets the field of one that is not
// owner-drawn.
void FitComboHeight(HWND window, ListData& d, HFONT font) {
  DWORD style = StyleOf(window);
  if ((style & 3) == CBS_SIMPLE) return;
  int field;
  {
    Lock lock(Mutex());
    if (!(style & kOwnerDrawBits)) d.fieldHeight = LineHeightOf(font) + 2;
    field = d.fieldHeight;
  }
  RECT r = ClientOf(window);
  if (r.bottom != field + 6)
    SetWindowPos(window, nullptr, 0, 0, r.right, field + 6, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void PaintComboBox(HWND window, ListData& d) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window, &ps);
  DWORD style = StyleOf(window);
  RECT field =
      (style & 3) == CBS_SIMPLE ? ComboField(window) : PaintComboFrame(window, dc, (style & kOwnerDrawBits) != 0);
  if (!(style & kOwnerDrawBits)) {
    PaintComboText(window, dc, field, TextOf(window));
  } else {
    int sel;
    LRESULT data = 0;
    {
      Lock lock(Mutex());
      sel = d.selection >= 0 && d.selection < static_cast<int>(d.items.size()) ? d.selection : -1;
      if (sel >= 0) data = d.items[static_cast<std::size_t>(sel)].data;
    }
    // A drop-down list with the focus shows its selection highlighted.
    UINT state = ODS_COMBOBOXEDIT | DisabledState(window);
    if (HasFocus(window) && (style & 3) == CBS_DROPDOWNLIST) state |= ODS_SELECTED | ODS_FOCUS;
    DrawItem(window, ODT_COMBOBOX, static_cast<UINT>(sel), ODA_DRAWENTIRE, state, dc, field,
             static_cast<ULONG_PTR>(data));
  }
  EndPaint(window, &ps);
}

enum class Close { Commit, Cancel, Keep };

bool IsDropDown(HWND window) { return (StyleOf(window) & 3) != CBS_SIMPLE; }

// The person chose an item of the combo box (the selection field's, or the drop-down's): the
// selection and its text change and the parent hears CBN_SELCHANGE.
void ChooseInCombo(HWND window, ListData& d, int index) {
  if (index < 0) return;
  int before;
  HWND popup;
  {
    Lock lock(Mutex());
    before = d.selection;
    d.hot = index;
    popup = d.popup;
  }
  if (popup) {
    ChooseItem(popup, d, index);  // it scrolls the drop-down and tells the parent
    return;
  }
  if (before == index) return;
  SendMessageW(window, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  NotifyParent(window, CBN_SELCHANGE);
}

// Opens the drop-down: a pop-up list window under the combo box (above its owner, with the
// pointer's capture so that a click elsewhere closes it); the focus stays on the combo box.
void Open(HWND window, const std::shared_ptr<ListData>& d) {
  {
    Lock lock(Mutex());
    if (d->dropped) return;
  }
  NotifyParent(window, CBN_DROPDOWN);
  RECT r{};
  GetWindowRect(window, &r);
  int count, height, dropHeight;
  {
    Lock lock(Mutex());
    count = static_cast<int>(d->items.size());
    height = std::max(d->itemHeight, 1);
    dropHeight = d->dropHeight;
  }
  // As many rows as the height the combo box was made with holds (every item when they fit), or
  // eight when that height is not known.
  int rows = dropHeight > 0 ? std::clamp((dropHeight - 2) / height, 1, std::max(count, 1)) : std::clamp(count, 1, 8);
  // More items than rows: the list gets its scroll bar (as a drop-down does whose combo box asks
  // for one, which the dialogs' combo boxes do).
  DWORD style = WS_POPUP | WS_BORDER | (StyleOf(window) & kOwnerDrawBits) | (count > rows ? WS_VSCROLL : 0);
  HWND popup =
      CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, u"ComboLBox", u"", style, r.left, r.bottom, r.right - r.left,
                      rows * height + 2, GetAncestor(window, GA_ROOT), nullptr, nullptr, nullptr);
  if (!popup) return;
  {
    Lock lock(Mutex());
    // The drop-down is a list box over the combo box's own items.
    if (Window* w = FindLocked(popup)) w->control = d;
    d->popup = popup;
    d->combo = window;
    d->dropped = true;
    d->selectionAtDrop = d->hot = d->selection;
    d->top = std::clamp(d->selection - rows + 1, 0, std::max(0, count - rows));
  }
  ShowWindow(popup, SW_SHOWNA);
  SetCapture(popup);
  Invalidate(window, nullptr, true);
}

// Closes the drop-down: Commit takes its highlighted item (Enter, a click on it), Cancel goes
// back to the selection it opened on (Escape, a click elsewhere), Keep leaves the selection as
// the keys made it (the focus left).
void CloseUp(HWND window, ListData& d, Close how) {
  HWND popup;
  int hot, before;
  {
    Lock lock(Mutex());
    if (!d.dropped) return;
    popup = d.popup;
    hot = d.hot;
    before = d.selectionAtDrop;
  }
  if (how == Close::Commit && hot >= 0) ChooseInCombo(window, d, hot);
  {
    Lock lock(Mutex());
    d.dropped = false;
    d.popup = nullptr;
  }
  if (GetCapture() == popup) ReleaseCapture();
  if (popup) DestroyWindow(popup);
  if (how == Close::Cancel) {
    int now;
    {
      Lock lock(Mutex());
      now = d.selection;
    }
    if (now != before) {
      SendMessageW(window, CB_SETCURSEL, static_cast<WPARAM>(before), 0);
      NotifyParent(window, CBN_SELCHANGE);
    }
  }
  NotifyParent(window, how == Close::Commit ? CBN_SELENDOK : CBN_SELENDCANCEL);
  NotifyParent(window, CBN_CLOSEUP);
  Invalidate(window, nullptr, true);
}

// The combo box's own mouse and keys: a click opens or closes the drop-down, Alt+Down, Alt+Up and
// F4 too; Enter and Escape close it; the movement keys and type-ahead choose items, open or not.
LRESULT ComboInput(HWND window, const std::shared_ptr<ListData>& d, UINT message, WPARAM wParam, LPARAM lParam) {
  bool dropped;
  {
    Lock lock(Mutex());
    dropped = d->dropped;
  }
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (GetFocus() != window) SetFocus(window);
      if (!IsDropDown(window)) return 0;
      if (dropped)
        CloseUp(window, *d, Close::Keep);
      else
        Open(window, d);
      return 0;
    case WM_SYSKEYDOWN:
      if ((wParam == VK_DOWN || wParam == VK_UP) && IsDropDown(window)) {
        if (dropped)
          CloseUp(window, *d, Close::Commit);
        else
          Open(window, d);
        return 0;
      }
      return DefWindowProcW(window, message, wParam, lParam);
    case WM_KEYDOWN: {
      if (wParam == VK_F4 && IsDropDown(window)) {
        if (dropped)
          CloseUp(window, *d, Close::Commit);
        else
          Open(window, d);
        return 0;
      }
      if (dropped && (wParam == VK_RETURN || wParam == VK_ESCAPE)) {
        CloseUp(window, *d, wParam == VK_RETURN ? Close::Commit : Close::Cancel);
        return 0;
      }
      int current, count, page = 8;
      HWND popup;
      {
        Lock lock(Mutex());
        current = dropped ? d->hot : d->selection;
        count = static_cast<int>(d->items.size());
        popup = d->popup;
      }
      if (popup) page = ListPageOf(popup, *d);
      int to = NavigateTo(static_cast<int>(wParam), current, count, page);
      if (to >= 0) ChooseInCombo(window, *d, to);
      return 0;
    }
    case WM_CHAR:
      if ((StyleOf(window) & 3) == CBS_DROPDOWNLIST && wParam >= u' ')
        ChooseInCombo(window, *d, TypeAheadTo(*d, static_cast<char16_t>(wParam), GetMessageTime()));
      return 0;
    default: return 0;
  }
}

}  // namespace

// The drop-down list of a combo box: a list box over the combo box's items, under the combo box.
// The pointer highlights the item under it; a click on an item takes it, a press elsewhere
// closes the list unchanged.
LRESULT ComboListProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto d = DataOf<ListData>(window);
  HWND combo = nullptr;
  if (d) {
    Lock lock(Mutex());
    if (d->popup == window) combo = d->combo;
  }
  if (!combo) return ListBoxProc(window, message, wParam, lParam);
  POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  RECT client = ClientOf(window);
  const DropBar bar = DropBarOf(window, *d);
  // The scroll bar: an arrow steps an item, the track a page, the thumb drags the list.
  auto scrollTo = [&](int top) {
    SendMessageW(window, LB_SETTOPINDEX, static_cast<WPARAM>(std::clamp(top, 0, bar.count - bar.page)), 0);
  };
  auto dragTo = [&](int y, int grab) {
    const int track = bar.down.top - bar.up.bottom, length = bar.thumb.bottom - bar.thumb.top;
    if (track > length)
      scrollTo(((y - grab - bar.up.bottom) * (bar.count - bar.page) + (track - length) / 2) / (track - length));
  };
  int grab;
  {
    Lock lock(Mutex());
    grab = d->thumbGrab;
  }
  if (grab >= 0 && (message == WM_MOUSEMOVE || message == WM_LBUTTONUP)) {
    dragTo(p.y, grab);
    if (message == WM_LBUTTONUP) {
      Lock lock(Mutex());
      d->thumbGrab = -1;
    }
    return 0;
  }
  if (bar.shown && PtInRect(&bar.bar, p)) {
    if (message == WM_LBUTTONDOWN || message == WM_LBUTTONDBLCLK) {
      if (PtInRect(&bar.up, p)) {
        scrollTo(bar.top - 1);
      } else if (PtInRect(&bar.down, p)) {
        scrollTo(bar.top + 1);
      } else if (p.y < bar.thumb.top) {
        scrollTo(bar.top - bar.page);
      } else if (p.y >= bar.thumb.bottom) {
        scrollTo(bar.top + bar.page);
      } else {
        Lock lock(Mutex());
        d->thumbGrab = p.y - bar.thumb.top;
      }
    }
    if (message == WM_MOUSEMOVE || message == WM_LBUTTONDOWN || message == WM_LBUTTONDBLCLK || message == WM_LBUTTONUP)
      return 0;
  }
  switch (message) {
    case WM_MOUSEMOVE: {
      int i = ListItemAt(window, *d, p);
      bool changed;
      {
        Lock lock(Mutex());
        changed = i >= 0 && i != d->hot;
        if (changed) d->hot = i;
      }
      if (changed) Invalidate(window, nullptr, true);
      return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (!PtInRect(&client, p)) {
        // Outside the list: over the combo box itself the press is the combo box's (it closes).
        POINT screen = p;
        ClientToScreen(window, &screen);
        RECT box{};
        GetWindowRect(combo, &box);
        CloseUp(combo, *d, PtInRect(&box, screen) ? Close::Keep : Close::Cancel);
      }
      return 0;
    case WM_LBUTTONUP: {
      int i = PtInRect(&client, p) ? ListItemAt(window, *d, p) : -1;
      if (i >= 0) {
        {
          Lock lock(Mutex());
          d->hot = i;
        }
        CloseUp(combo, *d, Close::Commit);
      }
      return 0;
    }
    case WM_CAPTURECHANGED:
      // Losing the capture to another window closes the list.
      if (reinterpret_cast<HWND>(lParam) != window) CloseUp(combo, *d, Close::Keep);
      return 0;
    case WM_MOUSEACTIVATE: return MA_NOACTIVATE;
    default: return ListBoxProc(window, message, wParam, lParam);
  }
}

namespace {}  // namespace

LRESULT ComboBoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto d = EnsureData<ListData>(window);
  if (!d) return 0;
  switch (message) {
    case WM_CREATE: {
      MeasureAtCreation(window, *d, true);
      const RECT made = ClientOf(window);
      {
        Lock lock(Mutex());
        d->dropHeight = made.bottom - made.top;
      }
      FitComboHeight(window, *d, nullptr);
      return 0;
    }
    case WM_SETFONT: {
      DefWindowProcW(window, message, wParam, lParam);
      FitComboHeight(window, *d, reinterpret_cast<HFONT>(wParam));
      return 0;
    }
    case WM_PAINT: PaintComboBox(window, *d); return 0;
    case CB_SETITEMHEIGHT:
    case CB_GETITEMHEIGHT: {
      // Item -1 is the selection field; a variable list keeps a height per item.
      int i = static_cast<int>(wParam);
      bool variable = Variable(StyleOf(window));
      {
        Lock lock(Mutex());
        int* h = nullptr;
        if (i == -1)
          h = &d->fieldHeight;
        else if (!variable)
          h = &d->itemHeight;
        else if (i >= 0 && i < static_cast<int>(d->items.size()))
          h = &d->items[static_cast<std::size_t>(i)].height;
        if (!h) return CB_ERR;
        if (message == CB_GETITEMHEIGHT) return *h;
        *h = static_cast<int>(LOWORD(static_cast<DWORD>(lParam)));
      }
      Invalidate(window, nullptr, true);
      return 0;
    }
    case CB_SHOWDROPDOWN:
      if (wParam)
        Open(window, d);
      else
        CloseUp(window, *d, Close::Keep);
      return TRUE;
    case CB_GETDROPPEDSTATE: {
      Lock lock(Mutex());
      return d->dropped ? TRUE : FALSE;
    }
    case CB_LIMITTEXT:
    case CB_SETEDITSEL:
    case CB_SETDROPPEDWIDTH: return TRUE;
    case CB_GETEDITSEL: return 0;
    case WM_SETTEXT: {
      std::u16string before = TextOf(window);
      LRESULT r = DefWindowProcW(window, message, wParam, lParam);
      if (TextOf(window) != before) Invalidate(window, nullptr, true);
      // In a drop-down list the text is always the selection's: a text that names an item selects it.
      if ((StyleOf(window) & 3) == CBS_DROPDOWNLIST) {
        Lock lock(Mutex());
        int i = FindItem(*d, -1, Wide(reinterpret_cast<LPCWSTR>(lParam)), true);
        if (i < 0) return CB_ERR;
        d->selection = i;
      }
      return r;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: return ComboInput(window, d, message, wParam, lParam);
    case WM_CHAR: {
      if ((StyleOf(window) & 3) == CBS_DROPDOWNLIST) return ComboInput(window, d, message, wParam, lParam);
      auto c = static_cast<char16_t>(wParam);
      {
        Lock lock(Mutex());
        Window* w = FindLocked(window);
        if (!w) return 0;
        if (c == VK_BACK) {
          if (!w->text.empty()) w->text.pop_back();
        } else if (c >= 0x20) {
          w->text.push_back(c);
        } else {
          return 0;
        }
        d->selection = -1;
      }
      NotifyParent(window, CBN_EDITUPDATE);
      NotifyParent(window, CBN_EDITCHANGE);
      return 0;
    }
    case WM_GETDLGCODE: {
      // While the list is down, Enter and Escape are the combo box's.
      bool dropped;
      {
        Lock lock(Mutex());
        dropped = d->dropped;
      }
      return DLGC_WANTARROWS | DLGC_WANTCHARS | (dropped ? DLGC_WANTMESSAGE : 0);
    }
    case WM_SETFOCUS:
      Invalidate(window, nullptr, true);
      NotifyParent(window, CBN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      CloseUp(window, *d, Close::Keep);
      Invalidate(window, nullptr, true);
      NotifyParent(window, CBN_KILLFOCUS);
      return 0;
    case WM_DESTROY: CloseUp(window, *d, Close::Keep); return 0;
    default: break;
  }
  bool handled;
  LRESULT r;
  int before;
  {
    Lock lock(Mutex());
    before = d->selection;
    r = ListMessage(window, *d, kCb, true, message, wParam, lParam, handled);
  }
  if (!handled) return DefWindowProcW(window, message, wParam, lParam);
  if (message == CB_SETCURSEL || message == CB_SELECTSTRING || message == CB_RESETCONTENT ||
      message == CB_DELETESTRING) {
    Lock lock(Mutex());
    SyncComboText(window, *d);
  }
  AfterListChange(window, *d, true, message, lParam, r, before);
  return r;
}

}  // namespace kq::ui::detail
