// Fuzz target of the transparent-colour list reader: any text gives entries whose texts are
// terminated and whose colours are COLORREFs, at most the reader's limit, or the bad-count code.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "color_list.h"
#include "testkit/fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<kq::optpanel::ColorListEntry> entries;
  const int rc = kq::optpanel::ParseColorList(reinterpret_cast<const char*>(data), size, entries);
  if (rc == 0) {
    if (entries.empty() || entries.size() > kq::optpanel::kMaxColorEntries) std::abort();
    for (const auto& e : entries) {
      if (std::memchr(e.text, 0, sizeof e.text) == nullptr) std::abort();
      if (e.color > 0xFFFFFFu) std::abort();
    }
  } else if (rc != kq::optpanel::kColorListBadCount || !entries.empty()) {
    std::abort();
  }
  return 0;
}

namespace kq::fuzz {

std::vector<std::string> Seeds() {
  return {"3\n255,0,0,Red\n0,255,0,Green\n0,0,255,Blue\n",
          "2\r\n255,255,255,White\r\n0,0,0,Black\r\n",
          "1\n300,-4,12,A name that is far too long for the entry text\n",
          "4\n1,2,3\n,4,5,6,x,y\n\n",
          "99999999\n1,1,1,a\n",
          "0\n",
          "x\n1,2,3,a\n"};
}

}  // namespace kq::fuzz
