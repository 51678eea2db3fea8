// CDialog, CPropertyPage, CPropertySheet, data exchange, the common dialogs and the application.
#include <algorithm>
#include <cstring>
#include <mutex>

#include "afx_internal.h"
#include "platform/host.h"
#include "platform/uidisplay.h"

using namespace kq::afx::detail;

namespace {

// Limits dialog-key handling to keyboard and mouse messages, so paint, timer and other messages
// skip it.
bool IsInput(UINT message) {
  return (message >= WM_KEYFIRST && message <= WM_KEYLAST) || (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST);
}

bool OfWindow(HWND window, HWND target) { return window && (target == window || ::IsChild(window, target)); }

// Climbs to the top-level window, since disabling a child alone would leave the rest of its frame
// open to input. Gives null for an object without a window.
HWND RootOf(CWnd* w) { return w && w->m_hWnd ? ::GetAncestor(w->m_hWnd, GA_ROOT) : nullptr; }

// The owner of a modal window: the given parent's top-level window, else the main window.
HWND OwnerFor(CWnd* parent, CWnd* self) {
  // A given parent settles the matter: if it has no window the result is null, with no fallback to
  // the main window.
  if (parent) return RootOf(parent);
  CWnd* main = AfxGetMainWnd();
  // A dialog that is itself the main window must not own itself, and a hidden main window is
  // passed over.
  if (main && main != self && main->m_hWnd && ::IsWindowVisible(main->m_hWnd)) return RootOf(main);
  return nullptr;
}

// Runs just before a page's window is made and names the page object in t_pending, so that
// AfxDlgProc can attach it on the window's first message. The nonzero return lets the creation go
// on.
UINT AfxPropPageCallback(HWND, UINT message, PROPSHEETPAGEW* page) {
  if (message == PSPCB_CREATE && page) t_pending = reinterpret_cast<CWnd*>(page->lParam);
  return 1;
}

// Attaches the sheet object that Start left in t_pending once the sheet's window exists. The
// pointer is cleared before subclassing, so a window made during it can't claim the same object.
int AfxSheetCallback(HWND sheet, UINT message, LPARAM) {
  if (message == PSCB_INITIALIZED && t_pending) {
    CWnd* w = t_pending;
    t_pending = nullptr;
    w->SubclassWindow(sheet);
  }
  return 0;
}

// The most recently constructed application object. The variable's address also tells
// AfxGetInstanceHandle which module this code belongs to.
CWinApp* g_app = nullptr;
HINSTANCE g_resource = nullptr;

}  // namespace

// ---- CDialog -------------------------------------------------------------------------------------

INT_PTR AfxDlgProc(HWND window, UINT message, WPARAM, LPARAM) {
  // A window already in the map keeps its object. A new one takes the pending object on its first
  // message, which may arrive before WM_INITDIALOG; with nothing pending the message is left to
  // the default handling.
  CWnd* w = CWnd::FromHandlePermanent(window);
  if (!w) {
    w = t_pending;
    if (!w) return FALSE;
    t_pending = nullptr;
    w->SubclassWindow(window);
  }
  if (message == WM_INITDIALOG) {
    auto* d = dynamic_cast<CDialog*>(w);
    // The result tells Windows whether to set the initial focus itself; FALSE means the dialog has
    // already placed it.
    return d ? d->OnInitDialog() : TRUE;
  }
  return FALSE;
}

// Runs a modeless dialog under its own message loop. The modal state begins before the window is
// made because OnInitDialog runs inside CreateDialogParamW and may already end the dialog; the
// later check of continueModal_ then skips both showing and looping.
INT_PTR CDialog::DoModal() {
  HWND owner = OwnerFor(parent_, this);
  BeginModalState();
  modalResult_ = -1;
  t_pending = this;
  HWND h = ::CreateDialogParamW(AfxGetResourceHandle(), MAKEINTRESOURCEW(templateId_), owner, AfxDlgProc,
                                reinterpret_cast<LPARAM>(this));
  // Cleared even when creation failed before any message came, or the next window on this thread
  // would be attached to this object.
  t_pending = nullptr;
  if (!h) {
    continueModal_ = false;
    return -1;
  }
  // Remembers whether the owner was enabled. An owner already disabled by an outer modal window
  // must stay disabled when this dialog ends.
  bool disabled = owner && ::IsWindowEnabled(owner);
  if (disabled) ::EnableWindow(owner, FALSE);
  if (continueModal_) {
    ::ShowWindow(h, SW_SHOW);
    RunModalLoop();
  }
  // The owner is enabled before the dialog is destroyed; otherwise Windows couldn't activate it
  // and would bring another window forward. Handlers may have destroyed either window, hence the
  // IsWindow checks.
  if (disabled && ::IsWindow(owner)) ::EnableWindow(owner, TRUE);
  if (::IsWindow(h)) ::DestroyWindow(h);
  return modalResult_;
}

