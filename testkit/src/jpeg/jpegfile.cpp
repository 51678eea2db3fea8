/*
 * Makes JPEG test images with libjpeg, entirely in memory. EncodeJpeg takes a picture's samples
 * and options through the library's fixed sequence of set-up, start, markers, rows and finish, and
 * turns a library error into an exception. ExifBlock supplies the orientation data when the
 * picture brings no Exif bytes of its own. WriteJpeg stores the encoded result, and NoisyPicture
 * produces repeatable input.
 */
#include "testkit/jpegfile.h"

// clang-format off: jpeglib.h needs FILE and size_t declared before it.
#include <jpeglib.h>
#include <cstddef>
#include <cstdio>
// clang-format on

#include <csetjmp>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace kq::testkit {
namespace {

struct Errors {
  // Must stay the first member: the library keeps a pointer to base, and Fail casts it back to
  // Errors.
  jpeg_error_mgr base;
  std::jmp_buf jump;
};

// error_exit must not return to the library, so control jumps back to the setjmp in EncodeJpeg.
void Fail(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<Errors*>(cinfo->err)->jump, 1); }

}  // namespace

std::string ExifBlock(int orientation, bool bigEndian) {
  const auto o = static_cast<unsigned char>(orientation & 0xFF), hi = static_cast<unsigned char>(orientation >> 8);
  // A TIFF header, then at offset 8 a directory with one entry: tag 0x0112, type 3 (16-bit), count
  // 1. The value sits at the start of its four-byte field, so orientation 6 is stored as 6, 0 here
  // and as 0, 6 in the big-endian form. Both arrays have 26 bytes, which lets one sizeof serve
  // either.
  const unsigned char little[] = {'I', 'I', 42, 0, 8, 0, 0,  0, 1, 0, 0x12, 0x01, 3,
                                  0,   1,   0,  0, 0, o, hi, 0, 0, 0, 0,    0,    0};
  const unsigned char big[] = {'M', 'M', 0, 42, 0, 0,  0, 8, 0, 1, 0x01, 0x12, 0,
                               3,   0,   0, 0,  1, hi, o, 0, 0, 0, 0,    0,    0};
  const unsigned char* p = bigEndian ? big : little;
  return std::string(reinterpret_cast<const char*>(p), sizeof little);
}

std::string EncodeJpeg(const JpegPicture& picture) {
  jpeg_compress_struct cinfo{};
  Errors errors{};
  cinfo.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = Fail;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  if (setjmp(errors.jump)) {
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    throw std::runtime_error("jpeg write failed");
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(picture.width);
  cinfo.image_height = static_cast<JDIMENSION>(picture.height);
  // Grey wins when both grey and cmyk are set, here and in the colour space below.
  const int components = picture.grey ? 1 : picture.cmyk ? 4 : 3;
  cinfo.input_components = components;
  cinfo.in_color_space = picture.grey ? JCS_GRAYSCALE : picture.cmyk ? JCS_CMYK : JCS_RGB;
  // Needs in_color_space already set, and overwrites the sampling, JFIF and density fields, so
  // those are assigned afterwards.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 100, 1);
  // Factors of 1 keep every component at full resolution, with no chroma subsampling.
  for (int i = 0; i < cinfo.num_components; ++i)
    cinfo.comp_info[i].h_samp_factor = cinfo.comp_info[i].v_samp_factor = 1;
  cinfo.write_JFIF_header = picture.jfif ? 1 : 0;
  if (picture.jfifDensity) {
    cinfo.density_unit = static_cast<UINT8>((*picture.jfifDensity)[0]);
    cinfo.X_density = static_cast<UINT16>((*picture.jfifDensity)[1]);
    cinfo.Y_density = static_cast<UINT16>((*picture.jfifDensity)[2]);
  }
  if (picture.progressive) jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, 1);
  // Markers must come after the start and before the first row. A given exif block takes
  // precedence over orientation.
  if (picture.orientation || picture.exif) {
    const std::string app1 = std::string("Exif\0\0", 6) +
                             (picture.exif ? *picture.exif : ExifBlock(*picture.orientation, picture.bigEndianExif));
    jpeg_write_marker(&cinfo, JPEG_APP0 + 1, reinterpret_cast<const JOCTET*>(app1.data()),
                      static_cast<unsigned>(app1.size()));
  }
  const std::size_t rowBytes = std::size_t(picture.width) * std::size_t(components);
  while (cinfo.next_scanline < cinfo.image_height) {
    // The library advances next_scanline with each row written. The samples must hold height *
    // rowBytes bytes, interleaved without row padding.
    JSAMPROW row = const_cast<JSAMPROW>(picture.samples.data() + cinfo.next_scanline * rowBytes);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  // buffer and size are final only after jpeg_finish_compress.
  std::string out(reinterpret_cast<const char*>(buffer), size);
  jpeg_destroy_compress(&cinfo);
  std::free(buffer);
  return out;
}

void WriteJpeg(const std::filesystem::path& file, const JpegPicture& picture) {
  // Encoding first means that a failure throws before the file is opened and truncated.
  const std::string bytes = EncodeJpeg(picture);
  std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

JpegPicture NoisyPicture(int width, int height) {
  JpegPicture p;
  p.width = width;
  p.height = height;
  std::uint32_t noise = 7;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c) {
        noise = noise * 1103515245u + 12345u;
        // The gradient stays below 200 and the top four noise bits add at most 15, so the sum of
        // up to 214 fits a byte. The fixed seed gives equal pictures for equal sizes.
        p.samples.push_back(static_cast<std::uint8_t>((x * 3 + y * (c + 1)) % 200 + (noise >> 28)));
      }
  return p;
}

}  // namespace kq::testkit
