// Property sheets and wizards. Included by platform/ui.h.
//
// A sheet is a dialog window ("#32770") holding its pages (child dialogs made from their
// templates when first shown) and its buttons: OK, Cancel, Apply for a property sheet; Back,
// Next, Finish and Cancel for a wizard (PSH_WIZARD). Pages hear of changes as WM_NOTIFY with a
// PSHNOTIFY and answer through DWLP_MSGRESULT:
//   PSN_SETACTIVE   0 accept, -1 skip to the next page in the direction of travel, or a dialog id
//   PSN_KILLACTIVE  TRUE keeps the page
//   PSN_WIZNEXT / PSN_WIZBACK  0 the neighbouring page, -1 stay, or the dialog id of the page to go to
//   PSN_WIZFINISH   TRUE keeps the wizard open
//   PSN_APPLY       PSNRET_NOERROR, PSNRET_INVALID or PSNRET_INVALID_NOCHANGEPAGE
//   PSN_QUERYCANCEL TRUE keeps the sheet open; PSN_RESET then goes to every page that was made
// PSM_SETWIZBUTTONS enables Back and Next (PSWIZB_BACK, PSWIZB_NEXT) or shows Finish in Next's place
// (PSWIZB_FINISH enabled, PSWIZB_DISABLEDFINISH disabled). PSM_PRESSBUTTON queues the press.
// PropertySheetW runs modally and returns 1 after OK or Finish, 0 after Cancel, -1 when the sheet
// cannot be made; with PSH_MODELESS it returns the sheet window at once, and the owner ends it
// with DestroyWindow once PSM_GETCURRENTPAGEHWND answers null (PSM_GETRESULT then gives the result).
#pragma once

#include "platform/ui.h"

struct _PSP;
using HPROPSHEETPAGE = _PSP*;
struct PROPSHEETPAGEW;
using LPFNPSPCALLBACKW = UINT (*)(HWND, UINT, PROPSHEETPAGEW*);
using PFNPROPSHEETCALLBACK = int (*)(HWND, UINT, LPARAM);

constexpr DWORD PSP_DEFAULT = 0x0;
constexpr DWORD PSP_DLGINDIRECT = 0x1;
constexpr DWORD PSP_USEHICON = 0x2;
constexpr DWORD PSP_USEICONID = 0x4;
constexpr DWORD PSP_USETITLE = 0x8;
constexpr DWORD PSP_RTLREADING = 0x10;
constexpr DWORD PSP_HASHELP = 0x20;
constexpr DWORD PSP_USEREFPARENT = 0x40;
constexpr DWORD PSP_USECALLBACK = 0x80;
constexpr DWORD PSP_PREMATURE = 0x400;
constexpr DWORD PSP_HIDEHEADER = 0x800;
constexpr DWORD PSP_USEHEADERTITLE = 0x1000;
constexpr DWORD PSP_USEHEADERSUBTITLE = 0x2000;

constexpr UINT PSPCB_ADDREF = 0;
constexpr UINT PSPCB_RELEASE = 1;
constexpr UINT PSPCB_CREATE = 2;

// The page as its owner describes it. The sheet keeps a copy of dwSize bytes (so a caller may
// append its own data after the record); WM_INITDIALOG's lParam points to that copy.
struct PROPSHEETPAGEW {
  DWORD dwSize;
  DWORD dwFlags;
  HINSTANCE hInstance;
  union {
    LPCWSTR pszTemplate;
    LPCDLGTEMPLATEW pResource;
  };
  union {
    HICON hIcon;
    LPCWSTR pszIcon;
  };
  LPCWSTR pszTitle;
  DLGPROC pfnDlgProc;
  LPARAM lParam;
  LPFNPSPCALLBACKW pfnCallback;
  UINT* pcRefParent;
  LPCWSTR pszHeaderTitle;
  LPCWSTR pszHeaderSubTitle;
};
using LPPROPSHEETPAGEW = PROPSHEETPAGEW*;
using LPCPROPSHEETPAGEW = const PROPSHEETPAGEW*;

constexpr DWORD PSH_DEFAULT = 0x0;
constexpr DWORD PSH_PROPTITLE = 0x1;
constexpr DWORD PSH_USEHICON = 0x2;
constexpr DWORD PSH_USEICONID = 0x4;
constexpr DWORD PSH_PROPSHEETPAGE = 0x8;
constexpr DWORD PSH_WIZARDHASFINISH = 0x10;
constexpr DWORD PSH_WIZARD = 0x20;
constexpr DWORD PSH_USEPSTARTPAGE = 0x40;
constexpr DWORD PSH_NOAPPLYNOW = 0x80;
constexpr DWORD PSH_USECALLBACK = 0x100;
constexpr DWORD PSH_HASHELP = 0x200;
constexpr DWORD PSH_MODELESS = 0x400;
constexpr DWORD PSH_RTLREADING = 0x800;
constexpr DWORD PSH_WIZARDCONTEXTHELP = 0x1000;
constexpr DWORD PSH_WIZARD97 = 0x01000000;
constexpr DWORD PSH_NOCONTEXTHELP = 0x02000000;

constexpr UINT PSCB_INITIALIZED = 1;
constexpr UINT PSCB_PRECREATE = 2;

