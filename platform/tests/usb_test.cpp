// The USB area: device lists and properties, the hub I/O controls in their byte layouts,
// device files with overlapped reads (time-out and cancel), a usblp node's two directions;
// and the spooler's side of USB printers: job lists, job control, held jobs, the bidi device id.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <future>

#include "platform/bidispl.h"
#include "platform/host.h"
#include "platform/kernel.h"
#include "platform/spooler.h"
#include "platform/usb.h"
#include "testkit/hostroot.h"
#include "testkit/paced.h"

namespace {

using Bytes = std::vector<BYTE>;

constexpr char16_t kId[] = u"USB\\VID_1A2B&PID_0006\\KQ0001";
constexpr char16_t kHub[] = u"ROOT0";

// Fields lie at odd offsets such as 27, so they are put together byte by byte. The top byte is
// widened first, because shifting it by 24 as an int could reach the sign bit.
std::uint32_t Le32(const BYTE* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t{p[3]} << 24); }
std::uint32_t Le16(const BYTE* p) { return p[0] | (p[1] << 8); }

// The common scene is a controller whose root hub has three ports: port 1 is empty, port 2 holds
// the printer and port 3 another hub. The names tie the pieces together, so the root hub, the hub
// and the connections must agree on kHub.
class Usb : public ::testing::Test {
 protected:
  void SetUp() override {
    // Waits and held jobs run on the platform clock, so with a manual one their time passes only
    // when a test moves it.
    kq::clock::SetManual();
    kq::usb::AddController({.path = u"\\\\?\\pci#hc0", .rootHub = kHub});
    kq::usb::AddHub({.name = kHub, .ports = 3});
    kq::usb::AddConnection(
        {.hub = kHub,
         .port = 2,
         .vendorId = 0x1A2B,
         .productId = 0x0006,
         .serial = u"KQ0001",
         .language = 0x0407,
         .pipes = {{.endpointAddress = 0x02, .maxPacketSize = 512}, {.endpointAddress = 0x81, .maxPacketSize = 64}}});
    kq::usb::AddConnection({.hub = kHub, .port = 3, .childHub = u"HUB1", .vendorId = 0x05E3, .productId = 0x0610});
    // This printer is given no node. UsbNode adds the same instance again with one, so that it can
    // be opened.
    kq::usb::AddPrinter({.instanceId = kId, .portName = u"USB001", .deviceId = "MDL:KQV300;"});
  }
  void TearDown() override { kq::clock::SetReal(); }

