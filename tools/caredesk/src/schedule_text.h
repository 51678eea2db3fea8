// Readers of the device protocol's documents that the sheet keeps: the CirculationSchedule and
// HumidifySchedule objects and the Identifiers object. They accept any text: a text that is not
// a JSON object gives false and leaves the output as it was; members the sheet cannot hold are
// skipped.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace caredesk {

// "HH:MM" -> hour << 8 | minute; false for anything but two digits, a colon and two digits.
bool ParseTimeWord(std::string_view text, std::uint32_t& word);

struct CirculationValues {
  std::uint32_t count = 0;
  std::array<std::uint32_t, 8> times = {};
  std::array<std::uint32_t, 8> longFlags = {};
};
// {"HH:MM": "normal" | "long", ...} in key order: one entry per member whose key is a time,
// long flag 1 for the value "long"; at most eight, later members are dropped.
bool ParseCirculationDocument(const char* text, CirculationValues& out);

struct HumidifyValues {
  std::array<std::uint32_t, 7> starts;
  std::array<std::uint32_t, 7> ends;
  HumidifyValues() {
    starts.fill(0xFFFFFFFFu);
    ends.fill(0xFFFFFFFFu);
  }
};
// {"day": "start,end", ...}: a day 0-6 whose text holds a comma gets the start before and the
// end after the first comma, each a time or empty (not set); other days stay not set.
bool ParseHumidifyDocument(const char* text, HumidifyValues& out);

struct IdentifierTexts {
  std::string digits18Code;
  std::string serialNumber;
  std::string macAddress;
};
// The three string members "digits_18_code", "serial_number", "mac_address"; false when the
// text is not an object or one of them is missing or not a string.
bool ParseIdentifiersDocument(const char* text, IdentifierTexts& out);

}  // namespace caredesk
