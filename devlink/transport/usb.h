// The endpoint of a printer on a USB port (the queue's "Dynamic Print Monitor" port).
//
// Only its identity lives here so far: the RAW-job request path and the direct device reads
// are not part of this library yet, so every operation that would reach the device reports
// the connection kind as not supported (1002).
#pragma once

#include <string>

#include "transport/stream.h"

namespace KqBidi::communications::win {

class UsbConnector : public Connector {
 public:
  UsbConnector(std::string name, std::u16string queue) : Connector(std::move(name)), queue_(std::move(queue)) {}
  std::string GetDeviceId() override;
  std::unique_ptr<Stream> OpenUsb() override;
  std::unique_ptr<Stream> OpenNetwork(int port) override;
  bool IsAvailable() override;
  int ProtocolType() override { return kProtocolUsb; }
  std::uint64_t ReadSize() override;
  std::string GetModel() override;

 private:
  std::u16string queue_;
};

}  // namespace KqBidi::communications::win