  HANDLE OpenHub() {
    return CreateFileW(u"\\\\.\\ROOT0", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  }

  kq::testkit::TempHostRoot root_;
};

TEST_F(Usb, ConnectionInformationIn365BytesAtItsOffsets) {
  HANDLE hub = OpenHub();
  ASSERT_NE(hub, INVALID_HANDLE_VALUE);
  // Filled with 0xCC so that a field the call fails to write shows up. The first four bytes are
  // the port number, little-endian, and so must be set in full.
  Bytes info(365, 0xCC);
  info[0] = 2;
  info[1] = info[2] = info[3] = 0;
  DWORD returned = 0;
  ASSERT_TRUE(DeviceIoControl(hub, 0x220448, info.data(), 365, info.data(), 365, &returned, nullptr));
  EXPECT_EQ(returned, 365u);
  EXPECT_EQ(Le32(info.data()), 2u);               // connection index
  // The device descriptor starts at byte 4, and its own offsets are added to that.
  EXPECT_EQ(Le16(info.data() + 4 + 8), 0x1A2Bu);  // vendor id (descriptor bytes 8-9)
  EXPECT_EQ(Le16(info.data() + 4 + 10), 0x0006u);
  EXPECT_NE(info[4 + 16], 0);                   // a serial-number string index
  EXPECT_EQ(info[24], 0);                       // not a hub
  EXPECT_EQ(Le32(info.data() + 27), 2u);        // open pipes
  EXPECT_EQ(Le32(info.data() + 31), 1u);        // connected
  // Pipe records start at 35 and take 11 bytes each, so the second is at 46. In each, the address
  // is at 2 and the packet size at 4. The top bit of 0x81 marks the direction towards the host.
  EXPECT_EQ(info[35 + 2], 0x02);                // pipe 0: endpoint address
  EXPECT_EQ(Le16(info.data() + 35 + 4), 512u);  //         maximum packet size
  EXPECT_EQ(info[46 + 2], 0x81);                // pipe 1 (11 bytes on)
  EXPECT_EQ(Le16(info.data() + 46 + 4), 64u);

  // Port 3 holds a hub; port 1 nothing; port 4 does not exist.
  info.assign(365, 0);
  // The buffer was cleared first, so the answer for port 2 cannot pass for this one.
  info[0] = 3;
  ASSERT_TRUE(DeviceIoControl(hub, 0x220448, info.data(), 365, info.data(), 365, &returned, nullptr));
  EXPECT_EQ(info[24], 1);
  info.assign(365, 0);
  info[0] = 1;
  ASSERT_TRUE(DeviceIoControl(hub, 0x220448, info.data(), 365, info.data(), 365, &returned, nullptr));
  // An empty port is no error: the call succeeds and reports status 0.
  EXPECT_EQ(Le32(info.data() + 31), 0u);
  info.assign(365, 0);
  info[0] = 4;
  EXPECT_FALSE(DeviceIoControl(hub, 0x220448, info.data(), 365, info.data(), 365, &returned, nullptr));
  // Too small a buffer is refused.
  info.assign(364, 0);
  // One byte short of the 365 that worked above, for the same port.
  info[0] = 2;
  EXPECT_FALSE(DeviceIoControl(hub, 0x220448, info.data(), 364, info.data(), 364, &returned, nullptr));
  CloseHandle(hub);
}

TEST_F(Usb, NodeInformationNamesAndStringDescriptors) {
  HANDLE hub = OpenHub();
  ASSERT_NE(hub, INVALID_HANDLE_VALUE);
  Bytes node(76, 0);
  DWORD returned = 0;
  ASSERT_TRUE(DeviceIoControl(hub, 0x220408, node.data(), 76, node.data(), 76, &returned, nullptr));
  EXPECT_EQ(node[6], 3);  // downstream ports

  // The child hub's name: a 10-byte head tells the length, the name starts at byte 8.
  Bytes head(10, 0);
  head[0] = 3;
  ASSERT_TRUE(DeviceIoControl(hub, 0x220414, head.data(), 10, head.data(), 10, &returned, nullptr));
  const std::uint32_t actual = Le32(head.data() + 4);
  // The 8 bytes before the name and five characters of 2 bytes: 18 in all. The short first call
  // reports the full length even though the name does not fit.
  EXPECT_EQ(actual, 8u + 5 * 2);  // "HUB1" and its NUL
  Bytes full(actual, 0);
  // A new buffer, so the port number has to be set again.
  full[0] = 3;
  ASSERT_TRUE(DeviceIoControl(hub, 0x220414, full.data(), actual, full.data(), actual, &returned, nullptr));
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(full.data() + 8)), u"HUB1");

  // String descriptor 0 (languages), then the serial string in that language.
  auto descriptor = [&](BYTE index, WORD language, Bytes& out) {
    out.assign(267, 0);
    out[0] = 2;
    out[4] = 0x80;
    out[5] = 6;
    out[6] = index;
    out[7] = 3;
    out[8] = static_cast<BYTE>(language);
    out[9] = static_cast<BYTE>(language >> 8);
    out[10] = 255;
    return DeviceIoControl(hub, 0x220410, out.data(), 267, out.data(), 267, &returned, nullptr);
  };
  Bytes d;
  ASSERT_TRUE(descriptor(0, 0, d));
  EXPECT_EQ(d[12 + 1], 3);  // a string descriptor
  // For index 0 the bytes after length and type are language codes; this is the one given to the
  // connection in SetUp.
  EXPECT_EQ(Le16(d.data() + 12 + 2), 0x0407u);
  Bytes s;
  ASSERT_TRUE(descriptor(3, 0x0407, s));
  // The length counts its own two head bytes: 2 + 6 * 2 = 14.
  EXPECT_EQ(s[12], 2 + 6 * 2);
  // A string descriptor has no NUL at its end, so the length is passed explicitly.
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(s.data() + 14), 6), u"KQ0001");
  EXPECT_FALSE(descriptor(3, 0x0409, s));  // another language is not offered

  // The controller answers its root hub's name: 6 bytes first, then the whole of it.
  HANDLE hc = CreateFileW(u"\\\\?\\pci#hc0", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(hc, INVALID_HANDLE_VALUE);
  Bytes root(6, 0);
  ASSERT_TRUE(DeviceIoControl(hc, 0x220408, nullptr, 0, root.data(), 6, &returned, nullptr));
  // Four bytes of length, then ROOT0 and its NUL at 2 bytes each, make 16. As with the hub name,
  // the total is told although just 6 bytes were offered.
  EXPECT_EQ(Le32(root.data()), 4u + 6 * 2);
  CloseHandle(hc);
  CloseHandle(hub);
}

