// The viewer's dialogs: the main dialog, the job details, the printer list and the About box.
// Each runs modally from its template on the calling (UI) thread; the objects live for one run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui.h"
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

// The About box (dialog 101).
class CAboutDlg {
 public:
  INT_PTR DoModal(HWND parent);

 private:
  static INT_PTR Proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
  void OnInitDialog(HWND dialog);
};

// The job details (dialog 104): every setting of the file as item and value rows.
class CDetailDlg {
 public:
  CDetailDlg(HWND parent, const CQdpFile* file) : parent_(parent), file_(file) {}
  INT_PTR DoModal();

 private:
  static INT_PTR Proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
  void OnInitDialog();
  void OnSize(int width, int height);

  HWND parent_;
  const CQdpFile* file_;  // not owned
  HWND dialog_ = nullptr;
  double dpi_ = 1.0;
};

// The printer list (dialog 103): the candidates in the order found; OK ends the dialog.
class CPrinterDlg {
 public:
  explicit CPrinterDlg(const PrinterCandidates& candidates) : candidates_(candidates) {}
  // IDOK or IDCANCEL (closed otherwise); Chosen() is the selected index, -1 for none.
  INT_PTR DoModal(HWND parent);
  int Chosen() const { return chosen_; }

 private:
  static INT_PTR Proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

  const PrinterCandidates& candidates_;
  int chosen_ = -1;
};

// The main dialog (dialog 102).
class CNUVQuickDlg {
 public:
  // mode 0 browse, 1 show `path` and ask whether to save it.
  CNUVQuickDlg(int mode, std::u16string path) : mode_(mode), path_(std::move(path)) {}
  // The end code: 2 for Close (and a mode-1 file that failed to load), the save code in mode 1.
  INT_PTR DoModal(HWND parent);

  const ViewerSession& Session() const { return session_; }

 private:
  static INT_PTR Proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
  INT_PTR Handle(UINT message, WPARAM wParam, LPARAM lParam);

  void OnInitDialog();
  void OnCommand(int id, int code);
  void OnSysCommand(WPARAM command);
  void OnTimer(UINT_PTR id);
  void OnDropFiles(HDROP drop);
  void OnScroll(HWND control, WORD code, int position, bool vertical);
  void OnMouse(UINT message, POINT point);
  void OnPaint();

  void LoadLabels();
  bool OpenFile(const std::u16string& path);
  void Browse();
  void FillLayerList();
  void FillPanel();
  void LayoutPanel();
  void ApplyLayerSelection();
  void ReadViewFlags();
  void Rerender();
  void UpdateScrollBars();
  void UpdateRulers();
  void PlaceViewControls();
  void ChangeBackground();
  void Send();
  PixelRect PlatenArea() const;

  HWND Item(int id) const { return GetDlgItem(dialog_, id); }
  void SetItemString(int id, UINT stringId);
  void Show(int id, bool shown);

  int mode_;
  std::u16string path_;
  HWND dialog_ = nullptr;
  ViewerSession session_;
  double dpi_ = 1.0;
  bool resizePending_ = false;
  bool panning_ = false;
  POINT panStart_{};
  int panStartX_ = 0, panStartY_ = 0;
};

// The viewer's application object: the UI language for the module's strings.
class CKQQDlgApp {
 public:
  // One KQV6Quick call.
  std::int64_t RunViewer(const ViewerArgs* args);
};

}  // namespace kq::viewer
