#include "hostinfo.h"

#include <ctime>

#include "platform/host.h"

namespace kq::raster {

std::uint32_t SetupMode() { return 0; }

std::string RecordCopyFilePath() { return "C:\\ProgramData\\Veltrin\\prndata.dat"; }

std::string AnsiToUtf8(std::string_view ansi) {
  // Single-byte page: bytes below 0x80 are ASCII, the others map to U+0080..U+00FF.
  std::string out;
  out.reserve(ansi.size() * 2);
  for (unsigned char c : ansi) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

std::uint32_t NowUnixSeconds() { return static_cast<std::uint32_t>(std::time(nullptr)); }

}  // namespace kq::raster
