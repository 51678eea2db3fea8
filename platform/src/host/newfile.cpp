/*
 * Creates files without replacing an existing one: a taken name leads to the next numbered name,
 * up to a fixed count. An exclusive open or a hard link claims each name in one step, so two
 * processes cannot both get it. PlaceCopy tries links first, then falls back to CreateNew and a
 * byte copy.
 */
#include "newfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace kq::host::detail {
namespace {

constexpr unsigned kNamesTried = 100000;

bool CopyBytes(int from, int to) {
  char block[1 << 16];
  for (;;) {
    ssize_t n = ::read(from, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    // write may take fewer bytes than asked, so the loop sends the rest of the block.
    for (ssize_t done = 0; done < n;) {
      ssize_t w = ::write(to, block + done, static_cast<std::size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return false;
      done += w;
    }
  }
}

}  // namespace

// With n = 3, "report.txt" becomes "report (3).txt" in the same folder; 0 and 1 both give the
// wanted name.
std::filesystem::path NthName(const std::filesystem::path& wanted, unsigned n) {
  if (n <= 1) return wanted;
  auto name = wanted.stem();
  name += " (" + std::to_string(n) + ")";
  name += wanted.extension();
  return wanted.parent_path() / name;
}

std::filesystem::path CreateNew(const std::filesystem::path& wanted, int& fd) {
  std::error_code ec;
  std::filesystem::create_directories(wanted.parent_path(), ec);
  for (unsigned n = 1; n <= kNamesTried; ++n) {
    auto name = NthName(wanted, n);
    fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) return name;
    // Only a taken name leads to another number; other failures end here with fd at -1.
    if (errno != EEXIST) return {};
  }
  fd = -1;
  errno = EEXIST;
  return {};
}

std::filesystem::path PlaceCopy(const std::filesystem::path& source, const std::filesystem::path& wanted) {
  std::error_code ec;
  std::filesystem::create_directories(wanted.parent_path(), ec);
  for (unsigned n = 1; n <= kNamesTried; ++n) {
    auto name = NthName(wanted, n);
    if (::link(source.c_str(), name.c_str()) == 0) return name;
    if (errno == EEXIST) continue;
    if (errno == ENOENT) return {};  // no source (or no folder for the copy)
    break;                           // another file system, or one without links: copy the bytes
  }
  int from = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (from < 0) return {};
  int to = -1;
  auto name = CreateNew(wanted, to);
  bool ok = !name.empty() && CopyBytes(from, to);
  const int saved = errno;
  ::close(from);
  if (to >= 0) ok = ::close(to) == 0 && ok;
  if (!ok) {
    // This call created the name, so removing the partial copy touches no earlier file.
    if (!name.empty()) ::unlink(name.c_str());
    errno = saved;
    return {};
  }
  return name;
}

}  // namespace kq::host::detail
