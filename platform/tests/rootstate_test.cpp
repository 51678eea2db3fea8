// The host root's stores as such: damaged files refused and left alone, the journal of changes,
// changes seen by other processes at once, and writers killed at any point.
#include "../internal/rootstate.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>

#include "testkit/hostroot.h"

namespace rs = kq::rootstate;
using nlohmann::json;

namespace {

// A file that is missing or cannot be opened gives an empty text, not an error, so a comparison of
// two texts alone does not show that the file exists.
std::string Slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Gives 0 for a missing file. The tests use the number to tell whether the document was replaced:
// a document written whole becomes a new file with another inode, while a journal line leaves the
// document's inode as it was.
ino_t Inode(const std::filesystem::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

// A store's own check: "count", when there, is a number of 0 or more.
std::string CheckCount(const json& doc) {
  // Returns the reason why the document does not fit, or an empty text when it does. Both members
  // may be absent, which lets an empty store pass. The last argument begins the reason, as in: the
  // "count" is a string.
  return rs::CheckFields(doc, {{"count", rs::Kind::kUnsigned}, {"items", rs::Kind::kArray}}, "the");
}

// A journal as a writer makes it: the header naming the document, then the lines given.
std::string Journal(const std::string& document, const std::vector<std::string>& patches) {
  // Sixteen hex digits and the terminator; the same buffer serves the header and then each line.
  char hash[17];
  std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(rs::Checksum(document)));
  std::string out = "kq-journal " + std::to_string(document.size()) + " " + hash + " 0000000000000001\n";
  for (const auto& p : patches) {
    std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(rs::Checksum(p)));
    out += std::string(hash) + " " + p + "\n";
  }
  return out;
}

