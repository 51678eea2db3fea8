// A program of the package run as a second process on a test's host root: a copy of the built
// executable under a file name of the test's choosing (the programs read tokens in their own
// file names), started with the root and the arguments, waited for to its end.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kq::testkit {

// Copies program into root as fileName and runs the copy with KQ_HOST_ROOT = root, headless
// windows (KQ_UI=headless) and the arguments; its exit status, or -1 when it did not end
// normally (or could not start: 127).
int RunProgramCopy(const std::filesystem::path& root, const std::filesystem::path& program, const std::string& fileName,
                   const std::vector<std::string>& arguments = {});

// What a program run by RunProgram did: its exit status (-1 when it did not end normally, or
// was ended after the guard) and what it wrote on standard output and standard error.
struct ProgramResult {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs program with the arguments and exactly the environment given ("NAME=value" entries);
// waits for its end, ending it after guardMs of real time.
ProgramResult RunProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                         const std::vector<std::string>& environment, int guardMs = 20000);

// The message boxes the machine recorded in root, one JSON line each (empty when none).
std::string RecordedMessageBoxes(const std::filesystem::path& root);

// Adds the sanitizers' options of this test process (ASAN_OPTIONS, LSAN_OPTIONS, UBSAN_OPTIONS,
// TSAN_OPTIONS: suppressions, exit codes) to an environment made for a program the test runs,
// unless it names them itself: under the sanitizer builds the program, and what it starts in
// turn, are judged as the test is.
void KeepSanitizerOptions(std::vector<std::string>& env);

}  // namespace kq::testkit
