// kqprinteremu: a printer on the network for manual runs and other processes' tests.
//
//   kqprinteremu --address 127.0.0.N [--snmp-port P] [--device-id TEXT]
//                [--answer REQ:REPLY:HEX]... [--control CODE:REPLY:HEX]... [--split N]
//                [--usb INSTANCE_ID --usb-port PORT] [--jobs FOLDER] [--queue NAME]
//
// Serves the main channel (48000), the network-control channel (48001), the RAW print port
// (9100) and SNMP at the address, with the host root of KQ_HOST_ROOT (the machine's own ICMP
// echo answers for the address; no echo script is left in the root), and runs until it is
// stopped (SIGINT, SIGTERM) or, where its standard input is a pipe or the terminal it runs in the
// foreground of, until that input ends (Ctrl-D). Started in the background (`&` at a terminal, or
// in a script, whose background jobs read /dev/null) it does not read its input, so it is neither
// stopped by the shell nor ended at once. An address where a printer already answers on the main
// channel is refused at once, naming it, as two printers on one address would take each other's
// requests. Every print job is listed on
// standard output as it arrives, and with --jobs kept in that folder as job-<n>.prn; every
// request is listed when the emulator ends. With --usb it is also plugged in as the USB printer
// with that instance id on the spooler port PORT (the device id is the one of --device-id) and
// takes the request jobs of that port. With --queue the host root gets a spooler queue of that
// name with the package's driver on a standard TCP/IP port to the address (kept for later runs),
// so that caredesk and flashkit find the printer without more set-up. It answers as this model
// does every request that caredesk and flashkit send (testkit/model_printer.h); --answer and
// --control replace the answer of a request.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/host.h"
#include "platform/snmp.h"
#include "platform/spooler.h"
#include "platform/usb.h"
#include "testkit/emulator.h"
#include "testkit/model_printer.h"
#include "testkit/usb_device.h"

namespace {

bool ParseTriple(const std::string& text, unsigned& a, unsigned& b, kq::testkit::wire::Bytes& payload) {
  auto first = text.find(':');
  auto second = first == std::string::npos ? std::string::npos : text.find(':', first + 1);
  if (second == std::string::npos) return false;
  a = static_cast<unsigned>(std::strtoul(text.substr(0, first).c_str(), nullptr, 0));
  b = static_cast<unsigned>(std::strtoul(text.substr(first + 1, second - first - 1).c_str(), nullptr, 0));
  std::string hex = text.substr(second + 1);
  if (hex.size() % 2 != 0 || a > 0xFFFF || b > 0xFFFF) return false;
  for (std::size_t i = 0; i < hex.size(); i += 2)
    payload.push_back(static_cast<std::uint8_t>(std::strtoul(hex.substr(i, 2).c_str(), nullptr, 16)));
  return true;
}

int Usage() {
  std::fprintf(stderr,
               "usage: kqprinteremu --address 127.0.0.N [--snmp-port P] [--device-id TEXT]\n"
               "                    [--answer REQ:REPLY:HEX]... [--control CODE:REPLY:HEX]... [--split N]\n"
               "                    [--usb INSTANCE_ID --usb-port PORT] [--jobs FOLDER] [--queue NAME]\n");
  return 2;
}

// The queue a person's caredesk and flashkit find: the package's driver on a standard TCP/IP port
// named after the address, as the installer lays it out for a printer on the network, the user
// who installed it among those who may administer it (the check patterns are sent only through
// a queue the sender may administer).
bool AddNetworkQueue(const std::string& queue, const std::string& address) {
  const std::u16string host = kq::host::Utf8ToWide(address);
  const std::u16string port = u"IP_" + host;
  std::vector<std::u16string> administrators{u"admin"};
  if (kq::spooler::CurrentUser() != u"admin") administrators.push_back(kq::spooler::CurrentUser());
  return kq::spooler::AddPort({.name = port, .kind = kq::spooler::PortKind::StandardTcpIp, .hostAddress = host}) &&
         kq::spooler::AddQueue({.name = kq::host::Utf8ToWide(queue),
                                .driver = u"Veltrin KQV-6 Polytint PLVM",
                                .port = port,
                                .fullAccess = administrators});
}

// True when something already accepts connections on the main channel of the address: another
// emulator, or a printer.
bool MainChannelTaken(const std::string& address) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(48000);
  if (::inet_pton(AF_INET, address.c_str(), &a.sin_addr) != 1) return false;
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool taken = ::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
  ::close(fd);
  return taken;
}

