/*
 * Fills, converts and interprets the driver's private devmode part. hrOEMDevMode either reports
 * the size or builds the output from defaults and, where given, an input part, then takes the file
 * port flag from the printer itself rather than from stored data. The small readers at the end
 * turn stored fields into codes and bounded values for the code that builds print settings.
 */
#include "driver/devmode.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/spooler.h"

namespace kq::driver {

void SetDevmodeDefaults(OemPrivateDevmode* part) {
  // filePort and the alignment gaps keep what they hold: save them around the reset.
  const std::int32_t filePort = part->filePort;
  std::uint8_t align10E[2];
  std::uint8_t align9E9[7];
  std::memcpy(align10E, part->align10E, sizeof align10E);
  std::memcpy(align9E9, part->align9E9, sizeof align9E9);

  // Clears the gaps and filePort too, which is why they are written back only after the defaults
  // are set.
  std::memset(part, 0, sizeof *part);
  part->dmExtraHdr = {kDevmodeSize, kDevmodeSignature, kDevmodeVersion};
  part->contrast = 5;
  part->saturation = 5;
  part->brightness = 5;
  // Stored one above the value in use: ToleranceOf turns 31 into 30.
  part->toleranceCode = 31;
  part->chokeWidth = 2;
  part->mask = 3;
  part->highlight = 5;
  part->passCount = 4;
  part->whiteness = 400;
  part->reserved15C = 1;
  part->doublePrinting = 1;
  part->whiteColorInterval = 20;
  part->twoLayerInterval = 20;
  part->reserved184 = 1;
  part->minWhiteness = 1;
  part->reserved2A4 = 1;
  part->highlightRemembered = 5;
  part->reserved2C8 = 1;
  part->resolution = 1;
  part->platen = 3;
  part->debugOverride[0] = kOverrideBlockSize;
  part->specialInks = 1;
  part->inkVersion = 1;

  part->filePort = filePort;
  std::memcpy(part->align10E, align10E, sizeof align10E);
  std::memcpy(part->align9E9, align9E9, sizeof align9E9);
}

// The flag is cleared first, so a failed query leaves 0. The first GetPrinterW call only asks for
// the size, which also covers the strings behind the structure; pPortName is valid only while the
// buffer lives.
void CheckFilePort(OemPrivateDevmode* part, HANDLE printer) {
  part->filePort = 0;
  DWORD needed = 0;
  GetPrinterW(printer, 2, nullptr, 0, &needed);
  if (needed < sizeof(PRINTER_INFO_2W)) return;
  std::vector<BYTE> buffer(needed);
  if (!GetPrinterW(printer, 2, buffer.data(), needed, &needed)) return;
  const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
  if (info->pPortName && std::u16string_view(info->pPortName) == kFileOutputPortName) part->filePort = 1;
}

namespace {

// Takes over an input part of this driver: defaults first, so that an older, shorter part
// keeps its own values for the bytes it has and takes the defaults for the rest.
void TakeOver(OemPrivateDevmode* out, const OemPrivateDevmode* in) {
  SetDevmodeDefaults(out);
  // A part with another signature is not copied at all, and the output stays at the defaults.
  if (in->dmExtraHdr.dwSignature != kDevmodeSignature) return;
  // Bounded by both sizes: a shorter input leaves the tail at its defaults, a longer one is cut to
  // this driver's size. The copy brings the input's header along, so size and version are set
  // again afterwards.
  const std::size_t count = std::min<std::size_t>(kDevmodeSize, in->dmExtraHdr.dwSize);
  std::memmove(out, in, count);
  out->dmExtraHdr.dwSize = kDevmodeSize;
  out->dmExtraHdr.dwVersion = kDevmodeVersion;
}

}  // namespace

// A null parameter block or an unknown request fails with ERROR_INVALID_PARAMETER, while a null
// output succeeds without doing anything. Convert and merge without an input keep the output's
// settings and refresh only filePort, plus the header for merge.
HRESULT hrOEMDevMode(DWORD request, OEMDMPARAM* param) {
  if (!param || request < OEMDM_SIZE || request > OEMDM_MERGE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return E_FAIL;
  }
  if (request == OEMDM_SIZE) {
    param->cbBufSize = kDevmodeSize;
    return S_OK;
  }
  auto* out = static_cast<OemPrivateDevmode*>(param->pOEMDMOut);
  const auto* in = static_cast<const OemPrivateDevmode*>(param->pOEMDMIn);
  if (!out) return S_OK;

  switch (request) {
    case OEMDM_DEFAULT:
      SetDevmodeDefaults(out);
      CheckFilePort(out, param->hPrinter);
      break;
    case OEMDM_CONVERT:
      if (in) TakeOver(out, in);
      CheckFilePort(out, param->hPrinter);
      break;
    case OEMDM_MERGE:
      if (in) TakeOver(out, in);
      CheckFilePort(out, param->hPrinter);
      out->dmExtraHdr = {kDevmodeSize, kDevmodeSignature, kDevmodeVersion};
      break;
  }
  return S_OK;
}

// whiteInkOnly wins over the other flags, and blackInkOnly counts only together with noWhiteInk.
// With no flag set the code is 2.
std::uint8_t InkCodeOf(const OemPrivateDevmode& part) {
  if (part.whiteInkOnly) return 1;
  if (part.noWhiteInk) return part.blackInkOnly ? 3 : 0;
  return 2;
}

// Maps codes 1 to 51 onto 0 to 50; 0 or 52 falls back to 31 and so yields 30.
std::int32_t ToleranceOf(const OemPrivateDevmode& part) {
  const std::int32_t code = part.toleranceCode >= 1 && part.toleranceCode <= 51 ? part.toleranceCode : 31;
  return code - 1;
}

std::int32_t InkVolumeCutOf(const OemPrivateDevmode& part) {
  return part.inkVolumeCut >= 0 && part.inkVolumeCut <= 9 ? part.inkVolumeCut : 0;
}

// The block counts only when its size word matches and both words tested here are nonzero;
// OverrideFilmMode relies on this before reading its own word.
bool OverrideBlockValid(const OemPrivateDevmode& part) {
  return part.debugOverride[0] == kOverrideBlockSize && part.OverrideWord(0x2EC) != 0 && part.OverrideWord(0x2F0) != 0;
}

bool OverrideFilmMode(const OemPrivateDevmode& part) {
  return OverrideBlockValid(part) && part.OverrideWord(0x9C8) != 0;
}

}  // namespace kq::driver
