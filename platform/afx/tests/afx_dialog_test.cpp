// The class library's dispatch: a CDialog from the module's template with its handlers and data
// exchange, a wizard CPropertySheet whose pages lead by their answers, and the application object.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/afx.h"
#include "platform/host.h"
#include "platform/kernel.h"
#include "platform/uitest.h"
#include "testkit/hostroot.h"

namespace {

namespace ut = kq::ui::test;

// A dialog in the shape of the advanced-settings dialog: DDX members, a mapped button, a timer,
// a red label, OK on its own button (1091) and Enter doing nothing.
class CAdvancedDlg : public CDialog {
 public:
  // Template 600 is also the id by which the tests look for the running window with FindDialog.
  CAdvancedDlg() : CDialog(600) {}
  CString tolerance = u"31";
  int transparent = 1;
  int colour = 2;
  int slider = 7;
  int customClicks = 0;
  std::vector<UINT_PTR> timers;
  std::vector<UINT> scrolls;
  bool okPressed = false;
  CComboBox list;

  void DoDataExchange(CDataExchange* dx) override {
    // The combo box is exchanged twice: here the window is attached to list, and DDX_CBIndex below
    // moves the selected index of the same control 1003.
    DDX_Control(dx, 1003, list);
    DDX_Text(dx, 1031, tolerance);
    // DDV_MaxChars is given no control id, so it has to follow the DDX_Text of the field it
    // limits. With a limit of 2, typing 456 into the edit leaves 45.
    DDV_MaxChars(dx, tolerance, 2);
    DDX_Check(dx, 1002, transparent);
    DDX_CBIndex(dx, 1003, colour);
    DDX_Slider(dx, 1012, slider);
  }
  BOOL OnInitDialog() override {
    // The controls are filled before the values go into them.
    HWND combo = ::GetDlgItem(m_hWnd, 1003);
    // The colour member starts at 2, so the third entry, Red, must exist by the time the exchange
    // selects it.
    for (const char16_t* s : {u"White (255,255,255)", u"Black (0,0,0)", u"Red (255,0,0)"})
      ::SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    // The range is set before the exchange as well, so that the starting position 7 is placed
    // within 0 to 50.
    SendDlgItemMessage(1012, TBM_SETRANGE, TRUE, MAKELPARAM(0, 50));
    CDialog::OnInitDialog();
    // The handler is stored in the map that CWnd::OnCommand searches. A click on 1004 therefore
    // arrives only because the OnCommand override below passes ids it does not know to its base.
    MapCommand(1004, BN_CLICKED, [this] { ++customClicks; });
    SetTimer(3, 500);
    return TRUE;
  }
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
    if (LOWORD(wParam) == 1091) {
      okPressed = true;
      // The call names CDialog because the virtual OnOK of this class is empty; an unqualified
      // call would leave the dialog open and the members unsaved.
      CDialog::OnOK();
      return TRUE;
    }
    if (LOWORD(wParam) == 1092) {
      OnCancel();
      return TRUE;
    }
    // Ids other than 1091 and 1092 go on to the base, which runs the handlers registered with
    // MapCommand.
    return CDialog::OnCommand(wParam, lParam);
  }
  void OnOK() override {}  // Enter does not close the dialog
  void OnTimer(UINT_PTR id) override {
    timers.push_back(id);
    // Killing the timer on its first tick makes it fire a single time, so timers ends up holding
    // one entry.
    KillTimer(id);
  }
  void OnHScroll(UINT code, UINT pos, CScrollBar* bar) override {
    if (code == TB_THUMBPOSITION) {
      scrolls.push_back(pos);
      // The bar is a CScrollBar wrapper around whatever window sent the message, here the slider,
      // so a trackbar message can be sent through it. The position read back is shown in control
      // 1014.
      SetDlgItemInt(1014, static_cast<UINT>(bar->SendMessage(TBM_GETPOS)));
    }
  }
  HBRUSH OnCtlColor(CDC* dc, CWnd* control, UINT kind) override {
    // The base goes first because the default handling supplies the brush and may set the colours
    // of the device context; the red text colour must be set after that to last.
    HBRUSH b = CDialog::OnCtlColor(dc, control, kind);
    if (control->GetDlgCtrlID() == 1005) dc->SetTextColor(RGB(255, 0, 0));
    return b;
  }
};

