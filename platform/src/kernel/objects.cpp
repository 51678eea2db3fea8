#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <vector>

#include "kernel_objects.h"
#include "park.h"
#include "platform/host.h"
#include "platform/kernel.h"
#include "private_files.h"
#include "wide_text.h"

// Named objects: one file per name below <root>/kernel/<namespace>/. Every process that holds a
// handle to the object keeps one descriptor of the file open with a shared flock on it, so the
// object exists exactly while some descriptor does (the kernel drops a dead process's locks).
// Creating, opening and the last close in a process take the namespace's guard lock; a creator
// that can take the file's lock exclusively knows that nobody holds the object and starts it
// afresh. The state (kind, signal, owner) lies in the file's first bytes, mapped shared, and is
// changed under an open-file-description lock on byte 0 (plus a process mutex for the threads
// of one process). A process that owns a mutex holds a read lock on byte 1, so that a waiter in
// another process sees an owner that died without releasing it.
namespace kq::kernel::detail {
namespace {

constexpr std::uint32_t kMagic = 0x424F514Bu;  // "KQOB"
constexpr std::uint32_t kKindMutex = 1;
constexpr std::uint32_t kKindEvent = 2;
constexpr std::size_t kFileSize = 4096;

struct State {
  std::uint32_t magic;
  std::uint32_t kind;
  std::uint32_t manualReset;
  std::uint32_t signaled;
  std::int32_t ownerPid;
  std::int32_t ownerTid;
  std::uint32_t recursion;
  std::uint32_t abandoned;
};

// A mutex or event. Named ones live in a shared file; unnamed ones in this process.
class SyncObject final : public Waitable, public std::enable_shared_from_this<SyncObject> {
 public:
  SyncObject(std::string key, int fd, State* state, std::filesystem::path file, std::filesystem::path guard)
      : key_(std::move(key)),
        fd_(fd),
        state_(state),
        file_(std::move(file)),
        guard_(std::move(guard)),
        wake_(WakeWord()) {}
  ~SyncObject() override;

  void Lock() override {
    mutex_.lock();
    if (fd_ >= 0) RangeLock(F_OFD_SETLKW, F_WRLCK, 0);
  }
  void Unlock() override {
    if (fd_ >= 0) RangeLock(F_OFD_SETLKW, F_UNLCK, 0);
    mutex_.unlock();
  }
  bool Available() override;
  DWORD Take() override;
  std::atomic<std::uint32_t>* Wake() const override { return wake_; }
  std::string Key() const override { return key_; }

  State& state() { return *state_; }
  bool named() const { return fd_ >= 0; }
  // Under Lock: lets go of ownership held by the thread 'tid' of this process.
  void ReleaseOwnership();
  void MarkOwnerByThisProcess(bool owned) {
    if (fd_ >= 0) RangeLock(F_OFD_SETLK, owned ? F_RDLCK : F_UNLCK, 1);
  }

 private:
  bool RangeLock(int cmd, short type, off_t start) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = 1;
    while (::fcntl(fd_, cmd, &fl) != 0) {
      if (errno != EINTR) return false;
    }
    return true;
  }
  bool OwnerProcessAlive() {
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 1;
    fl.l_len = 1;
    if (::fcntl(fd_, F_OFD_GETLK, &fl) != 0) return true;
    return fl.l_type != F_UNLCK;
  }

