// Window classes: the system's (the standard and common controls, the dialog class) and the
// programs' own, found by name or atom.
#include <mutex>

#include "ui_internal.h"
#include "wide_text.h"

namespace kq::ui::detail {
namespace {

using kq::host::detail::Wide;

// The one list of window classes, searched from front to back under Mutex(), and the first match
// wins. Applications' classes go in at the front and the system's at the back, so an application's
// own "Button" hides the system's until it is unregistered. The public calls run EnsureBuiltins()
// first, then take the lock and search.
struct ClassTable {
  std::vector<WindowClass> classes;
  // Counts up with each registration; unregistering a class does not give its atom back.
  ATOM nextAtom = 0xC000;
};

// Never destroyed: threads still running at exit use it.
ClassTable& S() {
  static ClassTable* s = new ClassTable;
  return *s;
}

// Declared early for EnsureBuiltins(); the definition has to follow the control procedures it
// names.
void RegisterBuiltins();

std::once_flag g_builtinsOnce;

// Finds a class by name (case ignored) or atom; the caller holds Mutex(). A null or unknown name
// gives classes.size(), so callers must compare before indexing.
std::size_t ClassIndexLocked(LPCWSTR name) {
  auto& s = S();
  if (!name) return s.classes.size();
  // An atom travels in the pointer's low 16 bits with the rest zero: 0xC001 is compared with the
  // atoms and never read as a string.
  if (IS_INTRESOURCE(name)) {
    auto atom = static_cast<ATOM>(reinterpret_cast<std::uintptr_t>(name));
    for (std::size_t i = 0; i < s.classes.size(); ++i)
      if (s.classes[i].atom == atom) return i;
    return s.classes.size();
  }
  std::u16string n = Wide(name);
  for (std::size_t i = 0; i < s.classes.size(); ++i)
    if (EqualNoCase(s.classes[i].name, n)) return i;
  return s.classes.size();
}

}  // namespace

// Call this before taking Mutex(): registration takes that lock itself, so a thread waiting here
// while holding it would block the thread that is registering.
void EnsureBuiltins() { std::call_once(g_builtinsOnce, RegisterBuiltins); }

// The pointer is good only while the lock is held, since a later insert or erase moves the
// entries. It does not register the built-in classes itself.
const WindowClass* FindClassLocked(LPCWSTR name) {
  std::size_t i = ClassIndexLocked(name);
  return i < S().classes.size() ? &S().classes[i] : nullptr;
}

void RegisterSystemClass(const std::u16string& name, WNDPROC proc, int wndExtra, UINT style, LPCWSTR cursor) {
  // Loaded before the lock is taken, so the cursor call does not run under it.
  HCURSOR shape = LoadCursorW(nullptr, cursor ? cursor : IDC_ARROW);
  Lock lock(Mutex());
  auto& s = S();
  WindowClass c;
  c.name = name;
  c.atom = s.nextAtom++;
  c.proc = proc;
  c.wndExtra = wndExtra;
  c.system = true;
  c.style = CS_GLOBALCLASS | style;
  c.cursor = shape;
  // Appended, which keeps system classes behind any an application has registered.
  s.classes.push_back(std::move(c));
}

}  // namespace kq::ui::detail

using namespace kq::ui::detail;
using kq::host::detail::Wide;

namespace kq::ui::detail {
namespace {
LRESULT DialogClassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefDlgProcW(window, message, wParam, lParam);
}
}  // namespace
// Defined beside each control.
LRESULT ButtonProc(HWND, UINT, WPARAM, LPARAM);
LRESULT EditProc(HWND, UINT, WPARAM, LPARAM);
LRESULT StaticProc(HWND, UINT, WPARAM, LPARAM);
LRESULT ListBoxProc(HWND, UINT, WPARAM, LPARAM);
LRESULT ComboBoxProc(HWND, UINT, WPARAM, LPARAM);
LRESULT ComboListProc(HWND, UINT, WPARAM, LPARAM);
LRESULT ScrollBarProc(HWND, UINT, WPARAM, LPARAM);
LRESULT ProgressProc(HWND, UINT, WPARAM, LPARAM);
LRESULT TrackbarProc(HWND, UINT, WPARAM, LPARAM);
LRESULT UpDownProc(HWND, UINT, WPARAM, LPARAM);
LRESULT TabProc(HWND, UINT, WPARAM, LPARAM);
LRESULT IpAddressProc(HWND, UINT, WPARAM, LPARAM);
LRESULT ListViewProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CommonLookProc(HWND, UINT, WPARAM, LPARAM);  // plainlooks.cpp
LRESULT MenuProc(HWND, UINT, WPARAM, LPARAM);        // menu.cpp
namespace {
// Runs once, through g_builtinsOnce. Each call below locks for itself and takes the next atom, so
// the order here decides the atoms.
void RegisterBuiltins() {
  // The classes that tell a double click from two clicks carry CS_DBLCLKS; edits show the I-beam.
  RegisterSystemClass(u"Button", ButtonProc, 0, CS_DBLCLKS);
  RegisterSystemClass(u"Edit", EditProc, 0, CS_DBLCLKS, IDC_IBEAM);
  RegisterSystemClass(u"Static", StaticProc, 0, CS_DBLCLKS);
  RegisterSystemClass(u"ListBox", ListBoxProc, 0, CS_DBLCLKS);
  RegisterSystemClass(u"ScrollBar", ScrollBarProc, 0, CS_DBLCLKS);
  RegisterSystemClass(u"ComboBox", ComboBoxProc, 0, CS_DBLCLKS);
  // The combo box's drop-down window; its procedure falls back to ListBoxProc when the window is
  // not an open combo box's list.
  RegisterSystemClass(u"ComboLBox", ComboListProc, 0, CS_DBLCLKS);
  // The extra bytes hold the dialog's own window longs, such as its procedure and message result.
  RegisterSystemClass(u"#32770", DialogClassProc, DLGWINDOWEXTRA, CS_DBLCLKS);
  RegisterSystemClass(u"#32768", MenuProc);
  RegisterSystemClass(u"msctls_progress32", ProgressProc);
  RegisterSystemClass(u"msctls_trackbar32", TrackbarProc);
  RegisterSystemClass(u"msctls_updown32", UpDownProc);
  RegisterSystemClass(u"SysTabControl32", TabProc, 0, CS_DBLCLKS);
  RegisterSystemClass(u"SysIPAddress32", IpAddressProc, 0, 0, IDC_IBEAM);
  RegisterSystemClass(u"SysListView32", ListViewProc, 0, CS_DBLCLKS);
  // Common classes no part drives: plain windows that keep their text; those a dialog shows
  // draw it as their kind looks.
  for (const char16_t* name : {u"SysTreeView32", u"SysLink", u"SysDateTimePick32", u"RichEdit20W", u"RICHEDIT50W"})
    RegisterSystemClass(name, CommonLookProc);
  for (const char16_t* name :
       {u"SysMonthCal32", u"msctls_hotkey32", u"tooltips_class32", u"SysAnimate32", u"ComboBoxEx32"})
    RegisterSystemClass(name, DefWindowProcW);
}
}  // namespace
}  // namespace kq::ui::detail