class AfxDialog : public ::testing::Test {
 protected:
  void TearDown() override {
    // A test that has joined already leaves nothing joinable here. Otherwise the dialog's thread
    // has to end before the clock and the answerers it may be using are reset.
    if (ui_.joinable()) ui_.join();
    kq::clock::SetReal();
    kq::ui::SetMessageBoxAnswerer(nullptr);
    kq::ui::SetChooserAnswerer(nullptr);
  }
  std::thread ui_;
  kq::testkit::TempHostRoot root_;
};

TEST_F(AfxDialog, HandlersAndDataExchangeRunThroughTheObject) {
  // The clock is made manual before the dialog exists, so its 500 ms timer cannot come due until
  // the test advances the time.
  kq::clock::SetManual();
  CAdvancedDlg dlg;
  INT_PTR result = 0;
  // DoModal blocks until the dialog closes, so it gets its own thread while this one plays the
  // user. The result may be read only after the join.
  ui_ = kq::kernel::StartThread([&] { result = dlg.DoModal(); });
  HWND w = ut::FindDialog(600);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(CWnd::FromHandlePermanent(w), &dlg);
  // DDX put the members into the controls, DDV limited the edit, DDX_Control attached the combo.
  EXPECT_EQ(ut::Text(ut::Control(w, 1031)), u"31");
  EXPECT_TRUE(ut::Checked(ut::Control(w, 1002)));
  EXPECT_EQ(ut::Selection(ut::Control(w, 1003)), 2);
  EXPECT_EQ(ut::Position(ut::Control(w, 1012)), 7);
  EXPECT_EQ(dlg.list.m_hWnd, ut::Control(w, 1003));
  EXPECT_EQ(ut::ControlColors(ut::Control(w, 1005)).text, RGB(255, 0, 0));

  EXPECT_TRUE(ut::Click(w, 1004));
  EXPECT_TRUE(ut::Click(w, 1004));
  EXPECT_EQ(dlg.customClicks, 2);
  // The timer set in OnInitDialog comes due exactly at 500 ms.
  kq::clock::Advance(500);
  ut::Settle();
  EXPECT_EQ(dlg.timers, (std::vector<UINT_PTR>{3}));
  // The move arrives as a TB_THUMBPOSITION scroll, so one step checks both the recorded position
  // and the text the handler writes into control 1014.
  EXPECT_TRUE(ut::SetSliderPos(ut::Control(w, 1012), 12));
  EXPECT_EQ(dlg.scrolls, (std::vector<UINT>{12}));
  EXPECT_EQ(ut::Text(ut::Control(w, 1014)), u"12");

  // Enter reaches OnOK, which this dialog leaves empty.
  EXPECT_TRUE(ut::PressEnter(w));
  EXPECT_TRUE(ut::Visible(w));
  EXPECT_TRUE(ut::Type(ut::Control(w, 1031), u"456"));
  EXPECT_EQ(ut::Text(ut::Control(w, 1031)), u"45");
  // The check box starts at 1, so one click brings it to 0; the saved member below shows that.
  EXPECT_TRUE(ut::Click(w, 1002));
  EXPECT_TRUE(ut::Select(ut::Control(w, 1003), 0));
  EXPECT_TRUE(ut::Click(w, 1091));
  // The join comes before the members are read, since the dialog's thread writes them while it
  // closes.
  ui_.join();
  EXPECT_TRUE(dlg.okPressed);
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(dlg.tolerance, u"45");
  EXPECT_EQ(dlg.transparent, 0);
  EXPECT_EQ(dlg.colour, 0);
  EXPECT_EQ(dlg.slider, 12);
  EXPECT_EQ(dlg.m_hWnd, nullptr);  // the window is gone and the object let go of it
}

