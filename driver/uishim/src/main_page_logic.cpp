// The Main Setting page's rules over its controls.
#include <cstdio>
#include <cstring>

#include "common_ui.h"
#include "driver/ansi_text.h"
#include "driver/platen_table.h"
#include "hosthelpers/hostenv.h"
#include "main_page.h"
#include "platform/loader.h"

namespace kq::uishim {

using driver::DialogControls;
using driver::OemPrivateDevmode;
using driver::PrintSettingsRecord;
using namespace page;

namespace {

// Keeps the Main Setting page consistent and moves its values between the private part, the
// controls and the advanced exchange record. InitMainPage loads everything; each click or scroll
// then goes through OnPageCommand or OnPageScroll, which refresh limits, value texts and read-outs
// from the live controls. Most choices reach the part only in SaveMainPage, with the platen left
// to LeaveMainPage. The user data of the highlight scale, the multi-pass box and the 1200HQ radio
// remembers the user's own choice while the rules force another value.
constexpr std::uint32_t kThisModel = 0x010;

// Ink selections of the list 1069.
constexpr int kColourWhite = 0;
constexpr int kWhiteOnly = 1;
constexpr int kColourOnly = 2;
constexpr int kBlackOnly = 3;

// A list without a selection counts as colour with white. The result stays within 0..3, so it can
// index the ink code table directly.
int InkSel(DialogControls& c) {
  const int s = c.Sel(kInkList);
  return s >= 0 && s <= 3 ? s : kColourWhite;
}
bool WhiteModes(int s) { return s == kColourWhite || s == kWhiteOnly; }

// The resolution of the checked radio: 1096 -> 1, 1097 -> 4, 1098 -> 2, 1099 -> 3, none -> 1.
int CheckedResolution(DialogControls& c) {
  if (c.Checked(kRes1200)) return 1;
  if (c.Checked(kRes1200HQ)) return 4;
  if (c.Checked(kRes900)) return 2;
  if (c.Checked(kRes600)) return 3;
  return 1;
}
// The inverse of CheckedResolution. Codes do not follow the order of the radios, and one outside
// 1..4 gives 0, which is no control of the page.
int ResolutionRadio(int resolution) {
  switch (resolution) {
    case 1: return kRes1200;
    case 2: return kRes900;
    case 3: return kRes600;
    case 4: return kRes1200HQ;
    default: return 0;
  }
}

std::u16string Decimal(long v) {
  const std::string s = std::to_string(v);
  return std::u16string(s.begin(), s.end());
}

std::u16string Ascii(const char* s) {
  std::u16string out;
  // Going through unsigned char keeps a byte such as 0xE9 at 0x00E9; a signed char would widen to
  // 0xFFE9.
  for (; *s; ++s) out += static_cast<char16_t>(static_cast<unsigned char>(*s));
  return out;
}

LANGID Lang(const OemPrivateDevmode& part) { return static_cast<LANGID>(part.uiLanguage); }

void ShowIds(DialogControls& c, std::initializer_list<int> ids, bool visible) {
  for (int id : ids) c.Show(id, visible);
}
void EnableIds(DialogControls& c, std::initializer_list<int> ids, bool enabled) {
  for (int id : ids) c.Enable(id, enabled);
}

// The advanced values the page keeps in its exchange record (fields 7..26), in record order.
void CopyAdvancedFromPart(const OemPrivateDevmode& p, AdvancedExchangeRecord& r) {
  // This list and the one in CopyAdvancedToPart must name the same fields. One missing here would
  // be saved with the record's stale value, one missing there would lose the dialog's change.
  r.transparentOn = p.transparentOn;
  r.transparentIndex = p.transparentIndex;
  r.transparentColor = p.transparentColor;
  r.customChosen = p.customColorChosen;
  r.customSet = p.customColorSet;
  r.customColor = p.customColor;
  r.toleranceCode = p.toleranceCode;
  r.chokeWidth = p.chokeWidth;
  r.minWhiteness = p.minWhiteness;
  r.bleedReduction = p.bleedReduction;
  r.saturation = p.saturation;
  r.brightness = p.brightness;
  r.contrast = p.contrast;
  r.cyan = p.cyan;
  r.magenta = p.magenta;
  r.yellow = p.yellow;
  r.black = p.black;
  r.special1 = p.special1;
  r.special2 = p.special2;
  r.uniDirectional = p.uniDirectional;
}
// Writes back only the values the dialog edits. What FillExchangeInputs sets is derived from the
// controls and has no place in this copy.
void CopyAdvancedToPart(const AdvancedExchangeRecord& r, OemPrivateDevmode& p) {
  p.transparentOn = r.transparentOn;
  p.transparentIndex = r.transparentIndex;
  p.transparentColor = r.transparentColor;
  p.customColorChosen = r.customChosen;
  p.customColorSet = r.customSet;
  p.customColor = r.customColor;
  p.toleranceCode = r.toleranceCode;
  p.chokeWidth = r.chokeWidth;
  p.minWhiteness = r.minWhiteness;
  p.bleedReduction = r.bleedReduction;
  p.saturation = r.saturation;
  p.brightness = r.brightness;
  p.contrast = r.contrast;
  p.cyan = r.cyan;
  p.magenta = r.magenta;
  p.yellow = r.yellow;
  p.black = r.black;
  p.special1 = r.special1;
  p.special2 = r.special2;
  p.uniDirectional = r.uniDirectional;
}

// The platen of the driver's form item, as the common items left it (0 when there is none).
std::int32_t FormItemSelection(const OemPrivateDevmode& part) {
  // CommonUIProp stored this address in document mode. The first form item found decides.
  const auto* items = reinterpret_cast<const OEMCUIPPARAM*>(part.uiItems);
  if (!items || !items->pDrvOptItems) return 0;
  for (DWORD i = 0; i < items->cDrvOptItems; ++i)
    if (items->pDrvOptItems[i].DMPubID == DMPUB_FORMNAME) return items->pDrvOptItems[i].Sel;
  return 0;
}

// The page's read-out of a print-time factor: "x " and t / 100 in the shortest of three forms.
std::u16string PrintTimeText(int t, LANGID lang) {
  char number[32];
  const double v = t / 100.0;
  // 200 is shown as 2, 150 as 1.5 and 125 as 1.25.
  if (t % 100 == 0)
    std::snprintf(number, sizeof number, "%1.0f", v);
  else if (t % 10 == 0)
    std::snprintf(number, sizeof number, "%3.1f", v);
  else
    std::snprintf(number, sizeof number, "%4.2f", v);
  return LoadUiString(317, lang) + Ascii(number);
}

// "%d %%" of the whiteness string 319 with the value.
std::u16string WhitenessText(int whiteness, LANGID lang) {
  const std::u16string format = LoadUiString(319, lang);
  std::u16string out;
  // Only %d and %% are acted on, and any other percent sign is copied as it stands, so a
  // translated text cannot ask for an argument that is not there. With 80, "%d %%" becomes "80 %".
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] == u'%' && i + 1 < format.size()) {
      if (format[i + 1] == u'd') {
        out += Decimal(whiteness);
        ++i;
        continue;
      }
      if (format[i + 1] == u'%') {
        out += u'%';
        ++i;
        continue;
      }
    }
    out += format[i];
  }
  return out;
}

}  // namespace

