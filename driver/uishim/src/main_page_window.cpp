// The Main Setting page on the window system: its window procedure, its callback in the common
// UI and the sheet's windows as the start-page switch and the common page's dressing use them.
// Everything runs on the sheet's UI thread.
#include <cstring>
#include <string>

#include "common_ui.h"
#include "driver/hover_hook.h"
#include "driver/window_controls.h"
#include "hosthelpers/hostenv.h"
#include "main_page.h"
#include "platform/kernel.h"

namespace kq::uishim {

using driver::OemPrivateDevmode;
using driver::WindowControls;

namespace {

// The page window owns its PageState through GWLP_USERDATA. The result is null before
// WM_INITDIALOG stores one, when that step found no usable part, and again after WM_DESTROY, so
// every caller has to allow for null.
PageState* StateOf(HWND page) {
  return page ? reinterpret_cast<PageState*>(GetWindowLongPtrW(page, GWLP_USERDATA)) : nullptr;
}

// The rectangles are cached once per page, so a control moved later would leave its group's hover
// area behind. They have to be in the same coordinates as the WM_MOUSEMOVE point they are tested
// against.
void ComputeHoverRects(HWND page, PageState& st) {
  for (int g = 0; g < kHoverGroups; ++g) {
    const std::vector<int>& ids = HoverGroupControls(g);
    st.hoverRects[g] = driver::ControlsRect(page, ids.data(), ids.size());
  }
}

void HoverHelp(HWND page, PageState& st, OemPrivateDevmode& part, POINT p) {
  int group = kNoHoverGroup;
  // Groups are tried in ascending order and the first hit wins, so where two rectangles overlap
  // the lower group number shows its help.
  for (int g = 0; g < kHoverGroups; ++g)
    if (!IsRectEmpty(&st.hoverRects[g]) && PtInRect(&st.hoverRects[g], p)) {
      group = g;
      break;
    }
  WindowControls c(page);
  // Id 0 stands for a point outside all groups as well as a group without help, and both keep the
  // last text on screen. Comparing with helpShown avoids setting the same text again on each mouse
  // move.
  const UINT id = group == kNoHoverGroup ? 0 : HoverHelpString(c, group);
  if (id == 0 || id == st.helpShown) return;
  const std::u16string text = LoadUiString(id, static_cast<LANGID>(part.uiLanguage));
  if (text.empty()) return;  // ids without a text leave the help as it is
  SetDlgItemTextW(page, page::kHelpText, text.c_str());
  // Recorded only after the text is set, so an id whose text came back empty is looked up again on
  // the next move.
  st.helpShown = id;
  st.hoverShown = group;
}

// GetKeyState sets the top bit of its signed result while a key is down, hence the test for a
// negative value. Either Ctrl key counts, but only the left Shift.
bool DeveloperKeys() { return GetKeyState(VK_CONTROL) < 0 && GetKeyState(VK_LSHIFT) < 0; }

}  // namespace

INT_PTR MainPageDlgProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      if (HWND sheet = GetParent(page)) {
        SetWindowLongPtrW(sheet, GWL_EXSTYLE,
                          GetWindowLongPtrW(sheet, GWL_EXSTYLE) & ~static_cast<LONG_PTR>(WS_EX_CONTEXTHELP));
        // A changed window style shows in the frame only after SWP_FRAMECHANGED; the other flags
        // keep position, size and order, so the zeros are ignored.
        SetWindowPos(sheet, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
      }
      const auto* info = reinterpret_cast<const PSPINFO*>(lParam);
      OEMUIPSPARAM* sheetParam = nullptr;
      if (info && info->pfnComPropSheet) {
        // The block carries the sheet's pointer itself, so its size is a pointer's.
        CPSUIDATABLOCK block{sizeof(void*), reinterpret_cast<BYTE*>(&sheetParam)};
        const LONG_PTR got = info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_QUERY_DATABLOCK,
                                                   reinterpret_cast<LPARAM>(&block), kSheetParamBlock);
        // Any other count means the pointer was not delivered whole, so it is dropped before the
        // cbSize test below would dereference it.
        if (got != sizeof(void*)) sheetParam = nullptr;
      }
      OemPrivateDevmode* part = sheetParam && sheetParam->cbSize == sizeof(OEMUIPSPARAM) ? PartOf(sheetParam) : nullptr;
      if (part) {
        // The page window owns this object until WM_DESTROY deletes it. It is stored before
        // InitMainPage runs, so a message raised while the controls are being filled already finds
        // its state. Without a part no state is made, and the command, scroll and mouse handlers
        // then return FALSE.
        auto* st = new PageState;
        st->sheet = sheetParam;
        SetWindowLongPtrW(page, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(st));
        ComputeHoverRects(page, *st);
        WindowControls c(page);
        InitMainPage(c, *st, *part);
      }
      driver::InstallHoverHook(page);
      return TRUE;
    }
    case WM_DESTROY:
      // The hook goes first, while the state still exists. Clearing the slot after the delete
      // makes any later message read null instead of a freed pointer.
      driver::RemoveHoverHook(page);
      delete StateOf(page);
      SetWindowLongPtrW(page, GWLP_USERDATA, 0);
      return FALSE;
    case WM_COMMAND: {
      PageState* st = StateOf(page);
      OemPrivateDevmode* part = st ? PartOf(st->sheet) : nullptr;
      if (!part) return FALSE;
      const int id = LOWORD(wParam);
      const UINT code = HIWORD(wParam);
      // The ink list counts only when its selection changes, the other controls only when clicked;
      // a focus or drop-down notification, for example, falls through as unhandled.
      const bool relevant = id == page::kInkList ? code == CBN_SELCHANGE : code == BN_CLICKED;
      if (!relevant) return FALSE;
      WindowControls c(page);
      // The keys are read at the moment the command is handled, and only for the default button.
      OnPageCommand(c, *st, *part, id, id == page::kDefault && DeveloperKeys());
      return TRUE;
    }
    case WM_HSCROLL: {
      PageState* st = StateOf(page);
      OemPrivateDevmode* part = st ? PartOf(st->sheet) : nullptr;
      // lParam holds the handle of the control that scrolled; it is zero for a window's own scroll
      // bar, which has no control id to pass on.
      if (!part || !lParam) return FALSE;
      WindowControls c(page);
      OnPageScroll(c, *st, *part, GetDlgCtrlID(reinterpret_cast<HWND>(lParam)));
      return TRUE;
    }
    case WM_MOUSEMOVE: {
      PageState* st = StateOf(page);
      OemPrivateDevmode* part = st ? PartOf(st->sheet) : nullptr;
      if (!part) return FALSE;
      HoverHelp(page, *st, *part, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      return TRUE;
    }
    default: return FALSE;
  }
}

