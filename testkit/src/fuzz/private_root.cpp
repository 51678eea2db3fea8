#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/host.h"
#include "testkit/fuzz.h"

namespace kq::fuzz {

const std::filesystem::path& PrivateRoot(const char* name) {
  // Never destroyed, so that the exit handler that removes the folder can still read it.
  static const std::filesystem::path* const root = [name] {
    std::string pattern = std::string("/tmp/kq") + name + "-fuzz-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    const char* dir = mkdtemp(buffer.data());
    auto* p = new std::filesystem::path(dir != nullptr ? dir : std::filesystem::temp_directory_path());
    kq::host::SetRoot(*p);
    if (dir != nullptr) {
      std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(PrivateRoot(""), ec);
      });
    }
    return p;
  }();
  return *root;
}

}  // namespace kq::fuzz
