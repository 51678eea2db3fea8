// Sockets, name resolution and ICMP echo in Winsock's shape, over POSIX.
//
// Everything lives in namespace kq::net: the C library already declares socket, select, fd_set
// and timeval with POSIX shapes in every translation unit, so the Winsock-shaped ones cannot
// sit beside them in the global namespace. Callers write `net::socket(...)` with
// `namespace net = kq::net;`. The constants are Winsock's values; a translation unit that
// includes this header must not also include <sys/socket.h> or <netinet/in.h>.
//
// Behaviour callers rely on:
//  - WSAStartup/WSACleanup count per process; socket() and GetAddrInfoW fail with
//    WSANOTINITIALISED (10093) while no start-up is active, as Winsock does.
//  - send() never raises SIGPIPE and completes partial sends: it returns the whole length or
//    SOCKET_ERROR.
//  - select() and receive/send time-outs (SO_RCVTIMEO, SO_SNDTIMEO in milliseconds) count on
//    the platform clock, so a test in manual clock mode decides when they expire.
//  - WSAGetLastError is the thread's last error (the same value GetLastError reads).
//  - Name resolution answers dotted IPv4 text and "localhost" itself, then the host table of the
//    root (net/hosts.json, AddHost below); the machine's own resolver is asked only when the
//    root enables it (EnableSystemResolver), so a test never sends a DNS query.
//  - ICMP echo goes to a script kept in the root (net/icmp.json) once a test has written one;
//    otherwise to the machine: a datagram ping socket, or, where the kernel refuses those to
//    the user's groups (net.ipv4.ping_group_range) and the process holds the raw-socket right
//    (root or CAP_NET_RAW), a raw ICMP socket whose replies are matched by sender, identifier
//    and sequence. With neither socket the echo fails with ERROR_ACCESS_DENIED, not a time-out.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win.h"

