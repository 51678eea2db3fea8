/*
 * Encodes a preview bitmap as PNG bytes in memory and, if the environment names a folder, saves
 * them there. libpng needs the header, then the rows, then the end, and hands its output in chunks
 * to Append, which collects them in one string.
 */
#include "png_writer.h"

#include <png.h>

#include <cstdlib>
#include <fstream>
#include <vector>

namespace kq::viewer::testing {

namespace {

void Append(png_structp png, png_bytep data, png_size_t n) {
  auto* out = static_cast<std::string*>(png_get_io_ptr(png));
  out->append(reinterpret_cast<const char*>(data), n);
}
void Flush(png_structp) {}

}  // namespace

std::string EncodePng(const PreviewBitmap& bitmap) {
  std::string out;
  const int w = bitmap.Width(), h = bitmap.Height();
  if (w <= 0 || h <= 0) return out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return out;
  png_infop info = png_create_info_struct(png);
  // Built before setjmp, so a jump back on a libpng error doesn't skip its destructor.
  std::vector<png_byte> row(static_cast<std::size_t>(w) * 3);
  // libpng reports errors by jumping back here, so a failure in any later call discards the
  // partial output and returns an empty string.
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return std::string();
  }
  png_set_write_fn(png, &out, Append, Flush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = h - 1; y >= 0; --y) {  // the bitmap's last row is the top of the picture
    for (int x = 0; x < w; ++x) bitmap.At(x, y, &row[static_cast<std::size_t>(x) * 3]);
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

void MaybeWritePng(const PreviewBitmap& bitmap, const std::string& name) {
  const char* dir = std::getenv("KQ_VIEWER_PNG_DIR");
  if (dir == nullptr || *dir == '\0') return;
  std::ofstream(std::string(dir) + "/" + name + ".png", std::ios::binary) << EncodePng(bitmap);
}

}  // namespace kq::viewer::testing
