// Structured state kept below the host root as JSON files, shared between processes: every
// read and update holds a lock on "<file>.lock" and an update is written back at once (to a
// temporary file renamed over the old one, so a reader never sees half a file).
#pragma once

#include <filesystem>
#include <functional>

#include <nlohmann/json.hpp>

namespace kq::rootstate {

// The file's document; an empty object when the file is missing or unreadable.
nlohmann::json Read(const std::filesystem::path& file);

// Reads the document, lets `change` edit it and writes it back when `change` returns true,
// all under the exclusive lock. Returns what `change` returned (false when the file cannot be
// written).
bool Update(const std::filesystem::path& file, const std::function<bool(nlohmann::json&)>& change);

}  // namespace kq::rootstate
