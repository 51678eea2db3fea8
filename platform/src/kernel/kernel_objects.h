// The kernel's waitable objects, as the waits see them.
#pragma once

#include <sched.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <string>

#include "platform/kernel.h"

namespace kq::kernel::detail {

// A waitable object. The wait locks every object it looks at (Lock/Unlock, in the order of
// their keys), asks whether each can be taken now and takes what it needs.
class Waitable : public kq::kernel::Object {
 public:
  virtual void Lock() = 0;
  virtual void Unlock() = 0;
  virtual bool Available() = 0;  // under Lock
  virtual DWORD Take() = 0;      // under Lock, after Available: WAIT_OBJECT_0 or WAIT_ABANDONED
  virtual std::atomic<std::uint32_t>* Wake() const = 0;
  // The order in which a wait for several objects locks them (machine-wide for named objects).
  virtual std::string Key() const = 0;
};

// A thread's handle: signalled when the thread has ended.
class ThreadObject final : public Waitable {
 public:
  ThreadObject();
  void Lock() override { mutex_.lock(); }
  void Unlock() override { mutex_.unlock(); }
  bool Available() override { return done_; }
  DWORD Take() override { return 0; }
  std::atomic<std::uint32_t>* Wake() const override { return wake_; }
  std::string Key() const override;
  void Finish(DWORD exitCode);
  void SetId(DWORD id);
  bool ExitCode(DWORD& code);
  // Before the thread starts: made suspended, it waits in WaitWhileSuspended until Resume.
  void MakeSuspended() { suspended_ = 1; }
  void WaitWhileSuspended();
  DWORD Resume();
  DWORD SetIdeal(DWORD processor);
  // A suspended thread whose system thread is made only when it is let go, on its ideal
  // processor: Hold keeps the routine (and the processors the creating thread may use), Launch
  // hands it over once, at the resume that ends the suspension.
  void Hold(LPTHREAD_START_ROUTINE start, LPVOID parameter);
  struct Launch {
    LPTHREAD_START_ROUTINE start = nullptr;
    LPVOID parameter = nullptr;
    int processor = -1;  // the ideal processor, or -1
    cpu_set_t free{};    // the processors it may use once started
  };
  bool TakeLaunch(Launch& launch);

 private:
  std::mutex mutex_;
  std::condition_variable idKnown_;
  bool done_ = false;    // guarded by mutex_
  DWORD exitCode_ = 0;   // guarded by mutex_
  DWORD id_ = 0;         // guarded by mutex_
  DWORD suspended_ = 0;  // guarded by mutex_
  DWORD ideal_ = 0;      // guarded by mutex_
  // A suspended thread held to its ideal processor until it is let go, then given back the
  // processors it had before (guarded by mutex_).
  bool held_ = false;
  cpu_set_t free_{};
  LPTHREAD_START_ROUTINE start_ = nullptr;  // a held routine (guarded by mutex_)
  LPVOID parameter_ = nullptr;
  bool idealSet_ = false;
  std::atomic<std::uint32_t>* wake_;
};

// Starts the system thread of a thread object: registered, its id published through `id` (when
// given), held on `processor` until it stands there when that is not negative (then free to use
// `free`). False when no thread can be made (nothing is left registered).
bool LaunchThread(const std::shared_ptr<ThreadObject>& object, LPTHREAD_START_ROUTINE start, LPVOID parameter,
                  const std::shared_ptr<std::promise<DWORD>>& id, int processor, const cpu_set_t* free);

// Abandons the mutexes the calling thread still owns (at its end).
void AbandonOwnedMutexes();

// Adds an entry to the process's log of impersonation calls (ImpersonationCalls).
void NoteImpersonationCall(std::string call);

}  // namespace kq::kernel::detail
