// CWnd: the map from window handles to objects, dispatch to the virtual handlers, modal loops,
// and the GDI and menu wrappers.
#include <algorithm>
#include <functional>
#include <mutex>
#include <vector>

#include "afx_internal.h"

namespace kq::afx::detail {

// The handle is let go before the CDC destructor runs, which then finds nothing to delete.
BorrowedDC::~BorrowedDC() { Detach(); }

namespace {
// The maps below are made on first use and never destroyed while a program ends (windows may
// still go then). A shared module, though, is unloaded by its caller while the process goes on,
// and what the library made for it goes with it: its maps and wrappers are freed when the module
// is unloaded (its windows are gone by then).
class ModuleRelease {
 public:
  template <class T>
  T* Keep(T* made) {
    // The statics that call this belong to different functions and may be first used on several
    // threads at once, so the list needs its own lock.
    std::lock_guard lock(mutex_);
    releases_.push_back([made] { delete made; });
    return made;
  }
  ~ModuleRelease() {
    // In a program the library's instance handle is the one of the executable, and everything
    // registered is left to the end of the process.
    if (AfxGetInstanceHandle() == ::GetModuleHandleW(nullptr)) return;  // a program's
    // Newest first, so what was made later is released before the things that existed when it was
    // made.
    for (auto release = releases_.rbegin(); release != releases_.rend(); ++release) (*release)();
  }

 private:
  std::mutex mutex_;
  std::vector<std::function<void()>> releases_;
};

ModuleRelease& Releases() {
  static ModuleRelease release;
  return release;
}

template <class T>
T* Kept(T* made) {
  return Releases().Keep(made);
}
}  // namespace

std::mutex& MapMutex() {
  // The static holds a pointer, so its own end runs no destructor; the object goes only if the
  // release list deletes it.
  static auto* m = Kept(new std::mutex);
  return *m;
}

// Holds the objects that took a window through Attach. The map does not own them, and its users
// hold MapMutex.
std::map<HWND, CWnd*>& Permanent() {
  static auto* m = Kept(new std::map<HWND, CWnd*>);
  return *m;
}

namespace {
// Wrappers for windows no object owns; purged of dead windows as the map grows.
std::map<HWND, std::unique_ptr<CWnd>>& Temporary() {
  static auto* m = Kept(new std::map<HWND, std::unique_ptr<CWnd>>);
  return *m;
}
template <class T, class H>
std::map<H, std::unique_ptr<T>>& TemporaryOf() {
  // Each wrapper type has a map of its own. Handle types that are the same underneath, such as
  // pens and brushes, are kept apart by T.
  static auto* m = Kept(new std::map<H, std::unique_ptr<T>>);
  return *m;
}
}  // namespace

// Finds or makes the wrapper for a handle. The map owns it, so callers must not delete the
// pointer. Entries are not removed here, and a repeated call with the same handle gives the same
// object.
template <class T, class H>
T* TemporaryWrapper(H handle) {
  if (!handle) return nullptr;
  // The lock covers both the search and the insertion, so two threads asking for one handle cannot
  // each make a wrapper.
  std::lock_guard lock(MapMutex());
  auto& m = TemporaryOf<T, H>();
  auto it = m.find(handle);
  if (it != m.end()) return it->second.get();
  auto w = std::make_unique<T>();
  w->Attach(handle);
  T* p = w.get();
  m.emplace(handle, std::move(w));
  return p;
}

thread_local CWnd* t_pending = nullptr;

}  // namespace kq::afx::detail

using namespace kq::afx::detail;

// ---- GDI wrappers --------------------------------------------------------------------------------

BOOL CGdiObject::Attach(HGDIOBJ object) {
  if (!object) return FALSE;
  m_hObject = object;
  return TRUE;
}

// Ownership passes to the caller: the object forgets the handle without deleting it.
HGDIOBJ CGdiObject::Detach() {
  HGDIOBJ h = m_hObject;
  m_hObject = nullptr;
  return h;
}

BOOL CGdiObject::DeleteObject() {
  if (!m_hObject) return FALSE;
  BOOL r = ::DeleteObject(m_hObject);
  // The handle is cleared whether or not the deletion succeeded, so a second call returns FALSE
  // instead of deleting twice.
  m_hObject = nullptr;
  return r;
}

BOOL CFont::CreateFontIndirect(const LOGFONTW* font) {
  // An object may be used again for a new font; the one it held is deleted first so that it does
  // not leak.
  DeleteObject();
  m_hObject = ::CreateFontIndirectW(font);
  return m_hObject != nullptr;
}

BOOL CFont::CreatePointFont(int tenthsOfPoint, LPCWSTR face, CDC*) {
  LOGFONTW lf{};
  // There are 72 points, or 720 tenths, to an inch, and adding 360 rounds to the nearest pixel.
  // For 80 tenths at 96 dpi: (7680 + 360) / 720 = 11. The minus sign asks for character height
  // rather than cell height.
  lf.lfHeight = -((tenthsOfPoint * GetDeviceCaps(nullptr, LOGPIXELSY) + 360) / 720);
  lf.lfWeight = FW_NORMAL;
  lf.lfCharSet = DEFAULT_CHARSET;
  // At most LF_FACESIZE - 1 characters are copied, and the zeroed structure supplies the
  // terminator. A null face leaves the name empty, and the system then picks a font by the other
  // fields.
  for (int i = 0; face && face[i] && i < LF_FACESIZE - 1; ++i) lf.lfFaceName[i] = face[i];
  return CreateFontIndirect(&lf);
}

