// The universal printer driver's plug-in interfaces, as far as the driver's plug-ins use them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/com.h"
#include "platform/ui.h"
#include "platform/win.h"

// The header the driver host expects at the start of a plug-in's private DEVMODE part.
struct OEM_DMEXTRAHEADER {
  DWORD dwSize;
  DWORD dwSignature;
  DWORD dwVersion;
};
static_assert(sizeof(OEM_DMEXTRAHEADER) == 12);

// The public part of a job's settings; the driver host appends the plug-ins' private parts
// behind it (dmDriverExtra bytes).
struct DEVMODEW {
  WCHAR dmDeviceName[32];
  WORD dmSpecVersion;
  WORD dmDriverVersion;
  WORD dmSize;
  WORD dmDriverExtra;
  DWORD dmFields;
  SHORT dmOrientation;
  SHORT dmPaperSize;
  SHORT dmPaperLength;
  SHORT dmPaperWidth;
  SHORT dmScale;
  SHORT dmCopies;
  SHORT dmDefaultSource;
  SHORT dmPrintQuality;
  SHORT dmColor;
  SHORT dmDuplex;
  SHORT dmYResolution;
  SHORT dmTTOption;
  SHORT dmCollate;
  WCHAR dmFormName[32];
  WORD dmLogPixels;
  DWORD dmBitsPerPel;
  DWORD dmPelsWidth;
  DWORD dmPelsHeight;
  DWORD dmNup;
  DWORD dmDisplayFrequency;
  DWORD dmICMMethod;
  DWORD dmICMIntent;
  DWORD dmMediaType;
  DWORD dmDitherType;
  DWORD dmReserved1;
  DWORD dmReserved2;
  DWORD dmPanningWidth;
  DWORD dmPanningHeight;
};
static_assert(sizeof(DEVMODEW) == 220);

// The argument block of the DevMode requests.
struct OEMDMPARAM {
  DWORD cbSize;
  void* pdriverobj;
  HANDLE hPrinter;
  HANDLE hModule;
  DEVMODEW* pPublicDMIn;
  DEVMODEW* pPublicDMOut;
  void* pOEMDMIn;
  void* pOEMDMOut;
  DWORD cbBufSize;
};

constexpr DWORD OEMDM_SIZE = 1;
constexpr DWORD OEMDM_DEFAULT = 2;
constexpr DWORD OEMDM_CONVERT = 3;
constexpr DWORD OEMDM_MERGE = 4;

// ---- Rendering plug-in interfaces ----------------------------------------------------------------

// The version the rendering plug-in reports in EnableDriver.
constexpr DWORD PRINTER_OEMINTF_VERSION = 0x00010000;

// GetInfo requests.
constexpr DWORD OEMGI_GETSIGNATURE = 1;
constexpr DWORD OEMGI_GETINTERFACEVERSION = 2;
constexpr DWORD OEMGI_GETVERSION = 3;
constexpr DWORD OEMGI_GETPUBLISHERINFO = 4;

// Graphics capability bit the rendering plug-in adds in EnablePDEV.
constexpr ULONG GCAPS_ICM = 0x02000000;

// Indexes of DrvGetStandardVariable.
constexpr DWORD SVI_NUMDATABYTES = 0;
constexpr DWORD SVI_WIDTHINBYTES = 1;
constexpr DWORD SVI_HEIGHTINPIXELS = 2;
constexpr DWORD SVI_COPIES = 3;

// Indexes of the drawing functions (the hook table's iFunc values).
constexpr ULONG INDEX_DrvRealizeBrush = 12;
constexpr ULONG INDEX_DrvDitherColor = 13;
constexpr ULONG INDEX_DrvStrokePath = 14;
constexpr ULONG INDEX_DrvFillPath = 15;
constexpr ULONG INDEX_DrvStrokeAndFillPath = 16;
constexpr ULONG INDEX_DrvPaint = 17;
constexpr ULONG INDEX_DrvBitBlt = 18;
constexpr ULONG INDEX_DrvCopyBits = 19;
constexpr ULONG INDEX_DrvStretchBlt = 20;
constexpr ULONG INDEX_DrvTextOut = 23;
constexpr ULONG INDEX_DrvEscape = 24;
constexpr ULONG INDEX_DrvQueryFont = 26;
constexpr ULONG INDEX_DrvQueryFontTree = 27;
constexpr ULONG INDEX_DrvQueryFontData = 28;
constexpr ULONG INDEX_DrvLineTo = 31;
constexpr ULONG INDEX_DrvSendPage = 32;
constexpr ULONG INDEX_DrvStartPage = 33;
constexpr ULONG INDEX_DrvEndDoc = 34;
constexpr ULONG INDEX_DrvStartDoc = 35;
constexpr ULONG INDEX_DrvGetGlyphMode = 37;
constexpr ULONG INDEX_DrvFontManagement = 47;
constexpr ULONG INDEX_DrvQueryAdvanceWidths = 53;
constexpr ULONG INDEX_DrvStartBanding = 57;
constexpr ULONG INDEX_DrvNextBand = 58;
constexpr ULONG INDEX_DrvGradientFill = 68;
constexpr ULONG INDEX_DrvStretchBltROP = 69;
constexpr ULONG INDEX_DrvPlgBlt = 70;
constexpr ULONG INDEX_DrvAlphaBlend = 71;
constexpr ULONG INDEX_DrvTransparentBlt = 74;
constexpr ULONG INDEX_LAST = 89;

