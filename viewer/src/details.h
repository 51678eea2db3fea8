// Job details: every setting of a loaded print-data file as a localised item and value. The
// details list shows them all (the rows that fit the job's kind); the main dialog's information
// panel shows a subset through the same formatters.
//
// Texts come from the module's string table in the application's UI language. Runs on the UI
// thread; nothing here keeps state.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win.h"
#include "qdpfile.h"

namespace kq::viewer {

// The kind of job, from the start command's flags and the roll record.
struct JobKind {
  bool hasColour = false;  // any bit of the flags' high nibble
  bool hasWhite = false;   // any bit of the low nibble
  bool colourAndWhite = false;
  bool setPV = false;      // the orange/green special inks
  bool setPY = false;      // the fluorescent pink/yellow special inks
  bool blackOnly = false;  // flags 0x10 and the black-only setting
  bool onRoll = false;     // white kind 3
};
JobKind KindOf(const CQdpFile& file);

// One value of the job, as the details and the panel show it.
enum class Field {
  Blank,
  JobName,
  Date,
  PlatenSize,
  PlatenHeight,
  PrintingMethod,
  Mode,
  ModeColour,
  ModeWhite,
  Resolution,
  SelectInk,
  Polytint,
  InkVolume,
  WhiteInkVersion,
  Highlight,
  Mask,
  PrintTime,
  Whiteness,
  DoublePrinting,
  TwoLayerWhite,
  TwoLayerInterval,
  Pause,
  PauseInterval,
  BlackBackground,
  MultiPass,
  TransparentColour,
  Tolerance,
  MinimumWhiteness,
  ChokeWidth,
  BleedingReduction,
  Saturation,
  Brightness,
  Contrast,
  CyanBalance,
  MagentaBalance,
  YellowBalance,
  BlackBalance,
  GreenBalance,
  OrangeBalance,
  FluorYellowBalance,
  FluorPinkBalance,
  UniDirectional,
  ColourInk,
  WhiteInk,
  Print,
};

// The value text of a field.
std::u16string FormatField(Field field, const CQdpFile& file);
// The string id of a field's label (0 for the empty row); the multi-pass label depends on the job.
UINT FieldLabel(Field field, const CQdpFile& file);

struct DetailRow {
  Field field = Field::Blank;
  std::u16string label;  // empty for the empty rows
  std::u16string value;
};
// The rows of the details list, in order, for the job's kind.
std::vector<DetailRow> DetailRows(const CQdpFile& file);

// The white print-time multiplier in hundredths.
int WhiteMultiplier(const CQdpFile& file);

// Rows of the main dialog's information panel: the label and value controls, the field, and
// which jobs show the row.
enum class PanelShow { Always, WhiteJobs, ColourOnlyJobs, Never };
struct PanelRow {
  int labelId;
  int valueId;
  UINT labelString;  // the label's string id (the multi-pass row takes FieldLabel)
  Field field;
  PanelShow show;
};
const std::vector<PanelRow>& PanelRows();
// Whether a panel row is shown for the job (white jobs: white kind 2 or 3).
bool PanelRowShown(const PanelRow& row, const CQdpFile& file);

// The layer list's text of one entry: "%d  " with its number from 1 and the kind's inks
// ("CMYK", "W", "W+CMYK", then "PV" or "PY" for a special-ink set); the composite shows
// totalText alone.
std::u16string LayerItemText(int number, std::uint16_t kind, bool composite, const std::u16string& totalText);

// A string of the module's table in the UI language; empty when it is missing.
std::u16string LangString(UINT id);

}  // namespace kq::viewer
