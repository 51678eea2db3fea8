// Fuzz target of the sheet's document readers (schedules and identifiers): any text is read
// without a crash, and what they keep stays inside the sheet's arrays and time forms.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "schedule_text.h"
#include "testkit/fuzz.h"

// Feeds one input to three document readers in turn, each with its own result object, and aborts
// when an accepted result breaks a limit. Circulation and humidify values are checked only after
// their reader returns true, while identifiers are read with no check on the result. Seeds and
// Mutate supply JSON-like texts for these readers.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The copy adds the terminating zero that the raw input lacks; the readers get no length.
  std::string text(reinterpret_cast<const char*>(data), size);
  caredesk::CirculationValues circulation;
  if (caredesk::ParseCirculationDocument(text.c_str(), circulation)) {
    // Checked first, because count bounds the indexing below.
    if (circulation.count > 8) std::abort();
    for (std::uint32_t i = 0; i < circulation.count; ++i)
      if ((circulation.times[i] >> 8) > 99 || (circulation.times[i] & 0xFF) > 99 || circulation.longFlags[i] > 1)
        std::abort();
  }
  caredesk::HumidifyValues humidify;
  if (caredesk::ParseHumidifyDocument(text.c_str(), humidify)) {
    // All ones is exempt from the limit; 0x6363 is 99 in both low bytes.
    for (std::uint32_t w : humidify.starts)
      if (w != 0xFFFFFFFFu && w > 0x6363u) std::abort();
    for (std::uint32_t w : humidify.ends)
      if (w != 0xFFFFFFFFu && w > 0x6363u) std::abort();
  }
  caredesk::IdentifierTexts ids;
  caredesk::ParseIdentifiersDocument(text.c_str(), ids);
  return 0;
}

namespace kq::fuzz {

std::vector<std::string> Seeds() {
  return {R"({"06:30":"normal","12:00":"long"})", R"({"0":"08:00,","1":"09:00,17:59","3":",12:00","6":""})",
          R"({"digits_18_code":"VKQV424H0000000","mac_address":"00:1b:2c:3d:4e:5f","serial_number":"A0123456"})", "{}",
          "[]"};
}

std::string Mutate(std::string s, Random& r, const std::vector<std::string>& seeds) {
  // 99:99 sits at the edge of the accepted range, 99 in each half.
  static constexpr std::string_view kTokens[] = {"{",     "}",    "\"", ":", ",",       "\"long\"", "\"07:45\"",
                                                 "\"5\"", "null", "[",  "]", "\\u0000", "99:99"};
  return MutateWithTokens(std::move(s), r, seeds, kTokens);
}

}  // namespace kq::fuzz
