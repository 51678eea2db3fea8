// Files a process keeps to itself (kq::kernel::KeepFilePrivate): the kernel keeps their list
// beside the process's private names, and the host's path mapping sends each one's name to the
// process's own copy.
#pragma once

#include <filesystem>
#include <optional>

namespace kq::kernel::detail {

// The process's own file for `mapped` (a file below the root, as MapPath makes it) when the
// process keeps that file private; nothing otherwise. Cheap while no file is kept private.
std::optional<std::filesystem::path> PrivateFileOf(const std::filesystem::path& mapped);

}  // namespace kq::kernel::detail
