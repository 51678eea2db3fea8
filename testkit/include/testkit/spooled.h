// Queues that keep their printed documents, for tests that compare what a port received with
// what the driver spooled (kq::spooler::JobBytes of a printed job): a queue lets go of a printed
// job's spool file unless it has the "keep printed documents" attribute.
#pragma once

#include <string>

#include "platform/spooler.h"

namespace kq::testkit {

// The attributes of a queue made by the test itself that keeps its printed documents.
inline constexpr DWORD kKeepsPrintedJobs =
    PRINTER_ATTRIBUTE_QUEUED | PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_KEEPPRINTEDJOBS;

// Gives a queue made by a program under test that attribute; false when the queue cannot be
// opened or changed.
bool KeepPrintedJobs(const std::u16string& queue);

}  // namespace kq::testkit
