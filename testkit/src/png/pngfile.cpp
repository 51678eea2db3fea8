/*
 * Turns pictures of 8-bit samples into PNG data through libpng and reads them back. Writing goes
 * through EncodePng, which builds the file in memory as a palette or true colour image, and
 * WritePng stores those bytes. Reading widens each kind of PNG to RGB or RGBA, so callers meet
 * three or four samples per pixel. In both directions libpng reports errors by a long jump back
 * into the function that called it, which frees its structures there.
 */
#include "testkit/pngfile.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <fstream>
#include <map>
#include <stdexcept>

namespace kq::testkit {

// Packs one pixel as 0xRRGGBBAA, so a caller drops the alpha with a shift by 8. A picture without
// alpha reads as opaque: samples 1, 2, 3 give 0x010203FF. The coordinates are not checked against
// the size.
std::uint32_t PngPicture::Rgba(int x, int y) const {
  const std::size_t n = alpha ? 4 : 3;
  const std::uint8_t* p = samples.data() + (std::size_t(y) * std::size_t(width) + std::size_t(x)) * n;
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | (alpha ? p[3] : 255u);
}

namespace {

// libpng requires that an error handler does not return, so this jumps to the setjmp point of the
// running encode or decode. Each user must have set that point before its first call that can
// fail.
void Fail(png_structp png, png_const_charp) { std::longjmp(png_jmpbuf(png), 1); }

// Receives each piece of output from libpng; the io pointer is the string that EncodePng handed to
// png_set_write_fn.
void Append(png_structp png, png_bytep data, png_size_t size) {
  auto* out = static_cast<std::string*>(png_get_io_ptr(png));
  out->append(reinterpret_cast<const char*>(data), size);
}
void Flush(png_structp) {}

}  // namespace

std::string EncodePng(const PngPicture& picture, bool palette) {
  std::string out;
  const std::size_t n = picture.alpha ? 4 : 3;
  // The palette form: one index per pixel, colours and their alphas in order of appearance.
  std::vector<png_color> colours;
  std::vector<png_byte> alphas;
  std::vector<std::uint8_t> indices;
  if (palette) {
    std::map<std::uint32_t, png_byte> seen;
    for (int i = 0; i < picture.width * picture.height; ++i) {
      const std::uint8_t* p = picture.samples.data() + std::size_t(i) * n;
      // The key includes the alpha, so one colour with two different alphas takes two palette
      // entries.
      const std::uint32_t key = picture.Rgba(i % picture.width, i / picture.width);
      auto it = seen.find(key);
      if (it == seen.end()) {
        // Tested only when a new colour turns up: 256 distinct colours fit the byte-sized index
        // and the 257th throws. No libpng structure exists yet at this point, so none has to be
        // freed.
        if (seen.size() == 256) throw std::invalid_argument("too many colours for a palette");
        // The size before the insertion is the new index, so the first colour gets 0, the next 1,
        // in step with colours and alphas.
        it = seen.emplace(key, static_cast<png_byte>(seen.size())).first;
        colours.push_back({p[0], p[1], p[2]});
        alphas.push_back(picture.alpha ? p[3] : 255);
      }
      indices.push_back(it->second);
    }
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, Fail, nullptr);
  png_infop info = png_create_info_struct(png);
  // A libpng error in any later call lands here with a non-zero value. The structures are freed
  // and the error goes on as a C++ exception.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error("png write failed");
  }
  png_set_write_fn(png, &out, Append, Flush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width), static_cast<png_uint_32>(picture.height), 8,
               palette         ? PNG_COLOR_TYPE_PALETTE
               : picture.alpha ? PNG_COLOR_TYPE_RGB_ALPHA
                               : PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (palette) {
    png_set_PLTE(png, info, colours.data(), static_cast<int>(colours.size()));
    png_set_tRNS(png, info, alphas.data(), static_cast<int>(alphas.size()), nullptr);
  }
  if (picture.gamma) png_set_gAMA(png, info, *picture.gamma);
  if (picture.physical)
    png_set_pHYs(png, info, (*picture.physical)[0], (*picture.physical)[1], static_cast<int>((*picture.physical)[2]));
  std::uint8_t exif[26] = {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  if (picture.orientation) {
    // The orientation goes in low byte first: 6 is stored as 6, 0. ReadPng takes it from the same
    // two offsets, so the two must change together.
    exif[18] = static_cast<std::uint8_t>(*picture.orientation & 0xFF);
    exif[19] = static_cast<std::uint8_t>(*picture.orientation >> 8);
    png_set_eXIf_1(png, info, sizeof exif, exif);
  }
  png_write_info(png, info);
  for (int y = 0; y < picture.height; ++y) {
    // A palette row is one byte per pixel, a true colour row n bytes per pixel, hence the
    // different strides.
    const std::uint8_t* row = palette ? indices.data() + std::size_t(y) * std::size_t(picture.width)
                                      : picture.samples.data() + std::size_t(y) * std::size_t(picture.width) * n;
    png_write_row(png, const_cast<png_bytep>(row));
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

void WritePng(const std::filesystem::path& file, const PngPicture& picture, bool palette) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary);
  const std::string bytes = EncodePng(picture, palette);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Gives nothing when the file cannot be opened or libpng rejects it, so a caller cannot tell these
// two cases apart.
std::optional<PngPicture> ReadPng(const std::filesystem::path& file) {
  std::FILE* f = std::fopen(file.c_str(), "rb");
  if (!f) return std::nullopt;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, Fail, nullptr);
  png_infop info = png_create_info_struct(png);
  // Allocated before setjmp and reached through a pointer that does not change afterwards, so the
  // error branch can still delete it after the long jump.
  PngPicture* picture = new PngPicture;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    delete picture;
    return std::nullopt;
  }
  png_init_io(png, f);
  png_read_info(png, info);
  const int colour = png_get_color_type(png, info);
  // Asked before the transformations below: a tRNS chunk becomes an alpha channel when the image
  // is expanded, so it counts as alpha too.
  picture->alpha = (colour & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS);
  // Expands palette, low-depth grey and tRNS to full samples; the next calls cut 16-bit samples to
  // 8 and spread grey over three channels.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  // The row size read below is that of the transformed image only after this call.
  png_read_update_info(png, info);
  picture->width = static_cast<int>(png_get_image_width(png, info));
  picture->height = static_cast<int>(png_get_image_height(png, info));
  const std::size_t rowBytes = png_get_rowbytes(png, info);
  picture->samples.resize(rowBytes * std::size_t(picture->height));
  for (int y = 0; y < picture->height; ++y)
    png_read_row(png, picture->samples.data() + std::size_t(y) * rowBytes, nullptr);
  // Reads the chunks after the image data too, so the metadata queried next includes any stored
  // there.
  png_read_end(png, info);
  double gamma = 0;
  if (png_get_gAMA(png, info, &gamma)) picture->gamma = gamma;
  png_bytep exif = nullptr;
  png_uint_32 exifSize = 0;
  // The size test keeps the reads of bytes 18 and 19 inside the block.
  if (png_get_eXIf_1(png, info, &exifSize, &exif) && exifSize >= 20) picture->orientation = exif[18] | (exif[19] << 8);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  std::optional<PngPicture> result(std::move(*picture));
  delete picture;
  return result;
}

}  // namespace kq::testkit
