#include "destination.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <vector>

#include "driver_files.h"
#include "platform/host.h"
#include "platform/registry.h"
#include "platform/spooler.h"

namespace kqprint {
namespace {

// A host name or a dotted address, and an optional ":port".
bool SplitAddress(const std::string& text, std::string& host, unsigned& port) {
  host = text;
  port = 9100;
  const std::size_t colon = text.rfind(':');
  if (colon != std::string::npos) {
    host = text.substr(0, colon);
    const std::string number = text.substr(colon + 1);
    unsigned p = 0;
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), p);
    if (number.empty() || ec != std::errc() || end != number.data() + number.size() || p == 0 || p > 65535)
      return false;
    port = p;
  }
  if (host.empty() || host.size() > 48) return false;
  for (char c : host)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-') return false;
  return host.front() != '-' && host.front() != '.';
}

// The ports of the printers on the USB cable, as the spooler lists them.
std::vector<std::u16string> UsbPorts() {
  DWORD needed = 0, count = 0;
  EnumPortsW(nullptr, 2, nullptr, 0, &needed, &count);
  std::vector<std::uint64_t> block(needed / 8 + 1);
  std::vector<std::u16string> ports;
  if (!EnumPortsW(nullptr, 2, reinterpret_cast<BYTE*>(block.data()), needed, &needed, &count)) return ports;
  const auto* info = reinterpret_cast<const PORT_INFO_2W*>(block.data());
  for (DWORD i = 0; i < count; ++i)
    if (info[i].pMonitorName && std::u16string_view(info[i].pMonitorName) == kMonitorUsb)
      ports.emplace_back(info[i].pPortName);
  return ports;
}

bool SamePortName(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// "usb" (the one printer on the cable) or the port of one ("USB001"), as the spooler names it.
bool UsbPortOf(const std::string& target, std::u16string& port, std::string& error) {
  const std::vector<std::u16string> ports = UsbPorts();
  std::string listed;
  for (const auto& p : ports) listed += (listed.empty() ? "" : ", ") + kq::host::WideToUtf8(p);
  if (SamePortName(kq::host::Utf8ToWide(target), u"usb")) {
    if (ports.size() == 1) {
      port = ports[0];
      return true;
    }
    error = ports.empty() ? "no printer is on the USB cable (see \"A printer on the USB cable\" in the README)"
                          : "there are several printers on the USB cable (" + listed + "): name one of them";
    return false;
  }
  for (const auto& p : ports)
    if (SamePortName(p, kq::host::Utf8ToWide(target))) {
      port = p;
      return true;
    }
  error = target + ": no printer on the USB cable has this port" +
          (listed.empty() ? std::string(" (none is on the cable)") : " (the printers on it: " + listed + ")");
  return false;
}

// Whether the printer's queue is there already, on this port with the model's driver. It is then
// printed to as it stands, so that what was set on it since it was made (its defaults, its
// attributes, its printer data) stays.
bool QueueStands(const std::u16string& queue, const std::u16string& port) {
  HANDLE printer = nullptr;
  if (!OpenPrinterW(queue.c_str(), &printer, nullptr)) return false;
  DWORD needed = 0;
  GetPrinterW(printer, 2, nullptr, 0, &needed);
  std::vector<BYTE> buffer(needed);
  bool stands = needed >= sizeof(PRINTER_INFO_2W) && GetPrinterW(printer, 2, buffer.data(), needed, &needed);
  if (stands) {
    const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
    stands = info->pPortName && info->pDriverName && SamePortName(info->pPortName, port) &&
             std::u16string_view(info->pDriverName) == kModelDriver;
  }
  ClosePrinter(printer);
  return stands;
}

bool PrepareUsbQueue(const std::string& target, std::u16string& queue, std::string& error) {
  std::u16string port;
  if (!UsbPortOf(target, port, error)) return false;
  queue = std::u16string(kModelDriver) + u" (" + port + u")";
  if (!QueueStands(queue, port) && !kq::spooler::AddQueue({.name = queue,
                                                           .driver = kModelDriver,
                                                           .port = port,
                                                           .fullAccess = {u"admin", kq::spooler::CurrentUser()}})) {
    error = "cannot make the queue for the printer on " + kq::host::WideToUtf8(port);
    return false;
  }
  // The mark by which the maintenance tool and the firmware updater take a local queue for a
  // printer they may talk to.
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE printer = nullptr;
  const DWORD zero = 0;
  DWORD set = ERROR_ACCESS_DENIED;
  if (OpenPrinterW(queue.c_str(), &printer, &all)) {
    set = SetPrinterDataW(printer, u"VlNuvCheck", REG_DWORD, reinterpret_cast<const BYTE*>(&zero), sizeof zero);
    ClosePrinter(printer);
  }
  if (set != ERROR_SUCCESS) {
    error = "cannot mark the queue for the printer on " + kq::host::WideToUtf8(port) + " (error " +
            std::to_string(set) + ")";
    return false;
  }
  return true;
}

}  // namespace

