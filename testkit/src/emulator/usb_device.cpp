#include "testkit/usb_device.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "platform/kernel.h"
#include "platform/usb.h"

namespace kq::testkit {
namespace {

using wire::Bytes;

// The device's threads are registered with the platform and wait parked (for input, in short
// real slices so that they see the device stop; for work, on a kernel event): a test moves the
// manual clock only while they have nothing to do.
int WaitForInput(pollfd& p) { return kq::kernel::PollParked(&p, 1, 5, false); }

bool ReadSome(int fd, std::uint8_t* out, std::size_t n, const std::atomic<bool>& stop) {
  std::size_t got = 0;
  while (got < n) {
    pollfd p{fd, POLLIN, 0};
    int r = WaitForInput(p);
    if (stop.load()) return false;
    if (r <= 0) continue;
    ssize_t k = ::recv(fd, out + got, n - got, 0);
    if (k <= 0) return false;
    got += static_cast<std::size_t>(k);
  }
  return true;
}

bool SendAll(int fd, const std::uint8_t* data, std::size_t n) {
  while (n > 0) {
    ssize_t k = ::send(fd, data, n, MSG_NOSIGNAL);
    if (k <= 0) return false;
    data += k;
    n -= static_cast<std::size_t>(k);
  }
  return true;
}

}  // namespace

struct EmulatedUsbDevice::Impl {
  PrinterEmulator* printer = nullptr;
  std::string path;
  int listen_fd = -1;
  std::atomic<bool> stop{false};
  std::thread accept_thread, answer_thread;
  HANDLE work = nullptr;  // set when a job waits to be answered or the device stops

  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  Hold hold;
  std::vector<Bytes> jobs;
  std::deque<Bytes> to_answer;
  std::vector<int> readers;
  Bytes backlog;  // output with no read side open yet
  std::size_t readers_opened = 0;
  std::size_t bytes_sent = 0;

  void Accept();
  void Answer();
  void TakeJob(int fd);
  void Output(const Bytes& bytes);
  // The printer's answer to one request, over its main channel; empty when it gives none.
  Bytes Ask(const Bytes& request);
};

void EmulatedUsbDevice::Impl::Output(const Bytes& bytes) {
  std::lock_guard lock(mutex);
  bytes_sent += bytes.size();
  // Read sides whose file was closed are dropped; the output goes to every open one, or waits
  // for the next one to open.
  std::vector<int> open;
  for (int fd : readers) {
    pollfd p{fd, POLLIN, 0};
    char c;
    if (::poll(&p, 1, 0) > 0 && ::recv(fd, &c, 1, MSG_DONTWAIT) <= 0) {
      ::close(fd);
      continue;
    }
    open.push_back(fd);
  }
  readers = open;
  if (readers.empty()) {
    backlog.insert(backlog.end(), bytes.begin(), bytes.end());
    return;
  }
  for (int fd : readers) SendAll(fd, bytes.data(), bytes.size());
}

void EmulatedUsbDevice::Impl::TakeJob(int fd) {
  std::uint8_t head[8];
  if (!ReadSome(fd, head, 8, stop)) return;
  std::uint64_t n = 0;
  for (int i = 7; i >= 0; --i) n = (n << 8) | head[i];
  if (n > (64u << 20)) return;
  Bytes job(n);
  if (!ReadSome(fd, job.data(), n, stop)) return;
  Hold h;
  {
    std::lock_guard lock(mutex);
    h = hold;
    jobs.push_back(job);
    to_answer.push_back(std::move(job));
    changed.notify_all();
  }
  SetEvent(work);
  std::uint8_t answer[8];
  for (int i = 0; i < 4; ++i) {
    answer[i] = static_cast<std::uint8_t>(h.status >> (8 * i));
    answer[4 + i] = static_cast<std::uint8_t>(h.ms >> (8 * i));
  }
  SendAll(fd, answer, sizeof answer);
}

void EmulatedUsbDevice::Impl::Accept() {
  while (!stop.load()) {
    pollfd p{listen_fd, POLLIN, 0};
    if (WaitForInput(p) <= 0) continue;
    int c = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) continue;
    std::uint8_t role = 0;
    if (!ReadSome(c, &role, 1, stop)) {
      ::close(c);
    } else if (role == 'R') {
      std::lock_guard lock(mutex);
      ++readers_opened;
      readers.push_back(c);
      if (!backlog.empty()) {
        SendAll(c, backlog.data(), backlog.size());
        backlog.clear();
      }
    } else {
      if (role == 'W') TakeJob(c);
      ::close(c);
    }
  }
}