namespace {
// A font wrapper that never deletes the handle it wraps.
class BorrowedFont : public CFont {
 public:
  // Runs before the base destructors, so they find no handle left to delete.
  ~BorrowedFont() override { Detach(); }
};
}  // namespace

CFont* CFont::FromHandle(HFONT font) { return TemporaryWrapper<BorrowedFont, HFONT>(font); }

namespace {
// Wrappers that never delete the handle they wrap, one per kind (the handle types are the same).
template <class T>
class Borrowed : public T {
 public:
  ~Borrowed() override { this->Detach(); }
};
}  // namespace

BOOL CBrush::CreateSolidBrush(COLORREF color) {
  DeleteObject();
  m_hObject = ::CreateSolidBrush(color);
  return m_hObject != nullptr;
}

BOOL CBrush::CreateSysColorBrush(int index) {
  DeleteObject();
  // The system's brush is shared: a fresh one of its colour keeps DeleteObject harmless.
  HBRUSH shared = ::GetSysColorBrush(index);
  // This catches an index that has no system brush. GetSysColor alone would return 0 for it, which
  // cannot be told from black.
  if (!shared) return FALSE;
  m_hObject = ::CreateSolidBrush(::GetSysColor(index));
  return m_hObject != nullptr;
}

CBrush* CBrush::FromHandle(HBRUSH brush) { return TemporaryWrapper<Borrowed<CBrush>, HBRUSH>(brush); }

BOOL CPen::CreatePen(int style, int width, COLORREF color) {
  DeleteObject();
  m_hObject = ::CreatePen(style, width, color);
  return m_hObject != nullptr;
}

CPen* CPen::FromHandle(HPEN pen) { return TemporaryWrapper<Borrowed<CPen>, HPEN>(pen); }

BOOL CBitmap::LoadBitmap(UINT id) {
  DeleteObject();
  m_hObject = ::LoadBitmapW(AfxGetResourceHandle(), MAKEINTRESOURCEW(id));
  return m_hObject != nullptr;
}

BOOL CBitmap::CreateCompatibleBitmap(CDC* dc, int cx, int cy) {
  DeleteObject();
  m_hObject = ::CreateCompatibleBitmap(dc ? dc->m_hDC : nullptr, cx, cy);
  return m_hObject != nullptr;
}

CBitmap* CBitmap::FromHandle(HBITMAP bitmap) { return TemporaryWrapper<Borrowed<CBitmap>, HBITMAP>(bitmap); }

CDC::~CDC() {
  // Only a context made by CreateCompatibleDC is deleted here; one taken over by Attach belongs to
  // somebody else.
  if (ownsDc_ && m_hDC) ::DeleteDC(m_hDC);
}

BOOL CDC::CreateCompatibleDC(CDC* dc) {
  DeleteDC();
  m_hDC = ::CreateCompatibleDC(dc ? dc->m_hDC : nullptr);
  ownsDc_ = m_hDC != nullptr;
  return ownsDc_;
}

BOOL CDC::DeleteDC() {
  if (!m_hDC) return FALSE;
  // A borrowed context is just forgotten, and that counts as success.
  BOOL r = ownsDc_ ? ::DeleteDC(m_hDC) : TRUE;
  m_hDC = nullptr;
  ownsDc_ = false;
  return r;
}

// The previous pen comes back as a borrowed wrapper, so the caller can select it again later
// without owning it.
CPen* CDC::SelectObject(CPen* pen) { return CPen::FromHandle(::SelectObject(m_hDC, pen ? HPEN(*pen) : nullptr)); }
CBrush* CDC::SelectObject(CBrush* brush) {
  return CBrush::FromHandle(::SelectObject(m_hDC, brush ? HBRUSH(*brush) : nullptr));
}
CBitmap* CDC::SelectObject(CBitmap* bitmap) {
  return CBitmap::FromHandle(::SelectObject(m_hDC, bitmap ? HBITMAP(*bitmap) : nullptr));
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF color) {
  RECT r{x, y, x + cx, y + cy};
  FillSolidRect(&r, color);
}

void CDC::Draw3dRect(const RECT* rect, COLORREF topLeft, COLORREF bottomRight) {
  Draw3dRect(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, topLeft, bottomRight);
}

void CDC::Draw3dRect(int x, int y, int cx, int cy, COLORREF topLeft, COLORREF bottomRight) {
  // The top and left lines stop one pixel short, so the right and bottom colour gets the shared
  // corners. For a 10 by 5 rectangle at 0,0 the top line covers x 0 to 8, the left one y 0 to 3,
  // and the bottom one x 0 to 9 at y 4.
  FillSolidRect(x, y, cx - 1, 1, topLeft);
  FillSolidRect(x, y, 1, cy - 1, topLeft);
  FillSolidRect(x + cx - 1, y, 1, cy, bottomRight);
  FillSolidRect(x, y + cy - 1, cx, 1, bottomRight);
}

CPoint CDC::MoveTo(int x, int y) {
  POINT old{};
  ::MoveToEx(m_hDC, x, y, &old);
  return CPoint(old.x, old.y);
}

CDC* CDC::FromHandle(HDC dc) { return TemporaryWrapper<BorrowedDC, HDC>(dc); }

