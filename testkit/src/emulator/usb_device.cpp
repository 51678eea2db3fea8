/*
 * Emulates two kinds of USB printer connection in front of a PrinterEmulator. One listens on a
 * Unix socket, where the first byte of a connection gives its role; written jobs are acknowledged
 * at once and answered from a second thread. The other pairs a pseudo-terminal with a sysfs-like
 * tree and cuts jobs out of a continuous byte stream on one thread. Both record jobs under a mutex
 * for tests, pass them to the emulator over TCP through AskPrinter and send the reply to the host.
 * On shutdown the threads are joined before their descriptors are closed.
 */
#include "testkit/usb_device.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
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

// Succeeds only with all n bytes. A stop, a closed peer and a receive error look the same to the
// caller, and out may then be partly filled.
bool ReadSome(int fd, std::uint8_t* out, std::size_t n, const std::atomic<bool>& stop) {
  std::size_t got = 0;
  while (got < n) {
    pollfd p{fd, POLLIN, 0};
    int r = WaitForInput(p);
    // Checked after each wait and before its result, so a silent peer cannot hold up the shutdown
    // for longer than one slice.
    if (stop.load()) return false;
    if (r <= 0) continue;
    ssize_t k = ::recv(fd, out + got, n - got, 0);
    if (k <= 0) return false;
    got += static_cast<std::size_t>(k);
  }
  return true;
}

// One send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a closed peer into
// an error return where the default would be a SIGPIPE that ends the process.
bool SendAll(int fd, const std::uint8_t* data, std::size_t n) {
  while (n > 0) {
    ssize_t k = ::send(fd, data, n, MSG_NOSIGNAL);
    if (k <= 0) return false;
    data += k;
    n -= static_cast<std::size_t>(k);
  }
  return true;
}

// The printer's answer to one job, over its main channel; empty when it gives none.
Bytes AskPrinter(PrinterEmulator& printer, const Bytes& request, const std::atomic<bool>& stop) {
  // A new connection for each job keeps a late or broken reply from being taken for the answer to
  // the next one.
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(printer.main_port()));
  ::inet_pton(AF_INET, printer.address().c_str(), &a.sin_addr);
  Bytes data;
  if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
    Bytes frame = wire::MainFrame(request);
    std::uint8_t head[8];
    if (SendAll(fd, frame.data(), frame.size()) && ReadSome(fd, head, 8, stop)) {
      // The reply has the frame MainFrame builds: bytes 4-7 hold the body length. A body that
      // breaks off is cleared, so the caller sees no answer instead of part of one.
      data.resize(wire::ReadBe32(head + 4));
      if (!ReadSome(fd, data.data(), data.size(), stop)) data.clear();
    }
  }
  if (fd >= 0) ::close(fd);
  return data;
}

}  // namespace

// The accept thread takes connections and jobs, the answer thread talks to the printer, so a
// host's write is acknowledged without waiting for the reply. The mutex guards the members
// declared below it; those above are set before the threads start, or are atomic.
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
  // A history for tests that keeps growing, while to_answer shrinks as jobs are answered.
  std::vector<Bytes> jobs;
  std::deque<Bytes> to_answer;
  std::vector<int> readers;
  Bytes backlog;  // output with no read side open yet
  // Counts openings, so closed read sides stay included.
  std::size_t readers_opened = 0;
  std::size_t bytes_sent = 0;

  void Accept();
  void Answer();
  void TakeJob(int fd);
  void Output(const Bytes& bytes);
};

