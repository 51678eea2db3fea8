/*
 * Builds one fixed-layout binary record in memory and writes the same bytes to four files, and
 * also holds the name lists of the calibration and colour LUT files. The little-endian helpers
 * fill a zeroed string at absolute offsets, so the result doesn't depend on the byte order of the
 * machine. The name lists are shared with the colour table generator, which derives file contents
 * from the names.
 */
#include <algorithm>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "drivertables/tables.h"

namespace kq::drivertables {

namespace {

// Overwrites four existing bytes, lowest first: 300 is 0x12C and becomes 2C 01 00 00. The string
// must already reach at + 4, since the index isn't checked.
void PutLE32(std::string& s, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Copies the bit pattern, not the numeric value, so 1.0f is stored as 00 00 80 3F; a cast to an
// integer would store 1.
void PutFloat(std::string& s, std::size_t at, float f) {
  std::uint32_t bits;
  std::memcpy(&bits, &f, 4);
  PutLE32(s, at, bits);
}

}  // namespace

std::string AutoSettingRecord(const AutoSettingValues& v) {
  std::string r(160, '\0');
  // At most 32 bytes are copied, so a long name can't run into the version at byte 32. The default
  // name has 25 characters and the zero fill ends it.
  std::memcpy(r.data(), v.name.data(), std::min<std::size_t>(v.name.size(), 32));
  PutLE32(r, 32, static_cast<std::uint32_t>(v.version));
  PutLE32(r, 108, static_cast<std::uint32_t>(v.baseLimit));
  PutLE32(r, 112, static_cast<std::uint32_t>(v.fixedLimit));
  PutFloat(r, 116, v.fixedLevel);
  // The last level starts at 120 + 4 * 9 = 156 and ends exactly at the record's 160 bytes.
  for (std::size_t i = 0; i < 10; ++i) PutFloat(r, 120 + 4 * i, v.levels[i]);
  return r;
}

// The list is built on the first call and lives until the program ends, so callers may keep the
// reference.
const std::vector<std::string>& AutoSettingFileNames() {
  static const std::vector<std::string> names = {"KQV6PT.qda", "KQV6PT_HR.qda", "KQV6PT_HR_WCMYK.qda",
                                                 "KQV6PT_HR_W.qda"};
  return names;
}

// The prefix matters: WriteColourTables gives KQV6PTN_ names the white form and KQV6PTC_ names the
// form without it.
const std::vector<std::string>& CalibrationTableNames() {
  static const std::vector<std::string> names = {
      "KQV6PTC_PT.qdc",           "KQV6PTC_HR06_JNPT.qdc",   "KQV6PTC_HR06_PTPT.qdc",      "KQV6PTC_HR06_PT.qdc",
      "KQV6PTC_HR09_JNPT.qdc",    "KQV6PTC_HR09_PTPT.qdc",   "KQV6PTC_HR09_PT.qdc",        "KQV6PTC_HR_JNPT.qdc",
      "KQV6PTC_HR_PTPT.qdc",      "KQV6PTC_HR_PT.qdc",       "KQV6PTN_WCMYK.qdc",          "KQV6PTN_HR06_WJNCMYK.qdc",
      "KQV6PTN_HR06_WPTCMYK.qdc", "KQV6PTN_HR06_WCMYK.qdc",  "KQV6PTN_HR09_WJNCMYK.qdc",   "KQV6PTN_HR09_WPTCMYK.qdc",
      "KQV6PTN_HR09_WCMYK.qdc",   "KQV6PTN_HR_WJNCMYK.qdc",  "KQV6PTN_HR_WPTCMYK_DTF.qdc", "KQV6PTN_HR_WPTCMYK.qdc",
      "KQV6PTN_HR_WCMYK_DTF.qdc", "KQV6PTN_HR_WCMYK.qdc",    "KQV6PTN_WCMY_OFF.qdc",       "KQV6PTN_HR_WCMY_OFF.qdc",
      "KQV6PTN_WCMY.qdc",         "KQV6PTN_HR06_WJNCMY.qdc", "KQV6PTN_HR06_WPTCMY.qdc",    "KQV6PTN_HR06_WCMY.qdc",
      "KQV6PTN_HR09_WJNCMY.qdc",  "KQV6PTN_HR09_WPTCMY.qdc", "KQV6PTN_HR09_WCMY.qdc",      "KQV6PTN_HR_WJNCMY.qdc",
      "KQV6PTN_HR_WPTCMY.qdc",    "KQV6PTN_HR_WCMY.qdc",
  };
  return names;
}

// LutChannelsOfName reads the channel count from these names, and LutFileNameFor returns the first
// match, so order matters too.
const std::vector<std::string>& ColourLutNames() {
  static const std::vector<std::string> names = {
      "KQV6PTN_CO.qdl",
      "KQV6PTN_HR_JNCO.qdl",
      "KQV6PTN_HR_PTCO.qdl",
      "KQV6PTN_HR_PTCO_NATURAL.qdl",
      "KQV6PTN_HR_CO.qdl",
      "KQV6PTN_WCMYK.qdl",
      "KQV6PTN_HR_WJNCMYK.qdl",
      "KQV6PTN_HR_WPTCMYK_DTF_W1.qdl",
      "KQV6PTN_HR_WPTCMYK_DTF_W0.qdl",
      "KQV6PTN_HR_WPTCMYK_NONBLEED_W1.qdl",
      "KQV6PTN_HR_WPTCMYK_NONBLEED_W0.qdl",
      "KQV6PTN_HR_WPTCMYK_W1.qdl",
      "KQV6PTN_HR_WPTCMYK_W0.qdl",
      "KQV6PTN_HR_WPTCMYK_NATURAL_DTF_W1.qdl",
      "KQV6PTN_HR_WPTCMYK_NATURAL_DTF_W0.qdl",
      "KQV6PTN_HR_WPTCMYK_NATURAL_NONBLEED_W1.qdl",
      "KQV6PTN_HR_WPTCMYK_NATURAL_NONBLEED_W0.qdl",
      "KQV6PTN_HR_WPTCMYK_NATURAL_W1.qdl",
      "KQV6PTN_HR_WPTCMYK_NATURAL_W0.qdl",
      "KQV6PTN_HR_WCMYK_DTF_W1.qdl",
      "KQV6PTN_HR_WCMYK_DTF_W0.qdl",
      "KQV6PTN_HR_WCMYK_W1.qdl",
      "KQV6PTN_HR_WCMYK_W0.qdl",
      "KQV6PTN_WCMY_OFF.qdl",
      "KQV6PTN_HR_WCMY_OFF.qdl",
      "KQV6PTN_WCMY.qdl",
      "KQV6PTN_HR_WJNCMY.qdl",
      "KQV6PTN_HR_WPTCMY_NONBLEED_W1.qdl",
      "KQV6PTN_HR_WPTCMY_NONBLEED_W0.qdl",
      "KQV6PTN_HR_WPTCMY_W1.qdl",
      "KQV6PTN_HR_WPTCMY_W0.qdl",
      "KQV6PTN_HR_WPTCMY_NATURAL_NONBLEED_W1.qdl",
      "KQV6PTN_HR_WPTCMY_NATURAL_NONBLEED_W0.qdl",
      "KQV6PTN_HR_WPTCMY_NATURAL_W1.qdl",
      "KQV6PTN_HR_WPTCMY_NATURAL_W0.qdl",
      "KQV6PTN_HR_WCMY_W1.qdl",
      "KQV6PTN_HR_WCMY_W0.qdl",
  };
  return names;
}

void WriteAutoSettingFiles(const std::filesystem::path& driverFolder, const AutoSettingValues& values) {
  std::filesystem::create_directories(driverFolder);
  const std::string record = AutoSettingRecord(values);
  for (const std::string& name : AutoSettingFileNames()) {
    std::ofstream out(driverFolder / name, std::ios::binary | std::ios::trunc);
    out.write(record.data(), static_cast<std::streamsize>(record.size()));
    out.close();
    // Closing flushes the buffer, so this one test catches a failed open, write or flush. Files
    // written before the failure stay in place.
    if (!out) throw std::runtime_error("cannot write " + (driverFolder / name).string());
  }
}

}  // namespace kq::drivertables
