/*
 * Streams a log into an open file, or simulates that without one, announcing each piece through
 * the post function and the result last.
 */
#include "log_transfer.h"

#include "log_file.h"
#include "platform/host.h"

namespace caredesk {
namespace {

bool WritePiece(void* context, const std::uint8_t* data, std::uint64_t size) {
  const auto* transfer = static_cast<const LogTransfer*>(context);
  if (size != 0) std::fwrite(data, 1, static_cast<std::size_t>(size), transfer->file);
  transfer->post(transfer->target, 0, 0);
  return true;
}

}  // namespace

int RunLogTransfer(const LogTransfer& transfer) {
  int result = 0;
  if (transfer.file) {
    result = transfer.sheet->DownloadLog(&WritePiece, const_cast<LogTransfer*>(&transfer));
  } else {
    for (int i = 0; i < kLogProgressSteps; ++i) {
      transfer.post(transfer.target, 0, 0);
      // Pauses at i = 0, 64 and so on up to 41984, 657 times in all.
      if (i % 64 == 0) Sleep(1);
    }
  }
  // The cast through 32 unsigned bits turns -1 into 0xFFFFFFFF, so the receiver must narrow wParam
  // to int.
  transfer.post(transfer.target, static_cast<WPARAM>(static_cast<std::uint32_t>(result)), 1);
  return result;
}

bool CanCreateLogFile(const std::u16string& path) {
  std::FILE* file = OpenLogFile(path);
  if (!file) return false;
  std::fclose(file);
  return true;
}

std::FILE* OpenLogFile(const std::u16string& path) {
  if (path.empty()) return nullptr;
  return std::fopen(kq::host::MapPath(path).c_str(), "wb");
}

}  // namespace caredesk
