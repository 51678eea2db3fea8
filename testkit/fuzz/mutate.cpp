// The generic mutation of the replay driver, for binary records and text formats alike: one to
// four steps, each a random byte, a boundary byte, a truncation, a few bytes cut off the end
// (the lengths around a record's minimum), inserted random bytes, a deleted span, a repeated
// piece (longer fields, more lines, repeated records) or a piece of another seed.
#include <string>
#include <vector>

#include "testkit/fuzz.h"

namespace kq::fuzz {

std::string Mutate(std::string s, Random& r, const std::vector<std::string>& seeds) {
  const int steps = 1 + static_cast<int>(r.Below(4));
  for (int i = 0; i < steps; ++i) {
    switch (r.Below(8)) {
      case 0:  // a random byte
        if (!s.empty()) s[r.Below(s.size())] = static_cast<char>(r.Next());
        break;
      case 1: {  // a byte that lengths, counts, result codes or text formats care about
        static const unsigned char kValues[] = {0,   1,   2,   3,   4,    5,    6,    7,    8,    9,
                                                15,  16,  31,  32,  '\n', '\r', ' ',  '\t', ',',  '-',
                                                '+', '0', '9', ':', 'N',  0x7F, 0x80, 0xC3, 0xFE, 0xFF};
        if (!s.empty()) s[r.Below(s.size())] = static_cast<char>(kValues[r.Below(sizeof kValues)]);
        break;
      }
      case 2:  // truncate
        s.resize(r.Below(s.size() + 1));
        break;
      case 3:  // cut a few bytes off the end
        s.resize(s.size() - r.Below(s.size() < 8 ? s.size() + 1 : 8));
        break;
      case 4: {  // insert random bytes
        std::string ins(r.Below(8) + 1, '\0');
        for (char& c : ins) c = static_cast<char>(r.Next());
        s.insert(r.Below(s.size() + 1), ins);
        break;
      }
      case 5:  // delete a span
        if (!s.empty()) s.erase(r.Below(s.size()), r.Below(16) + 1);
        break;
      case 6: {  // repeat a piece
        if (s.empty()) break;
        const std::size_t at = r.Below(s.size());
        s.insert(at, s.substr(at, r.Below(48) + 1));
        break;
      }
      default: {  // splice a piece of another seed
        const std::string& o = seeds[r.Below(seeds.size())];
        if (!o.empty()) s.insert(r.Below(s.size() + 1), o.substr(r.Below(o.size()), r.Below(64) + 1));
        break;
      }
    }
  }
  return s;
}

}  // namespace kq::fuzz
