#include "transport/usb.h"

#include <stdexcept>

#include "command/error.h"
#include "records/device_id.h"

namespace KqBidi::communications::win {

std::string UsbConnector::GetDeviceId() { throw Error::NotSupported(); }
std::unique_ptr<Stream> UsbConnector::OpenUsb() { throw Error::NotSupported(); }
std::unique_ptr<Stream> UsbConnector::OpenNetwork(int) {
  throw std::logic_error("attempted to open network for USB printer");
}
bool UsbConnector::IsAvailable() { throw Error::NotSupported(); }
std::uint64_t UsbConnector::ReadSize() { throw Error::NotSupported(); }
std::string UsbConnector::GetModel() { return ParseDeviceIdModel(GetDeviceId()); }

}  // namespace KqBidi::communications::win