Bytes EmulatedUsbDevice::Impl::Ask(const Bytes& request) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(printer->main_port()));
  ::inet_pton(AF_INET, printer->address().c_str(), &a.sin_addr);
  Bytes data;
  if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
    Bytes frame = wire::MainFrame(request);
    std::uint8_t head[8];
    if (SendAll(fd, frame.data(), frame.size()) && ReadSome(fd, head, 8, stop)) {
      data.resize(wire::ReadBe32(head + 4));
      if (!ReadSome(fd, data.data(), data.size(), stop)) data.clear();
    }
  }
  if (fd >= 0) ::close(fd);
  return data;
}

void EmulatedUsbDevice::Impl::Answer() {
  for (;;) {
    Bytes job;
    {
      std::unique_lock lock(mutex);
      if (stop.load()) return;
      if (to_answer.empty()) {
        lock.unlock();
        WaitForSingleObject(work, INFINITE);
        continue;
      }
      job = std::move(to_answer.front());
      to_answer.pop_front();
    }
    Bytes reply = Ask(job);
    if (!reply.empty()) Output(reply);
  }
}

EmulatedUsbDevice::EmulatedUsbDevice(PrinterEmulator& printer, const std::u16string& instance_id)
    : impl_(std::make_unique<Impl>()) {
  impl_->printer = &printer;
  impl_->path = kq::usb::EmulatedSocket(instance_id);
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(impl_->path).parent_path(), ec);
  ::unlink(impl_->path.c_str());
  impl_->listen_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  if (impl_->listen_fd < 0 || impl_->path.size() >= sizeof a.sun_path) throw std::runtime_error("usb device: socket");
  std::memcpy(a.sun_path, impl_->path.c_str(), impl_->path.size() + 1);
  if (::bind(impl_->listen_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(impl_->listen_fd, 16) != 0) {
    ::close(impl_->listen_fd);
    throw std::runtime_error("usb device: cannot listen on " + impl_->path);
  }
  impl_->work = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (!impl_->work) {
    ::close(impl_->listen_fd);
    throw std::runtime_error("usb device: no event");
  }
  impl_->accept_thread = kq::kernel::StartThread([this] { impl_->Accept(); });
  impl_->answer_thread = kq::kernel::StartThread([this] { impl_->Answer(); });
}

EmulatedUsbDevice::~EmulatedUsbDevice() {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->stop = true;
    impl_->changed.notify_all();
  }
  SetEvent(impl_->work);
  impl_->accept_thread.join();
  impl_->answer_thread.join();
  CloseHandle(impl_->work);
  for (int fd : impl_->readers) ::close(fd);
  ::close(impl_->listen_fd);
  ::unlink(impl_->path.c_str());
}

void EmulatedUsbDevice::SetHold(Hold hold) {
  std::lock_guard lock(impl_->mutex);
  impl_->hold = hold;
}

std::vector<Bytes> EmulatedUsbDevice::Jobs() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->jobs;
}

bool EmulatedUsbDevice::WaitForJobs(std::size_t count) const {
  std::unique_lock lock(impl_->mutex);
  return impl_->changed.wait_for(lock, std::chrono::seconds(10), [&] { return impl_->jobs.size() >= count; });
}

std::size_t EmulatedUsbDevice::ReadersOpened() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->readers_opened;
}

void EmulatedUsbDevice::Push(const Bytes& bytes) { impl_->Output(bytes); }

std::size_t EmulatedUsbDevice::BytesSent() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->bytes_sent;
}

}  // namespace kq::testkit
