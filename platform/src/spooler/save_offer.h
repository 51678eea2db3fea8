// The file-output port of the printer family: a finished job goes to the user through the
// resident messenger's save flow when one runs, else into a print-data file named after the
// job's document.
#pragma once

#include <optional>
#include <string>

#include "store.h"

namespace kq::spooler::detail {

// Whether the port is one of the family's file-output ports (by its name or its monitor's).
bool FamilyPort(const json& port);

// The print-data file a job of that document becomes: the file-name part of the document
// without its extension (characters a file name cannot hold replaced, "Document" when nothing is
// left) with the family's extension, ".qdv6e", or ".qdtr" for a trans file.
std::string PrintFileName(const std::string& document, bool transFile);

// Whether a job's bytes are a trans file rather than a print stream.
bool TransFileJob(DWORD jobId);

// When the messenger is resident: the job goes into a temporary print file and is offered to
// the messenger with a type-2 message (its file, the document name, the four texts of the
// messenger's failures in the machine's UI language); the call waits, as the driver's sender
// does, until the messenger has handled it, then removes the temporary file where the messenger
// left it. The delivery is "messenger" with the file the user saved it as (a host path; empty
// when not saved), read from the note the messenger leaves beside the print file. Nothing when
// no messenger runs (or the sender's turn did not come).
// The document is the job's (UTF-8).
std::optional<Delivery> OfferToMessenger(DWORD jobId, const std::string& document);

}  // namespace kq::spooler::detail
