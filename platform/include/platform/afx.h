// The dialog class library (kqafx): application, window, dialog, property sheet and page, GDI and
// control wrapper classes in the shape the programs use, over the platform's window system.
//
// A static library linked into each module that uses it: its state (the application object, the
// module's resource handle, the map from window handles to objects) belongs to that module.
//
// Messages reach a C++ object through its window procedure: a window that an object owns
// (Attach/SubclassWindow, or made by CDialog/CPropertySheet/CPropertyPage) runs CWnd::WindowProc,
// which calls the virtual handler of the message (OnCommand, OnNotify, OnTimer, OnSysCommand,
// OnCtlColor, OnDropFiles, OnHScroll, OnVScroll, OnSize, OnMouseMove, OnDestroy, OnClose, ...) or
// a handler registered with MapCommand/MapMessage. A handler's default implementation calls
// Default(), the window's previous procedure with the message being handled. Dialogs run
// OnInitDialog; CDialog's IDOK and IDCANCEL commands run OnOK and OnCancel; property pages hear
// the sheet's notifications as OnSetActive, OnKillActive, OnWizardNext, OnWizardBack (0 the next
// page, -1 stay, or a dialog id), OnWizardFinish, OnApply, OnReset and OnQueryCancel.
//
// Modal loops (CDialog::DoModal, CPropertySheet::DoModal, CWinApp::Run) offer every message to
// PreTranslateMessage of the window it is for and of its parents, as MFC does; CDialog's default
// lets the dialog take its keys, CPropertySheet's lets the sheet take them.
//
// Strings are std::u16string (CString). Handles are the platform's; objects never own a window
// they did not create or attach.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui.h"

using CString = std::u16string;

class CWnd;
class CDC;
class CFont;
class CMenu;
class CScrollBar;
class CDataExchange;
class CWinApp;

// ---- Small values ------------------------------------------------------------------------------

class CPoint : public POINT {
 public:
  CPoint() : POINT{0, 0} {}
  CPoint(int x_, int y_) : POINT{x_, y_} {}
  explicit CPoint(LPARAM lp) : POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)} {}
};

class CSize : public SIZE {
 public:
  CSize() : SIZE{0, 0} {}
  CSize(int cx_, int cy_) : SIZE{cx_, cy_} {}
};

class CRect : public RECT {
 public:
  CRect() : RECT{0, 0, 0, 0} {}
  CRect(int l, int t, int r, int b) : RECT{l, t, r, b} {}
  CRect(const RECT& r) : RECT(r) {}  // NOLINT: converting, as in MFC
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  CPoint TopLeft() const { return CPoint(left, top); }
  CPoint BottomRight() const { return CPoint(right, bottom); }
  CPoint CenterPoint() const { return CPoint((left + right) / 2, (top + bottom) / 2); }
  BOOL PtInRect(POINT p) const { return ::PtInRect(this, p); }
  BOOL IsRectEmpty() const { return ::IsRectEmpty(this); }
  void OffsetRect(int dx, int dy) { ::OffsetRect(this, dx, dy); }
  void InflateRect(int dx, int dy) { ::InflateRect(this, dx, dy); }
  void UnionRect(const RECT* a, const RECT* b) { ::UnionRect(this, a, b); }
  void SetRect(int l, int t, int r, int b) { ::SetRect(this, l, t, r, b); }
  void SetRectEmpty() { ::SetRectEmpty(this); }
  operator RECT*() { return this; }
  operator const RECT*() const { return this; }
};

// ---- GDI ---------------------------------------------------------------------------------------

class CGdiObject {
 public:
  HGDIOBJ m_hObject = nullptr;
  CGdiObject() = default;
  virtual ~CGdiObject() { DeleteObject(); }
  CGdiObject(const CGdiObject&) = delete;
  CGdiObject& operator=(const CGdiObject&) = delete;
  BOOL Attach(HGDIOBJ object);
  HGDIOBJ Detach();
  BOOL DeleteObject();
  HGDIOBJ GetSafeHandle() const { return m_hObject; }
  int GetObject(int size, void* buffer) const { return ::GetObjectW(m_hObject, size, buffer); }
};

class CFont : public CGdiObject {
 public:
  BOOL CreateFontIndirect(const LOGFONTW* font);
  BOOL CreatePointFont(int tenthsOfPoint, LPCWSTR face, CDC* dc = nullptr);
  int GetLogFont(LOGFONTW* font) const { return GetObject(sizeof(LOGFONTW), font); }
  operator HFONT() const { return m_hObject; }
  // A wrapper for a handle the object does not own (valid until the module's next idle purge).
  static CFont* FromHandle(HFONT font);
};

class CBrush : public CGdiObject {
 public:
  CBrush() = default;
  explicit CBrush(COLORREF color) { CreateSolidBrush(color); }
  BOOL CreateSolidBrush(COLORREF color);
  // The system colour's shared brush (never deleted).
  BOOL CreateSysColorBrush(int index);
  operator HBRUSH() const { return m_hObject; }
  static CBrush* FromHandle(HBRUSH brush);
};

class CPen : public CGdiObject {
 public:
  CPen() = default;
  CPen(int style, int width, COLORREF color) { CreatePen(style, width, color); }
  BOOL CreatePen(int style, int width, COLORREF color);
  operator HPEN() const { return m_hObject; }
  static CPen* FromHandle(HPEN pen);
};

class CBitmap : public CGdiObject {
 public:
  BOOL LoadBitmap(UINT id);
  BOOL CreateCompatibleBitmap(CDC* dc, int cx, int cy);
  int GetBitmap(BITMAP* bitmap) const { return GetObject(sizeof(BITMAP), bitmap); }
  operator HBITMAP() const { return m_hObject; }
  static CBitmap* FromHandle(HBITMAP bitmap);
};

