// The main dialog: the job information panel, the zoomable preview of one layer with its rulers,
// and the buttons that show the details, send the job, open another file (or, in mode 1, save it)
// and close.
#include <algorithm>
#include <cstdio>
#include <string_view>

#include "details.h"
#include "dialogs.h"
#include "entry.h"
#include "hosthelpers/hostenv.h"
#include "platform/host.h"
#include "resource.h"

namespace kq::viewer {

namespace {

constexpr int kBlackOnWhite = 1;  // the stretch mode that keeps dots when enlarging

// Each "%d" takes the same value and "%%" becomes one sign, so "%d%%" with 100 gives "100%".
// Another use of "%", or one at the very end of the text, is copied as it stands.
std::u16string Format(const std::u16string& format, int value) {
  // The zoom label's text holds one "%d" and a "%%".
  std::u16string out;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] == u'%' && i + 1 < format.size() && format[i + 1] == u'd') {
      out += kq::host::Utf8ToWide(std::to_string(value));
      ++i;
    } else if (format[i] == u'%' && i + 1 < format.size() && format[i + 1] == u'%') {
      out += u'%';
      ++i;
    } else {
      out += format[i];
    }
  }
  return out;
}

// Vertical steps of the panel's row kinds, in dialog pixels: colour-only jobs, white jobs.
enum class Row { Line, Separator, AfterSeparator, Button, LastSeparator };
// The steps are unscaled; LayoutPanel multiplies them by the DPI factor. White jobs get the
// smaller step for every kind.
int RowStep(Row kind, bool white) {
  switch (kind) {
    case Row::Line: return white ? 19 : 27;
    case Row::Separator: return white ? 22 : 25;
    case Row::AfterSeparator: return white ? 9 : 12;
    case Row::Button: return white ? 22 : 30;
    case Row::LastSeparator: return white ? 32 : 37;
  }
  return 0;
}

// The panel's rows from the top: the control pair (0 for a separator or the button), its kind
// and the panel row that decides whether it shows.
struct PanelPlace {
  int labelId;
  int valueId;
  Row kind;
};
// The order here is the order on screen, since LayoutPanel walks the table from top to bottom. A
// value id that PanelRows() does not hold counts as a row that is always shown, so a new pair
// needs an entry in both tables.
constexpr PanelPlace kPanelPlaces[] = {
    {IDC_JOBNAME_LABEL, IDC_JOBNAME, Row::Line},
    {IDC_DATE_LABEL, IDC_DATE, Row::Line},
    {IDC_COMMENT_LABEL, IDC_COMMENT, Row::Line},
    {IDC_PANEL_SEPARATOR, 0, Row::Separator},
    {IDC_PLATEN_LABEL, IDC_PLATEN, Row::AfterSeparator},
    {IDC_METHOD_LABEL, IDC_METHOD, Row::Line},
    {IDC_RESOLUTION_LABEL, IDC_RESOLUTION, Row::Line},
    {IDC_SEPARATOR2, 0, Row::Separator},
    {IDC_INK_LABEL, IDC_INK, Row::AfterSeparator},
    {IDC_POLYTINT_LABEL, IDC_POLYTINT, Row::Line},
    {IDC_WHITEVER_LABEL, IDC_WHITEVER, Row::Line},
    {IDC_HIGHLIGHT_LABEL, IDC_HIGHLIGHT, Row::Line},
    {IDC_MASK_LABEL, IDC_MASK, Row::Line},
    {IDC_PRINTTIME_LABEL, IDC_PRINTTIME, Row::Line},
    {IDC_WHITENESS_LABEL, IDC_WHITENESS, Row::Line},
    {IDC_INKVOLUME_LABEL, IDC_INKVOLUME, Row::Line},
    {IDC_DOUBLE_LABEL, IDC_DOUBLE, Row::Line},
    {IDC_BLACKBG_LABEL, IDC_BLACKBG, Row::Line},
    {IDC_UNUSED_LABEL, IDC_UNUSED, Row::Line},
    {IDC_MULTIPASS_LABEL, IDC_MULTIPASS, Row::Line},
    {IDC_DETAILS, 0, Row::Button},
    {IDC_SEPARATOR3, 0, Row::Separator},
    {IDC_COLOURINK_LABEL, IDC_COLOURINK, Row::AfterSeparator},
    {IDC_WHITEINK_LABEL, IDC_WHITEINK, Row::Line},
    {IDC_PRINT_LABEL, IDC_PRINT, Row::Line},
    {IDC_SEPARATOR4, 0, Row::LastSeparator},
};

// Null means that no panel row governs the control, which LayoutPanel takes as "show it for every
// job".
const PanelRow* PanelRowOf(int valueId) {
  for (const PanelRow& row : PanelRows())
    if (row.valueId == valueId) return &row;
  return nullptr;
}

RECT RectOf(const PixelRect& r) { return RECT{r.left, r.top, r.right, r.bottom}; }

}  // namespace