BOOL CDC::Attach(HDC dc) {
  m_hDC = dc;
  // An attached context is not owned, so neither the destructor nor DeleteDC will delete it.
  ownsDc_ = false;
  return dc != nullptr;
}

HDC CDC::Detach() {
  HDC h = m_hDC;
  m_hDC = nullptr;
  ownsDc_ = false;
  return h;
}

CFont* CDC::SelectObject(CFont* font) {
  HGDIOBJ old = ::SelectObject(m_hDC, font ? HFONT(*font) : nullptr);
  return CFont::FromHandle(old);
}

// Besides filling, this leaves color as the background colour of the context, which later text
// output in opaque mode will use.
void CDC::FillSolidRect(const RECT* rect, COLORREF color) {
  ::SetBkColor(m_hDC, color);
  HBRUSH b = ::CreateSolidBrush(color);
  ::FillRect(m_hDC, rect, b);
  ::DeleteObject(b);
}

CSize CDC::GetTextExtent(const CString& text) const {
  SIZE s{};
  ::GetTextExtentPoint32W(m_hDC, text.c_str(), static_cast<int>(text.size()), &s);
  return CSize(s.cx, s.cy);
}

// A null window gives the context of the whole screen. The window handle is stored because
// ReleaseDC must be given the same one that GetDC was.
CClientDC::CClientDC(CWnd* window) : window_(window ? window->m_hWnd : nullptr) { m_hDC = ::GetDC(window_); }
CClientDC::~CClientDC() { ::ReleaseDC(window_, Detach()); }

// BeginPaint and EndPaint must be paired with the same paint structure, so it is kept in the
// object until the destructor.
CPaintDC::CPaintDC(CWnd* window) : window_(window ? window->m_hWnd : nullptr) { m_hDC = ::BeginPaint(window_, &m_ps); }
CPaintDC::~CPaintDC() {
  Detach();
  ::EndPaint(window_, &m_ps);
}

CMenu* CMenu::FromHandle(HMENU menu) { return TemporaryWrapper<CMenu, HMENU>(menu); }
BOOL CMenu::CreateMenu() { return (m_hMenu = ::CreateMenu()) != nullptr; }
BOOL CMenu::CreatePopupMenu() { return (m_hMenu = ::CreatePopupMenu()) != nullptr; }
BOOL CMenu::DestroyMenu() {
  BOOL r = ::DestroyMenu(m_hMenu);
  m_hMenu = nullptr;
  return r;
}
BOOL CMenu::Attach(HMENU menu) {
  m_hMenu = menu;
  return menu != nullptr;
}
HMENU CMenu::Detach() {
  HMENU h = m_hMenu;
  m_hMenu = nullptr;
  return h;
}
int CMenu::GetMenuString(UINT item, CString& text, UINT flags) const {
  // The first call only asks for the length. The buffer then gets one extra character for the
  // terminator, which the last resize removes.
  int n = ::GetMenuStringW(m_hMenu, item, nullptr, 0, flags);
  text.assign(static_cast<std::size_t>(n) + 1, u'\0');
  n = ::GetMenuStringW(m_hMenu, item, text.data(), n + 1, flags);
  text.resize(static_cast<std::size_t>(n));
  return n;
}

// ---- CWnd: the map -------------------------------------------------------------------------------

CWnd::CWnd() = default;

CWnd::~CWnd() {
  // Temporary wrappers only borrow their window. Any other object still attached when it is
  // destroyed takes its window with it, so code that wants to keep the window must call Detach
  // first.
  if (m_hWnd && !temporary_) {
    HWND h = m_hWnd;
    if (::IsWindow(h)) {
      // The object is unhooked before the window is destroyed; otherwise the messages of that
      // destruction would be dispatched to an object whose derived parts are already gone.
      if (m_pfnSuper)
        UnsubclassWindow();
      else
        Detach();
      ::DestroyWindow(h);
    } else {
      Detach();
    }
  }
}

CWnd* CWnd::FromHandlePermanent(HWND window) {
  if (!window) return nullptr;
  std::lock_guard lock(MapMutex());
  auto it = Permanent().find(window);
  return it == Permanent().end() ? nullptr : it->second;
}

// Gives the attached object if there is one, otherwise a temporary wrapper owned by the map. The
// wrapper is good for immediate use; it may be deleted by a later call once its window is dead.
CWnd* CWnd::FromHandle(HWND window) {
  if (!window) return nullptr;
  if (CWnd* w = FromHandlePermanent(window)) return w;
  // Taken only now because FromHandlePermanent locks the same mutex, which is not recursive.
  std::lock_guard lock(MapMutex());
  auto& t = Temporary();
  auto it = t.find(window);
  if (it != t.end()) {
    if (::IsWindow(window)) return it->second.get();
    // The handle no longer names a window, so its old wrapper is replaced by a new one.
    t.erase(it);
  }
  // Only wrappers of dead windows are removed, so pointers to wrappers of live windows stay valid
  // even when the map grows beyond 256.
  if (t.size() > 256)
    for (auto i = t.begin(); i != t.end();) i = ::IsWindow(i->first) ? std::next(i) : t.erase(i);
  auto w = std::make_unique<CWnd>();
  // The handle is set directly. Attach would lock the mutex already held here and would list the
  // wrapper as a permanent object.
  w->m_hWnd = window;
  w->temporary_ = true;
  CWnd* p = w.get();
  t[window] = std::move(w);
  return p;
}

