// Windows, classes, the per-thread queues and loops, sending and posting, timers, focus,
// rectangles, window data and subclassing.
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <set>

#include "../host/wide_text.h"
#include "../kernel/park.h"
#include "platform/host.h"
#include "platform/kernel.h"
#include "ui_internal.h"

namespace kq::ui::detail {
namespace {

using kq::host::detail::Wide;

// Holds the tables in which windows, classes, queues, hooks and registered messages are looked up,
// one set for the process, guarded by Mutex(). Messages travel two ways: a post appends to the
// target thread's queue for TakeMessage to hand out, while a send runs the window's procedure
// chain directly on its own thread, or is queued as a SentItem that the owning thread serves. A
// thread is woken through its eventfd. Code that calls window or hook procedures releases the
// mutex first and afterwards looks the window up again, because the procedure may have destroyed
// it.
struct State {
  std::map<std::uintptr_t, std::shared_ptr<Window>> windows;
  std::uintptr_t nextWindow = 0x10010;  // handles step by 4 and are never reused
  // Gives windows a strict creation order. AllWindowsLocked sorts by it, and PaintWaitingLocked
  // uses it to paint parents before their children.
  std::uint64_t nextCreated = 1;
  // Shares ownership with the thread-local holder of the same queue, which removes the entry when
  // its thread ends.
  std::map<DWORD, std::shared_ptr<ThreadQueue>> queues;
  // Searched from front to back, so position decides which of two classes with the same name wins:
  // application classes go in at the front, system ones at the back.
  std::vector<WindowClass> classes;
  ATOM nextAtom = 0xC000;
  std::map<std::u16string, UINT> registeredMessages;
  UINT nextMessage = 0xC000;
  // Ids for timers without a window. SetTimer counts up from here, so two such timers do not share
  // an id.
  UINT_PTR nextTimerId = 0x7F00;
  HWND foreground = nullptr;
  // Virtual-key codes counted as down. The set belongs to the process, so threads see the same key
  // state.
  std::set<int> keysHeld;
  struct Hook {
    HHOOK handle;
    int type;
    HOOKPROC proc;
    DWORD thread;  // 0: every thread of the process
  };
  std::vector<Hook> hooks;  // the newest first, as they are called
  std::uintptr_t nextHook = 0x50000;
  // The desktop has a handle but no entry in the windows table, so FindLocked gives null for it.
  // Functions that accept the desktop have to compare against this value before they look a window
  // up.
  HWND desktop = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x10000));
};

// Never destroyed: threads still running at exit use it.
State& S() {
  // A function-local static is built on first use and its initialization is thread-safe, so the
  // tables exist whichever thread or static constructor comes here first.
  static State* s = new State;
  return *s;
}

void RegisterBuiltins();

// EnsureBuiltins has to be called before Mutex() is taken. RegisterBuiltins locks the mutex
// itself, so a thread holding it while waiting for another thread's call_once would leave both
// stuck.
std::once_flag g_builtinsOnce;
void EnsureBuiltins() { std::call_once(g_builtinsOnce, RegisterBuiltins); }

// The calling thread's queue: marked dead when the thread ends, so that senders stop waiting.
struct QueueHolder {
  // Set by OwnQueue the first time the thread needs a queue. It stays null for threads that never
  // touch windows, and the destructor then has nothing to do.
  std::shared_ptr<ThreadQueue> queue;
  ~QueueHolder() {
    if (!queue) return;
    std::vector<std::shared_ptr<SentItem>> pending;
    {
      Lock lock(Mutex());
      // Cleared under the lock, in the same step that empties the sent list, so a sender either
      // gets its item into the list below or finds the queue no longer alive and gives up.
      queue->alive = false;
      pending.assign(queue->sent.begin(), queue->sent.end());
      queue->sent.clear();
      // Windows of an ended thread go with it, without messages.
      auto& s = S();
      for (auto it = s.windows.begin(); it != s.windows.end();) {
        if (it->second->thread == queue->thread)
          it = s.windows.erase(it);
        else
          ++it;
      }
      for (auto& item : pending) {
        // A sender in another thread waits for done. Without this mark and the signal it would
        // keep waiting for an answer that this thread can no longer give.
        item->done = true;
        if (ThreadQueue* r = QueueLocked(item->replyThread)) Signal(*r);
      }
      s.queues.erase(queue->thread);
    }
    // Closed after the queue has left the table. A later sender cannot find the queue any more, so
    // it cannot write to a closed descriptor or to one the system has reused.
    if (queue->fd >= 0) ::close(queue->fd);
  }
};
thread_local QueueHolder t_queue;

// Where DefSubclassProc continues: per window being called on this thread, the next index.
struct ChainFrame {
  HWND window;
  // Counted from the newest subclass, as in CallChain. The value -1 marks a frame in which the
  // window's own procedure is running, where no further subclass follows.
  std::size_t next;
};
// Works as a stack: a handler that sends another message pushes further frames on top, and each
// one is popped when its procedure returns.
thread_local std::vector<ChainFrame> t_chain;
// Copy of the posted message this thread last took or peeked at. GetMessageTime reads its time.
thread_local MSG t_lastMessage{};

// Finds a class by name, ignoring case, or by atom when the pointer is really a small integer.
// "Not found" is reported as classes.size(), so callers must compare before indexing. The index
// holds good only while the lock is held, since registering a class shifts the others by one.
std::size_t ClassIndexLocked(LPCWSTR name) {
  auto& s = S();
  if (!name) return s.classes.size();
  if (IS_INTRESOURCE(name)) {
    auto atom = static_cast<ATOM>(reinterpret_cast<std::uintptr_t>(name));
    for (std::size_t i = 0; i < s.classes.size(); ++i)
      if (s.classes[i].atom == atom) return i;
    return s.classes.size();
  }
  std::u16string n = Wide(name);
  for (std::size_t i = 0; i < s.classes.size(); ++i)
    if (EqualNoCase(s.classes[i].name, n)) return i;
  return s.classes.size();
}

// Calls the window's procedure chain from position `from` (0: the newest subclass).
LRESULT CallChain(HWND window, std::size_t from, UINT message, WPARAM wParam, LPARAM lParam) {
  // The entry is copied out under the lock and called after it is released, so a subclass may
  // remove itself while it runs without pulling the data from under the call.
  SubclassEntry entry{};
  WNDPROC proc = nullptr;
  bool subclass = false;
  {
    Lock lock(Mutex());
    Window* w = FindLocked(window);
    if (!w) return 0;
    if (from < w->subclasses.size()) {
      // Subclasses are stored oldest first but called newest first. With three of them, from 0
      // picks index 2, from 2 picks index 0, and from 3 falls through to the window's own
      // procedure.
      entry = w->subclasses[w->subclasses.size() - 1 - from];
      subclass = true;
    } else {
      proc = w->proc;
    }
  }
  if (subclass) {
    // Records where DefSubclassProc has to go on if this subclass passes the message along. Push
    // and pop must stay paired around the call.
    t_chain.push_back({window, from + 1});
    LRESULT r = entry.proc(window, message, wParam, lParam, entry.id, entry.refData);
    t_chain.pop_back();
    return r;
  }
  // The -1 frame covers the window's own procedure, so that DefSubclassProc skips it when it
  // searches for a place to continue.
  t_chain.push_back({window, static_cast<std::size_t>(-1)});
  LRESULT r = proc ? proc(window, message, wParam, lParam) : DefWindowProcW(window, message, wParam, lParam);
  t_chain.pop_back();
  return r;
}

// Starts the chain at the newest subclass on the calling thread. The caller must already be on the
// window's thread, and Send compares thread ids before coming here.
LRESULT DispatchHere(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return CallChain(window, 0, message, wParam, lParam);
}

// Runs what other threads sent to this one; true when it ran anything.
bool ServeSent(ThreadQueue& q) {
  bool any = false;
  for (;;) {
    std::shared_ptr<SentItem> item;
    {
      Lock lock(Mutex());
      if (q.sent.empty()) return any;
      // The item is taken off the list before it runs. A handler that waits in turn re-enters this
      // function and must not find the same item again.
      item = q.sent.front();
      q.sent.pop_front();
      item->started = true;
    }
    any = true;
    LRESULT r = 0;
    // Counted rather than flagged because serving can nest: a handler that sends to another thread
    // serves incoming items while it waits. InSendMessage reads the count.
    ++q.inSend;
    if (item->closure)
      item->closure();
    else if (IsWindow(item->window))
      r = DispatchHere(item->window, item->message, item->wParam, item->lParam);
    --q.inSend;
    // Result and done are written under the lock because the waiting sender reads them under it.
    // An item that nobody waits for carries reply thread 0, which names no queue, so no signal is
    // sent.
    Lock lock(Mutex());
    item->result = r;
    item->done = true;
    if (ThreadQueue* reply = QueueLocked(item->replyThread)) Signal(*reply);
  }
}

bool TimerDueLocked(const ThreadQueue& q, std::uint64_t now) {
  for (const auto& t : q.timers)
    if (t.due <= now) return true;
  return false;
}

// Gives the earliest due time among the queue's timers, or 0 when there are none. WaitQueue
// therefore treats 0 as "no timer" and not as a time.
std::uint64_t NextDueLocked(const ThreadQueue& q) {
  std::uint64_t due = 0;
  for (const auto& t : q.timers)
    if (due == 0 || t.due < due) due = t.due;
  return due;
}

// Blocks, parked, until ready() (checked under the lock) holds, something was sent to the
// thread, or (withTimers) one of its timers is due.
void WaitQueue(ThreadQueue& q, const std::function<bool()>& ready, bool withTimers) {
  for (;;) {
    std::uint64_t due = 0;
    {
      Lock lock(Mutex());
      // Sent items end the wait whatever the caller is waiting for, because the sender is blocked
      // until they run. Callers loop: they serve the items and then wait again.
      if (ready() || !q.sent.empty()) return;
      std::uint64_t drained;
      // Reading an eventfd returns its count and resets it to zero. The descriptor is
      // non-blocking, so the loop stops at the first read that finds nothing. Signals come under
      // the same lock, so one sent after this point makes the poll below return at once.
      while (::read(q.fd, &drained, sizeof drained) > 0) {
      }
      if (ready() || !q.sent.empty()) return;
      if (withTimers) {
        due = NextDueLocked(q);
        if (due && kq::clock::NowMs() >= due) return;
      }
    }
    // Upper bound for one sleep, after which the conditions are looked at again. With a real clock
    // and a timer due in 300 ms the sleep is 300 ms; due in 5000 ms, it is cut to 1000 and the
    // loop goes round again. A scaled clock does not run at the pace of the poll timeout, so it is
    // checked every 5 ms.
    int realMs = 1000;
    if (due) {
      std::uint64_t now = kq::clock::NowMs();
      if (now >= due) return;
      auto mode = kq::clock::CurrentMode();
      if (mode == kq::clock::Mode::Real)
        realMs = static_cast<int>(std::min<std::uint64_t>(due - now, 1000));
      else if (mode == kq::clock::Mode::Scaled)
        realMs = 5;
    }
    pollfd p{q.fd, POLLIN, 0};
    kq::kernel::PollParked(&p, 1, realMs, due != 0);
  }
}

bool Matches(const MSG& m, HWND filter, UINT minMsg, UINT maxMsg) {
  // A filter of -1 selects messages posted to the thread itself, which carry no window. A null
  // filter accepts both kinds.
  if (filter == reinterpret_cast<HWND>(static_cast<std::intptr_t>(-1))) {
    if (m.hwnd) return false;
  } else if (filter && m.hwnd != filter && !IsChild(filter, m.hwnd)) {
    return false;
  }
  // Zero for both bounds means no range. Otherwise both ends are included, so a range of 0x100 to
  // 0x109 accepts 0x100 and 0x109.
  if (minMsg == 0 && maxMsg == 0) return true;
  return m.message >= minMsg && m.message <= maxMsg;
}

