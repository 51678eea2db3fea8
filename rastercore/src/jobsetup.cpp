/*
 * Turns a page's parameter blocks into what the later stages read: table paths, ink limits, white
 * scaling and the list of output groups. Page::Open works on its own copy of the block and, when
 * AutoSetting is enabled, runs RunJobSetup on it before LookupPrintMode. That step must come
 * before the halftone row size is computed, because the size depends on the HalftoneType it sets.
 * The name functions only test fields and touch no file. A failed lookup leaves the block
 * unchanged.
 */
#include "jobsetup.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "bytes.h"
#include "codes.h"
#include "platform/host.h"

namespace kq::raster {

// A negative a means no white, whatever b holds. Equal entries keep the pair flag but clear B: (6,
// 6) gives A 6, B -1, flag 2, which WhiteKind can still tell from (6, -1) with flag 0.
GroupRecord MakeGroupRecord(std::int32_t colour, std::int32_t tag, std::int32_t level, std::int32_t a, std::int32_t b) {
  GroupRecord g;
  g.colourGroup = colour;
  g.groupTag = tag;
  g.groupLevel = level;
  if (a < 0) {
    g.whiteChannelA = g.whiteChannelB = -1;
    g.whitePairFlag = 0;
  } else if (b < 0) {
    g.whiteChannelA = a;
    g.whiteChannelB = -1;
    g.whitePairFlag = 0;
  } else {
    g.whiteChannelA = a;
    g.whiteChannelB = (b != a) ? b : -1;
    g.whitePairFlag = 2;
  }
  return g;
}

std::int32_t WhiteKind(const GroupRecord& group) {
  if (group.whiteChannelA == -1) return 0;
  // Tested before the flag, because two different channels carry flag 2 as well.
  if (group.whiteChannelB != -1) return 3;
  if (group.whitePairFlag != 0) return 2;
  return 1;
}

namespace {

// The white amount steps; out-of-list indexes have no step.
bool WhiteStep(const QDImgProcessParam& p, std::int32_t* step) {
  static constexpr std::int32_t kFast[] = {50, 100, 150};
  static constexpr std::int32_t kNormal[] = {100, 150, 200, 250, 300, 350, 400};
  const std::int32_t i = p.WhiteStepIndex;
  // The same index means different steps in the two lists: index 2 is 150 in fast mode and 200
  // otherwise.
  if (p.FastMode != 0) {
    if (i < 0 || i >= 3) return false;
    *step = kFast[i];
  } else {
    if (i < 0 || i >= 7) return false;
    *step = kNormal[i];
  }
  return true;
}

}  // namespace

Result<PrintMode> LookupPrintMode(QDImgProcessParam& param, const QDPlatenParam& platen) {
  // Without white ink all three keys are 0, so TwoLayerWhiteOn or PauseOn left set cannot steer
  // the search to a white row.
  const std::int32_t whiteKey = param.WhiteInkUsed != 0 ? platen.WhitePasses : 0;
  const std::int32_t twoLayerKey = (param.TwoLayerWhiteOn != 0 && param.WhiteInkUsed != 0 && whiteKey != 0) ? 1 : 0;
  const std::int32_t pauseKey = (whiteKey != 0 && (param.PauseOn != 0 || platen.InkSet == 1)) ? 1 : 0;
  std::int32_t step = 0;
  // An index outside the step list cannot be printed: it is refused like a missing mode.
  if (!WhiteStep(param, &step)) return ExportCode::NoPrintMode;

  const PrintModeRow* found = nullptr;
  for (int r = 0; kPrintModeTable[r][0] != -1; ++r) {
    const PrintModeRow& row = kPrintModeTable[r];
    // The amount matches as an upper bound, the other keys exactly. For a WhiteAmount of 180 a row
    // of 150 is passed over and one of 200 fits; if several fit, the first wins, so table order
    // matters.
    if (row[0] == whiteKey && row[1] == param.ResolutionYCode && row[2] == twoLayerKey && row[3] == pauseKey &&
        row[4] >= param.WhiteAmount && row[5] == param.WhiteDitherMode) {
      found = &row;
      break;
    }
  }
  if (!found) return ExportCode::NoPrintMode;
  const PrintModeRow& row = *found;

  const std::int64_t amount = row[4];
  // Both scales are fractions of the row's amount, with 65280 as the whole. With step 150,
  // WhiteAmount 200 and row amount 300 they are 32640 and 43520. Capping the step at WhiteAmount
  // keeps WhiteStepScale from exceeding WhiteScale, and the 64-bit product avoids overflow.
  param.WhiteStepScale = static_cast<std::int32_t>(std::min<std::int64_t>(step, param.WhiteAmount) * 65280 / amount);
  param.WhiteScale = static_cast<std::int32_t>(static_cast<std::int64_t>(param.WhiteAmount) * 65280 / amount);
  param.WhiteUnits = row[6];
  param.WhiteRowAmount = row[4];

  PrintMode mode;
  // At most three groups come from the row, which leaves the last of the kMaxGroups places for the
  // colour group added below.
  const int n = std::clamp(row[7], 0, 3);
  const std::int32_t tagSum = row[10] + row[14] + row[18];
  const bool whiteOnly = platen.InkSet == 1;
  for (int g = 0; g < n; ++g) {
    // Each group takes four entries from index 8 on: channel A, channel B, tag, level.
    const int c = 8 + 4 * g;
    mode.groups[static_cast<std::size_t>(g)] = MakeGroupRecord(0, row[c + 2], row[c + 3], row[c], row[c + 1]);
  }
  if (pauseKey == 1 && whiteOnly) {
    mode.groupCount = n;
    mode.tagTotal = static_cast<std::uint8_t>(tagSum);
  } else if (pauseKey == 1) {
    // With a pause, colour gets a group of its own after the white ones, and its tag of 1 is added
    // to the total.
    mode.groupCount = n + 1;
    mode.groups[static_cast<std::size_t>(n)] = MakeGroupRecord(1, 1, 0, -1, -1);
    mode.tagTotal = static_cast<std::uint8_t>(tagSum + 1);
  } else {
    mode.groupCount = n;
    // Without a pause, colour shares the last group, which may also carry white.
    if (!whiteOnly && n > 0) mode.groups[static_cast<std::size_t>(n - 1)].colourGroup = 1;
    mode.tagTotal = static_cast<std::uint8_t>(tagSum);
  }
  return mode;
}

std::string AutoSettingFileName(const QDImgProcessParam& p) {
  if (p.ResolutionXCode != 3) return "KQV6PT.qda";
  if (p.WhiteInkUsed == 0) return "KQV6PT_HR.qda";
  if (p.InkSetCode == 2) return "KQV6PT_HR_WCMYK.qda";
  return "KQV6PT_HR_W.qda";
}

namespace {

struct NameFlags {
  bool white, hr, pt, jn, off, k, film, nat, nb;
  std::string special;  // "JN", "PT" or empty
  std::string hx;       // HR06, HR09 or HR
  std::string version;  // _W0 or _W1
};

NameFlags FlagsOf(const QDImgProcessParam& p, const QDPlatenParam& pl) {
  NameFlags f;
  f.white = p.WhiteInkUsed != 0;
  f.hr = p.ResolutionXCode == 3;
  f.pt = pl.SpecialInkSet == 1;
  f.jn = pl.SpecialInkSet == 2;
  f.off = p.CmyOffTables != 0 || p.InkSetCode == 3;
  f.k = p.InkSetCode == 2;
  f.film = pl.FilmMode != 0;
  f.nat = p.NaturalColour != 0;
  f.nb = p.NonBleed != 0;
  f.special = f.jn ? "JN" : f.pt ? "PT" : "";
  f.hx = p.ResolutionYCode == 0 ? "HR06" : p.ResolutionYCode == 4 ? "HR09" : "HR";
  f.version = p.WhiteInkVersion == 0 ? "_W0" : "_W1";
  return f;
}

}  // namespace

std::string CalibrationTableName(const QDImgProcessParam& p, const QDPlatenParam& pl) {
  const NameFlags f = FlagsOf(p, pl);
  const bool y04 = p.ResolutionYCode == 0 || p.ResolutionYCode == 4;
  if (f.white && f.k) {
    if (!f.hr) return "KQV6PTN_WCMYK.qdc";
    // Decided before the film test, so FilmMode does not change the name for these two Y codes.
    if (y04) return "KQV6PTN_" + f.hx + "_W" + f.special + "CMYK.qdc";
    if (f.jn) return "KQV6PTN_HR_WJNCMYK.qdc";
    if (f.pt) return f.film ? "KQV6PTN_HR_WPTCMYK_DTF.qdc" : "KQV6PTN_HR_WPTCMYK.qdc";
    return f.film ? "KQV6PTN_HR_WCMYK_DTF.qdc" : "KQV6PTN_HR_WCMYK.qdc";
  }
  if (f.white && f.off) return f.hr ? "KQV6PTN_HR_WCMY_OFF.qdc" : "KQV6PTN_WCMY_OFF.qdc";
  // Special inks count only at the high resolution: Y code 0 with SpecialInkSet 1 gives
  // KQV6PTN_HR06_WPTCMY.qdc.
  if (f.white) return f.hr ? "KQV6PTN_" + f.hx + "_W" + f.special + "CMY.qdc" : "KQV6PTN_WCMY.qdc";
  return f.hr ? "KQV6PTC_" + f.hx + "_" + f.special + "PT.qdc" : "KQV6PTC_PT.qdc";
}

std::string ColourLutName(const QDImgProcessParam& p, const QDPlatenParam& pl) {
  const NameFlags f = FlagsOf(p, pl);
  const std::string nat = f.nat ? "_NATURAL" : "";
  const std::string nb = f.nb ? "_NONBLEED" : "";
  if (!f.white) {
    if (!f.hr) return "KQV6PTN_CO.qdl";
    if (f.jn) return "KQV6PTN_HR_JNCO.qdl";
    if (f.pt) return f.nat ? "KQV6PTN_HR_PTCO_NATURAL.qdl" : "KQV6PTN_HR_PTCO.qdl";
    return "KQV6PTN_HR_CO.qdl";
  }
  if (!f.k) {
    if (f.off) return f.hr ? "KQV6PTN_HR_WCMY_OFF.qdl" : "KQV6PTN_WCMY_OFF.qdl";
    if (!f.hr) return "KQV6PTN_WCMY.qdl";
    if (f.pt) return "KQV6PTN_HR_WPTCMY" + nat + nb + f.version + ".qdl";
    if (f.jn) return "KQV6PTN_HR_WJNCMY.qdl";
    return "KQV6PTN_HR_WCMY" + f.version + ".qdl";
  }
  if (!f.hr) return "KQV6PTN_WCMYK.qdl";
  if (f.jn) return "KQV6PTN_HR_WJNCMYK.qdl";
  if (!f.pt) return std::string("KQV6PTN_HR_WCMYK") + (f.film ? "_DTF" : "") + f.version + ".qdl";
  // With film the non-bleed part is left out of the name, even when NonBleed is set.
  if (f.film) return "KQV6PTN_HR_WPTCMYK" + nat + "_DTF" + f.version + ".qdl";
  return "KQV6PTN_HR_WPTCMYK" + nat + nb + f.version + ".qdl";
}

void SetPathField(char (&field)[260], const std::string& text) {
  const std::size_t n = std::min(text.size(), sizeof field - 1);
  std::memcpy(field, text.data(), n);
  // Clears the whole tail, so nothing of a longer earlier path remains.
  std::memset(field + n, 0, sizeof field - n);
}

namespace {

// The ten floats starting at offset 120 end exactly here.
constexpr std::size_t kAutoSettingSize = 160;

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

Status RunJobSetup(QDImgProcessParam& param, const QDPlatenParam& platen, const std::string& driverFolder) {
  param.HalftoneType = platen.FilmMode != 0 ? 5 : 6;
  param.Reserved1 = 0;
  SetPathField(param.ImproveTablePath, driverFolder + "KQV6PTN.qdia");
  SetPathField(param.ColourLutPath, driverFolder + ColourLutName(param, platen));
  SetPathField(param.CalibrationTablePath, driverFolder + CalibrationTableName(param, platen));

  const std::string path = driverFolder + AutoSettingFileName(param);
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(kq::host::MapPath(path).c_str(), "rb"));
  if (!file) return SetupCode::AutoSettingOpen;
  std::uint8_t record[kAutoSettingSize] = {};
  const std::size_t got = std::fread(record, 1, sizeof record, file.get());
  static constexpr char kName[] = "Quodrini AutoSetting File";
  // Searching only the bytes read keeps a short or empty file from passing. The zero must directly
  // follow the name, so a longer name with the same beginning fails too.
  const void* end = std::memchr(record, 0, got);
  const bool nameOk = end != nullptr && static_cast<const std::uint8_t*>(end) - record == sizeof kName - 1 &&
                      std::memcmp(record, kName, sizeof kName - 1) == 0;
  if (got != kAutoSettingSize || !nameOk || GetLE32(record + 32) != 5) return SetupCode::AutoSettingBad;

  const std::int32_t baseLimit = static_cast<std::int32_t>(GetLE32(record + 108));
  const std::int32_t fixedLimit = static_cast<std::int32_t>(GetLE32(record + 112));
  const float fixedLevel = GetLEFloat(record + 116);
  if (param.AutoSettingFixed == 1) {
    param.InkLimitResult = fixedLimit;
    param.InkLevelResult = fixedLevel;
  } else {
    // Each unit of InkReduction takes off a tenth: a base limit of 200 with reduction 3 gives 140.
    param.InkLimitResult =
        static_cast<std::int32_t>((10 - static_cast<std::int64_t>(param.InkReduction)) * baseLimit / 10);
    // Each reduction from 0 to 9 has its own float. The range check keeps the read inside the
    // record; outside it InkLevelResult keeps its earlier value.
    if (param.InkReduction >= 0 && param.InkReduction <= 9)
      param.InkLevelResult = GetLEFloat(record + 120 + std::ptrdiff_t{4} * param.InkReduction);
  }
  return Status::Ok();
}

}  // namespace kq::raster