// The four radio buttons share one range handler, which relies on their ids running without a gap
// from IDC_RADIO_C to IDC_RADIO_K.
BEGIN_MESSAGE_MAP(CNUVQuickDlg, CDialog)
ON_WM_SYSCOMMAND()
ON_WM_TIMER()
ON_WM_SIZE()
ON_WM_DROPFILES()
ON_WM_HSCROLL()
ON_WM_VSCROLL()
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
ON_WM_PAINT()
ON_WM_DRAWITEM()
ON_WM_DESTROY()
ON_BN_CLICKED(IDC_BROWSE, &CNUVQuickDlg::OnBrowse)
ON_BN_CLICKED(IDC_DETAILS, &CNUVQuickDlg::OnDetails)
ON_BN_CLICKED(IDC_SEND, &CNUVQuickDlg::OnSend)
ON_BN_CLICKED(IDC_BGCHANGE, &CNUVQuickDlg::OnChangeBackground)
ON_CBN_SELCHANGE(IDC_LAYER, &CNUVQuickDlg::OnLayerChange)
ON_BN_CLICKED(IDC_WHITEDATA, &CNUVQuickDlg::OnViewFlag)
ON_BN_CLICKED(IDC_SPECIALDATA, &CNUVQuickDlg::OnViewFlag)
ON_CONTROL_RANGE(BN_CLICKED, IDC_RADIO_C, IDC_RADIO_K, &CNUVQuickDlg::OnWhitePlane)
END_MESSAGE_MAP()

CNUVQuickDlg::CNUVQuickDlg(int mode, std::u16string path, CWnd* parent)
    : CDialog(IDD_VIEWER, parent), mode_(mode), path_(std::move(path)) {}

// Runs first from the base OnInitDialog, which binds the control members to their windows; until
// then m_zoom, m_layers and the others have no window to act on. Later UpdateData calls only move
// the radio and check values.
void CNUVQuickDlg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, IDC_ZOOM, m_zoom);
  DDX_Control(dx, IDC_LAYER, m_layers);
  DDX_Control(dx, IDC_HSCROLL, m_across);
  DDX_Control(dx, IDC_VSCROLL, m_down);
  DDX_Control(dx, IDC_SEND, m_send);
  // The value is the place of the checked button within its group, counted from 0, or -1 when none
  // is checked; OnWhitePlane handles the -1.
  DDX_Radio(dx, IDC_RADIO_C, m_whitePlane);
  DDX_Check(dx, IDC_WHITEDATA, m_whiteOnly);
  DDX_Check(dx, IDC_SPECIALDATA, m_specialOnly);
}

// Returning TRUE ends the message's handling here, so the dialog manager never turns the key into
// the IDCANCEL command that would run OnCancel.
BOOL CNUVQuickDlg::PreTranslateMessage(MSG* msg) {
  // Escape leaves the dialog open, whichever of its controls has the focus.
  if (msg->message == WM_KEYDOWN && msg->wParam == VK_ESCAPE) return TRUE;
  return CDialog::PreTranslateMessage(msg);
}

// The base version would end the dialog with IDOK, a code that callers of this dialog do not
// expect.
void CNUVQuickDlg::OnOK() {}

void CNUVQuickDlg::OnCancel() { EndDialog(static_cast<int>(kEndClose)); }

// String id 0 clears the text. The temporary string from LangString lives to the end of the whole
// call, so its pointer stays valid while the text is set.
void CNUVQuickDlg::SetItemString(int id, UINT stringId) {
  ::SetWindowTextW(Item(id), stringId == 0 ? u"" : LangString(stringId).c_str());
}

void CNUVQuickDlg::Show(int id, bool shown) { ::ShowWindow(Item(id), shown ? SW_SHOW : SW_HIDE); }

