// Property sheets and wizards: the sheet window, its pages and buttons, and the page flow.
#include <algorithm>
#include <cstring>

#include "system_texts.h"
#include "ui_internal.h"
#include "wide_text.h"

// Runs property sheets and wizards as one dialog window that hosts page dialogs. PropertySheetW
// copies or takes over the page records, builds the frame and its buttons, installs SheetProc and
// sends WM_INITDIALOG, which activates the first page. SheetProc then sorts messages into page
// flow, page list, buttons and tabs; a change of page goes through ChangeTo, Activate and
// ActivatePage, and MakePage creates a page's window only when it is first needed. The SheetData
// attached to the window is the shared state, with the mutex taken around changes to the page
// list, the current index and the ending. End marks the sheet as finished, and a modal
// PropertySheetW then reads the result before destroying the window.
struct _PSP {
  std::vector<BYTE> copy;  // the page record, dwSize bytes (at least our record's size)
  PROPSHEETPAGEW* page() { return reinterpret_cast<PROPSHEETPAGEW*>(copy.data()); }
};

namespace kq::ui::detail {
namespace {

using kq::host::detail::Wide;

// A page in the sheet: its record, which the sheet owns, and its dialog window, which stays null
// until MakePage succeeds. Code that walks the pages has to allow for null windows.
struct SheetPage {
  HPROPSHEETPAGE psp = nullptr;
  HWND window = nullptr;
};

// State of one sheet, held by shared_ptr in the window's control slot. PropertySheetW fills it
// before the window can see it.
struct SheetData : ControlData {
  DWORD flags = 0;
  bool wizard = false;
  bool modeless = false;
  HINSTANCE instance = nullptr;
  std::vector<SheetPage> pages;
  // Index into pages, or -1 when no page is active: before the first activation, and while
  // RemovePage replaces the page it has just taken out.
  int current = -1;
  int start = 0;
  // PSWIZB_ bits that ShowButtons reads; they matter only for a wizard. PSM_SETWIZBUTTONS replaces
  // the whole set rather than merging into it.
  DWORD buttons = PSWIZB_BACK | PSWIZB_NEXT;
  bool finishText = false;  // PSM_SETFINISHTEXT: only Finish (and Cancel) remain
  // Set once by End. From then on Press ignores buttons, and the current page window reads as
  // null, which is how the owner of a modeless sheet learns that it may destroy it.
  bool ended = false;
  INT_PTR result = -1;
  // Left and top are a page's origin in the sheet and, doubled, the margins added around it.
  // PropertySheetW widens them for a tabbed sheet so that the pages sit below the tab row.
  RECT pageArea{7, 7, 7, 7};
  SIZE pageSize{0, 0};  // every page's size: that of the largest page's template
};

// A registered message cannot clash with the WM_USER-based PSM_ numbers or with a dialog's own
// messages. The static makes the registration happen once.
UINT PressMessage() {
  static UINT m = RegisterWindowMessageW(u"KqPropertySheetPress");
  return m;
}

std::shared_ptr<SheetData> DataFor(HWND sheet) { return DataOf<SheetData>(sheet); }

// Gives the numeric resource id of a page's template, or 0 when it has none: a null page, an
// in-memory template or a template named by a string.
int TemplateIdOf(HPROPSHEETPAGE p) {
  if (!p) return 0;
  const PROPSHEETPAGEW* pg = p->page();
  if (pg->dwFlags & PSP_DLGINDIRECT) return 0;
  return IS_INTRESOURCE(pg->pszTemplate) ? static_cast<int>(reinterpret_cast<std::uintptr_t>(pg->pszTemplate)) : 0;
}

// Sends synchronously and returns the page's answer. A missing page yields 0, which callers read
// as no objection, so the flow carries on without it.
LRESULT Notify(HWND sheet, HWND page, UINT code, LPARAM lParam = 0) {
  if (!page) return 0;
  PSHNOTIFY n{};
  n.hdr.hwndFrom = sheet;
  n.hdr.idFrom = 0;
  n.hdr.code = code;
  n.lParam = lParam;
  return SendMessageW(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n));
}

HWND Button(HWND sheet, int id) { return GetDlgItem(sheet, id); }

// Calls ShowWindow only on a real change, which spares needless messages and repainting. SW_SHOWNA
// keeps the activation where it is.
void SetShown(HWND w, bool shown) {
  if (w && (IsWindowVisible(w) != 0) != shown) ShowWindow(w, shown ? SW_SHOWNA : SW_HIDE);
}

// Shows the wizard's buttons as the flags say.
void ShowButtons(HWND sheet, const SheetData& d) {
  if (!d.wizard) return;
  HWND back = Button(sheet, IDC_PS_BACK), next = Button(sheet, IDC_PS_NEXT), finish = Button(sheet, IDC_PS_FINISH);
  if (d.finishText) {
    SetShown(back, false);
    SetShown(next, false);
    SetShown(finish, true);
    EnableWindow(finish, TRUE);
    return;
  }
  // PSWIZB_DISABLEDFINISH also puts Finish in Next's place, but greyed: with PSWIZB_BACK |
  // PSWIZB_DISABLEDFINISH, Back is enabled, Next is hidden and Finish is shown disabled.
  bool finishShown = (d.buttons & (PSWIZB_FINISH | PSWIZB_DISABLEDFINISH)) != 0;
  SetShown(back, true);
  EnableWindow(back, (d.buttons & PSWIZB_BACK) ? TRUE : FALSE);
  if (finishShown) {
    SetShown(next, false);
    SetShown(finish, true);
    EnableWindow(finish, (d.buttons & PSWIZB_FINISH) ? TRUE : FALSE);
  } else {
    // With PSH_WIZARDHASFINISH, Finish stands beside Next; its enabled state is left as it was.
    SetShown(finish, (d.flags & PSH_WIZARDHASFINISH) != 0);
    SetShown(next, true);
    EnableWindow(next, (d.buttons & PSWIZB_NEXT) ? TRUE : FALSE);
  }
}

// The buttons as the flags say, and the default button's look with them (Finish in Next's place).
void ApplyButtons(HWND sheet, const SheetData& d) {
  ShowButtons(sheet, d);
  if (HWND focus = GetFocus(); focus && IsChild(sheet, focus)) FocusMoved(focus);
}

// Finds the first page whose template id equals id, or returns -1. Notification answers that name
// a page to go to are resolved here.
int IndexOfId(const SheetData& d, LRESULT id) {
  for (std::size_t i = 0; i < d.pages.size(); ++i)
    if (TemplateIdOf(d.pages[i].psp) == static_cast<int>(id)) return static_cast<int>(i);
  return -1;
}

// Checks the range because current may be -1; the result is also null for a page without a window
// yet.
HWND CurrentWindow(const SheetData& d) {
  return d.current >= 0 && d.current < static_cast<int>(d.pages.size())
             ? d.pages[static_cast<std::size_t>(d.current)].window
             : nullptr;
}

// Creates the page's window on first use and does nothing when it exists. On failure the window
// stays null, so a later activation tries again. The caller must pass a valid index.
bool MakePage(HWND sheet, SheetData& d, int index) {
  SheetPage& p = d.pages[static_cast<std::size_t>(index)];
  if (p.window) return true;
  PROPSHEETPAGEW* pg = p.psp->page();
  // The page's callback can refuse creation by returning 0. It is asked before the template is
  // looked up, so it may still adjust the record that the next lines read.
  if ((pg->dwFlags & PSP_USECALLBACK) && pg->pfnCallback && !pg->pfnCallback(nullptr, PSPCB_CREATE, pg)) return false;
  const void* t = (pg->dwFlags & PSP_DLGINDIRECT) ? static_cast<const void*>(pg->pResource)
                                                  : FindDialogTemplate(pg->hInstance, pg->pszTemplate);
  if (!t) return false;
  // The page procedure gets a pointer into the sheet's own copy of the record, so that copy has to
  // outlive the window; RemovePage keeps to this order.
  HWND w = CreateDialogFromTemplate(pg->hInstance, t, sheet, pg->pfnDlgProc, reinterpret_cast<LPARAM>(pg),
                                    TemplateIdOf(p.psp), true);
  if (!w) return false;
  {
    // The lock covers just the store, since creating the window has already sent messages to the
    // page procedure and other code reads this field under the same mutex.
    Lock lock(Mutex());
    p.window = w;
  }
  // Every page takes the size of the largest (a page added later that is larger still keeps its
  // own and the sheet grows to it).
  RECT r;
  GetClientRect(w, &r);
  r.right = std::max<LONG>(r.right, d.pageSize.cx);
  r.bottom = std::max<LONG>(r.bottom, d.pageSize.cy);
  SetWindowPos(w, nullptr, d.pageArea.left, d.pageArea.top, r.right, r.bottom, SWP_NOZORDER | SWP_NOACTIVATE);
  // The sheet grows to hold its largest page and the row of buttons under it.
  RECT s;
  GetClientRect(sheet, &s);
  // The sheet only ever grows here. With margins of 7 and a page of 300 by 200, it needs at least
  // 314 by 244: twice the margin plus the page, and 30 more below for the buttons.
  int width = std::max<int>(s.right, d.pageArea.left * 2 + r.right);
  int height = std::max<int>(s.bottom, d.pageArea.top * 2 + r.bottom + 30);
  if (width != s.right || height != s.bottom) {
    SetWindowPos(sheet, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Places the buttons from right to left, 80 apart and 75 wide, skipping ids this sheet did not
    // create. At width 400 the first one found starts at x = 313 and the next at 233. A hidden
    // button still takes up its slot.
    int x = width - 7;
    for (int id : {IDHELP, IDC_PS_APPLYNOW, IDCANCEL, IDOK, IDC_PS_FINISH, IDC_PS_NEXT, IDC_PS_BACK}) {
      HWND b = GetDlgItem(sheet, id);
      if (!b) continue;
      x -= 80;
      SetWindowPos(b, nullptr, x, height - 30, 75, 23, SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }
  return true;
}

// Makes the page at index current (after the caller let the old one go); a page whose
// PSN_SETACTIVE answers -1 is skipped in the direction of travel, one that answers an id sends
// the sheet to that page.
void SetCurrent(SheetData& d, int index) {
  Lock lock(Mutex());
  d.current = index;
}

bool ActivatePage(HWND sheet, SheetData& d, int index, int direction) {
  // Remembered because the loop overwrites current with each page it tries.
  const int original = d.current;
  // Skipped pages leave the sheet where it was when no page takes it.
  auto fail = [&] {
    if (original >= 0 && original != d.current && original < static_cast<int>(d.pages.size())) {
      if (HWND now = CurrentWindow(d)) ShowWindow(now, SW_HIDE);
      SetCurrent(d, original);
      ShowWindow(d.pages[static_cast<std::size_t>(original)].window, SW_SHOWNA);
    }
    return false;
  };
  // Pages can send the sheet to each other in a circle, so the attempts are bounded: 3 pages allow
  // 8 passes before giving up.
  for (std::size_t guard = 0; guard <= d.pages.size() * 2 + 1; ++guard) {
    // Skipping past either end lands here: if the last of 3 pages answers -1 while moving forward,
    // index becomes 3 and the original page comes back.
    if (index < 0 || index >= static_cast<int>(d.pages.size())) return fail();
    if (!MakePage(sheet, d, index)) return fail();
    HWND old = d.current >= 0 && d.current < static_cast<int>(d.pages.size())
                   ? d.pages[static_cast<std::size_t>(d.current)].window
                   : nullptr;
    HWND page = d.pages[static_cast<std::size_t>(index)].window;
    if (old && old != page) ShowWindow(old, SW_HIDE);
    // The page is made current and visible before PSN_SETACTIVE, so a handler that asks for the
    // current page or sets the wizard buttons already acts on the new one.
    SetCurrent(d, index);
    ShowWindow(page, SW_SHOWNA);
    LRESULT r = Notify(sheet, page, PSN_SETACTIVE);
    if (r == 0) {
      // The record is fetched afresh after the notification, because its handler may have changed
      // the page list.
      const PROPSHEETPAGEW* pg = d.pages[static_cast<std::size_t>(index)].psp->page();
      if (d.wizard && (pg->dwFlags & PSP_USETITLE) && pg->pszTitle && !IS_INTRESOURCE(pg->pszTitle))
        SetWindowTextW(sheet, pg->pszTitle);
      if (HWND first = GetNextDlgTabItem(page, nullptr, FALSE)) SetFocus(first);
      return true;
    }
    // An answer of -1 steps one page on in the direction of travel; another nonzero answer is a
    // template id, looked up wherever it stands in the list.
    int next = r == -1 ? index + (direction < 0 ? -1 : 1) : IndexOfId(d, r);
    if (next < 0 && r != -1) return true;  // an unknown id keeps the page
    index = next;
  }
  return fail();
}

// The title a page's tab shows: its own (PSP_USETITLE), else its template's caption.
std::u16string PageTitle(HPROPSHEETPAGE p) {
  const PROPSHEETPAGEW* pg = p->page();
  if ((pg->dwFlags & PSP_USETITLE) && pg->pszTitle) {
    if (!IS_INTRESOURCE(pg->pszTitle)) return Wide(pg->pszTitle);
    WCHAR buf[256] = {};
    LoadStringW(pg->hInstance, static_cast<UINT>(reinterpret_cast<std::uintptr_t>(pg->pszTitle)), buf, 256);
    return buf;
  }
  const void* t = (pg->dwFlags & PSP_DLGINDIRECT) ? static_cast<const void*>(pg->pResource)
                                                  : FindDialogTemplate(pg->hInstance, pg->pszTemplate);
  return t ? TemplateCaption(t) : std::u16string();
}

// A property sheet's tabs: one per page with its title, over the pages' area, the current
// page's chosen.
void SyncTabs(HWND sheet, const SheetData& d, bool rebuild) {
  HWND tab = GetDlgItem(sheet, IDC_PS_TABCONTROL);
  if (!tab || d.wizard) return;
  if (rebuild) {
    SendMessageW(tab, TCM_DELETEALLITEMS, 0, 0);
    for (std::size_t i = 0; i < d.pages.size(); ++i) {
      std::u16string title = PageTitle(d.pages[i].psp);
      TCITEMW item{TCIF_TEXT, 0, 0, title.data(), 0, -1, 0};
      SendMessageW(tab, TCM_INSERTITEMW, i, reinterpret_cast<LPARAM>(&item));
    }
  }
  RECT s;
  GetClientRect(sheet, &s);
  // Fits the tab control between a margin of 7 and the button row: in a sheet 194 high it covers
  // 150, from 7 to 157, and the buttons begin at 164. The max stops a small sheet from giving
  // negative sizes.
  SetWindowPos(tab, nullptr, 7, 7, std::max<int>(s.right - 14, 0), std::max<int>(s.bottom - 44, 0),
               SWP_NOZORDER | SWP_NOACTIVATE);
  if (d.current >= 0) SendMessageW(tab, TCM_SETCURSEL, static_cast<WPARAM>(d.current), 0);
}

// Activates a page without asking the current one, so the callers are those that have already sent
// PSN_KILLACTIVE or have no active page. The tabs are synced on failure too, since the selection
// may have run ahead of the page.
bool Activate(HWND sheet, SheetData& d, int index, int direction) {
  bool done = ActivatePage(sheet, d, index, direction);
  SyncTabs(sheet, d, false);
  return done;
}

// Moves from the current page: PSN_KILLACTIVE may keep it.
bool ChangeTo(HWND sheet, SheetData& d, int index, int direction) {
  // Rejects the -1 of a failed lookup as well as a step past the ends, so callers may pass a
  // computed index unchecked. Moving to the current page succeeds without any notification.
  if (index < 0 || index >= static_cast<int>(d.pages.size())) return false;
  if (index == d.current) return true;
  HWND cur = d.current >= 0 ? d.pages[static_cast<std::size_t>(d.current)].window : nullptr;
  if (cur && Notify(sheet, cur, PSN_KILLACTIVE)) return false;
  return Activate(sheet, d, index, direction);
}

// Finishes the sheet without destroying it: the window must survive until the result has been
// read. The outcome goes into both the sheet's data and the dialog's own record.
void End(HWND sheet, SheetData& d, INT_PTR result) {
  {
    Lock lock(Mutex());
    d.ended = true;
    d.result = result;
    if (DialogData* dd = DialogLocked(sheet)) {
      dd->ended = true;
      dd->result = result;
    }
  }
  ShowWindow(sheet, SW_HIDE);
  // The empty message gives a waiting message loop something to retrieve, so it runs again after
  // the flags have changed.
  PostMessageW(sheet, WM_NULL, 0, 0);
}

// Asks the current page to validate, then has each created page save, and returns true only if
// none refuses. A refusal stops the loop, but pages before it have already applied their changes.
// Pages never opened have no window and are passed over.
bool ApplyAll(HWND sheet, SheetData& d, bool ok) {
  HWND cur = CurrentWindow(d);
  if (cur && Notify(sheet, cur, PSN_KILLACTIVE)) return false;
  for (std::size_t i = 0; i < d.pages.size(); ++i) {
    HWND p = d.pages[i].window;
    if (!p) continue;
    // The lParam tells a page whether the sheet is closing: TRUE for OK or Finish, FALSE for
    // Apply.
    LRESULT r = Notify(sheet, p, PSN_APPLY, ok ? TRUE : FALSE);
    if (r == PSNRET_INVALID_NOCHANGEPAGE) return false;
    if (r == PSNRET_INVALID) {
      // PSNRET_INVALID brings the objecting page to the front, while PSNRET_INVALID_NOCHANGEPAGE
      // above leaves the view alone.
      Activate(sheet, d, static_cast<int>(i), 1);
      return false;
    }
  }
  // All changes are now saved, so Apply is greyed until a page sends PSM_CHANGED.
  if (HWND apply = Button(sheet, IDC_PS_APPLYNOW)) EnableWindow(apply, FALSE);
  return true;
}

// Carries out a PSBTN_ action for both real clicks and posted presses. The current page is asked
// first and can hold the action back; End gets 1 for OK or Finish and 0 for Cancel.
void Press(HWND sheet, SheetData& d, int button) {
  // A press may still be waiting in the queue when the sheet ends, and must not end it a second
  // time.
  if (d.ended) return;
  HWND cur = CurrentWindow(d);
  switch (button) {
    case PSBTN_NEXT: {
      LRESULT r = Notify(sheet, cur, PSN_WIZNEXT);
      if (r == -1) return;
      // An answer of 0 means the neighbouring page, another value a template id. On the last of 3
      // pages, target becomes 3, which ChangeTo turns down, so the wizard stays put.
      int target = r == 0 ? d.current + 1 : IndexOfId(d, r);
      if (target >= 0) ChangeTo(sheet, d, target, 1);
      return;
    }
    case PSBTN_BACK: {
      LRESULT r = Notify(sheet, cur, PSN_WIZBACK);
      if (r == -1) return;
      int target = r == 0 ? d.current - 1 : IndexOfId(d, r);
      if (target >= 0) ChangeTo(sheet, d, target, -1);
      return;
    }
    case PSBTN_FINISH:
      if (d.wizard) {
        if (Notify(sheet, cur, PSN_WIZFINISH)) return;
        End(sheet, d, 1);
      } else if (ApplyAll(sheet, d, true)) {
        End(sheet, d, 1);
      }
      return;
    case PSBTN_OK:
      if (ApplyAll(sheet, d, true)) End(sheet, d, 1);
      return;
    case PSBTN_APPLYNOW: ApplyAll(sheet, d, false); return;
    case PSBTN_CANCEL: {
      if (Notify(sheet, cur, PSN_QUERYCANCEL)) return;
      // Once the current page agrees to cancel, every created page is told to drop its changes;
      // their answers are not used.
      for (auto& p : d.pages)
        if (p.window) Notify(sheet, p.window, PSN_RESET);
      End(sheet, d, 0);
      return;
    }
    case PSBTN_HELP: Notify(sheet, cur, PSN_HELP); return;
    default: return;
  }
}

int ButtonFor(int id) {
  switch (id) {
    case IDC_PS_BACK: return PSBTN_BACK;
    case IDC_PS_NEXT: return PSBTN_NEXT;
    case IDC_PS_FINISH: return PSBTN_FINISH;
    case IDOK: return PSBTN_OK;
    case IDCANCEL: return PSBTN_CANCEL;
    case IDC_PS_APPLYNOW: return PSBTN_APPLYNOW;
    case IDHELP: return PSBTN_HELP;
    default: return -1;
  }
}

// Takes a page out, destroys it and keeps current on the same page as before, or picks a neighbour
// if the current page went. The page being removed is not asked through PSN_KILLACTIVE. An index
// out of range is ignored.
void RemovePage(HWND sheet, SheetData& d, int index) {
  if (index < 0 || index >= static_cast<int>(d.pages.size())) return;
  // Copied out before the erase, which makes references into the vector invalid.
  SheetPage p = d.pages[static_cast<std::size_t>(index)];
  {
    Lock lock(Mutex());
    d.pages.erase(d.pages.begin() + index);
  }
  // The window goes before its record, because the page procedure may still use the record while
  // handling its destruction. Both happen outside the lock, as they call into page code.
  if (p.window) DestroyWindow(p.window);
  DestroyPropertySheetPage(p.psp);
  if (d.current == index) {
    SetCurrent(d, -1);
    // The page that moved into the gap takes over, or the new last one: removing page 2 of 0 to 2
    // activates min(2, 1) = 1.
    if (!d.pages.empty()) Activate(sheet, d, std::min(index, static_cast<int>(d.pages.size()) - 1), 1);
  } else if (d.current > index) {
    // Later pages moved down by one: with page 2 current, removing page 0 makes it page 1.
    SetCurrent(d, d.current - 1);
  }
}
int IndexOfPage(const SheetData& d, HPROPSHEETPAGE p) {
  for (std::size_t i = 0; i < d.pages.size(); ++i)
    if (d.pages[i].psp == p) return static_cast<int>(i);
  return -1;
}

// The page flow: the first page, moves to a page, changes to apply, and the sheet's result.
LRESULT FlowMessage(HWND sheet, SheetData* d, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      ApplyButtons(sheet, *d);
      // If neither the start page nor one it leads to can be activated, the sheet tries again from
      // page 0.
      if (!Activate(sheet, *d, d->start, 1) && d->start != 0) Activate(sheet, *d, 0, 1);
      return TRUE;
    }
    case PSM_SETCURSEL: {
      // A page handle in lParam takes precedence over the index in wParam.
      int i = lParam ? IndexOfPage(*d, reinterpret_cast<HPROPSHEETPAGE>(lParam)) : static_cast<int>(wParam);
      int dir = i < d->current ? -1 : 1;
      return ChangeTo(sheet, *d, i, dir) ? TRUE : FALSE;
    }
    case PSM_SETCURSELID: {
      int i = IndexOfId(*d, lParam);
      return ChangeTo(sheet, *d, i, i < d->current ? -1 : 1) ? TRUE : FALSE;
    }
    // Null after the end is the signal a modeless sheet's message loop watches for before it
    // destroys the window.
    case PSM_GETCURRENTPAGEHWND: return d->ended ? 0 : reinterpret_cast<LRESULT>(CurrentWindow(*d));
    case PSM_GETRESULT: return d->ended ? d->result : -1;
    case PSM_CHANGED:
      // Apply has a single state for the whole sheet; which page sent the message is not recorded.
      if (HWND apply = Button(sheet, IDC_PS_APPLYNOW)) EnableWindow(apply, TRUE);
      return 0;
    case PSM_UNCHANGED:
      if (HWND apply = Button(sheet, IDC_PS_APPLYNOW)) EnableWindow(apply, FALSE);
      return 0;
    case PSM_APPLY: return ApplyAll(sheet, *d, false) ? TRUE : FALSE;
    case PSM_RESTARTWINDOWS: d->result = ID_PSRESTARTWINDOWS; return 0;
    case PSM_REBOOTSYSTEM: d->result = ID_PSREBOOTSYSTEM; return 0;
    case PSM_QUERYSIBLINGS:
      // Asks the created pages in order and stops at the first nonzero answer, so later pages may
      // not hear the query.
      for (auto& p : d->pages)
        if (p.window)
          if (LRESULT r = SendMessageW(p.window, PSM_QUERYSIBLINGS, wParam, lParam)) return r;
      return 0;
    default: return DefDlgProcW(sheet, message, wParam, lParam);
  }
}

// The pages: added, inserted, removed, and found by index, window, handle or template id.
LRESULT PagesMessage(HWND sheet, SheetData* d, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case PSM_HWNDTOINDEX:
      for (std::size_t i = 0; i < d->pages.size(); ++i)
        if (d->pages[i].window == reinterpret_cast<HWND>(wParam)) return static_cast<LRESULT>(i);
      return -1;
    case PSM_INDEXTOHWND: return wParam < d->pages.size() ? reinterpret_cast<LRESULT>(d->pages[wParam].window) : 0;
    case PSM_PAGETOINDEX: return IndexOfPage(*d, reinterpret_cast<HPROPSHEETPAGE>(lParam));
    case PSM_INDEXTOPAGE: return wParam < d->pages.size() ? reinterpret_cast<LRESULT>(d->pages[wParam].psp) : 0;
    case PSM_IDTOINDEX: return IndexOfId(*d, lParam);
    case PSM_INDEXTOID: return wParam < d->pages.size() ? TemplateIdOf(d->pages[wParam].psp) : 0;
    case PSM_ADDPAGE:
    case PSM_INSERTPAGE: {
      auto p = reinterpret_cast<HPROPSHEETPAGE>(lParam);
      if (!p) return FALSE;
      std::size_t at = d->pages.size();
      // For an insertion, wParam is either a small number, the index itself, or a page handle to
      // insert after. Too large an index is cut down to the end, and a handle not in the sheet
      // puts the page at the front.
      if (message == PSM_INSERTPAGE) {
        if (IS_INTRESOURCE(reinterpret_cast<void*>(wParam))) {
          at = std::min<std::size_t>(wParam, d->pages.size());
        } else {
          int after = IndexOfPage(*d, reinterpret_cast<HPROPSHEETPAGE>(wParam));
          at = after < 0 ? 0 : static_cast<std::size_t>(after) + 1;
        }
      }
      Lock lock(Mutex());
      d->pages.insert(d->pages.begin() + static_cast<std::ptrdiff_t>(at), SheetPage{p, nullptr});
      // Keeps current on the same page: with page 1 current, inserting at 1 moves it to 2, while
      // inserting at 2 leaves it alone.
      if (d->current >= static_cast<int>(at)) ++d->current;
      return TRUE;
    }
    case PSM_REMOVEPAGE:
      RemovePage(sheet, *d,
                 lParam ? IndexOfPage(*d, reinterpret_cast<HPROPSHEETPAGE>(lParam)) : static_cast<int>(wParam));
      return 0;
    default: return DefDlgProcW(sheet, message, wParam, lParam);
  }
}

// The buttons and texts: presses, the wizard's buttons, the default button, titles.
LRESULT ButtonsMessage(HWND sheet, SheetData* d, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND: {
      int b = ButtonFor(LOWORD(static_cast<DWORD>(wParam)));
      // ButtonFor gives -1 for controls that are not the sheet's buttons. The test is >= 0 because
      // PSBTN_BACK is itself 0.
      if (b >= 0 && HIWORD(static_cast<DWORD>(wParam)) == BN_CLICKED) {
        HWND w = reinterpret_cast<HWND>(lParam);
        // A command can arrive for a disabled or hidden button without a mouse click, for instance
        // from the keyboard, so the state is checked here again.
        if (w && (!IsWindowEnabled(w) || !IsWindowVisible(w))) return 0;
        // Without a control handle only Cancel is accepted, which is the form Escape or the close
        // command takes when no button stands behind it.
        if (!w && b != PSBTN_CANCEL) return 0;
        Press(sheet, *d, b);
      }
      return 0;
    }
    case DM_GETDEFID: {
      int id = IDOK;
      // The default button follows what is on show: in a wizard, Finish once it is visible,
      // otherwise Next; in a property sheet it is OK.
      if (d->wizard) id = IsWindowVisible(Button(sheet, IDC_PS_FINISH)) ? IDC_PS_FINISH : IDC_PS_NEXT;
      return MAKELONG(static_cast<WORD>(id), DC_HASDEFID);
    }
    case PSM_SETWIZBUTTONS:
      d->buttons = static_cast<DWORD>(lParam);
      // Choosing buttons anew lifts the state set by PSM_SETFINISHTEXT, in which Back and Next
      // stay hidden.
      d->finishText = false;
      ApplyButtons(sheet, *d);
      return 0;
    // Posted, not run here, so a page may send this from inside its own notification and the press
    // comes after that handler has returned.
    case PSM_PRESSBUTTON: PostMessageW(sheet, PressMessage(), wParam, 0); return 0;
    case PSM_CANCELTOCLOSE:
      SetWindowTextW(Button(sheet, IDOK), u"Close");
      EnableWindow(Button(sheet, IDCANCEL), FALSE);
      return 0;
    case PSM_SETTITLEW: {
      std::u16string title;
      if (IS_INTRESOURCE(reinterpret_cast<void*>(lParam))) {
        WCHAR buf[256];
        LoadStringW(d->instance, static_cast<UINT>(lParam), buf, 256);
        title = buf;
      } else {
        title = Wide(reinterpret_cast<LPCWSTR>(lParam));
      }
      if (wParam & PSH_PROPTITLE) title = u"Properties for " + title;
      SetWindowTextW(sheet, title.c_str());
      return 0;
    }
    case PSM_SETFINISHTEXTW:
      SetWindowTextW(Button(sheet, IDC_PS_FINISH), reinterpret_cast<LPCWSTR>(lParam));
      d->finishText = true;
      ApplyButtons(sheet, *d);
      return 0;
    case PSM_SETHEADERTITLEW:
    case PSM_SETHEADERSUBTITLEW: return 0;
    case PSM_GETTABCONTROL: return reinterpret_cast<LRESULT>(GetDlgItem(sheet, IDC_PS_TABCONTROL));
    case PSM_ISDIALOGMESSAGE: return IsDialogMessageW(sheet, reinterpret_cast<MSG*>(lParam));
    default: return DefDlgProcW(sheet, message, wParam, lParam);
  }
}

