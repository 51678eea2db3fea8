// The property sheet of a UI plug-in's session on the window system: the host's common page
// (a template built here) and the plug-in's pages, run modally; the pages' notifications become
// the common UI's callbacks.
#include <cstring>
#include <string>
#include <vector>

#include "platform/unidrv.h"
#include "sheet_state.h"

namespace kq::unidrv {

namespace {

// Controls of the common page: the item list, the two texts under it and the about line, as
// the plug-in expects them on the page that holds its items.
constexpr int kCommonItems = 1200;
constexpr int kCommonText1 = 1221;
constexpr int kCommonText2 = 1222;
constexpr int kCommonAbout = 8000;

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
  struct Item {
    int id;
    WORD cls;  // 0x82 static
    DWORD style;
    short x, y, cx, cy;
    const char16_t* text;
  };
  const Item items[] = {{kCommonItems, 0x82, WS_CHILD | WS_VISIBLE | SS_SUNKEN, 7, 7, 238, 160, u""},
                        {kCommonText1, 0x82, WS_CHILD | WS_VISIBLE, 7, 174, 238, 10, u"Printer driver"},
                        {kCommonText2, 0x82, WS_CHILD | WS_VISIBLE, 7, 186, 238, 10, u"Universal printer driver"},
                        {kCommonAbout, 0x80, WS_CHILD | WS_VISIBLE | WS_TABSTOP, 180, 200, 65, 14, u"About..."}};
  TemplateWriter t;
  t.Word(1);
  t.Word(0xFFFF);
  t.Dword(0);                                   // help id
  t.Dword(0);                                   // extended style
  t.Dword(WS_CHILD | WS_CAPTION | DS_SETFONT);  // style
  t.Word(static_cast<WORD>(std::size(items)));
  // Wide enough for the drivers' banners across its top (559 pixels at 96 dpi).
  t.Word(0), t.Word(0), t.Word(320), t.Word(218);  // x, y, cx, cy
  t.Word(0);                                       // no menu
  t.Word(0);                                       // default class
  t.Text(u"Paper/Quality");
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

INT_PTR CommonPageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    auto* psp = reinterpret_cast<PROPSHEETPAGEW*>(lParam);
    SetPropW(window, kPageProp, reinterpret_cast<HANDLE>(psp->lParam));
    return TRUE;
  }
  SheetPage* page = PageOf(window);
  if (!page) return FALSE;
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