// The first hook of a type for the calling thread, or null.
HOOKPROC FirstHook(int type, HHOOK* handle) {
  // Takes the first match in a list kept newest first. A hook counts when it was set for this
  // thread or for thread 0. The procedure is returned rather than called, so that the caller runs
  // it with the mutex released.
  Lock lock(Mutex());
  DWORD self = GetCurrentThreadId();
  for (const auto& h : S().hooks)
    if (h.type == type && (h.thread == 0 || h.thread == self)) {
      *handle = h.handle;
      return h.proc;
    }
  return nullptr;
}

// Mouse and keyboard hooks see an input message as it leaves the queue; a non-zero answer
// drops it. Returns whether the message is dropped.
bool HookDrops(MSG& m) {
  HHOOK handle = nullptr;
  // This hook receives a pointer to the message and may change it, so the tests below look at the
  // message as the hook left it. Its return value is not used.
  if (HOOKPROC get = FirstHook(WH_GETMESSAGE, &handle)) get(0, PM_REMOVE, reinterpret_cast<LPARAM>(&m));
  if (m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST) {
    if (HOOKPROC proc = FirstHook(WH_MOUSE, &handle)) {
      MOUSEHOOKSTRUCT info{{GET_X_LPARAM(m.lParam), GET_Y_LPARAM(m.lParam)}, m.hwnd, static_cast<UINT>(HTCLIENT), 0};
      // The message holds client coordinates, while a mouse hook expects screen coordinates.
      ClientToScreen(m.hwnd, &info.pt);
      return proc(0, m.message, reinterpret_cast<LPARAM>(&info)) != 0;
    }
  } else if (m.message == WM_KEYDOWN || m.message == WM_KEYUP || m.message == WM_SYSKEYDOWN ||
             m.message == WM_SYSKEYUP) {
    if (HOOKPROC proc = FirstHook(WH_KEYBOARD, &handle)) return proc(0, m.wParam, m.lParam) != 0;
  }
  return false;
}

// A window counts as shown when it and its ancestors have WS_VISIBLE. The walk stops at the first
// window without WS_CHILD, so a hidden owner does not hide the windows it owns.
bool ShownLocked(const Window* w) {
  for (; w; w = (w->style & WS_CHILD) ? FindLocked(w->parent) : nullptr)
    if (!(w->style & WS_VISIBLE)) return false;
  return true;
}

// The window of the thread whose WM_PAINT comes next: the earliest made (parents before their
// children) of those that are due, shown and pass the filter; null when none.
HWND PaintWaitingLocked(ThreadQueue& q, HWND filter, UINT minMsg, UINT maxMsg) {
  HWND best = nullptr;
  std::uint64_t first = 0;
  for (auto it = q.paints.begin(); it != q.paints.end();) {
    Window* w = FindLocked(*it);
    // Handles of windows that are gone are dropped on the way, since the set stores plain handles
    // that do not follow the window's lifetime.
    if (!w) {
      it = q.paints.erase(it);
      continue;
    }
    // The set is not in creation order, so the whole of it is scanned for the smallest created
    // number. A made-up WM_PAINT lets the same filter rules apply as for posted messages.
    if (ShownLocked(w) && (!best || w->created < first) &&
        Matches(MSG{*it, WM_PAINT, 0, 0, 0, {0, 0}}, filter, minMsg, maxMsg)) {
      best = *it;
      first = w->created;
    }
    ++it;
  }
  return best;
}

// One message for GetMessage / PeekMessage: sent ones run first; then posted ones, the quit
// request, paint, and due timers.
bool TakeMessage(ThreadQueue& q, MSG* out, HWND filter, UINT minMsg, UINT maxMsg, bool remove) {
  // Sent items run before anything is returned, even when the caller only peeks. The loop ends
  // after a pass that found nothing to run.
  while (ServeSent(q)) {
  }
  for (;;) {
    bool found = false;
    {
      Lock lock(Mutex());
      for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
        if (!Matches(*it, filter, minMsg, maxMsg)) continue;
        *out = *it;
        // Peeking leaves the message in the queue, so the next call with the same filter finds it
        // again.
        if (remove) q.posted.erase(it);
        q.lastTime = out->time;
        t_lastMessage = *out;
        found = true;
        break;
      }
    }
    if (!found) break;
    // Hooks run outside the lock and only when the message is really taken. A dropped message has
    // already left the queue, so the search starts over with the next one.
    if (remove && HookDrops(*out)) continue;
    return true;
  }
  Lock lock(Mutex());
  // Quitting is a flag and not a queue entry, and it is reached only when no posted message
  // matched. Messages posted before or after PostQuitMessage are thus delivered first.
  if (q.quit && (minMsg == 0 && maxMsg == 0 ? true : (WM_QUIT >= minMsg && WM_QUIT <= maxMsg))) {
    *out = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(q.quitCode), 0, GetTickCount(), {0, 0}};
    if (remove) q.quit = false;
    return true;
  }
  if (HWND paint = PaintWaitingLocked(q, filter, minMsg, maxMsg)) {
    *out = MSG{paint, WM_PAINT, 0, 0, GetTickCount(), {0, 0}};
    // Taking it ends the request even when the handler never calls BeginPaint, so a handler that
    // forgets to validate cannot keep its thread busy; the update rectangle stays for BeginPaint.
    if (remove) {
      q.paints.erase(paint);
      if (Window* w = FindLocked(paint)) w->paintDue = false;
    }
    return true;
  }
  // Timers are not queued: WM_TIMER is made up here when the due time has passed. The first due
  // timer in the list that passes the filter wins, and only when nothing else was waiting.
  std::uint64_t now = kq::clock::NowMs();
  for (auto& t : q.timers) {
    if (t.due > now) continue;
    MSG m{t.window, WM_TIMER, t.id, reinterpret_cast<LPARAM>(t.proc), static_cast<DWORD>(now), {0, 0}};
    if (!Matches(m, filter, minMsg, maxMsg)) continue;
    *out = m;
    // The next due time counts from now and not from the old due time, so missed periods merge.
    // With a period of 100, due at 1000 and taken at 1350, one message is delivered and the next
    // is due at 1450.
    if (remove) t.due = now + t.elapse;  // one WM_TIMER per period at most, as on Windows
    return true;
  }
  return false;
}

void AddChildLocked(Window& parent, HWND child) { parent.children.push_back(child); }

// Takes the handle out of the parent's child list. It does nothing for a window without a parent,
// since a null handle is not in the table.
void RemoveFromParentLocked(Window& w) {
  if (Window* p = FindLocked(w.parent)) {
    auto& c = p->children;
    c.erase(std::remove(c.begin(), c.end(), w.handle), c.end());
  }
}

// Runs on the owning thread, for a window already marked as destroying. The order matters to
// handlers: owned windows go first, then this one gets WM_DESTROY while its children still exist,
// then the children are destroyed, then WM_NCDESTROY comes last and the table entry is removed.
// The window is looked up afresh in each locked section because the handlers in between may change
// anything.
void DestroyTree(HWND window) {
  std::vector<HWND> owned, children;
  {
    Lock lock(Mutex());
    Window* w = FindLocked(window);
    if (!w) return;
    w->style &= ~WS_VISIBLE;
    // The handles are collected first and destroyed after the lock is released, as destroying
    // changes the very map being walked.
    for (auto& [h, o] : S().windows)
      if (o->owner == window && !o->destroying) owned.push_back(o->handle);
  }
  for (HWND o : owned) DestroyWindow(o);
  {
    Lock lock(Mutex());
    Window* w = FindLocked(window);
    if (!w) return;
    if (ThreadQueue* q = QueueLocked(w->thread)) {
      // Focus is given up if it lies in the window or in one of its descendants. IsChild locks the
      // mutex again, which works because it is recursive.
      if (q->focus == window || IsChild(window, q->focus)) q->focus = nullptr;
      if (q->active == window) q->active = nullptr;
    }
    if (S().foreground == window) S().foreground = nullptr;
  }
  DispatchHere(window, WM_DESTROY, 0, 0);
  {
    Lock lock(Mutex());
    // The child list is read only after WM_DESTROY, so children added or removed by that handler
    // are taken into account. Copying it is needed because each child removes itself from the
    // original.
    if (Window* w = FindLocked(window)) children = w->children;
  }
  for (HWND c : children) {
    {
      Lock lock(Mutex());
      Window* cw = FindLocked(c);
      if (!cw || cw->destroying) continue;
      // Marking the child here, under the same lock as the test, makes a DestroyWindow call from
      // one of its handlers return early instead of starting a second teardown.
      cw->destroying = true;
    }
    DestroyTree(c);
  }
  DispatchHere(window, WM_NCDESTROY, 0, 0);
  // Declared before the lock, so it is released after it: the window outlives its removal from the
  // table, and its memory is freed once the mutex is no longer held.
  std::shared_ptr<Window> keep;
  Lock lock(Mutex());
  auto it = S().windows.find(reinterpret_cast<std::uintptr_t>(window));
  if (it == S().windows.end()) return;
  keep = it->second;
  if (ThreadQueue* q = QueueLocked(keep->thread)) {
    // Timers and paint requests refer to the window by handle, so they are removed together with
    // it and cannot fire for a window that is gone.
    auto& t = q->timers;
    t.erase(std::remove_if(t.begin(), t.end(), [&](const Timer& x) { return x.window == window; }), t.end());
    q->paints.erase(window);
  }
  RemoveFromParentLocked(*keep);
  S().windows.erase(it);
}

// Adds up the positions from the window to its top-level ancestor, since a child's rectangle is
// relative to its parent. A child at (10, 20) in a panel at (5, 5) of a window at (100, 100) gives
// (115, 125). An unknown handle gives (0, 0).
POINT ScreenOriginLocked(HWND window) {
  POINT p{0, 0};
  for (Window* w = FindLocked(window); w; w = FindLocked(w->parent)) {
    p.x += w->rect.left;
    p.y += w->rect.top;
    if (!(w->style & WS_CHILD)) break;
  }
  return p;
}

}  // namespace

// Recursive, because functions that hold it call others that lock it again, such as DestroyTree
// calling IsChild. Do not hold it while sending: the receiving thread needs it to serve the
// message, and both would wait. It is allocated once and never freed, so threads still running at
// exit can use it.
std::recursive_mutex& Mutex() {
  static auto* m = new std::recursive_mutex;
  return *m;
}

// The pointer is good only while the caller holds the mutex, since the window may be destroyed as
// soon as it is released. Keep the handle and look it up again instead of keeping the pointer.
Window* FindLocked(HWND window) {
  auto& s = S();
  auto it = s.windows.find(reinterpret_cast<std::uintptr_t>(window));
  return it == s.windows.end() ? nullptr : it->second.get();
}

// For API entry points that must report a bad handle. Code that only probes uses FindLocked, which
// leaves the last error alone.
Window* FindOrFail(HWND window) {
  Window* w = FindLocked(window);
  if (!w) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return w;
}

ThreadQueue* QueueLocked(DWORD thread) {
  auto& s = S();
  auto it = s.queues.find(thread);
  return it == s.queues.end() ? nullptr : it->second.get();
}

// Creates the calling thread's queue on first use and enters it in the table, which is what makes
// the thread reachable for others. The reference stays good for the life of the thread, because
// the thread-local holder keeps the queue alive.
ThreadQueue& OwnQueue() {
  if (!t_queue.queue) {
    auto q = std::make_shared<ThreadQueue>();
    q->thread = GetCurrentThreadId();
    // Non-blocking, so that draining it in WaitQueue cannot hang, and closed on exec so that child
    // programs do not inherit it.
    q->fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    Lock lock(Mutex());
    S().queues[q->thread] = q;
    t_queue.queue = q;
  }
  return *t_queue.queue;
}

