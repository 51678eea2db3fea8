// The USB side of the machine as the host root keeps it (usb/usb.json):
// {"controllers": [...], "hubs": [...], "connections": [...], "printers": [...]}, UTF-8 texts.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/usb.h"

namespace kq::usb::detail {

using nlohmann::json;

std::filesystem::path StateFile();
json Read();
bool Update(const std::function<bool(json&)>& change);

std::string U8(std::u16string_view text);
std::string U8(const WCHAR* text);
std::u16string U16(const std::string& text);

// The records of one list ("controllers", ...), skipping entries that are not objects.
std::vector<json> List(const json& doc, const char* name);
// The printer record whose field equals the value exactly; null when there is none.
json FindPrinter(const json& doc, const char* field, const std::string& value);

}  // namespace kq::usb::detail
