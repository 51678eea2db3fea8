#include <fcntl.h>
#include <linux/futex.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "kernel_objects.h"
#include "park.h"
#include "platform/host.h"
#include "platform/kernel.h"

namespace kq::kernel::detail {
namespace {

// A small shared file of the host root, mapped once per process and never unmapped. Its blocks
// are taken before it is mapped: a store into a page the file system cannot back (a full disk)
// would end the process by SIGBUS, where a failed allocation only leaves the file unshared.
void* MapRootFile(const std::filesystem::path& path, std::size_t size) {
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  if (::posix_fallocate(fd, 0, static_cast<off_t>(size)) != 0) {
    ::close(fd);
    return nullptr;
  }
  void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  ::close(fd);
  return p == MAP_FAILED ? nullptr : p;
}

// Never destroyed: threads still running at exit use them.
std::mutex& g_wakeMutex = *new std::mutex;
std::map<std::filesystem::path, std::atomic<std::uint32_t>*>& g_wakeWords =
    *new std::map<std::filesystem::path, std::atomic<std::uint32_t>*>;  // guarded by g_wakeMutex
std::atomic<std::uint32_t> g_privateWake{0};                            // when the root cannot hold the shared word
std::atomic<std::uint32_t> g_clockWord{0};

// Each thread that polls until the clock moves has an event descriptor that ClockMoved signals,
// so that its poll ends at once instead of at the end of its real-time slice.
std::mutex& g_clockFdsMutex = *new std::mutex;
std::set<int>& g_clockFds = *new std::set<int>;  // guarded by g_clockFdsMutex
struct ClockFd {
  int fd = -1;
  ~ClockFd() {
    if (fd < 0) return;
    std::lock_guard lock(g_clockFdsMutex);
    g_clockFds.erase(fd);
    ::close(fd);
  }
};
thread_local ClockFd t_clockFd;
thread_local std::uint32_t t_clockLooked = 0;  // the clock word as this thread's polls last saw it

int ThreadClockFd() {
  if (t_clockFd.fd < 0) {
    int fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (fd < 0) return -1;
    std::lock_guard lock(g_clockFdsMutex);
    g_clockFds.insert(fd);
    t_clockFd.fd = fd;
  }
  return t_clockFd.fd;
}

// Registration and parking of this process's threads.
struct ThreadState {
  bool registered = false;
  int parkDepth = 0;
  const std::atomic<std::uint32_t>* parkWord = nullptr;  // guarded by g_parkMutex
  std::uint32_t parkSeen = 0;                            // guarded by g_parkMutex
  std::vector<pollfd> parkFds;                           // guarded by g_parkMutex
  ~ThreadState();
};
thread_local ThreadState t_state;

std::mutex& g_parkMutex = *new std::mutex;
std::condition_variable& g_parkChanged = *new std::condition_variable;
std::size_t g_registered = 0;  // guarded by g_parkMutex
std::size_t g_parked = 0;      // registered threads now parked; guarded by g_parkMutex
std::set<ThreadState*>& g_threads = *new std::set<ThreadState*>;  // registered threads; guarded by g_parkMutex

// A TCP socket whose sent data the peer's side has not taken yet (on loopback: the segment is
// still on its way, and the peer's descriptor will become ready).
bool InFlight(int fd) {
  tcp_info info{};
  socklen_t n = sizeof info;
  if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &n) != 0) return false;
  return info.tcpi_unacked > 0;
}

// Idle: every registered thread but the caller is parked on a generation that has not moved.
bool IdleLocked(const ThreadState* self) {
  for (const ThreadState* t : g_threads) {
    if (t == self && t->parkDepth == 0) continue;
    if (t->parkDepth == 0) return false;
    if (t->parkWord && t->parkWord->load() != t->parkSeen) return false;
    if (!t->parkFds.empty()) {
      // A descriptor that is ready ends the thread's poll: it is about to run.
      std::vector<pollfd> probe = t->parkFds;
      if (::poll(probe.data(), static_cast<nfds_t>(probe.size()), 0) != 0) return false;
      // Nor is a thread idle whose last send has not arrived: its answer may be under way.
      for (const pollfd& p : probe)
        if (InFlight(p.fd)) return false;
    }
  }
  return true;
}