class CDC {
 public:
  HDC m_hDC = nullptr;
  CDC() = default;
  virtual ~CDC();
  CDC(const CDC&) = delete;
  CDC& operator=(const CDC&) = delete;
  static CDC* FromHandle(HDC dc);
  BOOL Attach(HDC dc);
  HDC Detach();
  HDC GetSafeHdc() const { return m_hDC; }
  operator HDC() const { return m_hDC; }
  COLORREF SetTextColor(COLORREF c) { return ::SetTextColor(m_hDC, c); }
  COLORREF GetTextColor() const { return ::GetTextColor(m_hDC); }
  COLORREF SetBkColor(COLORREF c) { return ::SetBkColor(m_hDC, c); }
  COLORREF GetBkColor() const { return ::GetBkColor(m_hDC); }
  int SetBkMode(int mode) { return ::SetBkMode(m_hDC, mode); }
  int GetBkMode() const { return ::GetBkMode(m_hDC); }
  // A memory device context like dc's (the screen's for null); the object owns it (DeleteDC).
  BOOL CreateCompatibleDC(CDC* dc);
  BOOL DeleteDC();
  CFont* SelectObject(CFont* font);
  CPen* SelectObject(CPen* pen);
  CBrush* SelectObject(CBrush* brush);
  CBitmap* SelectObject(CBitmap* bitmap);
  HGDIOBJ SelectObject(HGDIOBJ object) { return ::SelectObject(m_hDC, object); }
  HGDIOBJ SelectStockObject(int index) { return ::SelectObject(m_hDC, ::GetStockObject(index)); }
  int GetDeviceCaps(int index) const { return ::GetDeviceCaps(m_hDC, index); }
  void FillSolidRect(const RECT* rect, COLORREF color);
  void FillSolidRect(int x, int y, int cx, int cy, COLORREF color);
  int FillRect(const RECT* rect, CBrush* brush) { return ::FillRect(m_hDC, rect, brush ? HBRUSH(*brush) : nullptr); }
  void FrameRect(const RECT* rect, CBrush* brush) { ::FrameRect(m_hDC, rect, brush ? HBRUSH(*brush) : nullptr); }
  // A one-pixel frame: top and left in one colour, bottom and right in the other.
  void Draw3dRect(const RECT* rect, COLORREF topLeft, COLORREF bottomRight);
  void Draw3dRect(int x, int y, int cx, int cy, COLORREF topLeft, COLORREF bottomRight);
  int DrawText(const CString& text, RECT* rect, UINT format) {
    return ::DrawTextW(m_hDC, text.c_str(), static_cast<int>(text.size()), rect, format);
  }
  int DrawText(LPCWSTR text, int count, RECT* rect, UINT format) {
    return ::DrawTextW(m_hDC, text, count, rect, format);
  }
  BOOL TextOut(int x, int y, const CString& text) {
    return ::TextOutW(m_hDC, x, y, text.c_str(), static_cast<int>(text.size()));
  }
  CSize GetTextExtent(const CString& text) const;
  BOOL DrawFocusRect(const RECT* rect) { return ::DrawFocusRect(m_hDC, rect); }
  BOOL Rectangle(const RECT* r) { return ::Rectangle(m_hDC, r->left, r->top, r->right, r->bottom); }
  BOOL Rectangle(int left, int top, int right, int bottom) { return ::Rectangle(m_hDC, left, top, right, bottom); }
  CPoint MoveTo(int x, int y);
  CPoint MoveTo(POINT p) { return MoveTo(p.x, p.y); }
  BOOL LineTo(int x, int y) { return ::LineTo(m_hDC, x, y); }
  BOOL LineTo(POINT p) { return ::LineTo(m_hDC, p.x, p.y); }
  COLORREF SetPixel(int x, int y, COLORREF color) { return ::SetPixel(m_hDC, x, y, color); }
  COLORREF GetPixel(int x, int y) const { return ::GetPixel(m_hDC, x, y); }
  BOOL PatBlt(int x, int y, int cx, int cy, DWORD rop) { return ::PatBlt(m_hDC, x, y, cx, cy, rop); }
  BOOL BitBlt(int x, int y, int cx, int cy, CDC* source, int x1, int y1, DWORD rop) {
    return ::BitBlt(m_hDC, x, y, cx, cy, source ? source->m_hDC : nullptr, x1, y1, rop);
  }
  BOOL StretchBlt(int x, int y, int cx, int cy, CDC* source, int x1, int y1, int cx1, int cy1, DWORD rop) {
    return ::StretchBlt(m_hDC, x, y, cx, cy, source ? source->m_hDC : nullptr, x1, y1, cx1, cy1, rop);
  }
  int SetStretchBltMode(int mode) { return ::SetStretchBltMode(m_hDC, mode); }
  BOOL DrawIcon(int x, int y, HICON icon) { return ::DrawIcon(m_hDC, x, y, icon); }
  BOOL DrawIcon(POINT p, HICON icon) { return ::DrawIcon(m_hDC, p.x, p.y, icon); }

 private:
  bool ownsDc_ = false;
};

// A device context of a window for the object's lifetime.
class CClientDC : public CDC {
 public:
  explicit CClientDC(CWnd* window);
  ~CClientDC() override;

 private:
  HWND window_;
};
using CWindowDC = CClientDC;

class CPaintDC : public CDC {
 public:
  explicit CPaintDC(CWnd* window);
  ~CPaintDC() override;
  PAINTSTRUCT m_ps{};

 private:
  HWND window_;
};

class CMenu {
 public:
  HMENU m_hMenu = nullptr;
  static CMenu* FromHandle(HMENU menu);
  BOOL CreateMenu();
  BOOL CreatePopupMenu();
  BOOL DestroyMenu();
  BOOL Attach(HMENU menu);
  HMENU Detach();
  operator HMENU() const { return m_hMenu; }
  BOOL AppendMenu(UINT flags, UINT_PTR id = 0, LPCWSTR text = nullptr) {
    return ::AppendMenuW(m_hMenu, flags, id, text);
  }
  BOOL InsertMenu(UINT position, UINT flags, UINT_PTR id = 0, LPCWSTR text = nullptr) {
    return ::InsertMenuW(m_hMenu, position, flags, id, text);
  }
  BOOL DeleteMenu(UINT position, UINT flags) { return ::DeleteMenu(m_hMenu, position, flags); }
  BOOL RemoveMenu(UINT position, UINT flags) { return ::RemoveMenu(m_hMenu, position, flags); }
  UINT EnableMenuItem(UINT id, UINT flags) { return static_cast<UINT>(::EnableMenuItem(m_hMenu, id, flags)); }
  UINT CheckMenuItem(UINT id, UINT flags) { return ::CheckMenuItem(m_hMenu, id, flags); }
  int GetMenuItemCount() const { return ::GetMenuItemCount(m_hMenu); }
  UINT GetMenuItemID(int position) const { return ::GetMenuItemID(m_hMenu, position); }
  int GetMenuString(UINT item, CString& text, UINT flags) const;
};

// ---- Windows -----------------------------------------------------------------------------------

// Message maps in MFC's form (DECLARE_MESSAGE_MAP in the class, BEGIN_MESSAGE_MAP ..
// END_MESSAGE_MAP beside its members): an entry calls its member when its message comes. ON_WM_*
// entries only document which virtual handler a class overrides (the handlers are virtual here).
struct AfxMsgMapEntry {
  UINT message;  // WM_COMMAND, WM_NOTIFY, a window message, 0 at the end, ~0u for ON_WM_* marks
  UINT code;     // the notification code of a command or notification
  UINT firstId;
  UINT lastId;
  LRESULT (*call)(CWnd* window, WPARAM wParam, LPARAM lParam);
};
struct AfxMsgMap {
  const AfxMsgMap* (*base)();
  const AfxMsgMapEntry* entries;
};

// Thrown by a failed DDX/DDV step; UpdateData catches it and returns FALSE.
class CUserException {};

class CWnd {
 public:
  HWND m_hWnd = nullptr;

  CWnd();
  virtual ~CWnd();
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;

  // The object of a window: the one attached to it, else a wrapper kept until the module purges
  // wrappers of windows that no longer exist. Null for a null handle.
  static CWnd* FromHandle(HWND window);
  static CWnd* FromHandlePermanent(HWND window);
  BOOL Attach(HWND window);  // without changing the window procedure
  HWND Detach();
  // Attaches and makes the window run this object's WindowProc (the old procedure is the default).
  BOOL SubclassWindow(HWND window);
  BOOL SubclassDlgItem(UINT id, CWnd* parent);
  HWND UnsubclassWindow();

  HWND GetSafeHwnd() const { return m_hWnd; }
  operator HWND() const { return GetSafeHwnd(); }

  BOOL CreateEx(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, const RECT& rect, CWnd* parent,
                UINT id, LPVOID param = nullptr);
  virtual BOOL DestroyWindow();

