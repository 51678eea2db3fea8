// The head-replacement settings' serial number and V-rating rules: the serial number that an
// operator types or scans for a replaced head, normalised and checked before anything is sent,
// and the V-rating list.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace caredesk::procedures {

// The code of a refused serial number; the sheet's error box shows string 225 for it.
constexpr int kSerialRefused = -223;

// The text in upper case and half width (the user's default locale) with white space trimmed
// at both ends. A text the mapping refuses (longer than 255 units) is only trimmed.
std::u16string NormaliseSerialNumber(std::u16string_view text);

// A serial number of the head: exactly 7 characters, "6", then "W" for a white head (HeadIndex
// 2 or 3) and "C" for any other, a letter, four digits.
bool IsSerialNumberValid(std::u16string_view serial, int head);

// The V-ratings that stand when none is read (demo mode): 6, 6, 9, 9, 12, 12 by HeadIndex.
constexpr std::array<std::int32_t, 6> kPresetVRatings = {6, 6, 9, 9, 12, 12};
// The serial number prefilled in demo mode.
std::u16string_view DemoSerialNumber(int head);

// The V-rating list holds "1" to "17"; "9" is selected at dialog initialisation.
constexpr int kVRatingCount = 17;
constexpr int kVRatingInitialPosition = 8;
// The list position of a V-rating, -1 (no selection) outside 1-17.
constexpr int VRatingPosition(int rating) { return rating >= 1 && rating <= kVRatingCount ? rating - 1 : -1; }

// A scanned text "serial<blank>rest": the serial part (before the first blank) and the part
// after it (empty with no blank; `hasBlank` tells which).
struct ScannedSerial {
  bool hasBlank = false;
  std::u16string serial;
  std::u16string rest;
};
ScannedSerial SplitScannedSerial(std::u16string_view text);

}  // namespace caredesk::procedures
