// The network side of a printer: TCP to the main channel (48000) and the network-control
// channel (48001), the SNMP device-id query and the ICMP reachability test.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "platform/net.h"
#include "transport/stream.h"

namespace KqBidi {

namespace Address {
// The system's address list for node and service (released with FreeAddrInfoW). Throws
// KqBidi::Error 1011 "Address::GetAddressInfo: name resolution is failed".
std::shared_ptr<kq::net::ADDRINFOW> GetAddressInfo(const std::u16string& node, const char16_t* service,
                                                   const kq::net::ADDRINFOW* hints);
}  // namespace Address

// The host's first IPv4 address in dotted text, empty when it has none.
std::string ResolveIPv4Text(const std::u16string& host);
// One ICMP echo per IPv4 address of the host (100 ms each); any ICMP failure is false, a name
// that does not resolve throws its 1011. An echo the machine does not permit this process at all
// (no ping socket, no raw-socket right) throws 1003 with a detail that names the cause.
bool IsHostReachable(const std::u16string& host);

// One TCP connection (IPv4), connected at construction: 1002 when refused, -1 otherwise.
class Connection {
 public:
  Connection(const std::u16string& host, std::uint16_t port);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  kq::net::SOCKET socket() const { return socket_; }

 private:
  std::u16string host_;
  kq::net::SOCKET socket_ = kq::net::INVALID_SOCKET;
};

// SNMP results.
struct SnmpNull {};
struct SnmpNoSuchObject {};
struct SnmpNoSuchInstance {};
struct SnmpEndOfMibView {};
struct SnmpIpAddress {
  std::uint8_t bytes[4];
};
struct SnmpCounter {
  std::uint32_t value;
};
struct SnmpGauge {
  std::uint32_t value;
};
struct SnmpTimeTicks {
  std::uint32_t value;
};
struct SnmpUnsigned {
  std::uint32_t value;
};
struct SnmpCounter64 {
  std::uint64_t value;
};
struct SnmpOpaque {
  std::vector<std::uint8_t> bytes;
};
using SnmpValue = std::variant<std::int32_t, std::string, SnmpNull, std::vector<std::uint32_t>, SnmpIpAddress,
                               SnmpCounter, SnmpGauge, SnmpTimeTicks, SnmpOpaque, SnmpCounter64, SnmpUnsigned,
                               SnmpNoSuchObject, SnmpNoSuchInstance, SnmpEndOfMibView>;

struct SnmpResult {
  std::string agent;
  std::vector<std::uint32_t> oid;
  SnmpValue value = SnmpNull{};
  bool failed = false;
  std::int32_t error = 0;
};

// The IEEE 1284 device-id column of the printer-port-monitor MIB, printer 1.
inline constexpr const char* kDeviceIdOid = "1.3.6.1.4.1.2699.1.2.1.2.1.1.3.1";

// One SNMP version 1 GET of the OID at the agent (dotted IPv4 text).
SnmpResult SnmpGet(const std::string& oid, const std::string& community, const std::string& agent);
// The read community: HKLM\SOFTWARE\Veltrin\devlink, REG_SZ "SnmpReadCommunity"; "vantor" when
// the value is absent or empty.
std::string SnmpReadCommunity();
// The printer's device id by SNMP: 1001 when the host has no IPv4 address, the query's
// failure through ErrorFromSnmpStatus, 1003 when the answer is not an octet string.
std::string QueryNetworkDeviceId(const std::u16string& host);

namespace communications::win {

class NetworkStream : public Stream {
 public:
  NetworkStream(const std::u16string& host, std::uint16_t port);
  ~NetworkStream() override;
  void Write(const std::uint8_t* data, std::size_t size) override;
  std::size_t Read(std::vector<std::uint8_t>& buffer) override;

 private:
  std::unique_ptr<Connection> connection_;
};

class NetworkConnector : public Connector {
 public:
  // name: the queue's UTF-8 name, empty for a printer opened by address; host: a name or a
  // dotted IPv4 address.
  NetworkConnector(std::string name, std::u16string host);
  std::string GetDeviceId() override;
  std::unique_ptr<Stream> OpenUsb() override;
  std::unique_ptr<Stream> OpenNetwork(int port) override;
  bool IsAvailable() override;
  int ProtocolType() override { return kProtocolNetwork; }
  std::uint64_t ReadSize() override { return 0; }
  std::string GetModel() override;

 private:
  std::u16string host_;
};

}  // namespace communications::win
}  // namespace KqBidi
