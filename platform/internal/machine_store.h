// The host root's machine.json, a store of the host root (see rootstate.h): the OS version, the
// ANSI code page, the processor, the memory figures and the removable drives a test set.
//
// The machine's queries have no error of their own for it: where machine.json cannot be read
// they answer as the machine itself does (as for a missing file), a change to it is refused, and
// the root's check names the file.
#pragma once

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

namespace kq::host::detail {

nlohmann::json ReadMachine();
void ChangeMachine(const std::function<void(nlohmann::json&)>& change);

// Why a document cannot serve as machine.json (empty when it can).
std::string CheckMachine(const nlohmann::json& doc);

}  // namespace kq::host::detail
