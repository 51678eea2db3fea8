/*
 * Runs the advanced-settings dialog as a class-library window. The record is loaded into state_
 * before the dialog opens, OnInitDialog fills the controls from that state, and the handlers hand
 * state_ and a wrapper around the window to the rule functions of advanced.h. A second copy of the
 * record, stored_, is rewritten only by the OK button, so any other way out leaves it as loaded.
 * The colour list holds no colours itself: it asks the dialog for each item it draws.
 */
#include "advanced_dlg.h"

#include <string>

#include "driver/hover_hook.h"
#include "driver/window_controls.h"
#include "hosthelpers/hostenv.h"
#include "platform/host.h"

namespace kq::optpanel {

using driver::WindowControls;

namespace {

constexpr std::uint32_t kThisModel = 0x010;
constexpr UINT kColorListHelp = 125;
constexpr int kSwatchMargin = 2;  // pixels between an item's edge and its swatch

// Gives an empty string when nothing was loaded, which ShowHelp takes as "no such text".
std::u16string Text(UINT id) {
  std::u16string s;
  hosthelpers::LoadLangCString(id, s);
  return s;
}

// The colour list beside this library's file.
void ReadOwnColorList(AdvancedState& st) {
  // The zeroed buffer means a failed call leaves an empty path, and the list is then sought under
  // its bare file name.
  WCHAR path[MAX_PATH] = {};
  GetModuleFileNameW(hosthelpers::OwnModule(), path, MAX_PATH);
  std::u16string file = path;
  const std::size_t slash = file.rfind(u'\\');
  // Keeps the backslash: for C:\drv\x.dll the slash is at 6, so the first 7 characters, C:\drv\,
  // stay.
  file = (slash == std::u16string::npos ? std::u16string() : file.substr(0, slash + 1)) + kColorListFile;
  st.colors.clear();
  st.listRead = ReadColorList(kq::host::MapPath(file), st.colors) == 0;
}

LONG ControlX(HWND dialog, int id) { return driver::ControlsRect(dialog, &id, 1).left; }

}  // namespace

// ---- The application -------------------------------------------------------------------------

CKQAdUiApp::CKQAdUiApp() : CWinApp(u"optpanel") {}

BOOL CKQAdUiApp::InitInstance() {
  SetLanguage(1033);
  return CWinApp::InitInstance();
}

// Must run before DoModal, because OnInitDialog loads the captions just once.
void CKQAdUiApp::SetLanguage(LANGID language) {
  language_ = language;
  hosthelpers::SetAppLanguage(language);
}

// ---- The colour list ---------------------------------------------------------------------------

void CColorList::OnMouseMove(UINT flags, CPoint point) {
  // The number equals 124 + 1, hover group 1 in CAdvancedDlg::OnMouseMove, so both routes show the
  // same string.
  dialog_.ShowHelp(kColorListHelp);
  CComboBox::OnMouseMove(flags, point);
}

void CColorList::DrawItem(DRAWITEMSTRUCT* draw) {
  if (!draw) return;
  const DRAWITEMSTRUCT& item = *draw;
  CDC dc;
  dc.Attach(item.hDC);
  const bool selected = (item.itemState & ODS_SELECTED) != 0;
  const bool disabled = (item.itemState & ODS_DISABLED) != 0;
  const CRect whole(item.rcItem);
  // The background is painted before the item number is checked, so a field without an item is
  // still filled.
  dc.FillSolidRect(&whole, ::GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
  if (item.itemID != static_cast<UINT>(-1)) {
    const ColorItem entry = dialog_.ColorListItemAt(static_cast<int>(item.itemID));
    const COLORREF inactive = ::GetSysColor(COLOR_INACTIVECAPTIONTEXT);
    // The swatch fills the left seventh of the item, inside a small margin, framed in dark grey.
    CRect swatch(whole.left, whole.top, whole.left + whole.Width() / 7, whole.bottom);
    // For an item 140 wide and 18 high at the origin, the seventh is 20 wide, the swatch covers 2
    // to 18 across and 2 to 16 down, and the text starts at 22.
    swatch.InflateRect(-kSwatchMargin, -kSwatchMargin);
    dc.FillSolidRect(&swatch, disabled ? inactive : static_cast<COLORREF>(entry.color));
    CBrush frame(RGB(0x5A, 0x5A, 0x5A));
    dc.FrameRect(&swatch, &frame);
    CRect text(swatch.right + 2 * kSwatchMargin, whole.top, whole.right, whole.bottom);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(disabled ? inactive : ::GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    // DT_NOPREFIX keeps an ampersand in a colour name as a character instead of an underline mark.
    dc.DrawText(entry.text, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  }
  // The focus rectangle is drawn by inverting pixels, so it has to follow all the filling.
  if (item.itemState & ODS_FOCUS) dc.DrawFocusRect(&whole);
  // The context belongs to the window system; without the detach, the CDC destructor would delete
  // it.
  dc.Detach();
}

// ---- The dialog --------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CAdvancedDlg, CDialog)
ON_BN_CLICKED(dlg::kTransparent, &CAdvancedDlg::OnTransparent)
ON_CONTROL_RANGE(BN_CLICKED, dlg::kMinWhiteNormal, dlg::kMinWhiteSpecial, &CAdvancedDlg::OnMinWhitenessKind)
ON_BN_CLICKED(dlg::kCustom, &CAdvancedDlg::OnCustomColor)
ON_BN_CLICKED(dlg::kOk, &CAdvancedDlg::OnOkButton)
ON_BN_CLICKED(dlg::kCancel, &CAdvancedDlg::OnCancel)
ON_BN_CLICKED(IDOK, &CAdvancedDlg::OnEnterKey)
ON_WM_HSCROLL()
ON_WM_MOUSEMOVE()
ON_WM_MEASUREITEM()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CAdvancedDlg::CAdvancedDlg(CWnd* parent) : CDialog(IDD, parent) {}

// Keeps the whole record beside the state, so OK starts from the values that came in. The inner
// call is qualified because this method's own name would otherwise hide the free function.
void CAdvancedDlg::LoadExchangeRecord(const AdvancedExchangeRecord& record) {
  stored_ = record;
  kq::optpanel::LoadExchangeRecord(record, state_);
}

void CAdvancedDlg::StoreExchangeRecord(AdvancedExchangeRecord& record) const { record = stored_; }

void CAdvancedDlg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, dlg::kColorList, colorList_);
}

BOOL CAdvancedDlg::OnInitDialog() {
  // The base call runs DoDataExchange, which ties colorList_ to its window; the steps below may
  // then fill and draw the list.
  CDialog::OnInitDialog();
  driver::InstallHoverHook(m_hWnd);
  SetWindowText(Text(102));
  WindowControls c(m_hWnd);
  SetAdvancedTexts(c, [](UINT id) { return Text(id); });
  for (int g = 0; g < kAdvancedHoverGroups; ++g) {
    const std::vector<int>& ids = AdvancedHoverControls(g);
    hoverRects_[g] = driver::ControlsRect(m_hWnd, ids.data(), ids.size());
  }
  // Taken before PlaceTickLabels first moves these two labels, since every later spread is
  // computed from the original ends.
  tickX0_ = ControlX(m_hWnd, 1015);
  tickX6_ = ControlX(m_hWnd, 1021);
  setupMode_ = hosthelpers::GetSetupMode(kThisModel);
  // The list has to be in state_ before InitAdvancedControls receives it.
  ReadOwnColorList(state_);
  InitAdvancedControls(c, state_, setupMode_);
  SendDlgItemMessage(dlg::kMinWhiteness, TBM_SETTICFREQ, 1);
  int low = 0, high = 0;
  MinWhitenessBounds(setupMode_, c.Checked(dlg::kMinWhiteSpecial), low, high);
  PlaceTickLabels(low, high);
  return TRUE;
}

// The minimum-whiteness tick labels spread over the template's span for the range shown.
void CAdvancedDlg::PlaceTickLabels(int low, int high) {
  for (int i = low; i <= high; ++i) {
    // Label ids follow the value: 1015 stands for 0 and 1021 for 6.
    const int id = 1015 + i;
    HWND label = ::GetDlgItem(m_hWnd, id);
    if (!label) continue;
    const RECT r = driver::ControlsRect(m_hWnd, &id, 1);
    // Multiplies before dividing to keep the rounding small. With ends 10 and 130 and a range of 2
    // to 4, the labels land at 10, 70 and 130. A range of one value takes the left end, which
    // avoids dividing by zero.
    const LONG x = high > low ? tickX0_ + (tickX6_ - tickX0_) * (i - low) / (high - low) : tickX0_;
    ::SetWindowPos(label, nullptr, x, r.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  }
}

void CAdvancedDlg::SetMinWhitenessRange() {
  WindowControls c(m_hWnd);
  int low = 0, high = 0;
  kq::optpanel::SetMinWhitenessRange(c, setupMode_, &low, &high);
  PlaceTickLabels(low, high);
}

// Mouse moves arrive in streams, so a text already shown is not loaded again. helpShown_ changes
// only once a text has been set, so it keeps matching the line on screen.
void CAdvancedDlg::ShowHelp(UINT id) {
  if (id == helpShown_) return;
  const std::u16string text = Text(id);
  if (text.empty()) return;
  SetDlgItemText(dlg::kHelpText, text);
  helpShown_ = id;
}

void CAdvancedDlg::OnTransparent() {
  WindowControls c(m_hWnd);
  OnAdvancedCommand(c, state_, dlg::kTransparent, setupMode_);
}

void CAdvancedDlg::OnMinWhitenessKind(UINT) { SetMinWhitenessRange(); }

void CAdvancedDlg::OnCustomColor() {
  // CC_RGBINIT makes the chooser open on the current custom colour; cancelling it leaves the state
  // untouched.
  CColorDialog chooser(state_.customColor, CC_RGBINIT, this);
  if (chooser.DoModal() != IDOK) return;
  WindowControls c(m_hWnd);
  ChooseCustomColor(c, state_, chooser.GetColor());
}

void CAdvancedDlg::OnOkButton() {
  WindowControls c(m_hWnd);
  // Reads the controls while they still exist; the caller fetches stored_ after DoModal returns.
  kq::optpanel::StoreExchangeRecord(c, state_, stored_);
  EndDialog(IDOK);
}

// Enter does not close the dialog.
void CAdvancedDlg::OnEnterKey() {}

void CAdvancedDlg::OnHScroll(UINT, UINT, CScrollBar* bar) {
  // The bar is null when the message comes from a window's own scroll bar rather than a control.
  if (!bar) return;
  WindowControls c(m_hWnd);
  OnAdvancedScroll(c, state_, bar->GetDlgCtrlID());
}

void CAdvancedDlg::OnMouseMove(UINT, CPoint point) {
  for (int g = 0; g < kAdvancedHoverGroups; ++g)
    if (!::IsRectEmpty(&hoverRects_[g]) && ::PtInRect(&hoverRects_[g], point)) {
      // Help strings are numbered in group order from 124, and the first group containing the
      // point wins.
      ShowHelp(static_cast<UINT>(124 + g));
      break;
    }
}

// The colour list's items are one line of the dialog's font high, with the swatch's margin above
// and below. Asked while the dialog is being made, before the list has its object.
void CAdvancedDlg::OnMeasureItem(int id, MEASUREITEMSTRUCT* item) {
  if (id != dlg::kColorList || !item || item->CtlType != ODT_COMBOBOX) {
    CDialog::OnMeasureItem(id, item);
    return;
  }
  CClientDC dc(this);
  // A fresh context has the system font selected, so the dialog's font must be put in before
  // measuring.
  HGDIOBJ old = dc.SelectObject(reinterpret_cast<HGDIOBJ>(SendMessage(WM_GETFONT)));
  TEXTMETRICW metrics{};
  // A font 14 pixels high gives items of 14 + 2 * 2 = 18; 13 stands in if the metrics cannot be
  // had.
  const LONG text = ::GetTextMetricsW(dc, &metrics) ? metrics.tmHeight : 13;
  dc.SelectObject(old);
  item->itemHeight = static_cast<UINT>(text + 2 * kSwatchMargin);
}

void CAdvancedDlg::OnDestroy() {
  // Undoes the InstallHoverHook of OnInitDialog while m_hWnd is still valid.
  driver::RemoveHoverHook(m_hWnd);
  CDialog::OnDestroy();
}

}  // namespace kq::optpanel
