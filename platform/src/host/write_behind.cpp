/*
 * Writes blocks to a file descriptor on a background thread, one at a time. Send waits for the
 * previous block through Land, then swaps in the next and wakes Run; mutex_ guards the hand-over
 * and busy_ marks a block in flight. A failed write surfaces at the next Send or Land.
 */
#include "write_behind.h"

#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "newfile.h"

namespace kq::host::detail {

DWORD WriteAll(int fd, const char* bytes, std::size_t size, std::size_t* done) {
  std::size_t took = 0;
  DWORD error = 0;
  while (took < size) {
    const ssize_t n = ::write(fd, bytes + took, size - took);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = WriteErrorOf(n < 0 ? errno : 0);
      break;
    }
    took += static_cast<std::size_t>(n);
  }
  if (done) *done = took;
  return error;
}

WriteBehind::~WriteBehind() {
  if (!thread_.joinable()) return;
  if (!Ours()) {
    thread_.detach();  // a forked copy of the process has the thread's record, not the thread
    return;
  }
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

bool WriteBehind::Ours() const { return process_ == ::getpid(); }

DWORD WriteBehind::Land() {
  // In a forked copy of the process the block on its way is the parent's to write.
  if (!thread_.joinable() || !Ours()) return 0;
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return !busy_; });
  // Taking the error clears it, so it is reported once.
  return std::exchange(error_, 0);
}

// False with a zero error means no thread could take the block, which is still the caller's to
// write.
bool WriteBehind::Send(std::vector<char>& block, DWORD& error) {
  error = Land();
  if (error) return false;
  if (!thread_.joinable()) {
    try {
      thread_ = std::thread(&WriteBehind::Run, this);
      process_ = ::getpid();
    } catch (const std::system_error&) {
      return false;
    }
  }
  if (!Ours()) return false;
  {
    std::lock_guard lock(mutex_);
    block_.swap(block);
    busy_ = true;
  }
  changed_.notify_all();
  block.clear();
  return true;
}

void WriteBehind::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return busy_ || stop_; });
    // busy_ is tested before stop_ counts, so a block already sent is still written.
    if (!busy_) return;
    lock.unlock();
    // Written unlocked; block_ stays untouched meanwhile because Send first waits for busy_ to
    // clear.
    const DWORD error = WriteAll(fd_, block_.data(), block_.size());
    lock.lock();
    error_ = error;
    busy_ = false;
    changed_.notify_all();
  }
}

}  // namespace kq::host::detail