// The modeless form: it returns right after creation, runs no loop and disables nothing. The
// object must outlive the window, which stays attached to it.
BOOL CDialog::Create(UINT templateId, CWnd* parent) {
  templateId_ = templateId;
  parent_ = parent;
  t_pending = this;
  HWND h = ::CreateDialogParamW(AfxGetResourceHandle(), MAKEINTRESOURCEW(templateId), parent ? parent->m_hWnd : nullptr,
                                AfxDlgProc, reinterpret_cast<LPARAM>(this));
  t_pending = nullptr;
  return h != nullptr;
}

// Ends the loop in DoModal first, then the window. It also works before the window exists, when
// only the loop's state changes.
void CDialog::EndDialog(int result) {
  EndModalLoop(result);
  if (m_hWnd) ::EndDialog(m_hWnd, result);
}

BOOL CDialog::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}

void CDialog::OnOK() {
  // Failed validation leaves the dialog open, with the focus on the control at fault.
  if (!UpdateData(TRUE)) return;
  EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

BOOL CDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
  // Handlers of the derived class come first, so OnOK and OnCancel are the fallback for commands
  // nobody took. Enter and Esc arrive here too, because IsDialogMessageW turns them into IDOK and
  // IDCANCEL.
  if (CWnd::OnCommand(wParam, lParam)) return TRUE;
  if (HIWORD(static_cast<DWORD>(wParam)) == BN_CLICKED) {
    switch (LOWORD(static_cast<DWORD>(wParam))) {
      case IDOK: OnOK(); return TRUE;
      case IDCANCEL: OnCancel(); return TRUE;
      default: break;
    }
  }
  return FALSE;
}

BOOL CDialog::PreTranslateMessage(MSG* msg) {
  // Messages for windows outside this dialog are left alone, so several modeless dialogs can share
  // one loop.
  if (!IsInput(msg->message) || !OfWindow(m_hWnd, msg->hwnd)) return FALSE;
  return ::IsDialogMessageW(m_hWnd, msg);
}

void CDialog::NextDlgCtrl() const {
  if (HWND n = ::GetNextDlgTabItem(m_hWnd, ::GetFocus(), FALSE)) ::SetFocus(n);
}
void CDialog::PrevDlgCtrl() const {
  if (HWND n = ::GetNextDlgTabItem(m_hWnd, ::GetFocus(), TRUE)) ::SetFocus(n);
}
void CDialog::GotoDlgCtrl(CWnd* control) {
  if (control) ::SetFocus(control->m_hWnd);
}

// ---- CPropertyPage -------------------------------------------------------------------------------

CPropertyPage::CPropertyPage(UINT templateId, UINT captionId) : CDialog(templateId) {
  m_psp.dwSize = sizeof(PROPSHEETPAGEW);
  m_psp.dwFlags = PSP_USECALLBACK;
  m_psp.hInstance = AfxGetResourceHandle();
  m_psp.pszTemplate = MAKEINTRESOURCEW(templateId);
  m_psp.pfnDlgProc = AfxDlgProc;
  // The page travels as a raw pointer and comes back in AfxPropPageCallback, so the object must
  // stay at this address while a sheet uses it.
  m_psp.lParam = reinterpret_cast<LPARAM>(this);
  m_psp.pfnCallback = AfxPropPageCallback;
  if (captionId && AfxLoadString(captionId, caption_)) {
    m_psp.dwFlags |= PSP_USETITLE;
    // Points into caption_, so changing that string later can leave the title pointer dangling.
    m_psp.pszTitle = caption_.c_str();
  }
}

CPropertyPage::~CPropertyPage() = default;

BOOL CPropertyPage::OnSetActive() {
  // The first activation follows OnInitDialog, which has already filled the controls. Later ones
  // reload them from the members, which other pages may have changed meanwhile.
  if (m_bFirstSetActive)
    m_bFirstSetActive = FALSE;
  else
    UpdateData(FALSE);
  return TRUE;
}

BOOL CPropertyPage::OnKillActive() { return UpdateData(TRUE); }

// Accepts whatever OnOK did, as that returns nothing. Windows sends PSN_KILLACTIVE to the active
// page before PSN_APPLY, so its data has been validated by then.
BOOL CPropertyPage::OnApply() {
  OnOK();
  return TRUE;
}

void CPropertyPage::OnReset() { OnCancel(); }

void CPropertyPage::SetModified(BOOL changed) {
  if (HWND sheet = ::GetParent(m_hWnd))
    ::SendMessageW(sheet, changed ? PSM_CHANGED : PSM_UNCHANGED, reinterpret_cast<WPARAM>(m_hWnd), 0);
}

CPropertySheet* CPropertyPage::GetSheet() const {
  // Null when the parent window isn't attached to a CPropertySheet.
  return dynamic_cast<CPropertySheet*>(FromHandlePermanent(::GetParent(m_hWnd)));
}