struct PROPSHEETHEADERW {
  DWORD dwSize;
  DWORD dwFlags;
  HWND hwndParent;
  HINSTANCE hInstance;
  union {
    HICON hIcon;
    LPCWSTR pszIcon;
  };
  LPCWSTR pszCaption;
  UINT nPages;
  union {
    UINT nStartPage;
    LPCWSTR pStartPage;
  };
  union {
    LPCPROPSHEETPAGEW ppsp;
    HPROPSHEETPAGE* phpage;
  };
  PFNPROPSHEETCALLBACK pfnCallback;
};
using LPCPROPSHEETHEADERW = const PROPSHEETHEADERW*;

struct PSHNOTIFY {
  NMHDR hdr;
  LPARAM lParam;
};

constexpr UINT PSN_FIRST = 0u - 200u;
constexpr UINT PSN_SETACTIVE = PSN_FIRST - 0;
constexpr UINT PSN_KILLACTIVE = PSN_FIRST - 1;
constexpr UINT PSN_APPLY = PSN_FIRST - 2;
constexpr UINT PSN_RESET = PSN_FIRST - 3;
constexpr UINT PSN_HELP = PSN_FIRST - 5;
constexpr UINT PSN_WIZBACK = PSN_FIRST - 6;
constexpr UINT PSN_WIZNEXT = PSN_FIRST - 7;
constexpr UINT PSN_WIZFINISH = PSN_FIRST - 8;
constexpr UINT PSN_QUERYCANCEL = PSN_FIRST - 9;
constexpr UINT PSN_QUERYINITIALFOCUS = PSN_FIRST - 13;

constexpr LRESULT PSNRET_NOERROR = 0;
constexpr LRESULT PSNRET_INVALID = 1;
constexpr LRESULT PSNRET_INVALID_NOCHANGEPAGE = 2;

constexpr UINT PSM_SETCURSEL = WM_USER + 101;
constexpr UINT PSM_REMOVEPAGE = WM_USER + 102;
constexpr UINT PSM_ADDPAGE = WM_USER + 103;
constexpr UINT PSM_CHANGED = WM_USER + 104;
constexpr UINT PSM_RESTARTWINDOWS = WM_USER + 105;
constexpr UINT PSM_REBOOTSYSTEM = WM_USER + 106;
constexpr UINT PSM_CANCELTOCLOSE = WM_USER + 107;
constexpr UINT PSM_QUERYSIBLINGS = WM_USER + 108;
constexpr UINT PSM_UNCHANGED = WM_USER + 109;
constexpr UINT PSM_APPLY = WM_USER + 110;
constexpr UINT PSM_SETWIZBUTTONS = WM_USER + 112;
constexpr UINT PSM_PRESSBUTTON = WM_USER + 113;
constexpr UINT PSM_SETCURSELID = WM_USER + 114;
constexpr UINT PSM_GETTABCONTROL = WM_USER + 116;
constexpr UINT PSM_ISDIALOGMESSAGE = WM_USER + 117;
constexpr UINT PSM_GETCURRENTPAGEHWND = WM_USER + 118;
constexpr UINT PSM_INSERTPAGE = WM_USER + 119;
constexpr UINT PSM_SETTITLEW = WM_USER + 120;
constexpr UINT PSM_SETFINISHTEXTW = WM_USER + 121;
constexpr UINT PSM_SETHEADERTITLEW = WM_USER + 126;
constexpr UINT PSM_SETHEADERSUBTITLEW = WM_USER + 128;
constexpr UINT PSM_HWNDTOINDEX = WM_USER + 129;
constexpr UINT PSM_INDEXTOHWND = WM_USER + 130;
constexpr UINT PSM_PAGETOINDEX = WM_USER + 131;
constexpr UINT PSM_INDEXTOPAGE = WM_USER + 132;
constexpr UINT PSM_IDTOINDEX = WM_USER + 133;
constexpr UINT PSM_INDEXTOID = WM_USER + 134;
constexpr UINT PSM_GETRESULT = WM_USER + 135;

constexpr DWORD PSWIZB_BACK = 0x1;
constexpr DWORD PSWIZB_NEXT = 0x2;
constexpr DWORD PSWIZB_FINISH = 0x4;
constexpr DWORD PSWIZB_DISABLEDFINISH = 0x8;

constexpr int PSBTN_BACK = 0;
constexpr int PSBTN_NEXT = 1;
constexpr int PSBTN_FINISH = 2;
constexpr int PSBTN_OK = 3;
constexpr int PSBTN_APPLYNOW = 4;
constexpr int PSBTN_CANCEL = 5;
constexpr int PSBTN_HELP = 6;

// The sheet's own controls.
constexpr int IDC_PS_APPLYNOW = 0x3021;
constexpr int IDC_PS_BACK = 0x3023;
constexpr int IDC_PS_NEXT = 0x3024;
constexpr int IDC_PS_FINISH = 0x3025;
constexpr int IDC_PS_TABCONTROL = 0x3020;
constexpr int ID_PSRESTARTWINDOWS = 0x2;
constexpr int ID_PSREBOOTSYSTEM = 0x3;

KQ_PLATFORM_API HPROPSHEETPAGE CreatePropertySheetPageW(LPCPROPSHEETPAGEW page);
KQ_PLATFORM_API BOOL DestroyPropertySheetPage(HPROPSHEETPAGE page);
KQ_PLATFORM_API INT_PTR PropertySheetW(LPCPROPSHEETHEADERW header);
