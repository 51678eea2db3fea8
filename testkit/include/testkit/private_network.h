// The machine's network as the echo tests need it, changed for one thread only: a network of
// its own (a new network namespace with its loopback up and ping sockets open to every group or
// to none, as net.ipv4.ping_group_range has them), and a thread without the raw-socket right.
// Nothing of the machine's own network or of other threads changes, so these tests run beside
// every other test of the machine.
#pragma once

#include <functional>

namespace kq::testkit {

// Runs `body` on a thread of its own inside a new network namespace whose loopback is up and
// whose ping sockets are open to every group (allowPingSockets) or to none. Threads that body
// starts live in that network too. False, without running body, when this process may not make
// a network namespace (it needs CAP_SYS_ADMIN).
bool RunInPrivateNetwork(bool allowPingSockets, const std::function<void()>& body);

// This thread without the raw-socket right (CAP_NET_RAW in its effective set) while the object
// lives; a thread that does not hold the right loses nothing.
class WithoutRawSocketRight {
 public:
  WithoutRawSocketRight();
  ~WithoutRawSocketRight();
  WithoutRawSocketRight(const WithoutRawSocketRight&) = delete;
  WithoutRawSocketRight& operator=(const WithoutRawSocketRight&) = delete;

 private:
  bool dropped_ = false;
};

// Whether this thread may open a raw ICMP socket, and whether it may open a ping socket, now.
bool MayOpenRawIcmpSocket();
bool MayOpenPingSocket();

}  // namespace kq::testkit
