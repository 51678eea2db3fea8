/*
 * Runs the update wizard: choose a file, read the precautions, choose a printer, confirm the
 * parts, wait for the restart, see the result. The pages hold little state; they reach the sheet
 * through CFirmUpSheet::Of and share its file path, printer name and result text. Each
 * OnWizardNext turns an error code into one of three outcomes: a warning box and the same page, a
 * result text and the finish page, or the next step. The finish page shows whatever text an
 * earlier page left, and its Next clears that text before the wizard starts over at the file page.
 */
#include "firmup_sheet.h"

#include "hosthelpers/discovery.h"
#include "hosthelpers/hostenv.h"
#include "toolscommon/about.h"

namespace {

constexpr UINT kDeferMs = 20;
constexpr std::uint32_t kPrinterMask = 0x60000010;  // this model, network or local port
constexpr const WCHAR* kVirtualPrinter = u"Virtual printer";

void SetText(const CWnd& page, int id, UINT stringId) {
  hosthelpers::SetLangWindowText(::GetDlgItem(page.GetSafeHwnd(), id), stringId);
}

std::u16string LoadString(UINT id) {
  std::u16string text;
  hosthelpers::LoadLangCString(id, text);
  return text;
}

// "%01x.%02x.%04x" in a loaded format, filled with the version's major, minor and build; other
// text, other conversions included, is kept as it stands.
std::u16string FillVersionFormat(const std::u16string& format, std::uint32_t version) {
  const std::u16string numbers = flashkit::VersionText(version);  // "m.mm.bbbb"
  const std::u16string conversion = u"%01x.%02x.%04x";
  // The loaded string is searched as plain text and never used as a format, so a stray conversion
  // in it can do no harm. Version 0x01020034 turns "%01x.%02x.%04x" into "1.02.0034"; only the
  // first occurrence is replaced.
  const std::size_t at = format.find(conversion);
  if (at == std::u16string::npos) return format;
  return format.substr(0, at) + numbers + format.substr(at + conversion.size());
}

int AddPrinterToCombo(std::uint32_t, const WCHAR* queueName, void* context) {
  static_cast<CComboBox*>(context)->AddString(queueName);
  return 1;
}

bool IsControl(const CWnd* control, int id) { return control && control->GetDlgCtrlID() == id; }

// The brush belongs to the system, so the caller has nothing to delete; it gives the text the
// dialog's face colour as background.
HBRUSH RedText(CDC* dc) {
  dc->SetTextColor(RGB(255, 0, 0));
  dc->SetBkMode(TRANSPARENT);
  return ::GetSysColorBrush(COLOR_BTNFACE);
}

}  // namespace

// ---- Page 1: the update file ---------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CFirmUpSelectFile, CPropertyPage)
ON_BN_CLICKED(IDC_BROWSE, &CFirmUpSelectFile::OnBrowse)
ON_WM_DROPFILES()
END_MESSAGE_MAP()

void CFirmUpSelectFile::DoDataExchange(CDataExchange* dx) {
  CPropertyPage::DoDataExchange(dx);
  DDX_Text(dx, IDC_FILE_PATH, PathText);
}

BOOL CFirmUpSelectFile::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  SetText(*this, IDC_TEXT_1005, IDS_SELECT_FILE);
  SetText(*this, IDC_BROWSE, IDS_BROWSE);
  // Without this the page's window gets no WM_DROPFILES and OnDropFiles never runs.
  DragAcceptFiles(TRUE);
  return TRUE;
}

BOOL CFirmUpSelectFile::OnSetActive() {
  CPropertyPage::OnSetActive();
  // Posted, so it takes effect after this handler has returned. The first page offers no Back.
  CFirmUpSheet::Of(*this).PostWizButtons(PSWIZB_NEXT);
  return TRUE;
}

LRESULT CFirmUpSelectFile::OnWizardNext() {
  // Fetches a path that was typed in, which PathText doesn't hold yet. The sheet then keeps the
  // checked path, and the later pages read versions and parts from that file.
  UpdateData(TRUE);
  if (CFirmUpSheet::Of(*this).ValidateUpdateFile(PathText)) return 0;
  flashkit::ShowWarningBox(IDS_NOT_VWF, 0);
  return -1;
}