TEST_F(Usb, DeviceListsAndTheTwoCallPropertyProtocol) {
  HDEVINFO set = SetupDiGetClassDevsW(nullptr, nullptr, nullptr, DIGCF_ALLCLASSES);
  ASSERT_NE(set, INVALID_DEVINFO_HANDLE);
  bool found = false;
  // The list has no count; the enumeration's failure ends the loop, and the error shows that it
  // was the ordinary end.
  for (DWORD i = 0;; ++i) {
    SP_DEVINFO_DATA d{};
    // The caller states the structure's size before the call, which is how SetupAPI knows the
    // layout in use.
    d.cbSize = sizeof d;
    if (!SetupDiEnumDeviceInfo(set, i, &d)) {
      EXPECT_EQ(GetLastError(), ERROR_NO_MORE_ITEMS);
      break;
    }
    DWORD type = 0, required = 0;
    // The first call offers no buffer and so cannot succeed. Its error separates a device without
    // the property, which is skipped, from one whose value waits to be fetched.
    if (!SetupDiGetCustomDevicePropertyW(set, &d, u"PortName", 0, &type, nullptr, 0, &required)) {
      if (GetLastError() == ERROR_NOT_FOUND) continue;
      ASSERT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    }
    EXPECT_EQ(required, 7u * 2);  // "USB001" and its NUL
    // Six characters take 12 bytes while the call writes 14; the last two put a NUL over the
    // string's own terminator.
    std::u16string port(6, u'\0');
    ASSERT_TRUE(SetupDiGetCustomDevicePropertyW(set, &d, u"PortName", 0, &type, reinterpret_cast<BYTE*>(port.data()),
                                                required, &required));
    EXPECT_EQ(port, u"USB001");
    Bytes parent(256);
    DEVPROPTYPE ptype = 0;
    ASSERT_TRUE(SetupDiGetDevicePropertyW(set, &d, &DEVPKEY_Device_Parent, &ptype, parent.data(), 256, &required, 0));
    // The device that carries the port name is a child of the USB device, so the parent is the
    // instance given to AddPrinter.
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(parent.data())), kId);
    found = true;
  }
  EXPECT_TRUE(found);
  EXPECT_TRUE(SetupDiDestroyDeviceInfoList(set));
  // The first call ended the set, so its handle is no longer valid.
  EXPECT_FALSE(SetupDiDestroyDeviceInfoList(set));

  // The printing interface: its path through the detail record, its owner's presence.
  set = SetupDiGetClassDevsW(&GUID_DEVINTERFACE_USBPRINT, nullptr, nullptr, DIGCF_DEVICEINTERFACE);
  SP_DEVICE_INTERFACE_DATA iface{};
  iface.cbSize = sizeof iface;
  ASSERT_TRUE(SetupDiEnumDeviceInterfaces(set, nullptr, &GUID_DEVINTERFACE_USBPRINT, 0, &iface));
  DWORD required = 0;
  EXPECT_FALSE(SetupDiGetDeviceInterfaceDetailW(set, &iface, nullptr, 0, &required, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  Bytes detail(required, 0);
  // The structure states the size of its fixed part, not that of the buffer. The buffer is plain
  // bytes, so the value is copied in.
  const DWORD fixed = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
  std::memcpy(detail.data(), &fixed, 4);
  SP_DEVINFO_DATA owner{};
  owner.cbSize = sizeof owner;
  ASSERT_TRUE(SetupDiGetDeviceInterfaceDetailW(
      set, &iface, reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(detail.data()), required, &required, &owner));
  // The path follows directly after the 4-byte size.
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(detail.data() + 4)), kq::usb::InterfacePath(kId));
  BYTE present = 0;
  DEVPROPTYPE type = 0;
  ASSERT_TRUE(SetupDiGetDevicePropertyW(set, &owner, &DEVPKEY_Device_IsPresent, &type, &present, 1, &required, 0));
  EXPECT_EQ(type, 17u);
  EXPECT_NE(present, 0);
  SetupDiDestroyDeviceInfoList(set);

  // Only present interfaces with DIGCF_PRESENT.
  kq::usb::SetPresent(kId, false);
  set = SetupDiGetClassDevsW(&GUID_DEVINTERFACE_USBPRINT, nullptr, nullptr, DIGCF_DEVICEINTERFACE | DIGCF_PRESENT);
  // The interface is still registered but its device is absent, so under DIGCF_PRESENT not even
  // index 0 exists.
  EXPECT_FALSE(SetupDiEnumDeviceInterfaces(set, nullptr, &GUID_DEVINTERFACE_USBPRINT, 0, &iface));
  SetupDiDestroyDeviceInfoList(set);
}

