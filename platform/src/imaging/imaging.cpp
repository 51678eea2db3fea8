// Bitmaps of the imaging area: PNG decoding and encoding through libpng (JPEG, BMP, GIF and
// TIFF files through the readers of decoders.h), pixel locks, properties and the rotate-and-flip operations.
#include "platform/imaging.h"

#include <png.h>
#include <sys/stat.h>

#include <atomic>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "decoders.h"
#include "platform/host.h"

namespace kq::imaging {

// The virtual destructor lets GdipDisposeImage delete a bitmap through this base, and makes the
// type polymorphic, which the dynamic_cast in AsBitmap needs.
struct GpImage {
  virtual ~GpImage() = default;
};

struct GpBitmap final : GpImage {
  UINT width = 0;
  UINT height = 0;
  PixelFormat format = PixelFormat24bppRGB;
  kq::host::PixelBuffer pixels;  // rows of width * bytes, blue-green-red(-alpha) order, no padding
  // The value holds the raw bytes in the machine's own byte order: two for a SHORT, a numerator
  // and a denominator of four bytes each for a RATIONAL.
  struct Property {
    WORD type = 0;
    std::vector<BYTE> value;
  };
  std::map<PROPID, Property> properties;
  // The lock in progress.
  bool locked = false;
  UINT lockFlags = 0;
  GpRect lockRect{};
  kq::host::PixelBuffer lockBuffer;  // a converted lock's pixels
  // This points either into `pixels` or at the start of `lockBuffer`. Unlocking compares it with
  // both the caller's Scan0 and the buffer, to recognise the lock and to learn whether pixels must
  // be copied back.
  BYTE* lockScan0 = nullptr;         // what the lock handed out