void CFirmUpSelectFile::OnBrowse() {
  // Takes over typed text first, so that the chooser opens with it; on Cancel both the edit and
  // PathText keep that text.
  UpdateData(TRUE);
  CFileDialog chooser(TRUE, u"vwf", PathText.c_str(),
                      OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_EXPLORER | OFN_ENABLESIZING,
                      u"VWF File (*.vwf)|*.vwf|All files (*.*)|*.*||", this);
  if (chooser.DoModal() != IDOK) return;
  PathText = chooser.GetPathName();
  UpdateData(FALSE);
  Invalidate();
}

void CFirmUpSelectFile::OnDropFiles(HDROP drop) {
  WCHAR path[360] = {};
  // Index 0 takes the first file when several are dropped. The path is only shown here; the check
  // waits for Next.
  if (::DragQueryFileW(drop, 0, path, 360) > 0) {
    PathText = path;
    UpdateData(FALSE);
  }
  ::DragFinish(drop);
}

// ---- Page 2: target version and precautions ------------------------------------------------------

BOOL CFirmUpFirst::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  CFirmUpSheet::Of(*this).ApplyLargeBoldFont(GetDlgItem(IDC_TEXT_1009));
  return TRUE;
}

BOOL CFirmUpFirst::OnSetActive() {
  CPropertyPage::OnSetActive();
  CFirmUpSheet& sheet = CFirmUpSheet::Of(*this);
  sheet.PostWizButtons(PSWIZB_BACK | PSWIZB_NEXT);
  // Filled at each activation and not once in OnInitDialog, as the user can go back and choose
  // another file.
  SetDlgItemText(IDC_TEXT_1005, FillVersionFormat(LoadString(IDS_FIRST_VERSION), sheet.FileMainVersion()));
  SetText(*this, IDC_TEXT_1009, IDS_FIRST_WARNING);
  SetText(*this, IDC_TEXT_1010, IDS_FIRST_CHECK);
  SetText(*this, IDC_TEXT_1011, IDS_FIRST_POINT1);
  SetText(*this, IDC_TEXT_1015, IDS_FIRST_POINT2);
  SetText(*this, IDC_TEXT_1013, IDS_FIRST_POINT3);
  return TRUE;
}

HBRUSH CFirmUpFirst::OnCtlColor(CDC* dc, CWnd* control, UINT ctlColor) {
  if (IsControl(control, IDC_TEXT_1009)) return RedText(dc);
  return CPropertyPage::OnCtlColor(dc, control, ctlColor);
}

// ---- Page 3: the printer -------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CFirmUpSelectPrinter, CPropertyPage)
ON_CBN_SELCHANGE(IDC_PRINTER_COMBO, &CFirmUpSelectPrinter::OnSelectionChange)
ON_BN_CLICKED(IDC_RESEARCH, &CFirmUpSelectPrinter::OnResearch)
END_MESSAGE_MAP()

void CFirmUpSelectPrinter::DoDataExchange(CDataExchange* dx) {
  CPropertyPage::DoDataExchange(dx);
  DDX_Control(dx, IDC_PRINTER_COMBO, PrinterCombo);
}

BOOL CFirmUpSelectPrinter::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  SetText(*this, IDC_TEXT_1005, IDS_PRINTER_SELECT);
  SetText(*this, IDC_TEXT_1008, IDS_PRINTER_NONE);
  SetText(*this, IDC_TEXT_1009, IDS_PRINTER_NEXT);
  SetText(*this, IDC_RESEARCH, IDS_RESEARCH);
  return TRUE;
}

void CFirmUpSelectPrinter::PostButtonsForList() {
  CFirmUpSheet::Of(*this).PostWizButtons(PrinterCombo.GetCount() > 0 ? PSWIZB_BACK | PSWIZB_NEXT : PSWIZB_BACK);
}

BOOL CFirmUpSelectPrinter::OnSetActive() {
  CPropertyPage::OnSetActive();
  // The list comes before the buttons, because PostButtonsForList goes by the number of entries.
  FillPrinterCombo();
  PostButtonsForList();
  return TRUE;
}

