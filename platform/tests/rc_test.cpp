/*
 * Runs the resource compiler named by KQ_KQRC as a separate process and checks its exit code, its
 * messages and its output. Compile writes the source into a scratch folder, has the shell run the
 * tool with its error stream sent to a file, and returns both results as an RcRun. Bad sources
 * must end with code 1 and a message naming the source; a good one must yield a C++ file with the
 * expected section name.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "testkit/hostroot.h"

namespace {

struct RcRun {
  int exitCode;
  std::string errors;
};

// Runs the build's resource compiler on a source text in a scratch folder.
RcRun Compile(const std::filesystem::path& dir, const std::string& source) {
  std::filesystem::create_directories(dir);
  { std::ofstream(dir / "in.rc", std::ios::binary) << source; }
  // Single quotes keep a path with spaces in one shell word; a path that itself holds a quote
  // would end the word early.
  std::string cmd = std::string("'") + KQ_KQRC + "' '" + (dir / "in.rc").string() + "' '" + (dir / "out.cpp").string() +
                    "' 2> '" + (dir / "errors.txt").string() + "'";
  int status = std::system(cmd.c_str());
  std::stringstream errors;
  errors << std::ifstream(dir / "errors.txt").rdbuf();
  // A tool ended by a signal has no exit code, so it gives -1, which matches neither the 1 nor the
  // 0 the tests expect.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, errors.str()};
}

TEST(ResourceCompiler, MalformedSourcesFailWithAMessage) {
  kq::testkit::TempHostRoot scratch;
  // The cases that name in.rc as their bitmap or icon rely on Compile having written it: the file
  // can be read, but holds text.
  struct Case {
    const char* what;
    std::string source;
    const char* message;
  } cases[] = {
      {"unterminated string", "STRINGTABLE BEGIN 1 \"open END", "unterminated string"},
      {"string id twice", "STRINGTABLE BEGIN 1 \"a\" 1 \"b\" END", "defined twice"},
      {"missing data file", "1 RCDATA \"no-such-file.bin\"", "cannot read"},
      {"not a bitmap", "1 BITMAP \"in.rc\"", "not a bitmap"},
      {"unknown directive", "#frobnicate 1\n", "unknown directive"},
      {"text not UTF-8", "STRINGTABLE BEGIN 1 \"\xC3\" END", "not UTF-8"},
      {"number too large", "STRINGTABLE BEGIN 99999999999 \"a\" END", "too large"},
      {"string id above 65535", "STRINGTABLE BEGIN 70000 \"a\" END", "above 65535"},
      {"unsupported type", "1 MENU BEGIN END", "not supported"},
      {"unknown control", "1 DIALOGEX 0, 0, 10, 10 BEGIN SLIDER 1, 2, 3, 4, 5 END", "control statement expected"},
      {"dialog without its box", "1 DIALOGEX 0, 0 BEGIN END", "number expected"},
      {"unterminated comment", "/* never closed", "unterminated comment"},
      {"truncated version block", "1 VERSIONINFO FILEVERSION 1,2,3,4 BEGIN BLOCK \"StringFileInfo\" BEGIN",
       "BLOCK or VALUE expected"},
      {"duplicate resource", "1 RCDATA BEGIN 1 END\n1 RCDATA BEGIN 2 END", "duplicate resource"},
      {"not an icon file", "1 ICON \"in.rc\"", "not an icon file"},
      {"missing icon file", "1 ICON \"no-such.ico\"", "cannot read"},
  };
  // A folder per case keeps an earlier run's errors.txt from being read as this one's.
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RcRun r = Compile(scratch.path() / std::to_string(n++), c.source);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.errors.find(c.message), std::string::npos) << r.errors;
    EXPECT_NE(r.errors.find("in.rc:"), std::string::npos) << r.errors;  // names the source
  }
}

TEST(ResourceCompiler, AcceptedSourceWritesTheModuleSection) {
  kq::testkit::TempHostRoot scratch;
  RcRun r = Compile(scratch.path() / "ok", "LANGUAGE 9, 1\nSTRINGTABLE BEGIN 1 \"a\" END\n");
  EXPECT_EQ(r.exitCode, 0) << r.errors;
  std::stringstream out;
  out << std::ifstream(scratch.path() / "ok" / "out.cpp").rdbuf();
  EXPECT_NE(out.str().find("section(\".kqrsrc\")"), std::string::npos);
}

}  // namespace