// Whether the standard input is one whose end means "stop": a pipe or file, or the terminal when
// this process is in its foreground. /dev/null (a script's background job) and a terminal read from
// the background (where the shell would stop the process) are not.
bool InputEndsTheRun() {
  struct stat in {};
  if (::fstat(STDIN_FILENO, &in) != 0) return false;
  struct stat null {};
  if (S_ISCHR(in.st_mode) && ::stat("/dev/null", &null) == 0 && in.st_rdev == null.st_rdev) return false;
  if (::isatty(STDIN_FILENO) != 0) return ::tcgetpgrp(STDIN_FILENO) == ::getpgrp();
  return true;
}

// The write end of the pipe that ends the run: a signal handler (in whichever thread the signal
// reaches, as the platform may have started threads of its own before main) or the end of the
// input writes a byte to it.
int g_stop_pipe = -1;
int g_stop_read = -1;

void OnStopSignal(int /*signal*/) {
  const char byte = 0;
  [[maybe_unused]] const ssize_t n = ::write(g_stop_pipe, &byte, 1);
}

// SIGINT and SIGTERM end the run from here on (set before the emulator says it listens, so that a
// stop right after that line is not lost).
bool CatchStopSignals() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  g_stop_read = fds[0];
  g_stop_pipe = fds[1];
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  return ::sigaction(SIGINT, &action, nullptr) == 0 && ::sigaction(SIGTERM, &action, nullptr) == 0;
}

