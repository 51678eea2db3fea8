// The viewer's dialogs on the class library: the main dialog, the job details, the printer list
// and the About box, and the library's application object. Each dialog runs modally from its
// template on the calling (UI) thread; the objects live for one run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/afx.h"
#include "printer.h"
#include "session.h"
#include "viewer/jobpeeklib.h"

namespace kq::viewer {

// The module that holds the viewer's templates and strings.
HINSTANCE ViewerModule();
// The screen's LOGPIXELSX / 96 as a window's device context gives it.
double DpiFactor(HWND window);

// Timer ids and delays of the main dialog.
constexpr UINT_PTR kResizeTimer = 1;
constexpr UINT kResizeDelayMs = 100;
constexpr UINT_PTR kSendTimer = 2;
constexpr UINT kSendDelayMs = 50;
// System-menu commands 0x10-0x1F open the About box.
constexpr UINT kAboutCommand = 0x10;

// The About box (dialog 101): caption, version and rights texts, and the mark enlarged by the
// screen's DPI factor.
class CAboutDlg : public CDialog {
 public:
  explicit CAboutDlg(CWnd* parent = nullptr);
  BOOL OnInitDialog() override;

 protected:
  void DoDataExchange(CDataExchange* dx) override;

 private:
  CStatic m_mark;
  CBitmap m_markBitmap;  // owned; the static shows it while the box is up
};

// The job details (dialog 104): every setting of the file as item and value rows of a two-column
// report-view list.
class CDetailDlg : public CDialog {
 public:
  CDetailDlg(CWnd* parent, const CQdpFile* file);
  BOOL OnInitDialog() override;
  void OnSize(UINT type, int cx, int cy) override;

 protected:
  void DoDataExchange(CDataExchange* dx) override;

 private:
  void FillList();
  // The Close button and the list for a client area of cx x cy; the value column takes the rest
  // of the list's width.
  void Arrange(int cx, int cy);

  const CQdpFile* m_file;  // not owned
  CListCtrl m_list;
  double m_dpi = 1.0;

  DECLARE_MESSAGE_MAP()
};

// The printer list (dialog 103): the candidates in the order found; a selection change stores
// the chosen index; OK ends the dialog.
class CPrinterDlg : public CDialog {
 public:
  CPrinterDlg(const PrinterCandidates& candidates, CWnd* parent = nullptr);
  BOOL OnInitDialog() override;
  // IDOK, or IDCANCEL when closed otherwise; Chosen() is the selected index, -1 for none.
  int Chosen() const { return m_chosen; }

 protected:
  void DoDataExchange(CDataExchange* dx) override;

 private:
  void OnSelChange();

  const PrinterCandidates& m_candidates;
  CListBox m_list;
  int m_chosen = -1;

  DECLARE_MESSAGE_MAP()
};

// The main dialog (dialog 102).
class CNUVQuickDlg : public CDialog {
 public:
  // mode 0 browse, 1 show `path` and ask whether to save it.
  // DoModal's end code: 2 for Close (and a mode-1 file that failed to load), the save code in
  // mode 1, -1 when the template is missing.
  CNUVQuickDlg(int mode, std::u16string path, CWnd* parent = nullptr);

  const ViewerSession& Session() const { return session_; }

  BOOL OnInitDialog() override;
  // Escape is swallowed: the dialog stays open.
  BOOL PreTranslateMessage(MSG* msg) override;
  void OnOK() override;      // Enter does nothing
  void OnCancel() override;  // Close and the system menu's close: the end code 2

  void OnSysCommand(UINT id, LPARAM lParam) override;
  void OnTimer(UINT_PTR id) override;
  void OnSize(UINT type, int cx, int cy) override;
  void OnDropFiles(HDROP drop) override;
  void OnHScroll(UINT code, UINT pos, CScrollBar* bar) override;
  void OnVScroll(UINT code, UINT pos, CScrollBar* bar) override;
  void OnLButtonDown(UINT flags, CPoint point) override;
  void OnMouseMove(UINT flags, CPoint point) override;
  void OnLButtonUp(UINT flags, CPoint point) override;
  void OnPaint() override;
  // The background swatch (4065) is drawn by the dialog: the background colour for white jobs.
  void OnDrawItem(int id, DRAWITEMSTRUCT* item) override;
  void OnDestroy() override;

 protected:
  void DoDataExchange(CDataExchange* dx) override;

 private:
  void OnBrowse();
  void OnDetails();
  void OnSend();
  void OnChangeBackground();
  void OnLayerChange();
  void OnViewFlag();
  void OnWhitePlane(UINT id);

  void LoadLabels();
  bool OpenFile(const std::u16string& path);
  void FillLayerList();
  void FillPanel();
  void LayoutPanel();
  void ApplyLayerSelection();
  void Rerender();
  void UpdateScrollBars();
  void UpdateRulers();
  void PlaceViewControls();
  void Scrolled(UINT code, UINT pos, CScrollBar* bar);
  PixelRect PlatenArea() const;

  HWND Item(int id) const { return ::GetDlgItem(m_hWnd, id); }
  void SetItemString(int id, UINT stringId);
  void Show(int id, bool shown);

  int mode_;
  std::u16string path_;
  ViewerSession session_;
  double dpi_ = 1.0;
  bool resizePending_ = false;
  bool panning_ = false;
  CPoint panStart_;
  int panStartX_ = 0, panStartY_ = 0;

  // Exchanged with the controls: the white plane of the four hidden radios (C, M, Y, K) and the
  // two view check boxes.
  int m_whitePlane = 0;
  int m_whiteOnly = BST_UNCHECKED;
  int m_specialOnly = BST_UNCHECKED;
  CSliderCtrl m_zoom;
  CComboBox m_layers;
  CScrollBar m_across, m_down;
  CButton m_send;

  DECLARE_MESSAGE_MAP()
};

// The library's application object: the UI language of the module's strings. It does no start
// work of its own; each KQV6Quick call runs the viewer through it.
class CKQQDlgApp : public CWinApp {
 public:
  CKQQDlgApp();
  // One KQV6Quick call: the language from the tools key, then the main dialog (mode 0, or mode 1
  // with a print file) or nothing; the end code or -1.
  std::int64_t RunViewer(const ViewerArgs* args);

  LANGID m_langId = 1033;
};

// The module's application object (one per module: the shared library and each program that
// links the viewer's core carry their own).
extern CKQQDlgApp theApp;

}  // namespace kq::viewer
