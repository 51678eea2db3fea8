// A file's full blocks written on a thread of their own while the writer fills the next one:
// one block at a time is on its way, and the next one waits for it, so the file takes the bytes
// in the order they came. What the file does not take is told at the next look (Land, or the
// next block handed over).
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/win.h"

namespace kq::host::detail {

// All `size` bytes into the file at its position (`done` counts what it took); 0, or
// ERROR_DISK_FULL, ERROR_FILE_TOO_LARGE or ERROR_WRITE_FAULT when it does not take them all.
DWORD WriteAll(int fd, const char* bytes, std::size_t size, std::size_t* done = nullptr);

class WriteBehind {
 public:
  explicit WriteBehind(int fd) : fd_(fd) {}
  WriteBehind(const WriteBehind&) = delete;
  WriteBehind& operator=(const WriteBehind&) = delete;
  // Waits for the block on its way (its error is nobody's to hear any more) and ends the thread.
  ~WriteBehind();

  // Waits until the block on its way is in the file; the error of its write (ERROR_DISK_FULL,
  // ERROR_FILE_TOO_LARGE or ERROR_WRITE_FAULT), told once, or 0.
  DWORD Land();
  // Takes the bytes of `block` to write, leaving `block` empty (with room), after the block
  // before has landed: false, with `block` untouched, when that block failed (`error` says how)
  // or when no thread can write here (a forked copy of the process, or none can start): the
  // caller writes `block` itself then.
  bool Send(std::vector<char>& block, DWORD& error);

 private:
  void Run();
  bool Ours() const;

  int fd_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<char> block_;  // the bytes on their way to the file
  bool busy_ = false;        // block_ is being written
  bool stop_ = false;        // the thread ends
  DWORD error_ = 0;          // the error of a write that lost bytes, not yet told
  std::thread thread_;
  pid_t process_ = 0;  // the process the thread runs in
};

}  // namespace kq::host::detail
