/*
 * Runs a test's code inside a fresh network namespace whose loopback is up, and lets a test give
 * up its raw socket right for the length of a scope. Both work on the calling thread alone, since
 * Linux keeps network namespaces and capability sets per thread. The two probes at the end
 * therefore answer for the thread that calls them, and belong inside the body or the scope they
 * are meant to check.
 */
#include "testkit/private_network.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>

namespace kq::testkit {
namespace {

bool WriteFile(const char* path, const std::string& text) {
  const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // The whole text goes out in a single write, so a short write counts as failure and is not
  // continued.
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return written;
}

bool LoopbackUp() {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  ifreq request{};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  bool up = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
  if (up) {
    // The flags are read first and IFF_UP is added to them, because SIOCSIFFLAGS replaces the
    // whole set.
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
    up = ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
  }
  ::close(fd);
  return up;
}

// The calling thread's capability sets (version 3: two 32-bit words per set).
struct Capabilities {
  // Process id 0 in the header means the calling thread.
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2]{};
};

bool Read(Capabilities& caps) { return ::syscall(SYS_capget, &caps.header, caps.data) == 0; }
bool Write(Capabilities& caps) { return ::syscall(SYS_capset, &caps.header, caps.data) == 0; }

constexpr unsigned kRawBit = 1u << CAP_NET_RAW;  // CAP_NET_RAW is 13: the first word

bool CanOpen(int type) {
  const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, IPPROTO_ICMP);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

}  // namespace

// The ping range is a span of group ids: "0 2147483647" lets in each of them, while "1 0" has its
// low end above its high end and so holds none. False means a setup step failed and body did not
// run.
bool RunInPrivateNetwork(bool allowPingSockets, const std::function<void()>& body) {
  bool made = false;
  std::thread worker([&] {
    // Namespaces belong to the thread: the test's own thread keeps the machine's network.
    if (::unshare(CLONE_NEWNET) != 0) return;
    if (!LoopbackUp()) return;
    // /proc/sys/net shows the network of the thread that opens it.
    if (!WriteFile("/proc/sys/net/ipv4/ping_group_range", allowPingSockets ? "0 2147483647" : "1 0")) return;
    made = true;
    body();
  });
  worker.join();
  return made;
}

WithoutRawSocketRight::WithoutRawSocketRight() {
  Capabilities caps;
  if (!Read(caps) || (caps.data[0].effective & kRawBit) == 0) return;
  caps.data[0].effective &= ~kRawBit;
  // Set from the result of the write, so the destructor gives back only a right that this object
  // took.
  dropped_ = Write(caps);
}

WithoutRawSocketRight::~WithoutRawSocketRight() {
  if (!dropped_) return;
  Capabilities caps;
  if (!Read(caps)) return;
  caps.data[0].effective |= kRawBit;  // still permitted: the right comes back
  (void)Write(caps);
}

bool MayOpenRawIcmpSocket() { return CanOpen(SOCK_RAW); }
bool MayOpenPingSocket() { return CanOpen(SOCK_DGRAM); }

}  // namespace kq::testkit