// Drawing objects. The plug-in's hooks pass them on unchanged; only the surface's dhpdev (the
// PDEVOBJ of the call) is read.
using DHPDEV = void*;
using HSURF = void*;
using DHSURF = void*;
using HDEV = void*;
using MIX = ULONG;
using ROP4 = ULONG;
using FLONG = ULONG;
using HGLYPH = ULONG;
using PFN = void (*)();
struct RECTL {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};
struct POINTL {
  LONG x;
  LONG y;
};
struct POINTFIX {
  LONG x;
  LONG y;
};
struct SIZEL {
  LONG cx;
  LONG cy;
};
struct SURFOBJ {
  DHSURF dhsurf;
  HSURF hsurf;
  DHPDEV dhpdev;
  HDEV hdev;
  SIZEL sizlBitmap;
  ULONG cjBits;
  void* pvBits;
  void* pvScan0;
  LONG lDelta;
  ULONG iUniq;
  ULONG iBitmapFormat;
  USHORT iType;
  USHORT fjBitmap;
};
struct CLIPOBJ;
struct XLATEOBJ;
struct BRUSHOBJ;
struct PATHOBJ;
struct XFORMOBJ;
struct LINEATTRS;
struct STROBJ;
struct FONTOBJ;
struct COLORADJUSTMENT;
struct BLENDOBJ;
struct TRIVERTEX;
struct IFIMETRICS;
struct GLYPHDATA;

using PFN_DrvRealizeBrush = BOOL (*)(BRUSHOBJ*, SURFOBJ*, SURFOBJ*, SURFOBJ*, XLATEOBJ*, ULONG);
using PFN_DrvDitherColor = ULONG (*)(DHPDEV, ULONG, ULONG, ULONG*);
using PFN_DrvCopyBits = BOOL (*)(SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*);
using PFN_DrvBitBlt = BOOL (*)(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*, POINTL*, BRUSHOBJ*,
                               POINTL*, ROP4);
using PFN_DrvStretchBlt = BOOL (*)(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*, POINTL*, RECTL*,
                                   RECTL*, POINTL*, ULONG);
using PFN_DrvTextOut = BOOL (*)(SURFOBJ*, STROBJ*, FONTOBJ*, CLIPOBJ*, RECTL*, RECTL*, BRUSHOBJ*, BRUSHOBJ*, POINTL*,
                                MIX);
using PFN_DrvStrokePath = BOOL (*)(SURFOBJ*, PATHOBJ*, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*, POINTL*, LINEATTRS*, MIX);
using PFN_DrvFillPath = BOOL (*)(SURFOBJ*, PATHOBJ*, CLIPOBJ*, BRUSHOBJ*, POINTL*, MIX, FLONG);
using PFN_DrvStrokeAndFillPath = BOOL (*)(SURFOBJ*, PATHOBJ*, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*, LINEATTRS*, BRUSHOBJ*,
                                          POINTL*, MIX, FLONG);
using PFN_DrvPaint = BOOL (*)(SURFOBJ*, CLIPOBJ*, BRUSHOBJ*, POINTL*, MIX);
using PFN_DrvLineTo = BOOL (*)(SURFOBJ*, CLIPOBJ*, BRUSHOBJ*, LONG, LONG, LONG, LONG, RECTL*, MIX);
using PFN_DrvStartPage = BOOL (*)(SURFOBJ*);
using PFN_DrvSendPage = BOOL (*)(SURFOBJ*);
using PFN_DrvEscape = ULONG (*)(SURFOBJ*, ULONG, ULONG, void*, ULONG, void*);
using PFN_DrvStartDoc = BOOL (*)(SURFOBJ*, LPWSTR, DWORD);
using PFN_DrvEndDoc = BOOL (*)(SURFOBJ*, FLONG);
using PFN_DrvNextBand = BOOL (*)(SURFOBJ*, POINTL*);
using PFN_DrvStartBanding = BOOL (*)(SURFOBJ*, POINTL*);
using PFN_DrvQueryFont = IFIMETRICS* (*)(DHPDEV, ULONG_PTR, ULONG, ULONG_PTR*);
using PFN_DrvQueryFontTree = void* (*)(DHPDEV, ULONG_PTR, ULONG, ULONG, ULONG_PTR*);
using PFN_DrvQueryFontData = LONG (*)(DHPDEV, FONTOBJ*, ULONG, HGLYPH, GLYPHDATA*, void*, ULONG);
using PFN_DrvQueryAdvanceWidths = BOOL (*)(DHPDEV, FONTOBJ*, ULONG, HGLYPH*, void*, ULONG);
using PFN_DrvFontManagement = ULONG (*)(SURFOBJ*, FONTOBJ*, ULONG, ULONG, void*, ULONG, void*);
using PFN_DrvGetGlyphMode = ULONG (*)(DHPDEV, FONTOBJ*);
using PFN_DrvStretchBltROP = BOOL (*)(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*, POINTL*,
                                      RECTL*, RECTL*, POINTL*, ULONG, BRUSHOBJ*, DWORD);
using PFN_DrvPlgBlt = BOOL (*)(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*, POINTL*, POINTFIX*,
                               RECTL*, POINTL*, ULONG);
using PFN_DrvTransparentBlt = BOOL (*)(SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, RECTL*, ULONG, ULONG);
using PFN_DrvAlphaBlend = BOOL (*)(SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, RECTL*, BLENDOBJ*);
using PFN_DrvGradientFill = BOOL (*)(SURFOBJ*, CLIPOBJ*, XLATEOBJ*, TRIVERTEX*, ULONG, void*, ULONG, RECTL*, POINTL*,
                                     ULONG);

struct DRVFN {
  ULONG iFunc;
  PFN pfn;
};
struct DRVENABLEDATA {
  ULONG iDriverVersion;
  ULONG c;
  DRVFN* pdrvfn;
};

// The device information the plug-in may amend in EnablePDEV.
struct DEVINFO {
  FLONG flGraphicsCaps;
  ULONG cxDither;
  ULONG cyDither;
  ULONG iDitherFormat;
  FLONG flGraphicsCaps2;
};
struct GDIINFO {
  ULONG ulVersion;
  ULONG ulTechnology;
  ULONG ulHorzSize;
  ULONG ulVertSize;
  ULONG ulHorzRes;
  ULONG ulVertRes;
  ULONG cBitsPixel;
  ULONG ulLogPixelsX;
  ULONG ulLogPixelsY;
};

