// The one fork-join helper of the band threads.
//
// A stage that splits its work hands ForkJoin the number of shares and the work of one share.
// Share 0 runs on the calling thread; shares 1 .. n-1 run on threads started through the
// platform for this call only (started last share first) and all are joined before ForkJoin
// returns, so no thread outlives the call. Results are collected after the join. With
// threading off every share runs on the caller, in share order: the same code, one thread.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "platform/kernel.h"
#include "platform/win.h"
#include "result.h"

namespace kq::raster {

constexpr int kMaxShares = 8;

// Starts one thread running routine(arg), on `processor` first when it is not negative (a wish:
// the thread may still move); null when it cannot be started.
using StartThreadFn = HANDLE (*)(LPTHREAD_START_ROUTINE routine, void* arg, int processor);

// The platform's thread start.
HANDLE StartPlatformThread(LPTHREAD_START_ROUTINE routine, void* arg, int processor);

// The processor each started share of one stage ended on in its last call (-1: none yet). The
// next call starts that share's thread there, where the cache still holds the share's tables
// and the band's neighbourhood; a thread started on whatever processor is idlest runs its first
// milliseconds far slower, and a stage's share lasts only a few.
struct ShareHomes {
  std::array<int, kMaxShares> processor = [] {
    std::array<int, kMaxShares> none{};
    none.fill(-1);
    return none;
  }();
};

struct ThreadPolicy {
  bool threaded = true;
  StartThreadFn start = &StartPlatformThread;
};

// Runs work(i) for every share i in [0, shares). The first failing share in share order gives
// the result. A share whose thread cannot be started is not run and gives
// PipelineCode::NoMemory; the threads already started are still joined. `whileWorkersRun`, when
// given, runs on the calling thread after its own share and before the joins (with threading
// off: after every share), so that the caller can take finished work while the other shares go
// on; it is not run when a share's thread could not be started. `ifCallerSkipped`, when given,
// runs on the calling thread in that case instead, before the joins, so that started shares
// that wait for something of the caller's share can finish.
// `homes`, when given, places each started share's thread where the same share ended last time
// and notes where it ends now.
Status ForkJoin(int shares, const ThreadPolicy& policy, const std::function<Status(int)>& work,
                const std::function<void()>& whileWorkersRun = {}, const std::function<void()>& ifCallerSkipped = {},
                ShareHomes* homes = nullptr);

}  // namespace kq::raster
