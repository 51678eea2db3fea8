// The window table: making and destroying windows, their relations, texts, data and properties.
// Every window lives here, under the one lock of the window system.
#include <algorithm>
#include <cstring>
#include <functional>

#include "desktop/hooks.h"
#include "platform/host.h"
#include "platform/kernel.h"
#include "ui_internal.h"
#include "wide_text.h"

namespace kq::ui::detail {
namespace {

using kq::host::detail::Wide;

// Reached through S() and guarded by Mutex(). The desktop's handle lies below the first one handed
// out and has no entry in the map, so looking it up finds nothing.
struct WindowTable {
  std::map<std::uintptr_t, std::shared_ptr<Window>> windows;
  std::uintptr_t nextWindow = 0x10010;  // handles step by 4 and are never reused
  std::uint64_t nextCreated = 1;
  HWND desktop = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x10000));
};

// Never destroyed: threads still running at exit use it.
WindowTable& S() {
  static WindowTable* s = new WindowTable;
  return *s;
}

// Appends, so children stay in the order they were attached. As with the other functions ending in
// Locked, the caller holds Mutex().
void AddChildLocked(Window& parent, HWND child) { parent.children.push_back(child); }

// Finds the list through w.parent, so it must run before that field changes. Without a parent it
// does nothing.
void RemoveFromParentLocked(Window& w) {
  if (Window* p = FindLocked(w.parent)) {
    auto& c = p->children;
    c.erase(std::remove(c.begin(), c.end(), w.handle), c.end());
  }
}

// Runs on the window's thread, with destroying already set by the caller. Owned windows go first,
// then WM_DESTROY, the children, WM_NCDESTROY and finally the table entry. The lock is dropped
// whenever handlers run, and they can change anything, so each stage looks the window up again
// instead of keeping a pointer.
void DestroyTree(HWND window) {
  std::vector<HWND> owned, children;
  DesktopDestroyed(window);
  {
    Lock lock(Mutex());
    Window* w = FindLocked(window);
    if (!w) return;
    w->style &= ~WS_VISIBLE;
    // Only collected here, since DestroyWindow runs handlers that may alter the map during the
    // loop.
    for (auto& [h, o] : S().windows)
      if (o->owner == window && !o->destroying) owned.push_back(o->handle);
  }
  for (HWND o : owned) DestroyWindow(o);
  bool wasActive = false;
  HWND owner = nullptr;
  {
    Lock lock(Mutex());
    Window* w = FindLocked(window);
    if (!w) return;
    owner = w->owner;
    if (ThreadQueue* q = QueueLocked(w->thread)) {
      // IsChild locks the same mutex again, which works because it is recursive. Focus is dropped
      // for descendants too, as they are about to go.
      if (q->focus == window || IsChild(window, q->focus)) q->focus = nullptr;
      wasActive = q->active == window;
      if (wasActive) q->active = nullptr;
      if (q->capture == window) q->capture = nullptr;
      if (q->caretWindow == window) q->caretWindow = nullptr;
    }
    if (ForegroundLocked() == window) ForegroundLocked() = nullptr;
  }
  DispatchHere(window, WM_DESTROY, 0, 0);
  {
    Lock lock(Mutex());
    // Read after WM_DESTROY, so the list reflects children that the handler added or removed. The
    // handler itself still finds its controls alive.
    if (Window* w = FindLocked(window)) children = w->children;
  }
  for (HWND c : children) {
    {
      Lock lock(Mutex());
      Window* cw = FindLocked(c);
      if (!cw || cw->destroying) continue;
      // Marked before the recursion, so that a DestroyWindow call on this child from a handler
      // returns at once instead of tearing it down twice.
      cw->destroying = true;
    }
    DestroyTree(c);
  }
  DispatchHere(window, WM_NCDESTROY, 0, 0);
  {
    // Declared before the lock and therefore released after it: if this is the last reference, the
    // Window is freed with the mutex already unlocked.
    std::shared_ptr<Window> keep;
    Lock lock(Mutex());
    auto it = S().windows.find(reinterpret_cast<std::uintptr_t>(window));
    if (it == S().windows.end()) return;
    keep = it->second;
    if (ThreadQueue* q = QueueLocked(keep->thread)) {
      // Timers and pending paints are dropped together with the window, so the queue holds none
      // for a dead handle.
      auto& t = q->timers;
      t.erase(std::remove_if(t.begin(), t.end(), [&](const Timer& x) { return x.window == window; }), t.end());
      q->paints.erase(window);
    }
    RemoveFromParentLocked(*keep);
    S().windows.erase(it);
  }
  // Comes last, when the window is no longer in the table. The owner was saved earlier because the
  // record is gone by now.
  if (wasActive) ActivateNext(window, owner);
}

}  // namespace