// Both modes share the set-up down to PlaceViewControls. Mode 0 then opens the program's first
// argument or asks for a file, and stays up even if that fails; mode 1 opens the given path or
// ends at once.
BOOL CNUVQuickDlg::OnInitDialog() {
  CDialog::OnInitDialog();  // the controls and the radio and check values
  HINSTANCE module = ViewerModule();
  SetIcon(static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(IDI_VIEWER), IMAGE_ICON, 32, 32, 0)), TRUE);
  SetIcon(static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(IDI_VIEWER), IMAGE_ICON, 16, 16, 0)), FALSE);
  if (mode_ == 1) ModifyStyle(WS_MINIMIZEBOX, 0);
  // The About entry is added only when its text was found, so a missing string leaves the system
  // menu as it was instead of adding an empty line.
  const std::u16string about = LangString(IDS_ABOUTMENU);
  if (CMenu* system = GetSystemMenu(FALSE); system != nullptr && system->m_hMenu != nullptr && !about.empty()) {
    system->AppendMenu(MF_SEPARATOR);
    system->AppendMenu(MF_STRING, kAboutCommand, about.c_str());
  }
  LoadLabels();
  // Hidden, the radios still take part in the data exchange and keep the chosen white plane.
  for (int id = IDC_RADIO_C; id <= IDC_RADIO_K; ++id) Show(id, false);
  // Has to be known before the first PlaceViewControls or LayoutPanel, because both scale their
  // distances by it.
  dpi_ = DpiFactor(m_hWnd);
  // Eleven slider positions, 0 to 10; Scrolled turns them into a zoom through ZoomOfPosition.
  m_zoom.SetRange(0, 10, TRUE);
  m_zoom.SetTicFreq(2);
  m_zoom.SetPos(0);
  DragAcceptFiles(TRUE);
  PlaceViewControls();

  if (mode_ == 0) {
    // With no file yet, this shows every row that is not marked Never, at the wider steps of
    // colour-only jobs.
    LayoutPanel();
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    // The argument is copied before LocalFree, which releases the array and its strings together
    // as one block.
    std::u16string first = argv != nullptr && argc >= 2 ? std::u16string(argv[1]) : std::u16string();
    if (argv != nullptr) LocalFree(static_cast<HLOCAL>(argv));
    // Stays as the title if no file gets opened; a successful OpenFile replaces it with the file's
    // path in this mode.
    SetWindowText(LangString(IDS_PREVIEW_TITLE));
    // Without an argument the Send button is left blank and the file chooser comes up before the
    // dialog itself is shown. Cancelling it leaves an empty viewer, in which OnSend and OnDetails
    // return at once.
    if (argc < 2) {
      m_send.SetWindowText(u"");
      OnBrowse();
    } else {
      OpenFile(first);
    }
    return TRUE;
  }
  if (!OpenFile(path_)) {
    EndDialog(static_cast<int>(kEndClose));  // no message in mode 1
    return TRUE;
  }
  // Mode 1 has nothing to send, and its Browse button becomes Save: OnBrowse tests the mode and
  // ends the dialog with the save code.
  m_send.ShowWindow(SW_HIDE);
  SetItemString(IDC_BROWSE, IDS_SAVE);
  // Centred on the desktop, topmost and in front: the messenger shows it over every window.
  CRect desk, own;
  ::GetWindowRect(GetDesktopWindow(), &desk);
  // Both rectangles are in screen coordinates. On a desktop 1920 wide that starts at 0, a dialog
  // 800 wide goes to (1920 - 800) / 2 = 560.
  GetWindowRect(&own);
  ::SetWindowPos(m_hWnd, HWND_TOPMOST, desk.left + (desk.Width() - own.Width()) / 2,
                 desk.top + (desk.Height() - own.Height()) / 2, 0, 0, SWP_NOSIZE);
  SetForegroundWindow();
  return TRUE;
}

void CNUVQuickDlg::LoadLabels() {
  // Rows without a string id are skipped, because SetItemString would blank them. The multi-pass
  // label depends on the job and is set in FillPanel.
  for (const PanelRow& row : PanelRows())
    if (row.labelString != 0) SetItemString(row.labelId, row.labelString);
  SetItemString(IDC_DETAILS, IDS_DETAILS_BUTTON);
  SetItemString(IDC_SEND, IDS_SEND);
  SetItemString(IDC_BROWSE, IDS_BROWSE);
  SetItemString(IDCANCEL, IDS_CLOSE);
  SetItemString(IDC_LAYER_LABEL, IDS_PRESENT_LAYER);
  SetItemString(IDC_WHITEDATA, IDS_WHITE_DATA);
  SetItemString(IDC_SPECIALDATA, IDS_POLYTINT_DATA);
  SetItemString(IDC_BGCOLOUR_LABEL, IDS_BACKGROUND);
  SetItemString(IDC_BGCHANGE, IDS_CHANGE);
  const std::u16string zoom = LangString(IDS_ZOOM_FORMAT);
  ::SetWindowTextW(Item(IDC_ZOOM_MIN), Format(zoom, kZoomMin).c_str());
  ::SetWindowTextW(Item(IDC_ZOOM_MAX), Format(zoom, kZoomMax).c_str());
}

// Loads a job and brings every part of the dialog in line with it. On failure it returns before
// the panel, the layer list, the preview or the title is touched, so what was on screen stays.
bool CNUVQuickDlg::OpenFile(const std::u16string& path) {
  SetItemString(IDC_SEND, IDS_LOADING);
  OpenFailure failure;
  if (!session_.Open(path, &failure)) {
    if (mode_ != 1) hosthelpers::ShowErrorBox(m_hWnd, failure.message, failure.code, failure.detail.c_str());
    // The loading text must not remain: the button gets its normal label back if the session still
    // holds a file, and none otherwise.
    SetItemString(IDC_SEND, session_.HasFile() ? IDS_SEND : 0);
    return false;
  }
  FillLayerList();
  FillPanel();
  LayoutPanel();
  m_zoom.SetPos(0);
  PlaceViewControls();  // the preview takes the new platen's proportions
  // Needed as an explicit call, since filling the layer list and setting its selection send no
  // change notification. It also renders the preview.
  ApplyLayerSelection();
  SetWindowText(mode_ == 1 ? LangString(IDS_PREVIEW_TITLE) : session_.Path());
  SetItemString(IDC_SEND, IDS_SEND);
  // A job that may not be sent leaves the button disabled; OnSend makes the same test again.
  m_send.EnableWindow(session_.SendAllowed() ? TRUE : FALSE);
  return true;
}

