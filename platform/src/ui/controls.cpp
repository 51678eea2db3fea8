// The standard and common controls: their state and the messages the programs send them.
#include <algorithm>
#include <cstring>

#include "../host/wide_text.h"
#include "ui_internal.h"

namespace kq::ui::detail {
namespace {

using kq::host::detail::Wide;

// Returns 0 when the window is unknown, which looks the same as a window with no style bits set.
// The procedures below then take their plain, not owner-drawn, path. Like the other small readers
// here it takes the lock itself; ListMessage calls it with the lock already held by its caller, so
// Mutex() has to allow the same thread to lock it again.
DWORD StyleOf(HWND w) {
  Lock lock(Mutex());
  Window* win = FindLocked(w);
  return win ? win->style : 0;
}

HWND ParentOf(HWND w) {
  Lock lock(Mutex());
  Window* win = FindLocked(w);
  return win ? win->parent : nullptr;
}

// Focus belongs to a thread's queue, not to the window, so the window's own thread is looked up
// first. An unknown window, or a thread without a queue, counts as not focused.
bool HasFocus(HWND w) {
  Lock lock(Mutex());
  Window* win = FindLocked(w);
  ThreadQueue* q = win ? QueueLocked(win->thread) : nullptr;
  return q && q->focus == w;
}

RECT ClientOf(HWND w) {
  RECT r{};
  GetClientRect(w, &r);
  return r;
}

// ---- Owner drawing ----------------------------------------------------------------------------

// List and combo boxes share the owner-draw bits.
constexpr DWORD kOwnerDrawBits = LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE;

// Asks the control's parent to draw an item (WM_DRAWITEM). A null dc: a device context of the
// control for this one call (drawing outside WM_PAINT, as a selection or focus change does).
void DrawItem(HWND control, UINT type, UINT item, UINT action, UINT state, HDC dc, const RECT& rc, ULONG_PTR data) {
  // A control without a parent has nobody to draw its items, so nothing is drawn and no device
  // context is taken.
  HWND parent = ParentOf(control);
  if (!parent) return;
  // own stays null when the caller passes a device context, so the release at the end gives back
  // only what was taken here. The dc of a WM_PAINT remains the caller's, to be ended by its
  // EndPaint.
  HDC own = dc ? nullptr : GetDC(control);
  DRAWITEMSTRUCT d{type, static_cast<UINT>(GetDlgCtrlID(control)), item, action, state, control, dc ? dc : own, rc,
                   data};
  // SendMessageW returns only after the parent has handled the message, so d can live on this
  // stack frame and own can be released right after. Callers must not hold the lock here, because
  // the parent's handler runs any code it likes, including calls back into this control.
  SendMessageW(parent, WM_DRAWITEM, d.CtlID, reinterpret_cast<LPARAM>(&d));
  if (own) ReleaseDC(control, own);
}

// Asks the parent for an item's height (WM_MEASUREITEM); the default is a line of the font the
// control will get (its own, else its parent's).
UINT MeasureItem(HWND control, UINT type, UINT item, ULONG_PTR data) {
  HWND parent = ParentOf(control);
  // The font decides the default height, and a control still being created usually has none yet,
  // which is why the parent's font is the second choice. If both are null, LineHeightOf gets a
  // null font.
  HFONT font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
  if (!font && parent) font = reinterpret_cast<HFONT>(SendMessageW(parent, WM_GETFONT, 0, 0));
  RECT client = ClientOf(control);
  MEASUREITEMSTRUCT m{type,
                      static_cast<UINT>(GetDlgCtrlID(control)),
                      item,
                      static_cast<UINT>(client.right - client.left),
                      static_cast<UINT>(LineHeightOf(font)),
                      data};
  // The parent may overwrite itemHeight in m. If it ignores the message, or there is no parent,
  // the line height filled in above is what comes back.
  if (parent) SendMessageW(parent, WM_MEASUREITEM, m.CtlID, reinterpret_cast<LPARAM>(&m));
  return m.itemHeight;
}

UINT DisabledState(HWND w) { return IsWindowEnabled(w) ? 0 : ODS_DISABLED; }

// A control repaints when a change shows; what does not change leaves it alone, so that a parent
// setting the same state while the control paints (its WM_CTLCOLOR* handler) cannot keep it busy.
LRESULT SetTextAndRepaint(HWND w, WPARAM wParam, LPARAM lParam) {
  // The text is compared before and after the default handling instead of with lParam, so the test
  // covers what was really stored. The result of DefWindowProcW is passed on whether or not a
  // repaint follows.
  std::u16string before = TextOf(w);
  LRESULT r = DefWindowProcW(w, WM_SETTEXT, wParam, lParam);
  if (TextOf(w) != before) Invalidate(w, nullptr, true);
  return r;
}

// ---- Buttons ----------------------------------------------------------------------------------

struct ButtonData : ControlData {
  // Holds 0 to 2 in normal use: unchecked, checked or indeterminate. BM_SETCHECK keeps only the
  // two low bits, so BST_PUSHED can be added in BM_GETSTATE without colliding with them.
  UINT check = BST_UNCHECKED;
  // Changed by BM_SETSTATE alone; a click through BM_CLICK does not touch it.
  bool pushed = false;
  // The handle is only stored and handed back, not destroyed here. BM_SETIMAGE returns the
  // previous one so that the program can free it.
  HANDLE image = nullptr;
};

bool IsRadio(DWORD style) {
  DWORD t = style & BS_TYPEMASK;
  return t == BS_RADIOBUTTON || t == BS_AUTORADIOBUTTON;
}

// An auto radio button that becomes checked clears the other auto radio buttons of its group.
void ClearGroup(HWND button) {
  // The group is found from the order of the parent's children: back from the button to the
  // nearest one with WS_GROUP, then on to the next one with it. With children A (WS_GROUP), B, C
  // and D (WS_GROUP), a click on B gives the range A to C, and D starts the next group.
  HWND parent = ParentOf(button);
  if (!parent) return;
  std::vector<HWND> siblings;
  {
    Lock lock(Mutex());
    Window* p = FindLocked(parent);
    if (!p) return;
    // The child list is copied so that the walk below does not depend on the parent's vector,
    // which may change once the lock is released. A sibling destroyed meanwhile is caught by the
    // FindLocked test in the loop.
    siblings = p->children;
  }
  auto it = std::find(siblings.begin(), siblings.end(), button);
  if (it == siblings.end()) return;
  // The backward walk tests the button itself first, so a button carrying WS_GROUP starts its own
  // group and the walk stops at once. Without any WS_GROUP before it, the group begins at the
  // first child.
  auto start = it;
  while (start != siblings.begin() && !(StyleOf(*start) & WS_GROUP)) --start;
  // Starts one past the button, so that its own WS_GROUP does not end the group it opens.
  auto end = it + 1;
  while (end != siblings.end() && !(StyleOf(*end) & WS_GROUP)) ++end;
  for (auto s = start; s != end; ++s) {
    if (*s == button) continue;
    Lock lock(Mutex());
    Window* w = FindLocked(*s);
    // Other kinds of control may stand inside the group, so both the class and the exact type are
    // checked. Plain BS_RADIOBUTTON buttons are left alone, as their state is up to the program.
    if (!w || !EqualNoCase(w->className, u"Button") || (w->style & BS_TYPEMASK) != BS_AUTORADIOBUTTON) continue;
    // The cast yields null for a button that has no state object yet; such a button has nothing to
    // clear.
    if (auto d = std::dynamic_pointer_cast<ButtonData>(w->control)) d->check = BST_UNCHECKED;
  }
}

// The state an owner-drawn button is drawn in: pushed, focused, disabled.
UINT OwnerButtonState(HWND button, const ButtonData& d) {
  // Only pushed needs the lock here. HasFocus and DisabledState look up the window themselves, so
  // they are called after it is released.
  bool pushed;
  {
    Lock lock(Mutex());
    pushed = d.pushed;
  }
  return (pushed ? ODS_SELECTED : 0) | (HasFocus(button) ? ODS_FOCUS : 0) | DisabledState(button);
}

}  // namespace

// Checks, push state and image are changed under the lock, but repainting, owner drawing and
// parent notifications happen after it is released, since the parent's handler may send messages
// straight back. Clicks from the mouse, the space bar and the program all meet in BM_CLICK.
LRESULT ButtonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto d = EnsureData<ButtonData>(window);
  if (!d) return 0;
  switch (message) {
    case BM_GETCHECK: {
      Lock lock(Mutex());
      return d->check;
    }
    case BM_SETCHECK: {
      bool changed;
      {
        Lock lock(Mutex());
        // The old value is compared before it is overwritten, and only a real change repaints. A
        // parent that sets the same check again from its colour handler therefore does not start
        // an endless round of painting.
        changed = d->check != (static_cast<UINT>(wParam) & 3);
        d->check = static_cast<UINT>(wParam) & 3;
      }
      // Checking an auto radio button from code leaves its neighbours alone, as on Windows.
      if (changed) Invalidate(window, nullptr, true);
      return 0;
    }
    case BM_GETSTATE: {
      Lock lock(Mutex());
      return static_cast<LRESULT>(d->check | (d->pushed ? BST_PUSHED : 0));
    }
    case BM_SETSTATE: {
      bool changed;
      {
        Lock lock(Mutex());
        changed = d->pushed != (wParam != 0);
        d->pushed = wParam != 0;
      }
      // An owner-drawn button is drawn at once through the parent with ODA_SELECT, so the pushed
      // look appears without waiting for WM_PAINT. Other types, and hidden owner-drawn ones, are
      // just invalidated.
      if (changed) {
        if ((StyleOf(window) & BS_TYPEMASK) == BS_OWNERDRAW && IsWindowVisible(window))
          DrawItem(window, ODT_BUTTON, 0, ODA_SELECT, OwnerButtonState(window, *d), nullptr, ClientOf(window), 0);
        else
          Invalidate(window, nullptr, true);
      }
      return 0;
    }
    case BM_SETSTYLE: {
      Lock lock(Mutex());
      // Only the low word, which holds the BS_ bits, is replaced; the WS_ bits in the high word
      // survive. For example 0x50010000 with BS_DEFPUSHBUTTON (1) becomes 0x50010001, so the
      // button stays a visible child with its tab stop.
      if (Window* w = FindLocked(window)) w->style = (w->style & ~0xFFFFu) | (static_cast<DWORD>(wParam) & 0xFFFF);
      return 0;
    }
    case BM_SETIMAGE: {
      HANDLE old;
      {
        Lock lock(Mutex());
        old = d->image;
        d->image = reinterpret_cast<HANDLE>(lParam);
      }
      Invalidate(window, nullptr, true);
      return reinterpret_cast<LRESULT>(old);
    }
    case BM_GETIMAGE: {
      Lock lock(Mutex());
      return reinterpret_cast<LRESULT>(d->image);
    }
    case BM_CLICK: {
      // Disabled buttons and group boxes swallow the click before any state changes, so the parent
      // hears nothing.
      if (!IsWindowEnabled(window)) return 0;
      DWORD style = StyleOf(window);
      DWORD type = style & BS_TYPEMASK;
      if (type == BS_GROUPBOX) return 0;
      {
        Lock lock(Mutex());
        // The auto types change their own check: a check box toggles, a three-state box goes 0, 1,
        // 2 and back to 0, a radio button is only ever set. The other types keep theirs, and the
        // parent sets it when it gets BN_CLICKED.
        if (type == BS_AUTOCHECKBOX)
          d->check = d->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
        else if (type == BS_AUTO3STATE)
          d->check = (d->check + 1) % 3;
        else if (type == BS_AUTORADIOBUTTON)
          d->check = BST_CHECKED;
      }
      // Runs after the button's own check is set and before the parent is told, so that a
      // BN_CLICKED handler that reads the group finds one auto radio button checked.
      if (type == BS_AUTORADIOBUTTON) ClearGroup(window);
      Invalidate(window, nullptr, true);
      NotifyParent(window, BN_CLICKED);
      return 0;
    }
    case WM_SETTEXT: return SetTextAndRepaint(window, wParam, lParam);
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(window, &ps);
      if ((StyleOf(window) & BS_TYPEMASK) == BS_OWNERDRAW) {
        DrawItem(window, ODT_BUTTON, 0, ODA_DRAWENTIRE, OwnerButtonState(window, *d), dc, ClientOf(window), 0);
      } else {
        UINT check;
        bool pushed;
        HANDLE image;
        {
          Lock lock(Mutex());
          check = d->check;
          pushed = d->pushed;
          image = d->image;
        }
        PaintButtonLook(window, dc, check, pushed, image);
      }
      EndPaint(window, &ps);
      return 0;
    }
    // Tells the dialog code how to treat the button: which one is the default push button, which
    // ones act as radio buttons, and that a group box is mere decoration that takes no input.
    case WM_GETDLGCODE: {
      DWORD type = StyleOf(window) & BS_TYPEMASK;
      if (type == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
      if (type == BS_PUSHBUTTON) return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
      if (IsRadio(StyleOf(window))) return DLGC_BUTTON | DLGC_RADIOBUTTON;
      if (type == BS_GROUPBOX) return DLGC_STATIC;
      return DLGC_BUTTON;
    }
    case WM_KEYDOWN:
      // Both the key and the mouse release are turned into BM_CLICK, so the test for a disabled
      // button and the automatic check changes are written once.
      if (wParam == VK_SPACE) SendMessageW(window, BM_CLICK, 0, 0);
      return 0;
    case WM_LBUTTONUP: SendMessageW(window, BM_CLICK, 0, 0); return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      if ((StyleOf(window) & BS_TYPEMASK) == BS_OWNERDRAW && IsWindowVisible(window))
        DrawItem(window, ODT_BUTTON, 0, ODA_FOCUS, OwnerButtonState(window, *d), nullptr, ClientOf(window), 0);
      else
        Invalidate(window, nullptr, true);
      // Focus notifications go only to parents that asked for them with BS_NOTIFY; BN_CLICKED is
      // sent without that style.
      if (StyleOf(window) & BS_NOTIFY) NotifyParent(window, message == WM_SETFOCUS ? BN_SETFOCUS : BN_KILLFOCUS);
      return 0;
    default: return DefWindowProcW(window, message, wParam, lParam);
  }
}