// A usblp node played by a FIFO: replies arrive on it, jobs are written to it.
class UsbNode : public Usb {
 protected:
  void SetUp() override {
    Usb::SetUp();
    fifo_ = (root_.path() / "lp0").string();
    ASSERT_EQ(::mkfifo(fifo_.c_str(), 0600), 0);
    // Opening a FIFO for reading alone waits for a writer, and reads see its end once the last
    // writer closes. Holding it for both directions avoids the two, and gives the tests the far
    // side of the device.
    peer_ = ::open(fifo_.c_str(), O_RDWR | O_CLOEXEC);  // keeps both ends open
    ASSERT_GE(peer_, 0);
    // Registers the same instance again, now with the FIFO as its node; the FIFO must exist before
    // the device is opened below.
    kq::usb::AddPrinter({.instanceId = kId, .portName = u"USB001", .node = fifo_});
    const std::u16string path = kq::usb::InterfacePath(kId);
    device_ = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    ASSERT_NE(device_, INVALID_HANDLE_VALUE);
    // Auto-reset and unsignalled: a wait that succeeds also resets the event for the next read.
    event_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  }
  void TearDown() override {
    CloseHandle(event_);
    CloseHandle(device_);
    ::close(peer_);
    Usb::TearDown();
  }
  std::string fifo_;
  int peer_ = -1;
  HANDLE device_ = nullptr;
  HANDLE event_ = nullptr;
};

TEST_F(UsbNode, OverlappedReadCompletesWithTheData) {
  char buffer[16] = {};
  // The buffer and this structure belong to the pending read and must stay alive until it
  // completes or is cancelled.
  OVERLAPPED ov{};
  ov.hEvent = event_;
  DWORD read = 0;
  EXPECT_FALSE(ReadFile(device_, buffer, sizeof buffer, &read, &ov));
  EXPECT_EQ(GetLastError(), ERROR_IO_PENDING);
  DWORD n = 0;
  // FALSE means do not wait: nothing has been written yet, so the read is reported as incomplete.
  EXPECT_FALSE(GetOverlappedResult(device_, &ov, &n, FALSE));
  EXPECT_EQ(GetLastError(), ERROR_IO_INCOMPLETE);
  ASSERT_EQ(::write(peer_, "reply", 5), 5);
  EXPECT_EQ(WaitForSingleObject(event_, INFINITE), WAIT_OBJECT_0);
  ASSERT_TRUE(GetOverlappedResult(device_, &ov, &n, FALSE));
  // Five bytes complete the read although sixteen were asked for.
  EXPECT_EQ(n, 5u);
  EXPECT_EQ(std::string(buffer, 5), "reply");
}

