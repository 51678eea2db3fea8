#include <unistd.h>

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
    // A folder in memory where the machine has one: a target writes its input as a file for
    // every run, and a disk's file system would flush each of them on close.
    std::error_code ec;
    const char* base =
        std::filesystem::is_directory("/dev/shm", ec) && access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string pattern = std::string(base) + "/kq" + name + "-fuzz-XXXXXX";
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
