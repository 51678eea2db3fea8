// Seeds and mutation of the `.qdbh` reader's fuzz target, for the shared replay driver.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qdbh_choice.h"
#include "testkit/fuzz.h"
#include "testkit/qdbh.h"

namespace kq::fuzz {

std::vector<std::string> Seeds() {
  std::vector<std::string> seeds;
  for (const auto& file : kq::testkit::QdbhFiles()) seeds.push_back(file.second);
  seeds.push_back("# comment\n:\n1,2,3\n-32768,32767,70000,-70000,0,0,0,-1\n\n\n\n32767,-32768,255,40\n");
  seeds.push_back("0,0,0,1023,1023,1023,0,388\r\n0,0,0,-30000,1023,1023,-2000,-30000\r\n");
  seeds.push_back(std::string(300, '9') + "\n" + std::string(300, ',') + "\n");
  // The first file with a comment line whose number makes it drive an engine (qdbh_choice.h):
  // each rule, doubled, and the reference kernel.
  const std::string file = kq::testkit::QdbhFiles().front().second;
  const kq::raster::fuzz::EngineChoice wanted[] = {
      {0, false, false}, {1, false, false}, {2, true, false}, {1, false, true}};
  for (const auto& want : wanted) {
    for (std::uint32_t n = 0; n < 1u << 24; ++n) {
      const std::string padded =
          file + (file.empty() || file.back() == '\n' ? "" : "\n") + "# " + std::to_string(n) + "\n";
      const auto choice =
          kq::raster::fuzz::ChooseEngine(reinterpret_cast<const std::uint8_t*>(padded.data()), padded.size());
      if (choice && choice->rule == want.rule && choice->doubled == want.doubled &&
          choice->reference == want.reference) {
        seeds.push_back(padded);
        break;
      }
    }
  }
  return seeds;
}

std::string Mutate(std::string s, Random& r, const std::vector<std::string>& seeds) {
  static constexpr std::string_view kTokens[] = {
      ",", "-", "\n", "#", ":", "32767", "-32768", "2147483648", " ", "\r\n", "255", "0", "99999999999999999999"};
  return MutateWithTokens(std::move(s), r, seeds, kTokens);
}

}  // namespace kq::fuzz