void CFirmUpSelectPrinter::FillPrinterCombo() {
  CString remembered;
  // The selected name has to be read before ResetContent empties the list; it is looked up again
  // after the printers are listed anew.
  if (const int current = PrinterCombo.GetCurSel(); current != CB_ERR) PrinterCombo.GetLBText(current, remembered);
  PrinterCombo.ResetContent();
  if (CFirmUpSheet::Of(*this).App().DemoMode) {
    PrinterCombo.AddString(kVirtualPrinter);
    PrinterCombo.SetCurSel(0);
  } else {
    hosthelpers::EnumTargetPrinters(kPrinterMask, AddPrinterToCombo, &PrinterCombo);
    const LRESULT found = remembered.empty() ? CB_ERR : PrinterCombo.FindStringExact(-1, remembered.c_str());
    // A printer that is gone falls back to the first entry. With an empty list SetCurSel(0)
    // selects nothing, and ChosenName ends up empty.
    PrinterCombo.SetCurSel(found != CB_ERR ? static_cast<int>(found) : 0);
  }
  // A selection set by code sends no CBN_SELCHANGE, so the handler is called directly to keep
  // ChosenName in step with the list.
  OnSelectionChange();
}

void CFirmUpSelectPrinter::OnSelectionChange() {
  ChosenName.clear();
  if (const int index = PrinterCombo.GetCurSel(); index != CB_ERR) PrinterCombo.GetLBText(index, ChosenName);
}

void CFirmUpSelectPrinter::OnResearch() {
  // Holding Control and Shift while clicking turns demonstration mode on before the refill, which
  // then lists the virtual printer alone. Nothing on the pages turns it off again.
  if (CFirmUpSheet::IsDemoHotkey()) CFirmUpSheet::Of(*this).App().DemoMode = 1;
  FillPrinterCombo();
  PostButtonsForList();
}

LRESULT CFirmUpSelectPrinter::OnWizardNext() {
  CFirmUpSheet& sheet = CFirmUpSheet::Of(*this);
  // Both answers start at 1, so a check that is skipped counts as passed.
  std::int32_t modelOk = 1;
  std::int32_t anyUpdate = 1;
  int code = 0;
  {
    // The inner block ends the wait cursor before a message box can appear.
    CWaitCursor wait;
    sheet.SetPrinterName(ChosenName.c_str());
    sheet.PostWizButtons(PSWIZB_BACK);
    // With Control and Shift held the model check is skipped, but the versions are still compared.
    // CompareVersions runs only for a model that was accepted without an error.
    if (!CFirmUpSheet::IsDemoHotkey()) code = sheet.CheckPrinterModel(modelOk);
    if (code == 0 && modelOk == 1) code = sheet.CompareVersions(anyUpdate);
  }

  // The code is judged before the two answers, as they mean something only when the calls
  // succeeded. A code with a warning keeps the user here; one with a result text ends on the
  // finish page.
  if (const UINT warning = flashkit::UpdateLogic::ShowUpdateError(code)) {
    // Back alone was posted before the printer was asked; Next has to return so that the user can
    // try again.
    sheet.PostWizButtons(PSWIZB_BACK | PSWIZB_NEXT);
    flashkit::ShowWarningBox(warning, code);
    return -1;
  }
  if (const UINT result = flashkit::UpdateLogic::ResultTextForError(code)) {
    sheet.SetResultText(result, 1);
    return IDD_FINISH;
  }
  if (modelOk == 0) {
    flashkit::ShowWarningBox(IDS_NOT_SUPPORTED, 0);
    return -1;
  }
  if (anyUpdate == 0) {
    // The 0 marks an ending that is no failure, in contrast to the 1 passed with an error's text
    // above.
    sheet.SetResultText(IDS_ALREADY_NEWER, 0);
    return IDD_FINISH;
  }
  return IDD_ONE_TIME;
}

// ---- Page 4: what the update sends ---------------------------------------------------------------

BOOL CFirmUp1Time::OnSetActive() {
  CPropertyPage::OnSetActive();
  CFirmUpSheet& sheet = CFirmUpSheet::Of(*this);
  sheet.SetWizButtonsDeferred(PSWIZB_BACK | PSWIZB_NEXT);
  SetText(*this, IDC_TEXT_1005, IDS_ONE_TIME_NEXT);
  SetText(*this, IDC_TEXT_1008, IDS_ONE_TIME_POWER);
  SetText(*this, IDC_TEXT_1009, IDS_ONE_TIME_NOTE);
  std::u16string names, versions, skippedNames, skippedVersions;
  sheet.BuildUpdateList(names, versions);
  sheet.BuildSkippedList(skippedNames, skippedVersions);
  // The two statics form a table, so both texts need the same line breaks. The heading's break on
  // the left is matched by one leading break on the right, and the two breaks around the skipped
  // heading by two more. A change to one side needs the same change on the other, or versions
  // stand beside the wrong names.
  std::u16string left = LoadString(IDS_UPDATE_LIST) + u"\r\n" + names;
  std::u16string right = u"\r\n" + versions;
  if (!skippedNames.empty()) {
    left += u"\r\n" + LoadString(IDS_SKIPPED_LIST) + u"\r\n" + skippedNames;
    right += u"\r\n\r\n" + skippedVersions;
  }
  SetDlgItemText(IDC_TEXT_1010, left);
  SetDlgItemText(IDC_TEXT_1011, right);
  return TRUE;
}

