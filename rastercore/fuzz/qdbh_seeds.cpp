// Seeds and mutation of the `.qdbh` reader's fuzz target, for the shared replay driver.
#include <cstdint>
#include <string>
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
  return seeds;
}

std::string Mutate(std::string s, Random& r, const std::vector<std::string>& seeds) {
  static const char* const kTokens[] = {",", "-", "\n", "#", ":", "32767", "-32768", "2147483648", " ", "\r\n",
                                        "255", "0", "99999999999999999999"};
  const int steps = 1 + static_cast<int>(r.Below(4));
  for (int i = 0; i < steps; ++i) {
    switch (r.Below(6)) {
      case 0:  // flip a byte
        if (!s.empty()) s[r.Below(s.size())] = static_cast<char>(r.Next());
        break;
      case 1:  // a token of the format
      {
        const char* t = kTokens[r.Below(sizeof kTokens / sizeof kTokens[0])];
        s.insert(r.Below(s.size() + 1), t);
        break;
      }
      case 2:  // truncate
        s.resize(r.Below(s.size() + 1));
        break;
      case 3:  // delete a span
        if (!s.empty()) s.erase(r.Below(s.size()), r.Below(16) + 1);
        break;
      case 4:  // splice a piece of another seed
      {
        const std::string& o = seeds[r.Below(seeds.size())];
        s.insert(r.Below(s.size() + 1), o.substr(r.Below(o.size()), r.Below(64) + 1));
        break;
      }
      default:  // duplicate a span (repeated lines)
        if (!s.empty()) {
          const std::size_t at = r.Below(s.size());
          s.insert(at, s.substr(at, r.Below(48) + 1));
        }
        break;
    }
  }
  return s;
}

}  // namespace kq::fuzz