// A group's number is its position in the table, and HoverHelpString derives the help string from
// that number. The empty entries 1 and 19 therefore hold their places, and an entry inserted in
// the middle would shift the help of those after it. Groups 23 to 39 are empty.
const std::vector<int>& HoverGroupControls(int group) {
  static const std::vector<int> kGroups[kHoverGroups] = {{1106, 1107},
                                                         {},
                                                         {1005, 1006},
                                                         {1070, 1072},
                                                         {1007, 1099},
                                                         {1010, 1069},
                                                         {1067},
                                                         {1066},
                                                         {1103, 1105},
                                                         {1008, 1009},
                                                         {1101},
                                                         {1063},
                                                         {1014},
                                                         {1015, 1025, 1037},
                                                         {1039, 1052},
                                                         {1054, 1055},
                                                         {1057, 1058},
                                                         {1061},
                                                         {1068, 1075, 1089},
                                                         {},
                                                         {1077},
                                                         {1074, 1079, 1081},
                                                         {1060}};
  static const std::vector<int> kNone;
  return group >= 0 && group < kHoverGroups ? kGroups[group] : kNone;
}

void SetPageTexts(DialogControls& c, LANGID lang) {
  static const std::pair<int, UINT> kTexts[] = {
      {1005, 303}, {1008, 223}, {1010, 307}, {1101, 226}, {1106, 370}, {1102, 227}, {1103, 228}, {1104, 229},
      {1105, 230}, {1070, 326}, {1071, 327}, {1072, 328}, {1007, 304}, {1096, 218}, {1097, 222}, {1098, 220},
      {1099, 221}, {1014, 311}, {1015, 313}, {1039, 315}, {1040, 322}, {1054, 316}, {1057, 318}, {1061, 202},
      {1068, 204}, {1077, 203}, {1074, 205}, {1060, 320}, {1063, 323}, {1067, 325}, {1066, 324}};
  for (const auto& [id, text] : kTexts) c.SetText(id, LoadUiString(text, lang));
  // Rebuilding a list drops its selection, so InitMainPage calls this before it selects anything.
  c.ResetList(kHeightList);
  c.AddItem(kHeightList, LoadUiString(224, lang));
  // Each character of the string becomes an entry of its own. Entry 0 above them means no height
  // is set, which is why the stored height index is the selection less 1.
  for (char16_t letter : LoadUiString(225, lang)) c.AddItem(kHeightList, std::u16string(1, letter));
  c.ResetList(kInkList);
  // The order of these strings fixes what the ink selections 0 to 3 mean; it has to agree with
  // kColourWhite to kBlackOnly.
  for (UINT id : {308u, 309u, 310u, 329u}) c.AddItem(kInkList, LoadUiString(id, lang));
  c.ResetList(kInkVersionList);
  c.AddItem(kInkVersionList, u"0");
  c.AddItem(kInkVersionList, u"1");
}

