/*
 * Checks driver settings given as text, stores them in the driver's private devmode part and
 * describes the result. One table, Rules(), drives this: an entry holds an option's help, how its
 * value is stored, when it is offered and how it is shown. ApplySettings runs the setters of the
 * chosen options first and tests the conditions on the finished part, so these do not depend on
 * the order of the options; then it fills in the computed fields and the platen. DescribeSettings
 * reads a part back through the same table. Platen and colour names come from the DriverTables
 * that ReadDriverTables fills.
 */
#include "settings.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>

#include "driver/print_settings.h"
#include "hosthelpers/hostenv.h"
#include "hosthelpers/model_table.h"
#include "platform/host.h"

namespace kqprint {
namespace {

using kq::driver::OemPrivateDevmode;
using kq::driver::PrintSettingsRecord;

// The ink list of the page, in its order.
enum Ink { kColourWhite = 0, kWhiteOnly = 1, kColourOnly = 2, kBlackOnly = 3 };

// What decides which controls the page and the dialog offer, read from the part as the page
// would show it.
struct Facts {
  int ink = kColourWhite;
  int resolution = 1;
  bool special = false, eco = false, twoLayer = false, pause = false, transparent = false, blackBackground = false;

  // Takes a snapshot: a later change to the part does not show here, so a new Facts has to be
  // built after one.
  explicit Facts(const OemPrivateDevmode& p) {
    // Indexed by the result of InkCodeOf, whose order is not that of the Ink list: code 0 becomes
    // kColourOnly and code 2 kColourWhite. With four entries, the table relies on a code from 0 to
    // 3.
    static constexpr int kInkOfCode[] = {kColourOnly, kWhiteOnly, kColourWhite, kBlackOnly};
    ink = kInkOfCode[kq::driver::InkCodeOf(p)];
    resolution = p.resolution;
    special = p.specialInks != 0;
    eco = p.ecoMode != 0;
    twoLayer = p.twoLayerWhite != 0;
    pause = p.whiteColorPause != 0;
    transparent = p.transparentOn != 0;
    blackBackground = p.blackBackground != 0;
  }
  bool WhiteModes() const { return ink == kColourWhite || ink == kWhiteOnly; }
  // Black alone counts as colour here, so the rules for cyan, magenta and yellow exclude
  // kBlackOnly themselves.
  bool ColourUsed() const { return ink != kWhiteOnly; }
  // 1 and 4 are the two 1200x1200 entries of kResolutionNames, plain and hq.
  bool Full() const { return resolution == 1 || resolution == 4; }
  bool SpecialOffered() const { return ink == kColourWhite || ink == kColourOnly; }
  // The highest highlight the page's scale offers at this resolution.
  int HighlightLimit() const {
    // Two layers raise the limit only at resolution 1. The default branch serves 1200x600 (3) and
    // also gives a value outside the list the lowest limit.
    switch (resolution) {
      case 1: return twoLayer ? 13 : 9;
      case 4: return 5;
      case 2: return 3;
      default: return 1;
    }
  }
};

// Holds references, so a setter writes straight into the caller's part and job, and these must
// outlive the Context.
struct Context {
  OemPrivateDevmode& part;
  JobSettings& job;
  const DriverTables& tables;
};

std::string Lower(std::string_view s) {
  std::string out(s);
  // The cast to unsigned char is needed because tolower is undefined for negative values other
  // than EOF, which a plain char may hold for a byte above 127.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The whole text must be one number within the range; a number too big for an int makes from_chars
// fail and gets the same message. out is written only on success, so a refused value leaves the
// setting as it was.
bool Integer(std::string_view text, int low, int high, std::int32_t& out, std::string& why) {
  int v = 0;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  // from_chars does not accept a leading plus, so it is skipped here to let "+3" work for the
  // colour balance.
  if (first != last && *first == '+') ++first;
  const auto [end, ec] = std::from_chars(first, last, v);
  if (text.empty() || ec != std::errc() || end != last || v < low || v > high) {
    why = "takes a whole number from " + std::to_string(low) + " to " + std::to_string(high);
    return false;
  }
  out = v;
  return true;
}

bool Switch(std::string_view text, std::int32_t& out, std::string& why) {
  const std::string v = Lower(text);
  if (v == "on" || v == "off") {
    out = v == "on" ? 1 : 0;
    return true;
  }
  why = "takes on or off";
  return false;
}

// A choice among names; the index of the one given.
bool Choice(std::string_view text, std::initializer_list<std::string_view> names, int& out, std::string& why) {
  // Only the given text is lowered, so the names passed in have to be in lower case already or
  // they can never match.
  const std::string v = Lower(text);
  int i = 0;
  std::string list;
  for (std::string_view n : names) {
    if (v == n) {
      out = i;
      return true;
    }
    list += (i ? ", " : "") + std::string(n);
    ++i;
  }
  why = "takes one of " + list;
  return false;
}

std::string OnOff(std::int32_t v) { return v ? "on" : "off"; }

// The index is the value of part.resolution, which starts at 1; the empty first name keeps the two
// in step.
constexpr std::string_view kResolutionNames[] = {"", "1200x1200", "1200x900", "1200x600", "1200x1200-hq"};
// Follows the order of the Ink enum, because the ink rule uses an enum value as the index when it
// stores and when it shows.
constexpr std::string_view kInkNames[] = {"color+white", "white-only", "color-only", "black-only"};

// The transparent colour as the dialog stores it. With a custom colour the dialog's list holds
// it first and the entries of the list file after it.
std::string ShowTransparent(const Context& c) {
  const OemPrivateDevmode& p = c.part;
  if (!p.transparentOn) return "off";
  const std::uint32_t colour = static_cast<std::uint32_t>(p.transparentColor);
  // With a custom colour at the front, entry i of the list file is stored as i + 1, so one is
  // taken off here. Index 0 then gives -1, the custom colour itself, which fails the range test
  // below.
  const int entry = p.customColorSet ? p.transparentIndex - 1 : p.transparentIndex;
  // The name is used only while the entry still has the stored colour. If the list file has
  // changed since, the colour is shown by its numbers and not under a name that now means another
  // one.
  if (!p.customColorChosen && entry >= 0 && static_cast<std::size_t>(entry) < c.tables.colourNames.size() &&
      c.tables.colours[static_cast<std::size_t>(entry)].color == colour)
    return Lower(c.tables.colourNames[static_cast<std::size_t>(entry)]);
  // Red is in the low byte: 33023 is 0x0080FF and shows as 255,128,0, a form that SetTransparent
  // reads back.
  return std::to_string(colour & 0xFF) + "," + std::to_string((colour >> 8) & 0xFF) + "," +
         std::to_string((colour >> 16) & 0xFF);
}

// Tries the value as "off", then as a name of the list, and last as three numbers. The part is
// changed only once the value is recognised.
bool SetTransparent(const std::string& value, Context& c, std::string& why) {
  OemPrivateDevmode& p = c.part;
  const std::string v = Lower(value);
  if (v == "off") {
    // Only the switch is cleared; the stored colour, its index and any custom colour stay in the
    // part.
    p.transparentOn = 0;
    return true;
  }
  for (std::size_t i = 0; i < c.tables.colourNames.size(); ++i) {
    if (Lower(c.tables.colourNames[i]) != v) continue;
    p.transparentOn = 1;
    // An existing custom colour takes index 0 and moves the list's entries up by one, so entry 2
    // is stored as 3. ShowTransparent undoes this.
    p.transparentIndex = static_cast<std::int32_t>(i) + (p.customColorSet ? 1 : 0);
    p.transparentColor = static_cast<std::int32_t>(c.tables.colours[i].color);
    // The custom colour is no longer the chosen one, but customColorSet stays as it is, because
    // that colour keeps its place at the front and the index above counts on it.
    p.customColorChosen = 0;
    return true;
  }
  int rgb[3] = {};
  int n = 0;
  const char* at = v.c_str();
  const char* end = at + v.size();
  // Reads up to three numbers, with a comma required after the first and the second. "255,128"
  // stops with n = 2, and "255,128,0,7" ends with n = 3 but text left over; the test after the
  // loop refuses both.
  while (n < 3) {
    const auto [next, ec] = std::from_chars(at, end, rgb[n]);
    if (ec != std::errc() || rgb[n] < 0 || rgb[n] > 255) break;
    ++n;
    at = next;
    if (n < 3) {
      if (at == end || *at != ',') break;
      ++at;
    }
  }
  if (n != 3 || at != end) {
    why = "takes off, a colour of the driver's list (" + ColourValues(c.tables) + ") or R,G,B (0 to 255 each)";
    return false;
  }
  // The dialog's "Custom..." colour: it becomes the first item of the list and the chosen one.
  const std::int32_t colour = rgb[0] | (rgb[1] << 8) | (rgb[2] << 16);
  p.transparentOn = 1;
  p.customColor = colour;
  p.customColorSet = 1;
  p.customColorChosen = 1;
  p.transparentIndex = 0;
  p.transparentColor = colour;
  return true;
}

// One setting: how a value is stored, whether the page or dialog offers it with the other
// settings (null: always), why not, and how the value the job prints with is shown.
struct Rule {
  SettingOption option;
  // Writes into the Context when it accepts the value; otherwise it returns false with the reason
  // in why, which ApplySettings puts after the option's name.
  bool (*set)(const std::string& value, Context& c, std::string& why);
  // Sees only the Facts and not the value given, so an option that is not offered is refused even
  // with "off", such as --polytint off with --ink white-only.
  bool (*offered)(const Facts& f);
  // Completes a sentence after "needs", both in the error of ApplySettings and in the "not used"
  // line of DescribeSettings, so it has to state the same condition as `offered`.
  std::string_view needs;
  // Null keeps the setting out of the loop in DescribeSettings. c gives the values as stored in
  // the part, r the same settings after NormalizePrintSettings.
  std::string (*show)(const Context& c, const PrintSettingsRecord& r);
};

std::string Number(long v) { return std::to_string(v); }

// Built on the first call and constant from then on, so pointers into it from FindRule and
// FindSettingOption stay valid. Its order is also the order of the lines in --help and in the
// settings shown.
const std::vector<Rule>& Rules() {
  static const std::vector<Rule> rules = {
      // ---- The Main Setting page.
      {{"platen", "NAME", "the platen (Platen Size); NAME is one of the driver's platens"},
       [](const std::string& v, Context& c, std::string& why) {
         for (const auto& e : c.tables.platens.entries) {
           if (Lower(e.name) != Lower(v)) continue;
           // The part holds the table's id less 200, so id 203 is stored as 3. ApplySettings adds
           // the 200 back when it looks for the entry.
           c.part.platen = e.id - 200;
           return true;
         }
         why = "takes one of the driver's platens: " + PlatenValues(c.tables);
         return false;
       },
       nullptr,
       "",
       [](const Context& c, const PrintSettingsRecord&) { return std::string(c.job.platen.name); }},
      {{"platen-height", "unspecified|A|B|C|D|E|F|G|H", "the platen height (Platen Height)"},
       [](const std::string& v, Context& c, std::string& why) {
         int i = 0;
         if (!Choice(v, {"unspecified", "a", "b", "c", "d", "e", "f", "g", "h"}, i, why)) return false;
         c.part.heightSet = i > 0;
         // Choice 0 is "unspecified" and the letters follow from 1, while heightIndex counts from
         // 0: "c" is choice 3, is stored as 2 and shows as 'A' + 2, which is C.
         c.part.heightIndex = i > 0 ? i - 1 : 0;
         return true;
       },
       nullptr,
       "",
       [](const Context& c, const PrintSettingsRecord&) {
         return c.part.heightSet ? std::string(1, static_cast<char>('A' + c.part.heightIndex)) : "unspecified";
       }},
      {{"ink", "color+white|white-only|color-only|black-only", "the inks (Select Ink)"},
       [](const std::string& v, Context& c, std::string& why) {
         int s = 0;
         if (!Choice(v, {kInkNames[0], kInkNames[1], kInkNames[2], kInkNames[3]}, s, why)) return false;
         // All three flags are written each time so that nothing of an earlier ink choice remains.
         // black-only sets noWhiteInk as well as blackInkOnly, and color+white clears all three.
         c.part.noWhiteInk = s == kColourOnly || s == kBlackOnly;
         c.part.whiteInkOnly = s == kWhiteOnly;
         c.part.blackInkOnly = s == kBlackOnly;
         return true;
       },
       nullptr,
       "",
       [](const Context& c, const PrintSettingsRecord&) { return std::string(kInkNames[Facts(c.part).ink]); }},
      {{"polytint", "on|off", "the orange and green special inks (Polytint PLVM)"},
       [](const std::string& v, Context& c, std::string& why) { return Switch(v, c.part.specialInks, why); },
       [](const Facts& f) { return f.SpecialOffered(); },
       "--ink color+white or color-only",
       [](const Context&, const PrintSettingsRecord& r) { return OnOff(r.specialInks); }},
      {{"white-ink-version", "0|1", "the white ink's version (White Ink Ver.)"},
       [](const std::string& v, Context& c, std::string& why) {
         // Read into a 32-bit value first, since Integer writes one and the field is set through a
         // cast to 8 bits. The range 0 to 1 makes that cast lossless.
         std::int32_t n = 0;
         if (!Integer(v, 0, 1, n, why)) return false;
         c.part.inkVersion = static_cast<std::uint8_t>(n);
         return true;
       },
       [](const Facts& f) { return f.WhiteModes(); },
       "white ink (--ink color+white or white-only)",
       [](const Context&, const PrintSettingsRecord& r) { return Number(r.inkVersion); }},
      {{"color-mode", "vibrant|natural", "the colour mode of the special inks (Mode: Color)"},
       [](const std::string& v, Context& c, std::string& why) {
         int i = 0;
         if (!Choice(v, {"vibrant", "natural"}, i, why)) return false;
         c.part.colorMode = i;
         return true;
       },
       [](const Facts& f) { return f.SpecialOffered() && f.special; },
       "--polytint on with --ink color+white or color-only",
       [](const Context&, const PrintSettingsRecord& r) { return std::string(r.colorMode ? "natural" : "vibrant"); }},
      {{"white-mode", "normal|eco", "the white mode (Mode: White, Normal or Eco-Mode)"},
       [](const std::string& v, Context& c, std::string& why) {
         int i = 0;
         if (!Choice(v, {"normal", "eco"}, i, why)) return false;
         c.part.ecoMode = i;
         return true;
       },
       [](const Facts& f) { return f.ink == kColourWhite; },
       "--ink color+white",
       [](const Context&, const PrintSettingsRecord& r) { return std::string(r.ecoMode ? "eco" : "normal"); }},
      {{"resolution", "1200x1200|1200x1200-hq|1200x900|1200x600", "the resolution in dpi (Resolution; -hq: HQ)"},
       [](const std::string& v, Context& c, std::string& why) {
         int i = 0;
         // The names go in by their code and not in the order of the help text, so that index + 1
         // is the code: 1200x1200-hq has index 3 and is stored as 4.
         if (!Choice(v, {kResolutionNames[1], kResolutionNames[2], kResolutionNames[3], kResolutionNames[4]}, i, why))
           return false;
         c.part.resolution = i + 1;
         return true;
       },
       nullptr,
       "",
       [](const Context&, const PrintSettingsRecord& r) {
         // The range test keeps the index inside kResolutionNames; any other code shows as
         // 1200x1200.
         return std::string(r.resolution >= 1 && r.resolution <= 4 ? kResolutionNames[r.resolution] : "1200x1200");
       }},
      {{"highlight", "1..13", "the white ink's highlight (White Ink Settings: Highlight)"},
       [](const std::string& v, Context& c, std::string& why) { return Integer(v, 1, 13, c.part.highlight, why); },
       [](const Facts& f) { return f.WhiteModes(); },
       "white ink (--ink color+white or white-only; colour inks: --ink-volume)",
       [](const Context& c, const PrintSettingsRecord&) { return Number(c.part.highlight); }},
      {{"mask", "1..5", "the white ink's mask (White Ink Settings: Mask)"},
       [](const std::string& v, Context& c, std::string& why) { return Integer(v, 1, 5, c.part.mask, why); },
       [](const Facts& f) { return f.WhiteModes(); },
       "white ink (--ink color+white or white-only; colour inks: --double-printing)",
       [](const Context&, const PrintSettingsRecord& r) { return Number(r.mask); }},
      {{"ink-volume", "1..10", "the colour ink's volume (Color Ink Settings: Ink Volume)"},
       [](const std::string& v, Context& c, std::string& why) {
         std::int32_t n = 0;
         if (!Integer(v, 1, 10, n, why)) return false;
         // The part stores how far the volume lies below 10, so volume 10 is stored as 0 and
         // volume 3 as 7.
         c.part.inkVolumeCut = 10 - n;
         return true;
       },
       [](const Facts& f) { return !f.WhiteModes(); },
       "colour ink alone (--ink color-only or black-only; white ink: --highlight)",
       [](const Context&, const PrintSettingsRecord& r) { return Number(r.inkVolume); }},
      {{"double-printing", "0..3", "double printing of the colour ink (Color Ink Settings: Double Printing)"},
       [](const std::string& v, Context& c, std::string& why) { return Integer(v, 0, 3, c.part.doublePrinting, why); },
       [](const Facts& f) { return !f.WhiteModes() && f.Full(); },
       "colour ink alone (--ink color-only or black-only) at 1200x1200",
       [](const Context&, const PrintSettingsRecord& r) { return Number(r.doublePrinting); }},
      {{"two-layer-white", "on|off", "two layers of white (2 Layer White)"},
       [](const std::string& v, Context& c, std::string& why) { return Switch(v, c.part.twoLayerWhite, why); },
       [](const Facts& f) { return f.WhiteModes() && f.Full(); },
       "white ink (--ink color+white or white-only) at 1200x1200 or 1200x1200-hq",
       [](const Context&, const PrintSettingsRecord& r) { return OnOff(r.twoLayerWhite); }},
      {{"two-layer-interval", "0..60", "the seconds between the two white layers (2 Layer White: Interval)"},
       [](const std::string& v, Context& c, std::string& why) {
         return Integer(v, 0, 60, c.part.twoLayerInterval, why);
       },
       [](const Facts& f) { return f.WhiteModes() && f.Full() && f.twoLayer; },
       "--two-layer-white on",
       [](const Context&, const PrintSettingsRecord& r) { return Number(r.twoLayerInterval); }},
      {{"white-color-pause", "on|off", "a pause between white and colour (White/Color Pause)"},
       [](const std::string& v, Context& c, std::string& why) { return Switch(v, c.part.whiteColorPause, why); },
       [](const Facts& f) { return f.ink == kColourWhite && f.Full(); },
       "--ink color+white at 1200x1200 or 1200x1200-hq",
       [](const Context&, const PrintSettingsRecord& r) { return OnOff(r.whiteColorPause); }},
      {{"white-color-interval", "0..60", "the seconds of that pause (White/Color Pause: Interval)"},
       [](const std::string& v, Context& c, std::string& why) {
         return Integer(v, 0, 60, c.part.whiteColorInterval, why);
       },
       [](const Facts& f) { return f.ink == kColourWhite && f.Full() && f.pause; },
       "--white-color-pause on",
       [](const Context&, const PrintSettingsRecord& r) { return Number(r.whiteColorInterval); }},
      {{"black-background", "on|off", "black of the image prints as the shirt (Use background black color)"},
       [](const std::string& v, Context& c, std::string& why) { return Switch(v, c.part.blackBackground, why); },
       [](const Facts& f) { return f.ink == kColourWhite; },
       "--ink color+white",
       [](const Context&, const PrintSettingsRecord& r) { return OnOff(r.blackBackground); }},
      {{"color-multi-pass", "on|off", "colour in more passes (Color Multiple Pass Printing)"},
       [](const std::string& v, Context& c, std::string& why) { return Switch(v, c.part.colorMultiPass, why); },
       [](const Facts& f) { return f.ColourUsed() && f.Full(); },
       "colour ink at 1200x1200 or 1200x1200-hq",
       [](const Context&, const PrintSettingsRecord& r) { return OnOff(r.colorMultiPass); }},
      // ---- The advanced-settings dialog.
      {{"transparent-color", "off|NAME|R,G,B",
        "a colour of the image that prints as the shirt (Transparent Color); NAME is one of the driver's "
        "colours, R,G,B a custom colour (Custom...)"},
       SetTransparent,
       [](const Facts& f) { return f.WhiteModes(); },
       "white ink (--ink color+white or white-only)",
       [](const Context& c, const PrintSettingsRecord&) { return ShowTransparent(c); }},
      {{"tolerance", "0..50", "how near a colour must be to the transparent one (Tolerance)"},
       [](const std::string& v, Context& c, std::string& why) {
         std::int32_t n = 0;
         if (!Integer(v, 0, 50, n, why)) return false;
         // Stored one higher than typed, so 0 to 50 becomes 1 to 51; the show function below takes
         // the one off again.
         c.part.toleranceCode = n + 1;
         return true;
       },
       [](const Facts& f) { return f.WhiteModes() && f.transparent; },
       "a --transparent-color",
       [](const Context& c, const PrintSettingsRecord&) { return Number(kq::driver::ToleranceOf(c.part) - 1); }},
      {{"min-whiteness", "0..6",
        "the least white under colour (Minimum Whiteness; 0 only where the machine allows it)"},
       [](const std::string& v, Context& c, std::string& why) {
         // The dialog's scale starts at 0 only when the model's SetupMode has bit 1 (value 2).
         const int low = (c.tables.setupMode & 2) ? 0 : 1;
         return Integer(v, low, 6, c.part.minWhiteness, why);
       },
       [](const Facts& f) { return f.ink == kColourWhite && !f.blackBackground; },
       "--ink color+white without --black-background on",
       [](const Context&, const PrintSettingsRecord& r) { return Number(r.minWhiteness); }},
      {{"choke-width", "0..10", "how far the white stays inside the colour's edge (Choke Width)"},
       [](const std::string& v, Context& c, std::string& why) { return Integer(v, 0, 10, c.part.chokeWidth, why); },
       [](const Facts& f) { return f.ink == kColourWhite; },
       "--ink color+white",
       [](const Context&, const PrintSettingsRecord& r) { return Number(r.chokeWidth); }},
      {{"bleed-reduction", "on|off", "less bleeding of the special inks (PLVM Bleeding Reduction)"},
       [](const std::string& v, Context& c, std::string& why) { return Switch(v, c.part.bleedReduction, why); },
       [](const Facts& f) { return f.ink == kColourWhite && f.special && !f.eco; },
       "--ink color+white with --polytint on and --white-mode normal",
       [](const Context&, const PrintSettingsRecord& r) { return OnOff(r.bleedReduction); }},
      {{"saturation", "0..40", "colour processing (Saturation)"},
       [](const std::string& v, Context& c, std::string& why) { return Integer(v, 0, 40, c.part.saturation, why); },
       nullptr,
       "",
       [](const Context&, const PrintSettingsRecord& r) { return Number(r.saturation); }},
      {{"brightness", "0..40", "colour processing (Brightness)"},
       [](const std::string& v, Context& c, std::string& why) { return Integer(v, 0, 40, c.part.brightness, why); },
       nullptr,
       "",
       [](const Context&, const PrintSettingsRecord& r) { return Number(r.brightness); }},
      {{"contrast", "0..40", "colour processing (Contrast)"},
       [](const std::string& v, Context& c, std::string& why) { return Integer(v, 0, 40, c.part.contrast, why); },
       nullptr,
       "",
       [](const Context&, const PrintSettingsRecord& r) { return Number(r.contrast); }},
      {{"cyan", "-5..5", "colour balance (Cyan)"},
       [](const std::string& v, Context& c, std::string& why) { return Integer(v, -5, 5, c.part.cyan, why); },
       [](const Facts& f) { return f.ColourUsed() && f.ink != kBlackOnly; },
       "--ink color+white or color-only",
       [](const Context&, const PrintSettingsRecord& r) { return Number(r.cyan); }},
      {{"magenta", "-5..5", "colour balance (Magenta)"},
       [](const std::string& v, Context& c, std::string& why) { return Integer(v, -5, 5, c.part.magenta, why); },
       [](const Facts& f) { return f.ColourUsed() && f.ink != kBlackOnly; },
       "--ink color+white or color-only",
       [](const Context&, const PrintSettingsRecord& r) { return Number(r.magenta); }},
      {{"yellow", "-5..5", "colour balance (Yellow)"},
       [](const std::string& v, Context& c, std::string& why) { return Integer(v, -5, 5, c.part.yellow, why); },
       [](const Facts& f) { return f.ColourUsed() && f.ink != kBlackOnly; },
       "--ink color+white or color-only",
       [](const Context&, const PrintSettingsRecord& r) { return Number(r.yellow); }},
      {{"black", "-5..5", "colour balance (Black)"},
       [](const std::string& v, Context& c, std::string& why) { return Integer(v, -5, 5, c.part.black, why); },
       [](const Facts& f) { return f.ColourUsed(); },
       "colour ink (any --ink but white-only)",
       [](const Context&, const PrintSettingsRecord& r) { return Number(r.black); }},
      {{"green", "-5..5", "colour balance of the special inks (Green)"},
       [](const std::string& v, Context& c, std::string& why) { return Integer(v, -5, 5, c.part.special1, why); },
       [](const Facts& f) { return f.SpecialOffered() && f.special; },
       "--polytint on with --ink color+white or color-only",
       [](const Context&, const PrintSettingsRecord& r) { return Number(r.special1); }},
      {{"orange", "-5..5", "colour balance of the special inks (Orange)"},
       [](const std::string& v, Context& c, std::string& why) { return Integer(v, -5, 5, c.part.special2, why); },
       [](const Facts& f) { return f.SpecialOffered() && f.special; },
       "--polytint on with --ink color+white or color-only",
       [](const Context&, const PrintSettingsRecord& r) { return Number(r.special2); }},
      {{"uni-directional", "on|off", "printing in one direction only (Uni-Directional Printing)"},
       [](const std::string& v, Context& c, std::string& why) { return Switch(v, c.part.uniDirectional, why); },
       [](const Facts& f) { return f.Full(); },
       "1200x1200 or 1200x1200-hq",
       [](const Context&, const PrintSettingsRecord& r) { return OnOff(r.uniDirectional); }},
      // ---- The job.
      {{"copies", "1..999", "how many times the printer prints the page"},
       [](const std::string& v, Context& c, std::string& why) {
         std::int32_t n = 0;
         if (!Integer(v, 1, 999, n, why)) return false;
         // The copies are kept in the job and not in the devmode part, so a caller that passes on
         // only the part loses them.
         c.job.copies = n;
         return true;
       },
       nullptr,
       "",
       [](const Context& c, const PrintSettingsRecord&) { return Number(c.job.copies); }},
      {{"make-trans-file", "", "make a trans file (a transparency mask) from the image instead of printing it"},
       [](const std::string&, Context& c, std::string&) {
         // --trans-file writes the same field with 2, so with both options the later would
         // silently win; ApplySettings therefore refuses the pair.
         c.part.outputMode = 1;
         return true;
       },
       nullptr,
       "",
       nullptr},
      {{"trans-file", "FILE", "print with the transparency of a trans file (.qdtr) made by --make-trans-file"},
       [](const std::string& v, Context& c, std::string& why) {
         // An empty value can arrive from "--trans-file=", which the command line reader accepts
         // as given.
         if (v.empty()) {
           why = "takes the trans file to print with";
           return false;
         }
         c.part.outputMode = 2;
         c.job.transFile = v;
         return true;
       },
       nullptr,
       "",
       [](const Context& c, const PrintSettingsRecord&) {
         return c.job.transFile.empty() ? std::string("none") : c.job.transFile;
       }},
  };
  return rules;
}

// The name has to match exactly, in lower case, unlike the names given as values, which are
// compared without regard to case.
const Rule* FindRule(std::string_view name) {
  for (const Rule& r : Rules())
    if (r.option.name == name) return &r;
  return nullptr;
}

// The name of a colour-list entry: its display text without the " (R,G,B)" the dialog adds.
std::string EntryName(const kq::optpanel::ColorListEntry& e) {
  // strnlen stops at the end of the array, so a text that fills it without a closing null is still
  // read within bounds.
  std::string text(e.text, ::strnlen(e.text, sizeof e.text));
  // The search runs from the end so that brackets within the name survive: "Red (dark) (200,0,0)"
  // becomes "Red (dark)". A text without " (" is kept whole.
  const std::size_t cut = text.rfind(" (");
  return cut == std::string::npos ? text : text.substr(0, cut);
}

// The platen the rendering plug-in uses when its table has no entry for the platen id.
kq::driver::PlatenEntry BuiltInPlaten(std::int32_t id) {
  // At 600 units to the inch, 9600 x 12600 is 16 x 21 inches, in line with the name. The id asked
  // for is kept, although the size does not depend on it.
  kq::driver::PlatenEntry e;
  e.id = id;
  std::snprintf(e.name, sizeof e.name, "16x21");
  e.width = 9600;
  e.length = 12600;
  e.offsetX = -600;
  e.offsetY = -591;
  return e;
}

}  // namespace

DriverTables ReadDriverTables() {
  DriverTables t;
  // A failed read leaves an empty table and does not stop the program: PlatenValues then says that
  // the table is missing, and ApplySettings falls back on BuiltInPlaten.
  if (kq::driver::ReadPlatenTable(t.platens) != 0) t.platens = {};
  WCHAR folder[hosthelpers::kPathUnits] = {};
  hosthelpers::GetSpoolDriverDirW(folder);
  const std::filesystem::path list = kq::host::MapPath(std::u16string(folder) + kq::optpanel::kColorListFile);
  if (kq::optpanel::ReadColorList(list, t.colours) != 0) t.colours.clear();
  // colourNames runs parallel to colours, one name for each entry. SetTransparent and
  // ShowTransparent use one index for both, so the two must be filled or changed together.
  for (const auto& e : t.colours) t.colourNames.push_back(EntryName(e));
  t.setupMode = hosthelpers::GetSetupMode(hosthelpers::kModelKqv6Pt);
  return t;
}

// Copies the options out of the rules, because Rule is known only inside this file. The copy is
// made once, on the first call, and keeps the order of the table.
const std::vector<SettingOption>& SettingOptions() {
  static const std::vector<SettingOption> options = [] {
    std::vector<SettingOption> o;
    for (const Rule& r : Rules()) o.push_back(r.option);
    return o;
  }();
  return options;
}

// Null means that there is no such setting. The pointer leads into the static rule table, so the
// caller may keep it but does not own it.
const SettingOption* FindSettingOption(std::string_view name) {
  const Rule* r = FindRule(name);
  return r ? &r->option : nullptr;
}

std::string PlatenValues(const DriverTables& tables) {
  std::string out;
  for (const auto& e : tables.platens.entries) out += (out.empty() ? "" : ", ") + std::string(e.name);
  return out.empty() ? "(the driver's platen table is missing)" : out;
}

std::string ColourValues(const DriverTables& tables) {
  std::string out;
  // The names are listed in lower case, as SetTransparent compares them without regard to case.
  for (const std::string& n : tables.colourNames) out += (out.empty() ? "" : ", ") + Lower(n);
  return out.empty() ? "(the driver's colour list is missing)" : out;
}

// part has to hold a full set of settings on entry, since only the chosen ones are replaced. The
// setters write as they go, so after a false return part and job may carry some of the choices and
// are not fit to print with.
bool ApplySettings(const SettingChoices& choices, const DriverTables& tables, OemPrivateDevmode& part, JobSettings& job,
                   std::string& error) {
  Context c{part, job, tables};
  std::set<std::string> given;
  // Choices are applied in the order given, so the last value of a repeated option counts, though
  // the earlier ones have to be valid too.
  for (const auto& [name, value] : choices) {
    const Rule* rule = FindRule(name);
    std::string why;
    if (!rule) {
      error = "--" + name + " is not an option";
      return false;
    }
    if (!rule->set(value, c, why)) {
      error = "--" + name;
      // An option without a values text was given none, so the message leaves the value out.
      if (!rule->option.values.empty()) error += " " + value;
      error += ": " + why;
      return false;
    }
    given.insert(name);
  }
  if (given.count("make-trans-file") && given.count("trans-file")) {
    error = "--make-trans-file and --trans-file cannot be used together";
    return false;
  }

  // What the page and the dialog would not let the user choose with the other choices.
  Facts f(part);
  // Only options that were given are tested; a setting already in the part that does not apply is
  // left there, and DescribeSettings marks it as not used. The set is sorted, so among several
  // conflicts the first by name is reported.
  for (const std::string& name : given) {
    const Rule* rule = FindRule(name);
    if (rule->offered && !rule->offered(f)) {
      error = "--" + name + " needs " + std::string(rule->needs);
      return false;
    }
  }
  // The resolution rule has no `offered` condition, because only this one of its values depends on
  // the ink. The test therefore looks at the stored value.
  if (given.count("resolution") && part.resolution == 4 && !f.WhiteModes()) {
    error = "--resolution 1200x1200-hq needs white ink (--ink color+white or white-only)";
    return false;
  }
  const int limit = f.HighlightLimit();
  // At 1200x900 the limit is 3, so "--highlight 5 --resolution 1200x900" is refused. A highlight
  // that was not given is lowered further down without an error.
  if (given.count("highlight") && part.highlight > limit) {
    // The remark about two layers fits whenever resolution 1 gets here: with two layers the limit
    // would be 13, the most the setter accepts.
    error = "--highlight " + std::to_string(part.highlight) + ": the highest highlight at " +
            std::string(kResolutionNames[part.resolution]) +
            (part.resolution == 1 ? " without --two-layer-white on" : "") + " is " + std::to_string(limit);
    return false;
  }

  // What the page does with the settings left as they were.
  if (!f.WhiteModes() && part.resolution == 4) part.resolution = 1;
  // The Facts are read anew because f still has the resolution from before the previous line.
  // After a change from 4 to 1 the limit is 9, or 13 with two layers, and no longer 5.
  if (part.highlight > Facts(part).HighlightLimit()) part.highlight = Facts(part).HighlightLimit();
  // 0 lies outside the scale of 1 to 5, so a part without a mask gets 3.
  if (part.mask == 0) part.mask = 3;

  // The page's save: what it remembers and what it computes.
  part.highlightRemembered = part.highlight;
  part.multiPassRemembered = part.colorMultiPass;
  part.reserved184 = 1;
  part.reserved2A4 = 1;
  // The record is made once the choices and corrections are all in the part, because the whiteness
  // and pass count stored below are computed from it. A setting changed after this point would
  // leave those two out of date.
  PrintSettingsRecord r = kq::driver::SettingsFromDevmode(part, nullptr);
  r.hostKind = 0;
  kq::driver::NormalizePrintSettings(&r);
  part.whiteness = kq::driver::ComputeWhiteness(r);
  // ComputePassCount takes a pointer to a record that is not const, so it works on a copy and r
  // stays as normalized.
  PrintSettingsRecord copy = r;
  part.passCount = kq::driver::ComputePassCount(&copy);

  const std::int32_t id = part.platen + 200;
  // The built-in platen is set first and replaced when the table has the id, so job.platen is
  // filled whether or not the table could be read.
  job.platen = BuiltInPlaten(id);
  for (const auto& e : tables.platens.entries) {
    if (e.id != id) continue;
    job.platen = e;
    break;
  }
  return true;
}

namespace {

// "Media type: <option>, print quality: <option>" of the universal driver's items as chosen.
std::string UniversalDriverSettings(const std::vector<kq::unidrv::SheetItem>& chosen) {
  // An empty list means that nothing was chosen, and the standard items take its place.
  const std::vector<kq::unidrv::SheetItem> items = chosen.empty() ? kq::unidrv::StandardSheetItems() : chosen;
  // Looks up the selected option of one item. A missing item, or a selection outside its list of
  // options, ends in "not offered", so the index is never out of range.
  auto option = [&items](std::string_view keyword) -> std::string {
    for (const kq::unidrv::SheetItem& item : items)
      if (item.keyword == keyword && item.sel >= 0 && static_cast<std::size_t>(item.sel) < item.optionKeywords.size())
        return item.optionKeywords[static_cast<std::size_t>(item.sel)];
    return "not offered";
  };
  return "Media type: " + option("MediaType") + ", print quality: " + option("Quality") + "\n";
}

}  // namespace

// Expects a job that has been through ApplySettings, as the platen line shows job.platen and not
// the part's own number. The part and the job are left unchanged.
std::string DescribeSettings(const OemPrivateDevmode& part, const JobSettings& job, const DriverTables& tables) {
  // Context holds references that are not const, so copies stand in for the const arguments.
  OemPrivateDevmode p = part;
  JobSettings j = job;
  Context c{p, j, tables};
  PrintSettingsRecord r = kq::driver::SettingsFromDevmode(part, nullptr);
  kq::driver::NormalizePrintSettings(&r);
  const Facts f(part);
  std::string out;
  for (const Rule& rule : Rules()) {
    if (!rule.show) continue;
    // The condition is tested before the value is fetched, so that a value still stored in the
    // part is not listed as if the job used it. With black-only ink, for example, the highlight
    // line says that it needs white ink.
    std::string value =
        rule.offered && !rule.offered(f) ? "not used: needs " + std::string(rule.needs) : rule.show(c, r);
    char line[512];
    std::snprintf(line, sizeof line, "  --%-22s %s\n", std::string(rule.option.name).c_str(), value.c_str());
    out += line;
  }
  // This option has no show function, as it has no value to print, so its line is added here when
  // the part carries its mode.
  if (part.outputMode == 1) out += "  --make-trans-file\n";
  out += UniversalDriverSettings(job.driverItems);
  // A copy again, because r is still needed unchanged for the print time and the whiteness below.
  PrintSettingsRecord copy = r;
  const int passes = kq::driver::ComputePassCount(&copy);
  const int time = kq::driver::ComputePrintTime(r, tables.setupMode);
  char readouts[160];
  // The time is divided by 100 for display, so a result of 150 prints as "Print time x 1.5".
  std::snprintf(readouts, sizeof readouts, "Print time x %g, whiteness %d %%, %d passes\n", time / 100.0,
                kq::driver::ComputeWhiteness(r), passes);
  return out + readouts;
}

}  // namespace kqprint