// The tabs of a property sheet: a tab chosen moves to its page, unless the page being left keeps
// the sheet (the tab then goes back).
LRESULT TabsNotify(HWND sheet, SheetData* d, const NMHDR* n) {
  if (!n || n->idFrom != static_cast<UINT_PTR>(IDC_PS_TABCONTROL)) return 0;
  if (n->code == TCN_SELCHANGE) {
    auto index = static_cast<int>(SendMessageW(n->hwndFrom, TCM_GETCURSEL, 0, 0));
    // When the current page refuses to go, ChangeTo returns before Activate, so the tab the user
    // clicked must be set back here. TCM_SETCURSEL sends no TCN_SELCHANGE, so this does not start
    // another change.
    if (!ChangeTo(sheet, *d, index, index < d->current ? -1 : 1)) SyncTabs(sheet, *d, false);
  }
  return 0;
}

}  // namespace

// Moves a property sheet to the next or previous page, wrapping round; it returns false for a
// wizard or a sheet without pages.
bool SheetStep(HWND sheet, bool forward) {
  auto d = DataFor(sheet);
  if (!d || d->wizard || d->pages.empty()) return false;
  int n = static_cast<int>(d->pages.size());
  // Adding n - 1 steps back without going negative: from page 0 of 3, (0 + 2) % 3 = 2. Having no
  // current page counts as page 0.
  int index = ((d->current < 0 ? 0 : d->current) + (forward ? 1 : n - 1)) % n;
  return ChangeTo(sheet, *d, index, forward ? 1 : -1);
}