// Two value labels serve two scales each. In the white modes they show highlight and mask,
// otherwise ink volume and double printing, so they must be refreshed when the ink selection
// changes as well as on a scroll.
void UpdateValueTexts(DialogControls& c) {
  const bool white = WhiteModes(InkSel(c));
  c.SetText(kScaleValue, Decimal(c.Pos(white ? kHighlight : kInkVolume)));
  c.SetText(kMaskValue, Decimal(c.Pos(white ? kMask : kDoublePrinting)));
  c.SetText(kTwoLayerValue, Decimal(c.Pos(kTwoLayerInterval)));
  c.SetText(kPauseValue, Decimal(c.Pos(kPauseInterval)));
}

// Works out what is shown and enabled from the current controls alone, so it can be repeated after
// any change. The steps build on each other: the ink selection settles the resolution, which
// settles the two-layer and pause rows and the highlight limit. Whether the multi-pass box is
// enabled is decided in UpdateReadouts.
void UpdateMainPageControls(DialogControls& c, PageState& st, OemPrivateDevmode& part) {
  const int s = InkSel(c);
  const bool white = WhiteModes(s);
  const LANGID lang = Lang(part);

  c.Enable(kSpecialInks, s == kColourWhite || s == kColourOnly);
  EnableIds(c, {1106, 1107}, white);
  EnableIds(c, {1103, 1104, 1105}, (s == kColourWhite || s == kColourOnly) && c.Checked(kSpecialInks));
  EnableIds(c, {1070, 1071, 1072}, s == kColourWhite);

  // The white and the colour rows of scales share their places.
  c.ShowRange(1026, 1032, white);
  ShowIds(c, {1035, 1039, 1050, 1061, 1068, 1062, 1075, 1076}, white);
  c.ShowRange(1041, 1045, white);
  c.ShowRange(1054, 1059, white);
  c.ShowRange(1089, 1095, white);
  c.ShowRange(1016, 1025, !white);
  ShowIds(c, {1036, 1040, 1051}, !white);
  c.ShowRange(1046, 1049, !white);

  const bool pauses = s == kColourWhite;
  ShowIds(c, {1077, 1081, 1082, 1074, 1078, 1079, 1080, kBlackBackground}, pauses);
  c.ShowRange(1084, 1088, pauses);
  c.Show(kMultiPass, s != kWhiteOnly);

  c.SetText(kInkSettingsLabel, LoadUiString(white ? 311 : 312, lang));
  c.SetText(kScaleLabel, LoadUiString(white ? 313 : 314, lang));

  c.Enable(kRes1200HQ, white);
  // 1200HQ exists only in the white modes. Changing to colour only checks 1200 instead but leaves
  // the user data set, so a return to a white mode checks 1200HQ again.
  if (white) {
    if (c.UserData(kRes1200HQ)) c.CheckRadio(kRes1200, kRes600, kRes1200HQ);
  } else if (c.Checked(kRes1200HQ)) {
    c.CheckRadio(kRes1200, kRes600, kRes1200);
  }

  // Read only now, because the lines above may have changed the checked radio.
  const int r = CheckedResolution(c);
  const bool full = r == 1 || r == 4;
  EnableIds(c, {1040, 1051}, full);
  c.EnableRange(1046, 1049, full);
  // The mask uses this row in the white modes at any resolution; double printing, which shares it,
  // needs a full one.
  EnableIds(c, {1052, 1053}, full || white);

  c.Enable(kTwoLayerWhite, full);
  c.Enable(kPause, full);
  // The box can stay checked while it is disabled, so its state alone does not say that the
  // interval row applies.
  const bool twoLayer = c.Checked(kTwoLayerWhite) && full;
  c.EnableRange(1089, 1095, twoLayer);
  EnableIds(c, {1068, 1062, 1075, 1076}, twoLayer);
  const bool pause = c.Checked(kPause) && full;
  EnableIds(c, {1081, 1082, 1074, 1078, 1079, 1080}, pause);
  c.EnableRange(1084, 1088, pause);

  // The highest highlight depends on the resolution: 9 at 1200, or 13 with two-layer white, 5 at
  // 1200HQ, 3 at 900 and 1 at 600.
  int limit = 1;
  switch (r) {
    case 1: limit = c.Checked(kTwoLayerWhite) ? 13 : 9; break;
    case 4: limit = 5; break;
    case 2: limit = 3; break;
    default: limit = 1; break;
  }
  // The marks 1027 to 1032 stand for 3, 5, 7, 9, 11 and 13. With a limit of 9 the first four are
  // enabled.
  for (int i = 0; i < 6; ++i) c.Enable(1027 + i, 3 + 2 * i <= limit);
  // Only the position is lowered; the remembered value in the user data stays. A highlight of 11
  // drops to 3 at 900, and a click back to 1200 with two-layer white restores 11.
  if (c.Pos(kHighlight) > limit) {
    c.SetPos(kHighlight, limit);
    UpdateValueTexts(c);
    UpdateReadouts(c, st, part);
  }
}

