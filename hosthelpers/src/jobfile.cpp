// Job-file and resource sending.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "hosthelpers/hostenv.h"
#include "hosthelpers/jobfile.h"
#include "hosthelpers/printjob.h"
#include "platform/host.h"
#include "platform/loader.h"

namespace hosthelpers {
namespace {

void PutBE32(std::string& out, std::uint32_t v) {
  out.push_back(static_cast<char>(v >> 24));
  out.push_back(static_cast<char>(v >> 16));
  out.push_back(static_cast<char>(v >> 8));
  out.push_back(static_cast<char>(v));
}

void PutLE16(std::string& out, std::uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}

void SharpHeader(std::string& out, std::uint16_t opcode, std::uint32_t length) {
  out.push_back(0x23);
  out.push_back(0x23);
  out.push_back(static_cast<char>(opcode >> 8));
  out.push_back(static_cast<char>(opcode & 0xFF));
  PutBE32(out, length);
}

// Streams the file as the stream S with the pending records P spliced in after the job-name
// record, followed by the zero tail. The last m bytes of S are always held back, so that the
// tail rule can drop or keep them once the end is known; memory stays constant.
class FileSender {
 public:
  FileSender(PrintJob* job, std::string pending) : job_(job), pending_(std::move(pending)) {}

  int Send(std::FILE* file, std::uint64_t length) {
    std::vector<std::uint8_t> block(kReadBlock);
    std::uint64_t offset = 0;
    for (;;) {
      std::size_t n = std::fread(block.data(), 1, block.size(), file);
      if (n == 0) break;
      if (!found_ && n >= 4) Search(file, block.data(), n, offset, length);
      std::size_t at = 0;
      if (found_ && !inserted_ && insertion_ <= offset + n) {
        std::size_t before = static_cast<std::size_t>(insertion_ - offset);
        if (int r = Emit(block.data(), before)) return r;
        if (int r = Emit(reinterpret_cast<const std::uint8_t*>(pending_.data()), pending_.size())) return r;
        inserted_ = true;
        at = before;
      }
      if (int r = Emit(block.data() + at, n - at)) return r;
      offset += n;
      if (n < block.size()) break;
    }
    return Finish(length);
  }

 private:
  // Looks for 23 23 00 22 in one block (an occurrence across two blocks is not seen) and sets
  // the insertion point after that record and its padding, clamped to the end of the file.
  void Search(std::FILE* file, const std::uint8_t* data, std::size_t n, std::uint64_t offset, std::uint64_t length) {
    for (std::size_t k = 0; k + 4 <= n; ++k) {
      if (data[k] != 0x23 || data[k + 1] != 0x23 || data[k + 2] != 0x00 || data[k + 3] != 0x22) continue;
      std::uint64_t h = offset + k;
      std::uint32_t b = 0;
      if (k + 7 < n) {
        b = data[k + 7];
      } else if (h + 7 < length) {
        // The length byte lies in the next block: read it and come back.
        long here = std::ftell(file);
        std::fseek(file, static_cast<long>(h + 7), SEEK_SET);
        int c = std::fgetc(file);
        b = c == EOF ? 0 : static_cast<std::uint32_t>(c);
        std::fseek(file, here, SEEK_SET);
      }
      insertion_ = std::min<std::uint64_t>(h + 8 + 4 * ((std::uint64_t{b} + 3) / 4), length);
      found_ = true;
      return;
    }
  }

  // Adds bytes to S, sending all but the last m.
  int Emit(const std::uint8_t* data, std::size_t n) {
    if (n == 0) return 0;
    std::size_t m = pending_.size();
    held_.insert(held_.end(), data, data + n);
    if (held_.size() <= m) return 0;
    std::size_t out = held_.size() - m;
    int r = Write(held_.data(), out);
    held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(out));
    return r;
  }

  int Write(const std::uint8_t* data, std::size_t n) {
    if (n == 0) return 0;
    return WritePrintJob(job_, data, static_cast<std::uint32_t>(n));
  }

  int Zeros(std::size_t n) {
    std::vector<std::uint8_t> zero(n, 0);
    return Write(zero.data(), n);
  }

  int Finish(std::uint64_t length) {
    std::size_t m = pending_.size();
    std::uint64_t d = length % kAlignmentUnit == 0 ? 0 : kAlignmentUnit - length % kAlignmentUnit;
    if (found_) {
      bool nonZero = std::any_of(held_.begin(), held_.end(), [](std::uint8_t c) { return c != 0; });
      if (nonZero && d < m) d = kAlignmentUnit;
      if (d == 0) return 0;  // the held-back bytes are zero and are dropped
      if (int r = Write(held_.data(), held_.size())) return r;
      return Zeros(static_cast<std::size_t>(d + kAlignmentUnit - m));
    }
    if (int r = Write(held_.data(), held_.size())) return r;
    if (d == 0) return 0;
    if (int r = Write(reinterpret_cast<const std::uint8_t*>(pending_.data()), m)) return r;
    return Zeros(static_cast<std::size_t>(d + kAlignmentUnit - m));
  }