// ---- Edits ------------------------------------------------------------------------------------

namespace {

// Selection ends are offsets in UTF-16 units, and equal ends mean a caret without a selection. The
// text itself is kept in the window, not here, so offsets must be cut to its length before they
// are used on it.
struct EditData : ControlData {
  DWORD selStart = 0, selEnd = 0;
  // Applies to typed text only. Text set with WM_SETTEXT or EM_REPLACESEL may be longer.
  DWORD limit = 30000;
  bool modified = false;
  WCHAR passwordChar = 0;
};

}  // namespace

// Typing, deleting and EM_REPLACESEL all go through replaceSelection, which edits the window's
// text under the lock and tells the parent afterwards. WM_SETTEXT stores a whole new text on its
// own path, which also resets the selection and the modified flag.
LRESULT EditProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto d = EnsureData<EditData>(window);
  if (!d) return 0;
  // Puts insert in place of the selection and leaves the caret behind it; an empty insert deletes
  // the selection. byUser turns on the length limit. The parent gets EN_UPDATE and EN_CHANGE only
  // if something changed, and EN_MAXTEXT if the input was cut.
  auto replaceSelection = [&](std::u16string_view insert, bool byUser) {
    bool maxed = false, changed = false;
    {
      Lock lock(Mutex());
      Window* w = FindLocked(window);
      if (!w) return;
      std::u16string& t = w->text;
      // Orders the two ends and cuts them to the present length, so the replace below stays inside
      // the text even if the stored offsets are stale.
      DWORD a = std::min<DWORD>(std::min(d->selStart, d->selEnd), static_cast<DWORD>(t.size()));
      DWORD b = std::min<DWORD>(std::max(d->selStart, d->selEnd), static_cast<DWORD>(t.size()));
      std::u16string ins(insert);
      if (byUser) {
        // kept is what remains once the selection is gone. With 10 characters, 3 to 5 selected and
        // a limit of 12, kept is 8 and room 4, so an insert of 6 is cut to 4 and EN_MAXTEXT
        // follows. The test against kept matters because a program may have set a text over the
        // limit, and the unsigned difference would then wrap to a huge room.
        std::size_t kept = t.size() - (b - a);
        std::size_t room = d->limit > kept ? d->limit - kept : 0;
        if (ins.size() > room) {
          ins.resize(room);
          maxed = true;
        }
      }
      // Case is changed after the cut. The lower-case branch handles only A to Z, by adding 32, so
      // other letters pass through unchanged.
      if (w->style & ES_UPPERCASE) ins = Upper(ins);
      if (w->style & ES_LOWERCASE)
        for (auto& c : ins)
          if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
      // An empty insert with nothing selected, such as a backspace at the start or a key typed at
      // the limit, changes nothing. It must not set the modified flag or send EN_CHANGE.
      if (!ins.empty() || a != b) {
        t.replace(a, b - a, ins);
        d->selStart = d->selEnd = a + static_cast<DWORD>(ins.size());
        d->modified = true;
        changed = true;
      }
    }
    // Notifications are sent after the lock is released, because a parent commonly answers
    // EN_CHANGE by reading or setting this very text.
    if (changed) {
      Invalidate(window, nullptr, true);
      NotifyParent(window, EN_UPDATE);
      NotifyParent(window, EN_CHANGE);
    }
    if (maxed) NotifyParent(window, EN_MAXTEXT);
  };
  switch (message) {
    case WM_CREATE: {
      // Creation with a text selects nothing; the caret is at the end.
      Lock lock(Mutex());
      if (Window* w = FindLocked(window)) d->selStart = d->selEnd = static_cast<DWORD>(w->text.size());
      return 0;
    }
    case WM_SETTEXT: {
      bool same;
      {
        Lock lock(Mutex());
        Window* w = FindLocked(window);
        if (!w) return FALSE;
        std::u16string next = Wide(reinterpret_cast<LPCWSTR>(lParam));
        same = next == w->text;
        w->text = std::move(next);
        // The old offsets belong to the old text, so the caret returns to the start; a text set by
        // the program also counts as unmodified.
        d->selStart = d->selEnd = 0;
        d->modified = false;
      }
      // A text set by the program notifies the parent too (as on Windows).
      if (!same) Invalidate(window, nullptr, true);
      NotifyParent(window, EN_UPDATE);
      NotifyParent(window, EN_CHANGE);
      return TRUE;
    }
    case WM_CHAR: {
      DWORD style = StyleOf(window);
      if (style & ES_READONLY) return 0;
      auto c = static_cast<char16_t>(wParam);
      // Handled before the filters below, so backspace also works in an ES_NUMBER edit. With
      // nothing selected the start moves back by one, which makes a selection of the previous
      // unit: with the caret at 3 in "abc" it becomes 2 to 3 and "c" is deleted. At offset 0 it
      // stays empty and nothing happens.
      if (c == VK_BACK) {
        {
          Lock lock(Mutex());
          if (d->selStart == d->selEnd && d->selStart > 0) --d->selStart;
        }
        replaceSelection(u"", false);
        return 0;
      }
      // Enter makes a new line only in a multiline edit with ES_WANTRETURN; elsewhere it is
      // swallowed so that no stray carriage return gets into the text.
      if (c == u'\r') {
        if ((style & ES_MULTILINE) && (style & ES_WANTRETURN)) replaceSelection(u"\r\n", true);
        return 0;
      }
      // Drops the other control characters, which Ctrl combinations also produce, but lets a tab
      // through.
      if (c < 0x20 && c != u'\t') return 0;
      if ((style & ES_NUMBER) && (c < u'0' || c > u'9')) {
        MessageBeep(0);
        return 0;
      }
      replaceSelection(std::u16string_view(&c, 1), true);
      return 0;
    }
    case WM_CLEAR:
    case WM_CUT:
      if (!(StyleOf(window) & ES_READONLY)) replaceSelection(u"", false);
      return 0;
    case WM_PASTE: return 0;
    case EM_REPLACESEL: replaceSelection(Wide(reinterpret_cast<LPCWSTR>(lParam)), false); return 0;
    case EM_SETSEL: {
      Lock lock(Mutex());
      Window* w = FindLocked(window);
      if (!w) return 0;
      auto size = static_cast<DWORD>(w->text.size());
      auto start = static_cast<LONG>(wParam), end = static_cast<LONG>(lParam);
      // A start of -1 removes the selection and puts the caret at the end. An end below 0 stands
      // for the end of the text, so the usual pair 0 and -1 selects everything.
      if (start == -1) {
        d->selStart = d->selEnd = size;
        return 0;
      }
      d->selStart = std::min<DWORD>(static_cast<DWORD>(std::max(start, 0)), size);
      d->selEnd = end < 0 ? size : std::min<DWORD>(static_cast<DWORD>(end), size);
      // Keeps the start at or below the end, which EM_GETSEL relies on when it reports the two. A
      // request for 8 to 3 is stored as 3 to 8.
      if (d->selStart > d->selEnd) std::swap(d->selStart, d->selEnd);
      return 0;
    }
    case EM_GETSEL: {
      Lock lock(Mutex());
      // Either pointer may be null. The packed return value has only 16 bits for each end, so for
      // a text longer than 65535 only the pointers give the full offsets.
      if (wParam) *reinterpret_cast<DWORD*>(wParam) = d->selStart;
      if (lParam) *reinterpret_cast<DWORD*>(lParam) = d->selEnd;
      return static_cast<LRESULT>(MAKELONG(static_cast<WORD>(d->selStart), static_cast<WORD>(d->selEnd)));
    }
    case EM_LIMITTEXT: {
      Lock lock(Mutex());
      // Zero asks for the largest limit instead of forbidding input. Text already longer than a
      // new limit is not shortened; it only stops further typing.
      d->limit = wParam ? static_cast<DWORD>(wParam) : 0x7FFFFFFEu;
      return 0;
    }
    case EM_GETLIMITTEXT: {
      Lock lock(Mutex());
      return d->limit;
    }
    case EM_GETMODIFY: {
      Lock lock(Mutex());
      return d->modified ? TRUE : FALSE;
    }
    case EM_SETMODIFY: {
      Lock lock(Mutex());
      d->modified = wParam != 0;
      return 0;
    }
    case EM_SETREADONLY: {
      {
        Lock lock(Mutex());
        // The style bit itself is the read-only state. WM_CHAR, WM_CLEAR and WM_CUT read it anew
        // each time, so the change takes effect with the next message.
        if (Window* w = FindLocked(window)) {
          if (wParam)
            w->style |= ES_READONLY;
          else
            w->style &= ~ES_READONLY;
        }
      }
      Invalidate(window, nullptr, true);
      return TRUE;
    }
    case EM_SETPASSWORDCHAR: {
      {
        Lock lock(Mutex());
        d->passwordChar = static_cast<WCHAR>(wParam);
      }
      Invalidate(window, nullptr, true);
      return 0;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(window, &ps);
      WCHAR password;
      {
        Lock lock(Mutex());
        password = d->passwordChar;
      }
      PaintEditLook(window, dc, password);
      EndPaint(window, &ps);
      return 0;
    }
    case EM_GETLINECOUNT: {
      std::u16string t = TextOf(window);
      // Lines are counted by their line feeds, so an empty text has one line and "a\r\nb" has two.
      // Lines wrapped to the width of the edit are not counted.
      return 1 + std::count(t.begin(), t.end(), u'\n');
    }
    case EM_SCROLLCARET:
    case EM_CANUNDO: return 0;
    case WM_GETDLGCODE: {
      LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
      DWORD style = StyleOf(window);
      // Asks the dialog code to leave Enter to the edit; otherwise it would press the default
      // button and the edit would not get its new line. The condition matches the one in WM_CHAR.
      if ((style & ES_MULTILINE) && (style & ES_WANTRETURN)) code |= DLGC_WANTALLKEYS;
      return code;
    }
    case WM_SETFOCUS: NotifyParent(window, EN_SETFOCUS); return 0;
    case WM_KILLFOCUS: NotifyParent(window, EN_KILLFOCUS); return 0;
    default: return DefWindowProcW(window, message, wParam, lParam);
  }
}