  std::mutex mutex_;
  std::string key_;
  int fd_;
  State* state_;  // the shared state (named) or owned memory (unnamed)
  std::filesystem::path file_;
  std::filesystem::path guard_;
  std::atomic<std::uint32_t>* wake_;
};

// Mutexes this thread owns, abandoned when it ends without releasing them.
struct OwnedMutexes {
  std::vector<std::weak_ptr<SyncObject>> list;
  ~OwnedMutexes();
};
thread_local OwnedMutexes t_owned;

int Pid() { return static_cast<int>(::getpid()); }
int Tid() { return static_cast<int>(GetCurrentThreadId()); }

bool SyncObject::Available() {
  State& s = *state_;
  if (s.kind == kKindEvent) return s.signaled != 0;
  if (s.ownerPid == 0) return true;
  if (s.ownerPid == Pid()) return s.ownerTid == Tid();
  // Owned by another process: available when that owner died holding it.
  return named() && !OwnerProcessAlive();
}

DWORD SyncObject::Take() {
  State& s = *state_;
  if (s.kind == kKindEvent) {
    if (!s.manualReset) s.signaled = 0;
    return WAIT_OBJECT_0;
  }
  if (s.ownerPid == Pid() && s.ownerTid == Tid()) {
    ++s.recursion;
    return WAIT_OBJECT_0;
  }
  bool abandoned = s.abandoned != 0 || s.ownerPid != 0;  // a dead owner's mutex
  s.ownerPid = Pid();
  s.ownerTid = Tid();
  s.recursion = 1;
  s.abandoned = 0;
  MarkOwnerByThisProcess(true);
  t_owned.list.push_back(weak_from_this());
  return abandoned ? WAIT_ABANDONED : WAIT_OBJECT_0;
}

void SyncObject::ReleaseOwnership() {
  State& s = *state_;
  s.ownerPid = 0;
  s.ownerTid = 0;
  s.recursion = 0;
  MarkOwnerByThisProcess(false);
  auto self = this;
  auto& l = t_owned.list;
  l.erase(std::remove_if(l.begin(), l.end(),
                         [self](const std::weak_ptr<SyncObject>& w) {
                           auto p = w.lock();
                           return !p || p.get() == self;
                         }),
          l.end());
}

OwnedMutexes::~OwnedMutexes() { AbandonOwnedMutexes(); }

}  // namespace

void AbandonOwnedMutexes() {
  auto list = std::move(t_owned.list);
  t_owned.list.clear();
  for (auto& w : list) {
    auto obj = w.lock();
    if (!obj) continue;
    obj->Lock();
    State& s = obj->state();
    if (s.kind == kKindMutex && s.ownerPid == Pid() && s.ownerTid == Tid()) {
      s.ownerPid = 0;
      s.ownerTid = 0;
      s.recursion = 0;
      s.abandoned = 1;
      obj->MarkOwnerByThisProcess(false);
    }
    obj->Unlock();
    Wake(obj->Wake());
  }
}

namespace {

// ---- The handle table ---------------------------------------------------------------------------

// The process-wide tables are never destroyed: handles still open at exit must not outlive them.
std::mutex& g_handleMutex = *new std::mutex;
std::map<std::uintptr_t, std::shared_ptr<kq::kernel::Object>>& g_handles =
    *new std::map<std::uintptr_t, std::shared_ptr<kq::kernel::Object>>;  // guarded by g_handleMutex
std::uintptr_t g_nextHandle = 0x1000;                                    // guarded; steps by 4

// ---- Names ----------------------------------------------------------------------------------------

struct Name {
  std::filesystem::path dir;  // the namespace folder
  std::string file;           // the object's file name in it
};

std::string Escape(const std::string& utf8) {
  std::string out;
  for (unsigned char c : utf8) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.') {
      out += static_cast<char>(c);
    } else {
      char buf[4];
      std::snprintf(buf, sizeof(buf), "%%%02X", c);
      out += buf;
    }
  }
  if (out.size() > 200) {
    // Long names keep a readable head and a hash of the whole name.
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : utf8) h = (h ^ c) * 1099511628211ull;
    char buf[24];
    std::snprintf(buf, sizeof(buf), "~%016llx", static_cast<unsigned long long>(h));
    out = out.substr(0, 180) + buf;
  }
  if (out == "." || out == "..") out = "%2E" + out.substr(1);
  return out;
}

