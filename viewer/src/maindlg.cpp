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

// The open chooser's filters: pairs of NUL-terminated texts (the string's own terminator ends
// the list).
const std::u16string& OpenFilter() {
  using namespace std::string_view_literals;
  static const std::u16string filter(
      u"QDV6EFile (*.qdv6e;*.qdv6;*.qdvpr;*.qdvp;*.qdv4)\0*.qdv6e;*.qdv6;*.qdvpr;*.qdvp;*.qdv4\0All files (*.*)\0*.*\0"sv);
  return filter;
}

// Escape leaves the dialog open: every control of the dialog asks for the Escape key itself
// (WM_GETDLGCODE), so the dialog manager never turns it into IDCANCEL, and ignores it.
LRESULT KeepEscape(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
  if (message == WM_GETDLGCODE && lParam != 0) {
    const MSG* msg = reinterpret_cast<const MSG*>(lParam);
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_ESCAPE)
      return DefSubclassProc(window, message, wParam, lParam) | DLGC_WANTMESSAGE;
  }
  if ((message == WM_KEYDOWN || message == WM_KEYUP || message == WM_CHAR) && wParam == VK_ESCAPE) return 0;
  return DefSubclassProc(window, message, wParam, lParam);
}

BOOL SubclassChild(HWND child, LPARAM) {
  SetWindowSubclass(child, &KeepEscape, 1, 0);
  return TRUE;
}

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
int RowStep(Row kind, bool white) {
  switch (kind) {
    case Row::Line:
      return white ? 19 : 27;
    case Row::Separator:
      return white ? 22 : 25;
    case Row::AfterSeparator:
      return white ? 9 : 12;
    case Row::Button:
      return white ? 22 : 30;
    case Row::LastSeparator:
      return white ? 32 : 37;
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

const PanelRow* PanelRowOf(int valueId) {
  for (const PanelRow& row : PanelRows())
    if (row.valueId == valueId) return &row;
  return nullptr;
}

RECT RectOf(const PixelRect& r) { return RECT{r.left, r.top, r.right, r.bottom}; }

}  // namespace

INT_PTR CNUVQuickDlg::DoModal(HWND parent) {
  return DialogBoxParamW(ViewerModule(), MAKEINTRESOURCEW(IDD_VIEWER), parent, &CNUVQuickDlg::Proc,
                         reinterpret_cast<LPARAM>(this));
}

INT_PTR CNUVQuickDlg::Proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrW(dialog, DWLP_USER, lParam);
    auto* self = reinterpret_cast<CNUVQuickDlg*>(lParam);
    self->dialog_ = dialog;
  }
  auto* self = reinterpret_cast<CNUVQuickDlg*>(GetWindowLongPtrW(dialog, DWLP_USER));
  if (self == nullptr || self->dialog_ == nullptr) return FALSE;
  return self->Handle(message, wParam, lParam);
}

INT_PTR CNUVQuickDlg::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      OnInitDialog();
      return TRUE;
    case WM_COMMAND:
      OnCommand(LOWORD(wParam), HIWORD(wParam));
      return TRUE;
    case WM_SYSCOMMAND:
      if ((wParam & 0xFFF0) == kAboutCommand) {
        OnSysCommand(wParam);
        return TRUE;
      }
      return FALSE;
    case WM_CLOSE:
      EndDialog(dialog_, kEndClose);
      return TRUE;
    case WM_TIMER:
      OnTimer(wParam);
      return TRUE;
    case WM_SIZE:
      // The first size message of a burst starts the timer; the layout follows when it fires.
      if (!resizePending_) {
        resizePending_ = true;
        SetTimer(dialog_, kResizeTimer, kResizeDelayMs, nullptr);
      }
      return TRUE;
    case WM_DROPFILES:
      OnDropFiles(reinterpret_cast<HDROP>(wParam));
      return TRUE;
    case WM_HSCROLL:
    case WM_VSCROLL:
      OnScroll(reinterpret_cast<HWND>(lParam), LOWORD(wParam), static_cast<short>(HIWORD(wParam)),
               message == WM_VSCROLL);
      return TRUE;
    case WM_LBUTTONDOWN:
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
      OnMouse(message, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      return TRUE;
    case WM_PAINT:
      OnPaint();
      return TRUE;
    case WM_GETDLGCODE:
      // The dialog itself, when it has the focus, keeps Escape too.
      if (lParam != 0 && reinterpret_cast<const MSG*>(lParam)->wParam == VK_ESCAPE) {
        SetWindowLongPtrW(dialog_, DWLP_MSGRESULT, DLGC_WANTMESSAGE);
        return TRUE;
      }
      return FALSE;
    case WM_DESTROY:
      KillTimer(dialog_, kResizeTimer);
      KillTimer(dialog_, kSendTimer);
      return FALSE;
    default:
      return FALSE;
  }
}