// Runs on the answer thread and on a test's thread through Push. The mutex is held during the
// sends, so two outputs cannot mix on a reader and the list of readers cannot change halfway.
void EmulatedUsbDevice::Impl::Output(const Bytes& bytes) {
  std::lock_guard lock(mutex);
  // Counted even if the bytes only reach the backlog.
  bytes_sent += bytes.size();
  // Read sides whose file was closed are dropped; the output goes to every open one, or waits
  // for the next one to open.
  std::vector<int> open;
  for (int fd : readers) {
    // A poll with no wait finds closed peers: a socket that is readable but gives 0 bytes or an
    // error is gone. A byte that a reader did send is consumed here and dropped.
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
    // Accept hands the backlog to the next read side that opens and then clears it.
    backlog.insert(backlog.end(), bytes.begin(), bytes.end());
    return;
  }
  for (int fd : readers) SendAll(fd, bytes.data(), bytes.size());
}

// A job arrives as an 8-byte length and its bytes, and is answered with 8 bytes. On a short read
// or a length above 64 MiB it returns without an answer, and Accept closes the connection.
void EmulatedUsbDevice::Impl::TakeJob(int fd) {
  std::uint8_t head[8];
  if (!ReadSome(fd, head, 8, stop)) return;
  std::uint64_t n = 0;
  // The length is little-endian, unlike the printer's own format, so it is built from the last
  // byte down: 00 01 followed by six zeros gives 256.
  for (int i = 7; i >= 0; --i) n = (n << 8) | head[i];
  if (n > (64u << 20)) return;
  Bytes job(n);
  if (!ReadSome(fd, job.data(), n, stop)) return;
  Hold h;
  {
    std::lock_guard lock(mutex);
    // Copied under the lock, so that a SetHold on another thread cannot mix an old status with a
    // new ms in one answer.
    h = hold;
    jobs.push_back(job);
    to_answer.push_back(std::move(job));
    changed.notify_all();
  }
  // Set after the job is in the queue, so a woken answer thread finds it there.
  SetEvent(work);
  std::uint8_t answer[8];
  for (int i = 0; i < 4; ++i) {
    // Both values go out low byte first: a ms of 1500, 0x5DC, becomes DC 05 00 00 in bytes 4-7.
    answer[i] = static_cast<std::uint8_t>(h.status >> (8 * i));
    answer[4 + i] = static_cast<std::uint8_t>(h.ms >> (8 * i));
  }
  SendAll(fd, answer, sizeof answer);
}

// Handles one connection at a time, and TakeJob runs right here, so jobs are queued in the order
// their connections are accepted. A slow writer therefore holds up the connections after it.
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
      // Registering the reader and sending the backlog share one lock, so waiting output arrives
      // before anything Output sends later. The descriptor now belongs to readers and is not
      // closed here.
      std::lock_guard lock(mutex);
      ++readers_opened;
      readers.push_back(c);
      if (!backlog.empty()) {
        SendAll(c, backlog.data(), backlog.size());
        backlog.clear();
      }
    } else {
      // A role other than R or W is just closed.
      if (role == 'W') TakeJob(c);
      ::close(c);
    }
  }
}

// Answers jobs one at a time in queue order. Jobs still waiting when the device stops are left
// unanswered.
void EmulatedUsbDevice::Impl::Answer() {
  for (;;) {
    Bytes job;
    {
      std::unique_lock lock(mutex);
      if (stop.load()) return;
      if (to_answer.empty()) {
        // The lock must be free during the wait, or TakeJob could not queue the job being waited
        // for. If the event is set between the unlock and the wait it stays set, so the wake-up is
        // not lost; the loop then looks at the queue again.
        lock.unlock();
        WaitForSingleObject(work, INFINITE);
        continue;
      }
      job = std::move(to_answer.front());
      to_answer.pop_front();
    }
    // Runs without the lock, so new jobs can be taken and tests can look at the state while the
    // printer works.
    Bytes reply = AskPrinter(*printer, job, stop);
    if (!reply.empty()) Output(reply);
  }
}

