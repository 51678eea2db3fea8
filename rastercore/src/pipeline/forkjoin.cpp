#include "pipeline/forkjoin.h"

#include <array>

#include "codes.h"

namespace kq::raster {

namespace {

struct Share {
  const std::function<Status(int)>* work = nullptr;
  int index = 0;
  Status result;
  int* home = nullptr;  // where a started share notes the processor it ended on
};

DWORD RunShare(LPVOID p) {
  Share& share = *static_cast<Share*>(p);
  try {
    share.result = (*share.work)(share.index);
  } catch (...) {
    // Nothing may leave a thread routine; a share that ran out of memory failed.
    share.result = PipelineCode::NoMemory;
  }
  // Read by the caller's next call, after the join.
  if (share.home != nullptr) *share.home = static_cast<int>(GetCurrentProcessorNumber());
  return 0;
}

}  // namespace

HANDLE StartPlatformThread(LPTHREAD_START_ROUTINE routine, void* arg, int processor) {
  if (processor < 0) return CreateThread(nullptr, 0, routine, arg, 0, nullptr);
  HANDLE h = CreateThread(nullptr, 0, routine, arg, CREATE_SUSPENDED, nullptr);
  if (h == nullptr) return nullptr;
  // A processor the process may no longer use only loses the wish.
  SetThreadIdealProcessor(h, static_cast<DWORD>(processor));
  // A thread that cannot be made is never signalled: no handle, so that nobody waits for it.
  if (ResumeThread(h) == static_cast<DWORD>(-1)) {
    CloseHandle(h);
    return nullptr;
  }
  return h;
}

Status ForkJoin(int shares, const ThreadPolicy& policy, const std::function<Status(int)>& work,
                const std::function<void()>& whileWorkersRun, const std::function<void()>& ifCallerSkipped,
                ShareHomes* homes) {
  if (shares <= 0) return Status::Ok();
  if (shares > kMaxShares) return PipelineCode::InvalidPipeline;
  std::array<Share, kMaxShares> share{};
  for (int i = 0; i < shares; ++i) share[static_cast<std::size_t>(i)] = Share{&work, i, Status::Ok()};

  if (!policy.threaded) {
    for (int i = 0; i < shares; ++i) RunShare(&share[static_cast<std::size_t>(i)]);
    if (whileWorkersRun) whileWorkersRun();
  } else {
    std::array<HANDLE, kMaxShares> thread{};
    bool started = true;
    for (int i = shares - 1; i >= 1; --i) {
      auto& s = share[static_cast<std::size_t>(i)];
      int processor = -1;
      if (homes != nullptr) {
        s.home = &homes->processor[static_cast<std::size_t>(i)];
        processor = *s.home;
      }
      thread[static_cast<std::size_t>(i)] = policy.start ? policy.start(&RunShare, &s, processor) : nullptr;
      if (thread[static_cast<std::size_t>(i)] == nullptr) {
        s.result = PipelineCode::NoMemory;
        started = false;
        break;
      }
    }
    // With a share missing the stage fails anyway; the caller's share is not worth running.
    if (started) {
      RunShare(&share[0]);
      if (whileWorkersRun) whileWorkersRun();
    } else {
      share[0].result = Status::Ok();
      if (ifCallerSkipped) ifCallerSkipped();
    }
    for (int i = 1; i < shares; ++i) {
      HANDLE h = thread[static_cast<std::size_t>(i)];
      if (h == nullptr) continue;
      WaitForSingleObject(h, INFINITE);
      CloseHandle(h);
    }
  }
  FirstFailure first;
  for (int i = 0; i < shares; ++i) first.Note(share[static_cast<std::size_t>(i)].result);
  return first.result();
}

}  // namespace kq::raster
