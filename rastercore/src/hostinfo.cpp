#include "hostinfo.h"

#include <vector>

#include "hosthelpers/hostenv.h"
#include "platform/host.h"

namespace kq::raster {

namespace {
// The model bit whose tools key holds the SetupMode value the image processing reads.
constexpr std::uint32_t kToolsModelBit = 0x010;
}  // namespace

std::string SpoolDriverFolder() {
  char folder[hosthelpers::kPathUnits] = {};
  hosthelpers::GetSpoolDriverDirA(folder);
  folder[hosthelpers::kPathUnits - 1] = 0;
  return folder;
}

std::uint32_t SetupMode() { return hosthelpers::GetSetupMode(kToolsModelBit); }

std::string RecordCopyFilePath() { return "C:\\ProgramData\\Veltrin\\prndata.dat"; }

std::string AnsiToUtf8(std::string_view ansi) {
  if (ansi.empty()) return {};
  const int length = static_cast<int>(ansi.size());
  const int units = MultiByteToWideChar(CP_ACP, 0, ansi.data(), length, nullptr, 0);
  if (units <= 0) return {};
  std::vector<WCHAR> wide(static_cast<std::size_t>(units));
  const int got = MultiByteToWideChar(CP_ACP, 0, ansi.data(), length, wide.data(), units);
  if (got <= 0) return {};
  return kq::host::WideToUtf8(std::u16string_view(wide.data(), static_cast<std::size_t>(got)));
}

// The platform's wall clock, which a test can pin, so that two pages made a moment apart carry one time.
std::uint32_t NowUnixSeconds() { return static_cast<std::uint32_t>(kq::clock::WallClockMs() / 1000); }

}  // namespace kq::raster
