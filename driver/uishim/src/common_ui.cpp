// The common property sheets as the UI plug-in shapes them.
#include "common_ui.h"

#include <cstring>
#include <new>

#include "hosthelpers/hostenv.h"
#include "main_page.h"
#include "platform/host.h"
#include "platform/kernel.h"
#include "platform/registry.h"
#include "platform/spooler.h"

namespace kq::uishim {

using driver::OemPrivateDevmode;

namespace {

// Shapes the common property sheets and runs the switch between the common page and the Main
// Setting page. CommonUIProp hides driver items and fills the plug-in's own, while
// DocumentPropertySheets adds the Main Setting page when a sheet starts. From then on the private
// part carries the state: pageFlags and pageIndex drive the start-page switch as the pages are
// activated, and on apply OEMDocUICallBack copies the part's platen and resolution back into the
// driver's items.
constexpr char16_t kSheetTitle[] = u"OEM UI Page";
constexpr char16_t kCallerName[] = u"Veltrin KQV-6 PT Printer Driver";
constexpr char16_t kItemName[] = u"KQV-6 PT Printer setting";
constexpr char16_t kPrinterValue[] = u"OEMUI_VALUE";
constexpr std::size_t kTabNameUnits = 30;
constexpr std::size_t kVersionLineUnits = 128;
constexpr std::size_t kItemRingSize = 100;

// A copy of a text in the sheet's OEM heap (null when the heap cannot give the room).
LPWSTR HeapText(HANDLE heap, const std::u16string& text) {
  auto* out = static_cast<LPWSTR>(HeapAlloc(heap, HEAP_ZERO_MEMORY, (text.size() + 1) * sizeof(WCHAR)));
  if (out) std::copy(text.begin(), text.end(), out);  // the heap block is zeroed: the terminator is there
  return out;
}

// The up-down option type of the plug-in's items (range 0..10000), in the sheet's heap.
OPTTYPE* UpDownType(HANDLE heap) {
  // The type and its two parameters share one block, so the allocation succeeds or fails as a
  // whole and the parameters sit directly behind the type.
  void* room = HeapAlloc(heap, HEAP_ZERO_MEMORY, sizeof(OPTTYPE) + 2 * sizeof(OPTPARAM));
  if (!room) return nullptr;
  auto* type = static_cast<OPTTYPE*>(room);
  auto* params = reinterpret_cast<OPTPARAM*>(type + 1);
  type->cbSize = sizeof(OPTTYPE);
  type->Type = TVOT_UDARROW;
  type->Count = 2;
  type->pOptParam = params;
  params[0].cbSize = sizeof(OPTPARAM);
  params[1].cbSize = sizeof(OPTPARAM);
  params[1].IconID = 0;      // low end
  params[1].lParam = 10000;  // high end
  return type;
}

// Wipes whatever the items held, so it must run before any level, name or type is set. The size is
// put back into each item because the common UI reads it to recognise the structure.
void ClearItems(OPTITEM* items, DWORD count) {
  std::memset(items, 0, sizeof(OPTITEM) * count);
  for (DWORD i = 0; i < count; ++i) items[i].cbSize = sizeof(OPTITEM);
}

// "%s: %s %d.%d.%d.%d" of a file, or an empty line when it has no version information.
std::u16string VersionLine(const std::u16string& shownName, const std::u16string& path,
                           const std::u16string& versionText) {
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
  if (size == 0) return {};
  // The size is in bytes and the buffer in 16-bit units, so the extra unit covers an odd size:
  // 2001 bytes give 1001 units, which is 2002 bytes.
  std::u16string block(size / 2 + 1, u'\0');
  if (!GetFileVersionInfoW(path.c_str(), 0, size, block.data())) return {};
  void* fixedPtr = nullptr;
  UINT length = 0;
  // The root query returns a pointer into block, not a copy, so block must stay alive until the
  // fixed data has been copied out below.
  if (!VerQueryValueW(block.data(), u"\\", &fixedPtr, &length) || !fixedPtr || length < sizeof(VS_FIXEDFILEINFO))
    return {};
  VS_FIXEDFILEINFO fixed;
  std::memcpy(&fixed, fixedPtr, sizeof fixed);
  auto number = [](unsigned v) {
    std::string s = std::to_string(v);
    return std::u16string(s.begin(), s.end());
  };
  // Each 32-bit half holds two numbers, the high word first: 0x00020003 and 0x00010010 read as
  // 2.3.1.16.
  std::u16string line = shownName + u": " + versionText + u" " + number(HIWORD(fixed.dwFileVersionMS)) + u"." +
                        number(LOWORD(fixed.dwFileVersionMS)) + u"." + number(HIWORD(fixed.dwFileVersionLS)) + u"." +
                        number(LOWORD(fixed.dwFileVersionLS));
  if (line.size() > kVersionLineUnits - 1) line.resize(kVersionLineUnits - 1);
  return line;
}

// Start of the document sheet: the working fields, the data block, the Main Setting page and
// the start page.
void CheckCallerIsPrinterProperty(PROPSHEETUI_INFO* info, IPrintOemDriverUI* help) {
  auto* sheet = reinterpret_cast<OEMUIPSPARAM*>(info->lParamInit);
  OemPrivateDevmode* part = PartOf(sheet);
  // PartOf accepts a null sheet, so it can run ahead of this test. A sheet that fails here gets no
  // added page, yet DocumentPropertySheets still answers it with a result of 1.
  if (!sheet || !part || !info->pfnComPropSheet) return;
  // The interface is kept as a plain number and cast back in OEMDocUICallBack on apply, so it has
  // to live as long as the sheet does.
  part->uiDriverIntf = reinterpret_cast<std::uint64_t>(help);
  // CommonPageActivated takes zero flags as the first activation of a sheet. Flags left in the
  // part from an earlier sheet would suppress the start-page switch.
  part->pageFlags = 0;
  part->uiLanguage = hosthelpers::ReadUiLanguage();

  OEMUIPSPARAM* address = sheet;
  // The block carries the pointer itself, so its size is a pointer's.
  CPSUIDATABLOCK block{sizeof(void*), reinterpret_cast<BYTE*>(&address)};
  info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_SET_DATABLOCK, reinterpret_cast<LPARAM>(&block), kSheetParamBlock);

