// File, folder and colour choosers, and files dropped on windows. Included by platform/ui.h.
//
// Nothing is shown: each chooser call is recorded and answered by the chooser answerer a test
// installs (kq::ui::SetChooserAnswerer), else cancelled. Paths are Windows paths below the host
// root.
#pragma once

#include "platform/ui.h"

// ---- Open and save -----------------------------------------------------------------------------

using LPOFNHOOKPROC = UINT_PTR (*)(HWND, UINT, WPARAM, LPARAM);

struct OPENFILENAMEW {
  DWORD lStructSize;
  HWND hwndOwner;
  HINSTANCE hInstance;
  LPCWSTR lpstrFilter;  // pairs of NUL-terminated texts (name, pattern), ended by an empty one
  LPWSTR lpstrCustomFilter;
  DWORD nMaxCustFilter;
  DWORD nFilterIndex;  // 1-based
  LPWSTR lpstrFile;    // in: the initial name; out: the chosen path
  DWORD nMaxFile;
  LPWSTR lpstrFileTitle;
  DWORD nMaxFileTitle;
  LPCWSTR lpstrInitialDir;
  LPCWSTR lpstrTitle;
  DWORD Flags;
  WORD nFileOffset;
  WORD nFileExtension;
  LPCWSTR lpstrDefExt;
  LPARAM lCustData;
  LPOFNHOOKPROC lpfnHook;
  LPCWSTR lpTemplateName;
  void* pvReserved;
  DWORD dwReserved;
  DWORD FlagsEx;
};

struct OPENFILENAMEA {
  DWORD lStructSize;
  HWND hwndOwner;
  HINSTANCE hInstance;
  LPCSTR lpstrFilter;
  LPSTR lpstrCustomFilter;
  DWORD nMaxCustFilter;
  DWORD nFilterIndex;
  LPSTR lpstrFile;
  DWORD nMaxFile;
  LPSTR lpstrFileTitle;
  DWORD nMaxFileTitle;
  LPCSTR lpstrInitialDir;
  LPCSTR lpstrTitle;
  DWORD Flags;
  WORD nFileOffset;
  WORD nFileExtension;
  LPCSTR lpstrDefExt;
  LPARAM lCustData;
  LPOFNHOOKPROC lpfnHook;
  LPCSTR lpTemplateName;
  void* pvReserved;
  DWORD dwReserved;
  DWORD FlagsEx;
};

constexpr DWORD OFN_READONLY = 0x1;
constexpr DWORD OFN_OVERWRITEPROMPT = 0x2;
constexpr DWORD OFN_HIDEREADONLY = 0x4;
constexpr DWORD OFN_NOCHANGEDIR = 0x8;
constexpr DWORD OFN_SHOWHELP = 0x10;
constexpr DWORD OFN_ENABLEHOOK = 0x20;
constexpr DWORD OFN_ENABLETEMPLATE = 0x40;
constexpr DWORD OFN_NOVALIDATE = 0x100;
constexpr DWORD OFN_ALLOWMULTISELECT = 0x200;
constexpr DWORD OFN_EXTENSIONDIFFERENT = 0x400;
constexpr DWORD OFN_PATHMUSTEXIST = 0x800;
constexpr DWORD OFN_FILEMUSTEXIST = 0x1000;
constexpr DWORD OFN_CREATEPROMPT = 0x2000;
constexpr DWORD OFN_NOREADONLYRETURN = 0x8000;
constexpr DWORD OFN_EXPLORER = 0x80000;
constexpr DWORD OFN_NODEREFERENCELINKS = 0x100000;
constexpr DWORD OFN_LONGNAMES = 0x200000;
constexpr DWORD OFN_ENABLESIZING = 0x800000;
constexpr DWORD OFN_DONTADDTORECENT = 0x2000000;

// CommDlgExtendedError codes.
constexpr DWORD CDERR_DIALOGFAILURE = 0xFFFF;
constexpr DWORD CDERR_STRUCTSIZE = 0x0001;
constexpr DWORD CDERR_INITIALIZATION = 0x0002;
constexpr DWORD FNERR_SUBCLASSFAILURE = 0x3001;
constexpr DWORD FNERR_INVALIDFILENAME = 0x3002;
constexpr DWORD FNERR_BUFFERTOOSMALL = 0x3003;

// The chooser returns TRUE with the answer's path in lpstrFile (nFileOffset and nFileExtension
// set, lpstrFileTitle filled, nFilterIndex the answer's index when it gives one) or FALSE when
// cancelled or failed (CommDlgExtendedError tells which: 0 for a plain cancel). A path longer
// than nMaxFile fails with FNERR_BUFFERTOOSMALL and the needed size in the first two bytes of
// lpstrFile. Without OFN_NOCHANGEDIR the current directory becomes the chosen file's folder.
// With OFN_ENABLEHOOK the hook gets WM_INITDIALOG (lParam: the record) with a child of the
// chooser's window ("Open" or "Save As", or lpstrTitle) before the answer is asked for.
KQ_PLATFORM_API BOOL GetOpenFileNameW(OPENFILENAMEW* ofn);
KQ_PLATFORM_API BOOL GetSaveFileNameW(OPENFILENAMEW* ofn);
KQ_PLATFORM_API BOOL GetOpenFileNameA(OPENFILENAMEA* ofn);
KQ_PLATFORM_API BOOL GetSaveFileNameA(OPENFILENAMEA* ofn);
KQ_PLATFORM_API DWORD CommDlgExtendedError();

// ---- Folders -----------------------------------------------------------------------------------