BOOL CPropertyPage::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  auto* n = reinterpret_cast<NMHDR*>(lParam);
  // The codes below have their meaning only when the sheet sends them; notifications from the
  // page's own controls go to the base class.
  if (!n || n->hwndFrom != ::GetParent(m_hWnd)) return CDialog::OnNotify(wParam, lParam, result);
  switch (n->code) {
    case PSN_SETACTIVE: *result = OnSetActive() ? 0 : -1; return TRUE;
    // The polarity varies by code: TRUE here keeps the page active, as it blocks the cancel or
    // finish below, while PSN_SETACTIVE takes 0 for yes and -1 for no.
    case PSN_KILLACTIVE: *result = OnKillActive() ? FALSE : TRUE; return TRUE;
    case PSN_APPLY: *result = OnApply() ? PSNRET_NOERROR : PSNRET_INVALID_NOCHANGEPAGE; return TRUE;
    case PSN_RESET: OnReset(); return TRUE;
    case PSN_QUERYCANCEL: *result = OnQueryCancel() ? FALSE : TRUE; return TRUE;
    case PSN_WIZNEXT: *result = OnWizardNext(); return TRUE;
    case PSN_WIZBACK: *result = OnWizardBack(); return TRUE;
    case PSN_WIZFINISH: *result = OnWizardFinish() ? FALSE : TRUE; return TRUE;
    default: return CDialog::OnNotify(wParam, lParam, result);
  }
}

BOOL CPropertyPage::PreTranslateMessage(MSG*) { return FALSE; }  // the sheet takes the dialog keys

// ---- CPropertySheet ------------------------------------------------------------------------------

CPropertySheet::CPropertySheet() {
  m_psh.dwSize = sizeof(PROPSHEETHEADERW);
  m_psh.dwFlags = PSH_PROPSHEETPAGE;
}

CPropertySheet::CPropertySheet(UINT captionId, CWnd* parent, UINT selectPage) : CPropertySheet() {
  AfxLoadString(captionId, caption_);
  parent_ = parent;
  m_psh.nStartPage = selectPage;
}

CPropertySheet::CPropertySheet(LPCWSTR caption, CWnd* parent, UINT selectPage) : CPropertySheet() {
  if (caption) caption_ = caption;
  parent_ = parent;
  m_psh.nStartPage = selectPage;
}

// Stores the pointer without taking ownership, so the page must outlive its stay in the sheet.
// When the sheet is already open, the page is also handed to the live window.
void CPropertySheet::AddPage(CPropertyPage* page) {
  if (!page) return;
  pages_.push_back(page);
  if (m_hWnd) {
    // Works on a copy and sets the procedure, pointer and callback again, so the attachment holds
    // even if the caller changed those fields in m_psp.
    PROPSHEETPAGEW r = page->m_psp;
    r.pfnDlgProc = AfxDlgProc;
    r.lParam = reinterpret_cast<LPARAM>(page);
    r.dwFlags |= PSP_USECALLBACK;
    r.pfnCallback = AfxPropPageCallback;
    SendMessage(PSM_ADDPAGE, 0, reinterpret_cast<LPARAM>(::CreatePropertySheetPageW(&r)));
  }
}

void CPropertySheet::RemovePage(CPropertyPage* page) { RemovePage(GetPageIndex(page)); }

void CPropertySheet::RemovePage(int index) {
  // Also absorbs the -1 that GetPageIndex gives for a page that isn't in the sheet.
  if (index < 0 || index >= GetPageCount()) return;
  if (m_hWnd) SendMessage(PSM_REMOVEPAGE, static_cast<WPARAM>(index), 0);
  pages_.erase(pages_.begin() + index);
}

CPropertyPage* CPropertySheet::GetPage(int index) const {
  return index >= 0 && index < GetPageCount() ? pages_[static_cast<std::size_t>(index)] : nullptr;
}

int CPropertySheet::GetPageIndex(CPropertyPage* page) const {
  auto it = std::find(pages_.begin(), pages_.end(), page);
  return it == pages_.end() ? -1 : static_cast<int>(it - pages_.begin());
}

int CPropertySheet::GetActiveIndex() const {
  // Before the window exists, the active page is the one the sheet will open with; SetActivePage
  // writes the same field.
  if (!m_hWnd) return static_cast<int>(m_psh.nStartPage);
  auto current = static_cast<WPARAM>(SendMessage(PSM_GETCURRENTPAGEHWND));
  return static_cast<int>(SendMessage(PSM_HWNDTOINDEX, current));
}

CPropertyPage* CPropertySheet::GetActivePage() const { return GetPage(GetActiveIndex()); }

BOOL CPropertySheet::SetActivePage(int index) {
  if (index < 0 || index >= GetPageCount()) return FALSE;
  if (!m_hWnd) {
    m_psh.nStartPage = static_cast<UINT>(index);
    return TRUE;
  }
  return static_cast<BOOL>(SendMessage(PSM_SETCURSEL, static_cast<WPARAM>(index), 0));
}

BOOL CPropertySheet::SetActivePage(CPropertyPage* page) { return SetActivePage(GetPageIndex(page)); }

void CPropertySheet::SetTitle(LPCWSTR title, UINT style) {
  if (m_hWnd) {
    SendMessage(PSM_SETTITLEW, style, reinterpret_cast<LPARAM>(title));
    return;
  }
  // Without a window the title is kept for Start, which uses it if m_psh has no caption of its
  // own.
  caption_ = title ? title : u"";
  if (style & PSH_PROPTITLE) m_psh.dwFlags |= PSH_PROPTITLE;
}