// One button with two uses. In mode 1 it saves nothing itself: the session's save code becomes the
// result of DoModal. In mode 0 a cancelled chooser keeps the current job.
void CNUVQuickDlg::OnBrowse() {
  if (mode_ == 1) {
    EndDialog(session_.SaveCode());
    return;
  }
  CFileDialog chooser(TRUE, u"qdv6e", nullptr, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST,
                      u"QDV6EFile (*.qdv6e;*.qdv6;*.qdvpr;*.qdvp;*.qdv4)|*.qdv6e;*.qdv6;*.qdvpr;*.qdvp;*.qdv4|"
                      u"All files (*.*)|*.*||",
                      this);
  // Unlike a dropped file, the chosen one is not tested by its extension here, so a file picked
  // under "All files" goes straight to OpenFile.
  if (chooser.DoModal() == IDOK) OpenFile(chooser.GetPathName());
}

// Drawing is off while the list is rebuilt, to avoid flicker. The items must keep the order of
// LayerItems, because OnLayerChange hands the list's index back to the session.
void CNUVQuickDlg::FillLayerList() {
  m_layers.SendMessage(WM_SETREDRAW, FALSE);
  m_layers.ResetContent();
  for (const std::u16string& item : session_.LayerItems(LangString(IDS_TOTAL))) m_layers.AddString(item.c_str());
  m_layers.SetCurSel(session_.LayerItem());
  m_layers.SendMessage(WM_SETREDRAW, TRUE);
}

void CNUVQuickDlg::FillPanel() {
  const CQdpFile* file = session_.File();
  if (file == nullptr) return;
  // Rows that this job does not show are filled too; LayoutPanel alone decides what is visible.
  for (const PanelRow& row : PanelRows()) {
    if (row.show == PanelShow::Never) continue;
    if (row.field == Field::MultiPass) SetItemString(row.labelId, FieldLabel(row.field, *file));
    ::SetWindowTextW(Item(row.valueId), FormatField(row.field, *file).c_str());
  }
}