// Describes the page as it stands, before anything is saved. The part supplies only the film mode,
// the output mode and the file path; the advanced values come from the exchange record, so a
// change in that dialog shows in the read-outs at once.
PrintSettingsRecord BuildPageSettingsRecord(DialogControls& c, const PageState& st, const OemPrivateDevmode& part) {
  PrintSettingsRecord r;
  // Clears every field and any padding, so values not set below are zero.
  std::memset(&r, 0, sizeof r);
  // Film printing as the job will take it from the override block, so that the print time and
  // whiteness shown are those of what prints.
  if (driver::OverrideFilmMode(part)) r.filmMode = 2;
  static constexpr std::uint8_t kPlatenCodes[] = {5, 6, 1, 2, 3, 4};
  const int platen = c.Sel(kPlatenList);
  // List positions are translated to codes: position 0 gives 5 and position 3 gives 2. The list
  // can hold up to 11 platens, and those after the sixth give 0, as does an empty selection.
  r.platenCode = platen >= 0 && platen < 6 ? kPlatenCodes[platen] : 0;
  const int height = c.Sel(kHeightList);
  r.heightSet = height > 0;
  r.heightIndex = static_cast<std::uint8_t>(height > 0 ? height - 1 : 0);
  // Turns the list order into the record's ink codes, the reverse of the table in InitMainPage:
  // colour with white is selection 0 and code 2.
  static constexpr std::uint8_t kInkCodes[] = {2, 1, 0, 3};
  r.inkCode = kInkCodes[InkSel(c)];
  r.specialInks = c.Checked(kSpecialInks);
  r.inkVersion = static_cast<std::uint8_t>(c.Sel(kInkVersionList) > 0 ? 1 : 0);
  r.colorMode = c.Checked(kNatural);
  r.resolution = static_cast<std::uint8_t>(CheckedResolution(c));
  r.ecoMode = c.Checked(kEcoMode);
  r.highlight = static_cast<std::uint8_t>(c.Pos(kHighlight));
  r.mask = static_cast<std::uint8_t>(c.Pos(kMask));
  r.inkVolume = static_cast<std::uint8_t>(c.Pos(kInkVolume));
  r.doublePrinting = static_cast<std::uint8_t>(c.Pos(kDoublePrinting));
  r.twoLayerWhite = c.Checked(kTwoLayerWhite);
  r.twoLayerInterval = static_cast<std::uint8_t>(c.Pos(kTwoLayerInterval));
  r.whiteColorPause = c.Checked(kPause);
  r.whiteColorInterval = static_cast<std::uint8_t>(c.Pos(kPauseInterval));
  r.blackBackground = c.Checked(kBlackBackground);
  r.colorMultiPass = c.Checked(kMultiPass);
  const AdvancedExchangeRecord& x = st.exchange;
  r.transparentOn = x.transparentOn;
  r.transparentColor = x.transparentColor;
  r.tolerance = static_cast<std::uint8_t>(x.toleranceCode);
  r.minWhiteness = static_cast<std::uint8_t>(x.minWhiteness);
  r.chokeWidth = static_cast<std::uint8_t>(x.chokeWidth);
  r.bleedReduction = x.bleedReduction;
  r.saturation = static_cast<std::uint8_t>(x.saturation);
  r.brightness = static_cast<std::uint8_t>(x.brightness);
  r.contrast = static_cast<std::uint8_t>(x.contrast);
  r.cyan = x.cyan;
  r.magenta = x.magenta;
  r.yellow = x.yellow;
  r.black = x.black;
  r.special1 = x.special1;
  r.special2 = x.special2;
  r.uniDirectional = x.uniDirectional;
  r.outputMode = static_cast<std::uint8_t>(part.outputMode);
  std::memcpy(r.transFilePath, part.transFilePath, sizeof r.transFilePath);
  // The copy may fill the whole field, so the last byte is forced to zero to end the text.
  r.transFilePath[sizeof r.transFilePath - 1] = 0;
  r.hostKind = 0;
  // Runs after all fields are set, so that combinations are settled on the complete record.
  driver::NormalizePrintSettings(&r);
  return r;
}

