// Seeds and mutation of the `.qdbh` reader's fuzz target, for the shared replay driver.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "testkit/fuzz.h"
#include "testkit/qdbh.h"

namespace kq::fuzz {

std::vector<std::string> Seeds() {
  std::vector<std::string> seeds;
  for (const auto& file : kq::testkit::QdbhFiles()) seeds.push_back(file.second);
  seeds.push_back("# comment\n:\n1,2,3\n-32768,32767,70000,-70000,0,0,0,-1\n\n\n\n32767,-32768,255,40\n");
  seeds.push_back("0,0,0,1023,1023,1023,0,388\r\n0,0,0,-30000,1023,1023,-2000,-30000\r\n");
  seeds.push_back(std::string(300, '9') + "\n" + std::string(300, ',') + "\n");
  // The first file padded by a comment to the sizes that drive an engine (the target makes one
  // for a size that is a multiple of 512): each rule, doubled, and the reference kernel.
  const std::string file = kq::testkit::QdbhFiles().front().second;
  for (std::size_t size : {512, 1024, 1536, 3072}) {
    if (file.size() + 2 > size) continue;
    std::string padded = file;
    if (!padded.empty() && padded.back() != '\n') padded += '\n';
    padded += '#';
    padded.append(size - padded.size() - 1, ' ');
    padded += '\n';
    seeds.push_back(std::move(padded));
  }
  return seeds;
}

std::string Mutate(std::string s, Random& r, const std::vector<std::string>& seeds) {
  static constexpr std::string_view kTokens[] = {
      ",", "-", "\n", "#", ":", "32767", "-32768", "2147483648", " ", "\r\n", "255", "0", "99999999999999999999"};
  return MutateWithTokens(std::move(s), r, seeds, kTokens);
}

}  // namespace kq::fuzz
