// JPEG files through libjpeg: decoded from memory into blue-green-red rows (or red-green-blue
// ones, a run at a time), grey pictures made RGB by the library and CMYK ones by the usual
// formula; the orientation of the first EXIF APP1 segment that has one is kept, and the density
// of the JFIF header or the EXIF block. libjpeg reports errors by a jump: no C++ object with a
// destructor lives in the frame that sets it.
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

}  // namespace

// The library's state for one picture. Each call that reaches into the library sets the jump
// its errors take, in a frame without C++ objects.
struct JpegReader::State {
  jpeg_decompress_struct cinfo{};
  ErrorManager errors{};
  bool created = false;
  bool cmyk = false;
  bool inverted = false;  // Adobe's CMYK pictures store the inks inverted
  bool rgb = false;       // rows red first, else blue first
  bool finished = false;  // the end of the picture has been read
  bool ready = false;     // opened, and no call has failed since
  JSAMPARRAY scratch = nullptr;
};

JpegReader::JpegReader() : state_(new State) {}

JpegReader::~JpegReader() {
  if (state_->created) jpeg_destroy_decompress(&state_->cinfo);
  delete state_;
}

bool JpegReader::Open(const BYTE* data, std::size_t size, bool rgb, DecodedImage& header) {
  jpeg_decompress_struct& cinfo = state_->cinfo;
  ErrorManager& errors = state_->errors;
  cinfo.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = Fail;
  errors.base.emit_message = Message;
  errors.base.output_message = Silent;
  if (setjmp(errors.jump)) return false;  // ready stays false
  jpeg_create_decompress(&cinfo);
  state_->created = true;
  errors.progress.progress_monitor = Progress;
  cinfo.progress = &errors.progress;
  jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
  jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xFFFF);
  jpeg_read_header(&cinfo, TRUE);
  // The first EXIF segment with an orientation gives it; the first with a density gives that.
  for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next) {
    if (m->marker != JPEG_APP0 + 1) continue;
    const ExifTags tags = ReadApp1(m->data, m->data_length);
    if (header.orientation == 0) header.orientation = tags.orientation;
    if (!header.resolution.Valid()) header.resolution = tags.resolution;
  }
  // The JFIF header's density, in dots per inch (unit 1) or per centimetre (unit 2), comes
  // first; unit 0 states only the pixels' aspect ratio.
  if (cinfo.saw_JFIF_marker && (cinfo.density_unit == 1 || cinfo.density_unit == 2) && cinfo.X_density > 0 &&
      cinfo.Y_density > 0) {
    header.resolution.x[0] = cinfo.X_density;
    header.resolution.x[1] = 1;
    header.resolution.y[0] = cinfo.Y_density;
    header.resolution.y[1] = 1;
    header.resolution.unit = cinfo.density_unit == 1 ? kUnitInch : kUnitCentimetre;
  }
  state_->cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  state_->rgb = rgb;
  cinfo.out_color_space = state_->cmyk ? JCS_CMYK : rgb ? JCS_EXT_RGB : JCS_EXT_BGR;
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
  state_->scratch = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                               static_cast<JDIMENSION>(w * 4), 1);
  state_->inverted = cinfo.saw_Adobe_marker;
  header.width = static_cast<UINT>(w);
  header.height = static_cast<UINT>(h);
  header.format = PixelFormat24bppRGB;
  state_->ready = true;
  return true;
}

bool JpegReader::Read(UINT count, BYTE* rows, std::size_t stride) {
  jpeg_decompress_struct& cinfo = state_->cinfo;
  if (!state_->ready) return false;
  if (setjmp(state_->errors.jump)) {
    state_->ready = false;
    return false;
  }
  const std::size_t w = cinfo.output_width;
  const std::size_t red = state_->rgb ? 0 : 2, blue = 2 - red;
  for (UINT r = 0; r < count && cinfo.output_scanline < cinfo.output_height; ++r) {
    BYTE* row = rows + r * stride;
    if (!state_->cmyk) {
      JSAMPROW target = row;
      jpeg_read_scanlines(&cinfo, &target, 1);
      continue;
    }
    jpeg_read_scanlines(&cinfo, state_->scratch, 1);
    const bool inverted = state_->inverted;
    for (std::size_t x = 0; x < w; ++x) {
      const JSAMPLE* ink = state_->scratch[0] + x * 4;
      auto channel = [&](unsigned c) {
        const unsigned k = inverted ? ink[3] : 255u - ink[3];
        const unsigned v = inverted ? c : 255u - c;
        return static_cast<BYTE>(v * k / 255);
      };
      row[x * 3 + blue] = channel(ink[2]);
      row[x * 3 + 1] = channel(ink[1]);
      row[x * 3 + red] = channel(ink[0]);
    }
  }
  // The end of the picture is read too: a file cut after its last row is cut all the same.
  if (cinfo.output_scanline == cinfo.output_height && !state_->finished) {
    state_->finished = true;
    jpeg_finish_decompress(&cinfo);
  }
  return true;
}

Status DecodeJpeg(const BYTE* data, std::size_t size, DecodedImage& out) {
  if (!data || size < 3 || data[0] != 0xFF || data[1] != 0xD8 || data[2] != 0xFF) return UnknownImageFormat;
  try {
    JpegReader reader;
    if (!reader.Open(data, size, false, out)) return OutOfMemory;
    out.pixels.resize(std::size_t{out.width} * out.height * 3);  // a bad_alloc leaves through the handler below
    return reader.Read(out.height, out.pixels.data(), std::size_t{out.width} * 3) ? Ok : OutOfMemory;
  } catch (const std::bad_alloc&) {
    return OutOfMemory;
  }
}

}  // namespace kq::imaging::detail
