// Pop-up menus: a menu's items in a window of their own above the owner, worked by the person's
// keys and mouse on the owner's thread; and the system menu a window opens with Alt+Space or a
// click on its caption's icon.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "looks.h"
#include "ui_internal.h"

namespace kq::ui::detail {
namespace {

constexpr char16_t kMenuClass[] = u"#32768";

// A pixel size at 96 dots per inch, on this screen.
int Scaled(int pixels) { return (pixels * ScreenDpi() + 48) / 96; }

// The menu as it shows: its items, their rows (client coordinates), the highlighted one (-1:
// none) and where the texts after a tab (the keys) begin. Only the owner's thread touches it.
struct MenuView : ControlData {
  std::vector<kq::ui::MenuItem> items;
  std::vector<RECT> rows;
  int hot = -1;
  int keysLeft = 0;
};

constexpr int kBorder = 2;  // the menu window's raised edge

bool Choosable(const kq::ui::MenuItem& item) { return !(item.flags & (MF_SEPARATOR | MF_GRAYED | MF_DISABLED)); }

// An item's label and, after a tab, its key ("&Close\tAlt+F4": "&Close" and "Alt+F4").
std::pair<std::u16string, std::u16string> LabelAndKey(const std::u16string& text) {
  const auto tab = text.find(u'\t');
  if (tab == std::u16string::npos) return {text, {}};
  return {text.substr(0, tab), text.substr(tab + 1)};
}

int TextWidth(HDC dc, const std::u16string& text) {
  RECT r{0, 0, 0, 0};
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_CALCRECT | DT_SINGLELINE);
  return r.right - r.left;
}

// Lays the rows out one under the other: a line of the menu font each, a thin strip for a
// separator; the labels in one column after the room for a check mark, the keys in a second.
// Returns the menu window's size.
SIZE Layout(MenuView& v) {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, DefaultGuiFont());
  int labels = 0, keys = 0;
  for (const auto& item : v.items) {
    if (item.flags & MF_SEPARATOR) continue;
    const auto [label, key] = LabelAndKey(item.text);
    labels = std::max(labels, TextWidth(dc, label));
    keys = std::max(keys, TextWidth(dc, key));
  }
  SelectObject(dc, old);
  DeleteDC(dc);
  v.keysLeft = kBorder + Scaled(20) + labels + Scaled(keys > 0 ? 24 : 0);
  const int width = v.keysLeft + keys + Scaled(16) + kBorder;
  const int line = LineHeightOf(DefaultGuiFont()) + Scaled(6);
  int y = kBorder;
  v.rows.clear();
  for (const auto& item : v.items) {
    const int height = (item.flags & MF_SEPARATOR) ? Scaled(8) : line;
    v.rows.push_back(RECT{kBorder, y, width - kBorder, y + height});
    y += height;
  }
  return SIZE{width, y + kBorder};
}

void PaintRow(HDC dc, const MenuView& v, std::size_t i) {
  const auto& item = v.items[i];
  const RECT row = v.rows[i];
  const bool hot = static_cast<int>(i) == v.hot;
  Solid(dc, row, GetSysColor(hot ? COLOR_HIGHLIGHT : COLOR_MENU));
  if (item.flags & MF_SEPARATOR) {
    // An etched line across the middle.
    const int mid = (row.top + row.bottom) / 2 - 1;
    HLine(dc, row.left + 1, row.right - 1, mid, GetSysColor(COLOR_BTNSHADOW));
    HLine(dc, row.left + 1, row.right - 1, mid + 1, GetSysColor(COLOR_BTNHIGHLIGHT));
    return;
  }
  SetTextColor(dc, GetSysColor(!Choosable(item) ? COLOR_GRAYTEXT : hot ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT));
  const auto [label, key] = LabelAndKey(item.text);
  constexpr UINT kLine = DT_SINGLELINE | DT_VCENTER | DT_LEFT;
  RECT at{row.left + Scaled(20), row.top, v.keysLeft, row.bottom};
  DrawTextW(dc, label.c_str(), static_cast<int>(label.size()), &at, kLine);
  at = RECT{v.keysLeft, row.top, row.right, row.bottom};
  DrawTextW(dc, key.c_str(), static_cast<int>(key.size()), &at, kLine | DT_NOPREFIX);
}

}  // namespace