// ---- Statics ----------------------------------------------------------------------------------

namespace {
struct StaticData : ControlData {
  HANDLE image = nullptr;
};
}  // namespace

LRESULT StaticProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto d = EnsureData<StaticData>(window);
  if (!d) return 0;
  switch (message) {
    case STM_SETIMAGE:
    case STM_SETICON: {
      Lock lock(Mutex());
      HANDLE old = d->image;
      // STM_SETICON carries its handle in wParam, STM_SETIMAGE in lParam. Both share one slot, and
      // the old handle goes back to the caller, who remains responsible for freeing it.
      d->image = reinterpret_cast<HANDLE>(message == STM_SETICON ? static_cast<LPARAM>(wParam) : lParam);
      if (d->image != old) Invalidate(window, nullptr, true);
      return reinterpret_cast<LRESULT>(old);
    }
    case STM_GETIMAGE:
    case STM_GETICON: {
      Lock lock(Mutex());
      return reinterpret_cast<LRESULT>(d->image);
    }
    case WM_SETTEXT: return SetTextAndRepaint(window, wParam, lParam);
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(window, &ps);
      if ((StyleOf(window) & SS_TYPEMASK) == SS_OWNERDRAW) {
        DrawItem(window, ODT_STATIC, 0, ODA_DRAWENTIRE, DisabledState(window), dc, ClientOf(window), 0);
      } else {
        HANDLE image;
        {
          Lock lock(Mutex());
          image = d->image;
        }
        PaintStaticLook(window, dc, image);
      }
      EndPaint(window, &ps);
      return 0;
    }
    case WM_LBUTTONUP:
      if (StyleOf(window) & SS_NOTIFY) NotifyParent(window, STN_CLICKED);
      return 0;
    case WM_GETDLGCODE: return DLGC_STATIC;
    // A static without SS_NOTIFY lets the mouse through to what lies under it. With SS_NOTIFY it
    // takes the mouse itself, and WM_LBUTTONUP can then report STN_CLICKED.
    case WM_NCHITTEST: return (StyleOf(window) & SS_NOTIFY) ? HTCLIENT : -1;  // HTTRANSPARENT
    default: return DefWindowProcW(window, message, wParam, lParam);
  }
}

