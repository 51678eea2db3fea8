/*
 * Keeps one platform clock for the process, which runs at real speed, at a scaled speed, or only
 * when it is advanced by hand. A mode change carries the time reached into the new mode, so the
 * clock does not jump. Sleepers wait on a condition variable and work out the time left after each
 * wake-up, which lets a mode change or an advance take effect in the middle of a sleep. Wall-clock
 * time comes from the system unless pinned, and then moves with platform time.
 */
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "park.h"
#include "platform/host.h"

namespace kq::clock {
namespace {

using Steady = std::chrono::steady_clock;

struct ClockState {
  std::mutex mutex;
  std::condition_variable moved;  // notified when manual time advances or the mode changes
  Mode mode = Mode::Real;
  double factor = 1.0;
  // Must stay declared above machineAtZeroMs, whose initializer reads it.
  Steady::time_point realBase = Steady::now();
  std::uint64_t baseMs = 0;             // platform time at realBase (real and scaled modes)
  std::uint64_t manualMs = 0;           // platform time in manual mode
  std::atomic<std::uint32_t> moves{0};  // bumped whenever time jumps or the mode changes
  // The machine's monotonic clock at realBase's first value, where platform time was 0.
  std::uint64_t machineAtZeroMs = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(realBase.time_since_epoch()).count());
  bool wallPinned = false;
  std::int64_t wallPinnedMs = 0;     // the pinned wall-clock value...
  std::uint64_t wallPinnedAtMs = 0;  // ...at this platform time
};

ClockState& State() {
  static ClockState s;
  return s;
}

// The caller holds the mutex. At factor 10, 250 real milliseconds after realBase add 2500 to
// baseMs.
std::uint64_t NowLocked(const ClockState& s) {
  if (s.mode == Mode::Manual) return s.manualMs;
  auto elapsed = std::chrono::duration<double, std::milli>(Steady::now() - s.realBase).count();
  return s.baseMs + static_cast<std::uint64_t>(elapsed * s.factor);
}

void Rebase(ClockState& s, Mode mode, double factor) {
  // Read before mode and factor change, or the time already elapsed would be measured at the new
  // speed.
  std::uint64_t now = NowLocked(s);
  s.mode = mode;
  s.factor = factor;
  s.realBase = Steady::now();
  s.baseMs = now;
  s.manualMs = now;
  s.moves.fetch_add(1);
  s.moved.notify_all();
}

}  // namespace

void SetReal() {
  auto& s = State();
  std::lock_guard lock(s.mutex);
  Rebase(s, Mode::Real, 1.0);
}

void SetScaled(double factor) {
  auto& s = State();
  std::lock_guard lock(s.mutex);
  // A factor of zero or below becomes 1, so SleepUntil can divide by it.
  Rebase(s, Mode::Scaled, factor > 0 ? factor : 1.0);
}

void SetManual() {
  auto& s = State();
  std::lock_guard lock(s.mutex);
  Rebase(s, Mode::Manual, 1.0);
}

Mode CurrentMode() {
  auto& s = State();
  std::lock_guard lock(s.mutex);
  return s.mode;
}

std::uint64_t NowMs() {
  auto& s = State();
  std::lock_guard lock(s.mutex);
  return NowLocked(s);
}

void Advance(std::uint64_t ms) {
  {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    if (s.mode != Mode::Manual) return;
    s.manualMs += ms;
    s.moves.fetch_add(1);
    s.moved.notify_all();
  }
  // Called after the mutex is released, so that code reacting to the move can read this clock
  // without a deadlock.
  kq::kernel::detail::ClockMoved();  // timed kernel waits look at the clock again
}

void SleepUntil(std::uint64_t deadlineMs) {
  auto& s = State();
  std::unique_lock lock(s.mutex);
  std::unique_ptr<kq::kernel::detail::ParkScope> parked;  // a sleeping thread is idle
  for (;;) {
    std::uint64_t now = NowLocked(s);
    if (now >= deadlineMs) return;
    // The mutex has been held since the time was read, so this count of moves belongs to that
    // time.
    if (!parked)
      parked = std::make_unique<kq::kernel::detail::ParkScope>(&s.moves, s.moves.load());
    else
      parked->Repark(s.moves.load());
    if (s.mode == Mode::Manual) {
      // No timeout here, as real time does not bring a manual deadline nearer.
      s.moved.wait(lock);
    } else {
      // Turns platform time into real time: 1000 ms left at factor 10 is a wait of 100 ms.
      auto realMs = static_cast<double>(deadlineMs - now) / s.factor;
      s.moved.wait_for(lock, std::chrono::duration<double, std::milli>(realMs));
    }
  }
}

std::uint64_t MachineNowMs() {
  auto& s = State();
  std::lock_guard lock(s.mutex);
  return s.machineAtZeroMs + NowLocked(s);
}

std::int64_t WallClockMs() {
  auto& s = State();
  {
    std::lock_guard lock(s.mutex);
    // Pinned to V at platform time 5000, the wall clock reads V + 200 at 5200.
    if (s.wallPinned) return s.wallPinnedMs + static_cast<std::int64_t>(NowLocked(s) - s.wallPinnedAtMs);
  }
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

void PinWallClock(std::int64_t msSince1970) {
  auto& s = State();
  std::lock_guard lock(s.mutex);
  s.wallPinned = true;
  s.wallPinnedMs = msSince1970;
  s.wallPinnedAtMs = NowLocked(s);
}

void ReleaseWallClock() {
  auto& s = State();
  std::lock_guard lock(s.mutex);
  s.wallPinned = false;
}

}  // namespace kq::clock

// The cast wraps to zero after 2^32 ms, about 49.7 days.
DWORD GetTickCount() { return static_cast<DWORD>(kq::clock::NowMs()); }
ULONGLONG GetTickCount64() { return kq::clock::NowMs(); }
void Sleep(DWORD milliseconds) { kq::clock::SleepUntil(kq::clock::NowMs() + milliseconds); }
