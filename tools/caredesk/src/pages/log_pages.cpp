/*
 * Retrieves the printer's log in two wizard steps: the first page settles the file path and tries
 * whether it can be created, the second lets a worker thread fill the file while the window stays
 * responsive. The path travels between them through the sheet, so the second page relies on the
 * first having stored it. The window thread opens, closes and deletes the file; the worker only
 * uses it in between. A progress message with a non-zero lParam ends the transfer, and until it
 * arrives the buttons are off and cancelling is refused.
 */
#include "log_pages.h"

#include "hosthelpers/hostenv.h"
#include "log_file.h"
#include "messages.h"
#include "platform/kernel.h"
#include "platform/shell.h"
#include "procedures/time_text.h"

namespace caredesk {

CAREDESK_REGISTER_PAGE(CLog1Page, kPageLog1);
CAREDESK_REGISTER_PAGE(CLog2Page, kPageLog2);

namespace {

constexpr int kFolderEdit = 1149;
constexpr int kBrowseButton = 1150;
constexpr int kStatusText = 1153;
constexpr int kProgressBar = 1154;

// Preselects the folder the page shows when the chooser opens.
int PreselectFolder(HWND chooser, UINT message, LPARAM, LPARAM data) {
  // The chooser's window can take a selection only from this message on. TRUE says that data, the
  // text of Folder, is a path string and not an item list.
  if (message == BFFM_INITIALIZED) ::SendMessageW(chooser, BFFM_SETSELECTIONW, TRUE, data);
  return 0;
}

// Runs on the worker thread. Posting returns at once; a sent message would wait for a window
// thread that may itself be blocked in WaitForWorker.
void PostProgress(void* target, WPARAM wParam, LPARAM lParam) {
  ::PostMessageW(static_cast<HWND>(target), WM_LOGPROGRESS, wParam, lParam);
}

}  // namespace

// ---- CLog1Page: the folder ----

BOOL CLog1Page::OnInitDialog() {
  CMelvoPage::OnInitDialog();
  MapCommand(kBrowseButton, BN_CLICKED, [this] { OnBrowse(); });
  SetBoldText(1148, 227);
  SetText(1144, 338);
  SetText(1145, 339);
  SetText(kBrowseButton, 349);
  return TRUE;
}

BOOL CLog1Page::OnSetActive() {
  Sheet()->SetWizButtonsDeferred(PSWIZB_BACK | PSWIZB_NEXT);
  Folder = Sheet()->GetLogFolder();
  // The documents folder is only the fallback for a sheet without a folder; if that lookup fails
  // too, the field stays empty.
  if (Folder.empty()) {
    WCHAR documents[MAX_PATH] = {};
    if (SUCCEEDED(::SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, 0, documents)))
      Folder.assign(documents, kq::host::WideLength(documents));
  }
  ::SetWindowTextW(Item(kFolderEdit), Folder.c_str());
  return CMelvoPage::OnSetActive();
}

void CLog1Page::OnBrowse() {
  // A folder typed by hand becomes the chooser's starting point. Folder must not change while the
  // chooser is open, because lParam points at its characters.
  Folder = ItemText(kFolderEdit);
  std::u16string title;
  hosthelpers::LoadLangCString(342, title);
  WCHAR displayName[MAX_PATH] = {};
  BROWSEINFOW info{};
  info.hwndOwner = GetSafeHwnd();
  info.pidlRoot = nullptr;
  info.pszDisplayName = displayName;
  info.lpszTitle = title.c_str();
  info.ulFlags = BIF_RETURNONLYFSDIRS;
  info.lpfn = &PreselectFolder;
  info.lParam = reinterpret_cast<LPARAM>(Folder.c_str());
  PIDLIST_ABSOLUTE chosen = ::SHBrowseForFolderW(&info);
  if (!chosen) return;
  WCHAR path[MAX_PATH] = {};
  // Fails for a choice without a file system path. The old folder then stays, but the item list
  // must be freed all the same.
  if (::SHGetPathFromIDListW(chosen, path)) {
    Folder = WithTrailingBackslash(std::u16string_view(path, kq::host::WideLength(path)));
    Sheet()->SetLogFolder(Folder);
    ::SetWindowTextW(Item(kFolderEdit), Folder.c_str());
  }
  ::CoTaskMemFree(chosen);
}

LRESULT CLog1Page::OnWizardBack() {
  Sheet()->SetReturnMarker(kPageLog1);
  return kPageMain;
}

LRESULT CLog1Page::OnWizardNext() {
  std::u16string digits, serial, mac;
  // The serial number becomes part of the file name, so the identifiers are read first; on a
  // failure no path has been stored yet.
  int code = Sheet()->FetchIdentifiers(digits, serial, mac);
  if (code != 0) {
    ShowKqBidiError(code);
    return kStay;
  }
  Folder = WithTrailingBackslash(ItemText(kFolderEdit));
  std::u16string path = LogFileName(Folder, serial, procedures::PcSeconds());
  // Demo mode needs no trial creation, since CLog2Page opens no file then.
  bool made = Sheet()->DemoMode() || CanCreateLogFile(path);
  if (!made) ShowInfoBox(343, GetSafeHwnd());
  Sheet()->SetLogFilePath(path);
  return made ? kNextNeighbour : kStay;
}

