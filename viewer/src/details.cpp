/*
 * Turns a loaded print-data file into the texts a user reads about the job. KindOf condenses the
 * start flags, one settings byte and the white kind into a set of yes/no answers, and these decide
 * both which rows appear and which values are replaced by a dash. DetailRows walks a fixed table,
 * keeps the rows whose condition holds and asks FieldLabel and FormatField for their two texts. A
 * second table, with its own visibility test, ties the same fields to dialog controls. Nothing is
 * cached from the file, so each call reads the job afresh.
 */
#include "details.h"

#include <cmath>
#include <cstdio>

#include "hosthelpers/hostenv.h"
#include "platform/host.h"
#include "resource.h"

namespace kq::viewer {

namespace {

std::u16string Ascii(const char* text) { return kq::host::Utf8ToWide(text); }

// The arguments pass through C varargs, so only plain numbers and pointers that match the format
// may be given; UTF-16 texts are joined on afterwards with +. A result of 160 characters or more
// is cut by snprintf, not written past the buffer.
template <typename... Args>
std::u16string Printf(const char* format, Args... args) {
  char text[160];
  std::snprintf(text, sizeof text, format, args...);
  return Ascii(text);
}

std::u16string Number(int v) { return Printf("%d", v); }
std::u16string OnOff(bool on) { return LangString(on ? IDS_ON : IDS_OFF); }
// The value is built by the caller before the condition is looked at, so its expression must be
// valid even for jobs that end up showing the dash.
std::u16string Dash(bool condition, const std::u16string& value) { return condition ? value : u"-"; }
// Takes hundredths of a cc: 1234 becomes "12.34 cc" and 5 becomes "0.05 cc".
std::u16string Ink(std::int64_t hundredths) { return Printf("%4.2f cc", static_cast<double>(hundredths) / 100.0); }

// Only the pointer is passed on, not a length, so the text has to end with a NUL inside the array.
// A failed conversion gives an empty text, so no half-converted name is shown.
std::u16string Text(const std::array<char, kTextField + 1>& field) {
  std::u16string out;
  if (hosthelpers::Utf8ToCString(field.data(), out) < 0) out.clear();
  return out;
}

// Which rows of the details list a job shows.
enum class When {
  Always,
  HasColour,
  ColourNotBlackOnly,
  HasWhite,
  NoWhite,
  ColourAndWhite,
  OnRoll,
  SetPV,
  SetPY,
};

// There is no default case, which lets a compiler warn when a new When value is not handled. The
// return after the switch covers a value outside the enumeration and hides the row.
bool Holds(When when, const JobKind& k) {
  switch (when) {
    case When::Always: return true;
    case When::HasColour: return k.hasColour;
    case When::ColourNotBlackOnly: return k.hasColour && !k.blackOnly;
    case When::HasWhite: return k.hasWhite;
    case When::NoWhite: return !k.hasWhite;
    case When::ColourAndWhite: return k.colourAndWhite;
    case When::OnRoll: return k.onRoll;
    case When::SetPV: return k.setPV;
    case When::SetPY: return k.setPY;
  }
  return false;
}

// One row of the list. A field may occur in several rows: InkVolume sits at one place for OnRoll
// and at another for NoWhite, and Blank serves as a separator.
struct DetailSpec {
  Field field;
  When when;
};

// The details list in its order.
constexpr DetailSpec kDetailRows[] = {
    {Field::JobName, When::Always},
    {Field::Date, When::Always},
    {Field::PlatenSize, When::Always},
    {Field::PlatenHeight, When::Always},
    {Field::PrintingMethod, When::Always},
    {Field::Mode, When::ColourNotBlackOnly},
    {Field::ModeColour, When::ColourNotBlackOnly},
    {Field::ModeWhite, When::ColourAndWhite},
    {Field::Resolution, When::Always},
    {Field::SelectInk, When::Always},
    {Field::Polytint, When::Always},
    {Field::InkVolume, When::OnRoll},
    {Field::WhiteInkVersion, When::HasWhite},
    {Field::Highlight, When::HasWhite},
    {Field::Mask, When::HasWhite},
    {Field::PrintTime, When::HasWhite},
    {Field::Whiteness, When::HasWhite},
    {Field::InkVolume, When::NoWhite},
    {Field::DoublePrinting, When::NoWhite},
    {Field::TwoLayerWhite, When::HasWhite},
    {Field::TwoLayerInterval, When::HasWhite},
    {Field::Pause, When::ColourAndWhite},
    {Field::PauseInterval, When::ColourAndWhite},
    {Field::BlackBackground, When::HasWhite},
    {Field::MultiPass, When::Always},
    {Field::Blank, When::Always},
    {Field::TransparentColour, When::HasWhite},
    {Field::Tolerance, When::HasWhite},
    {Field::MinimumWhiteness, When::HasWhite},
    {Field::ChokeWidth, When::HasWhite},
    {Field::BleedingReduction, When::HasWhite},
    {Field::Saturation, When::Always},
    {Field::Brightness, When::Always},
    {Field::Contrast, When::Always},
    {Field::CyanBalance, When::ColourNotBlackOnly},
    {Field::MagentaBalance, When::ColourNotBlackOnly},
    {Field::YellowBalance, When::ColourNotBlackOnly},
    {Field::BlackBalance, When::HasColour},
    {Field::GreenBalance, When::SetPV},
    {Field::OrangeBalance, When::SetPV},
    {Field::FluorYellowBalance, When::SetPY},
    {Field::FluorPinkBalance, When::SetPY},
    {Field::UniDirectional, When::Always},
    {Field::Blank, When::Always},
    {Field::ColourInk, When::Always},
    {Field::WhiteInk, When::HasWhite},
    {Field::Print, When::Always},
};

// Label string ids by field (the multi-pass label is chosen per job).
UINT StaticLabel(Field field) {
  // An id of 0 means that the row has no label; DetailRows then uses an empty text and does not
  // look up a string.
  switch (field) {
    case Field::Blank: return 0;
    case Field::JobName: return IDS_JOB_NAME;
    case Field::Date: return IDS_DATE;
    case Field::PlatenSize: return IDS_PLATEN_SIZE;
    case Field::PlatenHeight: return IDS_PLATEN_HEIGHT;
    case Field::PrintingMethod: return IDS_METHOD;
    case Field::Mode: return IDS_MODE;
    case Field::ModeColour: return IDS_MODE_COLOUR;
    case Field::ModeWhite: return IDS_MODE_WHITE;
    case Field::Resolution: return IDS_RESOLUTION;
    case Field::SelectInk: return IDS_SELECT_INK;
    case Field::Polytint: return IDS_POLYTINT;
    case Field::InkVolume: return IDS_INK_VOLUME;
    case Field::WhiteInkVersion: return IDS_WHITE_INK_VERSION;
    case Field::Highlight: return IDS_HIGHLIGHT;
    case Field::Mask: return IDS_MASK;
    case Field::PrintTime: return IDS_PRINT_TIME;
    case Field::Whiteness: return IDS_WHITENESS;
    case Field::DoublePrinting: return IDS_DOUBLE_PRINTING;
    case Field::TwoLayerWhite: return IDS_TWO_LAYER_WHITE;
    case Field::TwoLayerInterval:
    case Field::PauseInterval: return IDS_INTERVAL;
    case Field::Pause: return IDS_PAUSE;
    case Field::BlackBackground: return IDS_BLACK_BACKGROUND;
    case Field::MultiPass: return IDS_COLOUR_MULTIPASS;
    case Field::TransparentColour: return IDS_TRANSPARENT;
    case Field::Tolerance: return IDS_TOLERANCE;
    case Field::MinimumWhiteness: return IDS_MIN_WHITENESS;
    case Field::ChokeWidth: return IDS_CHOKE;
    case Field::BleedingReduction: return IDS_BLEEDING;
    case Field::Saturation: return IDS_SATURATION;
    case Field::Brightness: return IDS_BRIGHTNESS;
    case Field::Contrast: return IDS_CONTRAST;
    case Field::CyanBalance: return IDS_CYAN_BALANCE;
    case Field::MagentaBalance: return IDS_MAGENTA_BALANCE;
    case Field::YellowBalance: return IDS_YELLOW_BALANCE;
    case Field::BlackBalance: return IDS_BLACK_BALANCE;
    case Field::GreenBalance: return IDS_GREEN_BALANCE;
    case Field::OrangeBalance: return IDS_ORANGE_BALANCE;
    case Field::FluorYellowBalance: return IDS_FLUOR_YELLOW_BALANCE;
    case Field::FluorPinkBalance: return IDS_FLUOR_PINK_BALANCE;
    case Field::UniDirectional: return IDS_UNIDIRECTIONAL;
    case Field::ColourInk: return IDS_COLOUR_INK;
    case Field::WhiteInk: return IDS_WHITE_INK;
    case Field::Print: return IDS_PRINT;
  }
  return 0;
}

// The language string packs the names without separators, so value 3 reads the characters at 6 and
// 7. Value 18 is the exception: it takes the last two characters, wherever the text ends.
std::u16string PlatenHeightText(const JobSettings& s) {
  if (!s.platenHeightSet) return LangString(IDS_UNSPECIFIED);
  const std::u16string letters = LangString(IDS_PLATEN_LETTERS);
  // Two characters per height; 18 names the last pair. A position beyond the text names none.
  std::size_t at = s.platenHeightValue == 18 ? (letters.size() >= 2 ? letters.size() - 2 : 0)
                                             : static_cast<std::size_t>(2 * s.platenHeightValue);
  // substr throws when its start lies beyond the end, so this test has to come first. It also
  // covers a language string that failed to load and is empty.
  if (at >= letters.size()) return u"";
  return letters.substr(at, 2);
}

// t is in hundredths, and trailing zeros are dropped: 300 gives "3", 260 gives "2.6" and 337 gives
// "3.37", each after the prefix. The test for 100 must precede the one for 10, since multiples of
// 100 pass both.
std::u16string PrintTimeText(int t) {
  const std::u16string prefix = LangString(IDS_TIMES_PREFIX);
  const double v = t / 100.0;
  if (t % 100 == 0) return prefix + Printf("%1.0f", v);
  if (t % 10 == 0) return prefix + Printf("%3.1f", v);
  return prefix + Printf("%4.2f", v);
}

// The mode is the index into the table, so the order of the ids matters: 0 is IDS_RES_600 and 5 is
// IDS_RES_1200PQ. A mode outside 0 to 5 falls back to IDS_RES_1200.
UINT ResolutionString(int mode) {
  static constexpr UINT kIds[] = {IDS_RES_600,      IDS_RES_1200,   IDS_RES_1200X900,
                                  IDS_RES_1200X600, IDS_RES_1200HQ, IDS_RES_1200PQ};
  return mode >= 0 && mode < 6 ? kIds[mode] : IDS_RES_1200;
}

}  // namespace

// A string that cannot be loaded comes back empty and no error is reported, so callers can join
// the result to other text without a check.
std::u16string LangString(UINT id) {
  std::u16string text;
  if (hosthelpers::LoadLangCString(id, text) < 0) text.clear();
  return text;
}

// The high half of the flags tells the colour set, the low half whether there is white. For
// example 0x14 has colour and white, 0x44 adds setPV and 0x74 adds setPY instead; the two ranges
// do not overlap, so at most one of them holds.
JobKind KindOf(const CQdpFile& file) {
  const int f = file.Flags();
  const JobSettings& s = file.Settings();
  JobKind k;
  k.hasColour = f > 15;
  k.hasWhite = (f & 0x0F) != 0;
  k.colourAndWhite = k.hasColour && k.hasWhite;
  k.setPV = k.hasColour && f >= 0x40 && f < 0x60;
  k.setPY = k.hasColour && f >= 0x60 && f < 0x80;
  // The comparison is with the whole flag value, so a job with white or with another colour set is
  // not blackOnly, whatever the settings byte says.
  k.blackOnly = f == 0x10 && (s.settings[12] & 0x02) != 0;
  // This answer comes from the white kind and not from the flags, so it does not depend on
  // hasWhite.
  k.onRoll = file.WhiteKind() == 3;
  return k;
}

// Gives the print time in hundredths, the unit PrintTimeText expects. With settings[14] = 10 and
// white type '#', b is 12: without multipass 10 * 12 * 2.5 = 300, shown as 3; with it (12 * 2 +
// 80) * 2.5 = 260, shown as 2.6.
int WhiteMultiplier(const CQdpFile& file) {
  const LayerJobValues& v = file.Planes().JobValues();
  const JobSettings& s = file.Settings();
  const int b = v.whiteType == '#' ? 12 : v.whiteType == '<' ? 14 : v.whiteType == ';' ? 15 : 10;
  const int a = s.settings[14];
  int t0 = v.multipass != 0 ? b * (a - 8) + 80 : a * b;
  // This is the byte that the UniDirectional row shows as On; it doubles the time.
  if (s.settings[10] != 0) t0 *= 2;
  // An odd t0 leaves a half, which is rounded down: 135 gives 337.5 and so 337.
  return static_cast<int>(std::floor(t0 * 2.5));
}

// The multi-pass label depends on the job: an onRoll job without colour gets the white wording,
// others the colour one.
UINT FieldLabel(Field field, const CQdpFile& file) {
  if (field == Field::MultiPass) {
    const JobKind k = KindOf(file);
    return k.onRoll && !k.hasColour ? IDS_WHITE_MULTIPASS : IDS_COLOUR_MULTIPASS;
  }
  return StaticLabel(field);
}

// Gives the value text whether or not the job's list shows the field; row selection is done
// elsewhere. A field that is meaningless for the job gives "-", while Blank and Mode give an empty
// text, Mode being a heading for the two rows below it.
std::u16string FormatField(Field field, const CQdpFile& file) {
  const JobKind k = KindOf(file);
  const JobSettings& s = file.Settings();
  const LayerJobValues& v = file.Planes().JobValues();
  const InkEstimates& ink = file.Inks();
  // b reads from settings and b2 from settings2. The same index means different things in the two,
  // as with 7 and 8 below, so they must not be swapped.
  auto b = [&s](int i) { return static_cast<int>(s.settings[static_cast<std::size_t>(i)]); };
  auto b2 = [&s](int i) { return static_cast<int>(s.settings2[static_cast<std::size_t>(i)]); };
  switch (field) {
    case Field::Blank:
    case Field::Mode: return u"";
    case Field::JobName: return Text(s.jobName);
    case Field::Date: {
      const SYSTEMTIME t = s.JobLocalTime();
      return Printf("%02d/%02d/%04d %02d:%02d", t.wDay, t.wMonth, t.wYear, t.wHour, t.wMinute);
    }
    case Field::PlatenSize: return Text(s.platenName);
    case Field::PlatenHeight: return PlatenHeightText(s);
    case Field::PrintingMethod:
      // The sheet byte is tested before the roll byte, so sheet wins if both are set. In each, 2
      // is the plain name and 1 the starred one; other values fall through, finally to DTG.
      if (b2(14) == 2) return LangString(IDS_DTF_SHEET);
      if (b2(14) == 1) return LangString(IDS_DTF_SHEET_STAR);
      if (b2(16) == 2) return LangString(IDS_DTF_ROLL);
      if (b2(16) == 1) return LangString(IDS_DTF_ROLL_STAR);
      return LangString(IDS_DTG);
    case Field::ModeColour: return Dash(k.setPV, LangString(b2(15) == 0 ? IDS_VIBRANT : IDS_NATURAL));
    case Field::ModeWhite: return LangString((b(30) & 0x02) != 0 ? IDS_ECO : IDS_NORMAL);
    case Field::Resolution: return LangString(ResolutionString(v.resolutionMode));
    case Field::SelectInk:
      if (k.colourAndWhite) return LangString(IDS_COLOUR_WHITE);
      // blackOnly implies hasColour, so it has to be tested first or its text would never appear.
      if (k.blackOnly) return LangString(IDS_BLACK_ONLY);
      if (k.hasColour) return LangString(IDS_COLOUR_ONLY);
      return LangString(IDS_WHITE_ONLY);
    // Three outcomes: On for setPV, Off for other colour jobs, and a dash for black-only jobs or
    // those without colour.
    case Field::Polytint: return Dash(k.hasColour && !k.blackOnly, OnOff(k.setPV));
    case Field::InkVolume: return Dash(k.hasColour, Number(b(8)));
    case Field::WhiteInkVersion: return Number(b2(21));
    case Field::Highlight: return Number(b(15));
    case Field::Mask: return Number(b(13));
    case Field::PrintTime: return PrintTimeText(WhiteMultiplier(file));
    case Field::Whiteness: return Printf("%d %%", s.WhiteAmount());
    case Field::DoublePrinting: return Number(v.whiteVolumeClass);
    case Field::TwoLayerWhite: return OnOff(v.whitePause != 0);
    case Field::TwoLayerInterval: return Dash(v.whitePause != 0, Number(v.whitePauseInterval));
    case Field::Pause: return OnOff(v.secondPause != 0);
    case Field::PauseInterval: return Dash(v.secondPause != 0, Number(v.secondPauseInterval));
    // The byte is inverted: 0 means On. MinimumWhiteness needs the same byte to be nonzero, so
    // that row shows a dash whenever this one says On.
    case Field::BlackBackground: return Dash(k.colourAndWhite && !k.onRoll, OnOff(b(11) == 0));
    case Field::MultiPass: return OnOff(v.multipass > 1);
    case Field::TransparentColour:
      // settings[16] switches the transparent colour; the three colour bytes and the tolerance
      // count only while it is nonzero.
      if (b(16) == 0) return LangString(IDS_OFF);
      return Printf("R=%d, G=%d, B=%d", b(17), b(18), b(19));
    case Field::Tolerance: return Dash(b(16) != 0, Number(b(20)));
    case Field::MinimumWhiteness: return Dash(k.colourAndWhite && b(11) != 0, Number(b(29)));
    case Field::ChokeWidth: return Dash(k.colourAndWhite, Number(b(21)));
    case Field::BleedingReduction:
      // Bit 0x02 is the eco bit that ModeWhite shows, and with it set this row is a dash.
      // Otherwise bit 0x04 gives On or Off.
      return Dash(k.colourAndWhite && k.setPV && !k.onRoll && (b(30) & 0x02) == 0, OnOff((b(30) & 0x04) != 0));
    case Field::Saturation: return Number(b(6));
    case Field::Brightness: return Number(b(28));
    case Field::Contrast: return Number(b(7));
    case Field::CyanBalance: return Number(s.SettingsSigned(25));
    case Field::MagentaBalance: return Number(s.SettingsSigned(26));
    case Field::YellowBalance: return Number(s.SettingsSigned(27));
    case Field::BlackBalance: return Number(s.SettingsSigned(31));
    case Field::GreenBalance:
    // Bytes 7 and 8 of settings2 serve two ink pairs: green and orange for setPV, fluorescent
    // yellow and pink for setPY. As a job is at most one of these, only one pair of rows is
    // listed.
    case Field::FluorYellowBalance: return Number(b2(7));
    case Field::OrangeBalance:
    case Field::FluorPinkBalance: return Number(b2(8));
    case Field::UniDirectional: return OnOff(b(10) != 0);
    // Both amounts are added before the division by 100, so they must be in the same unit.
    case Field::ColourInk: return Dash(k.hasColour, Ink(ink.colourInk + ink.secondDotCount));
    case Field::WhiteInk: return Ink(ink.whiteInk);
    // A count of 0 or 1 takes the singular word.
    case Field::Print: return Number(s.printCount) + u" " + LangString(s.printCount > 1 ? IDS_PIECES : IDS_PIECE);
  }
  return u"";
}

std::vector<DetailRow> DetailRows(const CQdpFile& file) {
  const JobKind k = KindOf(file);
  std::vector<DetailRow> rows;
  // The table order is the display order, and skipped rows leave no gap. The job kind is worked
  // out once here for the conditions; FormatField derives it again for its dashes.
  for (const DetailSpec& spec : kDetailRows) {
    if (!Holds(spec.when, k)) continue;
    const UINT label = FieldLabel(spec.field, file);
    rows.push_back({spec.field, label != 0 ? LangString(label) : u"", FormatField(spec.field, file)});
  }
  return rows;
}

// The table is built on the first call and lives until the program ends, so callers may keep the
// reference. It holds string ids, not texts, and therefore does not fix a language.
const std::vector<PanelRow>& PanelRows() {
  static const std::vector<PanelRow> rows = {
      {IDC_JOBNAME_LABEL, IDC_JOBNAME, IDS_JOB_NAME, Field::JobName, PanelShow::Always},
      {IDC_DATE_LABEL, IDC_DATE, IDS_DATE, Field::Date, PanelShow::Always},
      {IDC_COMMENT_LABEL, IDC_COMMENT, IDS_JOB_COMMENT, Field::Blank, PanelShow::Never},
      {IDC_PLATEN_LABEL, IDC_PLATEN, IDS_PLATEN_SIZE, Field::PlatenSize, PanelShow::Always},
      {IDC_METHOD_LABEL, IDC_METHOD, IDS_METHOD, Field::PrintingMethod, PanelShow::Always},
      {IDC_RESOLUTION_LABEL, IDC_RESOLUTION, IDS_RESOLUTION, Field::Resolution, PanelShow::Always},
      {IDC_INK_LABEL, IDC_INK, IDS_SELECT_INK, Field::SelectInk, PanelShow::Always},
      {IDC_POLYTINT_LABEL, IDC_POLYTINT, IDS_POLYTINT, Field::Polytint, PanelShow::Always},
      {IDC_WHITEVER_LABEL, IDC_WHITEVER, IDS_WHITE_INK_VERSION, Field::WhiteInkVersion, PanelShow::WhiteJobs},
      {IDC_HIGHLIGHT_LABEL, IDC_HIGHLIGHT, IDS_HIGHLIGHT, Field::Highlight, PanelShow::WhiteJobs},
      {IDC_MASK_LABEL, IDC_MASK, IDS_MASK, Field::Mask, PanelShow::WhiteJobs},
      {IDC_PRINTTIME_LABEL, IDC_PRINTTIME, IDS_PRINT_TIME, Field::PrintTime, PanelShow::WhiteJobs},
      {IDC_WHITENESS_LABEL, IDC_WHITENESS, IDS_WHITENESS, Field::Whiteness, PanelShow::WhiteJobs},
      {IDC_INKVOLUME_LABEL, IDC_INKVOLUME, IDS_INK_VOLUME, Field::InkVolume, PanelShow::ColourOnlyJobs},
      {IDC_DOUBLE_LABEL, IDC_DOUBLE, IDS_DOUBLE_PRINTING, Field::DoublePrinting, PanelShow::ColourOnlyJobs},
      {IDC_BLACKBG_LABEL, IDC_BLACKBG, IDS_BLACK_BACKGROUND, Field::BlackBackground, PanelShow::WhiteJobs},
      {IDC_UNUSED_LABEL, IDC_UNUSED, 0, Field::Blank, PanelShow::Never},
      {IDC_MULTIPASS_LABEL, IDC_MULTIPASS, IDS_COLOUR_MULTIPASS, Field::MultiPass, PanelShow::Always},
      {IDC_COLOURINK_LABEL, IDC_COLOURINK, IDS_COLOUR_INK, Field::ColourInk, PanelShow::Always},
      {IDC_WHITEINK_LABEL, IDC_WHITEINK, IDS_WHITE_INK, Field::WhiteInk, PanelShow::Always},
      {IDC_PRINT_LABEL, IDC_PRINT, IDS_PRINT, Field::Print, PanelShow::Always},
  };
  return rows;
}

bool PanelRowShown(const PanelRow& row, const CQdpFile& file) {
  // Uses the white kind, where KindOf takes hasWhite from the flags. Kind 3, the onRoll case,
  // counts as a white job, so the panel hides InkVolume for it although the details list has a row
  // for it.
  const bool whiteJob = file.WhiteKind() == 2 || file.WhiteKind() == 3;
  switch (row.show) {
    case PanelShow::Always: return true;
    case PanelShow::WhiteJobs: return whiteJob;
    case PanelShow::ColourOnlyJobs: return !whiteJob;
    case PanelShow::Never: return false;
  }
  return false;
}

// The low four bits of kind name the content and the next eight the ink set: number 2 with kind
// 0x23 gives "2  W+CMYK PV". A content or set not listed adds nothing, and the composite entry
// ignores both number and kind.
std::u16string LayerItemText(int number, std::uint16_t kind, bool composite, const std::u16string& totalText) {
  if (composite) return totalText;
  std::u16string text = Printf("%d  ", number);
  switch (kind & 0xF) {
    case 1: text += u"CMYK"; break;
    case 2: text += u"W"; break;
    case 3: text += u"W+CMYK"; break;
    default: break;
  }
  const int set = (kind >> 4) & 0xFF;
  if (set == 2) text += u" PV";
  if (set == 3) text += u" PY";
  return text;
}

}  // namespace kq::viewer
