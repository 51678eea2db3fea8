// The host root's machine.json, read at every query and changed under a file lock.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>

namespace kq::host::detail {

nlohmann::json ReadMachine();
void ChangeMachine(const std::function<void(nlohmann::json&)>& change);

}  // namespace kq::host::detail