void CNUVQuickDlg::SetItemString(int id, UINT stringId) {
  SetWindowTextW(Item(id), stringId == 0 ? u"" : LangString(stringId).c_str());
}

void CNUVQuickDlg::Show(int id, bool shown) { ShowWindow(Item(id), shown ? SW_SHOW : SW_HIDE); }

void CNUVQuickDlg::OnInitDialog() {
  HINSTANCE module = ViewerModule();
  SendMessageW(dialog_, WM_SETICON, ICON_BIG,
               reinterpret_cast<LPARAM>(LoadImageW(module, MAKEINTRESOURCEW(IDI_VIEWER), IMAGE_ICON, 32, 32, 0)));
  SendMessageW(dialog_, WM_SETICON, ICON_SMALL,
               reinterpret_cast<LPARAM>(LoadImageW(module, MAKEINTRESOURCEW(IDI_VIEWER), IMAGE_ICON, 16, 16, 0)));
  if (mode_ == 1)
    SetWindowLongPtrW(dialog_, GWL_STYLE, GetWindowLongPtrW(dialog_, GWL_STYLE) & ~static_cast<LONG_PTR>(WS_MINIMIZEBOX));
  const std::u16string about = LangString(IDS_ABOUTMENU);
  if (HMENU system = GetSystemMenu(dialog_, FALSE); system != nullptr && !about.empty()) {
    AppendMenuW(system, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(system, MF_STRING, kAboutCommand, about.c_str());
  }
  LoadLabels();
  CheckRadioButton(dialog_, IDC_RADIO_C, IDC_RADIO_K, IDC_RADIO_C);
  for (int id = IDC_RADIO_C; id <= IDC_RADIO_K; ++id) Show(id, false);
  dpi_ = DpiFactor(dialog_);
  SendMessageW(Item(IDC_ZOOM), TBM_SETRANGE, TRUE, MAKELPARAM(0, 10));
  SendMessageW(Item(IDC_ZOOM), TBM_SETTICFREQ, 2, 0);
  SendMessageW(Item(IDC_ZOOM), TBM_SETPOS, TRUE, 0);
  EnumChildWindows(dialog_, &SubclassChild, 0);
  DragAcceptFiles(dialog_, TRUE);
  PlaceViewControls();

  if (mode_ == 0) {
    LayoutPanel();
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    std::u16string first = argv != nullptr && argc >= 2 ? std::u16string(argv[1]) : std::u16string();
    if (argv != nullptr) LocalFree(static_cast<HLOCAL>(argv));
    SetWindowTextW(dialog_, LangString(IDS_PREVIEW_TITLE).c_str());
    if (argc < 2) {
      SetWindowTextW(Item(IDC_SEND), u"");
      Browse();
    } else {
      OpenFile(first);
    }
    return;
  }
  if (!OpenFile(path_)) {
    EndDialog(dialog_, kEndClose);
    return;
  }
  Show(IDC_SEND, false);
  SetItemString(IDC_BROWSE, IDS_SAVE);
  // Centred on the desktop, topmost and in front: the messenger shows it over every window.
  RECT desk{}, own{};
  GetWindowRect(GetDesktopWindow(), &desk);
  GetWindowRect(dialog_, &own);
  const int w = own.right - own.left, h = own.bottom - own.top;
  SetWindowPos(dialog_, HWND_TOPMOST, desk.left + (desk.right - desk.left - w) / 2,
               desk.top + (desk.bottom - desk.top - h) / 2, 0, 0, SWP_NOSIZE);
  SetForegroundWindow(dialog_);
}

void CNUVQuickDlg::LoadLabels() {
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
  SetWindowTextW(Item(IDC_ZOOM_MIN), Format(zoom, kZoomMin).c_str());
  SetWindowTextW(Item(IDC_ZOOM_MAX), Format(zoom, kZoomMax).c_str());
}

bool CNUVQuickDlg::OpenFile(const std::u16string& path) {
  SetItemString(IDC_SEND, IDS_LOADING);
  OpenFailure failure;
  if (!session_.Open(path, &failure)) {
    if (mode_ != 1) hosthelpers::ShowErrorBox(dialog_, failure.message, failure.code, failure.detail.c_str());
    SetItemString(IDC_SEND, session_.HasFile() ? IDS_SEND : 0);
    return false;
  }
  FillLayerList();
  FillPanel();
  LayoutPanel();
  SendMessageW(Item(IDC_ZOOM), TBM_SETPOS, TRUE, 0);
  PlaceViewControls();  // the preview takes the new platen's proportions
  ApplyLayerSelection();
  SetWindowTextW(dialog_, mode_ == 1 ? LangString(IDS_PREVIEW_TITLE).c_str() : session_.Path().c_str());
  SetItemString(IDC_SEND, IDS_SEND);
  EnableWindow(Item(IDC_SEND), session_.SendAllowed() ? TRUE : FALSE);
  return true;
}

void CNUVQuickDlg::Browse() {
  if (mode_ == 1) {
    EndDialog(dialog_, session_.SaveCode());
    return;
  }
  WCHAR file[MAX_PATH] = {};
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = dialog_;
  ofn.lpstrFilter = OpenFilter().c_str();
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = file;
  ofn.nMaxFile = MAX_PATH;
  ofn.lpstrDefExt = u"qdv6e";
  ofn.Flags = OFN_FILEMUSTEXIST | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST;
  if (GetOpenFileNameW(&ofn)) OpenFile(file);
}

void CNUVQuickDlg::FillLayerList() {
  HWND list = Item(IDC_LAYER);
  SendMessageW(list, WM_SETREDRAW, FALSE, 0);
  SendMessageW(list, CB_RESETCONTENT, 0, 0);
  for (const std::u16string& item : session_.LayerItems(LangString(IDS_TOTAL)))
    SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
  SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(session_.LayerItem()), 0);
  SendMessageW(list, WM_SETREDRAW, TRUE, 0);
}

