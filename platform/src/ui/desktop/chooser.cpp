// The file and folder choosers on the desktop: dialogs of the window system over the machine's
// folders and the whole Linux file system the user may read (on the file-system drive). The
// places a Linux user expects (home, Desktop, Documents, Downloads, the system drive) are listed
// beside the folder. The file chooser lists the current folder (its parent "..", its folders in
// brackets, then the files its type's patterns match), takes a name or a path typed into its
// name box, and checks what the caller's flags ask for before it answers; the folder chooser
// lists folders only and answers the one selected or typed. A folder the user may not read is
// not entered: a message says so.
#include "chooser.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "../../host/userfiles.h"
#include "../ui_internal.h"
#include "own_dialogs.h"
#include "platform/host.h"
#include "platform/loader.h"
#include "platform/shell.h"

namespace kq::ui::detail {
namespace {

// Control ids of both choosers.
constexpr WORD kFolderText = 1001;  // the current folder
constexpr WORD kList = 1002;
constexpr WORD kNameLabel = 1003;
constexpr WORD kName = 1004;  // the name (file chooser) or the folder (folder chooser) typed
constexpr WORD kTypeLabel = 1005;
constexpr WORD kTypes = 1006;
constexpr WORD kLookInLabel = 1007;
constexpr WORD kTitleText = 1008;
constexpr WORD kPlaces = 1009;  // home, Desktop, Documents, Downloads, the system drive

// ---- Windows paths -----------------------------------------------------------------------------

bool IsAbsolute(std::u16string_view path) {
  return (path.size() >= 2 && path[1] == u':') || (path.size() >= 2 && path[0] == u'\\' && path[1] == u'\\');
}

std::u16string Join(std::u16string_view folder, std::u16string_view name) {
  std::u16string out(folder);
  if (!out.empty() && out.back() != u'\\') out += u'\\';
  return out + std::u16string(name);
}

// Resolves "." and ".." and doubled separators of an absolute path; a drive keeps its root ("C:\").
std::u16string Normalised(std::u16string_view path) {
  std::u16string drive(path.substr(0, 2));
  std::vector<std::u16string> parts;
  std::u16string part;
  auto flush = [&] {
    if (part == u"..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != u".") {
      parts.push_back(part);
    }
    part.clear();
  };
  for (char16_t c : path.substr(2)) {
    if (c == u'\\' || c == u'/')
      flush();
    else
      part += c;
  }
  flush();
  std::u16string out = drive + u"\\";
  for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? u"\\" : u"") + parts[i];
  return out;
}

// The folder above (empty for a drive's root).
std::u16string ParentOf(std::u16string_view folder) {
  std::u16string f(folder);
  while (f.size() > 3 && f.back() == u'\\') f.pop_back();
  if (f.size() <= 3) return {};
  const std::size_t slash = f.find_last_of(u'\\');
  if (slash == std::u16string::npos) return {};
  return slash <= 2 ? f.substr(0, 2) + u"\\" : f.substr(0, slash);
}

std::u16string NameOf(std::u16string_view path) {
  const std::size_t slash = path.find_last_of(u"\\/");
  return std::u16string(slash == std::u16string_view::npos ? path : path.substr(slash + 1));
}

// The chooser looks at the file system for the user: every folder the user may read.
bool IsFolder(const std::u16string& path) {
  kq::host::detail::UserBrowsing reach;
  const DWORD a = GetFileAttributesW(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsFile(const std::u16string& path) {
  kq::host::detail::UserBrowsing reach;
  const DWORD a = GetFileAttributesW(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// The user's Documents as the package names it (the real one, or the one below the root).
std::u16string Documents() {
  WCHAR documents[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, documents))) return {};
  return documents;
}

// The folder a chooser starts in: the one asked for, else the folder of the first name, else the
// process's current folder (the Linux one the user started the program in, where the program
// has not set its own: its program folder holds no file of the user's), else the user's
// Documents, else the system drive's root.
std::u16string StartFolder(const std::u16string& folder, const std::u16string& name) {
  if (!folder.empty() && IsAbsolute(folder) && IsFolder(folder)) return Normalised(folder);
  if (IsAbsolute(name)) {
    std::u16string parent = ParentOf(Normalised(name));
    if (!parent.empty() && IsFolder(parent)) return parent;
  }
  WCHAR current[MAX_PATH] = {};
  const DWORD n = GetCurrentDirectoryW(MAX_PATH, current);
  const std::u16string programFolder = kq::loader::ProgramFolder();
  if (n > 0 && n < MAX_PATH && IsFolder(current) && Upper(Normalised(current)) != Upper(Normalised(programFolder)))
    return Normalised(current);
  if (kq::host::RealUserFolders()) {
    std::error_code ec;
    const std::filesystem::path here = std::filesystem::current_path(ec);
    if (!ec) {
      const std::u16string linux = kq::host::WindowsPathOf(here);
      if (IsFolder(linux)) return Normalised(linux);
    }
  }
  if (const std::u16string documents = Documents(); !documents.empty() && IsFolder(documents))
    return Normalised(documents);
  if (n > 0 && n < MAX_PATH && IsFolder(current)) return Normalised(current);
  return u"C:\\";
}

// The places beside the folder: {shown name, folder}.
std::vector<std::pair<std::u16string, std::u16string>> Places() {
  std::vector<std::pair<std::u16string, std::u16string>> out;
  if (kq::host::RealUserFolders()) {
    const std::pair<const char*, const char16_t*> rows[] = {
        {"", u"Home"}, {"Desktop", u"Desktop"}, {"Documents", u"Documents"}, {"Downloads", u"Downloads"}};
    for (const auto& [which, shown] : rows) {
      const std::filesystem::path folder = kq::host::UserFolder(which);
      if (folder.empty()) continue;
      const std::u16string name = kq::host::WindowsPathOf(folder);
      if (IsFolder(name)) out.emplace_back(shown, name);
    }
  } else if (const std::u16string documents = Documents(); !documents.empty()) {
    out.emplace_back(u"Documents", documents);
  }
  out.emplace_back(u"System (C:)", u"C:\\");
  out.emplace_back(u"File system", std::u16string(1, kq::host::kFileSystemDrive) + u":\\");
  return out;
}

std::vector<std::u16string> SplitPatterns(std::u16string_view patterns) {
  std::vector<std::u16string> out;
  std::u16string one;
  for (char16_t c : patterns) {
    if (c == u';') {
      if (!one.empty()) out.push_back(one);
      one.clear();
    } else if (c != u' ') {
      one += c;
    }
  }
  if (!one.empty()) out.push_back(one);
  if (out.empty()) out.push_back(u"*");
  return out;
}

bool LessNoCase(const std::u16string& a, const std::u16string& b) {
  const std::u16string ua = Upper(a), ub = Upper(b);
  return ua != ub ? ua < ub : a < b;
}

// The names in folder that the pattern matches, folders or files.
std::vector<std::u16string> Find(const std::u16string& folder, const std::u16string& pattern, bool folders) {
  kq::host::detail::UserBrowsing reach;
  std::vector<std::u16string> out;
  WIN32_FIND_DATAW data{};
  HANDLE find = FindFirstFileW(Join(folder, pattern).c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return out;
  do {
    if (((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) == folders) out.emplace_back(data.cFileName);
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return out;
}

// ---- What both choosers show -------------------------------------------------------------------

struct Entry {
  std::u16string name;  // ".." for the folder above
  bool folder = false;
};

struct ChooserState {
  const ChooserCall* call = nullptr;
  const std::function<void(HWND)>* made = nullptr;
  bool folders = false;  // the folder chooser
  std::u16string folder;
  std::vector<std::u16string> patterns;
  std::vector<Entry> entries;                                     // as the list shows them
  std::vector<std::pair<std::u16string, std::u16string>> places;  // as the places list shows them
  ChooserAnswer answer;
};

ChooserState* StateOf(HWND dialog) { return reinterpret_cast<ChooserState*>(GetWindowLongPtrW(dialog, DWLP_USER)); }

std::u16string Shown(const Entry& e) { return e.folder && e.name != u".." ? u"[" + e.name + u"]" : e.name; }

// Lists the folder: its parent first, then its folders, then (file chooser) its matching files.
void Fill(HWND dialog, ChooserState& s) {
  s.entries.clear();
  if (!ParentOf(s.folder).empty()) s.entries.push_back({u"..", true});
  std::vector<std::u16string> folders = Find(s.folder, u"*", true);
  std::sort(folders.begin(), folders.end(), LessNoCase);
  for (auto& f : folders) s.entries.push_back({std::move(f), true});
  if (!s.folders) {
    std::vector<std::u16string> files;
    for (const std::u16string& p : s.patterns)
      for (auto& f : Find(s.folder, p, false))
        if (std::find(files.begin(), files.end(), f) == files.end()) files.push_back(std::move(f));
    std::sort(files.begin(), files.end(), LessNoCase);
    for (auto& f : files) s.entries.push_back({std::move(f), false});
  }
  HWND list = GetDlgItem(dialog, kList);
  SendMessageW(list, WM_SETREDRAW, FALSE, 0);
  SendMessageW(list, LB_RESETCONTENT, 0, 0);
  for (const Entry& e : s.entries) SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Shown(e).c_str()));
  SendMessageW(list, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(list, nullptr, TRUE);
  SetDlgItemTextW(dialog, kFolderText, s.folder.c_str());
  if (s.folders) SetDlgItemTextW(dialog, kName, s.folder.c_str());
}

// Whether the user may read the folder's list (a folder without the right to read it lists
// nothing, which would look like an empty folder).
bool Readable(const std::u16string& folder) {
  kq::host::detail::UserBrowsing reach;
  WIN32_FIND_DATAW data{};
  HANDLE find = FindFirstFileW(Join(folder, u"*").c_str(), &data);
  if (find != INVALID_HANDLE_VALUE) {
    FindClose(find);
    return true;
  }
  return GetLastError() != ERROR_ACCESS_DENIED;
}

void Warn(HWND dialog, const ChooserState& s, const std::u16string& text);

void Enter(HWND dialog, ChooserState& s, const std::u16string& folder) {
  if (!Readable(folder)) {
    Warn(dialog, s, folder + u"\nAccess is denied.\nYou may not read this folder.");
    return;
  }
  s.folder = folder;
  Fill(dialog, s);
}

// The places list and what a click on one of its rows does: the folder is entered.
void FillPlaces(HWND dialog, ChooserState& s) {
  s.places = Places();
  HWND list = GetDlgItem(dialog, kPlaces);
  for (const auto& [shown, folder] : s.places)
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(shown.c_str()));
}

void PlaceChosen(HWND dialog, ChooserState& s) {
  const LRESULT i = SendDlgItemMessageW(dialog, kPlaces, LB_GETCURSEL, 0, 0);
  if (i < 0 || static_cast<std::size_t>(i) >= s.places.size()) return;
  Enter(dialog, s, Normalised(s.places[static_cast<std::size_t>(i)].second));
  if (s.folders) SetDlgItemTextW(dialog, kName, s.folder.c_str());
}

const Entry* Selected(HWND dialog, const ChooserState& s) {
  const LRESULT i = SendDlgItemMessageW(dialog, kList, LB_GETCURSEL, 0, 0);
  if (i < 0 || static_cast<std::size_t>(i) >= s.entries.size()) return nullptr;
  return &s.entries[static_cast<std::size_t>(i)];
}

std::u16string EntryPath(const ChooserState& s, const Entry& e) {
  return e.name == u".." ? ParentOf(s.folder) : Join(s.folder, e.name);
}

std::u16string Typed(HWND dialog) {
  std::u16string t = TextOf(GetDlgItem(dialog, kName));
  while (!t.empty() && t.back() == u' ') t.pop_back();
  while (!t.empty() && t.front() == u' ') t.erase(t.begin());
  return t;
}

std::u16string Resolved(const ChooserState& s, const std::u16string& typed) {
  return Normalised(IsAbsolute(typed) ? typed : Join(s.folder, typed));
}

std::u16string Caption(const ChooserState& s) {
  if (!s.call->title.empty()) return s.call->title;
  if (s.folders) return u"Browse For Folder";
  return s.call->kind == ChooserKind::Save ? u"Save As" : u"Open";
}

void Warn(HWND dialog, const ChooserState& s, const std::u16string& text) {
  MessageBoxW(dialog, text.c_str(), Caption(s).c_str(), MB_OK | MB_ICONWARNING);
}

// ---- The file chooser --------------------------------------------------------------------------

// The user asked for the typed name (Open or Save, Enter, a double click): a folder is entered,
// patterns become the list's, a file is checked as the flags ask and answered. A folder entered
// from the list keeps the name typed, so that a file is saved under it in the folder walked to.
void ChooseFile(HWND dialog, ChooserState& s) {
  const Entry* selected = Selected(dialog, s);
  std::u16string typed = Typed(dialog);
  if ((typed.empty() || GetFocus() == GetDlgItem(dialog, kList)) && selected && selected->folder) {
    Enter(dialog, s, EntryPath(s, *selected));
    return;
  }
  if (typed.empty()) return;
  if (typed.find_first_of(u"*?") != std::u16string::npos) {
    s.patterns = SplitPatterns(typed);
    Fill(dialog, s);
    return;
  }
  const std::u16string path = Resolved(s, typed);
  if (IsFolder(path)) {
    Enter(dialog, s, path);
    SetDlgItemTextW(dialog, kName, u"");
    return;
  }
  const std::u16string name = NameOf(path);
  const std::u16string folder = ParentOf(path);
  const DWORD flags = s.call->flags;
  if (folder.empty() || !IsFolder(folder)) {
    Warn(dialog, s, path + u"\nPath does not exist.\nCheck the path and try again.");
    return;
  }
  // The name the caller gets: with the default extension when it has none.
  std::u16string file = path;
  if (!s.call->defaultExtension.empty() && name.find(u'.') == std::u16string::npos)
    file += u"." + s.call->defaultExtension;
  if (s.call->kind == ChooserKind::Open) {
    if ((flags & OFN_FILEMUSTEXIST) && !IsFile(file)) {
      Warn(dialog, s, name + u"\nFile not found.\nCheck the file name and try again.");
      return;
    }
  } else if ((flags & OFN_OVERWRITEPROMPT) && IsFile(file)) {
    const std::u16string text = NameOf(file) + u" already exists.\nDo you want to replace it?";
    if (MessageBoxW(dialog, text.c_str(), Caption(s).c_str(), MB_YESNO | MB_ICONWARNING) != IDYES) return;
  }
  s.answer.ok = true;
  s.answer.path = path;
  const LRESULT type = SendDlgItemMessageW(dialog, kTypes, CB_GETCURSEL, 0, 0);
  s.answer.filterIndex = type >= 0 ? static_cast<DWORD>(type + 1) : 0;
  EndDialog(dialog, IDOK);
}

void TypeChanged(HWND dialog, ChooserState& s) {
  const LRESULT i = SendDlgItemMessageW(dialog, kTypes, CB_GETCURSEL, 0, 0);
  const auto& filters = s.call->filters;
  if (i < 0 || static_cast<std::size_t>(i) >= filters.size()) return;
  s.patterns = SplitPatterns(filters[static_cast<std::size_t>(i)].second);
  Fill(dialog, s);
}

INT_PTR CALLBACK FileProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  ChooserState* s = StateOf(dialog);
  switch (message) {
    case WM_INITDIALOG: {
      s = reinterpret_cast<ChooserState*>(lParam);
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      const auto& filters = s->call->filters;
      HWND types = GetDlgItem(dialog, kTypes);
      for (const auto& [name, pattern] : filters)
        SendMessageW(types, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
      std::size_t index = s->call->filterIndex ? s->call->filterIndex - 1 : 0;
      if (index >= filters.size()) index = 0;
      if (!filters.empty()) {
        SendMessageW(types, CB_SETCURSEL, index, 0);
        s->patterns = SplitPatterns(filters[index].second);
      } else {
        s->patterns = {u"*"};
        EnableWindow(types, FALSE);
      }
      // The first name shows without its folder; a name with patterns lists by them.
      const std::u16string& first = s->call->initialName;
      std::u16string name = IsAbsolute(first) ? NameOf(first) : first;
      if (name.find_first_of(u"*?") != std::u16string::npos) {
        s->patterns = SplitPatterns(name);
        name.clear();
      }
      s->folder = StartFolder(s->call->initialFolder, first);
      Fill(dialog, *s);
      FillPlaces(dialog, *s);
      SetDlgItemTextW(dialog, kName, name.c_str());
      CentreOnOwner(dialog);
      if (*s->made) (*s->made)(dialog);
      HWND edit = GetDlgItem(dialog, kName);
      SetFocus(edit);
      SendMessageW(edit, EM_SETSEL, 0, -1);
      return FALSE;  // the focus is set
    }
    case WM_COMMAND: {
      if (!s) return FALSE;
      const WORD id = LOWORD(wParam), code = HIWORD(wParam);
      if (id == IDOK && code == BN_CLICKED) {
        ChooseFile(dialog, *s);
      } else if (id == IDCANCEL && code == BN_CLICKED) {
        EndDialog(dialog, IDCANCEL);
      } else if (id == kList && code == LBN_SELCHANGE) {
        if (const Entry* e = Selected(dialog, *s); e && !e->folder) SetDlgItemTextW(dialog, kName, e->name.c_str());
      } else if (id == kList && code == LBN_DBLCLK) {
        if (const Entry* e = Selected(dialog, *s)) {
          if (e->folder) {
            Enter(dialog, *s, EntryPath(*s, *e));
          } else {
            SetDlgItemTextW(dialog, kName, e->name.c_str());
            ChooseFile(dialog, *s);
          }
        }
      } else if (id == kTypes && code == CBN_SELCHANGE) {
        TypeChanged(dialog, *s);
      } else if (id == kPlaces && code == LBN_SELCHANGE) {
        PlaceChosen(dialog, *s);
      }
      return TRUE;
    }
    default: return FALSE;
  }
}

// ---- The folder chooser ------------------------------------------------------------------------

void ChooseFolder(HWND dialog, ChooserState& s) {
  const Entry* selected = Selected(dialog, s);
  if (GetFocus() == GetDlgItem(dialog, kList) && selected) {
    // Enter in the list opens the folder selected there.
    Enter(dialog, s, EntryPath(s, *selected));
    return;
  }
  const std::u16string typed = Typed(dialog);
  const std::u16string path = typed.empty() ? s.folder : Resolved(s, typed);
  if (!IsFolder(path)) {
    Warn(dialog, s, path + u"\nThe folder does not exist.");
    return;
  }
  s.answer.ok = true;
  s.answer.path = path;
  EndDialog(dialog, IDOK);
}

INT_PTR CALLBACK FolderProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  ChooserState* s = StateOf(dialog);
  switch (message) {
    case WM_INITDIALOG: {
      s = reinterpret_cast<ChooserState*>(lParam);
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      SetDlgItemTextW(dialog, kTitleText, s->call->title.c_str());
      s->folder = StartFolder(s->call->initialName, {});
      Fill(dialog, *s);
      FillPlaces(dialog, *s);
      CentreOnOwner(dialog);
      if (*s->made) (*s->made)(dialog);
      SetFocus(GetDlgItem(dialog, kList));
      return FALSE;
    }
    case BFFM_SETSELECTIONW: {
      if (!s || !lParam) return TRUE;
      WCHAR path[MAX_PATH] = {};
      if (wParam)
        CopyOut(reinterpret_cast<LPCWSTR>(lParam), path, MAX_PATH);
      else
        SHGetPathFromIDListW(reinterpret_cast<PCIDLIST_ABSOLUTE>(lParam), path);
      const std::u16string folder = path;
      if (IsAbsolute(folder) && IsFolder(folder)) Enter(dialog, *s, Normalised(folder));
      SetWindowLongPtrW(dialog, DWLP_MSGRESULT, TRUE);
      return TRUE;
    }
    case BFFM_ENABLEOK: EnableWindow(GetDlgItem(dialog, IDOK), lParam ? TRUE : FALSE); return TRUE;
    case BFFM_SETSTATUSTEXTW: return TRUE;
    case WM_COMMAND: {
      if (!s) return FALSE;
      const WORD id = LOWORD(wParam), code = HIWORD(wParam);
      if (id == IDOK && code == BN_CLICKED) {
        ChooseFolder(dialog, *s);
      } else if (id == IDCANCEL && code == BN_CLICKED) {
        EndDialog(dialog, IDCANCEL);
      } else if (id == kList && code == LBN_SELCHANGE) {
        // The folder selected is the one OK answers.
        if (const Entry* e = Selected(dialog, *s)) SetDlgItemTextW(dialog, kName, EntryPath(*s, *e).c_str());
      } else if (id == kList && code == LBN_DBLCLK) {
        if (const Entry* e = Selected(dialog, *s)) Enter(dialog, *s, EntryPath(*s, *e));
      } else if (id == kPlaces && code == LBN_SELCHANGE) {
        PlaceChosen(dialog, *s);
      }
      return TRUE;
    }
    default: return FALSE;
  }
}

constexpr DWORD kDialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
constexpr DWORD kListStyle =
    kChild | WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | LBS_HASSTRINGS;

ChooserAnswer Run(ChooserState& state, const TemplateWriter& t, DLGPROC proc) {
  DialogBoxIndirectParamW(nullptr, t.Data(), state.call->owner, proc, reinterpret_cast<LPARAM>(&state));
  return state.answer;
}

}  // namespace

ChooserAnswer DesktopFileChooser(const ChooserCall& call, const std::function<void(HWND)>& made) {
  ChooserState state;
  state.call = &call;
  state.made = &made;
  const bool save = call.kind == ChooserKind::Save;
  TemplateWriter t(kDialogStyle, 10, Units{0, 0, 340, 180}, Caption(state));
  t.Item(kChild | SS_LEFT, kLookInLabel, ItemClass::Static, save ? u"Save &in:" : u"Look &in:", Units{7, 9, 48, 8});
  t.Item(kChild | WS_BORDER | ES_READONLY | ES_AUTOHSCROLL, kFolderText, ItemClass::Edit, u"", Units{60, 7, 273, 12});
  t.Item(kListStyle, kPlaces, ItemClass::ListBox, u"", Units{7, 24, 56, 108});
  t.Item(kListStyle, kList, ItemClass::ListBox, u"", Units{67, 24, 266, 108});
  t.Item(kChild | SS_LEFT, kNameLabel, ItemClass::Static, u"File &name:", Units{7, 141, 50, 8});
  t.Item(kChild | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, kName, ItemClass::Edit, u"", Units{60, 139, 216, 12});
  t.Item(kChild | SS_LEFT, kTypeLabel, ItemClass::Static, save ? u"Save as &type:" : u"Files of &type:",
         Units{7, 159, 50, 8});
  t.Item(kChild | WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWNLIST, kTypes, ItemClass::ComboBox, u"",
         Units{60, 157, 216, 80});
  t.Item(kChild | WS_TABSTOP | BS_DEFPUSHBUTTON, IDOK, ItemClass::Button, save ? u"&Save" : u"&Open",
         Units{283, 138, 50, 14});
  t.Item(kChild | WS_TABSTOP | BS_PUSHBUTTON, IDCANCEL, ItemClass::Button, u"Cancel", Units{283, 156, 50, 14});
  return Run(state, t, FileProc);
}

ChooserAnswer DesktopFolderChooser(const ChooserCall& call, const std::function<void(HWND)>& made) {
  ChooserState state;
  state.call = &call;
  state.made = &made;
  state.folders = true;
  TemplateWriter t(kDialogStyle, 8, Units{0, 0, 280, 200}, Caption(state));
  t.Item(kChild | SS_LEFT | SS_NOPREFIX, kTitleText, ItemClass::Static, u"", Units{7, 7, 266, 20});
  t.Item(kChild | WS_BORDER | ES_READONLY | ES_AUTOHSCROLL, kFolderText, ItemClass::Edit, u"", Units{7, 29, 266, 12});
  t.Item(kListStyle, kPlaces, ItemClass::ListBox, u"", Units{7, 45, 56, 108});
  t.Item(kListStyle, kList, ItemClass::ListBox, u"", Units{67, 45, 206, 108});
  t.Item(kChild | SS_LEFT, kNameLabel, ItemClass::Static, u"&Folder:", Units{7, 160, 30, 8});
  t.Item(kChild | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, kName, ItemClass::Edit, u"", Units{40, 158, 233, 12});
  t.Item(kChild | WS_TABSTOP | BS_DEFPUSHBUTTON, IDOK, ItemClass::Button, u"OK", Units{169, 179, 50, 14});
  t.Item(kChild | WS_TABSTOP | BS_PUSHBUTTON, IDCANCEL, ItemClass::Button, u"Cancel", Units{223, 179, 50, 14});
  return Run(state, t, FolderProc);
}

}  // namespace kq::ui::detail
