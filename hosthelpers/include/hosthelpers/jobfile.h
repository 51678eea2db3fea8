// Sending a saved print-data file, or a print job embedded in the program as a resource, to a
// printer through the RAW print-job transport.
//
// A file is streamed in 40,960-byte blocks and never loaded whole; on the way three records are
// spliced in right after the file's job-name record (0x22): the file's own name (0x21), a
// description of the sending PC (0x75) and, when asked, an option byte (0x8D); the job is then
// completed with zero bytes to the printer's 10,240-byte unit. The file is never modified.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/win.h"

namespace hosthelpers {

// Results beside the transport's own codes (printjob.h).
constexpr int kSendNoFile = -1;  // the file cannot be opened, or the resource is not found
constexpr int kSendResourceNotLoaded = -2;
constexpr int kSendResourceEmpty = -3;  // empty or not lockable

constexpr std::uint32_t kAlignmentUnit = 10240;
constexpr std::uint32_t kReadBlock = 40960;
constexpr std::size_t kMaxNameBytes = 128;
constexpr const WCHAR* kResourceType = u"QDP";
constexpr const WCHAR* kResourceDocumentName = u"resource";

// Sends the print-data file at `filePath` (a Windows path) to `printer` with the records above;
// `option` 0 sends no 0x8D record. Returns 0, -1, or the first negative code of the transport.
int SendJobFile(const WCHAR* printer, const WCHAR* filePath, std::uint8_t option);
struct PrintJob;
// Steps of SendJobFile between the open and the close of the job: reads the file and writes the
// stream with the records and the zero tail to `job`. Returns 0, -1 (no file) or a write's code.
int StreamJobFile(PrintJob* job, const WCHAR* filePath, std::uint8_t option);
// Sends the resource `resourceName` of type "QDP" of the program's own executable module
// unchanged, as one RAW job named "resource". Returns 0, -1, -2, -3 or a transport code.
int SendJobResource(const WCHAR* printer, const WCHAR* resourceName);

// UTF-8 form of a wide text (empty for null).
std::string WideToUtf8(const WCHAR* text);

// The pieces of a send, for the senders and their tests.
// The spool document name of a file: the path after its last '/', cut at its last '.'.
std::u16string JobDocumentName(std::u16string_view path);
// The 0x21 record: the UTF-8 path after its last backslash, cut to 128 bytes, padded to 4.
std::string MakeFileNameRecord(std::u16string_view path);
// The 0x75 record (72 bytes) from the host's description, read now.
std::string MakeEnvironmentRecord();
// The 0x8D record (16 bytes), or nothing for option 0.
std::string MakeOptionRecord(std::uint8_t option);

}  // namespace hosthelpers