  // Relations and text.
  CWnd* GetDlgItem(int id) const;
  CWnd* GetParent() const;
  CWnd* GetTopLevelParent() const;
  CWnd* GetOwner() const { return GetParent(); }
  int GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
  void SetWindowText(LPCWSTR text) { ::SetWindowTextW(m_hWnd, text); }
  void SetWindowText(const CString& text) { ::SetWindowTextW(m_hWnd, text.c_str()); }
  void GetWindowText(CString& text) const;
  CString GetWindowText() const;
  int GetWindowTextLength() const { return ::GetWindowTextLengthW(m_hWnd); }
  void SetDlgItemText(int id, LPCWSTR text) { ::SetDlgItemTextW(m_hWnd, id, text); }
  void SetDlgItemText(int id, const CString& text) { ::SetDlgItemTextW(m_hWnd, id, text.c_str()); }
  int GetDlgItemText(int id, CString& text) const;
  void SetDlgItemInt(int id, UINT value, BOOL isSigned = TRUE) { ::SetDlgItemInt(m_hWnd, id, value, isSigned); }
  UINT GetDlgItemInt(int id, BOOL* ok = nullptr, BOOL isSigned = TRUE) const {
    return ::GetDlgItemInt(m_hWnd, id, ok, isSigned);
  }
  void CheckDlgButton(int id, UINT check) { ::CheckDlgButton(m_hWnd, id, check); }
  UINT IsDlgButtonChecked(int id) const { return ::IsDlgButtonChecked(m_hWnd, id); }
  void CheckRadioButton(int first, int last, int check) { ::CheckRadioButton(m_hWnd, first, last, check); }
  int GetCheckedRadioButton(int first, int last) const;
  LRESULT SendDlgItemMessage(int id, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
    return ::SendDlgItemMessageW(m_hWnd, id, message, wParam, lParam);
  }

  // State and messages.
  BOOL EnableWindow(BOOL enable = TRUE) { return ::EnableWindow(m_hWnd, enable); }
  BOOL IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
  BOOL ShowWindow(int command) { return ::ShowWindow(m_hWnd, command); }
  BOOL IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
    return ::SendMessageW(m_hWnd, message, wParam, lParam);
  }
  BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
    return ::PostMessageW(m_hWnd, message, wParam, lParam);
  }
  UINT_PTR SetTimer(UINT_PTR id, UINT elapse, TIMERPROC proc = nullptr) { return ::SetTimer(m_hWnd, id, elapse, proc); }
  BOOL KillTimer(UINT_PTR id) { return ::KillTimer(m_hWnd, id); }
  void SetFont(CFont* font, BOOL redraw = TRUE);
  void SetFont(HFONT font, BOOL redraw = TRUE) { SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font), redraw); }
  CFont* GetFont() const;
  HICON SetIcon(HICON icon, BOOL big) {
    return reinterpret_cast<HICON>(
        SendMessage(WM_SETICON, big ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(icon)));
  }
  HICON GetIcon(BOOL big) const {
    return reinterpret_cast<HICON>(SendMessage(WM_GETICON, big ? ICON_BIG : ICON_SMALL, 0));
  }
  CWnd* SetFocus() { return FromHandle(::SetFocus(m_hWnd)); }
  static CWnd* GetFocus() { return FromHandle(::GetFocus()); }
  static CWnd* GetForegroundWindow() { return FromHandle(::GetForegroundWindow()); }
  BOOL SetForegroundWindow() { return ::SetForegroundWindow(m_hWnd); }
  void BringWindowToTop() { ::BringWindowToTop(m_hWnd); }
  CMenu* GetSystemMenu(BOOL revert) const { return CMenu::FromHandle(::GetSystemMenu(m_hWnd, revert)); }
  DWORD GetStyle() const { return static_cast<DWORD>(::GetWindowLongW(m_hWnd, GWL_STYLE)); }
  DWORD GetExStyle() const { return static_cast<DWORD>(::GetWindowLongW(m_hWnd, GWL_EXSTYLE)); }
  BOOL ModifyStyle(DWORD remove, DWORD add, UINT swpFlags = 0);
  BOOL ModifyStyleEx(DWORD remove, DWORD add, UINT swpFlags = 0);
  void DragAcceptFiles(BOOL accept = TRUE) { ::DragAcceptFiles(m_hWnd, accept); }
  int MessageBox(LPCWSTR text, LPCWSTR caption = nullptr, UINT type = MB_OK) const;

  // Geometry.
  void GetWindowRect(RECT* rect) const { ::GetWindowRect(m_hWnd, rect); }
  void GetClientRect(RECT* rect) const { ::GetClientRect(m_hWnd, rect); }
  void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE) {
    ::MoveWindow(m_hWnd, x, y, width, height, repaint);
  }
  void MoveWindow(const RECT* r, BOOL repaint = TRUE) {
    ::MoveWindow(m_hWnd, r->left, r->top, r->right - r->left, r->bottom - r->top, repaint);
  }
  BOOL SetWindowPos(const CWnd* after, int x, int y, int cx, int cy, UINT flags);
  void ScreenToClient(POINT* p) const { ::ScreenToClient(m_hWnd, p); }
  void ScreenToClient(RECT* r) const;
  void ClientToScreen(POINT* p) const { ::ClientToScreen(m_hWnd, p); }
  void ClientToScreen(RECT* r) const;
  void CenterWindow(CWnd* alternateOwner = nullptr);
  void Invalidate(BOOL erase = TRUE) { ::InvalidateRect(m_hWnd, nullptr, erase); }
  void InvalidateRect(const RECT* rect, BOOL erase = TRUE) { ::InvalidateRect(m_hWnd, rect, erase); }
  void UpdateWindow() { ::UpdateWindow(m_hWnd); }
  BOOL RedrawWindow(const RECT* rect = nullptr, void* region = nullptr, UINT flags = RDW_INVALIDATE | RDW_ERASE) {
    return ::RedrawWindow(m_hWnd, rect, region, flags);
  }
  int SetScrollInfo(int bar, SCROLLINFO* info, BOOL redraw = TRUE) {
    return ::SetScrollInfo(m_hWnd, bar, info, redraw);
  }
  BOOL GetScrollInfo(int bar, SCROLLINFO* info, UINT mask = SIF_ALL) const;
  int SetScrollPos(int bar, int pos, BOOL redraw = TRUE) { return ::SetScrollPos(m_hWnd, bar, pos, redraw); }
  int GetScrollPos(int bar) const { return ::GetScrollPos(m_hWnd, bar); }
  void SetScrollRange(int bar, int minPos, int maxPos, BOOL redraw = TRUE) {
    ::SetScrollRange(m_hWnd, bar, minPos, maxPos, redraw);
  }
  void ShowScrollBar(UINT bar, BOOL show = TRUE) { ::ShowScrollBar(m_hWnd, static_cast<int>(bar), show); }

  // Data exchange: DoDataExchange between the controls and the members; FALSE when a step failed.
  BOOL UpdateData(BOOL saveAndValidate = TRUE);
  virtual void DoDataExchange(CDataExchange* dx) {}

  // Handlers registered at run time: a command of a control (id, notification code) or a message.
  void MapCommand(UINT id, WORD code, std::function<void()> handler);
  void MapMessage(UINT message, std::function<LRESULT(WPARAM, LPARAM)> handler);

  // Dispatch.
  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  virtual BOOL PreTranslateMessage(MSG* msg) { return FALSE; }
  // The message being handled, passed on to the default procedure.
  LRESULT Default();
  // Runs a modal loop while ContinueModal (until EndModalLoop); the loop offers messages to
  // PreTranslateMessage. The caller sets the loop going with BeginModalState first.
  int RunModalLoop();
  void BeginModalState() { continueModal_ = true; }
  virtual void EndModalLoop(int result);
  BOOL ContinueModal() const { return continueModal_; }

  virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
  virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result);
  virtual void OnTimer(UINT_PTR id) { Default(); }
  virtual void OnSysCommand(UINT id, LPARAM lParam) { Default(); }
  virtual HBRUSH OnCtlColor(CDC* dc, CWnd* control, UINT ctlColor);
  virtual void OnDropFiles(HDROP drop) { Default(); }
  virtual void OnHScroll(UINT code, UINT pos, CScrollBar* bar) { Default(); }
  virtual void OnVScroll(UINT code, UINT pos, CScrollBar* bar) { Default(); }
  virtual void OnSize(UINT type, int cx, int cy) { Default(); }
  virtual void OnMove(int x, int y) { Default(); }
  virtual void OnMouseMove(UINT flags, CPoint point) { Default(); }
  virtual void OnLButtonDown(UINT flags, CPoint point) { Default(); }
  virtual void OnLButtonUp(UINT flags, CPoint point) { Default(); }
  virtual void OnKeyDown(UINT key, UINT repeat, UINT flags) { Default(); }
  virtual void OnChar(UINT ch, UINT repeat, UINT flags) { Default(); }
  virtual void OnSetFocus(CWnd* old) { Default(); }
  virtual void OnKillFocus(CWnd* next) { Default(); }
  virtual void OnShowWindow(BOOL show, UINT status) { Default(); }
  virtual void OnPaint() { Default(); }
  virtual BOOL OnEraseBkgnd(CDC* dc) { return static_cast<BOOL>(Default()); }
  // Owner drawing: a parent that does not override these hands the message to the control's
  // own object (CComboBox, CListBox, CButton, CStatic: DrawItem / MeasureItem) when it has one.
  virtual void OnDrawItem(int id, DRAWITEMSTRUCT* item);
  virtual void OnMeasureItem(int id, MEASUREITEMSTRUCT* item);
  virtual void OnClose() { Default(); }
  virtual void OnDestroy() { Default(); }
  virtual void OnGetMinMaxInfo(void* info) { Default(); }
  // After the window is gone (WM_NCDESTROY): the object is detached; modeless objects may delete themselves.
  virtual void PostNcDestroy() {}

 protected:
  static const AfxMsgMap* GetThisMessageMap();
  virtual const AfxMsgMap* GetMessageMap() const { return GetThisMessageMap(); }
  // Runs the message-map entry for the message; false when none matches.
  bool DispatchMessageMap(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

  WNDPROC m_pfnSuper = nullptr;
  bool continueModal_ = false;  // set before a modal loop starts; EndModalLoop clears it
  int modalResult_ = -1;

 private:
  friend LRESULT AfxWndProc(HWND, UINT, WPARAM, LPARAM);
  friend class CWinApp;
  friend CScrollBar* AfxScrollBarFor(HWND window);
  struct Current {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
  };
  std::vector<Current> current_;
  std::map<std::pair<UINT, WORD>, std::function<void()>> commands_;
  std::map<UINT, std::function<LRESULT(WPARAM, LPARAM)>> messages_;
  bool temporary_ = false;
};

