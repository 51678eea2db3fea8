// What the user named on the file-system drive, for the platform's own areas.
#pragma once

#include <filesystem>

namespace kq::host::detail {

// Whether this process may reach the Linux file (an absolute, normalised path): the user named
// it, a folder above it, or a file beside it, or this thread is showing the user a chooser.
bool MayReach(const std::filesystem::path& linuxPath);

// While one lives, the calling thread reaches every folder the user may read: a chooser lists
// and walks the file system for the user, who names the file it answers (then UserNamed).
class UserBrowsing {
 public:
  UserBrowsing();
  ~UserBrowsing();
  UserBrowsing(const UserBrowsing&) = delete;
  UserBrowsing& operator=(const UserBrowsing&) = delete;
};

}  // namespace kq::host::detail
