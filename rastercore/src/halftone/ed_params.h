// Parameters of the parameter-file diffusion and the reader of its `.qdbh` files.
//
// A `.qdbh` file is text: lines 1-7 give the eight parameters of channel records 0-6
// ("%d,%d,%d,%d,%d,%d,%d,%d"), line 8 the four global parameters ("%d,%d,%d,%d"). A line that
// starts with '#' or ':' is a comment that uses up its slot (its values stay 0); missing lines and
// numbers that are not there stay 0; nothing after line 8 is read.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kq::raster::halftone {

// Positions of the eight parameters of one channel record, in file order.
enum EdParam : int {
  kT3 = 0,  // threshold offset of the largest dot (the only dot of one-bit rows)
  kT2 = 1,  // threshold offset of the middle dot
  kT1 = 2,  // threshold offset of the small dot
  kV3 = 3,  // value taken off for the largest dot
  kV2 = 4,  // value taken off for the middle dot
  kV1 = 5,  // value taken off for the small dot and the weaker second-chance dot
  kZ = 6,   // threshold offset that the error of an empty sample climbs to
  kN = 7,   // limit of the second-chance dots; taken off when an empty sample reaches kZ
};

inline constexpr int kEdRecords = 7;
inline constexpr int kEdParamCount = 8;

struct EdParams {
  std::array<std::array<int16_t, kEdParamCount>, kEdRecords> records{};
  int16_t mAdd = 0;    // added to the upper threshold branch
  int16_t mSplit = 0;  // first-lookup value that selects the branch
  uint8_t sHi = 0;     // shift of the upper branch
  uint8_t sLo = 0;     // shift of the lower branch
};

// Keys under which the halftone stage asks for parameters.
inline constexpr int kEdKeyBuiltIn = 0x300;
inline constexpr int kEdKeyColour = 0x4300;
inline constexpr int kEdKeyWhiteColour = 0x4400;
inline constexpr int kEdKeyHrColour = 0x4500;
inline constexpr int kEdKeyHrWhiteColour = 0x4600;

// Longest line that is read; the rest of a longer line is ignored.
inline constexpr std::size_t kEdMaxLine = 259;

// The parameters that a file's text gives. Never fails: malformed lines give zeros.
EdParams ParseEdParams(std::string_view text);

// The built-in defaults of key 0x300, the only key that has them.
EdParams BuiltInEdParams();

// The file name of a key that names a file in the driver folder, or nullptr.
const char* EdParamFileName(int key);

// The parameters for a key: the named driver-folder file for keys 0x4300-0x4600; otherwise the
// file at `path` (a Windows-form full path) when `fileEnabled`, else the key's built-in defaults.
// Empty when the file cannot be opened or the key has no defaults.
std::optional<EdParams> LoadEdParams(int key, bool fileEnabled, std::string_view path);

}  // namespace kq::raster::halftone
