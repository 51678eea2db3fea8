// JPEG files through libjpeg: decoded from memory into blue-green-red rows, grey pictures made
// RGB by the library and CMYK ones by the usual formula; the orientation of the first EXIF
// APP1 segment that has one is kept, and the density of the JFIF header or the EXIF block. libjpeg reports errors by a
// jump: no C++ object with a destructor lives in the frame that sets it.
// clang-format off: the platform's declarations first, then the library (it needs FILE and
// size_t declared before it), whose TRUE and FALSE macros then give way to the platform's.
#include "decoders.h"

#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <new>

#include <jerror.h>
#include <jpeglib.h>
#undef TRUE
#undef FALSE
// clang-format on

namespace kq::imaging::detail {
namespace {

// Scans a picture may have. Each scan is a pass over every block of the components it covers;
// encoders write one (sequential) or about ten (progressive), and even a progression sending each
// band of coefficients and each of their bits apart has fewer than a hundred, so a file of more
// is refused rather than decoded for minutes.
constexpr int kMostScans = 100;

struct ErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
  jpeg_progress_mgr progress;
};

[[noreturn]] void Fail(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1); }

// Called by the library before each step of reading its input.
void Progress(j_common_ptr cinfo) {
  if (reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMostScans) Fail(cinfo);
}

// Warnings are passed over, but a file that ends early fails, whether its data runs out at the
// end of the file or at a marker inside it: the library would fill the rest of the picture in,
// and a cut file is not an image.
void Message(j_common_ptr cinfo, int level) {
  if (level < 0 && (cinfo->err->msg_code == JWRN_JPEG_EOF || cinfo->err->msg_code == JWRN_HIT_MARKER)) Fail(cinfo);
}

void Silent(j_common_ptr) {}

bool Decode(const BYTE* data, std::size_t size, DecodedImage& out, jpeg_decompress_struct& cinfo,
            ErrorManager& errors) {
  cinfo.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = Fail;
  errors.base.emit_message = Message;
  errors.base.output_message = Silent;
  if (setjmp(errors.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  errors.progress.progress_monitor = Progress;
  cinfo.progress = &errors.progress;
  jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
  jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xFFFF);
  jpeg_read_header(&cinfo, TRUE);
  // The first EXIF segment with an orientation gives it; the first with a density gives that.
  for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next) {
    if (m->marker != JPEG_APP0 + 1) continue;
    const ExifTags tags = ReadApp1(m->data, m->data_length);
    if (out.orientation == 0) out.orientation = tags.orientation;
    if (!out.resolution.Valid()) out.resolution = tags.resolution;
  }
  // The JFIF header's density, in dots per inch (unit 1) or per centimetre (unit 2), comes
  // first; unit 0 states only the pixels' aspect ratio.
  if (cinfo.saw_JFIF_marker && (cinfo.density_unit == 1 || cinfo.density_unit == 2) && cinfo.X_density > 0 &&
      cinfo.Y_density > 0) {
    out.resolution.x[0] = cinfo.X_density;
    out.resolution.x[1] = 1;
    out.resolution.y[0] = cinfo.Y_density;
    out.resolution.y[1] = 1;
    out.resolution.unit = cinfo.density_unit == 1 ? kUnitInch : kUnitCentimetre;
  }
  const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGR;
  jpeg_calc_output_dimensions(&cinfo);
  const std::size_t w = cinfo.output_width, h = cinfo.output_height;
  if (w * h > kMaxPixels) NoteTooLarge();
  if (w == 0 || h == 0 || w * h > kMaxPixels) Fail(reinterpret_cast<j_common_ptr>(&cinfo));
  // Huffman-coded data gives every block of 64 samples of the fullest component one bit at the
  // least (its DC code): a file too small for the picture it declares is refused before its
  // memory is asked for. (Arithmetic coding can spend less.)
  if (!cinfo.arith_code && w * h / 512 > size) Fail(reinterpret_cast<j_common_ptr>(&cinfo));
  // A file of many scans is read whole (into the library's coefficients) by the start, so its
  // scans are counted, and one of too many refused, before the picture's memory is asked for.
  jpeg_start_decompress(&cinfo);
  out.pixels.resize(w * h * 3);  // a bad_alloc leaves through the caller's handler
  JSAMPARRAY scratch = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                                  static_cast<JDIMENSION>(w * 4), 1);
  // Adobe's CMYK pictures store the inks inverted.
  const bool inverted = cinfo.saw_Adobe_marker;
  while (cinfo.output_scanline < h) {
    BYTE* row = out.pixels.data() + std::size_t{cinfo.output_scanline} * w * 3;
    if (!cmyk) {
      JSAMPROW target = row;
      jpeg_read_scanlines(&cinfo, &target, 1);
      continue;
    }
    jpeg_read_scanlines(&cinfo, scratch, 1);
    for (std::size_t x = 0; x < w; ++x) {
      const JSAMPLE* ink = scratch[0] + x * 4;
      auto channel = [&](unsigned c) {
        const unsigned k = inverted ? ink[3] : 255u - ink[3];
        const unsigned v = inverted ? c : 255u - c;
        return static_cast<BYTE>(v * k / 255);
      };
      row[x * 3 + 0] = channel(ink[2]);
      row[x * 3 + 1] = channel(ink[1]);
      row[x * 3 + 2] = channel(ink[0]);
    }
  }
  jpeg_finish_decompress(&cinfo);
  out.width = static_cast<UINT>(w);
  out.height = static_cast<UINT>(h);
  out.format = PixelFormat24bppRGB;
  jpeg_destroy_decompress(&cinfo);
  return true;
}

}  // namespace

Status DecodeJpeg(const BYTE* data, std::size_t size, DecodedImage& out) {
  if (!data || size < 3 || data[0] != 0xFF || data[1] != 0xD8 || data[2] != 0xFF) return UnknownImageFormat;
  jpeg_decompress_struct cinfo{};
  ErrorManager errors{};
  try {
    return Decode(data, size, out, cinfo, errors) ? Ok : OutOfMemory;
  } catch (const std::bad_alloc&) {
    jpeg_destroy_decompress(&cinfo);
    return OutOfMemory;
  }
}

}  // namespace kq::imaging::detail
