// Runs a call that waits on the platform clock while the test moves the manual clock on, so a
// 10 s time-out passes in a few milliseconds of real time and always passes the same way.
//
// The clock moves only while nothing else can happen: the call runs on a registered thread, and
// each step waits until every registered thread (the call's, the printer emulator's, the
// platform's own) is parked in a wait that only another thread or the clock can end. So the
// call sees every step, and no step is taken while an answer is on its way, however loaded the
// machine is.
#pragma once

#include <chrono>
#include <cstdint>
#include <future>
#include <thread>
#include <type_traits>
#include <utility>

#include "platform/host.h"
#include "platform/kernel.h"

namespace kq::testkit {

// The clock must be manual. Once ready() holds (say, the peer has seen the request the call is
// now waiting on), advances the clock by step_ms whenever every registered thread is parked,
// up to limit_ms of platform time; returns the call's result.
template <class F, class Ready>
auto RunPaced(F&& call, Ready&& ready, std::uint64_t step_ms = 250, std::uint64_t limit_ms = 600000) {
  using Result = std::invoke_result_t<F&>;
  std::packaged_task<Result()> task(std::forward<F>(call));
  auto future = task.get_future();
  std::thread worker = kq::kernel::StartThread([&task] { task(); });
  auto finished = [&] { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; };
  std::uint64_t moved = 0;
  std::uint64_t idle = 0;
  while (!finished() && moved < limit_ms) {
    // A call that is still not ready after some 10 s of real time gets the clock anyway, so a
    // broken test fails instead of hanging.
    if (!ready() && ++idle < 10000) {
      future.wait_for(std::chrono::milliseconds(1));
      continue;
    }
    // The same guard for a thread that never parks: after 10 s of real time the step is taken.
    kq::kernel::WaitUntilIdle(10000);
    if (finished()) break;
    kq::clock::Advance(step_ms);
    moved += step_ms;
  }
  worker.join();
  return future.get();
}

// Runs fn on a registered thread and moves the manual clock by step_ms whenever every
// registered thread is parked, until fn returns.
template <class F>
auto RunWhileClockMoves(F&& fn, std::uint64_t step_ms = 50) {
  return RunPaced(
      std::forward<F>(fn), [] { return true; }, step_ms, UINT64_MAX);
}

}  // namespace kq::testkit
