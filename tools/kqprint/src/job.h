// One page printed as one job: through the driver host with the rendering plug-in installed in
// the driver folder, the page drawn band by band, the driver's messages on the terminal when
// no messenger runs, and a job the driver did not finish kept from its port.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "batch.h"
#include "driver/devmode.h"
#include "platform/unidrv.h"
#include "settings.h"

namespace kqprint {

struct PageJob {
  std::u16string queue;
  std::u16string document;  // the job's document name
  kq::driver::OemPrivateDevmode part{};
  JobSettings settings;
  kq::unidrv::DrawnPage page;
  // Whether the page was drawn whole (optional): false abandons the job before its port.
  std::function<bool()> drawnWhole;
};

struct JobOutcome {
  bool printed = false;  // the job reached its port and the port took it
  std::string failure;   // why not, when not
  std::string delivery;  // what the port did: "file", "tcp", "messenger" (saved there), ...
  // The file it wrote (a host path) or the printer's host:port; empty for the messenger, which
  // saves the job where its user chooses. A job the messenger was offered and nobody saved is
  // not printed: its failure names the print file the port kept instead.
  std::string target;
  std::uint64_t bytes = 0;
  std::uint64_t milliseconds = 0;  // from the job's start to its port
};

// Runs the job as job `index` of the batch, beside the batch's other jobs, and ends it there.
// `progress` (optional) is told after each band: the page's rows done and its rows in all.
JobOutcome PrintPage(const PageJob& job, SideBySide& batch, std::size_t index,
                     const std::function<void(int rowsDone, int rows)>& progress);

// What the spooler reports of a finished document, and the first and last bytes of its job.
struct SpooledJob {
  std::uint64_t size = 0;  // the job's bytes in all
  DWORD pages = 0;         // pages the driver ended
  DWORD status = 0;        // the job's status bits
  std::string head;        // the first bytes (up to kHeadBytes)
  std::string tail;        // the last bytes (up to kTailBytes; the whole job when it is shorter)
};
inline constexpr std::size_t kHeadBytes = 2448, kTailBytes = 8192;

// Whether that is a whole job: a print stream of at least one page from its lead-in to its end
// command and final padding, or, for a job that makes a trans file, a trans file from its
// header; and the spooler holds no error for it. Reads nothing but the job's ends.
bool CompleteJob(const SpooledJob& job, bool transFile);

}  // namespace kqprint
