// The POSIX side of the net area: thin calls that speak plain integers and Winsock-layout
// address bytes, so that the Winsock-shaped layer (which cannot include the system's socket
// headers beside its own declarations) stays free of them. Every call returns a value >= 0 on
// success or the negated Winsock error code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kq::net::posix {

int Socket(int wsFamily, int type, int protocol);
int Close(int fd);
int Connect(int fd, const void* wsAddress, int length);
// Starts a connect without waiting for it: 0 when it is made at once, -10035 (would block) while
// it goes on (its outcome then reported by PendingError once the socket is writable), else the
// negated error.
int ConnectStart(int fd, const void* wsAddress, int length);
int Bind(int fd, const void* wsAddress, int length);
int Listen(int fd, int backlog);
int Accept(int fd, void* wsAddress, int* length);  // length may be null with wsAddress null
int SockName(int fd, void* wsAddress, int* length, bool peer);
int Shutdown(int fd, int how);
int SetReuseAddress(int fd, bool on);
int PendingError(int fd);  // SO_ERROR as a Winsock code (0 for none)

// One system call each; `dontWait` makes it non-blocking. A would-block result is
// -WSAEWOULDBLOCK. Sends never raise SIGPIPE.
long SendOnce(int fd, const void* data, std::size_t size, bool dontWait, const void* wsTo, int toLength);
long RecvOnce(int fd, void* data, std::size_t size, bool peek, bool dontWait, void* wsFrom, int* fromLength);

// Readiness of `count` descriptors within `realMs` real milliseconds (0 = just look).
// want/got hold bits 1 readable, 2 writable, 4 error. Returns how many are ready.
enum : int { kReadable = 1, kWritable = 2, kError = 4 };
int Poll(const int* fds, const int* want, int* got, int count, int realMs);

struct Resolved {
  int family = 0;  // Winsock value
  int socktype = 0;
  int protocol = 0;
  unsigned char address[28] = {};  // Winsock layout
  int length = 0;
  std::string canonical;
};
// The machine's resolver. `service` may be null. Returns 0 or a negated Winsock error.
int SystemResolve(const char* node, const char* service, int wsFamily, int socktype, int protocol, int flags,
                  std::vector<Resolved>& out);

}  // namespace kq::net::posix
