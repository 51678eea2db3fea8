// The offer to save a print file: the viewer shows the file and says whether to save it, the
// Save As dialog picks the name, the temporary print file is copied there and deleted.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "dialogs.h"
#include "notifier.h"
#include "platform/host.h"
#include "platform/kernel.h"
#include "platform/loader.h"
#include "platform/shell.h"
#include "viewer/jobpeeklib.h"

namespace notifier {

namespace msg = hosthelpers::messenger;

SaveChoice ChoiceOfViewerResult(std::int64_t result) {
  SaveChoice c;
  c.save = (result & 0xFF) == 1;
  c.extended = (result >> 8) != 0;
  return c;
}

namespace {

constexpr std::size_t kComponentChars = 255;  // the splitter's folder, name and extension parts

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The file-name part of a path without its extension, as the standard path splitter gives it.
std::string_view FileNamePart(std::string_view path) {
  if (path.size() >= 2 && path[1] == ':') path.remove_prefix(2);
  const auto slash = std::find_if(path.rbegin(), path.rend(), IsSeparator);
  std::string_view name = path.substr(static_cast<std::size_t>(path.rend() - slash));
  const auto dot = name.rfind('.');
  if (dot != std::string_view::npos) name = name.substr(0, dot);
  return name;
}

char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

}  // namespace

std::string ProposedFileName(std::string_view documentName, const SaveChoice& choice) {
  std::string_view name = FileNamePart(documentName);
  name = name.substr(0, std::min<std::size_t>(name.size(), kComponentChars));
  name = name.substr(0, std::min<std::size_t>(name.size(), choice.extended ? 250 : 251));
  return std::string(name) + choice.extension();
}

std::string ForcedSaveName(std::string_view chosen, const SaveChoice& choice) {
  std::string name(chosen);
  if (name.rfind("\\\\?\\", 0) == 0) name = name.substr(4, MAX_PATH);
  // The extension is cut from the file-name part only: a dot in a folder name is no extension.
  const auto dot = name.rfind('.');
  const auto slash = name.find_last_of("\\/");
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) name.resize(dot);
  const std::size_t limit = choice.extended ? 253 : 254;
  if (name.size() > limit) name.resize(limit);
  return name + choice.extension();
}

bool StartsWithFolder(std::string_view folder, std::string_view windowsDirectory) {
  if (windowsDirectory.size() > folder.size()) return false;
  for (std::size_t i = 0; i < windowsDirectory.size(); ++i)
    if (Lower(folder[i]) != Lower(windowsDirectory[i])) return false;
  return true;
}

namespace {

std::string CurrentDirectory() {
  char dir[MAX_PATH] = {};
  const DWORD n = GetCurrentDirectoryA(MAX_PATH, dir);
  return n > 0 && n < MAX_PATH ? std::string(dir, n) : std::string();
}

void GoToDocuments() {
  char documents[MAX_PATH] = {};
  if (SHGetFolderPathA(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, documents) == S_OK)
    SetCurrentDirectoryA(documents);
}

// Calls the viewer on the print file; the viewer library missing gives 1 (save as ".qdv6")
// after the message, its entry missing gives 0 (nothing saved).
std::int64_t AskViewer(const char* library, const std::string& printFile, const std::string& missingText) {
  ViewerArgs args{};
  args.mode = 1;
  args.flag = 1;
  MultiByteToWideChar(CP_ACP, 0, printFile.c_str(), -1, reinterpret_cast<LPWSTR>(args.path), JOBPEEK_PATH_UNITS);
  args.path[JOBPEEK_PATH_UNITS - 1] = 0;
  HMODULE viewer = LoadLibraryA(library);
  if (!viewer) {
    ShowMessageDialog(missingText);
    return 1;
  }
  std::int64_t result = 0;
  if (auto entry = reinterpret_cast<KQV6QuickProc>(GetProcAddress(viewer, "KQV6Quick"))) result = entry(&args);
  FreeLibrary(viewer);
  return result;
}

}  // namespace

int SavePrintFile(const char* text) { return SavePrintFileWith(text, kViewerLibrary); }

int SavePrintFileWith(const char* text, const char* viewerLibrary) {
  MessageRecord record;
  std::memcpy(record.text, text, msg::kTextBytes);
  const auto strings = msg::SaveStringsOf(record);
  const std::string& printFile = strings[0];

  const SaveChoice choice = ChoiceOfViewerResult(AskViewer(viewerLibrary, printFile, strings[2]));
  if (choice.save) {
    char windows[MAX_PATH] = {};
    GetWindowsDirectoryA(windows, MAX_PATH);
    if (StartsWithFolder(CurrentDirectory(), windows)) GoToDocuments();

    std::vector<char> name(kSaveNameBytes, '\0');
    const std::string proposed = ProposedFileName(strings[1], choice);
    std::memcpy(name.data(), proposed.data(), std::min(proposed.size(), name.size() - 1));
    for (;;) {
      DWORD dialogError = 0;
      if (!RunSaveAsDialog(name.data(), name.size(), choice, &dialogError)) {
        if (dialogError != 0) ShowMessageDialog(strings[5]);
        break;
      }
      const std::string target = ForcedSaveName(name.data(), choice);
      if (CopyFileA(printFile.c_str(), target.c_str(), FALSE)) {
        msg::TellSenderSaved();  // the job's sender learns that its print file was kept
        break;
      }
      ShowMessageDialog(strings[3]);
      std::fill(name.begin(), name.end(), '\0');
      std::memcpy(name.data(), target.data(), std::min(target.size(), name.size() - 1));
    }
  }
  if (!DeleteFileA(printFile.c_str())) ShowMessageDialog(strings[4]);
  const std::string current = CurrentDirectory();
  if (current.size() >= 2 && current[1] == ':' && GetDriveTypeA(current.substr(0, 3).c_str()) == DRIVE_REMOVABLE)
    GoToDocuments();
  return 0;
}

}  // namespace notifier
