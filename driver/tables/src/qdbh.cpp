// The four error-diffusion parameter files of the table generator.
//
// Records 0-6 are the planes K, C, M, Y, first special ink, second special ink and white. Each
// line gives the threshold offsets of the largest, middle and small dot, the values taken off for
// them, the offset that empty samples climb to and the second-chance limit; the last line the
// upper-branch addend, the branch split and the two shifts of the threshold modulation. The
// dot values follow the printer's three drop sizes (full, about two thirds, about one third); the
// thresholds keep a full plane at the largest dot everywhere. The white record is also used for
// one-bit rows (film printing), where only its first offset counts: it stays at 0, and the
// smaller white dots come before it. The colour-only files have no white record and say so in a
// comment line.
#include "drivertables/qdbh.h"

#include <fstream>
#include <stdexcept>

namespace kq::drivertables {
namespace {

constexpr const char* kColour =
    "560,380,60,1023,680,340,0,388\n"
    "560,380,60,1023,680,340,0,388\n"
    "560,380,60,1023,680,340,0,388\n"
    "540,370,70,1023,690,350,0,388\n"
    "520,360,80,1023,700,360,0,400\n"
    "520,360,80,1023,700,360,0,400\n"
    "# no white channel\n"
    "64,80,3,5\n";

constexpr const char* kWhiteColour =
    "560,380,60,1023,680,340,0,388\n"
    "560,380,60,1023,680,340,0,388\n"
    "560,380,60,1023,680,340,0,388\n"
    "540,370,70,1023,690,350,0,388\n"
    "520,360,80,1023,700,360,0,400\n"
    "520,360,80,1023,700,360,0,400\n"
    "0,-160,-320,1023,700,360,0,420\n"
    "64,80,3,5\n";

constexpr const char* kHrColour =
    "540,360,50,1023,660,320,0,388\n"
    "540,360,50,1023,660,320,0,388\n"
    "540,360,50,1023,660,320,0,388\n"
    "520,350,60,1023,670,330,0,388\n"
    "500,340,70,1023,680,340,0,400\n"
    "500,340,70,1023,680,340,0,400\n"
    ": no white channel\n"
    "64,80,3,5\n";

constexpr const char* kHrWhiteColour =
    "540,360,50,1023,660,320,0,388\n"
    "540,360,50,1023,660,320,0,388\n"
    "540,360,50,1023,660,320,0,388\n"
    "520,350,60,1023,670,330,0,388\n"
    "500,340,70,1023,680,340,0,400\n"
    "500,340,70,1023,680,340,0,400\n"
    "0,-160,-320,1023,680,340,0,420\n"
    "64,80,3,5\n";

}  // namespace

std::vector<std::pair<std::string, std::string>> QdbhFiles() {
  return {{"KQV6PT_CO.qdbh", kColour},
          {"KQV6PT_WCMYK.qdbh", kWhiteColour},
          {"KQV6PT_HR_CO.qdbh", kHrColour},
          {"KQV6PT_HR_WCMYK.qdbh", kHrWhiteColour}};
}

void WriteQdbhFiles(const std::filesystem::path& driverFolder) {
  std::filesystem::create_directories(driverFolder);
  for (const auto& [name, text] : QdbhFiles()) {
    std::ofstream out(driverFolder / name, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) throw std::runtime_error("cannot write " + (driverFolder / name).string());
  }
}

}  // namespace kq::drivertables
