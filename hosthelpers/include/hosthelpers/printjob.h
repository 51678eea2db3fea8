// RAW print-job transport: one complete job of raw printer bytes to a printer, either as a RAW
// job through a spooler queue or, when the name is not a queue this user may open with full
// access, over TCP to port 48000 of the host the name resolves to.
//
// The transport only moves bytes. A job belongs to one thread from open to close. The caller
// always closes a job after opening it, also when the open failed (the close then releases what
// the open allocated, and its result is ignored).
#pragma once

#include <cstdint>

#include "platform/spooler.h"
#include "platform/win.h"

namespace hosthelpers {

// Result codes of the transport.
constexpr int kJobOk = 0;
constexpr int kJobNoQueue = -2;  // open: the queue cannot be opened for printing;
                                 // close (network): the host did not answer the echo
constexpr int kJobStartDocFailed = -3;
constexpr int kJobStartPageFailed = -4;  // open; close (network): the TCP connection failed
constexpr int kJobWriteFailed = -6;      // WritePrinter or a socket send failed
constexpr int kJobShortWrite = -7;       // fewer bytes written or sent than asked
constexpr int kJobEndPageFailed = -8;
constexpr int kJobEndDocFailed = -9;

constexpr std::uint32_t kSpoolBlock = 2048;                  // spooler path: write block
constexpr std::uint32_t kNetworkStep = 16u * 1024u * 1024u;  // network path: buffer growth step
constexpr std::uint16_t kRawJobPort = 48000;
constexpr const WCHAR* kDefaultDocumentName = u"KQ DATA";

// One open job. The path is fixed at open: a queue handle (spooler path) or a host address
// (network path), never both.
struct PrintJob {
  HANDLE queue = nullptr;          // spooler path
  std::uint32_t hostAddress = 0;   // network path, network byte order
  std::uint32_t used = 0;          // bytes waiting in the buffer
  std::uint32_t capacity = 0;      // 2,048 (spooler) or a multiple of 16 MiB (network)
  std::uint8_t* buffer = nullptr;  // owned by the job
};

// Opens a job on `printer` (queue name, host name or dotted address) under the spool document
// name `documentName` ("KQ DATA" when null). Returns 0, -2, -3 or -4; *holder receives the job
// in every case (null only when no memory is left).
int OpenPrintJob(PrintJob** holder, const WCHAR* printer, const WCHAR* documentName);
// Adds bytes to the job. Spooler path: every full 2,048-byte block goes to the queue at once;
// network path: the bytes are held until the close. Returns 0, -6 or -7; a null job returns 0.
// After a failure the caller stops writing and closes.
int WritePrintJob(PrintJob* job, const std::uint8_t* data, std::uint32_t length);
// Finishes the job (spooler path: the last block and the end of page and document; network
// path: echo check, connection to port 48000, the 8-byte "@@" header and the bytes), releases
// everything and sets *holder to null. Returns the first failure: 0, -2, -4, -6, -7, -8 or -9; a
// null holder or job returns 0.
int ClosePrintJob(PrintJob** holder);

// The 8-byte frame header of a network job: "@@", two zero bytes, the length big-endian.
void MakeNetworkHeader(std::uint32_t length, std::uint8_t out[8]);

}  // namespace hosthelpers