// ---- List and combo boxes ---------------------------------------------------------------------

namespace {

// In a list with strings, text holds the string and data is a value the program attaches later. In
// an owner-drawn list without strings, text stays empty and data is the value given when the item
// was added.
struct ListItem {
  std::u16string text;
  LRESULT data = 0;
  // The flag set by LB_SETSEL for lists with several selected items. It is separate from
  // ListData::selection, and drawing and LB_GETSEL count an item as selected if either says so.
  bool selected = false;
  int height = 0;  // variable owner-drawn lists: the height the parent measured
};

// One state for list boxes and combo boxes, which is why the readers at the end of the file work
// on both. selection is the single current item or -1, and must be moved along whenever items are
// inserted or removed before it.
struct ListData : ControlData {
  std::vector<ListItem> items;
  int selection = -1;
  int top = 0;
  int itemHeight = 16;
  int fieldHeight = 16;  // a combo box's selection field
  bool dropped = false;
};

// A list that is not owner-drawn has strings regardless of the flag; an owner-drawn one has them
// only if it asks. The flag has a different bit in list boxes and combo boxes, hence combo.
bool HasStrings(DWORD style, bool combo) {
  DWORD hasStrings = combo ? CBS_HASSTRINGS : LBS_HASSTRINGS;
  return !(style & kOwnerDrawBits) || (style & hasStrings);
}

bool Variable(DWORD style) { return (style & LBS_OWNERDRAWVARIABLE) != 0; }

// Sorted lists compare their texts without regard to case.
int InsertAt(ListData& d, int index, ListItem item, bool sorted) {
  if (sorted) {
    std::u16string key = Upper(item.text);
    // upper_bound places an item after those with an equal text, so equal items keep the order
    // they were added in. Adding "banana" to "apple" and "Cherry" gives index 1, as both sides are
    // compared in upper case.
    auto it = std::upper_bound(d.items.begin(), d.items.end(), key,
                               [](const std::u16string& k, const ListItem& x) { return k < Upper(x.text); });
    index = static_cast<int>(it - d.items.begin());
  } else if (index < 0 || index > static_cast<int>(d.items.size())) {
    index = static_cast<int>(d.items.size());
  }
  d.items.insert(d.items.begin() + index, std::move(item));
  // Keeps the same item selected when something is inserted at or before it: with 2 selected, an
  // insert at 2 makes the selection 3. With no selection, -1 stays below every index and does not
  // move.
  if (d.selection >= index) ++d.selection;
  return index;
}

// Searches once round the list, beginning after the item after and wrapping at the end. With 5
// items and after 3 the order is 4, 0, 1, 2, 3, so the given item is tried last. An after of -1 or
// out of range begins at the top. If exact is false a matching beginning is enough, so an empty
// text finds the first item tried.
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
                    LPARAM lParam, bool& handled) {
  handled = true;
  DWORD style = StyleOf(window);
  bool strings = HasStrings(style, combo);
  bool sorted = (style & (combo ? CBS_SORT : LBS_SORT)) != 0;
  // For a list without strings lParam is the item's value itself and must not be read as a pointer
  // to text.
  auto itemFrom = [&](LPARAM lp) {
    ListItem it;
    if (strings)
      it.text = Wide(reinterpret_cast<LPCWSTR>(lp));
    else
      it.data = lp;
    return it;
  };
  const LRESULT err = -1;
  // Taken before any change, so it is the count the message found; remove therefore returns the
  // size of the vector afterwards instead.
  int n = static_cast<int>(d.items.size());
  auto valid = [&](WPARAM i) { return static_cast<int>(i) >= 0 && static_cast<int>(i) < n; };
  if (message == m.add) return InsertAt(d, -1, itemFrom(lParam), sorted && strings);
  // An insert at a given position goes exactly there, even in a list with the sort style; only add
  // looks for the sorted place.
  if (message == m.insert) return InsertAt(d, static_cast<int>(wParam), itemFrom(lParam), false);
  if (message == m.remove) {
    if (!valid(wParam)) return err;
    int i = static_cast<int>(wParam);
    d.items.erase(d.items.begin() + i);
    // Removing the selected item leaves nothing selected. Removing one before it shifts the
    // selection down by one so that it still names the same item.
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
    // An index out of range also clears the selection and returns an error. Clearing on purpose
    // with -1 gives CB_ERR from a combo box but 0 from a list box.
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
    // Without strings the item's value is copied to the caller instead of a text, and the result
    // is the size of that value in bytes.
    if (!strings) {
      std::memcpy(reinterpret_cast<void*>(lParam), &it.data, sizeof it.data);
      return sizeof it.data;
    }
    // The terminating null is copied too but not counted in the result. No buffer size is passed
    // in, so the caller must have asked for the length first and made room for one more character.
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
  // Reached only by list boxes with one height for all items: ListBoxProc answers the height
  // messages of variable lists itself, and ComboBoxProc answers those of all combo boxes.
  if (message == m.setHeight) {
    d.itemHeight = static_cast<int>(lParam);
    return 0;
  }
  if (message == m.getHeight) return d.itemHeight;
  handled = false;
  return 0;
}

// What drawing an item needs, copied out so that no lock is held while the parent draws.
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

// Draws one item of an owner-drawn list box outside WM_PAINT (a selection or focus change).
void DrawListItem(HWND window, const ListData& d, int index, UINT action) {
  // An index of -1 is normal here, since AfterListChange passes the previous selection even if
  // there was none. An item scrolled out of view is not among the visible ones, so it is not
  // drawn.
  if (index < 0 || !IsWindowVisible(window)) return;
  bool focus = HasFocus(window) && CaretOf(d) == index;
  for (const ItemView& v : VisibleItems(window, d)) {
    if (v.index != index) continue;
    UINT state = (v.selected ? ODS_SELECTED : 0) | (focus ? ODS_FOCUS : 0) | DisabledState(window);
    DrawItem(window, ODT_LISTBOX, static_cast<UINT>(index), action, state, nullptr, v.rect,
             static_cast<ULONG_PTR>(v.data));
  }
}

void PaintListBox(HWND window, ListData& d) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window, &ps);
  if (StyleOf(window) & kOwnerDrawBits) {
    // The value -2 means no focus. It has to differ from the indexes and from -1 as well, because
    // -1 stands for a focused but empty list and would draw the focus of item -1 below.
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
    // Texts, selection flags, top and height are copied in one go under the lock, so the painting
    // sees one consistent list even if another thread changes it meanwhile.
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

// The parent measures the items of an owner-drawn list or combo box when it is made: one height
// for all items (and for a combo box's selection field, item -1), or each item's as it is added.
void MeasureAtCreation(HWND window, ListData& d, bool combo) {
  DWORD style = StyleOf(window);
  if (!(style & kOwnerDrawBits)) return;
  UINT type = combo ? ODT_COMBOBOX : ODT_LISTBOX;
  if (combo) {
    UINT field = MeasureItem(window, type, static_cast<UINT>(-1), 0);
    Lock lock(Mutex());
    d.fieldHeight = static_cast<int>(field);
  }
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
  Lock lock(Mutex());
  // The parent ran without the lock during the measuring and may have removed items, so the index
  // is checked again before the height is stored.
  if (index < static_cast<LRESULT>(d.items.size()))
    d.items[static_cast<std::size_t>(index)].height = static_cast<int>(h);
}

// Copies the selected item's text into the window text. With no selection a drop-down list is
// emptied, since its text can only be an item's; the other kinds keep what the user typed.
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
  // The 3 on each side is the frame. A client of 100 by 22 with a button 17 wide gives left 3, top
  // 3, right 80, bottom 19. The max calls keep a very small control from giving a rectangle turned
  // inside out.
  return RECT{3, 3, std::max(3, c.right - 3 - button), std::max(3, c.bottom - 3)};
}