// The process's counts as other processes read them: kernel/procs/<pid>.
struct Published {
  std::atomic<std::uint32_t> registered;
  std::atomic<std::uint32_t> parked;
};
Published* g_published = nullptr;                                     // guarded by g_parkMutex
std::filesystem::path& g_publishedPath = *new std::filesystem::path;  // guarded by g_parkMutex

// The entry goes with the process: at its exit, and for a process that was killed, at the next
// start of any process on the root, which removes the entries of processes that are gone.
// (The path is set once, before this is registered, and never changes; a forked child that
// inherits it leaves its parent's entry alone.)
pid_t g_publishedBy = 0;
// A process's private named objects (KeepNamesPrivate) live in kernel/process-<pid>, which goes
// the same ways.
std::filesystem::path& g_privateFolder = *new std::filesystem::path;

void RemovePublished() {
  if (g_publishedPath.empty() || g_publishedBy != ::getpid()) return;
  ::unlink(g_publishedPath.c_str());
  std::error_code ec;
  std::filesystem::remove_all(g_privateFolder, ec);
}

bool Ended(const std::string& digits) {
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 9) return false;
  const auto pid = static_cast<pid_t>(std::stol(digits));
  return pid != ::getpid() && ::kill(pid, 0) != 0 && errno == ESRCH;
}

void RemoveDeadEntries(const std::filesystem::path& kernel) {
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator(kernel / "procs", ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
    if (Ended(it->path().filename().string())) ::unlink(it->path().c_str());
  static const std::string kPrivate = "process-";
  for (auto it = std::filesystem::directory_iterator(kernel, ec); !ec && it != std::filesystem::directory_iterator();
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::error_code removed;
    if (name.compare(0, kPrivate.size(), kPrivate) == 0 && Ended(name.substr(kPrivate.size())))
      std::filesystem::remove_all(it->path(), removed);
  }
}

void PublishLocked() {
  if (!g_published && g_publishedPath.empty()) {
    auto kernel = kq::host::Root() / "kernel";
    RemoveDeadEntries(kernel);
    g_publishedBy = ::getpid();
    g_publishedPath = kernel / "procs" / std::to_string(g_publishedBy);
    g_privateFolder = kernel / ("process-" + std::to_string(g_publishedBy));
    g_published = static_cast<Published*>(MapRootFile(g_publishedPath, 4096));
    if (!g_published) ::unlink(g_publishedPath.c_str());
    std::atexit(RemovePublished);
  }
  if (g_published) {
    g_published->registered.store(static_cast<std::uint32_t>(g_registered));
    g_published->parked.store(static_cast<std::uint32_t>(g_parked));
  }
}

ThreadState::~ThreadState() {
  if (!registered) return;
  std::lock_guard lock(g_parkMutex);
  if (parkDepth > 0) --g_parked;
  --g_registered;
  g_threads.erase(this);
  registered = false;
  PublishLocked();
  g_parkChanged.notify_all();
}

}  // namespace

std::atomic<std::uint32_t>* WakeWord() {
  auto root = kq::host::Root();
  std::lock_guard lock(g_wakeMutex);
  auto it = g_wakeWords.find(root);
  if (it != g_wakeWords.end()) return it->second;
  auto* word = static_cast<std::atomic<std::uint32_t>*>(MapRootFile(root / "kernel" / "wake", 4096));
  if (!word) word = &g_privateWake;
  g_wakeWords.emplace(root, word);
  return word;
}

void Wake(std::atomic<std::uint32_t>* word) {
  word->fetch_add(1);
  ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(word), FUTEX_WAKE, INT32_MAX, nullptr, nullptr, 0);
}

void WaitWord(std::atomic<std::uint32_t>* word, std::uint32_t seen, std::uint32_t realMs) {
  timespec ts{static_cast<time_t>(realMs / 1000), static_cast<long>(realMs % 1000) * 1000000L};
  ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(word), FUTEX_WAIT, seen, &ts, nullptr, 0);
}

std::atomic<std::uint32_t>* ClockWord() { return &g_clockWord; }

