/*
 * Plays a network printer on one address: a main and a control TCP channel, an SNMP agent over UDP
 * and, on request, a raw print port, with a thread for each. Test calls set answers and faults
 * under one mutex; the serving threads look them up as requests come in, record what arrived and
 * wake waiting tests through one condition variable. A channel takes one request per connection
 * and then usually holds the connection until the client closes it. One stop flag ends the
 * threads, which look at it between short waits.
 */
#include "testkit/emulator.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <stdexcept>
#include <thread>

#include "platform/host.h"
#include "platform/kernel.h"
#include "platform/snmp.h"

namespace kq::testkit {

// Scripts the platform's ICMP echo for the address (kept apart: the platform's socket header
// and the POSIX one cannot meet in one file).
void ScriptEchoReply(const std::string& address);

namespace {

using wire::Bytes;

// Returns a bound socket that the caller must close, already listening if it is a stream socket.
// Port 0 lets the system pick a free port, which getsockname can read back.
int Listen(const std::string& address, int port, int type) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  ::inet_pton(AF_INET, address.c_str(), &a.sin_addr);
  // Another test run on this machine may hold the address for a moment: wait for it rather
  // than fail (only on that collision; the usual bind succeeds at once). Two sockets that both
  // allow address reuse may both bind while neither listens yet; the one whose listen then
  // fails tries again, so that no emulator runs without its port. Datagram sockets do not
  // allow reuse at all: they would share the port silently.
  for (int attempts = 0;; ++attempts) {
    // Each attempt needs a new socket: one whose bind worked but whose listen failed is already
    // bound and cannot be bound again.
    int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("emulator: socket");
    int one = 1;
    if (type == SOCK_STREAM) ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && (type != SOCK_STREAM || ::listen(fd, 16) == 0))
      return fd;
    // Saved before close, which may overwrite errno.
    const int error = errno;
    ::close(fd);
    // 400 waits of 25 ms give a collision about 10 seconds to clear; other errors throw at once.
    if (error != EADDRINUSE || attempts >= 400)
      throw std::runtime_error("emulator: cannot bind " + address + ":" + std::to_string(port));
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
}

// The emulator's threads are registered with the platform and wait for input parked, in short
// real slices so that they see the emulator stop: a test moves the manual clock only while they
// have nothing to do.
int WaitForInput(pollfd& p) { return kq::kernel::PollParked(&p, 1, 5, false); }

// Reads exactly n bytes; false when the peer closed or the emulator stops.
bool ReadExact(int fd, std::uint8_t* out, std::size_t n, const std::atomic<bool>& stop) {
  std::size_t got = 0;
  while (got < n) {
    pollfd p{fd, POLLIN, 0};
    int r = WaitForInput(p);
    // Looked at before the poll result, so a peer that keeps sending cannot hold the thread past a
    // stop. For n = 0 the loop is skipped and the read succeeds, so frames without payload pass.
    if (stop.load()) return false;
    if (r <= 0) continue;
    ssize_t k = ::recv(fd, out + got, n - got, 0);
    if (k <= 0) return false;
    got += static_cast<std::size_t>(k);
  }
  return true;
}

// Sends in pieces of split bytes, or whole when split is 0: 10 bytes with split 4 go as 4, 4 and
// 2. A failed send ends it without telling the caller.
void SendAll(int fd, const Bytes& data, std::size_t split) {
  std::size_t piece = split == 0 ? data.size() : split;
  for (std::size_t at = 0; at < data.size(); at += piece) {
    std::size_t n = std::min(piece, data.size() - at);
    std::size_t sent = 0;
    while (sent < n) {
      // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise SIGPIPE
      // could end the whole test process.
      ssize_t k = ::send(fd, data.data() + at + sent, n - sent, MSG_NOSIGNAL);
      if (k <= 0) return;
      sent += static_cast<std::size_t>(k);
    }
  }
}

// BER of the emulator's SNMP agent: just enough to read a GET and write its response.
struct BerReader {
  const std::uint8_t* p;
  const std::uint8_t* end;
  // Reads one element and moves p past it. c points into the caller's buffer, so that buffer must
  // outlive it. After a false return p may stand in the middle of an element, so the reader must
  // be given up.
  bool Tlv(std::uint8_t& tag, const std::uint8_t*& c, std::size_t& n) {
    if (end - p < 2) return false;
    tag = *p++;
    n = *p++;
    // Long form: the low 7 bits count the length bytes that follow, so 82 01 00 means 256. One or
    // two such bytes are accepted; the indefinite form 80 is refused.
    if (n & 0x80) {
      auto k = static_cast<std::ptrdiff_t>(n & 0x7F);
      if (k < 1 || k > 2 || end - p < k) return false;
      n = 0;
      while (k-- > 0) n = (n << 8) | *p++;
    }
    // Keeps a nested reader built from c and n inside the datagram, whatever length the sender
    // claims.
    if (static_cast<std::size_t>(end - p) < n) return false;
    c = p;
    p += n;
    return true;
  }
};

void BerPut(Bytes& out, std::uint8_t tag, const Bytes& content) {
  out.push_back(tag);
  if (content.size() < 128) {
    out.push_back(static_cast<std::uint8_t>(content.size()));
  } else {
    // Two length bytes, high one first: 300 bytes of content are written as 82 01 2C. This form
    // holds lengths up to 65,535.
    out.push_back(0x82);
    out.push_back(static_cast<std::uint8_t>(content.size() >> 8));
    out.push_back(static_cast<std::uint8_t>(content.size()));
  }
  out.insert(out.end(), content.begin(), content.end());
}

std::string OidText(const std::uint8_t* c, std::size_t n) {
  std::string s;
  std::uint32_t v = 0;
  bool first = true;
  for (std::size_t i = 0; i < n; ++i) {
    // Numbers come in groups of 7 bits, and a set high bit means more follow: 84 0A gives 4 * 128
    // + 10 = 522.
    v = (v << 7) | (c[i] & 0x7F);
    if (c[i] & 0x80) continue;
    if (first) {
      // The first number packs two: 2B is 43, which gives "1.3".
      s = std::to_string(v / 40) + "." + std::to_string(v % 40);
      first = false;
    } else {
      s += "." + std::to_string(v);
    }
    v = 0;
  }
  return s;
}

// Whether a frame's data is a print job: the lead-in of 2,432 zero bytes, then the start
// command of a print stream (escape, "|10@", form feed, 'P').
bool IsPrintStream(const Bytes& data) {
  constexpr std::size_t kLead = 2432;
  static constexpr std::uint8_t kStart[] = {0x1B, '|', '1', '0', '@', 0x0C, 'P'};
  // Must come before the comparisons, which read 2,432 + 7 = 2,439 bytes without further checks.
  if (data.size() < kLead + sizeof kStart) return false;
  for (std::size_t i = 0; i < kLead; ++i)
    if (data[i] != 0) return false;
  return std::equal(std::begin(kStart), std::end(kStart), data.begin() + kLead);
}

}  // namespace