// Each case is loaded from memory without a journal, so the reason must point at the document. The
// reasons are compared by their beginning, since the parser's own words may follow.
TEST(StoreFiles, ADamagedDocumentIsNamedWithItsReason) {
  const std::string good = R"({"count": 1})";
  struct Case {
    const char* name;
    std::string document;
    std::string reason;  // how the reason begins
  } cases[] = {
      {"cut short by a crash", R"({"count": 1, "items": [1, 2)", "cut short"},
      {"empty", "", "the file is empty"},
      {"not JSON", "count = 1\n", "not JSON"},
      {"a trailing half of another write", R"({"count": 1}} "x")", "not JSON"},
      {"a number no type holds", R"({"ports": [{"name": 9e760}]})", "not JSON (number overflow"},
      {"JSON but not an object", "[1, 2, 3]", "the document is a list, not an object"},
      {"JSON text", R"("spooler")", "the document is a string, not an object"},
      {"a member nested 100,000 deep",
       R"({"count": 1, "deep": )" + std::string(100000, '[') + std::string(100000, ']') + "}",
       "the document holds arrays and objects nested deeper than 1536 levels"},
      {"a member of the wrong shape", R"({"count": "many"})", "the \"count\" is a string, not a number of 0 or more"},
      {"a negative count", R"({"count": -1})", "the \"count\" is a number, not a number of 0 or more"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A null pointer stands for a file that is not there, an empty text for a file of no bytes.
    // The first is an empty store, the second is damage.
    auto l = rs::Load<json>(&c.document, nullptr, &CheckCount);
    EXPECT_EQ(l.damage.substr(0, c.reason.size()), c.reason) << l.damage;
    EXPECT_FALSE(l.damageInJournal);
  }
  EXPECT_EQ(rs::Load<json>(&good, nullptr, &CheckCount).damage, "");
  auto missing = rs::Load<json>(nullptr, nullptr, &CheckCount);
  EXPECT_EQ(missing.damage, "");
  EXPECT_EQ(missing.doc, json::object()) << "a missing file is an empty store";
}

TEST(StoreFiles, TheJournalIsAppliedLineByLineAndADamagedLineIsNamed) {
  const std::string document = "{\"count\": 1}\n";
  const std::string add = R"([{"op":"replace","path":"/count","value":2}])";
  const std::string more = R"([{"op":"add","path":"/items","value":[7]}])";
  const std::string two = Journal(document, {add, more});
  std::string flipped = two;
  // The fifth byte from the end is the 7 in "[7]}]" before the newline. Flipping its lowest bit
  // makes it 6, which is still a valid change, so nothing but the checksum can tell.
  flipped[two.size() - 5] ^= 1;  // inside the last line, which stays whole
  struct Case {
    const char* name;
    std::string journal;
    json doc;            // the document read (when whole)
    std::string damage;  // how the reason begins
    // Set when the journal ends in a line without its newline. Such a line counts as not written:
    // the lines before it apply and no damage is reported. A whole line with a wrong checksum is
    // damage instead.
    bool cut;
  } cases[] = {
      {"two changes", two, {{"count", 2}, {"items", {7}}}, "", false},
      {"a last line cut short by a crash (never happened)", two.substr(0, two.size() - 10), {{"count", 2}}, "", true},
      {"a header cut short", Journal(document, {}).substr(0, 20), {{"count", 1}}, "", true},
      {"a journal of an earlier document (ignored)", Journal("{}", {add}), {{"count", 1}}, "", false},
      {"a line whose checksum fails", flipped, {}, "journal line 3 is damaged", false},
      {"a header of another kind", "kq-diary 1 2 3\n", {}, "journal line 1 is not the journal's header", false},
      {"a line that is not a change", Journal(document, {"{\"op\": 1}"}), {}, "journal line 2 is not a change", false},
      {"a change that does not fit",
       Journal(document, {R"([{"op":"remove","path":"/nothing"}])"}),
       {},
       "journal line 2 does not apply",
       false},
      {"an operation the writer never makes: a copy doubling the document",
       Journal(document, {R"([{"op":"copy","from":"","path":"/d0"},{"op":"copy","from":"","path":"/d1"}])"}),
       {},
       "journal line 2 holds a change the stores never write (\"copy\")",
       false},
      {"a move",
       Journal(document, {R"([{"op":"move","from":"/count","path":"/n"}])"}),
       {},
       "journal line 2 holds a change the stores never write (\"move\")",
       false},
      {"an operation without its value",
       Journal(document, {R"([{"op":"add","path":"/n"}])"}),
       {},
       "journal line 2 is not a change",
       false},
      {"a value nested 100,000 deep",
       Journal(document, {R"([{"op":"add","path":"/deep","value":)" + std::string(100000, '[') +
                          std::string(100000, ']') + "}]"}),
       {},
       "journal line 2 holds arrays and objects nested deeper than 1536 levels",
       false},
      {"a value that nests the document too deep where it is put",
       Journal(document,
               {R"([{"op":"add","path":"/deep","value":)" + std::string(1500, '[') + std::string(1500, ']') + "}]",
                R"([{"op":"add","path":"/deep)" +
                    [] {
                      // Each "/0" steps one array further in, so the short value of the second
                      // change lands about 1500 levels down. Each change by itself stays under
                      // 1536 levels; the limit is passed by the document they make together, and
                      // so it has to be checked after applying a change too.
                      std::string p;
                      for (int i = 0; i < 1499; ++i) p += "/0";
                      return p;
                    }() +
                    R"(","value":[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]}])"}),
       {},
       "journal line 3 makes arrays and objects nested deeper than 1536 levels",
       false},
      {"a change that breaks the shape",
       Journal(document, {R"([{"op":"replace","path":"/count","value":"x"}])"}),
       {},
       "with its journal, the \"count\" is a string",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto l = rs::Load<json>(&document, &c.journal, &CheckCount);
    EXPECT_EQ(l.damage.substr(0, c.damage.size()), c.damage) << l.damage;
    // The document is whole in all these cases, so damage of any sort has to be laid to the
    // journal, including a shape that is broken once the changes are applied.
    EXPECT_EQ(l.damageInJournal, !c.damage.empty());
    EXPECT_EQ(l.journalCut, c.cut);
    // For a damaged store no document is promised, so it is compared just for the cases that load.
    if (c.damage.empty()) {
      EXPECT_EQ(l.doc, c.doc);
    }
  }
}

// The members depend on their order: file_ is built from root_, and store_ from file_. The journal
// lies next to the document as state.json.journal. Children made by fork open an rs::Store of
// their own on file_ instead of using store_.
class Store : public ::testing::Test {
 protected:
  kq::testkit::TempHostRoot root_;
  std::filesystem::path file_ = root_.path() / "area" / "state.json";
  rs::Store store_{file_, &CheckCount};

  // These helpers return void because the ASSERT macros leave the function with a plain return.
  // That ends the helper alone, so their callers look at HasFatalFailure before going on.
  void KillWritersAtRandom(bool statedEdits);
  void KillOneWriter(bool statedEdits, std::mt19937& random, unsigned& acknowledged);
  void ExpectAWholeStep(unsigned& acknowledged);

  // True when the change was written, false for every other outcome. The value is moved into the
  // document, so this counts on the change being run once.
  bool Set(const char* key, json value) {
    return store_.Update([&](json& doc) {
      doc[key] = std::move(value);
      return true;
    }) == rs::Outcome::kWritten;
  }
};

