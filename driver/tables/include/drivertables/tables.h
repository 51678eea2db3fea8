// The table generator: a complete, plausible set of the driver's table files in a driver
// folder. The values are ours; the formats and names are the driver's.
//
// This part covers the AutoSetting records and the names of every table file the job setup
// selects (calibration, colour LUT, improve and AutoSetting files).
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kq::drivertables {

// The values of one AutoSetting record.
struct AutoSettingValues {
  std::string name = "Quodrini AutoSetting File";
  std::int32_t version = 5;
  // Limits the ink stage accepts: a total ink limit of 0..400 % (the reductions -1..10 scale
  // the base limit by 11/10 .. 0) and a limit gamma of 1..1,000.
  std::int32_t baseLimit = 300;
  std::int32_t fixedLimit = 280;
  float fixedLevel = 1.0f;
  std::array<float, 10> levels = {1.0f, 1.0f, 1.1f, 1.2f, 1.3f, 1.4f, 1.5f, 1.6f, 1.8f, 2.0f};
};

// The 160-byte record: name text at 0 (zero-terminated, 32 bytes), int32 version at 32, int32
// base limit at 108, int32 fixed limit at 112, float32 fixed level at 116, ten float32 levels
// from 120; little-endian; the bytes in between are zero.
std::string AutoSettingRecord(const AutoSettingValues& values);

// The file names, as the job setup chooses them.
const std::vector<std::string>& AutoSettingFileNames();   // 4 names
const std::vector<std::string>& CalibrationTableNames();  // 34 names
const std::vector<std::string>& ColourLutNames();         // 37 names
inline constexpr const char* kImproveTableName = "KQV6PTN.qdia";

// Writes every AutoSetting file (all with the same values) into the driver folder.
void WriteAutoSettingFiles(const std::filesystem::path& driverFolder, const AutoSettingValues& values = {});

}  // namespace kq::drivertables
