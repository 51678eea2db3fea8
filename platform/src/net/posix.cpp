// POSIX system calls of the net area (see posix_io.h).
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

#include "platform/kernel.h"
#include "posix_io.h"

namespace kq::net::posix {
namespace {

// Winsock error numbers (the public header's values, repeated here because this file cannot
// include it beside the system headers).
int WsaFromErrno(int e) {
  // EAGAIN has no case of its own because on Linux it equals EWOULDBLOCK, and a second label would
  // not compile. An errno without a case becomes 10022, the same code as EINVAL, so callers cannot
  // tell those two apart.
  switch (e) {
    case EINTR: return 10004;
    case EBADF: return 10038;
    case EACCES:
    case EPERM: return 10013;
    case EFAULT: return 10014;
    case EINVAL: return 10022;
    case EMFILE:
    case ENFILE: return 10024;
    case EWOULDBLOCK: return 10035;
    case EINPROGRESS: return 10035;  // Winsock reports a pending connect as would-block
    case EALREADY: return 10037;
    case ENOTSOCK: return 10038;
    case EDESTADDRREQ: return 10039;
    case EMSGSIZE: return 10040;
    case EPROTONOSUPPORT: return 10043;
    case ESOCKTNOSUPPORT: return 10044;
    case EOPNOTSUPP: return 10045;
    case EAFNOSUPPORT: return 10047;
    case EADDRINUSE: return 10048;
    case EADDRNOTAVAIL: return 10049;
    case ENETDOWN: return 10050;
    case ENETUNREACH: return 10051;
    case ECONNABORTED: return 10053;
    case ECONNRESET:
    case EPIPE: return 10054;
    case ENOBUFS:
    case ENOMEM: return 10055;
    case EISCONN: return 10056;
    case ENOTCONN: return 10057;
    case ESHUTDOWN: return 10058;
    case ETIMEDOUT: return 10060;
    case ECONNREFUSED: return 10061;
    case EHOSTUNREACH:
    case EHOSTDOWN: return 10065;
    default: return 10022;
  }
}

// Reads errno, so it must run directly after the failed call, before another system call can
// overwrite it.
int Fail() { return -WsaFromErrno(errno); }

// The IPv4 number agrees with Linux; the IPv6 one does not (Linux uses 10), which is why addresses
// cannot pass through unchanged.
constexpr int kWsInet = 2;
constexpr int kWsInet6 = 23;

// Returns -1 for an unknown family. 0 maps to AF_UNSPEC, which SystemResolve accepts as "either
// family" and Socket refuses.
int FamilyToPosix(int ws) {
  if (ws == kWsInet) return AF_INET;
  if (ws == kWsInet6) return AF_INET6;
  if (ws == 0) return AF_UNSPEC;
  return -1;
}
int FamilyToWs(int family) {
  if (family == AF_INET) return kWsInet;
  if (family == AF_INET6) return kWsInet6;
  return 0;
}

// Winsock and Linux address records share their layout; only the family number differs.
bool ToPosix(const void* ws, int length, sockaddr_storage& out, socklen_t& outLength) {
  // Two bytes are the least that holds a family number, and the upper bound keeps the copy inside
  // `out`.
  if (!ws || length < 2 || length > static_cast<int>(sizeof(out))) return false;
  std::memset(&out, 0, sizeof(out));
  std::memcpy(&out, ws, static_cast<std::size_t>(length));
  std::uint16_t wsFamily;
  std::memcpy(&wsFamily, ws, 2);
  int family = FamilyToPosix(wsFamily);
  if (family < 0) return false;
  out.ss_family = static_cast<sa_family_t>(family);
  outLength = static_cast<socklen_t>(length);
  return true;
}

// Follows the usual socket rule for short buffers: copies what fits, then sets *length to the full
// size. A 16-byte IPv4 address given an 8-byte buffer yields 8 bytes and *length = 16, so a caller
// detects truncation by comparing.
void ToWs(const sockaddr_storage& in, socklen_t inLength, void* ws, int* length) {
  if (!ws || !length) return;
  int n = static_cast<int>(inLength) < *length ? static_cast<int>(inLength) : *length;
  unsigned char tmp[sizeof(sockaddr_storage)];
  std::memcpy(tmp, &in, sizeof(tmp));
  std::uint16_t wsFamily = static_cast<std::uint16_t>(FamilyToWs(in.ss_family));
  std::memcpy(tmp, &wsFamily, 2);
  if (n > 0) std::memcpy(ws, tmp, static_cast<std::size_t>(n));
  *length = static_cast<int>(inLength);
}

}  // namespace

int Socket(int wsFamily, int type, int protocol) {
  int family = FamilyToPosix(wsFamily);
  if (family < 0 || family == AF_UNSPEC) return -10047;
  int fd = ::socket(family, type | SOCK_CLOEXEC, protocol);
  return fd < 0 ? Fail() : fd;
}

// Not repeated on EINTR: Linux has released the descriptor by then, and a second close could hit
// one that another thread has just been given.
int Close(int fd) { return ::close(fd) < 0 ? Fail() : 0; }

int Connect(int fd, const void* wsAddress, int length) {
  sockaddr_storage a;
  socklen_t n;
  if (!ToPosix(wsAddress, length, a, n)) return -10014;
  for (;;) {
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), n) == 0) return 0;
    // Calling connect again after EINTR would report EALREADY or EISCONN instead of the real
    // outcome, so the code waits for writability and asks for the socket's error.
    if (errno != EINTR) return Fail();
    // An interrupted connect goes on in the background: wait for its outcome.
    pollfd p{fd, POLLOUT, 0};
    while (::poll(&p, 1, -1) < 0 && errno == EINTR) {
    }
    int e = PendingError(fd);
    // PendingError returns a positive code, while this area's calls report failures as negative
    // ones.
    return e == 0 ? 0 : -e;
  }
}