// The driver host's per-PDEV object the plug-in receives in every call.
struct PDEVOBJ {
  void* hEngine;
  void* pdevOEM;  // the plug-in's own state, as its EnablePDEV returned it
  void* pOEMDM;   // the plug-in's private part of the job's settings
  DEVMODEW* pPublicDM;
  HANDLE hPrinter;  // the queue handle of the job
  HANDLE hModule;
  void* pDrvProcs;
  DWORD dwFlags;
};
using PPDEVOBJ = PDEVOBJ*;
using PDEVOEM = void*;

// The band's placement in ImageProcessing.
struct IPPARAMS {
  DWORD dwSize;
  POINT ptOffset;  // the band's top-left corner on the page
  char* pHalftoneOption;
  BOOL bBanding;
  BOOL bBlankBand;  // nothing was drawn in the band
};

struct OEMMEMORYUSAGE;
struct UNIFONTOBJ;
struct FINVOCATION;

// {D67EBBF1-78BF-11D1-9480-00A0C90640B8}: the host's services to a rendering plug-in.
inline constexpr IID IID_IPrintOemDriverUni = {
    0xD67EBBF1, 0x78BF, 0x11D1, {0x94, 0x80, 0x00, 0xA0, 0xC9, 0x06, 0x40, 0xB8}};
// {92B05D50-78BC-11D1-9480-00A0C90640B8}: the host's services to a UI plug-in.
inline constexpr IID IID_IPrintOemDriverUI = {
    0x92B05D50, 0x78BC, 0x11D1, {0x94, 0x80, 0x00, 0xA0, 0xC9, 0x06, 0x40, 0xB8}};
// {D67EBBF0-78BF-11D1-9480-00A0C90640B8}: the first rendering plug-in interface.
inline constexpr IID IID_IPrintOemUni = {0xD67EBBF0, 0x78BF, 0x11D1, {0x94, 0x80, 0x00, 0xA0, 0xC9, 0x06, 0x40, 0xB8}};
// {B91220AC-15CC-4E7A-A21E-9591F34D6F6C}: the rendering plug-in interface with WritePrinter.
inline constexpr IID IID_IPrintOemUni2 = {0xB91220AC, 0x15CC, 0x4E7A, {0xA2, 0x1E, 0x95, 0x91, 0xF3, 0x4D, 0x6F, 0x6C}};
// {C6A7A9D0-774C-11D1-947F-00A0C90640B8}: the UI plug-in interface.
inline constexpr IID IID_IPrintOemUI = {0xC6A7A9D0, 0x774C, 0x11D1, {0x94, 0x7F, 0x00, 0xA0, 0xC9, 0x06, 0x40, 0xB8}};

struct IPrintOemDriverUni : IUnknown {
  virtual HRESULT DrvGetDriverSetting(PDEVOBJ* pdevobj, const char* feature, void* output, DWORD size, DWORD* needed,
                                      DWORD* options) = 0;
  // Writes to the job's spool stream. S_OK with *written == size when every byte was taken.
  virtual HRESULT DrvWriteSpoolBuf(PDEVOBJ* pdevobj, const void* buffer, DWORD size, DWORD* written) = 0;
  virtual HRESULT DrvXMoveTo(PDEVOBJ* pdevobj, INT x, DWORD flags, INT* result) = 0;
  virtual HRESULT DrvYMoveTo(PDEVOBJ* pdevobj, INT y, DWORD flags, INT* result) = 0;
  // One standard variable (SVI_*) as a DWORD; *needed receives its size.
  virtual HRESULT DrvGetStandardVariable(PDEVOBJ* pdevobj, DWORD index, void* buffer, DWORD size, DWORD* needed) = 0;
  virtual HRESULT DrvGetGPDData(PDEVOBJ* pdevobj, DWORD type, void* input, void* buffer, DWORD size, DWORD* needed) = 0;
  virtual HRESULT DrvWriteAbortBuf(PDEVOBJ* pdevobj, const void* buffer, DWORD size, DWORD wait) = 0;

 protected:
  ~IPrintOemDriverUni() = default;
};

struct IPrintOemUni : IUnknown {
  virtual HRESULT GetInfo(DWORD mode, void* buffer, DWORD size, DWORD* needed) = 0;
  virtual HRESULT DevMode(DWORD mode, OEMDMPARAM* param) = 0;
  virtual HRESULT EnableDriver(DWORD version, DWORD size, DRVENABLEDATA* data) = 0;
  virtual HRESULT DisableDriver() = 0;
  virtual HRESULT EnablePDEV(PDEVOBJ* pdevobj, WCHAR* printerName, ULONG patternCount, HSURF* patterns,
                             ULONG gdiInfoSize, GDIINFO* gdiInfo, ULONG devInfoSize, DEVINFO* devInfo,
                             DRVENABLEDATA* hostFunctions, PDEVOEM* pdevOem) = 0;
  virtual HRESULT DisablePDEV(PDEVOBJ* pdevobj) = 0;
  virtual HRESULT ResetPDEV(PDEVOBJ* oldPdev, PDEVOBJ* newPdev) = 0;
  virtual HRESULT PublishDriverInterface(IUnknown* host) = 0;
  virtual HRESULT GetImplementedMethod(const char* methodName) = 0;
  virtual HRESULT DriverDMS(void* devobj, void* buffer, DWORD size, DWORD* needed) = 0;
  virtual HRESULT CommandCallback(PDEVOBJ* pdevobj, DWORD callbackId, DWORD count, DWORD* params, INT* result) = 0;
  // One band: *result is the bitmap handed back to the host, or null on failure.
  virtual HRESULT ImageProcessing(PDEVOBJ* pdevobj, BYTE* bits, BITMAPINFOHEADER* header, BYTE* colourTable,
                                  DWORD callbackId, IPPARAMS* params, BYTE** result) = 0;
  virtual HRESULT FilterGraphics(PDEVOBJ* pdevobj, BYTE* buffer, DWORD length) = 0;
  virtual HRESULT Compression(PDEVOBJ* pdevobj, BYTE* in, BYTE* out, DWORD inLength, DWORD outLength, INT* result) = 0;
  virtual HRESULT HalftonePattern(PDEVOBJ* pdevobj, BYTE* out, DWORD width, DWORD height, DWORD patternSize,
                                  DWORD resourceId, void* resource, DWORD resourceSize) = 0;
  virtual HRESULT MemoryUsage(PDEVOBJ* pdevobj, OEMMEMORYUSAGE* usage) = 0;
  virtual HRESULT DownloadFontHeader(PDEVOBJ* pdevobj, UNIFONTOBJ* font, DWORD* result) = 0;
  virtual HRESULT DownloadCharGlyph(PDEVOBJ* pdevobj, UNIFONTOBJ* font, HGLYPH glyph, DWORD* width, DWORD* result) = 0;
  virtual HRESULT TTDownloadMethod(PDEVOBJ* pdevobj, UNIFONTOBJ* font, DWORD* result) = 0;
  virtual HRESULT OutputCharStr(PDEVOBJ* pdevobj, UNIFONTOBJ* font, DWORD type, DWORD count, void* glyphs) = 0;
  virtual HRESULT SendFontCmd(PDEVOBJ* pdevobj, UNIFONTOBJ* font, FINVOCATION* invocation) = 0;
  virtual HRESULT TextOutAsBitmap(SURFOBJ* surface, STROBJ* text, FONTOBJ* font, CLIPOBJ* clip, RECTL* extra,
                                  RECTL* opaque, BRUSHOBJ* fore, BRUSHOBJ* opaqueBrush, POINTL* origin, MIX mix) = 0;
  virtual HRESULT TTYGetInfo(PDEVOBJ* pdevobj, DWORD mode, void* buffer, DWORD size, DWORD* needed) = 0;