EmulatedUsbDevice::EmulatedUsbDevice(PrinterEmulator& printer, const std::u16string& instance_id)
    : impl_(std::make_unique<Impl>()) {
  impl_->printer = &printer;
  impl_->path = kq::usb::EmulatedSocket(instance_id);
  std::error_code ec;
  // An error here is left to show up as a failed bind. A socket file already at the path is then
  // removed, since bind refuses an existing name.
  std::filesystem::create_directories(std::filesystem::path(impl_->path).parent_path(), ec);
  ::unlink(impl_->path.c_str());
  impl_->listen_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  // The path must leave room for its terminating zero, which the copy below includes.
  if (impl_->listen_fd < 0 || impl_->path.size() >= sizeof a.sun_path) throw std::runtime_error("usb device: socket");
  std::memcpy(a.sun_path, impl_->path.c_str(), impl_->path.size() + 1);
  if (::bind(impl_->listen_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(impl_->listen_fd, 16) != 0) {
    ::close(impl_->listen_fd);
    throw std::runtime_error("usb device: cannot listen on " + impl_->path);
  }
  // Auto-reset and initially unset: one set releases one wait, and the event clears itself.
  impl_->work = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (!impl_->work) {
    ::close(impl_->listen_fd);
    throw std::runtime_error("usb device: no event");
  }
  // Started last, because the threads use the listening socket and the event at once.
  impl_->accept_thread = kq::kernel::StartThread([this] { impl_->Accept(); });
  impl_->answer_thread = kq::kernel::StartThread([this] { impl_->Answer(); });
}

EmulatedUsbDevice::~EmulatedUsbDevice() {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->stop = true;
    impl_->changed.notify_all();
  }
  // The answer thread waits without a timeout and needs this event to notice the stop; the accept
  // thread sees the flag after its current wait slice.
  SetEvent(impl_->work);
  impl_->accept_thread.join();
  impl_->answer_thread.join();
  // Closed after both joins, as the threads use the event and the sockets until they return.
  CloseHandle(impl_->work);
  for (int fd : impl_->readers) ::close(fd);
  ::close(impl_->listen_fd);
  ::unlink(impl_->path.c_str());
}

// Applies to jobs taken from now on; one already past its copy of the hold keeps the old values.
void EmulatedUsbDevice::SetHold(Hold hold) {
  std::lock_guard lock(impl_->mutex);
  impl_->hold = hold;
}

std::vector<Bytes> EmulatedUsbDevice::Jobs() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->jobs;
}

// count is the total since the device was created, not the number of new jobs. Returns false if it
// is not reached within 10 seconds.
bool EmulatedUsbDevice::WaitForJobs(std::size_t count) const {
  std::unique_lock lock(impl_->mutex);
  return impl_->changed.wait_for(lock, std::chrono::seconds(10), [&] { return impl_->jobs.size() >= count; });
}

std::size_t EmulatedUsbDevice::ReadersOpened() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->readers_opened;
}

// Sends output that no job asked for, by the same path as a reply: to the open read sides, or to
// the backlog if there are none.
void EmulatedUsbDevice::Push(const Bytes& bytes) { impl_->Output(bytes); }

std::size_t EmulatedUsbDevice::BytesSent() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->bytes_sent;
}

}  // namespace kq::testkit

// ---- A printer of the kernel's usblp driver ----

namespace kq::testkit {
namespace {

namespace fs = std::filesystem;

// Creates missing folders on the way and ends the value with a newline, as sysfs attributes do.
void WriteAttribute(const fs::path& dir, const char* name, const std::string& value) {
  fs::create_directories(dir);
  std::ofstream(dir / name) << value << "\n";
}

// Four lower-case hex digits of the low 16 bits: 512 gives 0200.
std::string Hex4(unsigned v) {
  char text[8];
  std::snprintf(text, sizeof text, "%04x", v & 0xFFFFu);
  return text;
}

// The host's lead-in is lost with the zeros skipped between jobs, so this many are put back;
// DecodeRequest accepts a job only with exactly this lead-in.
constexpr std::size_t kLeadIn = 2432;

// Cuts the bytes of the cable into jobs: zeros between jobs are skipped; a job is its start
// command, its sharp commands (unpadded in a request 'C', padded to 4 bytes in a print stream
// 'P', where the block checksum 0x31 has a 16-bit length) and its end command.
class JobCutter {
 public:
  // The bytes may end in the middle of a job; they stay here until a later read completes it.
  void Add(const std::uint8_t* data, std::size_t n) { bytes_.insert(bytes_.end(), data, data + n); }

