// A program of the package run as a second process on a test's host root: a copy of the built
// executable under a file name of the test's choosing (the programs read tokens in their own
// file names), started with the root and the arguments, waited for to its end.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kq::testkit {

// Runs program where it lies with KQ_HOST_ROOT = root and the arguments, its standard output
// and error into the files given (where given); its exit status, or -1 when it did not end
// normally (or could not start: 127).
int RunProgram(const std::filesystem::path& root, const std::filesystem::path& program,
               const std::vector<std::string>& arguments, const std::filesystem::path& output = {},
               const std::filesystem::path& errors = {});

// Copies program into root as fileName and runs the copy as RunProgram does.
int RunProgramCopy(const std::filesystem::path& root, const std::filesystem::path& program, const std::string& fileName,
                   const std::vector<std::string>& arguments = {});

// The message boxes the machine recorded in root, one JSON line each (empty when none).
std::string RecordedMessageBoxes(const std::filesystem::path& root);

}  // namespace kq::testkit
