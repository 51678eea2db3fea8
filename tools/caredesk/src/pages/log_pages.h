// The log retrieval: CLog1Page (120) chooses the folder and makes sure the log file can be
// created; CLog2Page (121) streams the printer's log into the file on a worker thread and shows
// the progress from the worker's WM_LOGPROGRESS messages.
#pragma once

#include <cstdio>
#include <string>

#include "log_transfer.h"
#include "page_base.h"

namespace caredesk {

class CLog1Page : public CMelvoPage {
 public:
  explicit CLog1Page(CMelvoSheet& sheet) : CMelvoPage(kPageLog1, sheet) {}
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  LRESULT OnWizardBack() override;
  LRESULT OnWizardNext() override;

  std::u16string Folder;

 protected:
  void OnBrowse();
};

class CLog2Page : public CMelvoPage {
 public:
  explicit CLog2Page(CMelvoSheet& sheet) : CMelvoPage(kPageLog2, sheet) {}
  ~CLog2Page() override;
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  LRESULT OnWizardBack() override;
  LRESULT OnWizardNext() override;
  BOOL OnQueryCancel() override;

 protected:
  LRESULT OnLogProgress(WPARAM wParam, LPARAM lParam);

 private:
  static DWORD LogDownloadThread(LPVOID page);
  void WaitForWorker();

  std::FILE* file_ = nullptr;
  LogTransfer transfer_;
  HANDLE worker_ = nullptr;
  bool running_ = false;
};

}  // namespace caredesk