#define afx_msg
#define DECLARE_MESSAGE_MAP()                  \
 protected:                                    \
  static const AfxMsgMap* GetThisMessageMap(); \
  const AfxMsgMap* GetMessageMap() const override { return GetThisMessageMap(); }
#define BEGIN_MESSAGE_MAP(theClass, baseClass)     \
  const AfxMsgMap* theClass::GetThisMessageMap() { \
    using ThisClass [[maybe_unused]] = theClass;   \
    using TheBaseClass = baseClass;                \
    static const AfxMsgMapEntry entries[] = {
#define END_MESSAGE_MAP()                                                   \
  { 0, 0, 0, 0, nullptr }                                                   \
  }                                                                         \
  ;                                                                         \
  static const AfxMsgMap map = {&TheBaseClass::GetThisMessageMap, entries}; \
  return &map;                                                              \
  }
#define ON_CONTROL(code, id, memberFxn)                                               \
  {WM_COMMAND, static_cast<UINT>(code), static_cast<UINT>(id), static_cast<UINT>(id), \
   [](CWnd* w, WPARAM, LPARAM) -> LRESULT {                                           \
     (static_cast<ThisClass*>(w)->*(memberFxn))();                                    \
     return 0;                                                                        \
   }},
#define ON_CONTROL_RANGE(code, first, last, memberFxn)                                     \
  {WM_COMMAND, static_cast<UINT>(code), static_cast<UINT>(first), static_cast<UINT>(last), \
   [](CWnd* w, WPARAM wp, LPARAM) -> LRESULT {                                             \
     (static_cast<ThisClass*>(w)->*(memberFxn))(LOWORD(static_cast<DWORD>(wp)));           \
     return 0;                                                                             \
   }},
#define ON_COMMAND(id, memberFxn) ON_CONTROL(0, id, memberFxn)
#define ON_COMMAND_RANGE(first, last, memberFxn) ON_CONTROL_RANGE(0, first, last, memberFxn)
#define ON_BN_CLICKED(id, memberFxn) ON_CONTROL(BN_CLICKED, id, memberFxn)
#define ON_BN_DOUBLECLICKED(id, memberFxn) ON_CONTROL(BN_DBLCLK, id, memberFxn)
#define ON_BN_SETFOCUS(id, memberFxn) ON_CONTROL(BN_SETFOCUS, id, memberFxn)
#define ON_BN_KILLFOCUS(id, memberFxn) ON_CONTROL(BN_KILLFOCUS, id, memberFxn)
#define ON_EN_CHANGE(id, memberFxn) ON_CONTROL(EN_CHANGE, id, memberFxn)
#define ON_EN_UPDATE(id, memberFxn) ON_CONTROL(EN_UPDATE, id, memberFxn)
#define ON_EN_SETFOCUS(id, memberFxn) ON_CONTROL(EN_SETFOCUS, id, memberFxn)
#define ON_EN_KILLFOCUS(id, memberFxn) ON_CONTROL(EN_KILLFOCUS, id, memberFxn)
#define ON_EN_MAXTEXT(id, memberFxn) ON_CONTROL(EN_MAXTEXT, id, memberFxn)
#define ON_CBN_SELCHANGE(id, memberFxn) ON_CONTROL(CBN_SELCHANGE, id, memberFxn)
#define ON_CBN_SELENDOK(id, memberFxn) ON_CONTROL(CBN_SELENDOK, id, memberFxn)
#define ON_CBN_DROPDOWN(id, memberFxn) ON_CONTROL(CBN_DROPDOWN, id, memberFxn)
#define ON_CBN_CLOSEUP(id, memberFxn) ON_CONTROL(CBN_CLOSEUP, id, memberFxn)
#define ON_CBN_EDITCHANGE(id, memberFxn) ON_CONTROL(CBN_EDITCHANGE, id, memberFxn)
#define ON_CBN_SETFOCUS(id, memberFxn) ON_CONTROL(CBN_SETFOCUS, id, memberFxn)
#define ON_CBN_KILLFOCUS(id, memberFxn) ON_CONTROL(CBN_KILLFOCUS, id, memberFxn)
#define ON_LBN_SELCHANGE(id, memberFxn) ON_CONTROL(LBN_SELCHANGE, id, memberFxn)
#define ON_LBN_DBLCLK(id, memberFxn) ON_CONTROL(LBN_DBLCLK, id, memberFxn)
#define ON_STN_CLICKED(id, memberFxn) ON_CONTROL(STN_CLICKED, id, memberFxn)
#define ON_NOTIFY(code, id, memberFxn)                                               \
  {WM_NOTIFY, static_cast<UINT>(code), static_cast<UINT>(id), static_cast<UINT>(id), \
   [](CWnd* w, WPARAM, LPARAM lp) -> LRESULT {                                       \
     LRESULT r = 0;                                                                  \
     (static_cast<ThisClass*>(w)->*(memberFxn))(reinterpret_cast<NMHDR*>(lp), &r);   \
     return r;                                                                       \
   }},
#define ON_MESSAGE(message, memberFxn)  \
  {static_cast<UINT>(message), 0, 0, 0, \
   [](CWnd* w, WPARAM wp, LPARAM lp) -> LRESULT { return (static_cast<ThisClass*>(w)->*(memberFxn))(wp, lp); }},
