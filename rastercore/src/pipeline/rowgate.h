// A count of rows that one thread publishes and others wait for, parked while they wait.
//
// The band pipeline hands rows from stage to stage within one band call: the outline stage
// publishes each row it has cut, every halftone share the rows it has made. A waiting thread
// blocks in the platform's wait on the count's address (it counts as parked for the platform's
// idle test) and is woken when the count moves or the publisher stops; a publisher wakes only
// when someone waits, so a row costs a store when nobody does.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/kernel.h"

namespace kq::raster {

class RowGate {
 public:
  // One thread publishes: rows 0 .. count - 1 may be read.
  void Publish(int count) {
    word_.store(static_cast<std::uint32_t>(count) | (word_.load(std::memory_order_relaxed) & kStopped));
    WakeWaiters();
  }
  // No more rows will come.
  void Stop() {
    word_.fetch_or(kStopped);
    WakeWaiters();
  }
  // Rows published so far.
  int Count() const { return static_cast<int>(word_.load(std::memory_order_acquire) & ~kStopped); }
  // Waits until row may be read (true) or the publisher stopped without it (false).
  bool WaitFor(int row) {
    for (;;) {
      std::uint32_t seen = word_.load(std::memory_order_acquire);
      if (static_cast<int>(seen & ~kStopped) > row) return true;
      if ((seen & kStopped) != 0) return false;
      waiters_.fetch_add(1);
      // Looked at again after announcing the wait: a publisher that stored before it saw no
      // waiter, and its row is seen here.
      if (word_.load() == seen) WaitOnAddress(&word_, &seen, sizeof seen, INFINITE);
      waiters_.fetch_sub(1);
    }
  }

 private:
  static constexpr std::uint32_t kStopped = 0x80000000u;
  void WakeWaiters() {
    if (waiters_.load() != 0) WakeByAddressAll(&word_);
  }
  std::atomic<std::uint32_t> word_{0};
  std::atomic<int> waiters_{0};
};

}  // namespace kq::raster
