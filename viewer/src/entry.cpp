#include "entry.h"

#include "dialogs.h"
#include "hosthelpers/hostenv.h"
#include "hosthelpers/messenger.h"
#include "platform/kernel.h"
#include "platform/ui.h"

namespace kq::viewer {

std::u16string ArgsPath(const ViewerArgs& args) {
  for (std::size_t i = 0; i < JOBPEEK_PATH_UNITS; ++i)
    if (args.path[i] == 0) return std::u16string(reinterpret_cast<const char16_t*>(args.path), i);
  return std::u16string();
}

FileKind ClassifyFile(const std::u16string& path) {
  if (path.empty()) return FileKind::Unreadable;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return FileKind::Unreadable;
  std::uint8_t head[4] = {};
  DWORD got = 0;
  DWORD total = 0;
  // A short read is not the end: read until four bytes are in or the file has no more.
  while (total < 4 && ReadFile(file, head + total, 4 - total, &got, nullptr) && got > 0) total += got;
  CloseHandle(file);
  if (total == 0) return FileKind::Unreadable;
  if (total == 4 && head[0] == 0 && head[1] == 0 && head[2] == 0 && head[3] == 0) return FileKind::PrintFile;
  return FileKind::TransFile;
}

int CheckTransFile(const std::u16string& path) {
  switch (ClassifyFile(path)) {
    case FileKind::PrintFile: return 1;
    case FileKind::Unreadable: return 0;
    case FileKind::TransFile: break;
  }
  // A trans file is not shown: it is offered for saving as ".qdtr" and copied, overwriting. The
  // messenger that asked is told when it is saved, as its own save flow tells the sender.
  CFileDialog chooser(FALSE, u"qdtr", nullptr, OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST,
                      u"KQV6 Trans File (*.qdtr)|*.qdtr|All Files (*.*)|*.*|", CWnd::GetForegroundWindow());
  if (chooser.DoModal() == IDOK && CopyFileW(path.c_str(), chooser.GetPathName().c_str(), FALSE))
    hosthelpers::messenger::TellSenderSaved();
  return 0;
}

CKQQDlgApp theApp;

CKQQDlgApp::CKQQDlgApp() = default;

std::int64_t CKQQDlgApp::RunViewer(const ViewerArgs* args) {
  if (args == nullptr) return kNoDialog;
  m_langId = hosthelpers::ReadUiLanguage();
  hosthelpers::SetAppLanguage(m_langId);
  std::u16string path;
  if (args->mode == 1) {
    path = ArgsPath(*args);
    if (CheckTransFile(path) != 1) return kNoDialog;
  } else if (args->mode != 0) {
    return kNoDialog;
  }
  CNUVQuickDlg dialog(args->mode, path);
  const INT_PTR end = dialog.DoModal();
  return end < 0 ? kNoDialog : end;
}

std::int64_t RunViewer(const ViewerArgs* args) { return theApp.RunViewer(args); }

}  // namespace kq::viewer

extern "C" JOBPEEK_API int64_t KQV6Quick(ViewerArgs* args) {
  try {
    // The module's application object starts on the first call (a shared module has no program
    // entry of its own).
    if (!AfxModuleInit()) return kq::viewer::kNoDialog;
    return kq::viewer::RunViewer(args);
  } catch (...) {
    return kq::viewer::kNoDialog;  // nothing crosses the C boundary
  }
}
