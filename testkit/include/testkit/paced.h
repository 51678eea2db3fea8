// Runs a call that waits on the platform clock while the test moves the manual clock on, so a
// 10 s time-out passes in a few milliseconds of real time and always passes the same way.
#pragma once

#include <chrono>
#include <cstdint>
#include <future>
#include <thread>

#include "platform/host.h"

namespace kq::testkit {

// The clock must be manual. Once ready() holds (say, the peer has seen the request the call is
// now waiting on), advances the clock by step_ms whenever the call has not finished within a
// millisecond of real time, up to limit_ms of platform time; returns the call's result.
template <class F, class Ready>
auto RunPaced(F&& call, Ready&& ready, std::uint64_t step_ms = 250, std::uint64_t limit_ms = 600000) {
  auto future = std::async(std::launch::async, std::forward<F>(call));
  std::uint64_t moved = 0;
  std::uint64_t idle = 0;
  while (future.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready && moved < limit_ms) {
    // A call that is still not ready after some 10 s of real time gets the clock anyway, so a
    // broken test fails instead of hanging.
    if (!ready() && ++idle < 10000) continue;
    kq::clock::Advance(step_ms);
    moved += step_ms;
  }
  return future.get();
}

}  // namespace kq::testkit