namespace kq::net {

using SOCKET = UINT_PTR;
inline constexpr SOCKET INVALID_SOCKET = ~SOCKET{0};
inline constexpr int SOCKET_ERROR = -1;

inline constexpr int AF_UNSPEC = 0;
inline constexpr int AF_INET = 2;
inline constexpr int AF_INET6 = 23;
inline constexpr int SOCK_STREAM = 1;
inline constexpr int SOCK_DGRAM = 2;
inline constexpr int IPPROTO_IP = 0;
inline constexpr int IPPROTO_ICMP = 1;
inline constexpr int IPPROTO_TCP = 6;
inline constexpr int IPPROTO_UDP = 17;

inline constexpr int SOL_SOCKET = 0xFFFF;
inline constexpr int SO_REUSEADDR = 0x0004;
inline constexpr int SO_SNDTIMEO = 0x1005;
inline constexpr int SO_RCVTIMEO = 0x1006;
inline constexpr int SO_ERROR = 0x1007;

inline constexpr int MSG_PEEK = 0x2;
inline constexpr int SD_RECEIVE = 0;
inline constexpr int SD_SEND = 1;
inline constexpr int SD_BOTH = 2;
inline constexpr int SOMAXCONN = 0x7FFFFFFF;

inline constexpr int AI_PASSIVE = 0x01;
inline constexpr int AI_CANONNAME = 0x02;
inline constexpr int AI_NUMERICHOST = 0x04;

inline constexpr ULONG INADDR_ANY = 0;
inline constexpr ULONG INADDR_NONE = 0xFFFFFFFFu;

// Winsock error codes.
inline constexpr int WSA_NOT_ENOUGH_MEMORY = 8;
inline constexpr int WSAEINTR = 10004;
inline constexpr int WSAEBADF = 10009;
inline constexpr int WSAEACCES = 10013;
inline constexpr int WSAEFAULT = 10014;
inline constexpr int WSAEINVAL = 10022;
inline constexpr int WSAEMFILE = 10024;
inline constexpr int WSAEWOULDBLOCK = 10035;
inline constexpr int WSAEINPROGRESS = 10036;
inline constexpr int WSAEALREADY = 10037;
inline constexpr int WSAENOTSOCK = 10038;
inline constexpr int WSAEDESTADDRREQ = 10039;
inline constexpr int WSAEMSGSIZE = 10040;
inline constexpr int WSAEPROTONOSUPPORT = 10043;
inline constexpr int WSAESOCKTNOSUPPORT = 10044;
inline constexpr int WSAEOPNOTSUPP = 10045;
inline constexpr int WSAEAFNOSUPPORT = 10047;
inline constexpr int WSAEADDRINUSE = 10048;
inline constexpr int WSAEADDRNOTAVAIL = 10049;
inline constexpr int WSAENETDOWN = 10050;
inline constexpr int WSAENETUNREACH = 10051;
inline constexpr int WSAECONNABORTED = 10053;
inline constexpr int WSAECONNRESET = 10054;
inline constexpr int WSAENOBUFS = 10055;
inline constexpr int WSAEISCONN = 10056;
inline constexpr int WSAENOTCONN = 10057;
inline constexpr int WSAESHUTDOWN = 10058;
inline constexpr int WSAETIMEDOUT = 10060;
inline constexpr int WSAECONNREFUSED = 10061;
inline constexpr int WSAEHOSTUNREACH = 10065;
inline constexpr int WSASYSNOTREADY = 10091;
inline constexpr int WSAVERNOTSUPPORTED = 10092;
inline constexpr int WSANOTINITIALISED = 10093;
inline constexpr int WSAHOST_NOT_FOUND = 11001;
inline constexpr int WSATRY_AGAIN = 11002;
inline constexpr int WSANO_RECOVERY = 11003;
inline constexpr int WSANO_DATA = 11004;
inline constexpr int WSATYPE_NOT_FOUND = 10109;

constexpr WORD MAKEWORD(BYTE low, BYTE high) { return static_cast<WORD>(low | (high << 8)); }

struct WSADATA {
  WORD wVersion;
  WORD wHighVersion;
  USHORT iMaxSockets;
  USHORT iMaxUdpDg;
  char* lpVendorInfo;
  char szDescription[257];
  char szSystemStatus[129];
};

// Address records, in Winsock's layouts (which are also the wire-order layouts).
struct in_addr {
  ULONG s_addr;  // network byte order
};
struct sockaddr {
  USHORT sa_family;
  char sa_data[14];
};
struct sockaddr_in {
  SHORT sin_family;
  USHORT sin_port;  // network byte order
  in_addr sin_addr;
  char sin_zero[8];
};
struct in6_addr {
  BYTE s6_addr[16];
};
struct sockaddr_in6 {
  SHORT sin6_family;
  USHORT sin6_port;
  ULONG sin6_flowinfo;
  in6_addr sin6_addr;
  ULONG sin6_scope_id;
};
static_assert(sizeof(sockaddr) == 16 && sizeof(sockaddr_in) == 16 && sizeof(sockaddr_in6) == 28);

struct ADDRINFOW {
  int ai_flags;
  int ai_family;
  int ai_socktype;
  int ai_protocol;
  std::size_t ai_addrlen;
  WCHAR* ai_canonname;
  sockaddr* ai_addr;
  ADDRINFOW* ai_next;
};
using PADDRINFOW = ADDRINFOW*;

// Winsock's descriptor set: a count and up to FdSetSize sockets.
inline constexpr UINT FdSetSize = 64;  // Winsock FD_SETSIZE (the C library owns that macro name)
struct fd_set {
  UINT fd_count;
  SOCKET fd_array[FdSetSize];
};
struct timeval {
  LONG tv_sec;
  LONG tv_usec;
};
// The FD_ZERO / FD_SET / FD_ISSET / FD_CLR of Winsock (the C library owns those macro names).
inline void FdZero(fd_set* set) { set->fd_count = 0; }
inline bool FdIsSet(SOCKET s, const fd_set* set) {
  for (UINT i = 0; i < set->fd_count; ++i)
    if (set->fd_array[i] == s) return true;
  return false;
}
inline void FdSet(SOCKET s, fd_set* set) {
  if (!FdIsSet(s, set) && set->fd_count < FdSetSize) set->fd_array[set->fd_count++] = s;
}
inline void FdClr(SOCKET s, fd_set* set) {
  for (UINT i = 0; i < set->fd_count; ++i) {
    if (set->fd_array[i] == s) {
      set->fd_array[i] = set->fd_array[--set->fd_count];
      return;
    }
  }
}

// Start-up and errors. WSAStartup returns 0 or a Winsock error (it does not set the last
// error); versions below 2.0 are refused with WSAVERNOTSUPPORTED.
KQ_PLATFORM_API int WSAStartup(WORD version, WSADATA* data);
KQ_PLATFORM_API int WSACleanup();
KQ_PLATFORM_API int WSAGetLastError();
KQ_PLATFORM_API void WSASetLastError(int error);

// Sockets. Failures return INVALID_SOCKET / SOCKET_ERROR with the Winsock error set.
KQ_PLATFORM_API SOCKET socket(int family, int type, int protocol);
KQ_PLATFORM_API int closesocket(SOCKET s);
// Connects; a socket with SO_SNDTIMEO set fails with WSAETIMEDOUT when the connection is not made
// within that many platform-clock milliseconds.
KQ_PLATFORM_API int connect(SOCKET s, const sockaddr* address, int length);
KQ_PLATFORM_API int bind(SOCKET s, const sockaddr* address, int length);
KQ_PLATFORM_API int listen(SOCKET s, int backlog);
KQ_PLATFORM_API SOCKET accept(SOCKET s, sockaddr* address, int* length);
KQ_PLATFORM_API int getsockname(SOCKET s, sockaddr* address, int* length);
KQ_PLATFORM_API int getpeername(SOCKET s, sockaddr* address, int* length);
KQ_PLATFORM_API int shutdown(SOCKET s, int how);
// SOL_SOCKET options: SO_REUSEADDR (int), SO_RCVTIMEO and SO_SNDTIMEO (DWORD milliseconds,
// 0 = none), SO_ERROR (read only).
KQ_PLATFORM_API int setsockopt(SOCKET s, int level, int name, const char* value, int length);
KQ_PLATFORM_API int getsockopt(SOCKET s, int level, int name, char* value, int* length);
// Sends all `length` bytes (blocking until they are handed to the system) or fails.
KQ_PLATFORM_API int send(SOCKET s, const char* data, int length, int flags);
// Receives up to `length` bytes; 0 when the peer closed. With SO_RCVTIMEO set, WSAETIMEDOUT
// after that many platform-clock milliseconds without data.
KQ_PLATFORM_API int recv(SOCKET s, char* data, int length, int flags);
KQ_PLATFORM_API int sendto(SOCKET s, const char* data, int length, int flags, const sockaddr* to, int toLength);
KQ_PLATFORM_API int recvfrom(SOCKET s, char* data, int length, int flags, sockaddr* from, int* fromLength);
// Waits until a socket of the sets is ready or the time-out (platform clock; null = forever)
// passes; the sets are rewritten to the ready sockets. Returns the count, 0 on time-out.
KQ_PLATFORM_API int select(int ignored, fd_set* readSet, fd_set* writeSet, fd_set* exceptSet, const timeval* timeout);

KQ_PLATFORM_API USHORT htons(USHORT v);
KQ_PLATFORM_API USHORT ntohs(USHORT v);
KQ_PLATFORM_API ULONG htonl(ULONG v);
KQ_PLATFORM_API ULONG ntohl(ULONG v);
// Dotted IPv4 text <-> address (AF_INET only). inet_pton returns 1, 0 for bad text, -1 for a
// family other than AF_INET; inet_ntop returns the buffer or null (WSAEINVAL, or WSAEFAULT when
// the buffer is too small).
KQ_PLATFORM_API int inet_pton(int family, const char* text, void* address);
KQ_PLATFORM_API const char* inet_ntop(int family, const void* address, char* buffer, std::size_t size);
KQ_PLATFORM_API int InetPtonW(int family, const WCHAR* text, void* address);

// Name resolution: 0 with a list freed by FreeAddrInfoW, or a Winsock error (WSAHOST_NOT_FOUND
// for a name nobody knows). An empty or null service gives port 0. With no hints the list
// holds one stream entry per address.
KQ_PLATFORM_API int GetAddrInfoW(const WCHAR* node, const WCHAR* service, const ADDRINFOW* hints, ADDRINFOW** result);
KQ_PLATFORM_API void FreeAddrInfoW(ADDRINFOW* list);

// ICMP echo.
using IPAddr = ULONG;  // IPv4 address, network byte order
inline constexpr ULONG IP_SUCCESS = 0;
inline constexpr ULONG IP_BUF_TOO_SMALL = 11001;
inline constexpr ULONG IP_DEST_NET_UNREACHABLE = 11002;
inline constexpr ULONG IP_DEST_HOST_UNREACHABLE = 11003;
inline constexpr ULONG IP_REQ_TIMED_OUT = 11010;
inline constexpr ULONG IP_GENERAL_FAILURE = 11050;

struct IP_OPTION_INFORMATION {
  UCHAR Ttl;
  UCHAR Tos;
  UCHAR Flags;
  UCHAR OptionsSize;
  UCHAR* OptionsData;
};
struct ICMP_ECHO_REPLY {
  IPAddr Address;
  ULONG Status;
  ULONG RoundTripTime;
  USHORT DataSize;
  USHORT Reserved;
  void* Data;
  IP_OPTION_INFORMATION Options;
};
static_assert(sizeof(ICMP_ECHO_REPLY) == 40);

KQ_PLATFORM_API HANDLE IcmpCreateFile();
KQ_PLATFORM_API BOOL IcmpCloseHandle(HANDLE icmp);
// Sends one echo request and waits up to `timeoutMs` (platform clock) for the answer. Returns
// the number of replies written to the buffer (0 or 1); with 0 the last error says why
// (IP_REQ_TIMED_OUT, IP_BUF_TOO_SMALL, ERROR_INVALID_HANDLE, ERROR_INVALID_PARAMETER,
// ERROR_ACCESS_DENIED when the machine lets this process open no echo socket at all,
// IP_GENERAL_FAILURE). A reply from an unreachable destination is written with its status and
// counted.
KQ_PLATFORM_API DWORD IcmpSendEcho(HANDLE icmp, IPAddr destination, void* requestData, WORD requestSize,
                                   IP_OPTION_INFORMATION* options, void* replyBuffer, DWORD replySize, DWORD timeoutMs);

// ---- Test and machine set-up (kept in the host root, so a second process sees it) ----

// The host table: `name` resolves to the dotted IPv4 addresses given, in order.
KQ_PLATFORM_API void AddHost(std::string_view name, const std::vector<std::string>& addresses);
// Lets names the host table does not know go to the machine's resolver.
KQ_PLATFORM_API void EnableSystemResolver(bool enable);

// Plays a machine whose kernel refuses ping sockets to this user, as many containers do
// (net.ipv4.ping_group_range "1 0"): an echo handle that opens its socket from now on takes
// the raw socket or fails. Process-wide; a test that sets it clears it again.
KQ_PLATFORM_API void RefusePingSockets(bool refuse);

// The ICMP script. Once any answer is scripted, every echo is answered by the script: an
// address without an entry stays silent. `delayMs` is the platform-clock time the answer takes
// (a delay at or beyond the caller's time-out is a time-out).
enum class EchoAnswer { Reply, Silent, Unreachable };
KQ_PLATFORM_API void ScriptEcho(std::string_view dottedAddress, EchoAnswer answer, DWORD delayMs = 0);
// Switches to the script with no answers (every host silent), keeping entries already made.
KQ_PLATFORM_API void UseScriptedEcho();
// The addresses (dotted) that scripted echo requests were sent to, in order.
KQ_PLATFORM_API std::vector<std::string> ScriptedEchoLog();

}  // namespace kq::net