// A drop-down combo box is as tall as its selection field and frame (the height it was made
// with is its list's, shown only when dropped); a font sets the field of one that is not
// owner-drawn.
void FitComboHeight(HWND window, ListData& d, HFONT font) {
  DWORD style = StyleOf(window);
  // A simple combo box shows its list all the time, so its height is left as it was made.
  if ((style & 3) == CBS_SIMPLE) return;
  int field;
  {
    Lock lock(Mutex());
    // An owner-drawn box keeps the height its parent measured. Otherwise the field is a text line
    // plus 2, so a line of 16 gives a field of 18 and a window of 24 with 3 of frame above and
    // below, the same frame ComboField takes off.
    if (!(style & kOwnerDrawBits)) d.fieldHeight = LineHeightOf(font) + 2;
    field = d.fieldHeight;
  }
  RECT r = ClientOf(window);
  // Skips the resize when the height already fits, which avoids needless size messages when the
  // same font is set again.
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
      // An index that does not name an item is drawn as item -1 with data 0, which tells the
      // parent to draw an empty field.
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

// What a list message changed, redrawn: a new item of a variable list is measured; a selection
// that moved in an owner-drawn list box redraws the two items (ODA_SELECT); anything else that
// changed the items redraws the control.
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
    // Selecting the item that is already selected redraws nothing, so a parent repeating the call
    // while it paints causes no further painting.
    if (after == before) return;
    if (!combo && (StyleOf(window) & kOwnerDrawBits) && IsWindowVisible(window)) {
      // The old item is drawn first, now without its highlight, then the new one. Either may be -1
      // or out of view, and DrawListItem skips it.
      DrawListItem(window, d, before, ODA_SELECT);
      DrawListItem(window, d, after, ODA_SELECT);
      return;
    }
  } else if (message != m.remove && message != m.reset && message != m.setData && message != m.setHeight) {
    return;
  }
  Invalidate(window, nullptr, true);
}

}  // namespace

// Messages that need the window, the per-item flags or per-item heights are answered in the
// switch; the rest falls through to ListMessage under the lock, and then to AfterListChange or the
// default handling without it.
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
      // Counts the flags set with LB_SETSEL only; the single current selection is not included.
      return std::count_if(d->items.begin(), d->items.end(), [](const ListItem& x) { return x.selected; });
    }
    case LB_GETSELITEMS: {
      Lock lock(Mutex());
      int n = 0;
      auto* out = reinterpret_cast<int*>(lParam);
      // Writes at most wParam indexes, in rising order, so the caller's array must have room for
      // that many ints.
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
        // Only the item with the focus rectangle is redrawn. An empty list has none, so it is
        // repainted whole and PaintListBox draws the focus mark for item -1.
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
    // Taken under the same lock as the change, so that no other thread can move the selection
    // between the two and spoil the comparison in AfterListChange.
    before = d->selection;
    r = ListMessage(window, *d, kLb, false, message, wParam, lParam, handled);
  }
  if (!handled) return DefWindowProcW(window, message, wParam, lParam);
  AfterListChange(window, *d, false, message, lParam, r, before);
  return r;
}