void CNUVQuickDlg::FillPanel() {
  const CQdpFile* file = session_.File();
  if (file == nullptr) return;
  for (const PanelRow& row : PanelRows()) {
    if (row.show == PanelShow::Never) continue;
    if (row.field == Field::MultiPass) SetItemString(row.labelId, FieldLabel(row.field, *file));
    SetWindowTextW(Item(row.valueId), FormatField(row.field, *file).c_str());
  }
}

void CNUVQuickDlg::LayoutPanel() {
  const CQdpFile* file = session_.File();
  const bool white = file != nullptr && (file->WhiteKind() == 2 || file->WhiteKind() == 3);
  RECT first{};
  GetWindowRect(Item(IDC_JOBNAME_LABEL), &first);
  POINT origin{first.left, first.top};
  ScreenToClient(dialog_, &origin);
  int y = 40;
  for (const PanelPlace& place : kPanelPlaces) {
    const PanelRow* row = place.valueId != 0 ? PanelRowOf(place.valueId) : nullptr;
    const bool shown = row == nullptr || file == nullptr ? row == nullptr || row->show != PanelShow::Never
                                                         : PanelRowShown(*row, *file);
    for (int id : {place.labelId, place.valueId}) {
      if (id == 0) continue;
      HWND control = Item(id);
      ShowWindow(control, shown ? SW_SHOW : SW_HIDE);
      if (!shown) continue;
      RECT r{};
      GetWindowRect(control, &r);
      POINT at{r.left, r.top};
      ScreenToClient(dialog_, &at);
      SetWindowPos(control, nullptr, at.x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    }
    if (shown) y += static_cast<int>(RowStep(place.kind, white) * dpi_);
  }
}

void CNUVQuickDlg::ApplyLayerSelection() {
  CheckDlgButton(dialog_, IDC_WHITEDATA, session_.WhiteOnly() ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(dialog_, IDC_SPECIALDATA, session_.SpecialOnly() ? BST_CHECKED : BST_UNCHECKED);
  EnableWindow(Item(IDC_WHITEDATA), session_.WhiteDataEnabled() ? TRUE : FALSE);
  EnableWindow(Item(IDC_SPECIALDATA), session_.SpecialDataEnabled() ? TRUE : FALSE);
  Rerender();
}

void CNUVQuickDlg::ReadViewFlags() {
  session_.SetViewFlags(IsDlgButtonChecked(dialog_, IDC_WHITEDATA) == BST_CHECKED,
                        IsDlgButtonChecked(dialog_, IDC_SPECIALDATA) == BST_CHECKED);
  EnableWindow(Item(IDC_SPECIALDATA), session_.SpecialDataEnabled() ? TRUE : FALSE);
  Rerender();
}

void CNUVQuickDlg::Rerender() {
  session_.Render();
  UpdateScrollBars();
  UpdateRulers();
  InvalidateRect(dialog_, nullptr, FALSE);
}

void CNUVQuickDlg::UpdateScrollBars() {
  const int zoom = session_.Zoom();
  auto set = [zoom](HWND bar, const ScrollAxis& axis) {
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_ALL;
    info.nMin = 0;
    info.nMax = std::max(0, axis.size - 1);
    info.nPage = static_cast<UINT>(axis.Page(zoom));
    info.nPos = axis.position;
    SetScrollInfo(bar, SB_CTL, &info, TRUE);
  };
  set(Item(IDC_HSCROLL), session_.Horizontal());
  set(Item(IDC_VSCROLL), session_.Vertical());
}

PixelRect CNUVQuickDlg::PlatenArea() const {
  RECT client{}, separator{};
  GetClientRect(dialog_, &client);
  GetWindowRect(GetDlgItem(dialog_, IDC_PANEL_SEPARATOR), &separator);
  POINT right{separator.right, separator.top};
  ScreenToClient(dialog_, &right);
  const PixelRect area = PreviewArea(client.right, client.bottom, right.x, dpi_);
  const CQdpFile* file = session_.File();
  const int width = file != nullptr ? file->Settings().platenWidth : 16;
  const int height = file != nullptr ? file->Settings().platenHeight : 18;
  return PlatenRect(area, width, height);
}

void CNUVQuickDlg::UpdateRulers() {
  const PixelRect platen = PlatenArea();
  const bool shown = platen.Width() > 10 && platen.Height() > 10;
  const CQdpFile* file = session_.File();
  for (int id = IDC_RULER_VTOP; id <= IDC_RULER_HLEFT; ++id) Show(id, shown && file != nullptr);
  if (!shown || file == nullptr) return;
  const RulerTexts across = RulerLabels(session_.Horizontal(), session_.Zoom(), file->Settings().platenWidth);
  const RulerTexts down = RulerLabels(session_.Vertical(), session_.Zoom(), file->Settings().platenHeight);
  SetWindowTextW(Item(IDC_RULER_HLEFT), across.first.c_str());
  SetWindowTextW(Item(IDC_RULER_HCENTRE), across.centre.c_str());
  SetWindowTextW(Item(IDC_RULER_HRIGHT), across.last.c_str());
  SetWindowTextW(Item(IDC_RULER_VTOP), down.first.c_str());
  SetWindowTextW(Item(IDC_RULER_VCENTRE), down.centre.c_str());
  SetWindowTextW(Item(IDC_RULER_VBOTTOM), down.last.c_str());
}

void CNUVQuickDlg::PlaceViewControls() {
  const PixelRect p = PlatenArea();
  const int bar = static_cast<int>(12 * dpi_);
  MoveWindow(Item(IDC_HSCROLL), p.left, p.bottom + 1, std::max(0, p.Width()), bar, TRUE);
  MoveWindow(Item(IDC_VSCROLL), p.right + 1, p.top, bar, std::max(0, p.Height()), TRUE);
  const int sliderTop = p.bottom + static_cast<int>(20 * dpi_);
  const int sliderHeight = static_cast<int>(30 * dpi_);
  const int labelWidth = static_cast<int>(50 * dpi_);
  const int sliderWidth = std::max(0, p.Width() - 2 * labelWidth);
  MoveWindow(Item(IDC_ZOOM_MIN), p.left, sliderTop, labelWidth, sliderHeight, TRUE);
  MoveWindow(Item(IDC_ZOOM), p.left + labelWidth, sliderTop, sliderWidth, sliderHeight, TRUE);
  MoveWindow(Item(IDC_ZOOM_MAX), p.left + labelWidth + sliderWidth, sliderTop, labelWidth, sliderHeight, TRUE);
  UpdateRulers();
}

void CNUVQuickDlg::OnCommand(int id, int code) {
  switch (id) {
    case IDOK:
      return;  // Enter does nothing
    case IDCANCEL:
      EndDialog(dialog_, kEndClose);
      return;
    case IDC_BROWSE:
      Browse();
      return;
    case IDC_DETAILS:
      if (session_.HasFile()) CDetailDlg(dialog_, session_.File()).DoModal();
      return;
    case IDC_SEND:
      Send();
      return;
    case IDC_BGCHANGE:
      ChangeBackground();
      return;
    case IDC_LAYER:
      if (code == CBN_SELCHANGE) {
        session_.SelectLayer(static_cast<int>(SendMessageW(Item(IDC_LAYER), CB_GETCURSEL, 0, 0)));
        ApplyLayerSelection();
      }
      return;
    case IDC_WHITEDATA:
    case IDC_SPECIALDATA:
      ReadViewFlags();
      return;
    case IDC_RADIO_C:
    case IDC_RADIO_M:
    case IDC_RADIO_Y:
    case IDC_RADIO_K:
      // The white plane is chosen when the planes are summed: the file is read again.
      session_.SetWhitePlaneIndex(id - IDC_RADIO_C);
      if (session_.HasFile()) OpenFile(session_.Path());
      return;
    default:
      return;
  }
}

void CNUVQuickDlg::OnSysCommand(WPARAM) { CAboutDlg().DoModal(dialog_); }

void CNUVQuickDlg::OnTimer(UINT_PTR id) {
  if (id == kResizeTimer) {
    KillTimer(dialog_, kResizeTimer);
    resizePending_ = false;
    InvalidateRect(dialog_, nullptr, TRUE);
    PlaceViewControls();
  } else if (id == kSendTimer) {
    KillTimer(dialog_, kSendTimer);
    EnableWindow(Item(IDC_SEND), TRUE);
  }
}

void CNUVQuickDlg::OnDropFiles(HDROP drop) {
  if (mode_ == 1) {
    DragFinish(drop);
    return;
  }
  std::u16string path;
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
    hosthelpers::ShowErrorBox(dialog_, IDS_DATA_ERROR, 0);
    return;
  }
  OpenFile(path);
}

void CNUVQuickDlg::OnScroll(HWND control, WORD code, int position, bool vertical) {
  const int zoom = session_.Zoom();
  if (control == Item(IDC_ZOOM)) {
    const int to = ZoomOfPosition(static_cast<int>(SendMessageW(control, TBM_GETPOS, 0, 0)));
    if (to == zoom) return;
    session_.SetZoom(to);
  } else if (control == Item(IDC_HSCROLL) || control == Item(IDC_VSCROLL)) {
    ScrollAxis& axis = control == Item(IDC_VSCROLL) ? session_.Vertical() : session_.Horizontal();
    switch (code) {
      case SB_LINEUP:
        axis.Line(zoom, -1);
        break;
      case SB_LINEDOWN:
        axis.Line(zoom, 1);
        break;
      case SB_PAGEUP:
        axis.PageStep(zoom, -1);
        break;
      case SB_PAGEDOWN:
        axis.PageStep(zoom, 1);
        break;
      case SB_THUMBPOSITION:
      case SB_THUMBTRACK:
        axis.Thumb(zoom, position);
        break;
      case SB_TOP:
        axis.Thumb(zoom, 0);
        break;
      case SB_BOTTOM:
        axis.Thumb(zoom, axis.MaxPosition(zoom));
        break;
      default:
        return;
    }
  } else {
    return;
  }
  (void)vertical;
  UpdateScrollBars();
  UpdateRulers();
  InvalidateRect(dialog_, nullptr, FALSE);
}

void CNUVQuickDlg::OnMouse(UINT message, POINT point) {
  const PixelRect platen = PlatenArea();
  if (message == WM_LBUTTONDOWN) {
    RECT r = RectOf(platen);
    if (session_.Zoom() > kZoomMin && PtInRect(&r, point)) {
      SetCapture(dialog_);
      panning_ = true;
      panStart_ = point;
      panStartX_ = session_.Horizontal().position;
      panStartY_ = session_.Vertical().position;
    }
    return;
  }
  if (!panning_) return;
  if (message == WM_LBUTTONUP) {
    ReleaseCapture();
    panning_ = false;
    return;
  }
  const int zoom = session_.Zoom();
  ScrollAxis& x = session_.Horizontal();
  ScrollAxis& y = session_.Vertical();
  x.Thumb(zoom, panStartX_ + PanCells(panStart_.x - point.x, x.size, zoom, platen.Width()));
  y.Thumb(zoom, panStartY_ + PanCells(panStart_.y - point.y, y.size, zoom, platen.Height()));
  UpdateScrollBars();
  UpdateRulers();
  InvalidateRect(dialog_, nullptr, FALSE);
}

void CNUVQuickDlg::OnPaint() {
  PAINTSTRUCT paint{};
  HDC dc = BeginPaint(dialog_, &paint);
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
      const int srcWidth = x.Page(zoom), srcHeight = y.Page(zoom);
      // Rows are bottom-up: the visible top row counts from the bitmap's last row.
      const int srcY = bitmap.Height() - (y.position + srcHeight);
      const bool shrinking = srcWidth > p.Width() || srcHeight > p.Height();
      SetStretchBltMode(dc, shrinking ? HALFTONE : kBlackOnWhite);
      StretchDIBits(dc, p.left + 1, p.top + 1, p.Width() - 2, p.Height() - 2, x.position, srcY, srcWidth, srcHeight,
                    bitmap.pixels.data(), &bitmap.header, DIB_RGB_COLORS, SRCCOPY);
    }
    RECT across{p.left, p.top + p.Height() / 2, p.right, p.top + p.Height() / 2 + 1};
    RECT down{p.left + p.Width() / 2, p.top, p.left + p.Width() / 2 + 1, p.bottom};
    FillRect(dc, &across, ink);
    FillRect(dc, &down, ink);
  }
  if (dc != nullptr && file != nullptr && (file->WhiteKind() == 2 || file->WhiteKind() == 3)) {
    RECT swatch{};
    GetWindowRect(Item(IDC_BGCOLOUR), &swatch);
    POINT a{swatch.left, swatch.top}, b{swatch.right, swatch.bottom};
    ScreenToClient(dialog_, &a);
    ScreenToClient(dialog_, &b);
    RECT r{a.x, a.y, b.x, b.y};
    HBRUSH brush = CreateSolidBrush(session_.Background());
    FillRect(dc, &r, brush);
    DeleteObject(brush);
  }
  EndPaint(dialog_, &paint);
}