  // The next whole job, with its lead-in (and for a print stream its final padding) restored.
  std::optional<Bytes> Next() {
    std::size_t at = 0;
    while (at < bytes_.size() && bytes_[at] == 0) ++at;
    bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(at));
    // The start command takes 32 bytes; with fewer, the bytes are kept for the next call.
    if (bytes_.size() < 32) return std::nullopt;
    static constexpr std::uint8_t kStart[] = {0x1B, '|', '1', '0', '@'};
    if (!std::equal(std::begin(kStart), std::end(kStart), bytes_.begin())) {
      bytes_.erase(bytes_.begin());  // not a job: the printer skips it
      return Next();
    }
    const bool print = bytes_[6] == 'P';
    std::size_t pos = 32;
    while (pos + 2 <= bytes_.size() && bytes_[pos] == '#' && bytes_[pos + 1] == '#') {
      if (pos + 8 > bytes_.size()) return std::nullopt;
      const std::uint16_t code = static_cast<std::uint16_t>((bytes_[pos + 2] << 8) | bytes_[pos + 3]);
      // The short form has 6 bytes before its data: the two sharps, the code and a 16-bit length.
      // The other form has 8, with a 32-bit length.
      std::size_t size = print && code == 0x31 ? 6 + ((bytes_[pos + 4] << 8) | bytes_[pos + 5])
                                               : 8 + std::size_t{wire::ReadBe32(&bytes_[pos + 4])};
      // Rounds up to a multiple of 4: a command of 13 bytes occupies 16.
      if (print) size = (size + 3) & ~std::size_t{3};
      pos += size;
    }
    // Also catches a last command that reaches past the bytes received, since pos then lies beyond
    // the end. Nothing of the job has been removed yet, so the next call parses it again from its
    // start.
    if (pos + 16 > bytes_.size()) return std::nullopt;
    Bytes job(kLeadIn, 0);
    job.insert(job.end(), bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(pos + 16));
    bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(pos + 16));
    // Fills up to a multiple of 2048 and adds one more block of 2048. With 100 bytes of commands
    // the job has 2532 bytes, is filled to 4096 and ends at 6144.
    if (print) job.resize(job.size() + (2048 - job.size() % 2048) % 2048 + 2048, 0);
    return job;
  }

 private:
  Bytes bytes_;
};

}  // namespace

// One thread reads, asks the printer and replies in turn, so a job is answered before the next one
// is cut.
struct KernelUsbPrinter::Impl {
  PrinterEmulator* printer = nullptr;
  fs::path sysroot;
  Device device;
  fs::path entry;    // sys/class/usbmisc/lpN
  fs::path devices;  // the folder of the whole bus below sys/devices
  int master = -1;   // the printer's side of the cable
  int slave = -1;    // held open so that the cable stays up between the host's opens
  std::atomic<bool> stop{false};
  std::atomic<bool> stalled{false};
  std::thread thread;

  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  std::vector<Bytes> jobs;

  void WriteTree();
  void Serve();
  void Send(const Bytes& bytes);
};