BOOL CWnd::Attach(HWND window) {
  // An object stands for one window at a time: it has to be detached before it can take another.
  if (!window || m_hWnd) return FALSE;
  std::lock_guard lock(MapMutex());
  m_hWnd = window;
  Permanent()[window] = this;
  return TRUE;
}

HWND CWnd::Detach() {
  HWND h = m_hWnd;
  if (!h) return nullptr;
  std::lock_guard lock(MapMutex());
  auto it = Permanent().find(h);
  // The entry is removed only if it still names this object, since a later Attach of the same
  // window by another object replaces it.
  if (it != Permanent().end() && it->second == this) Permanent().erase(it);
  m_hWnd = nullptr;
  return h;
}

BOOL CWnd::SubclassWindow(HWND window) {
  // The object enters the map before the procedure is changed, so AfxWndProc can find it from the
  // first message on.
  if (!Attach(window)) return FALSE;
  m_pfnSuper =
      reinterpret_cast<WNDPROC>(::SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(AfxWndProc)));
  // If AfxWndProc were kept as the previous procedure, DefWindowProc would call it again and the
  // dispatch would never end.
  if (m_pfnSuper == AfxWndProc) m_pfnSuper = nullptr;  // already ours (another module's object is not)
  return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
  HWND c = parent ? ::GetDlgItem(parent->m_hWnd, static_cast<int>(id)) : nullptr;
  return c ? SubclassWindow(c) : FALSE;
}

HWND CWnd::UnsubclassWindow() {
  // Puts back the procedure that SubclassWindow replaced, if there was one, and then lets the
  // window go without destroying it.
  if (m_pfnSuper) ::SetWindowLongPtrW(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
  m_pfnSuper = nullptr;
  return Detach();
}

BOOL CWnd::CreateEx(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, const RECT& rect, CWnd* parent,
                    UINT id, LPVOID param) {
  // The object is hooked in after the window exists, so messages sent during creation, WM_CREATE
  // among them, do not reach its handlers. The rectangle holds edges, while the call wants sizes:
  // {10, 20, 110, 70} makes a window of 100 by 50.
  HWND w = ::CreateWindowExW(exStyle, className, windowName, style, rect.left, rect.top, rect.right - rect.left,
                             rect.bottom - rect.top, parent ? parent->m_hWnd : nullptr,
                             reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(id)), AfxGetInstanceHandle(), param);
  return w ? SubclassWindow(w) : FALSE;
}

BOOL CWnd::DestroyWindow() { return m_hWnd ? ::DestroyWindow(m_hWnd) : FALSE; }

// ---- CWnd: wrappers ------------------------------------------------------------------------------

CWnd* CWnd::GetDlgItem(int id) const { return FromHandle(::GetDlgItem(m_hWnd, id)); }
CWnd* CWnd::GetParent() const { return FromHandle(::GetParent(m_hWnd)); }
CWnd* CWnd::GetTopLevelParent() const { return FromHandle(::GetAncestor(m_hWnd, GA_ROOT)); }

void CWnd::GetWindowText(CString& text) const {
  // The reported length can be larger than the text really copied, so the final size is taken from
  // the second call.
  int n = ::GetWindowTextLengthW(m_hWnd);
  text.assign(static_cast<std::size_t>(n) + 1, u'\0');
  n = ::GetWindowTextW(m_hWnd, text.data(), n + 1);
  text.resize(static_cast<std::size_t>(n));
}

CString CWnd::GetWindowText() const {
  CString t;
  GetWindowText(t);
  return t;
}

int CWnd::GetDlgItemText(int id, CString& text) const {
  HWND c = ::GetDlgItem(m_hWnd, id);
  // A control that does not exist gives an empty text and 0, the same as an empty control.
  if (!c) {
    text.clear();
    return 0;
  }
  FromHandle(c)->GetWindowText(text);
  return static_cast<int>(text.size());
}

int CWnd::GetCheckedRadioButton(int first, int last) const {
  // Both ends of the range are included; 0 means that no button in it is checked.
  for (int id = first; id <= last; ++id)
    if (::IsDlgButtonChecked(m_hWnd, id) == BST_CHECKED) return id;
  return 0;
}

void CWnd::SetFont(CFont* font, BOOL redraw) { SetFont(font ? HFONT(*font) : nullptr, redraw); }

CFont* CWnd::GetFont() const { return CFont::FromHandle(reinterpret_cast<HFONT>(SendMessage(WM_GETFONT))); }

BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT swpFlags) {
  DWORD s = GetStyle();
  // A bit that is in both remove and add ends up set, because adding comes last.
  DWORD n = (s & ~remove) | add;
  // Nothing changed, so the window is not touched and swpFlags has no effect.
  if (n == s) return FALSE;
  ::SetWindowLongW(m_hWnd, GWL_STYLE, static_cast<LONG>(n));
  // Some style changes show only after the frame is recalculated, which the caller asks for with
  // SWP_FRAMECHANGED. The fixed flags keep the size, place and order as they are.
  if (swpFlags)
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | swpFlags);
  return TRUE;
}

BOOL CWnd::ModifyStyleEx(DWORD remove, DWORD add, UINT swpFlags) {
  DWORD s = GetExStyle();
  DWORD n = (s & ~remove) | add;
  if (n == s) return FALSE;
  ::SetWindowLongW(m_hWnd, GWL_EXSTYLE, static_cast<LONG>(n));
  if (swpFlags)
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | swpFlags);
  return TRUE;
}

