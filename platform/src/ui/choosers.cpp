// File, folder and colour choosers answered by the test's answerer, else on the desktop by the
// user, and dropped files.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "desktop/chooser.h"
#include "desktop/colour_dialog.h"
#include "platform/host.h"
#include "platform/uidisplay.h"
#include "ui_internal.h"
#include "wide_text.h"

// Answers the open, save, folder and colour choosers: the caller's record becomes a ChooserCall,
// Ask logs it and gets the answer, and the answer is written back into the record. The ANSI file
// forms wrap the wide one and convert both ways. File and colour choosers leave an error code per
// thread for CommDlgExtendedError. The folder chooser returns an item list that is simply a path,
// built in task memory, which the caller releases with CoTaskMemFree or ILFree. Dropped files are
// separate: an HDROP holds the paths and the point until DragFinish.
struct ITEMIDLIST {
  std::u16string path;
};

struct HDROP__ {
  std::vector<std::u16string> files;
  POINT point;
};

namespace kq::ui::detail {

// The caller owns the handle. DragFinish is the matching delete, so finish it once and don't use
// it afterwards.
HDROP MakeDrop(const std::vector<std::u16string>& paths, POINT point) { return new HDROP__{paths, point}; }

}  // namespace kq::ui::detail

namespace {

using namespace kq::ui::detail;
using kq::host::detail::FromAnsi;
using kq::host::detail::Wide;
using kq::ui::ChooserAnswer;
using kq::ui::ChooserCall;
using kq::ui::ChooserKind;

// Guards only the answerer and the log; window state has its own lock, Mutex().
std::mutex g_mutex;
kq::ui::ChooserAnswerer g_answerer;  // guarded by g_mutex
std::vector<ChooserCall> g_log;      // guarded by g_mutex
// Stays 0 when the user cancels, which is how a caller tells a cancel from a failure: both return
// FALSE. The folder chooser doesn't touch it.
thread_local DWORD t_lastError = 0;

// The test's answerer answers when one is set; else, on the desktop, the user does in the
// chooser onDesktop shows; else (headless) the chooser is cancelled.
ChooserAnswer Ask(const ChooserCall& call, const std::function<ChooserAnswer()>& onDesktop) {
  kq::ui::ChooserAnswerer answerer;
  {
    std::lock_guard lock(g_mutex);
    // Logged before it is answered, so cancelled and failed choosers are in the log too.
    g_log.push_back(call);
    // Copied so that the answerer runs without the lock. It may then call ChooserLog or
    // SetChooserAnswerer, which would deadlock on this mutex if it were still held.
    answerer = g_answerer;
  }
  ChooserAnswer answer;
  if (answerer)
    answer = answerer(call);
  else if (onDesktop && !kq::ui::Headless())
    answer = onDesktop();
  // What the user chose is theirs to open, wherever it lies.
  if (answer.ok) kq::host::UserNamed(answer.path);
  return answer;
}

// Whether Ask will show the chooser on the desktop.
bool ShownOnDesktop() {
  // Must make the same choice as Ask, because the callers decide from it, before Ask runs, which
  // window the hook or callback gets.
  std::lock_guard lock(g_mutex);
  return !g_answerer && !kq::ui::Headless();
}

// Splits a list of name and pattern pairs, each string ended by a zero and the list by one more:
// "Text\0*.txt\0\0" gives one pair. Null gives no pairs.
std::vector<std::pair<std::u16string, std::u16string>> Filters(LPCWSTR f) {
  std::vector<std::pair<std::u16string, std::u16string>> out;
  if (!f) return out;
  while (*f) {
    std::u16string name = f;
    f += name.size() + 1;
    std::u16string pattern = f;
    f += pattern.size() + 1;
    // An empty pattern means that the list ended after a name. The pointer is now past the final
    // zero, so the loop must stop without reading it; the pair is still kept.
    bool last = pattern.empty();
    out.emplace_back(std::move(name), std::move(pattern));
    if (last) break;
  }
  return out;
}

// The chooser's own window, for the hook of a customised chooser where no desktop shows it: a
// dialog with the title, and the hook's child dialog in it.
struct HookWindows {
  HWND chooser = nullptr;
  HWND child = nullptr;
  // Destroying the chooser takes its child along. As a local of RunFileChooser this cleans up on
  // every return, and the windows stay alive while the answerer runs.
  ~HookWindows() {
    if (chooser) DestroyWindow(chooser);
  }
};

// What a customised chooser's hook gets: WM_INITDIALOG with its child of the chooser's window.
using HookCall = std::function<void(HWND child)>;

// Shared by the open and save forms. The hook runs before Ask when no desktop shows the chooser,
// else from inside the desktop chooser through made. The caller's record is written only after an
// answer that is OK.
BOOL RunFileChooser(OPENFILENAMEW* ofn, bool save, const HookCall& hook) {
  t_lastError = 0;
  // A record that ends before pvReserved is the older, shorter form; it is accepted because
  // nothing from that field on is read here.
  if (!ofn || ofn->lStructSize < offsetof(OPENFILENAMEW, pvReserved) || !ofn->lpstrFile || ofn->nMaxFile == 0) {
    t_lastError = CDERR_STRUCTSIZE;
    return FALSE;
  }
  ChooserCall call;
  call.kind = save ? ChooserKind::Save : ChooserKind::Open;
  call.owner = ofn->hwndOwner;
  call.title = ofn->lpstrTitle ? Wide(ofn->lpstrTitle) : std::u16string(save ? u"Save As" : u"Open");
  // The buffer is input as well as output: it must hold a terminated string on entry, empty for no
  // initial name.
  call.initialName = Wide(ofn->lpstrFile);
  call.initialFolder = Wide(ofn->lpstrInitialDir);
  call.filters = Filters(ofn->lpstrFilter);
  call.filterIndex = ofn->nFilterIndex;
  call.defaultExtension = Wide(ofn->lpstrDefExt);
  call.flags = ofn->Flags;
  HookWindows windows;
  std::function<void(HWND)> made;
  if (hook && ShownOnDesktop()) {
    // The hook's child goes into the chooser the user sees.
    made = [&hook](HWND chooser) {
      hook(CreateWindowExW(0, u"#32770", u"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, chooser, nullptr, nullptr, nullptr));
    };
  } else if (hook) {
    windows.chooser = CreateWindowExW(0, u"#32770", call.title.c_str(), WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE,
                                      0, 0, 560, 420, ofn->hwndOwner, nullptr, nullptr, nullptr);
    windows.child = CreateWindowExW(0, u"#32770", u"", WS_CHILD | WS_VISIBLE, 0, 0, 560, 420, windows.chooser, nullptr,
                                    nullptr, nullptr);
    hook(windows.child);
  }
  ChooserAnswer a = Ask(call, [&] { return kq::ui::detail::DesktopFileChooser(call, made); });
  if (a.error) {
    t_lastError = a.error;
    return FALSE;
  }
  if (!a.ok) return FALSE;
  std::u16string path = a.path;
  // A name without an extension gets the default one (only when the name has no dot at all).
  std::size_t slash = path.find_last_of(u"\\/");
  // Index of the first character after the last slash: 8 for "C:\docs\a.txt", 0 for a bare name.
  std::size_t nameStart = slash == std::u16string::npos ? 0 : slash + 1;
  // The search starts at the name, so a dot in a folder doesn't count: "C:\v1.2\report" with "txt"
  // becomes "C:\v1.2\report.txt".
  if (ofn->lpstrDefExt && *ofn->lpstrDefExt && path.find(u'.', nameStart) == std::u16string::npos)
    path += u"." + Wide(ofn->lpstrDefExt);
  // The extra one is the terminating zero: a path of 20 characters needs nMaxFile of 21.
  if (path.size() + 1 > ofn->nMaxFile) {
    // The needed size goes in the first two bytes of the buffer.
    auto need = static_cast<WORD>(std::min<std::size_t>(path.size() + 1, 0xFFFF));
    // Two bytes are one WCHAR, so this fits even a buffer of one character.
    std::memcpy(ofn->lpstrFile, &need, sizeof need);
    t_lastError = FNERR_BUFFERTOOSMALL;
    return FALSE;
  }
  std::memcpy(ofn->lpstrFile, path.c_str(), (path.size() + 1) * sizeof(WCHAR));
  ofn->nFileOffset = static_cast<WORD>(nameStart);
  std::size_t dot = path.find_last_of(u'.');
  // "C:\docs\a.txt" gives 10, the "t" after the dot. Without a dot in the name it is the path's
  // length, the place of the terminating zero.
  ofn->nFileExtension = static_cast<WORD>(dot == std::u16string::npos || dot < nameStart ? path.size() : dot + 1);
  if (ofn->lpstrFileTitle && ofn->nMaxFileTitle)
    CopyOut(path.substr(nameStart), ofn->lpstrFileTitle, static_cast<int>(ofn->nMaxFileTitle));
  // Zero means that the answer names no filter, so the caller's index stays.
  if (a.filterIndex) ofn->nFilterIndex = a.filterIndex;
  if (!(ofn->Flags & OFN_NOCHANGEDIR) && nameStart > 0) {
    std::u16string folder = path.substr(0, nameStart - 1);
    // For "C:\a.txt" the folder is cut to "C:", which would mean the current directory of that
    // drive and not its root, so the backslash is put back.
    if (folder.size() == 2 && folder[1] == u':') folder += u"\\";
    SetCurrentDirectoryW(folder.c_str());
  }
  return TRUE;
}

// The ANSI forms convert the record both ways around the wide call.
std::u16string MultiString(LPCSTR s) {
  // Keeps the zeros between the parts, so that Filters can walk the result as it would a wide
  // caller's list.
  std::u16string out;
  if (!s) return out;
  while (*s) {
    std::string part = s;
    out += FromAnsi(part.c_str());
    out.push_back(0);
    s += part.size() + 1;
  }
  out.push_back(0);
  return out;
}

std::string ToAnsi(const std::u16string& w) {
  int n = WideCharToMultiByte(CP_ACP, 0, w.c_str(), -1, nullptr, 0, nullptr, nullptr);
  // At least one byte, so that strlen finds a zero even when the conversion fails and n is 0. The
  // count includes the terminator, which the resize below drops.
  std::string s(static_cast<std::size_t>(std::max(n, 1)), '\0');
  WideCharToMultiByte(CP_ACP, 0, w.c_str(), -1, s.data(), n, nullptr, nullptr);
  s.resize(std::strlen(s.c_str()));
  return s;
}

BOOL RunFileChooserA(OPENFILENAMEA* a, bool save) {
  if (!a || !a->lpstrFile || a->nMaxFile == 0) {
    t_lastError = CDERR_STRUCTSIZE;
    return FALSE;
  }
  std::u16string filter = MultiString(a->lpstrFilter);
  std::u16string file = FromAnsi(a->lpstrFile);
  std::u16string initialDir = FromAnsi(a->lpstrInitialDir), title = FromAnsi(a->lpstrTitle),
                 defExt = FromAnsi(a->lpstrDefExt);
  // Large enough for the initial name even if that exceeds nMaxFile; the zero fill terminates it.
  // The wide call is still told the caller's own limit.
  std::vector<WCHAR> buffer(std::max<std::size_t>(a->nMaxFile, file.size() + 1), 0);
  std::copy(file.begin(), file.end(), buffer.begin());
  std::vector<WCHAR> fileTitle(a->nMaxFileTitle + 1, 0);
  OPENFILENAMEW w{};
  w.lStructSize = sizeof w;
  w.hwndOwner = a->hwndOwner;
  w.hInstance = a->hInstance;
  w.lpstrFilter = a->lpstrFilter ? filter.c_str() : nullptr;
  w.nFilterIndex = a->nFilterIndex;
  w.lpstrFile = buffer.data();
  w.nMaxFile = a->nMaxFile;
  w.lpstrFileTitle = a->lpstrFileTitle ? fileTitle.data() : nullptr;
  w.nMaxFileTitle = a->nMaxFileTitle;
  w.lpstrInitialDir = a->lpstrInitialDir ? initialDir.c_str() : nullptr;
  w.lpstrTitle = a->lpstrTitle ? title.c_str() : nullptr;
  w.Flags = a->Flags;
  w.lpstrDefExt = a->lpstrDefExt ? defExt.c_str() : nullptr;
  w.lCustData = a->lCustData;
  // The hook sees the ANSI record, as the caller gave it.
  HookCall hook;
  if ((a->Flags & OFN_ENABLEHOOK) && a->lpfnHook)
    hook = [a](HWND child) { a->lpfnHook(child, WM_INITDIALOG, 0, reinterpret_cast<LPARAM>(a)); };
  // The hook travels as an argument of its own, bound to the ANSI record, and w has no lpfnHook to
  // go with the flag.
  w.Flags &= ~OFN_ENABLEHOOK;
  BOOL ok = RunFileChooser(&w, save, hook);
  if (!ok) {
    if (t_lastError == FNERR_BUFFERTOOSMALL) std::memcpy(a->lpstrFile, buffer.data(), 2);
    return FALSE;
  }
  std::string path = ToAnsi(buffer.data());
  // Checked again because a character can take more than one byte in the ANSI code page, so a path
  // that fitted as wide text may not fit here.
  if (path.size() + 1 > a->nMaxFile) {
    t_lastError = FNERR_BUFFERTOOSMALL;
    return FALSE;
  }
  std::memcpy(a->lpstrFile, path.c_str(), path.size() + 1);
  std::size_t slash = path.find_last_of("\\/");
  std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  // Worked out anew from the converted path, since byte positions can differ from the wide ones.
  a->nFileOffset = static_cast<WORD>(nameStart);
  std::size_t dot = path.find_last_of('.');
  a->nFileExtension = static_cast<WORD>(dot == std::string::npos || dot < nameStart ? path.size() : dot + 1);
  if (a->lpstrFileTitle && a->nMaxFileTitle) {
    // Cut to leave room for the zero: with nMaxFileTitle of 8, "report.txt" becomes "report.".
    std::string t = path.substr(nameStart).substr(0, a->nMaxFileTitle - 1);
    std::memcpy(a->lpstrFileTitle, t.c_str(), t.size() + 1);
  }
  a->nFilterIndex = w.nFilterIndex;
  return TRUE;
}

// The browse window the folder callback talks to: it remembers the selection it was given.
struct BrowseData : ControlData {
  std::u16string selection;
};

// Stands in for the folder chooser when the callback runs without a desktop, and stores what the
// callback selects for SHBrowseForFolderW to read.
LRESULT BrowseProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == BFFM_SETSELECTIONW) {
    auto d = DataOf<BrowseData>(window);
    if (d && lParam) {
      Lock lock(Mutex());
      // Nonzero wParam means that lParam is a path, zero that it is an item list. The list must be
      // one made here, since its path is read directly.
      if (wParam)
        d->selection = Wide(reinterpret_cast<LPCWSTR>(lParam));
      else {
        auto* list = reinterpret_cast<const ITEMIDLIST*>(lParam);
        d->selection = list->path;
      }
    }
    return TRUE;
  }
  if (message == BFFM_SETSTATUSTEXTW || message == BFFM_ENABLEOK) return 0;
  return DefDlgProcW(window, message, wParam, lParam);
}

}  // namespace

