// The advanced-settings dialog's rules over its controls: the record in and out, which groups
// the page's settings allow, the minimum-whiteness range, the transparent-colour list and the
// hover help. Everything runs on the dialog's thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "color_list.h"
#include "driver/dialog_controls.h"
#include "optpanel/optpanel.h"

namespace kq::optpanel {

// Control ids of dialog 101.
namespace dlg {
constexpr int kWhiteGroup = 1001;
constexpr int kTransparent = 1002;
constexpr int kColorList = 1003;
constexpr int kCustom = 1004;
constexpr int kTolerance = 1012;
constexpr int kToleranceValue = 1014;
constexpr int kMinWhiteLabel = 1022;
constexpr int kMinWhiteness = 1023;
constexpr int kMinWhiteValue = 1025;
constexpr int kMinWhiteNormal = 1093;
constexpr int kMinWhiteSpecial = 1094;
constexpr int kChoke = 1038;
constexpr int kChokeValue = 1040;
constexpr int kBleeding = 1095;
constexpr int kSaturation = 1049;
constexpr int kBrightness = 1053;
constexpr int kContrast = 1057;
constexpr int kCyan = 1073;
constexpr int kMagenta = 1077;
constexpr int kYellow = 1081;
constexpr int kBlack = 1085;
constexpr int kGreen = 1105;
constexpr int kOrange = 1109;
constexpr int kUniDirectional = 1088;
constexpr int kHelpText = 1089;
constexpr int kOk = 1091;
constexpr int kCancel = 1092;
}  // namespace dlg

// The dialog's state beside its controls.
struct AdvancedState {
  AdvancedExchangeRecord record{};  // as loaded: the input flags and the values
  std::vector<ColorListEntry> colors;
  bool listRead = false;
  bool customSet = false;
  std::uint32_t customColor = 0;
  bool customChosen = false;
};

// The record's values into the state (LoadExchangeRecord); fields 9 and 10 are not read.
void LoadExchangeRecord(const AdvancedExchangeRecord& record, AdvancedState& st);
// The dialog's start: the colour list (already read into st), the trackbars, the value texts
// and the enabling. setupMode is the model's SetupMode value.
void InitAdvancedControls(driver::DialogControls& c, AdvancedState& st, std::uint32_t setupMode);
void UpdateAdvancedControls(driver::DialogControls& c, const AdvancedState& st);
// The dialog's texts (the caption apart), each from the library's strings.
void SetAdvancedTexts(driver::DialogControls& c, const std::function<std::u16string(UINT)>& text);
// The minimum-whiteness range: low 0 with bit 1 of SetupMode, else 1; high 6 for "Special", 2 for
// "Normal".
void MinWhitenessBounds(std::uint32_t setupMode, bool special, int& low, int& high);
// The minimum-whiteness range for the checked radio; the tick labels low..high are shown.
void SetMinWhitenessRange(driver::DialogControls& c, std::uint32_t setupMode, int* low = nullptr, int* high = nullptr);
// The custom colour the user chose in the colour dialog.
void ChooseCustomColor(driver::DialogControls& c, AdvancedState& st, std::uint32_t color);
// A click on a button or check box, or a trackbar move.
void OnAdvancedCommand(driver::DialogControls& c, AdvancedState& st, int id, std::uint32_t setupMode);
void OnAdvancedScroll(driver::DialogControls& c, AdvancedState& st, int id);
// OK: the controls into the record (StoreExchangeRecord).
void StoreExchangeRecord(driver::DialogControls& c, AdvancedState& st, AdvancedExchangeRecord& record);

// The colour-list item k as listed and drawn: its colour and text (the list file's names are in
// the machine's ANSI code page). Empty for an index without an item.
struct ColorItem {
  std::uint32_t color = 0;
  std::u16string text;
};
ColorItem ColorListItem(const AdvancedState& st, int k);

// Hover help: the controls of group g (empty for a group without controls), shown as string 124 + g.
constexpr int kAdvancedHoverGroups = 24;
const std::vector<int>& AdvancedHoverControls(int group);

}  // namespace kq::optpanel