// The name prefixes this process keeps to itself (KeepNamesPrivate).
std::mutex& g_privateMutex = *new std::mutex;
std::vector<std::u16string>& g_privatePrefixes = *new std::vector<std::u16string>;  // guarded by g_privateMutex

// The files this process keeps to itself (KeepFilePrivate), as MapPath makes their names; set
// once any is, so that a process keeping none maps its paths without the lock.
std::atomic<bool> g_anyPrivateFile{false};
std::vector<std::filesystem::path>& g_privateFiles =
    *new std::vector<std::filesystem::path>;  // guarded by g_privateMutex

// The folder of this process's private objects and files (removed with the process's entry).
std::filesystem::path PrivateFolder() {
  return kq::host::Root() / "kernel" / ("process-" + std::to_string(::getpid()));
}

bool PrivateName(std::u16string_view name) {
  std::lock_guard lock(g_privateMutex);
  for (const auto& p : g_privatePrefixes)
    if (name.substr(0, p.size()) == p) return true;
  return false;
}

Name NameOf(std::u16string_view name) {
  auto root = kq::host::Root() / "kernel";
  if (PrivateName(name)) return {PrivateFolder(), Escape(kq::host::WideToUtf8(name))};
  constexpr std::u16string_view kGlobal = u"Global\\";
  constexpr std::u16string_view kLocal = u"Local\\";
  if (name.substr(0, kGlobal.size()) == kGlobal)
    return {root / "global", Escape(kq::host::WideToUtf8(name.substr(kGlobal.size())))};
  if (name.substr(0, kLocal.size()) == kLocal) name.remove_prefix(kLocal.size());
  return {root / ("session-" + std::to_string(::getuid())), Escape(kq::host::WideToUtf8(name))};
}

// Holds a namespace's guard lock.
class Guard {
 public:
  explicit Guard(const std::filesystem::path& dir) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    fd_ = ::open((dir / ".guard").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ >= 0)
      while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
  }
  ~Guard() {
    if (fd_ >= 0) ::close(fd_);
  }
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;
  bool ok() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// This process's named objects, so that all its handles to one name share one object.
std::mutex& g_namedMutex = *new std::mutex;
std::map<std::string, std::weak_ptr<SyncObject>>& g_named =
    *new std::map<std::string, std::weak_ptr<SyncObject>>;  // guarded by g_namedMutex

SyncObject::~SyncObject() {
  if (fd_ < 0) {
    delete state_;
    return;
  }
  std::lock_guard named(g_namedMutex);
  Guard guard(guard_);
  ::munmap(state_, kFileSize);
  ::close(fd_);  // lets go of this process's hold (and any ownership lock)
  // The last holder on the machine removes the file.
  int probe = ::open(file_.c_str(), O_RDWR | O_CLOEXEC);
  if (probe >= 0) {
    if (::flock(probe, LOCK_EX | LOCK_NB) == 0) ::unlink(file_.c_str());
    ::close(probe);
  }
  auto it = g_named.find(key_);
  if (it != g_named.end() && it->second.expired()) g_named.erase(it);
}

enum class Mode { CreateOrOpen, OpenOnly };

