#include "tempfiles.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <system_error>

namespace kq::kernel::detail {
namespace {

// The descriptors that hold this process's temporary files, by path. Never destroyed: a file
// still held at exit is let go by the process's end.
std::mutex& g_heldMutex = *new std::mutex;
std::map<std::filesystem::path, int>& g_held = *new std::map<std::filesystem::path, int>;  // guarded by g_heldMutex

bool SameFile(int fd, const std::filesystem::path& path) {
  struct stat a {
  }, b{};
  return ::fstat(fd, &a) == 0 && ::stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

bool MakeHeldTempFile(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  // Another process's sweep may have taken the new file away before the lock was taken: then
  // the name is free again and this one is not made.
  if (::flock(fd, LOCK_SH) != 0 || !SameFile(fd, path)) {
    ::close(fd);
    errno = EEXIST;
    return false;
  }
  std::lock_guard lock(g_heldMutex);
  auto [it, fresh] = g_held.emplace(path.lexically_normal(), fd);
  if (!fresh) {
    ::close(it->second);
    it->second = fd;
  }
  return true;
}

void ReleaseTempFile(const std::filesystem::path& path) {
  std::lock_guard lock(g_heldMutex);
  auto it = g_held.find(path.lexically_normal());
  if (it == g_held.end()) return;
  ::close(it->second);
  g_held.erase(it);
}

void RemoveLeftTempFiles(const std::filesystem::path& folder, const std::string& prefix) {
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator(folder, ec); !ec && it != std::filesystem::directory_iterator();
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() < prefix.size() + 4 || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - 4, 4, ".TMP") != 0)
      continue;
    int fd = ::open(it->path().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) continue;
    // Nobody holds it: its maker has ended. The name is checked again under the lock, as a
    // new file of the same name may have been made meanwhile.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && SameFile(fd, it->path())) ::unlink(it->path().c_str());
    ::close(fd);
  }
}

}  // namespace kq::kernel::detail
