// Linked into every test program: its windows, and those of the programs and peers it starts,
// are headless (for the test driver) unless the environment already says otherwise.
#include <cstdlib>

namespace {

const bool kHeadless = [] { return ::setenv("KQ_UI", "headless", 0) == 0; }();

}  // namespace