#define KQ_AFX_VIRTUAL_ENTRY_ {~0u, 0, 0, 0, nullptr},
#define ON_WM_TIMER() KQ_AFX_VIRTUAL_ENTRY_
#define ON_WM_SYSCOMMAND() KQ_AFX_VIRTUAL_ENTRY_
#define ON_WM_CTLCOLOR() KQ_AFX_VIRTUAL_ENTRY_
#define ON_WM_DROPFILES() KQ_AFX_VIRTUAL_ENTRY_
#define ON_WM_HSCROLL() KQ_AFX_VIRTUAL_ENTRY_
#define ON_WM_VSCROLL() KQ_AFX_VIRTUAL_ENTRY_
#define ON_WM_SIZE() KQ_AFX_VIRTUAL_ENTRY_
#define ON_WM_MOVE() KQ_AFX_VIRTUAL_ENTRY_
#define ON_WM_MOUSEMOVE() KQ_AFX_VIRTUAL_ENTRY_
#define ON_WM_LBUTTONDOWN() KQ_AFX_VIRTUAL_ENTRY_
#define ON_WM_LBUTTONUP() KQ_AFX_VIRTUAL_ENTRY_
#define ON_WM_KEYDOWN() KQ_AFX_VIRTUAL_ENTRY_
#define ON_WM_CHAR() KQ_AFX_VIRTUAL_ENTRY_
#define ON_WM_SETFOCUS() KQ_AFX_VIRTUAL_ENTRY_
#define ON_WM_KILLFOCUS() KQ_AFX_VIRTUAL_ENTRY_
#define ON_WM_SHOWWINDOW() KQ_AFX_VIRTUAL_ENTRY_
#define ON_WM_PAINT() KQ_AFX_VIRTUAL_ENTRY_
#define ON_WM_ERASEBKGND() KQ_AFX_VIRTUAL_ENTRY_
#define ON_WM_DRAWITEM() KQ_AFX_VIRTUAL_ENTRY_
#define ON_WM_MEASUREITEM() KQ_AFX_VIRTUAL_ENTRY_
#define ON_WM_CLOSE() KQ_AFX_VIRTUAL_ENTRY_
#define ON_WM_DESTROY() KQ_AFX_VIRTUAL_ENTRY_
#define ON_WM_GETMINMAXINFO() KQ_AFX_VIRTUAL_ENTRY_
#define ON_WM_QUERYDRAGICON() KQ_AFX_VIRTUAL_ENTRY_

// Offers a message to PreTranslateMessage of the window it is for and of its parents up to the
// top-level window; TRUE when one took it.
BOOL AfxPreTranslateMessage(MSG* msg);
// The scroll bar object of a window: its own if it is one, else a wrapper of that type.
CScrollBar* AfxScrollBarFor(HWND window);
LRESULT AfxWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// ---- Dialogs -----------------------------------------------------------------------------------

class CDialog : public CWnd {
 public:
  CDialog() = default;
  explicit CDialog(UINT templateId, CWnd* parent = nullptr)
      : m_nIDHelp(templateId), templateId_(templateId), parent_(parent) {}
  // Runs the dialog modally (from the module's resources); IDOK, IDCANCEL, the EndDialog value,
  // or -1 when the template is missing.
  virtual INT_PTR DoModal();
  // A modeless dialog.
  BOOL Create(UINT templateId, CWnd* parent = nullptr);
  void EndDialog(int result);
  virtual BOOL OnInitDialog();
  virtual void OnOK();
  virtual void OnCancel();
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  BOOL PreTranslateMessage(MSG* msg) override;
  void NextDlgCtrl() const;
  void PrevDlgCtrl() const;
  void GotoDlgCtrl(CWnd* control);
  void SetDefID(UINT id) { SendMessage(DM_SETDEFID, id, 0); }
  UINT m_nIDHelp = 0;

 protected:
  UINT templateId_ = 0;
  CWnd* parent_ = nullptr;
  friend INT_PTR AfxDlgProc(HWND, UINT, WPARAM, LPARAM);
};

INT_PTR AfxDlgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

class CPropertySheet;

class CPropertyPage : public CDialog {
 public:
  explicit CPropertyPage(UINT templateId, UINT captionId = 0);
  ~CPropertyPage() override;
  PROPSHEETPAGEW m_psp{};
  BOOL m_bFirstSetActive = TRUE;

  virtual BOOL OnSetActive();
  virtual BOOL OnKillActive();
  virtual BOOL OnApply();
  virtual void OnReset();
  void OnOK() override {}
  void OnCancel() override {}
  virtual BOOL OnQueryCancel() { return TRUE; }
  virtual LRESULT OnWizardBack() { return 0; }
  virtual LRESULT OnWizardNext() { return 0; }
  virtual BOOL OnWizardFinish() { return TRUE; }
  void SetModified(BOOL changed = TRUE);
  // The sheet this page is in (null before the sheet runs).
  CPropertySheet* GetSheet() const;
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  BOOL PreTranslateMessage(MSG* msg) override;

 private:
  CString caption_;
};

class CPropertySheet : public CWnd {
 public:
  CPropertySheet();
  explicit CPropertySheet(UINT captionId, CWnd* parent = nullptr, UINT selectPage = 0);
  explicit CPropertySheet(LPCWSTR caption, CWnd* parent = nullptr, UINT selectPage = 0);
  PROPSHEETHEADERW m_psh{};

  void AddPage(CPropertyPage* page);
  void RemovePage(CPropertyPage* page);
  void RemovePage(int index);
  int GetPageCount() const { return static_cast<int>(pages_.size()); }
  CPropertyPage* GetPage(int index) const;
  int GetPageIndex(CPropertyPage* page) const;
  CPropertyPage* GetActivePage() const;
  int GetActiveIndex() const;
  BOOL SetActivePage(int index);
  BOOL SetActivePage(CPropertyPage* page);
  void SetWizardMode() { m_psh.dwFlags |= PSH_WIZARD; }
  BOOL IsWizard() const { return (m_psh.dwFlags & PSH_WIZARD) != 0; }
  void SetWizardButtons(DWORD flags) { SendMessage(PSM_SETWIZBUTTONS, 0, static_cast<LPARAM>(flags)); }
  void SetFinishText(LPCWSTR text) { SendMessage(PSM_SETFINISHTEXTW, 0, reinterpret_cast<LPARAM>(text)); }
  void SetTitle(LPCWSTR title, UINT style = 0);
  void PressButton(int button) { PostMessage(PSM_PRESSBUTTON, static_cast<WPARAM>(button), 0); }
  void EndDialog(int result);
  // Runs the sheet modally: IDOK (a property sheet's OK), ID_WIZFINISH (a wizard's Finish) or IDCANCEL.
  virtual INT_PTR DoModal();
  // A modeless sheet.
  BOOL Create(CWnd* parent = nullptr, DWORD style = static_cast<DWORD>(-1), DWORD exStyle = 0);
  virtual BOOL OnInitDialog();
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  BOOL PreTranslateMessage(MSG* msg) override;
  CWnd* GetTabControl() const { return FromHandle(reinterpret_cast<HWND>(SendMessage(PSM_GETTABCONTROL))); }

 private:
  HWND Start(bool modeless, CWnd* parent);
  std::vector<CPropertyPage*> pages_;
  std::vector<PROPSHEETPAGEW> records_;
  CString caption_;
  CWnd* parent_ = nullptr;
};