struct PrinterEmulator::Impl {
  // Set before the threads start and not changed afterwards, so it is read without the mutex.
  std::string address;
  int main_fd = -1, control_fd = -1, snmp_fd = -1;
  std::atomic<bool> stop{false};
  // One thread per channel: a client holds its TCP connection open while it asks SNMP.
  std::thread main_thread, control_thread, snmp_thread, print_thread;
  int print_fd = -1;

  // Guards the answers, handlers, faults and records below; replies_sent is atomic and needs no
  // lock.
  mutable std::mutex mutex;
  // Shared by all waiters, who may wait for different counts; hence notify_all, with each waiter
  // testing its own condition again.
  mutable std::condition_variable arrived;
  // By request code. A stored reply code of 0xFFFF is a marker for "give no reply item" and is not
  // sent.
  std::map<std::uint16_t, wire::Item> answers;
  std::map<std::uint16_t, wire::Item> control_answers;
  std::map<std::uint16_t, ItemsHandler> items_handlers;
  std::optional<std::string> device_id;
  bool snmp_silent = false;
  Faults faults, control_faults;
  std::vector<Recorded> requests;
  std::vector<SnmpRecorded> snmp_requests;
  std::vector<Bytes> print_jobs;
  JobHandler job_received;  // guarded by mutex
  std::atomic<std::size_t> replies_sent{0};