namespace {
// An empty result means no hook. A null record also ends here and is then rejected by
// RunFileChooser. The hook keeps only the pointer, so the record must last for the whole call.
HookCall HookOf(OPENFILENAMEW* ofn) {
  if (!ofn || !(ofn->Flags & OFN_ENABLEHOOK) || !ofn->lpfnHook) return {};
  return [ofn](HWND child) { ofn->lpfnHook(child, WM_INITDIALOG, 0, reinterpret_cast<LPARAM>(ofn)); };
}
}  // namespace

BOOL GetOpenFileNameW(OPENFILENAMEW* ofn) { return RunFileChooser(ofn, false, HookOf(ofn)); }
BOOL GetSaveFileNameW(OPENFILENAMEW* ofn) { return RunFileChooser(ofn, true, HookOf(ofn)); }
BOOL GetOpenFileNameA(OPENFILENAMEA* ofn) { return RunFileChooserA(ofn, false); }
BOOL GetSaveFileNameA(OPENFILENAMEA* ofn) { return RunFileChooserA(ofn, true); }
DWORD CommDlgExtendedError() { return t_lastError; }

PIDLIST_ABSOLUTE SHBrowseForFolderW(BROWSEINFOW* info) {
  if (!info) return nullptr;
  ChooserCall call;
  call.kind = ChooserKind::Folder;
  call.owner = info->hwndOwner;
  call.title = Wide(info->lpszTitle);
  call.flags = info->ulFlags;
  const bool desktop = ShownOnDesktop();
  // Without a desktop the callback runs first, on a temporary window, so that the folder it
  // selects reaches the log and the answerer as initialName.
  if (info->lpfn && !desktop) {
    HWND w = CreateWindowExW(0, u"#32770", u"Browse For Folder", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, 0, 0,
                             320, 400, info->hwndOwner, nullptr, nullptr, nullptr);
    if (w) {
      auto d = std::make_shared<BrowseData>();
      {
        Lock lock(Mutex());
        Window* win = FindLocked(w);
        // Must be in place before the callback runs, as its messages are meant for BrowseProc. The
        // lock ends first, because BrowseProc takes it too.
        win->proc = BrowseProc;
        win->control = d;
      }
      info->lpfn(w, BFFM_INITIALIZED, 0, info->lParam);
      {
        Lock lock(Mutex());
        call.initialName = d->selection;
      }
      DestroyWindow(w);
    }
  }
  // On the desktop the callback talks to the chooser the user sees.
  auto made = [info](HWND chooser) {
    if (info->lpfn) info->lpfn(chooser, BFFM_INITIALIZED, 0, info->lParam);
  };
  ChooserAnswer a = Ask(call, [&] { return kq::ui::detail::DesktopFolderChooser(call, made); });
  if (!a.ok) return nullptr;
  // Trailing slashes are dropped, but never below three characters: "C:\docs\" becomes "C:\docs"
  // while "C:\" stays whole.
  std::u16string path = a.path;
  while (path.size() > 3 && (path.back() == u'\\' || path.back() == u'/')) path.pop_back();
  if (info->pszDisplayName) {
    std::size_t slash = path.find_last_of(u"\\/");
    CopyOut(slash == std::u16string::npos ? path : path.substr(slash + 1), info->pszDisplayName, MAX_PATH);
  }
  // The item list holds a string, so it is constructed in place, and the second header word is set
  // to 1 to make CoTaskMemFree run its destructor.
  void* memory = CoTaskMemAlloc(sizeof(ITEMIDLIST));
  if (!memory) return nullptr;
  (static_cast<std::uint64_t*>(memory) - 2)[1] = 1;
  return new (memory) ITEMIDLIST{path};
}

