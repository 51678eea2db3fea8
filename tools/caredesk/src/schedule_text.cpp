/*
 * Turns the device protocol's JSON texts into fixed arrays and strings. Each document reader gets
 * its object through ParseObject and returns false before touching the output when there is none.
 * The two schedule readers then fill a fresh value member by member, with ParseTimeWord reading
 * the times, and copy it out whole.
 */
#include "schedule_text.h"

#include <nlohmann/json.hpp>

namespace caredesk {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Parses without exceptions. Null text, malformed text and JSON other than an object all end as a
// null value, so the callers' is_object test catches each of these cases.
nlohmann::json ParseObject(const char* text) {
  if (!text) return nlohmann::json();
  nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return nlohmann::json();
  return doc;
}

}  // namespace

bool ParseTimeWord(std::string_view text, std::uint32_t& word) {
  if (text.size() != 5 || !IsDigit(text[0]) || !IsDigit(text[1]) || text[2] != ':' || !IsDigit(text[3]) ||
      !IsDigit(text[4]))
    return false;
  std::uint32_t hour = static_cast<std::uint32_t>((text[0] - '0') * 10 + (text[1] - '0'));
  std::uint32_t minute = static_cast<std::uint32_t>((text[3] - '0') * 10 + (text[4] - '0'));
  word = hour << 8 | minute;
  return true;
}

bool ParseCirculationDocument(const char* text, CirculationValues& out) {
  nlohmann::json doc = ParseObject(text);
  if (!doc.is_object()) return false;
  CirculationValues values;
  for (const auto& [key, value] : doc.items()) {
    // nlohmann::json sorts members by key, so the eight kept are the earliest times.
    if (values.count == values.times.size()) break;
    std::uint32_t word = 0;
    if (!ParseTimeWord(key, word)) continue;
    values.times[values.count] = word;
    values.longFlags[values.count] = value.is_string() && value.get<std::string>() == "long" ? 1 : 0;
    ++values.count;
  }
  out = values;
  return true;
}

bool ParseHumidifyDocument(const char* text, HumidifyValues& out) {
  nlohmann::json doc = ParseObject(text);
  if (!doc.is_object()) return false;
  HumidifyValues values;
  for (const auto& [key, value] : doc.items()) {
    if (key.size() != 1 || key[0] < '0' || key[0] > '6' || !value.is_string()) continue;
    std::size_t day = static_cast<std::size_t>(key[0] - '0');
    const std::string& times = value.get_ref<const std::string&>();
    std::size_t comma = times.find(',');
    if (comma == std::string::npos) continue;
    std::uint32_t word = 0;
    // "09:00,17:59" gives 0x0900 and 0x113B. Each half stands alone: one that is no time leaves
    // its 0xFFFFFFFF while the other is still taken.
    if (ParseTimeWord(std::string_view(times).substr(0, comma), word)) values.starts[day] = word;
    if (ParseTimeWord(std::string_view(times).substr(comma + 1), word)) values.ends[day] = word;
  }
  out = values;
  return true;
}

bool ParseIdentifiersDocument(const char* text, IdentifierTexts& out) {
  nlohmann::json doc = ParseObject(text);
  if (!doc.is_object()) return false;
  const char* keys[] = {"digits_18_code", "serial_number", "mac_address"};
  // All three are checked before the first is copied, so a failure leaves the output untouched.
  for (const char* k : keys)
    if (!doc.contains(k) || !doc.at(k).is_string()) return false;
  out.digits18Code = doc.at("digits_18_code").get<std::string>();
  out.serialNumber = doc.at("serial_number").get<std::string>();
  out.macAddress = doc.at("mac_address").get<std::string>();
  return true;
}

}  // namespace caredesk
