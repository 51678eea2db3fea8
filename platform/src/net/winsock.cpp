// The Winsock-shaped socket layer over the POSIX calls of posix.cpp.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/host.h"
#include "platform/net.h"
#include "posix_io.h"
#include "state.h"

namespace kq::net {
namespace {

// Counts the WSAStartup calls not yet matched; the socket calls below fail with WSANOTINITIALISED
// while it is zero.
std::atomic<int> g_startups{0};

// Per-socket options that this layer implements itself (the time-outs count on the platform
// clock, not the kernel's).
struct SocketState {
  // Zero means no time-out, in both fields.
  DWORD receiveTimeoutMs = 0;
  DWORD sendTimeoutMs = 0;
};

// Holds the sockets opened through this layer. The mutex guards the map and is held only for
// lookups and changes, not during a wait, so one blocked thread does not stop the others.
struct SocketTable {
  std::mutex mutex;
  std::map<SOCKET, SocketState> sockets;
};

// Created on first use, so it does not depend on the order in which static objects of different
// files are set up.
SocketTable& Table() {
  static SocketTable t;
  return t;
}

// Copies the state out under the lock. A blocking call then works on its copy, and a time-out
// changed meanwhile applies from the next call on.
bool Known(SOCKET s, SocketState* state = nullptr) {
  auto& t = Table();
  std::lock_guard lock(t.mutex);
  auto it = t.sockets.find(s);
  if (it == t.sockets.end()) return false;
  if (state) *state = it->second;
  return true;
}

// The handle is the descriptor number itself. The table is what tells a socket of this layer from
// any other open descriptor.
int Fd(SOCKET s) { return static_cast<int>(s); }

// Lets an int-returning call set the error and return in one statement. The posix functions return
// failures as negated Winsock codes, hence the many FailWith(-r).
int FailWith(int error) {
  WSASetLastError(error);
  return SOCKET_ERROR;
}

// Checks the handle; sets WSAENOTSOCK (or WSANOTINITIALISED) and returns false when unusable.
bool Usable(SOCKET s, SocketState* state = nullptr) {
  // Tested before the handle, so that without a startup even a bad handle reports
  // WSANOTINITIALISED.
  if (g_startups.load() <= 0) {
    WSASetLastError(WSANOTINITIALISED);
    return false;
  }
  if (s == INVALID_SOCKET || !Known(s, state)) {
    WSASetLastError(WSAENOTSOCK);
    return false;
  }
  return true;
}

// Waits on the platform clock until `fd` is ready for `want` or the deadline passes. Returns
// true when ready. The kernel is asked in short real slices so that a manual clock that a test
// advances, or a scaled one, ends the wait at the right platform time.
bool WaitReady(int fd, int want, std::uint64_t deadlineMs) {
  // The first pass polls with a zero slice, so a descriptor that is already ready wins even when
  // the deadline has passed. Later passes wait at most 10 ms, or less near the end: with 4 ms left
  // the slice is 4.
  constexpr int kSliceMs = 10;
  for (bool first = true;; first = false) {
    std::uint64_t now = kq::clock::NowMs();
    int slice = 0;
    if (!first) {
      if (now >= deadlineMs) return false;
      slice = static_cast<int>(std::min<std::uint64_t>(kSliceMs, deadlineMs - now));
    }
    int got = 0;
    int r = posix::Poll(&fd, &want, &got, 1, slice);
    if (r > 0) return true;
    if (r < 0) return true;  // let the following call report the failure
    if (first && now >= deadlineMs) return false;
  }
}

// The sum is made in 64 bits, so even the largest DWORD time-out does not wrap.
std::uint64_t DeadlineAfter(DWORD ms) { return kq::clock::NowMs() + ms; }

// A blocking call without a time-out waits the same way, for ever: the thread counts as parked
// while it waits, which the kernel's own blocking call would not tell.
constexpr std::uint64_t kForever = UINT64_MAX;

}  // namespace

bool detail::StartupActive() { return g_startups.load() > 0; }

// Errors are returned directly and not through WSASetLastError, as Winsock does it. The major
// version is the low byte of the word. Only a successful call raises the count and so needs a
// WSACleanup.
int WSAStartup(WORD version, WSADATA* data) {
  BYTE major = static_cast<BYTE>(version & 0xFF);
  if (major < 2) return WSAVERNOTSUPPORTED;
  if (!data) return WSAEFAULT;
  std::memset(data, 0, sizeof(*data));
  data->wVersion = MAKEWORD(2, 2) < version ? MAKEWORD(2, 2) : version;
  data->wHighVersion = MAKEWORD(2, 2);
  std::strcpy(data->szDescription, "WinSock 2.0");
  std::strcpy(data->szSystemStatus, "Running");
  g_startups.fetch_add(1);
  return 0;
}

int WSACleanup() {
  int current = g_startups.load();
  // A failed exchange reloads current, so the loop tries again with the fresh count. A plain
  // decrement could take the count below zero when two threads clean up at once.
  while (current > 0 && !g_startups.compare_exchange_weak(current, current - 1)) {
  }
  if (current <= 0) return FailWith(WSANOTINITIALISED);
  return 0;
}

// Shares the thread's GetLastError value, so another call that sets it in between replaces the
// socket error.
int WSAGetLastError() { return static_cast<int>(::GetLastError()); }
void WSASetLastError(int error) { ::SetLastError(static_cast<DWORD>(error)); }

// Only stream and datagram sockets are let through. The new descriptor is entered in the table
// with both time-outs off; without that entry every later call would answer WSAENOTSOCK.
SOCKET socket(int family, int type, int protocol) {
  if (g_startups.load() <= 0) {
    WSASetLastError(WSANOTINITIALISED);
    return INVALID_SOCKET;
  }
  if (type != SOCK_STREAM && type != SOCK_DGRAM) {
    WSASetLastError(WSAESOCKTNOSUPPORT);
    return INVALID_SOCKET;
  }
  int fd = posix::Socket(family, type, protocol);
  if (fd < 0) {
    WSASetLastError(-fd);
    return INVALID_SOCKET;
  }
  auto s = static_cast<SOCKET>(fd);
  auto& t = Table();
  std::lock_guard lock(t.mutex);
  t.sockets[s] = SocketState{};
  return s;
}

int closesocket(SOCKET s) {
  if (!Usable(s)) return SOCKET_ERROR;
  {
    auto& t = Table();
    std::lock_guard lock(t.mutex);
    // The entry goes before the descriptor is closed. Once closed, the number may be given at once
    // to a socket opened by another thread, and erasing afterwards would remove that socket's
    // entry.
    t.sockets.erase(s);
  }
  int r = posix::Close(Fd(s));
  return r < 0 ? FailWith(-r) : 0;
}

int connect(SOCKET s, const sockaddr* address, int length) {
  SocketState state;
  if (!Usable(s, &state)) return SOCKET_ERROR;
  if (state.sendTimeoutMs == 0) {
    int r = posix::Connect(Fd(s), address, length);
    return r < 0 ? FailWith(-r) : 0;
  }
  // A socket with a send time-out waits for its connection no longer than that, on the
  // platform clock (the system's own connect would wait its own minutes for a silent host).
  const std::uint64_t deadline = DeadlineAfter(state.sendTimeoutMs);
  int r = posix::ConnectStart(Fd(s), address, length);
  if (r == -WSAEWOULDBLOCK) {
    if (!WaitReady(Fd(s), posix::kWritable, deadline)) return FailWith(WSAETIMEDOUT);
    // Being writable only says that the attempt has ended. The pending error tells how: 0 means
    // connected, and a positive code is negated to fit the check below.
    r = -posix::PendingError(Fd(s));
  }
  return r < 0 ? FailWith(-r) : 0;
}

int bind(SOCKET s, const sockaddr* address, int length) {
  if (!Usable(s)) return SOCKET_ERROR;
  int r = posix::Bind(Fd(s), address, length);
  return r < 0 ? FailWith(-r) : 0;
}

int listen(SOCKET s, int backlog) {
  if (!Usable(s)) return SOCKET_ERROR;
  int r = posix::Listen(Fd(s), backlog);
  return r < 0 ? FailWith(-r) : 0;
}

SOCKET accept(SOCKET s, sockaddr* address, int* length) {
  if (!Usable(s)) return INVALID_SOCKET;
  // The result can be ignored: this wait has no deadline to miss, and a failed poll shows up in
  // Accept.
  WaitReady(Fd(s), posix::kReadable, kForever);
  int r = posix::Accept(Fd(s), address, length);
  if (r < 0) {
    WSASetLastError(-r);
    return INVALID_SOCKET;
  }
  auto c = static_cast<SOCKET>(r);
  auto& t = Table();
  std::lock_guard lock(t.mutex);
  // The accepted socket starts with both time-outs off and does not take over those of the
  // listening socket.
  t.sockets[c] = SocketState{};
  return c;
}

int getsockname(SOCKET s, sockaddr* address, int* length) {
  if (!Usable(s)) return SOCKET_ERROR;
  if (!address || !length) return FailWith(WSAEFAULT);
  // The last argument picks the end: false for the socket's own address, true for the peer's.
  int r = posix::SockName(Fd(s), address, length, false);
  return r < 0 ? FailWith(-r) : 0;
}

int getpeername(SOCKET s, sockaddr* address, int* length) {
  if (!Usable(s)) return SOCKET_ERROR;
  if (!address || !length) return FailWith(WSAEFAULT);
  int r = posix::SockName(Fd(s), address, length, true);
  return r < 0 ? FailWith(-r) : 0;
}

int shutdown(SOCKET s, int how) {
  if (!Usable(s)) return SOCKET_ERROR;
  if (how < SD_RECEIVE || how > SD_BOTH) return FailWith(WSAEINVAL);
  int r = posix::Shutdown(Fd(s), how);
  return r < 0 ? FailWith(-r) : 0;
}

// Each supported option is read as a DWORD, copied with memcpy because value need not be aligned.
// The time-outs are only stored here, for later calls to apply; SO_REUSEADDR goes on to the
// system.
int setsockopt(SOCKET s, int level, int name, const char* value, int length) {
  if (!Usable(s)) return SOCKET_ERROR;
  if (level != SOL_SOCKET) return FailWith(WSAEINVAL);
  if (!value || length < static_cast<int>(sizeof(DWORD))) return FailWith(WSAEFAULT);
  DWORD v;
  std::memcpy(&v, value, sizeof(v));
  if (name == SO_REUSEADDR) {
    int r = posix::SetReuseAddress(Fd(s), v != 0);
    return r < 0 ? FailWith(-r) : 0;
  }
  if (name == SO_RCVTIMEO || name == SO_SNDTIMEO) {
    auto& t = Table();
    std::lock_guard lock(t.mutex);
    auto& state = t.sockets[s];
    (name == SO_RCVTIMEO ? state.receiveTimeoutMs : state.sendTimeoutMs) = v;
    return 0;
  }
  return FailWith(WSAEINVAL);
}

// An unknown option leaves before the copy, so value and *length change only on success.
int getsockopt(SOCKET s, int level, int name, char* value, int* length) {
  SocketState state;
  if (!Usable(s, &state)) return SOCKET_ERROR;
  if (level != SOL_SOCKET) return FailWith(WSAEINVAL);
  if (!value || !length || *length < static_cast<int>(sizeof(DWORD))) return FailWith(WSAEFAULT);
  DWORD v;
  if (name == SO_ERROR)
    v = static_cast<DWORD>(posix::PendingError(Fd(s)));
  else if (name == SO_RCVTIMEO)
    v = state.receiveTimeoutMs;
  else if (name == SO_SNDTIMEO)
    v = state.sendTimeoutMs;
  else
    return FailWith(WSAEINVAL);
  std::memcpy(value, &v, sizeof(v));
  *length = sizeof(DWORD);
  return 0;
}

namespace {

// Repeats until the whole buffer is sent, or sends once when an address is given. The deadline is
// set once and covers all rounds together. The loop tests at the end, so an empty buffer still
// reaches SendOnce, which an empty datagram needs.
int SendAll(SOCKET s, const char* data, int length, const sockaddr* to, int toLength) {
  SocketState state;
  if (!Usable(s, &state)) return SOCKET_ERROR;
  if (length < 0 || (length > 0 && !data)) return FailWith(WSAEFAULT);
  std::uint64_t deadline = state.sendTimeoutMs ? DeadlineAfter(state.sendTimeoutMs) : kForever;
  int sent = 0;
  do {
    if (!WaitReady(Fd(s), posix::kWritable, deadline)) return FailWith(WSAETIMEDOUT);
    long r = posix::SendOnce(Fd(s), data + sent, static_cast<std::size_t>(length - sent), true, to, toLength);
    // Readiness can be gone by the time of the call; wait again against the same deadline.
    if (r == -WSAEWOULDBLOCK) continue;
    if (r < 0) return FailWith(static_cast<int>(-r));
    sent += static_cast<int>(r);
    if (to) break;  // a datagram goes whole or not at all
  } while (sent < length);
  return sent;
}

// Returns what one successful read gives, which may be less than length, so a caller wanting a
// fixed amount must loop. If the data is gone after the wait, it waits on under the first
// deadline.
int ReceiveSome(SOCKET s, char* data, int length, int flags, sockaddr* from, int* fromLength) {
  SocketState state;
  if (!Usable(s, &state)) return SOCKET_ERROR;
  if (length < 0 || (length > 0 && !data)) return FailWith(WSAEFAULT);
  bool peek = (flags & MSG_PEEK) != 0;
  std::uint64_t deadline = state.receiveTimeoutMs ? DeadlineAfter(state.receiveTimeoutMs) : kForever;
  for (;;) {
    if (!WaitReady(Fd(s), posix::kReadable, deadline)) return FailWith(WSAETIMEDOUT);
    long r = posix::RecvOnce(Fd(s), data, static_cast<std::size_t>(length), peek, true, from, fromLength);
    if (r == -WSAEWOULDBLOCK) continue;
    return r < 0 ? FailWith(static_cast<int>(-r)) : static_cast<int>(r);
  }
}

}  // namespace

int send(SOCKET s, const char* data, int length, int flags) { return SendAll(s, data, length, nullptr, 0); }

int recv(SOCKET s, char* data, int length, int flags) { return ReceiveSome(s, data, length, flags, nullptr, nullptr); }

int sendto(SOCKET s, const char* data, int length, int flags, const sockaddr* to, int toLength) {
  // Without an address this is a plain send, which needs a connected socket.
  if (!to) return send(s, data, length, flags);
  return SendAll(s, data, length, to, toLength);
}

int recvfrom(SOCKET s, char* data, int length, int flags, sockaddr* from, int* fromLength) {
  return ReceiveSome(s, data, length, flags, from, fromLength);
}

// Collects the three sets into one poll list, waits in slices as WaitReady does, then rewrites the
// sets to hold only the ready sockets. A time-out empties the sets, while an error leaves them as
// they were.
int select(int, fd_set* readSet, fd_set* writeSet, fd_set* exceptSet, const timeval* timeout) {
  if (g_startups.load() <= 0) return FailWith(WSANOTINITIALISED);
  // The three vectors run in parallel: index i means the same socket in each, and later in got.
  std::vector<int> fds;
  std::vector<int> want;
  std::vector<SOCKET> sockets;
  auto add = [&](fd_set* set, int bit) -> bool {
    if (!set) return true;
    for (UINT i = 0; i < set->fd_count && i < FdSetSize; ++i) {
      SOCKET s = set->fd_array[i];
      if (!Known(s)) return false;
      auto it = std::find(sockets.begin(), sockets.end(), s);
      if (it == sockets.end()) {
        sockets.push_back(s);
        fds.push_back(Fd(s));
        want.push_back(bit);
      } else {
        // A socket in several sets keeps one entry with the bits joined, so one poll answers for
        // all of them.
        want[static_cast<std::size_t>(it - sockets.begin())] |= bit;
      }
    }
    return true;
  };
  if (!add(readSet, posix::kReadable) || !add(writeSet, posix::kWritable) || !add(exceptSet, posix::kError))
    return FailWith(WSAENOTSOCK);
  if (sockets.empty()) return FailWith(WSAEINVAL);  // Winsock refuses a select without sockets
  if (timeout && (timeout->tv_sec < 0 || timeout->tv_usec < 0)) return FailWith(WSAEINVAL);

  bool forever = timeout == nullptr;
  // Microseconds are rounded up so that a short wait does not become none: 1 s and 1500 us give
  // 1000 + 2499 / 1000 = 1002 ms.
  std::uint64_t waitMs = forever ? 0
                                 : static_cast<std::uint64_t>(timeout->tv_sec) * 1000u +
                                       (static_cast<std::uint64_t>(timeout->tv_usec) + 999u) / 1000u;
  std::uint64_t deadline = kq::clock::NowMs() + waitMs;
  std::vector<int> got(fds.size(), 0);
  for (bool first = true;; first = false) {
    int slice = 0;
    if (!first) {
      std::uint64_t now = kq::clock::NowMs();
      if (!forever && now >= deadline) break;
      slice = forever ? 10 : static_cast<int>(std::min<std::uint64_t>(10, deadline - now));
    }
    int r = posix::Poll(fds.data(), want.data(), got.data(), static_cast<int>(fds.size()), slice);
    if (r < 0) return FailWith(-r);
    if (r > 0) {
      int count = 0;
      auto rewrite = [&](fd_set* set, int bit) {
        if (!set) return;
        // Built apart from *set, which must stay whole while FdIsSet still reads it. A socket
        // ready in two sets is counted twice.
        fd_set ready;
        FdZero(&ready);
        for (std::size_t i = 0; i < sockets.size(); ++i) {
          if ((got[i] & bit) && FdIsSet(sockets[i], set)) {
            FdSet(sockets[i], &ready);
            ++count;
          }
        }
        *set = ready;
      };
      rewrite(readSet, posix::kReadable);
      rewrite(writeSet, posix::kWritable);
      rewrite(exceptSet, posix::kError);
      return count;
    }
    // A zero time-out means one look without waiting.
    if (first && !forever && waitMs == 0) break;
  }
  if (readSet) FdZero(readSet);
  if (writeSet) FdZero(writeSet);
  if (exceptSet) FdZero(exceptSet);
  return 0;
}

// Swaps unconditionally, which gives network order on a little-endian machine: 80 (0x0050) becomes
// 0x5000. A second swap restores the value, so ntohs can reuse it, as ntohl does htonl.
USHORT htons(USHORT v) { return static_cast<USHORT>((v >> 8) | (v << 8)); }
USHORT ntohs(USHORT v) { return htons(v); }
ULONG htonl(ULONG v) { return ((v & 0xFFu) << 24) | ((v & 0xFF00u) << 8) | ((v >> 8) & 0xFF00u) | (v >> 24); }
ULONG ntohl(ULONG v) { return htonl(v); }

// Returns 1 on success, 0 for text that is no address, without setting an error, and -1 with an
// error for a bad family or null pointer. The output is written only after the whole text has
// passed.
int inet_pton(int family, const char* text, void* address) {
  if (family != AF_INET) {
    WSASetLastError(WSAEAFNOSUPPORT);
    return -1;
  }
  if (!text || !address) {
    WSASetLastError(WSAEFAULT);
    return -1;
  }
  // Four decimal parts of 0..255, each one to three digits, nothing else.
  BYTE parts[4];
  const char* p = text;
  for (int i = 0; i < 4; ++i) {
    int digits = 0;
    unsigned value = 0;
    // Stopping after a fourth digit keeps value at 9999 or below, and the check after the loop
    // refuses such a part. Leading zeros stay decimal: "010" is 10.
    while (*p >= '0' && *p <= '9' && digits < 4) {
      value = value * 10 + static_cast<unsigned>(*p - '0');
      ++p;
      ++digits;
    }
    if (digits == 0 || digits > 3 || value > 255) return 0;
    parts[i] = static_cast<BYTE>(value);
    if (i < 3) {
      if (*p != '.') return 0;
      ++p;
    }
  }
  if (*p != '\0') return 0;
  std::memcpy(address, parts, 4);
  return 1;
}

const char* inet_ntop(int family, const void* address, char* buffer, std::size_t size) {
  if (family != AF_INET) {
    WSASetLastError(WSAEAFNOSUPPORT);
    return nullptr;
  }
  if (!address || !buffer) {
    WSASetLastError(WSAEFAULT);
    return nullptr;
  }
  const auto* b = static_cast<const BYTE*>(address);
  char text[16];
  int n = std::snprintf(text, sizeof(text), "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
  if (n < 0 || static_cast<std::size_t>(n) + 1 > size) {
    WSASetLastError(WSAEFAULT);
    return nullptr;
  }
  std::memcpy(buffer, text, static_cast<std::size_t>(n) + 1);
  return buffer;
}

int InetPtonW(int family, const WCHAR* text, void* address) {
  // Tested here because the length is measured before inet_pton runs; a null address is left to
  // inet_pton.
  if (!text) {
    WSASetLastError(WSAEFAULT);
    return -1;
  }
  std::string narrow = kq::host::WideToUtf8(std::u16string_view(text, kq::host::WideLength(text)));
  return inet_pton(family, narrow.c_str(), address);
}

}  // namespace kq::net