  // Bit 0 is worked out afresh for each sheet. It is set for a user-default sheet on systems other
  // than Windows 2000 (version 5.0), and makes OEMDocUICallBack clear the working flags on apply,
  // so that they do not stay in the stored defaults.
  part->sheetFlags &= ~1u;
  OSVERSIONINFOW version{};
  version.dwOSVersionInfoSize = sizeof version;
  if (GetVersionExW(&version) && !(version.dwMajorVersion == 5 && version.dwMinorVersion == 0) &&
      (sheet->dwFlags & DM_USER_DEFAULT))
    part->sheetFlags |= 1u;

  // The page description and the sheet's item are static: the common UI takes them over when
  // the page is added, and a sheet keeps its item slot until 100 later sheets have started.
  static WCHAR tabName[kTabNameUnits + 1];
  static DLGPAGE page;
  static OPTITEM ring[kItemRingSize];
  static std::size_t next = 0;
  static COMPROPSHEETUI ui;
  std::u16string tab = LoadUiString(kStrMainSetting, static_cast<LANGID>(part->uiLanguage));
  // The buffer has 31 units, so a name cut to 30 still ends in a zero.
  if (tab.size() > kTabNameUnits) tab.resize(kTabNameUnits);
  // The buffer is shared by successive sheets; without the wipe a short name would keep the tail
  // of a longer one before it.
  std::memset(tabName, 0, sizeof tabName);
  std::copy(tab.begin(), tab.end(), tabName);
  page = DLGPAGE{};
  page.cbSize = sizeof(DLGPAGE);
  page.DlgProc = MainPageDlgProc;
  page.pTabName = tabName;
  page.DlgTemplateID = kMainPageTemplate;