LRESULT CFirmUp1Time::OnWizardNext() {
  CFirmUpSheet& sheet = CFirmUpSheet::Of(*this);
  const int code = sheet.SendUpdateParts();
  if (const UINT warning = flashkit::UpdateLogic::ShowUpdateError(code)) {
    flashkit::ShowWarningBox(warning, code);
    return -1;
  }
  if (const UINT result = flashkit::UpdateLogic::ResultTextForError(code)) {
    sheet.SetResultText(result, 1);
    return IDD_FINISH;
  }
  // Named by its id because the neighbour in the sheet's order is the finish page; returning 0
  // would pass over the restart page.
  return IDD_UPDATING;
}

// Static 1011 lies over the right part of 1010: drawn without a background of its own.
HBRUSH CFirmUp1Time::OnCtlColor(CDC* dc, CWnd* control, UINT ctlColor) {
  if (!IsControl(control, IDC_TEXT_1011)) return CPropertyPage::OnCtlColor(dc, control, ctlColor);
  dc->SetBkMode(TRANSPARENT);
  return static_cast<HBRUSH>(::GetStockObject(HOLLOW_BRUSH));
}

// ---- Page 5: the result --------------------------------------------------------------------------

BOOL CFirmUpFinish::OnSetActive() {
  CPropertyPage::OnSetActive();
  CFirmUpSheet& sheet = CFirmUpSheet::Of(*this);
  std::u16string text;
  // With 1 the page offers Next, which leads back to the file page for another try. Otherwise the
  // run is over: Finish is the only way on, and Cancel is disabled.
  if (sheet.GetResultText(text) == 1) {
    sheet.SetWizButtonsDeferred(PSWIZB_NEXT);
  } else {
    sheet.EnableCancelButton(false);
    sheet.SetWizButtonsDeferred(PSWIZB_FINISH);
  }
  // The success path sets no text, so an empty one stands for a completed update.
  SetDlgItemText(IDC_TEXT_1005, text.empty() ? LoadString(IDS_UPDATED) : text);
  return TRUE;
}

LRESULT CFirmUpFinish::OnWizardNext() {
  // Without this the text of the failed run would still be there when the next run reaches this
  // page.
  CFirmUpSheet::Of(*this).ClearResultText();
  return IDD_SELECT_FILE;
}

// ---- Page 6: the printer restarts ----------------------------------------------------------------

BEGIN_MESSAGE_MAP(CFirmUp3_From3, CPropertyPage)
ON_BN_CLICKED(IDC_CONFIRM, &CFirmUp3_From3::OnConfirm)
END_MESSAGE_MAP()

void CFirmUp3_From3::DoDataExchange(CDataExchange* dx) {
  CPropertyPage::DoDataExchange(dx);
  DDX_Check(dx, IDC_CONFIRM, ConfirmState);
}

BOOL CFirmUp3_From3::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  CFirmUpSheet::Of(*this).ApplyLargeBoldFont(GetDlgItem(IDC_TEXT_1024));
  return TRUE;
}

BOOL CFirmUp3_From3::OnSetActive() {
  CPropertyPage::OnSetActive();
  CFirmUpSheet& sheet = CFirmUpSheet::Of(*this);
  sheet.PostWizButtons(0);
  sheet.EnableCancelButton(false);
  // The page object outlives a visit, so the tick of an earlier run must be cleared, and
  // UpdateData(FALSE) carries that to the check box.
  ConfirmState = 0;
  UpdateData(FALSE);
  SetText(*this, IDC_TEXT_1023, IDS_UPDATING);
  SetText(*this, IDC_TEXT_1024, IDS_UPDATING_WARNING);
  SetText(*this, IDC_TEXT_1025, IDS_UPDATING_STEPS);
  SetText(*this, IDC_TEXT_1026, IDS_UPDATING_DONE);
  SetText(*this, IDC_CONFIRM, IDS_CONFIRM);
  return TRUE;
}