  void RunListener(int listen_fd, bool main);
  void RunSnmp();
  void ServeMain(int fd);
  void ServeControl(int fd);
  void ServeSnmp();
  void RunPrintPort();
  // Called from the print port and from the main channel. The handler is copied under the lock but
  // runs after its release, so it may call locking methods such as PrintJobs; it holds up the
  // serving thread while it runs.
  void KeepJob(const Bytes& job) {
    std::size_t index = 0;
    JobHandler handler;
    {
      std::lock_guard lock(mutex);
      index = print_jobs.size();
      print_jobs.push_back(job);
      handler = job_received;
      arrived.notify_all();
    }
    if (handler) handler(index, job);
  }
  void Record(Recorded r) {
    std::lock_guard lock(mutex);
    requests.push_back(std::move(r));
    arrived.notify_all();
  }
  void Delay(std::uint64_t ms) {
    if (ms != 0) kq::clock::SleepUntil(kq::clock::NowMs() + ms);
  }
  // Keeps a connection open, unanswered, until the client closes it or the emulator stops.
  void Linger(int fd) {
    std::uint8_t b[256];
    while (!stop.load()) {
      pollfd p{fd, POLLIN, 0};
      // Bytes that still arrive are read and dropped, because the close shows up only once they
      // are out of the way.
      if (WaitForInput(p) > 0 && ::recv(fd, b, sizeof b, 0) <= 0) return;
    }
  }
};

// Serves on the accepting thread, so a second client waits in the listen queue until the first
// connection is finished. The connection is closed here; the serving methods must not close it.
void PrinterEmulator::Impl::RunListener(int listen_fd, bool main) {
  while (!stop.load()) {
    pollfd p{listen_fd, POLLIN, 0};
    if (WaitForInput(p) <= 0) continue;
    int c = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) continue;
    if (main)
      ServeMain(c);
    else
      ServeControl(c);
    ::close(c);
  }
}

void PrinterEmulator::Impl::RunSnmp() {
  while (!stop.load()) {
    pollfd p{snmp_fd, POLLIN, 0};
    if (WaitForInput(p) > 0) ServeSnmp();
  }
}

// One job a connection: everything the sender writes until it closes its side.
void PrinterEmulator::Impl::RunPrintPort() {
  while (!stop.load()) {
    pollfd p{print_fd, POLLIN, 0};
    if (WaitForInput(p) <= 0) continue;
    int c = ::accept4(print_fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) continue;
    Bytes job;
    std::uint8_t block[65536];
    bool closed = false;
    while (!stop.load()) {
      pollfd q{c, POLLIN, 0};
      if (WaitForInput(q) <= 0) continue;
      const ssize_t k = ::recv(c, block, sizeof block, 0);
      if (k <= 0) {
        // Only an orderly close makes the job complete. After a reset or a stop the bytes so far
        // are discarded, while a connection closed without data counts as an empty job.
        closed = k == 0;
        break;
      }
      job.insert(job.end(), block, block + k);
    }
    ::close(c);
    if (closed) KeepJob(job);
  }
}

