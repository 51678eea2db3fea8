// The property sheet of a UI plug-in's session on the window system: the host's common page
// (a template built here) and the plug-in's pages, run modally; the pages' notifications become
// the common UI's callbacks.
#include <cstring>
#include <string>
#include <vector>

#include "platform/unidrv.h"
#include "sheet_state.h"
#include "system_texts.h"

namespace kq::unidrv {

namespace {

// Controls of the common page: the driver's picture over its top, the two texts under it and
// the about button, as the plug-in expects them on the page that holds its items; below them a
// row for each of the driver's items that is not hidden (its name, and a list of its options).
constexpr int kCommonItems = 1200;
constexpr int kCommonText1 = 1221;
constexpr int kCommonText2 = 1222;
constexpr int kCommonAbout = 8000;
constexpr int kItemLabelBase = 1300;  // + the item's index
constexpr int kItemListBase = 1400;   // + the item's index
// The rows of the items, in dialog units: the first row's top, the rows' pitch, the label's
// width and the list's.
constexpr int kRowsTop = 150;
constexpr int kRowPitch = 18;
constexpr int kLabelWidth = 110;
constexpr int kListWidth = 150;

// A DLGTEMPLATEEX in memory: the header, then each item on a DWORD boundary.
class TemplateWriter {
 public:
  void Word(WORD w) { bytes_.push_back(static_cast<BYTE>(w)), bytes_.push_back(static_cast<BYTE>(w >> 8)); }
  void Dword(DWORD d) { Word(static_cast<WORD>(d)), Word(static_cast<WORD>(d >> 16)); }
  void Text(const std::u16string& s) {
    for (char16_t c : s) Word(c);
    Word(0);
  }
  void Align() {
    while (bytes_.size() % 4) bytes_.push_back(0);
  }
  std::vector<BYTE>& Bytes() { return bytes_; }

 private:
  std::vector<BYTE> bytes_;
};

std::vector<BYTE> CommonPageTemplate() {
  using kq::ui::detail::SystemText;
  using kq::ui::detail::SystemTextOf;
  struct Item {
    int id;
    WORD cls;  // 0x80 button, 0x82 static
    DWORD style;
    short x, y, cx, cy;
    const char16_t* text;
  };
  const Item items[] = {
      {kCommonItems, 0x82, WS_CHILD | WS_VISIBLE | SS_SUNKEN, 7, 7, 306, 58, u""},
      {kCommonText1, 0x82, WS_CHILD | WS_VISIBLE, 7, 70, 238, 10, u"Printer driver"},
      {kCommonText2, 0x82, WS_CHILD | WS_VISIBLE, 7, 82, 238, 10, u"Universal printer driver"},
      {kCommonAbout, 0x80, WS_CHILD | WS_VISIBLE | WS_TABSTOP, 238, 206, 75, 14, SystemTextOf(SystemText::About)}};
  TemplateWriter t;
  t.Word(1);
  t.Word(0xFFFF);
  t.Dword(0);                                   // help id
  t.Dword(0);                                   // extended style
  t.Dword(WS_CHILD | WS_CAPTION | DS_SETFONT);  // style
  t.Word(static_cast<WORD>(std::size(items)));
  // Wide enough for the drivers' banners across its top (559 pixels at 96 dpi).
  t.Word(0), t.Word(0), t.Word(320), t.Word(226);  // x, y, cx, cy
  t.Word(0);                                       // no menu
  t.Word(0);                                       // default class
  t.Text(SystemTextOf(SystemText::PaperQuality));
  t.Word(9), t.Word(400), t.Word(0);  // point size, weight, italic and charset
  t.Text(u"MS Shell Dlg");
  for (const Item& item : items) {
    t.Align();
    t.Dword(0);
    t.Dword(0);
    t.Dword(item.style);
    t.Word(static_cast<WORD>(item.x)), t.Word(static_cast<WORD>(item.y));
    t.Word(static_cast<WORD>(item.cx)), t.Word(static_cast<WORD>(item.cy));
    t.Dword(static_cast<DWORD>(item.id));
    t.Word(0xFFFF), t.Word(item.cls);
    t.Text(item.text);
    t.Word(0);  // no creation data
  }
  return std::move(t.Bytes());
}

constexpr char16_t kPageProp[] = u"KqSheetPage";

SheetPage* PageOf(HWND window) { return static_cast<SheetPage*>(GetPropW(window, kPageProp)); }

// A child control of the page at a place given in dialog units, in the page's font.
HWND AddControl(HWND page, const char16_t* cls, const char16_t* text, DWORD style, int id, RECT place) {
  MapDialogRect(page, &place);
  HWND control = CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, place.left, place.top,
                                 place.right - place.left, place.bottom - place.top, page,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
  if (control) SendMessageW(control, WM_SETFONT, SendMessageW(page, WM_GETFONT, 0, 0), FALSE);
  return control;
}

// The rows of the driver's items that the plug-in left shown and that offer a choice: the
// item's name and a drop-down list of its options with the selection.
void AddItemRows(HWND page, const PropertySheetSession::State& st) {
  int top = kRowsTop;
  for (std::size_t i = 0; i < st.items.size(); ++i) {
    const OPTITEM& item = st.items[i];
    if ((item.Flags & OPTIF_HIDE) || !item.pOptType || item.pOptType->Count == 0) continue;
    const int n = static_cast<int>(i);
    const DWORD disabled = (item.Flags & OPTIF_DISABLED) ? WS_DISABLED : 0;
    AddControl(page, u"STATIC", item.pName ? item.pName : u"", SS_LEFT | disabled, kItemLabelBase + n,
               RECT{7, top + 2, 7 + kLabelWidth, top + 12});
    HWND list = AddControl(page, u"COMBOBOX", u"", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP | disabled,
                           kItemListBase + n, RECT{10 + kLabelWidth, top, 10 + kLabelWidth + kListWidth, top + 80});
    if (!list) continue;
    for (WORD k = 0; k < item.pOptType->Count; ++k)
      SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.pOptType->pOptParam[k].pData));
    SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(item.Sel), 0);
    top += kRowPitch;
  }
}