 protected:
  ~IPrintOemUni() = default;
};

struct IPrintOemUni2 : IPrintOemUni {
  // Spool output of the plug-in. The host probes it once with no data (null buffer, length 0):
  // S_OK means every spool write of the job goes through this method.
  virtual HRESULT WritePrinter(PDEVOBJ* pdevobj, void* buffer, DWORD length, DWORD* written) = 0;

 protected:
  ~IPrintOemUni2() = default;
};

// ---- The common property-sheet UI ----------------------------------------------------------------
//
// The records through which the driver host and its UI plug-in build the document and printer
// property sheets: option items (OPTITEM with their OPTTYPE and OPTPARAMs), the plug-in's own
// pages (COMPROPSHEETUI with DLGPAGEs), the callback parameters, and the sheet functions the
// host offers through PROPSHEETUI_INFO.pfnComPropSheet. Layouts are those of 64-bit Windows.

struct OEMUIOBJ;
struct DEVQUERYPRINT_INFO;

// A dialog procedure of a page (the window system's DLGPROC shape).
using PFN_PAGEDLGPROC = INT_PTR (*)(HWND, UINT, WPARAM, LPARAM);

struct OPTPARAM {
  WORD cbSize;
  BYTE Flags;
  BYTE Style;
  LPWSTR pData;
  ULONG_PTR IconID;
  LPARAM lParam;
  ULONG_PTR dwReserved[2];
};
static_assert(sizeof(OPTPARAM) == 48);

struct OPTTYPE {
  WORD cbSize;
  BYTE Type;
  BYTE Flags;
  WORD Count;
  WORD BegCtrlID;
  OPTPARAM* pOptParam;
  WORD Style;
  WORD wReserved[3];
  ULONG_PTR dwReserved[3];
};
static_assert(sizeof(OPTTYPE) == 48);

struct OPTITEM {
  WORD cbSize;
  BYTE Level;
  BYTE DlgPageIdx;
  DWORD Flags;
  ULONG_PTR UserData;
  LPWSTR pName;  // a text, or a string id of the common UI in the pointer
  union {
    LONG Sel;
    LPWSTR pSel;
  };
  void* pExt;
  OPTTYPE* pOptType;
  DWORD HelpIndex;
  BYTE DMPubID;
  BYTE UserItemID;
  WORD wReserved;
  void* pOIExt;
  ULONG_PTR dwReserved[3];
};
static_assert(sizeof(OPTITEM) == 88);
static_assert(offsetof(OPTITEM, pOptType) == 40 && offsetof(OPTITEM, DMPubID) == 52);

// Option item flags.
constexpr DWORD OPTIF_COLLAPSE = 0x00000001;
constexpr DWORD OPTIF_HIDE = 0x00000002;
constexpr DWORD OPTIF_CALLBACK = 0x00000004;
constexpr DWORD OPTIF_CHANGED = 0x00000008;
constexpr DWORD OPTIF_CHANGEONCE = 0x00000010;
constexpr DWORD OPTIF_DISABLED = 0x00000020;

// Option types.
constexpr BYTE TVOT_2STATES = 0;
constexpr BYTE TVOT_3STATES = 1;
constexpr BYTE TVOT_UDARROW = 2;
constexpr BYTE TVOT_TRACKBAR = 3;
constexpr BYTE TVOT_SCROLLBAR = 4;
constexpr BYTE TVOT_LISTBOX = 5;
constexpr BYTE TVOT_COMBOBOX = 6;
constexpr BYTE TVOT_EDITBOX = 7;
constexpr BYTE TVOT_PUSHBUTTON = 8;
constexpr BYTE TVOT_CHKBOX = 9;

// The public DEVMODE settings a driver item stands for.
constexpr BYTE DMPUB_NONE = 0;
constexpr BYTE DMPUB_ORIENTATION = 1;
constexpr BYTE DMPUB_SCALE = 2;
constexpr BYTE DMPUB_COPIES_COLLATE = 3;
constexpr BYTE DMPUB_DEFSOURCE = 4;
constexpr BYTE DMPUB_PRINTQUALITY = 5;
constexpr BYTE DMPUB_COLOR = 6;
constexpr BYTE DMPUB_DUPLEX = 7;
constexpr BYTE DMPUB_TTOPTION = 8;
constexpr BYTE DMPUB_FORMNAME = 9;
constexpr BYTE DMPUB_ICMMETHOD = 10;
constexpr BYTE DMPUB_ICMINTENT = 11;
constexpr BYTE DMPUB_MEDIATYPE = 12;
constexpr BYTE DMPUB_DITHERTYPE = 13;
constexpr BYTE DMPUB_OUTPUTBIN = 14;
constexpr BYTE DMPUB_QUALITY = 15;
constexpr BYTE DMPUB_NUP = 16;
constexpr BYTE DMPUB_PAGEORDER = 17;