TEST_F(Store, AChangeNestingDeeperThanAStoreReadsBackWritesNothing) {
  ASSERT_TRUE(Set("count", 1));
  ASSERT_TRUE(Set("items", json::array()));  // the second change is in the journal
  const std::string document = Slurp(file_), journal = Slurp(rs::JournalOf(file_));
  json deep = json::array();
  // Wraps the array in another one on each turn by moving it. Copying would walk the whole nest
  // again each time.
  for (int i = 0; i < 100000; ++i) {
    json outer = json::array();
    outer.push_back(std::move(deep));
    deep = std::move(outer);
  }
  // The change itself succeeds in memory; the refusal comes afterwards, when the store finds the
  // result too deep to be read back.
  EXPECT_EQ(store_.Update([&](json& doc) {
    doc["deep"] = std::move(deep);
    return true;
  }),
            rs::Outcome::kWriteFailed);
  EXPECT_EQ(Slurp(file_), document);
  EXPECT_EQ(Slurp(rs::JournalOf(file_)), journal);
  // The change had already altered the document it was given, so this shows that the store does
  // not go on with that altered copy.
  const auto view = store_.Read();
  ASSERT_TRUE(view.ok()) << view.damage;
  EXPECT_EQ(*view.doc, (json{{"count", 1}, {"items", json::array()}}));
  EXPECT_TRUE(Set("count", 2)) << "the store goes on";
}

TEST_F(Store, ADamagedFileFailsEveryCallAndIsNeverWrittenOver) {
  // One text for each way to fail: cut short, empty, not JSON, and JSON whose "count" has the
  // wrong kind.
  const char* damaged[] = {R"({"count": 4, "items": [)", "", "<xml/>", R"({"count": {"n": 4}})"};
  for (const char* text : damaged) {
    SCOPED_TRACE(text);
    root_.WriteFile("area/state.json", text);
    // Comparing the text alone would miss a rewrite with the same bytes; the inode shows that as
    // well.
    const ino_t inode = Inode(file_);
    EXPECT_FALSE(store_.Read().ok());
    EXPECT_NE(store_.Read().damage, "");
    std::string damage;
    bool ran = false;
    EXPECT_EQ(store_.Update(
                  [&](json& doc) {
                    ran = true;
                    doc["count"] = 5;
                    return true;
                  },
                  &damage),
              rs::Outcome::kDamaged);
    EXPECT_FALSE(ran) << "a change never sees a damaged document";
    EXPECT_EQ(damage, store_.Read().damage);
    EXPECT_EQ(Slurp(file_), text);
    EXPECT_EQ(Inode(file_), inode);
    EXPECT_FALSE(std::filesystem::exists(rs::JournalOf(file_)));
  }
  // Mended by hand, the store is used again.
  root_.WriteFile("area/state.json", R"({"count": 4})");
  // The same store_ object reported damage a moment ago, so it has to look at the file again
  // instead of remembering the failure.
  ASSERT_TRUE(store_.Read().ok());
  EXPECT_EQ(*store_.Read().doc, json({{"count", 4}}));
  EXPECT_TRUE(Set("count", 5));
  EXPECT_EQ(*store_.Read().doc, json({{"count", 5}}));
}

TEST_F(Store, ADamagedJournalLineFailsTheStoreAndBothFilesStayAsTheyAre) {
  ASSERT_TRUE(Set("count", 1));  // the first change writes the document
  ASSERT_TRUE(Set("count", 2));  // later ones go to the journal
  ASSERT_TRUE(Set("count", 3));
  std::string journal = Slurp(rs::JournalOf(file_));
  // Slurp gives an empty text for a missing journal, and the position counted from the end below
  // needs a line to be there.
  ASSERT_FALSE(journal.empty());
  const std::string document = Slurp(file_);
  // Four bytes from the end lies before the newline and the closing brackets, so the line still
  // ends as it should and its checksum no longer fits.
  journal.insert(journal.size() - 4, "7");  // inside the last line, which stays whole
  root_.WriteFile("area/state.json.journal", journal);
  EXPECT_EQ(store_.Read().damage.substr(0, 14), "journal line 3");
  // The change does nothing and agrees to be written, yet the store must stop before it.
  EXPECT_EQ(store_.Update([](json&) { return true; }), rs::Outcome::kDamaged);
  EXPECT_EQ(Slurp(file_), document);
  EXPECT_EQ(Slurp(rs::JournalOf(file_)), journal);
}

