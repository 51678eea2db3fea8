// The dialog manager's keyboard: Tab and Shift+Tab over the tab stops, the arrows within a group,
// Enter for the default (or focused) push button, Escape for Cancel, mnemonics (Alt+letter, or the
// letter alone where the focused control takes no characters), and the default push button's
// look following the focus.
#include <algorithm>
#include <functional>
#include <vector>

#include "ui_internal.h"

namespace kq::ui::detail {
namespace {

// The shown controls of a dialog in their order, the controls of child dialogs (a sheet's page,
// a panel) in their place.
std::vector<HWND> ControlsOf(HWND dialog, bool enabledOnly) {
  std::vector<HWND> out;
  Lock lock(Mutex());
  std::function<void(HWND)> walk = [&](HWND h) {
    Window* w = FindLocked(h);
    if (!w) return;
    for (HWND c : w->children) {
      Window* cw = FindLocked(c);
      if (!cw || !(cw->style & WS_VISIBLE) || (enabledOnly && (cw->style & WS_DISABLED))) continue;
      if (cw->dialog && (cw->style & DS_CONTROL))
        walk(c);
      else
        out.push_back(c);
    }
  };
  walk(dialog);
  return out;
}

DWORD StyleNow(HWND window) { return static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)); }

bool IsButtonClass(HWND window) {
  WCHAR name[16] = {};
  GetClassNameW(window, name, 16);
  return EqualNoCase(name, u"Button");
}

// The character a text names with '&' (upper case), or 0; "&&" is a plain '&'.
char16_t MnemonicOf(const std::u16string& text) {
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != u'&') continue;
    if (text[i + 1] == u'&') {
      ++i;
      continue;
    }
    return Upper(std::u16string_view(&text[i + 1], 1))[0];
  }
  return 0;
}

// Moves the focus as the dialog manager does: an edit's text is selected, and a radio button of a
// group with a checked one gives way to the checked one.
void FocusControl(HWND control, bool fromTab) {
  if (fromTab && (SendMessageW(control, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON) &&
      SendMessageW(control, BM_GETCHECK, 0, 0) != BST_CHECKED) {
    HWND parent = GetParent(control);
    for (HWND h = GetNextDlgGroupItem(parent, control, FALSE); h && h != control;
         h = GetNextDlgGroupItem(parent, h, FALSE))
      if (IsWindowVisible(h) && IsWindowEnabled(h) && SendMessageW(h, BM_GETCHECK, 0, 0) == BST_CHECKED) {
        control = h;
        break;
      }
  }
  SetFocus(control);
  if (SendMessageW(control, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) SendMessageW(control, EM_SETSEL, 0, -1);
}

// Alt+letter, or the letter where the focus takes no characters: the next control (after the
// focus, round) whose text names the letter. A label gives the focus to the control after it.
bool Mnemonic(HWND dialog, HWND focus, char16_t c) {
  char16_t key = Upper(std::u16string_view(&c, 1))[0];
  if (!key || key == u' ') return false;
  auto controls = ControlsOf(dialog, false);
  auto at = std::find(controls.begin(), controls.end(), focus);
  std::size_t n = controls.size();
  std::size_t start = at == controls.end() ? 0 : static_cast<std::size_t>(at - controls.begin()) + 1;
  for (std::size_t k = 0; k < n; ++k) {
    std::size_t i = (start + k) % n;
    HWND h = controls[i];
    if (!IsWindowEnabled(h)) continue;
    LRESULT code = SendMessageW(h, WM_GETDLGCODE, 0, 0);
    bool label = (code & DLGC_STATIC) != 0;
    if (!label && !(code & DLGC_BUTTON)) continue;
    if (label && !IsButtonClass(h) && (StyleNow(h) & SS_NOPREFIX)) continue;
    if (MnemonicOf(TextOf(h)) != key) continue;
    if (label) {
      // A label (or a group box) names the next control that takes the focus.
      for (std::size_t j = i + 1; j < n; ++j)
        if (IsWindowEnabled(controls[j]) && (StyleNow(controls[j]) & WS_TABSTOP)) {
          FocusControl(controls[j], false);
          return true;
        }
      return true;
    }
    SetFocus(h);
    SendMessageW(h, BM_CLICK, 0, 0);
    return true;
  }
  return false;
}

// The arrows move within the focus's group (radio buttons are checked as the focus reaches them).
bool GroupArrow(HWND focus, bool previous) {
  HWND parent = GetParent(focus);
  if (!parent) return false;
  HWND next = focus;
  for (int guard = 0; guard < 1000; ++guard) {
    next = GetNextDlgGroupItem(parent, next, previous ? TRUE : FALSE);
    if (!next || next == focus) return true;
    // A label within the group (a radio button's description) is passed over: it takes no focus.
    if (IsWindowVisible(next) && IsWindowEnabled(next) && !(SendMessageW(next, WM_GETDLGCODE, 0, 0) & DLGC_STATIC))
      break;
  }
  SetFocus(next);
  LRESULT code = SendMessageW(next, WM_GETDLGCODE, 0, 0);
  if (code & DLGC_RADIOBUTTON) SendMessageW(next, BM_CLICK, 0, 0);
  if (code & DLGC_HASSETSEL) SendMessageW(next, EM_SETSEL, 0, -1);
  return true;
}

bool DialogKey(HWND dialog, MSG* msg) {
  LRESULT code = SendMessageW(msg->hwnd, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg));
  bool wants = (code & (DLGC_WANTALLKEYS | DLGC_WANTMESSAGE)) != 0;
  switch (static_cast<int>(msg->wParam)) {
    case VK_RETURN: {
      if (wants) return false;
      int id;
      if (msg->hwnd != dialog && IsPushButton(msg->hwnd))
        id = GetDlgCtrlID(msg->hwnd);
      else
        id = LOWORD(static_cast<DWORD>(SendMessageW(dialog, DM_GETDEFID, 0, 0)));
      HWND b = GetDlgItem(dialog, id);
      if (b && (!IsWindowEnabled(b) || !IsWindowVisible(b))) return true;
      SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED), reinterpret_cast<LPARAM>(b));
      return true;
    }
    case VK_ESCAPE: {
      if (wants) return false;
      HWND c = GetDlgItem(dialog, IDCANCEL);
      if (c && !IsWindowEnabled(c)) return true;
      SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(c));
      return true;
    }
    case VK_TAB: {
      // Ctrl+Tab turns a property sheet's pages.
      if ((GetKeyState(VK_CONTROL) & 0x8000) && IsSheet(dialog)) {
        SheetStep(dialog, !(GetKeyState(VK_SHIFT) & 0x8000));
        return true;
      }
      if (code & DLGC_WANTTAB) return false;
      HWND next = GetNextDlgTabItem(dialog, msg->hwnd, (GetKeyState(VK_SHIFT) & 0x8000) != 0);
      if (next) FocusControl(next, true);
      return true;
    }
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
      if (code & (DLGC_WANTARROWS | DLGC_WANTMESSAGE)) return false;
      if (msg->hwnd == dialog) return false;
      return GroupArrow(msg->hwnd, msg->wParam == VK_LEFT || msg->wParam == VK_UP);
    default: return false;
  }
}

}  // namespace