constexpr int ID_WIZBACK = IDC_PS_BACK;
constexpr int ID_WIZNEXT = IDC_PS_NEXT;
constexpr int ID_WIZFINISH = IDC_PS_FINISH;
constexpr int ID_APPLY_NOW = IDC_PS_APPLYNOW;

// ---- Data exchange -----------------------------------------------------------------------------

class CDataExchange {
 public:
  CDataExchange(CWnd* dialog, BOOL save) : m_pDlgWnd(dialog), m_bSaveAndValidate(save) {}
  CWnd* m_pDlgWnd;
  BOOL m_bSaveAndValidate;
  HWND PrepareCtrl(int id);
  HWND PrepareEditCtrl(int id) { return PrepareCtrl(id); }
  [[noreturn]] void Fail();  // throws CUserException
};

void DDX_Control(CDataExchange* dx, int id, CWnd& control);
void DDX_Text(CDataExchange* dx, int id, CString& value);
void DDX_Text(CDataExchange* dx, int id, int& value);
void DDX_Text(CDataExchange* dx, int id, UINT& value);
void DDX_Check(CDataExchange* dx, int id, int& value);
void DDX_Radio(CDataExchange* dx, int firstId, int& value);  // the group's index, -1 none
void DDX_CBIndex(CDataExchange* dx, int id, int& value);
void DDX_CBString(CDataExchange* dx, int id, CString& value);
void DDX_LBIndex(CDataExchange* dx, int id, int& value);
void DDX_LBString(CDataExchange* dx, int id, CString& value);
void DDX_Slider(CDataExchange* dx, int id, int& value);
void DDX_Scroll(CDataExchange* dx, int id, int& value);
void DDX_IPAddress(CDataExchange* dx, int id, DWORD& value);
// An edit's maximum length (and, when saving, no check beyond the limit the edit keeps).
void DDV_MaxChars(CDataExchange* dx, const CString& value, int count);
// Saving: a message box and failure when the value lies outside [minValue, maxValue].
void DDV_MinMaxInt(CDataExchange* dx, int value, int minValue, int maxValue);

// ---- Controls ----------------------------------------------------------------------------------

class CStatic : public CWnd {
 public:
  // An SS_OWNERDRAW static draws itself here when its parent leaves WM_DRAWITEM to it.
  virtual void DrawItem(DRAWITEMSTRUCT* item) {}
  HBITMAP SetBitmap(HBITMAP b) {
    return reinterpret_cast<HBITMAP>(SendMessage(STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(b)));
  }
  HBITMAP GetBitmap() const { return reinterpret_cast<HBITMAP>(SendMessage(STM_GETIMAGE, IMAGE_BITMAP, 0)); }
  HICON SetIcon(HICON i) { return reinterpret_cast<HICON>(SendMessage(STM_SETICON, reinterpret_cast<WPARAM>(i), 0)); }
  HICON GetIcon() const { return reinterpret_cast<HICON>(SendMessage(STM_GETICON, 0, 0)); }
};

class CButton : public CWnd {
 public:
  virtual void DrawItem(DRAWITEMSTRUCT* item) {}
  int GetCheck() const { return static_cast<int>(SendMessage(BM_GETCHECK)); }
  void SetCheck(int check) { SendMessage(BM_SETCHECK, static_cast<WPARAM>(check)); }
  UINT GetState() const { return static_cast<UINT>(SendMessage(BM_GETSTATE)); }
  void SetState(BOOL pushed) { SendMessage(BM_SETSTATE, static_cast<WPARAM>(pushed)); }
  HBITMAP SetBitmap(HBITMAP b) {
    return reinterpret_cast<HBITMAP>(SendMessage(BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(b)));
  }
  HICON SetIcon(HICON i) {
    return reinterpret_cast<HICON>(SendMessage(BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(i)));
  }
  UINT GetButtonStyle() const { return GetStyle() & 0xFFFF; }
  void SetButtonStyle(UINT style, BOOL redraw = TRUE) { SendMessage(BM_SETSTYLE, style, redraw); }
};

class CEdit : public CWnd {
 public:
  void SetLimitText(UINT max) { SendMessage(EM_LIMITTEXT, max); }
  void LimitText(int max = 0) { SendMessage(EM_LIMITTEXT, static_cast<WPARAM>(max)); }
  UINT GetLimitText() const { return static_cast<UINT>(SendMessage(EM_GETLIMITTEXT)); }
  void SetSel(int start, int end, BOOL noScroll = FALSE) { SendMessage(EM_SETSEL, static_cast<WPARAM>(start), end); }
  void GetSel(int& start, int& end) const;
  void ReplaceSel(LPCWSTR text, BOOL canUndo = FALSE) {
    SendMessage(EM_REPLACESEL, canUndo, reinterpret_cast<LPARAM>(text));
  }
  BOOL SetReadOnly(BOOL readOnly = TRUE) { return static_cast<BOOL>(SendMessage(EM_SETREADONLY, readOnly)); }
  BOOL GetModify() const { return static_cast<BOOL>(SendMessage(EM_GETMODIFY)); }
  void SetModify(BOOL modified = TRUE) { SendMessage(EM_SETMODIFY, modified); }
  void Clear() { SendMessage(WM_CLEAR); }
  int GetLineCount() const { return static_cast<int>(SendMessage(EM_GETLINECOUNT)); }
};

class CComboBox : public CWnd {
 public:
  virtual void DrawItem(DRAWITEMSTRUCT* item) {}
  virtual void MeasureItem(MEASUREITEMSTRUCT* item) {}
  int GetItemHeight(int i) const { return static_cast<int>(SendMessage(CB_GETITEMHEIGHT, static_cast<WPARAM>(i))); }
  int AddString(LPCWSTR s) { return static_cast<int>(SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s))); }
  int InsertString(int i, LPCWSTR s) {
    return static_cast<int>(SendMessage(CB_INSERTSTRING, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(s)));
  }
  int DeleteString(UINT i) { return static_cast<int>(SendMessage(CB_DELETESTRING, i)); }
  void ResetContent() { SendMessage(CB_RESETCONTENT); }
  int GetCount() const { return static_cast<int>(SendMessage(CB_GETCOUNT)); }
  int GetCurSel() const { return static_cast<int>(SendMessage(CB_GETCURSEL)); }
  int SetCurSel(int i) { return static_cast<int>(SendMessage(CB_SETCURSEL, static_cast<WPARAM>(i))); }
  int GetLBTextLen(int i) const { return static_cast<int>(SendMessage(CB_GETLBTEXTLEN, static_cast<WPARAM>(i))); }
  void GetLBText(int i, CString& text) const;
  int SelectString(int after, LPCWSTR s) {
    return static_cast<int>(SendMessage(CB_SELECTSTRING, static_cast<WPARAM>(after), reinterpret_cast<LPARAM>(s)));
  }
  int FindString(int after, LPCWSTR s) const {
    return static_cast<int>(SendMessage(CB_FINDSTRING, static_cast<WPARAM>(after), reinterpret_cast<LPARAM>(s)));
  }
  int FindStringExact(int after, LPCWSTR s) const {
    return static_cast<int>(SendMessage(CB_FINDSTRINGEXACT, static_cast<WPARAM>(after), reinterpret_cast<LPARAM>(s)));
  }
  int SetItemData(int i, DWORD_PTR data) {
    return static_cast<int>(SendMessage(CB_SETITEMDATA, static_cast<WPARAM>(i), static_cast<LPARAM>(data)));
  }
  DWORD_PTR GetItemData(int i) const {
    return static_cast<DWORD_PTR>(SendMessage(CB_GETITEMDATA, static_cast<WPARAM>(i)));
  }
  int SetItemHeight(int i, UINT h) {
    return static_cast<int>(SendMessage(CB_SETITEMHEIGHT, static_cast<WPARAM>(i), h));
  }
  void ShowDropDown(BOOL show = TRUE) { SendMessage(CB_SHOWDROPDOWN, show); }
  BOOL GetDroppedState() const { return static_cast<BOOL>(SendMessage(CB_GETDROPPEDSTATE)); }
};

