// The print UI installer's driver installation from an INF, and the driver store's removal of
// a package.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "platform/host.h"
#include "store.h"
#include "wide_text.h"

namespace {

namespace fs = std::filesystem;
using kq::host::detail::Wide;

// Only the letters A to Z are folded, so names with other capitals, such as Ä, match only when
// spelled with the same case. Both sides of a comparison have to go through this.
char16_t Fold(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }
std::u16string Folded(std::u16string s) {
  for (auto& c : s) c = Fold(c);
  return s;
}

std::u16string Trim(std::u16string_view s) {
  const auto space = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return std::u16string(s);
}

// Trims before looking for quotes, so spaces around the quotes go and spaces inside them stay. One
// outer pair is removed; the size check keeps a lone quote character from counting as both ends.
std::u16string Unquote(std::u16string s) {
  s = Trim(s);
  if (s.size() >= 2 && s.front() == u'"' && s.back() == u'"') s = s.substr(1, s.size() - 2);
  return s;
}

// The INF's text by its byte-order mark: UTF-16LE, UTF-8, else the ANSI code page.
std::u16string DecodeText(const std::string& bytes) {
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xFE) {
    std::u16string out;
    // Starts after the two mark bytes and joins pairs low byte first, so 41 00 becomes 0x0041. A
    // single byte left over at the end is dropped.
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
      out.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                          (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    return out;
  }
  if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) return kq::host::Utf8ToWide(bytes.substr(3));
  return kq::host::detail::FromAnsi(bytes.c_str());
}

struct Entry {
  std::u16string key;    // empty for a line without '='
  std::u16string value;  // the whole text after '=' (or the line)
};

// Sections by folded name, each its entries in order.
using Inf = std::map<std::u16string, std::vector<Entry>>;

// Section names are folded here, so every lookup must use a folded name. A section header that
// appears twice adds to the same entry list, and lines before the first header are dropped.
Inf ParseInf(const std::u16string& text) {
  Inf inf;
  // Points into the map; std::map does not move its values when others are inserted, so the
  // pointer stays valid while sections are added.
  std::vector<Entry>* section = nullptr;
  std::size_t at = 0;
  // The last line may lack a newline: end is then the text size, at becomes one more than that,
  // and the loop stops.
  while (at <= text.size()) {
    std::size_t end = text.find(u'\n', at);
    if (end == std::u16string::npos) end = text.size();
    std::u16string line = text.substr(at, end - at);
    at = end + 1;
    bool quoted = false;  // a ';' outside quotes starts a comment
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (line[i] == u'"') quoted = !quoted;
      if (line[i] == u';' && !quoted) {
        line.resize(i);
        break;
      }
    }
    line = Trim(line);
    if (line.empty()) continue;
    // The first and last characters differ, so a match has at least two characters and size() - 2
    // cannot wrap.
    if (line.front() == u'[' && line.back() == u']') {
      section = &inf[Folded(Trim(std::u16string_view(line).substr(1, line.size() - 2)))];
      continue;
    }
    if (!section) continue;
    // The first '=' divides the line; further ones stay in the value.
    const auto eq = line.find(u'=');
    if (eq == std::u16string::npos)
      section->push_back({u"", line});
    else
      section->push_back(
          {Trim(std::u16string_view(line).substr(0, eq)), Trim(std::u16string_view(line).substr(eq + 1))});
  }
  return inf;
}

// %name% texts of the [Strings] section.
std::u16string Expand(const Inf& inf, const std::u16string& s) {
  // Replaced text is not scanned again, so a string that itself holds %name% is not expanded
  // further. With D = "Disk", "%D% 1" becomes "Disk 1"; an unknown name keeps its percent signs,
  // and of duplicate keys the last wins.
  auto strings = inf.find(u"strings");
  std::u16string out;
  std::size_t i = 0;
  while (i < s.size()) {
    const auto open = s.find(u'%', i);
    // Passing npos on avoids computing open + 1 from it, which would wrap to 0 and search from the
    // start.
    const auto close = open == std::u16string::npos ? open : s.find(u'%', open + 1);
    if (close == std::u16string::npos) {
      out += s.substr(i);
      break;
    }
    out += s.substr(i, open - i);
    const std::u16string name = Folded(s.substr(open + 1, close - open - 1));
    std::u16string value = s.substr(open, close - open + 1);
    if (strings != inf.end())
      for (const auto& e : strings->second)
        if (Folded(Unquote(e.key)) == name) value = Unquote(e.value);
    out += value;
    i = close + 1;
  }
  return out;
}

// Empty items are left out, so positions count the remaining ones: "a,,b" gives a at 0 and b at 1.
std::vector<std::u16string> Split(const std::u16string& list) {
  std::vector<std::u16string> out;
  std::size_t at = 0;
  while (at <= list.size()) {
    std::size_t comma = list.find(u',', at);
    if (comma == std::u16string::npos) comma = list.size();
    const std::u16string item = Unquote(list.substr(at, comma - at));
    if (!item.empty()) out.push_back(item);
    at = comma + 1;
  }
  return out;
}

