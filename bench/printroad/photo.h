// A photograph-like JPEG for the print command's benchmarks: smooth colour gradients with sensor
// noise, so that almost every pixel brings a colour of its own, as in a real picture.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace kqbench {

// Writes a baseline JPEG of width x height at 300 ppi; false when the file cannot be written.
bool WritePhotograph(const std::filesystem::path& file, int width, int height);

// The file's pixels, red, green and blue a pixel, rows top-down; empty when it cannot be read.
std::vector<std::uint8_t> ReadJpeg(const std::filesystem::path& file, int& width, int& height);

}  // namespace kqbench