TEST_F(Store, ACutShortLastLineIsAChangeThatNeverHappenedAndTheNextChangeCutsItOff) {
  ASSERT_TRUE(Set("count", 1));
  ASSERT_TRUE(Set("count", 2));
  const std::string whole = Slurp(rs::JournalOf(file_));
  // The added text has a checksum's length and the start of a patch but no newline, as when a
  // writer stops in the middle of a line.
  root_.WriteFile("area/state.json.journal", whole + "0123456789abcdef [{\"op\":\"repl");
  ASSERT_TRUE(store_.Read().ok());
  EXPECT_EQ(*store_.Read().doc, json({{"count", 2}}));
  ASSERT_TRUE(Set("count", 3));
  const std::string after = Slurp(rs::JournalOf(file_));
  // The lines before the cut must stay byte for byte. The fragment has to go first: a new line put
  // right behind it would join it into one line whose checksum fails.
  EXPECT_EQ(after.substr(0, whole.size()), whole);
  EXPECT_EQ(after.find("0123456789abcdef"), std::string::npos);
  // Inspect reads the two files afresh, so the result does not rest on what store_ holds in
  // memory.
  auto l = rs::Inspect<json>(file_, &CheckCount);
  EXPECT_EQ(l.damage, "");
  EXPECT_FALSE(l.journalCut);
  EXPECT_EQ(l.doc, json({{"count", 3}}));
}

TEST_F(Store, ManyChangesInARowAppendToTheJournalAndRewriteTheDocumentRarely) {
  // A document of about 200 KB: each change is one short journal line, not a rewrite of it.
  json items = json::array();
  for (int i = 0; i < 20000; ++i) items.push_back(i);
  ASSERT_TRUE(Set("items", items));
  const ino_t first = Inode(file_);
  const auto documentSize = std::filesystem::file_size(file_);
  // These 300 changes must go to the journal alone: the document keeps its inode and its size.
  for (unsigned n = 1; n <= 300; ++n) ASSERT_TRUE(Set("count", n));
  EXPECT_EQ(Inode(file_), first) << "the document was written again";
  EXPECT_EQ(std::filesystem::file_size(file_), documentSize);
  // A line for "count" is a 16-digit checksum, a space, a patch of some 46 characters and the
  // newline, about 64 bytes. 300 of them stay well below the limit, while a single copy of the
  // items would pass it.
  EXPECT_LT(std::filesystem::file_size(rs::JournalOf(file_)), 300u * 100);
  auto l = rs::Inspect<json>(file_, &CheckCount);  // as a new process reads the two files
  EXPECT_EQ(l.damage, "");
  EXPECT_EQ(l.doc["count"], 300);
  EXPECT_EQ(l.doc["items"].size(), 20000u);

  // Once the journal outgrows the document it is folded in: the document is written whole.
  const std::string big(4096, 'x');
  // Each turn adds a little over 4 KB, and the number at the end makes each text a real change.
  // The loop stops at the first new inode; the bound of 80 turns, about 320 KB, makes a store that
  // does not fold fail instead of looping on.
  for (int n = 0; n < 80 && Inode(file_) == first; ++n) ASSERT_TRUE(Set("note", big + std::to_string(n)));
  EXPECT_NE(Inode(file_), first);
  EXPECT_FALSE(std::filesystem::exists(rs::JournalOf(file_)));
  // The journal is gone, so the 300 made through it must now stand in the document itself.
  EXPECT_EQ(json::parse(Slurp(file_))["count"], 300);
}