// The first matching key wins. The pointer refers to the parsed INF and is valid as long as that
// lives; null means the key is absent.
const std::u16string* Value(const Inf& inf, const std::vector<Entry>& section, std::u16string_view key) {
  for (const auto& e : section)
    if (Folded(Unquote(e.key)) == Folded(std::u16string(key))) return &e.value;
  return nullptr;
}

DWORD Fail(DWORD error) {
  SetLastError(error);
  return error;
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Puts a driver file in place: a file that holds the same bytes is left as it is; otherwise the
// new one is written whole under a name of its own beside it and renamed over the old, so that a
// process that has the old one loaded or open keeps reading the old file.
bool PutInPlace(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  // Sizes are compared first to spare reading files that differ in length. If both size queries
  // fail they return the same value, so the check of ec is what keeps that from passing as equal.
  if (fs::is_regular_file(to, ec) && fs::file_size(to, ec) == fs::file_size(from, ec) && !ec &&
      ReadBytes(to) == ReadBytes(from))
    return true;
  // Together with the process id, this gives threads and concurrent processes different staging
  // names.
  static std::atomic<unsigned> counter{0};
  const fs::path staged = to.parent_path() / ("." + to.filename().string() + "." + std::to_string(::getpid()) + "." +
                                              std::to_string(counter++) + ".new");
  fs::copy_file(from, staged, fs::copy_options::overwrite_existing, ec);
  if (!ec) fs::rename(staged, to, ec);
  if (ec) {
    fs::remove(staged, ec);
    return false;
  }
  return true;
}

// Copies the INF into the store's inf folder as the next free oem<n>.inf, unless it is there.
bool StoreInf(const fs::path& inf) {
  const fs::path folder = kq::host::MapPath(u"C:\\Windows\\inf");
  std::error_code ec;
  fs::create_directories(folder, ec);
  const std::string bytes = ReadBytes(inf);
  for (int n = 0;; ++n) {
    const fs::path target = folder / ("oem" + std::to_string(n) + ".inf");
    if (!fs::exists(target, ec)) {
      // Without an overwrite option the copy fails if the name was taken since the check; the file
      // found there is then compared below like any other.
      if (fs::copy_file(inf, target, ec)) return true;
      if (ec != std::errc::file_exists) return false;  // else another installer took that name first
    }
    if (ReadBytes(target) == bytes) return true;
  }
}

// Files are copied first, then the driver is registered, and the INF is stored last, so a failed
// registration adds no INF to the store. Returns 0 on success, otherwise an error code.
DWORD InstallFromInf(const std::u16string& model, const std::u16string& infPath) {
  std::u16string path = infPath;
  // A drive letter or leading slash leaves the path as given; otherwise the current directory is
  // put in front, so a.inf in C:\x becomes C:\x\a.inf.
  if (!(path.size() >= 2 && path[1] == u':') && !(path.size() >= 1 && (path[0] == u'\\' || path[0] == u'/'))) {
    WCHAR current[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, current);
    path = std::u16string(current) + u"\\" + path;
  }
  const fs::path infFile = kq::host::MapPath(std::u16string_view(path));
  std::error_code ec;
  if (!fs::is_regular_file(infFile, ec)) return Fail(ERROR_FILE_NOT_FOUND);
  const Inf inf = ParseInf(DecodeText(ReadBytes(infFile)));

  const std::vector<Entry>* install = nullptr;
  for (const auto& [name, entries] : inf) {
    for (const auto& e : entries) {
      // Every section is searched, and the model must match exactly, including case. For M1 =
      // Inst1,ID the first item leads to section inst1; a match whose first item names no section
      // is passed over, and the last usable match wins.
      if (e.key.empty() || Unquote(Expand(inf, e.key)) != model) continue;
      const auto parts = Split(Expand(inf, e.value));
      auto it = parts.empty() ? inf.end() : inf.find(Folded(parts[0]));
      if (it != inf.end()) install = &it->second;
    }
  }
  if (!install) return Fail(ERROR_UNKNOWN_PRINTER_DRIVER);

  WCHAR system[MAX_PATH] = {};
  GetSystemDirectoryW(system, MAX_PATH);
  const fs::path driverFolder = kq::host::MapPath(std::u16string(system) + u"\\spool\\drivers\\x64\\3");
  fs::create_directories(driverFolder, ec);
  for (const auto& e : *install) {
    if (Folded(Unquote(e.key)) != u"copyfiles") continue;
    for (const auto& sectionName : Split(Expand(inf, e.value))) {
      auto files = inf.find(Folded(sectionName));
      if (files == inf.end()) continue;
      for (const auto& f : files->second) {
        // ParseInf leaves the key empty for a line without '=', so the file name is then in the
        // value. Only the first item of the line is used.
        const auto parts = Split(Expand(inf, f.key.empty() ? f.value : f.key));
        if (parts.empty()) continue;
        const std::string name = kq::host::WideToUtf8(parts[0]);
        const fs::path from = infFile.parent_path() / name;
        if (!fs::is_regular_file(from, ec)) return Fail(ERROR_FILE_NOT_FOUND);
        if (!PutInPlace(from, driverFolder / name)) return Fail(ERROR_ACCESS_DENIED);
      }
    }
  }
  auto file = [&](std::u16string_view key) {
    const std::u16string* v = Value(inf, *install, key);
    return v ? Unquote(Expand(inf, *v)) : std::u16string();
  };
  // DRIVER_INFO_2W holds bare pointers into these strings, so they must stay alive and unchanged
  // until AddPrinterDriverW returns.
  std::u16string name = model, environment(kEnvironmentX64), driverFile = file(u"DriverFile"),
                 dataFile = file(u"DataFile"), configFile = file(u"ConfigFile");
  DRIVER_INFO_2W info{3, name.data(), environment.data(), driverFile.data(), dataFile.data(), configFile.data()};
  if (!AddPrinterDriverW(nullptr, 2, reinterpret_cast<const BYTE*>(&info))) return GetLastError();
  if (!StoreInf(infFile)) return Fail(ERROR_ACCESS_DENIED);
  return 0;
}

}  // namespace