// Flags of OEMUIPSPARAM and OEMCUIPPARAM.
constexpr DWORD DM_NOPERMISSION = 0x00000002;
constexpr DWORD DM_USER_DEFAULT = 0x00000040;

struct CPSUICBPARAM {
  WORD cbSize;
  WORD Reason;
  HWND hDlg;
  OPTITEM* pOptItem;
  WORD cOptItem;
  WORD Flags;
  OPTITEM* pCurItem;
  union {
    LONG OldSel;
    LPWSTR pOldSel;
  };
  ULONG_PTR UserData;
  ULONG_PTR Result;
};

// Callback reasons and the actions a callback answers.
constexpr WORD CPSUICB_REASON_SEL_CHANGED = 0;
constexpr WORD CPSUICB_REASON_PUSHBUTTON = 1;
constexpr WORD CPSUICB_REASON_ECB_CHANGED = 2;
constexpr WORD CPSUICB_REASON_DLGPROC = 3;
constexpr WORD CPSUICB_REASON_UNDO_CHANGES = 4;
constexpr WORD CPSUICB_REASON_EXTPUSH = 5;
constexpr WORD CPSUICB_REASON_APPLYNOW = 6;
constexpr WORD CPSUICB_REASON_OPTITEMS_CREATED = 7;
constexpr WORD CPSUICB_REASON_ITEMS_REVERTED = 8;
constexpr WORD CPSUICB_REASON_ABOUT = 9;
constexpr WORD CPSUICB_REASON_SETACTIVE = 10;
constexpr WORD CPSUICB_REASON_KILLACTIVE = 11;
constexpr LONG CPSUICB_ACTION_NONE = 0;
constexpr LONG CPSUICB_ACTION_OPTIF_CHANGED = 1;
constexpr LONG CPSUICB_ACTION_REINIT_ITEMS = 2;
constexpr LONG CPSUICB_ACTION_NO_APPLY_EXIT = 3;
constexpr LONG CPSUICB_ACTION_ITEMS_APPLIED = 4;

using PFN_CPSUICALLBACK = LONG (*)(CPSUICBPARAM*);

struct OEMCUIPPARAM;
using OEMCUIPCALLBACK = LONG (*)(CPSUICBPARAM*, OEMCUIPPARAM*);

// CommonUIProp's parameter: the driver's items and the room for the plug-in's own.
struct OEMCUIPPARAM {
  DWORD cbSize;
  OEMUIOBJ* poemuiobj;
  HANDLE hPrinter;
  LPWSTR pPrinterName;
  HANDLE hModule;
  HANDLE hOEMHeap;
  DEVMODEW* pPublicDM;
  void* pOEMDM;
  DWORD dwFlags;
  OPTITEM* pDrvOptItems;
  DWORD cDrvOptItems;
  OPTITEM* pOEMOptItems;  // null: the host asks how many items the plug-in adds
  DWORD cOEMOptItems;
  void* pOEMUserData;
  OEMCUIPCALLBACK OEMCUIPCallback;
};

// CommonUIProp modes.
constexpr DWORD OEMCUIP_DOCPROP = 1;
constexpr DWORD OEMCUIP_PRNPROP = 2;

// The document sheet's parameter of DocumentPropertySheets (PROPSHEETUI_INFO.lParamInit).
struct OEMUIPSPARAM {
  DWORD cbSize;
  OEMUIOBJ* poemuiobj;
  HANDLE hPrinter;
  LPWSTR pPrinterName;
  HANDLE hModule;
  HANDLE hOEMHeap;
  DEVMODEW* pPublicDM;
  void* pOEMDM;
  void* pOEMUserData;
  DWORD dwFlags;
  void* pOemEntry;
};
static_assert(sizeof(OEMUIPSPARAM) == 88);

using PFNCOMPROPSHEET = LONG_PTR (*)(HANDLE sheet, UINT function, LPARAM lParam1, LPARAM lParam2);

struct DLGPAGE {
  WORD cbSize;
  WORD Flags;
  PFN_PAGEDLGPROC DlgProc;
  LPWSTR pTabName;
  ULONG_PTR IconID;
  union {
    WORD DlgTemplateID;
    HANDLE hDlgTemplate;
  };
};
static_assert(sizeof(DLGPAGE) == 40);

struct COMPROPSHEETUI {
  WORD cbSize;
  WORD Flags;
  HINSTANCE hInstCaller;
  LPWSTR pCallerName;
  ULONG_PTR UserData;
  LPWSTR pHelpFile;
  PFN_CPSUICALLBACK pfnCallBack;
  OPTITEM* pOptItem;
  DLGPAGE* pDlgPage;
  WORD cOptItem;
  WORD cDlgPage;
  ULONG_PTR IconID;
  LPWSTR pOptItemName;
  WORD CallerVersion;
  WORD OptItemVersion;
  ULONG_PTR dwReserved[4];
};
static_assert(sizeof(COMPROPSHEETUI) == 128);

constexpr WORD CPSUIF_UPDATE_PERMISSION = 0x0001;

// The lParam of WM_INITDIALOG that a DLGPAGE's dialog procedure receives: the sheet's handle and
// its functions, so that the page can reach the sheet (CPSFUNC_QUERY_DATABLOCK, ...).
struct PSPINFO {
  WORD cbSize;
  WORD wReserved;
  HANDLE hComPropSheet;
  HANDLE hCPSUIPage;
  PFNCOMPROPSHEET pfnComPropSheet;
};