bool OnTheUsbCable(const Destination& destination) {
  const std::string& t = destination.target;
  if (destination.kind != Destination::Kind::Printer) return false;
  if (SamePortName(kq::host::Utf8ToWide(t), u"usb")) return true;
  return t.size() == 6 && SamePortName(kq::host::Utf8ToWide(t.substr(0, 3)), u"usb") &&
         std::all_of(t.begin() + 3, t.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool PrepareQueue(const Destination& destination, std::u16string& queue, std::string& error) {
  using kq::host::Utf8ToWide;
  switch (destination.kind) {
    case Destination::Kind::FileQueue: queue = kFileQueue; return true;
    case Destination::Kind::Printer: {
      if (OnTheUsbCable(destination)) return PrepareUsbQueue(destination.target, queue, error);
      std::string host;
      unsigned port = 0;
      if (!SplitAddress(destination.target, host, port)) {
        error = "--printer " + destination.target +
                ": not a printer's address (a host name or 1.2.3.4, with :PORT if the "
                "printer takes print jobs on another port than 9100)";
        return false;
      }
      const std::u16string portName = u"IP_" + Utf8ToWide(destination.target);
      queue = std::u16string(kModelDriver) + u" (" + Utf8ToWide(destination.target) + u")";
      kq::spooler::PortSpec spec;
      spec.name = portName;
      spec.kind = kq::spooler::PortKind::StandardTcpIp;
      spec.hostAddress = Utf8ToWide(host);
      spec.portNumber = port;
      // The operator who adds the printer administers it: the maintenance tool sends its check
      // patterns through the queue.
      if (QueueStands(queue, portName)) return true;
      if (!kq::spooler::AddPort(spec) ||
          !kq::spooler::AddQueue({.name = queue,
                                  .driver = kModelDriver,
                                  .port = portName,
                                  .fullAccess = {u"admin", kq::spooler::CurrentUser()}})) {
        error = "cannot make the queue for the printer at " + destination.target;
        return false;
      }
      return true;
    }
    case Destination::Kind::Queue: {
      queue = Utf8ToWide(destination.target);
      HANDLE printer = nullptr;
      if (!OpenPrinterW(queue.c_str(), &printer, nullptr)) {
        error = "--queue " + destination.target + ": there is no such queue";
        return false;
      }
      DWORD needed = 0;
      GetPrinterW(printer, 2, nullptr, 0, &needed);
      std::vector<std::uint64_t> block(needed / 8 + 1);
      std::u16string driver;
      if (needed && GetPrinterW(printer, 2, reinterpret_cast<BYTE*>(block.data()), needed, &needed)) {
        const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(block.data());
        if (info->pDriverName) driver = info->pDriverName;
      }
      ClosePrinter(printer);
      if (driver != kModelDriver) {
        error = "--queue " + destination.target + ": the queue is not one of the " +
                kq::host::WideToUtf8(kModelDriver) + " (its driver is \"" + kq::host::WideToUtf8(driver) + "\")";
        return false;
      }
      return true;
    }
  }
  return false;
}

std::string DeliveryError(unsigned long error) {
  switch (error) {
    case 10061: return "the printer refused the connection";
    case 10060: return "the printer did not answer";
    case 10065:
    case 10051: return "the printer cannot be reached";
    case 11001: return "no such printer on the network";
    case 10054: return "the printer broke the connection off";
    case 29: return "the file could not be written";
    case 112: return "the disk is full";
    case 1460: return "the printer took nothing of it for 90 s";
    case 223: return "the file would pass the file-size limit";
    case 1067: return "the program that printed it ended before the job was done";
    case 5: return "the printer's device file may not be opened (on the USB cable: join the group lp)";
    case 1167: return "the printer is not on the USB cable";
    default: return "error " + std::to_string(error);
  }
}

}  // namespace kqprint
