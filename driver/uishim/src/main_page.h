// The "Main Setting" page of the document sheets: its rules over the page's controls (which
// control enables or shows what, the values to and from the private part and the advanced
// dialog's exchange record, the read-outs and the hover help) and its window procedure.
// Everything runs on the sheet's UI thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "driver/devmode.h"
#include "driver/dialog_controls.h"
#include "driver/print_settings.h"
#include "optpanel/optpanel.h"
#include "platform/unidrv.h"

namespace kq::uishim {

// Control ids of the page (template 101).
namespace page {
constexpr int kPlatenList = 1006;
constexpr int kHeightList = 1009;
constexpr int kInkList = 1069;
constexpr int kSpecialInks = 1101;
constexpr int kInkVersionList = 1107;
constexpr int kVibrant = 1104;
constexpr int kNatural = 1105;
constexpr int kWhiteNormal = 1071;
constexpr int kEcoMode = 1072;
constexpr int kRes1200 = 1096;
constexpr int kRes1200HQ = 1097;
constexpr int kRes900 = 1098;
constexpr int kRes600 = 1099;
constexpr int kInkSettingsLabel = 1014;
constexpr int kScaleLabel = 1015;
constexpr int kHighlight = 1035;
constexpr int kInkVolume = 1036;
constexpr int kScaleValue = 1038;
constexpr int kMask = 1050;
constexpr int kDoublePrinting = 1051;
constexpr int kMaskValue = 1053;
constexpr int kPrintTime = 1056;
constexpr int kWhiteness = 1059;
constexpr int kTwoLayerWhite = 1061;
constexpr int kTwoLayerInterval = 1062;
constexpr int kTwoLayerValue = 1076;
constexpr int kPause = 1077;
constexpr int kPauseInterval = 1078;
constexpr int kPauseValue = 1080;
constexpr int kBlackBackground = 1060;
constexpr int kMultiPass = 1063;
constexpr int kHelpText = 1064;
constexpr int kDefault = 1066;
constexpr int kAdvanced = 1067;
}  // namespace page

constexpr int kHoverGroups = 40;
constexpr int kNoHoverGroup = 41;
constexpr std::size_t kMaxPlatens = 11;

// The page's own state, kept in the page window's user data from WM_INITDIALOG to WM_DESTROY.
struct PageState {
  OEMUIPSPARAM* sheet = nullptr;
  int hoverShown = kNoHoverGroup;
  UINT helpShown = 0;  // the help string last shown in 1064
  std::array<RECT, kHoverGroups> hoverRects{};
  AdvancedExchangeRecord exchange{};
  std::vector<std::int32_t> platenIds;
};

// The controls of each help group (ending in 0); a group without controls has none.
const std::vector<int>& HoverGroupControls(int group);

// The page's rules, over its controls. part is the sheet's private part.
void SetPageTexts(driver::DialogControls& c, LANGID lang);
void InitMainPage(driver::DialogControls& c, PageState& st, driver::OemPrivateDevmode& part);
void UpdateMainPageControls(driver::DialogControls& c, PageState& st, driver::OemPrivateDevmode& part);
void UpdateValueTexts(driver::DialogControls& c);
void UpdateReadouts(driver::DialogControls& c, PageState& st, driver::OemPrivateDevmode& part);
driver::PrintSettingsRecord BuildPageSettingsRecord(driver::DialogControls& c, const PageState& st,
                                                    const driver::OemPrivateDevmode& part);
LONG SaveMainPage(driver::DialogControls& c, PageState& st, driver::OemPrivateDevmode& part);
void LeaveMainPage(driver::DialogControls& c, PageState& st, driver::OemPrivateDevmode& part);
void DefaultSettings(driver::DialogControls& c, PageState& st, driver::OemPrivateDevmode& part);
void FillExchangeInputs(driver::DialogControls& c, AdvancedExchangeRecord& x);
void ShowAdvancedDialog(driver::DialogControls& c, PageState& st, driver::OemPrivateDevmode& part);
void ShowDeveloperDialog(driver::DialogControls& c, PageState& st, driver::OemPrivateDevmode& part);
// A click (BN_CLICKED) or a list's selection change; developerKeys: Ctrl and the left Shift key
// are held.
void OnPageCommand(driver::DialogControls& c, PageState& st, driver::OemPrivateDevmode& part, int id,
                   bool developerKeys);
void OnPageScroll(driver::DialogControls& c, PageState& st, driver::OemPrivateDevmode& part, int id);
// The help string a hover over a group shows now (0: none).
UINT HoverHelpString(driver::DialogControls& c, int group);

// The page's window procedure and its callback in the common UI.
INT_PTR MainPageDlgProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
LONG CPSUICallBackAddedPage(CPSUICBPARAM* cb);

// The sheet's windows as the page and the common items use them (window layer).
void CustomizeCommonPage(HWND page);
int SheetPageIndex(HWND page);
void PostSheetSelect(HWND page, int index);
void SendSheetSelect(HWND sheet, int index);
void InvalidateSheetWindow(HWND page);

}  // namespace kq::uishim
