/*
 * Turns the private devmode into a settings record and derives pass count, whiteness and print
 * time from it. SettingsFromDevmode copies and bounds the values, and NormalizePrintSettings then
 * switches off options that the ink code, film mode or resolution rules out. The compute functions
 * do not normalise for themselves, so they work with whatever combination the record holds. Print
 * time is built on the pass count.
 */
#include "driver/print_settings.h"

#include <algorithm>
#include <cstring>

namespace kq::driver {
namespace {

bool IsFilm(const PrintSettingsRecord& r) { return r.filmMode != 0; }

// Table indexes come from stored settings: anything outside a table reads as the field's
// default instead of reading past it.
int ResolutionIndex(const PrintSettingsRecord& r) { return r.resolution <= 5 ? r.resolution : 1; }
int HighlightIndex(const PrintSettingsRecord& r) { return r.highlight <= 13 ? r.highlight : 5; }

// Keeps the low eight bits only, so -1 becomes 255 and is then caught by an upper limit check
// where there is one.
std::uint8_t Byte(std::int32_t v) { return static_cast<std::uint8_t>(v); }

}  // namespace

// The record is zeroed first, and filmMode is not filled in here, so it comes back as a non-film
// record.
PrintSettingsRecord SettingsFromDevmode(const OemPrivateDevmode& p, const char* docName) {
  PrintSettingsRecord r;
  std::memset(&r, 0, sizeof r);
  if (docName) {
    std::size_t n = ::strnlen(docName, sizeof r.docName);
    std::memcpy(r.docName, docName, n);
  }
  r.inkCode = InkCodeOf(p);
  r.specialInks = p.specialInks != 0;
  r.inkVersion = p.inkVersion;
  r.colorMode = Byte(p.colorMode);
  r.resolution = Byte(p.resolution);
  r.ecoMode = p.ecoMode;
  r.highlight = Byte(p.highlight);
  r.mask = Byte(p.mask);
  // Turns a cut of 0 to 9 into a volume of 10 down to 1.
  r.inkVolume = Byte(10 - InkVolumeCutOf(p));
  r.doublePrinting = Byte(p.doublePrinting);
  r.twoLayerWhite = p.twoLayerWhite;
  r.twoLayerInterval = Byte(p.twoLayerInterval);
  r.whiteColorPause = p.whiteColorPause;
  r.whiteColorInterval = Byte(p.whiteColorInterval);
  r.blackBackground = p.blackBackground;
  r.colorMultiPass = p.colorMultiPass;
  r.transparentOn = p.transparentOn;
  r.transparentColor = p.transparentColor;
  r.tolerance = Byte(ToleranceOf(p));
  r.minWhiteness = Byte(p.minWhiteness);
  r.chokeWidth = Byte(p.chokeWidth);
  r.bleedReduction = p.bleedReduction;
  r.saturation = Byte(p.saturation);
  r.brightness = Byte(p.brightness);
  r.contrast = Byte(p.contrast);
  r.cyan = p.cyan;
  r.magenta = p.magenta;
  r.yellow = p.yellow;
  r.black = p.black;
  r.special1 = p.special1;
  r.special2 = p.special2;
  r.uniDirectional = p.uniDirectional;
  r.outputMode = Byte(p.outputMode);
  std::memcpy(r.transFilePath, p.transFilePath, sizeof r.transFilePath);
  // The stored path may fill the whole array, so the last byte is forced to end it.
  r.transFilePath[sizeof r.transFilePath - 1] = 0;
  r.hostKind = 3;
  r.hostVersion = -1;
  if (r.resolution > 5) r.resolution = 1;
  if (r.highlight > 13) r.highlight = 5;
  return r;
}

// Edits the record in place. The ink code is read once and never changed, while later steps see
// what earlier ones cleared.
void NormalizePrintSettings(PrintSettingsRecord* r) {
  const bool film = IsFilm(*r);
  const int i = r->inkCode;
  if (i != 2) {
    r->chokeWidth = 0;
    r->ecoMode = 0;
    r->bleedReduction = 0;
  }
  if (r->specialInks == 0) {
    r->colorMode = 0;
    r->bleedReduction = 0;
  }
  if (r->ecoMode != 0) r->bleedReduction = 0;
  if (i == 1 || i == 3) r->specialInks = 0;
  if (!film && i == 1) r->colorMultiPass = 0;
  if (film) {
    if (r->resolution != 1 && r->resolution != 4 && r->resolution != 5) r->resolution = 1;
    if (i == 1) r->inkVolume = 10;
    r->whiteColorPause = 0;
    r->doublePrinting = 0;
    r->twoLayerWhite = 0;
    r->blackBackground = 0;
    r->bleedReduction = 0;
  }
  if (i == 0 || i == 3) {
    r->transparentOn = 0;
    r->transparentColor = 0xFFFFFF;
  } else if (!film) {
    r->inkVolume = 10;
    r->doublePrinting = 0;
  }
  // Film has already been forced to resolution 1, 4 or 5 above, so this block only affects
  // non-film records.
  if (r->resolution != 1 && r->resolution != 4 && r->resolution != 5) {
    r->twoLayerWhite = 0;
    r->whiteColorPause = 0;
    r->colorMultiPass = 0;
    r->uniDirectional = 0;
    r->doublePrinting = 0;
  }
}

// Can change the record: outside film mode, two-layer white sets highlight to 0 before the white
// table is read. Film uses fixed counts and no table.
int ComputePassCount(PrintSettingsRecord* r) {
  if (IsFilm(*r)) {
    if (r->colorMultiPass) return 16;
    if (r->resolution == 5) return 12;
    if (r->resolution == 4) return 8;
    return 4;
  }
  if (r->twoLayerWhite) r->highlight = 0;
  const int res = ResolutionIndex(*r);
  const int w = kWhitePassTable[res][HighlightIndex(*r)];
  const int c = kColourPassTable[res] * (r->colorMultiPass ? 2 : 1);
  switch (r->inkCode) {
    // With w = 6 and c = 4, pause and two layers give 4 + 12 = 16, either one alone gives 10, and
    // neither gives 6, as white and colour then share passes.
    case 2:
      if (r->whiteColorPause) return r->twoLayerWhite ? c + 2 * w : c + w;
      return r->twoLayerWhite ? c + w : std::max(w, c);
    case 1: return r->twoLayerWhite ? 2 * w : w;
    default: return c;
  }
}

int ComputeWhiteness(const PrintSettingsRecord& r) {
  // Ink codes 0 and 3 have no whiteness, whatever the highlight.
  if (r.inkCode == 0 || r.inkCode == 3) return 0;
  return IsFilm(r) ? kWhitenessFilm[HighlightIndex(r)] : kWhitenessNormal[HighlightIndex(r)];
}

int ComputePrintTime(const PrintSettingsRecord& record, std::uint32_t setupMode) {
  // ComputePassCount may zero highlight, so it gets a copy.
  PrintSettingsRecord copy = record;
  const int p = 25 * ComputePassCount(&copy);
  int e;
  if (IsFilm(record)) {
    e = (record.resolution == 1 && !record.colorMultiPass) ? 15 : 10;
  } else if (record.resolution == 4) {
    e = (setupMode & 4) ? 15 : 14;
  } else {
    e = 10;
  }
  // e is a factor in tenths. Multi-pass leaves the first 200 unscaled: p = 400 and e = 14 give 14
  // * 200 / 10 + 200 = 480. Film at resolution 1 with 4 passes has p = 100 and e = 15, giving 150.
  int q = record.colorMultiPass ? e * (p - 200) / 10 + 200 : e * p / 10;
  return record.uniDirectional ? 2 * q : q;
}

}  // namespace kq::driver