BOOL SHGetPathFromIDListW(PCIDLIST_ABSOLUTE list, LPWSTR path) {
  if (!list || !path) return FALSE;
  // The zero counts too, so the longest path that fits has MAX_PATH - 1 characters. A longer one
  // leaves an empty string and returns FALSE.
  if (list->path.size() + 1 > MAX_PATH) {
    path[0] = 0;
    return FALSE;
  }
  CopyOut(list->path, path, MAX_PATH);
  return TRUE;
}

// Task memory carries a header: a mark and whether it holds a chooser's item list, so that
// CoTaskMemFree and ILFree free both.
namespace {
constexpr std::uint64_t kTaskMark = 0x4B515441534B4D45ull;
}
// Puts two 8-byte words before the block and returns the address 16 bytes on, which keeps malloc's
// alignment up to 16. The second word is 0 for plain memory.
void* CoTaskMemAlloc(SIZE_T size) {
  auto* p = static_cast<std::uint64_t*>(std::malloc(size + 16));
  if (!p) return nullptr;
  p[0] = kTaskMark;
  p[1] = 0;
  return p + 2;
}

void CoTaskMemFree(void* memory) {
  if (!memory) return;
  auto* header = static_cast<std::uint64_t*>(memory) - 2;
  if (header[0] != kTaskMark) return;  // not task memory: left alone
  // The destructor frees the path's own storage, which std::free alone would leak.
  if (header[1] == 1) static_cast<ITEMIDLIST*>(memory)->~ITEMIDLIST();
  header[0] = 0;
  std::free(header);
}