TEST_F(AfxDialog, CancelLeavesTheMembersAsTheyWere) {
  CAdvancedDlg dlg;
  INT_PTR result = 0;
  ui_ = kq::kernel::StartThread([&] { result = dlg.DoModal(); });
  HWND w = ut::FindDialog(600);
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(ut::Type(ut::Control(w, 1031), u"9"));
  EXPECT_TRUE(ut::PressEscape(w));
  ui_.join();
  EXPECT_EQ(result, IDCANCEL);
  // The 9 was typed into the control only. Cancelling skips the exchange that would have copied
  // it, so the initial 31 remains.
  EXPECT_EQ(dlg.tolerance, u"31");
}

// A dialog that swallows Escape in PreTranslateMessage, as the viewer's main dialog does.
class CSwallowEscape : public CAdvancedDlg {
 public:
  BOOL PreTranslateMessage(MSG* msg) override {
    // Returning TRUE makes the modal loop drop the message without translating or dispatching it,
    // so the dialog's own Escape handling is not reached. Other keys take the usual way.
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_ESCAPE) return TRUE;
    return CAdvancedDlg::PreTranslateMessage(msg);
  }
};

TEST_F(AfxDialog, PreTranslateMessageSeesKeysFirst) {
  CSwallowEscape dlg;
  INT_PTR result = 0;
  ui_ = kq::kernel::StartThread([&] { result = dlg.DoModal(); });
  HWND w = ut::FindDialog(600);
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(ut::PressEscape(w));
  EXPECT_TRUE(ut::Visible(w));
  EXPECT_TRUE(ut::Close(w));  // the close box still cancels
  ui_.join();
  EXPECT_EQ(result, IDCANCEL);
}

// ---- A wizard --------------------------------------------------------------------------------

class CFirmUpSheet;

class CSelectFile : public CPropertyPage {
 public:
  CSelectFile() : CPropertyPage(610) {}
  CString path;
  // Returned by OnWizardNext once a path is present: 0 goes to the following page, and a dialog id
  // goes to that page instead.
  LRESULT next = 0;
  void DoDataExchange(CDataExchange* dx) override { DDX_Text(dx, 1031, path); }
  BOOL OnSetActive() override;
  LRESULT OnWizardNext() override {
    // The edit's text is brought into path first, as the emptiness test below would otherwise
    // judge an older value. A failed exchange keeps the page, like an empty path.
    if (!UpdateData(TRUE)) return -1;
    return path.empty() ? -1 : next;
  }
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
    if (LOWORD(wParam) == 1032 && HIWORD(wParam) == BN_CLICKED) {
      // The filter string is made of description and pattern pairs separated by bars and closed by
      // two bars, so this one gives two filters.
      CFileDialog fd(TRUE, u"vwf", path.c_str(), OFN_HIDEREADONLY, u"VWF File (*.vwf)|*.vwf|All files (*.*)|*.*||",
                     this);
      // Only the control is changed here; path takes the new text when OnWizardNext runs the
      // exchange.
      if (fd.DoModal() == IDOK) SetDlgItemText(1031, fd.GetPathName());
      return TRUE;
    }
    return CPropertyPage::OnCommand(wParam, lParam);
  }
};

class CConfirm : public CPropertyPage {
 public:
  CConfirm() : CPropertyPage(611) {}
  int confirm = 0;
  int activations = 0;
  void DoDataExchange(CDataExchange* dx) override { DDX_Check(dx, 1027, confirm); }
  BOOL OnSetActive() override;
  LRESULT OnWizardBack() override { return 0; }
};

class CFinish : public CPropertyPage {
 public:
  CFinish() : CPropertyPage(612) {}
  // While this is FALSE, OnWizardFinish refuses and the sheet stays open.
  BOOL finishAllowed = FALSE;
  BOOL OnSetActive() override;
  BOOL OnWizardFinish() override { return finishAllowed; }
};

