// The host root's stores: structured state kept below the root as JSON documents that every
// process of the machine reads and changes (the spooler's queues and jobs, the USB side, the host
// table and echo script, the registry hives, the machine's settings).
//
// A store is one document in its file ("spooler/spooler.json") and, beside it, a journal of the
// changes made since that file was last written ("spooler.json.journal"): a header line naming
// the file's bytes it follows (their length and checksum) and one line per change, each a JSON
// patch with its own checksum. A change appends one line, so a program that makes many changes
// in a row never parses and rewrites the whole file per change; once the journal outgrows the
// document, the next change writes the document whole again and drops the journal.
//
// Safety: every read holds a shared lock on "<file>.lock" and every change an exclusive one, so
// a change of one process is seen by the next call of any other. The document is written to a
// temporary file in the same folder, flushed, renamed over the old file and the folder flushed;
// a journal line is appended and flushed. A process killed at any point leaves the old state or
// the new one: a cut-short last journal line is a change that never happened (the next change
// cuts it off). A file that cannot be used (cut short, empty, not JSON, JSON of the wrong shape,
// a journal line that is complete but damaged, one holding an operation other than the "add",
// "remove" and "replace" the writer makes, arrays and objects nested more than 1536 deep, which
// no state file needs) makes every read and change fail with the reason,
// and is left as it is for a person to inspect: nothing is ever written over it. A missing file
// is an empty store.
//
// Each process keeps the last document it read of every store and checks at each call, by the
// identity and size of the two files, whether another process changed them since; so a call that
// finds nothing new parses nothing, and one that finds new journal lines applies only those, to
// the kept document itself where no caller still holds it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "indexed_json.h"

namespace kq::rootstate {

// A store's check of its document: an empty text when the store can use `doc`, else the reason
// it cannot (for example "\"queues\" is not a list of records"). Runs once per load of the file.
template <class J>
using ShapeCheck = std::string (*)(const J& doc);

// A document as one call sees it. The document is shared with the process's copy and never
// changed in place; it stays valid for as long as the caller holds it.
template <class J>
struct View {
  std::shared_ptr<const J> doc;  // null when the store is damaged
  std::string damage;            // why the store's files cannot be used (empty when doc is set)
  // Tells this document apart from every other this process has read or made of any store: a
  // change of the document gives it a new revision, so what a caller worked out of a document
  // it no longer holds stays good while the revision is the same.
  std::uint64_t revision = 0;
  bool ok() const { return doc != nullptr; }
};

// One edit of a change as the journal states it: its operation ("add", "remove" or "replace") and
// the place it names (a JSON pointer: "/jobs/3/pages", "/jobs/-").
struct EditedPlace {
  std::string op;
  std::string path;
};

enum class Outcome {
  kUnchanged,    // the change returned false: nothing written
  kWritten,      // the change is in the store
  kDamaged,      // the store's files cannot be used: nothing written, the reason given
  kWriteFailed,  // the files could not be written (the store keeps its previous state)
};

// The edits of one change, each at a place in the document named by a JSON pointer
// ("/keys/SOFTWARE/values/Name"). Each is made on the store's document at once, so that the change
// sees what it did, and is written to the journal as it stands: a change stated this way costs
// what it changes, whatever the size of the document.
template <class J>
class Edits {
 public:
  using Pointer = typename J::json_pointer;

  const J& doc() const { return *doc_; }

  // Puts `value` at `where`: in place of what is there, or as a new member of the object above it
  // (at the end of the list above it, for a last token "-"), which must be there. Throws
  // nlohmann's error where it is not; a value that would nest the document deeper than a store
  // reads back makes the change write nothing (kWriteFailed).
  void Put(const Pointer& where, J value);
  // Removes what is at `where`, which must be there.
  void Remove(const Pointer& where);
  // Lets `change` edit a copy of what is at `where` (which must be there) and makes the
  // differences its edits: a change of one record costs what the record holds.
  void Change(const Pointer& where, const std::function<void(J& part)>& change);

