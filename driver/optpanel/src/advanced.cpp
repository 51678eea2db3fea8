/*
 * Moves the settings record into a dialog's controls, keeps them consistent while the user works,
 * and moves the values back out. LoadExchangeRecord must come before InitAdvancedControls, which
 * fills the controls from the state's copy of the record. Clicks and trackbar moves then refresh
 * texts, ranges and enabling, while the edited values stay in the controls until
 * StoreExchangeRecord reads them. A custom colour, once set, is item 0 of the colour list and
 * shifts the file's colours down by one; filling, lookup and storing all rely on this.
 */
#include "advanced.h"

#include <cstdio>
#include <string>

#include "driver/ansi_text.h"
#include "platform/host.h"

namespace kq::optpanel {

using driver::DialogControls;
using namespace dlg;

namespace {

// Widening char by char is enough because std::to_string gives only ASCII digits and a minus sign.
std::u16string Decimal(int v) {
  const std::string s = std::to_string(v);
  return std::u16string(s.begin(), s.end());
}

// The trackbars of the record's values 17..25 and their value texts, in record order.
struct Bar {
  // `bar` and `value` are control ids, the trackbar and the static showing its number; `low` and
  // `high` bound the position.
  int bar, value, low, high;
};
constexpr Bar kColorBars[] = {{kSaturation, 1051, 0, 40}, {kBrightness, 1055, 0, 40}, {kContrast, 1059, 0, 40},
                              {kCyan, 1075, -5, 5},       {kMagenta, 1079, -5, 5},    {kYellow, 1083, -5, 5},
                              {kBlack, 1087, -5, 5},      {kGreen, 1107, -5, 5},      {kOrange, 1111, -5, 5}};

// The order must match kColorBars, as both are indexed by the same i; i is not checked and must be
// below 9. The pointer leads into r, so it is valid as long as r is.
std::int32_t* ColorValue(AdvancedExchangeRecord& r, std::size_t i) {
  std::int32_t* values[] = {&r.saturation, &r.brightness, &r.contrast, &r.cyan,    &r.magenta,
                            &r.yellow,     &r.black,      &r.special1, &r.special2};
  return values[i];
}

// `value` is the id of the text control. The number is read back from the trackbar, so the text
// shows the position after any limiting to the range.
void ValueText(DialogControls& c, int bar, int value) { c.SetText(value, Decimal(c.Pos(bar))); }

void FillColorList(DialogControls& c, const AdvancedState& st) {
  c.ResetList(kColorList);
  const int n = static_cast<int>(st.colors.size()) + (st.customSet ? 1 : 0);
  for (int k = 0; k < n; ++k) c.AddItem(kColorList, ColorListItem(st, k).text);
}

void EnableIds(DialogControls& c, std::initializer_list<int> ids, bool on) {
  for (int id : ids) c.Enable(id, on);
}

}  // namespace

// With a custom colour set, k = 0 is that colour and k = 2 is colors[1]; without one, k = 2 is
// colors[2].
ColorItem ColorListItem(const AdvancedState& st, int k) {
  ColorItem item;
  if (st.customSet) {
    if (k == 0) {
      char text[48];
      // A COLORREF holds red in its lowest byte, so 0x0000FF is listed as "Custom (255,0,0)".
      std::snprintf(text, sizeof text, "Custom (%u,%u,%u)", st.customColor & 0xFF, (st.customColor >> 8) & 0xFF,
                    (st.customColor >> 16) & 0xFF);
      item.color = st.customColor;
      item.text = driver::AnsiToWide(text);
      return item;
    }
    --k;
  }
  // The sign is tested before the cast, as a negative k would turn into a huge index. An index out
  // of range leaves the item with colour 0 and no text.
  if (k >= 0 && static_cast<std::size_t>(k) < st.colors.size()) {
    item.color = st.colors[k].color;
    item.text = driver::AnsiToWide(st.colors[k].text);
  }
  return item;
}

void LoadExchangeRecord(const AdvancedExchangeRecord& record, AdvancedState& st) {
  st.record = record;
  // 0 reads as 31; so does a code outside 1..51, which would put the trackbar nowhere.
  if (st.record.toleranceCode < 1 || st.record.toleranceCode > 51) st.record.toleranceCode = 31;
  st.customSet = record.customSet != 0;
  st.customColor = st.customSet ? static_cast<std::uint32_t>(record.customColor) : 0;
  st.customChosen = false;
}

void SetAdvancedTexts(DialogControls& c, const std::function<std::u16string(UINT)>& text) {
  // Each pair is a control id and the id of the string it shows.
  static const std::pair<int, UINT> kTexts[] = {
      {1001, 103}, {1002, 104}, {1004, 105}, {1005, 106}, {1022, 108}, {1093, 109}, {1094, 110}, {1026, 107},
      {1095, 151}, {1042, 112}, {1048, 113}, {1052, 114}, {1056, 115}, {1060, 117}, {1072, 118}, {1076, 119},
      {1080, 120}, {1084, 121}, {1104, 149}, {1108, 150}, {1088, 116}, {1091, 122}, {1092, 123}};
  for (const auto& [id, string] : kTexts) c.SetText(id, text(string));
}

// A setupMode of 3 with "Special" gives 0..6; a setupMode of 1 with "Normal" gives 1..2.
void MinWhitenessBounds(std::uint32_t setupMode, bool special, int& low, int& high) {
  low = (setupMode & 2u) ? 0 : 1;
  high = special ? 6 : 2;
}

// Reads the radio buttons, so they must be set first. The position goes back to 1, which lies in
// every possible range; a caller with a value to keep sets it afterwards.
void SetMinWhitenessRange(DialogControls& c, std::uint32_t setupMode, int* lowOut, int* highOut) {
  int low = 1, high = 2;
  MinWhitenessBounds(setupMode, c.Checked(kMinWhiteSpecial), low, high);
  c.SetRange(kMinWhiteness, low, high);
  c.SetPos(kMinWhiteness, 1);
  ValueText(c, kMinWhiteness, kMinWhiteValue);
  // Label 1015 + i belongs to value i: for the range 1..2 only 1016 and 1017 stay visible.
  for (int i = 0; i <= 6; ++i) c.Show(1015 + i, i >= low && i <= high);
  if (lowOut) *lowOut = low;
  if (highOut) *highOut = high;
}

void InitAdvancedControls(DialogControls& c, AdvancedState& st, std::uint32_t setupMode) {
  const AdvancedExchangeRecord& r = st.record;
  c.Check(kTransparent, r.transparentOn != 0);
  FillColorList(c, st);
  // The selection needs the filled list, and its index counts the custom item if there is one.
  c.SetSel(kColorList, r.transparentIndex);
  st.customChosen = false;

  c.SetRange(kTolerance, 0, 50);
  // The code is the position plus one, so code 31 puts the trackbar at 30.
  c.SetPos(kTolerance, r.toleranceCode - 1);
  // Values above 2 fit only the range of "Special", so the stored value decides the radio button,
  // and that in turn the range set next.
  c.CheckRadio(kMinWhiteNormal, kMinWhiteSpecial, r.minWhiteness > 2 ? kMinWhiteSpecial : kMinWhiteNormal);
  SetMinWhitenessRange(c, setupMode);
  c.SetPos(kMinWhiteness, r.minWhiteness);
  c.SetRange(kChoke, 0, 10);
  c.SetPos(kChoke, r.chokeWidth);
  c.Check(kBleeding, r.bleedReduction != 0);
  for (std::size_t i = 0; i < std::size(kColorBars); ++i) {
    c.SetRange(kColorBars[i].bar, kColorBars[i].low, kColorBars[i].high);
    c.SetPos(kColorBars[i].bar, *ColorValue(st.record, i));
    ValueText(c, kColorBars[i].bar, kColorBars[i].value);
  }
  c.Check(kUniDirectional, r.uniDirectional != 0);
  ValueText(c, kTolerance, kToleranceValue);
  ValueText(c, kMinWhiteness, kMinWhiteValue);
  ValueText(c, kChoke, kChokeValue);
  UpdateAdvancedControls(c, st);
}

// Combines the record's input flags, fixed while the dialog is open, with the live state of the
// transparent check box. It only enables and disables; positions and checks keep their values, so
// disabled controls are still stored.
void UpdateAdvancedControls(DialogControls& c, const AdvancedState& st) {
  const AdvancedExchangeRecord& r = st.record;
  const bool w = r.whiteUsed, col = r.colorUsed, p = r.specialInks, b = r.blackOnly, n = r.notBlackBackground,
             full = r.fullResolution, e = r.ecoMode;
  const bool t = c.Checked(kTransparent);
  EnableIds(c, {kWhiteGroup, kTransparent}, w);
  c.EnableRange(1003, 1012, w && t);
  c.Enable(1014, w && t);
  EnableIds(c, {1022, 1023, 1093, 1094, 1025}, w && col && n);
  c.EnableRange(1015, 1021, w && col && n);
  c.EnableRange(1026, 1038, w && col);
  c.Enable(1040, w && col);
  c.Enable(kBleeding, w && col && p && !e);
  c.EnableRange(1060, 1071, col);
  EnableIds(c, {1072, 1073, 1075, 1076, 1077, 1079, 1080, 1081, 1083}, col && !b);
  // Black stays adjustable under "Black Ink Only", unlike the other inks around it.
  EnableIds(c, {1084, 1085, 1087}, col);
  EnableIds(c, {1104, 1105, 1107, 1108, 1109, 1111}, col && !b && p);
  c.Enable(kUniDirectional, full);
}

void ChooseCustomColor(DialogControls& c, AdvancedState& st, std::uint32_t color) {
  st.customColor = color & 0xFFFFFFu;
  st.customSet = true;  // the first custom colour adds its item; later ones reuse it
  st.customChosen = true;
  // customSet must already be true here, since the refill adds item 0 only then.
  FillColorList(c, st);
  c.SetSel(kColorList, 0);
}

void OnAdvancedCommand(DialogControls& c, AdvancedState& st, int id, std::uint32_t setupMode) {
  switch (id) {
    case kTransparent: UpdateAdvancedControls(c, st); break;
    case kMinWhiteNormal:
    // Switching the radio button also resets the position to 1, so an earlier choice is not kept.
    case kMinWhiteSpecial: SetMinWhitenessRange(c, setupMode); break;
    default: break;
  }
}

void OnAdvancedScroll(DialogControls& c, AdvancedState& st, int id) {
  switch (id) {
    case kTolerance: ValueText(c, kTolerance, kToleranceValue); break;
    case kMinWhiteness:
      ValueText(c, kMinWhiteness, kMinWhiteValue);
      UpdateAdvancedControls(c, st);
      break;
    case kChoke: ValueText(c, kChoke, kChokeValue); break;
    default:
      // An id that matches no colour trackbar changes nothing.
      for (const Bar& bar : kColorBars)
        if (bar.bar == id) ValueText(c, bar.bar, bar.value);
      break;
  }
}

// Fields 0 to 6 are inputs and are left untouched.
void StoreExchangeRecord(DialogControls& c, AdvancedState& st, AdvancedExchangeRecord& record) {
  const int index = c.Sel(kColorList);
  st.customChosen = st.customSet && index == 0;
  record.transparentOn = c.Checked(kTransparent);
  record.transparentIndex = index;
  // Without a read list, or with no valid selection, the record keeps the transparentColor it came
  // with.
  if (st.listRead) {
    if (st.customChosen) {
      record.transparentColor = static_cast<std::int32_t>(st.customColor);
    } else {
      // Takes off the custom item's place: with a custom colour set, index 3 is colors[2].
      const int entry = st.customSet ? index - 1 : index;
      if (entry >= 0 && static_cast<std::size_t>(entry) < st.colors.size())
        record.transparentColor = static_cast<std::int32_t>(st.colors[entry].color);
    }
  }
  record.customChosen = st.customChosen;
  record.customSet = st.customSet;
  record.customColor = st.customSet ? static_cast<std::int32_t>(st.customColor) : 0;
  record.toleranceCode = c.Pos(kTolerance) + 1;
  record.chokeWidth = c.Pos(kChoke);
  record.minWhiteness = c.Pos(kMinWhiteness);
  record.bleedReduction = c.Checked(kBleeding);
  for (std::size_t i = 0; i < std::size(kColorBars); ++i) *ColorValue(record, i) = c.Pos(kColorBars[i].bar);
  record.uniDirectional = c.Checked(kUniDirectional);
}

const std::vector<int>& AdvancedHoverControls(int group) {
  // The place in this list is the group number, so the empty groups must stay to keep the help
  // strings aligned: {1095} is group 7, shown as string 131.
  static const std::vector<int> kGroups[kAdvancedHoverGroups] = {{},
                                                                 {1002, 1003},
                                                                 {1004},
                                                                 {1005, 1012, 1013, 1011},
                                                                 {1026, 1039, 1037},
                                                                 {},
                                                                 {},
                                                                 {1095},
                                                                 {},
                                                                 {},
                                                                 {},
                                                                 {},
                                                                 {1048, 1050},
                                                                 {1056, 1058},
                                                                 {},
                                                                 {1072, 1074},
                                                                 {1076, 1078},
                                                                 {1080, 1082},
                                                                 {1088},
                                                                 {1052, 1054},
                                                                 {1022, 1024, 1019},
                                                                 {1084, 1086},
                                                                 {1104, 1106},
                                                                 {1108, 1110}};
  static const std::vector<int> kNone;
  return group >= 0 && group < kAdvancedHoverGroups ? kGroups[group] : kNone;
}

}  // namespace kq::optpanel
