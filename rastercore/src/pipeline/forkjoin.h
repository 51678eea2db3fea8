// The one fork-join helper of the band threads.
//
// A stage that splits its work hands ForkJoin the number of shares and the work of one share.
// Share 0 runs on the calling thread; shares 1 .. n-1 run on threads started through the
// platform for this call only (started last share first) and all are joined before ForkJoin
// returns, so no thread outlives the call. Results are collected after the join. With
// threading off every share runs on the caller, in share order: the same code, one thread.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/kernel.h"
#include "platform/win.h"
#include "result.h"

namespace kq::raster {

// Starts one thread running routine(arg); null when it cannot be started.
using StartThreadFn = HANDLE (*)(LPTHREAD_START_ROUTINE routine, void* arg);

// The platform's thread start.
HANDLE StartPlatformThread(LPTHREAD_START_ROUTINE routine, void* arg);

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
Status ForkJoin(int shares, const ThreadPolicy& policy, const std::function<Status(int)>& work,
                const std::function<void()>& whileWorkersRun = {}, const std::function<void()>& ifCallerSkipped = {});

}  // namespace kq::raster
