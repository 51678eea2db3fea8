#include "ed_params.h"

#include <climits>
#include <fstream>
#include <iterator>

#include "colour/table_file.h"
#include "platform/host.h"

namespace kq::raster::halftone {
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads up to `count` comma-separated decimal numbers the way "%d,%d,..." does: each number may
// follow white space and carry a sign; the separator must follow the number at once. Reading stops
// at the first mismatch; positions not reached keep 0. Out-of-range numbers saturate at the int32
// limits.
template <std::size_t N>
void ScanNumbers(std::string_view line, std::array<int32_t, N>& out) {
  std::size_t i = 0;
  for (std::size_t n = 0; n < N; ++n) {
    while (i < line.size() && IsSpace(line[i])) ++i;
    bool negative = false;
    if (i < line.size() && (line[i] == '+' || line[i] == '-')) negative = line[i++] == '-';
    if (i >= line.size() || !IsDigit(line[i])) return;
    int64_t value = 0;
    for (; i < line.size() && IsDigit(line[i]); ++i) {
      value = value * 10 + (line[i] - '0');
      if (value > int64_t{INT_MAX} + 1) value = int64_t{INT_MAX} + 1;
    }
    if (negative) value = -value;
    if (value > INT_MAX) value = INT_MAX;
    out[n] = static_cast<int32_t>(value);
    if (n + 1 < N) {
      if (i >= line.size() || line[i] != ',') return;
      ++i;
    }
  }
}

bool IsComment(std::string_view line) { return !line.empty() && (line[0] == '#' || line[0] == ':'); }

std::filesystem::path DriverFolderFile(const char* name) {
  return host::MapPath(std::string_view(DriverFolder() + name));
}

std::optional<EdParams> ReadFile(const std::filesystem::path& file) {
  std::error_code ec;
  if (std::filesystem::is_directory(file, ec)) return std::nullopt;  // opens here, not on Windows
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  // Only the first eight lines matter, and of each only its first characters: reading stops
  // there, so that a huge or endless file costs nothing.
  std::string text;
  std::size_t lines = 0;
  std::size_t column = 0;
  for (std::istreambuf_iterator<char> it(in), end; it != end && lines < kEdRecords + 1; ++it) {
    const char c = *it;
    if (c == '\n') {
      text += c;
      ++lines;
      column = 0;
    } else if (column++ < kEdMaxLine) {
      text += c;
    }
  }
  return ParseEdParams(text);
}

}  // namespace

EdParams ParseEdParams(std::string_view text) {
  EdParams params;
  std::size_t pos = 0;
  for (int n = 0; n < kEdRecords + 1 && pos < text.size(); ++n) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    if (line.size() > kEdMaxLine) line = line.substr(0, kEdMaxLine);
    if (IsComment(line)) continue;
    if (n < kEdRecords) {
      std::array<int32_t, kEdParamCount> values{};
      ScanNumbers(line, values);
      for (int p = 0; p < kEdParamCount; ++p) params.records[n][p] = static_cast<int16_t>(values[p]);
    } else {
      std::array<int32_t, 4> values{};
      ScanNumbers(line, values);
      params.mAdd = static_cast<int16_t>(values[0]);
      params.mSplit = static_cast<int16_t>(values[1]);
      params.sHi = static_cast<uint8_t>(values[2]);
      params.sLo = static_cast<uint8_t>(values[3]);
    }
  }
  return params;
}

EdParams BuiltInEdParams() {
  EdParams params;
  for (auto& record : params.records) record = {0, 0, 0, 1023, 1023, 1023, 0, 388};
  params.mAdd = 128;
  params.mSplit = 80;
  params.sHi = 3;
  params.sLo = 5;
  return params;
}

const char* EdParamFileName(int key) {
  switch (key) {
    case kEdKeyColour: return "KQV6PT_CO.qdbh";
    case kEdKeyWhiteColour: return "KQV6PT_WCMYK.qdbh";
    case kEdKeyHrColour: return "KQV6PT_HR_CO.qdbh";
    case kEdKeyHrWhiteColour: return "KQV6PT_HR_WCMYK.qdbh";
    default: return nullptr;
  }
}

std::optional<EdParams> LoadEdParams(int key, bool fileEnabled, std::string_view path) {
  if (const char* name = EdParamFileName(key)) return ReadFile(DriverFolderFile(name));
  if (fileEnabled) {
    if (path.empty()) return std::nullopt;
    return ReadFile(host::MapPath(path));
  }
  if (key == kEdKeyBuiltIn) return BuiltInEdParams();
  return std::nullopt;
}

}  // namespace kq::raster::halftone
