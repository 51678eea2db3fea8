/*
 * Answers the Win32 calls for the current directory, folder paths, drive types and the command
 * line. The directory and the command line live in globals under one mutex and are filled on first
 * use: the directory from the environment or the program folder, the line by quoting the arguments
 * Linux recorded for the process. The A functions convert text and lean on their W twins or on the
 * same state. Quote and CommandLineToArgvW must keep to the same backslash rules, since one undoes
 * the other.
 */
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <vector>

#include "machine_store.h"
#include "platform/host.h"
#include "platform/loader.h"
#include "platform/shell.h"
#include "wide_text.h"

// The current directory, drive kinds and the command line.
namespace {

std::mutex g_mutex;
std::u16string g_currentDirectory;  // guarded by g_mutex; empty until first use
std::u16string g_commandLine;       // guarded by g_mutex; empty until first use
// Kept apart from the text because SetCommandLine may store an empty line, which ProgramLine must
// not then replace.
bool g_commandLineSet = false;      // guarded by g_mutex
// GetCommandLineW hands out a pointer that stays valid: every line it ever gave is kept.
std::vector<std::unique_ptr<std::u16string>> g_givenLines;  // guarded by g_mutex

// The folder a process starts in: the one its parent gave (KQ_CURRENT_DIRECTORY), else the
// program folder. Under g_mutex.
void StartDirectoryLocked() {
  // Empty means not yet chosen, so the environment counts once; SetCurrentDirectoryW refuses an
  // empty path and so cannot reset this.
  if (!g_currentDirectory.empty()) return;
  const char* given = std::getenv("KQ_CURRENT_DIRECTORY");
  g_currentDirectory = given && *given ? kq::host::Utf8ToWide(given) : kq::loader::ProgramFolder();
}

// Gives the length without the terminator on success, but the size needed with it when the buffer
// is null or short: five characters return 5 for a buffer of 6, and 6 for a buffer of 5.
UINT CopyOut(std::u16string_view text, WCHAR* buffer, UINT size) {
  if (!buffer || size < text.size() + 1) return static_cast<UINT>(text.size() + 1);
  std::memcpy(buffer, text.data(), text.size() * sizeof(WCHAR));
  buffer[text.size()] = 0;
  return static_cast<UINT>(text.size());
}

using kq::host::detail::FromAnsi;

// The first conversion measures and the second fills. Lengths are explicit, so no terminator is
// counted, and a failed measurement gives an empty string.
std::string ToAnsi(std::u16string_view w) {
  if (w.empty()) return {};
  int n = WideCharToMultiByte(CP_ACP, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string a(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) WideCharToMultiByte(CP_ACP, 0, w.data(), static_cast<int>(w.size()), a.data(), n, nullptr, nullptr);
  return a;
}

// Quotes one argument so that CommandLineToArgvW gives it back unchanged.
std::u16string Quote(std::u16string_view arg) {
  // An empty argument needs quotes too, or it would vanish between the blanks.
  if (!arg.empty() && arg.find_first_of(u" \t\"") == std::u16string_view::npos) return std::u16string(arg);
  std::u16string out = u"\"";
  // Backslashes are held back until the next character is known: before a quote two become five,
  // before anything else they stay two.
  std::size_t backslashes = 0;
  for (char16_t c : arg) {
    if (c == u'\\') {
      ++backslashes;
      continue;
    }
    if (c == u'"')
      out.append(backslashes * 2 + 1, u'\\');
    else
      out.append(backslashes, u'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, u'\\');
  out += u'"';
  return out;
}

// Runs with g_mutex held by GetCommandLineW, so nothing called from here may take that mutex
// again.
std::u16string ProgramLine() {
  WCHAR exe[MAX_PATH * 2] = {};
  DWORD n = GetModuleFileNameW(nullptr, exe, MAX_PATH * 2);
  std::u16string line = u"\"" + std::u16string(exe, n) + u"\"";
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  std::string all = ss.str();
  std::size_t at = all.find('\0');  // skip the program's own Linux path
  // at rests on the NUL before the next argument. Two NULs in a row give an empty argument, and
  // the last NUL ends the loop.
  while (at != std::string::npos && at + 1 < all.size()) {
    std::size_t end = all.find('\0', at + 1);
    if (end == std::string::npos) end = all.size();
    line += u' ';
    // A Linux path the user gave becomes the name the package can open.
    line += Quote(kq::host::CommandLineArgument(std::string_view(all).substr(at + 1, end - at - 1)));
    at = end;
  }
  return line;
}

}  // namespace

namespace kq::host {

void SetRemovableDrives(const std::string& letters) {
  detail::ChangeMachine([&](nlohmann::json& doc) { doc["removable_drives"] = letters; });
}

void SetCommandLine(std::u16string_view commandLine) {
  std::lock_guard lock(g_mutex);
  g_commandLine = std::u16string(commandLine);
  g_commandLineSet = true;
}

}  // namespace kq::host

HRESULT SHGetFolderPathA(void* owner, int folder, HANDLE token, DWORD flags, char* path) {
  if (!path) return E_INVALIDARG;
  WCHAR wide[MAX_PATH];
  HRESULT hr = SHGetFolderPathW(owner, folder, token, flags, wide);
  if (FAILED(hr)) return hr;
  std::string a = ToAnsi(std::u16string_view(wide, kq::host::WideLength(wide)));
  std::size_t n = a.size() < MAX_PATH ? a.size() : MAX_PATH - 1;
  std::memcpy(path, a.data(), n);
  path[n] = 0;
  return S_OK;
}

DWORD GetCurrentDirectoryW(DWORD size, LPWSTR buffer) {
  std::lock_guard lock(g_mutex);
  StartDirectoryLocked();
  return CopyOut(g_currentDirectory, buffer, size);
}

DWORD GetCurrentDirectoryA(DWORD size, LPSTR buffer) {
  std::string a;
  {
    std::lock_guard lock(g_mutex);
    StartDirectoryLocked();
    a = ToAnsi(g_currentDirectory);
  }
  if (!buffer || size < a.size() + 1) return static_cast<DWORD>(a.size() + 1);
  std::memcpy(buffer, a.c_str(), a.size() + 1);
  return static_cast<DWORD>(a.size());
}

BOOL SetCurrentDirectoryW(LPCWSTR path) {
  if (!path || !*path) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::u16string p(path, kq::host::WideLength(path));
  std::error_code ec;
  if (!std::filesystem::is_directory(kq::host::MapPath(p), ec)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  while (p.size() > 3 && (p.back() == u'\\' || p.back() == u'/')) p.pop_back();
  std::lock_guard lock(g_mutex);
  g_currentDirectory = p;
  return TRUE;
}

BOOL SetCurrentDirectoryA(LPCSTR path) {
  std::u16string w = FromAnsi(path);
  return SetCurrentDirectoryW(path ? w.c_str() : nullptr);
}

UINT GetDriveTypeW(LPCWSTR rootPath) {
  std::u16string p;
  if (rootPath) {
    p.assign(rootPath, kq::host::WideLength(rootPath));
  } else {
    WCHAR cwd[MAX_PATH * 2];
    GetCurrentDirectoryW(MAX_PATH * 2, cwd);
    p = cwd;
  }
  if (p.size() < 2 || p[1] != u':') return DRIVE_NO_ROOT_DIR;
  char16_t letter = p[0] >= u'a' && p[0] <= u'z' ? static_cast<char16_t>(p[0] - 32) : p[0];
  if (letter == u'C') return DRIVE_FIXED;
  auto doc = kq::host::detail::ReadMachine();
  if (doc.contains("removable_drives") && doc["removable_drives"].is_string()) {
    for (char c : doc["removable_drives"].get<std::string>())
      if (static_cast<char16_t>(c >= 'a' && c <= 'z' ? c - 32 : c) == letter) return DRIVE_REMOVABLE;
  }
  return DRIVE_NO_ROOT_DIR;
}

UINT GetDriveTypeA(LPCSTR rootPath) {
  std::u16string w = FromAnsi(rootPath);
  return GetDriveTypeW(rootPath ? w.c_str() : nullptr);
}

LPWSTR GetCommandLineW() {
  std::lock_guard lock(g_mutex);
  if (!g_commandLineSet) {
    g_commandLine = ProgramLine();
    g_commandLineSet = true;
  }
  // A copy is added only when the line differs from the last one given. The vector may move its
  // pointers as it grows, but the strings themselves stay put.
  if (g_givenLines.empty() || *g_givenLines.back() != g_commandLine)
    g_givenLines.push_back(std::make_unique<std::u16string>(g_commandLine));
  return g_givenLines.back()->data();
}

LPWSTR* CommandLineToArgvW(LPCWSTR commandLine, int* count) {
  if (!count) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::u16string line = commandLine ? std::u16string(commandLine, kq::host::WideLength(commandLine)) : std::u16string();
  std::vector<std::u16string> args;
  std::size_t i = 0;
  // The program name: up to the next blank, or inside quotes; backslashes are plain.
  {
    std::u16string first;
    if (i < line.size() && line[i] == u'"') {
      ++i;
      while (i < line.size() && line[i] != u'"') first += line[i++];
      if (i < line.size()) ++i;
    } else {
      while (i < line.size() && line[i] != u' ' && line[i] != u'\t') first += line[i++];
    }
    args.push_back(first);
  }
  for (;;) {
    while (i < line.size() && (line[i] == u' ' || line[i] == u'\t')) ++i;
    if (i >= line.size()) break;
    std::u16string arg;
    bool quoted = false;
    while (i < line.size()) {
      char16_t c = line[i];
      if (c == u'\\') {
        std::size_t n = 0;
        while (i < line.size() && line[i] == u'\\') {
          ++n;
          ++i;
        }
        // Before a quote each pair of backslashes gives one, and an odd one left over makes the
        // quote literal: three give \". After an even run the quote is left for the next pass,
        // which handles it as a quoting mark.
        if (i < line.size() && line[i] == u'"') {
          arg.append(n / 2, u'\\');
          if (n % 2) {
            arg += u'"';
            ++i;
          }
        } else {
          arg.append(n, u'\\');
        }
        continue;
      }
      if (c == u'"') {
        if (quoted && i + 1 < line.size() && line[i + 1] == u'"') {
          arg += u'"';  // a doubled quote inside quotes is one quote
          i += 2;
          continue;
        }
        quoted = !quoted;
        ++i;
        continue;
      }
      if (!quoted && (c == u' ' || c == u'\t')) break;
      arg += c;
      ++i;
    }
    // Pushed even when empty, so that "" counts as an argument.
    args.push_back(arg);
  }
  // One block: the pointer array, then the strings.
  std::size_t bytes = (args.size() + 1) * sizeof(LPWSTR);
  for (const auto& a : args) bytes += (a.size() + 1) * sizeof(WCHAR);
  // Arguments a and bc with 8-byte pointers take 24 bytes for three pointers and 10 for the text.
  // One LocalFree releases it all, so the strings must not be freed singly.
  auto* block = static_cast<unsigned char*>(std::malloc(bytes));
  if (!block) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  auto* argv = reinterpret_cast<LPWSTR*>(block);
  auto* text = reinterpret_cast<WCHAR*>(block + (args.size() + 1) * sizeof(LPWSTR));
  for (std::size_t k = 0; k < args.size(); ++k) {
    argv[k] = text;
    std::memcpy(text, args[k].data(), args[k].size() * sizeof(WCHAR));
    text[args[k].size()] = 0;
    text += args[k].size() + 1;
  }
  argv[args.size()] = nullptr;
  *count = static_cast<int>(args.size());
  return argv;
}

HLOCAL LocalFree(HLOCAL memory) {
  std::free(memory);
  return nullptr;
}