// The print time and whiteness come from a freshly built, normalized record, so callers run this
// after the controls have reached their final state.
void UpdateReadouts(DialogControls& c, PageState& st, OemPrivateDevmode& part) {
  const PrintSettingsRecord r = BuildPageSettingsRecord(c, st, part);
  // Tests the normalized resolution rather than the radio, so the box agrees with the settings
  // used for the read-outs.
  c.Enable(kMultiPass, r.resolution == 1 || r.resolution == 4);
  const int t = driver::ComputePrintTime(r, hosthelpers::GetSetupMode(kThisModel));
  c.SetText(kPrintTime, PrintTimeText(t, Lang(part)));
  c.SetText(kWhiteness, WhitenessText(driver::ComputeWhiteness(r), Lang(part)));
}

// The order matters: lists are filled before they are selected from, ranges are set before
// positions, and the read-outs come after all the values they depend on.
void InitMainPage(DialogControls& c, PageState& st, OemPrivateDevmode& part) {
  SetPageTexts(c, Lang(part));
  CopyAdvancedFromPart(part, st.exchange);
  part.platen = FormItemSelection(part);

  driver::PlatenTable table;
  // When the table cannot be read, the list and the ids are left alone, and LeaveMainPage then
  // keeps the part's platen.
  if (driver::ReadPlatenTable(table) == 0) {
    c.ResetList(kPlatenList);
    st.platenIds.clear();
    for (std::size_t i = 0; i < table.entries.size() && i < kMaxPlatens; ++i) {
      // The table is an ANSI text: its names are widened through the machine's code page.
      std::u16string name = driver::AnsiToWide(table.entries[i].name);
      if (name.size() > 32) name.resize(32);
      c.AddItem(kPlatenList, name);
      // The ids run parallel to the list, so a selection leads back to its id. Both stop at
      // kMaxPlatens.
      st.platenIds.push_back(table.entries[i].id);
      // Table ids are 200 above the part's platen numbers: platen 3 selects the entry with id 203.
      // LeaveMainPage subtracts the 200 again.
      if (table.entries[i].id == part.platen + 200) c.SetSel(kPlatenList, static_cast<int>(i));
    }
  }

  // Indices 0 to 7 select entries 1 to 8. One outside that range is shown as no height set.
  c.SetSel(kHeightList,
           part.heightSet ? (part.heightIndex >= 0 && part.heightIndex < 8 ? part.heightIndex + 1 : 0) : 0);
  const std::uint8_t ink = driver::InkCodeOf(part);  // 0 colour, 1 white, 2 colour + white, 3 black
  static constexpr int kInkSel[] = {kColourOnly, kWhiteOnly, kColourWhite, kBlackOnly};
  c.SetSel(kInkList, kInkSel[ink]);
  c.Check(kSpecialInks, part.specialInks != 0);
  c.SetSel(kInkVersionList, part.inkVersion ? 1 : 0);

  UpdateMainPageControls(c, st, part);
  UpdateValueTexts(c);
  c.CheckRadio(kWhiteNormal, kEcoMode, part.ecoMode ? kEcoMode : kWhiteNormal);
  c.CheckRadio(kVibrant, kNatural, part.colorMode ? kNatural : kVibrant);
  c.CheckRadio(kRes1200, kRes600, ResolutionRadio(part.resolution));
  c.Check(kBlackBackground, part.blackBackground != 0);

  // A position is held to the range in force when it is set, so each range comes before its
  // position.
  c.SetRange(kDoublePrinting, 0, 3);
  c.SetPos(kDoublePrinting, part.doublePrinting);
  c.Check(kMultiPass, part.colorMultiPass != 0);
  c.SetUserData(kMultiPass, part.multiPassRemembered);
  c.Check(kTwoLayerWhite, part.twoLayerWhite != 0);
  c.SetRange(kTwoLayerInterval, 0, 60);
  c.SetPos(kTwoLayerInterval, part.twoLayerInterval);
  c.Check(kPause, part.whiteColorPause != 0);
  c.SetRange(kPauseInterval, 0, 60);
  c.SetPos(kPauseInterval, part.whiteColorInterval);
  // The scale starts at 1, so a part with no mask yet gets the middle value 3, written into the
  // part itself as well as the control.
  if (part.mask == 0) part.mask = 3;
  c.SetRange(kMask, 1, 5);
  c.SetPos(kMask, part.mask);
  c.SetRange(kHighlight, 1, 13);
  c.SetPos(kHighlight, part.highlight);
  // Kept apart from the position, which the limit may lower in the last step of this method.
  c.SetUserData(kHighlight, part.highlightRemembered);
  c.SetRange(kInkVolume, 1, 10);
  // The part stores a reduction while the scale shows what is left: a cut of 3 puts it at 7.
  // SaveMainPage turns it round again.
  c.SetPos(kInkVolume, 10 - InkVolumeCutOf(part));
  UpdateValueTexts(c);
  UpdateReadouts(c, st, part);

  // Cleared only after the scale has taken its position. Saving derives the cut from the scale
  // anew.
  if (part.resetInkVolumeCut == 1) part.inkVolumeCut = 0;
  // The first pass ran before the radios, the two-layer box and the highlight had their values.
  // This one applies the limits to what was actually loaded.
  UpdateMainPageControls(c, st, part);
}