// Takes switches such as /ia /m "M1" /f a.inf /h x64, in any order and letter case. Unknown
// switches are ignored, and a repeated one overrides the earlier value.
extern "C" DWORD PrintUIEntryW(void*, void*, LPCWSTR commandLine, UINT) {
  try {
    const std::u16string line = Wide(commandLine);
    int count = 0;
    LPWSTR* argv = CommandLineToArgvW(line.c_str(), &count);
    if (!argv) return Fail(ERROR_INVALID_PARAMETER);
    std::vector<std::u16string> args;
    args.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) args.push_back(Wide(argv[i]));
    // The array and its texts are one block, freed once the arguments have been copied.
    LocalFree(argv);
    bool install = false;
    std::u16string model, inf, environment = u"x64";
    for (std::size_t i = 0; i < args.size(); ++i) {
      const std::u16string a = Folded(args[i]);
      // Keeps ++i inside the list: a value switch at the end of the line is ignored.
      const bool hasValue = i + 1 < args.size();
      if (a == u"/ia")
        install = true;
      else if (a == u"/m" && hasValue)
        model = args[++i];
      else if (a == u"/f" && hasValue)
        inf = args[++i];
      else if (a == u"/h" && hasValue)
        environment = args[++i];
    }
    if (!install || model.empty() || inf.empty()) return Fail(ERROR_INVALID_PARAMETER);
    // The environment is checked but not passed on, since the installation uses kEnvironmentX64
    // itself.
    if (Folded(environment) != u"x64" && Folded(environment) != Folded(kEnvironmentX64))
      return Fail(ERROR_INVALID_ENVIRONMENT);
    return InstallFromInf(model, inf);
  } catch (const std::exception&) {
    // Any standard exception, whatever its cause, is reported with this code rather than leaving
    // the C entry point.
    return Fail(ERROR_NOT_ENOUGH_MEMORY);
  }
}

// Deletes the stored INF alone; the copied driver files and the registration are not touched.
BOOL DiUninstallDriverW(void*, LPCWSTR infPath, DWORD, BOOL* needReboot) {
  if (needReboot) *needReboot = FALSE;
  const std::u16string path = Wide(infPath);
  const auto cut = path.find_last_of(u"\\/");
  const std::u16string folder = cut == std::u16string::npos ? u"" : path.substr(0, cut);
  const std::u16string leaf = Folded(cut == std::u16string::npos ? path : path.substr(cut + 1));
  std::error_code ec;
  // Compares the directories themselves rather than their spelling. A bare file name has no folder
  // and is refused, as is a folder that cannot be examined.
  const bool inInfFolder = !folder.empty() && fs::equivalent(kq::host::MapPath(std::u16string_view(folder)),
                                                             kq::host::MapPath(u"C:\\Windows\\inf"), ec);
  // The shortest accepted name, oem0.inf, has 8 characters. The length test must precede the
  // substr, whose start would wrap for names under 4 characters.
  if (!inInfFolder || leaf.rfind(u"oem", 0) != 0 || leaf.size() < 8 || leaf.substr(leaf.size() - 4) != u".inf") {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // remove also returns false when there was nothing to delete, so a missing file and a failed
  // deletion give the same error.
  if (!fs::remove(kq::host::MapPath(std::u16string_view(path)), ec)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  return TRUE;
}
