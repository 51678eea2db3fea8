// The RAW print-job transport over a spooler queue or a TCP connection.
#include <algorithm>
#include <cstring>
#include <new>

#include "hosthelpers/discovery.h"
#include "hosthelpers/printjob.h"
#include "platform/net.h"

namespace hosthelpers {
namespace {

namespace net = kq::net;

// The largest job the network frame can describe (its length field is 32 bits).
constexpr std::uint64_t kMaxNetworkJob = 0xFFFFFFFFu;

int SpoolBlock(PrintJob* job, const std::uint8_t* data, std::uint32_t length) {
  DWORD written = 0;
  if (!WritePrinter(job->queue, data, length, &written)) return kJobWriteFailed;
  if (written < length) return kJobShortWrite;
  return kJobOk;
}

int CloseNetwork(PrintJob* job) {
  if (!PingHost(job->hostAddress)) return kJobNoQueue;
  net::SOCKET s = net::socket(net::AF_INET, net::SOCK_STREAM, net::IPPROTO_TCP);
  if (s == net::INVALID_SOCKET) return kJobStartPageFailed;
  net::sockaddr_in to{};
  to.sin_family = net::AF_INET;
  to.sin_port = net::htons(kRawJobPort);
  to.sin_addr.s_addr = job->hostAddress;
  int result = kJobOk;
  if (net::connect(s, reinterpret_cast<const net::sockaddr*>(&to), sizeof(to)) != 0) {
    result = kJobStartPageFailed;
  } else {
    std::uint8_t header[8];
    MakeNetworkHeader(job->used, header);
    int sent = net::send(s, reinterpret_cast<const char*>(header), sizeof(header), 0);
    if (sent == net::SOCKET_ERROR)
      result = kJobWriteFailed;
    else if (sent != static_cast<int>(sizeof(header)))
      result = kJobShortWrite;
    // The job goes in one burst; send() hands over at most INT_MAX bytes a call, so a job
    // beyond that is passed in as many calls as it needs.
    std::uint32_t at = 0;
    while (result == kJobOk && at < job->used) {
      std::uint32_t part = std::min<std::uint32_t>(job->used - at, 0x40000000u);
      sent = net::send(s, reinterpret_cast<const char*>(job->buffer + at), static_cast<int>(part), 0);
      if (sent == net::SOCKET_ERROR)
        result = kJobWriteFailed;
      else if (sent != static_cast<int>(part))
        result = kJobShortWrite;
      at += part;
    }
  }
  net::closesocket(s);
  return result;
}

int CloseSpooler(PrintJob* job) {
  int result = kJobOk;
  if (job->used > 0) result = SpoolBlock(job, job->buffer, job->used);
  job->used = 0;
  BOOL pageEnded = EndPagePrinter(job->queue);
  BOOL docEnded = EndDocPrinter(job->queue);
  if (job->queue) ClosePrinter(job->queue);
  job->queue = nullptr;
  if (result != kJobOk) return result;
  if (!docEnded) return kJobEndDocFailed;
  if (!pageEnded) return kJobEndPageFailed;
  return kJobOk;
}

}  // namespace

void MakeNetworkHeader(std::uint32_t length, std::uint8_t out[8]) {
  out[0] = 0x40;
  out[1] = 0x40;
  out[2] = 0x00;
  out[3] = 0x00;
  out[4] = static_cast<std::uint8_t>(length >> 24);
  out[5] = static_cast<std::uint8_t>(length >> 16);
  out[6] = static_cast<std::uint8_t>(length >> 8);
  out[7] = static_cast<std::uint8_t>(length);
}

int OpenPrintJob(PrintJob** holder, const WCHAR* printer, const WCHAR* documentName) {
  if (!holder) return kJobNoQueue;
  auto* job = new (std::nothrow) PrintJob{};
  *holder = job;
  if (!job) return kJobNoQueue;
  net::WSADATA wsa;
  net::WSAStartup(net::MAKEWORD(2, 0), &wsa);

  int result = kJobOk;
  if (CanOpenPrinterFullAccess(printer)) {
    job->capacity = kSpoolBlock;
    if (!OpenPrinterW(printer, &job->queue, nullptr)) {
      job->queue = nullptr;
      result = kJobNoQueue;
    } else {
      std::u16string name = documentName ? documentName : kDefaultDocumentName;
      std::u16string datatype = u"RAW";
      DOC_INFO_1W info{name.data(), nullptr, datatype.data()};
      if (StartDocPrinterW(job->queue, 1, reinterpret_cast<const BYTE*>(&info)) == 0)
        result = kJobStartDocFailed;
      else if (!StartPagePrinter(job->queue))
        result = kJobStartPageFailed;
    }
  } else {
    // Not a queue this user may administer: a host reached directly. A name that does not
    // resolve leaves the address 0, and the job then fails at its first block or at the close.
    job->hostAddress = ResolveIPv4(printer);
    job->capacity = kNetworkStep;
  }
  job->buffer = new (std::nothrow) std::uint8_t[job->capacity];
  if (!job->buffer) job->capacity = 0;
  job->used = 0;
  return result;
}

int WritePrintJob(PrintJob* job, const std::uint8_t* data, std::uint32_t length) {
  if (!job || length == 0) return kJobOk;
  if (!data) return kJobWriteFailed;
  if (job->hostAddress == 0) {
    if (!job->buffer || job->capacity < kSpoolBlock) return kJobWriteFailed;
    while (length > 0) {
      std::uint32_t part = std::min(length, kSpoolBlock - job->used);
      std::memcpy(job->buffer + job->used, data, part);
      job->used += part;
      data += part;
      length -= part;
      if (job->used == kSpoolBlock) {
        int r = SpoolBlock(job, job->buffer, kSpoolBlock);
        job->used = 0;
        if (r != kJobOk) return r;
      }
    }
    return kJobOk;
  }
  // Network path: the whole job is held until the close, in a buffer grown in 16 MiB steps.
  std::uint64_t wanted = static_cast<std::uint64_t>(job->used) + length;
  if (wanted > kMaxNetworkJob) return kJobShortWrite;  // the frame cannot describe it
  if (wanted > job->capacity || !job->buffer) {
    std::uint64_t capacity = job->capacity ? job->capacity : kNetworkStep;
    while (capacity < wanted) capacity += kNetworkStep;
    capacity = std::min(capacity, kMaxNetworkJob);
    auto* grown = new (std::nothrow) std::uint8_t[capacity];
    if (!grown) return kJobWriteFailed;
    if (job->used) std::memcpy(grown, job->buffer, job->used);
    delete[] job->buffer;
    job->buffer = grown;
    job->capacity = static_cast<std::uint32_t>(capacity);
  }
  std::memcpy(job->buffer + job->used, data, length);
  job->used += length;
  return kJobOk;
}

int ClosePrintJob(PrintJob** holder) {
  if (!holder || !*holder) return kJobOk;
  PrintJob* job = *holder;
  int result = job->hostAddress ? CloseNetwork(job) : CloseSpooler(job);
  if (job->queue) ClosePrinter(job->queue);
  delete[] job->buffer;
  delete job;
  net::WSACleanup();
  *holder = nullptr;
  return result;
}

}  // namespace hosthelpers
