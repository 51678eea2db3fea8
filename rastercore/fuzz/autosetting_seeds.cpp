// Seeds and mutation of the job-setup fuzz target (the first byte picks the case: an AutoSetting
// record or the parameter blocks), for the shared replay driver.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "rastercore/rastercore.h"
#include "testkit/fuzz.h"
#include "testkit/tables.h"

namespace kq::fuzz {

namespace {

std::string PlainBlocks() {
  QDPlatenParam platen{};
  QDImgProcessParam param{};
  platen.InkSet = 2;
  platen.CompressionMode = 1;
  platen.CompressionThreshold = 99;
  platen.Copies = 1;
  platen.WhitePasses = 1;
  param.WhiteInkUsed = 1;
  param.WhiteAmount = 200;
  param.WhiteDitherMode = 2;
  param.AutoSettingEnabled = 1;
  std::string s(1, 1);
  s.append(reinterpret_cast<const char*>(&platen), sizeof platen);
  s.append(reinterpret_cast<const char*>(&param), sizeof param);
  const std::int32_t width = 64;
  s.append(reinterpret_cast<const char*>(&width), 4);
  return s;
}

}  // namespace

std::vector<std::string> Seeds() { return {std::string(1, 0) + kq::testkit::AutoSettingRecord({}), PlainBlocks()}; }

std::string Mutate(std::string s, Random& r, const std::vector<std::string>& /*seeds*/) {
  const int steps = 1 + static_cast<int>(r.Below(6));
  for (int i = 0; i < steps; ++i) {
    if (s.size() < 2) break;
    const std::size_t at = 1 + r.Below(s.size() - 1);  // byte 0 keeps the case
    switch (r.Below(5)) {
      case 0: s[at] = static_cast<char>(r.Next()); break;
      case 1: {  // a small or boundary value into an aligned int32 field
        static const std::int32_t kValues[] = {0, 1, 2, 3, 4, 5, 6, 9, 10, -1, 128, 999, 1000, 9999, 0x7FFFFFFF};
        const std::size_t field = 1 + 4 * r.Below((s.size() - 1) / 4);
        if (field + 4 <= s.size()) {
          const std::int32_t v = kValues[r.Below(sizeof kValues / sizeof kValues[0])];
          std::memcpy(&s[field], &v, 4);
        }
        break;
      }
      case 2: s.resize(1 + r.Below(s.size())); break;
      case 3: s.erase(at, r.Below(16) + 1); break;
      default:  // a run of non-zero bytes over a name or path field
        for (std::size_t k = at; k < s.size() && k < at + 40 + r.Below(200); ++k) s[k] = 'A';
        break;
    }
  }
  return s;
}

}  // namespace kq::fuzz
