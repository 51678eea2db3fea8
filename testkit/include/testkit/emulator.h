// A printer on the network for tests: main channel (TCP 48000), network-control channel
// (TCP 48001) and SNMP (UDP, on the host root's SNMP port) at one loopback address 127.0.0.N,
// and on demand the RAW print port (TCP 9100) of a standard TCP/IP port's queue.
// It answers from a scripted state, records every request and can misbehave on demand:
// replies split into small sends, delayed on the platform clock, dropped, corrupted, preceded
// by a stale packet, or the connection closed without an answer.
//
// It speaks the wire format through its own codec (testkit/printer_wire.h) and plain POSIX
// sockets, apart from the library and the platform it tests. An emulator scripts the platform's
// ICMP echo for its address to answer (the test says so by making one), unless it is made with
// Echo::kMachine: then the machine's own echo of the loopback address answers, or does not.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "testkit/printer_wire.h"

namespace kq::testkit {

class PrinterEmulator {
 public:
  struct Faults {
    std::size_t split = 0;       // send replies in pieces of this many bytes (0: one send)
    std::uint64_t delay_ms = 0;  // platform-clock delay before a reply
    bool drop = false;           // read the request, never answer (connection stays open)
    bool close_without_reply = false;
    bool corrupt = false;              // the first item head of the reply reads "#$"
    bool stale_first = false;          // a packet with another sequence id goes first
    std::size_t items_per_packet = 0;  // spread the reply items over packets (0: one packet)
  };

  struct Recorded {
    int channel = 0;                       // 48000 or 48001
    wire::Bytes bytes;                     // the frame's data (main) or payload (control)
    std::optional<wire::Request> request;  // decoded main-channel request
    std::uint16_t control_code = 0;
  };

  struct SnmpRecorded {
    std::string community;
    std::string oid;
  };

  // address: "127.0.0.N". Ports default to the printer's; snmp_port 0 takes the host root's
  // SNMP port (kq::snmp::AgentPort()). A port of -1 (main and control: 0) is any free port, for
  // tests that reach the printer by other means than its address (main_port() tells which).
  enum class Echo { kScripted, kMachine };
  explicit PrinterEmulator(std::string address, int main_port = 48000, int control_port = 48001, int snmp_port = 0,
                           Echo echo = Echo::kScripted);
  ~PrinterEmulator();
  PrinterEmulator(const PrinterEmulator&) = delete;
  PrinterEmulator& operator=(const PrinterEmulator&) = delete;

  const std::string& address() const;
  // The port the main channel listens on.
  int main_port() const;

  // Scripted state. A request item with `request_code` is answered by one reply item
  // {reply_code, payload}. Item 22 is answered {48, 16 zero bytes} unless scripted otherwise.
  void Answer(std::uint16_t request_code, std::uint16_t reply_code, wire::Bytes payload);
  // Request items with this code get no reply item.
  void Ignore(std::uint16_t request_code);
  // A request item with `request_code` is answered by the items the handler returns, in that
  // order (none, one or many: a whole streamed log); it takes precedence over Answer and
  // Ignore. It runs on the emulator's thread, once per such item, outside the emulator's lock:
  // state it keeps guards itself.
  using ItemsHandler = std::function<std::vector<wire::Item>(const wire::Item& request_item)>;
  void AnswerWith(std::uint16_t request_code, ItemsHandler handler);
  // A control frame with `code` is answered by the frame {reply_code, payload}.
  void AnswerControl(std::uint16_t code, std::uint16_t reply_code, wire::Bytes payload);
  // The SNMP device id (an octet string). Unset: answered with NULL and error status 2.
  void SetDeviceId(std::optional<std::string> device_id);
  // SNMP requests are read and never answered.
  void SetSnmpSilent(bool silent);
  void SetFaults(const Faults& faults);
  void SetControlFaults(const Faults& faults);

  // Print jobs. After this call the emulator also listens on its address's RAW port (9100
  // unless given; 0 takes any free port, see print_port()), where a spooler's standard TCP/IP
  // port sends a job as the bytes of one connection: each connection's bytes, once the sender
  // has closed its side, are kept as one job. A main-channel frame whose data is a print
  // stream (its start command says 'P') is kept as a job as well. `received` (optional) is told
  // of every job kept, on the emulator's thread, with its index in PrintJobs().
  using JobHandler = std::function<void(std::size_t index, const wire::Bytes& job)>;
  void AcceptPrintJobs(int port = 9100, JobHandler received = {});
  int print_port() const;  // -1 before AcceptPrintJobs
  std::vector<wire::Bytes> PrintJobs() const;
  // Waits (real time, event-driven, 10 s at most) until this many print jobs were kept.
  bool WaitForPrintJobs(std::size_t count) const;

  std::vector<Recorded> Requests() const;
  std::vector<SnmpRecorded> SnmpRequests() const;
  // Replies sent so far on both channels (a paced test stops moving the clock once the reply
  // it waits for is out).
  std::size_t RepliesSent() const;
  // Waits (real time, event-driven, 10 s at most) until this many requests have arrived.
  bool WaitForRequests(std::size_t count) const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace kq::testkit