// The frame header is "@@", two bytes not examined here, and a big-endian length at offset 4. A
// bad or incomplete frame is neither recorded nor answered, and the connection closes.
void PrinterEmulator::Impl::ServeMain(int fd) {
  std::uint8_t head[8];
  if (!ReadExact(fd, head, 8, stop) || head[0] != '@' || head[1] != '@') return;
  const std::uint32_t length = wire::ReadBe32(head + 4);
  // Checked before the buffer is allocated, since a garbage length could ask for almost 4 GiB.
  if (length > (64u << 20)) return;
  Bytes data(length);
  if (!ReadExact(fd, data.data(), length, stop)) return;
  // A job sent on this channel is kept as a print job and also recorded as a request below.
  if (IsPrintStream(data)) KeepJob(data);
  Recorded r;
  r.channel = 48000;
  r.request = wire::DecodeRequest(data);
  r.bytes = std::move(data);
  // A copy, because r is moved into the record before the reply is built.
  const std::optional<wire::Request> request = r.request;
  Faults f;
  std::vector<wire::Item> items;
  std::map<std::uint16_t, ItemsHandler> handled;
  {
    std::lock_guard lock(mutex);
    // Handlers run with the mutex released, so they are taken from a copy that a concurrent
    // AnswerWith cannot change.
    handled = items_handlers;
  }
  {
    std::unique_lock lock(mutex);
    f = faults;
    if (request) {
      for (const wire::Item& item : request->items) {
        auto it = answers.find(item.code);
        // A handler wins over a fixed answer, and that over the default for code 22; an item with
        // none of these adds nothing to the reply. The unlock lets a handler call Answer or
        // SetFaults; faults were already copied, so new ones apply from a later request.
        if (auto h = handled.find(item.code); h != handled.end()) {
          lock.unlock();
          std::vector<wire::Item> more = h->second(item);
          lock.lock();
          items.insert(items.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
        } else if (it != answers.end()) {
          // An ignored code still enters this branch, which is how Ignore also switches off the
          // default for code 22.
          if (it->second.code != 0xFFFF) items.push_back(it->second);
        } else if (item.code == 22) {
          items.push_back({48, Bytes(16, 0)});
        }
      }
    }
  }
  // Recorded before any reply or fault, so a client that has its reply finds the request in
  // Requests(), and dropped requests count too.
  Record(std::move(r));
  if (!request || f.close_without_reply) return;
  if (f.drop) return Linger(fd);

  Bytes packets;
  // The stale packet carries the same items under the preceding id, so only the id tells it from
  // the real reply.
  if (f.stale_first) {
    Bytes stale = wire::ReplyPacket(request->id - 1, items);
    packets.insert(packets.end(), stale.begin(), stale.end());
  }
  // 0 puts all items in one packet; the minimum of 1 keeps the loop step above zero when there are
  // no items.
  const std::size_t per = f.items_per_packet == 0 ? std::max<std::size_t>(items.size(), 1) : f.items_per_packet;
  // Five items at two per packet go out as 2, 2 and 1. The at == 0 case still sends one packet
  // without items when nothing was answered.
  for (std::size_t at = 0; at < items.size() || at == 0; at += per) {
    std::vector<wire::Item> part(items.begin() + static_cast<std::ptrdiff_t>(std::min(at, items.size())),
                                 items.begin() + static_cast<std::ptrdiff_t>(std::min(at + per, items.size())));
    Bytes p = wire::ReplyPacket(request->id, part, 4);
    if (f.corrupt && at == 0 && !part.empty()) p[32 + 4 + 1] = '$';  // "#$" after the zero gap
    packets.insert(packets.end(), p.begin(), p.end());
    if (items.empty()) break;
  }
  packets.resize(packets.size() + 64, 0);  // zero filler after the last packet
  Delay(f.delay_ms);
  ++replies_sent;  // counted before the bytes go, so a client that has them sees the count
  SendAll(fd, wire::MainFrame(packets), f.split);
  Linger(fd);
}

// Like ServeMain, but the header's bytes 2 and 3 hold the command code and the payload is recorded
// undecoded. One fixed answer per code is looked up; handlers play no part here.
void PrinterEmulator::Impl::ServeControl(int fd) {
  std::uint8_t head[8];
  if (!ReadExact(fd, head, 8, stop) || head[0] != '@' || head[1] != '@') return;
  const std::uint16_t code = static_cast<std::uint16_t>((head[2] << 8) | head[3]);
  const std::uint32_t length = wire::ReadBe32(head + 4);
  if (length > (1u << 20)) return;
  Bytes payload(length);
  if (!ReadExact(fd, payload.data(), length, stop)) return;
  Faults f;
  std::optional<wire::Item> answer;
  {
    std::lock_guard lock(mutex);
    f = control_faults;
    auto it = control_answers.find(code);
    if (it != control_answers.end()) answer = it->second;
  }
  Recorded r;
  r.channel = 48001;
  r.control_code = code;
  r.bytes = std::move(payload);
  Record(std::move(r));
  if (f.close_without_reply) return;
  // A code without an answer behaves like a drop: the client gets silence on an open connection,
  // not a close.
  if (f.drop || !answer) return Linger(fd);
  Delay(f.delay_ms);
  ++replies_sent;
  SendAll(fd, wire::ControlFrame(answer->code, answer->payload), f.split);
  Linger(fd);
}

// Handles one datagram. Anything that does not parse as a GET is left unanswered and unrecorded.
// The requested OID is recorded but not compared, so the device id is the answer to whichever one
// is asked.
void PrinterEmulator::Impl::ServeSnmp() {
  std::uint8_t buf[2048];
  sockaddr_in from{};
  socklen_t fl = sizeof from;
  ssize_t n = ::recvfrom(snmp_fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fl);
  if (n <= 0) return;
  // SEQUENCE { version, community, GetRequest { id, status, index, { { oid, null } } } }
  BerReader top{buf, buf + n};
  std::uint8_t tag;
  const std::uint8_t* c;
  std::size_t len;
  if (!top.Tlv(tag, c, len) || tag != 0x30) return;
  BerReader msg{c, c + len};
  const std::uint8_t *ver, *comm, *pdu;
  std::size_t ver_n, comm_n, pdu_n;
  if (!msg.Tlv(tag, ver, ver_n) || tag != 0x02) return;
  if (!msg.Tlv(tag, comm, comm_n) || tag != 0x04) return;
  if (!msg.Tlv(tag, pdu, pdu_n) || tag != 0xA0) return;
  BerReader body{pdu, pdu + pdu_n};
  const std::uint8_t* id;
  std::size_t id_n;
  if (!body.Tlv(tag, id, id_n) || tag != 0x02) return;
  const std::uint8_t* skip;
  std::size_t skip_n;
  // Steps over the error status and error index, which mean nothing in a request.
  if (!body.Tlv(tag, skip, skip_n) || !body.Tlv(tag, skip, skip_n)) return;
  const std::uint8_t* list;
  std::size_t list_n;
  if (!body.Tlv(tag, list, list_n) || tag != 0x30) return;
  BerReader lr{list, list + list_n};
  const std::uint8_t* vb;
  std::size_t vb_n;
  // Only the first variable of the list is read and answered.
  if (!lr.Tlv(tag, vb, vb_n) || tag != 0x30) return;
  BerReader vr{vb, vb + vb_n};
  const std::uint8_t* oid;
  std::size_t oid_n;
  if (!vr.Tlv(tag, oid, oid_n) || tag != 0x06) return;

  std::optional<std::string> answer;
  bool silent;
  {
    std::lock_guard lock(mutex);
    // Recorded before the silent check, so a test can see requests the agent did not answer.
    snmp_requests.push_back({std::string(reinterpret_cast<const char*>(comm), comm_n), OidText(oid, oid_n)});
    arrived.notify_all();
    answer = device_id;
    silent = snmp_silent;
  }
  if (silent) return;

  Bytes value;
  if (answer)
    BerPut(value, 0x04, Bytes(answer->begin(), answer->end()));
  else
    value = {0x05, 0x00};
  // Built from the inside out, because each element's length precedes its content and must be
  // known first.
  Bytes bind;
  BerPut(bind, 0x06, Bytes(oid, oid + oid_n));
  bind.insert(bind.end(), value.begin(), value.end());
  Bytes binds;
  BerPut(binds, 0x30, bind);
  Bytes resp;
  // The id goes back byte for byte, so the client can match the response whatever length it used.
  BerPut(resp, 0x02, Bytes(id, id + id_n));
  BerPut(resp, 0x02, Bytes{static_cast<std::uint8_t>(answer ? 0 : 2)});  // noSuchName
  // The error index counts from 1, so 1 names the only variable; 0 goes with success.
  BerPut(resp, 0x02, Bytes{static_cast<std::uint8_t>(answer ? 0 : 1)});
  BerPut(resp, 0x30, binds);
  Bytes body2;
  BerPut(body2, 0x02, Bytes(ver, ver + ver_n));
  BerPut(body2, 0x04, Bytes(comm, comm + comm_n));
  BerPut(body2, 0xA2, resp);
  Bytes out;
  BerPut(out, 0x30, body2);
  ::sendto(snmp_fd, out.data(), out.size(), 0, reinterpret_cast<sockaddr*>(&from), fl);
}

// All sockets are bound before the first thread starts, so clients can connect as soon as the
// constructor returns.
PrinterEmulator::PrinterEmulator(std::string address, int main_port, int control_port, int snmp_port, Echo echo)
    : impl_(std::make_unique<Impl>()) {
  impl_->address = std::move(address);
  impl_->main_fd = Listen(impl_->address, main_port, SOCK_STREAM);
  impl_->control_fd = Listen(impl_->address, control_port, SOCK_STREAM);
  // A negative port lets the system choose, 0 takes the platform's agent port, and a positive one
  // is used as given.
  impl_->snmp_fd = Listen(impl_->address,
                          snmp_port < 0    ? 0
                          : snmp_port != 0 ? snmp_port
                                           : kq::snmp::AgentPort(),
                          SOCK_DGRAM);
  if (echo == Echo::kScripted) ScriptEchoReply(impl_->address);
  impl_->main_thread = kq::kernel::StartThread([this] { impl_->RunListener(impl_->main_fd, true); });
  impl_->control_thread = kq::kernel::StartThread([this] { impl_->RunListener(impl_->control_fd, false); });
  impl_->snmp_thread = kq::kernel::StartThread([this] { impl_->RunSnmp(); });
}

// The order matters: stop, join, then close. Closing earlier could leave a thread polling a
// descriptor number that has been given to something else.
PrinterEmulator::~PrinterEmulator() {
  impl_->stop = true;
  // The print thread exists only after AcceptPrintJobs, hence the joinable test.
  for (std::thread* t : {&impl_->main_thread, &impl_->control_thread, &impl_->snmp_thread, &impl_->print_thread})
    if (t->joinable()) t->join();
  ::close(impl_->main_fd);
  ::close(impl_->control_fd);
  ::close(impl_->snmp_fd);
  if (impl_->print_fd >= 0) ::close(impl_->print_fd);
}

// Only the first successful call counts; later ones return without replacing the handler. The
// handler is stored before the thread starts so that the first job reaches it, and it also
// receives jobs found on the main channel.
void PrinterEmulator::AcceptPrintJobs(int port, JobHandler received) {
  if (impl_->print_fd >= 0) return;
  {
    std::lock_guard lock(impl_->mutex);
    impl_->job_received = std::move(received);
  }
  impl_->print_fd = Listen(impl_->address, port, SOCK_STREAM);
  impl_->print_thread = kq::kernel::StartThread([this] { impl_->RunPrintPort(); });
}

// Gives the real port when 0 was asked for, or -1 while no print port is open.
int PrinterEmulator::print_port() const {
  if (impl_->print_fd < 0) return -1;
  sockaddr_in a{};
  socklen_t n = sizeof a;
  if (::getsockname(impl_->print_fd, reinterpret_cast<sockaddr*>(&a), &n) != 0) return -1;
  return ntohs(a.sin_port);
}

std::vector<wire::Bytes> PrinterEmulator::PrintJobs() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->print_jobs;
}