void ILFree(PIDLIST_ABSOLUTE list) { CoTaskMemFree(list); }

BOOL ChooseColorW(CHOOSECOLORW* choose) {
  t_lastError = 0;
  if (!choose || choose->lStructSize < sizeof(CHOOSECOLORW)) {
    t_lastError = CDERR_STRUCTSIZE;
    return FALSE;
  }
  ChooserCall call;
  call.kind = ChooserKind::Color;
  call.owner = choose->hwndOwner;
  call.flags = choose->Flags;
  call.color = choose->rgbResult;
  ChooserAnswer a = Ask(call, [&] {
    ChooserAnswer shown;
    // The dialog starts from the caller's colour and changes this copy; rgbResult is written only
    // after OK, so a cancel leaves it as it was.
    shown.color = choose->rgbResult;
    shown.ok = kq::ui::detail::DesktopColourDialog(choose->hwndOwner, choose->Flags, shown.color, choose->lpCustColors);
    return shown;
  });
  if (a.error) {
    t_lastError = a.error;
    return FALSE;
  }
  if (!a.ok) return FALSE;
  choose->rgbResult = a.color;
  return TRUE;
}

void DragAcceptFiles(HWND window, BOOL accept) {
  Lock lock(Mutex());
  Window* w = FindLocked(window);
  if (!w) return;
  if (accept)
    w->exStyle |= WS_EX_ACCEPTFILES;
  else
    w->exStyle &= ~WS_EX_ACCEPTFILES;
}