// A block of bytes for CPSFUNC_SET_DATABLOCK and CPSFUNC_QUERY_DATABLOCK.
struct CPSUIDATABLOCK {
  DWORD cbData;
  BYTE* pbData;
};

// The sheet functions (the Function argument of pfnComPropSheet).
constexpr UINT CPSFUNC_ADD_HPROPSHEETPAGE = 0;
constexpr UINT CPSFUNC_ADD_PROPSHEETPAGEW = 1;
constexpr UINT CPSFUNC_ADD_PCOMPROPSHEETUIA = 2;
constexpr UINT CPSFUNC_ADD_PCOMPROPSHEETUIW = 3;
constexpr UINT CPSFUNC_ADD_PFNPROPSHEETUIA = 4;
constexpr UINT CPSFUNC_ADD_PFNPROPSHEETUIW = 5;
constexpr UINT CPSFUNC_DELETE_HCOMPROPSHEET = 6;
constexpr UINT CPSFUNC_SET_HSTARTPAGE = 7;
constexpr UINT CPSFUNC_GET_PAGECOUNT = 8;
constexpr UINT CPSFUNC_SET_RESULT = 9;
constexpr UINT CPSFUNC_SET_DATABLOCK = 21;
constexpr UINT CPSFUNC_QUERY_DATABLOCK = 22;

// Start pages of CPSFUNC_SET_HSTARTPAGE.
constexpr LPARAM SSP_TVPAGE = 10000;
constexpr LPARAM SSP_STDPAGE1 = 10001;
constexpr LPARAM SSP_STDPAGE2 = 10002;

struct PROPSHEETUI_INFO {
  WORD cbSize;
  WORD Version;
  WORD Flags;
  WORD Reason;
  HANDLE hComPropSheet;
  PFNCOMPROPSHEET pfnComPropSheet;
  LPARAM lParamInit;
  ULONG_PTR UserData;
  ULONG_PTR Result;
};

constexpr WORD PROPSHEETUI_INFO_VERSION = 0x0100;
constexpr WORD PROPSHEETUI_REASON_INIT = 0;
constexpr WORD PROPSHEETUI_REASON_GET_INFO_HEADER = 1;
constexpr WORD PROPSHEETUI_REASON_DESTROY = 2;
constexpr WORD PROPSHEETUI_REASON_SET_RESULT = 3;
constexpr WORD PROPSHEETUI_REASON_GET_ICON = 4;

// lParam of GET_INFO_HEADER.
struct PROPSHEETUI_INFO_HEADER {
  WORD cbSize;
  WORD Flags;
  LPWSTR pTitle;
  HWND hWndParent;
  HINSTANCE hInst;
  ULONG_PTR IconID;
};

// lParam of SET_RESULT.
struct SETRESULT_INFO {
  WORD cbSize;
  WORD wReserved;
  HANDLE hSetResult;
  LRESULT Result;
};

// ---- UI plug-in interfaces ---------------------------------------------------------------------

struct IPrintOemDriverUI : IUnknown {
  virtual HRESULT DrvGetDriverSetting(void* driverObject, const char* feature, void* output, DWORD size, DWORD* needed,
                                      DWORD* options) = 0;
  virtual HRESULT DrvUpgradeRegistrySetting(HANDLE printer, const char* feature, const char* option) = 0;
  virtual HRESULT DrvUpdateUISetting(void* driverObject, void* optItem, DWORD previousSelection, DWORD mode) = 0;

 protected:
  ~IPrintOemDriverUI() = default;
};

struct IPrintOemUI : IUnknown {
  virtual HRESULT GetInfo(DWORD mode, void* buffer, DWORD size, DWORD* needed) = 0;
  virtual HRESULT DevMode(DWORD mode, OEMDMPARAM* param) = 0;
  virtual HRESULT PublishDriverInterface(IUnknown* host) = 0;
  virtual HRESULT CommonUIProp(DWORD mode, OEMCUIPPARAM* param) = 0;
  virtual HRESULT DocumentPropertySheets(PROPSHEETUI_INFO* info, LONG_PTR lParam) = 0;
  virtual HRESULT DevicePropertySheets(PROPSHEETUI_INFO* info, LONG_PTR lParam) = 0;
  virtual HRESULT DevQueryPrintEx(OEMUIOBJ* uiObject, DEVQUERYPRINT_INFO* info, DEVMODEW* publicDm, void* oemDm) = 0;
  virtual HRESULT DeviceCapabilities(OEMUIOBJ* uiObject, HANDLE printer, WCHAR* deviceName, WORD capability,
                                     void* output, DEVMODEW* publicDm, void* oemDm, DWORD old, DWORD* result) = 0;
  virtual HRESULT UpgradePrinter(DWORD level, BYTE* driverUpgradeInfo) = 0;
  virtual HRESULT PrinterEvent(WCHAR* printerName, INT driverEvent, DWORD flags, LONG_PTR lParam) = 0;
  virtual HRESULT DriverEvent(DWORD driverEvent, DWORD level, BYTE* driverInfo, LONG_PTR lParam) = 0;
  virtual HRESULT QueryColorProfile(HANDLE printer, OEMUIOBJ* uiObject, DEVMODEW* publicDm, void* oemDm,
                                    ULONG queryMode, void* profileData, ULONG* profileSize, FLONG* profileFlags) = 0;
  virtual HRESULT FontInstallerDlgProc(void* window, UINT message, UINT_PTR wParam, LONG_PTR lParam) = 0;
  virtual HRESULT UpdateExternalFonts(HANDLE printer, HANDLE heap, WCHAR* cartridges) = 0;

 protected:
  ~IPrintOemUI() = default;
};

