// The UI plug-in's shaping of the common property sheets: the driver's items hidden or kept,
// the plug-in's own item, the Main Setting page added on the document sheets, the printer
// sheet's version lines, and the start-page switch that shows the Main Setting page once the
// common page has been set up. Everything runs on the sheet's UI thread except the short page
// switch thread.
#pragma once

#include <string>

#include "driver/devmode.h"
#include "platform/unidrv.h"

namespace kq::uishim {

// Working flags of the sheet in the private part's pageFlags.
constexpr std::uint32_t kSwitchPending = 0x1;
constexpr std::uint32_t kCommonPageSetUp = 0x2;
constexpr std::uint32_t kRepaintPending = 0x1000;

// The id of the data block that carries the document sheet's OEMUIPSPARAM address.
constexpr LPARAM kSheetParamBlock = 1;

// String ids of the plug-in's table.
constexpr UINT kStrDriverVersions = 201;
constexpr UINT kStrCopyCount = 206;
constexpr UINT kStrMainSetting = 209;
constexpr UINT kStrVersion = 210;
constexpr UINT kStrLegal1 = 211;
constexpr UINT kStrLegal2 = 212;
constexpr UINT kStrProductTitle = 213;
// The common UI's own string used as the name of the Main Setting page's item.
constexpr ULONG_PTR kCommonUiItemName = 64831;

constexpr WORD kMainPageTemplate = 101;
constexpr WORD kBannerBitmap = 103;

// A string of the plug-in's table in a language; empty when it has none there.
std::u16string LoadUiString(UINT id, LANGID lang);

// The part of a sheet's OEMUIPSPARAM (null when it has none of this driver's size).
driver::OemPrivateDevmode* PartOf(const OEMUIPSPARAM* sheet);

// CommonUIProp: the document (1) and printer (2) modes; services is the plug-in's helper
// interface. E_FAIL with ERROR_INVALID_PARAMETER for another mode.
HRESULT CommonUIProp(DWORD mode, OEMCUIPPARAM* param);
// DocumentPropertySheets and DevicePropertySheets; help is the plug-in's IPrintOemDriverUI.
HRESULT DocumentPropertySheets(PROPSHEETUI_INFO* info, LPARAM lParam, IPrintOemDriverUI* help);
HRESULT DevicePropertySheets(PROPSHEETUI_INFO* info, LPARAM lParam);

// The five version lines of the printer sheet, in their order; a file without version
// information gives an empty line.
void VersionLines(std::u16string out[5]);

// What the start-page switch does with the sheet's windows. The plug-in's own implementation
// (SheetWindows) uses the window system; a missing window makes each step do nothing.
class SheetWindowOps {
 public:
  virtual void DressCommonPage(HWND page) = 0;
  virtual int PageIndex(HWND page) = 0;                   // the page's index in its sheet
  virtual bool StartSwitch(HWND page, int index) = 0;     // the page switch thread
  virtual void PostSelectPage(HWND page, int index) = 0;  // PSM_SETCURSEL posted to the sheet
  virtual void InvalidateSheet(HWND page) = 0;

 protected:
  ~SheetWindowOps() = default;
};
SheetWindowOps& SheetWindows();

// The two halves of the start-page switch: the common page and the Main Setting page were
// activated.
void CommonPageActivated(driver::OemPrivateDevmode& part, HWND page, SheetWindowOps& ops);
void MainPageActivated(driver::OemPrivateDevmode& part, HWND page, SheetWindowOps& ops);

// OEMDocUICallBack and PrinterItemsApply, the callbacks of the plug-in's items.
LONG OEMDocUICallBack(CPSUICBPARAM* cb, OEMCUIPPARAM* param);
LONG PrinterItemsApply(CPSUICBPARAM* cb, OEMCUIPPARAM* param);

}  // namespace kq::uishim
