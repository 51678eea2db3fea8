// Temporary files that GetTempFileNameW makes: the process that made one holds it (a shared
// lock on the file) until it deletes the file through the platform or ends, so that what a
// process that died left behind can be told from what a running one still uses.
#pragma once

#include <filesystem>
#include <string>

namespace kq::kernel::detail {

// Makes the file `path` (it must not exist yet) and holds it for this process. False (errno set,
// EEXIST for a name that is taken) when it cannot be made.
bool MakeHeldTempFile(const std::filesystem::path& path);

// Lets go of a file this process holds (before it is deleted); nothing for another file.
void ReleaseTempFile(const std::filesystem::path& path);

// Removes the files of `folder` named <prefix>*.TMP that no running process holds.
void RemoveLeftTempFiles(const std::filesystem::path& folder, const std::string& prefix);

}  // namespace kq::kernel::detail