// A pick in an item's list: the item takes it (the public DEVMODE follows), and the sheet may
// apply.
bool ItemPicked(HWND page, PropertySheetSession::State& st, WPARAM wParam, LPARAM lParam) {
  const int id = LOWORD(wParam);
  if (HIWORD(wParam) != CBN_SELCHANGE || id < kItemListBase || id >= kItemListBase + static_cast<int>(st.items.size()))
    return false;
  OPTITEM& item = st.items[static_cast<std::size_t>(id - kItemListBase)];
  const LRESULT picked = SendMessageW(reinterpret_cast<HWND>(lParam), CB_GETCURSEL, 0, 0);
  if (picked < 0 || !item.pOptType || picked >= item.pOptType->Count || picked == item.Sel) return true;
  item.Sel = static_cast<LONG>(picked);
  item.Flags |= OPTIF_CHANGED;
  FollowMediaType(st.publicDm, item.DMPubID, item.Sel);
  SendMessageW(GetParent(page), PSM_CHANGED, reinterpret_cast<WPARAM>(page), 0);
  return true;
}

INT_PTR CommonPageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    auto* psp = reinterpret_cast<PROPSHEETPAGEW*>(lParam);
    SetPropW(window, kPageProp, reinterpret_cast<HANDLE>(psp->lParam));
    if (auto* page = reinterpret_cast<SheetPage*>(psp->lParam)) AddItemRows(window, *page->state);
    return TRUE;
  }
  SheetPage* page = PageOf(window);
  if (!page) return FALSE;
  if (message == WM_COMMAND && ItemPicked(window, *page->state, wParam, lParam)) return TRUE;
  if (message == WM_NOTIFY) {
    const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
    switch (hdr->code) {
      case PSN_SETACTIVE:
        page->state->ItemEvent(CPSUICB_REASON_SETACTIVE, window);
        SetWindowLongPtrW(window, DWLP_MSGRESULT, 0);
        return TRUE;
      case PSN_KILLACTIVE:
        page->state->ItemEvent(CPSUICB_REASON_KILLACTIVE, window);
        SetWindowLongPtrW(window, DWLP_MSGRESULT, FALSE);
        return TRUE;
      case PSN_APPLY:
        page->state->ApplyItems(window);
        SetWindowLongPtrW(window, DWLP_MSGRESULT, PSNRET_NOERROR);
        return TRUE;
      default: break;
    }
  }
  if (message == WM_DESTROY) RemovePropW(window, kPageProp);
  return FALSE;
}