void ClockMoved() {
  g_clockWord.fetch_add(1);
  {
    std::lock_guard lock(g_clockFdsMutex);
    const std::uint64_t one = 1;
    for (int fd : g_clockFds) [[maybe_unused]] auto n = ::write(fd, &one, sizeof one);
  }
  std::vector<std::atomic<std::uint32_t>*> words;
  {
    std::lock_guard lock(g_wakeMutex);
    for (auto& [root, word] : g_wakeWords) words.push_back(word);
  }
  for (auto* w : words) Wake(w);
}

ParkScope::ParkScope(const std::atomic<std::uint32_t>* word, std::uint32_t seen) : ParkScope(word, seen, nullptr, 0) {}

ParkScope::ParkScope(const std::atomic<std::uint32_t>* word, std::uint32_t seen, const pollfd* fds, std::size_t count) {
  if (!t_state.registered || t_state.parkDepth > 0) return;
  outer_ = true;
  std::lock_guard lock(g_parkMutex);
  t_state.parkDepth = 1;
  t_state.parkWord = word;
  t_state.parkSeen = seen;
  if (count > 0) t_state.parkFds.assign(fds, fds + count);
  ++g_parked;
  PublishLocked();
  g_parkChanged.notify_all();
}

void ParkScope::Repark(std::uint32_t seen) {
  if (!outer_) return;
  std::lock_guard lock(g_parkMutex);
  t_state.parkSeen = seen;
  g_parkChanged.notify_all();
}

ParkScope::~ParkScope() {
  if (!outer_ || !t_state.registered) return;
  std::lock_guard lock(g_parkMutex);
  t_state.parkDepth = 0;
  t_state.parkWord = nullptr;
  t_state.parkFds.clear();
  --g_parked;
  PublishLocked();
  g_parkChanged.notify_all();
}

}  // namespace kq::kernel::detail

namespace kq::kernel {

using detail::g_parkChanged;
using detail::g_parked;
using detail::g_parkMutex;
using detail::g_registered;
using detail::t_state;

void RegisterThread() {
  if (t_state.registered) return;
  std::lock_guard lock(g_parkMutex);
  t_state.registered = true;
  t_state.parkDepth = 0;
  detail::g_threads.insert(&t_state);
  ++g_registered;
  detail::PublishLocked();
  g_parkChanged.notify_all();
}

void UnregisterThread() {
  if (!t_state.registered) return;
  std::lock_guard lock(g_parkMutex);
  if (t_state.parkDepth > 0) --g_parked;
  --g_registered;
  detail::g_threads.erase(&t_state);
  t_state.registered = false;
  t_state.parkDepth = 0;
  detail::PublishLocked();
  g_parkChanged.notify_all();
}

std::size_t RegisteredThreadCount() {
  std::lock_guard lock(g_parkMutex);
  return g_registered;
}

std::size_t ParkedThreadCount() {
  std::lock_guard lock(g_parkMutex);
  return g_parked;
}

bool WaitUntilIdle(std::uint32_t realLimitMs) {
  const detail::ThreadState* self = &t_state;
  std::unique_lock lock(g_parkMutex);
  // A thread made busy by a change parks again (and notifies) once it has looked; the short
  // re-check covers a change that happens while this caller is already waiting.
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(realLimitMs);
  auto idle = [&] { return detail::IdleLocked(self) && detail::g_threads.size() >= g_registered; };
  while (!idle()) {
    g_parkChanged.wait_until(lock, std::min(end, std::chrono::steady_clock::now() + std::chrono::milliseconds(5)),
                             idle);
    if (std::chrono::steady_clock::now() >= end) return idle();
  }
  return true;
}

bool ProcessIdle(DWORD processId) {
  if (::kill(static_cast<pid_t>(processId), 0) != 0 && errno == ESRCH) return false;
  auto path = kq::host::Root() / "kernel" / "procs" / std::to_string(processId);
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // A process that is just starting has created its file but not yet sized it; reading a
  // mapping past the end of a file raises SIGBUS, so such a process counts as not idle yet.
  struct stat st {};
  if (::fstat(fd, &st) != 0 || st.st_size < 4096) {
    ::close(fd);
    return false;
  }
  void* p = ::mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0);
  ::close(fd);
  if (p == MAP_FAILED) return false;
  auto* counts = static_cast<const detail::Published*>(p);
  std::uint32_t registered = counts->registered.load();
  std::uint32_t parked = counts->parked.load();
  ::munmap(p, 4096);
  return registered > 0 && parked == registered;
}

