#include <string>
#include <string_view>
#include <vector>

#include "testkit/fuzz.h"

namespace kq::fuzz {

std::string MutateWithTokens(std::string s, Random& r, const std::vector<std::string>& seeds,
                             std::span<const std::string_view> tokens) {
  const int steps = 1 + static_cast<int>(r.Below(4));
  for (int i = 0; i < steps; ++i) {
    switch (r.Below(6)) {
      case 0:  // flip a byte
        if (!s.empty()) s[r.Below(s.size())] = static_cast<char>(r.Next());
        break;
      case 1: {  // a token of the format
        const std::string_view t = tokens[r.Below(tokens.size())];
        s.insert(r.Below(s.size() + 1), t);
        break;
      }
      case 2:  // truncate
        s.resize(r.Below(s.size() + 1));
        break;
      case 3:  // delete a span
        if (!s.empty()) s.erase(r.Below(s.size()), r.Below(16) + 1);
        break;
      case 4: {  // splice a piece of another seed
        const std::string& o = seeds[r.Below(seeds.size())];
        s.insert(r.Below(s.size() + 1), o.substr(r.Below(o.size()), r.Below(64) + 1));
        break;
      }
      default:  // duplicate a span (repeated lines or records)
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
