#include "rootstate.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <random>
#include <system_error>
#include <unordered_map>

namespace kq::rootstate {
namespace {

// The journal's first line: "kq-journal <document bytes> <document checksum> <journal id>".
constexpr std::string_view kHeaderWord = "kq-journal";
// The journal is folded into the document once it holds this much more than the document.
constexpr std::uint64_t kJournalSlack = std::uint64_t{64} * 1024;
// Stores a process keeps in memory at most (the least recently used are dropped first).
constexpr std::size_t kCachedStores = 64;
// Arrays and objects nested deeper than this in a document, or in a journal line and the value it
// puts in place, are damage. The deepest state file is a registry hive of keys 512 levels deep
// (two levels a key: about 1030); reading, comparing, copying and writing a document recurse once
// a level, so a bound keeps each of them on the stack.
constexpr std::size_t kDeepest = 1536;
// The changes of a store a process keeps the edited places of (see EditedSince), and the edits of
// one change it keeps at most: a larger change is worked out again from the whole document.
constexpr std::size_t kLoggedChanges = 16;
constexpr std::size_t kLoggedEdits = 8192;

std::string Hex16(std::uint64_t v) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(v));
  return text;
}

bool ParseHex16(std::string_view text, std::uint64_t& out) {
  if (text.size() != 16) return false;
  out = 0;
  for (char c : text) {
    int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (d < 0) return false;
    out = out << 4 | static_cast<std::uint64_t>(d);
  }
  return true;
}

bool ParseDecimal(std::string_view text, std::uint64_t& out) {
  if (text.empty() || text.size() > 19) return false;
  out = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    out = out * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return true;
}

std::string Header(std::uint64_t documentSize, std::uint64_t documentHash, std::uint64_t id) {
  return std::string(kHeaderWord) + " " + std::to_string(documentSize) + " " + Hex16(documentHash) + " " + Hex16(id) +
         "\n";
}

struct HeaderFields {
  std::uint64_t size = 0, hash = 0, id = 0;
};

bool ParseHeader(std::string_view line, HeaderFields& h) {
  auto next = [&](std::string_view& word) {
    std::size_t space = line.find(' ');
    word = line.substr(0, space);
    line = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
  };
  std::string_view word, size, hash, id;
  next(word);
  next(size);
  next(hash);
  next(id);
  return word == kHeaderWord && line.empty() && ParseDecimal(size, h.size) && ParseHex16(hash, h.hash) &&
         ParseHex16(id, h.id);
}

const char* TypeName(const nlohmann::json::value_t t) {
  switch (t) {
    case nlohmann::json::value_t::null: return "null";
    case nlohmann::json::value_t::boolean: return "a boolean";
    case nlohmann::json::value_t::string: return "a string";
    case nlohmann::json::value_t::array: return "a list";
    case nlohmann::json::value_t::object: return "an object";
    case nlohmann::json::value_t::binary: return "binary data";
    case nlohmann::json::value_t::discarded: return "nothing";
    default: return "a number";
  }
}

// nlohmann's message without its "[json.exception...] " prefix.
std::string Message(const std::exception& e) {
  std::string what = e.what();
  std::size_t end = what.rfind("] ", 40);
  return end == std::string::npos ? what : what.substr(end + 2);
}

