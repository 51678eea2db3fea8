/*
 * Chooses a print queue for a print-data file and sends the file there. The extension gives a file
 * type, the type gives a walk mask, and the walk fills a candidate list through a static callback.
 * A successful pick stores the queue's name and classification in the object, and sending uses
 * whatever name is stored, so without a pick the job goes to the default queue.
 */
#include "printer.h"

#include <algorithm>

#include "hosthelpers/discovery.h"
#include "hosthelpers/jobfile.h"
#include "hosthelpers/model_table.h"
#include "hosthelpers/printjob.h"
#include "platform/host.h"
#include "platform/ui.h"
#include "resource.h"

namespace kq::viewer {

namespace {

// Folds only A to Z, which is enough because the extensions compared are plain ASCII.
std::u16string Lower(std::u16string_view text) {
  std::u16string out(text);
  for (char16_t& c : out)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return out;
}

}  // namespace

// The last dot of the whole path counts, so a dot in a folder name with none after it yields a
// tail that matches nothing, hence 0.
int FileTypeOf(std::u16string_view path) {
  const std::size_t dot = path.rfind(u'.');
  if (dot == std::u16string_view::npos) return 0;
  const std::u16string ext = Lower(path.substr(dot));
  if (ext == u".qdv6e") return 5;
  if (ext == u".qdv6") return 4;
  if (ext == u".qdvpr" || ext == u".qdvp") return 3;
  if (ext == u".qdv4") return 2;
  return 0;
}

// The lower the type, the more models qualify: four for 2, two for 4. The default covers 5 and
// also 0, an unknown extension.
std::uint32_t TargetMaskOf(int fileType) {
  using namespace hosthelpers;
  const std::uint32_t ports = kPortLocal | kPortNetwork;
  switch (fileType) {
    case 2: return ports | kModelKqv4 | kModelKqvPro | kModelKqv6 | kModelKqv6Pt;
    case 3: return ports | kModelKqvPro | kModelKqv6 | kModelKqv6Pt;
    case 4: return ports | kModelKqv6 | kModelKqv6Pt;
    default: return ports | kModelKqv6Pt;
  }
}

bool PrinterCandidates::AddPrinter(const WCHAR* queueName, std::uint32_t classification) {
  if (printers_.size() >= kMaxPrinters) return false;
  printers_.push_back({queueName != nullptr ? std::u16string(queueName) : std::u16string(), classification});
  return true;
}

int PrinterCandidates::Callback(std::uint32_t classification, const WCHAR* queueName, void* context) {
  return static_cast<PrinterCandidates*>(context)->AddPrinter(queueName, classification) ? 1 : 0;
}

int CPrinter::Choose(int fileType, const AskFn& ask) {
  PrinterCandidates candidates;
  const int walk = hosthelpers::EnumTargetPrinters(TargetMaskOf(fileType), &PrinterCandidates::Callback, &candidates);
  return ChooseFrom(walk, candidates, ask);
}

// On any non-zero result the stored queue and classification stay as they were.
int CPrinter::ChooseFrom(int walk, const PrinterCandidates& candidates, const AskFn& ask) {
  if (walk == hosthelpers::kWalkStopped) return IDS_TOO_MANY_PRINTERS;
  if (walk != hosthelpers::kWalkDone) return walk;
  const auto& printers = candidates.Printers();
  // Starts at -1 so that a confirmed list without a selection fails the range check below.
  int chosen = -1;
  if (printers.empty()) return IDS_PRINTER_NOT_FOUND;
  if (printers.size() == 1) {
    chosen = 0;
  } else {
    if (!ask || ask(candidates, chosen) != IDOK) return kChooseClosed;
    if (chosen < 0 || chosen >= static_cast<int>(printers.size())) return IDS_NOT_SELECTED;
  }
  queue_ = printers[static_cast<std::size_t>(chosen)].name;
  classification_ = printers[static_cast<std::size_t>(chosen)].classification;
  return 0;
}

int MapSendResult(int sendResult, int* shownCode) {
  int shown = 0;
  int message = IDS_COMM_ERROR;
  switch (sendResult) {
    case hosthelpers::kSendNoFile:
      message = IDS_OPEN_ERROR;
      shown = -1;
      break;
    case hosthelpers::kJobNoQueue: shown = -3; break;
    case hosthelpers::kJobStartDocFailed: shown = -4; break;
    case hosthelpers::kJobStartPageFailed: shown = -5; break;
    case hosthelpers::kJobWriteFailed:
    case hosthelpers::kJobShortWrite: shown = -6; break;
    // A job that could not be ended never reaches the printer: the send failed.
    case hosthelpers::kJobEndPageFailed: shown = -7; break;
    case hosthelpers::kJobEndDocFailed: shown = -8; break;
    // Every code without its own case counts as sent, so a new failure code needs one above.
    default:  // sent
      message = 0;
      break;
  }
  if (shownCode != nullptr) *shownCode = shown;
  return message;
}

int CPrinter::Send(const WCHAR* filePath, int /*fileType*/, int* shownCode) {
  return MapSendResult(hosthelpers::SendJobFile(queue_.c_str(), filePath, 0), shownCode);
}

}  // namespace kq::viewer