// Each case replaces the whole document twice, first by `from` and then by `to`, and leaves it to
// the store to work out the difference. The files are then read afresh, so an edit that is worked
// out or escaped wrongly shows as a different document.
TEST_F(Store, EveryKindOfChangeReadsBackFromTheJournalAsItWasMade) {
  struct Case {
    const char* name;
    json from, to;
  } cases[] = {
      {"a member changed deep down", {{"a", {{"b", {{"c", 1}, {"d", 2}}}}}}, {{"a", {{"b", {{"c", 1}, {"d", 3}}}}}}},
      {"members removed and added", {{"x", 1}, {"y", 2}}, {{"y", 2}, {"z", {1, 2}}}},
      {"a list grown", {{"l", {1, 2}}}, {{"l", {1, 2, 3, {{"k", "v"}}}}}},
      {"a list shrunk from the middle", {{"l", {1, 2, 3, 4, 5}}}, {{"l", {1, 3, 5}}}},
      {"a list emptied", {{"l", {1, 2, 3}}}, {{"l", json::array()}}},
      {"names with / and ~", {{"a/b", {{"~c", 1}}}}, {{"a/b", {{"~c", 2}, {"d/~", 3}}}}},
      {"a member of another kind", {{"m", {1, 2}}, {"n", "x"}}, {{"m", {{"k", 1}}}, {"n", nullptr}}},
      {"texts that are not UTF-8 in memory", {{"t", "a"}}, {{"t", "b\xff"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const json* state : {&c.from, &c.to}) {
      ASSERT_EQ(store_.Update([&](json& doc) {
        doc = *state;
        doc["count"] = 1;  // the document's shape stays what the store's check wants
        return true;
      }),
                rs::Outcome::kWritten);
    }
    json expected = c.to;
    expected["count"] = 1;
    if (expected.contains("t")) expected["t"] = "b\xef\xbf\xbd";  // stored with the replacement character
    auto l = rs::Inspect<json>(file_, &CheckCount);
    ASSERT_EQ(l.damage, "");
    EXPECT_EQ(l.doc, expected);
  }
}

TEST_F(Store, AnotherProcessSeesEachChangeAtOnce) {
  ASSERT_TRUE(Set("count", 1));
  // Without this read the store might load the files for the first time after the child's change,
  // and a stale copy would go unnoticed.
  ASSERT_EQ(store_.Read().doc->at("count"), 1);  // this process now holds the document
  const std::string big(70000, 'y');
  struct Step {
    const char* name;
    json value;
  } steps[] = {
      {"a journal line", 2},
      {"a second line", 3},
      {"a change large enough to fold the journal in", big},
      {"a line after the fold", 4},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit, so it neither runs the destructors of the fixture it shares
    // by copy nor goes on with the parent's tests. Its exit code carries the result back.
    if (child == 0) {
      bool ok = rs::Store(file_, &CheckCount).Update([&](json& doc) {
        // The large step is a text and goes to "note", because the store's check wants "count" to
        // be a number.
        doc[step.value.is_string() ? "note" : "count"] = step.value;
        return true;
      }) == rs::Outcome::kWritten;
      ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_EQ(WEXITSTATUS(status), 0);
    // Nothing tells this process of the change; the read itself has to find it, both in a longer
    // journal and in a document that was replaced.
    auto view = store_.Read();
    ASSERT_TRUE(view.ok()) << view.damage;
    if (step.value.is_string())
      EXPECT_EQ(view.doc->at("note"), step.value);
    else
      EXPECT_EQ(view.doc->at("count"), step.value);
  }
}

// ---- Changes that state their edits ----

TEST_F(Store, StatedEditsAreMadeInPlaceAndReadBackFromTheJournalAsTheyWereMade) {
  using Pointer = json::json_pointer;
  // The first change of a store writes the document. It has to be made before the cases, which
  // look for their edits in the journal.
  ASSERT_TRUE(Set("items", json::array({1, 2, 3})));  // the document is written; edits go to the journal
  struct Case {
    const char* name;
    std::function<void(rs::Edits<json>&)> edit;
    // The cases build on each other: each starts from the document the one before it left, so
    // their order matters.
    json expected;     // the document after the edit
    std::string line;  // the journal's line for it
  } cases[] = {
      {"a member added",
       [](auto& e) { e.Put(Pointer("/count"), 4); },
       {{"items", {1, 2, 3}}, {"count", 4}},
       R"([{"op":"add","path":"/count","value":4}])"},
      {"a member replaced",
       [](auto& e) { e.Put(Pointer("/count"), 5); },
       {{"items", {1, 2, 3}}, {"count", 5}},
       R"([{"op":"replace","path":"/count","value":5}])"},
      {"an element put at the end and one replaced",
       [](auto& e) {
         // The "-" of a JSON pointer means the place after the last element, so 9 is appended. The
         // index 0 names an element already there and is recorded as a replacement.
         e.Put(Pointer("/items/-"), 9);
         e.Put(Pointer("/items/0"), 7);
       },
       {{"items", {7, 2, 3, 9}}, {"count", 5}},
       R"([{"op":"add","path":"/items/-","value":9},{"op":"replace","path":"/items/0","value":7}])"},
      {"an element and a member removed",
       [](auto& e) {
         // Index 1 of 7, 2, 3, 9 is the 2; the elements behind it move up, which leaves 7, 3, 9.
         e.Remove(Pointer("/items/1"));
         e.Remove(Pointer("/count"));
       },
       {{"items", {7, 3, 9}}},
       R"([{"op":"remove","path":"/items/1"},{"op":"remove","path":"/count"}])"},
      {"a name with / and ~, which the edit then sees",
       [](auto& e) {
         // In a JSON pointer "~1" stands for "/" and "~0" for "~", so these name the member "a/b"
         // and, inside it, "~c". The object must be put first, since the second edit goes into it.
         // The size read from e.doc() is 3 after the removal in the case before.
         e.Put(Pointer("/a~1b"), json::object());
         e.Put(Pointer("/a~1b/~0c"), e.doc().at("items").size());
       },
       {{"items", {7, 3, 9}}, {"a/b", {{"~c", 3}}}},
       R"([{"op":"add","path":"/a~1b","value":{}},{"op":"add","path":"/a~1b/~0c","value":3}])"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(store_.Edit([&](rs::Edits<json>& e) {
      c.edit(e);
      return true;
    }),
              rs::Outcome::kWritten);
    EXPECT_EQ(*store_.Read().doc, c.expected);
    const std::string journal = Slurp(rs::JournalOf(file_));
    // The journal ends in a newline. Searching from the byte before it finds the end of the line
    // before, and one further is where the last line starts.
    const std::size_t last = journal.rfind('\n', journal.size() - 2) + 1;
    // The 17 skipped characters are the 16 digits of the checksum and the space.
    EXPECT_EQ(journal.substr(last + 17), c.line + "\n") << "the line after its checksum";
    auto fresh = rs::Inspect<json>(file_, &CheckCount);  // the two files as a new process reads them
    ASSERT_EQ(fresh.damage, "");
    EXPECT_EQ(fresh.doc, c.expected);
  }
}

TEST_F(Store, AStoreWithoutAFileGetsItsDocumentFromTheFirstStatedEdit) {
  ASSERT_EQ(store_.Edit([](rs::Edits<json>& e) {
    // An empty pointer names the whole document, so this one edit gives the store its first
    // contents.
    e.Put(json::json_pointer(), {{"count", 1}, {"items", json::array()}});
    return true;
  }),
            rs::Outcome::kWritten);
  // There is no document yet that a journal could refer to, so the first change is written as the
  // document itself.
  EXPECT_FALSE(std::filesystem::exists(rs::JournalOf(file_)));
  EXPECT_EQ(json::parse(Slurp(file_)), (json{{"count", 1}, {"items", json::array()}}));
}

// A document a caller holds never changes under it; one nobody holds is changed in place.
TEST_F(Store, ADocumentACallerHoldsStaysAsItWasThroughEditsOfThisProcessAndOthers) {
  ASSERT_TRUE(Set("count", 1));
  // Keeps hold of the document through both changes below. The store may not edit this copy in
  // place while the caller has it.
  const auto held = store_.Read();
  ASSERT_EQ(store_.Edit([](rs::Edits<json>& e) {
    e.Put(json::json_pointer("/count"), 2);
    return true;
  }),
            rs::Outcome::kWritten);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A change by another process reaches store_ by way of the files, and bringing its copy up to
    // date must not touch the held one either.
    const bool ok = rs::Store(file_, &CheckCount).Edit([](rs::Edits<json>& e) {
      e.Put(json::json_pointer("/items"), json::array({5}));
      return true;
    }) == rs::Outcome::kWritten;
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_EQ(WEXITSTATUS(status), 0);
  // The held document still has the one member it was read with, while a new read shows both
  // changes.
  EXPECT_EQ(*held.doc, (json{{"count", 1}}));
  EXPECT_EQ(*store_.Read().doc, (json{{"count", 2}, {"items", {5}}}));
}

// Edits of a change that is not kept (it returns false, throws, or goes too deep) leave the
// files as they were and the store as the files say.
TEST_F(Store, EditsOfAChangeThatIsNotKeptAreUndoneAndWriteNothing) {
  ASSERT_TRUE(Set("count", 1));
  ASSERT_TRUE(Set("items", json::array()));
  const std::string document = Slurp(file_), journal = Slurp(rs::JournalOf(file_));
  json deep = json::array();
  // 2000 levels are more than the 1536 a store reads back.
  for (int i = 0; i < 2000; ++i) deep = json::array({std::move(deep)});
  struct Case {
    const char* name;
    std::function<bool(rs::Edits<json>&)> change;
    rs::Outcome outcome;
  } cases[] = {
      {"given up",
       [](auto& e) {
         // The edit is already made when the change returns false, so the store has to take it
         // back and not merely skip the writing.
         e.Put(json::json_pointer("/count"), 9);
         return false;
       },
       rs::Outcome::kUnchanged},
      {"too deep after an edit",
       [&](auto& e) {
         // This edit would be fine by itself. It must be undone along with the one that goes too
         // deep: a change is kept whole or not at all.
         e.Put(json::json_pointer("/count"), 9);
         e.Put(json::json_pointer("/deep"), deep);
         return true;
       },
       rs::Outcome::kWriteFailed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(store_.Edit(c.change), c.outcome);
    EXPECT_EQ(*store_.Read().doc, (json{{"count", 1}, {"items", json::array()}}));
  }
  // Removing a member that is not there throws, after the first edit was made. The exception
  // passes through Edit to the caller, and the store must be usable and back at 1 afterwards.
  EXPECT_THROW(store_.Edit([](rs::Edits<json>& e) -> bool {
    e.Put(json::json_pointer("/count"), 9);
    e.Remove(json::json_pointer("/missing"));
    return true;
  }),
               json::exception);
  EXPECT_EQ(*store_.Read().doc, (json{{"count", 1}, {"items", json::array()}}));
  // Checked once after all three failures, so that none of them may have added a line or written
  // the document.
  EXPECT_EQ(Slurp(file_), document);
  EXPECT_EQ(Slurp(rs::JournalOf(file_)), journal);
}

// ---- Writers killed at any point ----

// The state after step k of the writer: every member follows from k, so that a document holding
// parts of two steps is told apart from any step's. The blob makes each change a few kilobytes,
// so that the journal is folded into the document every dozen steps or so.
json StateAt(unsigned k) {
  // For k = 41 this gives "mirror" 287, one item, 123, and a blob of 2000 + 15949 % 6000 = 5949
  // letters 'p'.
  json items = json::array();
  for (unsigned i = 0; i < k % 40; ++i) items.push_back(k * 3 + i);
  return {{"count", k},
          {"mirror", k * 7},
          {"items", items},
          {"blob", std::string(2000 + (k * 389) % 6000, static_cast<char>('a' + k % 26))}};
}

// A writer's step k: the whole document made anew, or the members edited as stated changes.
rs::Outcome WriteStep(const rs::Store& store, bool statedEdits, unsigned& done) {
  // The number of the step is taken from the stored "count" and not from a counter in the writer,
  // so a new writer goes on where the killed one stopped. It needs a document with a "count" to
  // start from. `done` is set before anything is written, so it means a finished step just when
  // the outcome is kWritten.
  if (!statedEdits)
    return store.Update([&](json& doc) {
      done = doc.at("count").get<unsigned>() + 1;
      doc = StateAt(done);
      return true;
    });
  return store.Edit([&](rs::Edits<json>& edits) {
    done = edits.doc().at("count").get<unsigned>() + 1;
    const json state = StateAt(done);
    // The member names hold neither "/" nor "~", so they can be used in a pointer unescaped.
    for (const auto& [name, value] : state.items()) edits.Put(json::json_pointer("/" + name), value);
    return true;
  });
}

TEST_F(Store, AWriterKilledAtAnyPointLeavesAWholeStateItHadWritten) {
  for (const bool statedEdits : {false, true}) {
    SCOPED_TRACE(statedEdits ? "stated edits" : "whole documents");
    // Both files go, so the second round starts from nothing. The store_ object stays the same and
    // has to notice that they are gone.
    std::filesystem::remove(rs::JournalOf(file_));
    std::filesystem::remove(file_);
    KillWritersAtRandom(statedEdits);
  }
}

// A writer in a process of its own: step after step, each reported on `out` once written.
[[noreturn]] void WriteUntilKilled(const std::filesystem::path& file, bool statedEdits, int out) {
  rs::Store store(file, &CheckCount);
  for (;;) {
    unsigned done = 0;
    const auto outcome = WriteStep(store, statedEdits, done);
    // The step is reported after the store has said it is written, so a reported step must survive
    // the kill. A failure of either ends the process with code 1, which the parent tells apart
    // from its own signal.
    if (outcome != rs::Outcome::kWritten || ::write(out, &done, sizeof done) != sizeof done) ::_exit(1);
  }
}

// The next step a writer reports.
void ReadStep(int in, unsigned& step) {
  unsigned done = 0;
  // Waits for the writer. If the writer has ended without a report, the pipe closes and the read
  // gives 0 bytes, which fails here instead of hanging.
  ASSERT_EQ(::read(in, &done, sizeof done), static_cast<ssize_t>(sizeof done));
  step = done;
}

// Lets a writer finish one to four changes, then kills it a random moment into what follows;
// `acknowledged` becomes the last step it reported.
void Store::KillOneWriter(bool statedEdits, std::mt19937& random, unsigned& acknowledged) {
  // The child writes to progress[1] and the parent reads from progress[0]. The parent has to close
  // its own writing end, or the last loop below would wait for ever for the pipe to end.
  int progress[2];
  ASSERT_EQ(::pipe(progress), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(progress[0]);
    WriteUntilKilled(file_, statedEdits, progress[1]);
  }
  ::close(progress[1]);
  const int waitFor = std::uniform_int_distribution<int>(1, 4)(random);
  // A failed ASSERT in ReadStep returns from ReadStep alone, so the loop checks for it itself.
  for (int i = 0; i < waitFor && !HasFatalFailure(); ++i) ReadStep(progress[0], acknowledged);
  ASSERT_FALSE(HasFatalFailure());
  // An idle count of up to three million turns puts the kill at varying points of the writer's
  // work. It is volatile so that the compiler cannot drop the empty loop.
  volatile int spin = std::uniform_int_distribution<int>(0, 3000000)(random);
  while (spin > 0) spin = spin - 1;
  ::kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // A writer that ended by _exit(1) was not killed by the signal: its store failed, and that must
  // not pass as a kill.
  ASSERT_TRUE(WIFSIGNALED(status)) << "the writer failed by itself after step " << acknowledged;
  // The writer may have reported more steps during the wait. They stay in the pipe after its death
  // and are read until it ends, so that `acknowledged` is really the last one.
  for (unsigned done = 0; ::read(progress[0], &done, sizeof done) == sizeof done;) acknowledged = done;
  ::close(progress[0]);
}

// The store after a kill holds the last step acknowledged or the one after it, whole, in this
// process's copy and in the files as a new process reads them; `acknowledged` becomes that step.
void Store::ExpectAWholeStep(unsigned& acknowledged) {
  auto view = store_.Read();  // this process's copy, brought up to the files
  ASSERT_TRUE(view.ok()) << view.damage;
  const unsigned step = view.doc->at("count").get<unsigned>();
  // With 7 acknowledged, 8 is right as well: the kill may fall between the writing of step 8 and
  // its report. A 6 would mean a reported step was lost.
  ASSERT_TRUE(step == acknowledged || step == acknowledged + 1) << "read step " << step;
  // The whole document is compared with what its "count" implies, so a mix of two steps fails even
  // when its JSON is sound.
  ASSERT_EQ(*view.doc, StateAt(step));
  auto fresh = rs::Inspect<json>(file_, &CheckCount);
  ASSERT_EQ(fresh.damage, "");
  ASSERT_EQ(fresh.doc, *view.doc);
  acknowledged = step;
}

void Store::KillWritersAtRandom(bool statedEdits) {
  constexpr int kKills = 300;
  // A fixed seed repeats the same waits and counts on each run, though the exact moment of a kill
  // still depends on the machine.
  std::mt19937 random(28);
  // Step 0 is written whole, without reading a "count", because the files may just have been
  // removed.
  ASSERT_TRUE(store_.Update([](json& doc) {
    doc = StateAt(0);
    return true;
  }) == rs::Outcome::kWritten);
  unsigned acknowledged = 0;  // the last step a writer reported done
  int folds = 0;
  ino_t lastInode = Inode(file_);
  for (int kill = 0; kill < kKills && !HasFatalFailure(); ++kill) {
    KillOneWriter(statedEdits, random, acknowledged);
    SCOPED_TRACE("kill " + std::to_string(kill) + " after step " + std::to_string(acknowledged));
    if (!HasFatalFailure()) ExpectAWholeStep(acknowledged);
    // The inode is looked at once per kill, so several foldings by one writer count as one and the
    // number is a lower bound.
    if (Inode(file_) != lastInode) ++folds, lastInode = Inode(file_);
  }
  // The prefix keeps the two rounds apart; the same property name recorded again would replace the
  // first round's figure.
  const std::string writer = statedEdits ? "stated_edits_" : "";
  RecordProperty(writer + "kills", kKills);
  RecordProperty(writer + "steps_written", static_cast<int>(acknowledged));
  RecordProperty(writer + "documents_written_whole", folds);
  // Each writer is left to report at least one step before it is killed, so 300 kills mean at
  // least 300 steps.
  EXPECT_GE(acknowledged, static_cast<unsigned>(kKills));
  EXPECT_GT(folds, 10) << "the kills should also meet the document being written whole";
}

}  // namespace
