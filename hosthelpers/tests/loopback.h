// Test peers of the helpers' tests: a TCP listener on a loopback address that collects what
// each connection sends, and a runner that moves the manual clock while a call waits on it.
#pragma once

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/net.h"
#include "testkit/paced.h"

namespace hosthelpers::test {

namespace net = kq::net;

class LoopbackListener {
 public:
  LoopbackListener(const char* dotted, USHORT port) {
    net::WSAStartup(net::MAKEWORD(2, 0), &wsa_);
    socket_ = net::socket(net::AF_INET, net::SOCK_STREAM, net::IPPROTO_TCP);
    DWORD on = 1;
    net::setsockopt(socket_, net::SOL_SOCKET, net::SO_REUSEADDR, reinterpret_cast<const char*>(&on), sizeof(on));
    net::sockaddr_in a{};
    a.sin_family = net::AF_INET;
    a.sin_port = net::htons(port);
    net::inet_pton(net::AF_INET, dotted, &a.sin_addr);
    bound_ = net::bind(socket_, reinterpret_cast<net::sockaddr*>(&a), sizeof(a)) == 0 && net::listen(socket_, 4) == 0;
  }
  ~LoopbackListener() {
    net::closesocket(socket_);
    net::WSACleanup();
  }
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  bool bound() const { return bound_; }

  // Accepts one connection (on a thread) and collects its bytes until the peer closes.
  std::future<std::string> ReceiveOne() {
    return std::async(std::launch::async, [this] {
      net::SOCKET c = net::accept(socket_, nullptr, nullptr);
      std::string got;
      char buf[65536];
      for (int n; (n = net::recv(c, buf, sizeof(buf), 0)) > 0;) got.append(buf, static_cast<std::size_t>(n));
      net::closesocket(c);
      return got;
    });
  }

  // True when a connection is waiting to be accepted (looks without waiting).
  bool ConnectionWaiting() {
    net::fd_set set;
    net::FdZero(&set);
    net::FdSet(socket_, &set);
    net::timeval none{0, 0};
    return net::select(0, &set, nullptr, nullptr, &none) == 1;
  }

 private:
  net::WSADATA wsa_{};
  net::SOCKET socket_ = net::INVALID_SOCKET;
  bool bound_ = false;
};

// Runs `fn` on a registered thread and moves the manual clock in steps, each once every
// registered thread is parked, until it returns.
using kq::testkit::RunWhileClockMoves;

}  // namespace hosthelpers::test