// Works like ListBoxProc on the same kind of state, and in addition keeps the window's text in
// step with the selection and the window's height in step with its field.
LRESULT ComboBoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto d = EnsureData<ListData>(window);
  if (!d) return 0;
  switch (message) {
    case WM_CREATE:
      // The order matters: measuring sets the height of the selection field, and fitting then
      // sizes the window from it.
      MeasureAtCreation(window, *d, true);
      FitComboHeight(window, *d, nullptr);
      return 0;
    case WM_SETFONT: {
      // The default handling runs first with the same message; the box is then resized for the new
      // font.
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
        // One pointer picks the value both messages work on: the field for -1, the common height,
        // or the item's own. It stays null for a bad index in a variable list. It points into d,
        // so it is used only while the lock is held.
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
        // Typed text no longer stands for a list item, so the selection is dropped. Editing
        // happens at the end of the text only, as no caret position is kept for combo boxes.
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
  // The messages that can change which item is selected also change the shown text. This comes
  // before AfterListChange so that the repaint it asks for already finds the new text.
  if (message == CB_SETCURSEL || message == CB_SELECTSTRING || message == CB_RESETCONTENT ||
      message == CB_DELETESTRING) {
    Lock lock(Mutex());
    SyncComboText(window, *d);
  }
  AfterListChange(window, *d, true, message, lParam, r, before);
  return r;
}

// ---- Scroll bars --------------------------------------------------------------------------------

namespace {

// Starts with the range 0 to 100, position 0 and no page, the same values BarLocked gives a
// window's own bar on first use.
struct ScrollData : ControlData {
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_ALL, 0, 100, 0, 0, 0};
};

int ClampPos(const SCROLLINFO& s, int pos) {
  // The thumb covers a page, so the last position is the one where the page ends at nMax: with 0
  // to 99 and a page of 10 it is 90. Without a page it is nMax itself. A page larger than the
  // range would end below nMin, so the result is raised to nMin, which std::clamp also needs to
  // have valid bounds.
  int maxPos = s.nMax - (s.nPage ? static_cast<int>(s.nPage) - 1 : 0);
  if (maxPos < s.nMin) maxPos = s.nMin;
  return std::clamp(pos, s.nMin, maxPos);
}

void Apply(SCROLLINFO& s, const SCROLLINFO& in) {
  if (in.fMask & SIF_RANGE) {
    s.nMin = in.nMin;
    s.nMax = in.nMax;
  }
  if (in.fMask & SIF_PAGE) s.nPage = in.nPage;
  if (in.fMask & SIF_POS) s.nPos = in.nPos;
  if (in.fMask & SIF_TRACKPOS) s.nTrackPos = in.nTrackPos;
  // Clamped last, against the new range and page, so one call can widen the range and move into
  // the new part. It also runs when no position was given, so a shrunken range pulls the old
  // position in.
  s.nPos = ClampPos(s, s.nPos);
}

void Fill(const SCROLLINFO& s, SCROLLINFO* out) {
  // The caller's mask picks the fields to write; the others keep what the caller had in them. The
  // mask must therefore be set before the call.
  UINT mask = out->fMask;
  if (mask & SIF_RANGE) {
    out->nMin = s.nMin;
    out->nMax = s.nMax;
  }
  if (mask & SIF_PAGE) out->nPage = s.nPage;
  if (mask & SIF_POS) out->nPos = s.nPos;
  if (mask & SIF_TRACKPOS) out->nTrackPos = s.nTrackPos;
}

// The SCROLLINFO a bar of a window lives in, under the lock.
SCROLLINFO* BarLocked(HWND window, int bar) {
  Window* w = FindLocked(window);
  if (!w) return nullptr;
  if (bar == SB_CTL) {
    auto d = std::dynamic_pointer_cast<ScrollData>(w->control);
    return d ? &d->info : nullptr;
  }
  if (bar != SB_HORZ && bar != SB_VERT) return nullptr;
  SCROLLINFO& s = w->scroll[bar];
  // A cbSize of 0 marks a bar that has not been used yet; it gets its default values on first
  // access, whether that is a read or a write.
  if (s.cbSize == 0) s = SCROLLINFO{sizeof(SCROLLINFO), SIF_ALL, 0, 100, 0, 0, 0};
  return &s;
}

}  // namespace

namespace {
LRESULT ScrollBarMessage(HWND window, ScrollData* d, UINT message, WPARAM wParam, LPARAM lParam);
}  // namespace

LRESULT ScrollBarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto d = EnsureData<ScrollData>(window);
  if (!d) return 0;
  if (message == WM_PAINT) {
    SCROLLINFO info;
    {
      Lock lock(Mutex());
      info = d->info;
    }
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    PaintScrollLook(window, dc, info, (StyleOf(window) & SBS_VERT) != 0);
    EndPaint(window, &ps);
    return 0;
  }
  // The whole SCROLLINFO is compared around the message, so whatever changes it causes a repaint
  // without each case having to ask for one. PositionOf would not do here, as it leaves out the
  // page size.
  SCROLLINFO before, after;
  {
    Lock lock(Mutex());
    before = d->info;
  }
  LRESULT r = ScrollBarMessage(window, d.get(), message, wParam, lParam);
  {
    Lock lock(Mutex());
    after = d->info;
  }
  if (std::memcmp(&before, &after, sizeof before) != 0) Invalidate(window, nullptr, true);
  return r;
}