void CPropertySheet::EndDialog(int result) {
  EndModalLoop(result);
  if (m_hWnd) ::EndDialog(m_hWnd, result);
}

// Builds the page records and the header, then makes the sheet window for both DoModal and Create.
// The records live in a member and are rebuilt on each start, so pages added or removed in between
// are taken into account.
HWND CPropertySheet::Start(bool, CWnd* parent) {
  records_.clear();
  for (CPropertyPage* p : pages_) {
    PROPSHEETPAGEW r = p->m_psp;
    r.dwSize = sizeof(PROPSHEETPAGEW);
    r.pfnDlgProc = AfxDlgProc;
    r.lParam = reinterpret_cast<LPARAM>(p);
    r.dwFlags |= PSP_USECALLBACK;
    r.pfnCallback = AfxPropPageCallback;
    records_.push_back(r);
  }
  // A copy, so the flags forced below don't stay in m_psh.
  PROPSHEETHEADERW h = m_psh;
  h.dwSize = sizeof(PROPSHEETHEADERW);
  // Modeless even for DoModal: PropertySheetW then returns the window at once and DoModal runs the
  // loop itself.
  h.dwFlags |= PSH_PROPSHEETPAGE | PSH_USECALLBACK | PSH_MODELESS;
  // With this flag Windows would look for a start page by name and ignore nStartPage.
  h.dwFlags &= ~PSH_USEPSTARTPAGE;
  h.pfnCallback = AfxSheetCallback;
  h.hwndParent = parent ? parent->m_hWnd : nullptr;
  if (!h.hInstance) h.hInstance = AfxGetResourceHandle();
  if (!h.pszCaption) h.pszCaption = caption_.c_str();
  h.nPages = static_cast<UINT>(records_.size());
  h.ppsp = records_.data();
  t_pending = this;
  auto sheet = reinterpret_cast<HWND>(::PropertySheetW(&h));
  t_pending = nullptr;
  // PropertySheetW reports failure as -1, which would pass a null test, so it is turned into null
  // here.
  if (sheet == reinterpret_cast<HWND>(static_cast<std::intptr_t>(-1))) return nullptr;
  return sheet;
}

INT_PTR CPropertySheet::DoModal() {
  HWND owner = OwnerFor(parent_, this);
  BeginModalState();
  modalResult_ = -1;
  bool ownerWasEnabled = owner && ::IsWindowEnabled(owner);
  HWND sheet = Start(false, owner ? FromHandle(owner) : nullptr);
  if (!sheet) {
    continueModal_ = false;
    return -1;
  }
  if (ownerWasEnabled) ::EnableWindow(owner, FALSE);
  // The loop runs while the sheet has a page: Finish, OK and Cancel leave it without one.
  bool endedByCall = false;
  // Three ways out: EndDialog cleared the flag, the sheet is gone or has no current page, or
  // WM_QUIT arrived. Only the first uses modalResult_; for the others the sheet itself is asked
  // for the result.
  for (;;) {
    if (!continueModal_) {
      endedByCall = true;
      break;
    }
    if (!::IsWindow(sheet) || !::SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0)) break;
    if (!PumpModalMessage()) break;
  }
  continueModal_ = false;
  INT_PTR result;
  if (endedByCall) {
    result = modalResult_;
  } else {
    INT_PTR r = ::IsWindow(sheet) ? ::SendMessageW(sheet, PSM_GETRESULT, 0, 0) : 0;
    // A positive result means the changes were accepted, for example 1 gives IDOK, or ID_WIZFINISH
    // for a wizard. Zero, a negative value or a destroyed sheet counts as a cancel.
    result = r > 0 ? (IsWizard() ? ID_WIZFINISH : IDOK) : IDCANCEL;
  }
  if (ownerWasEnabled && ::IsWindow(owner)) ::EnableWindow(owner, TRUE);
  if (::IsWindow(sheet)) ::DestroyWindow(sheet);
  return result;
}

BOOL CPropertySheet::Create(CWnd* parent, DWORD, DWORD) {
  parent_ = parent;
  return Start(true, parent) != nullptr;
}

BOOL CPropertySheet::OnInitDialog() { return static_cast<BOOL>(Default()); }

LRESULT CPropertySheet::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // The sheet's window isn't served by AfxDlgProc, so its WM_INITDIALOG is routed to the virtual
  // method here.
  if (message == WM_INITDIALOG) return OnInitDialog();
  return CWnd::WindowProc(message, wParam, lParam);
}

BOOL CPropertySheet::PreTranslateMessage(MSG* msg) {
  if (!IsInput(msg->message) || !OfWindow(m_hWnd, msg->hwnd)) return FALSE;
  // The sheet does its own key handling, such as Ctrl+Tab between pages, which IsDialogMessageW
  // alone wouldn't give.
  return static_cast<BOOL>(SendMessage(PSM_ISDIALOGMESSAGE, 0, reinterpret_cast<LPARAM>(msg)));
}

// ---- Data exchange -------------------------------------------------------------------------------

