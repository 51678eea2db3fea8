// Parking and wake-ups shared by the kernel's waits and the clock's sleeps.
#pragma once

#include <poll.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace kq::kernel::detail {

// Marks the calling thread as parked while it lives (nested scopes count once). A parked
// thread counts as idle only while the generation word it parked on still holds the value it
// saw: a change (an object's state, the clock moving) makes it busy until it has looked again
// and parks anew with Repark.
class ParkScope {
 public:
  ParkScope(const std::atomic<std::uint32_t>* word, std::uint32_t seen);
  // A park that also ends when one of the descriptors becomes ready: while one is, the thread
  // counts as busy (it is about to return from its poll).
  ParkScope(const std::atomic<std::uint32_t>* word, std::uint32_t seen, const pollfd* fds, std::size_t count);
  ~ParkScope();
  ParkScope(const ParkScope&) = delete;
  ParkScope& operator=(const ParkScope&) = delete;
  void Repark(std::uint32_t seen);

 private:
  bool outer_ = false;
};

// The machine-wide wake word of the current host root: every change of a kernel object's state
// bumps it and wakes every waiter on the machine, who then look at their objects again.
std::atomic<std::uint32_t>* WakeWord();
void Wake(std::atomic<std::uint32_t>* word);
// Waits until *word differs from seen or realMs passes (spurious returns allowed).
void WaitWord(std::atomic<std::uint32_t>* word, std::uint32_t seen, std::uint32_t realMs);

// Called by the clock when time moves in manual or scaled mode, so that timed waits look at the
// clock again.
void ClockMoved();

// Bumped by ClockMoved: a thread whose wait ends on the clock parks on it, so that it counts as
// busy after each move until it has looked at the clock again.
std::atomic<std::uint32_t>* ClockWord();

}  // namespace kq::kernel::detail
