// Fuzz target of the platen table reader: any text either gives a table whose every entry is
// whole (a terminated name, one id per entry) or is refused as unusable.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "params.h"
#include "testkit/fuzz.h"
#include "testkit/platen_table.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kq::rendershim::PlatenTable table;
  const int rc = kq::rendershim::ParsePlatenTable(reinterpret_cast<const char*>(data), size, table);
  if (rc == 0) {
    if (table.entries.empty() || table.entries.size() > 999 || table.ids.size() != table.entries.size()) std::abort();
    for (std::size_t i = 0; i < table.entries.size(); ++i) {
      if (std::memchr(table.entries[i].name, 0, sizeof table.entries[i].name) == nullptr) std::abort();
      if (table.ids[i] != table.entries[i].id) std::abort();
    }
  } else if (rc != kq::rendershim::kPlatenTableUnusable || !table.entries.empty()) {
    std::abort();
  }
  return 0;
}

namespace kq::fuzz {

std::vector<std::string> Seeds() {
  return {kq::testkit::PlatenTableText(),
          "t\nNum: 2\n201,A,1,2,3,4\n202,B,5,6,-7,-8\n",
          "t\n \r\n\tNum:1\r\n\r\n\n201,A,1,2,3,4\r\n",
          "t\nNum: 1\n201,0123456789012345678901234567890,1,2,3,4\n",
          "t\nNum: 999\n1,a,1,1,1,1\n",
          "t\nNum: -1\n",
          "Num: 1\n1,a,1,1,1,1\n"};
}

}  // namespace kq::fuzz