int CWnd::MessageBox(LPCWSTR text, LPCWSTR caption, UINT type) const {
  // A null caption falls back to the application's name, or to an empty one while there is no
  // application object. An empty caption passed by the caller is kept.
  CString c = caption ? CString(caption) : (AfxGetApp() ? AfxGetApp()->m_pszAppName : CString());
  return ::MessageBoxW(m_hWnd, text, c.c_str(), type);
}

BOOL CWnd::SetWindowPos(const CWnd* after, int x, int y, int cx, int cy, UINT flags) {
  // A null after gives a null handle, which means the top of the order unless SWP_NOZORDER is set.
  return ::SetWindowPos(m_hWnd, after ? after->m_hWnd : nullptr, x, y, cx, cy, flags);
}

// The special insert-after values of SetWindowPos, as CWnd objects the caller can pass.
void CWnd::ScreenToClient(RECT* r) const {
  POINT a{r->left, r->top}, b{r->right, r->bottom};
  ::ScreenToClient(m_hWnd, &a);
  ::ScreenToClient(m_hWnd, &b);
  *r = RECT{a.x, a.y, b.x, b.y};
}

void CWnd::ClientToScreen(RECT* r) const {
  POINT a{r->left, r->top}, b{r->right, r->bottom};
  ::ClientToScreen(m_hWnd, &a);
  ::ClientToScreen(m_hWnd, &b);
  *r = RECT{a.x, a.y, b.x, b.y};
}

void CWnd::CenterWindow(CWnd* alternateOwner) {
  RECT me, area;
  ::GetWindowRect(m_hWnd, &me);
  HWND owner = alternateOwner ? alternateOwner->m_hWnd : ::GetParent(m_hWnd);
  // A child is placed in its parent's client coordinates, so the client rectangle is the area; a
  // window with an owner is placed on the screen and needs the owner's screen rectangle. With
  // neither, the work area is used.
  if (owner && (GetStyle() & WS_CHILD))
    ::GetClientRect(owner, &area);
  else if (owner)
    ::GetWindowRect(owner, &area);
  else
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  int w = me.right - me.left, h = me.bottom - me.top;
  int x = area.left + (area.right - area.left - w) / 2, y = area.top + (area.bottom - area.top - h) / 2;
  ::SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL CWnd::GetScrollInfo(int bar, SCROLLINFO* info, UINT mask) const {
  if (!info) return FALSE;
  // The size and mask are filled in here, so the caller only has to supply the structure.
  info->cbSize = sizeof(SCROLLINFO);
  info->fMask = mask;
  return ::GetScrollInfo(m_hWnd, bar, info);
}

BOOL CScrollBar::GetScrollInfo(SCROLLINFO* info, UINT mask) const {
  if (!info) return FALSE;
  info->cbSize = sizeof(SCROLLINFO);
  info->fMask = mask;
  return ::GetScrollInfo(m_hWnd, SB_CTL, info);
}

void CEdit::GetSel(int& start, int& end) const {
  DWORD a = 0, b = 0;
  // The positions are fetched through pointers because the return value packs them into 16 bits
  // each, too few for long texts.
  SendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
  start = static_cast<int>(a);
  end = static_cast<int>(b);
}

void CComboBox::GetLBText(int i, CString& text) const {
  int n = GetLBTextLen(i);
  // A negative length means there is no such item, and the text is left empty.
  if (n < 0) {
    text.clear();
    return;
  }
  // CB_GETLBTEXT is not told the buffer's size, so there must be room for the terminator as well
  // as the text.
  text.assign(static_cast<std::size_t>(n) + 1, u'\0');
  SendMessage(CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<std::size_t>(n));
}

void CListBox::GetText(int i, CString& text) const {
  int n = GetTextLen(i);
  if (n < 0) {
    text.clear();
    return;
  }
  text.assign(static_cast<std::size_t>(n) + 1, u'\0');
  SendMessage(LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<std::size_t>(n));
}

int CIPAddressCtrl::GetAddress(BYTE& a, BYTE& b, BYTE& c, BYTE& d) const {
  DWORD v = 0;
  int n = GetAddress(v);
  a = FIRST_IPADDRESS(v);
  b = SECOND_IPADDRESS(v);
  c = THIRD_IPADDRESS(v);
  d = FOURTH_IPADDRESS(v);
  return n;
}

int CListCtrl::InsertColumn(int column, LPCWSTR heading, int format, int width, int subItem) {
  LVCOLUMNW c{};
  // A negative width or subItem leaves its flag out, and the control then ignores that field.
  c.mask = LVCF_TEXT | LVCF_FMT | (width >= 0 ? LVCF_WIDTH : 0) | (subItem >= 0 ? LVCF_SUBITEM : 0);
  c.fmt = format;
  c.cx = width;
  c.pszText = const_cast<LPWSTR>(heading);
  c.iSubItem = subItem;
  return static_cast<int>(SendMessage(LVM_INSERTCOLUMNW, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&c)));
}

int CListCtrl::InsertItem(int item, LPCWSTR text) {
  LVITEMW i{};
  i.mask = LVIF_TEXT;
  i.iItem = item;
  i.pszText = const_cast<LPWSTR>(text);
  return static_cast<int>(SendMessage(LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&i)));
}