namespace {
thread_local HWND t_lastControl = nullptr;  // the control of the step before a DDV check

CString TextOf(HWND w) {
  int n = ::GetWindowTextLengthW(w);
  // Leaves room for the terminator. The final size comes from the second call, because the
  // reported length may be larger than the text.
  CString t(static_cast<std::size_t>(n) + 1, u'\0');
  n = ::GetWindowTextW(w, t.data(), n + 1);
  t.resize(static_cast<std::size_t>(n));
  return t;
}

CString Number(long long v) {
  std::string s = std::to_string(v);
  return CString(s.begin(), s.end());
}

// Accepts spaces around an optional sign and digits, so " -42 " gives -42, while "", "-" and "12a"
// fail. On failure the output is left untouched.
bool ParseInt(const CString& text, long long& out) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == u' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
  std::size_t start = i;
  long long v = 0;
  while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') {
    v = v * 10 + (text[i++] - u'0');
    // Tested at each digit, so long input can't overflow the 64-bit value. 4294967295 passes,
    // 4294967296 doesn't; callers narrow the range further.
    if (v > 0xFFFFFFFFll) return false;
  }
  if (i == start) return false;
  while (i < text.size() && text[i] == u' ') ++i;
  if (i != text.size()) return false;
  out = negative ? -v : v;
  return true;
}

// The radio buttons of the group that starts at the first control: up to the next WS_GROUP.
std::vector<HWND> RadioGroup(HWND first) {
  std::vector<HWND> out;
  for (HWND h = first; h; h = ::GetWindow(h, GW_HWNDNEXT)) {
    DWORD style = static_cast<DWORD>(::GetWindowLongW(h, GWL_STYLE));
    // The first button normally carries WS_GROUP itself and must not end the walk. Other controls
    // in between are skipped and take no index.
    if (h != first && (style & WS_GROUP)) break;
    DWORD type = style & BS_TYPEMASK;
    if (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON) out.push_back(h);
  }
  return out;
}
}  // namespace

// Each exchange step fetches its control here, which also records it for Fail and the DDV checks.
// A missing control throws, so callers never receive null.
HWND CDataExchange::PrepareCtrl(int id) {
  HWND c = ::GetDlgItem(m_pDlgWnd->m_hWnd, id);
  if (!c) Fail();
  t_lastControl = c;
  return c;
}

// Does not return: the exception goes to UpdateData, and the steps after the failed one don't run.
// The focus moves only while saving, when the user has something to correct.
void CDataExchange::Fail() {
  if (m_bSaveAndValidate && t_lastControl) ::SetFocus(t_lastControl);
  throw CUserException();
}

BOOL CWnd::UpdateData(BOOL saveAndValidate) {
  CDataExchange dx(this, saveAndValidate);
  try {
    DoDataExchange(&dx);
  } catch (const CUserException&) {
    // Nothing is rolled back: members saved before the failing step keep their new values.
    return FALSE;
  }
  return TRUE;
}

void DDX_Control(CDataExchange* dx, int id, CWnd& control) {
  // Attaches on the first exchange, in either direction; later exchanges find the window set and
  // skip it.
  if (!control.m_hWnd) control.SubclassWindow(dx->PrepareCtrl(id));
}

void DDX_Text(CDataExchange* dx, int id, CString& value) {
  HWND c = dx->PrepareEditCtrl(id);
  if (dx->m_bSaveAndValidate)
    value = TextOf(c);
  else
    ::SetWindowTextW(c, value.c_str());
}

void DDX_Text(CDataExchange* dx, int id, int& value) {
  HWND c = dx->PrepareEditCtrl(id);
  if (!dx->m_bSaveAndValidate) {
    ::SetWindowTextW(c, Number(value).c_str());
    return;
  }
  long long v;
  // ParseInt lets magnitudes up to 4294967295 through, so the int range is checked here:
  // 2147483648 is refused. Since Fail throws, the value keeps its old content.
  if (!ParseInt(TextOf(c), v) || v < INT32_MIN || v > INT32_MAX) {
    AfxMessageBox(u"Please enter an integer.", MB_ICONEXCLAMATION);
    dx->Fail();
  }
  value = static_cast<int>(v);
}

void DDX_Text(CDataExchange* dx, int id, UINT& value) {
  HWND c = dx->PrepareEditCtrl(id);
  if (!dx->m_bSaveAndValidate) {
    ::SetWindowTextW(c, Number(value).c_str());
    return;
  }
  long long v;
  // Only the sign needs a check, as ParseInt already caps the value at 32 bits. Zero is accepted.
  if (!ParseInt(TextOf(c), v) || v < 0) {
    AfxMessageBox(u"Please enter a positive integer.", MB_ICONEXCLAMATION);
    dx->Fail();
  }
  value = static_cast<UINT>(v);
}

void DDX_Check(CDataExchange* dx, int id, int& value) {
  HWND c = dx->PrepareCtrl(id);
  if (dx->m_bSaveAndValidate)
    value = static_cast<int>(::SendMessageW(c, BM_GETCHECK, 0, 0));
  else
    ::SendMessageW(c, BM_SETCHECK, static_cast<WPARAM>(value), 0);
}

