// The flat settings record both plug-ins derive from the private DEVMODE part, the one set of
// rules that makes it consistent, and the numbers derived from it (pass count, whiteness,
// print-time factor).
#pragma once

#include <cstdint>

#include "driver/devmode.h"

namespace kq::driver {

struct PrintSettingsRecord {
  std::uint8_t reserved[264];
  char docName[128];
  std::uint8_t filmMode;     // 0, or 2 for film printing
  std::uint8_t platenCode;   // UI side only
  std::int32_t heightSet;    // UI side only
  std::uint8_t heightIndex;  // UI side only
  std::uint8_t inkCode;      // 0 colour only, 1 white only, 2 colour + white, 3 black only
  std::uint8_t specialInks;
  std::uint8_t inkVersion;
  std::uint8_t colorMode;   // 0 Vibrant, 1 Natural
  std::uint8_t resolution;  // 1..4 (5 only through the override block)
  std::int32_t ecoMode;
  std::uint8_t highlight;  // 1..13
  std::uint8_t mask;       // 1..5
  std::uint8_t inkVolume;  // 1..10
  std::uint8_t doublePrinting;
  std::int32_t twoLayerWhite;
  std::uint8_t twoLayerInterval;
  std::int32_t whiteColorPause;
  std::uint8_t whiteColorInterval;
  std::int32_t blackBackground;
  std::int32_t colorMultiPass;
  std::int32_t transparentOn;
  std::int32_t transparentColor;
  std::uint8_t tolerance;
  std::uint8_t minWhiteness;
  std::uint8_t chokeWidth;
  std::int32_t bleedReduction;
  std::uint8_t saturation, brightness, contrast;
  std::int32_t cyan, magenta, yellow, black;
  std::int32_t special1, special2;
  std::int32_t uniDirectional;
  std::uint8_t outputMode;
  char transFilePath[260];
  std::int32_t hostKind;     // 3 in the rendering plug-in, 0 on the UI side
  std::int32_t hostVersion;  // -1: read the versions from the installed modules
};

// Pass tables, indexed by the record's resolution r (0..5) and highlight h (0..13).
inline constexpr int kColourPassTable[6] = {2, 4, 3, 2, 4, 6};
inline constexpr int kWhitePassTable[6][14] = {
    {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2}, {4, 4, 4, 4, 4, 4, 5, 5, 6, 6, 8, 8, 8, 8},
    {3, 3, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8}, {2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8},
    {4, 4, 4, 4, 4, 4, 5, 5, 6, 6, 8, 8, 8, 8}, {6, 6, 6, 6, 6, 6, 7, 8, 9, 9, 10, 11, 12, 12},
};
inline constexpr int kWhitenessNormal[14] = {0, 200, 250, 300, 350, 400, 450, 500, 550, 600, 650, 700, 750, 800};
inline constexpr int kWhitenessFilm[14] = {0, 50, 75, 100, 125, 150, 175, 200, 225, 250, 275, 300, 325, 350};
inline constexpr int kMaskTable[6] = {20, 0, 10, 20, 30, 40};

// The rendering plug-in's record for a job's part: a zeroed record filled from the part's
// fields (the ink selection and tolerance as read back by InkCodeOf and ToleranceOf; a
// resolution or highlight outside its table reads as its default).
PrintSettingsRecord SettingsFromDevmode(const OemPrivateDevmode& part, const char* docName);

void NormalizePrintSettings(PrintSettingsRecord* record);

// Pass count; sets the record's highlight to 0 when 2 Layer White is on and film printing is
// off (callers that need their highlight afterwards pass a copy).
int ComputePassCount(PrintSettingsRecord* record);
int ComputeWhiteness(const PrintSettingsRecord& record);
// Print-time factor in hundredths (100 = the standard time); setupMode is the SetupMode value
// of the tools key.
int ComputePrintTime(const PrintSettingsRecord& record, std::uint32_t setupMode);

}  // namespace kq::driver
