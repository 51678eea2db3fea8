// The table generator's error-diffusion parameter files (.qdbh): four text files of the driver
// folder, one line of eight parameters per channel record and a line of four global parameters.
// The values are ours and plausible for the printer's dot sizes.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace kq::drivertables {

// File name and text of each of the four files.
std::vector<std::pair<std::string, std::string>> QdbhFiles();

// Writes the four files into a driver folder (made when missing).
void WriteQdbhFiles(const std::filesystem::path& driverFolder);

}  // namespace kq::drivertables
