// The page's output sink: the job stream straight into the spool stream, the three temporary
// streams into temporary files that are appended to the spool stream when rastercore asks.
#include <cstring>
#include <new>
#include <string>

#include "platform/kernel.h"
#include "platform/shell.h"
#include "rendershim.h"

namespace kq::rendershim {
namespace {

constexpr DWORD kSequentialScan = 0x08000000;  // FILE_FLAG_SEQUENTIAL_SCAN
constexpr DWORD kCopyBlock = 1024;
const std::uint8_t kZeros[4] = {0, 0, 0, 0};

int SpoolWrite(OutputSink* sink, const void* data, std::uint32_t size, std::int32_t padTo4) {
  if (!sink->services) return kCodeSpoolWrite;
  DWORD written = 0;
  if (FAILED(sink->services->DrvWriteSpoolBuf(sink->pdev, data, size, &written)) || written != size)
    return kCodeSpoolWrite;
  std::uint32_t& count = sink->byteCount[0];
  count = (count + size) % 4;
  if (padTo4 && count != 0) {
    const DWORD pad = 4 - count;
    count = 0;
    if (FAILED(sink->services->DrvWriteSpoolBuf(sink->pdev, kZeros, pad, &written)) || written != pad)
      return kCodeSpoolWrite;
  }
  return 0;
}

void CloseAndDelete(OutputSink* sink, int i) {
  if (sink->file[i]) {
    CloseHandle(sink->file[i]);
    sink->file[i] = nullptr;
    if (sink->path[i][0]) DeleteFileW(sink->path[i]);
  }
}

}  // namespace

int CreateTempFile(WCHAR* path, HANDLE* file) {
  *file = nullptr;
  path[0] = 0;
  WCHAR folder[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder)))
    return kCodeTempCreate;
  std::u16string dir(folder);
  dir += u"\\Veltrin";
  if (!CreateDirectoryW(dir.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return kCodeTempCreate;
  WCHAR name[MAX_PATH] = {};
  if (GetTempFileNameW(dir.c_str(), u"VLQ", 0, name) == 0) return kCodeTempCreate;
  const std::u16string full(name);
  if (full.size() >= kTempPathUnits) {
    DeleteFileW(name);
    return kCodeTempCreate;
  }
  HANDLE h = CreateFileW(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, kSequentialScan, nullptr);
  if (h == INVALID_HANDLE_VALUE || !h) {
    DeleteFileW(name);
    return kCodeTempCreate;
  }
  std::memcpy(path, full.c_str(), (full.size() + 1) * sizeof(WCHAR));
  *file = h;
  return 0;
}

OutputSink* CreateOutputSink(PDEVOBJ* pdev, IPrintOemDriverUni* services, int* code) {
  auto* sink = new (std::nothrow) OutputSink();
  if (!sink) {
    *code = kCodeNoSink;
    return nullptr;
  }
  sink->pdev = pdev;
  sink->services = services;
  for (int i = 0; i < kTempStreams; ++i) {
    if (CreateTempFile(sink->path[i], &sink->file[i]) < 0) {
      // The files made so far are of no use to a page that cannot start.
      for (int k = 0; k < i; ++k) CloseAndDelete(sink, k);
      delete sink;
      *code = kCodeTempCreate;
      return nullptr;
    }
  }
  *code = 0;
  return sink;
}

void DestroyOutputSink(OutputSink* sink) {
  if (!sink) return;
  for (int i = 0; i < kTempStreams; ++i) CloseAndDelete(sink, i);
  delete sink;
}

int AppendTempFile(OutputSink* sink, const void* data, std::uint32_t size, std::int32_t padTo4, int index) {
  if (index < 1 || index > kTempStreams || !sink->file[index - 1]) return kCodeTempWrite;
  HANDLE file = sink->file[index - 1];
  // A temporary stream that cannot take its data would end the page short: the page fails.
  DWORD written = 0;
  if (size && (!WriteFile(file, data, size, &written, nullptr) || written != size)) return kCodeTempWrite;
  sink->written[index - 1] += size;
  std::uint32_t& count = sink->byteCount[index];
  count = (count + size) % 4;
  if (padTo4 && count != 0) {
    const DWORD pad = 4 - count;
    count = 0;
    if (!WriteFile(file, kZeros, pad, &written, nullptr) || written != pad) return kCodeTempWrite;
    sink->written[index - 1] += pad;
  }
  return 0;
}

int CopyTempFileToSpool(OutputSink* sink, int index) {
  if (index < 1 || index > kTempStreams) return kCodeCopyIndex;
  const int i = index - 1;
  if (!sink->file[i]) return index == 1 ? kCodeCopyNotOpen1 : kCodeCopyNotOpen;
  CloseHandle(sink->file[i]);
  sink->file[i] = nullptr;
  HANDLE in = CreateFileW(sink->path[i], GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (in == INVALID_HANDLE_VALUE || !in) {
    DeleteFileW(sink->path[i]);
    return kCodeCopyReopen;
  }
  int result = 0;
  std::uint64_t copied = 0;
  std::uint8_t block[kCopyBlock];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(in, block, kCopyBlock, &got, nullptr)) {
      // A failed read is not the end of the file: the page would end short.
      if (result == 0) result = kCodeCopyReopen;
      break;
    }
    if (got > 0) {
      copied += got;
      DWORD written = 0;
      if (!sink->services || FAILED(sink->services->DrvWriteSpoolBuf(sink->pdev, block, got, &written)) ||
          written != got)
        result = kCodeCopySpool;
    }
    if (got < kCopyBlock) break;
  }
  // Everything the stream took must come back; a short file fails the page.
  if (result == 0 && copied != sink->written[i]) result = kCodeCopyReopen;
  // The appended bytes are the spool stream's now: a temporary stream rastercore left aligned
  // leaves its count as it was.
  sink->byteCount[0] = static_cast<std::uint32_t>((sink->byteCount[0] + copied) % 4);
  CloseHandle(in);
  DeleteFileW(sink->path[i]);
  return result;
}

std::int32_t WriteOutputCallback(const void* data, std::uint32_t size, void* context, std::int32_t padTo4,
                                 std::int32_t streamIndex, std::int32_t copyStream) {
  auto* sink = static_cast<OutputSink*>(context);
  if (!sink) return kCodeTempWrite;
  if (copyStream != 0) return CopyTempFileToSpool(sink, streamIndex);
  if (streamIndex == 0) return SpoolWrite(sink, data, size, padTo4);
  return AppendTempFile(sink, data, size, padTo4, streamIndex);
}

}  // namespace kq::rendershim