struct ITEMIDLIST;
using PIDLIST_ABSOLUTE = ITEMIDLIST*;
using PCIDLIST_ABSOLUTE = const ITEMIDLIST*;
using LPITEMIDLIST = ITEMIDLIST*;
using LPCITEMIDLIST = const ITEMIDLIST*;
using BFFCALLBACK = int (*)(HWND, UINT, LPARAM, LPARAM);

struct BROWSEINFOW {
  HWND hwndOwner;
  PCIDLIST_ABSOLUTE pidlRoot;
  LPWSTR pszDisplayName;  // MAX_PATH units: the chosen folder's name
  LPCWSTR lpszTitle;
  UINT ulFlags;
  BFFCALLBACK lpfn;
  LPARAM lParam;
  int iImage;
};

constexpr UINT BIF_RETURNONLYFSDIRS = 0x1;
constexpr UINT BIF_DONTGOBELOWDOMAIN = 0x2;
constexpr UINT BIF_STATUSTEXT = 0x4;
constexpr UINT BIF_EDITBOX = 0x10;
constexpr UINT BIF_VALIDATE = 0x20;
constexpr UINT BIF_NEWDIALOGSTYLE = 0x40;
constexpr UINT BIF_USENEWUI = 0x50;
constexpr UINT BIF_NONEWFOLDERBUTTON = 0x200;

constexpr UINT BFFM_INITIALIZED = 1;
constexpr UINT BFFM_SELCHANGED = 2;
constexpr UINT BFFM_SETSTATUSTEXTW = WM_USER + 104;
constexpr UINT BFFM_ENABLEOK = WM_USER + 101;
constexpr UINT BFFM_SETSELECTIONW = WM_USER + 103;

// The folder chooser: the callback (when given) gets BFFM_INITIALIZED with the chooser's window,
// to which BFFM_SETSELECTIONW (wParam TRUE, lParam the path) sets the folder first shown. Returns
// the chosen folder's item list (free it with CoTaskMemFree or ILFree) or null when cancelled.
KQ_PLATFORM_API PIDLIST_ABSOLUTE SHBrowseForFolderW(BROWSEINFOW* info);
// The folder path of an item list (MAX_PATH units).
KQ_PLATFORM_API BOOL SHGetPathFromIDListW(PCIDLIST_ABSOLUTE list, LPWSTR path);
KQ_PLATFORM_API void ILFree(PIDLIST_ABSOLUTE list);
KQ_PLATFORM_API void CoTaskMemFree(void* memory);
KQ_PLATFORM_API void* CoTaskMemAlloc(SIZE_T size);

// ---- Colours -----------------------------------------------------------------------------------

struct CHOOSECOLORW {
  DWORD lStructSize;
  HWND hwndOwner;
  HWND hInstance;
  COLORREF rgbResult;
  COLORREF* lpCustColors;  // 16 entries
  DWORD Flags;
  LPARAM lCustData;
  LPOFNHOOKPROC lpfnHook;
  LPCWSTR lpTemplateName;
};
constexpr DWORD CC_RGBINIT = 0x1;
constexpr DWORD CC_FULLOPEN = 0x2;
constexpr DWORD CC_PREVENTFULLOPEN = 0x4;
constexpr DWORD CC_ANYCOLOR = 0x100;
constexpr DWORD CC_SOLIDCOLOR = 0x80;
KQ_PLATFORM_API BOOL ChooseColorW(CHOOSECOLORW* choose);

// ---- Dropped files -----------------------------------------------------------------------------

struct HDROP__;
using HDROP = HDROP__*;

// Windows that accept files (WS_EX_ACCEPTFILES) get WM_DROPFILES with an HDROP in wParam when a
// test drops files on them (kq::ui::test::DropFiles).
KQ_PLATFORM_API void DragAcceptFiles(HWND window, BOOL accept);
// index 0xFFFFFFFF: the number of files; a null buffer: the length of file index; otherwise the
// characters copied (at most size - 1, terminated).
KQ_PLATFORM_API UINT DragQueryFileW(HDROP drop, UINT index, LPWSTR file, UINT size);
KQ_PLATFORM_API BOOL DragQueryPoint(HDROP drop, POINT* point);
KQ_PLATFORM_API void DragFinish(HDROP drop);

namespace kq::ui {

enum class ChooserKind { Open, Save, Folder, Color };

// What a program asked of a chooser.
struct ChooserCall {
  ChooserKind kind = ChooserKind::Open;
  HWND owner = nullptr;
  std::u16string title;
  std::u16string initialName;    // Open/Save: the lpstrFile text; Folder: the selection the callback set
  std::u16string initialFolder;  // Open/Save: lpstrInitialDir
  std::vector<std::pair<std::u16string, std::u16string>> filters;  // (name, pattern)
  DWORD filterIndex = 0;
  std::u16string defaultExtension;
  DWORD flags = 0;
  COLORREF color = 0;  // Color: the initial colour
};

// The test's answer: ok with a path (Open, Save, Folder) or a colour; filterIndex 0 keeps the
// caller's. error != 0 fails the chooser with that CommDlgExtendedError code.
struct ChooserAnswer {
  bool ok = false;
  std::u16string path;
  DWORD filterIndex = 0;
  COLORREF color = 0;
  DWORD error = 0;
};

// Process-wide; runs on the thread that opened the chooser. An empty function cancels every
// chooser (the default).
using ChooserAnswerer = std::function<ChooserAnswer(const ChooserCall&)>;
KQ_PLATFORM_API void SetChooserAnswerer(ChooserAnswerer answerer);
// The choosers this process has opened, oldest first.
KQ_PLATFORM_API std::vector<ChooserCall> ChooserLog();
KQ_PLATFORM_API void ClearChooserLog();

}  // namespace kq::ui
