// The per-thread queues and loops: messages sent from other threads, posted messages, the quit
// request, paint and timers, in the order GetMessage takes them; sending and posting.
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>

#include "desktop/hooks.h"
#include "park.h"
#include "platform/host.h"
#include "platform/kernel.h"
#include "platform/uidisplay.h"
#include "ui_internal.h"
#include "wide_text.h"

namespace kq::ui::detail {
namespace {

using kq::host::detail::Wide;

struct QueueTable {
  std::map<DWORD, std::shared_ptr<ThreadQueue>> queues;
  std::map<std::u16string, UINT> registeredMessages;
  UINT nextMessage = 0xC000;
};

// Never destroyed: threads still running at exit use it.
QueueTable& S() {
  static QueueTable* s = new QueueTable;
  return *s;
}

// The calling thread's queue: marked dead when the thread ends, so that senders stop waiting.
struct QueueHolder {
  std::shared_ptr<ThreadQueue> queue;
  ~QueueHolder() {
    if (!queue) return;
    std::vector<std::shared_ptr<SentItem>> pending;
    {
      Lock lock(Mutex());
      queue->alive = false;
      pending.assign(queue->sent.begin(), queue->sent.end());
      queue->sent.clear();
      // Windows of an ended thread go with it, without messages.
      auto& s = S();
      DropThreadWindowsLocked(queue->thread);
      for (auto& item : pending) {
        item->done = true;
        if (ThreadQueue* r = QueueLocked(item->replyThread)) Signal(*r);
      }
      s.queues.erase(queue->thread);
    }
    if (queue->fd >= 0) ::close(queue->fd);
  }
};
thread_local QueueHolder t_queue;
thread_local MSG t_lastMessage{};

// Runs what other threads sent to this one; true when it ran anything.
bool ServeSent(ThreadQueue& q) {
  bool any = false;
  for (;;) {
    std::shared_ptr<SentItem> item;
    {
      Lock lock(Mutex());
      if (q.sent.empty()) return any;
      item = q.sent.front();
      q.sent.pop_front();
      item->started = true;
    }
    any = true;
    LRESULT r = 0;
    ++q.inSend;
    if (item->closure)
      item->closure();
    else if (IsWindow(item->window))
      r = DispatchHere(item->window, item->message, item->wParam, item->lParam);
    --q.inSend;
    Lock lock(Mutex());
    item->result = r;
    item->done = true;
    if (ThreadQueue* reply = QueueLocked(item->replyThread)) Signal(*reply);
  }
}

// Blocks, parked, until ready() (checked under the lock) holds, something was sent to the
// thread, or (withTimers) one of its timers is due.
void WaitQueue(ThreadQueue& q, const std::function<bool()>& ready, bool withTimers) {
  for (;;) {
    std::uint64_t due = 0;
    {
      Lock lock(Mutex());
      if (ready() || !q.sent.empty()) return;
      std::uint64_t drained;
      while (::read(q.fd, &drained, sizeof drained) > 0) {
      }
      if (ready() || !q.sent.empty()) return;
      if (withTimers) {
        due = NextDueLocked(q);
        if (due && kq::clock::NowMs() >= due) return;
      }
    }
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

bool Matches(const MSG& m, HWND filter, UINT minMsg, UINT maxMsg);
}  // namespace

bool MessageMatches(const MSG& m, HWND filter, UINT minMsg, UINT maxMsg) { return Matches(m, filter, minMsg, maxMsg); }

namespace {
bool Matches(const MSG& m, HWND filter, UINT minMsg, UINT maxMsg) {
  if (filter == reinterpret_cast<HWND>(static_cast<std::intptr_t>(-1))) {
    if (m.hwnd) return false;
  } else if (filter && m.hwnd != filter && !IsChild(filter, m.hwnd)) {
    return false;
  }
  if (minMsg == 0 && maxMsg == 0) return true;
  return m.message >= minMsg && m.message <= maxMsg;
}

// The window of the thread whose WM_PAINT comes next: the earliest made (parents before their
// children) of those that are due, shown and pass the filter; null when none.
HWND PaintWaitingLocked(ThreadQueue& q, HWND filter, UINT minMsg, UINT maxMsg) {
  HWND best = nullptr;
  std::uint64_t first = 0;
  for (auto it = q.paints.begin(); it != q.paints.end();) {
    Window* w = FindLocked(*it);
    if (!w) {
      it = q.paints.erase(it);
      continue;
    }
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
  while (ServeSent(q)) {
  }
  // What the thread drew shows on the desktop once nothing of it is left to paint.
  if (!kq::ui::Headless()) {
    bool paintLeft;
    {
      Lock lock(Mutex());
      paintLeft = PaintWaitingLocked(q, nullptr, 0, 0) != nullptr;
    }
    if (!paintLeft) DesktopPresentDrawn();
  }
  for (;;) {
    bool found = false;
    {
      Lock lock(Mutex());
      for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
        if (!Matches(*it, filter, minMsg, maxMsg)) continue;
        *out = *it;
        if (remove) q.posted.erase(it);
        q.lastTime = out->time;
        t_lastMessage = *out;
        found = true;
        break;
      }
    }
    if (!found) break;
    if (remove && HookDrops(*out)) continue;
    return true;
  }
  // Input comes after the posted messages.
  while (TakeInput(q, out, filter, minMsg, maxMsg, remove)) {
    {
      Lock lock(Mutex());
      q.lastTime = out->time;
      t_lastMessage = *out;
    }
    if (remove && HookDrops(*out)) continue;
    return true;
  }
  Lock lock(Mutex());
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
  std::uint64_t now = kq::clock::NowMs();
  for (auto& t : q.timers) {
    if (t.due > now) continue;
    MSG m{t.window, WM_TIMER, t.id, reinterpret_cast<LPARAM>(t.proc), static_cast<DWORD>(now), {0, 0}};
    if (!Matches(m, filter, minMsg, maxMsg)) continue;
    *out = m;
    if (remove) t.due = now + t.elapse;  // one WM_TIMER per period at most, as on Windows
    return true;
  }
  return false;
}

}  // namespace

ThreadQueue* QueueLocked(DWORD thread) {
  auto& s = S();
  auto it = s.queues.find(thread);
  return it == s.queues.end() ? nullptr : it->second.get();
}

ThreadQueue& OwnQueue() {
  if (!t_queue.queue) {
    auto q = std::make_shared<ThreadQueue>();
    q->thread = GetCurrentThreadId();
    q->fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    Lock lock(Mutex());
    S().queues[q->thread] = q;
    t_queue.queue = q;
  }
  return *t_queue.queue;
}

void Signal(ThreadQueue& q) {
  const std::uint64_t one = 1;
  [[maybe_unused]] auto n = ::write(q.fd, &one, sizeof one);
}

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
    if (!target || !target->alive) return 0;
    target->sent.push_back(item);
    Signal(*target);
  }
  for (;;) {
    ServeSent(own);
    {
      Lock lock(Mutex());
      if (item->done) return item->result;
    }
    WaitQueue(
        own, [&] { return item->done; }, false);
  }
}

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
  item->replyThread = wait ? own.thread : 0;
  {
    Lock lock(Mutex());
    ThreadQueue* target = QueueLocked(thread);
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

}  // namespace kq::ui::detail

using namespace kq::ui::detail;
using kq::host::detail::Wide;

// ---- Messages ------------------------------------------------------------------------------------

LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (window == HWND_BROADCAST) {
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
    Send(window, message, wParam, lParam);
    return TRUE;
  }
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
  q->posted.push_back(MSG{window, message, wParam, lParam, GetTickCount(), {0, 0}});
  Signal(*q);
  return TRUE;
}

BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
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
  q.quit = true;
  q.quitCode = exitCode;
  Signal(q);
}

BOOL GetMessageW(MSG* msg, HWND window, UINT filterMin, UINT filterMax) {
  if (!msg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  ThreadQueue& q = OwnQueue();
  for (;;) {
    if (TakeMessage(q, msg, window, filterMin, filterMax, true)) return msg->message == WM_QUIT ? FALSE : TRUE;
    WaitQueue(
        q,
        [&] {
          if (q.quit || !q.input.empty()) return true;
          for (const auto& m : q.posted)
            if (Matches(m, window, filterMin, filterMax)) return true;
          for (const auto& m : q.ready)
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
        return q.quit || !q.posted.empty() || !q.input.empty() || !q.ready.empty() ||
               PaintWaitingLocked(q, nullptr, 0, 0) || TimerDueLocked(q, kq::clock::NowMs());
      },
      true);
  return TRUE;
}

DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds, DWORD) {
  // Looks at the handles and the queue in turn, parked on the queue between looks, so that a
  // message or a signalled handle ends the wait.
  ThreadQueue& q = OwnQueue();
  std::uint64_t end = milliseconds == INFINITE ? 0 : kq::clock::NowMs() + milliseconds;
  for (;;) {
    if (count > 0) {
      DWORD r = WaitForMultipleObjects(count, handles, waitAll, 0);
      if (r != WAIT_TIMEOUT) return r;
    }
    {
      Lock lock(Mutex());
      if (!q.posted.empty() || !q.sent.empty() || !q.input.empty() || !q.ready.empty() || q.quit ||
          TimerDueLocked(q, kq::clock::NowMs()))
        return WAIT_OBJECT_0 + count;
    }
    if (end && kq::clock::NowMs() >= end) return WAIT_TIMEOUT;
    if (count == 0 && !end) {
      WaitMessage();
      continue;
    }
    pollfd p{q.fd, POLLIN, 0};
    kq::kernel::PollParked(&p, 1, 2, true);
  }
}

BOOL TranslateMessage(const MSG* msg) {
  if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE;
  // Printable text comes from the desktop's text input as WM_CHAR of its own; a key adds only
  // the characters it stands for by itself: Backspace, Tab, Enter, Escape and Ctrl+letter, and
  // with Alt a letter or digit as WM_SYSCHAR (a mnemonic), and the space bar, which opens the
  // window's system menu.
  auto key = static_cast<int>(msg->wParam);
  bool control = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
  char16_t c = 0;
  if (msg->message == WM_SYSKEYDOWN) {
    if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9'))
      c = static_cast<char16_t>(key >= 'A' && key <= 'Z' ? key + 32 : key);
    else if (key == VK_SPACE)
      c = u' ';
    if (c) PostMessageW(msg->hwnd, WM_SYSCHAR, c, msg->lParam);
    return TRUE;
  }
  if (key == VK_BACK || key == VK_TAB || key == VK_RETURN || key == VK_ESCAPE)
    c = static_cast<char16_t>(key);
  else if (control && key >= 'A' && key <= 'Z')
    c = static_cast<char16_t>(key - 'A' + 1);
  if (c) PostMessageW(msg->hwnd, WM_CHAR, c, msg->lParam);
  return TRUE;
}

LRESULT DispatchMessageW(const MSG* msg) {
  if (!msg) return 0;
  if (msg->message == WM_TIMER && msg->lParam) {
    reinterpret_cast<TIMERPROC>(msg->lParam)(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
    return 0;
  }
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
  auto key = Upper(Wide(name));
  auto it = s.registeredMessages.find(key);
  if (it != s.registeredMessages.end()) return it->second;
  UINT m = s.nextMessage++;
  s.registeredMessages[key] = m;
  return m;
}

DWORD GetMessageTime() { return t_lastMessage.time; }
DWORD GetMessagePos() { return 0; }