// Answers three questions: index 0xFFFFFFFF asks for the number of files, a null buffer for a
// path's length, anything else for the path itself. The length excludes the zero, so a buffer
// needs one more. An index past the end gives 0.
UINT DragQueryFileW(HDROP drop, UINT index, LPWSTR file, UINT size) {
  if (!drop) return 0;
  if (index == 0xFFFFFFFFu) return static_cast<UINT>(drop->files.size());
  if (index >= drop->files.size()) return 0;
  const auto& f = drop->files[index];
  if (!file) return static_cast<UINT>(f.size());
  return static_cast<UINT>(CopyOut(f, file, static_cast<int>(size)));
}

BOOL DragQueryPoint(HDROP drop, POINT* point) {
  if (!drop || !point) return FALSE;
  *point = drop->point;
  return TRUE;
}

void DragFinish(HDROP drop) { delete drop; }

void kq::ui::SetChooserAnswerer(ChooserAnswerer answerer) {
  std::lock_guard lock(g_mutex);
  // An empty answerer removes the current one, and choosers go back to the desktop or, headless,
  // to being cancelled.
  g_answerer = std::move(answerer);
}

std::vector<ChooserCall> kq::ui::ChooserLog() {
  std::lock_guard lock(g_mutex);
  // Returns a copy made under the lock, so the caller can read it while other threads open
  // choosers.
  return g_log;
}

void kq::ui::ClearChooserLog() {
  std::lock_guard lock(g_mutex);
  g_log.clear();
}
