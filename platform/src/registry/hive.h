// The registry's stores as files of the host root: registry/<store>.json, one per store ("HKLM",
// "HKLM-32" for the 32-bit view of HKLM\SOFTWARE, "HKCU", "HKCR", "HKU").
#pragma once

#include <string>

#include "indexed_json.h"

namespace kq::registry::detail {

// Why a document cannot serve as a store of the hive (empty when it can).
std::string CheckHive(const kq::rootstate::IndexedJson& doc);

}  // namespace kq::registry::detail