  OPTITEM& item = ring[next];
  // The slot index wraps from 99 to 0, so the 101st sheet reuses the slot of the first and wipes
  // its item.
  next = (next + 1) % kItemRingSize;
  ClearItems(&item, 1);
  item.Level = 1;
  item.Flags = OPTIF_COLLAPSE;
  // The value is below 65536, which marks it as a string resource id rather than the address of a
  // text.
  item.pName = reinterpret_cast<LPWSTR>(kCommonUiItemName);
  item.Sel = 1;
  item.pOptType = UpDownType(sheet->hOEMHeap);

  ui = COMPROPSHEETUI{};
  ui.cbSize = sizeof(COMPROPSHEETUI);
  ui.Flags = CPSUIF_UPDATE_PERMISSION;
  ui.hInstCaller = hosthelpers::OwnModule();
  ui.pCallerName = const_cast<LPWSTR>(kCallerName);
  ui.UserData = reinterpret_cast<ULONG_PTR>(sheet);
  ui.pfnCallBack = CPSUICallBackAddedPage;
  ui.pOptItem = &item;
  ui.pDlgPage = &page;
  ui.cOptItem = 1;
  ui.cDlgPage = 1;
  ui.pOptItemName = const_cast<LPWSTR>(kItemName);
  ui.CallerVersion = 0x100;
  ui.OptItemVersion = 0x100;
  const LONG_PTR added =
      info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_ADD_PCOMPROPSHEETUIW, reinterpret_cast<LPARAM>(&ui), 0);
  // The start page is named by the handle that the add call returned, so this request can only
  // follow it.
  info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_SET_HSTARTPAGE, added, SSP_STDPAGE2);
}

// The page switch thread: a moment for the common page to finish, then the sheet moves on.
struct SwitchArgs {
  HWND page;
  int index;
};

DWORD PageSwitchThread(LPVOID param) {
  // The thread owns the arguments from here. They are copied and freed before the wait, so nothing
  // is left to release later.
  SwitchArgs args = *static_cast<SwitchArgs*>(param);
  delete static_cast<SwitchArgs*>(param);
  Sleep(100);
  // Selecting by a posted message means this thread does not wait for the UI thread to change
  // pages.
  SheetWindows().PostSelectPage(args.page, args.index);
  SheetWindows().InvalidateSheet(args.page);
  return 0;
}

// Forwards the switch steps to the window layer; only StartSwitch has work of its own. It holds no
// state, so the UI thread and the switch thread can share the one instance that SheetWindows
// returns.
class WindowSystemOps final : public SheetWindowOps {
 public:
  void DressCommonPage(HWND page) override { CustomizeCommonPage(page); }
  int PageIndex(HWND page) override { return SheetPageIndex(page); }
  bool StartSwitch(HWND page, int index) override {
    if (!page) return false;
    auto* args = new (std::nothrow) SwitchArgs{page, index};
    if (!args) return false;
    // Ownership of args passes to the thread only when it was created; on failure they are deleted
    // here.
    HANDLE thread = CreateThread(nullptr, 2048, PageSwitchThread, args, 0, nullptr);
    if (!thread) {
      delete args;
      return false;
    }
    // Closing the handle does not stop the thread; it only gives up the means to wait for it.
    CloseHandle(thread);
    return true;
  }
  void PostSelectPage(HWND page, int index) override { PostSheetSelect(page, index); }
  void InvalidateSheet(HWND page) override { InvalidateSheetWindow(page); }
};

}  // namespace

std::u16string LoadUiString(UINT id, LANGID lang) {
  WCHAR buffer[hosthelpers::kLangStringUnits];
  // Any non-zero result counts as a missing string, so callers get an empty text and need no error
  // path.
  if (hosthelpers::LoadLangStringFrom(hosthelpers::OwnModule(), id, lang, buffer) != 0) return {};
  return buffer;
}

// The part is recognised by the signature in its extra header. A missing or foreign one gives
// null, which callers have to test for.
OemPrivateDevmode* PartOf(const OEMUIPSPARAM* sheet) {
  if (!sheet || !sheet->pOEMDM) return nullptr;
  auto* part = static_cast<OemPrivateDevmode*>(sheet->pOEMDM);
  return part->dmExtraHdr.dwSignature == driver::kDevmodeSignature ? part : nullptr;
}