// Recursive because functions that hold it call others that lock it, as DestroyTree does with
// IsChild. It still must not be held while window procedures run, or a handler waiting on another
// thread could deadlock.
std::recursive_mutex& Mutex() {
  static auto* m = new std::recursive_mutex;
  return *m;
}

// The pointer is good only while the caller holds the lock; afterwards another thread may erase
// the window. Null or unknown handles give nullptr.
Window* FindLocked(HWND window) {
  auto& s = S();
  auto it = s.windows.find(reinterpret_cast<std::uintptr_t>(window));
  return it == s.windows.end() ? nullptr : it->second.get();
}

Window* FindOrFail(HWND window) {
  Window* w = FindLocked(window);
  if (!w) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return w;
}

// A child counts as shown only if every ancestor up to its top-level window is visible too: a
// visible button in a hidden dialog gives false. The walk stops at the first window without
// WS_CHILD, so an owner's visibility plays no part.
bool ShownLocked(const Window* w) {
  for (; w; w = (w->style & WS_CHILD) ? FindLocked(w->parent) : nullptr)
    if (!(w->style & WS_VISIBLE)) return false;
  return true;
}

// Sorted by creation number, oldest first. Callers that want the newest first walk the result
// backwards.
std::vector<HWND> AllWindowsLocked() {
  std::vector<std::pair<std::uint64_t, HWND>> v;
  for (auto& [h, w] : S().windows) v.emplace_back(w->created, w->handle);
  std::sort(v.begin(), v.end());
  std::vector<HWND> out;
  out.reserve(v.size());
  for (auto& p : v) out.push_back(p.second);
  return out;
}

// Removes the entries directly: no WM_DESTROY or WM_NCDESTROY is sent, unlike in DestroyTree.
void DropThreadWindowsLocked(DWORD thread) {
  auto& s = S();
  for (auto it = s.windows.begin(); it != s.windows.end();) {
    if (it->second->thread == thread)
      it = s.windows.erase(it);
    else
      ++it;
  }
}

// Returns 0 for an unknown window, which the text functions below use as their test for a bad
// handle.
DWORD ThreadOf(HWND window) {
  Lock lock(Mutex());
  Window* w = FindLocked(window);
  return w ? w->thread : 0;
}

std::u16string TextOf(HWND window) {
  Lock lock(Mutex());
  Window* w = FindLocked(window);
  return w ? w->text : std::u16string();
}

std::u16string Upper(std::u16string_view s) {
  std::u16string out(s);
  for (auto& c : out) {
    if (c >= u'a' && c <= u'z')
      c = static_cast<char16_t>(c - 32);
    else if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
      c = static_cast<char16_t>(c - 32);
  }
  return out;
}

// Upper keeps the length, so comparing sizes first rejects most pairs without building two
// strings.
bool EqualNoCase(std::u16string_view a, std::u16string_view b) { return a.size() == b.size() && Upper(a) == Upper(b); }

// Returns the count without the terminator and cuts long text to size - 1: "Hello" with size 4
// gives "Hel" and 3. A null buffer or a size below 1 writes nothing.
int CopyOut(const std::u16string& text, LPWSTR buffer, int size) {
  if (!buffer || size <= 0) return 0;
  int n = static_cast<int>(text.size()) < size ? static_cast<int>(text.size()) : size - 1;
  std::memcpy(buffer, text.data(), static_cast<std::size_t>(n) * sizeof(WCHAR));
  buffer[n] = 0;
  return n;
}

}  // namespace kq::ui::detail