// Adds one to the queue's eventfd, which makes a poll on it return. Several signals before the
// thread wakes simply add up. Change the state first and signal while still holding the lock, so
// that the woken thread sees the change.
void Signal(ThreadQueue& q) {
  const std::uint64_t one = 1;
  [[maybe_unused]] auto n = ::write(q.fd, &one, sizeof one);
}

// Adds a rectangle to what the window still has to repaint and asks for one WM_PAINT. Nothing is
// drawn here: the owning thread paints when its loop finds no earlier work, or PaintNow forces it.
void Invalidate(HWND window, const RECT* rect, bool erase, bool children) {
  std::vector<HWND> inside;
  {
    Lock lock(Mutex());
    Window* w = FindLocked(window);
    if (!w) return;
    RECT client{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
    RECT r = client;
    // Clipped to the client area. For a 100 by 50 window, {80, 40, 200, 200} becomes {80, 40, 100,
    // 50}. If nothing is left, no paint is requested for this window.
    if (rect) IntersectRect(&r, rect, &client);
    if (r.right > r.left && r.bottom > r.top) {
      if (w->hasUpdate)
        UnionRect(&w->update, &w->update, &r);
      else
        w->update = r;
      w->hasUpdate = true;
      // An erase request sticks: a later call without erase does not cancel it.
      w->erase = w->erase || erase;
      // Further calls before the paint only grow the rectangle. The queue is told once, when the
      // request is new.
      if (!w->paintDue) {
        w->paintDue = true;
        if (ThreadQueue* q = QueueLocked(w->thread)) {
          q->paints.insert(window);
          Signal(*q);
        }
      }
    }
    if (children) inside = w->children;
  }
  // Children are invalidated whole, even when a rectangle was given for the parent.
  for (HWND c : inside) Invalidate(c, nullptr, erase, true);
}

// Paints a window at once instead of waiting for its thread's message loop, and then its
// descendants if asked. Windows that are hidden or have nothing due are passed over, though their
// children are still visited.
void PaintNow(HWND window, bool children) {
  bool due;
  std::vector<HWND> inside;
  {
    Lock lock(Mutex());
    Window* w = FindLocked(window);
    if (!w) return;
    due = w->paintDue && ShownLocked(w);
    if (due) {
      // The request is cleared before WM_PAINT is sent, so the message loop does not deliver a
      // second one for the same update. The update rectangle itself is left for the handler.
      w->paintDue = false;
      if (ThreadQueue* q = QueueLocked(w->thread)) q->paints.erase(window);
    }
    if (children) inside = w->children;
  }
  // Sent with the mutex released, since the window may belong to another thread that needs it to
  // answer.
  if (due) SendMessageW(window, WM_PAINT, 0, 0);
  for (HWND c : inside) PaintNow(c, true);
}

// Lists the handles from oldest to newest. Callers that want the topmost window first walk it
// backwards, as creation order stands in for stacking order here.
std::vector<HWND> AllWindowsLocked() {
  std::vector<std::pair<std::uint64_t, HWND>> v;
  for (auto& [h, w] : S().windows) v.emplace_back(w->created, w->handle);
  std::sort(v.begin(), v.end());
  std::vector<HWND> out;
  for (auto& p : v) out.push_back(p.second);
  return out;
}

// Appends at the end of the class list, behind classes registered by the application. The system
// flag keeps UnregisterClassW from removing it.
void RegisterSystemClass(const std::u16string& name, WNDPROC proc, int wndExtra) {
  Lock lock(Mutex());
  auto& s = S();
  WindowClass c;
  c.name = name;
  c.atom = s.nextAtom++;
  c.proc = proc;
  c.wndExtra = wndExtra;
  c.system = true;
  c.style = CS_GLOBALCLASS;
  s.classes.push_back(std::move(c));
}

// Returns 0 for an unknown window, which callers use as their test for a bad handle.
DWORD ThreadOf(HWND window) {
  Lock lock(Mutex());
  Window* w = FindLocked(window);
  return w ? w->thread : 0;
}

// Delivers a message and returns its result. On the window's own thread it is a plain call. For
// another thread an item is put in that thread's sent list, and this thread waits until the item
// is done.
LRESULT Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  DWORD thread = ThreadOf(window);
  if (!thread) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (thread == GetCurrentThreadId()) return DispatchHere(window, message, wParam, lParam);
  ThreadQueue& own = OwnQueue();
  auto item = std::make_shared<SentItem>();
  item->window = window;
  item->message = message;
  item->wParam = wParam;
  item->lParam = lParam;
  item->replyThread = own.thread;
  {
    Lock lock(Mutex());
    ThreadQueue* target = QueueLocked(thread);
    // A thread that has ended will not serve the item, so the call returns 0 instead of waiting.
    if (!target || !target->alive) return 0;
    target->sent.push_back(item);
    Signal(*target);
  }
  for (;;) {
    // While it waits, this thread goes on serving what others send to it. Without this, two
    // threads sending to each other at the same moment would block for good.
    ServeSent(own);
    {
      Lock lock(Mutex());
      if (item->done) return item->result;
    }
    WaitQueue(
        own, [&] { return item->done; }, false);
  }
}

// Runs a function on the given thread, at once if that is the current one and otherwise through
// the same list as sent messages. With wait set, the body may capture locals by reference, as the
// call returns after it has run or been abandoned. Without wait it must capture by value.
std::shared_ptr<SentItem> RunOn(DWORD thread, std::function<void()> body, bool wait) {
  auto item = std::make_shared<SentItem>();
  if (thread == GetCurrentThreadId()) {
    item->started = true;
    body();
    item->done = true;
    return item;
  }
  ThreadQueue& own = OwnQueue();
  item->closure = std::move(body);
  // Reply thread 0 stands for nobody waiting, so no one is signalled when the body has finished.
  item->replyThread = wait ? own.thread : 0;
  {
    Lock lock(Mutex());
    ThreadQueue* target = QueueLocked(thread);
    // If the target has no live queue, the item comes back without its body having run.
    if (!target || !target->alive) return item;
    target->sent.push_back(item);
    Signal(*target);
  }
  if (!wait) return item;
  for (;;) {
    ServeSent(own);
    {
      Lock lock(Mutex());
      if (item->done) return item;
    }
    WaitQueue(
        own, [&] { return item->done; }, false);
  }
}

// Sends WM_COMMAND with the control's id in the low word and the notification code in the high
// word. Id 5 with code 2 gives 0x00020005. The values are copied under the lock and the send
// happens after it is released.
void NotifyParent(HWND control, WORD code) {
  HWND parent = nullptr;
  int id = 0;
  {
    Lock lock(Mutex());
    Window* w = FindLocked(control);
    if (!w) return;
    parent = w->parent;
    id = w->id;
  }
  if (parent) Send(parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), code), reinterpret_cast<LPARAM>(control));
}

// Returns a copy, so the text stays usable after the lock is released, whatever happens to the
// window.
std::u16string TextOf(HWND window) {
  Lock lock(Mutex());
  Window* w = FindLocked(window);
  return w ? w->text : std::u16string();
}

// Covers ASCII and the Latin-1 letters, where the capital lies 32 below: 0xE9 becomes 0xC9. 0xF7
// is the division sign and not a letter, so it is left out. Other characters stay as they are, and
// the length does not change.
std::u16string Upper(std::u16string_view s) {
  std::u16string out(s);
  for (auto& c : out) {
    if (c >= u'a' && c <= u'z')
      c = static_cast<char16_t>(c - 32);
    else if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
      c = static_cast<char16_t>(c - 32);
  }
  return out;
}

bool EqualNoCase(std::u16string_view a, std::u16string_view b) { return a.size() == b.size() && Upper(a) == Upper(b); }

// Copies as much as fits, adds a terminator and returns the count without it. "Hello" into a
// buffer of 4 stores "Hel" and returns 3. A null buffer or a size of 0 or less writes nothing and
// returns 0.
int CopyOut(const std::u16string& text, LPWSTR buffer, int size) {
  if (!buffer || size <= 0) return 0;
  int n = static_cast<int>(text.size()) < size ? static_cast<int>(text.size()) : size - 1;
  std::memcpy(buffer, text.data(), static_cast<std::size_t>(n) * sizeof(WCHAR));
  buffer[n] = 0;
  return n;
}

// Replaces the whole set, so keys missing from the new list count as released.
void SetKeysHeld(const std::vector<int>& keys) {
  Lock lock(Mutex());
  S().keysHeld = std::set<int>(keys.begin(), keys.end());
}

}  // namespace kq::ui::detail

using namespace kq::ui::detail;
using kq::host::detail::Wide;

// ---- Classes -------------------------------------------------------------------------------------

namespace kq::ui::detail {
namespace {
LRESULT DialogClassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefDlgProcW(window, message, wParam, lParam);
}
}  // namespace
// Defined beside each control.
LRESULT ButtonProc(HWND, UINT, WPARAM, LPARAM);
LRESULT EditProc(HWND, UINT, WPARAM, LPARAM);
LRESULT StaticProc(HWND, UINT, WPARAM, LPARAM);
LRESULT ListBoxProc(HWND, UINT, WPARAM, LPARAM);
LRESULT ComboBoxProc(HWND, UINT, WPARAM, LPARAM);
LRESULT ScrollBarProc(HWND, UINT, WPARAM, LPARAM);
LRESULT ProgressProc(HWND, UINT, WPARAM, LPARAM);
LRESULT TrackbarProc(HWND, UINT, WPARAM, LPARAM);
LRESULT UpDownProc(HWND, UINT, WPARAM, LPARAM);
LRESULT TabProc(HWND, UINT, WPARAM, LPARAM);
LRESULT IpAddressProc(HWND, UINT, WPARAM, LPARAM);
LRESULT ListViewProc(HWND, UINT, WPARAM, LPARAM);
namespace {
// Run once through EnsureBuiltins. A control whose class is missing here cannot be created by
// name, unless the application registers that name itself.
void RegisterBuiltins() {
  RegisterSystemClass(u"Button", ButtonProc);
  RegisterSystemClass(u"Edit", EditProc);
  RegisterSystemClass(u"Static", StaticProc);
  RegisterSystemClass(u"ListBox", ListBoxProc);
  RegisterSystemClass(u"ScrollBar", ScrollBarProc);
  RegisterSystemClass(u"ComboBox", ComboBoxProc);
  // Dialogs get DLGWINDOWEXTRA bytes of window data in front of which the dialog's own fields sit,
  // as GetWindowLongPtrW shows.
  RegisterSystemClass(u"#32770", DialogClassProc, DLGWINDOWEXTRA);
  RegisterSystemClass(u"msctls_progress32", ProgressProc);
  RegisterSystemClass(u"msctls_trackbar32", TrackbarProc);
  RegisterSystemClass(u"msctls_updown32", UpDownProc);
  RegisterSystemClass(u"SysTabControl32", TabProc);
  RegisterSystemClass(u"SysIPAddress32", IpAddressProc);
  RegisterSystemClass(u"SysListView32", ListViewProc);
  // Common classes no part drives: plain windows that keep their text.
  for (const char16_t* name :
       {u"SysTreeView32", u"SysLink", u"SysDateTimePick32", u"SysMonthCal32", u"RichEdit20W", u"RICHEDIT50W",
        u"msctls_hotkey32", u"tooltips_class32", u"SysAnimate32", u"ComboBoxEx32"})
    RegisterSystemClass(name, DefWindowProcW);
}
}  // namespace
}  // namespace kq::ui::detail