// Waits until SIGINT or SIGTERM arrives, or the input ends where its end means stop; the requests
// are listed after it returns.
void WaitUntilStopped() {
  if (InputEndsTheRun()) {
    std::thread([] {
      std::string line;
      while (std::getline(std::cin, line)) {
      }
      OnStopSignal(0);
    }).detach();
  }
  char byte = 0;
  while (::read(g_stop_read, &byte, 1) < 0 && errno == EINTR) {
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string address;
  std::string device_id = "MFG:Veltrin;CMD:QDV;MDL:KQV600 PLVM;CLS:PRINTER;";
  struct Rule {
    bool control;
    unsigned code, reply;
    kq::testkit::wire::Bytes payload;
  };
  std::vector<Rule> rules;
  kq::testkit::PrinterEmulator::Faults faults;
  std::string usb_id, usb_port, jobs_folder, queue;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (i + 1 >= argc) return Usage();
    std::string value = argv[++i];
    if (arg == "--address") {
      address = value;
    } else if (arg == "--snmp-port") {
      kq::snmp::SetAgentPort(static_cast<std::uint16_t>(std::strtoul(value.c_str(), nullptr, 10)));
    } else if (arg == "--device-id") {
      device_id = value;
    } else if (arg == "--usb") {
      usb_id = value;
    } else if (arg == "--usb-port") {
      usb_port = value;
    } else if (arg == "--queue") {
      queue = value;
    } else if (arg == "--jobs") {
      jobs_folder = value;
    } else if (arg == "--split") {
      faults.split = std::strtoul(value.c_str(), nullptr, 10);
    } else if (arg == "--answer" || arg == "--control") {
      Rule r{arg == "--control", 0, 0, {}};
      if (!ParseTriple(value, r.code, r.reply, r.payload)) return Usage();
      rules.push_back(std::move(r));
    } else {
      return Usage();
    }
  }
  if (address.empty() || usb_id.empty() != usb_port.empty()) return Usage();
  if (MainChannelTaken(address)) {
    std::fprintf(stderr,
                 "kqprinteremu: %s is taken: a printer already answers there (port 48000); stop it or give "
                 "another --address\n",
                 address.c_str());
    return 1;
  }
  if (!queue.empty() && !AddNetworkQueue(queue, address)) {
    std::fprintf(stderr, "kqprinteremu: cannot add the queue %s\n", queue.c_str());
    return 1;
  }
  try {
    // A person's host root gets no scripted echo: the machine's own echo of the loopback
    // address answers, as it does for a printer on the network.
    kq::testkit::PrinterEmulator printer(address, 48000, 48001, 0, kq::testkit::PrinterEmulator::Echo::kMachine);
    printer.SetDeviceId(device_id);
    printer.SetFaults(faults);
    kq::testkit::ModelPrinter model(printer);
    for (const Rule& r : rules) {
      if (r.control)
        printer.AnswerControl(static_cast<std::uint16_t>(r.code), static_cast<std::uint16_t>(r.reply), r.payload);
      else  // in place of the model's answer, whatever that is
        printer.AnswerWith(static_cast<std::uint16_t>(r.code),
                           [item = kq::testkit::wire::Item{static_cast<std::uint16_t>(r.reply), r.payload}](
                               const kq::testkit::wire::Item&) { return std::vector<kq::testkit::wire::Item>{item}; });
    }
    std::unique_ptr<kq::testkit::EmulatedUsbDevice> usb;
    if (!usb_id.empty()) {
      const std::u16string id = kq::host::Utf8ToWide(usb_id);
      kq::usb::AddPrinter({.instanceId = id, .portName = kq::host::Utf8ToWide(usb_port), .deviceId = device_id});
      usb = std::make_unique<kq::testkit::EmulatedUsbDevice>(printer, id);
      std::printf("USB printer %s on %s\n", usb_id.c_str(), usb_port.c_str());
    }
    // A job is written under a temporary name and renamed when complete, so that a file named
    // job-<n>.prn always holds a whole job.
    printer.AcceptPrintJobs(9100, [&jobs_folder](std::size_t index, const kq::testkit::wire::Bytes& job) {
      std::string kept;
      if (!jobs_folder.empty()) {
        namespace fs = std::filesystem;
        std::error_code ec;
        fs::create_directories(jobs_folder, ec);
        const fs::path file = fs::path(jobs_folder) / ("job-" + std::to_string(index + 1) + ".prn");
        const fs::path part = file.string() + ".part";
        {
          std::ofstream out(part, std::ios::binary | std::ios::trunc);
          out.write(reinterpret_cast<const char*>(job.data()), static_cast<std::streamsize>(job.size()));
          if (!out) ec = std::make_error_code(std::errc::io_error);
        }
        if (!ec) fs::rename(part, file, ec);
        if (ec) {
          fs::remove(part, ec);
          kept = " (could not be kept in " + jobs_folder + ")";
        } else {
          kept = ", kept as " + file.string();
        }
      }
      std::printf("print job %zu: %zu bytes%s\n", index + 1, job.size(), kept.c_str());
      std::fflush(stdout);
    });
    if (!CatchStopSignals()) throw std::runtime_error("cannot catch SIGINT and SIGTERM");
    std::printf("printer at %s\n", address.c_str());
    std::fflush(stdout);
    WaitUntilStopped();
    for (const auto& r : printer.Requests()) {
      std::printf("channel %d: %zu bytes", r.channel, r.bytes.size());
      if (r.request) {
        std::printf(", id %u, items", r.request->id);
        for (const auto& item : r.request->items) std::printf(" %u", item.code);
      }
      std::printf("\n");
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kqprinteremu: %s\n", e.what());
    return 1;
  }
  return 0;
}
