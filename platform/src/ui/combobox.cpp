// Combo boxes: simple, drop-down and drop-down list.
#include <algorithm>

#include "../host/wide_text.h"
#include "list.h"
#include "looks.h"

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

}  // namespace

LRESULT ComboBoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto d = EnsureData<ListData>(window);
  if (!d) return 0;
  switch (message) {
    case WM_CREATE:
      MeasureAtCreation(window, *d, true);
      FitComboHeight(window, *d, nullptr);
      return 0;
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
    case CB_SHOWDROPDOWN: {
      Lock lock(Mutex());
      d->dropped = wParam != 0;
      return TRUE;
    }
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
    case WM_CHAR: {
      if ((StyleOf(window) & 3) == CBS_DROPDOWNLIST) return 0;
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
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFOCUS:
      Invalidate(window, nullptr, true);
      NotifyParent(window, CBN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      Invalidate(window, nullptr, true);
      NotifyParent(window, CBN_KILLFOCUS);
      return 0;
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