  explicit Edits(J& doc) : doc_(&doc) {}
  const J& ops() const { return ops_; }  // the edits as the journal's line states them

 private:
  J* doc_;
  J ops_ = J::array();
};

template <class J>
class BasicStore {
 public:
  BasicStore(std::filesystem::path file, ShapeCheck<J> check) : file_(std::move(file)), check_(check) {}

  const std::filesystem::path& file() const { return file_; }

  // The current document (an empty object when the file is missing), or why it cannot be read.
  View<J> Read() const;

  // Lets `change` edit a copy of the current document under the exclusive lock and keeps the
  // edits when it returns true. `change` may throw; nothing is written then and the exception
  // goes on to the caller. On kDamaged, `damage` (when given) receives the reason. A change that
  // would nest the document deeper than a store reads back writes nothing (kWriteFailed).
  Outcome Update(const std::function<bool(J&)>& change, std::string* damage = nullptr) const;

  // The same for a change that states its edits: `change` makes them through `edits` on the
  // current document, which is not copied (unless a caller still holds it) nor compared with what
  // it was, and keeps them when it returns true.
  Outcome Edit(const std::function<bool(Edits<J>& edits)>& change, std::string* damage = nullptr) const;

  // The edits that made the document of revision `to` out of the one of revision `from`, in the
  // order they were made (nothing when the two are the same), appended to `out`: for a caller that
  // worked something out of the older document and brings it up to the newer one by what changed.
  // The process keeps the last few changes it made or read of each store; false when those do not
  // lead from `from` to `to` (the document was read whole since, or too much changed), and the
  // caller then works from the whole document.
  bool EditedSince(std::uint64_t from, std::uint64_t to, std::vector<EditedPlace>& out) const;

 private:
  std::filesystem::path file_;
  ShapeCheck<J> check_;
};

using Store = BasicStore<nlohmann::json>;
// Keeps members in the order they were made and finds them by name through an index.
using OrderedStore = BasicStore<IndexedJson>;

// The journal beside a store's file.
std::filesystem::path JournalOf(const std::filesystem::path& file);

// What a store's two files hold, read from bytes in memory the way the store reads them (for the
// check of a root and for fuzzing). `document` null: the file is missing; `journal` null: no
// journal. Never throws on bad input.
template <class J>
struct Loaded {
  J doc;
  std::string damage;              // empty when the files can be used
  bool damageInJournal = false;    // the document is whole; a journal line is not
  std::uint64_t documentHash = 0;  // checksum of the document's bytes
  std::uint64_t journalGood = 0;   // bytes of the journal up to the end of its last whole line
  bool journalFollows = false;     // the journal belongs to this document (else it is stale)
  bool journalCut = false;         // the journal ends in a cut-short line (a killed writer)
};
template <class J>
Loaded<J> Load(const std::string* document, const std::string* journal, ShapeCheck<J> check);

// Reads a store's files under its shared lock, without keeping them and without making anything
// (no lock file or folder where the store has no file): for the check of a root.
template <class J>
Loaded<J> Inspect(const std::filesystem::path& file, ShapeCheck<J> check, bool* exists = nullptr);

// Shape checks shared by the stores. Each returns an empty text or the reason.
enum class Kind { kString, kUnsigned, kBool, kObject, kArray, kStrings, kUnsigneds, kStringOrNull };
struct Field {
  const char* name;
  Kind kind;
};
// The member `list` of `doc`, when present, is an array of objects whose listed fields, when
// present, have their kinds.
template <class J>
std::string CheckRecords(const J& doc, const char* list, std::initializer_list<Field> fields);
// The listed members of `object`, when present, have their kinds (`where` names the object).
template <class J>
std::string CheckFields(const J& object, std::initializer_list<Field> fields, const std::string& where);

// A checksum of bytes (64-bit FNV-1a).
std::uint64_t Checksum(std::string_view bytes);

}  // namespace kq::rootstate