void CNUVQuickDlg::ChangeBackground() {
  static COLORREF custom[16] = {};
  CHOOSECOLORW choose{};
  choose.lStructSize = sizeof choose;
  choose.hwndOwner = dialog_;
  choose.rgbResult = session_.Background();
  choose.lpCustColors = custom;
  choose.Flags = CC_RGBINIT | CC_FULLOPEN;
  if (!ChooseColorW(&choose)) return;
  session_.SetBackground(choose.rgbResult);
  Rerender();
}

void CNUVQuickDlg::Send() {
  if (!session_.HasFile()) return;
  if (!session_.SendAllowed()) {
    hosthelpers::ShowErrorBox(dialog_, IDS_BLANK, 0);
    return;
  }
  const int type = FileTypeOf(session_.Path());
  CPrinter printer;
  const int chosen = printer.Choose(type, [this](const PrinterCandidates& candidates, int& index) {
    CPrinterDlg list(candidates);
    const INT_PTR answer = list.DoModal(dialog_);
    index = list.Chosen();
    return static_cast<int>(answer);
  });
  if (chosen == kChooseClosed) return;
  if (chosen > 0) {
    hosthelpers::ShowErrorBox(dialog_, static_cast<UINT>(chosen), 0);
    return;
  }
  if (chosen < 0) return;  // the walk's own failure: nothing to show
  // The button stays disabled through the send and a moment after it, so that a second click
  // queued meanwhile does not send the job twice.
  EnableWindow(Item(IDC_SEND), FALSE);
  SetItemString(IDC_SEND, IDS_SENDING);
  int shown = 0;
  const int result = printer.Send(session_.Path().c_str(), type, &shown);
  if (result != 0) hosthelpers::ShowErrorBox(dialog_, static_cast<UINT>(result), shown);
  SetItemString(IDC_SEND, IDS_SEND);
  SetTimer(dialog_, kSendTimer, kSendDelayMs, nullptr);
}

}  // namespace kq::viewer
