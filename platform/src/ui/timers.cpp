// Timers on the platform clock: each window's or thread's, due in its thread's loop.
#include <algorithm>

#include "platform/host.h"
#include "platform/kernel.h"
#include "ui_internal.h"

namespace kq::ui::detail {
namespace {

UINT_PTR g_nextTimerId = 0x7F00;  // thread timers' ids; under the lock

}  // namespace

bool TimerDueLocked(const ThreadQueue& q, std::uint64_t now) {
  for (const auto& t : q.timers)
    if (t.due <= now) return true;
  return false;
}

std::uint64_t NextDueLocked(const ThreadQueue& q) {
  std::uint64_t due = 0;
  for (const auto& t : q.timers)
    if (due == 0 || t.due < due) due = t.due;
  return due;
}

}  // namespace kq::ui::detail

using namespace kq::ui::detail;

// ---- Timers --------------------------------------------------------------------------------------

UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC proc) {
  ThreadQueue* q;
  {
    Lock lock(Mutex());
    if (window) {
      Window* w = FindOrFail(window);
      if (!w) return 0;
      q = QueueLocked(w->thread);
    } else {
      q = nullptr;
    }
  }
  if (!q) q = &OwnQueue();
  Lock lock(Mutex());
  if (elapse < 10) elapse = 10;  // the system's smallest period
  if (!window) id = g_nextTimerId++;
  std::uint64_t due = kq::clock::NowMs() + elapse;
  for (auto& t : q->timers)
    if (t.window == window && t.id == id) {
      t.elapse = elapse;
      t.due = due;
      t.proc = proc;
      Signal(*q);
      return window ? 1 : id;
    }
  q->timers.push_back({window, id, elapse, due, proc});
  Signal(*q);
  return window ? (id ? id : 1) : id;
}

BOOL KillTimer(HWND window, UINT_PTR id) {
  Lock lock(Mutex());
  DWORD thread = GetCurrentThreadId();
  if (window) {
    Window* w = FindLocked(window);
    if (!w) return FALSE;
    thread = w->thread;
  }
  ThreadQueue* q = QueueLocked(thread);
  if (!q) return FALSE;
  auto& t = q->timers;
  auto it = std::find_if(t.begin(), t.end(), [&](const Timer& x) { return x.window == window && x.id == id; });
  if (it == t.end()) return FALSE;
  t.erase(it);
  // A WM_TIMER already queued for it is not delivered.
  return TRUE;
}

// ---- Keys and hooks ------------------------------------------------------------------------------
