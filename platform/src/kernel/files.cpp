#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kernel_objects.h"
#include "newfile.h"
#include "platform/host.h"
#include "platform/kernel.h"
#include "platform/usb.h"
#include "tempfiles.h"
#include "wide_text.h"
#include "write_behind.h"

// A write past the process's file-size limit fails with EFBIG, as a write to a full disk fails,
// instead of ending the process by SIGXFSZ (which the package, written for a system without it,
// cannot expect). A handler the program set itself is left alone.
namespace {
[[maybe_unused]] const bool g_fileSizeSignalIgnored = [] {
  struct sigaction now {};
  if (::sigaction(SIGXFSZ, nullptr, &now) != 0 || now.sa_handler != SIG_DFL) return false;
  return ::signal(SIGXFSZ, SIG_IGN) != SIG_ERR;
}();
}  // namespace

// Share modes between open handles, across processes: every handle's descriptor holds read
// locks (open-file-description locks, dropped when it closes or its process dies) on marker
// bytes far past any file's end, one per access it has and one per sharing it denies. A new
// open tests the markers that conflict with it and takes its own under a guard byte.
namespace {

constexpr off_t kMarkers = static_cast<off_t>(1) << 62;
constexpr off_t kOpenRead = kMarkers + 0;
constexpr off_t kOpenWrite = kMarkers + 1;
constexpr off_t kDenyRead = kMarkers + 2;
constexpr off_t kDenyWrite = kMarkers + 3;
constexpr off_t kGuard = kMarkers + 8;

bool LockByte(int fd, int cmd, short type, off_t at) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = at;
  fl.l_len = 1;
  while (::fcntl(fd, cmd, &fl) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

// Whether another descriptor holds the marker.
bool Held(int fd, off_t at) {
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = at;
  fl.l_len = 1;
  if (::fcntl(fd, F_OFD_GETLK, &fl) != 0) return false;
  return fl.l_type != F_UNLCK;
}

// An open file. A handle that denies reading to every other handle keeps its small writes in
// memory and hands them to the file in blocks, and one that denies writing reads ahead in
// blocks: no other handle can tell, and a program that writes or reads a file a row at a time
// pays for the bytes rather than for a system call a row. Everything that looks at the file
// through the handle (its size, its position, a flush, the close) sees the writes first. Once a
// handle that holds its writes has given the file a megabyte, its blocks grow to 4 MiB and go to
// the file on a thread of their own while the next one fills: a program writing a large file
// does not wait for the system to take each block, and a failed write is told by the next call.
class FileObject final : public kq::kernel::Stream {
 public:
  static constexpr std::size_t kBlock = std::size_t{64} * 1024;
  static constexpr std::size_t kBehindFrom = std::size_t{1} << 20;  // bytes given before writes go behind
  static constexpr std::size_t kBehindBlock = std::size_t{4} << 20;

  FileObject(int fd, DWORD access, bool holdWrites, bool readAhead)
      : fd_(fd), access_(access), holdWrites_(holdWrites), readAhead_(readAhead) {}
  ~FileObject() override {
    Flush();  // a failure here has no caller to tell: the bytes a later reader misses show it
    behind_.reset();
    ::close(fd_);
  }
  BOOL Read(void* buffer, DWORD toRead, DWORD* read) override {
    if (read) *read = 0;
    if (!(access_ & GENERIC_READ)) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    std::lock_guard lock(mutex_);
    if (!Flush()) return FALSE;
    auto* out = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < toRead) {
      if (inAt_ < in_.size()) {  // what was read ahead
        const std::size_t n = std::min<std::size_t>(toRead - done, in_.size() - inAt_);
        std::memcpy(out + done, in_.data() + inAt_, n);
        inAt_ += n;
        done += n;
        continue;
      }
      const bool ahead = readAhead_ && toRead - done < kBlock;
      if (ahead) in_.resize(kBlock);
      ssize_t n = ahead ? ::read(fd_, in_.data(), kBlock) : ::read(fd_, out + done, toRead - done);
      if (n < 0 && errno == EINTR) continue;
      if (ahead) {
        in_.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        inAt_ = 0;
      }
      if (n < 0) {
        SetLastError(ERROR_READ_FAULT);
        if (read) *read = static_cast<DWORD>(done);
        return FALSE;
      }
      if (n == 0) break;  // the end of the file: a short read, not a failure
      if (!ahead) done += static_cast<std::size_t>(n);
    }
    if (read) *read = static_cast<DWORD>(done);
    return TRUE;
  }
  BOOL Write(const void* buffer, DWORD toWrite, DWORD* written) override {
    if (written) *written = 0;
    if (!(access_ & GENERIC_WRITE)) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    std::lock_guard lock(mutex_);
    if (!DropReadAhead()) return FALSE;
    const auto* bytes = static_cast<const char*>(buffer);
    const std::size_t block = behind_ ? kBehindBlock : kBlock;
    if (holdWrites_ && toWrite < block) {
      if (out_.size() + toWrite > block && !Hand()) return FALSE;
      out_.insert(out_.end(), bytes, bytes + toWrite);
      if (written) *written = toWrite;
      return TRUE;
    }
    if (!Flush()) return FALSE;
    std::size_t done = 0;
    if (!WriteAll(bytes, toWrite, done)) {
      if (written) *written = static_cast<DWORD>(done);
      return FALSE;
    }
    if (written) *written = toWrite;
    return TRUE;
  }
  // The descriptor with the handle's own view of the file put into it: the writes held handed
  // over and the bytes read ahead given back. False (the last error set) when a write failed.
  bool Settle(int& fd) {
    std::lock_guard lock(mutex_);
    fd = fd_;
    return Flush() && DropReadAhead();
  }

 private:
  bool WriteAll(const char* bytes, std::size_t size, std::size_t& done) {
    const DWORD error = kq::host::detail::WriteAll(fd_, bytes, size, &done);
    given_ += done;
    if (error) SetLastError(error);
    return error == 0;
  }
  // A failed write of a block that went behind: its error is this call's, and the bytes held
  // since go with it.
  bool Failed(DWORD error) {
    out_.clear();
    SetLastError(error);
    return false;
  }
  // The writes held, to the file: behind once the handle has given it enough, else here.
  bool Hand() {
    if (!behind_ && given_ >= kBehindFrom) behind_ = std::make_unique<kq::host::detail::WriteBehind>(fd_);
    if (behind_) {
      const std::size_t size = out_.size();
      DWORD error = 0;
      if (behind_->Send(out_, error)) {
        given_ += size;
        return true;
      }
      if (error) return Failed(error);
    }
    return Flush();
  }
  bool Flush() {
    if (behind_)
      if (const DWORD error = behind_->Land()) return Failed(error);
    if (out_.empty()) return true;
    std::size_t done = 0;
    const bool ok = WriteAll(out_.data(), out_.size(), done);
    out_.clear();
    return ok;
  }
  bool DropReadAhead() {
    const std::size_t unread = in_.size() - inAt_;
    in_.clear();
    inAt_ = 0;
    if (unread == 0 || ::lseek(fd_, -static_cast<off_t>(unread), SEEK_CUR) >= 0) return true;
    SetLastError(ERROR_READ_FAULT);
    return false;
  }

  int fd_;
  DWORD access_;
  bool holdWrites_;  // no other handle may read the file while this one is open
  bool readAhead_;   // no other handle may write it
  std::mutex mutex_;
  std::vector<char> out_;  // written through the handle, not yet handed to the file
  std::vector<char> in_;   // read ahead from the file; inAt_ bytes of it given out
  std::size_t inAt_ = 0;
  std::uint64_t given_ = 0;  // bytes this handle gave the file
  std::unique_ptr<kq::host::detail::WriteBehind> behind_;
};

using kq::host::detail::FromAnsi;
using kq::host::detail::Wide;

DWORD ErrorOf(int e) {
  switch (e) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EEXIST: return ERROR_FILE_EXISTS;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS: return ERROR_ACCESS_DENIED;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    default: return ERROR_ACCESS_DENIED;
  }
}