// Creates or opens a named object. existed tells whether it was there before.
std::shared_ptr<SyncObject> OpenNamed(std::u16string_view wname, std::uint32_t kind, bool manualReset,
                                      bool initialState, Mode mode, bool& existed, DWORD& error) {
  Name name = NameOf(wname);
  std::string key = (name.dir / name.file).string();
  std::lock_guard named(g_namedMutex);
  auto it = g_named.find(key);
  if (it != g_named.end()) {
    if (auto obj = it->second.lock()) {
      obj->Lock();
      std::uint32_t k = obj->state().kind;
      obj->Unlock();
      if (k != kind) {
        error = ERROR_INVALID_HANDLE;
        return nullptr;
      }
      existed = true;
      return obj;
    }
  }
  Guard guard(name.dir);
  if (!guard.ok()) {
    error = ERROR_ACCESS_DENIED;
    return nullptr;
  }
  auto file = name.dir / name.file;
  int flags = O_RDWR | O_CLOEXEC | (mode == Mode::CreateOrOpen ? O_CREAT : 0);
  int fd = ::open(file.c_str(), flags, 0666);
  if (fd < 0) {
    error = errno == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED;
    return nullptr;
  }
  bool fresh = ::flock(fd, LOCK_EX | LOCK_NB) == 0;  // nobody holds it: it does not exist yet
  if (fresh && mode == Mode::OpenOnly) {
    ::unlink(file.c_str());  // a file left by holders that died
    ::close(fd);
    error = ERROR_FILE_NOT_FOUND;
    return nullptr;
  }
  // The object's blocks are taken before it is mapped: a page that a full disk cannot back would
  // end the process by SIGBUS at its first store.
  if (fresh) {
    const int e = ::posix_fallocate(fd, 0, kFileSize);
    if (e != 0) {
      ::unlink(file.c_str());  // nobody else holds it
      ::close(fd);
      error = e == ENOSPC || e == EDQUOT ? ERROR_DISK_FULL : ERROR_ACCESS_DENIED;
      return nullptr;
    }
  }
  if (!fresh) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || static_cast<std::size_t>(st.st_size) < kFileSize) {
      ::close(fd);
      error = ERROR_INVALID_HANDLE;
      return nullptr;
    }
  }
  void* p = ::mmap(nullptr, kFileSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) {
    ::close(fd);
    error = ERROR_ACCESS_DENIED;
    return nullptr;
  }
  auto* state = static_cast<State*>(p);
  if (fresh) {
    *state = State{kMagic, kind, manualReset ? 1u : 0u, initialState ? 1u : 0u, 0, 0, 0, 0};
    ::flock(fd, LOCK_SH);  // under the guard: nobody can slip in between
  } else {
    ::flock(fd, LOCK_SH);
  }
  if (!fresh) {
    // An object of the other kind under this name is refused.
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_len = 1;
    while (::fcntl(fd, F_OFD_SETLKW, &fl) != 0 && errno == EINTR) {
    }
    bool ok = state->magic == kMagic && state->kind == kind;
    fl.l_type = F_UNLCK;
    ::fcntl(fd, F_OFD_SETLK, &fl);
    if (!ok) {
      ::munmap(p, kFileSize);
      ::close(fd);  // others hold it: the file stays
      error = ERROR_INVALID_HANDLE;
      return nullptr;
    }
  }
  auto obj = std::make_shared<SyncObject>(key, fd, state, file, name.dir);
  existed = !fresh;
  g_named[key] = obj;
  return obj;
}

using kq::host::detail::FromAnsi;
using kq::host::detail::Wide;

HANDLE CreateSync(std::uint32_t kind, bool manualReset, bool initialState, bool initialOwner,
                  const std::u16string* name, bool hasName) {
  std::shared_ptr<SyncObject> obj;
  bool existed = false;
  if (!hasName || name->empty()) {
    auto* state = new State{kMagic, kind, manualReset ? 1u : 0u, initialState ? 1u : 0u, 0, 0, 0, 0};
    obj = std::make_shared<SyncObject>("~local", -1, state, std::filesystem::path(), std::filesystem::path());
  } else {
    DWORD error = 0;
    obj = OpenNamed(*name, kind, manualReset, initialState, Mode::CreateOrOpen, existed, error);
    if (!obj) {
      SetLastError(error);
      return nullptr;
    }
  }
  if (kind == kKindMutex && initialOwner && !existed) {
    obj->Lock();
    obj->Take();
    obj->Unlock();
  }
  HANDLE h = kq::kernel::AddHandle(obj);
  SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return h;
}