// Lays out the files a host reads to find the printer. The pseudo-terminal must be open already,
// as the device file links to it. For the bus path 1-2.3 the folders are usb1, then the hub 1-2,
// then the printer 1-2.3.
void KernelUsbPrinter::Impl::WriteTree() {
  // The host controller, the root hub of the bus, and one hub for each step of the bus path.
  devices = sysroot / "sys" / "devices" / "pci0000:00";
  fs::path dir = devices / "0000:00:14.0";
  const std::string path = device.busPath;
  const std::string bus = path.substr(0, path.find('-'));
  dir /= "usb" + bus;
  WriteAttribute(dir, "idVendor", "1d6b");
  WriteAttribute(dir, "idProduct", "0002");
  WriteAttribute(dir, "maxchild", "4");
  std::string name = bus + "-";
  std::size_t from = path.find('-') + 1;
  for (;;) {
    const std::size_t dot = path.find('.', from);
    // Each name is the bus path up to the next dot, so names grow from step to step. The last step
    // is the printer itself, so the loop ends before hub attributes are written for it.
    name = path.substr(0, dot);
    dir /= name;
    if (dot == std::string::npos) break;
    WriteAttribute(dir, "idVendor", "05e3");
    WriteAttribute(dir, "idProduct", "0610");
    WriteAttribute(dir, "maxchild", "4");
    from = dot + 1;
  }
  // The printer and its printing interface.
  WriteAttribute(dir, "idVendor", Hex4(device.vendorId));
  WriteAttribute(dir, "idProduct", Hex4(device.productId));
  WriteAttribute(dir, "maxchild", "0");
  // A device without a serial number has no such file, rather than an empty one.
  if (device.serial) WriteAttribute(dir, "serial", *device.serial);
  const fs::path iface = dir / (name + ":1.0");
  // Class 07 is the USB printer class and protocol 02 its bidirectional interface. In the endpoint
  // addresses below, the top bit marks the direction to the host, so 81 is the input and 02 the
  // output.
  WriteAttribute(iface, "bInterfaceClass", "07");
  WriteAttribute(iface, "bInterfaceProtocol", "02");
  WriteAttribute(iface, "ieee1284_id", device.deviceId);
  WriteAttribute(iface / "ep_02", "bEndpointAddress", "02");
  WriteAttribute(iface / "ep_02", "wMaxPacketSize", "0200");
  WriteAttribute(iface / "ep_81", "bEndpointAddress", "81");
  WriteAttribute(iface / "ep_81", "wMaxPacketSize", Hex4(device.inPacketSize));
  const std::string lp = "lp" + std::to_string(device.minor);
  const fs::path node = iface / "usbmisc" / lp;
  WriteAttribute(node, "dev", "180:" + std::to_string(device.minor));
  // Leads from the lp entry back to its interface. The links inside the tree are relative, so they
  // do not depend on where sysroot lies.
  fs::create_directory_symlink(fs::relative(iface, node), node / "device");
  entry = sysroot / "sys" / "class" / "usbmisc" / lp;
  fs::create_directories(entry.parent_path());
  fs::create_directory_symlink(fs::relative(node, entry.parent_path()), entry);
  // The device file: the terminal side of the cable.
  fs::create_directories(sysroot / "dev" / "usb");
  // This link is absolute and leaves sysroot: opening it opens the real terminal.
  fs::create_symlink(::ptsname(master), sysroot / "dev" / "usb" / lp);
}

// The master is non-blocking, so a full terminal is waited for in short slices and a stop can end
// the loop. EAGAIN and EINTR are retried; after another error the rest of the reply is dropped.
void KernelUsbPrinter::Impl::Send(const Bytes& bytes) {
  std::size_t done = 0;
  while (done < bytes.size() && !stop.load()) {
    pollfd p{master, POLLOUT, 0};
    if (kq::kernel::PollParked(&p, 1, 5, false) <= 0) continue;
    ssize_t k = ::write(master, bytes.data() + done, bytes.size() - done);
    if (k > 0) done += static_cast<std::size_t>(k);
    if (k < 0 && errno != EAGAIN && errno != EINTR) return;
  }
}