void DDX_Radio(CDataExchange* dx, int firstId, int& value) {
  auto group = RadioGroup(dx->PrepareCtrl(firstId));
  if (dx->m_bSaveAndValidate) {
    // Stays -1 when no button is checked. In the other direction -1 matches no index and so clears
    // the whole group.
    value = -1;
    for (std::size_t i = 0; i < group.size(); ++i)
      if (::SendMessageW(group[i], BM_GETCHECK, 0, 0) == BST_CHECKED) value = static_cast<int>(i);
    return;
  }
  for (std::size_t i = 0; i < group.size(); ++i)
    ::SendMessageW(group[i], BM_SETCHECK, static_cast<int>(i) == value ? BST_CHECKED : BST_UNCHECKED, 0);
}

void DDX_CBIndex(CDataExchange* dx, int id, int& value) {
  HWND c = dx->PrepareCtrl(id);
  if (dx->m_bSaveAndValidate)
    value = static_cast<int>(::SendMessageW(c, CB_GETCURSEL, 0, 0));
  else
    ::SendMessageW(c, CB_SETCURSEL, static_cast<WPARAM>(value), 0);
}

void DDX_CBString(CDataExchange* dx, int id, CString& value) {
  HWND c = dx->PrepareCtrl(id);
  if (dx->m_bSaveAndValidate) {
    value = TextOf(c);
    return;
  }
  LRESULT i = ::SendMessageW(c, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(value.c_str()));
  // The low two style bits give the combo's kind. A drop-down list has no edit field for free
  // text, so an unlisted value is shown only in the other kinds.
  if (i == CB_ERR && (::GetWindowLongW(c, GWL_STYLE) & 3) != CBS_DROPDOWNLIST) ::SetWindowTextW(c, value.c_str());
}

void DDX_LBIndex(CDataExchange* dx, int id, int& value) {
  HWND c = dx->PrepareCtrl(id);
  if (dx->m_bSaveAndValidate)
    value = static_cast<int>(::SendMessageW(c, LB_GETCURSEL, 0, 0));
  else
    ::SendMessageW(c, LB_SETCURSEL, static_cast<WPARAM>(value), 0);
}

void DDX_LBString(CDataExchange* dx, int id, CString& value) {
  HWND c = dx->PrepareCtrl(id);
  if (dx->m_bSaveAndValidate) {
    auto i = static_cast<int>(::SendMessageW(c, LB_GETCURSEL, 0, 0));
    value.clear();
    // With no selection the index is negative, and the result is the empty string.
    if (i < 0) return;
    auto n = static_cast<int>(::SendMessageW(c, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0));
    value.assign(static_cast<std::size_t>(n) + 1, u'\0');
    ::SendMessageW(c, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(value.data()));
    value.resize(static_cast<std::size_t>(n));
    return;
  }
  ::SendMessageW(c, LB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(value.c_str()));
}

void DDX_Slider(CDataExchange* dx, int id, int& value) {
  HWND c = dx->PrepareCtrl(id);
  if (dx->m_bSaveAndValidate)
    value = static_cast<int>(::SendMessageW(c, TBM_GETPOS, 0, 0));
  else
    ::SendMessageW(c, TBM_SETPOS, TRUE, value);
}

void DDX_Scroll(CDataExchange* dx, int id, int& value) {
  HWND c = dx->PrepareCtrl(id);
  if (dx->m_bSaveAndValidate)
    value = ::GetScrollPos(c, SB_CTL);
  else
    ::SetScrollPos(c, SB_CTL, value, TRUE);
}

void DDX_IPAddress(CDataExchange* dx, int id, DWORD& value) {
  HWND c = dx->PrepareCtrl(id);
  if (dx->m_bSaveAndValidate)
    ::SendMessageW(c, IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&value));
  else
    ::SendMessageW(c, IPM_SETADDRESS, 0, static_cast<LPARAM>(value));
}

// Limits what can be typed instead of checking on save. It acts on the control of the preceding
// step, so it must directly follow that control's DDX call.
void DDV_MaxChars(CDataExchange* dx, const CString&, int count) {
  if (!dx->m_bSaveAndValidate && t_lastControl)
    ::SendMessageW(t_lastControl, EM_LIMITTEXT, static_cast<WPARAM>(count), 0);
}

void DDV_MinMaxInt(CDataExchange* dx, int value, int minValue, int maxValue) {
  // Both bounds are allowed. The DDX step before has already stored the value, so a refused number
  // remains in the member.
  if (!dx->m_bSaveAndValidate || (value >= minValue && value <= maxValue)) return;
  CString text = u"Please enter an integer between " + Number(minValue) + u" and " + Number(maxValue) + u".";
  AfxMessageBox(text.c_str(), MB_ICONEXCLAMATION);
  dx->Fail();
}

// ---- Common dialogs ------------------------------------------------------------------------------