class CListBox : public CWnd {
 public:
  virtual void DrawItem(DRAWITEMSTRUCT* item) {}
  virtual void MeasureItem(MEASUREITEMSTRUCT* item) {}
  int SetItemHeight(int i, UINT h) {
    return static_cast<int>(SendMessage(LB_SETITEMHEIGHT, static_cast<WPARAM>(i), h));
  }
  int GetItemHeight(int i) const { return static_cast<int>(SendMessage(LB_GETITEMHEIGHT, static_cast<WPARAM>(i))); }
  int GetTopIndex() const { return static_cast<int>(SendMessage(LB_GETTOPINDEX)); }
  int AddString(LPCWSTR s) { return static_cast<int>(SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s))); }
  int InsertString(int i, LPCWSTR s) {
    return static_cast<int>(SendMessage(LB_INSERTSTRING, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(s)));
  }
  int DeleteString(UINT i) { return static_cast<int>(SendMessage(LB_DELETESTRING, i)); }
  void ResetContent() { SendMessage(LB_RESETCONTENT); }
  int GetCount() const { return static_cast<int>(SendMessage(LB_GETCOUNT)); }
  int GetCurSel() const { return static_cast<int>(SendMessage(LB_GETCURSEL)); }
  int SetCurSel(int i) { return static_cast<int>(SendMessage(LB_SETCURSEL, static_cast<WPARAM>(i))); }
  int GetTextLen(int i) const { return static_cast<int>(SendMessage(LB_GETTEXTLEN, static_cast<WPARAM>(i))); }
  void GetText(int i, CString& text) const;
  int SelectString(int after, LPCWSTR s) {
    return static_cast<int>(SendMessage(LB_SELECTSTRING, static_cast<WPARAM>(after), reinterpret_cast<LPARAM>(s)));
  }
  int FindStringExact(int after, LPCWSTR s) const {
    return static_cast<int>(SendMessage(LB_FINDSTRINGEXACT, static_cast<WPARAM>(after), reinterpret_cast<LPARAM>(s)));
  }
  int SetItemData(int i, DWORD_PTR data) {
    return static_cast<int>(SendMessage(LB_SETITEMDATA, static_cast<WPARAM>(i), static_cast<LPARAM>(data)));
  }
  DWORD_PTR GetItemData(int i) const {
    return static_cast<DWORD_PTR>(SendMessage(LB_GETITEMDATA, static_cast<WPARAM>(i)));
  }
  int SetTopIndex(int i) { return static_cast<int>(SendMessage(LB_SETTOPINDEX, static_cast<WPARAM>(i))); }
};

class CProgressCtrl : public CWnd {
 public:
  void SetRange(short low, short high) {
    SendMessage(PBM_SETRANGE, 0, MAKELPARAM(static_cast<WORD>(low), static_cast<WORD>(high)));
  }
  void SetRange32(int low, int high) { SendMessage(PBM_SETRANGE32, static_cast<WPARAM>(low), high); }
  void GetRange(int& low, int& high) const;
  int SetPos(int pos) { return static_cast<int>(SendMessage(PBM_SETPOS, static_cast<WPARAM>(pos))); }
  int GetPos() const { return static_cast<int>(SendMessage(PBM_GETPOS)); }
  int OffsetPos(int delta) { return static_cast<int>(SendMessage(PBM_DELTAPOS, static_cast<WPARAM>(delta))); }
  int SetStep(int step) { return static_cast<int>(SendMessage(PBM_SETSTEP, static_cast<WPARAM>(step))); }
  int StepIt() { return static_cast<int>(SendMessage(PBM_STEPIT)); }
};

class CSliderCtrl : public CWnd {
 public:
  void SetRange(int minPos, int maxPos, BOOL redraw = FALSE) {
    SendMessage(TBM_SETRANGE, redraw, MAKELPARAM(static_cast<WORD>(minPos), static_cast<WORD>(maxPos)));
  }
  void SetRangeMin(int minPos, BOOL redraw = FALSE) { SendMessage(TBM_SETRANGEMIN, redraw, minPos); }
  void SetRangeMax(int maxPos, BOOL redraw = FALSE) { SendMessage(TBM_SETRANGEMAX, redraw, maxPos); }
  int GetRangeMin() const { return static_cast<int>(SendMessage(TBM_GETRANGEMIN)); }
  int GetRangeMax() const { return static_cast<int>(SendMessage(TBM_GETRANGEMAX)); }
  void GetRange(int& minPos, int& maxPos) const {
    minPos = GetRangeMin();
    maxPos = GetRangeMax();
  }
  void SetPos(int pos) { SendMessage(TBM_SETPOS, TRUE, pos); }
  int GetPos() const { return static_cast<int>(SendMessage(TBM_GETPOS)); }
  void SetTicFreq(int freq) { SendMessage(TBM_SETTICFREQ, static_cast<WPARAM>(freq)); }
  BOOL SetTic(int pos) { return static_cast<BOOL>(SendMessage(TBM_SETTIC, 0, pos)); }
  void ClearTics(BOOL redraw = FALSE) { SendMessage(TBM_CLEARTICS, redraw); }
  int SetPageSize(int size) { return static_cast<int>(SendMessage(TBM_SETPAGESIZE, 0, size)); }
  int SetLineSize(int size) { return static_cast<int>(SendMessage(TBM_SETLINESIZE, 0, size)); }
};

class CSpinButtonCtrl : public CWnd {
 public:
  void SetRange32(int low, int high) { SendMessage(UDM_SETRANGE32, static_cast<WPARAM>(low), high); }
  void SetRange(short low, short high) {
    SendMessage(UDM_SETRANGE, 0, MAKELPARAM(static_cast<WORD>(high), static_cast<WORD>(low)));
  }
  int SetPos32(int pos) { return static_cast<int>(SendMessage(UDM_SETPOS32, 0, pos)); }
  int GetPos32() const { return static_cast<int>(SendMessage(UDM_GETPOS32)); }
  CWnd* SetBuddy(CWnd* buddy) {
    return FromHandle(
        reinterpret_cast<HWND>(SendMessage(UDM_SETBUDDY, reinterpret_cast<WPARAM>(buddy->GetSafeHwnd()))));
  }
};

class CScrollBar : public CWnd {
 public:
  int SetScrollPos(int pos, BOOL redraw = TRUE) { return ::SetScrollPos(m_hWnd, SB_CTL, pos, redraw); }
  int GetScrollPos() const { return ::GetScrollPos(m_hWnd, SB_CTL); }
  void SetScrollRange(int minPos, int maxPos, BOOL redraw = TRUE) {
    ::SetScrollRange(m_hWnd, SB_CTL, minPos, maxPos, redraw);
  }
  BOOL SetScrollInfo(SCROLLINFO* info, BOOL redraw = TRUE) {
    return ::SetScrollInfo(m_hWnd, SB_CTL, info, redraw) != 0;
  }
  BOOL GetScrollInfo(SCROLLINFO* info, UINT mask = SIF_ALL) const;
};