bool WaitUntilProcessIdle(DWORD processId, std::uint32_t realLimitMs) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(realLimitMs);
  while (!ProcessIdle(processId)) {
    if (std::chrono::steady_clock::now() >= end) return false;
    // Another process's counts change without telling us: look again shortly.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

int PollParked(pollfd* fds, std::size_t count, int realMs, bool clockBound) {
  if (realMs == 0) return ::poll(fds, static_cast<nfds_t>(count), 0);  // just a look
  std::vector<pollfd> all(fds, fds + count);
  std::uint32_t seen = 0;
  if (clockBound) {
    int efd = detail::ThreadClockFd();
    std::uint64_t drained;
    while (efd >= 0 && ::read(efd, &drained, sizeof drained) > 0) {
    }
    seen = detail::g_clockWord.load();
    // The clock moved since this thread's last poll: the caller looks at it again first.
    if (seen != detail::t_clockLooked) {
      detail::t_clockLooked = seen;
      for (std::size_t i = 0; i < count; ++i) fds[i].revents = 0;
      return 0;
    }
    if (efd >= 0) all.push_back(pollfd{efd, POLLIN, 0});
  }
  int r;
  {
    detail::ParkScope park(clockBound ? &detail::g_clockWord : nullptr, seen, fds, count);
    r = ::poll(all.data(), static_cast<nfds_t>(all.size()), realMs);
  }
  // The caller looks at the clock after every return: what it sees is at least this move.
  if (clockBound) detail::t_clockLooked = detail::g_clockWord.load();
  if (r < 0) return r;
  int ready = 0;
  for (std::size_t i = 0; i < count; ++i) {
    fds[i].revents = all[i].revents;
    if (all[i].revents != 0) ++ready;
  }
  return ready;
}

std::thread StartThread(std::function<void()> body) {
  std::promise<void> registered;
  auto started = registered.get_future();
  std::thread t([body = std::move(body), registered = std::move(registered)]() mutable {
    RegisterThread();
    registered.set_value();
    body();
    UnregisterThread();
  });
  started.wait();
  return t;
}

}  // namespace kq::kernel

// ---- Threads ------------------------------------------------------------------------------------

namespace {

struct StartBlock {
  LPTHREAD_START_ROUTINE start;
  LPVOID parameter;
  std::shared_ptr<kq::kernel::detail::ThreadObject> thread;
  std::shared_ptr<std::promise<DWORD>> id;
};

void* RunStartBlock(void* p) {
  std::unique_ptr<StartBlock> block(static_cast<StartBlock*>(p));
  {
    std::lock_guard lock(kq::kernel::detail::g_parkMutex);  // counted by LaunchThread
    kq::kernel::detail::t_state.registered = true;
    kq::kernel::detail::g_threads.insert(&kq::kernel::detail::t_state);
  }
  const DWORD id = GetCurrentThreadId();
  block->thread->SetId(id);
  if (block->id) block->id->set_value(id);
  block->thread->WaitWhileSuspended();
  DWORD code = block->start(block->parameter);
  kq::kernel::detail::AbandonOwnedMutexes();
  // Signalled before it leaves the count: a thread that waits on its handle is busy again (its
  // wake word moved) before this one stops counting, so the process never looks idle in
  // between.
  block->thread->Finish(code);
  block.reset();
  kq::kernel::UnregisterThread();
  return nullptr;
}

}  // namespace

