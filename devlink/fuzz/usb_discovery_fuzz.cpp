// Fuzz target of USB discovery: each input is the machine's USB state (usb/usb.json below a
// private host root and, after the first NUL byte, the journal of changes beside it), from which the platform answers
// the device lists and the host controllers' and hubs' queries: root hub names, node and connection information,
// connection names, and the language and serial string descriptors. Discovery finds the device behind the spooler port,
// its printing interface and whether it is present, and walks every controller's hubs for its packet size. The only
// failure allowed is discovery's own (std::runtime_error); any other exception, a crash or a walk that does not end is
// a finding.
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

// Puts bytes in place as a new file, as the store's writers do (a new file renamed over the old).
void Place(const std::filesystem::path& file, const std::string& bytes) {
  const std::filesystem::path temporary = file.string() + ".fuzz";
  if (std::FILE* f = std::fopen(temporary.c_str(), "wb")) {
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  std::error_code ec;
  std::filesystem::rename(temporary, file, ec);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::filesystem::path file = [] {
    std::filesystem::create_directories(StateFile().parent_path());
    return StateFile();
  }();
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::size_t nul = input.find('\0');
  Place(file, input.substr(0, nul));
  std::error_code ec;
  if (nul == std::string::npos)
    std::filesystem::remove(file.string() + ".journal", ec);
  else
    Place(file.string() + ".journal", input.substr(nul + 1));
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
  (void)StateFile();  // the private root first: the set-up calls below write into it
  std::vector<std::string> seeds;
  auto read = [](const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  // The document and its journal as the set-up calls left them; then an empty machine again.
  auto take = [&] {
    const std::filesystem::path journal = StateFile().string() + ".journal";
    std::error_code ec;
    seeds.push_back(read(StateFile()));
    if (std::filesystem::exists(journal, ec)) seeds.back() += std::string(1, '\0') + read(journal);
    std::filesystem::remove(StateFile(), ec);
    std::filesystem::remove(journal, ec);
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
  // A hub that names itself below one port and the root hub below another (a walk must end).
  kq::usb::AddController({.path = controller, .rootHub = kRoot});
  kq::usb::AddHub({.name = kRoot, .ports = 2});
  kq::usb::AddHub({.name = kHub, .ports = 4});
  kq::usb::AddConnection({.hub = kRoot, .port = 1, .childHub = kHub});
  kq::usb::AddConnection({.hub = kHub, .port = 1, .childHub = kHub});
  kq::usb::AddConnection({.hub = kHub, .port = 2, .childHub = kRoot});
  kq::usb::AddPrinter({.instanceId = kInstanceId, .portName = u"USB001"});
  take();
  return seeds;
}

}  // namespace kq::fuzz