BOOL CListCtrl::SetItemText(int item, int subItem, LPCWSTR text) {
  LVITEMW i{};
  // The row travels in wParam, so only the column is set in the structure.
  i.iSubItem = subItem;
  i.pszText = const_cast<LPWSTR>(text);
  return static_cast<BOOL>(SendMessage(LVM_SETITEMTEXTW, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&i)));
}

CString CListCtrl::GetItemText(int item, int subItem) const {
  // The buffer includes the terminator, so at most 1023 characters of a longer text are returned.
  std::vector<WCHAR> buffer(1024, 0);
  LVITEMW i{};
  i.iSubItem = subItem;
  i.pszText = buffer.data();
  i.cchTextMax = static_cast<int>(buffer.size());
  auto n = static_cast<int>(SendMessage(LVM_GETITEMTEXTW, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&i)));
  return CString(buffer.data(), static_cast<std::size_t>(std::max(n, 0)));
}

BOOL CListCtrl::SetItemData(int item, DWORD_PTR data) {
  LVITEMW i{};
  i.mask = LVIF_PARAM;
  i.iItem = item;
  i.lParam = static_cast<LPARAM>(data);
  return static_cast<BOOL>(SendMessage(LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&i)));
}

DWORD_PTR CListCtrl::GetItemData(int item) const {
  LVITEMW i{};
  i.mask = LVIF_PARAM;
  i.iItem = item;
  // The structure starts zeroed, so an item that does not exist gives 0, the same as an item whose
  // data is 0.
  SendMessage(LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&i));
  return static_cast<DWORD_PTR>(i.lParam);
}

BOOL CListCtrl::SetItemState(int item, UINT state, UINT mask) {
  LVITEMW i{};
  i.state = state;
  // Only the bits in mask are changed. An item of -1 applies the change to all items.
  i.stateMask = mask;
  return static_cast<BOOL>(SendMessage(LVM_SETITEMSTATE, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&i)));
}

void CProgressCtrl::GetRange(int& low, int& high) const {
  PBRANGE r{};
  SendMessage(PBM_GETRANGE, 0, reinterpret_cast<LPARAM>(&r));
  low = r.iLow;
  high = r.iHigh;
}

// ---- CWnd: dispatch ------------------------------------------------------------------------------

void CWnd::MapCommand(UINT id, WORD code, std::function<void()> handler) { commands_[{id, code}] = std::move(handler); }