class CFirmUpSheet : public CPropertySheet {
 public:
  CFirmUpSheet() : CPropertySheet(258u) {
    // The pages are shown in the order they are added. The sheet is handed pointers to its own
    // members, so the pages live as long as the sheet does.
    AddPage(&file);
    AddPage(&confirm);
    AddPage(&finish);
    SetWizardMode();
  }
  CSelectFile file;
  CConfirm confirm;
  CFinish finish;
  std::vector<UINT> sysCommands;
  BOOL OnInitDialog() override {
    BOOL r = CPropertySheet::OnInitDialog();
    CString about;
    AfxLoadString(213, about);
    // With FALSE the call gives the window its own copy of the system menu, which can be extended
    // without touching other windows.
    CMenu* menu = GetSystemMenu(FALSE);
    menu->AppendMenu(MF_SEPARATOR);
    menu->AppendMenu(MF_STRING, 16, about.c_str());
    return r;
  }
  void OnSysCommand(UINT id, LPARAM lParam) override {
    // The low four bits of a system command are used by the system and are masked off before
    // comparing. For example, 0x12 & 0xFFF0 is 0x10, which is 16.
    if ((id & 0xFFF0) == 16) {
      sysCommands.push_back(id);
      return;
    }
    CPropertySheet::OnSysCommand(id, lParam);
  }
};

BOOL CSelectFile::OnSetActive() {
  // The cast holds because GetParent looks in the permanent map first and so returns the sheet
  // object itself rather than a temporary wrapper. It relies on the page's parent window being the
  // sheet.
  static_cast<CPropertySheet*>(GetParent())->SetWizardButtons(PSWIZB_NEXT);
  return CPropertyPage::OnSetActive();
}
BOOL CConfirm::OnSetActive() {
  // The count lets the test tell a page that was jumped over from one that was shown and left
  // again.
  ++activations;
  GetSheet()->SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
  return CPropertyPage::OnSetActive();
}
BOOL CFinish::OnSetActive() {
  GetSheet()->SetWizardButtons(PSWIZB_FINISH);
  return CPropertyPage::OnSetActive();
}

TEST_F(AfxDialog, AWizardSheetRunsItsPagesHandlers) {
  kq::ui::SetChooserAnswerer([](const kq::ui::ChooserCall& c) {
    kq::ui::ChooserAnswer a;
    // The chooser is accepted only when the page asked for the right kind, extension and number of
    // filters. The path is given without an extension, so that adding the default one is checked
    // too.
    a.ok = c.kind == kq::ui::ChooserKind::Open && c.defaultExtension == u"vwf" && c.filters.size() == 2;
    a.path = u"C:\\Users\\Public\\KQV6_0103";
    return a;
  });
  CFirmUpSheet sheet;
  INT_PTR result = 0;
  ui_ = kq::kernel::StartThread([&] { result = sheet.DoModal(); });
  HWND w = ut::FindWindowByCaption(u"KQV-6 Polytint PLVM Maintenance");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(CWnd::FromHandlePermanent(w), &sheet);
  EXPECT_EQ(ut::CurrentPageId(w), 610);
  EXPECT_FALSE(ut::Buttons(w).backEnabled);
  // The sheet's own initialisation added the About item to the system menu.
  auto menu = ut::SystemMenu(w);
  ASSERT_FALSE(menu.empty());
  EXPECT_EQ(menu.back().id, 16u);
  EXPECT_EQ(menu.back().text, u"About KQV-6 Polytint PLVM Maintenance...");
  EXPECT_TRUE(ut::ChooseSystemMenu(w, 16));
  EXPECT_EQ(sheet.sysCommands, (std::vector<UINT>{16}));

  // An empty path keeps the page (OnWizardNext returns -1).
  EXPECT_TRUE(ut::PressNext(w));
  EXPECT_EQ(ut::CurrentPageId(w), 610);
  // Browse fills the path from the chooser (the default extension added).
  EXPECT_TRUE(ut::Click(w, 1032));
  ASSERT_EQ(kq::ui::ChooserLog().size(), 1u);
  EXPECT_EQ(kq::ui::ChooserLog()[0].filters.size(), 2u);
  EXPECT_EQ(kq::ui::ChooserLog()[0].defaultExtension, u"vwf");
  EXPECT_EQ(ut::Text(ut::Control(w, 1031)), u"C:\\Users\\Public\\KQV6_0103.vwf");
  EXPECT_TRUE(ut::PressNext(w));
  EXPECT_EQ(ut::CurrentPageId(w), 611);
  EXPECT_EQ(sheet.file.path, u"C:\\Users\\Public\\KQV6_0103.vwf");
  EXPECT_TRUE(ut::Buttons(w).backEnabled);
  EXPECT_TRUE(ut::Click(w, 1027));
  EXPECT_TRUE(ut::PressBack(w));
  EXPECT_EQ(sheet.confirm.confirm, 1);  // leaving the page saved its data
  // Next returning a dialog id jumps over the confirmation page.
  sheet.file.next = 612;
  EXPECT_TRUE(ut::PressNext(w));
  EXPECT_EQ(ut::CurrentPageId(w), 612);
  // The single activation comes from the first Next; the jump from 610 to 612 added none.
  EXPECT_EQ(sheet.confirm.activations, 1);
  EXPECT_TRUE(ut::PressFinish(w));  // refused by the page
  EXPECT_TRUE(ut::Visible(w));
  sheet.finish.finishAllowed = TRUE;
  EXPECT_TRUE(ut::PressFinish(w));
  ui_.join();
  EXPECT_EQ(result, ID_WIZFINISH);
  EXPECT_EQ(sheet.m_hWnd, nullptr);
}