ATOM RegisterClassExW(const WNDCLASSEXW* wc) {
  if (!wc || !wc->lpszClassName || !wc->lpfnWndProc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  EnsureBuiltins();
  Lock lock(Mutex());
  auto& s = S();
  std::u16string name = IS_INTRESOURCE(wc->lpszClassName) ? std::u16string() : Wide(wc->lpszClassName);
  for (auto& c : s.classes) {
    if (!EqualNoCase(c.name, name)) continue;
    // A name is taken only within the same instance. Another instance may use it too, and an
    // application may reuse the name of a system class such as "Button".
    if (!c.system && c.instance == wc->hInstance) {
      SetLastError(ERROR_CLASS_ALREADY_EXISTS);
      return 0;
    }
  }
  WindowClass c;
  c.name = name;
  c.atom = s.nextAtom++;
  c.style = wc->style;
  c.proc = wc->lpfnWndProc;
  c.clsExtra = wc->cbClsExtra;
  c.wndExtra = wc->cbWndExtra;
  c.instance = wc->hInstance;
  c.icon = wc->hIcon;
  c.cursor = wc->hCursor;
  c.background = wc->hbrBackground;
  // An application's class of the same name comes before the system's.
  s.classes.insert(s.classes.begin(), std::move(c));
  // The lock is still held, so the front entry is the one just inserted.
  return s.classes.front().atom;
}

ATOM RegisterClassW(const WNDCLASSW* wc) {
  if (!wc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  WNDCLASSEXW ex{sizeof(WNDCLASSEXW), wc->style,        wc->lpfnWndProc,   wc->cbClsExtra,
                 wc->cbWndExtra,      wc->hInstance,    wc->hIcon,         wc->hCursor,
                 wc->hbrBackground,   wc->lpszMenuName, wc->lpszClassName, nullptr};
  return RegisterClassExW(&ex);
}

BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance) {
  EnsureBuiltins();
  Lock lock(Mutex());
  auto& s = S();
  std::size_t i = ClassIndexLocked(className);
  // System classes cannot be removed and are reported as if they did not exist.
  if (i >= s.classes.size() || s.classes[i].system) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  // Windows already created keep working, because they copied the procedure, name and background
  // from the class.
  s.classes.erase(s.classes.begin() + static_cast<std::ptrdiff_t>(i));
  return TRUE;
}

BOOL GetClassInfoExW(HINSTANCE, LPCWSTR className, WNDCLASSEXW* wc) {
  EnsureBuiltins();
  Lock lock(Mutex());
  auto& s = S();
  std::size_t i = ClassIndexLocked(className);
  if (i >= s.classes.size() || !wc) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  const auto& c = s.classes[i];
  *wc = WNDCLASSEXW{sizeof(WNDCLASSEXW), c.style, c.proc,    c.clsExtra, c.wndExtra, c.instance, c.icon, c.cursor,
                    c.background,        nullptr, className, nullptr};
  return TRUE;
}

int GetClassNameW(HWND window, LPWSTR name, int size) {
  Lock lock(Mutex());
  Window* w = FindOrFail(window);
  return w ? CopyOut(w->className, name, size) : 0;
}

// ---- Creation and destruction --------------------------------------------------------------------

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  // Done before the lock below is taken, for the reason given at the once flag.
  EnsureBuiltins();
  // The window will belong to the calling thread, which therefore needs a queue even if it has not
  // used one so far.
  ThreadQueue& q = OwnQueue();
  HWND handle;
  {
    Lock lock(Mutex());
    auto& s = S();
    // A message-only window is treated as an ordinary window without a parent.
    if (parent == HWND_MESSAGE) parent = nullptr;
    if (parent && !FindLocked(parent)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    if ((style & WS_CHILD) && !parent) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    std::size_t ci = ClassIndexLocked(className);
    if (ci >= s.classes.size()) {
      SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    // This reference points into the class vector and is good only under this lock, so what the
    // window needs is copied now.
    const WindowClass& c = s.classes[ci];
    auto w = std::make_shared<Window>();
    w->handle = reinterpret_cast<HWND>(s.nextWindow);
    s.nextWindow += 4;
    w->created = s.nextCreated++;
    w->thread = q.thread;
    w->className = c.name;
    w->proc = c.proc;
    w->instance = instance;
    w->text = windowName && !IS_INTRESOURCE(windowName) ? Wide(windowName) : std::u16string();
    w->style = style;
    w->exStyle = exStyle;
    // Default positions and sizes become 0. The parameters themselves are changed, so the
    // CREATESTRUCT passed to the handlers shows the same zeros.
    if (x == CW_USEDEFAULT) x = y = 0;
    if (width == CW_USEDEFAULT) width = height = 0;
    w->rect = RECT{x, y, x + std::max(width, 0), y + std::max(height, 0)};
    w->extra.assign(static_cast<std::size_t>(std::max(c.wndExtra, 0)), 0);
    w->background = c.background;
    if (style & WS_CHILD) {
      w->parent = parent;
      // For a child window the menu argument carries its control id, the number GetDlgItem
      // searches for.
      w->id = static_cast<int>(reinterpret_cast<std::uintptr_t>(menu));
      AddChildLocked(*FindLocked(parent), w->handle);
    } else if (parent) {
      // A top-level window's "parent" is its owner: the top-level ancestor of the window given.
      HWND owner = parent;
      // Climbs out of child windows. If the parent given is a button in a panel of the main
      // window, the owner becomes the main window.
      for (Window* o = FindLocked(owner); o && (o->style & WS_CHILD) && o->parent; o = FindLocked(o->parent))
        owner = o->parent;
      w->owner = owner;
      w->menu = menu;
    } else {
      w->menu = menu;
    }
    handle = w->handle;
    // From here on the handle can be found. This has to come before the messages below, since
    // dispatching looks the window up in the table.
    s.windows.emplace(reinterpret_cast<std::uintptr_t>(handle), std::move(w));
  }
  // Local copy whose characters the CREATESTRUCT points to. It has to live until both creation
  // messages have returned.
  std::u16string name = windowName && !IS_INTRESOURCE(windowName) ? Wide(windowName) : std::u16string();
  CREATESTRUCTW cs{param,        instance,  menu,   parent, height, width, y, x, static_cast<LONG>(style),
                   name.c_str(), className, exStyle};
  // WM_NCCREATE must answer non-zero and WM_CREATE must not answer -1, or the window is taken down
  // again. DefWindowProcW answers WM_NCCREATE with TRUE, so a procedure that handles it without
  // passing it on has to do the same.
  if (!DispatchHere(handle, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs)) ||
      DispatchHere(handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    DestroyWindow(handle);
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // A handler may have destroyed the window during creation, and then its handle must not be
  // returned.
  if (!IsWindow(handle)) return nullptr;
  if (style & WS_VISIBLE) Invalidate(handle, nullptr, true);
  // A visible top-level window becomes the foreground window and the active one of its thread as
  // soon as it is created. Children do not change either.
  if ((style & WS_VISIBLE) && !(style & WS_CHILD)) {
    Lock lock(Mutex());
    S().foreground = handle;
    q.active = handle;
  }
  return handle;
}

HWND CreateWindowW(LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width, int height, HWND parent,
                   HMENU menu, HINSTANCE instance, LPVOID param) {
  return CreateWindowExW(0, className, windowName, style, x, y, width, height, parent, menu, instance, param);
}

BOOL DestroyWindow(HWND window) {
  DWORD thread;
  {
    Lock lock(Mutex());
    Window* w = FindOrFail(window);
    // A window already on its way out counts as success, so a handler of WM_DESTROY may call this
    // again without starting a second teardown.
    if (!w || w->destroying) {
      if (w) return TRUE;
      return FALSE;
    }
    thread = w->thread;
  }
  if (thread != GetCurrentThreadId()) {
    // Teardown must run on the window's own thread, where its handlers belong. Capturing r by
    // reference is fine because RunOn waits. If the thread has ended, r stays FALSE.
    BOOL r = FALSE;
    RunOn(
        thread, [&] { r = DestroyWindow(window); }, true);
    return r;
  }
  {
    Lock lock(Mutex());
    Window* w = FindLocked(window);
    if (!w) return FALSE;
    // Set under the lock before any message is sent. The early test above and DestroyTree both
    // rely on it to run the teardown once.
    w->destroying = true;
  }
  DestroyTree(window);
  return TRUE;
}

BOOL IsWindow(HWND window) {
  if (!window) return FALSE;
  Lock lock(Mutex());
  Window* w = FindLocked(window);
  return w ? TRUE : FALSE;
}

// True for a descendant at any depth, not just a direct child. The climb ends at the first window
// without WS_CHILD, so an owned window is not a child of its owner, and a window is not a child of
// itself.
BOOL IsChild(HWND parent, HWND window) {
  if (!parent || !window) return FALSE;
  Lock lock(Mutex());
  for (Window* w = FindLocked(window); w && (w->style & WS_CHILD); w = FindLocked(w->parent))
    if (w->parent == parent) return TRUE;
  return FALSE;
}

// ---- Default handling ----------------------------------------------------------------------------

LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    // CreateWindowExW gives up when this answer is zero.
    case WM_NCCREATE: return TRUE;
    case WM_SETTEXT: {
      Lock lock(Mutex());
      Window* w = FindLocked(window);
      if (!w) return FALSE;
      w->text = Wide(reinterpret_cast<LPCWSTR>(lParam));
      return TRUE;
    }
    case WM_GETTEXT: {
      Lock lock(Mutex());
      Window* w = FindLocked(window);
      return w ? CopyOut(w->text, reinterpret_cast<LPWSTR>(lParam), static_cast<int>(wParam)) : 0;
    }
    case WM_GETTEXTLENGTH: {
      Lock lock(Mutex());
      Window* w = FindLocked(window);
      return w ? static_cast<LRESULT>(w->text.size()) : 0;
    }
    case WM_SETFONT: {
      Lock lock(Mutex());
      if (Window* w = FindLocked(window)) w->font = reinterpret_cast<HFONT>(wParam);
      return 0;
    }
    case WM_GETFONT: {
      Lock lock(Mutex());
      Window* w = FindLocked(window);
      return w ? reinterpret_cast<LRESULT>(w->font) : 0;
    }
    case WM_SETICON: {
      Lock lock(Mutex());
      Window* w = FindLocked(window);
      if (!w) return 0;
      // A reference, so that the old icon can be returned and the new one stored through the same
      // choice of slot. Anything but ICON_BIG goes to the small one.
      HICON& slot = wParam == ICON_BIG ? w->iconBig : w->iconSmall;
      HICON old = slot;
      slot = reinterpret_cast<HICON>(lParam);
      return reinterpret_cast<LRESULT>(old);
    }
    case WM_GETICON: {
      Lock lock(Mutex());
      Window* w = FindLocked(window);
      if (!w) return 0;
      return reinterpret_cast<LRESULT>(wParam == ICON_BIG ? w->iconBig : w->iconSmall);
    }
    case WM_CLOSE: DestroyWindow(window); return 0;
    case WM_SYSCOMMAND:
      // The low four bits of the command are used by the system and must be masked off: 0xF063
      // still means SC_CLOSE, 0xF060. The close is sent as a message, so the window's own WM_CLOSE
      // handler and its subclasses get their say.
      if ((wParam & 0xFFF0) == SC_CLOSE) SendMessageW(window, WM_CLOSE, 0, 0);
      return 0;
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC: {
      HDC dc = reinterpret_cast<HDC>(wParam);
      // Edits and list boxes use the window colours, the other kinds the button-face colours. Text
      // background and brush have to match, or the text would stand on patches of another colour.
      bool window_ = message == WM_CTLCOLOREDIT || message == WM_CTLCOLORLISTBOX;
      SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
      SetBkColor(dc, GetSysColor(window_ ? COLOR_WINDOW : COLOR_BTNFACE));
      return reinterpret_cast<LRESULT>(GetSysColorBrush(window_ ? COLOR_WINDOW : COLOR_BTNFACE));
    }
    case WM_NCHITTEST: return HTCLIENT;
    case WM_MOUSEACTIVATE: return 1;  // MA_ACTIVATE
    case WM_ERASEBKGND: {
      // Only the brush handle is read under the lock, and the filling is done after it is
      // released. Without a brush the answer is 0, which tells the caller that nothing was erased.
      HBRUSH brush;
      {
        Lock lock(Mutex());
        Window* w = FindLocked(window);
        brush = w ? w->background : nullptr;
      }
      if (!brush) return 0;
      RECT client;
      GetClientRect(window, &client);
      FillRect(reinterpret_cast<HDC>(wParam), &client, brush);
      return 1;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(window, &ps);
      EndPaint(window, &ps);
      return 0;
    }
    default: return 0;
  }
}

LRESULT CallWindowProcW(WNDPROC proc, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return proc ? proc(window, message, wParam, lParam) : 0;
}

// ---- Text ----------------------------------------------------------------------------------------

BOOL SetWindowTextW(HWND window, LPCWSTR text) {
  if (!IsWindow(window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // Send returns after the handler has finished, so this local copy outlives its use even when the
  // window belongs to another thread.
  std::u16string t = Wide(text);
  return Send(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(t.c_str())) ? TRUE : FALSE;
}

int GetWindowTextW(HWND window, LPWSTR text, int size) {
  DWORD thread = ThreadOf(window);
  if (!thread) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (!text || size <= 0) return 0;
  // On its own thread the window is asked through WM_GETTEXT, so its procedure may supply the
  // text. For a window of another thread the stored text is read directly, which cannot block on a
  // thread that is busy.
  if (thread == GetCurrentThreadId())
    return static_cast<int>(Send(window, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(text)));
  return CopyOut(TextOf(window), text, size);
}

int GetWindowTextLengthW(HWND window) {
  DWORD thread = ThreadOf(window);
  if (!thread) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (thread == GetCurrentThreadId()) return static_cast<int>(Send(window, WM_GETTEXTLENGTH, 0, 0));
  return static_cast<int>(TextOf(window).size());
}

// ---- Relations -----------------------------------------------------------------------------------

HWND GetDlgItem(HWND parent, int id) {
  Lock lock(Mutex());
  Window* p = parent ? FindLocked(parent) : nullptr;
  if (p) {
    // Looks at direct children in the order they were added and returns the first with this id, so
    // a duplicate id hides the later ones.
    for (HWND c : p->children)
      if (Window* w = FindLocked(c); w && w->id == id) return c;
  }
  SetLastError(p ? ERROR_CONTROL_ID_NOT_FOUND : ERROR_INVALID_WINDOW_HANDLE);
  return nullptr;
}

int GetDlgCtrlID(HWND window) {
  Lock lock(Mutex());
  Window* w = FindOrFail(window);
  return w ? w->id : 0;
}

HWND GetParent(HWND window) {
  Lock lock(Mutex());
  Window* w = FindOrFail(window);
  if (!w) return nullptr;
  // A top-level window reports its owner here, or null if it has none.
  return (w->style & WS_CHILD) ? w->parent : w->owner;
}

HWND SetParent(HWND window, HWND parent) {
  Lock lock(Mutex());
  Window* w = FindOrFail(window);
  if (!w || (parent && !FindLocked(parent))) return nullptr;
  HWND old = w->parent;
  // Taken out of the old parent's list before w->parent is changed, because the list is found
  // through that field.
  RemoveFromParentLocked(*w);
  w->parent = parent;
  if (parent) {
    AddChildLocked(*FindLocked(parent), window);
  } else {
    // Without a parent it must count as top-level. The walks up the tree and the window lists go
    // by WS_CHILD and not by the parent field.
    w->style &= ~WS_CHILD;
  }
  return old ? old : GetDesktopWindow();
}

// GA_PARENT gives the direct parent, with the desktop for top-level windows. Other flags climb to
// the top-level window, and GA_ROOTOWNER then goes on along the chain of owners until one has
// none.
HWND GetAncestor(HWND window, UINT flags) {
  Lock lock(Mutex());
  Window* w = FindOrFail(window);
  if (!w) return nullptr;
  if (flags == GA_PARENT) return (w->style & WS_CHILD) ? w->parent : GetDesktopWindow();
  while ((w->style & WS_CHILD) && FindLocked(w->parent)) w = FindLocked(w->parent);
  if (flags == GA_ROOTOWNER)
    while (FindLocked(w->owner)) w = FindLocked(w->owner);
  return w->handle;
}

HWND GetWindow(HWND window, UINT relation) {
  Lock lock(Mutex());
  Window* w = FindOrFail(window);
  if (!w) return nullptr;
  if (relation == GW_CHILD) return w->children.empty() ? nullptr : w->children.front();
  if (relation == GW_OWNER) return w->owner;
  // Children are ordered by their parent's list, top-level windows by age. First, last, next and
  // previous are read off this list, so the first top-level window is the oldest.
  std::vector<HWND> siblings;
  if (Window* p = FindLocked(w->parent); p && (w->style & WS_CHILD)) {
    siblings = p->children;
  } else {
    for (HWND h : AllWindowsLocked())
      if (Window* o = FindLocked(h); o && !(o->style & WS_CHILD)) siblings.push_back(h);
  }
  auto it = std::find(siblings.begin(), siblings.end(), window);
  if (it == siblings.end()) return nullptr;
  switch (relation) {
    case GW_HWNDFIRST: return siblings.front();
    case GW_HWNDLAST: return siblings.back();
    case GW_HWNDNEXT: return it + 1 == siblings.end() ? nullptr : *(it + 1);
    case GW_HWNDPREV: return it == siblings.begin() ? nullptr : *(it - 1);
    default: return nullptr;
  }
}

HWND GetTopWindow(HWND window) {
  if (!window) {
    Lock lock(Mutex());
    auto all = AllWindowsLocked();
    // Walked from the newest window backwards, so the latest top-level window is reported as the
    // top one.
    for (auto it = all.rbegin(); it != all.rend(); ++it)
      if (Window* w = FindLocked(*it); w && !(w->style & WS_CHILD)) return *it;
    return nullptr;
  }
  return GetWindow(window, GW_CHILD);
}

// Read without the lock, as the handle is set when the state is built and not changed afterwards.
HWND GetDesktopWindow() { return S().desktop; }

HWND FindWindowW(LPCWSTR className, LPCWSTR windowName) {
  Lock lock(Mutex());
  auto all = AllWindowsLocked();
  // The newest top-level window that matches wins. The class name is compared without regard to
  // case, the title exactly, and a null argument matches everything.
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    Window* w = FindLocked(*it);
    if (!w || (w->style & WS_CHILD)) continue;
    if (className && !IS_INTRESOURCE(className) && !EqualNoCase(w->className, Wide(className))) continue;
    if (windowName && w->text != Wide(windowName)) continue;
    return *it;
  }
  return nullptr;
}

BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM param) {
  std::vector<HWND> list;
  {
    Lock lock(Mutex());
    // Lists a child before its own children, depth first. It is a std::function because a lambda
    // cannot call itself by name.
    std::function<void(HWND)> walk = [&](HWND h) {
      Window* w = FindLocked(h);
      if (!w) return;
      for (HWND c : w->children) {
        list.push_back(c);
        walk(c);
      }
    };
    walk(parent);
  }
  // The callback runs on a snapshot with the lock released, so it may create or destroy windows.
  // Handles that have died since are skipped. A callback that returns FALSE ends the enumeration,
  // and so the result is FALSE.
  for (HWND h : list)
    if (IsWindow(h) && !proc(h, param)) return FALSE;
  return TRUE;
}

BOOL EnumWindows(WNDENUMPROC proc, LPARAM param) {
  std::vector<HWND> list;
  {
    Lock lock(Mutex());
    auto all = AllWindowsLocked();
    for (auto it = all.rbegin(); it != all.rend(); ++it)
      if (Window* w = FindLocked(*it); w && !(w->style & WS_CHILD)) list.push_back(*it);
  }
  for (HWND h : list)
    if (IsWindow(h) && !proc(h, param)) return FALSE;
  return TRUE;
}

BOOL EnumThreadWindows(DWORD threadId, WNDENUMPROC proc, LPARAM param) {
  std::vector<HWND> list;
  {
    Lock lock(Mutex());
    for (HWND h : AllWindowsLocked())
      if (Window* w = FindLocked(h); w && !(w->style & WS_CHILD) && w->thread == threadId) list.push_back(h);
  }
  for (HWND h : list)
    if (IsWindow(h) && !proc(h, param)) return FALSE;
  return TRUE;
}

DWORD GetWindowThreadProcessId(HWND window, DWORD* processId) {
  DWORD t = ThreadOf(window);
  if (processId) *processId = t ? GetCurrentProcessId() : 0;
  return t;
}

// ---- Window data ---------------------------------------------------------------------------------

LONG_PTR GetWindowLongPtrW(HWND window, int index) {
  Lock lock(Mutex());
  Window* w = FindOrFail(window);
  if (!w) return 0;
  switch (index) {
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(w->instance);
    case GWLP_HWNDPARENT: return reinterpret_cast<LONG_PTR>((w->style & WS_CHILD) ? w->parent : w->owner);
    case GWLP_ID: return w->id;
    // The cast to LONG keeps the sign, so a style with the top bit set, such as WS_POPUP, comes
    // back as a negative number.
    case GWL_STYLE: return static_cast<LONG>(w->style);
    case GWL_EXSTYLE: return static_cast<LONG>(w->exStyle);
    case GWLP_USERDATA: return w->userData;
    default: break;
  }
  // The dialog fields are asked before the extra bytes because their indexes are also non-negative
  // offsets. For a dialog, index 0 is its message result and not the first extra bytes.
  if (w->dialog) {
    if (index == DWLP_MSGRESULT) return w->dialog->msgResult;
    if (index == DWLP_DLGPROC) return reinterpret_cast<LONG_PTR>(w->dialog->proc);
    if (index == DWLP_USER) return w->dialog->user;
  }
  // The whole value must fit. With 16 extra bytes and an 8-byte LONG_PTR, index 8 is accepted and
  // 9 is refused. memcpy is used because the offset need not be aligned.
  if (index >= 0 && static_cast<std::size_t>(index) + sizeof(LONG_PTR) <= w->extra.size()) {
    LONG_PTR v;
    std::memcpy(&v, w->extra.data() + index, sizeof v);
    return v;
  }
  SetLastError(ERROR_INVALID_INDEX);
  return 0;
}

// Stores a value and returns the one it replaces. A return of 0 can therefore be either an old
// value of 0 or a failure, which also sets the last error.
LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value) {
  HWND notify = nullptr;
  LONG_PTR old = 0;
  {
    Lock lock(Mutex());
    Window* w = FindOrFail(window);
    if (!w) return 0;
    switch (index) {
      case GWLP_WNDPROC:
        old = reinterpret_cast<LONG_PTR>(w->proc);
        w->proc = reinterpret_cast<WNDPROC>(value);
        return old;
      case GWLP_HINSTANCE:
        old = reinterpret_cast<LONG_PTR>(w->instance);
        w->instance = reinterpret_cast<HINSTANCE>(value);
        return old;
      case GWLP_HWNDPARENT:
        old = reinterpret_cast<LONG_PTR>(w->owner);
        w->owner = reinterpret_cast<HWND>(value);
        return old;
      case GWLP_ID:
        old = w->id;
        w->id = static_cast<int>(value);
        return old;
      case GWL_STYLE:
        old = static_cast<LONG>(w->style);
        w->style = static_cast<DWORD>(value);
        // Only a change of style or extended style is announced to the window. The message goes
        // out after the locked block ends.
        notify = window;
        break;
      case GWL_EXSTYLE:
        old = static_cast<LONG>(w->exStyle);
        w->exStyle = static_cast<DWORD>(value);
        notify = window;
        break;
      case GWLP_USERDATA:
        old = w->userData;
        w->userData = value;
        return old;
      default:
        if (w->dialog && (index == DWLP_MSGRESULT || index == DWLP_DLGPROC || index == DWLP_USER)) {
          // The assignment gives old the new value, and the swap then exchanges it with the field.
          // With a field of 3 and a value of 7, the field ends as 7 and old as 3.
          if (index == DWLP_MSGRESULT) std::swap(old = value, w->dialog->msgResult);
          if (index == DWLP_DLGPROC) {
            old = reinterpret_cast<LONG_PTR>(w->dialog->proc);
            w->dialog->proc = reinterpret_cast<DLGPROC>(value);
          }
          if (index == DWLP_USER) std::swap(old = value, w->dialog->user);
          return old;
        }
        if (index >= 0 && static_cast<std::size_t>(index) + sizeof(LONG_PTR) <= w->extra.size()) {
          std::memcpy(&old, w->extra.data() + index, sizeof old);
          std::memcpy(w->extra.data() + index, &value, sizeof value);
          return old;
        }
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
  }
  if (notify) SendMessageW(notify, WM_STYLECHANGED, static_cast<WPARAM>(index), 0);
  return old;
}

LONG GetWindowLongW(HWND window, int index) { return static_cast<LONG>(GetWindowLongPtrW(window, index)); }
LONG SetWindowLongW(HWND window, int index, LONG value) {
  return static_cast<LONG>(SetWindowLongPtrW(window, index, value));
}

BOOL SetPropW(HWND window, LPCWSTR name, HANDLE data) {
  Lock lock(Mutex());
  Window* w = FindOrFail(window);
  if (!w || !name) return FALSE;
  // A name given as a small integer becomes "#" and its decimal digits, so atom 5 is stored under
  // "#5". GetPropW and RemovePropW build the key in the same way and must stay in step.
  std::u16string key = IS_INTRESOURCE(name)
                           ? u"#" + kq::host::Utf8ToWide(std::to_string(reinterpret_cast<std::uintptr_t>(name)))
                           : Wide(name);
  w->props[key] = data;
  return TRUE;
}

HANDLE GetPropW(HWND window, LPCWSTR name) {
  Lock lock(Mutex());
  Window* w = FindLocked(window);
  if (!w || !name) return nullptr;
  std::u16string key = IS_INTRESOURCE(name)
                           ? u"#" + kq::host::Utf8ToWide(std::to_string(reinterpret_cast<std::uintptr_t>(name)))
                           : Wide(name);
  auto it = w->props.find(key);
  return it == w->props.end() ? nullptr : it->second;
}

HANDLE RemovePropW(HWND window, LPCWSTR name) {
  Lock lock(Mutex());
  Window* w = FindLocked(window);
  if (!w || !name) return nullptr;
  std::u16string key = IS_INTRESOURCE(name)
                           ? u"#" + kq::host::Utf8ToWide(std::to_string(reinterpret_cast<std::uintptr_t>(name)))
                           : Wide(name);
  auto it = w->props.find(key);
  if (it == w->props.end()) return nullptr;
  HANDLE h = it->second;
  w->props.erase(it);
  return h;
}

BOOL SetWindowSubclass(HWND window, SUBCLASSPROC proc, UINT_PTR id, DWORD_PTR refData) {
  Lock lock(Mutex());
  Window* w = FindOrFail(window);
  if (!w || !proc) return FALSE;
  // The pair of procedure and id identifies a subclass. Setting the pair again only replaces its
  // data and keeps its place in the chain, so it is not called twice.
  for (auto& e : w->subclasses)
    if (e.proc == proc && e.id == id) {
      e.refData = refData;
      return TRUE;
    }
  // Added at the back, which CallChain reads first, so the newest subclass sees messages before
  // the older ones.
  w->subclasses.push_back({proc, id, refData});
  return TRUE;
}

BOOL RemoveWindowSubclass(HWND window, SUBCLASSPROC proc, UINT_PTR id) {
  Lock lock(Mutex());
  Window* w = FindLocked(window);
  if (!w) return FALSE;
  auto& v = w->subclasses;
  auto it = std::find_if(v.begin(), v.end(), [&](const SubclassEntry& e) { return e.proc == proc && e.id == id; });
  if (it == v.end()) return FALSE;
  v.erase(it);
  return TRUE;
}

BOOL GetWindowSubclass(HWND window, SUBCLASSPROC proc, UINT_PTR id, DWORD_PTR* refData) {
  Lock lock(Mutex());
  Window* w = FindLocked(window);
  if (!w) return FALSE;
  for (auto& e : w->subclasses)
    if (e.proc == proc && e.id == id) {
      if (refData) *refData = e.refData;
      return TRUE;
    }
  return FALSE;
}

LRESULT DefSubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // The innermost frame for this window tells which subclass is running and where to go on.
  // Searching from the back matters when a handler has sent a further message and several frames
  // are open.
  for (auto it = t_chain.rbegin(); it != t_chain.rend(); ++it)
    if (it->window == window && it->next != static_cast<std::size_t>(-1))
      return CallChain(window, it->next, message, wParam, lParam);
  // No subclass is being called on this thread. The huge index lies past any subclass, so
  // CallChain goes straight to the window's procedure.
  return CallChain(window, static_cast<std::size_t>(-2), message, wParam, lParam);
}

