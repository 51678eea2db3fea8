// Where a job goes: the file-output queue the driver was installed with, a queue of this model
// on a standard TCP/IP port to a printer's address (the spooler sends the job to the printer's
// RAW port), or a spooler queue by name.
#pragma once

#include <string>

namespace kqprint {

struct Destination {
  enum class Kind { FileQueue, Printer, Queue };
  Kind kind = Kind::FileQueue;
  std::string target;  // the printer's address (host[:port]), "usb" or a USB port, or the queue's name
};

// Whether the printer is one on the USB cable: "usb" (the one there is) or its port ("USB001").
bool OnTheUsbCable(const Destination& destination);

// The queue a job to the destination prints on, made (or made again) when it is a printer's
// address (port "IP_<address>", RAW port 9100 unless the address names one, the driver name by
// which caredesk and flashkit find the printer) or a printer on the USB cable (its port, which
// the platform gives each printer of the kernel's usblp driver). False with a message when the
// address is not one, or the queue does not exist or is not one of this model.
bool PrepareQueue(const Destination& destination, std::u16string& queue, std::string& error);

// What a port's error number means, for the user.
std::string DeliveryError(unsigned long error);

}  // namespace kqprint
