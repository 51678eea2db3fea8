// Printer choice and sending: the compatible queues of an open print-data file (by the file's
// extension), the operator's pick among several, and the send through the job-file sender.
//
// Runs on the viewer's UI thread. Results are string ids of the message to show (0 for none),
// as the main dialog's Send button expects them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win.h"

namespace kq::viewer {

// The file type of a print-data file by the extension after the last '.' (any case):
// ".qdv6e" 5, ".qdv6" 4, ".qdvpr" and ".qdvp" 3, ".qdv4" 2, anything else 0.
int FileTypeOf(std::u16string_view path);
// The walk mask of a file type: local or USB and network ports (never file output) with the
// models that take the type's jobs.
std::uint32_t TargetMaskOf(int fileType);

// Result of Choose when the operator closed the list without choosing (no message).
constexpr int kChooseClosed = 512;

// The candidate queues of one walk, at most ten.
class PrinterCandidates {
 public:
  static constexpr std::size_t kMaxPrinters = 10;
  struct Printer {
    std::u16string name;
    std::uint32_t classification = 0;
  };

  // Stores the queue; false (the walk then stops) when ten are already held.
  bool AddPrinter(const WCHAR* queueName, std::uint32_t classification);
  // The walk's callback over a PrinterCandidates context.
  static int Callback(std::uint32_t classification, const WCHAR* queueName, void* context);

  const std::vector<Printer>& Printers() const { return printers_; }

 private:
  std::vector<Printer> printers_;
};

class CPrinter {
 public:
  static constexpr const WCHAR* kDefaultQueue = u"Veltrin KQV-6 PT";

  virtual ~CPrinter() = default;

  // The operator's pick among several candidates: IDOK with the index chosen (-1 for none),
  // anything else when the list was closed.
  using AskFn = std::function<int(const PrinterCandidates& candidates, int& chosen)>;

  // Finds the compatible queues of a file type and picks one: 0 with the queue chosen; 569
  // (more than ten), 570 (none) or 579 (the operator confirmed without a selection): the
  // message to show; kChooseClosed when the operator closed the list; or the walk's own
  // negative failure (nothing to show). `ask` is asked only when there are several.
  int Choose(int fileType, const AskFn& ask);
  // The choice after a walk that returned `walk`, as Choose makes it.
  int ChooseFrom(int walk, const PrinterCandidates& candidates, const AskFn& ask);

  // Sends the file to the chosen queue: 0, 571 (communication) or 572 (the file), with the code
  // shown beside the message in *shownCode.
  int Send(const WCHAR* filePath, int fileType, int* shownCode);

  const std::u16string& Queue() const { return queue_; }
  std::uint32_t Classification() const { return classification_; }

 private:
  std::u16string queue_ = kDefaultQueue;
  std::uint32_t classification_ = 0;
};

// The message and the shown code of a job-file send result.
int MapSendResult(int sendResult, int* shownCode);

}  // namespace kq::viewer