// ---- State ---------------------------------------------------------------------------------------

BOOL ShowWindow(HWND window, int command) {
  bool was, now;
  {
    Lock lock(Mutex());
    Window* w = FindOrFail(window);
    if (!w) return FALSE;
    was = (w->style & WS_VISIBLE) != 0;
    now = command != SW_HIDE;
    if (command == SW_MINIMIZE || command == SW_SHOWMINIMIZED || command == SW_SHOWMINNOACTIVE)
      w->style |= WS_MINIMIZE;
    else if (command == SW_RESTORE || command == SW_SHOWNORMAL)
      w->style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
    else if (command == SW_MAXIMIZE)
      w->style |= WS_MAXIMIZE;
  }
  // WM_SHOWWINDOW goes out before WS_VISIBLE changes, so the handler still sees the old state. It
  // may also destroy the window, hence the new lookup below.
  if (was != now) SendMessageW(window, WM_SHOWWINDOW, now ? TRUE : FALSE, 0);
  {
    Lock lock(Mutex());
    Window* w = FindLocked(window);
    if (!w) return was;
    if (now)
      w->style |= WS_VISIBLE;
    else
      w->style &= ~WS_VISIBLE;
    if (now && !(w->style & WS_CHILD) && command != SW_SHOWNA && command != SW_SHOWNOACTIVATE) {
      S().foreground = window;
      if (ThreadQueue* q = QueueLocked(w->thread)) q->active = window;
    }
  }
  // A window that appears is painted whole, with everything inside it.
  if (now && !was) Invalidate(window, nullptr, true, true);
  // The result tells whether the window was visible before, and not whether the call worked.
  return was ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND window) {
  Lock lock(Mutex());
  Window* w = FindLocked(window);
  if (!w) return FALSE;
  for (; w; w = (w->style & WS_CHILD) ? FindLocked(w->parent) : nullptr)
    if (!(w->style & WS_VISIBLE)) return FALSE;
  return TRUE;
}

