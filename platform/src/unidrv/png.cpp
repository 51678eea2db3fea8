// Page images from and to PNG files, through libpng's simplified interface.
#include <png.h>

#include <cstring>

#include "platform/unidrv.h"

namespace kq::unidrv {

// Both functions hand libpng a zeroed png_image with its version set and pass pixels as packed
// 8-bit RGB, rows top down without padding. LoadPng reads the header first, checks the size, then
// decodes into a local buffer, so the caller's page changes only on success. SavePng checks the
// buffer against the page's size before it writes.
bool LoadPng(const std::filesystem::path& file, PageImage& out, std::string* error) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, file.c_str())) {
    if (error) *error = image.message;
    png_image_free(&image);
    return false;
  }
  image.format = PNG_FORMAT_RGB;
  // Pages are printed on white: transparent pixels are composed over it.
  png_color white{255, 255, 255};
  const std::size_t width = image.width, height = image.height;
  // The header's size is checked before it sets the size of the buffer; a side of 65536 still
  // passes, 65537 does not.
  if (width == 0 || height == 0 || width > 1u << 16 || height > 1u << 16) {
    if (error) *error = "image size out of range";
    png_image_free(&image);
    return false;
  }
  std::vector<std::uint8_t> rgb(width * height * 3);
  if (!png_image_finish_read(&image, &white, rgb.data(), static_cast<png_int_32>(width * 3), nullptr)) {
    if (error) *error = image.message;
    png_image_free(&image);
    return false;
  }
  out.width = static_cast<int>(width);
  out.height = static_cast<int>(height);
  out.rgb = std::move(rgb);
  return true;
}

bool SavePng(const std::filesystem::path& file, const PageImage& page) {
  // The buffer must match exactly: a 2 x 2 page needs 12 bytes.
  if (page.width <= 0 || page.height <= 0 || page.rgb.size() != static_cast<std::size_t>(page.width) * page.height * 3)
    return false;
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(page.width);
  image.height = static_cast<png_uint_32>(page.height);
  image.format = PNG_FORMAT_RGB;
  const bool ok = png_image_write_to_file(&image, file.c_str(), 0, page.rgb.data(), page.width * 3, nullptr) != 0;
  png_image_free(&image);
  return ok;
}

}  // namespace kq::unidrv