// ---- The driver host -----------------------------------------------------------------------------
//
// Plays the universal printer driver for one job: loads a rendering plug-in, creates its object
// through the module's class factory, publishes its services (IPrintOemDriverUni), runs the
// DevMode requests, enables the driver and a PDEV with its hook table, and then prints the pages
// of a script the way the driver host does: the document start through the hooks, the
// start-of-document, resolution and platen commands, each page's bands through
// ImageProcessing, the page-end command, the end-of-document command and the teardown. Spool
// output goes to a RAW job of the script's queue: through the plug-in's WritePrinter when the
// probe answers S_OK, else straight to the spooler.
namespace kq::unidrv {

// Command ids the driver's printer description sends.
constexpr DWORD kCmdJobStart = 10;
constexpr DWORD kCmdJobEnd = 11;
constexpr DWORD kCmdPageEnd = 21;

// A page image: 8-bit RGB, rows top-down, packed (width x 3 bytes a row).
struct PageImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;
};

// PNG through libpng: any bit depth and colour type is turned into 8-bit RGB (alpha composed
// over white). False with a reason for a missing or damaged file.
KQ_PLATFORM_API bool LoadPng(const std::filesystem::path& file, PageImage& out, std::string* error = nullptr);
KQ_PLATFORM_API bool SavePng(const std::filesystem::path& file, const PageImage& image);

// A page the application draws itself, band by band, the way an application's drawing reaches
// the driver's bands: the host asks for the rows of each band in turn, so that a large page is
// never held whole. The host widens a 24-bit page to a multiple of 4 pixels (whole DWORD rows).
struct DrawnPage {
  int width = 0;
  int height = 0;
  // 32-bit bands of red, green, blue and alpha (alpha 0 where nothing is drawn), else 24-bit
  // bands of red, green and blue on white.
  bool rgba = false;
  // Draws rows top .. top + rows - 1 into bits: rows of stride bytes, the (widened) page width
  // times 3 or 4, set to the blank page (white, or transparent black) before the call. The bands
  // are asked for in page order, one call at a time, but not always on the caller's thread: the
  // host draws the next band while the plug-in works on the one before.
  std::function<void(int top, int rows, std::uint8_t* bits, std::size_t stride)> draw;
};

// Where the rendering plug-in comes from: a module by its Windows name (loaded through the
// loader), or, for tests that link the plug-in's code, its DllGetClassObject directly.
struct PluginSpec {
  std::u16string module;
  CLSID clsid{};
  LPFNGETCLASSOBJECT getClassObject = nullptr;
};

// One driver item the host offers: its public setting (DMPUB_*), selection and option names;
// for a feature of the printer description also its keyword and its options' keywords (what
// DrvGetDriverSetting answers a rendering plug-in), and the name the driver's page shows it by.
struct SheetItem {
  BYTE dmPub = DMPUB_NONE;
  LONG sel = 0;
  std::vector<std::u16string> options;
  std::string keyword = {};
  std::vector<std::string> optionKeywords = {};
  std::u16string name = {};
};

struct JobScript {
  std::u16string queue;  // the job's queue (opened for printing)
  std::u16string document = u"Document";
  std::vector<std::uint8_t> privatePart;                     // the application's private part (empty: none; MERGE
                                                             // then keeps the defaults)
  std::function<void(std::vector<std::uint8_t>&)> editPart;  // changes the part after the DevMode calls
  // The universal driver's own settings of the job, as its property sheet left them (empty: the
  // standard items' defaults): the public DEVMODE's media type, and what DrvGetDriverSetting
  // answers for a feature's keyword.
  std::vector<SheetItem> driverItems;
  DWORD resolutionCommand = 100;
  DWORD platenCommand = 203;
  DWORD copies = 1;
  int bandHeight = 128;          // rows a band (the last band may be shorter)
  std::vector<PageImage> pages;  // one image per page, drawn on one device context
  // The page: the image placed at (imageX, imageY) on a white page of this size (0: the image's
  // own size). The width is widened to a multiple of 4 pixels so a row is whole DWORDs.
  int pageWidth = 0;
  int pageHeight = 0;
  int imageX = 0;
  int imageY = 0;
  // Pages the application draws band by band, printed in place of `pages` when there are any.
  std::vector<DrawnPage> drawnPages;
  // Told after each band has been through ImageProcessing: the page's index, the rows of the
  // page done so far, its rows in all and the band's result. Runs on the caller's thread,
  // inside RunJob.
  std::function<void(std::size_t page, int rowsDone, int rows, HRESULT band)> bandDone;
  // The application's end of the document, after the driver has ended it (DrvEndDoc with the
  // end-of-job command) and before the spooler's EndDocPrinter hands the job (its id given) to
  // its port. False abandons the job, as AbortDoc does: the spooler cancels it and no port
  // receives it.
  std::function<bool(DWORD jobId)> endDocument;
  bool resetPdevBetweenPages = false;  // ResetPDEV onto a fresh PDEV before every later page
  // A new device context for every page, as an application that prints each page as its own
  // document: every page is enabled on a fresh PDEV and spooled as a job of its own.
  bool newDcPerPage = false;
  // Faults a test asks of the host's own side (none by default).
  struct HostFaults {
    int spoolWriteAfter = -1;       // DrvWriteSpoolBuf fails after this many successful calls (-1: never)
    bool standardVariable = false;  // DrvGetStandardVariable fails
    bool skipProbe = false;         // leave out the WritePrinter probe (spool directly)
    bool omitPageEnd = false;       // the page-end command is not sent (a cancelled page)
  } faults;
};

struct JobResult {
  HRESULT hr = S_OK;                      // the first failure of the host's own steps
  DWORD jobId = 0;                        // the first spooler job
  std::vector<DWORD> jobIds;              // every spooler job, in order (one a device context)
  bool pluginSpools = false;              // the WritePrinter probe answered S_OK
  std::vector<std::string> calls;         // every call into the plug-in and its hooks, in order
  std::vector<HRESULT> bandResults;       // ImageProcessing of every band, in order
  std::vector<BYTE*> bandBitmaps;         // the bitmap each band handed back
  std::vector<std::uint8_t> privatePart;  // the part after the DevMode calls
  std::uint64_t spoolBytes = 0;           // bytes the plug-in wrote through DrvWriteSpoolBuf
  DWORD spoolError = 0;                   // the spooler's error of the first write it refused
  bool abandoned = false;                 // endDocument abandoned a job
  ULONG graphicsCaps = 0;                 // the device's capabilities after EnablePDEV
};