bool UnderWindowsFolder(const std::filesystem::path& path) {
  const std::filesystem::path windows = kq::host::MapPath(u"C:\\Windows").lexically_normal();
  const std::filesystem::path p = path.lexically_normal();
  auto w = windows.begin();
  auto q = p.begin();
  for (; w != windows.end() && !w->empty(); ++w, ++q)
    if (q == p.end() || *q != *w) return false;
  return true;
}

HANDLE Open(const std::u16string& name, DWORD access, DWORD share, DWORD disposition) {
  if (name.empty() || disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  std::filesystem::path path = kq::host::MapPath(name);
  std::error_code ec;
  if (!std::filesystem::is_directory(path.parent_path(), ec)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  // A client's rights do not reach into the Windows directory.
  const bool changes = (access & GENERIC_WRITE) != 0 || disposition != OPEN_EXISTING;
  if (changes && !kq::kernel::ImpersonatedClient().empty() && UnderWindowsFolder(path)) {
    kq::kernel::detail::NoteImpersonationCall("denied " + kq::host::WideToUtf8(name));
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  if (std::filesystem::is_directory(path, ec)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  bool existed = std::filesystem::exists(path, ec);
  int flags = O_CLOEXEC | O_RDWR;  // read and write for the locks; the handle checks its access
  switch (disposition) {
    case CREATE_NEW: flags |= O_CREAT | O_EXCL; break;
    case CREATE_ALWAYS:
    case OPEN_ALWAYS: flags |= O_CREAT; break;
    default: break;
  }
  int fd = ::open(path.c_str(), flags, 0666);
  if (fd < 0 && errno == EACCES && !(access & GENERIC_WRITE) && disposition == OPEN_EXISTING)
    fd = ::open(path.c_str(), O_CLOEXEC | O_RDONLY);
  if (fd < 0) {
    SetLastError(ErrorOf(errno));
    return INVALID_HANDLE_VALUE;
  }
  LockByte(fd, F_OFD_SETLKW, F_WRLCK, kGuard);
  bool conflict =
      ((access & GENERIC_READ) && Held(fd, kDenyRead)) || ((access & GENERIC_WRITE) && Held(fd, kDenyWrite)) ||
      (!(share & FILE_SHARE_READ) && Held(fd, kOpenRead)) || (!(share & FILE_SHARE_WRITE) && Held(fd, kOpenWrite));
  if (!conflict) {
    if (access & GENERIC_READ) LockByte(fd, F_OFD_SETLK, F_RDLCK, kOpenRead);
    if (access & GENERIC_WRITE) LockByte(fd, F_OFD_SETLK, F_RDLCK, kOpenWrite);
    if (!(share & FILE_SHARE_READ)) LockByte(fd, F_OFD_SETLK, F_RDLCK, kDenyRead);
    if (!(share & FILE_SHARE_WRITE)) LockByte(fd, F_OFD_SETLK, F_RDLCK, kDenyWrite);
  }
  LockByte(fd, F_OFD_SETLK, F_UNLCK, kGuard);
  if (conflict) {
    ::close(fd);
    SetLastError(ERROR_SHARING_VIOLATION);
    return INVALID_HANDLE_VALUE;
  }
  // Only a file that holds bytes is cut to none. An empty one (such as a name GetTempFileNameW
  // made) is left as it is: on ext4 a cut to size 0 marks the file for writing out when it is
  // closed (so that a file replaced by rewriting survives a crash), which for a large temporary
  // file costs its whole write to disk at the close and stalls the next fsync of any file.
  struct stat st {};
  const bool cut = disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING;
  if (cut && (::fstat(fd, &st) != 0 || st.st_size > 0) && ::ftruncate(fd, 0) != 0) {
    ::close(fd);
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  HANDLE h = kq::kernel::AddHandle(
      std::make_shared<FileObject>(fd, access, (access & GENERIC_WRITE) && !(share & FILE_SHARE_READ),
                                   (access & GENERIC_READ) && !(share & FILE_SHARE_WRITE)));
  SetLastError((existed && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS)) ? ERROR_ALREADY_EXISTS
                                                                                         : ERROR_SUCCESS);
  return h;
}

std::shared_ptr<FileObject> FileOf(HANDLE h) {
  auto f = std::dynamic_pointer_cast<FileObject>(kq::kernel::FindHandle(h));
  if (!f) SetLastError(ERROR_INVALID_HANDLE);
  return f;
}

BOOL Copy(const std::u16string& from, const std::u16string& to, BOOL failIfExists) {
  std::error_code ec;
  auto src = kq::host::MapPath(from);
  auto dst = kq::host::MapPath(to);
  if (!std::filesystem::is_regular_file(src, ec)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  if (!std::filesystem::is_directory(dst.parent_path(), ec)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  if (failIfExists && std::filesystem::exists(dst, ec)) {
    SetLastError(ERROR_FILE_EXISTS);
    return FALSE;
  }
  // The copy is made whole under a name of its own and renamed over the old file, so that a
  // process that has the old one open or loaded keeps reading the old bytes.
  static std::atomic<unsigned> counter{0};
  const std::filesystem::path staged =
      dst.parent_path() /
      ("." + dst.filename().string() + "." + std::to_string(::getpid()) + "." + std::to_string(counter++) + ".copy");
  std::filesystem::copy_file(src, staged, std::filesystem::copy_options::overwrite_existing, ec);
  if (!ec) std::filesystem::rename(staged, dst, ec);
  if (ec) {
    std::filesystem::remove(staged, ec);
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  return TRUE;
}

BOOL Delete(const std::u16string& name) {
  auto path = kq::host::MapPath(name);
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (::unlink(path.c_str()) != 0) {
    SetLastError(ErrorOf(errno));
    return FALSE;
  }
  kq::kernel::detail::ReleaseTempFile(path);
  return TRUE;
}

}  // namespace

HANDLE CreateFileW(LPCWSTR fileName, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES, DWORD disposition,
                   DWORD flags, HANDLE) {
  // Device paths ("\\?\..." and "\\.\...") name USB controllers, hubs and printing interfaces.
  if (fileName && fileName[0] == u'\\' && fileName[1] == u'\\' && (fileName[2] == u'?' || fileName[2] == u'.') &&
      fileName[3] == u'\\')
    return OpenUsbDevice(fileName, access, shareMode, flags);
  return Open(Wide(fileName), access, shareMode, disposition);
}

HANDLE CreateFileA(LPCSTR fileName, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES, DWORD disposition, DWORD,
                   HANDLE) {
  return Open(FromAnsi(fileName), access, shareMode, disposition);
}

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, DWORD* read, void* overlapped) {
  auto s = std::dynamic_pointer_cast<kq::kernel::Stream>(kq::kernel::FindHandle(file));
  if (!s) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (overlapped) return ReadDeviceFile(file, buffer, toRead, read, static_cast<OVERLAPPED*>(overlapped));
  if (!buffer && toRead) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return s->Read(buffer, toRead, read);
}

BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD toWrite, DWORD* written, void* overlapped) {
  auto s = std::dynamic_pointer_cast<kq::kernel::Stream>(kq::kernel::FindHandle(file));
  if (!s) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (overlapped || (!buffer && toWrite)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return s->Write(buffer, toWrite, written);
}

DWORD GetFileSize(HANDLE file, DWORD* sizeHigh) {
  auto f = FileOf(file);
  struct stat st {};
  int fd = -1;
  if (!f || !f->Settle(fd) || ::fstat(fd, &st) != 0) return INVALID_FILE_SIZE;
  auto size = static_cast<std::uint64_t>(st.st_size);
  if (sizeHigh) *sizeHigh = static_cast<DWORD>(size >> 32);
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(size);
}

DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distanceHigh, DWORD method) {
  auto f = FileOf(file);
  int fd = -1;
  if (!f || !f->Settle(fd)) return INVALID_SET_FILE_POINTER;
  std::int64_t move = distanceHigh
                          ? (static_cast<std::int64_t>(*distanceHigh) << 32) | static_cast<std::uint32_t>(distance)
                          : static_cast<std::int64_t>(distance);
  int whence = method == FILE_BEGIN ? SEEK_SET : method == FILE_CURRENT ? SEEK_CUR : method == FILE_END ? SEEK_END : -1;
  if (whence < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  off_t at = ::lseek(fd, static_cast<off_t>(move), whence);
  if (at < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);  // a position before the start
    return INVALID_SET_FILE_POINTER;
  }
  if (distanceHigh) *distanceHigh = static_cast<LONG>(static_cast<std::uint64_t>(at) >> 32);
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(at);
}

BOOL FlushFileBuffers(HANDLE file) {
  auto f = FileOf(file);
  int fd = -1;
  if (!f || !f->Settle(fd)) return FALSE;
  ::fsync(fd);
  return TRUE;
}

BOOL DeleteFileW(LPCWSTR fileName) { return Delete(Wide(fileName)); }
BOOL DeleteFileA(LPCSTR fileName) { return Delete(FromAnsi(fileName)); }
BOOL CopyFileW(LPCWSTR existing, LPCWSTR newName, BOOL failIfExists) {
  return Copy(Wide(existing), Wide(newName), failIfExists);
}
BOOL CopyFileA(LPCSTR existing, LPCSTR newName, BOOL failIfExists) {
  return Copy(FromAnsi(existing), FromAnsi(newName), failIfExists);
}