TEST_F(UsbNode, ReadTimesOutOnThePlatformClockAndIsCancelled) {
  char buffer[16];
  OVERLAPPED ov{};
  ov.hEvent = event_;
  EXPECT_FALSE(ReadFile(device_, buffer, sizeof buffer, nullptr, &ov));
  // On the manual clock 5000 ms would not pass by themselves, so the clock has to be moved while
  // the wait is under way.
  EXPECT_EQ(kq::testkit::RunWhileClockMoves([&] { return WaitForSingleObject(event_, 5000); }, 100), WAIT_TIMEOUT);
  // The time-out ends the wait and not the read, which would otherwise go on holding the buffer
  // and take the bytes written later.
  EXPECT_TRUE(CancelIo(device_));
  // Starts at 7 so that the 0 below is known to come from the call.
  DWORD n = 7;
  EXPECT_FALSE(GetOverlappedResult(device_, &ov, &n, FALSE));
  EXPECT_EQ(GetLastError(), ERROR_OPERATION_ABORTED);
  EXPECT_EQ(n, 0u);
  // The cancelled read took nothing: the next read gets the bytes.
  ASSERT_EQ(::write(peer_, "late", 4), 4);
  // The same structure is used again, which is allowed because the cancelled read has finished
  // with it.
  EXPECT_FALSE(ReadFile(device_, buffer, sizeof buffer, nullptr, &ov));
  EXPECT_EQ(WaitForSingleObject(event_, INFINITE), WAIT_OBJECT_0);
  ASSERT_TRUE(GetOverlappedResult(device_, &ov, &n, FALSE));
  EXPECT_EQ(n, 4u);
}

TEST_F(UsbNode, JobsOfThePortAreWrittenToTheNode) {
  kq::usb::Acceptance a = kq::usb::DeliverToPort(u"USB001", "job bytes");
  EXPECT_EQ(a.error, 0u);
  EXPECT_EQ(a.holdStatus, 0u);
  char got[16] = {};
  // Device and peer share one FIFO. The bytes reach this read because no read is pending on
  // device_, which would compete for them.
  ASSERT_EQ(::read(peer_, got, sizeof got), 9);
  EXPECT_EQ(std::string(got, 9), "job bytes");
  EXPECT_EQ(kq::usb::DeliverToPort(u"USB002", "x").error, 1167u);  // nothing plugged into that port
}

TEST_F(UsbNode, ARawJobOnTheUsbPortReachesTheDevice) {
  kq::spooler::SetCurrentUser(u"user");
  ASSERT_TRUE(kq::spooler::AddPort({.name = u"USB001", .kind = kq::spooler::PortKind::Usb}));
  // The port name is the link: the queue names USB001, and the printer plugged into USB001 names
  // the node.
  ASSERT_TRUE(kq::spooler::AddQueue({.name = u"Usb Printer", .driver = u"Veltrin KQV300", .port = u"USB001"}));
  HANDLE q = nullptr;
  ASSERT_TRUE(OpenPrinterW(u"Usb Printer", &q, nullptr));
  // The structure wants writable strings, hence the casts. The null member is the output file, so
  // the job goes to the queue's port.
  DOC_INFO_1W doc{const_cast<WCHAR*>(u"request"), nullptr, const_cast<WCHAR*>(u"RAW")};
  const DWORD id = StartDocPrinterW(q, 1, reinterpret_cast<const BYTE*>(&doc));
  ASSERT_NE(id, 0u);
  DWORD written = 0;
  ASSERT_TRUE(StartPagePrinter(q));
  ASSERT_TRUE(WritePrinter(q, "to the device", 13, &written));
  ASSERT_TRUE(EndPagePrinter(q));
  ASSERT_TRUE(EndDocPrinter(q));
  char got[32] = {};
  // This read blocks on an empty FIFO, so the job must have been delivered by the time
  // EndDocPrinter returns, or soon after.
  ASSERT_EQ(::read(peer_, got, sizeof got), 13);
  EXPECT_EQ(std::string(got, 13), "to the device");
  DWORD needed = 0;
  // A job still listed would fail here with ERROR_INSUFFICIENT_BUFFER, as a size query does; the
  // different error shows that it is gone.
  EXPECT_FALSE(GetJobW(q, id, 2, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);  // it has left the queue
  auto jobs = kq::spooler::Jobs(u"Usb Printer");
  // The record stays after the job has left the queue, and it tells how the job was delivered.
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].delivery, "usb");
  EXPECT_EQ(jobs[0].deliveryError, 0u);
  ClosePrinter(q);
}

