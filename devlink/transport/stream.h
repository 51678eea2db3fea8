// The narrow interfaces every transport implements: a byte stream for one exchange and the
// connector that a command makes to reach one device (USB through the queue, or TCP/IP).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace KqBidi::communications {

// One exchange's byte stream. Used on one thread; destroyed when the exchange ends. A failure
// is thrown (KqBidi::Error, or the transport signals below), as everywhere inside the library.
class Stream {
 public:
  virtual ~Stream() = default;
  // Sends all the bytes; a transport that cannot start the send at all throws Error 1011.
  virtual void Write(const std::uint8_t* data, std::size_t size) = 0;
  // Reads at most buffer.size() bytes into the buffer and returns their number; 0 is the end of
  // the peer's data.
  virtual std::size_t Read(std::vector<std::uint8_t>& buffer) = 0;
};

constexpr int kProtocolUsb = 0;
constexpr int kProtocolNetwork = 1;

// An endpoint that knows how to reach one device. Made fresh by every command; holds texts
// only, every operation opens and closes what it needs within the call.
class Connector {
 public:
  explicit Connector(std::string name) : name_(std::move(name)) {}
  virtual ~Connector() = default;

  // The IEEE 1284 device id.
  virtual std::string GetDeviceId() = 0;
  virtual std::unique_ptr<Stream> OpenUsb() = 0;
  virtual std::unique_ptr<Stream> OpenNetwork(int port) = 0;
  virtual bool IsAvailable() = 0;
  // kProtocolUsb or kProtocolNetwork.
  virtual int ProtocolType() = 0;
  // Read block size for replies; 0 means the transport's default.
  virtual std::uint64_t ReadSize() = 0;
  // The model text of the device (the "MDL:" field of its device id).
  virtual std::string GetModel() = 0;
  // The queue name in UTF-8; empty for a printer opened by address.
  std::string Name() const { return name_; }

 private:
  std::string name_;
};

}  // namespace KqBidi::communications
