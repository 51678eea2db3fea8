/*
 * Turns a page's private DEVMODE part into rastercore's platen and image blocks.
 * BuildImgProcessParam runs the sequence: the part becomes a normalised settings record, two
 * builders fill the blocks from it, a valid override block is laid over them, and the platen table
 * supplies the geometry. Each later step overwrites fields of an earlier one, so the order decides
 * which value wins. The page carries in the document name and platen id; whatever else its blocks
 * held is replaced.
 */
#include "params.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "hosthelpers/hostenv.h"
#include "platform/host.h"
#include "rastercore/param_blocks.h"

namespace kq::rendershim {
namespace {

using kq::driver::OemPrivateDevmode;
using kq::driver::PrintSettingsRecord;

// Copies a zero-terminated ANSI text from the override block into a field, cut to the field.
void CopyOverrideText(const OemPrivateDevmode& part, std::size_t offset, std::size_t regionSize, char* field,
                      std::size_t fieldSize) {
  // The offset counts bytes from the start of the part. The search stops at regionSize, so a text
  // without a terminator doesn't run on into the next field.
  const auto* source = reinterpret_cast<const char*>(&part) + offset;
  std::size_t n = ::strnlen(source, regionSize);
  // One byte stays free for the terminator: a 300-character table path is cut to 259 in its
  // 260-byte field. The memset then supplies the zero and removes any earlier text.
  if (n >= fieldSize) n = fieldSize - 1;
  std::memset(field, 0, fieldSize);
  std::memcpy(field, source, n);
}

std::int32_t Word(const OemPrivateDevmode& part, std::size_t offset) {
  return static_cast<std::int32_t>(part.OverrideWord(offset));
}

// The developer overrides of a valid block.
void ApplyOverrides(const OemPrivateDevmode& part, QDImgProcessParam& image, QDPlatenParam& platen) {
  // Most words are taken as they stand, so a zero in the block replaces a nonzero value from the
  // builders. Only the ink limit and the mask are conditional.
  image.HalftoneType = Word(part, 0x2F8);
  image.CurveOption = Word(part, 0x2FC);
  image.Reserved1 = Word(part, 0x300);
  platen.HeadMoveMode = Word(part, 0x304);
  platen.CompressionMode = Word(part, 0x308);
  platen.CompressionThreshold = Word(part, 0x30C);
  // Zero means no override here: the 180 from BuildImageParam stays.
  if (Word(part, 0x310) != 0) image.InkLimitResult = Word(part, 0x310);
  // The four bytes are copied unchanged, without the numeric conversion an assignment could bring.
  const std::uint32_t level = part.OverrideWord(0x314);
  std::memcpy(&image.InkLevelResult, &level, sizeof level);
  CopyOverrideText(part, 0x318, 0x520 - 0x318, image.CalibrationTablePath, sizeof image.CalibrationTablePath);
  CopyOverrideText(part, 0x520, 0x624 - 0x520, image.ColourLutPath, sizeof image.ColourLutPath);
  CopyOverrideText(part, 0x624, 0x728 - 0x624, image.ImproveTablePath, sizeof image.ImproveTablePath);
  platen.ChecksumMode = Word(part, 0x728);
  platen.SecondaryFlag = Word(part, 0x72C);
  image.WhiteInkUsed = Word(part, 0x730);
  image.InkSetCode = Word(part, 0x738);
  image.Reserved0 = Word(part, 0x73C);
  image.ChokeX = Word(part, 0x740);
  image.ChokeY = Word(part, 0x744);
  image.CutWhereColour = Word(part, 0x748);
  // The mask comes from the part's own field, not from an override word; outside 0 to 5 the level
  // chosen by BuildImageParam remains.
  if (part.mask >= 0 && part.mask <= 5) image.MaskCurveLevel = kq::driver::kMaskTable[part.mask];
  image.WhiteAmount = Word(part, 0x768);
  image.WhiteDitherMode = Word(part, 0x770);
  image.TransparentColourOn = Word(part, 0x788);
  // Each colour has a whole word, of which the low byte counts: 0x1FF gives 0xFF.
  image.TransparentColourRGB[0] = static_cast<std::uint8_t>(part.OverrideWord(0x78C));
  image.TransparentColourRGB[1] = static_cast<std::uint8_t>(part.OverrideWord(0x790));
  image.TransparentColourRGB[2] = static_cast<std::uint8_t>(part.OverrideWord(0x794));
  image.ColourTolerance = Word(part, 0x798);
  image.PlainWhiteCurve = Word(part, 0x7A0);
  image.PlaneFileEnabled = Word(part, 0x7A4);
  image.PlaneFileRowBytes = Word(part, 0x7A8);
  image.PlaneFileRows = Word(part, 0x7AC);
  CopyOverrideText(part, 0x7B0, 0x8B4 - 0x7B0, image.PlaneFilePath, sizeof image.PlaneFilePath);
  platen.NoLayerFlags = Word(part, 0x8B4);
  image.EdParamFileEnabled = Word(part, 0x8B8);
  CopyOverrideText(part, 0x8BC, 0x9C0 - 0x8BC, image.EdParamFilePath, sizeof image.EdParamFilePath);
  image.ChannelMask = Word(part, 0x9C0);
  image.DotValueMask = Word(part, 0x9C4);
}

// Whether a file that the override block names lies inside the driver folder once `..` and links
// are resolved. The block travels with the document, so a file elsewhere on the machine is not
// opened for it; a file inside that does not exist (yet) stays the renderer's error to report.
bool InDriverFolder(const char* path) {
  WCHAR folder[hosthelpers::kPathUnits];
  hosthelpers::GetSpoolDriverDirW(folder);
  std::error_code error;
  // canonical needs an existing folder. If it can't be resolved, no named file is accepted.
  const std::filesystem::path base = std::filesystem::canonical(kq::host::MapPath(std::u16string_view(folder)), error);
  if (error) return false;
  // The weak form accepts a missing tail, which lets a file that doesn't exist yet pass the check.
  const std::filesystem::path target =
      std::filesystem::weakly_canonical(kq::host::MapPath(std::string_view(path)), error);
  if (error) return false;
  // Comparing whole path components keeps a sibling such as drv2 from matching drv, as a plain
  // text prefix would. The target must also have a non-empty component beyond the base, so the
  // folder itself is refused.
  const auto [inBase, inTarget] = std::mismatch(base.begin(), base.end(), target.begin(), target.end());
  return inBase == base.end() && inTarget != target.end() && !inTarget->empty();
}

// Every file the block names is read only from the driver folder. A plane file or
// diffusion-parameter file named elsewhere is dropped with its switch, and the page prints
// without it; a table named elsewhere is dropped too, and the page then fails as it does for a
// missing table of the driver's.
void KeepFilesInDriverFolder(QDImgProcessParam& image) {
  // An empty path counts as kept, so its switch stays as the block set it.
  const auto keep = [](char(&path)[260]) {
    if (path[0] == 0 || InDriverFolder(path)) return true;
    std::memset(path, 0, sizeof path);
    return false;
  };
  if (!keep(image.PlaneFilePath)) image.PlaneFileEnabled = 0;
  if (!keep(image.EdParamFilePath)) image.EdParamFileEnabled = 0;
  keep(image.CalibrationTablePath);
  keep(image.ColourLutPath);
  keep(image.ImproveTablePath);
}

// The platen of a job whose platen command names no entry of the table.
constexpr kq::raster::PlatenGeometry kDefaultPlaten{"16x21", 9600, 12600, -600, -591};

// What the job's record gives the fields that every caller of the library fills alike.
kq::raster::JobBlockBasics BasicsOf(const PrintSettingsRecord& r) {
  // documentName is a view into the record, so the record must outlive the basics. The length is
  // bounded because the name may fill its array without a terminator.
  kq::raster::JobBlockBasics basics;
  basics.inkSet = r.inkCode;
  basics.specialInks = r.specialInks != 0;
  basics.blackBackground = r.blackBackground;
  basics.documentName = std::string_view(r.docName, ::strnlen(r.docName, sizeof r.docName));
  basics.platen = kDefaultPlaten;
  return basics;
}

}  // namespace

QDPlatenParam BuildPlatenParam(const PrintSettingsRecord& r) {
  QDPlatenParam p = kq::raster::MakePlatenParam(BasicsOf(r));
  // Copies stays 0 here: the page start sets it from the job's copies.
  p.UniDirectional = r.uniDirectional;
  p.ColourMultiPass = r.colorMultiPass;
  p.DoublePrinting = r.doublePrinting;
  p.FilmMode = r.filmMode ? 2 : 0;
  return p;
}

QDImgProcessParam BuildImageParam(const PrintSettingsRecord& r, std::int32_t filePort) {
  // Indexed by resolution. Entries 1 to 4 hold the same pairs that HandleCommand sets for the
  // resolution commands, so change both together.
  static constexpr std::int32_t kResX[6] = {0, 3, 3, 3, 3, 3};
  static constexpr std::int32_t kResY[6] = {0, 3, 4, 0, 3, 3};
  const int res = r.resolution <= 5 ? r.resolution : 1;
  const int mask = r.mask <= 5 ? r.mask : 3;

  QDImgProcessParam p = kq::raster::MakeImageParam(BasicsOf(r));
  p.ResolutionXCode = kResX[res];
  p.ResolutionYCode = kResY[res];
  // Resolutions 1, 4 and 5 share the codes 3 and 3; this field tells them apart as 1, 0 and 2.
  p.QualityMode = res == 5 ? 2 : res == 4 ? 0 : 1;
  // Output mode 1 takes precedence over the port: it gives 0 even when filePort is 1.
  p.OutputLayout = r.outputMode == 1 ? 0 : filePort == 1 ? 1 : 2;
  p.AutoSettingEnabled = 1;
  p.WhiteInkVersion = r.inkVersion;
  p.InkSetCode = r.inkCode == 2 ? (r.blackBackground ? 1 : 2) : 3;
  p.ChokeX = r.chokeWidth;
  p.ChokeY = r.chokeWidth;
  p.CutWhereColour = 1;
  p.MaskCurveLevel = kq::driver::kMaskTable[mask];
  p.MaskLevel = r.mask;
  // ComputePassCount takes a non-const pointer, so it works on a copy and the caller's record
  // stays untouched.
  PrintSettingsRecord copy = r;
  p.MaskDerivedValue = kq::driver::ComputePassCount(&copy);
  p.Highlight = r.highlight;
  p.WhiteAmount = kq::driver::ComputeWhiteness(r);
  p.WhiteStepIndex = r.minWhiteness;
  const bool fullResolution = res == 1 || res == 4 || res == 5;
  // WhiteInkUsed comes from MakeImageParam, which must therefore run first. With white ink,
  // multi-pass colour and no pause, two-layer white gives 4 at resolution 1 but 2 at resolution 2.
  p.WhiteDitherMode =
      p.WhiteInkUsed && (!r.colorMultiPass || r.whiteColorPause || (r.twoLayerWhite && fullResolution)) ? 4 : 2;
  p.OptionFlagB = r.ecoMode;
  p.NonBleed = r.bleedReduction;
  p.FastMode = r.filmMode ? 1 : 0;
  p.TransparentColourOn = r.transparentOn;
  const auto colour = static_cast<std::uint32_t>(r.transparentColor);  // COLORREF 0x00BBGGRR
  // Red is the lowest byte: 0x00112233 is stored as 0x33, 0x22, 0x11.
  p.TransparentColourRGB[0] = static_cast<std::uint8_t>(colour);
  p.TransparentColourRGB[1] = static_cast<std::uint8_t>(colour >> 8);
  p.TransparentColourRGB[2] = static_cast<std::uint8_t>(colour >> 16);
  p.TransparentColourRGB[3] = 0;
  p.ColourTolerance = r.tolerance + 1;
  p.Saturation = r.saturation;
  p.Brightness = r.brightness;
  p.Contrast = r.contrast;
  p.PauseOn = r.whiteColorPause;
  p.PauseSeconds = r.whiteColorInterval;
  p.TwoLayerWhiteOn = r.twoLayerWhite;
  p.TwoLayerWhiteSeconds = r.twoLayerInterval;
  p.CyanAdjust = r.cyan;
  p.MagentaAdjust = r.magenta;
  p.YellowAdjust = r.yellow;
  p.BlackAdjust = r.black;
  p.Special1Adjust = r.special1;
  p.Special2Adjust = r.special2;
  p.NaturalColour = r.colorMode;
  // The scale is inverted: volume 10 means no reduction, volume 7 a reduction of 3.
  p.InkReduction = 10 - r.inkVolume;
  p.InkLimitResult = 180;
  p.Reserved2 = 1;
  p.MaskMode = r.outputMode;
  std::memcpy(p.MaskFilePath, r.transFilePath, ::strnlen(r.transFilePath, sizeof p.MaskFilePath - 1));
  p.SystemInfoBlock = BuildSystemInfo(r);
  return p;
}

QDSystemInfoBlock BuildSystemInfo(const PrintSettingsRecord& r) {
  QDSystemInfoBlock b;
  // Clearing first leaves the versions at 0 for host kinds other than 3.
  std::memset(&b, 0, sizeof b);
  b.HostKind = r.hostKind;
  if (r.hostKind == 3) {
    std::u16string exe(MAX_PATH, u'\0');
    DWORD n = GetModuleFileNameW(nullptr, exe.data(), MAX_PATH);
    // A return of 0 is a failure and MAX_PATH a cut path; both become an empty name and version 0.
    exe.resize(n < MAX_PATH ? n : 0);
    b.Versions[0] = exe.empty() ? 0 : hosthelpers::GetFileVersionU32(exe.c_str());
    b.Versions[1] = 0;
    WCHAR folder[hosthelpers::kPathUnits];
    hosthelpers::GetSpoolDriverDirW(folder);
    std::u16string ui = folder;
    // The name is appended directly, so the folder must already end in a separator.
    ui += u"uishim.dll";
    b.Versions[2] = hosthelpers::GetFileVersionU32(ui.c_str());
  }
  hosthelpers::OsVersionRecord os;
  hosthelpers::GetOsVersionInfo(os);
  std::memcpy(b.OsVersion, &os, sizeof b.OsVersion);
  hosthelpers::CpuBrandRecord cpu{};
  hosthelpers::GetCpuBrand(cpu);
  std::memcpy(b.Processor, cpu.text, sizeof b.Processor);
  hosthelpers::MemoryRecord memory;
  hosthelpers::GetMemoryInfo(memory);
  b.Memory[0] = memory.totalPhysMiB;
  b.Memory[1] = memory.availPhysMiB;
  b.Memory[2] = memory.availVirtualMiB;
  return b;
}

int BuildImgProcessParam(PageParams& page, const OemPrivateDevmode& part) {
  const bool valid = OverrideBlockValid(part);
  const bool film = OverrideFilmMode(part);

  char docName[129] = {};
  // The name is saved now because platenParams, where it is stored, is replaced below.
  std::memcpy(docName, page.platenParams.DocumentName, sizeof page.platenParams.DocumentName);
  PrintSettingsRecord record = kq::driver::SettingsFromDevmode(part, docName);
  kq::driver::NormalizePrintSettings(&record);
  PrintSettingsRecord copy = record;
  // Set after normalisation, which therefore can't alter it. The builders turn it into FilmMode 2
  // and FastMode 1.
  if (film) copy.filmMode = 2;

  page.platenParams = BuildPlatenParam(copy);
  page.imageParams = BuildImageParam(copy, part.filePort);
  if (valid) {
    ApplyOverrides(part, page.imageParams, page.platenParams);
    // Must follow ApplyOverrides, since it checks the paths just written.
    KeepFilesInDriverFolder(page.imageParams);
    // With 0, BeginImagePage doesn't fill empty table paths with its own defaults, so a dropped
    // table stays missing.
    page.imageParams.AutoSettingEnabled = 0;
  } else {
    page.imageParams.AutoSettingEnabled = 1;
  }
  page.platenParams.PlatenHeightSet = part.heightSet;
  page.platenParams.PlatenHeightValue = part.heightIndex;

  PlatenTable table;
  const int rc = ReadPlatenTable(table);
  // Both blocks are already filled on this return, but still with the default platen.
  if (rc < 0) return rc;
  for (const PlatenEntry& entry : table.entries) {
    // The first matching id wins. Without a match the 16x21 default stays and the result is still
    // 0.
    if (entry.id != page.platenId) continue;
    kq::raster::SetPlaten(page.platenParams, {std::string_view(entry.name, ::strnlen(entry.name, sizeof entry.name)),
                                              entry.width, entry.length, entry.offsetX, entry.offsetY});
    break;
  }
  return 0;
}

}  // namespace kq::rendershim