// Counts jobs since construction, not since the call, so it returns at once if enough are there.
// False means that 10 seconds passed first.
bool PrinterEmulator::WaitForPrintJobs(std::size_t count) const {
  std::unique_lock lock(impl_->mutex);
  return impl_->arrived.wait_for(lock, std::chrono::seconds(10), [&] { return impl_->print_jobs.size() >= count; });
}

const std::string& PrinterEmulator::address() const { return impl_->address; }

int PrinterEmulator::main_port() const {
  sockaddr_in a{};
  socklen_t n = sizeof a;
  if (::getsockname(impl_->main_fd, reinterpret_cast<sockaddr*>(&a), &n) != 0) return -1;
  return ntohs(a.sin_port);
}

// Replaces an earlier answer or Ignore for the code, but a handler set by AnswerWith still takes
// precedence.
void PrinterEmulator::Answer(std::uint16_t request_code, std::uint16_t reply_code, wire::Bytes payload) {
  std::lock_guard lock(impl_->mutex);
  impl_->answers[request_code] = {reply_code, std::move(payload)};
}

// Stores the marker instead of erasing the entry: without an entry, code 22 would get its default
// reply.
void PrinterEmulator::Ignore(std::uint16_t request_code) {
  std::lock_guard lock(impl_->mutex);
  impl_->answers[request_code] = {0xFFFF, {}};
}

