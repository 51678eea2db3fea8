/*
 * Draws a synthetic RGB picture and encodes it through libjpeg, and decodes a JPEG back into
 * packed RGB bytes. Both directions move one scanline at a time. The picture depends on nothing
 * but its size, so repeated runs encode the same pixels.
 */
#include "photo.h"

// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include <algorithm>
#include <cmath>
#include <memory>

namespace kqbench {
namespace {

struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};

}  // namespace

bool WritePhotograph(const std::filesystem::path& file, int width, int height) {
  std::unique_ptr<std::FILE, FileCloser> out(std::fopen(file.c_str(), "wb"));
  if (!out) return false;
  jpeg_compress_struct c{};
  jpeg_error_mgr errors{};
  c.err = jpeg_std_error(&errors);
  jpeg_create_compress(&c);
  jpeg_stdio_dest(&c, out.get());
  c.image_width = static_cast<JDIMENSION>(width);
  c.image_height = static_cast<JDIMENSION>(height);
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  // Reads in_color_space, so that is set before; it also resets quality and density, so those
  // follow.
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 90, TRUE);
  c.density_unit = 1;  // dots per inch
  c.X_density = c.Y_density = 300;
  jpeg_start_compress(&c, TRUE);
  std::vector<double> across(static_cast<std::size_t>(width) * 3);
  for (int x = 0; x < width; ++x)
    for (int k = 0; k < 3; ++k)
      across[static_cast<std::size_t>(x) * 3 + k] = 70 * std::sin(x * (0.0009 + 0.0003 * k) + k);
  std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 3);
  std::uint32_t noise = 2027u;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x)
      for (int k = 0; k < 3; ++k) {
        // Wraps modulo 2^32; the top four bits, less 8, add -8 to 7.
        noise = noise * 1664525u + 1013904223u;
        const double v = 128 + across[static_cast<std::size_t>(x) * 3 + k] +
                         50 * std::cos(y * (0.004 + 0.002 * k) + 2 * k) + static_cast<int>(noise >> 28) - 8;
        // The sum runs from 128 - 70 - 50 - 8 = 0 to 128 + 70 + 50 + 7 = 255; larger amplitudes
        // would be clipped flat.
        row[static_cast<std::size_t>(x) * 3 + k] = static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
      }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&c, rows, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  // FileCloser drops the result of fclose, so buffered bytes are flushed and checked here.
  return std::fflush(out.get()) == 0 && !std::ferror(out.get());
}

std::vector<std::uint8_t> ReadJpeg(const std::filesystem::path& file, int& width, int& height) {
  std::unique_ptr<std::FILE, FileCloser> in(std::fopen(file.c_str(), "rb"));
  if (!in) return {};
  jpeg_decompress_struct d{};
  jpeg_error_mgr errors{};
  d.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&d);
  jpeg_stdio_src(&d, in.get());
  jpeg_read_header(&d, TRUE);
  // Goes after the header, which picks a default, and before the start; the buffer counts on three
  // bytes a pixel.
  d.out_color_space = JCS_RGB;
  jpeg_start_decompress(&d);
  width = static_cast<int>(d.output_width);
  height = static_cast<int>(d.output_height);
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 3);
  while (d.output_scanline < d.output_height) {
    // Each read advances output_scanline: at width 100, scanline 2 lands at byte 600.
    JSAMPROW row = pixels.data() + static_cast<std::size_t>(d.output_scanline) * width * 3;
    jpeg_read_scanlines(&d, &row, 1);
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  return pixels;
}

}  // namespace kqbench
