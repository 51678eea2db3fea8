// The advanced-settings dialog on the window system: dialog 101 run modally on the caller's
// thread over the rules of advanced.cpp.
#include <string>

#include "advanced.h"
#include "driver/window_controls.h"
#include "hosthelpers/hostenv.h"
#include "platform/host.h"

namespace kq::optpanel {

using driver::WindowControls;

namespace {

constexpr std::uint32_t kThisModel = 0x010;

// The dialog object: the state beside the controls for one run of dialog 101.
struct CAdvancedDlg {
  // Borrowed from the caller of RunAdvancedDialog and written only when OK is clicked.
  AdvancedExchangeRecord* record = nullptr;
  AdvancedState state;
  std::uint32_t setupMode = 0;
  RECT hoverRects[kAdvancedHoverGroups] = {};
  UINT helpShown = 0;
  LONG tickX0 = 0, tickX6 = 0;  // the template's places of the first and last tick label
};

std::u16string Text(UINT id) {
  std::u16string s;
  hosthelpers::LoadLangCString(id, s);
  return s;
}

// The colour list beside this library's file.
void ReadOwnColorList(AdvancedState& st) {
  // Zeroed so that a failed call reads as an empty path, which leaves the bare file name below.
  WCHAR path[MAX_PATH] = {};
  GetModuleFileNameW(hosthelpers::OwnModule(), path, MAX_PATH);
  std::u16string file = path;
  const std::size_t slash = file.rfind(u'\\');
  file = (slash == std::u16string::npos ? std::u16string() : file.substr(0, slash + 1)) + kColorListFile;
  // ReadColorList empties the vector first and fills it only on success, so listRead is false
  // exactly when a read failed, and the list is then empty.
  st.listRead = ReadColorList(kq::host::MapPath(file), st.colors) == 0;
}

LONG ControlX(HWND dialog, int id) {
  const RECT r = driver::ControlsRect(dialog, &id, 1);
  return r.left;
}

// The minimum-whiteness tick labels spread over the template's span for the range shown.
void PlaceTickLabels(HWND dialog, CAdvancedDlg& ctx, int low, int high) {
  for (int i = low; i <= high; ++i) {
    HWND label = GetDlgItem(dialog, 1015 + i);
    if (!label) continue;
    const int id = 1015 + i;
    const RECT r = driver::ControlsRect(dialog, &id, 1);
    // With ends 20 and 200, a range of 0 to 6 puts the labels 30 apart, while 1 to 3 gives 20, 110
    // and 200. The test on high and low keeps a single-value range from dividing by zero.
    const LONG x = high > low ? ctx.tickX0 + (ctx.tickX6 - ctx.tickX0) * (i - low) / (high - low) : ctx.tickX0;
    SetWindowPos(label, nullptr, x, r.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  }
}

// Runs when either kind button is clicked: the rule function sets the range and reports its
// bounds, and the labels are moved to match.
void MinWhitenessRange(HWND dialog, CAdvancedDlg& ctx) {
  WindowControls c(dialog);
  int low = 0, high = 0;
  SetMinWhitenessRange(c, ctx.setupMode, &low, &high);
  PlaceTickLabels(dialog, ctx, low, high);
}

void ShowHelp(HWND dialog, CAdvancedDlg& ctx, UINT id) {
  // Skips reloading while the mouse stays within one group; the number is remembered only after
  // its text has been set, so a missing string leaves the old line standing.
  if (id == ctx.helpShown) return;
  const std::u16string text = Text(id);
  if (text.empty()) return;
  SetDlgItemTextW(dialog, dlg::kHelpText, text.c_str());
  ctx.helpShown = id;
}

// Mouse moves over the colour list show its help text.
LRESULT ColorListProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR ref) {
  // The reference value is the context given to SetWindowSubclass. The message is still passed on,
  // so the list keeps its normal mouse handling.
  if (message == WM_MOUSEMOVE) ShowHelp(GetParent(window), *reinterpret_cast<CAdvancedDlg*>(ref), 125);
  return DefSubclassProc(window, message, wParam, lParam);
}

// Null until WM_INITDIALOG has stored the pointer.
CAdvancedDlg* ContextOf(HWND dialog) { return reinterpret_cast<CAdvancedDlg*>(GetWindowLongPtrW(dialog, GWLP_USERDATA)); }

INT_PTR AdvancedProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    auto* ctx = reinterpret_cast<CAdvancedDlg*>(lParam);
    // lParam is the context that RunAdvancedDialog passed to DialogBoxParamW; later messages find
    // it through ContextOf.
    SetWindowLongPtrW(dialog, GWLP_USERDATA, lParam);
    SetWindowTextW(dialog, Text(102).c_str());
    WindowControls c(dialog);
    SetAdvancedTexts(c, [](UINT id) { return Text(id); });
    for (int g = 0; g < kAdvancedHoverGroups; ++g) {
      const std::vector<int>& ids = AdvancedHoverControls(g);
      ctx->hoverRects[g] = driver::ControlsRect(dialog, ids.data(), ids.size());
    }
    // Must precede PlaceTickLabels, which moves these very labels and spreads them between the two
    // stored ends.
    ctx->tickX0 = ControlX(dialog, 1015);
    ctx->tickX6 = ControlX(dialog, 1021);
    InitAdvancedControls(c, ctx->state, ctx->setupMode);
    int low = 0, high = 0;
    MinWhitenessBounds(ctx->setupMode, c.Checked(dlg::kMinWhiteSpecial), low, high);
    PlaceTickLabels(dialog, *ctx, low, high);
    if (HWND list = GetDlgItem(dialog, dlg::kColorList))
      SetWindowSubclass(list, ColorListProc, 1, reinterpret_cast<DWORD_PTR>(ctx));
    return TRUE;
  }
  CAdvancedDlg* ctx = ContextOf(dialog);
  // Some messages, such as WM_SETFONT, arrive before WM_INITDIALOG and get default handling here.
  if (!ctx) return FALSE;
  switch (message) {
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      WindowControls c(dialog);
      switch (id) {
        case dlg::kTransparent:
          OnAdvancedCommand(c, ctx->state, id, ctx->setupMode);
          return TRUE;
        case dlg::kMinWhiteNormal:
        case dlg::kMinWhiteSpecial:
          MinWhitenessRange(dialog, *ctx);
          return TRUE;
        case dlg::kCustom: {
          // Static so that the chooser's sixteen custom slots last from one opening to the next
          // within the process.
          static COLORREF customColors[16];
          CHOOSECOLORW choose{};
          choose.lStructSize = sizeof choose;
          choose.hwndOwner = dialog;
          choose.rgbResult = ctx->state.customColor;
          choose.lpCustColors = customColors;
          choose.Flags = CC_RGBINIT;
          // The call returns zero on cancel or failure, and the state then keeps its colour.
          if (ChooseColorW(&choose)) ChooseCustomColor(c, ctx->state, choose.rgbResult);
          return TRUE;
        }
        case dlg::kOk:
          // Writes straight into the caller's record, while the controls can still be read.
          StoreExchangeRecord(c, ctx->state, *ctx->record);
          EndDialog(dialog, IDOK);
          return TRUE;
        case dlg::kCancel:
        // Escape and the close box arrive as IDCANCEL and end the dialog just as the Cancel button
        // does.
        case IDCANCEL:
          EndDialog(dialog, IDCANCEL);
          return TRUE;
        case IDOK:  // Enter does not close the dialog
          return TRUE;
        default:
          return FALSE;
      }
    }
    case WM_HSCROLL: {
      // lParam is zero when the message does not come from a scroll bar or slider control.
      if (!lParam) return FALSE;
      WindowControls c(dialog);
      OnAdvancedScroll(c, ctx->state, GetDlgCtrlID(reinterpret_cast<HWND>(lParam)));
      return TRUE;
    }
    case WM_MOUSEMOVE: {
      // These macros keep the sign, so a point left of or above the client area stays negative and
      // hits no group by mistake.
      const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      for (int g = 0; g < kAdvancedHoverGroups; ++g)
        if (!IsRectEmpty(&ctx->hoverRects[g]) && PtInRect(&ctx->hoverRects[g], p)) {
          ShowHelp(dialog, *ctx, static_cast<UINT>(124 + g));
          break;
        }
      return TRUE;
    }
    case WM_DESTROY:
      // Child windows still exist during WM_DESTROY, so the list can be found; the procedure and
      // the id 1 must match those used to install the subclass.
      if (HWND list = GetDlgItem(dialog, dlg::kColorList)) RemoveWindowSubclass(list, ColorListProc, 1);
      return FALSE;
    default:
      return FALSE;
  }
}

}  // namespace

// Returns 1 for OK, -1 when the dialog could not be created, and 2 for cancelling. The context can
// live on the stack because DialogBoxParamW returns only after the dialog has ended.
int RunAdvancedDialog(AdvancedExchangeRecord& record) {
  CAdvancedDlg ctx;
  ctx.record = &record;
  ctx.setupMode = hosthelpers::GetSetupMode(kThisModel);
  LoadExchangeRecord(record, ctx.state);
  // State, mode and list are all filled before the dialog starts, since WM_INITDIALOG uses them at
  // once.
  ReadOwnColorList(ctx.state);
  const INT_PTR result = DialogBoxParamW(hosthelpers::OwnModule(), MAKEINTRESOURCEW(101), GetActiveWindow(), AdvancedProc,
                                         reinterpret_cast<LPARAM>(&ctx));
  if (result == IDOK) return 1;
  return result == -1 ? -1 : 2;
}

}  // namespace kq::optpanel