// Runs one job. The plug-in is loaded, created, used and released within the call.
KQ_PLATFORM_API JobResult RunJob(const PluginSpec& plugin, const JobScript& script);

// ---- Property sheets through the UI plug-in ------------------------------------------------------
//
// Plays the driver host's side of the document and printer property sheets for one UI
// plug-in: loads it (PluginSpec as above), creates its IPrintOemUI object, publishes the host's
// IPrintOemDriverUI, prepares the private part with the DevMode requests (size, defaults, the
// application's part merged in), builds the driver's own items and lets the plug-in shape them
// (CommonUIProp, first asking for its item count), then starts the sheet
// (DocumentPropertySheets or DevicePropertySheets with INIT and GET_INFO_HEADER) and keeps what
// the plug-in asked of the common UI through pfnComPropSheet: its pages, data blocks and the
// start page. The session then plays the sheet's events (pages activated and left, Apply) and
// ends it (SET_RESULT, DESTROY), after which the private part and the public DEVMODE hold what
// the plug-in wrote. Everything runs on the caller's thread, which plays the sheet's UI thread.

struct SheetScript {
  std::u16string queue;
  bool printerSheet = false;              // the printer's property sheet, else the document sheet
  bool userDefault = false;               // the user's printing preferences (DM_USER_DEFAULT)
  std::vector<std::uint8_t> privatePart;  // the application's part (empty: the defaults)
  // The driver's own items; empty: the standard set (orientation, copies, print quality with
  // the four resolutions, colour, the platen forms, ICM method, media type, quality and two
  // printer features without a public setting).
  std::vector<SheetItem> driverItems;
};

// The standard set of the driver's items, as an empty SheetScript::driverItems gives it (the
// platen form selected: 3, the driver's default platen), named in the machine's UI language.
// The media type ("MediaType": Cotton, Blend, Polyester) and the quality settings ("Quality":
// Draft, Normal, Best) are the two the driver's page shows when the plug-in leaves them.
KQ_PLATFORM_API std::vector<SheetItem> StandardSheetItems();

// The public DEVMODE's media type for the media option at this index of the printer
// description (its media types are the driver's own, DMMEDIA_USER on).
constexpr DWORD DMMEDIA_USER = 256;
constexpr DWORD DM_MEDIATYPE = 0x02000000;

// A call of IPrintOemDriverUI::DrvUpdateUISetting.
struct UiSettingUpdate {
  BYTE dmPub = DMPUB_NONE;
  LONG sel = 0;
  DWORD previousSelection = 0;
  DWORD mode = 0;
};

class KQ_PLATFORM_API PropertySheetSession {
 public:
  PropertySheetSession();
  ~PropertySheetSession();  // ends the sheet (Close) when still open and releases the plug-in
  PropertySheetSession(const PropertySheetSession&) = delete;
  PropertySheetSession& operator=(const PropertySheetSession&) = delete;

  // Loads the plug-in and starts the sheet. The first failing step's HRESULT (the sheet call
  // itself included), S_OK when the sheet started. sheetWindow stands for the sheet's frame (the
  // header's parent window); null plays a sheet without windows.
  HRESULT Open(const PluginSpec& plugin, const SheetScript& script, HWND sheetWindow = nullptr);

  // The sheet's events, as the common UI sends them. Page 0 is the host's common page (the one
  // that holds the plug-in's items); pages 1.. are the pages the plug-in added, in order.
  // Activate and Leave answer the callback's result.
  LONG Activate(int page, HWND pageWindow = nullptr);
  LONG Leave(int page, HWND pageWindow = nullptr);
  // Apply: the item callback when an item of the plug-in is marked changed (on the printer
  // sheet always), then every added page's callback. Returns the pages' results.
  std::vector<LONG> Apply();
  // SET_RESULT (with result 1, "OK") and DESTROY; the plug-in is kept until destruction.
  void Close();

  // Shows the sheet on the window system, modally on the calling thread (which becomes the
  // sheet's UI thread): page 0 is the host's common page, then the plug-in's pages, starting on
  // the page the plug-in asked for. The pages' activation, leaving and Apply reach the plug-in's
  // callbacks as above. 1 after OK, 0 after Cancel, -1 when the sheet cannot be shown (or the
  // session is not open). The session stays open: Close ends it.
  INT_PTR Run(HWND owner = nullptr);

  // What the plug-in did.
  std::size_t PageCount() const;                    // pages the plug-in added
  const COMPROPSHEETUI* Page(std::size_t i) const;  // the sheet's copy of what the plug-in passed
  LPARAM StartPage() const;                         // last CPSFUNC_SET_HSTARTPAGE page (-1: none)
  std::vector<BYTE> DataBlock(LPARAM id) const;     // a block the plug-in stored (empty: none)
  std::u16string Title() const;                     // the GET_INFO_HEADER title
  LONG_PTR SheetResult() const;                     // PROPSHEETUI_INFO.Result after the last call
  const std::vector<UiSettingUpdate>& UiSettingUpdates() const;

  // The items: the driver's (after CommonUIProp) and the plug-in's own.
  std::vector<OPTITEM>& DriverItems();
  OPTITEM* PluginItems();
  DWORD PluginItemCount() const;

  // The settings as the sheet keeps them: the private part and the public DEVMODE (the media
  // type follows the media item as the user picks it).
  std::vector<std::uint8_t>& PrivatePart();
  DEVMODEW& PublicDevmode();
  // The driver's items as the sheet holds them now: each with the option selected in it.
  std::vector<SheetItem> ChosenItems() const;
  // The sheet's handle in pfnComPropSheet and the parameter block of the document sheet.
  HANDLE SheetHandle() const;
  OEMUIPSPARAM* SheetParam();
  OEMCUIPPARAM* ItemParam();

  struct State;  // the host's own, opaque to callers

 private:
  State* state_;
};

}  // namespace kq::unidrv
