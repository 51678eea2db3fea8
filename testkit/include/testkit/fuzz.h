// The seed inputs a fuzz target defines for the shared replay driver (testkit/fuzz/replay_main.cpp,
// built by kq_add_fuzz_target).
#pragma once

#include <string>
#include <vector>

namespace kq::fuzz {

std::vector<std::string> Seeds();

}  // namespace kq::fuzz