namespace {

// Sends each message to the handler for its group, and everything else to the default dialog
// procedure. The local shared_ptr keeps the data alive even if a handler destroys the window.
LRESULT SheetProc(HWND sheet, UINT message, WPARAM wParam, LPARAM lParam) {
  auto d = DataFor(sheet);
  if (!d) return DefDlgProcW(sheet, message, wParam, lParam);
  if (message == PressMessage()) {
    Press(sheet, *d, static_cast<int>(wParam));
    return 0;
  }
  switch (message) {
    case WM_INITDIALOG:
    case PSM_SETCURSEL:
    case PSM_SETCURSELID:
    case PSM_GETCURRENTPAGEHWND:
    case PSM_GETRESULT:
    case PSM_CHANGED:
    case PSM_UNCHANGED:
    case PSM_APPLY:
    case PSM_RESTARTWINDOWS:
    case PSM_REBOOTSYSTEM:
    case PSM_QUERYSIBLINGS: return FlowMessage(sheet, d.get(), message, wParam, lParam);
    case PSM_HWNDTOINDEX:
    case PSM_INDEXTOHWND:
    case PSM_PAGETOINDEX:
    case PSM_INDEXTOPAGE:
    case PSM_IDTOINDEX:
    case PSM_INDEXTOID:
    case PSM_ADDPAGE:
    case PSM_INSERTPAGE:
    case PSM_REMOVEPAGE: {
      LRESULT r = PagesMessage(sheet, d.get(), message, wParam, lParam);
      // The tabs are rebuilt after the page list has changed, so their titles and indices match it
      // again.
      if (message == PSM_ADDPAGE || message == PSM_INSERTPAGE || message == PSM_REMOVEPAGE) SyncTabs(sheet, *d, true);
      return r;
    }
    case WM_COMMAND:
    case DM_GETDEFID:
    case PSM_SETWIZBUTTONS:
    case PSM_PRESSBUTTON:
    case PSM_CANCELTOCLOSE:
    case PSM_SETTITLEW:
    case PSM_SETFINISHTEXTW:
    case PSM_SETHEADERTITLEW:
    case PSM_SETHEADERSUBTITLEW:
    case PSM_GETTABCONTROL:
    case PSM_ISDIALOGMESSAGE: return ButtonsMessage(sheet, d.get(), message, wParam, lParam);
    case WM_NOTIFY: return TabsNotify(sheet, d.get(), reinterpret_cast<const NMHDR*>(lParam));
    case WM_NCDESTROY: {
      // The sheet owns its page records and releases them here, when the page windows, being its
      // children, are already gone. Clearing the list leaves no dangling handles for code that
      // still holds the data.
      for (auto& p : d->pages) DestroyPropertySheetPage(p.psp);
      d->pages.clear();
      return DefDlgProcW(sheet, message, wParam, lParam);
    }
    default: return DefDlgProcW(sheet, message, wParam, lParam);
  }
}

}  // namespace