namespace kq::kernel::detail {

bool LaunchThread(const std::shared_ptr<ThreadObject>& object, LPTHREAD_START_ROUTINE start, LPVOID parameter,
                  const std::shared_ptr<std::promise<DWORD>>& id, int processor, const cpu_set_t* free) {
  // The new thread counts as registered from now, so a test that waits for idleness right after
  // starting it waits for it too.
  {
    std::lock_guard lock(g_parkMutex);
    ++g_registered;
    PublishLocked();
  }
  auto* block = new StartBlock{start, parameter, object, id};
  pthread_t thread;
  int made = EINVAL;
  if (processor >= 0 && processor < CPU_SETSIZE) {
    // Made on its processor (the system places a new thread once, where it may run), then
    // given every processor it may use, where it stays unless the system moves it.
    pthread_attr_t attributes;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(processor, &one);
    if (::pthread_attr_init(&attributes) == 0) {
      if (::pthread_attr_setaffinity_np(&attributes, sizeof one, &one) == 0)
        made = ::pthread_create(&thread, &attributes, &RunStartBlock, block);
      ::pthread_attr_destroy(&attributes);
    }
    if (made == 0) ::pthread_setaffinity_np(thread, sizeof *free, free);
  }
  // No processor, or one it may no longer use: wherever the system puts it.
  if (made != 0) made = ::pthread_create(&thread, nullptr, &RunStartBlock, block);
  if (made != 0) {
    delete block;
    std::lock_guard lock(g_parkMutex);
    --g_registered;
    PublishLocked();
    return false;
  }
  ::pthread_detach(thread);
  return true;
}

}  // namespace kq::kernel::detail

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE start, LPVOID parameter, DWORD flags,
                    DWORD* threadId) {
  if (!start) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto object = std::make_shared<kq::kernel::detail::ThreadObject>();
  const bool suspended = (flags & CREATE_SUSPENDED) != 0;
  // A suspended thread whose id nobody asks for is made when it is let go: on its ideal
  // processor, without a wait for a thread that would only wait.
  if (suspended && threadId == nullptr) {
    object->Hold(start, parameter);
    return kq::kernel::AddHandle(object);
  }
  if (suspended) object->MakeSuspended();
  HANDLE h = kq::kernel::AddHandle(object);
  auto id = std::make_shared<std::promise<DWORD>>();
  auto idFuture = id->get_future();
  if (!kq::kernel::detail::LaunchThread(object, start, parameter, id, -1, nullptr)) {
    CloseHandle(h);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // Only a caller that asks for the id waits for the thread to run: the others go on at once,
  // as the thread's own start does not depend on them.
  if (threadId) *threadId = idFuture.get();
  return h;
}

DWORD GetCurrentThreadId() { return static_cast<DWORD>(::syscall(SYS_gettid)); }
DWORD GetCurrentProcessId() { return static_cast<DWORD>(::getpid()); }

HANDLE GetCurrentThread() { return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-2)); }

namespace {

// An impersonation token: the client it stands for.
struct Token final : kq::kernel::Object {
  explicit Token(std::u16string c) : client(std::move(c)) {}
  std::u16string client;
};

// The client each thread impersonates; empty for the process's own identity.
thread_local std::u16string t_client;

struct ImpersonationLog {
  std::mutex lock;
  std::vector<std::string> calls;
};
ImpersonationLog& Impersonations() {
  static ImpersonationLog log;
  return log;
}

}  // namespace

namespace kq::kernel {

void detail::NoteImpersonationCall(std::string call) {
  ImpersonationLog& log = Impersonations();
  std::lock_guard guard(log.lock);
  log.calls.push_back(std::move(call));
}

void ImpersonateClient(std::u16string_view client) { t_client.assign(client); }
std::u16string ImpersonatedClient() { return t_client; }

std::vector<std::string> ImpersonationCalls() {
  ImpersonationLog& log = Impersonations();
  std::lock_guard guard(log.lock);
  return log.calls;
}

void ClearImpersonationCalls() {
  ImpersonationLog& log = Impersonations();
  std::lock_guard guard(log.lock);
  log.calls.clear();
}

}  // namespace kq::kernel

BOOL OpenThreadToken(HANDLE, DWORD, BOOL, HANDLE* token) {
  kq::kernel::detail::NoteImpersonationCall("OpenThreadToken");
  if (!token) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *token = nullptr;
  if (t_client.empty()) {
    SetLastError(ERROR_NO_TOKEN);
    return FALSE;
  }
  *token = kq::kernel::AddHandle(std::make_shared<Token>(t_client));
  return TRUE;
}

BOOL RevertToSelf() {
  t_client.clear();
  kq::kernel::detail::NoteImpersonationCall("RevertToSelf -> ");
  return TRUE;
}