// Writes the controls and then the exchange record into the part. The platen is not among them; it
// is taken in LeaveMainPage.
LONG SaveMainPage(DialogControls& c, PageState& st, OemPrivateDevmode& part) {
  const int height = c.Sel(kHeightList);
  part.heightSet = height > 0;
  part.heightIndex = height > 0 ? height - 1 : 0;
  const int s = InkSel(c);
  // Three flags hold the four ink choices. Black only sets noWhiteInk as well as blackInkOnly, and
  // colour with white leaves all three clear.
  part.blackInkOnly = s == kBlackOnly;
  part.noWhiteInk = s == kColourOnly || s == kBlackOnly;
  part.whiteInkOnly = s == kWhiteOnly;
  part.specialInks = c.Checked(kSpecialInks);
  part.colorMode = c.Checked(kNatural) ? 1 : 0;
  part.ecoMode = c.Checked(kEcoMode);
  part.twoLayerWhite = c.Checked(kTwoLayerWhite);
  part.twoLayerInterval = c.Pos(kTwoLayerInterval);
  part.whiteColorPause = c.Checked(kPause);
  part.whiteColorInterval = c.Pos(kPauseInterval);
  part.blackBackground = c.Checked(kBlackBackground);
  part.colorMultiPass = c.Checked(kMultiPass);
  part.multiPassRemembered = static_cast<std::int32_t>(c.UserData(kMultiPass));
  part.reserved184 = 1;
  part.resolution = CheckedResolution(c);
  part.mask = c.Pos(kMask);
  part.highlight = c.Pos(kHighlight);
  // May be higher than the highlight saved above: the position can be held at 3 by the resolution
  // while 11 is remembered for the next time.
  part.highlightRemembered = static_cast<std::int32_t>(c.UserData(kHighlight));
  part.inkVolumeCut = 10 - c.Pos(kInkVolume);
  part.doublePrinting = c.Pos(kDoublePrinting);
  PrintSettingsRecord r = BuildPageSettingsRecord(c, st, part);
  part.whiteness = driver::ComputeWhiteness(r);
  part.passCount = driver::ComputePassCount(&r);
  part.inkVersion = static_cast<std::uint8_t>(c.Sel(kInkVersionList) > 0 ? 1 : 0);
  part.reserved2A4 = 1;
  CopyAdvancedToPart(st.exchange, part);
  return CPSUICB_ACTION_ITEMS_APPLIED;
}

// Platen and resolution are the two values OEMDocUICallBack copies into the driver's items on
// apply, so they must be in the part before that happens.
void LeaveMainPage(DialogControls& c, PageState& st, OemPrivateDevmode& part) {
  const int platen = c.Sel(kPlatenList);
  // With no selection, or one beyond the known ids, the part keeps the platen it had.
  if (platen >= 0 && static_cast<std::size_t>(platen) < st.platenIds.size()) part.platen = st.platenIds[platen] - 200;
  if (c.Checked(kRes600))
    part.resolution = 3;
  else if (c.Checked(kRes900))
    part.resolution = 2;
  else if (c.Checked(kRes1200))
    part.resolution = 1;
  else
    part.resolution = 4;
}