SheetWindowOps& SheetWindows() {
  static WindowSystemOps ops;
  return ops;
}

// Each mode works in two passes. With no item array the call only reports how many items the
// plug-in wants; with an array it fills them and sets the callback. The driver's items are treated
// in both passes, so that work must give the same outcome when repeated.
HRESULT CommonUIProp(DWORD mode, OEMCUIPPARAM* param) {
  if (!param || (mode != OEMCUIP_DOCPROP && mode != OEMCUIP_PRNPROP)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return E_FAIL;
  }
  if (mode == OEMCUIP_DOCPROP) {
    // The Main Setting page finds the driver's form item through this address, so param must stay
    // valid while the page can still read it.
    if (auto* part = static_cast<OemPrivateDevmode*>(param->pOEMDM))
      part->uiItems = reinterpret_cast<std::uint64_t>(param);
    // Private items are numbered in list order from 0, and the count restarts on each pass, so an
    // item gets the same number both times as long as the order holds.
    BYTE userId = 0;
    for (DWORD i = 0; i < param->cDrvOptItems && param->pDrvOptItems; ++i) {
      OPTITEM& item = param->pDrvOptItems[i];
      switch (item.DMPubID) {
        case DMPUB_NONE:
          item.Flags |= OPTIF_HIDE;
          item.UserItemID = userId++;
          break;
        case DMPUB_COLOR: item.Flags |= OPTIF_HIDE | OPTIF_DISABLED; break;
        // Media type and quality are the two kinds left as the driver set them; a kind not named
        // here is hidden.
        case DMPUB_MEDIATYPE:
        case DMPUB_QUALITY: break;
        default: item.Flags |= OPTIF_HIDE; break;
      }
    }
    if (!param->pOEMOptItems) {
      param->cOEMOptItems = 1;
      return S_OK;
    }
    param->OEMCUIPCallback = OEMDocUICallBack;
    ClearItems(param->pOEMOptItems, param->cOEMOptItems);
    OPTITEM& item = param->pOEMOptItems[0];
    item.Level = 1;
    item.Flags = OPTIF_COLLAPSE;
    item.pName = HeapText(param->hOEMHeap, LoadUiString(kStrCopyCount, hosthelpers::ReadUiLanguage()));
    item.Sel = 1;
    item.pOptType = UpDownType(param->hOEMHeap);
    return S_OK;
  }

  for (DWORD i = 0; i < param->cDrvOptItems && param->pDrvOptItems; ++i) param->pDrvOptItems[i].Flags |= OPTIF_HIDE;
  if (!param->pOEMOptItems) {
    // One heading and the five lines of VersionLines.
    param->cOEMOptItems = 6;
    return S_OK;
  }
  param->OEMCUIPCallback = PrinterItemsApply;
  ClearItems(param->pOEMOptItems, param->cOEMOptItems);
  const LANGID lang = hosthelpers::ReadUiLanguage();
  param->pOEMOptItems[0].Level = 1;
  param->pOEMOptItems[0].pName = HeapText(param->hOEMHeap, LoadUiString(kStrDriverVersions, lang));
  std::u16string lines[5];
  VersionLines(lines);
  // Item 1 takes lines[0] and item 5 takes lines[4]. Level 2 places them under the level 1
  // heading, and the second bound respects a shorter array.
  for (DWORD i = 1; i < 6 && i < param->cOEMOptItems; ++i) {
    param->pOEMOptItems[i].Level = 2;
    param->pOEMOptItems[i].pName = HeapText(param->hOEMHeap, lines[i - 1]);
  }
  // The printer's stored value is read as the sheet opens; nothing of it is kept.
  DWORD type = 0, value = 0, needed = 0;
  GetPrinterDataW(param->hPrinter, kPrinterValue, &type, reinterpret_cast<BYTE*>(&value), sizeof value, &needed);
  return S_OK;
}

