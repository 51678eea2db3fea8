// The seed inputs that each fuzz target of this folder defines for its replay driver.
#pragma once

#include <string>
#include <vector>

namespace KqBidi::fuzz {

std::vector<std::string> Seeds();

}  // namespace KqBidi::fuzz
