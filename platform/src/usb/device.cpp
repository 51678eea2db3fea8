// Device files of the USB side: host controllers and hubs (opened for their I/O controls) and
// printing interfaces (opened for reading the printer's replies), plus the hand-over of a
// spooled job to the printer on a port.
//
// An emulated printer is a Unix socket below usb/ in the host root. Its emulator tells the two
// kinds of connection apart by their first byte: 'R' opens the device's read side (the
// printer's output arrives on it), 'W' hands over one job ({uint64 LE length; bytes}) and is
// answered with {uint32 LE hold status; uint32 LE hold time in ms}: what the spooler makes of
// the job (0: it has left the queue). A Linux usblp node is read and written directly; the
// driver lets a node be open only once, so this process opens it once for reading and writing
// and the port monitor writes a job through the open file while a reader has it.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/host.h"
#include "platform/kernel.h"
#include "store.h"

namespace {

using kq::usb::detail::json;
using kq::usb::detail::U16;
using kq::usb::detail::U8;

constexpr DWORD ERROR_GEN_FAILURE = 31;
constexpr DWORD ERROR_DEVICE_NOT_CONNECTED = 1167;

// Bytes in little-endian order into a caller's buffer.
void Put16(BYTE* p, std::uint32_t v) {
  p[0] = static_cast<BYTE>(v);
  p[1] = static_cast<BYTE>(v >> 8);
}
void Put32(BYTE* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<BYTE>(v >> (8 * i));
}
std::uint32_t Get32(const BYTE* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint32_t Get16(const BYTE* p) { return p[0] | (p[1] << 8); }

int ConnectSocket(const std::string& path) {
  sockaddr_un a{};
  if (path.size() >= sizeof a.sun_path) return -1;
  a.sun_family = AF_UNIX;
  std::memcpy(a.sun_path, path.c_str(), path.size() + 1);
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// How long the port waits for a printer that takes no more of a job (the system's standard
// port's transmission retry time), on the platform clock.
constexpr std::uint64_t kTransmissionMs = 90000;

enum class Written { kAll, kFailed, kTimedOut };

// Writes all bytes; a printer that takes none of them for kTransmissionMs ends the write.
Written WriteWithin(int fd, const void* data, std::size_t n) {
  const auto* p = static_cast<const char*>(data);
  std::uint64_t deadline = kq::clock::NowMs() + kTransmissionMs;
  while (n > 0) {
    pollfd w{fd, POLLOUT, 0};
    const int ready = kq::kernel::PollParked(&w, 1, 10, true);
    if (ready < 0 && errno != EINTR) return Written::kFailed;
    if (ready <= 0) {
      if (kq::clock::NowMs() >= deadline) return Written::kTimedOut;
      continue;
    }
    ssize_t k = ::send(fd, p, n, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (k < 0 && errno == ENOTSOCK) k = ::write(fd, p, std::min<std::size_t>(n, 4096));
    if (k < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (k <= 0) return Written::kFailed;
    p += k;
    n -= static_cast<std::size_t>(k);
    deadline = kq::clock::NowMs() + kTransmissionMs;
  }
  return Written::kAll;
}

bool WriteAll(int fd, const void* data, std::size_t n) { return WriteWithin(fd, data, n) == Written::kAll; }

DWORD WriteError(Written w) { return w == Written::kTimedOut ? ERROR_TIMEOUT : ERROR_WRITE_FAULT; }

// A usblp node open in this process, shared by its readers and the port monitor.
struct NodeFile {
  int fd = -1;
  ~NodeFile() {
    if (fd >= 0) ::close(fd);
  }
};

std::mutex g_nodes_mutex;
std::map<std::string, std::weak_ptr<NodeFile>> g_nodes;

std::shared_ptr<NodeFile> OpenNode(const std::string& path, int flags) {
  std::lock_guard lock(g_nodes_mutex);
  auto it = g_nodes.find(path);
  if (it != g_nodes.end())
    if (auto open = it->second.lock()) return open;
  auto node = std::make_shared<NodeFile>();
  // Never blocking: a printer that takes no more bytes, or has none to give, leaves the waits
  // to the time limits of the port and the reader. Never this process's terminal either (a
  // test's printer may be a pseudo-terminal).
  constexpr int kOpen = O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  node->fd = ::open(path.c_str(), O_RDWR | kOpen);
  if (node->fd < 0 && (errno == EACCES || errno == EROFS)) node->fd = ::open(path.c_str(), flags | kOpen);
  if (node->fd < 0) return nullptr;
  g_nodes[path] = node;
  return node;
}

// Why a device file did not open: the user may not (a usblp node belongs to the group lp), another
// process has it (usblp lets one open it at a time), or the printer is not there.
DWORD OpenError(int error) {
  if (error == EACCES || error == EPERM) return ERROR_ACCESS_DENIED;
  if (error == EBUSY) return ERROR_SHARING_VIOLATION;
  return ERROR_DEVICE_NOT_CONNECTED;
}

class DeviceObject final : public kq::kernel::Stream {
 public:
  enum class Kind { Controller, Hub, Printer };
  DeviceObject(Kind kind, json record, int fd, bool overlapped, std::shared_ptr<NodeFile> node = nullptr)
      : kind_(kind), record_(std::move(record)), fd_(fd), overlapped_(overlapped), node_(std::move(node)) {}
  ~DeviceObject() override {
    StopReader();
    if (fd_ >= 0 && !node_) ::close(fd_);
  }

  Kind kind() const { return kind_; }
  const json& record() const { return record_; }

  BOOL Read(void* buffer, DWORD toRead, DWORD* read) override {
    if (read) *read = 0;
    if (kind_ != Kind::Printer || overlapped_) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    ssize_t k;
    for (;;) {
      k = ::read(fd_, buffer, toRead);
      if (k >= 0 || (errno != EINTR && errno != EAGAIN)) break;
      pollfd p{fd_, POLLIN, 0};
      kq::kernel::PollParked(&p, 1, -1, false);
    }
    if (k < 0) {
      SetLastError(ERROR_GEN_FAILURE);
      return FALSE;
    }
    if (read) *read = static_cast<DWORD>(k);
    return TRUE;
  }
  BOOL Write(const void*, DWORD, DWORD* written) override {
    if (written) *written = 0;
    SetLastError(ERROR_ACCESS_DENIED);  // opened for reading only
    return FALSE;
  }

  BOOL StartRead(void* buffer, DWORD toRead, OVERLAPPED* ov) {
    if (kind_ != Kind::Printer || !overlapped_ || !ov) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    std::lock_guard lock(mutex_);
    if (pending_) {
      SetLastError(ERROR_INVALID_PARAMETER);  // one read at a time
      return FALSE;
    }
    if (reader_.joinable()) reader_.join();
    cancel_ = false;
    pending_ = ov;
    ov->Internal = ERROR_IO_PENDING;
    ov->InternalHigh = 0;
    HANDLE event = ov->hEvent;
    if (event) ResetEvent(event);
    // Registered, and parked while the device has nothing to read, so that a test moves the
    // manual clock only once what the device sent has been taken.
    reader_ = kq::kernel::StartThread([this, buffer, toRead, ov, event] {
      DWORD status = 0;
      DWORD count = 0;
      for (;;) {
        if (cancel_.load()) {
          status = ERROR_OPERATION_ABORTED;
          break;
        }
        pollfd p{fd_, POLLIN, 0};
        int r = kq::kernel::PollParked(&p, 1, 5, false);
        if (r < 0 && errno != EINTR) {
          status = ERROR_GEN_FAILURE;
          break;
        }
        if (r <= 0) continue;
        ssize_t k = ::read(fd_, buffer, toRead);
        if (k < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (k < 0)
          status = ERROR_GEN_FAILURE;
        else
          count = static_cast<DWORD>(k);
        break;
      }
      {
        std::lock_guard inner(mutex_);
        ov->Internal = status;
        ov->InternalHigh = count;
        pending_ = nullptr;
      }
      if (event) SetEvent(event);
    });
    SetLastError(ERROR_IO_PENDING);
    return FALSE;
  }

  BOOL Result(OVERLAPPED* ov, DWORD* transferred, BOOL wait) {
    if (!ov) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    std::unique_lock lock(mutex_);
    if (pending_ == ov) {
      if (!wait || !ov->hEvent) {
        SetLastError(ERROR_IO_INCOMPLETE);
        return FALSE;
      }
      HANDLE event = ov->hEvent;
      lock.unlock();
      WaitForSingleObject(event, INFINITE);
      lock.lock();
    }
    if (transferred) *transferred = static_cast<DWORD>(ov->InternalHigh);
    if (ov->Internal != 0) {
      SetLastError(static_cast<DWORD>(ov->Internal));
      return FALSE;
    }
    return TRUE;
  }

  void StopReader() {
    cancel_ = true;
    if (reader_.joinable()) reader_.join();
  }

 private:
  Kind kind_;
  json record_;
  int fd_;
  bool overlapped_;
  std::mutex mutex_;
  OVERLAPPED* pending_ = nullptr;  // guarded by mutex_
  std::atomic<bool> cancel_{false};
  std::thread reader_;
  std::shared_ptr<NodeFile> node_;  // set for a usblp node: the shared open file
};

std::shared_ptr<DeviceObject> DeviceOf(HANDLE h) {
  auto d = std::dynamic_pointer_cast<DeviceObject>(kq::kernel::FindHandle(h));
  if (!d) SetLastError(ERROR_INVALID_HANDLE);
  return d;
}

// ---- Hub I/O controls, in the hub driver's byte layouts ----

// {uint32 actual length; name}: as much of the name as fits, always successful once the head fits.
BOOL NameAnswer(std::size_t head, const std::u16string& name, BYTE* out, DWORD outSize, DWORD* returned) {
  const auto actual = static_cast<DWORD>(head + (name.size() + 1) * sizeof(char16_t));
  if (outSize < head + 2) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  Put32(out + head - 4, actual);
  std::size_t room = (outSize - head) / sizeof(char16_t);
  std::u16string text = name + u'\0';
  std::size_t n = std::min(room, text.size());
  std::memcpy(out + head, text.data(), n * sizeof(char16_t));
  if (returned) *returned = static_cast<DWORD>(head + n * sizeof(char16_t));
  return TRUE;
}

json HubRecord(const json& doc, const std::string& name) {
  for (const auto& h : kq::usb::detail::List(doc, "hubs"))
    if (h.value("name", std::string()) == name) return h;
  return nullptr;
}

json ConnectionRecord(const json& doc, const std::string& hub, DWORD port) {
  for (const auto& c : kq::usb::detail::List(doc, "connections"))
    if (c.value("hub", std::string()) == hub && c.value("port", 0u) == port) return c;
  return nullptr;
}

constexpr DWORD kConnectionInfoSize = 365;
constexpr DWORD kNodeInfoSize = 76;
constexpr DWORD kDescriptorHead = 12;

BOOL HubControl(const DeviceObject& hub, DWORD code, const BYTE* in, DWORD inSize, BYTE* out, DWORD outSize,
                DWORD* returned) {
  const auto state = kq::usb::detail::Machine();
  const json& doc = *state;
  const std::string name = hub.record().value("name", std::string());
  const json record = HubRecord(doc, name);
  const DWORD ports = record.is_null() ? 0 : record.value("ports", 0u);
  auto port_of = [&](DWORD& port) {
    if (!in || inSize < 4) return false;
    port = Get32(in);
    return port >= 1 && port <= ports;
  };
  switch (code) {
    case IOCTL_USB_GET_NODE_INFORMATION: {
      if (!out || outSize < kNodeInfoSize) break;
      std::memset(out, 0, kNodeInfoSize);
      Put32(out, 0);  // UsbHub
      out[4] = 9;     // hub descriptor length
      out[5] = 0x29;  // hub descriptor type
      out[6] = static_cast<BYTE>(ports);
      if (returned) *returned = kNodeInfoSize;
      return TRUE;
    }
    case IOCTL_USB_GET_NODE_CONNECTION_INFORMATION: {
      DWORD port = 0;
      if (!out || outSize < kConnectionInfoSize || !port_of(port)) break;
      json c = ConnectionRecord(doc, name, port);
      std::memset(out + 4, 0, kConnectionInfoSize - 4);
      Put32(out, port);
      if (!c.is_null()) {
        BYTE* d = out + 4;  // the device descriptor
        d[0] = 18;
        d[1] = 1;
        Put16(d + 2, 0x0200);
        Put16(d + 8, c.value("vid", 0u));
        Put16(d + 10, c.value("pid", 0u));
        d[14] = 1;
        d[15] = 2;
        d[16] = c.contains("serial") && c["serial"].is_string() ? 3 : 0;
        d[17] = 1;
        out[22] = 1;  // configuration
        out[23] = 2;  // high speed
        out[24] = c.value("child_hub", std::string()).empty() ? 0 : 1;
        Put16(out + 25, port + 1);
        std::uint32_t pipes = 0;
        if (c.contains("pipes") && c["pipes"].is_array()) {
          for (const auto& p : c["pipes"]) {
            if (pipes == 30 || !p.is_array() || p.size() != 2) continue;
            BYTE* e = out + 35 + std::size_t{11} * pipes;
            e[0] = 7;
            e[1] = 5;
            e[2] = p[0].get<BYTE>();
            e[3] = 2;  // bulk
            Put16(e + 4, p[1].get<std::uint32_t>());
            ++pipes;
          }
        }
        Put32(out + 27, pipes);
        Put32(out + 31, c.value("status", 1u));
      }
      if (returned) *returned = kConnectionInfoSize;
      return TRUE;
    }
    case IOCTL_USB_GET_NODE_CONNECTION_NAME: {
      DWORD port = 0;
      if (!out || outSize < 10 || !port_of(port)) break;
      json c = ConnectionRecord(doc, name, port);
      std::string child = c.is_null() ? std::string() : c.value("child_hub", std::string());
      Put32(out, port);
      return NameAnswer(8, U16(child), out, outSize, returned);
    }
    case IOCTL_USB_GET_DESCRIPTOR_FROM_NODE_CONNECTION: {
      DWORD port = 0;
      if (!out || outSize < kDescriptorHead + 2 || !port_of(port) || inSize < kDescriptorHead) break;
      json c = ConnectionRecord(doc, name, port);
      if (c.is_null() || !c.value("strings_readable", true)) {
        SetLastError(ERROR_GEN_FAILURE);
        return FALSE;
      }
      const std::uint32_t value = Get16(in + 6);
      const std::uint32_t language = Get16(in + 8);
      if ((value >> 8) != 3) break;  // string descriptors only
      std::vector<BYTE> descriptor;
      if ((value & 0xFF) == 0) {
        descriptor = {4, 3, 0, 0};
        Put16(descriptor.data() + 2, c.value("language", 0x0409u));
      } else if ((value & 0xFF) == 3 && c.contains("serial") && c["serial"].is_string() &&
                 language == c.value("language", 0x0409u)) {
        std::u16string s = U16(c["serial"].get<std::string>());
        if (s.size() > 126) s.resize(126);
        descriptor.resize(2 + s.size() * 2);
        descriptor[0] = static_cast<BYTE>(descriptor.size());
        descriptor[1] = 3;
        std::memcpy(descriptor.data() + 2, s.data(), s.size() * 2);
      } else {
        SetLastError(ERROR_GEN_FAILURE);  // the device stalls the request
        return FALSE;
      }
      std::memmove(out, in, kDescriptorHead);
      const std::size_t n = std::min<std::size_t>(descriptor.size(), outSize - kDescriptorHead);
      std::memcpy(out + kDescriptorHead, descriptor.data(), n);
      if (returned) *returned = static_cast<DWORD>(kDescriptorHead + n);
      return TRUE;
    }
    default: SetLastError(ERROR_INVALID_FUNCTION); return FALSE;
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

}  // namespace

HANDLE OpenUsbDevice(LPCWSTR path, DWORD, DWORD, DWORD flags) {
  try {
    if (!path) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return INVALID_HANDLE_VALUE;
    }
    const std::string name = U8(path);
    const auto state = kq::usb::detail::Machine();
    const json& doc = *state;
    for (const auto& c : kq::usb::detail::List(doc, "controllers")) {
      if (c.value("path", std::string()) != name) continue;
      if (!c.value("openable", true)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
      }
      return kq::kernel::AddHandle(std::make_shared<DeviceObject>(DeviceObject::Kind::Controller, c, -1, false));
    }
    if (name.rfind("\\\\.\\", 0) == 0) {
      json hub = HubRecord(doc, name.substr(4));
      if (!hub.is_null()) {
        if (!hub.value("openable", true)) {
          SetLastError(ERROR_ACCESS_DENIED);
          return INVALID_HANDLE_VALUE;
        }
        return kq::kernel::AddHandle(std::make_shared<DeviceObject>(DeviceObject::Kind::Hub, hub, -1, false));
      }
    }
    json printer = kq::usb::detail::FindPrinter(doc, "interface_path", name);
    if (printer.is_null() || !printer.value("present", true)) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return INVALID_HANDLE_VALUE;
    }
    int fd;
    std::shared_ptr<NodeFile> shared;
    const std::string node = printer.value("node", std::string());
    if (!node.empty()) {
      shared = OpenNode(node, O_RDONLY);
      fd = shared ? shared->fd : -1;
    } else {
      fd = ConnectSocket(kq::usb::EmulatedSocket(U16(printer.value("instance_id", std::string()))));
      if (fd >= 0 && !WriteAll(fd, "R", 1)) {
        ::close(fd);
        fd = -1;
      }
    }
    if (fd < 0) {
      SetLastError(OpenError(errno));
      return INVALID_HANDLE_VALUE;
    }
    return kq::kernel::AddHandle(std::make_shared<DeviceObject>(DeviceObject::Kind::Printer, printer, fd,
                                                                (flags & FILE_FLAG_OVERLAPPED) != 0, shared));
  } catch (const std::exception&) {
    SetLastError(ERROR_INVALID_DATA);
    return INVALID_HANDLE_VALUE;
  }
}

BOOL DeviceIoControl(HANDLE device, DWORD code, LPVOID input, DWORD inputSize, LPVOID output, DWORD outputSize,
                     DWORD* returned, OVERLAPPED* overlapped) {
  try {
    if (returned) *returned = 0;
    auto d = DeviceOf(device);
    if (!d) return FALSE;
    if (overlapped) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    auto* out = static_cast<BYTE*>(output);
    if (d->kind() == DeviceObject::Kind::Controller) {
      if (code != IOCTL_USB_GET_ROOT_HUB_NAME) {
        SetLastError(ERROR_INVALID_FUNCTION);
        return FALSE;
      }
      if (!out) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
      }
      return NameAnswer(4, U16(d->record().value("root_hub", std::string())), out, outputSize, returned);
    }
    if (d->kind() == DeviceObject::Kind::Hub) {
      // Input and output may be one buffer: the request is copied first.
      std::vector<BYTE> in(static_cast<const BYTE*>(input), static_cast<const BYTE*>(input) + (input ? inputSize : 0));
      return HubControl(*d, code, in.empty() ? nullptr : in.data(), static_cast<DWORD>(in.size()), out, outputSize,
                        returned);
    }
    SetLastError(ERROR_INVALID_FUNCTION);
    return FALSE;
  } catch (const std::exception&) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
}

BOOL ReadDeviceFile(HANDLE device, LPVOID buffer, DWORD toRead, DWORD* read, OVERLAPPED* overlapped) {
  if (read) *read = 0;
  auto d = DeviceOf(device);
  if (!d) return FALSE;
  if (!overlapped) return d->Read(buffer, toRead, read);
  if (!buffer && toRead) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return d->StartRead(buffer, toRead, overlapped);
}

BOOL GetOverlappedResult(HANDLE device, OVERLAPPED* overlapped, DWORD* transferred, BOOL wait) {
  auto d = DeviceOf(device);
  if (!d) return FALSE;
  return d->Result(overlapped, transferred, wait);
}

BOOL CancelIo(HANDLE device) {
  auto d = DeviceOf(device);
  if (!d) return FALSE;
  d->StopReader();
  return TRUE;
}

namespace kq::usb {

Acceptance DeliverToPort(std::u16string_view portName, const std::string& bytes) {
  Acceptance a;
  json printer;
  try {
    printer = detail::FindPrinter(*detail::Machine(), "port_name", detail::U8(portName));
  } catch (const std::exception&) {
    a.error = ERROR_INVALID_DATA;  // a damaged usb.json
    return a;
  }
  if (printer.is_null() || !printer.value("present", true)) {
    a.error = ERROR_DEVICE_NOT_CONNECTED;
    return a;
  }
  const std::string node = printer.value("node", std::string());
  if (!node.empty()) {
    std::shared_ptr<NodeFile> file = OpenNode(node, O_WRONLY);
    if (!file) {
      a.error = OpenError(errno);
      return a;
    }
    const Written w = WriteWithin(file->fd, bytes.data(), bytes.size());
    if (w != Written::kAll) a.error = WriteError(w);
    return a;
  }
  int fd = ConnectSocket(EmulatedSocket(U16(printer.value("instance_id", std::string()))));
  if (fd < 0) {
    a.error = ERROR_DEVICE_NOT_CONNECTED;
    return a;
  }
  BYTE head[9] = {'W'};
  const std::uint64_t n = bytes.size();
  for (int i = 0; i < 8; ++i) head[1 + i] = static_cast<BYTE>(n >> (8 * i));
  BYTE answer[8];
  std::size_t got = 0;
  Written w = WriteWithin(fd, head, sizeof head);
  if (w == Written::kAll) w = WriteWithin(fd, bytes.data(), bytes.size());
  bool ok = w == Written::kAll;
  // The printer answers at once; the real-time limit only guards against a broken peer.
  for (int waited = 0; ok && got < sizeof answer && waited < 2000;) {
    pollfd p{fd, POLLIN, 0};
    int r = ::poll(&p, 1, 5);
    if (r <= 0) {
      ++waited;
      continue;
    }
    ssize_t k = ::recv(fd, answer + got, sizeof answer - got, 0);
    if (k <= 0) break;
    got += static_cast<std::size_t>(k);
  }
  ::close(fd);
  if (!ok || got < sizeof answer) {
    a.error = WriteError(w);
    return a;
  }
  a.holdStatus = Get32(answer);
  a.holdMs = Get32(answer + 4);
  return a;
}

}  // namespace kq::usb