using namespace kq::ui::detail;
using kq::host::detail::Wide;

// ---- Creation and destruction --------------------------------------------------------------------

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  EnsureBuiltins();
  ThreadQueue& q = OwnQueue();
  HWND handle;
  {
    Lock lock(Mutex());
    auto& s = S();
    // A message-only window is kept as an ordinary top-level window without an owner.
    if (parent == HWND_MESSAGE) parent = nullptr;
    if (parent && !FindLocked(parent)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    if ((style & WS_CHILD) && !parent) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    const WindowClass* found = FindClassLocked(className);
    if (!found) {
      SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    // A top-level window needs the desktop to show on, unless the process is headless.
    if (!(style & WS_CHILD) && !DesktopAllowsTopLevel()) return nullptr;
    const WindowClass& c = *found;
    auto w = std::make_shared<Window>();
    w->handle = reinterpret_cast<HWND>(s.nextWindow);
    s.nextWindow += 4;
    w->created = s.nextCreated++;
    w->thread = q.thread;
    w->className = c.name;
    // The class settings are taken over into the window, so a later SetWindowLongPtrW on this
    // window changes its procedure without touching the class.
    w->proc = c.proc;
    w->instance = instance;
    w->text = windowName && !IS_INTRESOURCE(windowName) ? Wide(windowName) : std::u16string();
    w->style = style;
    w->exStyle = exStyle;
    // CW_USEDEFAULT in x or width decides for the pair: the y or height passed with it is ignored.
    if (x == CW_USEDEFAULT) x = y = 0;
    if (width == CW_USEDEFAULT) width = height = 0;
    // Negative sizes become empty rather than inverted: x = 10 with width -5 gives left and right
    // both 10.
    w->rect = RECT{x, y, x + std::max(width, 0), y + std::max(height, 0)};
    w->extra.assign(static_cast<std::size_t>(std::max(c.wndExtra, 0)), 0);
    w->background = c.background;
    w->classStyle = c.style;
    w->cursor = c.cursor;
    if (style & WS_CHILD) {
      w->parent = parent;
      // For a child the menu argument carries the control id; for other windows it is a real menu.
      w->id = static_cast<int>(reinterpret_cast<std::uintptr_t>(menu));
      AddChildLocked(*FindLocked(parent), w->handle);
    } else if (parent) {
      // A top-level window's "parent" is its owner: the top-level ancestor of the window given.
      HWND owner = parent;
      // Climbs out of child windows: if a button inside a dialog is given, the dialog becomes the
      // owner.
      for (Window* o = FindLocked(owner); o && (o->style & WS_CHILD) && o->parent; o = FindLocked(o->parent))
        owner = o->parent;
      w->owner = owner;
      w->menu = menu;
    } else {
      w->menu = menu;
    }
    handle = w->handle;
    // Entered before WM_NCCREATE is sent, so handlers can already use the handle with every other
    // call.
    s.windows.emplace(reinterpret_cast<std::uintptr_t>(handle), std::move(w));
  }
  // Built again because w has been moved into the table. This local string also keeps lpszName
  // valid while both creation messages are handled.
  std::u16string name = windowName && !IS_INTRESOURCE(windowName) ? Wide(windowName) : std::u16string();
  CREATESTRUCTW cs{param,        instance,  menu,   parent, height, width, y, x, static_cast<LONG>(style),
                   name.c_str(), className, exStyle};
  // If WM_NCCREATE returns 0, WM_CREATE isn't sent at all. Either refusal destroys the window, and
  // the error is set after DestroyWindow so that handlers running there can't overwrite it.
  if (!DispatchHere(handle, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs)) ||
      DispatchHere(handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    DestroyWindow(handle);
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // A handler may have destroyed the window and still reported success.
  if (!IsWindow(handle)) return nullptr;
  if (style & WS_VISIBLE) Invalidate(handle, nullptr, true);
  if ((style & WS_VISIBLE) && !(style & WS_CHILD)) ActivateTop(handle, WA_ACTIVE);
  return handle;
}

HWND CreateWindowW(LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width, int height, HWND parent,
                   HMENU menu, HINSTANCE instance, LPVOID param) {
  return CreateWindowExW(0, className, windowName, style, x, y, width, height, parent, menu, instance, param);
}

// The destroying flag makes sure that a window is torn down once, and the work is always done on
// the thread that created it, where its procedure must run.
BOOL DestroyWindow(HWND window) {
  DWORD thread;
  {
    Lock lock(Mutex());
    Window* w = FindOrFail(window);
    if (!w || w->destroying) {
      // Already under way, for instance when a WM_DESTROY handler calls this again: report success
      // and leave the work to the outer call.
      if (w) return TRUE;
      return FALSE;
    }
    thread = w->thread;
  }
  if (thread != GetCurrentThreadId()) {
    // Stays FALSE if the lambda doesn't get to run on the other thread.
    BOOL r = FALSE;
    RunOn(
        thread, [&] { r = DestroyWindow(window); }, true);
    return r;
  }
  {
    Lock lock(Mutex());
    Window* w = FindLocked(window);
    if (!w) return FALSE;
    w->destroying = true;
  }
  DestroyTree(window);
  return TRUE;
}

BOOL IsWindow(HWND window) {
  if (!window) return FALSE;
  Lock lock(Mutex());
  Window* w = FindLocked(window);
  return w ? TRUE : FALSE;
}

// Walks up through the WS_CHILD links, so any depth counts, while an owned popup is not a child of
// its owner. A window is not its own child.
BOOL IsChild(HWND parent, HWND window) {
  if (!parent || !window) return FALSE;
  Lock lock(Mutex());
  for (Window* w = FindLocked(window); w && (w->style & WS_CHILD); w = FindLocked(w->parent))
    if (w->parent == parent) return TRUE;
  return FALSE;
}

// ---- Default handling ----------------------------------------------------------------------------

// ---- Text ----------------------------------------------------------------------------------------

BOOL SetWindowTextW(HWND window, LPCWSTR text) {
  if (!IsWindow(window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  std::u16string t = Wide(text);
  // Goes through WM_SETTEXT rather than writing the field, so the window's procedure and its
  // subclasses can react or refuse.
  return Send(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(t.c_str())) ? TRUE : FALSE;
}

int GetWindowTextW(HWND window, LPWSTR text, int size) {
  DWORD thread = ThreadOf(window);
  if (!thread) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (!text || size <= 0) return 0;
  // On its own thread the window is asked by message, so its procedure can supply the text. From
  // another thread the stored text is copied instead, so the caller never waits for a thread that
  // may be busy.
  if (thread == GetCurrentThreadId())
    return static_cast<int>(Send(window, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(text)));
  return CopyOut(TextOf(window), text, size);
}

int GetWindowTextLengthW(HWND window) {
  DWORD thread = ThreadOf(window);
  if (!thread) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  // Makes the same choice by thread as GetWindowTextW, so that length and text come from the same
  // source.
  if (thread == GetCurrentThreadId()) return static_cast<int>(Send(window, WM_GETTEXTLENGTH, 0, 0));
  return static_cast<int>(TextOf(window).size());
}

// ---- Relations -----------------------------------------------------------------------------------

HWND GetDlgItem(HWND parent, int id) {
  Lock lock(Mutex());
  Window* p = parent ? FindLocked(parent) : nullptr;
  if (p) {
    for (HWND c : p->children)
      if (Window* w = FindLocked(c); w && w->id == id) return c;
  }
  SetLastError(p ? ERROR_CONTROL_ID_NOT_FOUND : ERROR_INVALID_WINDOW_HANDLE);
  return nullptr;
}

int GetDlgCtrlID(HWND window) {
  Lock lock(Mutex());
  Window* w = FindOrFail(window);
  return w ? w->id : 0;
}

HWND GetParent(HWND window) {
  Lock lock(Mutex());
  Window* w = FindOrFail(window);
  if (!w) return nullptr;
  // A window without WS_CHILD reports its owner, so a dialog yields the window it belongs to.
  return (w->style & WS_CHILD) ? w->parent : w->owner;
}

HWND SetParent(HWND window, HWND parent) {
  Lock lock(Mutex());
  Window* w = FindOrFail(window);
  if (!w || (parent && !FindLocked(parent))) return nullptr;
  HWND old = w->parent;
  // Must come before the new parent is stored, because the old list is found through w->parent.
  RemoveFromParentLocked(*w);
  w->parent = parent;
  if (parent) {
    AddChildLocked(*FindLocked(parent), window);
  } else {
    // Without a parent the window becomes top-level. The reverse isn't done: giving it a parent
    // doesn't add WS_CHILD.
    w->style &= ~WS_CHILD;
  }
  // The desktop stands for having had no parent, which leaves null to mean failure.
  return old ? old : GetDesktopWindow();
}

// For a button in a dialog owned by a frame, GA_PARENT and GA_ROOT give the dialog, while
// GA_ROOTOWNER goes on through the owners to the frame.
HWND GetAncestor(HWND window, UINT flags) {
  Lock lock(Mutex());
  Window* w = FindOrFail(window);
  if (!w) return nullptr;
  if (flags == GA_PARENT) return (w->style & WS_CHILD) ? w->parent : GetDesktopWindow();
  while ((w->style & WS_CHILD) && FindLocked(w->parent)) w = FindLocked(w->parent);
  if (flags == GA_ROOTOWNER)
    while (FindLocked(w->owner)) w = FindLocked(w->owner);
  return w->handle;
}

HWND GetWindow(HWND window, UINT relation) {
  Lock lock(Mutex());
  Window* w = FindOrFail(window);
  if (!w) return nullptr;
  if (relation == GW_CHILD) return w->children.empty() ? nullptr : w->children.front();
  if (relation == GW_OWNER) return w->owner;
  // Siblings are the parent's children in attach order or, for a window that isn't a child, all
  // top-level windows in creation order. Next and previous return null at the ends rather than
  // wrapping.
  std::vector<HWND> siblings;
  if (Window* p = FindLocked(w->parent); p && (w->style & WS_CHILD)) {
    siblings = p->children;
  } else {
    for (HWND h : AllWindowsLocked())
      if (Window* o = FindLocked(h); o && !(o->style & WS_CHILD)) siblings.push_back(h);
  }
  auto it = std::find(siblings.begin(), siblings.end(), window);
  if (it == siblings.end()) return nullptr;
  switch (relation) {
    case GW_HWNDFIRST: return siblings.front();
    case GW_HWNDLAST: return siblings.back();
    case GW_HWNDNEXT: return it + 1 == siblings.end() ? nullptr : *(it + 1);
    case GW_HWNDPREV: return it == siblings.begin() ? nullptr : *(it - 1);
    default: return nullptr;
  }
}

// For null, the newest top-level window is taken, whether or not it is visible. Otherwise it is
// the first child.
HWND GetTopWindow(HWND window) {
  if (!window) {
    Lock lock(Mutex());
    auto all = AllWindowsLocked();
    for (auto it = all.rbegin(); it != all.rend(); ++it)
      if (Window* w = FindLocked(*it); w && !(w->style & WS_CHILD)) return *it;
    return nullptr;
  }
  return GetWindow(window, GW_CHILD);
}

HWND GetDesktopWindow() { return S().desktop; }

// Searches top-level windows from the newest back. Class names compare without case, the title
// must match exactly, and a null argument matches anything.
HWND FindWindowW(LPCWSTR className, LPCWSTR windowName) {
  Lock lock(Mutex());
  auto all = AllWindowsLocked();
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    Window* w = FindLocked(*it);
    if (!w || (w->style & WS_CHILD)) continue;
    if (className && !IS_INTRESOURCE(className) && !EqualNoCase(w->className, Wide(className))) continue;
    if (windowName && w->text != Wide(windowName)) continue;
    return *it;
  }
  return nullptr;
}

// Takes a snapshot of all descendants, each parent before its children, then calls back without
// the lock. The callback may thus create or destroy windows; handles that died meanwhile are
// skipped. A FALSE from the callback ends the walk and is returned.
BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM param) {
  std::vector<HWND> list;
  {
    Lock lock(Mutex());
    std::function<void(HWND)> walk = [&](HWND h) {
      Window* w = FindLocked(h);
      if (!w) return;
      for (HWND c : w->children) {
        list.push_back(c);
        walk(c);
      }
    };
    walk(parent);
  }
  for (HWND h : list)
    if (IsWindow(h) && !proc(h, param)) return FALSE;
  return TRUE;
}

BOOL EnumWindows(WNDENUMPROC proc, LPARAM param) {
  std::vector<HWND> list;
  {
    Lock lock(Mutex());
    auto all = AllWindowsLocked();
    // Newest first; the calls are made from a snapshot, as in EnumChildWindows.
    for (auto it = all.rbegin(); it != all.rend(); ++it)
      if (Window* w = FindLocked(*it); w && !(w->style & WS_CHILD)) list.push_back(*it);
  }
  for (HWND h : list)
    if (IsWindow(h) && !proc(h, param)) return FALSE;
  return TRUE;
}

BOOL EnumThreadWindows(DWORD threadId, WNDENUMPROC proc, LPARAM param) {
  std::vector<HWND> list;
  {
    Lock lock(Mutex());
    for (HWND h : AllWindowsLocked())
      if (Window* w = FindLocked(h); w && !(w->style & WS_CHILD) && w->thread == threadId) list.push_back(h);
  }
  for (HWND h : list)
    if (IsWindow(h) && !proc(h, param)) return FALSE;
  return TRUE;
}

DWORD GetWindowThreadProcessId(HWND window, DWORD* processId) {
  DWORD t = ThreadOf(window);
  // Every window in the table belongs to this process, so only an unknown handle gives 0.
  if (processId) *processId = t ? GetCurrentProcessId() : 0;
  return t;
}

// ---- Window data ---------------------------------------------------------------------------------

LONG_PTR GetWindowLongPtrW(HWND window, int index) {
  Lock lock(Mutex());
  Window* w = FindOrFail(window);
  if (!w) return 0;
  switch (index) {
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(w->instance);
    case GWLP_HWNDPARENT: return reinterpret_cast<LONG_PTR>((w->style & WS_CHILD) ? w->parent : w->owner);
    case GWLP_ID: return w->id;
    case GWL_STYLE: return static_cast<LONG>(w->style);
    case GWL_EXSTYLE: return static_cast<LONG>(w->exStyle);
    case GWLP_USERDATA: return w->userData;
    default: break;
  }
  // Checked before the extra bytes, because the DWLP indexes are plain offsets from 0 upwards and
  // would otherwise read those bytes.
  if (w->dialog) {
    if (index == DWLP_MSGRESULT) return w->dialog->msgResult;
    if (index == DWLP_DLGPROC) return reinterpret_cast<LONG_PTR>(w->dialog->proc);
    if (index == DWLP_USER) return w->dialog->user;
  }
  // The whole value must fit: with 16 extra bytes and an 8-byte LONG_PTR, index 8 is the last one
  // accepted. memcpy allows offsets that aren't aligned.
  if (index >= 0 && static_cast<std::size_t>(index) + sizeof(LONG_PTR) <= w->extra.size()) {
    LONG_PTR v;
    std::memcpy(&v, w->extra.data() + index, sizeof v);
    return v;
  }
  SetLastError(ERROR_INVALID_INDEX);
  return 0;
}

// Returns the previous value. The style cases leave the switch by break instead of returning, so
// that their message goes out after the lock is released.
LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value) {
  HWND notify = nullptr;
  LONG_PTR old = 0;
  {
    Lock lock(Mutex());
    Window* w = FindOrFail(window);
    if (!w) return 0;
    switch (index) {
      case GWLP_WNDPROC:
        old = reinterpret_cast<LONG_PTR>(w->proc);
        w->proc = reinterpret_cast<WNDPROC>(value);
        return old;
      case GWLP_HINSTANCE:
        old = reinterpret_cast<LONG_PTR>(w->instance);
        w->instance = reinterpret_cast<HINSTANCE>(value);
        return old;
      case GWLP_HWNDPARENT:
        old = reinterpret_cast<LONG_PTR>(w->owner);
        w->owner = reinterpret_cast<HWND>(value);
        return old;
      case GWLP_ID:
        old = w->id;
        w->id = static_cast<int>(value);
        return old;
      case GWL_STYLE:
        old = static_cast<LONG>(w->style);
        w->style = static_cast<DWORD>(value);
        notify = window;
        break;
      case GWL_EXSTYLE:
        old = static_cast<LONG>(w->exStyle);
        w->exStyle = static_cast<DWORD>(value);
        notify = window;
        break;
      case GWLP_USERDATA:
        old = w->userData;
        w->userData = value;
        return old;
      default:
        if (w->dialog && (index == DWLP_MSGRESULT || index == DWLP_DLGPROC || index == DWLP_USER)) {
          // The assignment puts value in old and the swap then exchanges it with the field: old
          // ends with the former result and the field with the new one.
          if (index == DWLP_MSGRESULT) std::swap(old = value, w->dialog->msgResult);
          if (index == DWLP_DLGPROC) {
            old = reinterpret_cast<LONG_PTR>(w->dialog->proc);
            w->dialog->proc = reinterpret_cast<DLGPROC>(value);
          }
          if (index == DWLP_USER) std::swap(old = value, w->dialog->user);
          return old;
        }
        if (index >= 0 && static_cast<std::size_t>(index) + sizeof(LONG_PTR) <= w->extra.size()) {
          std::memcpy(&old, w->extra.data() + index, sizeof old);
          std::memcpy(w->extra.data() + index, &value, sizeof value);
          return old;
        }
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
  }
  if (notify) SendMessageW(notify, WM_STYLECHANGED, static_cast<WPARAM>(index), 0);
  return old;
}

// Keeps the low 32 bits, which is enough for styles and ids but not for pointers in a 64-bit
// process.
LONG GetWindowLongW(HWND window, int index) { return static_cast<LONG>(GetWindowLongPtrW(window, index)); }
LONG SetWindowLongW(HWND window, int index, LONG value) {
  return static_cast<LONG>(SetWindowLongPtrW(window, index, value));
}

BOOL SetPropW(HWND window, LPCWSTR name, HANDLE data) {
  Lock lock(Mutex());
  Window* w = FindOrFail(window);
  if (!w || !name) return FALSE;
  // A name given as an atom turns into "#" and its number, so atom 0xC000 is stored under
  // "#49152". GetPropW and RemovePropW must build the key in the same way or they won't find the
  // entry.
  std::u16string key = IS_INTRESOURCE(name)
                           ? u"#" + kq::host::Utf8ToWide(std::to_string(reinterpret_cast<std::uintptr_t>(name)))
                           : Wide(name);
  // Replaces an earlier value of the same name. Only the handle is stored; what it refers to stays
  // the caller's.
  w->props[key] = data;
  return TRUE;
}

HANDLE GetPropW(HWND window, LPCWSTR name) {
  Lock lock(Mutex());
  // Uses FindLocked, so an unknown window gives null without changing the last error.
  Window* w = FindLocked(window);
  if (!w || !name) return nullptr;
  std::u16string key = IS_INTRESOURCE(name)
                           ? u"#" + kq::host::Utf8ToWide(std::to_string(reinterpret_cast<std::uintptr_t>(name)))
                           : Wide(name);
  auto it = w->props.find(key);
  return it == w->props.end() ? nullptr : it->second;
}

HANDLE RemovePropW(HWND window, LPCWSTR name) {
  Lock lock(Mutex());
  Window* w = FindLocked(window);
  if (!w || !name) return nullptr;
  std::u16string key = IS_INTRESOURCE(name)
                           ? u"#" + kq::host::Utf8ToWide(std::to_string(reinterpret_cast<std::uintptr_t>(name)))
                           : Wide(name);
  auto it = w->props.find(key);
  if (it == w->props.end()) return nullptr;
  // Handed back so that the caller can free what it refers to; removing the property doesn't.
  HANDLE h = it->second;
  w->props.erase(it);
  return h;
}