void KernelUsbPrinter::Impl::Serve() {
  JobCutter cutter;
  std::uint8_t block[4096];
  while (!stop.load()) {
    // While stalled, no input is asked for, yet the poll still paces the loop. Unread bytes pile
    // up in the terminal until the host's writes no longer go through. The second check catches a
    // stall set during the wait.
    pollfd p{master, static_cast<short>(stalled.load() ? 0 : POLLIN), 0};
    if (kq::kernel::PollParked(&p, 1, 5, false) <= 0 || stalled.load()) continue;
    ssize_t k = ::read(master, block, sizeof block);
    if (k <= 0) continue;
    cutter.Add(block, static_cast<std::size_t>(k));
    // One read may complete several jobs or none, so the cutter is emptied before reading again.
    while (std::optional<Bytes> job = cutter.Next()) {
      {
        std::lock_guard lock(mutex);
        jobs.push_back(*job);
        changed.notify_all();
      }
      Bytes reply = AskPrinter(*printer, *job, stop);
      if (!reply.empty()) Send(reply);
    }
  }
}

KernelUsbPrinter::KernelUsbPrinter(PrinterEmulator& printer, const fs::path& sysroot)
    : KernelUsbPrinter(printer, sysroot, Device{}) {}

KernelUsbPrinter::KernelUsbPrinter(PrinterEmulator& printer, const fs::path& sysroot, Device device)
    : impl_(std::make_unique<Impl>()) {
  impl_->printer = &printer;
  impl_->sysroot = sysroot;
  impl_->device = std::move(device);
  // O_NOCTTY keeps the terminal from becoming the controlling one of the test process.
  impl_->master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (impl_->master < 0 || ::grantpt(impl_->master) != 0 || ::unlockpt(impl_->master) != 0)
    throw std::runtime_error("usblp printer: no pseudo-terminal");
  // Raw mode turns off echo, line buffering and newline translation, which would change binary
  // jobs or send them back to the host as input.
  termios raw{};
  ::tcgetattr(impl_->master, &raw);
  ::cfmakeraw(&raw);
  ::tcsetattr(impl_->master, TCSANOW, &raw);
  impl_->slave = ::open(::ptsname(impl_->master), O_RDWR | O_NOCTTY | O_CLOEXEC);
  // The tree comes before the thread, so jobs are served once the device file exists.
  impl_->WriteTree();
  impl_->thread = kq::kernel::StartThread([this] { impl_->Serve(); });
}

// Works after an earlier Unplug too: the thread is then no longer joinable and the descriptors are
// -1.
KernelUsbPrinter::~KernelUsbPrinter() {
  impl_->stop = true;
  if (impl_->thread.joinable()) impl_->thread.join();
  Unplug();
}

fs::path KernelUsbPrinter::DeviceFile() const {
  return impl_->sysroot / "dev" / "usb" / ("lp" + std::to_string(impl_->device.minor));
}

std::vector<Bytes> KernelUsbPrinter::Jobs() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->jobs;
}

// Counts the jobs since the printer was created and gives up with false after 10 seconds.
bool KernelUsbPrinter::WaitForJobs(std::size_t count) const {
  std::unique_lock lock(impl_->mutex);
  return impl_->changed.wait_for(lock, std::chrono::seconds(10), [&] { return impl_->jobs.size() >= count; });
}

void KernelUsbPrinter::SetStalled(bool stalled) { impl_->stalled = stalled; }

// The names go first, so the host can no longer find or open the printer, and the descriptors
// close after the thread that polls them has ended. Missing files are ignored, so a second call
// does no harm.
void KernelUsbPrinter::Unplug() {
  std::error_code ec;
  fs::remove(impl_->entry, ec);
  fs::remove(DeviceFile(), ec);
  impl_->stop = true;
  if (impl_->thread.joinable()) impl_->thread.join();
  if (impl_->slave >= 0) ::close(impl_->slave);
  if (impl_->master >= 0) ::close(impl_->master);
  impl_->slave = impl_->master = -1;
}

}  // namespace kq::testkit