// Stacks the visible rows without gaps. For a colour-only job at factor 1.0, with the first rows
// all shown, the tops are 40, 67, 94, then 119 for the separator and 131 for the line after it;
// for a white job they are 40, 59, 78, 100 and 109.
void CNUVQuickDlg::LayoutPanel() {
  const CQdpFile* file = session_.File();
  const bool white = file != nullptr && (file->WhiteKind() == 2 || file->WhiteKind() == 3);
  // A row's kind is the step down to it from the row shown above (a line after a separator sits
  // closer to it than a line to the line above); the first row shown stays at the top.
  int y = 40;
  bool first = true;
  for (const PanelPlace& place : kPanelPlaces) {
    const PanelRow* row = place.valueId != 0 ? PanelRowOf(place.valueId) : nullptr;
    // Three cases: separators and the Details button have no panel row and are always shown;
    // without a file a row shows unless it is marked Never; with a file the job decides.
    const bool shown = row == nullptr || file == nullptr ? row == nullptr || row->show != PanelShow::Never
                                                         : PanelRowShown(*row, *file);
    // A hidden row adds no step, so the next one moves up into its place. Each step is cut to
    // whole pixels by itself: 27 at factor 1.5 gives 40.
    if (shown && !first) y += static_cast<int>(RowStep(place.kind, white) * dpi_);
    if (shown) first = false;
    for (int id : {place.labelId, place.valueId}) {
      if (id == 0) continue;
      HWND control = Item(id);
      ::ShowWindow(control, shown ? SW_SHOW : SW_HIDE);
      if (!shown) continue;
      CRect r;
      ::GetWindowRect(control, &r);
      // A child window is placed in its parent's client coordinates, while GetWindowRect reports
      // screen ones. Only the top changes; the left edge and the size are kept.
      ScreenToClient(&r);
      ::SetWindowPos(control, nullptr, r.left, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    }
  }
}

// Carries the session's state to the screen. The members have to be set before UpdateData(FALSE),
// which writes them to the check boxes and would otherwise restore their old values.
void CNUVQuickDlg::ApplyLayerSelection() {
  m_whiteOnly = static_cast<int>(session_.WhiteOnly() ? BST_CHECKED : BST_UNCHECKED);
  m_specialOnly = static_cast<int>(session_.SpecialOnly() ? BST_CHECKED : BST_UNCHECKED);
  UpdateData(FALSE);
  ::EnableWindow(Item(IDC_WHITEDATA), session_.WhiteDataEnabled() ? TRUE : FALSE);
  ::EnableWindow(Item(IDC_SPECIALDATA), session_.SpecialDataEnabled() ? TRUE : FALSE);
  Rerender();
}

void CNUVQuickDlg::OnLayerChange() {
  // The session's view flags are read back after the selection, so the check boxes follow whatever
  // it holds for the new layer.
  session_.SelectLayer(m_layers.GetCurSel());
  ApplyLayerSelection();
}

// Goes the opposite way to ApplyLayerSelection: from the check boxes through the members to the
// session. Whether the special-ink box is available is asked again once the new flags are set.
void CNUVQuickDlg::OnViewFlag() {
  if (!UpdateData(TRUE)) return;
  session_.SetViewFlags(m_whiteOnly == BST_CHECKED, m_specialOnly == BST_CHECKED);
  ::EnableWindow(Item(IDC_SPECIALDATA), session_.SpecialDataEnabled() ? TRUE : FALSE);
  Rerender();
}

void CNUVQuickDlg::OnWhitePlane(UINT id) {
  // The white plane is chosen when the planes are summed: the file is read again.
  if (!UpdateData(TRUE)) return;
  // If the exchange found no checked button, the clicked id gives the index instead: 0 for
  // IDC_RADIO_C and 3 for IDC_RADIO_K. Without a file the choice is just stored.
  session_.SetWhitePlaneIndex(m_whitePlane >= 0 ? m_whitePlane : static_cast<int>(id) - IDC_RADIO_C);
  if (session_.HasFile()) OpenFile(session_.Path());
}

// For changes to the picture itself. Painting comes later through the message queue, so the new
// bitmap and scroll state are ready by then. The preview is not erased first, which avoids
// flicker.
void CNUVQuickDlg::Rerender() {
  session_.Render();
  UpdateScrollBars();
  UpdateRulers();
  Invalidate(FALSE);
  ::InvalidateRect(Item(IDC_BGCOLOUR), nullptr, TRUE);
}

void CNUVQuickDlg::UpdateScrollBars() {
  const int zoom = session_.Zoom();
  auto set = [zoom](CScrollBar& bar, const ScrollAxis& axis) {
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_ALL;
    info.nMin = 0;
    // The range's end is inclusive, and Windows stops the thumb at nMax - nPage + 1. With size
    // 1000 and page 250, nMax is 999 and the last position 750, so the view ends exactly at the
    // last cell. An empty axis gets the range 0 to 0.
    info.nMax = std::max(0, axis.size - 1);
    info.nPage = static_cast<UINT>(axis.Page(zoom));
    info.nPos = axis.position;
    bar.SetScrollInfo(&info, TRUE);
  };
  set(m_across, session_.Horizontal());
  set(m_down, session_.Vertical());
}

// Works out the preview's rectangle afresh on each call from the client size and the panel
// separator's right edge, so layout, painting and mouse handling agree. Nothing is cached that a
// resize could make stale.
PixelRect CNUVQuickDlg::PlatenArea() const {
  CRect client, separator;
  GetClientRect(&client);
  ::GetWindowRect(Item(IDC_PANEL_SEPARATOR), &separator);
  ScreenToClient(&separator);
  const PixelRect area = PreviewArea(client.right, client.bottom, separator.right, dpi_);
  const CQdpFile* file = session_.File();
  // The 16 by 18 used without a file must match the same fallback in OnPaint, or the ticks would
  // not fit the platen's shape.
  const int width = file != nullptr ? file->Settings().platenWidth : 16;
  const int height = file != nullptr ? file->Settings().platenHeight : 18;
  return PlatenRect(area, width, height);
}

void CNUVQuickDlg::UpdateRulers() {
  const PixelRect platen = PlatenArea();
  // The same limit as in OnPaint, so labels and drawing disappear together when the preview gets
  // too small.
  const bool shown = platen.Width() > 10 && platen.Height() > 10;
  const CQdpFile* file = session_.File();
  // Relies on the six label ids being consecutive, from IDC_RULER_VTOP to IDC_RULER_HLEFT.
  for (int id = IDC_RULER_VTOP; id <= IDC_RULER_HLEFT; ++id) Show(id, shown && file != nullptr);
  if (!shown || file == nullptr) return;
  // The texts depend on the scroll position and the zoom, which is why every scroll, pan and zoom
  // step calls this method again.
  const RulerTexts across = RulerLabels(session_.Horizontal(), session_.Zoom(), file->Settings().platenWidth);
  const RulerTexts down = RulerLabels(session_.Vertical(), session_.Zoom(), file->Settings().platenHeight);
  ::SetWindowTextW(Item(IDC_RULER_HLEFT), across.first.c_str());
  ::SetWindowTextW(Item(IDC_RULER_HCENTRE), across.centre.c_str());
  ::SetWindowTextW(Item(IDC_RULER_HRIGHT), across.last.c_str());
  ::SetWindowTextW(Item(IDC_RULER_VTOP), down.first.c_str());
  ::SetWindowTextW(Item(IDC_RULER_VCENTRE), down.centre.c_str());
  ::SetWindowTextW(Item(IDC_RULER_VBOTTOM), down.last.c_str());
}

// Arranges everything around the platen rectangle: scroll bars one pixel outside it, the zoom row
// below and the ruler labels above and to the left. It must run again whenever the window or the
// platen's proportions change.
void CNUVQuickDlg::PlaceViewControls() {
  const PixelRect p = PlatenArea();
  const int bar = static_cast<int>(12 * dpi_);
  m_across.MoveWindow(p.left, p.bottom + 1, std::max(0, p.Width()), bar, TRUE);
  m_down.MoveWindow(p.right + 1, p.top, bar, std::max(0, p.Height()), TRUE);
  const int sliderTop = p.bottom + static_cast<int>(20 * dpi_);
  const int sliderHeight = static_cast<int>(30 * dpi_);
  const int labelWidth = static_cast<int>(50 * dpi_);
  // The slider keeps a width to drag under a narrow preview (a small platen), its row then
  // centred on the preview, so that its two labels never meet.
  const int sliderWidth = std::max(static_cast<int>(100 * dpi_), p.Width() - 2 * labelWidth);
  // At factor 1.0 a platen 400 wide gets a slider of 300 and the row starts at its left edge. One
  // 120 wide keeps the minimum of 100, and the row starts (120 - 100 - 100) / 2 = 40 pixels
  // further left.
  const int rowLeft = p.left + (p.Width() - sliderWidth - 2 * labelWidth) / 2;
  ::MoveWindow(Item(IDC_ZOOM_MIN), rowLeft, sliderTop, labelWidth, sliderHeight, TRUE);
  m_zoom.MoveWindow(rowLeft + labelWidth, sliderTop, sliderWidth, sliderHeight, TRUE);
  ::MoveWindow(Item(IDC_ZOOM_MAX), rowLeft + labelWidth + sliderWidth, sliderTop, labelWidth, sliderHeight, TRUE);
  // The ruler labels beside the ticks whose places they name: across, centred over the left
  // edge, the centre and the right edge, above the longest ticks; down, right-aligned left of
  // them, on the middle of the top edge, the centre and the bottom edge.
  const int clear = 10 + static_cast<int>(3 * dpi_);  // the longest tick and some air
  auto sizeOf = [this](int id) {
    RECT r{};
    ::GetWindowRect(Item(id), &r);
    return SIZE{r.right - r.left, r.bottom - r.top};
  };
  // The coordinate given as 0 is unused: labels across take their height from the platen's top,
  // and labels down take their place across from its left edge.
  const struct {
    int id, x, y;
  } across[] = {{IDC_RULER_HLEFT, p.left, 0},
                {IDC_RULER_HCENTRE, (p.left + p.right) / 2, 0},
                {IDC_RULER_HRIGHT, p.right, 0}},
    down[] = {
        {IDC_RULER_VTOP, 0, p.top}, {IDC_RULER_VCENTRE, 0, (p.top + p.bottom) / 2}, {IDC_RULER_VBOTTOM, 0, p.bottom}};
  for (const auto& l : across) {
    const SIZE s = sizeOf(l.id);
    ::MoveWindow(Item(l.id), l.x - s.cx / 2, p.top - clear - s.cy, s.cx, s.cy, TRUE);
  }
  for (const auto& l : down) {
    const SIZE s = sizeOf(l.id);
    ::MoveWindow(Item(l.id), p.left - clear - s.cx, l.y - s.cy / 2, s.cx, s.cy, TRUE);
  }
  UpdateRulers();
}

void CNUVQuickDlg::OnDetails() {
  if (!session_.HasFile()) return;
  // The details dialog borrows the session's file, so that file has to stay loaded until DoModal
  // returns.
  CDetailDlg details(this, session_.File());
  details.DoModal();
}

void CNUVQuickDlg::OnSysCommand(UINT id, LPARAM lParam) {
  // Windows uses the low four bits of a system command itself, so they are masked off: 0x1F still
  // matches 0x10. Other commands, closing included, go to the base class.
  if ((id & 0xFFF0) == kAboutCommand) {
    CAboutDlg about(this);
    about.DoModal();
    return;
  }
  CDialog::OnSysCommand(id, lParam);
}

void CNUVQuickDlg::OnTimer(UINT_PTR id) {
  if (id == kResizeTimer) {
    // Windows timers repeat until killed, so both timers here are stopped on their first tick to
    // act once.
    KillTimer(kResizeTimer);
    resizePending_ = false;
    // Erases the background as well, unlike the other repaints, because the old frame and ticks
    // may lie outside the new platen.
    Invalidate(TRUE);
    PlaceViewControls();
  } else if (id == kSendTimer) {
    KillTimer(kSendTimer);
    // Enables the button without asking the session; OnSend checks SendAllowed itself.
    m_send.EnableWindow(TRUE);
  } else {
    CDialog::OnTimer(id);
  }
}

void CNUVQuickDlg::OnSize(UINT type, int cx, int cy) {
  CDialog::OnSize(type, cx, cy);
  // The first size message of a burst starts the timer; the layout follows when it fires.
  if (!resizePending_ && m_hWnd != nullptr) {
    // Further size messages do not restart the timer, so during a long drag the layout is
    // refreshed about every 100 ms instead of waiting for its end. No control is touched here, as
    // a size message can arrive before they are bound.
    resizePending_ = true;
    SetTimer(kResizeTimer, kResizeDelayMs);
  }
}

void CNUVQuickDlg::OnDropFiles(HDROP drop) {
  if (mode_ == 1) {
    // A refused drop still has to be released, or its memory would leak.
    DragFinish(drop);
    return;
  }
  std::u16string path;
  // With no buffer the call returns the first file's length without the terminator. The string is
  // therefore made one unit longer for the copy and cut back afterwards. Further files of the same
  // drop are ignored.
  const UINT length = DragQueryFileW(drop, 0, nullptr, 0);
  if (length > 0 && length < 0x8000) {
    path.resize(length + 1);
    DragQueryFileW(drop, 0, path.data(), length + 1);
    path.resize(length);
  }
  DragFinish(drop);
  if (path.empty()) return;
  // Only the family's print-data files are taken: the extensions that have a file type.
  if (FileTypeOf(path) == 0) {
    hosthelpers::ShowErrorBox(m_hWnd, IDS_DATA_ERROR, 0);
    return;
  }
  OpenFile(path);
}

void CNUVQuickDlg::OnHScroll(UINT code, UINT pos, CScrollBar* bar) { Scrolled(code, pos, bar); }
void CNUVQuickDlg::OnVScroll(UINT code, UINT pos, CScrollBar* bar) { Scrolled(code, pos, bar); }

// The slider and both scroll bars arrive here and are told apart by window handle. Zoom and
// position only choose which part of the finished bitmap OnPaint stretches, so a repaint is enough
// and the session does not render again.
void CNUVQuickDlg::Scrolled(UINT code, UINT pos, CScrollBar* bar) {
  const HWND control = bar != nullptr ? bar->m_hWnd : nullptr;
  const int zoom = session_.Zoom();
  if (control != nullptr && control == m_zoom.m_hWnd) {
    const int to = ZoomOfPosition(m_zoom.GetPos());
    // A drag of the slider sends many messages; those that leave the zoom unchanged cause no
    // redraw.
    if (to == zoom) return;
    session_.SetZoom(to);
  } else if (control != nullptr && (control == m_across.m_hWnd || control == m_down.m_hWnd)) {
    ScrollAxis& axis = control == m_down.m_hWnd ? session_.Vertical() : session_.Horizontal();
    switch (code) {
      case SB_LINEUP: axis.Line(zoom, -1); break;
      case SB_LINEDOWN: axis.Line(zoom, 1); break;
      case SB_PAGEUP: axis.PageStep(zoom, -1); break;
      case SB_PAGEDOWN: axis.PageStep(zoom, 1); break;
      case SB_THUMBPOSITION:
      case SB_THUMBTRACK: axis.Thumb(zoom, static_cast<short>(pos)); break;
      case SB_TOP: axis.Thumb(zoom, 0); break;
      case SB_BOTTOM: axis.Thumb(zoom, axis.MaxPosition(zoom)); break;
      // Includes the end-of-scroll message that follows each action, which moves nothing.
      default: return;
    }
  } else {
    return;
  }
  UpdateScrollBars();
  UpdateRulers();
  Invalidate(FALSE);
}

void CNUVQuickDlg::OnLButtonDown(UINT, CPoint point) {
  const PixelRect platen = PlatenArea();
  const CRect r = RectOf(platen);
  // Panning starts only above the smallest zoom and inside the platen. The capture keeps the moves
  // coming when the pointer leaves the window, and the start positions are saved for OnMouseMove.
  if (session_.Zoom() > kZoomMin && r.PtInRect(point)) {
    SetCapture(m_hWnd);
    panning_ = true;
    panStart_ = point;
    panStartX_ = session_.Horizontal().position;
    panStartY_ = session_.Vertical().position;
  }
}

void CNUVQuickDlg::OnLButtonUp(UINT, CPoint) {
  if (!panning_) return;
  ReleaseCapture();
  panning_ = false;
}

void CNUVQuickDlg::OnMouseMove(UINT, CPoint point) {
  if (!panning_) return;
  const PixelRect platen = PlatenArea();
  const int zoom = session_.Zoom();
  ScrollAxis& x = session_.Horizontal();
  ScrollAxis& y = session_.Vertical();
  // Measured from the button press and not from the last move, so rounding does not add up. The
  // distance is start minus current: pressing at 500 and moving left to 460 passes +40.
  x.Thumb(zoom, panStartX_ + PanCells(panStart_.x - point.x, x.size, zoom, platen.Width()));
  y.Thumb(zoom, panStartY_ + PanCells(panStart_.y - point.y, y.size, zoom, platen.Height()));
  UpdateScrollBars();
  UpdateRulers();
  Invalidate(FALSE);
}

// The paint context is made even when nothing gets drawn, because it marks the window as painted;
// otherwise Windows would keep sending the message. The centre lines come last, so they lie over
// the picture.
void CNUVQuickDlg::OnPaint() {
  CPaintDC paint(this);
  HDC dc = paint.m_hDC;
  const PixelRect p = PlatenArea();
  const CQdpFile* file = session_.File();
  if (dc != nullptr && p.Width() > 10 && p.Height() > 10) {
    HBRUSH ink = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    RECT frame = RectOf(p);
    FrameRect(dc, &frame, ink);
    // Inch ticks along the top and the left edge: 10 pixels at the centre and the edges, 5
    // elsewhere.
    const int widthInches = file != nullptr ? file->Settings().platenWidth : 16;
    const int heightInches = file != nullptr ? file->Settings().platenHeight : 18;
    for (int i = 0; i <= widthInches; ++i) {
      // Multiplying before dividing spreads the remainder: over 400 pixels and 16 inches, tick 1
      // is at 25 and tick 16 exactly at 400. An odd number of inches has no long centre tick, as
      // no whole inch falls there.
      const int x = p.left + (widthInches > 0 ? p.Width() * i / widthInches : 0);
      const int len = i == 0 || i == widthInches || 2 * i == widthInches ? 10 : 5;
      RECT tick{x, p.top - len, x + 1, p.top};
      FillRect(dc, &tick, ink);
    }
    for (int i = 0; i <= heightInches; ++i) {
      const int y = p.top + (heightInches > 0 ? p.Height() * i / heightInches : 0);
      const int len = i == 0 || i == heightInches || 2 * i == heightInches ? 10 : 5;
      RECT tick{p.left - len, y, p.left, y + 1};
      FillRect(dc, &tick, ink);
    }
    const PreviewBitmap& bitmap = session_.Bitmap();
    if (bitmap.Width() > 0 && bitmap.Height() > 0) {
      const int zoom = session_.Zoom();
      const ScrollAxis& x = session_.Horizontal();
      const ScrollAxis& y = session_.Vertical();
      // The page is the part of the bitmap visible at this zoom. With 1000 rows, position 100 and
      // a page of 250, the source starts at 1000 - 350 = row 650 from the bottom.
      const int srcWidth = x.Page(zoom), srcHeight = y.Page(zoom);
      // Rows are bottom-up: the visible top row counts from the bitmap's last row.
      const int srcY = bitmap.Height() - (y.position + srcHeight);
      // HALFTONE averages the pixels that are merged when shrinking, so fine detail does not drop
      // out.
      const bool shrinking = srcWidth > p.Width() || srcHeight > p.Height();
      SetStretchBltMode(dc, shrinking ? HALFTONE : kBlackOnWhite);
      // The picture is set one pixel inside the platen on each side, which keeps the frame
      // visible.
      StretchDIBits(dc, p.left + 1, p.top + 1, p.Width() - 2, p.Height() - 2, x.position, srcY, srcWidth, srcHeight,
                    bitmap.pixels.data(), &bitmap.header, DIB_RGB_COLORS, SRCCOPY);
    }
    RECT across{p.left, p.top + p.Height() / 2, p.right, p.top + p.Height() / 2 + 1};
    RECT down{p.left + p.Width() / 2, p.top, p.left + p.Width() / 2 + 1, p.bottom};
    FillRect(dc, &across, ink);
    FillRect(dc, &down, ink);
  }
}

void CNUVQuickDlg::OnDrawItem(int id, DRAWITEMSTRUCT* item) {
  if (id != IDC_BGCOLOUR || item == nullptr || item->hDC == nullptr) {
    CDialog::OnDrawItem(id, item);
    return;
  }
  const CQdpFile* file = session_.File();
  const bool white = file != nullptr && (file->WhiteKind() == 2 || file->WhiteKind() == 3);
  // Only a white job has a garment colour to show; otherwise the swatch is the dialog's face.
  HBRUSH brush = CreateSolidBrush(white ? session_.Background() : GetSysColor(COLOR_BTNFACE));
  FillRect(item->hDC, &item->rcItem, brush);
  // The brush is created anew for each draw and has to be deleted here, or every repaint would use
  // up another GDI object.
  DeleteObject(brush);
}

void CNUVQuickDlg::OnDestroy() {
  // Stopped while the window still exists, so neither timer can fire into a dialog that is being
  // torn down.
  KillTimer(kResizeTimer);
  KillTimer(kSendTimer);
  CDialog::OnDestroy();
}

void CNUVQuickDlg::OnChangeBackground() {
  CColorDialog chooser(session_.Background(), CC_FULLOPEN, this);
  if (chooser.DoModal() != IDOK) return;
  session_.SetBackground(chooser.GetColor());
  // Updates the preview and the swatch together; a cancelled chooser leaves both as they were.
  Rerender();
}

void CNUVQuickDlg::OnSend() {
  if (!session_.HasFile()) return;
  if (!session_.SendAllowed()) {
    hosthelpers::ShowErrorBox(m_hWnd, IDS_BLANK, 0);
    return;
  }
  const int type = FileTypeOf(session_.Path());
  CPrinter printer;
  // The callback lets the printer object ask the user without knowing about dialogs. It returns
  // the dialog's end code and passes the selected index back through the reference, -1 for none.
  const int chosen = printer.Choose(type, [this](const PrinterCandidates& candidates, int& index) {
    CPrinterDlg list(candidates, this);
    const INT_PTR answer = list.DoModal();
    index = list.Chosen();
    return static_cast<int>(answer);
  });
  // Tested before the sign checks so that closing the list is never taken for an error. After
  // that, a positive result is the string id of a message, a negative one ends silently and 0 goes
  // on to send.
  if (chosen == kChooseClosed) return;
  if (chosen > 0) {
    hosthelpers::ShowErrorBox(m_hWnd, static_cast<UINT>(chosen), 0);
    return;
  }
  if (chosen < 0) return;  // the walk's own failure: nothing to show
  // The button stays disabled through the send and a moment after it, so that a second click
  // queued meanwhile does not send the job twice.
  m_send.EnableWindow(FALSE);
  SetItemString(IDC_SEND, IDS_SENDING);
  int shown = 0;
  // Runs on the UI thread, so the dialog handles no input until it returns. A result other than 0
  // is the string id of the message, with the number from `shown` beside it.
  const int result = printer.Send(session_.Path().c_str(), type, &shown);
  if (result != 0) hosthelpers::ShowErrorBox(m_hWnd, static_cast<UINT>(result), shown);
  SetItemString(IDC_SEND, IDS_SEND);
  // Timer messages are delivered only after other queued ones, so clicks made during the send
  // reach a disabled button before OnTimer enables it.
  SetTimer(kSendTimer, kSendDelayMs);
}

}  // namespace kq::viewer