// How deep arrays and objects nest in JSON text (brackets outside strings), counting up to
// `limit + 1` at most. Text that is not JSON is left for its parse to name.
std::size_t Nesting(std::string_view text, std::size_t limit = kDeepest) {
  std::size_t depth = 0, deepest = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
      if (deepest > limit) break;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

// How deep a value nests (a scalar is 0), counting up to `limit + 1` at most; walks with a list
// of its own, so that a value of any depth costs no stack.
template <class J>
std::size_t ValueNesting(const J& value, std::size_t limit = kDeepest) {
  if (!value.is_structured()) return 0;
  std::size_t deepest = 0;
  std::vector<std::pair<const J*, std::size_t>> open{{&value, 1}};
  while (!open.empty()) {
    const auto [v, depth] = open.back();
    open.pop_back();
    deepest = std::max(deepest, depth);
    if (deepest > limit) break;
    for (const J& child : *v)
      if (child.is_structured()) open.emplace_back(&child, depth + 1);
  }
  return deepest;
}

// The levels a JSON pointer ("/a/0/b") reaches below the document.
std::size_t Levels(std::string_view pointer) {
  return static_cast<std::size_t>(std::count(pointer.begin(), pointer.end(), '/'));
}

// Whether a value nesting `nesting` deep, put `levels` below the document (itself a level), keeps
// the document within the bound.
bool Fits(std::size_t levels, std::size_t nesting) { return levels < kDeepest && nesting < kDeepest - levels; }

std::string TooDeep() { return "arrays and objects nested deeper than " + std::to_string(kDeepest) + " levels"; }

// Why a journal line's patch is not one the stores' writer makes (empty when it is): a list of
// "add", "remove" and "replace" operations, each with its path (and value), none making the
// document nest deeper than the bound.
template <class J>
std::string CheckPatch(const J& patch) {
  if (!patch.is_array()) return "is not a change of the document";
  for (const J& op : patch) {
    if (!op.is_object()) return "is not a change of the document";
    const auto kind = op.find("op");
    const auto path = op.find("path");
    if (kind == op.end() || !kind->is_string() || path == op.end() || !path->is_string())
      return "is not a change of the document";
    const std::string& name = kind->template get_ref<const std::string&>();
    const bool withValue = name == "add" || name == "replace";
    if (!withValue && name != "remove") return "holds a change the stores never write (\"" + name + "\")";
    const auto value = op.find("value");
    if (withValue && value == op.end()) return "is not a change of the document";
    const std::size_t levels = Levels(path->template get_ref<const std::string&>());
    if (!Fits(levels, withValue ? ValueNesting(*value) : 0)) return "makes " + TooDeep();
  }
  return {};
}

template <class J>
std::string ParseDocument(const std::string& text, J& out) {
  if (text.empty()) return "the file is empty";
  if (Nesting(text) > kDeepest) return "the document holds " + TooDeep();
  try {
    out = J::parse(text);
  } catch (const nlohmann::json::parse_error& e) {
    const std::string message = Message(e);
    // An error at the very end of the text: the document stops where it should go on.
    const bool cut = e.byte >= text.size() || message.find("unexpected end of input") != std::string::npos;
    return (cut ? "cut short (" : "not JSON (") + message + ")";
  } catch (const nlohmann::json::out_of_range& e) {
    // A number no type holds ("1e999"): the text is JSON's grammar but no document.
    return "not JSON (" + Message(e) + ")";
  }
  if (!out.is_object()) return std::string("the document is ") + TypeName(out.type()) + ", not an object";
  return {};
}

// Appends the operations and places of a patch's edits (a patch the checks above passed).
template <class J>
void PlacesOf(const J& patch, std::vector<EditedPlace>& out) {
  for (const J& op : patch)
    out.push_back({op.at("op").template get<std::string>(), op.at("path").template get<std::string>()});
}

// Applies the whole lines of journal text that begins at line `line` (1 is the first line after
// the header). Stops at a cut-short last line (`cut`) or at a damaged line (`damage`); `good` is
// the length of the lines applied.
template <class J>
void ApplyLines(J& doc, std::string_view text, std::uint64_t& line, std::uint64_t& good, bool& cut, std::string& damage,
                std::vector<EditedPlace>* edited = nullptr) {
  good = 0;
  cut = false;
  while (good < text.size()) {
    const std::size_t end = text.find('\n', good);
    if (end == std::string_view::npos) {
      cut = true;
      return;
    }
    const std::string_view entry = text.substr(good, end - good);
    const std::string where = "journal line " + std::to_string(line + 1);
    std::uint64_t sum = 0;
    if (entry.size() < 18 || entry[16] != ' ' || !ParseHex16(entry.substr(0, 16), sum) ||
        Checksum(entry.substr(17)) != sum) {
      damage = where + " is damaged (its checksum does not match)";
      return;
    }
    const std::string_view payload = entry.substr(17);
    if (Nesting(payload) > kDeepest) {
      damage = where + " holds " + TooDeep();
      return;
    }
    J patch = J::parse(payload, nullptr, false);
    const std::string refused = patch.is_discarded() ? "is not a change of the document" : CheckPatch(patch);
    if (!refused.empty()) {
      damage = where;
      damage.append(" ").append(refused);
      return;
    }
    try {
      doc.patch_inplace(patch);
    } catch (const std::exception& e) {
      damage = where + " does not apply to the document (" + Message(e) + ")";
      return;
    }
    if (edited) PlacesOf(patch, *edited);
    good = end + 1;
    ++line;
  }
}

// ---- Changes as JSON patches ----

void AppendEscaped(std::string& path, std::string_view key) {
  for (char c : key) {
    if (c == '~')
      path += "~0";
    else if (c == '/')
      path += "~1";
    else
      path += c;
  }
}

// A change that would make the document nest deeper than the stores read back: refused before
// anything is written.
struct TooDeepChange {};

// `value` put in place at `path`, unless that nests deeper than a store reads back.
template <class J>
void Put(J& ops, const char* op, const std::string& path, const J& value) {
  const std::size_t levels = Levels(path);
  if (!Fits(levels, ValueNesting(value))) throw TooDeepChange{};
  ops.push_back({{"op", op}, {"path", path}, {"value", value}});
}

// The patch that turns `from` into `to` (RFC 6902 operations, as patch_inplace applies them).
// Work in proportion to the two documents, whatever their kind of object: the members of large
// objects are matched through an index, not a search per member. Recurses only as deep as both
// documents nest, and `from` is a document read back, so within the bound.
template <class J>
void Diff(const J& from, const J& to, std::string& path, J& ops) {
  if (from == to) return;
  if (from.type() != to.type() || (!from.is_object() && !from.is_array())) {
    Put(ops, "replace", path, to);
    return;
  }
  const std::size_t base = path.size();
  if (from.is_array()) {
    const std::size_t common = std::min(from.size(), to.size());
    for (std::size_t i = 0; i < common; ++i) {
      path += "/" + std::to_string(i);
      Diff(from[i], to[i], path, ops);
      path.resize(base);
    }
    for (std::size_t i = from.size(); i-- > common;)  // from the end, so the indices hold
      ops.push_back({{"op", "remove"}, {"path", path + "/" + std::to_string(i)}});
    for (std::size_t i = common; i < to.size(); ++i) Put(ops, "add", path + "/-", to[i]);
    return;
  }
  std::unordered_map<std::string_view, const J*> target;
  target.reserve(to.size());
  for (auto it = to.begin(); it != to.end(); ++it) target.emplace(it.key(), &it.value());
  std::unordered_map<std::string_view, bool> source;
  source.reserve(from.size());
  for (auto it = from.begin(); it != from.end(); ++it) {
    source.emplace(it.key(), true);
    path += "/";
    AppendEscaped(path, it.key());
    auto found = target.find(it.key());
    if (found == target.end())
      ops.push_back({{"op", "remove"}, {"path", path}});
    else
      Diff(it.value(), *found->second, path, ops);
    path.resize(base);
  }
  for (auto it = to.begin(); it != to.end(); ++it) {
    if (source.count(it.key())) continue;
    path += "/";
    AppendEscaped(path, it.key());
    Put(ops, "add", path, it.value());
    path.resize(base);
  }
}

template <class J>
J Diff(const J& from, const J& to) {
  J ops = J::array();
  std::string path;
  Diff(from, to, path, ops);
  return ops;
}

// ---- Files ----

struct FileId {
  bool exists = false;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  std::int64_t mtimeNs = 0;
  bool operator==(const FileId&) const = default;
  bool SameFile(const FileId& o) const { return exists && o.exists && dev == o.dev && ino == o.ino; }
};

FileId Identify(const std::filesystem::path& p) {
  struct stat st {};
  // A name that cannot even be looked at (a loop of links, no right to search its folder) is
  // there all the same: reading it tells why it cannot be used.
  if (::stat(p.c_str(), &st) != 0) return {errno != ENOENT && errno != ENOTDIR};
  return {true, st.st_dev, st.st_ino, st.st_size,
          static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

// Bytes from `offset` to the end (at most `limit` of them); false when the file is missing. A
// file that is there but cannot be read (a folder in its place, no right to read it, a failing
// read) is not taken for a missing or empty one: `unreadable` gets the reason, where asked.
bool ReadBytes(const std::filesystem::path& p, std::string& out, std::uint64_t offset = 0,
               std::uint64_t limit = UINT64_MAX, std::string* unreadable = nullptr) {
  out.clear();
  const auto why = [](int e) { return "the file cannot be read (" + std::generic_category().message(e) + ")"; };
  int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return false;
    if (unreadable) *unreadable = why(errno);
    return true;
  }
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    if (unreadable) *unreadable = "it is a folder, not a file";
    return true;
  }
  char block[65536];
  for (;;) {
    const std::uint64_t want = std::min<std::uint64_t>(sizeof block, limit - out.size());
    if (want == 0) break;
    ssize_t n = ::pread(fd, block, want, static_cast<off_t>(offset + out.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && unreadable) *unreadable = why(errno);
    if (n <= 0) break;
    out.append(block, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return true;
}

// A store file or its journal that is there but cannot be read makes the store unusable.
template <class J>
void NoteUnreadable(Loaded<J>& l, const std::string& document, const std::string& journal) {
  if (!document.empty()) {
    l.damage = document;
    l.damageInJournal = false;
  } else if (!journal.empty()) {
    l.damage = journal;
    l.damageInJournal = true;
  }
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void FlushFolder(const std::filesystem::path& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

template <class J>
std::string Text(const J& doc) {
  return doc.dump(1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

// Writes the document whole: a temporary file in the same folder, flushed, renamed over the old
// file, and the folder flushed, so that the file holds the old document or the new one.
bool WriteDocument(const std::filesystem::path& file, const std::string& text) {
  auto temp = file;
  temp += ".tmp";
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, text) && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  if (ok) ok = ::rename(temp.c_str(), file.c_str()) == 0;
  if (!ok) {
    ::unlink(temp.c_str());
    return false;
  }
  FlushFolder(file.parent_path());
  return true;
}

// The lock beside the store's file. Its first eight bytes count the changes made to the store,
// so that a process sees a change even where the files' sizes and times cannot tell it.
class FileLock {
 public:
  FileLock(const std::filesystem::path& file, bool exclusive) {
    auto lockPath = file;
    lockPath += ".lock";
    fd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0 && errno == ENOENT) {  // the store's folder is made at its first use
      std::error_code ec;
      std::filesystem::create_directories(file.parent_path(), ec);
      fd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    }
    if (fd_ >= 0)
      while (::flock(fd_, exclusive ? LOCK_EX : LOCK_SH) < 0 && errno == EINTR) {
      }
  }
  ~FileLock() {
    if (fd_ >= 0) ::close(fd_);  // closing drops the lock
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  std::uint64_t Changes() const {
    unsigned char b[8] = {};
    if (fd_ < 0 || ::pread(fd_, b, 8, 0) != 8) return 0;
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = v << 8 | b[i];
    return v;
  }
  void Count(std::uint64_t changes) const {
    unsigned char b[8];
    for (int i = 0; i < 8; ++i) b[i] = static_cast<unsigned char>(changes >> (8 * i));
    if (fd_ >= 0 && ::pwrite(fd_, b, 8, 0) != 8) {
      // The count only speeds up other processes' checks; their file checks still see the change.
    }
  }

 private:
  int fd_ = -1;
};

// ---- The process's copies ----

// A document the process keeps, with a count of the callers holding it: one nobody holds is
// changed in place, one that is held is copied first, since callers never see their document
// change under them.
template <class J>
struct Held {
  explicit Held(J d) : doc(std::move(d)) {}
  J doc;
  std::atomic<long> views{0};
};

template <class J>
std::shared_ptr<Held<J>> Hold(J doc) {
  return std::make_shared<Held<J>>(std::move(doc));
}

// The kept document for a caller, counted until the caller lets it go.
template <class J>
std::shared_ptr<const J> Lend(const std::shared_ptr<Held<J>>& held) {
  if (!held) return nullptr;
  held->views.fetch_add(1, std::memory_order_relaxed);
  return {&held->doc, [held](const J*) { held->views.fetch_sub(1, std::memory_order_release); }};
}

// The kept document itself where no caller holds it, else a copy of it to change.
template <class J>
std::shared_ptr<Held<J>> Writable(const std::shared_ptr<Held<J>>& held) {
  return held->views.load(std::memory_order_acquire) == 0 ? held : Hold(J(held->doc));
}

// The revisions of the process's documents, counted over every store.
std::uint64_t NextRevision() {
  static std::atomic<std::uint64_t> revisions{0};
  return ++revisions;
}

template <class J>
struct Entry {
  std::mutex mutex;
  bool loaded = false;
  std::uint64_t revision = 0;     // of the document held
  std::uint64_t changes = 0;      // the lock's count when last read
  FileId document, journal;       // the files as last read
  std::shared_ptr<Held<J>> held;  // null when damaged
  std::string damage;
  bool documentExists = false;
  std::uint64_t documentSize = 0, documentHash = 0;
  bool journalFollows = false;     // the journal belongs to the document
  std::string journalHeader;       // its first line (with the newline)
  std::uint64_t journalGood = 0;   // bytes up to the end of the last whole line
  std::uint64_t journalLines = 0;  // whole lines, the header's included
  bool journalCut = false;
  std::uint64_t lastUse = 0;
  // The last changes of the document, oldest first: each leads from the revision before it to
  // the next (see EditedSince).
  struct Step {
    std::uint64_t from = 0, to = 0;
    std::vector<EditedPlace> edits;
  };
  std::deque<Step> steps;
};

// Gives the entry's document a new revision, made from the old one by `edits`.
template <class J>
void NewRevision(Entry<J>& e, std::vector<EditedPlace> edits) {
  const std::uint64_t from = e.revision;
  e.revision = NextRevision();
  if (edits.size() > kLoggedEdits) {
    e.steps.clear();  // the next caller works from the whole document
    return;
  }
  e.steps.push_back({from, e.revision, std::move(edits)});
  if (e.steps.size() > kLoggedChanges) e.steps.pop_front();
}

template <class J>
std::vector<EditedPlace> PlacesOf(const J& patch) {
  std::vector<EditedPlace> out;
  out.reserve(patch.size());
  PlacesOf(patch, out);
  return out;
}

// The one process-wide state of the stores: the documents this process last read, so that a call
// that finds the files as it left them parses nothing. Every call checks the files first.
template <class J>
struct Cache {
  std::mutex mutex;
  std::map<std::string, std::shared_ptr<Entry<J>>> entries;
  std::uint64_t uses = 0;
};

template <class J>
Cache<J>& TheCache() {
  static Cache<J> cache;
  return cache;
}

template <class J>
std::shared_ptr<Entry<J>> EntryOf(const std::filesystem::path& file) {
  auto& cache = TheCache<J>();
  std::lock_guard lock(cache.mutex);
  auto& slot = cache.entries[file.string()];
  if (!slot) slot = std::make_shared<Entry<J>>();
  slot->lastUse = ++cache.uses;
  auto entry = slot;
  while (cache.entries.size() > kCachedStores) {
    auto oldest = cache.entries.end();
    for (auto it = cache.entries.begin(); it != cache.entries.end(); ++it)
      if (it->second.use_count() == 1 &&
          (oldest == cache.entries.end() || it->second->lastUse < oldest->second->lastUse))
        oldest = it;
    if (oldest == cache.entries.end()) break;
    cache.entries.erase(oldest);
  }
  return entry;
}

template <class J>
void FullLoad(Entry<J>& e, const std::filesystem::path& file, ShapeCheck<J> check) {
  std::string document, journal, documentUnreadable, journalUnreadable;
  const bool hasDocument = ReadBytes(file, document, 0, UINT64_MAX, &documentUnreadable);
  const bool hasJournal = ReadBytes(JournalOf(file), journal, 0, UINT64_MAX, &journalUnreadable);
  Loaded<J> l = Load<J>(hasDocument ? &document : nullptr, hasJournal ? &journal : nullptr, check);
  NoteUnreadable(l, documentUnreadable, journalUnreadable);
  e.documentExists = hasDocument;
  e.documentSize = document.size();
  e.documentHash = l.documentHash;
  e.journalFollows = l.journalFollows;
  e.journalHeader = l.journalFollows ? journal.substr(0, journal.find('\n') + 1) : std::string();
  e.journalGood = l.journalGood;
  e.journalCut = l.journalCut;
  e.journalLines = 0;  // whole lines, the header's included
  if (l.journalFollows)
    for (std::uint64_t i = 0; i < l.journalGood; ++i) e.journalLines += journal[i] == '\n';
  e.damage = l.damage;
  e.held = l.damage.empty() ? Hold(std::move(l.doc)) : nullptr;
  e.revision = NextRevision();
  e.steps.clear();  // the document was read whole: no change leads to it
}

// Brings the process's copy up to the files, which the caller holds locked.
template <class J>
void Refresh(Entry<J>& e, const FileLock& lock, const std::filesystem::path& file, ShapeCheck<J> check) {
  const std::uint64_t changes = lock.Changes();
  const FileId document = Identify(file), journal = Identify(JournalOf(file));
  if (e.loaded && changes == e.changes && document == e.document && journal == e.journal && !e.journalCut) return;
  bool done = false;
  if (e.loaded && e.damage.empty() && e.journalFollows && document == e.document && journal.SameFile(e.journal) &&
      static_cast<std::uint64_t>(journal.size) >= e.journalGood) {
    // The same journal, grown: apply its new lines only.
    std::string header, tail;
    ReadBytes(JournalOf(file), header, 0, e.journalHeader.size());
    if (header == e.journalHeader) {
      ReadBytes(JournalOf(file), tail, e.journalGood, static_cast<std::uint64_t>(journal.size) - e.journalGood);
      auto held = Writable(e.held);
      std::uint64_t good = 0;
      std::string damage;
      std::vector<EditedPlace> edited;
      ApplyLines(held->doc, tail, e.journalLines, good, e.journalCut, damage, &edited);
      e.journalGood += good;
      e.held = std::move(held);
      NewRevision(e, std::move(edited));
      // A damaged line: the whole files are read again, so that the reason names what a new
      // process would find (the journal may have been edited in place).
      done = damage.empty();
    }
  }
  if (!done) FullLoad(e, file, check);
  e.loaded = true;
  e.changes = changes;
  e.document = document;
  e.journal = journal;
}

}  // namespace

std::uint64_t Checksum(std::string_view bytes) {
  std::uint64_t h = 14695981039346656037ull;
  for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
  return h;
}

std::filesystem::path JournalOf(const std::filesystem::path& file) {
  auto j = file;
  j += ".journal";
  return j;
}

template <class J>
Loaded<J> Load(const std::string* document, const std::string* journal, ShapeCheck<J> check) {
  Loaded<J> l;
  l.doc = J::object();
  if (!document) return l;  // a missing file is an empty store; a journal without it is stale
  l.documentHash = Checksum(*document);
  l.damage = ParseDocument(*document, l.doc);
  if (l.damage.empty() && check) l.damage = check(l.doc);
  if (!l.damage.empty() || !journal || journal->empty()) return l;

  const std::size_t headerEnd = journal->find('\n');
  if (headerEnd == std::string::npos) {
    l.journalCut = true;  // a journal whose writer died before its first line was whole
    return l;
  }
  HeaderFields h;
  if (!ParseHeader(std::string_view(*journal).substr(0, headerEnd), h)) {
    l.damage = "journal line 1 is not the journal's header";
    l.damageInJournal = true;
    return l;
  }
  if (h.size != document->size() || h.hash != l.documentHash) return l;  // follows an earlier document
  l.journalFollows = true;
  std::uint64_t line = 1, good = 0;
  ApplyLines(l.doc, std::string_view(*journal).substr(headerEnd + 1), line, good, l.journalCut, l.damage);
  l.journalGood = headerEnd + 1 + good;
  if (l.damage.empty() && check) {
    const std::string shape = check(l.doc);
    if (!shape.empty()) l.damage = "with its journal, " + shape;
  }
  l.damageInJournal = !l.damage.empty();
  return l;
}

template <class J>
Loaded<J> Inspect(const std::filesystem::path& file, ShapeCheck<J> check, bool* exists) {
  const bool there = Identify(file).exists || Identify(JournalOf(file)).exists;
  if (exists) *exists = there;
  if (!there) return Load<J>(nullptr, nullptr, check);
  FileLock lock(file, false);
  std::string document, journal, documentUnreadable, journalUnreadable;
  const bool hasDocument = ReadBytes(file, document, 0, UINT64_MAX, &documentUnreadable);
  const bool hasJournal = ReadBytes(JournalOf(file), journal, 0, UINT64_MAX, &journalUnreadable);
  Loaded<J> l = Load<J>(hasDocument ? &document : nullptr, hasJournal ? &journal : nullptr, check);
  NoteUnreadable(l, documentUnreadable, journalUnreadable);
  return l;
}

template <class J>
View<J> BasicStore<J>::Read() const {
  auto entry = EntryOf<J>(file_);
  std::lock_guard guard(entry->mutex);
  FileLock lock(file_, false);
  Refresh(*entry, lock, file_, check_);
  return {Lend(entry->held), entry->damage, entry->revision};
}

// Appends the change `ops` to the journal as one line (the journal made anew, with its header,
// where it does not follow the document).
template <class J>
bool AppendLine(Entry<J>& e, const std::filesystem::path& file, const J& ops) {
  const auto journalPath = JournalOf(file);
  const std::string payload = ops.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  const std::string line = Hex16(Checksum(payload)) + " " + payload + "\n";
  const bool fresh = !e.journalFollows;
  const std::string header =
      fresh ? Header(e.documentSize, e.documentHash,
                     std::uint64_t{std::random_device{}()} << 32 ^ static_cast<std::uint64_t>(::getpid()))
            : e.journalHeader;
  int fd = ::open(journalPath.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (fresh ? O_TRUNC : 0), 0644);
  bool ok = fd >= 0;
  // A cut-short line of a writer that died is cut off before the new line goes behind it.
  if (ok && !fresh && e.journalCut) ok = ::ftruncate(fd, static_cast<off_t>(e.journalGood)) == 0;
  if (ok) ok = ::lseek(fd, fresh ? 0 : static_cast<off_t>(e.journalGood), SEEK_SET) >= 0;
  if (ok) ok = WriteAll(fd, fresh ? header + line : line) && ::fdatasync(fd) == 0;
  if (fd >= 0) ok = ::close(fd) == 0 && ok;
  if (fresh && ok) FlushFolder(file.parent_path());
  if (!ok) return false;
  e.journalFollows = true;
  e.journalHeader = header;
  e.journalGood = (fresh ? header.size() : e.journalGood) + line.size();
  e.journalLines = fresh ? 2 : e.journalLines + 1;
  e.journalCut = false;
  return true;
}

// Writes the document `next` whole and drops the journal, which follows the old document.
template <class J>
bool WriteWhole(Entry<J>& e, const std::filesystem::path& file, const J& next) {
  const std::string text = Text(next);
  if (!WriteDocument(file, text)) return false;
  ::unlink(JournalOf(file).c_str());  // stale even where it stays
  e.documentExists = true;
  e.documentSize = text.size();
  e.documentHash = Checksum(text);
  e.journalFollows = false;
  e.journalHeader.clear();
  e.journalGood = e.journalLines = 0;
  e.journalCut = false;
  return true;
}

// Writes the change `ops`, which made the entry's document into `next`, under the exclusive lock:
// a journal line, and the document whole where the store has no file yet or the journal has
// outgrown it. False when the files could not be written; the entry is then read again at the
// next call.
template <class J>
bool Commit(Entry<J>& e, const FileLock& lock, const std::filesystem::path& file, const J& ops, const J& next) {
  e.loaded = false;  // until the files are written and identified again
  if (e.documentExists && !AppendLine(e, file, ops)) return false;
  // The first change of a store writes its file; later ones fold the journal in once it has
  // outgrown the document. The change is safe in the journal already where that write fails.
  if ((!e.documentExists || e.journalGood > e.documentSize + kJournalSlack) && !WriteWhole(e, file, next) &&
      !e.documentExists)
    return false;
  e.changes = lock.Changes() + 1;
  lock.Count(e.changes);
  e.document = Identify(file);
  e.journal = Identify(JournalOf(file));
  e.damage.clear();
  e.loaded = true;
  return true;
}

template <class J>
Outcome BasicStore<J>::Update(const std::function<bool(J&)>& change, std::string* damage) const {
  auto entry = EntryOf<J>(file_);
  std::lock_guard guard(entry->mutex);
  FileLock lock(file_, true);
  Entry<J>& e = *entry;
  Refresh(e, lock, file_, check_);
  if (!e.damage.empty()) {
    if (damage) *damage = e.damage;
    return Outcome::kDamaged;
  }
  J next = e.held->doc;
  if (!change(next)) return Outcome::kUnchanged;
  J patch;
  try {
    patch = Diff(e.held->doc, next);
  } catch (const TooDeepChange&) {
    return Outcome::kWriteFailed;  // nothing written: the files are as this process last read them
  }
  if (patch.empty() && e.documentExists) return Outcome::kWritten;
  if (!Commit(e, lock, file_, patch, next)) return Outcome::kWriteFailed;
  e.held = Hold(std::move(next));
  NewRevision(e, PlacesOf(patch));
  return Outcome::kWritten;
}

template <class J>
Outcome BasicStore<J>::Edit(const std::function<bool(Edits<J>&)>& change, std::string* damage) const {
  auto entry = EntryOf<J>(file_);
  std::lock_guard guard(entry->mutex);
  FileLock lock(file_, true);
  Entry<J>& e = *entry;
  Refresh(e, lock, file_, check_);
  if (!e.damage.empty()) {
    if (damage) *damage = e.damage;
    return Outcome::kDamaged;
  }
  auto held = Writable(e.held);
  Edits<J> edits(held->doc);
  // Edits made on the kept document by a change that is then not kept: it is read again.
  const auto drop = [&] {
    if (held == e.held && !edits.ops().empty()) e.loaded = false;
  };
  bool keep = false;
  try {
    keep = change(edits);
  } catch (const TooDeepChange&) {
    drop();
    return Outcome::kWriteFailed;
  } catch (...) {
    drop();
    throw;
  }
  if (!keep) {
    drop();
    return Outcome::kUnchanged;
  }
  if (edits.ops().empty() && e.documentExists) return Outcome::kWritten;
  if (!Commit(e, lock, file_, edits.ops(), held->doc)) return Outcome::kWriteFailed;
  e.held = std::move(held);
  NewRevision(e, PlacesOf(edits.ops()));
  return Outcome::kWritten;
}

template <class J>
bool BasicStore<J>::EditedSince(std::uint64_t from, std::uint64_t to, std::vector<EditedPlace>& out) const {
  if (from == to) return true;
  auto entry = EntryOf<J>(file_);
  std::lock_guard guard(entry->mutex);
  const auto& steps = entry->steps;
  auto at = std::find_if(steps.begin(), steps.end(), [&](const auto& step) { return step.from == from; });
  for (; at != steps.end(); ++at) {
    out.insert(out.end(), at->edits.begin(), at->edits.end());
    if (at->to == to) return true;
  }
  return false;
}

// Each edit is applied as the journal's readers apply its line, so that the kept document is the
// one the files make.
template <class J>
void Edits<J>::Put(const Pointer& where, J value) {
  std::string path = where.to_string();
  if (!Fits(Levels(path), ValueNesting(value))) throw TooDeepChange{};
  const char* op = where.empty() || doc_->contains(where) ? "replace" : "add";
  J edit = J::array();
  edit.push_back({{"op", op}, {"path", std::move(path)}, {"value", std::move(value)}});
  doc_->patch_inplace(edit);
  ops_.push_back(std::move(edit[0]));
}

template <class J>
void Edits<J>::Remove(const Pointer& where) {
  J edit = J::array();
  edit.push_back({{"op", "remove"}, {"path", where.to_string()}});
  doc_->patch_inplace(edit);
  ops_.push_back(std::move(edit[0]));
}

template <class J>
void Edits<J>::Change(const Pointer& where, const std::function<void(J&)>& change) {
  const J& now = doc_->at(where);
  J part = now;
  change(part);
  std::string path = where.to_string();
  J ops = J::array();
  Diff(now, part, path, ops);
  if (ops.empty()) return;
  doc_->patch_inplace(ops);
  for (J& op : ops) ops_.push_back(std::move(op));
}

template <class J>
std::string CheckFields(const J& object, std::initializer_list<Field> fields, const std::string& where) {
  for (const Field& f : fields) {
    auto it = object.find(f.name);
    if (it == object.end()) continue;
    const J& v = *it;
    bool fits = false;
    const char* want = "";
    switch (f.kind) {
      case Kind::kString: fits = v.is_string(), want = "a text"; break;
      case Kind::kUnsigned: fits = v.is_number_unsigned(), want = "a number of 0 or more"; break;
      case Kind::kBool: fits = v.is_boolean(), want = "true or false"; break;
      case Kind::kObject: fits = v.is_object(), want = "an object"; break;
      case Kind::kArray: fits = v.is_array(), want = "a list"; break;
      case Kind::kStringOrNull: fits = v.is_string() || v.is_null(), want = "a text or null"; break;
      case Kind::kStrings:
        fits = v.is_array() && std::all_of(v.begin(), v.end(), [](const J& e) { return e.is_string(); });
        want = "a list of texts";
        break;
      case Kind::kUnsigneds:
        fits = v.is_array() && std::all_of(v.begin(), v.end(), [](const J& e) { return e.is_number_unsigned(); });
        want = "a list of numbers of 0 or more";
        break;
    }
    if (!fits) return where + " \"" + f.name + "\" is " + TypeName(v.type()) + ", not " + want;
  }
  return {};
}

template <class J>
std::string CheckRecords(const J& doc, const char* list, std::initializer_list<Field> fields) {
  auto it = doc.find(list);
  if (it == doc.end()) return {};
  if (!it->is_array()) return std::string("\"") + list + "\" is " + TypeName(it->type()) + ", not a list of records";
  std::size_t index = 0;
  for (const J& record : *it) {
    const std::string where = std::string("\"") + list + "\" record " + std::to_string(index + 1);
    if (!record.is_object()) return where + " is " + TypeName(record.type()) + ", not an object";
    std::string reason = CheckFields(record, fields, where + ":");
    if (!reason.empty()) return reason;
    ++index;
  }
  return {};
}

#define KQ_ROOTSTATE_INSTANTIATE(J)                                                          \
  template class Edits<J>;                                                                   \
  template class BasicStore<J>;                                                              \
  template Loaded<J> Load<J>(const std::string*, const std::string*, ShapeCheck<J>);         \
  template Loaded<J> Inspect<J>(const std::filesystem::path&, ShapeCheck<J>, bool*);         \
  template std::string CheckRecords<J>(const J&, const char*, std::initializer_list<Field>); \
  template std::string CheckFields<J>(const J&, std::initializer_list<Field>, const std::string&);
KQ_ROOTSTATE_INSTANTIATE(nlohmann::json)
KQ_ROOTSTATE_INSTANTIATE(IndexedJson)
#undef KQ_ROOTSTATE_INSTANTIATE

}  // namespace kq::rootstate