HANDLE OpenSync(std::uint32_t kind, const std::u16string& name) {
  if (name.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  bool existed = false;
  DWORD error = 0;
  auto obj = OpenNamed(name, kind, false, false, Mode::OpenOnly, existed, error);
  if (!obj) {
    SetLastError(error);
    return nullptr;
  }
  return kq::kernel::AddHandle(obj);
}

std::shared_ptr<SyncObject> SyncOf(HANDLE h, std::uint32_t kind) {
  auto obj = std::dynamic_pointer_cast<SyncObject>(kq::kernel::FindHandle(h));
  if (!obj) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  obj->Lock();
  bool ok = obj->state().kind == kind;
  obj->Unlock();
  if (!ok) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return obj;
}

// The wait of WaitForSingleObject and WaitForMultipleObjects.
DWORD Wait(std::vector<std::shared_ptr<Waitable>> objects, bool all, DWORD milliseconds) {
  std::uint64_t start = kq::clock::NowMs();
  // Lock order: by key, then by address for objects of one process.
  std::vector<std::size_t> order(objects.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    auto ka = objects[a]->Key(), kb = objects[b]->Key();
    return ka != kb ? ka < kb : objects[a].get() < objects[b].get();
  });
  std::atomic<std::uint32_t>* wake = objects[0]->Wake();
  std::unique_ptr<ParkScope> park;
  for (;;) {
    std::uint32_t seen = wake->load();
    // The same object twice in one wait-all is locked once.
    std::vector<Waitable*> locked;
    for (std::size_t i : order) {
      if (!locked.empty() && locked.back() == objects[i].get()) continue;
      objects[i]->Lock();
      locked.push_back(objects[i].get());
    }
    DWORD result = WAIT_TIMEOUT;
    if (all) {
      bool ready = true;
      for (auto& o : objects) ready = ready && o->Available();
      if (ready) {
        result = WAIT_OBJECT_0;
        for (std::size_t i = 0; i < objects.size(); ++i) {
          if (i > 0 && std::find_if(objects.begin(), objects.begin() + static_cast<long>(i), [&](const auto& p) {
                         return p.get() == objects[i].get();
                       }) != objects.begin() + static_cast<long>(i))
            continue;
          if (objects[i]->Take() == WAIT_ABANDONED && result == WAIT_OBJECT_0)
            result = WAIT_ABANDONED_0 + static_cast<DWORD>(i);
        }
      }
    } else {
      for (std::size_t i = 0; i < objects.size(); ++i) {
        if (objects[i]->Available()) {
          result = objects[i]->Take() + static_cast<DWORD>(i);
          break;
        }
      }
    }
    for (auto it = locked.rbegin(); it != locked.rend(); ++it) (*it)->Unlock();
    if (result != WAIT_TIMEOUT) {
      // Taking a mutex or an automatic event changes what others may take.
      Wake(wake);
      return result;
    }
    std::uint64_t now = kq::clock::NowMs();
    if (milliseconds != INFINITE && now - start >= milliseconds) return WAIT_TIMEOUT;
    if (!park)
      park = std::make_unique<ParkScope>(wake, seen);
    else
      park->Repark(seen);
    std::uint32_t slice = 100;
    if (milliseconds != INFINITE) {
      std::uint64_t left = milliseconds - (now - start);
      if (kq::clock::CurrentMode() != kq::clock::Mode::Real) left = 10;  // the clock wakes us as it moves
      slice = static_cast<std::uint32_t>(std::min<std::uint64_t>(left, slice));
      if (slice == 0) slice = 1;
    }
    WaitWord(wake, seen, slice);
  }
}

}  // namespace
}  // namespace kq::kernel::detail

// ---- Thread objects ------------------------------------------------------------------------------