void VersionLines(std::u16string out[5]) {
  const std::u16string versionText = LoadUiString(kStrVersion, hosthelpers::ReadUiLanguage());
  WCHAR own[MAX_PATH] = {};
  GetModuleFileNameW(hosthelpers::OwnModule(), own, MAX_PATH);
  std::u16string ownPath = own;
  const std::size_t slash = ownPath.rfind(u'\\');
  // The cut keeps the backslash, so file names can be appended directly. The modules listed next
  // to this one are looked up in its own folder, the last one in the system folder.
  const std::u16string folder = slash == std::u16string::npos ? std::u16string() : ownPath.substr(0, slash + 1);
  WCHAR system[MAX_PATH] = {};
  GetSystemDirectoryW(system, MAX_PATH);
  std::u16string systemFolder = system;
  // GetSystemDirectoryW ends its path in a backslash only for a root directory, so one is normally
  // added here.
  if (systemFolder.empty() || systemFolder.back() != u'\\') systemFolder += u'\\';
  out[0] = VersionLine(u"uishim.dll", ownPath, versionText);
  out[1] = VersionLine(u"rendershim.dll", folder + u"rendershim.dll", versionText);
  out[2] = VersionLine(u"rastercore.dll", folder + u"rastercore.dll", versionText);
  out[3] = VersionLine(u"optpanel.dll", folder + u"optpanel.dll", versionText);
  out[4] = VersionLine(u"KQV6PTLM.dll", systemFolder + u"KQV6PTLM.dll", versionText);
}

HRESULT DocumentPropertySheets(PROPSHEETUI_INFO* info, LPARAM lParam, IPrintOemDriverUI* help) {
  if (!info || info->Version != PROPSHEETUI_INFO_VERSION) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return E_FAIL;
  }
  switch (info->Reason) {
    case PROPSHEETUI_REASON_INIT:
      CheckCallerIsPrinterProperty(info, help);
      info->Result = 1;
      break;
    case PROPSHEETUI_REASON_GET_INFO_HEADER: {
      auto* header = reinterpret_cast<PROPSHEETUI_INFO_HEADER*>(lParam);
      if (header) {
        header->pTitle = const_cast<LPWSTR>(kSheetTitle);
        SendSheetSelect(header->hWndParent, 1);
      }
      info->Result = 1;
      break;
    }
    case PROPSHEETUI_REASON_DESTROY: info->Result = 1; break;
    case PROPSHEETUI_REASON_SET_RESULT: {
      auto* result = reinterpret_cast<SETRESULT_INFO*>(lParam);
      // Passes the result of the closed sheet on to whoever opened it; without a result record the
      // answer is 0.
      info->Result = result ? static_cast<ULONG_PTR>(result->Result) : 0;
      break;
    }
    case PROPSHEETUI_REASON_GET_ICON: info->Result = 0; break;
    default: info->Result = 1; break;
  }
  return S_OK;
}

// Adds no page of its own: starting and ending are merely acknowledged with 1, and reasons not
// listed answer 0, where the document sheet answers 1.
HRESULT DevicePropertySheets(PROPSHEETUI_INFO* info, LPARAM lParam) {
  if (!info || info->Version != PROPSHEETUI_INFO_VERSION) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return E_FAIL;
  }
  switch (info->Reason) {
    case PROPSHEETUI_REASON_INIT:
    case PROPSHEETUI_REASON_DESTROY: info->Result = 1; break;
    case PROPSHEETUI_REASON_GET_INFO_HEADER:
      if (auto* header = reinterpret_cast<PROPSHEETUI_INFO_HEADER*>(lParam))
        header->pTitle = const_cast<LPWSTR>(kSheetTitle);
      info->Result = 1;
      break;
    case PROPSHEETUI_REASON_SET_RESULT: {
      auto* result = reinterpret_cast<SETRESULT_INFO*>(lParam);
      info->Result = result ? static_cast<ULONG_PTR>(result->Result) : 0;
      break;
    }
    default: info->Result = 0; break;
  }
  return S_OK;
}

