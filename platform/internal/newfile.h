// New files that never replace an existing one: a name that is taken gives way to the next free
// name, "<stem> (2)<ext>", "<stem> (3)<ext>", and so on, also when another process makes a file
// of the same name at the same moment.
#pragma once

#include <cerrno>
#include <filesystem>

#include "platform/win.h"

namespace kq::host::detail {

// The system error of a write that the file did not take (errno of the failed write, 0 for a
// write that took nothing): a full disk or quota, a file past the size limit, or a plain fault.
inline DWORD WriteErrorOf(int e) {
  if (e == ENOSPC || e == EDQUOT) return ERROR_DISK_FULL;
  if (e == EFBIG) return ERROR_FILE_TOO_LARGE;
  return ERROR_WRITE_FAULT;
}

// The n-th name tried for `wanted` (1: `wanted` itself; "job-1.prn", 2 -> "job-1 (2).prn").
std::filesystem::path NthName(const std::filesystem::path& wanted, unsigned n);

// Creates the first free name of `wanted` (its folder made first) and opens it for writing in
// `fd` (close-on-exec). Returns the name, or an empty path (fd -1, errno set) when no file could
// be made.
std::filesystem::path CreateNew(const std::filesystem::path& wanted, int& fd);

// Puts the bytes of `source` under the first free name of `wanted` and returns that name, or an
// empty path (errno set). Where both lie on one file system the new name is a second link to
// `source` (which must not change afterwards), made in one step whatever its size; elsewhere the
// bytes are copied into a file made by CreateNew.
std::filesystem::path PlaceCopy(const std::filesystem::path& source, const std::filesystem::path& wanted);

}  // namespace kq::host::detail
