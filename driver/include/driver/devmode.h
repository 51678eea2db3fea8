// The driver's private DEVMODE part: every setting of a job, stored inside print jobs and saved
// printer settings. Its layout is a stored format, so every field keeps its offset and width
// (pinned below); both plug-ins answer the driver host's DevMode requests with one handler.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/unidrv.h"
#include "platform/win.h"

namespace kq::driver {

constexpr std::uint32_t kDevmodeSize = 2544;
constexpr std::uint32_t kDevmodeSignature = 0x4D534654;
constexpr std::uint32_t kDevmodeVersion = 1;
constexpr std::uint32_t kOverrideBlockSize = 1764;

// Port name of the file-output queue the installer creates.
inline constexpr char16_t kFileOutputPortName[] = u"KQV6PLVMFPort";

struct OemPrivateDevmode {
  OEM_DMEXTRAHEADER dmExtraHdr;
  std::uint8_t reserved1[258];
  std::uint8_t align10E[2];
  std::int32_t contrast;
  std::int32_t inkVolumeCut;
  std::int32_t resetInkVolumeCut;
  std::int32_t uniDirectional;
  std::int32_t saturation;
  std::int32_t brightness;
  std::int32_t blackBackground;
  std::int32_t transparentIndex;
  std::int32_t transparentColor;
  std::int32_t customColor;
  std::int32_t customColorSet;
  std::int32_t customColorChosen;
  std::int32_t transparentOn;
  std::int32_t toleranceCode;
  std::int32_t chokeWidth;
  std::int32_t mask;
  std::int32_t highlight;
  std::int32_t passCount;
  std::int32_t whiteness;
  std::int32_t reserved15C;
  std::int32_t noWhiteInk;
  std::int32_t whiteInkOnly;
  std::int32_t reserved168;
  std::int32_t doublePrinting;
  std::int32_t whiteColorPause;
  std::int32_t whiteColorInterval;
  std::int32_t twoLayerWhite;
  std::int32_t twoLayerInterval;
  std::int32_t colorMultiPass;
  std::int32_t reserved184;
  std::int32_t outputMode;
  char transFilePath[260];
  std::int32_t cyan;
  std::int32_t magenta;
  std::int32_t yellow;
  std::int32_t black;
  std::int32_t minWhiteness;
  std::int32_t reserved2A4;
  std::int32_t ecoMode;
  std::int32_t blackInkOnly;
  std::int32_t multiPassRemembered;
  std::int32_t highlightRemembered;
  std::uint64_t uiDriverIntf;  // working fields of an open property sheet only
  std::uint64_t uiItems;
  std::int32_t reserved2C8;
  std::int32_t resolution;
  std::int32_t platen;
  std::int32_t pageIndex;
  std::uint32_t pageFlags;
  std::uint32_t sheetFlags;
  std::int32_t filePort;
  std::int32_t uiLanguage;
  // Developer override area: a size word, then 440 words (validity words at 0x2EC and 0x2F0,
  // film printing in the last word at 0x9C8).
  std::uint32_t debugOverride[441];
  std::int32_t heightSet;
  std::int32_t heightIndex;
  std::int32_t specialInks;
  std::int32_t special1;
  std::int32_t special2;
  std::int32_t bleedReduction;
  std::int32_t colorMode;
  std::uint8_t inkVersion;
  std::uint8_t align9E9[7];