// Makes the socket non-blocking just for the connect call, then puts the caller's flags back.
int ConnectStart(int fd, const void* wsAddress, int length) {
  sockaddr_storage a;
  socklen_t n;
  if (!ToPosix(wsAddress, length, a, n)) return -10014;
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) return Fail();
  int r = ::connect(fd, reinterpret_cast<sockaddr*>(&a), n);
  // Saved because the fcntl that restores the flags may change errno; it is put back before Fail
  // reads it.
  const int e = errno;
  ::fcntl(fd, F_SETFL, flags);  // the socket blocks again; the connect goes on in the background
  if (r == 0) return 0;
  errno = e;
  // A connect interrupted by a signal still goes on, so it is reported like EINPROGRESS: -10035.
  return e == EINTR ? -WsaFromErrno(EINPROGRESS) : Fail();
}

int Bind(int fd, const void* wsAddress, int length) {
  sockaddr_storage a;
  socklen_t n;
  if (!ToPosix(wsAddress, length, a, n)) return -10014;
  return ::bind(fd, reinterpret_cast<sockaddr*>(&a), n) < 0 ? Fail() : 0;
}

int Listen(int fd, int backlog) {
  // A negative or oversized backlog becomes 4096; 0 is passed on as it is.
  if (backlog > 4096 || backlog < 0) backlog = 4096;
  return ::listen(fd, backlog) < 0 ? Fail() : 0;
}

// Returns the new descriptor, which the caller must close. It is close-on-exec from the start, so
// no child process can inherit it in between.
int Accept(int fd, void* wsAddress, int* length) {
  sockaddr_storage a;
  socklen_t n = sizeof(a);
  int c;
  do {
    c = ::accept4(fd, reinterpret_cast<sockaddr*>(&a), &n, SOCK_CLOEXEC);
  } while (c < 0 && errno == EINTR);
  if (c < 0) return Fail();
  ToWs(a, n, wsAddress, length);
  return c;
}

int SockName(int fd, void* wsAddress, int* length, bool peer) {
  sockaddr_storage a;
  socklen_t n = sizeof(a);
  int r = peer ? ::getpeername(fd, reinterpret_cast<sockaddr*>(&a), &n)
               : ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
  if (r < 0) return Fail();
  ToWs(a, n, wsAddress, length);
  return 0;
}

int Shutdown(int fd, int how) {
  // 0 stops receiving, 1 stops sending, and any other value stops both.
  int h = how == 0 ? SHUT_RD : how == 1 ? SHUT_WR : SHUT_RDWR;
  return ::shutdown(fd, h) < 0 ? Fail() : 0;
}

int SetReuseAddress(int fd, bool on) {
  int v = on ? 1 : 0;
  return ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &v, sizeof(v)) < 0 ? Fail() : 0;
}

// Reading SO_ERROR also clears it, so a second call returns 0 unless a new error has come up. A
// failure of getsockopt itself comes back as a positive code too.
int PendingError(int fd) {
  int e = 0;
  socklen_t n = sizeof(e);
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &e, &n) < 0) return WsaFromErrno(errno);
  return e == 0 ? 0 : WsaFromErrno(e);
}

// May send less than `size` on a stream socket; the caller must send the rest. Without `wsTo` the
// socket has to be connected, and `toLength` is ignored.
long SendOnce(int fd, const void* data, std::size_t size, bool dontWait, const void* wsTo, int toLength) {
  int flags = MSG_NOSIGNAL | (dontWait ? MSG_DONTWAIT : 0);
  ssize_t r;
  if (wsTo) {
    sockaddr_storage a;
    socklen_t n;
    if (!ToPosix(wsTo, toLength, a, n)) return -10014;
    do {
      r = ::sendto(fd, data, size, flags, reinterpret_cast<sockaddr*>(&a), n);
    } while (r < 0 && errno == EINTR);
  } else {
    do {
      r = ::send(fd, data, size, flags);
    } while (r < 0 && errno == EINTR);
  }
  return r < 0 ? Fail() : static_cast<long>(r);
}