void FocusMoved(HWND focus) {
  HWND root = GetAncestor(focus, GA_ROOT);
  if (!root || root == focus || !IsDialogWindow(root)) return;
  std::vector<HWND> buttons;
  for (HWND h : ControlsOf(root, false))
    if (IsPushButton(h)) buttons.push_back(h);
  if (buttons.empty()) return;
  // A focused push button looks like the default one (Enter presses it); elsewhere the default
  // button does.
  HWND def = nullptr;
  if (IsPushButton(focus)) {
    def = focus;
  } else {
    int id = LOWORD(static_cast<DWORD>(SendMessageW(root, DM_GETDEFID, 0, 0)));
    for (HWND h : buttons)
      if (GetDlgCtrlID(h) == id) def = h;
  }
  for (HWND h : buttons) {
    DWORD want = h == def ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
    if ((StyleNow(h) & BS_TYPEMASK) != want) SendMessageW(h, BM_SETSTYLE, want, TRUE);
  }
}

}  // namespace kq::ui::detail

using namespace kq::ui::detail;

HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) {
  std::vector<HWND> stops;
  for (HWND h : ControlsOf(dialog, true))
    if (GetWindowLongW(h, GWL_STYLE) & WS_TABSTOP) stops.push_back(h);
  if (stops.empty()) return nullptr;
  auto it = std::find(stops.begin(), stops.end(), control);
  if (it == stops.end()) return previous ? stops.back() : stops.front();
  if (previous) return it == stops.begin() ? stops.back() : *(it - 1);
  return it + 1 == stops.end() ? stops.front() : *(it + 1);
}

HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous) {
  Lock lock(Mutex());
  Window* d = FindLocked(dialog);
  if (!d) return nullptr;
  auto& c = d->children;
  auto it = std::find(c.begin(), c.end(), control);
  if (it == c.end()) return nullptr;
  // The group runs from a WS_GROUP control up to the next one.
  auto start = it;
  while (start != c.begin()) {
    Window* w = FindLocked(*start);
    if (w && (w->style & WS_GROUP)) break;
    --start;
  }
  auto end = it + 1;
  while (end != c.end()) {
    Window* w = FindLocked(*end);
    if (w && (w->style & WS_GROUP)) break;
    ++end;
  }
  if (previous) return it == start ? *(end - 1) : *(it - 1);
  return it + 1 == end ? *start : *(it + 1);
}

BOOL IsDialogMessageW(HWND dialog, MSG* msg) {
  if (!dialog || !msg || !IsWindow(dialog)) return FALSE;
  if (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd)) return FALSE;
  switch (msg->message) {
    case WM_KEYDOWN:
      if (DialogKey(dialog, msg)) return TRUE;
      break;
    case WM_SYSCHAR:
      // Alt+letter is a mnemonic or nothing.
      if (Mnemonic(dialog, msg->hwnd, static_cast<char16_t>(msg->wParam))) return TRUE;
      break;
    case WM_CHAR: {
      LRESULT code = SendMessageW(msg->hwnd, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg));
      if (!(code & (DLGC_WANTCHARS | DLGC_WANTALLKEYS | DLGC_WANTMESSAGE)) && msg->wParam > u' ' &&
          Mnemonic(dialog, msg->hwnd, static_cast<char16_t>(msg->wParam)))
        return TRUE;
      break;
    }
    default: break;
  }
  TranslateMessage(msg);
  DispatchMessageW(msg);
  return TRUE;
}