// Resets the controls and the exchange record, which reach the part only on saving, while the
// override block is cleared in the part at once. The controls come first and the three updates
// last, so limits and read-outs are worked out from the complete defaults.
void DefaultSettings(DialogControls& c, PageState& st, OemPrivateDevmode& part) {
  c.SetSel(kPlatenList, 3);
  c.SetSel(kHeightList, 0);
  c.SetSel(kInkList, kColourWhite);
  c.Check(kSpecialInks, true);
  c.SetSel(kInkVersionList, 1);
  c.CheckRadio(kVibrant, kNatural, kVibrant);
  c.CheckRadio(kWhiteNormal, kEcoMode, kWhiteNormal);
  c.CheckRadio(kRes1200, kRes600, kRes1200);
  // White is in use by default, so a value left here would make UpdateMainPageControls check
  // 1200HQ again in place of 1200.
  c.SetUserData(kRes1200HQ, 0);
  for (int id : {kTwoLayerWhite, kPause, kBlackBackground, kMultiPass}) c.Check(id, false);
  c.SetUserData(kMultiPass, 0);
  // Everything goes back to the record's initial values; the assignments below set those whose
  // default differs.
  st.exchange = AdvancedExchangeRecord{};
  st.exchange.toleranceCode = 31;
  st.exchange.chokeWidth = 2;
  st.exchange.minWhiteness = 1;
  st.exchange.saturation = 5;
  st.exchange.brightness = 5;
  st.exchange.contrast = 5;
  // The film mode is read from this block, so it must be cleared before the read-outs are updated.
  std::memset(part.debugOverride, 0, sizeof part.debugOverride);
  c.SetPos(kHighlight, 5);
  // The remembered value has to follow the position, or the next click on a resolution would bring
  // the old highlight back. At 1200 without two-layer white the limit is 9, so 5 stands.
  c.SetUserData(kHighlight, 5);
  c.SetPos(kInkVolume, 10);
  c.SetPos(kDoublePrinting, 1);
  c.SetPos(kTwoLayerInterval, 20);
  c.SetPos(kPauseInterval, 20);
  c.SetPos(kMask, 3);
  UpdateValueTexts(c);
  UpdateMainPageControls(c, st, part);
  UpdateReadouts(c, st, part);
}

// Tells the dialog about the page's state and leaves the values it edits untouched. It must run
// right before the dialog opens, since later clicks do not update these fields.
void FillExchangeInputs(DialogControls& c, AdvancedExchangeRecord& x) {
  const int s = InkSel(c);
  x.whiteUsed = WhiteModes(s);
  // Black only counts as using colour here and is told apart by blackOnly.
  x.colorUsed = s != kWhiteOnly;
  x.specialInks = c.Checked(kSpecialInks);
  x.blackOnly = s == kBlackOnly;
  x.notBlackBackground = !c.Checked(kBlackBackground);
  x.fullResolution = c.Checked(kRes1200) || c.Checked(kRes1200HQ);
  x.ecoMode = c.Checked(kEcoMode);
}

namespace {

// A module of the spool driver folder by its file name (null when it cannot be loaded).
HMODULE LoadDriverModule(const char16_t* name) {
  WCHAR folder[hosthelpers::kPathUnits];
  hosthelpers::GetSpoolDriverDirW(folder);
  // The name is appended as it is, so the folder has to end in a backslash.
  std::u16string path = folder;
  path += name;
  return LoadLibraryW(path.c_str());
}

}  // namespace

void ShowAdvancedDialog(DialogControls& c, PageState& st, OemPrivateDevmode& part) {
  FillExchangeInputs(c, st.exchange);
  HMODULE library = LoadDriverModule(u"optpanel.dll");
  if (!library) return;
  using AdvancedDlgFn = std::int32_t (*)(AdvancedExchangeRecord*, std::uint16_t);
  // The dialog edits the exchange record in place, and the part learns of it only on saving. If
  // the function is not found, nothing changes and the refresh below is harmless.
  if (auto dialog = reinterpret_cast<AdvancedDlgFn>(GetProcAddress(library, "AdvancedDlg")))
    dialog(&st.exchange, static_cast<std::uint16_t>(part.uiLanguage));
  // Released only after the dialog has returned, as its code lives in this module.
  FreeLibrary(library);
  UpdateMainPageControls(c, st, part);
  UpdateReadouts(c, st, part);
}

