// Job setup at open: the AutoSetting step with the table-file names, and the print-mode lookup
// that splits the page into output groups (layers) with their white channels.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "rastercore/rastercore.h"
#include "result.h"

namespace kq::raster {

// One output group of the page.
struct GroupRecord {
  std::int32_t colourGroup = 0;     // 1 when the group prints the colour planes
  std::int32_t whiteChannelA = -1;  // white channel index, -1 none
  std::int32_t whiteChannelB = -1;  // second white channel, -1 none or equal to A
  std::int32_t whitePairFlag = 0;   // 2 when the row gave the group two white channel entries
  std::int32_t groupTag = 0;
  std::int32_t groupLevel = 0;
};

// Fills a record from a print-mode row's entries (colour, tag, level, A, B).
GroupRecord MakeGroupRecord(std::int32_t colour, std::int32_t tag, std::int32_t level, std::int32_t a, std::int32_t b);

// 0 no white channel, 3 two different channels, 2 one channel printed twice, else 1.
std::int32_t WhiteKind(const GroupRecord& group);

constexpr int kMaxGroups = 4;

struct PrintMode {
  int groupCount = 0;
  std::array<GroupRecord, kMaxGroups> groups{};
  std::uint8_t tagTotal = 0;
};

// The built-in print-mode table: rows of 20 values in lookup order, ended by a row starting -1.
using PrintModeRow = std::array<std::int32_t, 20>;
extern const PrintModeRow kPrintModeTable[];
extern const int kPrintModeRowCount;  // without the end row

// Looks up the page's print mode and writes WhiteScale, WhiteStepScale, WhiteUnits and
// WhiteRowAmount into the block copy. NoPrintMode when no row matches.
Result<PrintMode> LookupPrintMode(QDImgProcessParam& param, const QDPlatenParam& platen);

// Table-file names chosen from the block copy.
std::string AutoSettingFileName(const QDImgProcessParam& param);
std::string CalibrationTableName(const QDImgProcessParam& param, const QDPlatenParam& platen);
std::string ColourLutName(const QDImgProcessParam& param, const QDPlatenParam& platen);

// The AutoSetting step: sets HalftoneType, the three table paths (below driverFolder, which ends
// in a separator), InkLimitResult and InkLevelResult in the copy. The paths stay set when the
// AutoSetting file then fails (-522 cannot open, -521 wrong header, version or size).
Status RunJobSetup(QDImgProcessParam& param, const QDPlatenParam& platen, const std::string& driverFolder);

// Copies text into a fixed path field, cut to fit and always zero-terminated.
void SetPathField(char (&field)[260], const std::string& text);

}  // namespace kq::raster