INT_PTR AddedPageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    auto* psp = reinterpret_cast<PROPSHEETPAGEW*>(lParam);
    auto* page = reinterpret_cast<SheetPage*>(psp->lParam);
    SetPropW(window, kPageProp, page);
    page->window = window;
    return page->dialog ? page->dialog->DlgProc(window, message, wParam, reinterpret_cast<LPARAM>(&page->info)) : TRUE;
  }
  SheetPage* page = PageOf(window);
  if (!page) return FALSE;
  if (message == WM_NOTIFY) {
    const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
    switch (hdr->code) {
      case PSN_SETACTIVE:
        page->state->PageEvent(page->ui, CPSUICB_REASON_SETACTIVE, window);
        SetWindowLongPtrW(window, DWLP_MSGRESULT, 0);
        return TRUE;
      case PSN_KILLACTIVE:
        page->state->PageEvent(page->ui, CPSUICB_REASON_KILLACTIVE, window);
        SetWindowLongPtrW(window, DWLP_MSGRESULT, FALSE);
        return TRUE;
      case PSN_APPLY:
        page->state->PageEvent(page->ui, CPSUICB_REASON_APPLYNOW, window);
        SetWindowLongPtrW(window, DWLP_MSGRESULT, PSNRET_NOERROR);
        return TRUE;
      default: break;
    }
  }
  const INT_PTR result =
      page->dialog && page->dialog->DlgProc ? page->dialog->DlgProc(window, message, wParam, lParam) : FALSE;
  if (message == WM_DESTROY) RemovePropW(window, kPageProp);
  return result;
}

}  // namespace

INT_PTR PropertySheetSession::Run(HWND owner) {
  State& st = *state_;
  if (!st.open) return -1;
  const std::vector<BYTE> common = CommonPageTemplate();
  st.sheetPages.clear();
  st.sheetPages.reserve(1 + st.pages.size() * 4);
  std::vector<PROPSHEETPAGEW> psp;

  st.sheetPages.push_back(SheetPage{&st, nullptr, nullptr, nullptr, {}});
  PROPSHEETPAGEW first{};
  first.dwSize = sizeof first;
  first.dwFlags = PSP_DLGINDIRECT;
  first.pResource = reinterpret_cast<LPCDLGTEMPLATEW>(common.data());
  first.pfnDlgProc = CommonPageProc;
  psp.push_back(first);
  for (const auto& ui : st.pages)
    for (WORD i = 0; i < ui->cDlgPage && ui->pDlgPage; ++i) {
      DLGPAGE* dialog = &ui->pDlgPage[i];
      SheetPage page{&st, ui.get(), dialog, nullptr, {}};
      page.info.cbSize = sizeof(PSPINFO);
      page.info.hComPropSheet = &st;
      page.info.pfnComPropSheet = st.comPropSheet;
      st.sheetPages.push_back(page);
      PROPSHEETPAGEW p{};
      p.dwSize = sizeof p;
      p.dwFlags = dialog->pTabName ? PSP_USETITLE : PSP_DEFAULT;
      p.hInstance = ui->hInstCaller;
      p.pszTemplate = MAKEINTRESOURCEW(dialog->DlgTemplateID);
      p.pszTitle = dialog->pTabName;
      p.pfnDlgProc = AddedPageProc;
      psp.push_back(p);
    }
  for (std::size_t i = 0; i < psp.size(); ++i) psp[i].lParam = reinterpret_cast<LPARAM>(&st.sheetPages[i]);

  // The start page: the first or the second standard page, or a page by its position.
  UINT start = 0;
  if (st.startPage == SSP_STDPAGE2)
    start = 1;
  else if (st.startPage >= 0 && st.startPage < static_cast<LPARAM>(psp.size()))
    start = static_cast<UINT>(st.startPage);
  if (start >= psp.size()) start = 0;

  PROPSHEETHEADERW header{};
  header.dwSize = sizeof header;
  header.dwFlags = PSH_PROPSHEETPAGE;
  header.hwndParent = owner;
  header.pszCaption = st.title.empty() ? u"Printing Preferences" : st.title.c_str();
  header.nPages = static_cast<UINT>(psp.size());
  header.nStartPage = start;
  header.ppsp = psp.data();
  const INT_PTR result = PropertySheetW(&header);
  st.sheetPages.clear();
  return result;
}

}  // namespace kq::unidrv