bool IsSheet(HWND window) { return DataFor(window) != nullptr; }

HWND SheetCurrentPage(HWND sheet) {
  auto d = DataFor(sheet);
  if (!d) return nullptr;
  Lock lock(Mutex());
  return d->ended ? nullptr : CurrentWindow(*d);
}

int SheetCurrentIndex(HWND sheet) {
  auto d = DataFor(sheet);
  if (!d) return -1;
  Lock lock(Mutex());
  return d->current;
}

// Gives -1 while the sheet is running, so a result stored early does not show before End.
INT_PTR SheetResult(HWND sheet) {
  auto d = DataFor(sheet);
  if (!d) return -1;
  Lock lock(Mutex());
  return d->ended ? d->result : -1;
}

}  // namespace kq::ui::detail

using namespace kq::ui::detail;

// Makes a private copy of the caller's record, to be freed by DestroyPropertySheetPage, directly
// or through the sheet that takes it. A record too short to reach pfnCallback is rejected.
HPROPSHEETPAGE CreatePropertySheetPageW(LPCPROPSHEETPAGEW page) {
  if (!page || page->dwSize < offsetof(PROPSHEETPAGEW, pfnCallback)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto* p = new _PSP;
  // Fields beyond a shorter caller record read as zero, so callbacks and pointers it lacks are
  // null. A longer record is kept whole, with the caller's extra data behind the known fields. The
  // buffer must not be resized later, since page code receives pointers into it.
  p->copy.assign(std::max<std::size_t>(page->dwSize, sizeof(PROPSHEETPAGEW)), 0);
  std::memcpy(p->copy.data(), page, page->dwSize);
  PROPSHEETPAGEW* pg = p->page();
  // The callback and the reference count are paired with the release in DestroyPropertySheetPage,
  // and the callback is given the copy, not the caller's record.
  if ((pg->dwFlags & PSP_USECALLBACK) && pg->pfnCallback) pg->pfnCallback(nullptr, PSPCB_ADDREF, pg);
  if ((pg->dwFlags & PSP_USEREFPARENT) && pg->pcRefParent) ++*pg->pcRefParent;
  return p;
}

BOOL DestroyPropertySheetPage(HPROPSHEETPAGE page) {
  if (!page) return FALSE;
  PROPSHEETPAGEW* pg = page->page();
  // The callback runs while the record is still valid, before the delete.
  if ((pg->dwFlags & PSP_USECALLBACK) && pg->pfnCallback) pg->pfnCallback(nullptr, PSPCB_RELEASE, pg);
  if ((pg->dwFlags & PSP_USEREFPARENT) && pg->pcRefParent) --*pg->pcRefParent;
  delete page;
  return TRUE;
}

// Builds the sheet and either returns its window at once (modeless) or runs it until it ends and
// returns the result. It gives -1 for a bad header or when the window cannot be created or does
// not survive its start.
INT_PTR PropertySheetW(LPCPROPSHEETHEADERW header) {
  if (!header || header->dwSize < offsetof(PROPSHEETHEADERW, pfnCallback)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  auto d = std::make_shared<SheetData>();
  d->flags = header->dwFlags;
  d->wizard = (header->dwFlags & (PSH_WIZARD | PSH_WIZARD97)) != 0;
  d->modeless = (header->dwFlags & PSH_MODELESS) != 0;
  d->instance = header->hInstance;
  const BYTE* at = reinterpret_cast<const BYTE*>(header->ppsp);
  for (UINT i = 0; i < header->nPages; ++i) {
    HPROPSHEETPAGE p;
    if (header->dwFlags & PSH_PROPSHEETPAGE) {
      auto* pg = reinterpret_cast<const PROPSHEETPAGEW*>(at);
      p = CreatePropertySheetPageW(pg);
      at += pg->dwSize;  // the array steps by each record's own size
    } else {
      // Existing handles pass to the sheet here: they are destroyed with it, or below if its
      // window cannot be created.
      p = header->phpage[i];
    }
    if (p) d->pages.push_back(SheetPage{p, nullptr});
  }
  // The pages' size: the largest of their templates, as the sheet shows every page.
  for (const SheetPage& p : d->pages) {
    const PROPSHEETPAGEW* pg = p.psp->page();
    const void* t = (pg->dwFlags & PSP_DLGINDIRECT) ? static_cast<const void*>(pg->pResource)
                                                    : FindDialogTemplate(pg->hInstance, pg->pszTemplate);
    SIZE size{};
    if (t && DialogTemplateSize(t, size)) {
      d->pageSize.cx = std::max(d->pageSize.cx, size.cx);
      d->pageSize.cy = std::max(d->pageSize.cy, size.cy);
    }
  }
  if (header->dwFlags & PSH_USEPSTARTPAGE) {
    LPCWSTR s = header->pStartPage;
    for (std::size_t i = 0; i < d->pages.size(); ++i) {
      const PROPSHEETPAGEW* pg = d->pages[i].psp->page();
      // A numeric start page is compared with template ids, a string with page titles given as
      // text. The loop does not stop at a match, so the last matching page wins; with none, start
      // stays 0.
      if (IS_INTRESOURCE(s) ? static_cast<int>(reinterpret_cast<std::uintptr_t>(s)) == TemplateIdOf(d->pages[i].psp)
                            : (pg->pszTitle && !IS_INTRESOURCE(pg->pszTitle) && Wide(pg->pszTitle) == Wide(s)))
        d->start = static_cast<int>(i);
    }
  } else if (header->nStartPage < d->pages.size()) {
    d->start = static_cast<int>(header->nStartPage);
  }
  std::u16string caption;
  if (header->pszCaption) {
    if (IS_INTRESOURCE(header->pszCaption)) {
      WCHAR buf[256] = {};
      LoadStringW(header->hInstance, static_cast<UINT>(reinterpret_cast<std::uintptr_t>(header->pszCaption)), buf, 256);
      caption = buf;
    } else {
      caption = Wide(header->pszCaption);
    }
    if ((header->dwFlags & PSH_PROPTITLE) && !d->wizard) caption = u"Properties for " + caption;
  }
  HWND owner = header->hwndParent ? GetAncestor(header->hwndParent, GA_ROOT) : nullptr;
  // Created hidden and with a provisional size, which MakePage enlarges when the first page is
  // made.
  HWND sheet = CreateWindowExW(WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT, u"#32770", caption.c_str(),
                               WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_3DLOOK, 0, 0, 100, 60, owner,
                               nullptr, header->hInstance, nullptr);
  if (!sheet) {
    for (auto& p : d->pages) DestroyPropertySheetPage(p.psp);
    return -1;
  }
  {
    // From here on messages reach SheetProc, which needs the data to be attached. Both are set
    // under one lock, so neither is seen without the other.
    Lock lock(Mutex());
    Window* w = FindLocked(sheet);
    w->proc = SheetProc;
    w->control = d;
    DialogLocked(sheet)->module = header->hInstance;
  }
  HFONT font = DefaultGuiFont();
  SendMessageW(sheet, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  auto button = [&](int id, const char16_t* text, DWORD style) {
    HWND b = CreateWindowExW(0, u"Button", text, WS_CHILD | WS_TABSTOP | style, 0, 0, 75, 23, sheet,
                             reinterpret_cast<HMENU>(static_cast<std::intptr_t>(id)), header->hInstance, nullptr);
    SendMessageW(b, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  };
  if (d->wizard) {
    button(IDC_PS_BACK, SystemTextOf(SystemText::Back), WS_VISIBLE);
    button(IDC_PS_NEXT, SystemTextOf(SystemText::Next), WS_VISIBLE | BS_DEFPUSHBUTTON);
    button(IDC_PS_FINISH, SystemTextOf(SystemText::Finish), (header->dwFlags & PSH_WIZARDHASFINISH) ? WS_VISIBLE : 0);
    button(IDCANCEL, SystemTextOf(SystemText::Cancel), WS_VISIBLE);
  } else {
    HWND tab =
        CreateWindowExW(0, u"SysTabControl32", u"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 7, 7, 80, 20, sheet,
                        reinterpret_cast<HMENU>(static_cast<std::intptr_t>(IDC_PS_TABCONTROL)), nullptr, nullptr);
    // Set before the first page is created, as MakePage positions pages by it. The top of 32
    // leaves room for the tab row.
    d->pageArea = RECT{11, 32, 11, 32};
    SyncTabs(sheet, *d, true);
    (void)tab;
    button(IDOK, SystemTextOf(SystemText::Ok), WS_VISIBLE | BS_DEFPUSHBUTTON);
    button(IDCANCEL, SystemTextOf(SystemText::Cancel), WS_VISIBLE);
    button(IDC_PS_APPLYNOW, SystemTextOf(SystemText::Apply),
           (header->dwFlags & PSH_NOAPPLYNOW) ? 0 : (WS_VISIBLE | WS_DISABLED));
  }
  if (header->dwFlags & PSH_HASHELP) button(IDHELP, SystemTextOf(SystemText::Help), WS_VISIBLE);
  if (header->dwFlags & PSH_USEHICON)
    SendMessageW(sheet, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(header->hIcon));
  else if (header->dwFlags & PSH_USEICONID)
    SendMessageW(sheet, WM_SETICON, ICON_SMALL,
                 reinterpret_cast<LPARAM>(LoadIconW(header->hInstance, header->pszIcon)));
  // The owner's callback sees the sheet before it starts (it may subclass it here).
  if ((header->dwFlags & PSH_USECALLBACK) && header->pfnCallback) header->pfnCallback(sheet, PSCB_INITIALIZED, 0);
  // Sent once the buttons, tabs and data are in place, since the handler shows the first page and
  // sets the buttons' states.
  SendMessageW(sheet, WM_INITDIALOG, 0, 0);
  // A page or callback may have destroyed the sheet during its start; WM_NCDESTROY has then
  // released the pages.
  if (!IsWindow(sheet)) return -1;
  {
    RECT r;
    GetWindowRect(sheet, &r);
    int w = r.right - r.left, h = r.bottom - r.top;
    // Centred only now, because activating the first page may have enlarged the sheet. One 400
    // wide on a 1000 wide screen lands at x = 300.
    SetWindowPos(sheet, nullptr, (ScreenWidth() - w) / 2, (ScreenHeight() - h) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  if (!d->ended) ShowWindow(sheet, SW_SHOW);
  if (d->modeless) return reinterpret_cast<INT_PTR>(sheet);
  // Only an owner that was enabled is disabled and later enabled again; one already disabled, say
  // by another dialog, keeps its state.
  bool disabledOwner = owner && IsWindowEnabled(owner);
  if (disabledOwner) EnableWindow(owner, FALSE);
  INT_PTR result = RunModalLoop(sheet);
  // The owner is enabled while the sheet still exists, because a disabled window cannot take over
  // the activation when the sheet goes.
  if (disabledOwner && IsWindow(owner)) EnableWindow(owner, TRUE);
  // The owner takes over as the active window (with its focus back) when the dialog goes.
  if (disabledOwner && IsWindowVisible(owner) && !GetActiveWindow()) ActivateTop(owner, WA_ACTIVE);
  // The result is read before DestroyWindow. If the window has already gone, the data cannot be
  // found and the modal loop's own result stands.
  if (auto still = DataFor(sheet)) {
    Lock lock(Mutex());
    if (still->ended) result = still->result;
  }
  DestroyWindow(sheet);
  return result;
}
