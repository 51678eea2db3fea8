/*
 * Reads and replaces whole JSON documents that several processes share. Update keeps its exclusive
 * lock from the read through the rename, so two concurrent updates cannot lose each other's edits;
 * Read takes a shared lock, so readers do not hold each other up. ReadUnlocked leaves the locking
 * to these two.
 */
#include "rootstate.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <system_error>

namespace kq::rootstate {
namespace {

// An flock on the lock file beside the state file, released when it goes out of scope.
class FileLock {
 public:
  FileLock(const std::filesystem::path& file, bool exclusive) {
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    // The lock needs its own file: the rename replaces the state file, and a lock on that would
    // stay with the old one.
    auto lockPath = file;
    lockPath += ".lock";
    fd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ >= 0) {
      while (::flock(fd_, exclusive ? LOCK_EX : LOCK_SH) < 0 && errno == EINTR) {
      }
    }
  }
  ~FileLock() {
    if (fd_ >= 0) ::close(fd_);  // closing drops the lock
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  int fd_ = -1;
};

nlohmann::json ReadUnlocked(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return nlohmann::json::object();
  std::stringstream text;
  text << in.rdbuf();
  auto doc = nlohmann::json::parse(text.str(), nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return nlohmann::json::object();
  return doc;
}

}  // namespace

nlohmann::json Read(const std::filesystem::path& file) {
  FileLock lock(file, false);
  return ReadUnlocked(file);
}

bool Update(const std::filesystem::path& file, const std::function<bool(nlohmann::json&)>& change) {
  FileLock lock(file, true);
  auto doc = ReadUnlocked(file);
  if (!change(doc)) return false;
  auto temp = file;
  temp += ".tmp";
  {
    // The inner block closes the stream, which writes out its buffer, before the rename.
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << doc.dump(1);
    if (!out) return false;
  }
  std::error_code ec;
  std::filesystem::rename(temp, file, ec);
  return !ec;
}

}  // namespace kq::rootstate