LONG CPSUICallBackAddedPage(CPSUICBPARAM* cb) {
  if (!cb) return 0;
  OemPrivateDevmode* part = PartOf(reinterpret_cast<OEMUIPSPARAM*>(cb->UserData));
  if (!part) return 0;
  PageState* st = StateOf(cb->hDlg);
  switch (cb->Reason) {
    case CPSUICB_REASON_APPLYNOW:
      // A page that never got its state has no edits to save, so the apply is reported as done.
      if (!st) return CPSUICB_ACTION_ITEMS_APPLIED;
      {
        WindowControls c(cb->hDlg);
        return SaveMainPage(c, *st, *part);
      }
    case CPSUICB_REASON_KILLACTIVE:
      if (st) {
        WindowControls c(cb->hDlg);
        LeaveMainPage(c, *st, *part);
      }
      return 0;
    case CPSUICB_REASON_SETACTIVE: MainPageActivated(*part, cb->hDlg, SheetWindows()); return 0;
    default: return 0;
  }
}

void CustomizeCommonPage(HWND page) {
  if (!page) return;
  RECT places[2] = {};
  const int placeIds[2] = {1221, 1222};
  // Each control is measured on its own, because the layout below takes its position and height
  // from the first and compares both widths.
  for (int i = 0; i < 2; ++i) places[i] = driver::ControlsRect(page, &placeIds[i], 1);
  for (int id : {1200, 1221, 1222, 8000})
    if (HWND control = GetDlgItem(page, id)) ShowWindow(control, SW_HIDE);

  const HMODULE own = hosthelpers::OwnModule();
  HWND banner = CreateWindowExW(WS_EX_NOPARENTNOTIFY, u"STATIC", nullptr, WS_CHILD | WS_VISIBLE | SS_BITMAP, 0, 0, 559,
                                121, page, nullptr, own, nullptr);
  if (banner) {
    // Zero sizes without LR_DEFAULTSIZE load the bitmap in its own dimensions.
    if (HANDLE bitmap = LoadImageW(own, MAKEINTRESOURCEW(kBannerBitmap), IMAGE_BITMAP, 0, 0, 0))
      SendMessageW(banner, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap));
  }

  // The title, the version and the two lines of the legal notice, one below the other in the
  // places of the hidden texts, moved 6 left and 60 down.
  const LANGID lang = hosthelpers::ReadUiLanguage();
  std::u16string version = LoadUiString(kStrVersion, lang);
  {
    WCHAR path[MAX_PATH] = {};
    GetModuleFileNameW(own, path, MAX_PATH);
    // The version is packed one part per byte from the top, and the lowest byte is not shown:
    // 0x01020304 gives " 1.2.3".
    const std::uint32_t v = hosthelpers::GetFileVersionU32(path);
    const std::string numbers =
        " " + std::to_string(v >> 24) + "." + std::to_string((v >> 16) & 0xFF) + "." + std::to_string((v >> 8) & 0xFF);
    version += std::u16string(numbers.begin(), numbers.end());
  }
  const std::u16string lines[4] = {LoadUiString(kStrProductTitle, lang), version, LoadUiString(kStrLegal1, lang),
                                   LoadUiString(kStrLegal2, lang)};
  const HGDIOBJ font = GetStockObject(DEFAULT_GUI_FONT);
  RECT area = places[0];
  // With no first place to follow, this fallback is 16 high, so the four lines start at x 4 and y
  // 190, 206, 222 and 238.
  if (IsRectEmpty(&area)) area = RECT{10, 130, 400, 146};
  const int lineHeight = std::max<LONG>(16, area.bottom - area.top);
  const int width = std::max<LONG>(places[0].right - places[0].left, places[1].right - places[1].left);
  for (int i = 0; i < 4; ++i) {
    HWND text = CreateWindowExW(WS_EX_NOPARENTNOTIFY, u"STATIC", lines[i].c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT,
                                area.left - 6, area.top + 60 + i * lineHeight, width > 0 ? width : 390, lineHeight,
                                page, nullptr, own, nullptr);
    // A new static control draws in the system font until it is given another. The font is a stock
    // object and needs no deleting.
    if (text && font) SendMessageW(text, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  }
}

// A null page and a page the sheet does not know (index -1) both give 0, which callers cannot tell
// from the real first page.
int SheetPageIndex(HWND page) {
  if (!page) return 0;
  const LRESULT index = SendMessageW(GetParent(page), PSM_HWNDTOINDEX, reinterpret_cast<WPARAM>(page), 0);
  return index < 0 ? 0 : static_cast<int>(index);
}

// Posting returns before the switch happens, so the caller's current message finishes first.
// SendSheetSelect, which takes the sheet itself, returns only once the sheet has handled the
// request.
void PostSheetSelect(HWND page, int index) {
  if (page) PostMessageW(GetParent(page), PSM_SETCURSEL, static_cast<WPARAM>(index), 0);
}

void SendSheetSelect(HWND sheet, int index) {
  if (sheet) SendMessageW(sheet, PSM_SETCURSEL, static_cast<WPARAM>(index), 0);
}

void InvalidateSheetWindow(HWND page) {
  if (page) InvalidateRect(GetParent(page), nullptr, TRUE);
}

}  // namespace kq::uishim