BOOL EnableWindow(HWND window, BOOL enable) {
  bool wasDisabled;
  {
    Lock lock(Mutex());
    Window* w = FindOrFail(window);
    if (!w) return FALSE;
    wasDisabled = (w->style & WS_DISABLED) != 0;
    if (enable)
      w->style &= ~WS_DISABLED;
    else
      w->style |= WS_DISABLED;
    // A disabled window must not keep the keyboard. The focus is simply cleared here, without
    // WM_KILLFOCUS.
    if (!enable)
      if (ThreadQueue* q = QueueLocked(w->thread); q && q->focus == window) q->focus = nullptr;
  }
  // Leaves when nothing changed. For a disabled window and enable FALSE, both sides are true, so
  // no message is sent and no repaint is asked for.
  if (wasDisabled == !enable) return wasDisabled ? TRUE : FALSE;
  SendMessageW(window, WM_ENABLE, enable ? TRUE : FALSE, 0);
  Invalidate(window, nullptr, true);  // drawn in its enabled or disabled look
  return wasDisabled ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND window) {
  Lock lock(Mutex());
  Window* w = FindLocked(window);
  return w && !(w->style & WS_DISABLED) ? TRUE : FALSE;
}

BOOL IsIconic(HWND window) {
  Lock lock(Mutex());
  Window* w = FindLocked(window);
  return w && (w->style & WS_MINIMIZE) ? TRUE : FALSE;
}

BOOL IsZoomed(HWND window) {
  Lock lock(Mutex());
  Window* w = FindLocked(window);
  return w && (w->style & WS_MAXIMIZE) ? TRUE : FALSE;
}

BOOL UpdateWindow(HWND window) {
  if (!IsWindow(window)) return FALSE;
  // Only this window is painted at once. Its children keep their own requests for the message
  // loop.
  PaintNow(window, false);
  return TRUE;
}

BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase) {
  if (!window) {
    // Every window of the process.
    std::vector<HWND> all;
    {
      Lock lock(Mutex());
      all = AllWindowsLocked();
    }
    for (HWND h : all) Invalidate(h, nullptr, erase != FALSE);
    return TRUE;
  }
  if (!IsWindow(window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  Invalidate(window, rect, erase != FALSE);
  return TRUE;
}

BOOL ValidateRect(HWND window, const RECT*) {
  Lock lock(Mutex());
  Window* w = FindOrFail(window);
  if (!w) return FALSE;
  // The whole window is validated, whatever rectangle was passed. Flags and queue entry are
  // cleared together, because Invalidate adds the entry only while paintDue is false.
  w->hasUpdate = w->paintDue = w->erase = false;
  if (ThreadQueue* q = QueueLocked(w->thread)) q->paints.erase(window);
  return TRUE;
}

BOOL GetUpdateRect(HWND window, RECT* rect, BOOL) {
  Lock lock(Mutex());
  Window* w = FindOrFail(window);
  if (!w) return FALSE;
  if (rect) *rect = w->hasUpdate ? w->update : RECT{0, 0, 0, 0};
  return w->hasUpdate ? TRUE : FALSE;
}

BOOL RedrawWindow(HWND window, const RECT* rect, void*, UINT flags) {
  if (window && !IsWindow(window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  bool children = (flags & RDW_ALLCHILDREN) != 0;
  std::vector<HWND> targets;
  if (window) {
    targets.push_back(window);
  } else {
    Lock lock(Mutex());
    for (HWND h : AllWindowsLocked())
      if (Window* w = FindLocked(h); w && !(w->style & WS_CHILD)) targets.push_back(h);
    // Without a window the call covers the top-level windows and everything inside them, and the
    // rectangle is ignored because it would belong to no particular window.
    children = true;
  }
  for (HWND h : targets) {
    // The order of the three steps lets one call invalidate and then paint: RDW_INVALIDATE with
    // RDW_UPDATENOW repaints before the function returns.
    if (flags & RDW_VALIDATE) ValidateRect(h, nullptr);
    if (flags & RDW_INVALIDATE) Invalidate(h, window ? rect : nullptr, (flags & RDW_ERASE) != 0, children);
    if (flags & RDW_UPDATENOW) PaintNow(h, children);
  }
  return TRUE;
}
BOOL DrawMenuBar(HWND window) { return IsWindow(window); }

// The focus belongs to the calling thread's queue. A missing or disabled window is refused with
// null and the focus stays where it was.
HWND SetFocus(HWND window) {
  ThreadQueue& q = OwnQueue();
  HWND old;
  {
    Lock lock(Mutex());
    old = q.focus;
    if (window) {
      Window* w = FindOrFail(window);
      if (!w || (w->style & WS_DISABLED)) return nullptr;
    }
    if (old == window) return old;
    // Stored before the messages go out, so a handler that calls GetFocus already sees the new
    // window.
    q.focus = window;
  }
  if (old && IsWindow(old)) SendMessageW(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(window), 0);
  // Checked once more because the WM_KILLFOCUS handler may have destroyed the window that was to
  // get the focus.
  if (window && IsWindow(window)) SendMessageW(window, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  return old;
}

HWND GetFocus() {
  ThreadQueue& q = OwnQueue();
  Lock lock(Mutex());
  // The stored handle may outlive its window, so it is reported only while the window exists.
  return FindLocked(q.focus) ? q.focus : nullptr;
}

HWND SetActiveWindow(HWND window) {
  ThreadQueue& q = OwnQueue();
  Lock lock(Mutex());
  HWND old = q.active;
  if (window && !FindLocked(window)) return nullptr;
  q.active = window;
  return old;
}

HWND GetActiveWindow() {
  ThreadQueue& q = OwnQueue();
  Lock lock(Mutex());
  return FindLocked(q.active) ? q.active : nullptr;
}

BOOL SetForegroundWindow(HWND window) {
  Lock lock(Mutex());
  if (!FindLocked(window)) return FALSE;
  S().foreground = window;
  return TRUE;
}

HWND GetForegroundWindow() {
  Lock lock(Mutex());
  return FindLocked(S().foreground) ? S().foreground : nullptr;
}

BOOL BringWindowToTop(HWND window) { return IsWindow(window); }

HWND SetCapture(HWND window) {
  ThreadQueue& q = OwnQueue();
  Lock lock(Mutex());
  HWND old = q.capture;
  q.capture = window;
  return old;
}

BOOL ReleaseCapture() {
  ThreadQueue& q = OwnQueue();
  Lock lock(Mutex());
  q.capture = nullptr;
  return TRUE;
}

HWND GetCapture() {
  ThreadQueue& q = OwnQueue();
  Lock lock(Mutex());
  return q.capture;
}

BOOL FlashWindow(HWND window, BOOL) { return IsWindow(window); }

// ---- Rectangles ----------------------------------------------------------------------------------

BOOL GetWindowRect(HWND window, RECT* rect) {
  if (!rect) return FALSE;
  // Tested before the lookup, which would fail for the desktop as it has no table entry.
  if (window == GetDesktopWindow()) {
    *rect = RECT{0, 0, ScreenWidth(), ScreenHeight()};
    return TRUE;
  }
  Lock lock(Mutex());
  Window* w = FindOrFail(window);
  if (!w) return FALSE;
  POINT o = ScreenOriginLocked(window);
  *rect = RECT{o.x, o.y, o.x + (w->rect.right - w->rect.left), o.y + (w->rect.bottom - w->rect.top)};
  return TRUE;
}

// Gives the same size as the window rectangle, moved to (0, 0): frames and captions take no room
// here.
BOOL GetClientRect(HWND window, RECT* rect) {
  if (!rect) return FALSE;
  if (window == GetDesktopWindow()) {
    *rect = RECT{0, 0, ScreenWidth(), ScreenHeight()};
    return TRUE;
  }
  Lock lock(Mutex());
  Window* w = FindOrFail(window);
  if (!w) return FALSE;
  *rect = RECT{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
  return TRUE;
}

BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  bool moved = false, sized = false;
  RECT r;
  {
    Lock lock(Mutex());
    Window* w = FindOrFail(window);
    if (!w) return FALSE;
    r = w->rect;
    if (!(flags & SWP_NOMOVE)) {
      // Judged against the old rectangle before it is replaced, so a call that changes nothing
      // sends no messages.
      moved = x != r.left || y != r.top;
      r = RECT{x, y, x + (r.right - r.left), y + (r.bottom - r.top)};
    }
    if (!(flags & SWP_NOSIZE)) {
      // Negative sizes become 0, which keeps right from falling left of left and bottom from
      // rising above top.
      cx = std::max(cx, 0);
      cy = std::max(cy, 0);
      sized = cx != r.right - r.left || cy != r.bottom - r.top;
      r.right = r.left + cx;
      r.bottom = r.top + cy;
    }
    w->rect = r;
    if (!(flags & SWP_NOZORDER)) {
      // Of the stacking order only the topmost flag is recorded. Other values of insertAfter have
      // no effect.
      if (insertAfter == HWND_TOPMOST)
        w->exStyle |= WS_EX_TOPMOST;
      else if (insertAfter == HWND_NOTOPMOST)
        w->exStyle &= ~WS_EX_TOPMOST;
    }
  }
  if (flags & SWP_SHOWWINDOW) ShowWindow(window, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
  if (flags & SWP_HIDEWINDOW) ShowWindow(window, SW_HIDE);
  // The messages use the copy r and go out after the lock is released, so a handler may move the
  // window again. The general message comes first, then WM_MOVE, then WM_SIZE.
  if (moved || sized) SendMessageW(window, WM_WINDOWPOSCHANGED, 0, 0);
  // Coordinates are packed into 16 bits each: -5 travels as 0xFFFB and is read back as -5 by
  // GET_X_LPARAM.
  if (moved) SendMessageW(window, WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(r.left), static_cast<WORD>(r.top)));
  if (sized) {
    SendMessageW(window, WM_SIZE, SIZE_RESTORED,
                 MAKELPARAM(static_cast<WORD>(r.right - r.left), static_cast<WORD>(r.bottom - r.top)));
    Invalidate(window, nullptr, true);
  }
  return TRUE;
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL) {
  return SetWindowPos(window, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL ScreenToClient(HWND window, POINT* point) {
  if (!point) return FALSE;
  Lock lock(Mutex());
  if (!FindOrFail(window)) return FALSE;
  POINT o = ScreenOriginLocked(window);
  point->x -= o.x;
  point->y -= o.y;
  return TRUE;
}

BOOL ClientToScreen(HWND window, POINT* point) {
  if (!point) return FALSE;
  Lock lock(Mutex());
  if (!FindOrFail(window)) return FALSE;
  POINT o = ScreenOriginLocked(window);
  point->x += o.x;
  point->y += o.y;
  return TRUE;
}

int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count) {
  Lock lock(Mutex());
  POINT a = from && from != GetDesktopWindow() ? ScreenOriginLocked(from) : POINT{0, 0};
  POINT b = to && to != GetDesktopWindow() ? ScreenOriginLocked(to) : POINT{0, 0};
  // One shift serves all points. From a window at (100, 100) to one at (130, 110) it is (-30,
  // -10), so (50, 50) becomes (20, 40). A null handle stands for the screen.
  LONG dx = a.x - b.x, dy = a.y - b.y;
  for (UINT i = 0; points && i < count; ++i) {
    points[i].x += dx;
    points[i].y += dy;
  }
  return static_cast<int>(MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy)));
}

HWND ChildWindowFromPoint(HWND parent, POINT point) {
  Lock lock(Mutex());
  Window* p = FindLocked(parent);
  if (!p) return nullptr;
  // Children added later lie on top, so the list is searched from the back. Left and top edges
  // belong to a child, right and bottom edges do not. The point is relative to the parent, as are
  // the child rectangles.
  for (auto it = p->children.rbegin(); it != p->children.rend(); ++it) {
    Window* c = FindLocked(*it);
    if (c && point.x >= c->rect.left && point.x < c->rect.right && point.y >= c->rect.top && point.y < c->rect.bottom)
      return *it;
  }
  return parent;
}

HWND WindowFromPoint(POINT point) {
  Lock lock(Mutex());
  auto all = AllWindowsLocked();
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    Window* w = FindLocked(*it);
    if (!w || (w->style & WS_CHILD) || !(w->style & WS_VISIBLE)) continue;
    if (point.x < w->rect.left || point.x >= w->rect.right || point.y < w->rect.top || point.y >= w->rect.bottom)
      continue;
    HWND h = *it;
    // Descends one level at a time, turning the screen point into the coordinates of the window
    // reached so far. It ends when that window has no child at the point, which
    // ChildWindowFromPoint reports by returning the window itself.
    for (;;) {
      POINT local = point;
      POINT o = ScreenOriginLocked(h);
      local.x -= o.x;
      local.y -= o.y;
      HWND c = ChildWindowFromPoint(h, local);
      if (!c || c == h) return h;
      h = c;
    }
  }
  return nullptr;
}

namespace {
// Position for the whole process, in screen coordinates, read and written under Mutex().
POINT g_cursor{0, 0};
}
BOOL GetCursorPos(POINT* point) {
  if (!point) return FALSE;
  Lock lock(Mutex());
  *point = g_cursor;
  return TRUE;
}
BOOL SetCursorPos(int x, int y) {
  Lock lock(Mutex());
  g_cursor = POINT{x, y};
  return TRUE;
}

BOOL SetRect(RECT* rect, int left, int top, int right, int bottom) {
  if (!rect) return FALSE;
  *rect = RECT{left, top, right, bottom};
  return TRUE;
}
BOOL SetRectEmpty(RECT* rect) { return SetRect(rect, 0, 0, 0, 0); }
BOOL CopyRect(RECT* to, const RECT* from) {
  if (!to || !from) return FALSE;
  *to = *from;
  return TRUE;
}
// A null pointer counts as empty, and so does a rectangle whose sides are equal or crossed.
BOOL IsRectEmpty(const RECT* r) { return !r || r->right <= r->left || r->bottom <= r->top; }
BOOL PtInRect(const RECT* r, POINT p) {
  return r && p.x >= r->left && p.x < r->right && p.y >= r->top && p.y < r->bottom;
}
// An empty rectangle adds nothing, so its coordinates do not pull the result towards them. The
// output may be one of the inputs, as Invalidate does, because the new value is complete before it
// is stored.
BOOL UnionRect(RECT* out, const RECT* a, const RECT* b) {
  if (!out || !a || !b) return FALSE;
  if (IsRectEmpty(a))
    *out = *b;
  else if (IsRectEmpty(b))
    *out = *a;
  else
    *out = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
                std::max(a->bottom, b->bottom)};
  return !IsRectEmpty(out);
}
// Takes the larger of the left and top edges and the smaller of the right and bottom ones. {0, 0,
// 10, 10} and {5, 5, 20, 20} give {5, 5, 10, 10}. Rectangles that only touch or lie apart give
// zeros and FALSE.
BOOL IntersectRect(RECT* out, const RECT* a, const RECT* b) {
  if (!out || !a || !b) return FALSE;
  *out = RECT{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
              std::min(a->bottom, b->bottom)};
  if (IsRectEmpty(out)) {
    *out = RECT{0, 0, 0, 0};
    return FALSE;
  }
  return TRUE;
}
BOOL OffsetRect(RECT* r, int dx, int dy) {
  if (!r) return FALSE;
  r->left += dx;
  r->right += dx;
  r->top += dy;
  r->bottom += dy;
  return TRUE;
}
// Grows each side outwards, so the width changes by twice dx. Negative values shrink it, and
// nothing here stops the sides from crossing.
BOOL InflateRect(RECT* r, int dx, int dy) {
  if (!r) return FALSE;
  r->left -= dx;
  r->right += dx;
  r->top -= dy;
  r->bottom += dy;
  return TRUE;
}

// Screen sizes come from the host and the other measures are fixed. An index not listed gives 0.
int GetSystemMetrics(int index) {
  switch (index) {
    case SM_CXSCREEN:
    case SM_CXFULLSCREEN:
    case SM_CXVIRTUALSCREEN: return ScreenWidth();
    case SM_CYSCREEN:
    case SM_CYFULLSCREEN:
    case SM_CYVIRTUALSCREEN: return ScreenHeight();
    case SM_CXVSCROLL:
    case SM_CYHSCROLL: return 17;
    case SM_CYCAPTION: return 23;
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME: return 3;
    case SM_CXFRAME:
    case SM_CYFRAME: return 4;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR: return 32;
    case SM_CXSMICON:
    case SM_CYSMICON: return 16;
    case SM_CYMENU: return 20;
    default: return 0;
  }
}

BOOL SystemParametersInfoW(UINT action, UINT, void* pvParam, UINT) {
  if (action == SPI_GETWORKAREA && pvParam) {
    *static_cast<RECT*>(pvParam) = RECT{0, 0, ScreenWidth(), ScreenHeight()};
    return TRUE;
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

// ---- Messages ------------------------------------------------------------------------------------

LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (window == HWND_BROADCAST) {
    // A broadcast goes to the top-level windows in turn, from a list made beforehand, and waits
    // for each one. The individual answers are lost and the result is 0.
    std::vector<HWND> list;
    {
      Lock lock(Mutex());
      for (HWND h : AllWindowsLocked())
        if (Window* w = FindLocked(h); w && !(w->style & WS_CHILD)) list.push_back(h);
    }
    for (HWND h : list) Send(h, message, wParam, lParam);
    return 0;
  }
  return Send(window, message, wParam, lParam);
}

LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND c = GetDlgItem(dialog, id);
  return c ? SendMessageW(c, message, wParam, lParam) : 0;
}

BOOL SendNotifyMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  DWORD t = ThreadOf(window);
  if (!t) return FALSE;
  if (t == GetCurrentThreadId()) {
    // For a window of the calling thread this is a plain send, and the handler has run by the time
    // the call returns.
    Send(window, message, wParam, lParam);
    return TRUE;
  }
  // The arguments are captured by value because nobody waits. When the closure runs on the
  // window's thread, Send finds itself at home there and calls the procedure directly.
  RunOn(
      t, [=] { Send(window, message, wParam, lParam); }, false);
  return TRUE;
}

BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!window) return PostThreadMessageW(GetCurrentThreadId(), message, wParam, lParam);
  ThreadQueue& own = OwnQueue();
  (void)own;
  Lock lock(Mutex());
  Window* w = FindOrFail(window);
  if (!w) return FALSE;
  ThreadQueue* q = QueueLocked(w->thread);
  if (!q || !q->alive) return FALSE;
  // The time is stamped when the message is posted and not when it is read, and GetMessageTime
  // later returns that stamp.
  q->posted.push_back(MSG{window, message, wParam, lParam, GetTickCount(), {0, 0}});
  Signal(*q);
  return TRUE;
}

BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
  // A thread may post to itself before it has a queue, so the queue is made first. A different
  // thread must already have one, or the call fails.
  if (threadId == GetCurrentThreadId()) OwnQueue();
  Lock lock(Mutex());
  ThreadQueue* q = QueueLocked(threadId);
  if (!q || !q->alive) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return FALSE;
  }
  q->posted.push_back(MSG{nullptr, message, wParam, lParam, GetTickCount(), {0, 0}});
  Signal(*q);
  return TRUE;
}

void PostQuitMessage(int exitCode) {
  ThreadQueue& q = OwnQueue();
  Lock lock(Mutex());
  // Only a flag is set, so calling this twice still leads to one WM_QUIT, with the later exit
  // code. The flag is cleared when GetMessageW or a removing peek takes it.
  q.quit = true;
  q.quitCode = exitCode;
  Signal(q);
}

BOOL GetMessageW(MSG* msg, HWND window, UINT filterMin, UINT filterMax) {
  if (!msg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  // Alternates between taking a message and sleeping. The condition passed to WaitQueue repeats
  // the sources and filter that TakeMessage uses, so a new source of messages has to be added in
  // both places. It runs under the lock and must not call out to handlers.
  ThreadQueue& q = OwnQueue();
  for (;;) {
    if (TakeMessage(q, msg, window, filterMin, filterMax, true)) return msg->message == WM_QUIT ? FALSE : TRUE;
    WaitQueue(
        q,
        [&] {
          if (q.quit) return true;
          for (const auto& m : q.posted)
            if (Matches(m, window, filterMin, filterMax)) return true;
          if (PaintWaitingLocked(q, window, filterMin, filterMax)) return true;
          return TimerDueLocked(q, kq::clock::NowMs());
        },
        true);
  }
}

BOOL PeekMessageW(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT remove) {
  if (!msg) return FALSE;
  ThreadQueue& q = OwnQueue();
  return TakeMessage(q, msg, window, filterMin, filterMax, (remove & PM_REMOVE) != 0) ? TRUE : FALSE;
}

BOOL WaitMessage() {
  ThreadQueue& q = OwnQueue();
  WaitQueue(
      q,
      [&] {
        return q.quit || !q.posted.empty() || PaintWaitingLocked(q, nullptr, 0, 0) ||
               TimerDueLocked(q, kq::clock::NowMs());
      },
      true);
  return TRUE;
}

DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds, DWORD) {
  // Looks at the handles and the queue in turn, parked on the queue between looks, so that a
  // message or a signalled handle ends the wait.
  ThreadQueue& q = OwnQueue();
  // Zero stands for no limit. A timeout of 0 ms makes the end equal to the present, so handles and
  // queue are looked at once before the call times out.
  std::uint64_t end = milliseconds == INFINITE ? 0 : kq::clock::NowMs() + milliseconds;
  for (;;) {
    if (count > 0) {
      // Asks with a zero timeout, so the thread does not block on the handles where a message
      // could not wake it.
      DWORD r = WaitForMultipleObjects(count, handles, waitAll, 0);
      if (r != WAIT_TIMEOUT) return r;
    }
    {
      Lock lock(Mutex());
      // The queue counts as one more object after the handles: with three handles, a waiting
      // message gives WAIT_OBJECT_0 + 3.
      if (!q.posted.empty() || !q.sent.empty() || q.quit || TimerDueLocked(q, kq::clock::NowMs()))
        return WAIT_OBJECT_0 + count;
    }
    if (end && kq::clock::NowMs() >= end) return WAIT_TIMEOUT;
    if (count == 0 && !end) {
      WaitMessage();
      continue;
    }
    pollfd p{q.fd, POLLIN, 0};
    // A signalled handle does not wake the queue's descriptor. The sleep is therefore kept to 2
    // ms, which bounds how late such a handle is noticed.
    kq::kernel::PollParked(&p, 1, 2, true);
  }
}

BOOL TranslateMessage(const MSG* msg) {
  return msg && (msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN) ? TRUE : FALSE;
}

LRESULT DispatchMessageW(const MSG* msg) {
  if (!msg) return 0;
  // TakeMessage puts the timer's procedure in lParam. If there is one it is called directly, and
  // the window's procedure does not see the message.
  if (msg->message == WM_TIMER && msg->lParam) {
    reinterpret_cast<TIMERPROC>(msg->lParam)(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
    return 0;
  }
  // The window may have been destroyed between taking the message and dispatching it.
  if (!msg->hwnd || !IsWindow(msg->hwnd)) return 0;
  return Send(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

BOOL InSendMessage() {
  ThreadQueue& q = OwnQueue();
  return q.inSend > 0 ? TRUE : FALSE;
}

BOOL ReplyMessage(LRESULT) { return InSendMessage(); }

UINT RegisterWindowMessageW(LPCWSTR name) {
  if (!name) return 0;
  Lock lock(Mutex());
  auto& s = S();
  // Names are compared in capitals, so two spellings that differ in case share a number. The first
  // name gets 0xC000 and the next new one 0xC001. Entries are not removed, so a number stays good
  // for the life of the process.
  auto key = Upper(Wide(name));
  auto it = s.registeredMessages.find(key);
  if (it != s.registeredMessages.end()) return it->second;
  UINT m = s.nextMessage++;
  s.registeredMessages[key] = m;
  return m;
}

DWORD GetMessageTime() { return t_lastMessage.time; }
DWORD GetMessagePos() { return 0; }

// ---- Timers --------------------------------------------------------------------------------------

UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC proc) {
  ThreadQueue* q;
  {
    Lock lock(Mutex());
    if (window) {
      Window* w = FindOrFail(window);
      if (!w) return 0;
      // The timer lives in the queue of the window's thread, even when another thread sets it,
      // because that is where WM_TIMER has to appear.
      q = QueueLocked(w->thread);
    } else {
      q = nullptr;
    }
  }
  if (!q) q = &OwnQueue();
  Lock lock(Mutex());
  if (elapse < 10) elapse = 10;  // the system's smallest period
  if (!window) id = S().nextTimerId++;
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
  // Wakes the thread so that it works out its sleep again. It may be waiting for a later timer
  // than the one just set.
  Signal(*q);
  return window ? (id ? id : 1) : id;
}

BOOL KillTimer(HWND window, UINT_PTR id) {
  Lock lock(Mutex());
  // Without a window the timer is looked for in the calling thread's queue, so such a timer has to
  // be stopped by the thread that set it.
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

SHORT GetKeyState(int key) {
  Lock lock(Mutex());
  const auto& held = S().keysHeld;
  auto down = [&](int k) { return held.count(k) > 0; };
  bool d = down(key);
  // The general key is down when either side is. Holding VK_RSHIFT makes VK_SHIFT read as down,
  // while VK_LSHIFT stays up.
  if (key == VK_SHIFT) d = d || down(VK_LSHIFT) || down(VK_RSHIFT);
  if (key == VK_CONTROL) d = d || down(VK_LCONTROL) || down(VK_RCONTROL);
  if (key == VK_MENU) d = d || down(VK_LMENU) || down(VK_RMENU);
  // The other way round, a general key held without a side counts as the left one: with VK_SHIFT
  // held, VK_LSHIFT is down and VK_RSHIFT is not.
  if (key == VK_LSHIFT || key == VK_RSHIFT) d = d || (down(VK_SHIFT) && key == VK_LSHIFT);
  if (key == VK_LCONTROL) d = d || down(VK_CONTROL);
  // The top bit marks a key that is down. As SHORT is signed, callers may also test for a negative
  // value.
  return d ? static_cast<SHORT>(0x8000) : 0;
}

SHORT GetAsyncKeyState(int key) { return GetKeyState(key); }

HHOOK SetWindowsHookExW(int type, HOOKPROC proc, HINSTANCE, DWORD threadId) {
  if (!proc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Lock lock(Mutex());
  auto& s = S();
  auto h = reinterpret_cast<HHOOK>(s.nextHook);
  s.nextHook += 4;
  // Put at the front, so the newest hook is called first and decides through CallNextHookEx
  // whether older ones see the event.
  s.hooks.insert(s.hooks.begin(), State::Hook{h, type, proc, threadId});
  return h;
}

BOOL UnhookWindowsHookEx(HHOOK hook) {
  Lock lock(Mutex());
  auto& v = S().hooks;
  auto it = std::find_if(v.begin(), v.end(), [&](const State::Hook& h) { return h.handle == hook; });
  if (it == v.end()) return FALSE;
  v.erase(it);
  return TRUE;
}

// Goes on from the position of the given hook to the next older one of the same type that applies
// to this thread. It returns 0 when there is none, or when the hook has been removed meanwhile.
// The procedure is called after the lock is released, so it may add or remove hooks.
LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam) {
  HOOKPROC next = nullptr;
  {
    Lock lock(Mutex());
    auto& v = S().hooks;
    auto it = std::find_if(v.begin(), v.end(), [&](const State::Hook& h) { return h.handle == hook; });
    if (it == v.end()) return 0;
    DWORD self = GetCurrentThreadId();
    for (auto n = it + 1; n != v.end(); ++n)
      if (n->type == it->type && (n->thread == 0 || n->thread == self)) {
        next = n->proc;
        break;
      }
  }
  return next ? next(code, wParam, lParam) : 0;
}