  // Both 32-bit formats take four bytes, so the unused byte of 32bppRGB counts in every offset and
  // row length.
  std::size_t Bytes() const { return format == PixelFormat24bppRGB ? 3 : 4; }
};

namespace {

namespace fs = std::filesystem;

std::mutex g_mutex;
std::set<ULONG_PTR> g_tokens;  // guarded by g_mutex
// Counting starts at 1, so the first token handed out is not zero.
ULONG_PTR g_nextToken = 1;     // guarded by g_mutex

// The two functions that create bitmaps ask this first and answer WrongState while no token is
// outstanding. The lock is released on return, so the answer describes that moment and does not
// hold off a shutdown.
bool Started() {
  std::lock_guard lock(g_mutex);
  return !g_tokens.empty();
}

// {557CF406-1A04-11D3-9A73-0000F81EF32E} and the PNG format id {B96B3CAF-0728-11D3-9D7B-0000F81EF32E}.
constexpr CLSID kPngEncoder = {0x557CF406, 0x1A04, 0x11D3, {0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
constexpr GUID kPngFormat = {0xB96B3CAF, 0x0728, 0x11D3, {0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};

// libpng reports errors by this jump; no C++ object with a destructor lives across it.
void PngError(png_structp png, png_const_charp) { std::longjmp(png_jmpbuf(png), 1); }
// A warning is dropped and decoding goes on; errors alone take the jump.
void PngWarning(png_structp, png_const_charp) {}

struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};

// What DecodePng hands back. The pixels already have the bitmaps' layout, with four bytes per
// pixel when `alpha` is set and three otherwise, so the caller can move them without a conversion.
struct Decoded {
  UINT width = 0, height = 0;
  bool alpha = false;
  kq::host::PixelBuffer pixels;
  bool hasGamma = false;
  png_fixed_point gamma = 0;
  int orientation = 0;
  bool hasOrientation = false;
  png_uint_32 xPerMetre = 0, yPerMetre = 0;  // the pHYs chunk in metres, 0 when it has none
};

using detail::kMaxPixels;

// Decodes into `out`; false on a broken file. Only plain data crosses the jump.
bool DecodePng(std::FILE* file, Decoded& out) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  png_infop end = png_create_info_struct(png);
  // Set after setjmp and freed by the jump's handler: volatile, or the handler may see the value
  // it had when setjmp was called (null) and leak the row pointers of a broken file.
  png_bytepp volatile rows = nullptr;
  // The order of the tests matters: setjmp is reached when both info structures exist, and a
  // failed allocation shares the same clean-up. Every later png_error or libpng failure lands in
  // this block, where `rows` is null until its allocation and png_free accepts null.
  if (!info || !end || setjmp(png_jmpbuf(png))) {
    png_free(png, rows);
    png_destroy_read_struct(&png, info ? &info : nullptr, end ? &end : nullptr);
    return false;
  }
  png_init_io(png, file);
  png_read_info(png, info);
  png_uint_32 width = 0, height = 0;
  int depth = 0, colour = 0;
  png_get_IHDR(png, info, &width, &height, &depth, &colour, nullptr, nullptr, nullptr);
  if (std::size_t{width} * height > kMaxPixels) detail::NoteTooLarge();
  // png_error does not return, so nothing below runs with an empty or oversized picture. Widening
  // one factor to size_t first keeps the product of two 32-bit sizes from wrapping.
  if (width == 0 || height == 0 || std::size_t{width} * height > kMaxPixels) png_error(png, "size");
  // The rows as stored (a filter byte and the samples each) come out of deflate data, which
  // makes at most 1032 bytes of each byte it has: a file too small to hold them is refused
  // before their memory is asked for.
  struct stat st {};
  // This must come before the transformations are set, while png_get_rowbytes still gives the
  // packed size in the file. For 1000 x 1000 pixels of 8-bit RGB it is 1000 * 3001 = 3001000
  // bytes, and 3001000 / 1032 is 2907, so a file of 2906 bytes is refused.
  const std::size_t stored = std::size_t{height} * (1 + png_get_rowbytes(png, info));
  if (::fstat(fileno(file), &st) != 0 || stored / 1032 > static_cast<std::size_t>(st.st_size)) png_error(png, "data");
  // Transparency may come from the colour type or from a tRNS chunk, as with a palette picture. It
  // is decided here because the expansion below turns tRNS into a full alpha channel.
  const bool alpha = (colour & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS);
  // Together these requests bring every colour type and depth to 8-bit samples in blue-green-red
  // order: palettes and small grey depths are expanded, 16-bit samples are cut to 8 and grey is
  // tripled. They take effect in the row size once png_read_update_info has run.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_bgr(png);
  if (!alpha) png_set_strip_alpha(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const std::size_t rowBytes = png_get_rowbytes(png, info);
  // The row pointers below assume rows without padding in exactly the bitmap's format, so any
  // other result of the transformations ends the decoding before a row is written.
  if (rowBytes != std::size_t{width} * (alpha ? 4 : 3)) png_error(png, "layout");
  out.pixels.resize(rowBytes * height);  // sized before the rows are read; no throw after setjmp's frame
  // png_malloc reports a failure through the error jump, so the result needs no null test. The
  // pointers go into `out.pixels`, which must not be resized until the image has been read.
  rows = static_cast<png_bytepp>(png_malloc(png, sizeof(png_bytep) * height));
  for (png_uint_32 y = 0; y < height; ++y) rows[y] = out.pixels.data() + y * rowBytes;
  png_read_image(png, rows);
  // The chunks after the image data are gathered in `end`, separate from those before it in
  // `info`; a picture cut off after its last row still fails here.
  png_read_end(png, end);
  png_fixed_point gamma = 0;
  if (png_get_gAMA_fixed(png, info, &gamma) && gamma > 0) {
    out.hasGamma = true;
    out.gamma = gamma;
  }
  png_uint_32 xDensity = 0, yDensity = 0;
  int densityUnit = 0;
  // With an unknown unit the pHYs numbers give just the pixel's aspect ratio, which is no density,
  // so both fields stay 0.
  if (png_get_pHYs(png, info, &xDensity, &yDensity, &densityUnit) && densityUnit == PNG_RESOLUTION_METER) {
    out.xPerMetre = xDensity;
    out.yPerMetre = yDensity;
  }
  png_bytep exif = nullptr;
  png_uint_32 exifSize = 0;
  // The eXIf chunk may stand before or after the image data, hence the two lookups. The block
  // belongs to libpng and must be read before the structures are destroyed.
  if (png_get_eXIf_1(png, info, &exifSize, &exif) || png_get_eXIf_1(png, end, &exifSize, &exif)) {
    out.orientation = detail::ExifOrientation(exif, exifSize);
    out.hasOrientation = out.orientation != 0;
  }
  out.width = width;
  out.height = height;
  out.alpha = alpha;
  png_free(png, rows);
  png_destroy_read_struct(&png, &info, &end);
  return true;
}

bool EncodePng(std::FILE* file, const GpBitmap& b) {
  // The row buffer lives outside the jump's reach: made before setjmp and never resized after
  // it, so a jump out of png_write_row leaves it to be freed on the way out.
  std::vector<BYTE> row;
  try {
    row.resize(std::size_t{b.width} * b.Bytes());
  } catch (const std::bad_alloc&) {
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return false;
  }
  png_init_io(png, file);
  // A 32bppRGB bitmap is also written with an alpha channel, so that a row can go out with its
  // four bytes per pixel; the loop below fills that channel.
  const bool alpha = b.format != PixelFormat24bppRGB;
  png_set_IHDR(png, info, b.width, b.height, 8, alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // The property holds the reciprocal of the chunk's value, so it is turned back here: 100000 /
  // 45455 gives 45455 * 100000 / 100000 = 45455. The product needs 64 bits, and a zero numerator,
  // which cannot be divided by, leaves the chunk out.
  auto gamma = b.properties.find(PropertyTagGamma);
  if (gamma != b.properties.end() && gamma->second.value.size() == 8) {
    std::uint32_t num = 0, den = 0;
    std::memcpy(&num, gamma->second.value.data(), 4);
    std::memcpy(&den, gamma->second.value.data() + 4, 4);
    if (num > 0) png_set_gAMA_fixed(png, info, static_cast<png_fixed_point>(std::uint64_t{den} * 100000 / num));
  }
  png_write_info(png, info);
  // The bitmap's rows are blue first and the file's are red first; libpng swaps them while
  // writing.
  png_set_bgr(png);
  // A 32bppRGB image has an unused fourth byte: it is written as opaque.
  for (UINT y = 0; y < b.height; ++y) {
    // Working on a copy lets the opaque alpha be filled in without changing the caller's bitmap.
    std::memcpy(row.data(), b.pixels.data() + std::size_t{y} * row.size(), row.size());
    if (b.format == PixelFormat32bppRGB)
      for (std::size_t x = 3; x < row.size(); x += 4) row[x] = 255;
    png_write_row(png, row.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

// A null image gives null as well, so the callers test this one result for both a missing image
// and one of another type.
GpBitmap* AsBitmap(GpImage* image) { return dynamic_cast<GpBitmap*>(image); }

// The file a name of the root gives, open for reading; null when it names no file.
std::unique_ptr<std::FILE, FileCloser> OpenFile(const WCHAR* fileName) {
  const fs::path path = kq::host::MapPath(std::u16string_view(fileName, kq::host::WideLength(fileName)));
  std::error_code ec;
  // With the error code argument a missing or unreachable path gives false instead of an
  // exception, and a directory, which fopen may open for reading, is turned away here.
  if (!fs::is_regular_file(path, ec)) return nullptr;
  return std::unique_ptr<std::FILE, FileCloser>(std::fopen(path.c_str(), "rb"));
}

// The whole file; a file too big for any picture the readers take is OutOfMemory.
Status ReadWhole(std::FILE* file, std::vector<BYTE>& bytes) {
  constexpr std::size_t kMaxFileBytes = std::size_t{1} << 31;
  BYTE chunk[65536];
  for (;;) {
    const std::size_t n = std::fread(chunk, 1, sizeof chunk, file);
    if (n == 0) break;
    // The limit is tested before the bytes are appended, so the vector never grows past 2^31
    // bytes, whatever size the file claims or grows to while it is read.
    if (bytes.size() + n > kMaxFileBytes) {
      detail::NoteTooLarge();
      return OutOfMemory;
    }
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  // fread gives 0 both at the end and on an error; ferror tells the two apart, so a partly read
  // file is not passed on as a whole one.
  return std::ferror(file) ? Win32Error : Ok;
}

}  // namespace

// Each successful call adds a token of its own, and the area counts as started until every one of
// them has been given back.
Status GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input, void*) {
  if (!token || !input) return InvalidParameter;
  if (input->GdiplusVersion != 1) return UnknownImageFormat;
  std::lock_guard lock(g_mutex);
  *token = g_nextToken++;
  g_tokens.insert(*token);
  return Ok;
}

// A token that is not in the set, such as one already given back, is ignored.
void GdiplusShutdown(ULONG_PTR token) {
  std::lock_guard lock(g_mutex);
  g_tokens.erase(token);
}

Status GdipCreateBitmapFromFile(const WCHAR* fileName, GpBitmap** bitmap) {
  if (!fileName || !bitmap) return InvalidParameter;
  *bitmap = nullptr;
  if (!Started()) return WrongState;
  const auto file = OpenFile(fileName);
  if (!file) return FileNotFound;
  ::SetLastError(ERROR_INVALID_DATA);  // what an OutOfMemory below means unless a reader notes its size
  try {
    // The format is told by the file's first bytes, never by its name.
    BYTE signature[8] = {};
    // A file shorter than eight bytes leaves the rest of the array zero; the tests below also look
    // at `head`, so they do not match on bytes the file lacks.
    const std::size_t head = std::fread(signature, 1, 8, file.get());
    // DecodePng and ReadWhole both expect to start at the first byte.
    std::rewind(file.get());
    detail::DecodedImage d;
    if (head == 8 && png_sig_cmp(signature, 0, 8) == 0) {
      Decoded png;
      if (!DecodePng(file.get(), png)) return OutOfMemory;
      d.width = png.width;
      d.height = png.height;
      d.format = png.alpha ? PixelFormat32bppARGB : PixelFormat24bppRGB;
      d.pixels = std::move(png.pixels);
      d.orientation = png.hasOrientation ? png.orientation : 0;
      if (png.hasGamma) d.gamma = png.gamma;
      // Pixels per metre are hundreds of pixels per centimetre.
      if (png.xPerMetre > 0 && png.yPerMetre > 0 && png.xPerMetre <= INT32_MAX && png.yPerMetre <= INT32_MAX) {
        // A pHYs value of 3780 becomes 3780 / 100 = 37.8 pixels per centimetre, about 96 per inch.
        // Keeping the fraction avoids rounding.
        d.resolution.x[0] = png.xPerMetre;
        d.resolution.x[1] = 100;
        d.resolution.y[0] = png.yPerMetre;
        d.resolution.y[1] = 100;
        d.resolution.unit = detail::kUnitCentimetre;
      }
    } else {
      std::vector<BYTE> bytes;
      if (const Status read = ReadWhole(file.get(), bytes); read != Ok) return read;
      // This status stands when none of the signatures below matches.
      Status decoded = UnknownImageFormat;
      if (head >= 3 && signature[0] == 0xFF && signature[1] == 0xD8 && signature[2] == 0xFF)
        decoded = detail::DecodeJpeg(bytes.data(), bytes.size(), d);
      else if (head >= 2 && signature[0] == 'B' && signature[1] == 'M')
        decoded = detail::DecodeBmp(bytes.data(), bytes.size(), d);
      else if (head >= 3 && std::memcmp(signature, "GIF", 3) == 0)
        decoded = detail::DecodeGif(bytes.data(), bytes.size(), d);
      else if (detail::IsTiff(bytes.data(), bytes.size()))
        decoded = detail::DecodeTiff(bytes.data(), bytes.size(), d);
      if (decoded != Ok) return decoded;
    }
    auto b = std::make_unique<GpBitmap>();
    b->width = d.width;
    b->height = d.height;
    b->format = d.format;
    b->pixels = std::move(d.pixels);
    if (d.gamma > 0) {
      // A gAMA value of 45455 is kept as 100000 / 45455, about 2.2, the display's exponent rather
      // than the file's; EncodePng reverses it.
      const std::uint32_t rational[2] = {100000, static_cast<std::uint32_t>(d.gamma)};
      GpBitmap::Property p{PropertyTagTypeRational, std::vector<BYTE>(8)};
      std::memcpy(p.value.data(), rational, 8);
      b->properties[PropertyTagGamma] = std::move(p);
    }
    if (d.orientation != 0) {
      const std::uint16_t o = static_cast<std::uint16_t>(d.orientation);
      GpBitmap::Property p{PropertyTagTypeShort, std::vector<BYTE>(2)};
      std::memcpy(p.value.data(), &o, 2);
      b->properties[PropertyTagOrientation] = std::move(p);
    }
    // The density goes in as three properties or not at all, so whoever finds one of them finds
    // the unit too.
    if (d.resolution.Valid()) {
      for (const auto& [id, value] :
           {std::pair{PropertyTagXResolution, d.resolution.x}, std::pair{PropertyTagYResolution, d.resolution.y}}) {
        GpBitmap::Property p{PropertyTagTypeRational, std::vector<BYTE>(8)};
        // `value` is a pointer to the two-element array, numerator first, so eight bytes copy the
        // whole fraction.
        std::memcpy(p.value.data(), value, 8);
        b->properties[id] = std::move(p);
      }
      GpBitmap::Property unit{PropertyTagTypeShort, std::vector<BYTE>(2)};
      std::memcpy(unit.value.data(), &d.resolution.unit, 2);
      b->properties[PropertyTagResolutionUnit] = std::move(unit);
    }
    *bitmap = b.release();
    ::SetLastError(ERROR_SUCCESS);
    return Ok;
  } catch (const std::bad_alloc&) {
    // Running out of memory is reported like a picture that is too large, replacing the
    // ERROR_INVALID_DATA set above, so the caller can tell it from a broken file.
    detail::NoteTooLarge();
    return OutOfMemory;
  }
}

}  // namespace kq::imaging

// A JPEG file's bytes and the reader decoding them.
struct kq::imaging::JpegRows {
  // The reader keeps reading from this storage, so it must not change after Open. Being declared
  // before the reader, it is also destroyed after it.
  std::vector<BYTE> bytes;
  detail::JpegReader reader;
  // Kept from the header so that ReadJpegRows can check the caller's stride.
  UINT width = 0;
};

namespace kq::imaging {

Status OpenJpegRows(const WCHAR* fileName, JpegRows** rows, JpegRowsInfo* info) {
  if (!fileName || !rows || !info) return InvalidParameter;
  *rows = nullptr;
  const auto file = OpenFile(fileName);
  if (!file) return FileNotFound;
  ::SetLastError(ERROR_INVALID_DATA);
  try {
    auto r = std::make_unique<JpegRows>();
    // The bytes are read straight into the heap object that will own them, so their address stays
    // the same when the caller takes that object over.
    if (const Status read = ReadWhole(file.get(), r->bytes); read != Ok) return read;
    const std::vector<BYTE>& b = r->bytes;
    if (b.size() < 3 || b[0] != 0xFF || b[1] != 0xD8 || b[2] != 0xFF) return UnknownImageFormat;
    detail::DecodedImage header;
    // Here the rows come out red first, unlike the bitmaps' blue-first order.
    if (!r->reader.Open(b.data(), b.size(), true, header)) return OutOfMemory;
    r->width = header.width;
    *info = JpegRowsInfo{header.width, header.height, header.orientation};
    const detail::Resolution& d = header.resolution;
    if (d.Valid()) {
      // A centimetre density times 2.54 is one per inch: 118 / 1 per centimetre gives 299.72.
      // Valid() has already ruled out zero denominators.
      const double perInch = d.unit == detail::kUnitCentimetre ? 2.54 : 1.0;
      info->ppiX = static_cast<double>(d.x[0]) / d.x[1] * perInch;
      info->ppiY = static_cast<double>(d.y[0]) / d.y[1] * perInch;
    }
    *rows = r.release();
    ::SetLastError(ERROR_SUCCESS);
    return Ok;
  } catch (const std::bad_alloc&) {
    detail::NoteTooLarge();
    return OutOfMemory;
  }
}

// A count of 0 may come with null pixels. The stride must hold a full row of three bytes per
// pixel, and a negative one is refused before the cast to size_t would make it huge.
Status ReadJpegRows(JpegRows* rows, UINT count, BYTE* pixels, INT stride) {
  if (!rows || (count && !pixels) || stride <= 0 || static_cast<std::size_t>(stride) < std::size_t{rows->width} * 3)
    return InvalidParameter;
  return rows->reader.Read(count, pixels, static_cast<std::size_t>(stride)) ? Ok : OutOfMemory;
}

// Deleting null does nothing, so a handle that was never opened may be passed.
void CloseJpegRows(JpegRows* rows) { delete rows; }

Status GdipCreateBitmapFromScan0(INT width, INT height, INT stride, PixelFormat format, BYTE* scan0,
                                 GpBitmap** bitmap) {
  // Memory supplied by the caller is not taken: `scan0` must be null and `stride` 0. The signs are
  // tested before the casts, so the product is that of two positive sizes.
  if (!bitmap || width <= 0 || height <= 0 || std::size_t(width) * std::size_t(height) > kMaxPixels || scan0 ||
      stride != 0 || (format != PixelFormat24bppRGB && format != PixelFormat32bppRGB && format != PixelFormat32bppARGB))
    return InvalidParameter;
  if (!Started()) return WrongState;
  try {
    auto b = std::make_unique<GpBitmap>();
    b->width = static_cast<UINT>(width);
    b->height = static_cast<UINT>(height);
    b->format = format;
    // Zero bytes make the new bitmap black, and fully transparent in 32bppARGB.
    b->pixels.assign(std::size_t(width) * std::size_t(height) * b->Bytes(), 0);
    *bitmap = b.release();
    return Ok;
  } catch (const std::bad_alloc&) {
    return OutOfMemory;
  }
}

// Any pointer handed out by a lock on this image ends with it, whether it led to the bitmap's own
// rows or to the converted buffer.
Status GdipDisposeImage(GpImage* image) {
  if (!image) return InvalidParameter;
  delete image;
  return Ok;
}

Status GdipGetImageWidth(GpImage* image, UINT* width) {
  GpBitmap* b = AsBitmap(image);
  if (!b || !width) return InvalidParameter;
  *width = b->width;
  return Ok;
}

Status GdipGetImageHeight(GpImage* image, UINT* height) {
  GpBitmap* b = AsBitmap(image);
  if (!b || !height) return InvalidParameter;
  *height = b->height;
  return Ok;
}

Status GdipGetImagePixelFormat(GpImage* image, PixelFormat* format) {
  GpBitmap* b = AsBitmap(image);
  if (!b || !format) return InvalidParameter;
  *format = b->format;
  return Ok;
}

namespace {

// One pixel in 32-bit ARGB memory order (blue, green, red, alpha) from the bitmap's own format.
// `count` pixels of the bitmap's format as 32-bit ARGB and back; a row at a time, so that an image
// of 2^28 pixels is not a call and a format test per pixel.
void ToArgb(const GpBitmap& b, const BYTE* from, BYTE* to, std::size_t count) {
  if (b.format == PixelFormat32bppARGB) {
    std::memcpy(to, from, count * 4);
    return;
  }
  const std::size_t bytes = b.Bytes();
  for (std::size_t i = 0; i < count; ++i, from += bytes, to += 4) {
    to[0] = from[0];
    to[1] = from[1];
    to[2] = from[2];
    // Formats without alpha read as opaque, and the unused byte of 32bppRGB never reaches the
    // caller.
    to[3] = 255;
  }
}

// The reverse of ToArgb. Alpha is dropped for 24bppRGB and replaced by 255 in the unused byte of
// 32bppRGB, so a round trip keeps the colour there but not an alpha the caller wrote.
void FromArgb(const GpBitmap& b, const BYTE* from, BYTE* to, std::size_t count) {
  if (b.format == PixelFormat32bppARGB) {
    std::memcpy(to, from, count * 4);
    return;
  }
  const std::size_t bytes = b.Bytes();
  const bool opaque = b.format == PixelFormat32bppRGB;
  for (std::size_t i = 0; i < count; ++i, from += 4, to += bytes) {
    to[0] = from[0];
    to[1] = from[1];
    to[2] = from[2];
    if (opaque) to[3] = 255;
  }
}

}  // namespace

Status GdipBitmapLockBits(GpBitmap* bitmap, const GpRect* rect, UINT flags, PixelFormat format, BitmapData* data) {
  // 24bppRGB only where the bitmap has it: its own rows are then handed out, with no copy.
  const bool own = bitmap && format == PixelFormat24bppRGB && bitmap->format == PixelFormat24bppRGB;
  if (!bitmap || !data || (format != PixelFormat32bppARGB && !own) ||
      !(flags & (ImageLockModeRead | ImageLockModeWrite)))
    return InvalidParameter;
  if (bitmap->locked) return ObjectBusy;
  GpRect r = rect ? *rect : GpRect{0, 0, static_cast<INT>(bitmap->width), static_cast<INT>(bitmap->height)};
  // The negative cases are ruled out first, so the casts keep their values, and the sum of two
  // non-negative INTs still fits in a UINT. An empty rectangle is refused too.
  if (r.X < 0 || r.Y < 0 || r.Width <= 0 || r.Height <= 0 ||
      static_cast<UINT>(r.X) + static_cast<UINT>(r.Width) > bitmap->width ||
      static_cast<UINT>(r.Y) + static_cast<UINT>(r.Height) > bitmap->height)
    return InvalidParameter;
  const std::size_t bytes = bitmap->Bytes();
  // In a 24-bit bitmap 100 pixels wide, a rectangle at (10, 2) starts at byte (2 * 100 + 10) * 3 =
  // 630.
  BYTE* const first = bitmap->pixels.data() + ((std::size_t(r.Y) * bitmap->width) + std::size_t(r.X)) * bytes;
  if (own) {
    bitmap->lockScan0 = first;
    // The rows stay where they lie in the bitmap, so the stride is that of the whole bitmap,
    // however narrow the rectangle. There is no rounding to four bytes: a width of 5 gives 15.
    data->Stride = static_cast<INT>(bitmap->width * 3);
  } else {
    try {
      bitmap->lockBuffer.resize(std::size_t(r.Width) * std::size_t(r.Height) * 4);  // every row is set below
    } catch (const std::bad_alloc&) {
      return OutOfMemory;
    }
    // The buffer is filled even for a lock that is only for writing, because unlocking copies the
    // whole rectangle back: pixels the caller leaves alone must return with their old colours.
    for (INT y = 0; y < r.Height; ++y)
      ToArgb(*bitmap, first + std::size_t(y) * bitmap->width * bytes,
             bitmap->lockBuffer.data() + std::size_t(y) * std::size_t(r.Width) * 4, std::size_t(r.Width));
    bitmap->lockScan0 = bitmap->lockBuffer.data();
    data->Stride = r.Width * 4;
  }
  // The lock is recorded after the allocation has succeeded, so a lock that fails leaves the
  // bitmap free for another attempt.
  bitmap->locked = true;
  bitmap->lockFlags = flags;
  bitmap->lockRect = r;
  data->Width = static_cast<UINT>(r.Width);
  data->Height = static_cast<UINT>(r.Height);
  data->PixelFormat = format;
  data->Scan0 = bitmap->lockScan0;
  data->Reserved = 0;
  return Ok;
}

Status GdipBitmapUnlockBits(GpBitmap* bitmap, BitmapData* data) {
  if (!bitmap || !data) return InvalidParameter;
  // The caller must hand back the Scan0 it received; with another one the lock stays in force and
  // nothing is copied.
  if (!bitmap->locked || data->Scan0 != bitmap->lockScan0) return WrongState;
  const GpRect r = bitmap->lockRect;
  // The bitmap's own rows were written in place.
  if ((bitmap->lockFlags & ImageLockModeWrite) && bitmap->lockScan0 == bitmap->lockBuffer.data()) {
    const std::size_t bytes = bitmap->Bytes();
    for (INT y = 0; y < r.Height; ++y)
      FromArgb(*bitmap, bitmap->lockBuffer.data() + std::size_t(y) * std::size_t(r.Width) * 4,
               bitmap->pixels.data() + ((std::size_t(r.Y + y) * bitmap->width) + std::size_t(r.X)) * bytes,
               std::size_t(r.Width));
  }
  bitmap->locked = false;
  bitmap->lockScan0 = nullptr;
  // A converted lock may hold four bytes for every pixel of the bitmap, so the memory is given up
  // now rather than kept for the next lock.
  bitmap->lockBuffer.clear();
  bitmap->lockBuffer.shrink_to_fit();
  return Ok;
}

Status GdipBitmapGetPixel(GpBitmap* bitmap, INT x, INT y, ARGB* color) {
  if (!bitmap || !color || x < 0 || y < 0 || static_cast<UINT>(x) >= bitmap->width ||
      static_cast<UINT>(y) >= bitmap->height)
    return InvalidParameter;
  // This reads the bitmap's own pixels even while it is locked, so changes in a converted buffer
  // show here after unlocking. Alpha is widened to ARGB before its shift, since a value of 128 or
  // more would not fit a signed int.
  BYTE argb[4];
  ToArgb(*bitmap, bitmap->pixels.data() + (std::size_t(y) * bitmap->width + std::size_t(x)) * bitmap->Bytes(), argb, 1);
  *color = argb[0] | (argb[1] << 8) | (argb[2] << 16) | (ARGB{argb[3]} << 24);
  return Ok;
}

Status GdipBitmapSetPixel(GpBitmap* bitmap, INT x, INT y, ARGB color) {
  if (!bitmap || x < 0 || y < 0 || static_cast<UINT>(x) >= bitmap->width || static_cast<UINT>(y) >= bitmap->height)
    return InvalidParameter;
  if (bitmap->locked) return ObjectBusy;
  // The lowest byte is blue: 0xFF102030 becomes 0x30, 0x20, 0x10, 0xFF.
  const BYTE argb[4] = {static_cast<BYTE>(color), static_cast<BYTE>(color >> 8), static_cast<BYTE>(color >> 16),
                        static_cast<BYTE>(color >> 24)};
  FromArgb(*bitmap, argb, bitmap->pixels.data() + (std::size_t(y) * bitmap->width + std::size_t(x)) * bitmap->Bytes(),
           1);
  return Ok;
}

// The size covers the PropertyItem and the value bytes behind it, and GdipGetPropertyItem insists
// on exactly this number, so the two calls belong together.
Status GdipGetPropertyItemSize(GpImage* image, PROPID id, UINT* size) {
  GpBitmap* b = AsBitmap(image);
  if (!b || !size) return InvalidParameter;
  auto it = b->properties.find(id);
  if (it == b->properties.end()) return PropertyNotFound;
  *size = static_cast<UINT>(sizeof(PropertyItem) + it->second.value.size());
  return Ok;
}

Status GdipGetPropertyItem(GpImage* image, PROPID id, UINT size, PropertyItem* buffer) {
  GpBitmap* b = AsBitmap(image);
  if (!b || !buffer) return InvalidParameter;
  auto it = b->properties.find(id);
  if (it == b->properties.end()) return PropertyNotFound;
  if (size != sizeof(PropertyItem) + it->second.value.size()) return InvalidParameter;
  // The value is placed directly behind the structure in the caller's block, and `value` points
  // there; it lives as long as that block and does not depend on the bitmap.
  auto* value = reinterpret_cast<BYTE*>(buffer + 1);
  std::memcpy(value, it->second.value.data(), it->second.value.size());
  buffer->id = id;
  buffer->length = static_cast<ULONG>(it->second.value.size());
  buffer->type = it->second.type;
  buffer->value = value;
  return Ok;
}

Status GdipRemovePropertyItem(GpImage* image, PROPID id) {
  GpBitmap* b = AsBitmap(image);
  if (!b) return InvalidParameter;
  return b->properties.erase(id) ? Ok : PropertyNotFound;
}

// The turned image is built in a second buffer, so the call needs memory for both at once, and a
// failed allocation leaves the bitmap as it was. The properties are not touched, the orientation
// tag included.
Status GdipImageRotateFlip(GpImage* image, RotateFlipType type) {
  GpBitmap* b = AsBitmap(image);
  if (!b || type < RotateNoneFlipNone || type > Rotate270FlipX) return InvalidParameter;
  if (b->locked) return ObjectBusy;
  // The low two bits count the turns and the third bit is the flip, so type 5 is one quarter turn
  // followed by a flip.
  const int quarters = type & 3;  // clockwise quarter turns, then a horizontal flip
  const bool flip = (type & 4) != 0;
  const std::size_t bytes = b->Bytes();
  const UINT w = b->width, h = b->height;
  const UINT nw = quarters % 2 ? h : w, nh = quarters % 2 ? w : h;
  kq::host::PixelBuffer out;  // every pixel is placed below
  try {
    out.resize(b->pixels.size());
  } catch (const std::bad_alloc&) {
    return OutOfMemory;
  }
  // Where pixel (x, y) goes, as a pixel index of the turned image. The place is linear in x, so
  // each row is one start and one step: a turn of 2^28 pixels is a plain copy per pixel.
  const auto place = [&](std::ptrdiff_t x, std::ptrdiff_t y) {
    std::ptrdiff_t nx = x, ny = y;
    switch (quarters) {
      // With a picture 3 wide and 2 high, pixel (0, 0) goes to nx = 2 - 1 - 0 = 1, ny = 0, the top
      // right corner of the image that is now 2 wide.
      case 1:
        nx = std::ptrdiff_t{h} - 1 - y;
        ny = x;
        break;
      case 2:
        nx = std::ptrdiff_t{w} - 1 - x;
        ny = std::ptrdiff_t{h} - 1 - y;
        break;
      case 3:
        nx = y;
        ny = std::ptrdiff_t{w} - 1 - x;
        break;
      default: break;
    }
    // The flip comes after the turn, so it mirrors within the new width.
    if (flip) nx = std::ptrdiff_t{nw} - 1 - nx;
    return ny * std::ptrdiff_t{nw} + nx;
  };
  // In the 3 x 2 example one quarter turn puts (0, 0) at index 1 and (1, 0) at index 3, a step of
  // 2 pixels, one row down. A half turn steps by -1, which is why the arithmetic is signed.
  const std::ptrdiff_t step = (place(1, 0) - place(0, 0)) * static_cast<std::ptrdiff_t>(bytes);
  const BYTE* from = b->pixels.data();
  for (UINT y = 0; y < h; ++y) {
    std::ptrdiff_t at = place(0, y) * static_cast<std::ptrdiff_t>(bytes);
    // A constant size of 4 lets the compiler turn the copy into a plain load and store.
    if (bytes == 4) {
      for (UINT x = 0; x < w; ++x, from += 4, at += step) std::memcpy(out.data() + at, from, 4);
    } else {
      for (UINT x = 0; x < w; ++x, from += bytes, at += step) std::memcpy(out.data() + at, from, bytes);
    }
  }
  // Pixels and sizes change together at the end, since every offset in this area is computed from
  // the width and the format.
  b->pixels = std::move(out);
  b->width = nw;
  b->height = nh;
  return Ok;
}

namespace {

constexpr char16_t kCodecName[] = u"Built-in PNG Codec";
constexpr char16_t kDllName[] = u"";
constexpr char16_t kDescription[] = u"PNG";
constexpr char16_t kExtension[] = u"*.PNG";
constexpr char16_t kMime[] = u"image/png";
constexpr BYTE kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr BYTE kMask[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

}  // namespace

Status GdipGetImageEncodersSize(UINT* count, UINT* size) {
  if (!count || !size) return InvalidParameter;
  *count = 1;
  *size = sizeof(ImageCodecInfo);
  return Ok;
}

Status GdipGetImageEncoders(UINT count, UINT size, ImageCodecInfo* encoders) {
  // The array holds one entry, so `count` must be the 1 that GdipGetImageEncodersSize gives, while
  // a larger `size` is accepted.
  if (!encoders || count != 1 || size < sizeof(ImageCodecInfo)) return InvalidParameter;
  ImageCodecInfo& e = encoders[0];
  e.Clsid = kPngEncoder;
  e.FormatID = kPngFormat;
  // The strings and patterns are constants with static storage: the entry stays usable for the
  // life of the program, and the caller must not free them.
  e.CodecName = kCodecName;
  e.DllName = kDllName;
  e.FormatDescription = kDescription;
  e.FilenameExtension = kExtension;
  e.MimeType = kMime;
  e.Flags = 0x00010007;  // encoder, decoder, supports bitmaps, built in
  e.Version = 1;
  e.SigCount = 1;
  e.SigSize = 8;
  e.SigPattern = kSignature;
  e.SigMask = kMask;
  return Ok;
}

// The picture is written to a temporary file that then takes the target's name, so a failed
// encoding leaves an existing file untouched. The encoder parameters are not used.
Status GdipSaveImageToFile(GpImage* image, const WCHAR* fileName, const CLSID* encoder, const EncoderParameters*) {
  GpBitmap* b = AsBitmap(image);
  if (!b || !fileName || !encoder) return InvalidParameter;
  if (!(*encoder == kPngEncoder)) return FileNotFound;
  if (b->locked) return ObjectBusy;
  const fs::path target = kq::host::MapPath(std::u16string_view(fileName, kq::host::WideLength(fileName)));
  // The atomic counter gives saves running at the same time in this process different temporary
  // names, even for the same target.
  static std::atomic<unsigned> serial{0};
  const fs::path temporary = target.string() + ".kqsave" + std::to_string(serial++);
  bool ok = false;
  {
    // The enclosing block closes the file before it is renamed or removed.
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(temporary.c_str(), "wb"));
    if (!file) return Win32Error;
    ok = EncodePng(file.get(), *b);
    // The flush comes first in the expression so that it runs even after a failed encoding. It
    // brings out write errors, such as a full disk, that buffering had held back.
    ok = std::fflush(file.get()) == 0 && ok;
  }
  std::error_code ec;
  // The temporary file lies beside the target, so the rename stays within one directory and
  // replaces an existing file in one step.
  if (ok) fs::rename(temporary, target, ec);
  if (!ok || ec) {
    // The error code is reused because the outcome of the removal does not matter: the save has
    // already failed.
    fs::remove(temporary, ec);
    return Win32Error;
  }
  return Ok;
}

}  // namespace kq::imaging