// The pop-up menu's window (its class is the system's "#32768"): it paints the items; the menu's
// loop works the keys and the mouse.
LRESULT MenuProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(window, &ps);
      if (auto v = DataOf<MenuView>(window)) {
        RECT all{};
        GetClientRect(window, &all);
        Solid(dc, all, GetSysColor(COLOR_MENU));
        Raised(dc, all);
        SelectObject(dc, DefaultGuiFont());
        const int mode = SetBkMode(dc, TRANSPARENT);
        for (std::size_t i = 0; i < v->items.size(); ++i) PaintRow(dc, *v, i);
        SetBkMode(dc, mode);
      }
      EndPaint(window, &ps);
      return 0;
    }
    default: return DefWindowProcW(window, message, wParam, lParam);
  }
}

namespace {

void Highlight(HWND popup, MenuView& v, int item) {
  if (item == v.hot) return;
  v.hot = item;
  Invalidate(popup, nullptr, false);
}

// The next item that can be chosen from `from` in a direction (+1 down, -1 up), round the ends;
// -1 when none can.
int NextChoosable(const MenuView& v, int from, int step) {
  const int n = static_cast<int>(v.items.size());
  // From none, Down starts at the first item and Up at the last.
  int i = from >= 0 ? from : step > 0 ? -1 : n;
  for (int k = 0; k < n; ++k) {
    i = (i + step + n) % n;
    if (Choosable(v.items[static_cast<std::size_t>(i)])) return i;
  }
  return -1;
}

// The item under a point of the menu's client area, -1 for none.
int ItemAt(const MenuView& v, POINT p) {
  for (std::size_t i = 0; i < v.rows.size(); ++i)
    if (PtInRect(&v.rows[i], p)) return static_cast<int>(i);
  return -1;
}

enum class Step { Stay, Leave, Choose };

Step MenuKey(HWND popup, MenuView& v, const MSG& m) {
  if (m.message != WM_KEYDOWN && m.message != WM_SYSKEYDOWN) return Step::Stay;  // releases, characters
  switch (m.wParam) {
    case VK_DOWN: Highlight(popup, v, NextChoosable(v, v.hot, 1)); return Step::Stay;
    case VK_UP: Highlight(popup, v, NextChoosable(v, v.hot, -1)); return Step::Stay;
    case VK_RETURN: return v.hot >= 0 ? Step::Choose : Step::Leave;
    case VK_ESCAPE: return Step::Leave;
    default: return Step::Stay;
  }
}

// The mouse, held by the menu: the pointer highlights the item under it, a release over an item
// chooses it, a press outside the menu leaves it.
Step MenuMouse(HWND popup, MenuView& v, const MSG& m) {
  const POINT p{GET_X_LPARAM(m.lParam), GET_Y_LPARAM(m.lParam)};
  const int item = ItemAt(v, p);
  RECT all{};
  GetClientRect(popup, &all);
  switch (m.message) {
    case WM_MOUSEMOVE:
      if (item >= 0) Highlight(popup, v, Choosable(v.items[static_cast<std::size_t>(item)]) ? item : -1);
      return Step::Stay;
    case WM_LBUTTONUP:
      if (item < 0 || !Choosable(v.items[static_cast<std::size_t>(item)])) return Step::Stay;
      v.hot = item;
      return Step::Choose;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN: return PtInRect(&all, p) ? Step::Stay : Step::Leave;
    default: return Step::Stay;
  }
}

bool IsKey(UINT message) { return message >= WM_KEYFIRST && message <= WM_KEYLAST; }
bool IsMouse(UINT message) { return message >= WM_MOUSEFIRST && message <= WM_MOUSELAST; }

// The thread's loop while the menu shows: its keys and the mouse are the menu's; everything
// else goes on as usual. Returns the chosen item's id, 0 when the menu was left.
UINT RunMenu(HWND popup, HWND owner, MenuView& v) {
  const HWND active = GetActiveWindow();
  for (;;) {
    if (!IsWindow(owner) || GetCapture() != popup || GetActiveWindow() != active) return 0;
    MSG m{};
    const BOOL got = GetMessageW(&m, nullptr, 0, 0);
    if (got <= 0) {
      // WM_QUIT is for the loop outside the menu.
      if (got == 0) PostQuitMessage(static_cast<int>(m.wParam));
      return 0;
    }
    Step step = Step::Stay;
    if (IsKey(m.message)) {
      step = MenuKey(popup, v, m);
    } else if (IsMouse(m.message) && m.hwnd == popup) {
      step = MenuMouse(popup, v, m);
    } else {
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
    if (step == Step::Choose) return static_cast<UINT>(v.items[static_cast<std::size_t>(v.hot)].id);
    if (step == Step::Leave) return 0;
  }
}

// Greys the system items that do not fit the window now: Restore unless it is minimised or
// maximised, Size without a sizing frame, Minimize and Maximize without their boxes or when the
// window already is so; Move and Close can always be chosen.
void GreySystemItems(HWND window, HMENU menu) {
  const auto style = static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE));
  const bool iconic = IsIconic(window) != FALSE, zoomed = IsZoomed(window) != FALSE;
  const std::pair<UINT, bool> rows[] = {
      {SC_RESTORE, iconic || zoomed},
      {SC_MOVE, !zoomed},
      {SC_SIZE, (style & WS_THICKFRAME) && !iconic && !zoomed},
      {SC_MINIMIZE, (style & WS_MINIMIZEBOX) && !iconic},
      {SC_MAXIMIZE, (style & WS_MAXIMIZEBOX) && !zoomed},
  };
  for (const auto& [id, enabled] : rows) EnableMenuItem(menu, id, MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
}

}  // namespace