CFileDialog::CFileDialog(BOOL open, LPCWSTR defaultExtension, LPCWSTR fileName, DWORD flags, LPCWSTR filter,
                         CWnd* parent)
    : open_(open), file_(1024, 0), title_(MAX_PATH, 0) {
  // Copies at most 1023 characters, so the last zero of the 1024-element buffer remains as
  // terminator.
  if (fileName)
    for (std::size_t i = 0; fileName[i] && i + 1 < file_.size(); ++i) file_[i] = fileName[i];
  if (filter) {
    filter_ = filter;
    // Windows wants the filter's parts separated by zeros and the list ended by two. The bars
    // become zeros, so "Text|*.txt||" meets that form.
    std::replace(filter_.begin(), filter_.end(), u'|', u'\0');
  }
  if (defaultExtension) defExt_ = defaultExtension;
  m_ofn.lStructSize = sizeof(OPENFILENAMEW);
  m_ofn.hwndOwner = parent ? parent->m_hWnd : nullptr;
  m_ofn.hInstance = AfxGetResourceHandle();
  m_ofn.lpstrFilter = filter ? filter_.c_str() : nullptr;
  m_ofn.nFilterIndex = 1;
  // The structure points into this object's own buffers, so they must not be resized or moved
  // while it is in use.
  m_ofn.lpstrFile = file_.data();
  m_ofn.nMaxFile = static_cast<DWORD>(file_.size());
  m_ofn.lpstrFileTitle = title_.data();
  m_ofn.nMaxFileTitle = static_cast<DWORD>(title_.size());
  m_ofn.Flags = flags | OFN_EXPLORER | OFN_ENABLESIZING;
  m_ofn.lpstrDefExt = defaultExtension ? defExt_.c_str() : nullptr;
}

INT_PTR CFileDialog::DoModal() {
  // The owner is looked up late because the main window may not exist yet when the object is
  // constructed.
  if (!m_ofn.hwndOwner && AfxGetMainWnd()) m_ofn.hwndOwner = AfxGetMainWnd()->m_hWnd;
  BOOL ok = open_ ? ::GetOpenFileNameW(&m_ofn) : ::GetSaveFileNameW(&m_ofn);
  return ok ? IDOK : IDCANCEL;
}

CString CFileDialog::GetPathName() const { return m_ofn.lpstrFile ? CString(m_ofn.lpstrFile) : CString(); }

CString CFileDialog::GetFileName() const {
  CString p = GetPathName();
  std::size_t slash = p.find_last_of(u"\\/");
  return slash == CString::npos ? p : p.substr(slash + 1);
}

// Splits at the last dot: for "b.tar.gz" the extension is "gz" and GetFileTitle gives "b.tar". A
// name without a dot has an empty extension.
CString CFileDialog::GetFileExt() const {
  CString n = GetFileName();
  std::size_t dot = n.find_last_of(u'.');
  return dot == CString::npos ? CString() : n.substr(dot + 1);
}

CString CFileDialog::GetFileTitle() const {
  CString n = GetFileName();
  std::size_t dot = n.find_last_of(u'.');
  return dot == CString::npos ? n : n.substr(0, dot);
}

COLORREF* CColorDialog::GetSavedCustomColors() {
  // Static, so custom colors the user mixes in one dialog reappear in the next for as long as the
  // program runs.
  static COLORREF colors[16] = {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF,
                                0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF};
  return colors;
}

CColorDialog::CColorDialog(COLORREF initial, DWORD flags, CWnd* parent) {
  m_cc.lStructSize = sizeof(CHOOSECOLORW);
  m_cc.hwndOwner = parent ? parent->m_hWnd : nullptr;
  m_cc.rgbResult = initial;
  m_cc.lpCustColors = GetSavedCustomColors();
  // Black is 0 and sets no flag, which does no harm because the dialog starts with black without
  // it.
  m_cc.Flags = flags | (initial ? CC_RGBINIT : 0);
}

INT_PTR CColorDialog::DoModal() { return ::ChooseColorW(&m_cc) ? IDOK : IDCANCEL; }

// Shows the wait cursor for the object's lifetime; the destructor puts the former one back.
// Restore sets it again if something changed it in between.
CWaitCursor::CWaitCursor() : old_(::SetCursor(::LoadCursorW(nullptr, IDC_WAIT))) {}
CWaitCursor::~CWaitCursor() { ::SetCursor(old_); }
void CWaitCursor::Restore() { ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT)); }

// ---- The application -----------------------------------------------------------------------------

namespace {
// The application's names from its module's file (the program's, or a shared module's own).
void NameApplication(CWinApp& app) {
  WCHAR path[MAX_PATH] = {};
  ::GetModuleFileNameW(app.m_hInstance, path, MAX_PATH);
  CString p = path;
  std::size_t slash = p.find_last_of(u"\\/");
  CString file = slash == CString::npos ? p : p.substr(slash + 1);
  std::size_t dot = file.find_last_of(u'.');
  app.m_pszExeName = dot == CString::npos ? file : file.substr(0, dot);
  // A name given to the constructor wins; otherwise "tool.exe" makes both names "tool".
  if (app.m_pszAppName.empty()) app.m_pszAppName = app.m_pszExeName;
}
}  // namespace