// The handler runs on the main channel's thread, once per matching item, and may return several
// reply items or none.
void PrinterEmulator::AnswerWith(std::uint16_t request_code, ItemsHandler handler) {
  std::lock_guard lock(impl_->mutex);
  impl_->items_handlers[request_code] = std::move(handler);
}

void PrinterEmulator::AnswerControl(std::uint16_t code, std::uint16_t reply_code, wire::Bytes payload) {
  std::lock_guard lock(impl_->mutex);
  impl_->control_answers[code] = {reply_code, std::move(payload)};
}

// Without a value the agent answers with an error; to get no answer at all, use SetSnmpSilent.
void PrinterEmulator::SetDeviceId(std::optional<std::string> device_id) {
  std::lock_guard lock(impl_->mutex);
  impl_->device_id = std::move(device_id);
}

void PrinterEmulator::SetSnmpSilent(bool silent) {
  std::lock_guard lock(impl_->mutex);
  impl_->snmp_silent = silent;
}

// Stays in force for later main-channel requests until set again; a request that has already
// copied its faults keeps the old ones.
void PrinterEmulator::SetFaults(const Faults& faults) {
  std::lock_guard lock(impl_->mutex);
  impl_->faults = faults;
}

void PrinterEmulator::SetControlFaults(const Faults& faults) {
  std::lock_guard lock(impl_->mutex);
  impl_->control_faults = faults;
}

// Returns a copy, since the serving threads may append while the caller reads.
std::vector<PrinterEmulator::Recorded> PrinterEmulator::Requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->requests;
}

std::vector<PrinterEmulator::SnmpRecorded> PrinterEmulator::SnmpRequests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->snmp_requests;
}

// Counts main and control replies together, but not SNMP responses.
std::size_t PrinterEmulator::RepliesSent() const { return impl_->replies_sent.load(); }

// Counts main and control requests together since construction; SNMP requests do not count. Gives
// up after 10 seconds.
bool PrinterEmulator::WaitForRequests(std::size_t count) const {
  std::unique_lock lock(impl_->mutex);
  return impl_->arrived.wait_for(lock, std::chrono::seconds(10), [&] { return impl_->requests.size() >= count; });
}

}  // namespace kq::testkit