namespace {
LRESULT ScrollBarMessage(HWND window, ScrollData* d, UINT message, WPARAM wParam, LPARAM lParam) {
  Lock lock(Mutex());
  SCROLLINFO& s = d->info;
  switch (message) {
    case SBM_SETPOS: {
      int old = s.nPos;
      s.nPos = ClampPos(s, static_cast<int>(wParam));
      return old;
    }
    case SBM_GETPOS: return s.nPos;
    case SBM_SETRANGE:
      s.nMin = static_cast<int>(wParam);
      s.nMax = static_cast<int>(lParam);
      s.nPos = ClampPos(s, s.nPos);
      return s.nPos;
    case SBM_GETRANGE:
      if (wParam) *reinterpret_cast<int*>(wParam) = s.nMin;
      if (lParam) *reinterpret_cast<int*>(lParam) = s.nMax;
      return 0;
    case SBM_SETSCROLLINFO:
      if (lParam) Apply(s, *reinterpret_cast<const SCROLLINFO*>(lParam));
      return s.nPos;
    case SBM_GETSCROLLINFO:
      if (lParam) Fill(s, reinterpret_cast<SCROLLINFO*>(lParam));
      return TRUE;
    default: return DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace

// ---- Progress bars ------------------------------------------------------------------------------

namespace {
struct ProgressData : ControlData {
  // The range may run backwards, so code using low and high must not assume an order.
  int low = 0, high = 100, pos = 0, step = 10;
};
LRESULT ProgressMessage(HWND window, ProgressData* d, UINT message, WPARAM wParam, LPARAM lParam);
}  // namespace

LRESULT ProgressProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto d = EnsureData<ProgressData>(window);
  if (!d) return 0;
  if (message == WM_PAINT) {
    int low, high, pos;
    {
      Lock lock(Mutex());
      low = d->low, high = d->high, pos = d->pos;
    }
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    PaintProgressLook(window, dc, low, high, pos);
    EndPaint(window, &ps);
    return 0;
  }
  // Position and range are compared before and after the message, which covers all that
  // PaintProgressLook is given. A new step alone therefore does not repaint.
  int before[3] = {}, after[3] = {};
  PositionOf(window, &before[0], &before[1], &before[2]);
  LRESULT r = ProgressMessage(window, d.get(), message, wParam, lParam);
  PositionOf(window, &after[0], &after[1], &after[2]);
  if (!std::equal(before, before + 3, after)) Invalidate(window, nullptr, true);
  return r;
}

namespace {
LRESULT ProgressMessage(HWND window, ProgressData* d, UINT message, WPARAM wParam, LPARAM lParam) {
  Lock lock(Mutex());
  // std::clamp needs its lower bound first, so the ends are sorted for ranges that run backwards.
  auto clamp = [&](int v) { return std::clamp(v, std::min(d->low, d->high), std::max(d->low, d->high)); };
  switch (message) {
    case PBM_SETRANGE: {
      LRESULT old = MAKELONG(static_cast<WORD>(d->low), static_cast<WORD>(d->high));
      // The short form packs two unsigned 16-bit ends into lParam, low end first. Wider or
      // negative ranges need PBM_SETRANGE32, though the old range it returns is cut to 16 bits
      // each.
      d->low = LOWORD(static_cast<DWORD>(lParam));
      d->high = HIWORD(static_cast<DWORD>(lParam));
      d->pos = clamp(d->pos);
      return old;
    }
    case PBM_SETRANGE32: {
      LRESULT old = MAKELONG(static_cast<WORD>(d->low), static_cast<WORD>(d->high));
      d->low = static_cast<int>(wParam);
      d->high = static_cast<int>(lParam);
      d->pos = clamp(d->pos);
      return old;
    }
    case PBM_GETRANGE: {
      if (lParam) *reinterpret_cast<PBRANGE*>(lParam) = PBRANGE{d->low, d->high};
      return wParam ? d->low : d->high;
    }
    case PBM_SETPOS: {
      int old = d->pos;
      d->pos = clamp(static_cast<int>(wParam));
      return old;
    }
    case PBM_DELTAPOS: {
      int old = d->pos;
      d->pos = clamp(d->pos + static_cast<int>(wParam));
      return old;
    }
    case PBM_SETSTEP: {
      int old = d->step;
      d->step = static_cast<int>(wParam);
      return old;
    }
    case PBM_STEPIT: {
      int old = d->pos;
      d->pos += d->step;
      // The part beyond the top is carried over to the bottom: in 0 to 100, position 95 with step
      // 10 gives 105 and so 5. The clamp afterwards catches a step larger than the range, and a
      // negative step that falls below the low end.
      if (d->pos > d->high) d->pos = d->low + (d->pos - d->high);  // wraps, as on Windows
      d->pos = clamp(d->pos);
      return old;
    }
    case PBM_GETPOS: return d->pos;
    case PBM_SETBARCOLOR:
    case PBM_SETBKCOLOR: return static_cast<LRESULT>(CLR_INVALID);
    case PBM_SETMARQUEE: return TRUE;
    default: return DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace

// ---- Trackbars ----------------------------------------------------------------------------------

namespace {
struct TrackbarData : ControlData {
  int min = 0, max = 100, pos = 0, page = 20, line = 1, freq = 1;
  std::vector<int> tics;
  // Slot 0 is the buddy set with a nonzero wParam, slot 1 the other. The handles are only
  // remembered; nothing here moves those windows.
  HWND buddy[2]{};
};
LRESULT TrackbarMessage(HWND window, TrackbarData* d, UINT message, WPARAM wParam, LPARAM lParam);
}  // namespace

LRESULT TrackbarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto d = EnsureData<TrackbarData>(window);
  if (!d) return 0;
  if (message == WM_PAINT) {
    int low, high, pos, freq;
    {
      Lock lock(Mutex());
      low = d->min, high = d->max, pos = d->pos, freq = d->freq;
    }
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    PaintTrackbarLook(window, dc, low, high, pos, freq);
    EndPaint(window, &ps);
    return 0;
  }
  int before[3] = {}, after[3] = {};
  PositionOf(window, &before[0], &before[1], &before[2]);
  LRESULT r = TrackbarMessage(window, d.get(), message, wParam, lParam);
  PositionOf(window, &after[0], &after[1], &after[2]);
  // The tick spacing and the focus are not part of what PositionOf returns, so the messages that
  // change them are named here to get their repaint.
  if (!std::equal(before, before + 3, after) || message == TBM_SETTICFREQ || message == WM_SETFOCUS ||
      message == WM_KILLFOCUS)
    Invalidate(window, nullptr, true);
  return r;
}

namespace {
LRESULT TrackbarMessage(HWND window, TrackbarData* d, UINT message, WPARAM wParam, LPARAM lParam) {
  Lock lock(Mutex());
  // The upper bound is raised to min if needed. A program that sets the two ends one at a time can
  // pass through min 200 with max still 100; the position is then held at 200 until the new max
  // arrives, and std::clamp keeps valid bounds.
  auto clamp = [&](int v) { return std::clamp(v, d->min, std::max(d->min, d->max)); };
  switch (message) {
    case TBM_GETPOS: return d->pos;
    case TBM_GETRANGEMIN: return d->min;
    case TBM_GETRANGEMAX: return d->max;
    case TBM_SETPOS: d->pos = clamp(static_cast<int>(lParam)); return 0;
    case TBM_SETRANGE:
      // The packed ends are read as signed 16-bit values, so a range such as -10 to 10 comes
      // through correctly.
      d->min = static_cast<SHORT>(LOWORD(static_cast<DWORD>(lParam)));
      d->max = static_cast<SHORT>(HIWORD(static_cast<DWORD>(lParam)));
      d->pos = clamp(d->pos);
      return 0;
    case TBM_SETRANGEMIN:
      d->min = static_cast<int>(lParam);
      d->pos = clamp(d->pos);
      return 0;
    case TBM_SETRANGEMAX:
      d->max = static_cast<int>(lParam);
      d->pos = clamp(d->pos);
      return 0;
    case TBM_SETTIC: d->tics.push_back(static_cast<int>(lParam)); return TRUE;
    case TBM_GETTIC: return static_cast<std::size_t>(wParam) < d->tics.size() ? d->tics[wParam] : -1;
    case TBM_CLEARTICS: d->tics.clear(); return 0;
    case TBM_SETTICFREQ: d->freq = static_cast<int>(wParam); return 0;
    case TBM_SETPAGESIZE: {
      int old = d->page;
      d->page = static_cast<int>(lParam);
      return old;
    }
    case TBM_GETPAGESIZE: return d->page;
    case TBM_SETLINESIZE: {
      int old = d->line;
      d->line = static_cast<int>(lParam);
      return old;
    }
    case TBM_GETLINESIZE: return d->line;
    case TBM_SETBUDDY: {
      HWND& slot = d->buddy[wParam ? 0 : 1];
      HWND old = slot;
      slot = reinterpret_cast<HWND>(lParam);
      return reinterpret_cast<LRESULT>(old);
    }
    case TBM_GETBUDDY: return reinterpret_cast<LRESULT>(d->buddy[wParam ? 0 : 1]);
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    default: return DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace

// ---- Up-down controls ---------------------------------------------------------------------------

namespace {
struct UpDownData : ControlData {
  int low = 100, high = 0, pos = 0;  // Windows' default range runs backwards
  HWND buddy = nullptr;
};
}  // namespace

// WM_PAINT is answered before the lock is taken, so painting runs without it; the other messages
// are handled under it. The range may run in either direction, and the position is held between
// its two ends.
LRESULT UpDownProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto d = EnsureData<UpDownData>(window);
  if (!d) return 0;
  if (message == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    PaintUpDownLook(window, dc);
    EndPaint(window, &ps);
    return 0;
  }
  Lock lock(Mutex());
  auto clamp = [&](int v) { return std::clamp(v, std::min(d->low, d->high), std::max(d->low, d->high)); };
  switch (message) {
    case UDM_SETRANGE:
      // The low word carries the upper end and the high word the lower one, the reverse of
      // PBM_SETRANGE. UDM_GETRANGE packs them the same way, while UDM_SETRANGE32 takes the lower
      // end first, in wParam.
      d->high = static_cast<SHORT>(LOWORD(static_cast<DWORD>(lParam)));
      d->low = static_cast<SHORT>(HIWORD(static_cast<DWORD>(lParam)));
      d->pos = clamp(d->pos);
      return 0;
    case UDM_SETRANGE32:
      d->low = static_cast<int>(wParam);
      d->high = static_cast<int>(lParam);
      d->pos = clamp(d->pos);
      return 0;
    case UDM_GETRANGE: return static_cast<LRESULT>(MAKELONG(static_cast<WORD>(d->high), static_cast<WORD>(d->low)));
    case UDM_GETRANGE32:
      if (wParam) *reinterpret_cast<int*>(wParam) = d->low;
      if (lParam) *reinterpret_cast<int*>(lParam) = d->high;
      return 0;
    case UDM_SETPOS:
    case UDM_SETPOS32: {
      int old = d->pos;
      d->pos = clamp(
          static_cast<int>(message == UDM_SETPOS ? static_cast<SHORT>(LOWORD(static_cast<DWORD>(lParam))) : lParam));
      return old;
    }
    case UDM_GETPOS:
    case UDM_GETPOS32: return d->pos;
    case UDM_SETBUDDY: {
      HWND old = d->buddy;
      d->buddy = reinterpret_cast<HWND>(wParam);
      return reinterpret_cast<LRESULT>(old);
    }
    case UDM_GETBUDDY: return reinterpret_cast<LRESULT>(d->buddy);
    default: return DefWindowProcW(window, message, wParam, lParam);
  }
}

// ---- Tab controls (the property sheet's row of tabs) --------------------------------------------

namespace {
// No list of tabs is kept, only the number of the chosen one, which is why the selection is stored
// without a range check.
struct TabData : ControlData {
  int selection = 0;
};
}  // namespace

LRESULT TabProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  constexpr UINT kGetCurSel = 0x130B, kSetCurSel = 0x130C;
  auto d = EnsureData<TabData>(window);
  if (!d) return 0;
  if (message == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    PaintPanelLook(window, dc);
    EndPaint(window, &ps);
    return 0;
  }
  Lock lock(Mutex());
  switch (message) {
    case kGetCurSel: return d->selection;
    case kSetCurSel: {
      int old = d->selection;
      d->selection = static_cast<int>(wParam);
      return old;
    }
    default: return DefWindowProcW(window, message, wParam, lParam);
  }
}

// ---- Direct reads --------------------------------------------------------------------------------

UINT ButtonCheckOf(HWND button) {
  Lock lock(Mutex());
  Window* w = FindLocked(button);
  // The cast doubles as a type check: an unknown window, or one that is not a button, is reported
  // as unchecked.
  auto d = w ? std::dynamic_pointer_cast<ButtonData>(w->control) : nullptr;
  return d ? d->check : BST_UNCHECKED;
}

// Returns copies, so the caller can go through them without the lock. An owner-drawn list without
// strings gives one empty text per item, which keeps the indexes in line with ItemDataOf.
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

LRESULT ItemDataOf(HWND list, int index) {
  Lock lock(Mutex());
  Window* w = FindLocked(list);
  auto d = w ? std::dynamic_pointer_cast<ListData>(w->control) : nullptr;
  // The -1 returned for a missing item cannot be told apart from an item whose stored value is -1.
  if (!d || index < 0 || index >= static_cast<int>(d->items.size())) return -1;
  return d->items[static_cast<std::size_t>(index)].data;
}

// Finds the kind of control from its state object. On failure it returns false and leaves the
// outputs untouched; on success each output pointer may be null. The lower end can be the larger
// one for up-down controls and progress bars, as it is reported the way it is stored.
bool PositionOf(HWND control, int* pos, int* minPos, int* maxPos) {
  Lock lock(Mutex());
  Window* w = FindLocked(control);
  if (!w) return false;
  int p = 0, lo = 0, hi = 0;
  if (auto t = std::dynamic_pointer_cast<TrackbarData>(w->control)) {
    p = t->pos, lo = t->min, hi = t->max;
  } else if (auto g = std::dynamic_pointer_cast<ProgressData>(w->control)) {
    p = g->pos, lo = g->low, hi = g->high;
  } else if (auto u = std::dynamic_pointer_cast<UpDownData>(w->control)) {
    p = u->pos, lo = u->low, hi = u->high;
  } else if (auto s = std::dynamic_pointer_cast<ScrollData>(w->control)) {
    p = s->info.nPos, lo = s->info.nMin, hi = s->info.nMax;
  } else {
    return false;
  }
  if (pos) *pos = p;
  if (minPos) *minPos = lo;
  if (maxPos) *maxPos = hi;
  return true;
}

HANDLE ImageOf(HWND control) {
  Lock lock(Mutex());
  Window* w = FindLocked(control);
  if (!w) return nullptr;
  if (auto s = std::dynamic_pointer_cast<StaticData>(w->control)) return s->image;
  if (auto b = std::dynamic_pointer_cast<ButtonData>(w->control)) return b->image;
  return nullptr;
}

}  // namespace kq::ui::detail

using namespace kq::ui::detail;

// ---- A window's own scroll bars -----------------------------------------------------------------

int SetScrollInfo(HWND window, int bar, const SCROLLINFO* info, BOOL) {
  // A scroll bar control is reached by message, so that ScrollBarProc notices the change and
  // repaints. A window's own bars are changed directly under the lock. The result is the position
  // after clamping, which may differ from the one asked for.
  if (!info) return 0;
  if (bar == SB_CTL)
    return static_cast<int>(SendMessageW(window, SBM_SETSCROLLINFO, TRUE, reinterpret_cast<LPARAM>(info)));
  Lock lock(Mutex());
  SCROLLINFO* s = BarLocked(window, bar);
  if (!s) return 0;
  Apply(*s, *info);
  return s->nPos;
}

BOOL GetScrollInfo(HWND window, int bar, SCROLLINFO* info) {
  if (!info) return FALSE;
  if (bar == SB_CTL) {
    // The reply to the message is not used, so the window has to be checked first to report
    // failure for a bad handle.
    if (!IsWindow(window)) return FALSE;
    SendMessageW(window, SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(info));
    return TRUE;
  }
  Lock lock(Mutex());
  SCROLLINFO* s = BarLocked(window, bar);
  if (!s) return FALSE;
  Fill(*s, info);
  return TRUE;
}

int SetScrollPos(HWND window, int bar, int pos, BOOL redraw) {
  SCROLLINFO old{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, 0, 0};
  // The old position is read before it is overwritten, since SetScrollInfo returns the new one. If
  // the read fails, old keeps its 0 and that is returned.
  GetScrollInfo(window, bar, &old);
  SCROLLINFO s{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, pos, 0};
  SetScrollInfo(window, bar, &s, redraw);
  return old.nPos;
}

int GetScrollPos(HWND window, int bar) {
  SCROLLINFO s{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, 0, 0};
  return GetScrollInfo(window, bar, &s) ? s.nPos : 0;
}

BOOL SetScrollRange(HWND window, int bar, int minPos, int maxPos, BOOL redraw) {
  // Only the range is in the mask, so page and position are kept, though the position is pulled
  // into the new range by Apply.
  SCROLLINFO s{sizeof(SCROLLINFO), SIF_RANGE, minPos, maxPos, 0, 0, 0};
  SetScrollInfo(window, bar, &s, redraw);
  return TRUE;
}

BOOL GetScrollRange(HWND window, int bar, int* minPos, int* maxPos) {
  SCROLLINFO s{sizeof(SCROLLINFO), SIF_RANGE, 0, 0, 0, 0, 0};
  // On failure the caller's variables are left as they were; either pointer may be null.
  if (!GetScrollInfo(window, bar, &s)) return FALSE;
  if (minPos) *minPos = s.nMin;
  if (maxPos) *maxPos = s.nMax;
  return TRUE;
}

BOOL ShowScrollBar(HWND window, int bar, BOOL show) {
  Lock lock(Mutex());
  Window* w = FindOrFail(window);
  if (!w) return FALSE;
  // The bars of a window are shown by style bits alone. Any other value of bar gives no bits, so
  // the style stays the same and the call still succeeds for a known window.
  DWORD bits = bar == SB_HORZ   ? WS_HSCROLL
               : bar == SB_VERT ? WS_VSCROLL
               : bar == SB_BOTH ? (WS_HSCROLL | WS_VSCROLL)
                                : 0;
  if (show)
    w->style |= bits;
  else
    w->style &= ~bits;
  return TRUE;
}

BOOL EnableScrollBar(HWND window, UINT, UINT) { return IsWindow(window); }
BOOL ScrollWindow(HWND window, int, int, const RECT*, const RECT*) { return IsWindow(window); }

void InitCommonControls() {}
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init) {
  // Succeeds on a non-null structure of the expected size; which classes it asks for makes no
  // difference.
  return init && init->dwSize == sizeof(INITCOMMONCONTROLSEX) ? TRUE : FALSE;
}
