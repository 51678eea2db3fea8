// Fuzz target of USB discovery: each input is the machine's USB state file (usb/usb.json below a
// private host root), from which the platform answers the device lists and the host
// controllers' and hubs' queries: root hub names, node and connection information, connection
// names, and the language and serial string descriptors. Discovery finds the device behind the
// spooler port, its printing interface and whether it is present, and walks every controller's
// hubs for its packet size. The only failure allowed is discovery's own (std::runtime_error);
// any other exception, a crash or a walk that does not end is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/usb.h"
#include "testkit/fuzz.h"
#include "transport/usb_discovery.h"

namespace usb = KqBidi::communications::win;

namespace {

constexpr char16_t kInstanceId[] = u"USB\\VID_1A2B&PID_0006\\KQ0001";

std::filesystem::path StateFile() { return kq::fuzz::PrivateRoot("usb") / "usb" / "usb.json"; }

template <class Call>
void Discover(Call&& call) {
  try {
    call();
  } catch (const std::runtime_error&) {
    // discovery's own refusal: a device, a port or a hub not found or not answering
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::filesystem::path file = [] {
    std::filesystem::create_directories(StateFile().parent_path());
    return StateFile();
  }();
  if (std::FILE* f = std::fopen(file.c_str(), "wb")) {
    if (size > 0) std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  std::u16string instance = kInstanceId;
  Discover([&] { instance = usb::GetUSBPrintDeviceInstanceID(u"USB001"); });
  Discover([&] { (void)usb::GetUSBPrintDevicePath(instance); });
  Discover([&] { (void)usb::IsUsbDevicePresent(instance); });
  Discover([&] { (void)usb::GetUsbReadPacketSize(instance); });
  return 0;
}

namespace kq::fuzz {

// The machines of the seeds are made through the platform's own set-up calls, so that the state
// file has the form the platform writes.
std::vector<std::string> Seeds() {
  std::vector<std::string> seeds;
  auto take = [&] {
    std::ifstream in(StateFile(), std::ios::binary);
    seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    std::filesystem::remove(StateFile());
  };
  constexpr char16_t kRoot[] = u"USB#ROOT_HUB30#4&2b1c3f0&0&0";
  constexpr char16_t kHub[] = u"USB#VID_05E3&PID_0610#5&1a2b&0&2";
  const std::u16string controller = u"\\\\?\\pci#ven_8086&dev_a36d#3&11583659&0&a0#{3abf6f2d}";
  // A printer on port 3 of a hub on port 2 of the root hub.
  kq::usb::AddController({.path = controller, .rootHub = kRoot});
  kq::usb::AddHub({.name = kRoot, .ports = 4});
  kq::usb::AddHub({.name = kHub, .ports = 4});
  kq::usb::AddConnection({.hub = kRoot, .port = 2, .childHub = kHub, .vendorId = 0x05E3, .productId = 0x0610});
  kq::usb::AddConnection({.hub = kHub,
                          .port = 3,
                          .vendorId = 0x1A2B,
                          .productId = 0x0006,
                          .serial = u"KQ0001",
                          .pipes = {{.endpointAddress = 0x02, .maxPacketSize = 512}, {.endpointAddress = 0x81}}});
  kq::usb::AddPrinter({.instanceId = kInstanceId, .portName = u"USB001", .deviceId = "MFG:Veltrin;CMD:KQ;"});
  take();
  // The printer straight on the root hub, absent, with a serial in another language; a second
  // controller that cannot be opened; a port with nothing on it.
  kq::usb::AddController({.path = controller + u"0", .rootHub = u"none", .openable = false});
  kq::usb::AddController({.path = controller, .rootHub = kRoot});
  kq::usb::AddHub({.name = kRoot, .ports = 2});
  kq::usb::AddConnection({.hub = kRoot, .port = 1, .status = 0});
  kq::usb::AddConnection({.hub = kRoot,
                          .port = 2,
                          .vendorId = 0x1A2B,
                          .productId = 0x0006,
                          .serial = u"KQ0001",
                          .language = 0x0411,
                          .pipes = {{.endpointAddress = 0x81, .maxPacketSize = 1024}}});
  kq::usb::AddPrinter({.instanceId = kInstanceId, .portName = u"USB001", .present = false});
  take();
  // A hub whose strings cannot be read, and a printer node without a parent.
  kq::usb::AddController({.path = controller, .rootHub = kRoot});
  kq::usb::AddHub({.name = kRoot, .ports = 1});
  kq::usb::AddConnection({.hub = kRoot, .port = 1, .vendorId = 0x1A2B, .serial = u"X", .stringsReadable = false});
  kq::usb::AddPrinter({.instanceId = kInstanceId, .portName = u"USB001", .hasParent = false});
  take();
  return seeds;
}

}  // namespace kq::fuzz