// Returns 0 when a stream's peer has closed its side, or for an empty datagram. With `peek` the
// data stays queued and the next call returns it again.
long RecvOnce(int fd, void* data, std::size_t size, bool peek, bool dontWait, void* wsFrom, int* fromLength) {
  int flags = (peek ? MSG_PEEK : 0) | (dontWait ? MSG_DONTWAIT : 0);
  sockaddr_storage a;
  socklen_t n = sizeof(a);
  ssize_t r;
  do {
    r = wsFrom ? ::recvfrom(fd, data, size, flags, reinterpret_cast<sockaddr*>(&a), &n) : ::recv(fd, data, size, flags);
  } while (r < 0 && errno == EINTR);
  if (r < 0) return Fail();
  if (wsFrom) ToWs(a, n, wsFrom, fromLength);
  return static_cast<long>(r);
}

int Poll(const int* fds, const int* want, int* got, int count, int realMs) {
  std::vector<pollfd> p(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    p[i].fd = fds[i];
    p[i].events = static_cast<short>(((want[i] & kReadable) ? POLLIN : 0) | ((want[i] & kWritable) ? POLLOUT : 0) |
                                     ((want[i] & kError) ? POLLPRI : 0));
    p[i].revents = 0;
  }
  // Every wait of the area ends on the platform clock: the thread counts as parked meanwhile,
  // and a move of the clock ends the slice at once.
  int r = kq::kernel::PollParked(p.data(), p.size(), realMs, true);
  if (r < 0) {
    // A signal that cuts the wait short counts as "nothing ready", not as an error.
    if (errno == EINTR)
      r = 0;
    else
      return Fail();
  }
  int ready = 0;
  for (int i = 0; i < count; ++i) {
    int g = 0;
    short ev = p[i].revents;
    if (ev & (POLLIN | POLLHUP | POLLERR)) g |= kReadable;  // a closed or failed socket reads at once
    if (ev & (POLLOUT | POLLERR)) g |= kWritable;
    if (ev & (POLLPRI | POLLERR)) g |= kError;
    if (ev & POLLNVAL) g |= kError;
    // Reports just the conditions the caller asked about, except that an invalid descriptor is
    // reported as an error regardless. With want = 1 and POLLERR, g becomes 1 | 2 | 4 = 7 and got
    // is 1.
    got[i] = g & (want[i] | ((ev & POLLNVAL) ? kError : 0));
    if (got[i]) ++ready;
  }
  return ready;
}

// Appends to `out` without clearing it. Flag bits 1, 2 and 4 are translated one by one, and other
// bits are dropped.
int SystemResolve(const char* node, const char* service, int wsFamily, int socktype, int protocol, int flags,
                  std::vector<Resolved>& out) {
  addrinfo hints{};
  int family = FamilyToPosix(wsFamily);
  if (family < 0) return -10047;
  hints.ai_family = family;
  hints.ai_socktype = socktype;
  hints.ai_protocol = protocol;
  hints.ai_flags =
      ((flags & 0x01) ? AI_PASSIVE : 0) | ((flags & 0x02) ? AI_CANONNAME : 0) | ((flags & 0x04) ? AI_NUMERICHOST : 0);
  addrinfo* list = nullptr;
  int r = ::getaddrinfo(node, service, &hints, &list);
  if (r != 0) {
    // Resolver codes are not errno values, so WsaFromErrno cannot translate them. Those not
    // listed, such as an unknown name, become -11001.
    switch (r) {
      case EAI_AGAIN: return -11002;
      case EAI_FAIL: return -11003;
      case EAI_FAMILY: return -10047;
      case EAI_MEMORY: return -8;
      case EAI_SERVICE: return -10109;
      case EAI_SOCKTYPE: return -10044;
      default: return -11001;
    }
  }
  for (addrinfo* a = list; a; a = a->ai_next) {
    // Resolved::address has 28 bytes, the size of an IPv6 socket address, so other families are
    // skipped.
    if (a->ai_family != AF_INET && a->ai_family != AF_INET6) continue;
    Resolved e;
    e.family = FamilyToWs(a->ai_family);
    e.socktype = a->ai_socktype;
    e.protocol = a->ai_protocol;
    sockaddr_storage s{};
    std::memcpy(&s, a->ai_addr, a->ai_addrlen);
    int n = sizeof(e.address);
    ToWs(s, a->ai_addrlen, e.address, &n);
    e.length = n;
    if (a->ai_canonname) e.canonical = a->ai_canonname;
    out.push_back(std::move(e));
  }
  ::freeaddrinfo(list);
  return 0;
}

}  // namespace kq::net::posix