CWinApp::CWinApp(LPCWSTR appName) {
  g_app = this;
  m_hInstance = AfxGetInstanceHandle();
  if (appName) m_pszAppName = appName;
  // A shared module's object is made inside the loader's load of the module, where asking the
  // loader for file names would wait on the load itself.
  if (m_hInstance == ::GetModuleHandleW(nullptr)) NameApplication(*this);
}

CWinApp::~CWinApp() {
  // A newer application object may have taken the place, and its registration must survive.
  if (g_app == this) g_app = nullptr;
}

// A negative m_nExitCode means none was set. The code then comes from WM_QUIT, which PumpMessage
// left in m_msgCur.
int CWinApp::ExitInstance() { return m_nExitCode >= 0 ? m_nExitCode : static_cast<int>(m_msgCur.wParam); }

BOOL CWinApp::PumpMessage() {
  if (!::GetMessageW(&m_msgCur, nullptr, 0, 0)) return FALSE;
  if (!PreTranslateMessage(&m_msgCur)) {
    ::TranslateMessage(&m_msgCur);
    ::DispatchMessageW(&m_msgCur);
  }
  return TRUE;
}

int CWinApp::Run() {
  while (PumpMessage()) {
  }
  return ExitInstance();
}

HICON CWinApp::LoadIcon(UINT id) const { return ::LoadIconW(AfxGetResourceHandle(), MAKEINTRESOURCEW(id)); }
HICON CWinApp::LoadIcon(LPCWSTR name) const { return ::LoadIconW(AfxGetResourceHandle(), name); }

CWinApp* AfxGetApp() { return g_app; }

CWnd* AfxGetMainWnd() { return g_app ? g_app->m_pMainWnd : nullptr; }

HINSTANCE AfxGetInstanceHandle() {
  // Finds the module that contains g_app, which is the shared module when this code is linked into
  // one. The reference count stays unchanged, so the handle needs no release.
  HMODULE m = nullptr;
  ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&g_app), &m);
  return m;
}

HINSTANCE AfxGetResourceHandle() { return g_resource ? g_resource : AfxGetInstanceHandle(); }

void AfxSetResourceHandle(HINSTANCE module) { g_resource = module; }

int AfxMessageBox(LPCWSTR text, UINT type, UINT) {
  HWND owner = AfxGetMainWnd() ? AfxGetMainWnd()->m_hWnd : ::GetActiveWindow();
  CString caption = g_app ? g_app->m_pszAppName : CString();
  return ::MessageBoxW(owner, text, caption.c_str(), type);
}

int AfxMessageBox(UINT stringId, UINT type, UINT helpId) {
  CString text;
  AfxLoadString(stringId, text);
  return AfxMessageBox(text.c_str(), type, helpId);
}

BOOL AfxLoadString(UINT id, CString& text) {
  const WCHAR* p = nullptr;
  // With a buffer size of 0, LoadStringW returns a pointer to the resource itself. That text has
  // no terminator, so it is copied by its length.
  int n = ::LoadStringW(AfxGetResourceHandle(), id, reinterpret_cast<LPWSTR>(&p), 0);
  if (n <= 0 || !p) {
    text.clear();
    return FALSE;
  }
  text.assign(p, static_cast<std::size_t>(n));
  return TRUE;
}

// Starts a shared module's application once and gives later callers the remembered result, a
// failure included. Without an application object nothing is recorded, so a later call can still
// start it. The lock is held through InitInstance, which therefore must not call back into this
// function.
BOOL AfxModuleInit() {
  static std::mutex lock;
  std::lock_guard guard(lock);
  CWinApp* app = g_app;
  if (!app) return FALSE;
  if (!app->moduleStarted_) {
    app->moduleStarted_ = true;
    if (app->m_pszExeName.empty()) NameApplication(*app);
    app->moduleStartResult_ = app->InitApplication() && app->InitInstance();
  }
  return app->moduleStartResult_;
}

// Drops the program name: "\"C:\\a b\\p.exe\" /x" gives "/x". If the closing quote is missing, the
// whole line counts as the name and the result is empty.
CString AfxCommandLineArguments(const CString& line) {
  std::size_t i = 0;
  if (!line.empty() && line[0] == u'"') {
    i = line.find(u'"', 1);
    i = i == CString::npos ? line.size() : i + 1;
  } else {
    while (i < line.size() && line[i] != u' ') ++i;
  }
  while (i < line.size() && line[i] == u' ') ++i;
  return line.substr(i);
}

int AfxWinMain() {
  CWinApp* app = AfxGetApp();
  if (!app) return -1;
  // A program of windows is no use without the desktop: it says so and ends at once rather
  // than wait with nothing on screen.
  kq::ui::RequireDisplay();
  app->m_lpCmdLine = AfxCommandLineArguments(::GetCommandLineW() ? CString(::GetCommandLineW()) : CString());
  // If either step fails the loop is never entered. A main window made so far is destroyed, and
  // ExitInstance still runs to supply the exit code.
  if (!app->InitApplication() || !app->InitInstance()) {
    if (app->m_pMainWnd && app->m_pMainWnd->m_hWnd) app->m_pMainWnd->DestroyWindow();
    return app->ExitInstance();
  }
  return app->Run();
}