BOOL SetThreadToken(HANDLE* thread, HANDLE token) {
  // Only the calling thread's token can be set here.
  if (thread && *thread != GetCurrentThread()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (token) {
    auto t = std::dynamic_pointer_cast<Token>(kq::kernel::FindHandle(token));
    if (!t) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    t_client = t->client;
  } else {
    t_client.clear();
  }
  kq::kernel::detail::NoteImpersonationCall("SetThreadToken -> " + kq::host::WideToUtf8(t_client));
  return TRUE;
}

// ---- Waits on an address ---------------------------------------------------------------------

namespace {

// Waits on an address sleep on one of a table of wake words, picked by the address: a wake bumps
// the word and wakes every thread asleep on it, and each compares its own bytes again. The bytes
// are read at the size the caller gives and nothing around them, and a wake that comes between a
// waiter's comparison and its sleep is not lost, as the waiter took the word's value before it
// compared. The table is process-wide by nature: it is what a wait and a wake on one address of
// the process meet in.
constexpr std::size_t kAddressWordBits = 8;
std::atomic<std::uint32_t> addressWords[std::size_t{1} << kAddressWordBits];

std::atomic<std::uint32_t>* WordOf(const volatile void* address) {
  const auto key = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(address));
  return &addressWords[(key * 0x9E3779B97F4A7C15ull) >> (64 - kAddressWordBits)];
}

// The value at address, read at its size in one atomic load: the thread that changes it stores
// it atomically while waiters look, and a plain read would race with that store.
template <typename T>
bool SameValue(const volatile void* address, const void* compare) {
  T want;
  std::memcpy(&want, compare, sizeof want);
  return __atomic_load_n(static_cast<const volatile T*>(address), __ATOMIC_ACQUIRE) == want;
}

bool SameBytes(const volatile void* address, const void* compare, SIZE_T size) {
  switch (size) {
    case 1: return SameValue<std::uint8_t>(address, compare);
    case 2: return SameValue<std::uint16_t>(address, compare);
    case 4: return SameValue<std::uint32_t>(address, compare);
    default: return SameValue<std::uint64_t>(address, compare);
  }
}

}  // namespace

BOOL WaitOnAddress(volatile void* address, void* compareAddress, SIZE_T size, DWORD milliseconds) {
  if (address == nullptr || compareAddress == nullptr || (size != 1 && size != 2 && size != 4 && size != 8)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::atomic<std::uint32_t>* word = WordOf(address);
  const std::uint64_t start = kq::clock::NowMs();
  std::unique_ptr<kq::kernel::detail::ParkScope> park;
  for (;;) {
    const std::uint32_t seen = word->load();
    if (!SameBytes(address, compareAddress, size)) return TRUE;
    timespec slice{};
    timespec* timeout = nullptr;
    if (milliseconds != INFINITE) {
      const std::uint64_t now = kq::clock::NowMs();
      if (now - start >= milliseconds) {
        SetLastError(ERROR_TIMEOUT);
        return FALSE;
      }
      // The clock may run manual or scaled: look at it again at least every 10 ms.
      std::uint64_t left = std::min<std::uint64_t>(milliseconds - (now - start), 100);
      if (kq::clock::CurrentMode() != kq::clock::Mode::Real) left = 10;
      slice = {static_cast<time_t>(left / 1000), static_cast<long>(left % 1000) * 1000000L};
      timeout = &slice;
    }
    if (!park)
      park = std::make_unique<kq::kernel::detail::ParkScope>(word, seen);
    else
      park->Repark(seen);
    const long r =
        ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(word), FUTEX_WAIT_PRIVATE, seen, timeout, nullptr, 0);
    // A wake, or the word changed before the wait began: the caller looks again.
    if (r == 0 || errno == EAGAIN || timeout == nullptr) return TRUE;
  }
}

// Other addresses may share the word, so even a single wake wakes every thread asleep on it: the
// one meant for this address is among them, and the others look again and sleep on.
void WakeByAddressSingle(void* address) { WakeByAddressAll(address); }

void WakeByAddressAll(void* address) {
  std::atomic<std::uint32_t>* word = WordOf(address);
  word->fetch_add(1);
  ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(word), FUTEX_WAKE_PRIVATE, INT32_MAX, nullptr, nullptr, 0);
}