void CWnd::MapMessage(UINT message, std::function<LRESULT(WPARAM, LPARAM)> handler) {
  // A message has one handler; mapping it again replaces the earlier one.
  messages_[message] = std::move(handler);
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // A subclassed window's own procedure does the default work, so an edit or a button keeps its
  // normal behaviour. It must be called through CallWindowProcW, since the stored value may be a
  // special handle rather than a plain address.
  if (m_pfnSuper) return ::CallWindowProcW(m_pfnSuper, m_hWnd, message, wParam, lParam);
  return ::DefWindowProcW(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::Default() {
  if (current_.empty()) return 0;
  // The last entry is the innermost message being handled. It is copied because handling it can
  // send further messages, which grow the vector and would move the entry.
  Current c = current_.back();
  return DefWindowProc(c.message, c.wParam, c.lParam);
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM) {
  // The key is the id with the notification code. BN_CLICKED and a menu choice both have code 0,
  // so a button and a menu item with the same id share a handler.
  auto it = commands_.find({LOWORD(static_cast<DWORD>(wParam)), HIWORD(static_cast<DWORD>(wParam))});
  if (it == commands_.end()) return FALSE;
  auto handler = it->second;  // the handler may replace its own entry
  handler();
  return TRUE;
}

BOOL CWnd::OnNotify(WPARAM, LPARAM, LRESULT*) { return FALSE; }

// The default handling sets the colours of the context and returns the brush; an override calls
// this first and then changes what it needs.
HBRUSH CWnd::OnCtlColor(CDC*, CWnd*, UINT) { return reinterpret_cast<HBRUSH>(Default()); }

const AfxMsgMap* CWnd::GetThisMessageMap() {
  // This is the root of the chain: it has no base, and its only entry is the all-zero one that
  // ends a table.
  static const AfxMsgMapEntry entries[] = {{0, 0, 0, 0, nullptr}};
  static const AfxMsgMap map = {nullptr, entries};
  return &map;
}

bool CWnd::DispatchMessageMap(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  UINT id = 0, code = 0;
  if (message == WM_COMMAND) {
    id = LOWORD(static_cast<DWORD>(wParam));
    code = HIWORD(static_cast<DWORD>(wParam));
  } else if (message == WM_NOTIFY) {
    auto* n = reinterpret_cast<NMHDR*>(lParam);
    // Without a header there is no id or code to match, so the message is left to the virtual
    // handlers.
    if (!n) return false;
    id = static_cast<UINT>(n->idFrom);
    code = n->code;
  }
  // The search goes from the most derived class towards the base, and the first match wins, so a
  // derived class's entry hides the same one further up.
  for (const AfxMsgMap* map = GetMessageMap(); map; map = map->base ? map->base() : nullptr) {
    for (const AfxMsgMapEntry* e = map->entries; e->message || e->call; ++e) {
      if (!e->call || e->message != message) continue;
      // Ids are compared as a range including both ends, so one entry can serve a row of controls.
      // Other messages match by number alone.
      if ((message == WM_COMMAND || message == WM_NOTIFY) && (e->code != code || id < e->firstId || id > e->lastId))
        continue;
      result = e->call(this, wParam, lParam);
      return true;
    }
    // A map that names itself as its base would keep this loop running forever.
    if (map->base && map->base() == map) break;
  }
  return false;
}

// A message is offered to the message map first, then to a MapMessage handler, then to the virtual
// method for it. Commands and notifications that nobody takes, and messages without a case, end in
// DefWindowProc. The other cases count as handled, so a virtual that wants the default behaviour
// has to call Default.
LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (LRESULT r = 0; DispatchMessageMap(message, wParam, lParam, r)) return message == WM_COMMAND ? 0 : r;
  auto mapped = messages_.find(message);
  if (mapped != messages_.end()) {
    // The handler is copied, so it can safely map another one for the same message while it runs.
    auto handler = mapped->second;
    return handler(wParam, lParam);
  }
  auto low = [&] { return static_cast<UINT>(LOWORD(static_cast<DWORD>(wParam))); };
  auto high = [&] { return static_cast<UINT>(HIWORD(static_cast<DWORD>(wParam))); };
  switch (message) {
    case WM_COMMAND:
      if (OnCommand(wParam, lParam)) return 0;
      break;
    case WM_NOTIFY: {
      LRESULT r = 0;
      if (OnNotify(wParam, lParam, &r)) return r;
      break;
    }
    case WM_TIMER: OnTimer(wParam); return 0;
    case WM_SYSCOMMAND: OnSysCommand(static_cast<UINT>(wParam), lParam); return 0;
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC: {
      static constexpr UINT kKinds[] = {0, 1, 2, 3, 4, 5, 6};  // CTLCOLOR_MSGBOX .. CTLCOLOR_STATIC
      // The wrapper lives for this one message, and its destructor lets go of the context without
      // deleting it. Handlers must not keep the pointer.
      BorrowedDC dc;
      dc.Attach(reinterpret_cast<HDC>(wParam));
      return reinterpret_cast<LRESULT>(
          OnCtlColor(&dc, FromHandle(reinterpret_cast<HWND>(lParam)), kKinds[message - WM_CTLCOLORMSGBOX]));
    }
    case WM_DROPFILES: OnDropFiles(reinterpret_cast<HDROP>(wParam)); return 0;
    case WM_HSCROLL:
    case WM_VSCROLL: {
      // The window's own scroll bars send no handle, and bar is then null; a slider or scroll bar
      // control gets an object.
      CScrollBar* bar = AfxScrollBarFor(reinterpret_cast<HWND>(lParam));
      if (message == WM_HSCROLL)
        OnHScroll(low(), high(), bar);
      else
        OnVScroll(low(), high(), bar);
      return 0;
    }
    case WM_SIZE:
      OnSize(static_cast<UINT>(wParam), LOWORD(static_cast<DWORD>(lParam)), HIWORD(static_cast<DWORD>(lParam)));
      return 0;
    // The coordinates are signed: a window left of the primary screen at -8 would become 65528 if
    // read with LOWORD.
    case WM_MOVE: OnMove(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)); return 0;
    case WM_MOUSEMOVE: OnMouseMove(static_cast<UINT>(wParam), CPoint(lParam)); return 0;
    case WM_LBUTTONDOWN: OnLButtonDown(static_cast<UINT>(wParam), CPoint(lParam)); return 0;
    case WM_LBUTTONUP: OnLButtonUp(static_cast<UINT>(wParam), CPoint(lParam)); return 0;
    case WM_KEYDOWN:
      OnKeyDown(static_cast<UINT>(wParam), LOWORD(static_cast<DWORD>(lParam)), HIWORD(static_cast<DWORD>(lParam)));
      return 0;
    case WM_CHAR:
      OnChar(static_cast<UINT>(wParam), LOWORD(static_cast<DWORD>(lParam)), HIWORD(static_cast<DWORD>(lParam)));
      return 0;
    case WM_SETFOCUS: OnSetFocus(FromHandle(reinterpret_cast<HWND>(wParam))); return 0;
    case WM_KILLFOCUS: OnKillFocus(FromHandle(reinterpret_cast<HWND>(wParam))); return 0;
    case WM_SHOWWINDOW: OnShowWindow(static_cast<BOOL>(wParam), static_cast<UINT>(lParam)); return 0;
    case WM_PAINT: OnPaint(); return 0;
    case WM_ERASEBKGND: {
      BorrowedDC dc;
      dc.Attach(reinterpret_cast<HDC>(wParam));
      return OnEraseBkgnd(&dc);
    }
    case WM_DRAWITEM: OnDrawItem(static_cast<int>(wParam), reinterpret_cast<DRAWITEMSTRUCT*>(lParam)); return TRUE;
    case WM_MEASUREITEM:
      OnMeasureItem(static_cast<int>(wParam), reinterpret_cast<MEASUREITEMSTRUCT*>(lParam));
      return TRUE;
    case WM_CLOSE: OnClose(); return 0;
    case WM_DESTROY: OnDestroy(); return 0;
    case WM_GETMINMAXINFO: OnGetMinMaxInfo(reinterpret_cast<void*>(lParam)); return 0;
    default: break;
  }
  return DefWindowProc(message, wParam, lParam);
}