TEST_F(Usb, UnknownAndLockedDevicePaths) {
  EXPECT_EQ(CreateFileW(u"\\\\?\\usb#nothing", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  kq::usb::AddHub({.name = u"SHUT", .ports = 1, .openable = false});
  EXPECT_EQ(CreateFileW(u"\\\\.\\SHUT", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
  // A hub that exists but may not be opened answers differently from a path nobody registered.
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  // An emulated printer whose emulator is not running cannot be opened.
  const std::u16string path = kq::usb::InterfacePath(kId);
  EXPECT_EQ(CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr),
            INVALID_HANDLE_VALUE);
}

// ---- The spooler's side ----

class UsbSpooler : public Usb {
 protected:
  void SetUp() override {
    Usb::SetUp();
    kq::spooler::SetCurrentUser(u"user");
    ASSERT_TRUE(kq::spooler::AddPort({.name = u"USB001", .kind = kq::spooler::PortKind::Usb}));
    ASSERT_TRUE(kq::spooler::AddQueue({.name = u"Usb Printer", .driver = u"Veltrin KQV300", .port = u"USB001"}));
    ASSERT_TRUE(kq::spooler::AddPort({.name = u"LPT1:", .kind = kq::spooler::PortKind::Local}));
    ASSERT_TRUE(kq::spooler::AddQueue({.name = u"Local Printer", .driver = u"Veltrin KQV300", .port = u"LPT1:"}));
    ASSERT_TRUE(OpenPrinterW(u"Usb Printer", &queue_, nullptr));
  }
  void TearDown() override {
    ClosePrinter(queue_);
    Usb::TearDown();
  }
  // Asks for the size first, then fetches. A failed fetch and an empty queue both give an empty
  // list.
  std::vector<JOB_INFO_2W> Enum(DWORD first = 0, DWORD count = 100) {
    DWORD needed = 0, returned = 0;
    EnumJobsW(queue_, first, count, 2, nullptr, 0, &needed, &returned);
    // The extra byte keeps the buffer from being empty when no bytes are needed.
    std::vector<BYTE> buffer(needed + 1);
    if (!EnumJobsW(queue_, first, count, 2, buffer.data(), needed, &needed, &returned)) return {};
    std::vector<JOB_INFO_2W> out(returned);
    if (returned > 0) std::memcpy(out.data(), buffer.data(), returned * sizeof(JOB_INFO_2W));
    // The text pointers in the returned records point into this buffer. Moving the vector keeps
    // its storage in place, so they stay valid until the next Enum replaces it.
    jobs_buffer_ = std::move(buffer);
    return out;
  }
  HANDLE queue_ = nullptr;
  std::vector<BYTE> jobs_buffer_;
};

TEST_F(UsbSpooler, JobListsWithStatusBitsPollingAndDeletion) {
  const DWORD a = kq::spooler::AddHeldJob(u"Usb Printer", u"first", JOB_STATUS_PRINTING);
  // This job leaves by itself after 2000 ms; the first has no such time and stays until it is
  // deleted.
  const DWORD b = kq::spooler::AddHeldJob(u"Usb Printer", u"second", JOB_STATUS_PAUSED, 2000);
  EXPECT_EQ(kq::spooler::AddHeldJob(u"No Queue", u"x", 0), 0u);
  auto jobs = Enum();
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(jobs[0].JobId, a);
  EXPECT_EQ(jobs[0].Status, JOB_STATUS_PRINTING);
  EXPECT_EQ(std::u16string(jobs[0].pDocument), u"first");
  EXPECT_EQ(jobs[1].Status, JOB_STATUS_PAUSED);
  // The first argument skips jobs from the front, the second limits how many are returned.
  EXPECT_EQ(Enum(1).size(), 1u);
  EXPECT_EQ(Enum(0, 1).size(), 1u);

  // GetJobW: buffer-too-small, then the record; a job that is not listed is an invalid parameter.
  DWORD needed = 0;
  EXPECT_FALSE(GetJobW(queue_, a, 2, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  // The size covers the record and the texts it points to.
  EXPECT_GT(needed, sizeof(JOB_INFO_2W));
  EXPECT_FALSE(GetJobW(queue_, 999, 2, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

  // The held job leaves once its time has passed on the platform clock.
  kq::clock::Advance(1999);
  EXPECT_EQ(Enum().size(), 2u);
  kq::clock::Advance(1);
  // 1999 + 1 = 2000: the job is there until its full time has passed, and then it is gone.
  EXPECT_EQ(Enum().size(), 1u);
  EXPECT_FALSE(GetJobW(queue_, b, 2, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

  // Deleting removes the job from the list; deleting it again fails.
  EXPECT_TRUE(SetJobW(queue_, a, 0, nullptr, JOB_CONTROL_DELETE));
  EXPECT_TRUE(Enum().empty());
  EXPECT_FALSE(SetJobW(queue_, a, 0, nullptr, JOB_CONTROL_DELETE));
  auto records = kq::spooler::Jobs(u"Usb Printer");
  // Both jobs keep a record, the one that ran out and the deleted one, though the queue's list is
  // empty.
  ASSERT_EQ(records.size(), 2u);
  EXPECT_TRUE(records[0].status & JOB_STATUS_DELETED);

  // Another queue's handle does not see or delete this queue's jobs.
  const DWORD c = kq::spooler::AddHeldJob(u"Usb Printer", u"third", JOB_STATUS_SPOOLING);
  HANDLE other = nullptr;
  ASSERT_TRUE(OpenPrinterW(u"Local Printer", &other, nullptr));
  EXPECT_FALSE(SetJobW(other, c, 0, nullptr, JOB_CONTROL_DELETE));
  // Starts at 9 so that the 0 below is known to be written by the call.
  DWORD returned = 9;
  // With no jobs there is nothing to copy, so even a null buffer succeeds, unlike the size query
  // on a queue that has jobs.
  EXPECT_TRUE(EnumJobsW(other, 0, 10, 2, nullptr, 0, &needed, &returned));
  EXPECT_EQ(returned, 0u);
  ClosePrinter(other);
}

TEST_F(UsbSpooler, BidiDeviceIdOfTheQueuesPrinter) {
  // Binds to the queue's printer, sends one Get and copies the answer out. If binding fails,
  // result and text stay as the caller set them and the bind's error is returned.
  auto query = [](const char16_t* queue, HRESULT& result, std::u16string& text) {
    IBidiSpl* spl = nullptr;
    IBidiRequest* req = nullptr;
    EXPECT_EQ(CreateBidiSpl(&spl), S_OK);
    EXPECT_EQ(CreateBidiRequest(&req), S_OK);
    HRESULT hr = spl->BindDevice(queue, BIDI_ACCESS_USER);
    DWORD count = 0;
    if (hr == S_OK) {
      EXPECT_EQ(req->SetSchema(u"\\Printer.DeviceInfo:IEEE1284DeviceID"), S_OK);
      EXPECT_EQ(spl->SendRecv(u"Get", req), S_OK);
      EXPECT_EQ(req->GetResult(&result), S_OK);
      EXPECT_EQ(req->GetEnumCount(&count), S_OK);
      if (count > 0) {
        LPWSTR schema = nullptr;
        DWORD type = 0;
        BYTE* data = nullptr;
        ULONG size = 0;
        EXPECT_EQ(req->GetOutputData(0, &schema, &type, &data, &size), S_OK);
        text.assign(reinterpret_cast<const char16_t*>(data));
        // The size is in bytes and includes the NUL: eleven characters give 12 * 2 = 24.
        EXPECT_EQ(size, (text.size() + 1) * 2);
        // The caller owns both buffers, so they are freed here, after the text has been copied.
        BidiMemFree(schema);
        BidiMemFree(data);
      }
      spl->UnbindDevice();
    }
    // Both objects exist whether or not the bind worked, so they are released on either path.
    req->Release();
    spl->Release();
    return hr;
  };
  // Starts at -1 so that the 0 expected below must come from the request.
  HRESULT result = -1;
  std::u16string text;
  EXPECT_EQ(query(u"Usb Printer", result, text), S_OK);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(text, u"MDL:KQV300;");

  // A query without data does not touch the text, so the previous answer has to be cleared.
  text.clear();
  EXPECT_EQ(query(u"Local Printer", result, text), S_OK);
  // Binding and sending both succeed here; the lack of a printer shows up only in the request's
  // own result.
  EXPECT_EQ(result, 50);  // no USB printer on that port
  EXPECT_TRUE(text.empty());

  EXPECT_EQ(query(u"No Such Queue", result, text), HRESULT_FROM_WIN32(ERROR_INVALID_PRINTER_NAME));
}

}  // namespace
