// The USB side of the machine as the host root keeps it (usb/usb.json, a store of the host root
// as host/rootstate.h describes): {"controllers": [...], "hubs": [...], "connections": [...],
// "printers": [...], "kernel_ports": [...]}, UTF-8 texts.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/usb.h"
#include "rootstate.h"

namespace kq::usb::detail {

using nlohmann::json;
using Edits = kq::rootstate::Edits<json>;
using Pointer = json::json_pointer;

// Thrown by Read and Update when usb.json cannot be used (nothing is written then) or written;
// the calls fail with ERROR_INVALID_DATA.
struct DamagedState : std::runtime_error {
  using std::runtime_error::runtime_error;
};

std::filesystem::path StateFile();
// The stored document as it is now (shared, never changed in place).
std::shared_ptr<const json> Read();
// The machine's USB side: the stored document with the printers the kernel has (kernel.cpp)
// added to its lists. What every USB call reads.
std::shared_ptr<const json> Machine();
// Runs `change` under the exclusive lock and keeps its edits when it returns true.
bool Update(const std::function<bool(json&)>& change);
// The same for a change that states its edits (see rootstate's Edits).
bool Edit(const std::function<bool(Edits&)>& change);
// Why the USB calls cannot use a document (empty when they can).
std::string CheckState(const json& doc);

std::string U8(std::u16string_view text);
std::string U8(const WCHAR* text);
std::u16string U16(const std::string& text);

// The records of one list ("controllers", ...), skipping entries that are not objects.
std::vector<json> List(const json& doc, const char* name);
// The printer record whose field equals the value exactly; null when there is none.
json FindPrinter(const json& doc, const char* field, const std::string& value);

}  // namespace kq::usb::detail