namespace kq::kernel::detail {

ThreadObject::ThreadObject() : wake_(WakeWord()) {}

std::string ThreadObject::Key() const { return "~thread"; }

void ThreadObject::Finish(DWORD exitCode) {
  {
    std::lock_guard lock(mutex_);
    done_ = true;
    exitCode_ = exitCode;
  }
  detail::Wake(wake_);
}

void ThreadObject::SetId(DWORD id) {
  {
    std::lock_guard lock(mutex_);
    id_ = id;
  }
  idKnown_.notify_all();
}

void ThreadObject::WaitWhileSuspended() {
  for (;;) {
    const std::uint32_t seen = wake_->load();
    {
      std::lock_guard lock(mutex_);
      if (suspended_ == 0) return;
    }
    ParkScope park(wake_, seen);
    WaitWord(wake_, seen, 100);
  }
}

DWORD ThreadObject::Resume() {
  std::unique_lock lock(mutex_);
  const DWORD before = suspended_;
  if (before == 0 || --suspended_ > 0) return before;
  lock.unlock();
  // The wake-up puts the thread on a processor it may use now: its ideal one while it is held.
  detail::Wake(wake_);
  lock.lock();
  // Until it ends its id is its own (Finish waits for this lock).
  if (held_ && !done_) ::sched_setaffinity(static_cast<pid_t>(id_), sizeof free_, &free_);
  held_ = false;
  return before;
}

void ThreadObject::Hold(LPTHREAD_START_ROUTINE start, LPVOID parameter) {
  std::lock_guard lock(mutex_);
  suspended_ = 1;
  start_ = start;
  parameter_ = parameter;
  if (::sched_getaffinity(0, sizeof free_, &free_) != 0) CPU_ZERO(&free_);
}

bool ThreadObject::TakeLaunch(Launch& launch) {
  std::lock_guard lock(mutex_);
  if (start_ == nullptr || suspended_ != 1) return false;
  suspended_ = 0;
  launch.start = start_;
  launch.parameter = parameter_;
  launch.processor = idealSet_ ? static_cast<int>(ideal_) : -1;
  launch.free = free_;
  start_ = nullptr;
  return true;
}

DWORD ThreadObject::SetIdeal(DWORD processor) {
  std::unique_lock lock(mutex_);
  if (processor == MAXIMUM_PROCESSORS) return ideal_;
  if (start_ != nullptr) {
    // Not started yet: it will be made there.
    if (processor >= CPU_SETSIZE || !CPU_ISSET(processor, &free_)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return static_cast<DWORD>(-1);
    }
    const DWORD before = ideal_;
    ideal_ = processor;
    idealSet_ = true;
    return before;
  }
  idKnown_.wait(lock, [&] { return id_ != 0 || done_; });
  if (done_ || processor >= CPU_SETSIZE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return static_cast<DWORD>(-1);
  }
  const auto tid = static_cast<pid_t>(id_);
  if (!held_ && ::sched_getaffinity(tid, sizeof free_, &free_) != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return static_cast<DWORD>(-1);
  }
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(processor, &one);
  if (!CPU_ISSET(processor, &free_) || ::sched_setaffinity(tid, sizeof one, &one) != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return static_cast<DWORD>(-1);
  }
  const DWORD before = ideal_;
  ideal_ = processor;
  // Linux knows no preference, only a set of processors: the thread is held to this one and
  // given its set back once it stands there (a running thread at once, a suspended one when it
  // is woken there), so that it starts there and may still move.
  held_ = suspended_ > 0;
  if (!held_) ::sched_setaffinity(tid, sizeof free_, &free_);
  return before;
}

bool ThreadObject::ExitCode(DWORD& code) {
  std::lock_guard lock(mutex_);
  code = done_ ? exitCode_ : STILL_ACTIVE;
  return true;
}

}  // namespace kq::kernel::detail

// ---- The interface ---------------------------------------------------------------------------------