void CFirmUp3_From3::OnConfirm() {
  // Brings the box's new state into ConfirmState. Ticking it opens Next and Cancel; clearing it
  // takes both away again.
  UpdateData(TRUE);
  CFirmUpSheet& sheet = CFirmUpSheet::Of(*this);
  sheet.PostWizButtons(ConfirmState ? PSWIZB_NEXT : 0);
  sheet.EnableCancelButton(ConfirmState != 0);
}

LRESULT CFirmUp3_From3::OnWizardNext() {
  CFirmUpSheet& sheet = CFirmUpSheet::Of(*this);
  if (sheet.App().DemoMode) return IDD_FINISH;
  std::int32_t anyUpdate = 0;
  // Asks the printer again after its restart. A part that still counts as needing the update means
  // that the new firmware didn't arrive, so here a nonzero anyUpdate is the failure, while on the
  // printer page it was the reason to go on.
  const int code = sheet.CompareVersions(anyUpdate);
  if (const UINT warning = flashkit::UpdateLogic::ShowUpdateError(code)) {
    flashkit::ShowWarningBox(warning, code);
    return -1;
  }
  // A code without a warning of its own also counts as failed. On success no text is set, and the
  // finish page reports the update as done.
  if (code != 0 || anyUpdate != 0) sheet.SetResultText(IDS_UPDATE_FAILED, 1);
  return IDD_FINISH;
}

HBRUSH CFirmUp3_From3::OnCtlColor(CDC* dc, CWnd* control, UINT ctlColor) {
  if (IsControl(control, IDC_TEXT_1024)) return RedText(dc);
  return CPropertyPage::OnCtlColor(dc, control, ctlColor);
}

// ---- Sheet ---------------------------------------------------------------------------------------

CFirmUpSheet::CFirmUpSheet(CKQFirmUpApp& app, CWnd* parent)
    : CToolSheet(flashkit::kSheetCaption, parent, 0, IDR_MAINFRAME, IDS_ABOUTBOX, kDeferMs),
      UpdateLogic(app.DemoMode),
      app_(app) {
  // This order decides where a return of 0 leads. The finish page stands before the restart page,
  // so the handlers around them name their target by dialog id. The pages are members and live as
  // long as the sheet.
  CPropertyPage* pages[] = {&SelectFilePage, &FirstPage, &SelectPrinterPage, &OneTimePage, &FinishPage, &UpdatingPage};
  for (CPropertyPage* page : pages) {
    page->m_psp.dwFlags &= ~PSP_HASHELP;
    AddPage(page);
  }
}

// The cast is unchecked: it holds because these pages are added only in this class's constructor.
CFirmUpSheet& CFirmUpSheet::Of(const CPropertyPage& page) { return *static_cast<CFirmUpSheet*>(page.GetSheet()); }

BOOL CFirmUpSheet::OnInitDialog() {
  const BOOL result = CToolSheet::OnInitDialog();
  ClearFailureFlag();
  return result;
}

void CFirmUpSheet::ShowAbout() {
  CAboutDlg about(this);
  about.DoModal();
}

void CFirmUpSheet::PostWizButtons(DWORD flags) { PostMessage(PSM_SETWIZBUTTONS, 0, static_cast<LPARAM>(flags)); }

void CFirmUpSheet::SetWizButtonsDeferred(DWORD flags) { DeferWizButtons(0, flags); }

// A negative value means that the key is down. GetKeyState gives the state as of the message being
// handled, which fits a click on a button.
bool CFirmUpSheet::IsDemoHotkey() { return ::GetKeyState(VK_CONTROL) < 0 && ::GetKeyState(VK_SHIFT) < 0; }

// ---- About ---------------------------------------------------------------------------------------

BOOL CAboutDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  SetText(*this, IDC_TEXT_1005, IDS_ABOUT_VERSION);
  SetText(*this, IDC_TEXT_1008, IDS_ABOUT_RIGHTS);
  // The picture keeps its top-left corner and grows with the screen's dots per inch.
  toolscommon::ScalePictureForDpi(GetSafeHwnd(), IDC_ABOUT_PICTURE);
  return TRUE;
}