void ShowDeveloperDialog(DialogControls& c, PageState& st, OemPrivateDevmode& part) {
  // A part of another size is left alone, since the override block is about to be written.
  if (part.dmExtraHdr.dwSize != driver::kDevmodeSize) return;
  part.debugOverride[0] = driver::kOverrideBlockSize;
  HMODULE library = LoadDriverModule(u"KQV6PTddlg.dll");
  if (!library) return;
  using DebugDlgFn = std::int32_t (*)(void*, std::int32_t*);
  if (auto dialog = reinterpret_cast<DebugDlgFn>(GetProcAddress(library, "VLQDDebugDlg"))) {
    const PrintSettingsRecord r = BuildPageSettingsRecord(c, st, part);
    // The dialog reads these eleven values by position, so their order is fixed. Ink, colour and
    // resolution come from the normalized record, the advanced ones directly from the exchange
    // record.
    std::int32_t args[11] = {r.inkCode,
                             r.specialInks,
                             r.colorMode,
                             r.resolution,
                             c.Checked(kBlackBackground),
                             st.exchange.bleedReduction,
                             st.exchange.transparentOn,
                             st.exchange.transparentColor,
                             st.exchange.toleranceCode,
                             st.exchange.chokeWidth,
                             driver::ComputeWhiteness(r)};
    dialog(part.debugOverride, args);
  }
  FreeLibrary(library);
}

void OnPageCommand(DialogControls& c, PageState& st, OemPrivateDevmode& part, int id, bool developerKeys) {
  switch (id) {
    case kBlackBackground:
      // A change of background puts the mask back to its default of 3, whatever it was.
      c.SetPos(kMask, 3);
      UpdateValueTexts(c);
      UpdateMainPageControls(c, st, part);
      break;
    case kSpecialInks: UpdateMainPageControls(c, st, part); break;
    case kTwoLayerWhite:
      // Two-layer white moves the limit at 1200 between 9 and 13. Starting from the remembered
      // value lets a highlight of 13 come back when the box is checked again; the update below
      // lowers it where needed.
      c.SetPos(kHighlight, static_cast<int>(c.UserData(kHighlight)));
      UpdateValueTexts(c);
      UpdateReadouts(c, st, part);
      UpdateMainPageControls(c, st, part);
      UpdateReadouts(c, st, part);
      break;
    case kPause:
      UpdateMainPageControls(c, st, part);
      UpdateReadouts(c, st, part);
      break;
    case kMultiPass:
      // Records the user's own click; SaveMainPage stores it beside the state of the box.
      c.SetUserData(kMultiPass, c.Checked(kMultiPass));
      UpdateReadouts(c, st, part);
      break;
    case kRes1200:
    case kRes1200HQ:
    case kRes900:
    case kRes600:
      // Must come before UpdateMainPageControls, which in the white modes checks 1200HQ again
      // while this is set and would undo a click on another radio.
      c.SetUserData(kRes1200HQ, c.Checked(kRes1200HQ));
      c.SetPos(kHighlight, static_cast<int>(c.UserData(kHighlight)));
      UpdateValueTexts(c);
      UpdateMainPageControls(c, st, part);
      UpdateReadouts(c, st, part);  // the read-outs follow the resolution
      break;
    case kAdvanced: ShowAdvancedDialog(c, st, part); break;
    case kDefault:
      if (developerKeys)
        ShowDeveloperDialog(c, st, part);
      else
        DefaultSettings(c, st, part);
      break;
    case kInkList:
      UpdateMainPageControls(c, st, part);
      UpdateValueTexts(c);
      UpdateReadouts(c, st, part);  // the read-outs follow the ink selection
      break;
    default: break;
  }
}

void OnPageScroll(DialogControls& c, PageState& st, OemPrivateDevmode& part, int id) {
  switch (id) {
    case kHighlight:
      // Remembered before the limit is applied: a drag to 11 under a limit of 9 ends at 9, but 11
      // returns once two-layer white allows it.
      c.SetUserData(kHighlight, c.Pos(kHighlight));
      UpdateMainPageControls(c, st, part);
      UpdateValueTexts(c);
      UpdateReadouts(c, st, part);
      break;
    case kInkVolume:
      UpdateValueTexts(c);
      UpdateReadouts(c, st, part);
      break;
    case kMask:
    case kDoublePrinting:
    case kTwoLayerInterval:
    // These four scales refresh only their number; the read-outs are left as they are.
    case kPauseInterval: UpdateValueTexts(c); break;
    default: break;
  }
}

// A group's string is 330 plus its number, so group 13 shows 343 in the white modes. In the colour
// modes groups 12 to 19 use 350 plus the number instead, giving 363, because the same places then
// show other scales.
UINT HoverHelpString(DialogControls& c, int group) {
  if (group < 0 || group >= kHoverGroups) return 0;
  const int s = InkSel(c);
  // White only hides the multi-pass box (group 11) and the pause and black-background groups from
  // 20 up, so a hover there has nothing to explain.
  if (s == kWhiteOnly && (group == 11 || group >= 20)) return 0;
  if (!WhiteModes(s) && group >= 12) {
    // The colour modes have their own texts for the scales; the pause and black-background
    // groups are hidden there and show none.
    return group < 20 ? static_cast<UINT>(350 + group) : 0;
  }
  return static_cast<UINT>(330 + group);
}

}  // namespace kq::uishim
