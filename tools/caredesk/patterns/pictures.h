// The pictures of the procedure pages: where the operator puts the sheet or shirt and presses
// the Print buttons, and the print examples of each adjustment, drawn in the layout that the
// check-pattern jobs print (the same numbered blocks and the same numbers) with the right
// answer ringed in red.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace procres {

// Every picture as {bitmap id, the bytes of its .bmp file}.
std::vector<std::pair<int, std::vector<std::uint8_t>>> Pictures();

}  // namespace procres
