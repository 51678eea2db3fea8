// The printer log file: its name, built when the operator leaves the folder page, and the
// folder rules of the log pages.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace caredesk {

// The folder with a trailing backslash (an empty folder becomes "\").
std::u16string WithTrailingBackslash(std::u16string_view folder);
// The last four characters of the first eight of the serial number (fewer when it is shorter).
std::u16string SerialTail(std::u16string_view serialNumber);
// The time (seconds since 1970) as UTC, "%y%m%d_%H%M"; empty when it cannot be formatted.
std::u16string LogTimeStamp(std::int64_t secondsSince1970);
// "<folder>\KQV6E_xxxx<serial tail>_<stamp>.log".
std::u16string LogFileName(std::u16string_view folder, std::u16string_view serialNumber, std::int64_t secondsSince1970);

// Range of the log page's progress bar, and the number of steps the demo transfer posts.
constexpr int kLogProgressSteps = 42001;

}  // namespace caredesk