void CWnd::OnDrawItem(int, DRAWITEMSTRUCT* item) {
  // Only attached objects can draw themselves. For a menu item this field holds a menu handle,
  // which is not found in the map, and the message goes to the default handling.
  CWnd* control = item ? FromHandlePermanent(item->hwndItem) : nullptr;
  if (auto* c = dynamic_cast<CComboBox*>(control)) return c->DrawItem(item);
  if (auto* l = dynamic_cast<CListBox*>(control)) return l->DrawItem(item);
  if (auto* b = dynamic_cast<CButton*>(control)) return b->DrawItem(item);
  if (auto* s = dynamic_cast<CStatic*>(control)) return s->DrawItem(item);
  Default();
}

void CWnd::OnMeasureItem(int, MEASUREITEMSTRUCT* item) {
  // The measure structure has no window handle, so the control is looked up by its id. A control
  // that asks before its object is attached is not found and gets the default.
  CWnd* control = item ? FromHandlePermanent(::GetDlgItem(m_hWnd, static_cast<int>(item->CtlID))) : nullptr;
  if (auto* c = dynamic_cast<CComboBox*>(control)) return c->MeasureItem(item);
  if (auto* l = dynamic_cast<CListBox*>(control)) return l->MeasureItem(item);
  Default();
}

LRESULT AfxWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  CWnd* w = CWnd::FromHandlePermanent(window);
  if (!w) return ::DefWindowProcW(window, message, wParam, lParam);
  // The message is remembered so that Default can pass on its original parameters, also when a
  // handler causes nested messages.
  w->current_.push_back({message, wParam, lParam});
  LRESULT r;
  // This is the last message a window receives, so the object is separated from it here. The
  // default handling comes first, while the previous procedure is still known.
  if (message == WM_NCDESTROY) {
    r = w->DefWindowProc(message, wParam, lParam);
    w->current_.pop_back();
    CWinApp* app = AfxGetApp();
    // Worked out before Detach. When the main window goes, the pointer to it is cleared and the
    // thread's message loop is told to quit.
    bool main = app && app->m_pMainWnd == w;
    WNDPROC super = w->m_pfnSuper;
    if (super) ::SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(super));
    w->m_pfnSuper = nullptr;
    w->Detach();
    if (main) {
      app->m_pMainWnd = nullptr;
      ::PostQuitMessage(0);
    }
    // An override may delete the object here, so it comes last and only the local result is used
    // afterwards.
    w->PostNcDestroy();
    return r;
  }
  r = w->WindowProc(message, wParam, lParam);
  w->current_.pop_back();
  return r;
}

CScrollBar* AfxScrollBarFor(HWND window) {
  if (!window) return nullptr;
  // A slider attached to an object of another class fails this cast and gets a CScrollBar wrapper
  // below, in a map separate from the other temporary wrappers.
  if (auto* own = dynamic_cast<CScrollBar*>(CWnd::FromHandlePermanent(window))) return own;
  static auto* wrappers = Kept(new std::map<HWND, std::unique_ptr<CScrollBar>>);
  std::lock_guard lock(MapMutex());
  // The size is tested at every step, so the purge stops once 64 entries are left and removes dead
  // windows only.
  for (auto i = wrappers->begin(); wrappers->size() > 64 && i != wrappers->end();)
    i = ::IsWindow(i->first) ? std::next(i) : wrappers->erase(i);
  auto& w = (*wrappers)[window];
  if (!w) {
    w = std::make_unique<CScrollBar>();
    w->m_hWnd = window;
    // Marks the window as borrowed, so deleting the wrapper does not destroy it.
    w->temporary_ = true;
  }
  return w.get();
}

BOOL AfxPreTranslateMessage(MSG* msg) {
  if (!msg || !msg->hwnd) return FALSE;
  HWND top = ::GetAncestor(msg->hwnd, GA_ROOT);
  // Each window from the target up to its top-level window may take the message before it is
  // dispatched, starting with the innermost. Windows without an attached object are passed over.
  for (HWND h = msg->hwnd; h; h = ::GetParent(h)) {
    if (CWnd* w = CWnd::FromHandlePermanent(h))
      if (w->PreTranslateMessage(msg)) return TRUE;
    // GetParent on a top-level window gives its owner; stopping here keeps a dialog's keys from
    // being offered to the window behind it.
    if (h == top) break;
  }
  return FALSE;
}

bool kq::afx::detail::PumpModalMessage() {
  MSG msg;
  // A quit message ends this loop and is posted again, so that the loops further out end too.
  if (!::GetMessageW(&msg, nullptr, 0, 0)) {
    ::PostQuitMessage(static_cast<int>(msg.wParam));
    return false;
  }
  if (!AfxPreTranslateMessage(&msg)) {
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
  return true;
}

int CWnd::RunModalLoop() {
  // The handle is copied because m_hWnd becomes null when the window is destroyed, while the test
  // below still needs to ask about it.
  HWND self = m_hWnd;
  // The loop runs only if continueModal_ was set beforehand. It ends through EndModalLoop, the
  // loss of the window or a quit message.
  while (continueModal_ && ::IsWindow(self)) {
    if (!PumpModalMessage()) break;
  }
  continueModal_ = false;
  return modalResult_;
}

void CWnd::EndModalLoop(int result) {
  modalResult_ = result;
  // The loop may be waiting in GetMessageW and would not notice the flag; the empty message wakes
  // it so that it tests again. A second call only changes the result.
  if (continueModal_) {
    continueModal_ = false;
    ::PostMessageW(m_hWnd, WM_NULL, 0, 0);
  }
}