UINT TrackMenu(HMENU menu, POINT at, HWND owner) {
  auto view = std::make_shared<MenuView>();
  view->items = kq::ui::MenuItems(menu);
  if (view->items.empty()) return 0;
  const SIZE size = Layout(*view);
  at.x = std::clamp<LONG>(at.x, 0, std::max<LONG>(0, ScreenWidth() - size.cx));
  at.y = std::clamp<LONG>(at.y, 0, std::max<LONG>(0, ScreenHeight() - size.cy));
  // Above everything, without the focus: the keys stay with the owner's focus and the menu's
  // loop takes them.
  HWND popup = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, kMenuClass, u"", WS_POPUP, at.x, at.y, size.cx,
                               size.cy, owner, nullptr, nullptr, nullptr);
  if (!popup) return 0;
  {
    Lock lock(Mutex());
    if (Window* w = FindLocked(popup)) w->control = view;
  }
  ShowWindow(popup, SW_SHOWNA);
  SetCapture(popup);
  const UINT chosen = RunMenu(popup, owner, *view);
  if (GetCapture() == popup) ReleaseCapture();
  DestroyWindow(popup);
  return chosen;
}

void OpenSystemMenu(HWND window) {
  window = GetAncestor(window, GA_ROOT);
  if (!window || !(GetWindowLongW(window, GWL_STYLE) & WS_SYSMENU)) return;
  HMENU menu = GetSystemMenu(window, FALSE);
  if (!menu) return;
  GreySystemItems(window, menu);
  POINT at{0, 0};
  ClientToScreen(window, &at);
  if (const UINT id = TrackMenu(menu, at, window)) PostMessageW(window, WM_SYSCOMMAND, id, 0);
}

}  // namespace kq::ui::detail
