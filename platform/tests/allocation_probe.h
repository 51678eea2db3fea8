// The largest single request for memory that a piece of code makes, for tests that show a reader
// does not ask for what a file only claims to hold. The test program's own operator new stands in
// for the library's (the shared objects it loads call it too), so every C++ allocation is seen.
#pragma once

#include <cstddef>
#include <functional>

namespace kq::platform_test {

// Runs `work` on this thread and returns the largest size passed to operator new meanwhile.
// One probe at a time; allocations of other threads during it count too.
std::size_t LargestAllocation(const std::function<void()>& work);

}  // namespace kq::platform_test
