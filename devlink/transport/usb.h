// The endpoint of a printer on a USB port (the queue's "Dynamic Print Monitor" port): requests
// go out as RAW jobs through the queue, replies are read from the USB printing interface.
#pragma once

#include <string>

#include "transport/stream.h"

namespace KqBidi::communications::win {

class UsbConnector : public Connector {
 public:
  UsbConnector(std::string name, std::u16string queue) : Connector(std::move(name)), queue_(std::move(queue)) {}
  // 1003 when the device is not available, else the spooler's bidi device id of the queue.
  std::string GetDeviceId() override;
  // A new stream for one exchange (takes the device's mutex).
  std::unique_ptr<Stream> OpenUsb() override;
  // A logic error: a USB printer has no network side.
  std::unique_ptr<Stream> OpenNetwork(int port) override;
  // Whether the USB device behind the queue's port is present; spooler failures through
  // ErrorFromWin32, discovery failures as their exceptions.
  bool IsAvailable() override;
  int ProtocolType() override { return kProtocolUsb; }
  // The device's IN packet size; 0 when the hub walk does not find it.
  std::uint64_t ReadSize() override;
  std::string GetModel() override;

 private:
  std::u16string queue_;
};

}  // namespace KqBidi::communications::win
