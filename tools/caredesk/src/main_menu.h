// The main page's procedure menu and its decisions: the eleven procedures with their radio
// buttons, texts and first pages, which page Next opens, and what the chosen printer's
// connection allows.
#pragma once

#include <array>
#include <cstdint>

#include "page_table.h"
#include "toolscommon/about.h"

namespace caredesk {

struct MaintenanceProcedure {
  int radio;            // radio button in the menu panel
  std::uint32_t title;  // its string
  int description;      // the text control under it
  std::uint32_t descriptionText;
  std::uint32_t firstPage;  // dialog id of the procedure's first page
};

// The panel's top-to-bottom order.
constexpr std::array<MaintenanceProcedure, 11> kProcedures = {{
    {1045, 273, 1063, 285, kPageVRating1},              // HeadReplacementSetupProcedure
    {1053, 275, 1069, 291, kPageColor1},                // ColorHeadsAdjustmentProcedure
    {1051, 268, 1059, 281, kPageFire0},                 // FiringAdjustmentProcedure
    {1050, 272, 1068, 290, kPageSame0},                 // SameColorHeadsAdjustmentProcedure
    {1054, 274, 1064, 286, kPageImpactPreCheck},        // PlatenRollingAdjustmentProcedure
    {1052, 269, 1060, 282, kPagePos1},                  // WhiteColorAlignmentProcedure
    {1048, 276, 1066, 288, kPageLocalTimeSetting1},     // NozzleCheckTimeSettingProcedure
    {1049, 277, 1067, 289, kPageCirculationSchedule1},  // CirculationScheduleProcedure
    {1055, 271, 1065, 287, kPageHumid1},                // HumidifyScheduleProcedure
    {1046, 270, 1061, 283, kPageIp3},                   // IpAddressSettingProcedure
    {1047, 267, 1062, 284, kPageLog1},                  // LogRetrievalProcedure
}};

// Controls of the main page and the panel.
constexpr int kPrinterList = 1042;
constexpr int kSearchButton = 1043;
constexpr int kPanelFrame = 1044;
constexpr int kRadioHeadReplacement = 1045;
constexpr int kRadioIpAddress = 1046;
constexpr int kRadioLog = 1047;
constexpr int kRadioFiring = 1051;
constexpr int kRadioWhiteAlignment = 1052;
constexpr int kDescriptionIpAddress = 1061;
constexpr int kDescriptionWhiteAlignment = 1060;
constexpr int kVariantRadio611 = 1007;
constexpr int kVariantRadio622 = 1008;
constexpr int kVariantRadioPlvm = 1337;

// The order in which Next looks for the checked radio; none checked opens the firing
// adjustment.
constexpr std::array<int, 10> kNextRadioOrder = {1052, 1053, 1050, 1046, 1047, 1045, 1054, 1055, 1048, 1049};

// The first page of the procedure of a radio button (firing adjustment for any other id).
std::uint32_t FirstPageOf(int radio);

// What the printer list's selection allows: bits of the selected entry, or none for an empty
// list.
struct PrinterChoice {
  bool nextButton = false;     // Next may be pressed
  bool ipEntryEnabled = true;  // the IP-address entry of the menu
  bool moveIpCheck = false;    // a checked IP-address entry moves to head replacement
};
PrinterChoice ChoiceForPrinter(bool listEmpty, std::uint32_t bits);

// About box picture: an extent in pixels for the screen's DPI (96 keeps it).
using toolscommon::ScaleForDpi;

}  // namespace caredesk