namespace kq::kernel {

HANDLE AddHandle(std::shared_ptr<Object> object) {
  using namespace detail;
  std::lock_guard lock(g_handleMutex);
  std::uintptr_t h = g_nextHandle;
  g_nextHandle += 4;
  g_handles.emplace(h, std::move(object));
  return reinterpret_cast<HANDLE>(h);
}

std::shared_ptr<Object> FindHandle(HANDLE handle) {
  using namespace detail;
  std::lock_guard lock(g_handleMutex);
  auto it = g_handles.find(reinterpret_cast<std::uintptr_t>(handle));
  if (it == g_handles.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return it->second;
}

void KeepNamesPrivate(std::u16string_view prefix) {
  std::lock_guard lock(detail::g_privateMutex);
  detail::g_privatePrefixes.emplace_back(prefix);
}

void KeepFilePrivate(std::u16string_view windowsPath) {
  // The shared file's name, mapped before it is kept (after, it maps to the private copy).
  const std::filesystem::path shared = kq::host::MapPath(windowsPath).lexically_normal();
  std::error_code ec;
  std::filesystem::create_directories(detail::PrivateFolder() / "files", ec);
  std::lock_guard lock(detail::g_privateMutex);
  if (std::find(detail::g_privateFiles.begin(), detail::g_privateFiles.end(), shared) == detail::g_privateFiles.end())
    detail::g_privateFiles.push_back(shared);
  detail::g_anyPrivateFile = true;
}

namespace detail {

std::optional<std::filesystem::path> PrivateFileOf(const std::filesystem::path& mapped) {
  if (!g_anyPrivateFile) return std::nullopt;
  const std::filesystem::path normal = mapped.lexically_normal();
  {
    std::lock_guard lock(g_privateMutex);
    if (std::find(g_privateFiles.begin(), g_privateFiles.end(), normal) == g_privateFiles.end()) return std::nullopt;
  }
  return PrivateFolder() / "files" / Escape(normal.lexically_relative(kq::host::Root()).generic_string());
}

}  // namespace detail

}  // namespace kq::kernel

using kq::kernel::detail::kKindEvent;
using kq::kernel::detail::kKindMutex;

HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCWSTR name) {
  std::u16string n = kq::kernel::detail::Wide(name);
  return kq::kernel::detail::CreateSync(kKindMutex, false, false, initialOwner != FALSE, &n, name != nullptr);
}

HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCSTR name) {
  std::u16string n = kq::kernel::detail::FromAnsi(name);
  return kq::kernel::detail::CreateSync(kKindMutex, false, false, initialOwner != FALSE, &n, name != nullptr);
}

HANDLE OpenMutexW(DWORD, BOOL, LPCWSTR name) {
  return kq::kernel::detail::OpenSync(kKindMutex, kq::kernel::detail::Wide(name));
}
HANDLE OpenMutexA(DWORD, BOOL, LPCSTR name) {
  return kq::kernel::detail::OpenSync(kKindMutex, kq::kernel::detail::FromAnsi(name));
}

BOOL ReleaseMutex(HANDLE mutex) {
  auto obj = kq::kernel::detail::SyncOf(mutex, kKindMutex);
  if (!obj) return FALSE;
  obj->Lock();
  auto& s = obj->state();
  bool mine = s.ownerPid == static_cast<int>(::getpid()) && s.ownerTid == static_cast<int>(GetCurrentThreadId());
  if (mine && --s.recursion == 0) obj->ReleaseOwnership();
  obj->Unlock();
  if (!mine) {
    SetLastError(ERROR_NOT_OWNER);
    return FALSE;
  }
  kq::kernel::detail::Wake(obj->Wake());
  return TRUE;
}

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCWSTR name) {
  std::u16string n = kq::kernel::detail::Wide(name);
  return kq::kernel::detail::CreateSync(kKindEvent, manualReset != FALSE, initialState != FALSE, false, &n,
                                        name != nullptr);
}