class CIPAddressCtrl : public CWnd {
 public:
  void SetAddress(DWORD address) { SendMessage(IPM_SETADDRESS, 0, static_cast<LPARAM>(address)); }
  void SetAddress(BYTE a, BYTE b, BYTE c, BYTE d) { SetAddress(MAKEIPADDRESS(a, b, c, d)); }
  // The number of fields that are not blank.
  int GetAddress(DWORD& address) const {
    return static_cast<int>(SendMessage(IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&address)));
  }
  int GetAddress(BYTE& a, BYTE& b, BYTE& c, BYTE& d) const;
  void ClearAddress() { SendMessage(IPM_CLEARADDRESS); }
  BOOL IsBlank() const { return static_cast<BOOL>(SendMessage(IPM_ISBLANK)); }
  void SetFieldRange(int field, BYTE low, BYTE high) {
    SendMessage(IPM_SETRANGE, static_cast<WPARAM>(field), MAKEIPRANGE(low, high));
  }
  void SetFieldFocus(WORD field) { SendMessage(IPM_SETFOCUS, field); }
};

class CListCtrl : public CWnd {
 public:
  int InsertColumn(int column, LPCWSTR heading, int format = LVCFMT_LEFT, int width = -1, int subItem = -1);
  BOOL DeleteColumn(int column) {
    return static_cast<BOOL>(SendMessage(LVM_DELETECOLUMN, static_cast<WPARAM>(column)));
  }
  int InsertItem(int item, LPCWSTR text);
  BOOL SetItemText(int item, int subItem, LPCWSTR text);
  CString GetItemText(int item, int subItem) const;
  BOOL SetColumnWidth(int column, int width) {
    return static_cast<BOOL>(SendMessage(LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(column), width));
  }
  int GetColumnWidth(int column) const {
    return static_cast<int>(SendMessage(LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(column)));
  }
  DWORD SetExtendedStyle(DWORD style) {
    return static_cast<DWORD>(SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, 0, static_cast<LPARAM>(style)));
  }
  DWORD GetExtendedStyle() const { return static_cast<DWORD>(SendMessage(LVM_GETEXTENDEDLISTVIEWSTYLE)); }
  int GetItemCount() const { return static_cast<int>(SendMessage(LVM_GETITEMCOUNT)); }
  BOOL DeleteItem(int item) { return static_cast<BOOL>(SendMessage(LVM_DELETEITEM, static_cast<WPARAM>(item))); }
  BOOL DeleteAllItems() { return static_cast<BOOL>(SendMessage(LVM_DELETEALLITEMS)); }
  BOOL SetItemData(int item, DWORD_PTR data);
  DWORD_PTR GetItemData(int item) const;
  BOOL SetItemState(int item, UINT state, UINT mask);
  UINT GetItemState(int item, UINT mask) const {
    return static_cast<UINT>(SendMessage(LVM_GETITEMSTATE, static_cast<WPARAM>(item), mask));
  }
  int GetNextItem(int item, int flags) const {
    return static_cast<int>(SendMessage(LVM_GETNEXTITEM, static_cast<WPARAM>(item), flags));
  }
  UINT GetSelectedCount() const { return static_cast<UINT>(SendMessage(LVM_GETSELECTEDCOUNT)); }
  BOOL EnsureVisible(int item, BOOL partialOk) {
    return static_cast<BOOL>(SendMessage(LVM_ENSUREVISIBLE, static_cast<WPARAM>(item), partialOk));
  }
};

// ---- Common dialogs ----------------------------------------------------------------------------

// The filter is "name|pattern|name|pattern||".
class CFileDialog {
 public:
  CFileDialog(BOOL open, LPCWSTR defaultExtension = nullptr, LPCWSTR fileName = nullptr,
              DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCWSTR filter = nullptr, CWnd* parent = nullptr);
  virtual ~CFileDialog() = default;
  virtual INT_PTR DoModal();  // IDOK or IDCANCEL
  CString GetPathName() const;
  CString GetFileName() const;
  CString GetFileExt() const;
  CString GetFileTitle() const;
  OPENFILENAMEW m_ofn{};

 private:
  BOOL open_;
  std::vector<WCHAR> file_;
  std::vector<WCHAR> title_;
  CString filter_, defExt_;
};

class CColorDialog {
 public:
  explicit CColorDialog(COLORREF initial = 0, DWORD flags = 0, CWnd* parent = nullptr);
  virtual ~CColorDialog() = default;
  virtual INT_PTR DoModal();  // IDOK or IDCANCEL
  COLORREF GetColor() const { return m_cc.rgbResult; }
  void SetCurrentColor(COLORREF color) { m_cc.rgbResult = color; }
  CHOOSECOLORW m_cc{};
  static COLORREF* GetSavedCustomColors();
};

// The wait cursor while the object lives.
class CWaitCursor {
 public:
  CWaitCursor();
  ~CWaitCursor();
  void Restore();

 private:
  HCURSOR old_;
};

// ---- The application ---------------------------------------------------------------------------

class CWinApp {
 public:
  // The module's application object: the one constructed last (one per module). A program's
  // object takes its names at once; a shared module's is made while the loader is still loading
  // the module, so it takes them in AfxModuleInit.
  explicit CWinApp(LPCWSTR appName = nullptr);
  virtual ~CWinApp();
  CWinApp(const CWinApp&) = delete;
  CWinApp& operator=(const CWinApp&) = delete;

  virtual BOOL InitApplication() { return TRUE; }
  virtual BOOL InitInstance() { return TRUE; }
  // The exit code: the last WM_QUIT's code unless m_nExitCode was set.
  virtual int ExitInstance();
  // The message loop (after InitInstance returned TRUE) until WM_QUIT; then ExitInstance.
  virtual int Run();
  // One message: FALSE when it was WM_QUIT (which is posted again).
  virtual BOOL PumpMessage();
  virtual BOOL PreTranslateMessage(MSG* msg) { return AfxPreTranslateMessage(msg); }
  virtual BOOL OnIdle(LONG count) { return FALSE; }
  HICON LoadIcon(UINT id) const;
  HICON LoadIcon(LPCWSTR name) const;
  HCURSOR LoadStandardCursor(LPCWSTR name) const { return ::LoadCursorW(nullptr, name); }

  CWnd* m_pMainWnd = nullptr;
  HINSTANCE m_hInstance = nullptr;
  CString m_lpCmdLine;   // the command line after the program name
  CString m_pszAppName;  // the caption of AfxMessageBox
  CString m_pszExeName;
  int m_nExitCode = -1;  // >= 0: ExitInstance returns it
  MSG m_msgCur{};

 private:
  friend BOOL AfxModuleInit();
  bool moduleStarted_ = false;  // AfxModuleInit ran InitInstance
  BOOL moduleStartResult_ = FALSE;
};

CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();
// The module this copy of the library is linked into: its resources are the dialogs' templates.
HINSTANCE AfxGetInstanceHandle();
HINSTANCE AfxGetResourceHandle();
void AfxSetResourceHandle(HINSTANCE module);
int AfxMessageBox(LPCWSTR text, UINT type = MB_OK, UINT helpId = 0);
int AfxMessageBox(UINT stringId, UINT type = MB_OK, UINT helpId = 0);
// The arguments of a command line: the text after the program's name (quoted or not) and the
// blanks behind it. AfxWinMain gives them to the application as m_lpCmdLine.
CString AfxCommandLineArguments(const CString& commandLine);
// The program's entry: runs the module's application object (InitApplication, InitInstance, then
// Run or ExitInstance) and returns the exit code. A program's main() returns AfxWinMain().
int AfxWinMain();
// A shared module's start, in place of AfxWinMain (a module has no program entry): each of the
// module's exports calls it before its work. The first call names the application object after
// the module's own file and runs InitApplication and InitInstance; later calls return what that
// first run gave. FALSE when the module has no application object or its start returned FALSE.
// Any thread; the start runs once, on the first caller's thread.
BOOL AfxModuleInit();
// A string of the module's table.
BOOL AfxLoadString(UINT id, CString& text);
