// What the page setup and the writer need of the host: the spool driver folder, the tools
// registry's SetupMode, the common application-data folder, the system ANSI code page and the
// wall clock.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kq::raster {

// The spool driver folder in its narrow form, ending in '/'.
std::string SpoolDriverFolder();
// The SetupMode value under the model's tools key (0 when absent).
std::uint32_t SetupMode();
// The record copy file of the checksum mode, in Windows form.
std::string RecordCopyFilePath();
// Text in the system ANSI code page converted to UTF-8.
std::string AnsiToUtf8(std::string_view ansi);
// Seconds since 1970-01-01T00:00:00Z.
std::uint32_t NowUnixSeconds();

}  // namespace kq::raster