  // The override word at a byte offset of the whole part (0x2E8..0x9C8).
  std::uint32_t OverrideWord(std::size_t partOffset) const { return debugOverride[(partOffset - 0x2E8) / 4]; }
};

static_assert(sizeof(OemPrivateDevmode) == kDevmodeSize);
static_assert(offsetof(OemPrivateDevmode, reserved1) == 0x00C);
static_assert(offsetof(OemPrivateDevmode, contrast) == 0x110);
static_assert(offsetof(OemPrivateDevmode, inkVolumeCut) == 0x114);
static_assert(offsetof(OemPrivateDevmode, resetInkVolumeCut) == 0x118);
static_assert(offsetof(OemPrivateDevmode, uniDirectional) == 0x11C);
static_assert(offsetof(OemPrivateDevmode, saturation) == 0x120);
static_assert(offsetof(OemPrivateDevmode, brightness) == 0x124);
static_assert(offsetof(OemPrivateDevmode, blackBackground) == 0x128);
static_assert(offsetof(OemPrivateDevmode, transparentIndex) == 0x12C);
static_assert(offsetof(OemPrivateDevmode, transparentColor) == 0x130);
static_assert(offsetof(OemPrivateDevmode, customColor) == 0x134);
static_assert(offsetof(OemPrivateDevmode, customColorSet) == 0x138);
static_assert(offsetof(OemPrivateDevmode, customColorChosen) == 0x13C);
static_assert(offsetof(OemPrivateDevmode, transparentOn) == 0x140);
static_assert(offsetof(OemPrivateDevmode, toleranceCode) == 0x144);
static_assert(offsetof(OemPrivateDevmode, chokeWidth) == 0x148);
static_assert(offsetof(OemPrivateDevmode, mask) == 0x14C);
static_assert(offsetof(OemPrivateDevmode, highlight) == 0x150);
static_assert(offsetof(OemPrivateDevmode, passCount) == 0x154);
static_assert(offsetof(OemPrivateDevmode, whiteness) == 0x158);
static_assert(offsetof(OemPrivateDevmode, reserved15C) == 0x15C);
static_assert(offsetof(OemPrivateDevmode, noWhiteInk) == 0x160);
static_assert(offsetof(OemPrivateDevmode, whiteInkOnly) == 0x164);
static_assert(offsetof(OemPrivateDevmode, reserved168) == 0x168);
static_assert(offsetof(OemPrivateDevmode, doublePrinting) == 0x16C);
static_assert(offsetof(OemPrivateDevmode, whiteColorPause) == 0x170);
static_assert(offsetof(OemPrivateDevmode, whiteColorInterval) == 0x174);
static_assert(offsetof(OemPrivateDevmode, twoLayerWhite) == 0x178);
static_assert(offsetof(OemPrivateDevmode, twoLayerInterval) == 0x17C);
static_assert(offsetof(OemPrivateDevmode, colorMultiPass) == 0x180);
static_assert(offsetof(OemPrivateDevmode, reserved184) == 0x184);
static_assert(offsetof(OemPrivateDevmode, outputMode) == 0x188);
static_assert(offsetof(OemPrivateDevmode, transFilePath) == 0x18C);
static_assert(offsetof(OemPrivateDevmode, cyan) == 0x290);
static_assert(offsetof(OemPrivateDevmode, magenta) == 0x294);
static_assert(offsetof(OemPrivateDevmode, yellow) == 0x298);
static_assert(offsetof(OemPrivateDevmode, black) == 0x29C);
static_assert(offsetof(OemPrivateDevmode, minWhiteness) == 0x2A0);
static_assert(offsetof(OemPrivateDevmode, reserved2A4) == 0x2A4);
static_assert(offsetof(OemPrivateDevmode, ecoMode) == 0x2A8);
static_assert(offsetof(OemPrivateDevmode, blackInkOnly) == 0x2AC);
static_assert(offsetof(OemPrivateDevmode, multiPassRemembered) == 0x2B0);
static_assert(offsetof(OemPrivateDevmode, highlightRemembered) == 0x2B4);
static_assert(offsetof(OemPrivateDevmode, uiDriverIntf) == 0x2B8);
static_assert(offsetof(OemPrivateDevmode, uiItems) == 0x2C0);
static_assert(offsetof(OemPrivateDevmode, reserved2C8) == 0x2C8);
static_assert(offsetof(OemPrivateDevmode, resolution) == 0x2CC);
static_assert(offsetof(OemPrivateDevmode, platen) == 0x2D0);
static_assert(offsetof(OemPrivateDevmode, pageIndex) == 0x2D4);
static_assert(offsetof(OemPrivateDevmode, pageFlags) == 0x2D8);
static_assert(offsetof(OemPrivateDevmode, sheetFlags) == 0x2DC);
static_assert(offsetof(OemPrivateDevmode, filePort) == 0x2E0);
static_assert(offsetof(OemPrivateDevmode, uiLanguage) == 0x2E4);
static_assert(offsetof(OemPrivateDevmode, debugOverride) == 0x2E8);
static_assert(offsetof(OemPrivateDevmode, heightSet) == 0x9CC);
static_assert(offsetof(OemPrivateDevmode, heightIndex) == 0x9D0);
static_assert(offsetof(OemPrivateDevmode, specialInks) == 0x9D4);
static_assert(offsetof(OemPrivateDevmode, special1) == 0x9D8);
static_assert(offsetof(OemPrivateDevmode, special2) == 0x9DC);
static_assert(offsetof(OemPrivateDevmode, bleedReduction) == 0x9E0);
static_assert(offsetof(OemPrivateDevmode, colorMode) == 0x9E4);
static_assert(offsetof(OemPrivateDevmode, inkVersion) == 0x9E8);

// Writes the header and every default; leaves filePort and the two alignment gaps untouched.
void SetDevmodeDefaults(OemPrivateDevmode* part);

// Whether the developer override block is valid: its size word is 1764 and the words at 0x2EC
// and 0x2F0 are both non-zero. Only a valid block reaches the job, and the Main Setting page
// reads film printing through the same check, so that what it shows is what prints.
bool OverrideBlockValid(const OemPrivateDevmode& part);

// Whether the part asks for film printing: a valid override block whose word at 0x9C8 is set.
bool OverrideFilmMode(const OemPrivateDevmode& part);

// Sets filePort to 1 when the queue prints to the file-output port (exact, case-sensitive
// comparison of the queue's port name), else 0, also when the queue cannot be read.
void CheckFilePort(OemPrivateDevmode* part, HANDLE printer);

// The DevMode handler of both plug-ins (size, defaults, convert, merge). A missing parameter
// block or an unknown request sets ERROR_INVALID_PARAMETER and gives E_FAIL; every other
// request gives S_OK.
HRESULT hrOEMDevMode(DWORD request, OEMDMPARAM* param);

// The ink selection as the plug-ins read it back: white-only wins over no-white, and no-white
// with black-only means black only. 0 colour only, 1 white only, 2 colour + white, 3 black only.
std::uint8_t InkCodeOf(const OemPrivateDevmode& part);

// The tolerance as the plug-ins read it back: a stored code 0 reads as 31 (tolerance 30), and so
// does any code outside 1..51 (a DEVMODE comes from applications and stored jobs).
std::int32_t ToleranceOf(const OemPrivateDevmode& part);

// The colour ink-volume cut as the plug-ins read it back: 0..9 (ink volume 10..1); anything
// outside reads as its default 0, before any arithmetic is done on it.
std::int32_t InkVolumeCutOf(const OemPrivateDevmode& part);

}  // namespace kq::driver