// ---- CLog2Page: the transfer ----

CLog2Page::~CLog2Page() {
  // The worker uses transfer_ and file_, so it has to end before the file is closed and the object
  // goes.
  WaitForWorker();
  if (file_) std::fclose(file_);
}

// Waits without a time limit. Clearing the handle makes a second call do nothing, so the
// destructor may follow OnLogProgress.
void CLog2Page::WaitForWorker() {
  if (!worker_) return;
  ::WaitForSingleObject(worker_, INFINITE);
  ::CloseHandle(worker_);
  worker_ = nullptr;
}

BOOL CLog2Page::OnInitDialog() {
  CMelvoPage::OnInitDialog();
  MapMessage(WM_LOGPROGRESS, [this](WPARAM w, LPARAM l) { return OnLogProgress(w, l); });
  SetBoldText(1151, 228);
  SetText(1152, 344);
  return TRUE;
}

BOOL CLog2Page::OnSetActive() {
  CMelvoSheet* sheet = Sheet();
  sheet->SetWizButtonsDeferred(0);
  sheet->EnableCancelButton(false);
  SetText(kStatusText, 345);
  WaitForWorker();  // a finished earlier transfer
  file_ = nullptr;
  if (!sheet->DemoMode()) {
    file_ = OpenLogFile(sheet->GetLogFilePath());
    if (!file_) {
      // The file cannot be opened: no transfer. The page shows the failure and lets the
      // operator go back for another folder; the empty file the folder check made goes.
      ::DeleteFileW(sheet->GetLogFilePath().c_str());
      SetText(kStatusText, 347);
      sheet->SetWizButtonsDeferred(PSWIZB_BACK | PSWIZB_NEXT);
      sheet->EnableCancelButton(true);
      return CMelvoPage::OnSetActive();
    }
  }
  HWND bar = Item(kProgressBar);
  ::SendMessageW(bar, PBM_SETRANGE32, 0, kLogProgressSteps);
  ::SendMessageW(bar, PBM_SETSTEP, 1, 0);
  ::SendMessageW(bar, PBM_SETPOS, 0, 0);
  // A member and not a local, because the worker reads it after this method has returned; it must
  // be filled before the thread starts. In demo mode file_ is null here.
  transfer_ = LogTransfer{sheet, file_, &PostProgress, GetSafeHwnd()};
  running_ = true;
  worker_ = ::CreateThread(nullptr, 0, &CLog2Page::LogDownloadThread, this, 0, nullptr);
  // Without a thread nothing would report the end, so the page posts a final message itself;
  // OnLogProgress then closes the file and turns the buttons on again.
  if (!worker_) PostProgress(GetSafeHwnd(), static_cast<WPARAM>(kqbidi_error_system), 1);
  return CMelvoPage::OnSetActive();
}

DWORD CLog2Page::LogDownloadThread(LPVOID page) {
  auto* self = static_cast<CLog2Page*>(page);
  return static_cast<DWORD>(RunLogTransfer(self->transfer_));
}

LRESULT CLog2Page::OnLogProgress(WPARAM wParam, LPARAM lParam) {
  HWND bar = Item(kProgressBar);
  if (lParam == 0) {
    ::SendMessageW(bar, PBM_STEPIT, 0, 0);
    return 0;
  }
  running_ = false;
  // The final message can arrive before the worker has returned, so the wait comes before the file
  // is closed.
  WaitForWorker();
  if (file_) {
    std::fclose(file_);
    file_ = nullptr;
  }
  CMelvoSheet* sheet = Sheet();
  sheet->SetWizButtonsDeferred(PSWIZB_BACK | PSWIZB_NEXT);
  sheet->EnableCancelButton(true);
  // Keeping the low 32 bits restores a negative code however it was widened: 0xFFFFFFFB and
  // 0xFFFFFFFFFFFFFFFB both give -5.
  int code = static_cast<int>(static_cast<std::uint32_t>(wParam));
  if (code == 0) {
    ::SendMessageW(bar, PBM_SETPOS, kLogProgressSteps, 0);
    std::u16string done;
    hosthelpers::LoadLangCString(346, done);
    ::SetWindowTextW(Item(kStatusText), (sheet->GetLogFilePath() + done).c_str());
  } else {
    // A failed retrieval leaves no file behind: what arrived before the failure is no log.
    if (!sheet->DemoMode()) ::DeleteFileW(sheet->GetLogFilePath().c_str());
    ::SendMessageW(bar, PBM_SETPOS, 0, 0);
    SetText(kStatusText, 347);
  }
  return 0;
}

// The sheet cannot be closed while the worker writes the file.
BOOL CLog2Page::OnQueryCancel() { return running_ ? FALSE : CMelvoPage::OnQueryCancel(); }

LRESULT CLog2Page::OnWizardBack() {
  Sheet()->SetReturnMarker(kPageLog2);
  return kNextNeighbour;
}

LRESULT CLog2Page::OnWizardNext() { return kPageMain; }

}  // namespace caredesk
