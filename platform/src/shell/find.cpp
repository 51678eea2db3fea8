// Finding files by a wildcard pattern below the host root, and file attributes.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/shell.h"
#include "wide_text.h"

namespace fs = std::filesystem;

namespace {

// Serves the Win32 find calls from the host file system. FindFirstFileW splits the pattern into
// folder and leaf, takes a sorted snapshot of the matching entries and files it in g_finds under a
// new handle. FindNextFileW walks that snapshot and FindClose drops it, so files created later do
// not show up in a running search. The table and the handle counter are shared by all threads
// under g_mutex.
char16_t Fold(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

// '*' any run, '?' one character, everything else without regard to ASCII case.
bool Matches(std::u16string_view pattern, std::u16string_view name) {
  // On a mismatch the last '*' swallows one more character and matching resumes behind it. For
  // "*.txt" against "a.b.txt", the first '.' matches but 't' fails on 'b', so `mark` moves on
  // until the second '.' fits.
  std::size_t p = 0, n = 0, star = std::u16string_view::npos, mark = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == u'?' || Fold(pattern[p]) == Fold(name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == u'*') {
      star = p++;
      mark = n;
    } else if (star != std::u16string_view::npos) {
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == u'*') ++p;
  // Pattern left over after the name ends may only be stars: "a*" matches "a", "a?" does not.
  return p == pattern.size();
}

struct FindState {
  std::vector<fs::directory_entry> entries;
  std::size_t next = 0;
};

std::mutex g_mutex;
std::map<HANDLE, FindState> g_finds;     // guarded by g_mutex
std::uintptr_t g_nextFind = 0x7F000000;  // guarded by g_mutex

void Fill(const fs::directory_entry& e, WIN32_FIND_DATAW* data) {
  std::memset(data, 0, sizeof *data);
  std::error_code ec;
  data->dwFileAttributes = e.is_directory(ec) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
  if (!e.is_directory(ec)) {
    const std::uintmax_t size = e.file_size(ec);
    // A size that cannot be read stays 0 from the memset, and the entry is still reported.
    if (!ec) {
      data->nFileSizeLow = static_cast<DWORD>(size);
      // A 5 GiB file (0x140000000) gives high 1 and low 0x40000000.
      data->nFileSizeHigh = static_cast<DWORD>(size >> 32);
    }
  }
  const std::u16string name = kq::host::Utf8ToWide(e.path().filename().string());
  // Longer names are cut to leave one unit, which the memset already made the terminator.
  const std::size_t n = std::min<std::size_t>(name.size(), MAX_PATH - 1);
  std::memcpy(data->cFileName, name.data(), n * sizeof(WCHAR));
}

}  // namespace

BOOL SetFileAttributesW(LPCWSTR path, DWORD) {
  std::error_code ec;
  if (!path || !fs::exists(kq::host::MapPath(std::u16string_view(path)), ec)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  return TRUE;
}

HANDLE FindFirstFileW(LPCWSTR pattern, WIN32_FIND_DATAW* data) {
  const std::u16string text = kq::host::detail::Wide(pattern);
  if (text.empty() || !data) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  const auto cut = text.find_last_of(u"\\/");
  // "C:\a\*.txt" gives folder "C:\a" and leaf "*.txt"; a separator at position 0 is kept as the
  // folder itself.
  const std::u16string folder = cut == std::u16string::npos ? u"." : text.substr(0, cut == 0 ? 1 : cut);
  const std::u16string leaf = cut == std::u16string::npos ? text : text.substr(cut + 1);
  std::error_code ec;
  const fs::path dir = kq::host::MapPath(std::u16string_view(folder));
  if (!fs::is_directory(dir, ec)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  FindState state;
  for (const auto& e : fs::directory_iterator(dir, ec))
    if (Matches(leaf, kq::host::Utf8ToWide(e.path().filename().string()))) state.entries.push_back(e);
  // If the folder cannot be opened the loop sees no entries; causes other than denied access
  // therefore end as ERROR_FILE_NOT_FOUND below.
  if (ec == std::errc::permission_denied) {
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  // Directory iteration has no specified order, so sorting makes results repeatable.
  std::sort(state.entries.begin(), state.entries.end(),
            [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
  if (state.entries.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  Fill(state.entries[0], data);
  // Entry 0 has just been handed out.
  state.next = 1;
  std::lock_guard lock(g_mutex);
  // The handle is a counter value used as a map key, not a pointer to anything.
  HANDLE h = reinterpret_cast<HANDLE>(g_nextFind++);
  g_finds[h] = std::move(state);
  return h;
}

BOOL FindNextFileW(HANDLE find, WIN32_FIND_DATAW* data) {
  std::lock_guard lock(g_mutex);
  auto it = g_finds.find(find);
  if (it == g_finds.end() || !data) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // A finished search keeps its handle until FindClose.
  if (it->second.next >= it->second.entries.size()) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  Fill(it->second.entries[it->second.next++], data);
  return TRUE;
}

BOOL FindClose(HANDLE find) {
  std::lock_guard lock(g_mutex);
  if (!g_finds.erase(find)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}