TEST_F(AfxDialog, CancellingTheWizardGivesIdCancel) {
  CFirmUpSheet sheet;
  INT_PTR result = 0;
  ui_ = kq::kernel::StartThread([&] { result = sheet.DoModal(); });
  HWND w = ut::FindWindowByCaption(u"KQV-6 Polytint PLVM Maintenance");
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(ut::PressCancel(w));
  ui_.join();
  EXPECT_EQ(result, IDCANCEL);
}

// ---- The application ---------------------------------------------------------------------------

class CToolApp : public CWinApp {
 public:
  CToolApp() : CWinApp(u"KQV-6 Update") {}
  INT_PTR dialogResult = 0;
  BOOL InitInstance() override {
    CAdvancedDlg dlg;
    // As long as this is set, destroying the dialog's window also clears it and posts the quit
    // message, which AfxWndProc does for the main window.
    m_pMainWnd = &dlg;
    dialogResult = dlg.DoModal();
    // The dialog is a local object, so the application must not keep a pointer to it past this
    // function.
    m_pMainWnd = nullptr;
    // Returning FALSE means there is no main message loop to run, and the program ends with this
    // exit code, which the test receives from AfxWinMain.
    m_nExitCode = 3;
    return FALSE;
  }
};

TEST_F(AfxDialog, TheProgramEntryRunsTheApplication) {
  int code = 0;
  std::unique_ptr<CToolApp> app;
  ui_ = kq::kernel::StartThread([&] {
    app = std::make_unique<CToolApp>();
    EXPECT_EQ(AfxGetApp(), app.get());
    code = AfxWinMain();
  });
  HWND w = ut::FindDialog(600);
  ASSERT_NE(w, nullptr);
  // AfxMessageBox takes the application's name as its caption.
  kq::ui::MessageBoxCall seen;
  kq::ui::SetMessageBoxAnswerer([&](const kq::ui::MessageBoxCall& box) {
    seen = box;
    return IDOK;
  });
  // The box is raised on the dialog's own thread, where the application's main window becomes its
  // owner.
  ut::RunOnWindowThread(w, [] { AfxMessageBox(u"Invalid file."); });
  EXPECT_EQ(seen.caption, u"KQV-6 Update");
  EXPECT_EQ(seen.owner, w);
  EXPECT_TRUE(ut::PressEscape(w));
  ui_.join();
  EXPECT_EQ(code, 3);
  EXPECT_EQ(app->dialogResult, IDCANCEL);
  app.reset();
  EXPECT_EQ(AfxGetApp(), nullptr);
}

// A shared module has no program entry: the first call of one of its exports starts its
// application object, later calls only report how that start went.
class CModuleApp : public CWinApp {
 public:
  int starts = 0;
  BOOL InitInstance() override {
    ++starts;
    return TRUE;
  }
};

TEST(AfxModule, TheFirstExportCallStartsTheApplicationOnce) {
  EXPECT_FALSE(AfxModuleInit()) << "no application object";
  CModuleApp app;
  EXPECT_TRUE(AfxModuleInit());
  // The second call reports the earlier success without running InitInstance again, so starts
  // stays at 1.
  EXPECT_TRUE(AfxModuleInit());
  EXPECT_EQ(app.starts, 1);
  EXPECT_EQ(app.m_pszExeName, u"kqafx_tests") << "named after its module's file";
}

