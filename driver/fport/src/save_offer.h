// What the family's file-output port does with a finished job: it gives the job to the user,
// through the resident messenger's save flow when one runs, else as a print-data file named
// after the job's document.
#pragma once

#include <optional>
#include <string>

#include "platform/win.h"

namespace kq::fport {

// The print-data file a job of that document becomes: the file-name part of the document
// without its extension (characters a file name cannot hold replaced, "Document" when nothing is
// left) with the family's extension, ".qdv6e", or ".qdtr" for a trans file.
std::string PrintFileName(const std::string& document, bool transFile);

// Whether a job that begins with these bytes is a trans file rather than a print stream (the
// viewer's rule: four bytes that are not all zero; a print stream begins with its zero lead-in).
bool TransFileHead(const std::string& head);

// Where a job went: the way ("messenger" or "file"), the host path of the file (empty for the
// messenger), and 0 or the Win32 error that stopped it.
struct Outcome {
  std::string kind;
  std::string target;
  DWORD error = 0;
};

// When the messenger is resident: the job's print file (a temporary file of the Temp folder,
// written whole) is offered to the messenger with a type-2 message (a second name of the file,
// which the messenger deletes, the document name, the four texts of the messenger's failures in
// the machine's UI language); the call waits, as the driver's sender does, until the messenger
// has handled it. The outcome is "messenger" with no target (the messenger copies the file where
// its user chooses and tells no sender the name) and error 0 when the messenger says it saved the
// file, ERROR_CANCELLED when it does not (nobody saved it). Nothing when no messenger runs (or it
// ended while this sender waited for its turn). The document is the job's (UTF-8). The print
// file itself is left to the caller, in every case.
std::optional<Outcome> OfferToMessenger(const std::u16string& printFile, const std::string& document);

// Without a messenger: the print file becomes spooler/output/<PrintFileName> of the root, or the
// first free name after it ("photo (2).qdv6e"); an existing file is never written over. The
// print file is gone afterwards.
Outcome KeepAsPrintFile(const std::u16string& printFile, const std::string& document, bool transFile);

}  // namespace kq::fport
