#include "job.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "destination.h"
#include "driver_files.h"
#include "platform/host.h"
#include "platform/spooler.h"

namespace kqprint {

bool CompleteJob(const SpooledJob& job, bool transFile) {
  if (job.status & (JOB_STATUS_ERROR | JOB_STATUS_DELETING)) return false;
  const auto* head = reinterpret_cast<const std::uint8_t*>(job.head.data());
  if (transFile) {
    // The header record: "##", opcode 0, length 8.
    static constexpr std::uint8_t kHeader[] = {0x23, 0x23, 0, 0, 0, 0, 0, 8};
    return job.size >= 16 && job.head.size() >= sizeof kHeader && std::memcmp(head, kHeader, sizeof kHeader) == 0;
  }
  // Lead-in and start command; at the end the end command, then zero padding to a whole 2,048
  // bytes and 2,048 more (so the end command lies in the last 4,112 bytes).
  constexpr std::size_t kLeadIn = 2432, kBlock = 2048;
  static constexpr std::uint8_t kStart[] = {0x1B, 0x7C, 0x31, 0x30, 0x40, 0x0C, 0x50};
  static constexpr std::uint8_t kEnd[] = {0x1B, 0x7C, 0x31, 0x30, 0x24, 0, 0, 0};
  if (job.pages == 0 || job.size < kLeadIn + 32 + 16 + kBlock || job.size % kBlock != 0) return false;
  if (job.head.size() < kLeadIn + sizeof kStart) return false;
  if (std::any_of(head, head + kLeadIn, [](std::uint8_t v) { return v != 0; })) return false;
  if (std::memcmp(head + kLeadIn, kStart, sizeof kStart) != 0) return false;
  const auto* tail = reinterpret_cast<const std::uint8_t*>(job.tail.data());
  const std::size_t n = job.tail.size();
  if (n == 0 || n > job.size) return false;
  std::size_t last = n;  // one past the last byte of the tail that is not zero
  while (last > 0 && tail[last - 1] == 0) --last;
  // The end command's later bytes may be zero: it begins 5 to 16 bytes before `last` ('$' is
  // its fifth byte), and a whole block of zeros follows it.
  for (std::size_t at = last >= 16 ? last - 16 : 0; at + 5 <= last; ++at)
    if (at + 16 + kBlock <= n && at + sizeof kEnd <= n && std::memcmp(tail + at, kEnd, sizeof kEnd) == 0) return true;
  return false;
}

namespace {

// The spooler's record of the job and the two ends of its bytes.
SpooledJob Spooled(const std::u16string& queue, DWORD jobId) {
  SpooledJob s;
  for (const auto& record : kq::spooler::Jobs(queue)) {
    if (record.id != jobId) continue;
    s.size = record.size;
    s.pages = record.pages;
    s.status = record.status;
  }
  s.head = kq::spooler::JobBytes(jobId, 0, static_cast<DWORD>(std::min<std::uint64_t>(s.size, kHeadBytes)));
  const std::uint64_t from = s.size > kTailBytes ? s.size - kTailBytes : 0;
  s.tail = kq::spooler::JobBytes(jobId, from, static_cast<DWORD>(s.size - from));
  return s;
}

// What the job's run saw of it beside the driver host's result.
struct Seen {
  bool diskFull = false;  // a band failed on a full disk
  bool complete = false;  // the job was whole when it went to its port
  bool standIn = false;   // kqprint played the messenger
};

// What became of the job at its port, from the queue's record of it.
void ConcludeDelivery(const kq::spooler::JobRecord& record, JobOutcome& outcome) {
  outcome.delivery = record.delivery;
  outcome.target = record.deliveryTarget;
  outcome.bytes = record.size;
  if (record.delivery.empty()) {
    outcome.failure = "the job did not reach the queue's port";
  } else if (record.delivery == "messenger" && record.deliveryError == ERROR_CANCELLED) {
    outcome.failure = "it was offered for saving through the messenger, and nobody saved it";
    if (!record.deliveryTarget.empty()) outcome.failure += "; its print file is kept as " + record.deliveryTarget;
  } else if (record.deliveryError != 0) {
    outcome.failure =
        (record.delivery == "tcp"   ? "the printer at " + record.deliveryTarget + " did not take the job: "
         : record.delivery == "usb" ? "the printer on " + record.deliveryTarget + " did not take the job: "
                                    : "the queue's port did not take the job: ") +
        DeliveryError(record.deliveryError);
  } else {
    outcome.printed = true;
  }
}

// What became of the job, from the driver host's result and the queue's record of it.
void Conclude(const kq::unidrv::JobResult& result, const Seen& seen, const std::u16string& queue, JobOutcome& outcome) {
  const std::string shownWhere =
      seen.standIn ? "the driver's message is above" : "the messenger shows the driver's message";
  if (FAILED(result.hr) && result.jobId == 0) {
    outcome.failure = "the driver host could not print (error 0x" + [&] {
      char hex[16];
      std::snprintf(hex, sizeof hex, "%08X", static_cast<unsigned>(result.hr));
      return std::string(hex);
    }() + ")";
    return;
  }
  if (seen.diskFull || result.spoolError == ERROR_DISK_FULL || result.spoolError == ERROR_FILE_TOO_LARGE) {
    // On a full disk the driver's own message may not reach anyone: say what went wrong.
    const std::string root = kq::host::Root().string();
    outcome.failure = result.spoolError == ERROR_FILE_TOO_LARGE
                          ? "the job's spool file in " + (kq::host::Root() / "spooler" / "jobs").string() +
                                " would pass the file-size limit"
                          : "the disk of " + root + " is full: no room for the job";
    return;
  }
  if (result.abandoned || !seen.complete) {
    outcome.failure = "the driver did not finish the job (" + shownWhere + "); nothing was sent to the queue's port";
    return;
  }
  for (const auto& record : kq::spooler::Jobs(queue)) {
    if (record.id != result.jobId) continue;
    ConcludeDelivery(record, outcome);
    return;
  }
  outcome.failure = "no job was written";
}

}  // namespace

JobOutcome PrintPage(const PageJob& job, SideBySide& batch, std::size_t index,
                     const std::function<void(int rowsDone, int rows)>& progress) {
  JobOutcome outcome;
  // Every way out of the job ends it in the batch, so that the jobs after it go on.
  struct End {
    SideBySide& batch;
    std::size_t index;
    ~End() { batch.Ended(index); }
  } end{batch, index};
  DriverFiles files;
  if (!FilesOfQueueDriver(job.queue, files)) {
    outcome.failure = "the queue has no installed driver";
    return outcome;
  }
  batch.Begin(index);
  const std::uint64_t start = kq::clock::NowMs();
  const bool standIn = batch.StandIn();

  kq::unidrv::JobScript script;
  script.queue = job.queue;
  script.document = job.document;
  const auto* part = reinterpret_cast<const std::uint8_t*>(&job.part);
  script.privatePart.assign(part, part + sizeof job.part);
  script.driverItems = job.settings.driverItems;
  script.platenCommand = static_cast<DWORD>(job.settings.platen.id);
  script.copies = static_cast<DWORD>(job.settings.copies);
  script.bandHeight = 128;
  script.drawnPages = {job.page};
  bool bandFailed = false;
  bool diskFull = false;
  script.bandDone = [&](std::size_t, int rowsDone, int rows, HRESULT band) {
    if (FAILED(band)) {
      // A full disk also takes the driver's way of saying so (its message goes through files
      // of the root): look while the job's files still hold the room.
      struct statvfs fs {};
      if (!bandFailed && ::statvfs(kq::host::Root().c_str(), &fs) == 0 && fs.f_bavail == 0) diskFull = true;
      bandFailed = true;
    }
    if (progress) progress(rowsDone, rows);
    if (rowsDone < rows) batch.BetweenBands(index);
  };
  bool complete = false;
  script.endDocument = [&](DWORD jobId) {
    // The jobs reach their ports in the command's order; the stand-in steps aside while a port
    // offers this one to the messenger (SideBySide::StepAside).
    batch.ToPort(index);
    complete = !bandFailed && !batch.Shown(index) && (!job.drawnWhole || job.drawnWhole()) &&
               CompleteJob(Spooled(job.queue, jobId), job.part.outputMode == 1);
    return complete;
  };
  const kq::unidrv::JobResult result = kq::unidrv::RunJob({files.renderPlugin, kRenderPluginClass}, script);
  outcome.milliseconds = kq::clock::NowMs() - start;

  Conclude(result, {diskFull, complete, standIn}, job.queue, outcome);
  return outcome;
}

}  // namespace kqprint