TEST(AfxGdi, FontsKeepTheirLogfontAndWrappersBorrow) {
  LOGFONTW lf{};
  lf.lfHeight = -12;
  lf.lfWeight = FW_NORMAL;
  CFont font;
  ASSERT_TRUE(font.CreateFontIndirect(&lf));
  LOGFONTW back{};
  EXPECT_EQ(font.GetLogFont(&back), static_cast<int>(sizeof(LOGFONTW)));
  EXPECT_EQ(back.lfHeight, -12);
  HFONT handle = font;
  // A wrapper from a handle never deletes it.
  EXPECT_EQ(CFont::FromHandle(handle)->m_hObject, handle);
  LOGFONTW again{};
  EXPECT_EQ(GetObjectW(handle, sizeof again, &again), static_cast<int>(sizeof again));
  // The handle was still usable after FromHandle had wrapped it; only this call by the owning font
  // ends it, and GetObjectW then returns 0.
  font.DeleteObject();
  EXPECT_EQ(GetObjectW(handle, sizeof again, &again), 0);
}

}  // namespace

namespace {

TEST(AfxControls, WrappersDriveTheIpAddressAndListControls) {
  kq::testkit::TempHostRoot root;
  HWND host =
      CreateWindowExW(0, u"#32770", u"Host", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr, nullptr, nullptr);
  HWND ipWindow = CreateWindowExW(0, u"SysIPAddress32", u"", WS_CHILD | WS_VISIBLE, 0, 0, 100, 20, host,
                                  reinterpret_cast<HMENU>(1170), nullptr, nullptr);
  HWND lvWindow = CreateWindowExW(0, u"SysListView32", u"", WS_CHILD | WS_VISIBLE | LVS_REPORT, 0, 30, 200, 100, host,
                                  reinterpret_cast<HMENU>(4070), nullptr, nullptr);
  CIPAddressCtrl ip;
  ASSERT_TRUE(ip.Attach(ipWindow));
  ip.SetAddress(192, 168, 0, 10);
  BYTE a, b, c, d;
  // The return value is the number of fields that are filled in, 4 for a complete address.
  EXPECT_EQ(ip.GetAddress(a, b, c, d), 4);
  EXPECT_EQ(d, 10);
  // DDX_IPAddress moves the address both ways.
  struct Page : CWnd {
    DWORD address = MAKEIPADDRESS(10, 0, 0, 1);
    void DoDataExchange(CDataExchange* dx) override { DDX_IPAddress(dx, 1170, address); }
  } page;
  page.Attach(host);
  EXPECT_TRUE(page.UpdateData(FALSE));
  EXPECT_EQ(ip.GetWindowText(), u"10.0.0.1");
  ip.SetAddress(MAKEIPADDRESS(255, 255, 255, 0));
  EXPECT_TRUE(page.UpdateData(TRUE));
  EXPECT_EQ(page.address, MAKEIPADDRESS(255, 255, 255, 0));
  // Page is a local object, and a CWnd destroyed while still attached destroys its window.
  // Detaching leaves host and its children alive for the list test.
  page.Detach();
  ip.Detach();

  CListCtrl list;
  ASSERT_TRUE(list.Attach(lvWindow));
  list.SetExtendedStyle(LVS_EX_FULLROWSELECT);
  EXPECT_EQ(list.InsertColumn(0, u"Item", LVCFMT_LEFT, 120), 0);
  EXPECT_EQ(list.InsertColumn(1, u"Value"), 1);
  EXPECT_EQ(list.InsertItem(0, u"Ink"), 0);
  EXPECT_TRUE(list.SetItemText(0, 1, u"Color+White Ink"));
  EXPECT_EQ(list.GetItemText(0, 1), u"Color+White Ink");
  EXPECT_EQ(list.GetItemCount(), 1);
  EXPECT_EQ(list.GetColumnWidth(0), 120);
  list.Detach();
  DestroyWindow(host);
}

}  // namespace