// On a fresh sheet with the common page at index 0, flags 0 become kSwitchPending, a switch to
// index 1 is started, and the flags end as 0x1002: repaint pending and common page set up. A later
// activation finds the set-up flag and neither dresses the page nor switches again.
void CommonPageActivated(OemPrivateDevmode& part, HWND page, SheetWindowOps& ops) {
  if (page && !(part.pageFlags & kCommonPageSetUp)) {
    ops.DressCommonPage(page);
    part.pageIndex = ops.PageIndex(page);
  }
  if (part.pageFlags == 0 && part.pageIndex == 0) part.pageFlags = kSwitchPending;
  if (part.pageFlags & kSwitchPending) {
    ops.StartSwitch(page, part.pageIndex + 1);  // a thread that cannot start only skips the switch
    part.pageFlags = (part.pageFlags & ~kSwitchPending) | kRepaintPending;
  }
  part.pageFlags |= kCommonPageSetUp;
}

// If this page comes up before the common page was set up, it sends the sheet back there with the
// switch pending, and CommonPageActivated then returns here. On that second visit the pending
// repaint is done and only kCommonPageSetUp remains.
void MainPageActivated(OemPrivateDevmode& part, HWND page, SheetWindowOps& ops) {
  if (!(part.pageFlags & kCommonPageSetUp)) {
    part.pageFlags |= kSwitchPending;
    const int own = ops.PageIndex(page);
    // The common page is taken to sit just before this one: index 1 gives 0. An unknown index also
    // gives 0.
    part.pageIndex = own > 0 ? own - 1 : 0;
    ops.PostSelectPage(page, part.pageIndex);
  } else {
    part.pageFlags &= ~kSwitchPending;
  }
  if (part.pageFlags & kRepaintPending) {
    ops.InvalidateSheet(page);
    part.pageFlags &= ~kRepaintPending;
  }
}

LONG OEMDocUICallBack(CPSUICBPARAM* cb, OEMCUIPPARAM* param) {
  if (!cb || !param) return 0;
  auto* part = static_cast<OemPrivateDevmode*>(param->pOEMDM);
  switch (cb->Reason) {
    case CPSUICB_REASON_SETACTIVE:
      if (part) CommonPageActivated(*part, cb->hDlg, SheetWindows());
      if (param->pOEMOptItems && param->cOEMOptItems) param->pOEMOptItems[0].Flags |= OPTIF_CHANGED;
      // The 1 is CPSUICB_ACTION_OPTIF_CHANGED, which tells the common UI that item flags were
      // altered.
      return 1;
    case CPSUICB_REASON_APPLYNOW: {
      if (!part) return 0;
      if (part->sheetFlags & 1u) {
        part->pageFlags = 0;
        part->sheetFlags = 0;
      }
      auto* help = reinterpret_cast<IPrintOemDriverUI*>(part->uiDriverIntf);
      // The Main Setting page leaves its choices in the private part, so the driver's matching
      // items are brought into line with it here and reported to the driver one by one.
      for (DWORD i = 0; i < param->cDrvOptItems && param->pDrvOptItems; ++i) {
        OPTITEM& item = param->pDrvOptItems[i];
        bool update = true;
        switch (item.DMPubID) {
          case DMPUB_PRINTQUALITY: item.Sel = part->resolution; break;
          case DMPUB_FORMNAME: item.Sel = part->platen; break;
          case DMPUB_ICMMETHOD: item.Sel = 2; break;
          default: update = false; break;
        }
        if (update && help) help->DrvUpdateUISetting(param->poemuiobj, &item, 0, OEMCUIP_DOCPROP);
        // The public devmode gets 600 by 600 whatever resolution code the part holds; the real
        // choice travels in the private part.
        if (item.DMPubID == DMPUB_PRINTQUALITY && param->pPublicDM) {
          param->pPublicDM->dmPrintQuality = 600;
          param->pPublicDM->dmYResolution = 600;
        }
      }
      return 0;
    }
    case CPSUICB_REASON_KILLACTIVE: return 1;
    default: return 0;
  }
}

LONG PrinterItemsApply(CPSUICBPARAM* cb, OEMCUIPPARAM* param) {
  if (cb && param && cb->Reason == CPSUICB_REASON_APPLYNOW && param->pOEMOptItems && param->cOEMOptItems) {
    const DWORD value = static_cast<DWORD>(param->pOEMOptItems[0].Sel);
    SetPrinterDataW(param->hPrinter, kPrinterValue, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  }
  return 0;
}

}  // namespace kq::uishim