HANDLE CreateEventA(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCSTR name) {
  std::u16string n = kq::kernel::detail::FromAnsi(name);
  return kq::kernel::detail::CreateSync(kKindEvent, manualReset != FALSE, initialState != FALSE, false, &n,
                                        name != nullptr);
}

HANDLE OpenEventW(DWORD, BOOL, LPCWSTR name) {
  return kq::kernel::detail::OpenSync(kKindEvent, kq::kernel::detail::Wide(name));
}
HANDLE OpenEventA(DWORD, BOOL, LPCSTR name) {
  return kq::kernel::detail::OpenSync(kKindEvent, kq::kernel::detail::FromAnsi(name));
}

namespace {

BOOL SignalEvent(HANDLE event, std::uint32_t signaled) {
  auto obj = kq::kernel::detail::SyncOf(event, kKindEvent);
  if (!obj) return FALSE;
  obj->Lock();
  obj->state().signaled = signaled;
  obj->Unlock();
  if (signaled) kq::kernel::detail::Wake(obj->Wake());
  return TRUE;
}

}  // namespace

BOOL SetEvent(HANDLE event) { return SignalEvent(event, 1); }
BOOL ResetEvent(HANDLE event) { return SignalEvent(event, 0); }

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  return WaitForMultipleObjects(1, &handle, FALSE, milliseconds);
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds) {
  if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !handles) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  std::vector<std::shared_ptr<kq::kernel::detail::Waitable>> objects;
  for (DWORD i = 0; i < count; ++i) {
    auto obj = std::dynamic_pointer_cast<kq::kernel::detail::Waitable>(kq::kernel::FindHandle(handles[i]));
    if (!obj) {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
    objects.push_back(std::move(obj));
  }
  return kq::kernel::detail::Wait(std::move(objects), waitAll != FALSE, milliseconds);
}

BOOL CloseHandle(HANDLE handle) {
  std::shared_ptr<kq::kernel::Object> obj;
  {
    std::lock_guard lock(kq::kernel::detail::g_handleMutex);
    auto it = kq::kernel::detail::g_handles.find(reinterpret_cast<std::uintptr_t>(handle));
    if (it == kq::kernel::detail::g_handles.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    obj = std::move(it->second);
    kq::kernel::detail::g_handles.erase(it);
  }
  obj.reset();  // outside the table's lock: the last close of a named object takes file locks
  return TRUE;
}

DWORD ResumeThread(HANDLE thread) {
  auto obj = std::dynamic_pointer_cast<kq::kernel::detail::ThreadObject>(kq::kernel::FindHandle(thread));
  if (!obj) {
    SetLastError(ERROR_INVALID_HANDLE);
    return static_cast<DWORD>(-1);
  }
  kq::kernel::detail::ThreadObject::Launch launch;
  if (!obj->TakeLaunch(launch)) return obj->Resume();
  if (!kq::kernel::detail::LaunchThread(obj, launch.start, launch.parameter, nullptr, launch.processor, &launch.free)) {
    // The routine never runs; the handle is never signalled.
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return static_cast<DWORD>(-1);
  }
  return 1;
}

DWORD SetThreadIdealProcessor(HANDLE thread, DWORD idealProcessor) {
  auto obj = std::dynamic_pointer_cast<kq::kernel::detail::ThreadObject>(kq::kernel::FindHandle(thread));
  if (!obj) {
    SetLastError(ERROR_INVALID_HANDLE);
    return static_cast<DWORD>(-1);
  }
  return obj->SetIdeal(idealProcessor);
}

DWORD GetCurrentProcessorNumber() {
  const int cpu = ::sched_getcpu();
  return cpu < 0 ? 0 : static_cast<DWORD>(cpu);
}

BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode) {
  auto obj = std::dynamic_pointer_cast<kq::kernel::detail::ThreadObject>(kq::kernel::FindHandle(thread));
  if (!obj || !exitCode) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return obj->ExitCode(*exitCode) ? TRUE : FALSE;
}