// Returns the new class's atom, or 0 with the last error set.
ATOM RegisterClassExW(const WNDCLASSEXW* wc) {
  if (!wc || !wc->lpszClassName || !wc->lpfnWndProc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  EnsureBuiltins();
  Lock lock(Mutex());
  auto& s = S();
  std::u16string name = IS_INTRESOURCE(wc->lpszClassName) ? std::u16string() : Wide(wc->lpszClassName);
  // Only the same name from the same instance is a duplicate. "button" matches the system's
  // "Button" but passes, as does a name another instance registered.
  for (auto& c : s.classes) {
    if (!EqualNoCase(c.name, name)) continue;
    if (!c.system && c.instance == wc->hInstance) {
      SetLastError(ERROR_CLASS_ALREADY_EXISTS);
      return 0;
    }
  }
  WindowClass c;
  c.name = name;
  c.atom = s.nextAtom++;
  c.style = wc->style;
  c.proc = wc->lpfnWndProc;
  c.clsExtra = wc->cbClsExtra;
  c.wndExtra = wc->cbWndExtra;
  c.instance = wc->hInstance;
  c.icon = wc->hIcon;
  c.cursor = wc->hCursor;
  c.background = wc->hbrBackground;
  // An application's class of the same name comes before the system's.
  s.classes.insert(s.classes.begin(), std::move(c));
  // The new entry is at the front, so among equal names the latest registered is found first.
  return s.classes.front().atom;
}

ATOM RegisterClassW(const WNDCLASSW* wc) {
  // Checked here because the fields are read below; RegisterClassExW checks the name and
  // procedure.
  if (!wc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  WNDCLASSEXW ex{sizeof(WNDCLASSEXW), wc->style,        wc->lpfnWndProc,   wc->cbClsExtra,
                 wc->cbWndExtra,      wc->hInstance,    wc->hIcon,         wc->hCursor,
                 wc->hbrBackground,   wc->lpszMenuName, wc->lpszClassName, nullptr};
  return RegisterClassExW(&ex);
}

// Removes the first match; a system class of the same name, if there is one, is then found again.
BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance) {
  EnsureBuiltins();
  Lock lock(Mutex());
  auto& s = S();
  std::size_t i = ClassIndexLocked(className);
  // One error serves both an unknown class and a system class, which cannot be removed. The bounds
  // test must come first.
  if (i >= s.classes.size() || s.classes[i].system) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  s.classes.erase(s.classes.begin() + static_cast<std::ptrdiff_t>(i));
  return TRUE;
}

BOOL GetClassInfoExW(HINSTANCE, LPCWSTR className, WNDCLASSEXW* wc) {
  EnsureBuiltins();
  Lock lock(Mutex());
  auto& s = S();
  std::size_t i = ClassIndexLocked(className);
  if (i >= s.classes.size() || !wc) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  // The name handed back is the caller's own pointer or atom, so the result holds no pointer to
  // the table's name string once the lock is released.
  const auto& c = s.classes[i];
  *wc = WNDCLASSEXW{sizeof(WNDCLASSEXW), c.style, c.proc,    c.clsExtra, c.wndExtra, c.instance, c.icon, c.cursor,
                    c.background,        nullptr, className, nullptr};
  return TRUE;
}

int GetClassNameW(HWND window, LPWSTR name, int size) {
  Lock lock(Mutex());
  // The name comes from the window, not the table, so it can be read even after its class is
  // unregistered.
  Window* w = FindOrFail(window);
  return w ? CopyOut(w->className, name, size) : 0;
}
