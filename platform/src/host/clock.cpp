#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "../kernel/park.h"
#include "platform/host.h"

namespace kq::clock {
namespace {

using Steady = std::chrono::steady_clock;

struct ClockState {
  std::mutex mutex;
  std::condition_variable moved;  // notified when manual time advances or the mode changes
  Mode mode = Mode::Real;
  double factor = 1.0;
  Steady::time_point realBase = Steady::now();
  std::uint64_t baseMs = 0;             // platform time at realBase (real and scaled modes)
  std::uint64_t manualMs = 0;           // platform time in manual mode
  std::atomic<std::uint32_t> moves{0};  // bumped whenever time jumps or the mode changes
};

ClockState& State() {
  static ClockState s;
  return s;
}

std::uint64_t NowLocked(const ClockState& s) {
  if (s.mode == Mode::Manual) return s.manualMs;
  auto elapsed = std::chrono::duration<double, std::milli>(Steady::now() - s.realBase).count();
  return s.baseMs + static_cast<std::uint64_t>(elapsed * s.factor);
}

void Rebase(ClockState& s, Mode mode, double factor) {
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
  kq::kernel::detail::ClockMoved();  // timed kernel waits look at the clock again
}

void SleepUntil(std::uint64_t deadlineMs) {
  auto& s = State();
  std::unique_lock lock(s.mutex);
  std::unique_ptr<kq::kernel::detail::ParkScope> parked;  // a sleeping thread is idle
  for (;;) {
    std::uint64_t now = NowLocked(s);
    if (now >= deadlineMs) return;
    if (!parked)
      parked = std::make_unique<kq::kernel::detail::ParkScope>(&s.moves, s.moves.load());
    else
      parked->Repark(s.moves.load());
    if (s.mode == Mode::Manual) {
      s.moved.wait(lock);
    } else {
      auto realMs = static_cast<double>(deadlineMs - now) / s.factor;
      s.moved.wait_for(lock, std::chrono::duration<double, std::milli>(realMs));
    }
  }
}

}  // namespace kq::clock

DWORD GetTickCount() { return static_cast<DWORD>(kq::clock::NowMs()); }
ULONGLONG GetTickCount64() { return kq::clock::NowMs(); }
void Sleep(DWORD milliseconds) { kq::clock::SleepUntil(kq::clock::NowMs() + milliseconds); }