  PrintJob* job_;
  std::string pending_;
  std::vector<std::uint8_t> held_;
  bool found_ = false;
  bool inserted_ = false;
  std::uint64_t insertion_ = 0;
};

}  // namespace

std::string WideToUtf8(const WCHAR* text) {
  if (!text) return {};
  return kq::host::WideToUtf8(std::u16string_view(text, kq::host::WideLength(text)));
}

std::u16string JobDocumentName(std::u16string_view path) {
  std::size_t slash = path.rfind(u'/');
  std::u16string_view name = slash == std::u16string_view::npos ? path : path.substr(slash + 1);
  std::size_t dot = name.rfind(u'.');
  if (dot != std::u16string_view::npos) name = name.substr(0, dot);
  return std::u16string(name);
}

std::string MakeFileNameRecord(std::u16string_view path) {
  std::size_t backslash = path.rfind(u'\\');
  std::u16string_view name = backslash == std::u16string_view::npos ? path : path.substr(backslash + 1);
  std::string utf8 = kq::host::WideToUtf8(name);
  if (utf8.size() > kMaxNameBytes) utf8.resize(kMaxNameBytes);  // may split a character, as the printer expects bytes
  std::string record;
  SharpHeader(record, 0x21, static_cast<std::uint32_t>(utf8.size()));
  record += utf8;
  record.resize((record.size() + 3) / 4 * 4, '\0');
  return record;
}

std::string MakeEnvironmentRecord() {
  OsVersionRecord os;
  GetOsVersionInfo(os);
  CpuBrandRecord cpu;
  std::memset(cpu.text, 0, sizeof(cpu.text));
  GetCpuBrand(cpu);
  MemoryRecord memory;
  GetMemoryInfo(memory);

  std::string record;
  SharpHeader(record, 0x75, 64);
  record.push_back(static_cast<char>(os.serverFlag));
  record.push_back(static_cast<char>(os.major));
  record.push_back(static_cast<char>(os.minor));
  record.push_back(0);
  record.append(cpu.text, sizeof(cpu.text));
  PutLE16(record, memory.totalPhysMiB);
  PutLE16(record, memory.availPhysMiB);
  PutLE16(record, memory.availVirtualMiB);
  record.push_back(1);
  record.append(5, '\0');
  return record;
}

std::string MakeOptionRecord(std::uint8_t option) {
  if (option == 0) return {};
  std::string record;
  SharpHeader(record, 0x8D, 8);
  record.push_back(static_cast<char>(option));
  record.append(7, '\0');
  return record;
}

int StreamJobFile(PrintJob* job, const WCHAR* filePath, std::uint8_t option) {
  std::u16string path = filePath ? std::u16string(filePath) : std::u16string();
  std::FILE* file = path.empty() ? nullptr : std::fopen(kq::host::MapPath(path).c_str(), "rb");
  if (!file) return kSendNoFile;
  std::uint64_t length = 0;
  if (std::fseek(file, 0, SEEK_END) == 0) {
    long end = std::ftell(file);
    length = end > 0 ? static_cast<std::uint64_t>(end) : 0;
  }
  std::fseek(file, 0, SEEK_SET);

  std::string pending = MakeFileNameRecord(path) + MakeEnvironmentRecord() + MakeOptionRecord(option);
  FileSender sender(job, std::move(pending));
  int result = sender.Send(file, length);
  std::fclose(file);
  return result;
}

int SendJobFile(const WCHAR* printer, const WCHAR* filePath, std::uint8_t option) {
  std::u16string path = filePath ? std::u16string(filePath) : std::u16string();
  std::u16string document = JobDocumentName(path);
  PrintJob* job = nullptr;
  int result = OpenPrintJob(&job, printer, document.c_str());
  if (result != kJobOk) {
    ClosePrintJob(&job);
    return result;
  }
  // A file that cannot be read still closes the job, which leaves an empty spool job.
  result = StreamJobFile(job, filePath, option);
  int closed = ClosePrintJob(&job);
  return result != kJobOk ? result : closed;
}

int SendJobResource(const WCHAR* printer, const WCHAR* resourceName) {
  // The resource first: a job that has nothing to print opens no spool job, so a missing
  // pattern leaves nothing on the queue.
  HMODULE self = GetModuleHandleW(nullptr);
  HRSRC found = FindResourceW(self, resourceName, kResourceType);
  if (!found) return kSendNoFile;
  HGLOBAL loaded = LoadResource(self, found);
  if (!loaded) return kSendResourceNotLoaded;
  DWORD size = SizeofResource(self, found);
  const void* data = LockResource(loaded);
  if (size == 0 || !data) return kSendResourceEmpty;

  PrintJob* job = nullptr;
  int result = OpenPrintJob(&job, printer, kResourceDocumentName);
  if (result != kJobOk) {
    ClosePrintJob(&job);
    return result;
  }
  result = WritePrintJob(job, static_cast<const std::uint8_t*>(data), size);
  int closed = ClosePrintJob(&job);
  return result != kJobOk ? result : closed;
}

}  // namespace hosthelpers
